#include "lexcore/ldb_walk.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rt {
namespace {

// --- The order by classes --------------------------------------------------------

constexpr u32 InsertionLimit = 16;

// Where the classes of a run's words lie, from column 2 on: an item of the
// run (a word number, or a place in a run whose classes lie together) to its
// first class.
struct ByRest {
  const LdbWordIndex& x;
  const u8* operator()(u32 w) const { return x.classes + x.rest[w]; }
};
struct ByPlace {
  const u8* base;
  u32 stride;
  const u8* operator()(u32 i) const { return base + static_cast<std::size_t>(i) * stride; }
};

// Sorts n items of one length that agree on the columns before col (col >= 2)
// by their classes from col on, in place: into buckets by the class of col,
// each bucket by the next column; a few items by insertion.
template <class Classes>
void SortFrom(const Classes& classes, u32* items, u32 n, u32 col, u32 length) {
  if (n < 2 || col >= length) return;
  if (n <= InsertionLimit) {
    for (u32 i = 1; i < n; ++i) {
      const u32 w = items[i];
      u32 j = i;
      for (; j > 0 && std::memcmp(classes(w) + col - 2, classes(items[j - 1]) + col - 2, length - col) < 0; --j)
        items[j] = items[j - 1];
      items[j] = w;
    }
    return;
  }
  auto cls = [&](u32 w) { return classes(w)[col - 2]; };
  u32 start[LdbMaxAlphabet + 1] = {};
  for (u32 i = 0; i < n; ++i) ++start[cls(items[i]) + 1u];
  for (u32 c = 0; c < LdbMaxAlphabet; ++c) start[c + 1] += start[c];
  u32 next[LdbMaxAlphabet];
  std::memcpy(next, start, sizeof next);
  // Each item that lies in another class's bucket is swapped into it.
  for (u32 c = 0; c < LdbMaxAlphabet; ++c) {
    while (next[c] < start[c + 1]) {
      u32 w = items[next[c]];
      for (u32 k = cls(w); k != c; k = cls(w)) std::swap(w, items[next[k]++]);
      items[next[c]++] = w;
    }
  }
  for (u32 c = 0; c < LdbMaxAlphabet; ++c)
    if (start[c + 1] - start[c] > 1) SortFrom(classes, items + start[c], start[c + 1] - start[c], col + 1, length);
}

// The leading classes two items of a run (one length, the same first two
// classes) have in common.
template <class Classes>
u32 SharedStart(const Classes& classes, u32 a, u32 b, u32 length) {
  if (length <= 2) return length;
  const u8* pa = classes(a);
  const u8* pb = classes(b);
  u32 n = 2;
  while (n < length && pa[n - 2] == pb[n - 2]) ++n;
  return n;
}

// Items a run sorts by keys in the scratch (its keys and its items take two
// places an item); a longer run is sorted in place.
constexpr u32 KeyedRunMax = 1u << 16;
// From this many words a run sorts its keys by buckets first.
constexpr u32 BucketedRunMin = 64;

// A run's n rows of stride bytes at `rows` into a new order, where they
// lie, each through its cycle of moves: source(j) is the row that row j
// takes (and notes that row j has its own now), moved(i) whether row i has.
template <class Source, class Moved>
void MoveRows(u8* rows, u32 n, u32 stride, Source source, Moved moved) {
  u8 held[LdbMaxSections];
  for (u32 i = 0; i < n; ++i) {
    if (moved(i)) continue;
    std::memcpy(held, rows + i * stride, stride);
    for (u32 j = i;;) {
      const u32 k = source(j);
      if (k == i) {
        std::memcpy(rows + j * stride, held, stride);
        break;
      }
      std::memcpy(rows + j * stride, rows + k * stride, stride);
      j = k;
    }
  }
}

// Sorts a run of n words of one length and the same first two classes (in
// word order) by their classes from column 2 on, sets shared[1 .. n-1] (the
// first word's count is the caller's), and copies their classes in that
// order to `classes` from `at` on, pointing the words there. When the run's classes lie
// together in word order at `from` (length - 2 a word), they are read from
// there, else through the words. Each word's classes of columns 2 .. 7 are
// read once into a key with its place in the run below them, so that most of
// the sort compares numbers; words whose keys tie and that are longer are
// then sorted by their further classes.
void SortRun(LdbWordIndex& x, u32* words, u8* shared, u32 n, u32 length, const u8* from, u8* classes, u32 at,
             std::uint64_t* scratch) {
  const u32 stride = length > 2 ? length - 2 : 0;
  // Ordered where they lie (classes is the index's own, the run's classes at
  // `at` in word order), each word's classes move once the order is known.
  const bool inPlace = classes == x.classes;
  auto place = [&](u32 i, const u8* own) {
    if (stride == 0) return;
    if (!inPlace) std::memcpy(classes + at + i * stride, own, stride);
    x.rest[words[i]] = at + i * stride;
  };
  if (n == 0) return;
  if (length <= 2 || n == 1) {
    std::fill(shared + 1, shared + n, static_cast<u8>(length));
    for (u32 i = 0; i < n; ++i) place(i, from != nullptr ? from + i * stride : x.classes + x.rest[words[i]]);
    return;
  }
  if (n > KeyedRunMax || from == nullptr) {
    const ByRest byRest{x};
    SortFrom(byRest, words, n, 2, length);
    for (u32 i = 1; i < n; ++i) shared[i] = static_cast<u8>(SharedStart(byRest, words[i - 1], words[i], length));
    if (inPlace) {
      // A word's rest names its row until that has moved, and its new one from then on.
      MoveRows(
          x.classes + at, n, stride,
          [&](u32 j) {
            const u32 k = (x.rest[words[j]] - at) / stride;
            x.rest[words[j]] = at + j * stride;
            return k;
          },
          [&](u32 i) { return x.rest[words[i]] == at + i * stride; });
    } else {
      for (u32 i = 0; i < n; ++i) place(i, byRest(words[i]));
    }
    return;
  }
  const ByPlace byPlace{from, stride};
  constexpr u32 KeyColumns = 6;
  const u32 keyed = std::min(stride, KeyColumns);
  std::uint64_t* const keys = scratch;
  // A longer run is first put into buckets by the class of column 2, each
  // then sorted on its own.
  const bool bucketed = n > BucketedRunMin;
  std::uint64_t* const made = bucketed ? scratch + n : keys;
  u32 start[256 + 1] = {};
  for (u32 i = 0; i < n; ++i) {
    const u8* c = byPlace(i);
    std::uint64_t k = 0;
    for (u32 col = 0; col < keyed; ++col) k |= std::uint64_t{c[col]} << (56 - 8 * col);
    made[i] = k | i;
    ++start[c[0] + 1u];
  }
  if (bucketed) {
    for (u32 c = 0; c < 256; ++c) start[c + 1] += start[c];
    u32 next[256];
    std::memcpy(next, start, sizeof next);
    for (u32 i = 0; i < n; ++i) keys[next[made[i] >> 56]++] = made[i];
    for (u32 c = 0; c < 256; ++c)
      if (start[c + 1] - start[c] > 1) std::sort(keys + start[c], keys + start[c + 1]);
  } else {
    std::sort(keys, keys + n);
  }
  // The places in the run, in the order of the keys.
  u32* const places = reinterpret_cast<u32*>(scratch + n);
  for (u32 i = 0; i < n; ++i) places[i] = static_cast<u32>(keys[i] & 0xFFFF);
  const bool deeper = length > 2 + KeyColumns;
  for (u32 i = 0; i < n;) {
    u32 j = i + 1;
    while (j < n && keys[j] >> 16 == keys[i] >> 16) ++j;
    if (deeper && j - i > 1) SortFrom(byPlace, places + i, j - i, 2 + KeyColumns, length);
    for (u32 k = i + 1; k < j; ++k)
      shared[k] = static_cast<u8>(deeper ? SharedStart(byPlace, places[k - 1], places[k], length) : length);
    // Against the last of the keys before: the leading bytes the keys share.
    if (j < n) {
      const std::uint64_t differ = (keys[j] ^ keys[j - 1]) >> 16 << 16;
      shared[j] = static_cast<u8>(2 + static_cast<u32>(std::countl_zero(differ)) / 8);
    }
    i = j;
  }
  // The words in their new order, beside their places.
  u32* const placed = places + n;
  for (u32 i = 0; i < n; ++i) placed[i] = words[places[i]];
  for (u32 i = 0; i < n; ++i) {
    words[i] = placed[i];
    place(i, byPlace(places[i]));
  }
  // Row i takes the one at places[i]; a place is its own index once its row has moved.
  if (inPlace)
    MoveRows(
        classes + at, n, stride,
        [&](u32 j) {
          const u32 k = places[j];
          places[j] = j;
          return k;
        },
        [&](u32 i) { return places[i] == i; });
}

// --- The walk ------------------------------------------------------------------

// The first place from j on (below end) whose word shares fewer than depth
// classes with the one before it: the end of the branch that a word before j
// begins at that depth. Sixteen places at a time (eight without SSE2),
// reading no further than `limit` (the places there are).
u32 BranchEnd(const u8* shared, u32 j, u32 end, u32 limit, u32 depth) {
#if defined(__SSE2__)
  if (limit >= 16) {
    // Every count is below 128, so bytes compare as signed.
    const __m128i least = _mm_set1_epi8(static_cast<char>(depth));
    const u32 stop = std::min(end, limit - 15);
    for (; j < stop; j += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shared + j));
      const u32 fewer = static_cast<u32>(_mm_movemask_epi8(_mm_cmplt_epi8(v, least)));
      if (fewer != 0) return std::min(end, j + static_cast<u32>(std::countr_zero(fewer)));
    }
  }
#else
  // In each byte of (v | High) - depth the high bit stays set where the count
  // is at least depth (every count is below 128, so no byte borrows).
  constexpr std::uint64_t High = 0x8080808080808080u, Ones = 0x0101010101010101u;
  const std::uint64_t least = Ones * depth;
  if (limit >= 8) {
    const u32 stop = std::min(end, limit - 7);
    for (; j < stop; j += 8) {
      std::uint64_t v;
      std::memcpy(&v, shared + j, sizeof v);
      const std::uint64_t fewer = ~((v | High) - least) & High;
      if (fewer != 0) return std::min(end, j + static_cast<u32>(std::countr_zero(fewer)) / 8);
    }
  }
#endif
  while (j < end && shared[j] >= depth) ++j;
  return std::min(j, end);
}

// Symbol places first .. last (0 when last < first): bit j for j symbols
// aligned.
std::uint64_t Places(i32 first, i32 last) {
  if (last < first || last < 0) return 0;
  first = std::max(first, 0);
  return (std::uint64_t{2} << last) - (std::uint64_t{1} << first);
}

constexpr i32 MostEdits = 3;  // the largest allowance

// Places from j on (below end) whose word begins a run: shares fewer than
// two classes with the one before it. Eight at a time (every count is below
// 128, so no byte borrows from the next); the bytes marked are summed by a
// multiplication rather than counted bit by bit.
u32 RunsFrom(const u8* shared, u32 j, u32 end) {
  constexpr std::uint64_t High = 0x8080808080808080u, Twos = 0x0202020202020202u, Ones = 0x0101010101010101u;
  u32 runs = 0;
  for (; j + 8 <= end; j += 8) {
    std::uint64_t v;
    std::memcpy(&v, shared + j, sizeof v);
    runs += static_cast<u32>(((~((v | High) - Twos) & High) >> 7) * Ones >> 56);
  }
  for (; j < end; ++j) runs += shared[j] < 2 ? 1u : 0u;
  return runs;
}

// Where a walk's words go: out has room for `room` of them. The walk from
// the words' ends gathers again many a word the walk from their starts did;
// once out is full the words are sorted and those gathered twice dropped,
// and a walk for which that leaves too little room fails: its words would
// not fit.
class Gathering {
 public:
  Gathering(u32* out, u32 room) : out_(out), room_(room) {}

  void Add(u32 w) {
    if (count_ == room_ && !MakeRoom()) return;
    out_[count_++] = w;
  }
  // From here on a word may be gathered twice.
  void Twice() { twice_ = true; }
  // The words in word order, each once; false when they did not fit.
  bool Finish(u32 words) {
    if (failed_) return false;
    // Past the gathered words for as many more when they are few.
    LdbSortWordNumbers(out_, count_, words, count_ <= room_ / 2 ? out_ + count_ : nullptr);
    if (twice_) count_ = static_cast<u32>(std::unique(out_, out_ + count_) - out_);
    return true;
  }
  bool Failed() const { return failed_; }
  u32 Count() const { return count_; }
  std::uint64_t starts = 0;  // starts walked (a statistic)

 private:
  bool MakeRoom() {
    if (!failed_ && twice_) {
      std::sort(out_, out_ + count_);
      count_ = static_cast<u32>(std::unique(out_, out_ + count_) - out_);
      // Too little freed would only sort the words again and again.
      if (room_ - count_ > room_ / 16) return true;
    }
    failed_ = true;
    return false;
  }

  u32* out_;
  u32 room_;
  u32 count_ = 0;
  bool twice_ = false;
  bool failed_ = false;
};

// The correction search's tests of the words of one length, made on a common
// start once for all the words that share it. For a start of i characters,
// rows_[i][e] has bit j set when the start can be aligned with the first j
// symbols in at most e edits, over the matcher's band of diagonals (word
// position minus symbol position): the same counts the matcher works out,
// only without its locked symbols, so never more than it counts. A length
// too far from the symbols' for that is only walked for the words whose
// start fits the symbols position by position.
//
// Each alignment within the allowance a splits at its last place on the
// symbols up to a split place s: with the edits up to there at most t, or
// those after it at most a - t - 1. A walk of the order by characters may
// then bound the places up to s to t edits (the rows of more edits take row
// t's bits there, which keeps them a subset of one another), and a walk of
// the order from the words' ends, over the words and the symbols reversed,
// bound the places past s to a - t - 1; each leaves out only alignments, so
// the two gather together what one unbounded walk does, and each leaves
// most branches far sooner. The walk from the ends gathers no words for
// fitting position by position: the walk from the starts does.
class LengthWalk {
 public:
  LengthWalk(const LinguisticState* s, const LdbWordIndex& x, u32 length, const u32* reversed, Gathering* out)
      : x_(x), q_(s->search), W_(length), reversed_(reversed), out_(*out) {
    L_ = q_.length;
    a_ = static_cast<i32>(Allowance(L_));
    match_ = q_.matching[q_.correction == 1 ? 1 : 0];
    const i32 L = static_cast<i32>(L_), W = static_cast<i32>(W_);
    const i32 diff = W - L;
    spelled_ = std::abs(diff) <= a_ && a_ <= MostEdits;
    if (!spelled_) return;
    // The matcher's band around the diagonals 0 and W - L. Reversed, the
    // word's and the symbols' places count from their ends: the band and the
    // places near the end map onto themselves.
    const i32 b = (a_ - std::abs(diff)) / 2;
    const i32 lo = std::min(0, diff) - b, hi = std::max(0, diff) + b;
    for (i32 i = 0; i <= W; ++i) {
      band_[i] = Places(i - hi, std::min(L, i - lo));
      // The places from which the end (W characters on L symbols) can still
      // be reached with e edits so far: each diagonal step is one more.
      for (i32 e = 0; e <= a_; ++e)
        near_[i][e] = band_[i] & Places(i - diff - (a_ - e), i - diff + (a_ - e));
    }
  }

  bool Spelled() const { return spelled_; }

  // The walk from the words' starts; with bound < the allowance, the places
  // up to split bound to that many edits.
  void Run(i32 bound, u32 split) {
    if (!spelled_) return RunFitting();
    Bound(bound, Places(0, static_cast<i32>(split)));
    switch (a_ * 4 + std::min(bound, a_)) {
      case 0: return RunSpelled<0, 0>();
      case 4: return RunSpelled<1, 0>();
      case 5: return RunSpelled<1, 1>();
      case 8: return RunSpelled<2, 0>();
      case 9: return RunSpelled<2, 1>();
      case 10: return RunSpelled<2, 2>();
      case 12: return RunSpelled<3, 0>();
      case 13: return RunSpelled<3, 1>();
      case 14: return RunSpelled<3, 2>();
      default: return RunSpelled<3, 3>();
    }
  }

  // The walk from the words' ends, the places past split bound to `bound`
  // (below the allowance) edits.
  void RunReversed(i32 bound, u32 split) {
    if (!spelled_ || bound >= a_) return;
    Bound(bound, Places(0, static_cast<i32>(L_) - static_cast<i32>(split) - 1));
    switch (a_ * 4 + bound) {
      case 4: return RunFromEnds<1, 0>();
      case 8: return RunFromEnds<2, 0>();
      case 9: return RunFromEnds<2, 1>();
      case 12: return RunFromEnds<3, 0>();
      case 13: return RunFromEnds<3, 1>();
      default: return RunFromEnds<3, 2>();
    }
  }

 private:
  // Past the last place of a depth: none of the start's classes so far fails.
  static constexpr u32 AllFit = LdbMaxSections + 1;

  // The class of column `depth` of the i-th word, whose first two are `key`'s
  // and whose further ones start at rest.
  static u32 ClassAt(const u8* rest, u32 key, u32 depth) {
    return depth >= 2 ? rest[depth - 2] : depth == 1 ? (key >> 8 & 0xFF) : (key & 0xFF);
  }

  // The first two classes of the run the i-th word begins (its `run`-th), from
  // the index's list of each length's runs when there is one.
  u32 RunKey(const u16* pairs, u32 run, u32 i) const {
    return pairs != nullptr ? pairs[run - 1] : LdbWordKey(x_, LdbOrderedWord(x_, i));
  }

  // The last of the runs (counting from 1) of the first class that the
  // run-th begins: the runs of a length lie in the order of their pairs, so
  // a branch of one class holds those that follow it with that class.
  static u32 LastRunOfClass(const u16* pairs, u32 run, u32 runs) {
    const u32 first = pairs[run - 1] & 0xFF;
    while (run < runs && (pairs[run] & 0xFF) == first) ++run;
    return run;
  }

  // The runs of this length in one of the orders: their first two classes
  // and first entries (null when not made), `count` of them.
  struct Runs {
    const u16* pairs;
    const u32* starts;
    u32 count;
  };
  Runs RunsOf(const u16* pairs, const u32* starts, const u32* lengthRuns) const {
    const u32 first = lengthRuns[W_];
    return {pairs != nullptr ? pairs + first : nullptr, pairs != nullptr && starts != nullptr ? starts + first : nullptr,
            lengthRuns[W_ + 1] - first};
  }

  // The end of the branch that the i-th entry (of the run-th run) begins at
  // depth (at least 1), in an order whose entries share `shared` classes with
  // the ones before them. With the runs' first entries a branch of one or two
  // classes ends where a later run begins.
  u32 EndOfBranch(const u8* shared, const Runs& r, u32 i, u32 end, u32 depth, u32* run) const {
    if (depth <= 2 && r.starts != nullptr) {
      if (depth < 2) *run = LastRunOfClass(r.pairs, *run, r.count);
      return *run < r.count ? std::min(end, r.starts[*run]) : end;
    }
    const u32 j = BranchEnd(shared, i + 1, end, x_.words, depth);
    if (depth < 2 && r.pairs != nullptr) *run = LastRunOfClass(r.pairs, *run, r.count);
    return j;
  }

  // The first two classes of the word at place i (of this length): its
  // run's, the last to begin at i or before, found by halving without a
  // branch to mispredict at each step.
  u32 PairOf(u32 i) const {
    if (x_.runStarts == nullptr || x_.runPairs == nullptr) return LdbWordKey(x_, LdbOrderedWord(x_, i));
    const u32* at = x_.runStarts + x_.lengthRuns[W_];
    for (u32 n = x_.lengthRuns[W_ + 1] - x_.lengthRuns[W_]; n > 1;) {
      const u32 half = n / 2;
      at = at[half] <= i ? at + half : at;
      n -= half;
    }
    return x_.runPairs[at - x_.runStarts];
  }

  // Gathers the words of places i .. j-1.
  void Gather(u32 i, u32 j) {
    for (u32 k = i; k < j; ++k) out_.Add(LdbOrderedWord(x_, k));
  }

  // The rows of no characters (symbols left out before the first), the
  // places in `low` bound to `bound` edits.
  void Bound(i32 bound, std::uint64_t low) {
    low_ = low;
    for (i32 e = 0; e <= a_; ++e) {
      rows_[0][e] = band_[0] & Places(0, e);
      if (e > bound) rows_[0][e] = (rows_[0][e] & ~low) | (rows_[0][bound] & low);
    }
  }

  // Rows depth and depth - 1 of the start; returns the symbols its last
  // character matches.
  template <int A>
  std::uint64_t Resume(u32 depth, std::uint64_t (&row)[A + 1], std::uint64_t (&before)[A + 1]) const {
    const std::uint64_t* const at = rows_[depth];
    const std::uint64_t* const back = rows_[depth > 0 ? depth - 1 : 0];
    for (int e = 0; e <= A; ++e) {
      row[e] = at[e];
      before[e] = back[e];
    }
    return depth > 0 ? masks_[depth - 1] : 0;
  }

  // The rows of one more character, whose symbols are m, from those of the
  // start (row) and of the start one shorter (before), into next; the places
  // in low_ bound to T edits. Returns the places any row holds.
  template <int A, int T>
  __attribute__((always_inline)) std::uint64_t NextRows(const std::uint64_t* row, const std::uint64_t* before,
                                                        std::uint64_t m, std::uint64_t exchange, u32 depth,
                                                        std::uint64_t* next) const {
    // Only the places from which the end can still be reached with what is
    // left of the allowance are kept: the count at the end is the same, and
    // a start whose rows are empty reaches it with no suffix.
    const std::uint64_t* const near = near_[depth];
    std::uint64_t r = (row[0] & m) << 1 & near[0];
    std::uint64_t alive = r;
    next[0] = r;
#pragma GCC unroll 4
    for (int e = 1; e <= A; ++e) {
      // A match, a character or a symbol left out, one for another, two exchanged.
      const std::uint64_t one = row[e - 1] | r;
      r = ((row[e] & m) << 1 | one | one << 1 | (before[e - 1] & exchange) << 2) & near[e];
      // Row T's places are a subset of this row's.
      if (e > T) r &= next[T] | ~low_;
      next[e] = r;
      alive |= r;
    }
    return alive;
  }

  // For the start of `depth` characters, whose rows are in rows_: the
  // symbols of which the next character must match at least one for a row
  // of the start one longer to hold a place, with Leaves, into
  // leaving_[depth] (0 when some place is held whatever the character).
  // With no place held so, each of the rows NextRows makes is empty by
  // induction: they are empty exactly when the character's symbols miss
  // these.
  static constexpr std::uint64_t Leaves = std::uint64_t{1} << 63;  // beyond every symbol
  template <int A, int T>
  void NoteLeaving(u32 depth) {
    const std::uint64_t* const row = rows_[depth];
    const std::uint64_t* const before = rows_[depth > 0 ? depth - 1 : 0];
    const std::uint64_t exchanged = depth > 0 ? masks_[depth - 1] >> 1 : 0;
    const std::uint64_t* const near = near_[depth + 1];
    std::uint64_t held = 0, symbols = 0;
    for (int e = 0; e <= A; ++e) {
      // Once the rows up to T are empty, row e > T keeps no bounded place.
      const std::uint64_t kept = near[e] & (e > T ? ~low_ : ~std::uint64_t{0});
      symbols |= row[e] & kept >> 1;
      if (e > 0) {
        held |= (row[e - 1] | row[e - 1] << 1) & kept;
        symbols |= before[e - 1] & exchanged & kept >> 2;
      }
    }
    leaving_[depth] = held != 0 ? 0 : symbols | Leaves;
  }

  // The rows of one more character, whose symbols are m, from those of the
  // start (row) and of the start one shorter (before), kept in both and in
  // rows_; returns the places any row holds.
  template <int A, int T>
  __attribute__((always_inline)) std::uint64_t Advance(std::uint64_t (&row)[A + 1], std::uint64_t (&before)[A + 1],
                                                       std::uint64_t m, std::uint64_t exchange, u32 depth) {
    std::uint64_t next[A + 1];
    const std::uint64_t alive = NextRows<A, T>(row, before, m, exchange, depth, next);
    std::uint64_t* const out = rows_[depth];
#pragma GCC unroll 4
    for (int e = 0; e <= A; ++e) {
      out[e] = next[e];
      before[e] = row[e];
      row[e] = next[e];
    }
    return alive;
  }

  // Rows depth - 1 and depth - 2 (the start and the one a character
  // shorter; their masks in masks_) into rows_[depth], this character's
  // symbols m: the walk from the starts reads them where they lie, which
  // leaves its registers to the walk.
  template <int A, int T>
  __attribute__((always_inline)) std::uint64_t AdvanceInPlace(std::uint64_t m, u32 depth) {
    const u32 back = depth >= 2 ? depth - 2 : 0;
    const std::uint64_t exchange = depth >= 2 ? (masks_[back] >> 1) & m : 0;
    return NextRows<A, T>(rows_[depth - 1], rows_[back], m, exchange, depth, rows_[depth]);
  }

  // A length longer than the allowance lets: only the words whose first L
  // classes each fit their symbol. Every start is left or gathered whole by
  // the time it reaches L characters, so each goes on from one that fits.
  void RunFitting() {
    if (W_ < L_) return;  // no word shorter than the symbols fits them
    const u32 begin = x_.lengthStart[W_], end = x_.lengthStart[W_ + 1];
    const u32 stride = W_ > 2 ? W_ - 2 : 0;
    const u8* const classes = x_.classes + x_.lengthClasses[W_];
    const Runs runs = RunsOf(x_.runPairs, x_.runStarts, x_.lengthRuns);
    const u16* const pairs = runs.pairs;
    u32 known = 0, run = 0;
    for (u32 i = begin; i < end && !out_.Failed();) {
      ++out_.starts;
      const u32 shared = x_.shared[i];
      run += shared < 2 ? 1u : 0u;
      u32 depth = std::min<u32>(known, shared);
      const u8* const rest = classes + static_cast<std::size_t>(i - begin) * stride;
      const u32 key = depth >= 2 ? 0 : RunKey(pairs, run, i);
      bool fits = true;
      while (depth < L_) {
        fits = q_.allowed[depth][ClassAt(rest, key, depth)] != 0;
        ++depth;
        if (!fits) break;
      }
      known = depth;
      const u32 j = EndOfBranch(x_.shared, runs, i, end, depth, &run);
      if (fits) Gather(i, j);
      i = j;
    }
  }

  template <int A, int T>
  void RunSpelled() {
    const u32 begin = x_.lengthStart[W_], end = x_.lengthStart[W_ + 1];
    // The classes of columns 2 on lie in the order of the words, W - 2 a word.
    const u32 stride = W_ > 2 ? W_ - 2 : 0;
    const u8* const classes = x_.classes + x_.lengthClasses[W_];
    u32 known = 0;  // depths whose rows stand for the current word's start
    const Runs runs = RunsOf(x_.runPairs, x_.runStarts, x_.lengthRuns);
    const u16* const pairs = runs.pairs;
    u32 run = 0;        // runs begun up to the current word
    u32 fail = AllFit;  // the first place below L whose class the start's character fails
    std::uint64_t noted = 0;  // the depths whose rows' classes that leave them are noted in leaving_
    for (u32 i = begin; i < end && !out_.Failed();) {
      ++out_.starts;
      const u32 shared = x_.shared[i];
      run += shared < 2 ? 1u : 0u;
      u32 depth = std::min<u32>(known, shared);
      if (fail >= depth) fail = AllFit;
      const u8* const rest = classes + static_cast<std::size_t>(i - begin) * stride;
      // Most starts go on from a start walked before by one character that
      // leaves their branch: that is known from the symbols it matches alone.
      if (depth >= 2 && depth < W_) {
        if ((noted >> depth & 1u) == 0) {
          NoteLeaving<A, T>(depth);
          noted |= std::uint64_t{1} << depth;
        }
        const u32 c = rest[depth - 2];
        if (((match_[c] | Leaves) & leaving_[depth]) == Leaves &&
            (fail != AllFit || (depth < L_ && q_.allowed[depth][c] == 0))) {
          known = depth;
          i = BranchEnd(x_.shared, i + 1, end, x_.words, depth + 1);
          continue;
        }
      }
      // The rows past this start's depth are its own from here on.
      noted &= (std::uint64_t{2} << depth) - 1;
      const u32 key = depth >= 2 ? 0 : RunKey(pairs, run, i);
      // One more character of class c; true when the start's branch is done
      // with: every word of it passes the matcher's first test, as the start
      // fits the symbols position by position through the last one (whole),
      // or none can end within the allowance, as it does not fit and no
      // place of its rows is near enough to the end (left).
      bool whole = false;
      auto step = [&](u32 c) __attribute__((always_inline)) {
        const std::uint64_t m = match_[c];
        masks_[depth] = m;
        if (fail == AllFit && depth < L_ && q_.allowed[depth][c] == 0) fail = depth;
        ++depth;
        const std::uint64_t alive = AdvanceInPlace<A, T>(m, depth);
        whole = fail == AllFit && depth >= L_;
        return whole || (fail != AllFit && alive == 0);
      };
      // The first two classes are the run's, the others the word's own.
      bool done = false;
      while (!done && depth < 2 && depth < W_) done = step(depth == 0 ? (key & 0xFF) : (key >> 8 & 0xFF));
      while (!done && depth < W_) done = step(rest[depth - 2]);
      known = depth;
      if (done) {
        const u32 j = EndOfBranch(x_.shared, runs, i, end, depth, &run);
        if (whole) Gather(i, j);
        i = j;
        continue;
      }
      if (((rows_[depth][A] >> L_) & 1u) != 0) out_.Add(LdbOrderedWord(x_, i));
      ++i;
    }
  }

  // The walk of the order from the words' ends: the characters from the last
  // on against the symbols from the last on (their match masks reversed),
  // node by node of the tree of common ends. The entries' classes lie
  // anywhere among the length's: each child of a node is tested on the class
  // it keeps beside it before any goes on, and the places and classes of
  // those that go on are read ahead together, so that their loads overlap
  // rather than wait one after another.
  template <int A, int T>
  void RunFromEnds() {
    const u32 begin = x_.lengthStart[W_], end = x_.lengthStart[W_ + 1];
    if (begin == end) return;
    endsBegin_ = begin;
    endsStride_ = W_ > 2 ? W_ - 2 : 0;
    endsRows_ = x_.classes + x_.lengthClasses[W_];
    ++out_.starts;
    const Runs runs = RunsOf(x_.endsRunPairs, x_.endsRunStarts, x_.lengthEndsRuns);
    if (W_ < 3 || runs.starts == nullptr) return EndsNode<A, T>(0, begin, end, NoWordNumber);
    // The runs give the last two classes: the first node's children are the
    // runs of each last class, and theirs each one run.
    std::uint64_t row[A + 1], before[A + 1];
    for (u32 r = 0; r < runs.count && !out_.Failed();) {
      const u32 classEnd = LastRunOfClass(runs.pairs, r + 1, runs.count);
      if (r > 0) ++out_.starts;
      if (Step<A, T>(0, runs.pairs[r] & 0xFF, row, before) != 0) {
        for (u32 q = r; q < classEnd && !out_.Failed();) {
          Children kids;
          for (; q < classEnd && kids.n < ChildChunk; ++q) {
            if (q > r) ++out_.starts;
            const u32 c = runs.pairs[q] >> 8;
            if (Step<A, T>(1, c, row, before) == 0) continue;
            kids.Add(runs.starts[q], q + 1 < runs.count ? runs.starts[q + 1] : end, c);
            __builtin_prefetch(x_.byEnds + 3 * static_cast<std::size_t>(runs.starts[q]));
          }
          GoOn<A, T>(1, kids);
        }
      }
      r = classEnd;
    }
  }

  static constexpr u32 ChildChunk = 16;  // children gone on from together
  // Children of a node that go on: each one's first entry, its branch's end
  // and its class at the node's depth.
  struct Children {
    u32 n = 0;
    u32 first[ChildChunk], end[ChildChunk], cls[ChildChunk];
    void Add(u32 i, u32 j, u32 c) {
      first[n] = i;
      end[n] = j;
      cls[n++] = c;
    }
  };

  // One more character of class c on the rows of depth e (into those of
  // e + 1, and row and before); returns the places any row holds.
  template <int A, int T>
  std::uint64_t Step(u32 e, u32 c, std::uint64_t (&row)[A + 1], std::uint64_t (&before)[A + 1]) {
    const std::uint64_t previous = Resume<A>(e, row, before);
    const std::uint64_t m = reversed_[c];
    masks_[e] = m;
    return Advance<A, T>(row, before, m, (previous >> 1) & m, e + 1);
  }

  // The class in column col of the word at place p of this length.
  u32 OwnClass(u32 p, u32 col) const {
    if (col >= 2) return endsRows_[static_cast<std::size_t>(p - endsBegin_) * endsStride_ + col - 2];
    return PairOf(p) >> (8 * col) & 0xFF;
  }

  // The node of depth e over entries lo .. hi-1, whose last e classes are
  // those of the rows of depth e; lo's place is loPlace (NoWordNumber: not
  // read, when lo begins at this depth). Its children begin at lo and at each
  // entry after it that shares e classes with the one before it.
  template <int A, int T>
  void EndsNode(u32 e, u32 lo, u32 hi, u32 loPlace) {
    std::uint64_t row[A + 1], before[A + 1];
    for (u32 i = lo; i < hi && !out_.Failed();) {
      // Where the children begin, found in the counts alone; the classes
      // they keep and their places are read ahead meanwhile.
      u32 at[ChildChunk + 1], n = 0;
      for (; i < hi && n < ChildChunk; i = BranchEnd(x_.sharedEnds, i + 1, hi, x_.words, e + 1)) {
        at[n++] = i;
        __builtin_prefetch(x_.endsClass + i);
        __builtin_prefetch(x_.byEnds + 3 * static_cast<std::size_t>(i));
      }
      at[n] = i;
      Children kids;
      for (u32 k = 0; k < n; ++k) {
        const u32 s = at[k];
        if (s != lo) ++out_.starts;
        const u32 c = x_.sharedEnds[s] == e
                          ? x_.endsClass[s]
                          : OwnClass(s == lo && loPlace != NoWordNumber ? loPlace : LdbEndsPlace(x_, s), W_ - 1 - e);
        if (Step<A, T>(e, c, row, before) != 0) kids.Add(s, at[k + 1], c);
      }
      GoOn<A, T>(e, kids);
    }
  }

  // The children of a node of depth e that go on: their places and the
  // classes they go on with are read ahead, then each is walked.
  template <int A, int T>
  void GoOn(u32 e, const Children& kids) {
    const u32 depth = e + 1;
    u32 places[ChildChunk];
    for (u32 k = 0; k < kids.n; ++k) {
      places[k] = LdbEndsPlace(x_, kids.first[k]);
      if (depth == W_)
        __builtin_prefetch(x_.byChars + 3 * static_cast<std::size_t>(places[k]));
      else if (W_ - 1 - depth >= 2)
        __builtin_prefetch(endsRows_ + static_cast<std::size_t>(places[k] - endsBegin_) * endsStride_ + W_ - 3 - depth);
    }
    std::uint64_t row[A + 1], before[A + 1];
    for (u32 k = 0; k < kids.n && !out_.Failed(); ++k) {
      Step<A, T>(e, kids.cls[k], row, before);
      if (depth == W_) {
        // Every entry of the branch has these classes.
        if (((row[A] >> L_) & 1u) != 0)
          for (u32 j = kids.first[k]; j < kids.end[k]; ++j)
            out_.Add(LdbOrderedWord(x_, j == kids.first[k] ? places[k] : LdbEndsPlace(x_, j)));
      } else if (kids.end[k] - kids.first[k] == 1) {
        Alone<A, T>(depth, places[k], row, before);
      } else {
        EndsNode<A, T>(depth, kids.first[k], kids.end[k], places[k]);
      }
    }
  }

  // A branch of one entry, at place p, from depth on (row and before those
  // of depth and the depth before).
  template <int A, int T>
  void Alone(u32 depth, u32 p, std::uint64_t (&row)[A + 1], std::uint64_t (&before)[A + 1]) {
    std::uint64_t previous = masks_[depth - 1];
    for (; depth < W_; ++depth) {
      const std::uint64_t m = reversed_[OwnClass(p, W_ - 1 - depth)];
      masks_[depth] = m;
      const std::uint64_t exchange = (previous >> 1) & m;
      previous = m;
      if (Advance<A, T>(row, before, m, exchange, depth + 1) == 0) return;
    }
    if (((row[A] >> L_) & 1u) != 0) out_.Add(LdbOrderedWord(x_, p));
  }

  const LdbWordIndex& x_;
  const LdbSearch& q_;
  u32 W_, L_ = 0;
  i32 a_ = 0;
  bool spelled_ = false;  // the length lies within the allowance of L
  const u32* match_ = nullptr;
  const u32* reversed_;  // match_ with the symbols' places counted from the last
  Gathering& out_;
  std::uint64_t low_ = 0;  // the places the walk bounds
  std::uint64_t band_[LdbMaxSections + 1] = {};
  std::uint64_t masks_[LdbMaxSections + 1] = {};  // the symbols each character of the start matches
  std::uint64_t near_[LdbMaxSections + 1][MostEdits + 1] = {};
  std::uint64_t rows_[LdbMaxSections + 1][MostEdits + 1] = {};
  std::uint64_t leaving_[LdbMaxSections + 1] = {};  // NoteLeaving's
  // The walk from the ends: the length's first entry, and where its classes lie.
  u32 endsBegin_ = 0, endsStride_ = 0;
  const u8* endsRows_ = nullptr;
};

}  // namespace

u8* LdbIndexOrderByChars(const LinguisticState* s, LdbWordIndex* index, u8* classes, std::uint64_t* scratch,
                         u32* order) {
  LdbWordIndex& x = *index;
  x.charsOrdered = 0;
  const u32 n = s->tables.sectionCount;
  const u32 K = x.alphabet;
  if (x.loads == 0 || x.byChars == nullptr || x.shared == nullptr || order == nullptr || classes == nullptr ||
      scratch == nullptr || n > LdbMaxSections || x.words > LdbOrderedWordsMax)
    return nullptr;
  // Where they lie, the classes are moved within each run: only while each
  // run's lie together.
  const bool inPlace = classes == x.classes;
  if (inPlace && x.classesByPairs == 0) return nullptr;
  std::memset(x.lengthStart, 0, sizeof x.lengthStart);
  for (u32 w = 0; w < x.words; ++w) ++x.lengthStart[(LdbWordKey(x, w) >> 16) + 1];
  for (u32 k = 0; k <= n; ++k) x.lengthStart[k + 1] += x.lengthStart[k];
  // Each pair list gives, for every length, a run of words with the same
  // first two classes, which takes its place after those of the pairs
  // before it.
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
  const bool lengths = x.pairInfo != nullptr;  // beside the pair lists, so read in order
  std::fill(lastPair, lastPair + LdbMaxSections + 1, NoWordNumber);
  for (u32 pair = 0; pair < K * K; ++pair) {
    const u32 first = x.pairStart[pair], end = x.pairStart[pair + 1];
    if (first == end) continue;
    std::memcpy(runStart, next, sizeof runStart);
    for (u32 i = first; i < end; ++i) {
      const u32 w = x.byPair[i];
      order[next[(lengths ? LdbPairInfo(x, i) : LdbWordKey(x, w)) >> 16]++] = w;
    }
    for (u32 length = 0; length <= n; ++length) {
      const u32 begin = runStart[length], count = next[length] - begin;
      if (count == 0) continue;
      // The run's first word against the last of the run before it.
      const u32 before = lastPair[length];
      x.shared[begin] = before == NoWordNumber || length == 0 ? 0 : (before / K == pair / K ? 1 : 0);
      lastPair[length] = pair;
      // The run's classes go where the index fill put them, in word order:
      // from there when they are there.
      const u32 stride = length > 2 ? length - 2 : 0;
      const u32 where = x.lengthClasses[length] + (begin - x.lengthStart[length]) * stride;
      SortRun(x, order + begin, x.shared + begin, count, length, x.classesByPairs != 0 ? x.classes + where : nullptr,
              classes, where, scratch);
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
  x.classesByPairs = 0;  // each run's are in the order of its words by characters now
  x.charsOrdered = 1;
  return old;
}

u32 LdbIndexRunCount(const LdbWordIndex& x) {
  return x.charsOrdered != 0 ? RunsFrom(x.shared, 0, x.words) : 0;
}

namespace {

// Notes the runs of an order whose entries share `shared` classes with the
// ones before them (an entry that shares fewer than two begins one): into
// pairs each run's first two classes (pairOf(i, length) of its first entry
// i), into starts (unless null) its first entry, from lengthRuns[n] those of
// length n.
template <class PairOf>
void NoteRunsOf(const LdbWordIndex& x, const u8* shared, u16* pairs, u32* starts, u32* lengthRuns, PairOf pairOf) {
  u32 runs = 0;
  for (u32 length = 0; length <= LdbMaxSections; ++length) {
    lengthRuns[length] = runs;
    for (u32 i = x.lengthStart[length]; i < x.lengthStart[length + 1]; ++i) {
      if (shared[i] >= 2) continue;
      if (starts != nullptr) starts[runs] = i;
      pairs[runs++] = static_cast<u16>(pairOf(i, length));
    }
  }
  lengthRuns[LdbMaxSections + 1] = runs;
}

}  // namespace

void LdbIndexNoteRuns(LdbWordIndex* index, u16* pairs, u32* starts) {
  LdbWordIndex& x = *index;
  x.runPairs = nullptr;
  x.runStarts = nullptr;
  if (x.charsOrdered == 0 || pairs == nullptr) return;
  NoteRunsOf(x, x.shared, pairs, starts, x.lengthRuns,
             [&](u32 i, u32) { return LdbWordKey(x, LdbOrderedWord(x, i)) & 0xFFFF; });
  x.runPairs = pairs;
  x.runStarts = starts;
}

u32 LdbIndexEndsRunCount(const LdbWordIndex& x) {
  return x.endsOrdered != 0 ? RunsFrom(x.sharedEnds, 0, x.words) : 0;
}

void LdbIndexNoteEndsRuns(LdbWordIndex* index, u16* pairs, u32* starts) {
  LdbWordIndex& x = *index;
  x.endsRunPairs = nullptr;
  x.endsRunStarts = nullptr;
  if (x.endsOrdered == 0 || pairs == nullptr || starts == nullptr) return;
  // An entry's classes of its last two columns.
  NoteRunsOf(x, x.sharedEnds, pairs, starts, x.lengthEndsRuns, [&](u32 i, u32 length) {
    const u32 p = LdbEndsPlace(x, i);
    auto classAt = [&](u32 col) -> u32 {
      if (col >= 2) return x.classes[x.lengthClasses[length] + (p - x.lengthStart[length]) * (length - 2) + col - 2];
      return LdbWordKey(x, LdbOrderedWord(x, p)) >> (8 * col) & 0xFF;
    };
    return (length >= 1 ? classAt(length - 1) : 0) | (length >= 2 ? classAt(length - 2) : 0) << 8;
  });
  x.endsRunPairs = pairs;
  x.endsRunStarts = starts;
}

void LdbSortWordNumbers(u32* v, u32 n, u32 words, u32* spare) {
  if (n < 256 || spare == nullptr) {
    std::sort(v, v + n);
    return;
  }
  const u32 passes = words <= (1u << 8) ? 1 : words <= (1u << 16) ? 2 : 3;
  u32 counts[3][256] = {};
  for (u32 i = 0; i < n; ++i) {
    ++counts[0][v[i] & 0xFF];
    ++counts[1][v[i] >> 8 & 0xFF];
    ++counts[2][v[i] >> 16 & 0xFF];
  }
  u32* from = v;
  u32* to = spare;
  for (u32 p = 0; p < passes; ++p) {
    u32 at = 0;
    for (u32& c : counts[p]) {
      const u32 k = c;
      c = at;
      at += k;
    }
    for (u32 i = 0; i < n; ++i) to[counts[p][from[i] >> (8 * p) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != v) std::memcpy(v, from, n * sizeof *v);
}

u32 LdbCorrectionWalk(const LinguisticState* s, const LdbWordIndex& x, u32* out, u32 room, bool fromEnds,
                      std::uint64_t* starts) {
  const LdbSearch& q = s->search;
  const u32 n = s->tables.sectionCount;
  const u32 L = q.length;
  if (x.charsOrdered == 0 || q.correction == 0 || q.matchingBits != q.correction || L == 0 || L > n) return NoWordNumber;
  const i32 a = static_cast<i32>(Allowance(L));
  // The symbols split in the middle, the walk from the starts bounding its
  // half to one edit and the walk from the ends its half to a - 2 (measured
  // best; one edit allowed walks as many starts either way).
  const u32 split = (L - 1) / 2;
  const i32 first = 1;
  fromEnds = fromEnds && x.endsOrdered != 0 && x.byEnds != nullptr && x.sharedEnds != nullptr &&
             x.endsClass != nullptr && a >= 2;
  // The symbols each class matches, counted from the last.
  u32 reversed[LdbMaxAlphabet] = {};
  if (fromEnds) {
    const u32* const match = q.matching[q.correction == 1 ? 1 : 0];
    for (u32 c = 0; c < LdbMaxAlphabet; ++c) {
      u32 r = match[c];
      r = (r >> 1 & 0x55555555u) | (r & 0x55555555u) << 1;
      r = (r >> 2 & 0x33333333u) | (r & 0x33333333u) << 2;
      r = (r >> 4 & 0x0F0F0F0Fu) | (r & 0x0F0F0F0Fu) << 4;
      r = (r >> 8 & 0x00FF00FFu) | (r & 0x00FF00FFu) << 8;
      r = r >> 16 | r << 16;
      reversed[c] = static_cast<u32>(std::uint64_t{r} >> (32 - L));
    }
  }
  Gathering gathered(out, room);
  for (u32 length = L > static_cast<u32>(a) ? L - a : 0; length <= n && !gathered.Failed(); ++length) {
    LengthWalk walk(s, x, length, reversed, &gathered);
    walk.Run(fromEnds ? first : a, split);
    if (fromEnds && walk.Spelled()) {
      gathered.Twice();
      walk.RunReversed(a - first - 1, split);
    }
  }
  if (starts != nullptr) *starts += gathered.starts;
  return gathered.Finish(x.words) ? gathered.Count() : NoWordNumber;
}

}  // namespace rt
