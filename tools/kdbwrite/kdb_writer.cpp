// Lays a keyboard model out as a KDB file and signs it.
#include "kdb_writer.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kdbwrite {

namespace {

// Build lays out a header and a table of page offsets, then the pages with their regions and
// blocks nested in order, and signs the result last. Multi-byte fields are big-endian except the
// keyboard id. Page, region and block offsets are 32-bit and count from the start of the file;
// offsets inside a block are 16-bit and count from the block's own start, so the two block
// builders can fill a separate buffer that Build appends unchanged. Parents reserve zeroed tables
// first and patch a slot once the child's position is known.
constexpr size_t HeaderSize = 54;
constexpr size_t ChecksumOffset = 38;
constexpr size_t MaxChars = 16;
constexpr size_t MaxGroups = 16;
constexpr uint8_t OwnWeight = 255;

using Bytes = std::vector<uint8_t>;

// The Put functions overwrite bytes that must already exist, so callers size the buffer first. The
// casts drop high bits silently, which is why counts are range-checked before they are stored.
void Put8(Bytes& b, size_t at, unsigned v) { b[at] = static_cast<uint8_t>(v); }
void Put16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void PutRect(Bytes& b, size_t at, const Rect& r) {
  Put16(b, at, r.left);
  Put16(b, at + 2, r.top);
  Put16(b, at + 4, r.right);
  Put16(b, at + 6, r.bottom);
}
void Append8(Bytes& b, unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
void Append16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// Returns false so that a check can report and leave in one statement; a null error pointer just
// loses the text.
bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
  return false;
}

// Edges are inclusive, so sharing one coordinate counts: 0-9 and 9-20 overlap, 0-9 and 10-20 do
// not.
bool Overlaps(const Rect& a, const Rect& b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

// The area of cell (c, r): the last column and row reach the block's edges, since
// taps beyond the grid are clamped to them.
Rect CellRect(const Block& block, int c, int r) {
  // The high edge is one unit before the next cell's low edge. With start 10, size 20, 3 cells and
  // last 75 the cells are 10-29, 30-49 and 50-75. The sum is done in long and clamped, so a grid
  // reaching past the block cannot wrap in 16 bits.
  auto edge = [](int start, int size, int index, int count, int last, bool high) {
    long v = high ? (index == count - 1 ? last : start + static_cast<long>(index + 1) * size - 1)
                  : start + static_cast<long>(index) * size;
    return static_cast<uint16_t>(std::clamp<long>(v, 0, last));
  };
  Rect cell;
  cell.left = edge(block.rect.left, block.cellWidth, c, block.columns, block.rect.right, false);
  cell.right = edge(block.rect.left, block.cellWidth, c, block.columns, block.rect.right, true);
  cell.top = edge(block.rect.top, block.cellHeight, r, block.rows, block.rect.bottom, false);
  cell.bottom = edge(block.rect.top, block.cellHeight, r, block.rows, block.rect.bottom, true);
  return cell;
}

// Zero inside the rectangle or on its edge, otherwise the straight line to the nearest point: 3
// units left of it and 4 above gives 5.
double Distance(double x, double y, const Rect& r) {
  double dx = x < r.left ? r.left - x : (x > r.right ? x - r.right : 0);
  double dy = y < r.top ? r.top - y : (y > r.bottom ? y - r.bottom : 0);
  return std::sqrt(dx * dx + dy * dy);
}

// A cell's own key is the list under its centre (or the nearest one); its
// neighbours are the other lists within reach, nearer ones weighing more.
bool AutoCell(const Block& block, int c, int r, std::vector<CellPair>* pairs, std::string* error) {
  // Half of width minus one, because cells are inclusive: a 20-wide cell at 10 covers 10-29 and
  // has its centre at 19.5. The nominal cell size is used even for a last cell that CellRect would
  // stretch.
  double cx = block.rect.left + static_cast<double>(c) * block.cellWidth + (block.cellWidth - 1) / 2.0;
  double cy = block.rect.top + static_cast<double>(r) * block.cellHeight + (block.cellHeight - 1) / 2.0;
  int own = -1;
  double ownDistance = 0;
  for (size_t i = 0; i < block.lists.size(); ++i) {
    if (!block.lists[i].at) return Fail(error, "list " + block.lists[i].name + " has no rectangle for auto cells");
    double d = Distance(cx, cy, *block.lists[i].at);
    // The strict comparison lets the earlier list win a tie, for example when two rectangles both
    // contain the centre.
    if (own < 0 || d < ownDistance) {
      own = static_cast<int>(i);
      ownDistance = d;
    }
  }
  if (own < 0) return Fail(error, "grid block without lists");
  pairs->clear();
  // The own key goes first and its 255 stays above the neighbours, which are clamped to at most
  // 254. The index fits a byte because BuildGridBlock has already refused more than 255 lists.
  pairs->push_back({static_cast<uint8_t>(own), OwnWeight});
  std::vector<std::pair<int, int>> near;  // weight, list
  for (size_t i = 0; i < block.lists.size(); ++i) {
    if (static_cast<int>(i) == own) continue;
    double d = Distance(cx, cy, *block.lists[i].at);
    if (d > block.reach) continue;
    // Adding 1 to reach keeps the divisor above zero at reach 0 and leaves some weight at the very
    // limit. With reach 16, distance 0 gives 254, 8 gives 134 and 16 gives 15.
    int weight = static_cast<int>(std::lround(254.0 * (1.0 - d / (block.reach + 1.0))));
    near.push_back({std::clamp(weight, 1, 254), static_cast<int>(i)});
  }
  // Sorting comes before the maxNeighbours cut, so the heaviest survive; stability keeps equal
  // weights in list order and the output repeatable.
  std::stable_sort(near.begin(), near.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < near.size() && static_cast<int>(i) < block.maxNeighbours; ++i) {
    pairs->push_back({static_cast<uint8_t>(near[i].second), static_cast<uint8_t>(near[i].first)});
  }
  return true;
}

// Shares identical records: returns the offset of rec inside body, appending it
// the first time it is seen.
// Keyed by the record's bytes as a string: g++ 12 warns falsely on ordering
// vectors of bytes at -O3.
size_t Intern(Bytes& body, std::map<std::string, size_t>& seen, const Bytes& rec) {
  std::string key(rec.begin(), rec.end());
  auto it = seen.find(key);
  if (it != seen.end()) return it->second;
  // The new record starts where the body ends now, so the size must be taken before the insert.
  // The map must stay with this one body, since its offsets mean nothing in another.
  size_t at = body.size();
  body.insert(body.end(), rec.begin(), rec.end());
  seen.emplace(std::move(key), at);
  return at;
}

bool CheckGrid(const Block& block, bool strict, std::string* error) {
  if (strict && (block.rows == 0 || block.columns == 0 || block.cellWidth == 0 || block.cellHeight == 0)) {
    return Fail(error, "a block needs rows, columns and a cell size above 0");
  }
  // Checked in loose mode too. Equal edges pass, since an inclusive rectangle one unit wide is
  // valid.
  if (block.rect.right < block.rect.left || block.rect.bottom < block.rect.top) {
    return Fail(error, "block rectangle is upside down");
  }
  // Readers keep a tap's column and row in 8 bits: a wider span would wrap round.
  if (strict && block.cellWidth != 0 && block.cellHeight != 0 &&
      ((block.rect.right - block.rect.left) / block.cellWidth > 255 ||
       (block.rect.bottom - block.rect.top) / block.cellHeight > 255)) {
    return Fail(error, "a block spans more than 256 cells across or down");
  }
  return true;
}

// Block bytes 0-15 (kind, rectangle, key count, grid), zero-filled to size.
Bytes BlockHeader(const Block& block, uint8_t kind, size_t keys, size_t size) {
  Bytes b(size, 0);
  // Kind 0 marks a key-list block; a grid block carries its own nonzero kind.
  Put8(b, 0, kind);
  PutRect(b, 1, block.rect);
  Put8(b, 9, keys);
  Put8(b, 10, block.rows);
  Put8(b, 11, block.columns);
  Put16(b, 12, block.cellWidth);
  Put16(b, 14, block.cellHeight);
  return b;
}

// The block holds an 18-byte prefix, the key offset table, the cell table, the shared candidate
// lists and then the key records.
bool BuildKeyListBlock(const Block& block, Bytes* out, bool strict, std::string* error) {
  if (!CheckGrid(block, strict, error)) return false;
  size_t keys = block.keys.size();
  if (keys > 255) return Fail(error, "more than 255 keys in a block");
  Bytes b = BlockHeader(block, 0, keys, 18 + 2 * keys);

  // Cell (c, r) reads table entry c * (r + 1): every entry lists the keys of all
  // the cells that share it, in key order.
  size_t entries = block.rows == 0 || block.columns == 0 ? 1 : (block.columns - 1u) * block.rows + 1u;
  // With 3 columns and 2 rows there are 5 entries: row 0 uses 0, 1, 2 and row 1 uses 0, 2, 4.
  // Entry 2 merges cells (2, 0) and (1, 1), and entry 3 stays empty. A set lists a key once, in
  // ascending order, even when several of the merged cells touch it.
  std::vector<std::set<int>> candidates(entries);
  for (int r = 0; r < block.rows; ++r) {
    for (int c = 0; c < block.columns; ++c) {
      Rect cell = CellRect(block, c, r);
      for (size_t k = 0; k < keys; ++k) {
        if (Overlaps(block.keys[k].rect, cell)) candidates[static_cast<size_t>(c) * (r + 1)].insert(static_cast<int>(k));
      }
    }
  }
  size_t table = b.size();
  Put16(b, 16, table);
  b.resize(table + 2 * entries, 0);
  std::map<std::string, size_t> seen;
  for (size_t e = 0; e < entries; ++e) {
    Bytes rec;
    Append8(rec, candidates[e].size());
    for (int k : candidates[e]) Append16(rec, k);
    // Intern may grow b while its offset is being worked out; Put16 takes b by reference and
    // indexes it afterwards, so the slot is still found. An offset too big for 16 bits is caught
    // by the size check that follows.
    Put16(b, table + 2 * e, Intern(b, seen, rec));
    if (b.size() > 0xFFFF) return Fail(error, "block larger than 64 KB");
  }
  for (size_t k = 0; k < keys; ++k) {
    const Key& key = block.keys[k];
    if (key.chars.size() > 255) return Fail(error, "more than 255 characters on a key");
    if (strict && key.chars.size() > MaxChars && key.kind != KindPunctuation) {
      return Fail(error, "a key of more than 16 characters must be of kind 6");
    }
    if (strict && !Overlaps(key.rect, block.rect)) return Fail(error, "key outside its block");
    // Key code 0 is what readers report for "no function key".
    if (strict && key.kind == KindFunction && (key.chars.empty() || key.chars[0] == 0)) {
      return Fail(error, "a function key needs a code other than 0");
    }
    // The record is about to be appended, so the current size is its offset. The earlier size
    // checks guarantee that it fits 16 bits.
    Put16(b, 18 + 2 * k, b.size());
    // Eleven fixed bytes (rectangle, kind, character count, label) come before the characters,
    // which take two bytes each.
    Bytes rec(11, 0);
    PutRect(rec, 0, key.rect);
    Put8(rec, 8, key.kind);
    Put8(rec, 9, key.chars.size());
    Put8(rec, 10, key.label);
    for (uint16_t ch : key.chars) Append16(rec, ch);
    b.insert(b.end(), rec.begin(), rec.end());
    if (b.size() > 0xFFFF) return Fail(error, "block larger than 64 KB");
  }
  *out = std::move(b);
  return true;
}

// After a 20-byte prefix come the list offset table, the cell table, the cell records and finally
// the lists. Identical cell records are shared, while lists are written out one by one.
bool BuildGridBlock(const Block& block, Bytes* out, bool strict, std::string* error) {
  if (!CheckGrid(block, strict, error)) return false;
  size_t lists = block.lists.size();
  if (lists > 255) return Fail(error, "more than 255 lists in a block");
  // A zero here would make the block look like a key-list block, so loose mode refuses it as well.
  if (block.gridKind == 0) return Fail(error, "a grid block's kind must not be 0");
  size_t cells = static_cast<size_t>(block.rows) * block.columns;
  Bytes b = BlockHeader(block, block.gridKind, lists, 20);
  size_t listTable = b.size();
  Put16(b, 16, listTable);
  b.resize(listTable + 2 * lists, 0);
  size_t cellTable = b.size();
  Put16(b, 18, cellTable);
  b.resize(cellTable + 2 * cells, 0);

  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < cells; ++i) {
    std::vector<CellPair> pairs;
    // A cell given by hand wins over autoCells. Indexes run row by row: with 3 columns, index 7 is
    // column 1, row 2. The divisions by columns cannot meet a zero, as the loop does not run
    // without cells.
    auto given = block.cells.find(static_cast<int>(i));
    if (given != block.cells.end()) {
      pairs = given->second;
    } else if (block.autoCells) {
      if (!AutoCell(block, static_cast<int>(i % block.columns), static_cast<int>(i / block.columns), &pairs, error)) {
        return false;
      }
    } else {
      return Fail(error, "grid cell " + std::to_string(i % block.columns) + " " + std::to_string(i / block.columns) +
                             " has no keys (give it a cell line or use auto)");
    }
    if (pairs.size() > 255) return Fail(error, "more than 255 pairs in a cell");
    if (strict && pairs.empty()) return Fail(error, "empty grid cell");
    if (strict && pairs.size() > MaxGroups) return Fail(error, "a cell offers more than 16 keys");
    Bytes rec;
    Append8(rec, pairs.size());
    for (const CellPair& p : pairs) {
      // Holds in loose mode too, so a written cell cannot point past the list table.
      if (p.list >= lists) return Fail(error, "cell names a list the block lacks");
      Append8(rec, p.list);
      Append8(rec, p.weight);
    }
    Put16(b, cellTable + 2 * i, Intern(b, seen, rec));
    if (b.size() > 0xFFFF) return Fail(error, "block larger than 64 KB");
  }
  for (size_t i = 0; i < lists; ++i) {
    const CharList& list = block.lists[i];
    if (list.chars.size() > 255 || (strict && list.chars.size() > MaxChars)) {
      return Fail(error, "list " + list.name + " has more than 16 characters");
    }
    Put16(b, listTable + 2 * i, b.size());
    Append8(b, list.kind);
    Append8(b, list.chars.size());
    for (uint16_t ch : list.chars) Append16(b, ch);
    if (b.size() > 0xFFFF) return Fail(error, "block larger than 64 KB");
  }
  *out = std::move(b);
  return true;
}

}  // namespace

uint32_t IntegrityHash(const std::vector<uint8_t>& file) {
  uint32_t h = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    // The checksum's own two bytes are left out, so the hash is the same before and after signing.
    // The arithmetic wraps at 32 bits by design of unsigned types.
    if (i == ChecksumOffset || i == ChecksumOffset + 1) continue;
    h = file[i] + h * 65599u;
  }
  return h;
}

// Must follow the last change to the file, since the hash covers the other bytes; signing twice
// gives the same result.
void Sign(std::vector<uint8_t>* file) {
  if (file->size() < ChecksumOffset + 2) return;
  Put16(*file, ChecksumOffset, IntegrityHash(*file) & 0xFFFF);
}

bool Build(const Keyboard& kb, std::vector<uint8_t>* out, std::string* error, bool strict) {
  if (strict && kb.id == 0) return Fail(error, "keyboard id 0");
  if (strict && kb.pages.empty()) return Fail(error, "no pages");
  if (kb.pages.size() > 0x3FFF) return Fail(error, "too many pages");
  if (kb.name.size() > 32) return Fail(error, "name longer than 32 bytes");

  Bytes file(HeaderSize, 0);
  // The length check above keeps the copy inside the 32-byte field. A shorter name is padded by
  // the zeroed buffer; one of exactly 32 bytes has no terminator.
  std::copy(kb.name.begin(), kb.name.end(), file.begin());
  Put8(file, 32, kb.type);
  Put8(file, 33, kb.layoutVersion);
  Put16(file, 34, kb.format);
  Put8(file, 40, kb.contentMajor);
  Put8(file, 41, kb.contentMinor);
  Put8(file, 43, kb.variant);
  // The id is stored low byte first, unlike the Put16 fields: 0x0D09 becomes 09 0D.
  Put8(file, 44, kb.id & 0xFF);
  Put8(file, 45, kb.id >> 8);
  Put16(file, 46, kb.pages.size());
  Put16(file, 48, kb.wordA);
  Put16(file, 50, kb.wordB);
  Put16(file, 52, HeaderSize);
  file.resize(HeaderSize + 4 * kb.pages.size(), 0);

  for (size_t p = 0; p < kb.pages.size(); ++p) {
    const Page& page = kb.pages[p];
    if (page.regions.size() > 255) return Fail(error, "more than 255 regions on a page");
    // The position is noted before the buffer grows, so it is both the page's offset and the base
    // for its fields. Nine bytes hold the rectangle and the region count, followed by four bytes
    // per region. Regions repeat this pattern for their blocks.
    size_t pageAt = file.size();
    Put32(file, HeaderSize + 4 * p, pageAt);
    file.resize(pageAt + 9 + 4 * page.regions.size(), 0);
    PutRect(file, pageAt, page.rect);
    Put8(file, pageAt + 8, page.regions.size());
    size_t pageKeys = 0;
    for (size_t r = 0; r < page.regions.size(); ++r) {
      const Region& region = page.regions[r];
      if (region.blocks.size() > 255) return Fail(error, "more than 255 blocks in a region");
      size_t regionAt = file.size();
      Put32(file, pageAt + 9 + 4 * r, regionAt);
      file.resize(regionAt + 9 + 4 * region.blocks.size(), 0);
      PutRect(file, regionAt, region.rect);
      Put8(file, regionAt + 8, region.blocks.size());
      for (size_t k = 0; k < region.blocks.size(); ++k) {
        const Block& block = region.blocks[k];
        Bytes body;
        // The builders report into a separate string so that the block's place can be put in front
        // of their message.
        std::string why;
        bool ok = block.grid ? BuildGridBlock(block, &body, strict, &why) : BuildKeyListBlock(block, &body, strict, &why);
        if (!ok) {
          return Fail(error, "page " + std::to_string(p) + " region " + std::to_string(r) + " block " +
                                 std::to_string(k) + ": " + why);
        }
        // A list of a grid block counts as one key, so a page made of grids alone passes the check
        // for keys.
        pageKeys += block.grid ? block.lists.size() : block.keys.size();
        Put32(file, regionAt + 9 + 4 * k, file.size());
        file.insert(file.end(), body.begin(), body.end());
      }
    }
    if (strict && pageKeys == 0) return Fail(error, "page " + std::to_string(p) + " has no keys");
  }
  // The offsets and contents are final here, and out is assigned only now, so a failed build
  // leaves the caller's vector as it was.
  Sign(&file);
  *out = std::move(file);
  return true;
}

}  // namespace kdbwrite
