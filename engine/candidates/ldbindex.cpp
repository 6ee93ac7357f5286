#include "candidates/ldbindex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "candidates/ldb.h"
#include "candidates/ldbwords.h"
#include "core/memory.h"

namespace qwo {

struct LdbIndex {
  // Whose index it is and which database it describes.
  const LinguisticInfo* owner;
  LdbReadCallback read;
  u16 language;
  LdbTables tables;

  u32 words;
  u8 sections;
  u16 alphabet;
  u8 endOfWord;
  // Word t's characters (alphabet indexes, end of word not stored) are
  // chars[rowStart[t] .. rowStart[t + 1] - 1].
  u32* rowStart;
  u8* chars;
  // Words by their first two characters (the end of word for a missing one),
  // bucket x0 * alphabet + x1, each in word order.
  u32* pairStart;
  u32* pairWords;
  // Words by length 0..sections, each length's words in the order of their
  // characters: entry i of length l has its l characters at
  // lengthChars[lengthCharStart[l] + (i - lengthStart[l]) * l] and shares the
  // first lengthPrefix[i] of them with entry i - 1.
  u32* lengthStart;
  u32* lengthWords;
  u32* lengthCharStart;
  u8* lengthPrefix;
  u8* lengthChars;
  bool passOver;
  // The words a search visits, one bit each.
  std::uint64_t* marks;
  u32 markCount;
};

namespace {

using u64 = std::uint64_t;

constexpr int NoByte = -1;
constexpr u32 MaxWordNumber = 0xFFFFFFFE;
// A larger database is not indexed: the bound keeps the index's counts and
// offsets in 32 bits.
constexpr u32 MaxIndexedWords = 1u << 24;

// --- Registry -------------------------------------------------------------------
// A few indexes at a time; when all slots are taken a database is searched
// without one rather than another context's index being taken away.
constexpr int IndexSlots = 8;
std::mutex g_mutex;
LdbIndex* g_slots[IndexSlots];

void FreeIndex(LdbIndex* index) {
  if (index == nullptr) return;
  index->~LdbIndex();
  ::operator delete(static_cast<void*>(index));
}

bool SameTables(const LdbTables& a, const LdbTables& b) {
  return a.ldbSectionCount == b.ldbSectionCount && a.ldbAlphabetSize == b.ldbAlphabetSize &&
         a.ldbWideCharCount == b.ldbWideCharCount && a.ldbWideCharMin == b.ldbWideCharMin &&
         a.ldbWideCharMax == b.ldbWideCharMax && a.ldbNoCharIndex == b.ldbNoCharIndex &&
         a.ldbEndOfWordIndex == b.ldbEndOfWordIndex && a.ldbEndCode == b.ldbEndCode &&
         a.ldbSkipCode == b.ldbSkipCode && a.ldbExtendCode == b.ldbExtendCode &&
         a.ldbHasUpperCase == b.ldbHasUpperCase &&
         std::memcmp(a.ldbCharIndex, b.ldbCharIndex, sizeof a.ldbCharIndex) == 0 &&
         std::memcmp(a.ldbAlphabet, b.ldbAlphabet, sizeof a.ldbAlphabet) == 0 &&
         std::memcmp(a.ldbCodeChar, b.ldbCodeChar, sizeof a.ldbCodeChar) == 0 &&
         std::memcmp(a.ldbCodeCount, b.ldbCodeCount, sizeof a.ldbCodeCount) == 0 &&
         std::memcmp(a.ldbSectionOrder, b.ldbSectionOrder, sizeof a.ldbSectionOrder) == 0 &&
         std::memcmp(a.ldbSectionOffset, b.ldbSectionOffset, sizeof a.ldbSectionOffset) == 0;
}

// --- Reading the sections ---------------------------------------------------------

// A byte buffer for the time of the build.
template <typename T>
struct Scratch {
  T* p = nullptr;
  explicit Scratch(std::size_t count) : p(new (std::nothrow) T[count == 0 ? 1 : count]) {}
  ~Scratch() { delete[] p; }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// Section s's bytes in full; false when the host does not deliver every one of
// them (the section cursors would see the section end early).
bool ReadSection(LinguisticContext* ctx, const LdbTables& t, u8 s, u8* into) {
  const u32 start = t.ldbSectionOffset[s];
  const u32 size = t.ldbSectionOffset[s + 1] - start;
  u32 done = 0;
  while (done < size) {
    const u32 want = size - done;
    u32 got = 0;
    if (ctx->ldbRead(ctx, start + done, want, into + done, &got) != 0 || got == 0) return false;
    if (got >= want) break;
    // A host that delivers less than asked: the cursors read windows, so only
    // a full window counts as delivered.
    if (got < LdbWindowSize) return false;
    done += got;
  }
  return true;
}

bool AddWords(u32& to, u32 from, u64 n) {
  const u64 sum = static_cast<u64>(from) + n;
  if (sum > MaxWordNumber) return false;
  to = static_cast<u32>(sum);
  return true;
}

// The runs of one section as the section cursors read them, handed to
// visit(x, first, end). False when the bytes do not make a run table that every
// cursor movement reads alike: a byte the cursors would stop at, no end code, or
// a skip record that could be followed to anything but the start of a record
// with its word number. *total is the section's word count.
template <typename Visit>
bool ParseSection(const u8* p, u32 size, const LdbTables& t, u32* boundary, u32* total, Visit&& visit) {
  struct Skip {
    u32 word;
    u32 offset;
  };
  u32 pos = 0;
  auto take = [&]() -> int { return pos < size ? p[pos++] : NoByte; };
  auto peek = [&]() -> int { return pos < size ? p[pos] : NoByte; };
  for (u32 i = 0; i <= size; ++i) boundary[i] = LdbNoWord;

  // Skip records to check once the record starts are known; a section holds at
  // most one per six bytes.
  Scratch<Skip> skips(size / 6 + 1);
  if (skips.p == nullptr) return false;
  u32 skipCount = 0;

  u32 r1 = 0;
  for (;;) {
    boundary[pos] = r1;
    const u32 r0 = r1;
    const int b = take();
    if (b == NoByte) return false;
    if (b != LdbEscapeByte) {
      const u16 x = t.ldbCodeChar[b];
      if (x >= t.ldbAlphabetSize || !AddWords(r1, r0, t.ldbCodeCount[b])) return false;
      const int b2 = peek();
      if (b2 != NoByte && b2 != LdbEscapeByte && t.ldbCodeChar[b2] == x) {
        take();
        if (!AddWords(r1, r1, t.ldbCodeCount[b2])) return false;
      }
      if (r1 > MaxIndexedWords) return false;
      visit(x, r0, r1);
      continue;
    }
    const u32 recordOffset = pos - 1;
    const int c = take();
    if (c == NoByte) return false;
    if (c == t.ldbSkipCode) {
      int v[4];
      for (int& byte : v)
        if ((byte = take()) == NoByte) return false;
      u32 word = 0;
      if (!AddWords(word, r0, static_cast<u32>((v[0] << 8) | v[1]))) return false;
      const u32 offset = recordOffset + static_cast<u32>((v[2] << 8) | v[3]);
      // Followed only forward of the reading position and past the next word.
      if (offset >= pos && static_cast<u64>(r0) + 1 < word) skips.p[skipCount++] = {word, offset};
    } else if (c == t.ldbEndCode) {
      *total = r1;
      break;
    } else {
      const u16 x = static_cast<u16>(c);
      const int n = take();
      if (x >= t.ldbAlphabetSize || n == NoByte || !AddWords(r1, r0, static_cast<u32>(n))) return false;
      if (peek() == LdbEscapeByte) {
        take();
        if (peek() == t.ldbExtendCode) {
          take();
          const int h = take();
          if (h == NoByte || !AddWords(r1, r1, 256u * static_cast<u32>(h))) return false;
        } else {
          --pos;
        }
      }
      if (r1 > MaxIndexedWords) return false;
      visit(x, r0, r1);
    }
  }
  for (u32 i = 0; i < skipCount; ++i)
    if (skips.p[i].offset > size || boundary[skips.p[i].offset] != skips.p[i].word) return false;
  return true;
}

// Builds the index of the current database, or nothing.
LdbIndex* Build(LinguisticContext* ctx) {
  const LinguisticInfo* info = ctx->info;
  const LdbState& ldb = info->ldb;
  if (!ldb.ldbTablesValid || ctx->ldbRead == nullptr) return nullptr;
  const LdbTables& t = ldb.tables;
  const u8 N = t.ldbSectionCount;
  const u16 A = t.ldbAlphabetSize;
  const u16 eow = t.ldbEndOfWordIndex;
  if (N == 0 || A == 0 || eow >= A) return nullptr;

  u32 largest = 0;
  for (u8 s = 0; s < N; ++s) {
    const u32 size = t.ldbSectionOffset[s + 1] - t.ldbSectionOffset[s];
    if (size > largest) largest = size;
  }
  Scratch<u8> bytes(largest);
  Scratch<u32> boundary(static_cast<std::size_t>(largest) + 1);
  if (bytes.p == nullptr || boundary.p == nullptr) return nullptr;

  // Pass 1: every word's length, with the end of word, once reached, in every
  // later section (so a word's characters are its first `length` ones).
  u32 W = 0;
  if (!ReadSection(ctx, t, 0, bytes.p) ||
      !ParseSection(bytes.p, t.ldbSectionOffset[1] - t.ldbSectionOffset[0], t, boundary.p, &W,
                    [](u16, u32, u32) {}))
    return nullptr;
  if (W == 0) return nullptr;
  Scratch<u8> length(W);
  if (length.p == nullptr) return nullptr;
  FillBytes(length.p, W, N);
  bool sound = true;
  for (u8 s = 0; s < N && sound; ++s) {
    u32 total = 0;
    const bool parsed =
        ReadSection(ctx, t, s, bytes.p) &&
        ParseSection(bytes.p, t.ldbSectionOffset[s + 1] - t.ldbSectionOffset[s], t, boundary.p, &total,
                     [&](u16 x, u32 first, u32 end) {
                       if (end > W) {
                         sound = false;
                         return;
                       }
                       for (u32 w = first; w < end; ++w) {
                         if (x == eow) {
                           if (length.p[w] == N) length.p[w] = s;
                         } else if (length.p[w] != N) {
                           sound = false;  // a character after the end of word
                           return;
                         }
                       }
                     });
    if (!parsed || total != W) return nullptr;
  }
  if (!sound) return nullptr;

  // One block for the index and its tables.
  u64 characters = 0;
  for (u32 w = 0; w < W; ++w) characters += length.p[w];
  const u64 buckets = static_cast<u64>(A) * A;
  auto aligned = [](u64 v) { return (v + 7) & ~u64{7}; };
  const u64 markCount = (static_cast<u64>(W) + 63) / 64;
  const u64 header = aligned(sizeof(LdbIndex));
  const u64 rowBytes = aligned(4 * (static_cast<u64>(W) + 1));
  const u64 pairBytes = aligned(4 * (buckets + 1)) + aligned(4 * static_cast<u64>(W));
  const u64 lengthBytes = 2 * aligned(4 * (static_cast<u64>(N) + 2)) + aligned(4 * static_cast<u64>(W)) +
                          aligned(W) + aligned(characters);
  const u64 total = header + rowBytes + aligned(characters) + pairBytes + lengthBytes + 8 * markCount;
  if (total > 0x7FFFFFFF) return nullptr;
  u8* block = static_cast<u8*>(::operator new(static_cast<std::size_t>(total), std::nothrow));
  if (block == nullptr) return nullptr;
  LdbIndex* index = new (block) LdbIndex{};
  u8* at = block + header;
  auto carve = [&](u64 bytes) {
    u8* p = at;
    at += aligned(bytes);
    return p;
  };
  index->rowStart = reinterpret_cast<u32*>(carve(4 * (static_cast<u64>(W) + 1)));
  index->chars = carve(characters);
  index->pairStart = reinterpret_cast<u32*>(carve(4 * (buckets + 1)));
  index->pairWords = reinterpret_cast<u32*>(carve(4 * static_cast<u64>(W)));
  index->lengthStart = reinterpret_cast<u32*>(carve(4 * (static_cast<u64>(N) + 2)));
  index->lengthWords = reinterpret_cast<u32*>(carve(4 * static_cast<u64>(W)));
  index->lengthCharStart = reinterpret_cast<u32*>(carve(4 * (static_cast<u64>(N) + 2)));
  index->lengthPrefix = carve(W);
  index->lengthChars = carve(characters);
  index->marks = reinterpret_cast<u64*>(carve(8 * markCount));
  index->markCount = static_cast<u32>(markCount);
  index->owner = info;
  index->passOver = true;
  index->read = ctx->ldbRead;
  index->language = info->ldbLanguage;
  index->tables = t;
  index->words = W;
  index->sections = N;
  index->alphabet = A;
  index->endOfWord = static_cast<u8>(eow);

  u32 offset = 0;
  for (u32 w = 0; w < W; ++w) {
    index->rowStart[w] = offset;
    offset += length.p[w];
  }
  index->rowStart[W] = offset;

  // Pass 2: the characters. A host that serves other bytes the second time
  // gets no index; no row is written past its length either way.
  for (u8 s = 0; s < N; ++s) {
    u32 words = 0;
    bool same = true;
    const bool parsed =
        ReadSection(ctx, t, s, bytes.p) &&
        ParseSection(bytes.p, t.ldbSectionOffset[s + 1] - t.ldbSectionOffset[s], t, boundary.p, &words,
                     [&](u16 x, u32 first, u32 end) {
                       if (end > W) {
                         same = false;
                         return;
                       }
                       for (u32 w = first; w < end; ++w) {
                         if ((x == eow) != (s >= length.p[w])) {
                           same = false;
                           return;
                         }
                         if (x != eow) index->chars[index->rowStart[w] + s] = static_cast<u8>(x);
                       }
                     });
    if (!parsed || !same || words != W) {
      FreeIndex(index);
      return nullptr;
    }
  }

  auto first2 = [&](u32 w, int k) -> u32 {
    const u32 len = index->rowStart[w + 1] - index->rowStart[w];
    return static_cast<u32>(k) < len ? index->chars[index->rowStart[w] + k] : eow;
  };
  // Counting sorts keep word order within each bucket.
  ZeroBytes(index->pairStart, 4 * (buckets + 1));
  for (u32 w = 0; w < W; ++w) ++index->pairStart[first2(w, 0) * A + first2(w, 1) + 1];
  for (u64 b = 0; b < buckets; ++b) index->pairStart[b + 1] += index->pairStart[b];
  {
    Scratch<u32> fill(buckets);
    if (fill.p == nullptr) {
      FreeIndex(index);
      return nullptr;
    }
    std::memcpy(fill.p, index->pairStart, 4 * buckets);
    for (u32 w = 0; w < W; ++w) index->pairWords[fill.p[first2(w, 0) * A + first2(w, 1)]++] = w;
  }
  ZeroBytes(index->lengthStart, 4 * (static_cast<u64>(N) + 2));
  for (u32 w = 0; w < W; ++w) ++index->lengthStart[length.p[w] + 1];
  for (u32 l = 0; l <= N; ++l) index->lengthStart[l + 1] += index->lengthStart[l];
  {
    u32 fill[LdbMaxSections + 1];
    for (u32 l = 0; l <= N; ++l) fill[l] = index->lengthStart[l];
    for (u32 w = 0; w < W; ++w) index->lengthWords[fill[length.p[w]]++] = w;
  }
  u32 charStart = 0;
  for (u32 l = 0; l <= N; ++l) {
    index->lengthCharStart[l] = charStart;
    u32* first = index->lengthWords + index->lengthStart[l];
    u32* last = index->lengthWords + index->lengthStart[l + 1];
    const u8* chars = index->chars;
    const u32* rows = index->rowStart;
    std::sort(first, last, [&](u32 a, u32 b) {
      const int order = std::memcmp(chars + rows[a], chars + rows[b], l);
      return order != 0 ? order < 0 : a < b;
    });
    const u8* previous = nullptr;
    for (u32* e = first; e != last; ++e) {
      const u8* row = chars + rows[*e];
      u8 common = 0;
      if (previous != nullptr)
        while (common < l && previous[common] == row[common]) ++common;
      index->lengthPrefix[e - index->lengthWords] = common;
      std::memcpy(index->lengthChars + charStart, row, l);
      charStart += l;
      previous = row;
    }
  }
  index->lengthCharStart[N + 1] = charStart;
  ZeroBytes(index->marks, 8 * markCount);
  return index;
}

// --- The search -------------------------------------------------------------------

struct Searcher {
  LinguisticContext* ctx;
  const LdbIndex& index;
  LdbState& ldb;
  LdbSearchState& search;
  LdbDecoderState& dec;
  const u8* row = nullptr;
  u32 len = 0;  // characters of the current word

  u8 X(u32 s) const { return s < len ? row[s] : index.endOfWord; }
  bool Has(const u8* bitmap, u32 s) const { return LdbBitmapHas(bitmap, X(s)); }

  void Mark(u32 w) { index.marks[w >> 6] |= u64{1} << (w & 63); }
  void Mark(u32 from, u32 to, const u32* words) {
    for (u32 i = from; i < to; ++i) Mark(words[i]);
  }
  // The words whose first characters the plain bitmaps allow at the first one
  // or two positions.
  void MarkStarts(bool two) {
    const u16 A = index.alphabet;
    for (u16 x0 = 0; x0 < A; ++x0) {
      if (!LdbBitmapHas(search.searchBitmap[0], x0)) continue;
      const u32 base = static_cast<u32>(x0) * A;
      if (!two) {
        Mark(index.pairStart[base], index.pairStart[base + A], index.pairWords);
        continue;
      }
      for (u16 x1 = 0; x1 < A; ++x1)
        if (LdbBitmapHas(search.searchBitmap[1], x1))
          Mark(index.pairStart[base + x1], index.pairStart[base + x1 + 1], index.pairWords);
    }
  }

  // Whether every tested position allows the word's character.
  bool AllChecked() const {
    for (u8 i = 0; i < dec.checkCount; ++i)
      if (!Has(search.searchBitmap[dec.checkOrder[i]], dec.checkOrder[i])) return false;
    return true;
  }

  // The words longer than n + c the correction search lets through: completions,
  // whose tested positions all match (n > 1 there, so the first two do).
  void MarkCompletions() {
    const u16 A = index.alphabet;
    const u32 longest = dec.maxLengthSection;
    for (u16 x0 = 0; x0 < A; ++x0) {
      if (!LdbBitmapHas(search.searchBitmap[0], x0)) continue;
      for (u16 x1 = 0; x1 < A; ++x1) {
        if (!LdbBitmapHas(search.searchBitmap[1], x1)) continue;
        const u32 bucket = static_cast<u32>(x0) * A + x1;
        for (u32 i = index.pairStart[bucket]; i < index.pairStart[bucket + 1]; ++i) {
          const u32 w = index.pairWords[i];
          row = index.chars + index.rowStart[w];
          len = index.rowStart[w + 1] - index.rowStart[w];
          if (len > longest && AllChecked()) Mark(w);
        }
      }
    }
  }

  // The words of length l the section decoder's correction test lets through
  // (lengths n - c .. n + c). The test counts the positions whose character the
  // length's correction set refuses, and those the plain bitmaps refuse; both
  // counts only grow along a word, so the words, in the order of their
  // characters, share the counts of their common start, and a start that
  // already fails fails every word that shares it.
  void MarkCorrections(u32 l) {
    const int n = search.searchLength;
    const int set = static_cast<int>(l) - search.searchSetBase;
    if (set < 0 || set >= LdbCorrectionSets || l == 0 || l > LdbMaxSections) return;
    const int budget = search.searchAllowance - (static_cast<int>(l) < n ? n - static_cast<int>(l) : 0);
    const bool fallback = search.searchExactFallback != 0;
    const bool firstFallback = search.searchFirstCharExact != 0 && fallback;
    // A first character outside the first correction row is let through only
    // when every typed position, the end of word past the word included, matches.
    bool endsMatch = true;
    for (int k = static_cast<int>(l); k < n; ++k)
      endsMatch = endsMatch && LdbBitmapHas(search.searchBitmap[k], index.endOfWord);
    const u8(*rows)[LdbBitmapBytes] = search.correctionBitmap[set];
    u8 refused[LdbMaxSections + 1] = {};  // by the correction set, over the first d characters
    u8 unmatched[LdbMaxSections + 1] = {};  // by the plain bitmaps
    bool firstOk = true;
    auto fails = [&](u32 d) {
      if (!firstOk) return !firstFallback || unmatched[d] != 0;
      return refused[d] > budget && (!fallback || unmatched[d] != 0);
    };
    constexpr u32 None = 0xFF;
    u32 failedAt = None;
    const u32 first = index.lengthStart[l], last = index.lengthStart[l + 1];
    const u8* chars = index.lengthChars + index.lengthCharStart[l];
    for (u32 e = first; e < last; ++e, chars += l) {
      const u32 common = index.lengthPrefix[e];
      if (common >= failedAt) continue;  // starts as the word that failed
      failedAt = None;
      for (u32 q = common; q < l; ++q) {
        const u8 x = chars[q];
        if (q == 0) firstOk = search.searchFirstCharCheck == 0 || LdbBitmapHas(search.correctionBitmap[0][0], x);
        refused[q + 1] = static_cast<u8>(refused[q] + !LdbBitmapHas(rows[q], x));
        unmatched[q + 1] = static_cast<u8>(unmatched[q] + !LdbBitmapHas(search.searchBitmap[q], x));
        if (fails(q + 1)) {
          failedAt = q + 1;
          break;
        }
      }
      if (failedAt != None || (!firstOk && !endsMatch)) continue;
      Mark(index.lengthWords[e]);
    }
  }
};

}  // namespace

bool LdbBuildIndex(LinguisticContext* ctx) {
  if (LingCheck(ctx) != StatusOk) return false;
  const LinguisticInfo* info = ctx->info;
  {
    // The index this one replaces goes first, so both are never held at once.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (LdbIndex*& slot : g_slots)
      if (slot != nullptr && slot->owner == info && slot->language == info->ldbLanguage) {
        FreeIndex(slot);
        slot = nullptr;
      }
  }
  LdbIndex* index = Build(ctx);
  if (index == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (LdbIndex*& slot : g_slots)
    if (slot == nullptr) {
      slot = index;
      return true;
    }
  FreeIndex(index);
  return false;
}

void LdbReleaseIndex(LinguisticContext* ctx) {
  if (ctx == nullptr) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (LdbIndex*& slot : g_slots)
    if (slot != nullptr && slot->owner == ctx->info) {
      FreeIndex(slot);
      slot = nullptr;
    }
}

void LdbSetIndexPassOver(LinguisticContext* ctx, bool on) {
  if (ctx == nullptr) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (LdbIndex* slot : g_slots)
    if (slot != nullptr && slot->owner == ctx->info) slot->passOver = on;
}

bool LdbIndexPassesOver(const LdbIndex* index) { return index != nullptr && index->passOver; }

const LdbIndex* LdbCurrentIndex(LinguisticContext* ctx) {
  const LinguisticInfo* info = ctx->info;
  if (!info->ldb.ldbTablesValid) return nullptr;
  const LdbIndex* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const LdbIndex* slot : g_slots)
      if (slot != nullptr && slot->owner == info && slot->language == info->ldbLanguage &&
          slot->read == ctx->ldbRead)
        found = slot;
  }
  return found != nullptr && SameTables(found->tables, info->ldb.tables) ? found : nullptr;
}

void LdbIndexSearch(LinguisticContext* ctx, const LdbIndex* index, SelectionEntry* entry, LdbOfferWord offer,
                    LdbPassOverWord passOver, void* cookie) {
  LdbState& ldb = ctx->info->ldb;
  Searcher s{ctx, *index, ldb, ldb.search, ldb.decoder};
  LdbSearchState& search = ldb.search;
  LdbDecoderState& dec = ldb.decoder;
  const LdbTables& tables = ldb.tables;
  dec.decodeExhausted = 1;
  if (LdbPlanDecoder(ctx)) return;
  const u8 N = index->sections;
  const bool correction = search.searchCorrection != 0;

  // Without correction the words the first positions allow, as a superset the
  // decoder's own test below narrows (it changes as one-character words are
  // offered). With correction exactly the words the decoder delivers: those
  // longer than n + c that complete the input, and those of the lengths
  // n - c .. n + c that the correction sets let through.
  const u32 longest = dec.maxLengthSection != 0 ? dec.maxLengthSection : N;
  if (!correction) {
    s.MarkStarts(dec.checkCount >= 2);
  } else {
    if (dec.maxLengthSection != 0) s.MarkCompletions();
    for (u32 l = static_cast<u32>(dec.minLengthSection) + 1; l <= longest; ++l) s.MarkCorrections(l);
  }

  u8 row[LdbMaxSections];
  bool singleCleared = false;
  u16 singleChar = 0;
  for (u32 m = 0; m < index->markCount; ++m) {
    while (index->marks[m] != 0) {
      const u32 bit = static_cast<u32>(__builtin_ctzll(index->marks[m]));
      index->marks[m] &= index->marks[m] - 1;
      const u32 w = m * 64 + bit;
      s.row = index->chars + index->rowStart[w];
      s.len = index->rowStart[w + 1] - index->rowStart[w];
      if (singleCleared) {
        // A one-character word is offered once: its character leaves the first position.
        LdbBitmapClear(search.searchBitmap[0], singleChar);
        LdbBitmapClear(search.searchBitmapExact[0], singleChar);
        search.searchWeight[0][singleChar] = 0;
        singleCleared = false;
      }
      // The section the decoder completes the word from: a correction's own
      // length, or past the tested positions.
      u32 from = dec.checkCount;
      if (correction) {
        if (s.len <= longest) from = s.len;
      } else if (!s.AllChecked()) {
        continue;
      }
      u16 length = N;
      for (u32 i = from; i < N; ++i)
        if (s.X(i) == index->endOfWord) {
          length = static_cast<u16>(i);
          break;
        }
      dec.decodeWordNumber = w;
      if (passOver != nullptr && length == s.len && passOver(ctx, s.row, length, w, cookie)) continue;
      for (u16 i = 0; i < length; ++i) {
        row[i] = s.X(i);
        entry->word[i] = tables.ldbAlphabet[row[i]];
      }
      entry->wordLength = length;
      dec.decodeWordNumber = w;
      offer(ctx, entry, row, w, cookie);
      if (!correction && search.searchSingleChar != 0 && length == 1 && row[0] != tables.ldbNoCharIndex) {
        singleCleared = true;
        singleChar = row[0];
      }
    }
  }
}

}  // namespace qwo
