// The host's own view of a keyboard layout: where each key of each page lies and what it
// types, read from the same index, layout and key-group files the input method reads. The
// host needs it to tap a key by its label and to type a word key by key; the input method
// itself is reached only through its exports, so its model is not at hand.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace siphost {

struct KeyInfo {
  std::u16string kind;  // CharKey, CyclicKey, FuncKey, InfoKey
  std::u16string id;
  std::u16string prop;  // the Prop text ("ch:20", "pg:1", ...)
  RECT area{};          // in keyboard-window coordinates
  bool tappable = false;
  // Characters of each state (index = state number), links resolved.
  std::vector<std::u16string> chars;
  std::vector<std::u16string> longPressChars;

  POINT Centre() const { return POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2}; }
  // The state's characters, empty when the key has no such state.
  const std::u16string& Chars(size_t state) const;
  // The "ch" word of the Prop text read as a hexadecimal character; 0 when there is none
  // or it names a virtual key ("+...").
  DWORD PropChar() const;
  // The language key: its Prop has a "lang:" word (its id is empty; it shows the language).
  bool IsLanguageKey() const;
  // What a person would call the key: its id, but a pad key's characters rather than its
  // key number ("ghi", not "0003"), "lang" for the language key, else its first characters.
  std::string Label() const;
};

struct PageInfo {
  std::u16string id;
  std::vector<KeyInfo> keys;
};

struct LayoutKeys {
  std::u16string id;
  int width = 0;
  int height = 0;
  std::vector<PageInfo> pages;
};

// Reads the layout the index file maps to id (index file: the input method's "IndexFile"
// setting, else "index.xml"). False with a reason when the index, the map entry or a file
// cannot be read.
bool ReadLayoutKeys(const std::u16string& id, LayoutKeys* layout, std::string* error);

// The tappable key a label names on the page. Tried in this order: the key's id; one of
// the '|'-separated parts of its id; a key whose first character is the label; a key whose
// characters are the label; a key that has the one-character label among its characters;
// the id or an id part without regard to case; "lang" (in any case) for the language key.
// Null when none fits.
const KeyInfo* FindKey(const PageInfo& page, const std::u16string& label);

// One key press of a word: the key and how many times it is tapped.
struct KeyStroke {
  const KeyInfo* key;
  int taps;
};

// The presses that type one character on the page: shift first for a character only the
// shifted state has; with multiTap a character's position on its key gives the tap count.
// Empty when the page has no key for it.
std::vector<KeyStroke> StrokesFor(const PageInfo& page, char16_t c, bool multiTap);

}  // namespace siphost
