// The keyboard description files as the tools read them: a layout file (or the file a
// layout element points to) with its pages, each page's keys and the keys of its key-group
// files, nested as deep as the input method follows them. Files are named under "\windows\"
// of the device root.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

class CJXMLNode;

namespace toollayout {

struct KeyState {
  size_t seq = 0;
  bool linked = false;  // a "link" state: its content is that of state `link`
  size_t link = 0;
  std::u16string img, invImg;          // "name cell" texts of a cyclic key's state
  std::u16string chars, longPressChars;  // the Char and LP_Char code points, as text
};

struct Key {
  std::u16string kind;  // CharKey, CyclicKey, FuncKey, InfoKey
  std::u16string id;
  std::u16string paint;
  std::u16string prop;     // the Prop text
  std::u16string tapMode;  // the key's own, else its page's, else its layout's
  RECT pa{};
  std::vector<KeyState> states;  // as written, linked ones included
};

struct Page {
  std::u16string id;
  std::vector<Key> keys;  // the page's own keys, then those of its key groups
};

struct Layout {
  std::u16string img, inv;
  int width = 0;
  int height = 0;
  std::vector<Page> pages;
};

// A decimal number of a file; 0 when the text is not one.
int Number(LPCWSTR text);
// The value of a hexadecimal digit, -1 for any other character.
int HexDigit(char16_t c);

// Reads \windows\file as the root element root: the caller deletes the tree. Null with a
// reason ("cannot read \windows\x.xml", "\windows\x.xml is no Layout file").
CJXMLNode* LoadDescription(const std::u16string& file, LPCWSTR root, std::string* error);

// Reads a layout file, following a layout element's "file" and the pages' key groups.
// False with a reason at the first file that cannot be read or nests too deep.
bool ReadLayoutFile(const std::u16string& file, Layout* layout, std::string* error);

}  // namespace toollayout
