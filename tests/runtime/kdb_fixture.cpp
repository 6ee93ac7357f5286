/*
 * Builds keyboard databases for the input-module tests, serves them from memory and reads back
 * what the modules wrote. The keyboard builders fill the writer's structs through small key
 * helpers, and Build turns the result into file bytes. A test adds those bytes to a MemoryKdb
 * under an id before a module asks for that id through Read. The remaining helpers extract the
 * characters of written symbols, or find and patch big-endian fields in a built file.
 */
#include "kdb_fixture.h"

#include <cstring>
#include <stdexcept>

namespace rtt {

int MemoryKdb::Read(u16 id, u32 offset, u32 count, u8* buffer, u32* got) {
  // Refused reads count too, so an unchanged counter proves that a module did not ask the host at
  // all.
  ++reads;
  *got = 0;
  auto it = files_.find(id);
  // An offset equal to the file size is accepted and gives success with 0 bytes; only an offset
  // beyond the end or an unknown id fails.
  if (it == files_.end() || offset > it->second.size()) return 1;
  // The check above keeps this subtraction from wrapping. A request for 100 bytes at offset 950 of
  // a 1000-byte file gives 50.
  const u32 n = std::min<u32>(count, static_cast<u32>(it->second.size()) - offset);
  if (n != 0) std::memcpy(buffer, it->second.data() + offset, n);
  *got = n;
  return 0;
}

kdbwrite::Rect R(u16 l, u16 t, u16 r, u16 b) { return {l, t, r, b}; }

std::vector<uint16_t> U(const std::u16string& s) { return {s.begin(), s.end()}; }

kdbwrite::Key CharKey(kdbwrite::Rect at, const std::u16string& chars, uint8_t kind, uint8_t label) {
  kdbwrite::Key k;
  k.rect = at;
  k.kind = kind;
  k.label = label;
  k.chars = U(chars);
  return k;
}

kdbwrite::Key FuncKey(kdbwrite::Rect at, u16 code) {
  kdbwrite::Key k;
  k.rect = at;
  k.kind = kdbwrite::KindFunction;
  k.chars = {code};
  return k;
}

std::vector<u8> Build(const kdbwrite::Keyboard& kb, bool strict) {
  std::vector<u8> bytes;
  std::string error;
  // Throwing ends the test at the bad fixture, with the writer's message, before a module sees the
  // bytes.
  if (!kdbwrite::Build(kb, &bytes, &error, strict)) throw std::runtime_error("kdb build: " + error);
  return bytes;
}

kdbwrite::Keyboard TapBoard() {
  using namespace kdbwrite;
  Keyboard kb;
  kb.id = TapBoardId;
  kb.contentMajor = 0x12;
  kb.contentMinor = 0x34;
  kb.variant = 0x56;
  Page page;
  page.rect = R(0, 0, 299, 199);

  Region top;
  top.rect = R(0, 0, 299, 99);
  Block keys;
  keys.rect = R(0, 0, 149, 99);
  keys.rows = 2, keys.columns = 3, keys.cellWidth = 50, keys.cellHeight = 50;
  keys.keys = {CharKey(R(0, 0, 49, 49), u"abc"), FuncKey(R(50, 0, 99, 49), 0x0D),
               CharKey(R(100, 0, 149, 49), u"com", KindString),
               CharKey(R(0, 50, 49, 99), u"abcdefghijklmnopqrst", KindPunctuation),
               CharKey(R(50, 50, 99, 99), u"x", KindOrdinary, rt::NoExactForm)};
  Block grid;
  grid.grid = true;
  grid.rect = R(150, 0, 299, 99);
  grid.rows = 2, grid.columns = 3, grid.cellWidth = 50, grid.cellHeight = 50;
  const std::u16string names = u"defghi";
  for (size_t i = 0; i < names.size(); ++i) {
    CharList list;
    list.name = std::string(1, static_cast<char>(names[i]));
    list.chars = {names[i], static_cast<uint16_t>(u'0' + i)};
    if (names[i] == u'f') list.kind = 3;
    grid.lists.push_back(list);
  }
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      const uint8_t own = static_cast<uint8_t>(r * 3 + c);
      // The last column has no right neighbour, so it names the list to its left: row 1, column 2
      // is list 5 and offers list 4 as its second candidate.
      const uint8_t next = static_cast<uint8_t>(c == 2 ? own - 1 : own + 1);
      grid.cells[r * 3 + c] = {{own, 200}, {next, static_cast<uint8_t>(90 + c)}};
    }
  }
  top.blocks = {keys, grid};

  Region bottom;
  bottom.rect = R(0, 100, 299, 199);
  Block z;
  z.rect = R(0, 100, 99, 199);
  z.rows = 1, z.columns = 1, z.cellWidth = 100, z.cellHeight = 100;
  z.keys = {CharKey(R(0, 100, 99, 199), u"z")};
  bottom.blocks = {z};

  page.regions = {top, bottom};
  kb.pages = {page};
  return kb;
}

kdbwrite::Keyboard Pad(int pages) {
  using namespace kdbwrite;
  Keyboard kb;
  kb.id = PadId;
  for (int p = 0; p < pages; ++p) {
    Page page;
    page.rect = R(0, 0, 239, 319);
    Region region;
    region.rect = page.rect;
    Block block;
    block.rect = page.rect;
    block.rows = 1, block.columns = 1, block.cellWidth = 240, block.cellHeight = 320;
    // Key rectangles run three to a row and include their last pixel: k = 4 gives x 80 to 159 and
    // y 80 to 159.
    auto at = [](int k) {
      const u16 x = static_cast<u16>(80 * (k % 3));
      const u16 y = static_cast<u16>(80 * (k / 3));
      return R(x, y, static_cast<u16>(x + 79), static_cast<u16>(y + 79));
    };
    // Key 1 differs between pages so that a test can tell from the written symbol which page was
    // in use.
    block.keys = {CharKey(at(0), u".,1"), CharKey(at(1), p == 0 ? u"abc" : u"XYZ"),
                  CharKey(at(2), u"abcdefghijklmnopqrst", KindPunctuation), FuncKey(at(3), 0x08),
                  CharKey(at(4), u"def"), CharKey(at(5), u"")};
    region.blocks = {block};
    page.regions = {region};
    kb.pages.push_back(page);
  }
  return kb;
}

std::unique_ptr<rt::WordSymbInfo> NewBuffer() { return std::make_unique<rt::WordSymbInfo>(); }

std::u16string FirstChars(const rt::WordSymbInfo& w) {
  std::u16string s;
  for (u32 i = 0; i < rt::SymbolCountOf(w); ++i) s += static_cast<char16_t>(w.symbols[i].groups[0].lower[0]);
  return s;
}

std::u16string Lower(const rt::SymbolGroup& g) {
  std::u16string s;
  for (u32 i = 0; i < rt::CharCountOf(g); ++i) s += static_cast<char16_t>(g.lower[i]);
  return s;
}

static u32 Get32(const std::vector<u8>& f, u32 at) {
  // The highest byte comes first. at() throws on an offset past the end, so a wrong offset fails
  // the test.
  return static_cast<u32>(f.at(at)) << 24 | static_cast<u32>(f.at(at + 1)) << 16 |
         static_cast<u32>(f.at(at + 2)) << 8 | f.at(at + 3);
}

u16 Get16(const std::vector<u8>& file, u32 at) {
  return static_cast<u16>(file.at(at) << 8 | file.at(at + 1));
}

void Put16(std::vector<u8>* file, u32 at, u16 v) {
  file->at(at) = static_cast<u8>(v >> 8);
  file->at(at + 1) = static_cast<u8>(v);
}

u32 FirstBlockOffset(const std::vector<u8>& file) {
  // Each step follows the first entry of a table: the 16-bit field at 52 locates the page's 32-bit
  // offset, and the fields 9 bytes into the page and the region lead on to the block.
  const u32 page = Get32(file, Get16(file, 52));
  const u32 region = Get32(file, page + 9);
  return Get32(file, region + 9);
}

u16 AppendCandidates(std::vector<u8>* file, u32 blockOffset, const std::vector<u16>& keys) {
  // Taken before anything is appended, so it points at the count byte. A 1000-byte file with its
  // block at 400 gives 600; the distance must fit 16 bits, and the key count 8.
  const u16 rel = static_cast<u16>(file->size() - blockOffset);
  file->push_back(static_cast<u8>(keys.size()));
  for (u16 k : keys) {
    file->push_back(static_cast<u8>(k >> 8));
    file->push_back(static_cast<u8>(k));
  }
  return rel;
}

}  // namespace rtt
