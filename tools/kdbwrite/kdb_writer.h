// Keyboard database (KDB) writer: a keyboard model, the reader of its small text
// source and the builder of the signed binary file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kdbwrite {

// Inclusive at all four edges, in the keyboard's own units.
struct Rect {
  uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr uint8_t KindOrdinary = 1;
inline constexpr uint8_t KindString = 4;
inline constexpr uint8_t KindFunction = 5;
inline constexpr uint8_t KindPunctuation = 6;  // may hold more than 16 characters

// A key of a key-list block. A function key holds its key code as its one character.
struct Key {
  Rect rect;
  uint8_t kind = KindOrdinary;
  uint8_t label = 0;
  std::vector<uint16_t> chars;
};

// A character list of a grid block (one grid key). `at` is the key's rectangle,
// needed only when the block's cells are worked out from the geometry.
struct CharList {
  std::string name;
  uint8_t kind = KindOrdinary;
  std::vector<uint16_t> chars;
  std::optional<Rect> at;
};

struct CellPair {
  uint8_t list = 0;
  uint8_t weight = 0;
};

struct Block {
  bool grid = false;
  uint8_t gridKind = 1;  // kind byte of a grid block (never 0)
  Rect rect;
  uint8_t rows = 1, columns = 1;
  uint16_t cellWidth = 1, cellHeight = 1;
  std::vector<Key> keys;    // key-list block
  std::vector<CharList> lists;  // grid block
  // Grid cells given by hand, by index row * columns + column; the others are
  // worked out from the lists' rectangles when autoCells is set.
  std::map<int, std::vector<CellPair>> cells;
  bool autoCells = false;
  int reach = 16;          // neighbours up to this distance from a cell's centre
  int maxNeighbours = 4;
};

struct Region {
  Rect rect;
  std::vector<Block> blocks;
};

struct Page {
  Rect rect;
  std::vector<Region> regions;
};

struct Keyboard {
  uint16_t id = 0;
  std::string name;  // stored in the 32 leading bytes, which readers never interpret
  uint8_t type = 2;
  uint8_t layoutVersion = 3;
  uint16_t format = 1;
  uint8_t contentMajor = 1, contentMinor = 0;
  uint8_t variant = 0;
  uint16_t wordA = 0, wordB = 0;
  std::vector<Page> pages;
};

// Reads the text source; on failure *error is "line N: what".
bool ParseSource(const std::string& text, Keyboard* out, std::string* error);

// Builds the signed file. strict refuses what either engine release cannot read
// (empty pages, lists of more than 16 characters, cells of more than 16 groups,
// grids without rows, columns or cell size); tests turn it off to make bad files.
bool Build(const Keyboard& keyboard, std::vector<uint8_t>* out, std::string* error, bool strict = true);

// The integrity hash h = h * 65599 + byte over bytes 0-37 and 40 to the end.
uint32_t IntegrityHash(const std::vector<uint8_t>& file);
// Stores the hash's low 16 bits at offset 38 (files of at least 40 bytes).
void Sign(std::vector<uint8_t>* file);

// UTF-8 text as UTF-16 units; false on malformed input.
bool Utf8ToUtf16(const std::string& text, std::vector<uint16_t>* out);

}  // namespace kdbwrite
