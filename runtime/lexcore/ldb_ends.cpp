// The order of each length's words by their classes from the last column
// back to the first: words that end alike lie together, so that a search can
// go from the words' ends as the walk goes from their starts.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "lexcore/ldb_walk.h"

namespace rt {
namespace {

// The classes of one length's words while its order is made, by their
// places from the length's first: columns 2 on from the rows the order by
// characters left, columns 0 and 1 from the pair noted for each place (three
// bytes a place in byEnds, until the length's order is written there).
struct PlaceClasses {
  const u8* rows;
  u32 stride;
  const u8* pairs;
  u32 operator()(u32 r, u32 col) const {
    return col >= 2 ? rows[static_cast<std::size_t>(r) * stride + col - 2]
                    : pairs[3 * static_cast<std::size_t>(r) + col];
  }
};

// Whether place a goes before place b by their classes from column `from`
// back to column 0, ties by place.
bool EndsBefore(const PlaceClasses& c, u32 a, u32 b, u32 from) {
  for (u32 col = from + 1; col-- > 0;) {
    const u32 ca = c(a, col), cb = c(b, col);
    if (ca != cb) return ca < cb;
  }
  return a < b;
}

// The classes places a and b have in common from column `from` back, up to the first that differs.
u32 CommonEnds(const PlaceClasses& c, u32 a, u32 b, u32 from) {
  u32 common = 0;
  for (u32 col = from + 1; col-- > 0 && c(a, col) == c(b, col);) ++common;
  return common;
}

// The scratch's last values count the words of each pair of last two
// classes (where each bucket begins, and where the next of it goes); the
// rest holds keys and their sort's spare room.
constexpr u32 CountValues = LdbIndexPairs + 1;
constexpr u32 KeyCapacity = LdbOrderScratch - CountValues;
constexpr u32 MaxFields = 8;  // classes a key holds at most

// The classes a key holds of `columns` still to order by, with room for an
// index of indexBits below them.
u32 FieldsFor(u32 columns, u32 indexBits, u32 classBits) {
  return std::min({columns, (64 - indexBits) / classBits, MaxFields});
}

// Place r's classes of columns from, from-1, ... (`fields` of them) from the
// top bit of a key down.
std::uint64_t KeyOf(const PlaceClasses& c, u32 r, u32 from, u32 fields, u32 classBits) {
  std::uint64_t k = 0;
  u32 shift = 64;
  for (u32 j = 0; j < fields; ++j) {
    shift -= classBits;
    k |= std::uint64_t{c(r, from - j)} << shift;
  }
  return k;
}

// Sorts n keys of `fields` classes (from the top bit down) above the index
// of the place each stands for, which ascends: by their classes from the
// last field to the first, each pass stable, so that keys with the same
// classes keep the order of their places; spare has room for `room` keys.
// Few keys, or more than the room, by comparisons.
void SortKeys(std::uint64_t* keys, u32 n, u32 fields, u32 classBits, std::uint64_t* spare, u32 room) {
  constexpr u32 FewKeys = 64;
  if (n <= FewKeys) {
    for (u32 i = 1; i < n; ++i) {
      const std::uint64_t k = keys[i];
      u32 j = i;
      for (; j > 0 && keys[j - 1] > k; --j) keys[j] = keys[j - 1];
      keys[j] = k;
    }
    return;
  }
  if (n > room) {
    std::sort(keys, keys + n);
    return;
  }
  const u32 mask = (1u << classBits) - 1;
  u32 counts[MaxFields][256] = {};
  for (u32 i = 0; i < n; ++i)
    for (u32 f = 0; f < fields; ++f) ++counts[f][keys[i] >> (64 - (f + 1) * classBits) & mask];
  std::uint64_t* from = keys;
  std::uint64_t* to = spare;
  for (u32 f = fields; f-- > 0;) {
    const u32 shift = 64 - (f + 1) * classBits;
    u32* const count = counts[f];
    // A column all the keys share orders nothing.
    if (count[from[0] >> shift & mask] == n) continue;
    u32 at = 0;
    for (u32 c = 0; c <= mask; ++c) {
      const u32 k = count[c];
      count[c] = at;
      at += k;
    }
    for (u32 i = 0; i < n; ++i) to[count[from[i] >> shift & mask]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::memcpy(keys, from, n * sizeof *keys);
}

void SortPlaces(const PlaceClasses& c, u32* items, u8* shared, u32 s, u32 from, u32 common, u32 classBits,
                std::uint64_t* scratch);

// With the keys of the s places at items sorted (each its classes of
// columns from .. from-fields+1 above its index at items): the places into
// that order, and shared[1 .. s-1] against the key before (the leading
// classes the keys share); places whose keys tie share all of them, and
// those with further classes are ordered by them next.
void PlaceKeys(const PlaceClasses& c, std::uint64_t* keys, u32* items, u8* shared, u32 s, u32 from, u32 common,
               u32 fields, u32 classBits, std::uint64_t* scratch) {
  const std::uint64_t indexMask = (std::uint64_t{1} << std::bit_width(s - 1)) - 1;
  const u32 rest = from + 1 - fields;  // the columns after the keys'
  constexpr u8 Tie = 0xFF;             // above any count
  // The whole classes in z leading bits, z / classBits, as a product (exact for z up to 64).
  const u32 reciprocal = 65535 / classBits + 1;
  for (u32 q = 1; q < s; ++q) {
    const std::uint64_t differ = keys[q] ^ keys[q - 1];
    const u32 leading = static_cast<u32>(std::countl_zero(differ)) * reciprocal >> 16;
    shared[q] = differ > indexMask ? static_cast<u8>(common + leading)
                : rest > 0         ? Tie
                                   : static_cast<u8>(common + fields);
  }
  for (u32 i = 0; i < s; ++i) keys[i] = items[keys[i] & indexMask];
  for (u32 i = 0; i < s; ++i) items[i] = static_cast<u32>(keys[i]);
  if (rest == 0) return;
  for (u32 i = 0; i < s;) {
    u32 j = i + 1;
    while (j < s && shared[j] == Tie) ++j;
    if (j - i > 1) SortPlaces(c, items + i, shared + i, j - i, from - fields, common + fields, classBits, scratch);
    i = j;
  }
}

// Orders the s places at items (of one length, ascending), which have their
// `common` classes after column `from` in common, by their classes from
// `from` back to column 0, ties by place, and sets shared[1 .. s-1]: each
// place's classes of the columns from `from` back, as many as fit above its
// index, are read once into a key, so that the sort orders numbers.
void SortPlaces(const PlaceClasses& c, u32* items, u8* shared, u32 s, u32 from, u32 common, u32 classBits,
                std::uint64_t* scratch) {
  if (s > KeyCapacity) {
    std::sort(items, items + s, [&](u32 a, u32 b) { return EndsBefore(c, a, b, from); });
    for (u32 i = 1; i < s; ++i) shared[i] = static_cast<u8>(common + CommonEnds(c, items[i - 1], items[i], from));
    return;
  }
  const u32 fields = FieldsFor(from + 1, static_cast<u32>(std::bit_width(s - 1)), classBits);
  std::uint64_t* const keys = scratch;
  for (u32 i = 0; i < s; ++i) keys[i] = KeyOf(c, items[i], from, fields, classBits) | i;
  SortKeys(keys, s, fields, classBits, keys + s, KeyCapacity - s);
  PlaceKeys(c, keys, items, shared, s, from, common, fields, classBits, scratch);
}

}  // namespace

bool LdbIndexOrderByEnds(const LinguisticState* s, LdbWordIndex* index, std::uint64_t* scratch, u32* work) {
  LdbWordIndex& x = *index;
  x.endsOrdered = 0;
  const u32 n = s->tables.sectionCount;
  const u32 K = x.alphabet;
  if (x.loads == 0 || x.charsOrdered == 0 || x.byEnds == nullptr || x.sharedEnds == nullptr ||
      x.endsClass == nullptr || work == nullptr ||
      scratch == nullptr || n > LdbMaxSections || K == 0 || K > LdbMaxAlphabet || x.words > LdbOrderedWordsMax ||
      x.words > x.wordCapacity || x.lengthStart[n + 1] != x.words)
    return false;
  const u32 classBits = std::max<u32>(1, static_cast<u32>(std::bit_width(K - 1)));
  u32* const start = reinterpret_cast<u32*>(scratch + KeyCapacity);
  u32* const next = start + LdbIndexPairs + 1;
  // A length whose keys and places fit in the work array has each place's
  // key made there as its classes are read in the order they lie (keyed),
  // in its bucket; else each bucket's keys are made in the scratch, from
  // the places put into buckets.
  for (u32 W = 0; W <= n; ++W) {
    const u32 P0 = x.lengthStart[W], m = x.lengthStart[W + 1] - P0;
    if (m == 0) continue;
    u8* const pairs = x.byEnds + 3 * static_cast<std::size_t>(P0);
    u8* const shared = x.sharedEnds + P0;
    u8* const first = x.endsClass + P0;
    const bool keyed = W >= 3 && 12 * static_cast<std::uint64_t>(m) <= sizeof *work * std::uint64_t{x.words};
    std::uint64_t* const keys = reinterpret_cast<std::uint64_t*>(work);
    u32* const items = keyed ? reinterpret_cast<u32*>(keys + m) : work;
    if (W == 0) {
      for (u32 r = 0; r < m; ++r) items[r] = r;
      std::memset(shared, 0, m);
      std::memset(first, 0, m);
    } else {
      const u32 stride = W > 2 ? W - 2 : 0;
      const PlaceClasses c{x.classes + x.lengthClasses[W], stride, pairs};
      const u32 from = W >= 3 ? W - 3 : 0;
      // Each place's first two classes, from its run's.
      u32 run = x.lengthRuns[W], pair = 0;
      for (u32 r = 0; r < m; ++r) {
        if (x.shared[P0 + r] < 2)
          pair = x.runPairs != nullptr ? x.runPairs[run++] : LdbWordKey(x, LdbOrderedWord(x, P0 + r)) & 0xFFFF;
        pairs[3 * r] = static_cast<u8>(pair);
        pairs[3 * r + 1] = static_cast<u8>(pair >> 8);
      }
      // Into buckets by the last two classes (the last one, of one-class
      // words), each place's bucket noted beside it meanwhile (in the third
      // byte of its pair and its shared count).
      const u32 buckets = W >= 2 ? K * K : K;
      std::memset(start, 0, (buckets + 1) * sizeof *start);
      for (u32 r = 0; r < m; ++r) {
        const u32 a = c(r, W - 1), b = W >= 2 ? c(r, W - 2) : 0;
        // A class outside the alphabet would reach past the counts: such an index is not ordered.
        if (a >= K || b >= K) return false;
        const u32 d = W >= 2 ? a * K + b : a;
        pairs[3 * r + 2] = static_cast<u8>(d);
        shared[r] = static_cast<u8>(d >> 8);
        ++start[d + 1];
      }
      for (u32 d = 0; d < buckets; ++d) start[d + 1] += start[d];
      std::memcpy(next, start, (buckets + 1) * sizeof *start);
      u8 fieldsFor[33];  // by the bits of a bucket's indices
      for (u32 bits = 0; bits <= 32; ++bits) fieldsFor[bits] = static_cast<u8>(FieldsFor(W - 2, bits, classBits));
      for (u32 r = 0; r < m; ++r) {
        const u32 d = pairs[3 * r + 2] | static_cast<u32>(shared[r]) << 8;
        const u32 at = next[d]++;
        items[at] = r;
        if (keyed) {
          const u32 size = start[d + 1] - start[d];
          keys[at] = KeyOf(c, r, from, fieldsFor[std::bit_width(size - 1)], classBits) | (at - start[d]);
        }
      }
      for (u32 d = 0, before = 0; d < buckets; ++d) {
        const u32 begin = start[d], size = start[d + 1] - begin;
        if (size == 0) continue;
        shared[begin] = begin == 0 || W < 2 || before / K != d / K ? 0 : 1;
        before = d;
        if (W <= 2) {
          std::fill(shared + begin + 1, shared + begin + size, static_cast<u8>(W));
        } else if (keyed) {
          const u32 fields = FieldsFor(W - 2, static_cast<u32>(std::bit_width(size - 1)), classBits);
          SortKeys(keys + begin, size, fields, classBits, scratch, KeyCapacity);
          PlaceKeys(c, keys + begin, items + begin, shared + begin, size, from, 2, fields, classBits, scratch);
        } else {
          SortPlaces(c, items + begin, shared + begin, size, from, 2, classBits, scratch);
        }
      }
      // Each entry's first class it does not share, while the first two
      // classes of each place are still at hand.
      for (u32 i = 0; i < m; ++i) first[i] = shared[i] < W ? static_cast<u8>(c(items[i], W - 1 - shared[i])) : 0;
    }
    for (u32 i = 0; i < m; ++i) {
      const u32 place = P0 + items[i];
      pairs[3 * i] = static_cast<u8>(place);
      pairs[3 * i + 1] = static_cast<u8>(place >> 8);
      pairs[3 * i + 2] = static_cast<u8>(place >> 16);
    }
  }
  x.endsOrdered = 1;
  return true;
}

}  // namespace rt
