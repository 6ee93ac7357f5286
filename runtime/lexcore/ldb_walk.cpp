#include "lexcore/ldb_walk.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rt {
namespace {

// --- The order by classes --------------------------------------------------------

constexpr u32 InsertionLimit = 16;

// Whether word a's classes of columns col .. length-1 come before word b's
// (both of that length, col >= 2: those columns lie together).
bool Before(const LdbWordIndex& x, u32 a, u32 b, u32 col, u32 length) {
  return std::memcmp(x.classes + x.rest[a] + col - 2, x.classes + x.rest[b] + col - 2, length - col) < 0;
}

// Sorts n words of one length that agree on the columns before col (col >= 2)
// by their classes from col on, in place: into buckets by the class of col,
// each bucket by the next column; a few words by insertion.
void SortFrom(const LdbWordIndex& x, u32* words, u32 n, u32 col, u32 length) {
  if (n < 2 || col >= length) return;
  if (n <= InsertionLimit) {
    for (u32 i = 1; i < n; ++i) {
      const u32 w = words[i];
      u32 j = i;
      for (; j > 0 && Before(x, w, words[j - 1], col, length); --j) words[j] = words[j - 1];
      words[j] = w;
    }
    return;
  }
  const u8* at = x.classes + col - 2;
  auto cls = [&](u32 w) { return at[x.rest[w]]; };
  u32 start[LdbMaxAlphabet + 1] = {};
  for (u32 i = 0; i < n; ++i) ++start[cls(words[i]) + 1u];
  for (u32 c = 0; c < LdbMaxAlphabet; ++c) start[c + 1] += start[c];
  u32 next[LdbMaxAlphabet];
  std::memcpy(next, start, sizeof next);
  // Each word that lies in another class's bucket is swapped into it.
  for (u32 c = 0; c < LdbMaxAlphabet; ++c) {
    while (next[c] < start[c + 1]) {
      u32 w = words[next[c]];
      for (u32 k = cls(w); k != c; k = cls(w)) std::swap(w, words[next[k]++]);
      words[next[c]++] = w;
    }
  }
  for (u32 c = 0; c < LdbMaxAlphabet; ++c)
    if (start[c + 1] - start[c] > 1) SortFrom(x, words + start[c], start[c + 1] - start[c], col + 1, length);
}

// The leading classes two words of one length have in common.
u32 SharedStart(const LdbWordIndex& x, u32 a, u32 b, u32 length) {
  const u32 ka = x.key[a], kb = x.key[b];
  if (length == 0 || (ka & 0xFF) != (kb & 0xFF)) return 0;
  if (length == 1 || (ka & 0xFF00) != (kb & 0xFF00)) return 1;
  const u8* pa = x.classes + x.rest[a];
  const u8* pb = x.classes + x.rest[b];
  u32 n = 2;
  while (n < length && pa[n - 2] == pb[n - 2]) ++n;
  return n;
}

// Words a run sorts by keys in the scratch (its keys and its words take two
// places a word); a longer run is sorted in place.
constexpr u32 KeyedRunMax = 1u << 16;

// Sorts a run of n words of one length and the same first two classes (in
// word order) by their classes from column 2 on, and sets shared[1 .. n-1]
// (the first word's count is the caller's). Each word's classes of columns
// 2 .. 7 are read once into a key with its place in the run below them, so
// that most of the sort compares numbers; words whose keys tie and that are
// longer are then sorted by their further classes.
void SortRun(const LdbWordIndex& x, u32* words, u8* shared, u32 n, u32 length, std::uint64_t* scratch) {
  if (n < 2) return;
  if (length <= 2) {
    std::fill(shared + 1, shared + n, static_cast<u8>(length));
    return;
  }
  if (n > KeyedRunMax) {
    SortFrom(x, words, n, 2, length);
    for (u32 i = 1; i < n; ++i) shared[i] = static_cast<u8>(SharedStart(x, words[i - 1], words[i], length));
    return;
  }
  constexpr u32 KeyColumns = 6;
  const u32 keyed = std::min(length - 2, KeyColumns);
  std::uint64_t* const keys = scratch;
  for (u32 i = 0; i < n; ++i) {
    // The words' classes lie anywhere: those a few words on are asked for early.
    if (i + 16 < n) __builtin_prefetch(x.rest + words[i + 16]);
    if (i + 8 < n) __builtin_prefetch(x.classes + x.rest[words[i + 8]]);
    const u8* c = x.classes + x.rest[words[i]];
    std::uint64_t k = 0;
    for (u32 col = 0; col < keyed; ++col) k |= std::uint64_t{c[col]} << (56 - 8 * col);
    keys[i] = k | i;
  }
  std::sort(keys, keys + n);
  std::uint64_t* const placed = scratch + n;
  for (u32 i = 0; i < n; ++i) placed[i] = words[keys[i] & 0xFFFF];
  for (u32 i = 0; i < n; ++i) words[i] = static_cast<u32>(placed[i]);
  const bool deeper = length > 2 + KeyColumns;
  for (u32 i = 0; i < n;) {
    u32 j = i + 1;
    while (j < n && keys[j] >> 16 == keys[i] >> 16) ++j;
    if (deeper && j - i > 1) SortFrom(x, words + i, j - i, 2 + KeyColumns, length);
    for (u32 k = i + 1; k < j; ++k)
      shared[k] = static_cast<u8>(deeper ? SharedStart(x, words[k - 1], words[k], length) : length);
    // Against the last of the keys before: the leading bytes the keys share.
    if (j < n) {
      const std::uint64_t differ = (keys[j] ^ keys[j - 1]) >> 16 << 16;
      shared[j] = static_cast<u8>(2 + static_cast<u32>(std::countl_zero(differ)) / 8);
    }
    i = j;
  }
}

// Copies the classes of a run's words (of one length, in their order) to
// `at` in the new array and points the words there: the run's classes were
// just read, so this reads them again from the cache.
void PlaceRun(LdbWordIndex& x, const u32* words, u32 n, u32 length, u8* classes, u32 at) {
  if (length <= 2) return;
  for (u32 i = 0; i < n; ++i, at += length - 2) {
    std::memcpy(classes + at, x.classes + x.rest[words[i]], length - 2);
    x.rest[words[i]] = at;
  }
}

// --- The walk ------------------------------------------------------------------

// The first place from j on (below end) whose word shares fewer than depth
// classes with the one before it: the end of the branch that a word before j
// begins at that depth. Eight places at a time while none of them ends it
// (every count is below 128, so no byte borrows from the next).
u32 BranchEnd(const u8* shared, u32 j, u32 end, u32 depth) {
  constexpr std::uint64_t High = 0x8080808080808080u, Ones = 0x0101010101010101u;
  const std::uint64_t least = Ones * depth;
  for (; j + 8 <= end; j += 8) {
    std::uint64_t v;
    std::memcpy(&v, shared + j, sizeof v);
    if ((((v | High) - least) & High) != High) break;
  }
  while (j < end && shared[j] >= depth) ++j;
  return j;
}

// Symbol places first .. last (0 when last < first): bit j for j symbols
// aligned.
std::uint64_t Places(i32 first, i32 last) {
  if (last < first || last < 0) return 0;
  first = std::max(first, 0);
  return (std::uint64_t{2} << last) - (std::uint64_t{1} << first);
}

constexpr i32 MostEdits = 3;  // the largest allowance

// The correction search's tests of the words of one length, made on a common
// start once for all the words that share it. For a start of i characters,
// rows_[i][e] has bit j set when the start can be aligned with the first j
// symbols in at most e edits, over the matcher's band of diagonals (word
// position minus symbol position): the same counts the matcher works out,
// only without its locked symbols, so never more than it counts.
class LengthWalk {
 public:
  LengthWalk(const LinguisticState* s, const LdbWordIndex& x, u32 length, u32* out, u32* count)
      : x_(x), q_(s->search), W_(length), out_(out), count_(count) {
    L_ = q_.length;
    a_ = static_cast<i32>(Allowance(L_));
    match_ = q_.matching[q_.correction == 1 ? 1 : 0];
    const i32 L = static_cast<i32>(L_), W = static_cast<i32>(W_);
    const i32 diff = W - L;
    spelled_ = std::abs(diff) <= a_ && a_ <= MostEdits;
    fits_[0] = 1;
    if (!spelled_) return;
    // The matcher's band around the diagonals 0 and W - L.
    const i32 b = (a_ - std::abs(diff)) / 2;
    const i32 lo = std::min(0, diff) - b, hi = std::max(0, diff) + b;
    for (i32 i = 0; i <= W; ++i) {
      band_[i] = Places(i - hi, std::min(L, i - lo));
      // The places from which the end (W characters on L symbols) can still
      // be reached with e edits so far: each diagonal step is one more.
      for (i32 e = 0; e <= a_; ++e)
        near_[i][e] = band_[i] & Places(i - diff - (a_ - e), i - diff + (a_ - e));
    }
    // Symbols left out before the first character.
    for (i32 e = 0; e <= a_; ++e) rows_[0][e] = band_[0] & Places(0, e);
  }

  void Run() {
    const u32 begin = x_.lengthStart[W_], end = x_.lengthStart[W_ + 1];
    // The classes of columns 2 on lie in the order of the words, W - 2 a word.
    const u32 stride = W_ > 2 ? W_ - 2 : 0;
    const u8* const classes = x_.classes + x_.lengthClasses[W_];
    u32 known = 0;  // depths whose rows stand for the current word's start
    for (u32 i = begin; i < end;) {
      u32 depth = std::min<u32>(known, x_.shared[i]);
      const u8* const rest = classes + static_cast<std::size_t>(i - begin) * stride;
      const u32 key = depth < 2 ? x_.key[LdbOrderedWord(x_, i)] : 0;
      bool whole = false, leave = false;
      while (depth < W_) {
        const u32 c = depth >= 2 ? rest[depth - 2] : depth == 1 ? (key >> 8 & 0xFF) : (key & 0xFF);
        classes_[depth] = static_cast<u8>(c);
        fits_[depth + 1] = fits_[depth] != 0 && (depth >= L_ || q_.allowed[depth][c] != 0) ? 1 : 0;
        ++depth;
        const bool near = spelled_ && Step(depth);
        // A start that fits the symbols position by position through the last
        // one: every word of the branch passes the matcher's first test.
        whole = fits_[depth] != 0 && depth >= L_;
        leave = fits_[depth] == 0 && !near;
        if (whole || leave) break;
      }
      known = depth;
      if (whole || leave) {
        const u32 j = BranchEnd(x_.shared, i + 1, end, depth);
        if (whole)
          for (u32 k = i; k < j; ++k) out_[(*count_)++] = LdbOrderedWord(x_, k);
        i = j;
        continue;
      }
      if (spelled_ && ((rows_[W_][a_] >> L_) & 1u) != 0) out_[(*count_)++] = LdbOrderedWord(x_, i);
      ++i;
    }
  }

 private:
  // Row i from rows i-1 and i-2 and the classes of characters i-1 and i-2;
  // false when no word of the start's branch can end within the allowance.
  bool Step(u32 i) {
    const std::uint64_t* last = rows_[i - 1];
    const std::uint64_t* before = rows_[i > 1 ? i - 2 : i - 1];
    const std::uint64_t m1 = match_[classes_[i - 1]];
    // Where the characters i-2 and i-1 match each other's symbols (j-1 and j-2).
    const std::uint64_t exchange = i > 1 ? (match_[classes_[i - 2]] >> 1) & m1 : 0;
    std::uint64_t* row = rows_[i];
    std::uint64_t fewer = 0, alive = 0;  // the row for one edit less
    for (i32 e = 0; e <= a_; ++e) {
      std::uint64_t r = (last[e] & m1) << 1;  // a match
      if (e > 0) {
        const std::uint64_t one = last[e - 1];
        r |= fewer | one << 1 | one | fewer << 1 | (before[e - 1] & exchange) << 2;
      }
      r &= band_[i];
      row[e] = r;
      fewer = r;
      alive |= r & near_[i][e];
    }
    return alive != 0;
  }

  const LdbWordIndex& x_;
  const LdbSearch& q_;
  u32 W_, L_ = 0;
  i32 a_ = 0;
  bool spelled_ = false;  // the length lies within the allowance of L
  const u32* match_ = nullptr;
  u32* out_;
  u32* count_;
  u8 classes_[LdbMaxSections + 1] = {};
  u8 fits_[LdbMaxSections + 2] = {};
  std::uint64_t band_[LdbMaxSections + 1] = {};
  std::uint64_t near_[LdbMaxSections + 1][MostEdits + 1] = {};
  std::uint64_t rows_[LdbMaxSections + 1][MostEdits + 1] = {};
};

}  // namespace

u8* LdbIndexOrderByChars(const LinguisticState* s, LdbWordIndex* index, u8* classes, std::uint64_t* scratch) {
  LdbWordIndex& x = *index;
  x.charsOrdered = 0;
  const u32 n = s->tables.sectionCount;
  const u32 K = x.alphabet;
  if (x.loads == 0 || x.byChars == nullptr || x.shared == nullptr || x.found == nullptr || classes == nullptr ||
      scratch == nullptr || n > LdbMaxSections || x.words > LdbOrderedWordsMax)
    return nullptr;
  std::memset(x.lengthStart, 0, sizeof x.lengthStart);
  for (u32 w = 0; w < x.words; ++w) ++x.lengthStart[(x.key[w] >> 16) + 1];
  for (u32 k = 0; k <= n; ++k) x.lengthStart[k + 1] += x.lengthStart[k];
  // The order is made in the found array, which stands for no search then.
  // Each pair list gives, for every length, a run of words with the same
  // first two classes, which takes its place after those of the pairs
  // before it.
  u32* const order = x.found;
  x.foundComplete = 0;
  u32 next[LdbMaxSections + 1], runStart[LdbMaxSections + 1];
  u32 lastPair[LdbMaxSections + 1];
  std::memcpy(next, x.lengthStart, sizeof next);
  // Each length's classes in the new array, W - 2 a word.
  u32 at = 0;
  for (u32 length = 0; length <= n; ++length) {
    x.lengthClasses[length] = at;
    if (length > 2) at += (x.lengthStart[length + 1] - x.lengthStart[length]) * (length - 2);
  }
  x.lengthClasses[n + 1] = at;
  const u32* const lengths = x.pairInfo;  // beside the pair lists, so read in order
  std::fill(lastPair, lastPair + LdbMaxSections + 1, NoWordNumber);
  for (u32 pair = 0; pair < K * K; ++pair) {
    const u32 first = x.pairStart[pair], end = x.pairStart[pair + 1];
    if (first == end) continue;
    std::memcpy(runStart, next, sizeof runStart);
    for (u32 i = first; i < end; ++i) {
      const u32 w = x.byPair[i];
      order[next[(lengths != nullptr ? lengths[i] : x.key[w]) >> 16]++] = w;
    }
    for (u32 length = 0; length <= n; ++length) {
      const u32 begin = runStart[length], count = next[length] - begin;
      if (count == 0) continue;
      // The run's first word against the last of the run before it.
      const u32 before = lastPair[length];
      x.shared[begin] = before == NoWordNumber || length == 0 ? 0 : (before / K == pair / K ? 1 : 0);
      lastPair[length] = pair;
      SortRun(x, order + begin, x.shared + begin, count, length, scratch);
      const u32 place = begin - x.lengthStart[length];
      PlaceRun(x, order + begin, count, length, classes,
               x.lengthClasses[length] + place * (length > 2 ? length - 2 : 0));
    }
  }
  for (u32 i = 0; i < x.words; ++i) {
    u8* p = x.byChars + 3 * static_cast<std::size_t>(i);
    p[0] = static_cast<u8>(order[i]);
    p[1] = static_cast<u8>(order[i] >> 8);
    p[2] = static_cast<u8>(order[i] >> 16);
  }
  u8* const old = x.classes;
  x.classes = classes;
  x.charsOrdered = 1;
  return old;
}

u32 LdbCorrectionWalk(const LinguisticState* s, const LdbWordIndex& x, u32* out) {
  const LdbSearch& q = s->search;
  const u32 n = s->tables.sectionCount;
  const u32 L = q.length;
  if (x.charsOrdered == 0 || q.correction == 0 || q.matchingBits != q.correction || L == 0 || L > n) return NoWordNumber;
  const u32 a = Allowance(L);
  u32 count = 0;
  for (u32 length = L > a ? L - a : 0; length <= n; ++length) LengthWalk(s, x, length, out, &count).Run();
  std::sort(out, out + count);
  return count;
}

}  // namespace rt
