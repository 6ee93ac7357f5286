#include "lexcore/match.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "common/charprops.h"
#include "lexcore/insert.h"

namespace rt {
namespace {

u16 CasePartner(u16 c) { return CharIsUpper(c) ? CharToLower(c) : CharToUpper(c); }

u32 Factor(u32 weight) { return std::max<u32>(1, weight * 15 / 255); }

bool CompletionsAllowed(const LinguisticState* s, u32 L) {
  return (s->flags & FlagCompletion) != 0 && L >= s->completionMinLength;
}

// Products of factors stay far below this; it only keeps a long run of edits
// from wrapping.
constexpr std::uint64_t ProductCeiling = std::uint64_t{1} << 62;
std::uint64_t Times(std::uint64_t p, u32 f) { return p >= ProductCeiling / 16 ? ProductCeiling : p * f; }

// How far from the main diagonal (word position minus symbol position) the
// correction pass looks: the bands reach 3, their exchanges one further.
constexpr i32 Reach = 4;
constexpr u8 NoEdits = 255;

// The steps of one alignment of the word against the symbols.
enum Step : u8 { StepStart, StepMatch, StepExchange, StepExtraChar, StepLeftOut };

struct Cell {
  u8 edits;
  u8 step;
  std::uint64_t product;
};

// Match codes and factors of the word positions against the symbols around
// them, each worked out the first time the correction pass asks for it.
template <typename Matcher>
class CodeTable {
 public:
  CodeTable(const Matcher& m, i32 W, i32 L, bool firstGroupOnly)
      : m_(m), W_(W), L_(L), firstGroupOnly_(firstGroupOnly) {
    // Only the word's positions are ever looked up.
    std::fill(&code_[0][0], &code_[0][0] + std::clamp(W, 0, static_cast<i32>(EntryChars)) * (2 * Reach + 1), Unknown);
    for (i32 p = 0; p < L; ++p) locked_[p] = m.Locked(static_cast<u32>(p));
  }
  u8 Code(i32 q, i32 p) const {
    const i32 d = q - p;
    if (q < 0 || q >= W_ || p < 0 || p >= L_ || d < -Reach || d > Reach) return MatchNone;
    u8& code = code_[q][d + Reach];
    if (code == Unknown) {
      u32 weight = 0;
      code = m_.Code(static_cast<u32>(q), static_cast<u32>(p), firstGroupOnly_, &weight);
      factor_[q][d + Reach] = static_cast<u8>(Factor(weight));
    }
    return code;
  }
  u32 FactorOf(i32 q, i32 p) const {
    Code(q, p);
    return factor_[q][q - p + Reach];
  }
  // A later alternative counts as no match when only first groups may replace.
  bool Matches(i32 q, i32 p) const {
    const u8 c = Code(q, p);
    return c == MatchFirst || (c == MatchLater && !firstGroupOnly_);
  }
  bool Locked(i32 p) const { return p >= 0 && p < L_ && locked_[p]; }
  bool IsFirst(i32 q, i32 p) const { return Code(q, p) == MatchFirst; }

 private:
  static constexpr u8 Unknown = 0xFF;
  const Matcher& m_;
  i32 W_, L_;
  bool firstGroupOnly_;
  mutable u8 code_[EntryChars][2 * Reach + 1];
  mutable u8 factor_[EntryChars][2 * Reach + 1];
  bool locked_[MaxSymbols] = {};
};

bool Better(u32 edits, std::uint64_t product, const Cell& than) {
  return edits < than.edits || (edits == than.edits && product > than.product);
}

// The banded alignment of W word characters against L symbols over the
// diagonals lo..hi (word position minus symbol position). An edit is a word
// character on a symbol it does not match, a symbol left without a character,
// a word character left without a symbol, or two neighbouring characters that
// match each other's symbols (one edit). Locked symbols are matched in place
// or not at all. The cell keeps the fewest edits and, among them, the highest
// product of factors over the first `limit` word positions (an edit
// multiplies by 5). Edits never decrease along an alignment, so once every
// cell of a row needs more than `bound` the answer is "none".
template <typename Table>
Cell Align(const Table& t, i32 W, i32 L, i32 lo, i32 hi, i32 limit, u32 bound) {
  constexpr i32 Width = 8;
  Cell rows[EntryChars + 1][Width];
  const Cell none{NoEdits, StepStart, 0};
  auto at = [&](i32 i, i32 d) -> const Cell& {
    if (i < 0 || d < lo || d > hi || i - d < 0 || i - d > L) return none;
    return rows[i][d - lo];
  };
  for (i32 i = 0; i <= W; ++i) {
    // A symbol left out comes from the same row one diagonal higher: high diagonals first.
    for (i32 d = hi; d >= lo; --d) {
      const i32 j = i - d;
      Cell& c = rows[i][d - lo];
      c = none;
      if (j < 0 || j > L) continue;
      if (i == 0 && j == 0) {
        c = Cell{0, StepStart, 1};
        continue;
      }
      auto offer = [&](const Cell& from, u32 edits, std::uint64_t product, Step step) {
        if (from.edits == NoEdits) return;
        const u32 total = from.edits + edits;
        if (total < NoEdits && Better(total, product, c)) c = Cell{static_cast<u8>(total), step, product};
      };
      auto times = [](std::uint64_t p, u32 f) { return Times(p, f); };
      if (i > 0 && j > 0) {
        const i32 q = i - 1, p = j - 1;
        const bool match = t.Matches(q, p);
        // A locked symbol takes the word character at its own place.
        if (!t.Locked(p) || (match && q == p)) {
          const Cell& from = at(i - 1, d);
          const std::uint64_t f = q < limit ? (match ? t.FactorOf(q, p) : 5) : 1;
          offer(from, match ? 0 : 1, times(from.product, static_cast<u32>(f)), StepMatch);
        }
      }
      if (i > 1 && j > 1 && !t.Locked(j - 1) && !t.Locked(j - 2) && t.Matches(i - 2, j - 1) &&
          t.Matches(i - 1, j - 2)) {
        const Cell& from = at(i - 2, d);
        std::uint64_t product = from.product;
        if (i - 2 < limit) product = times(product, t.FactorOf(i - 2, j - 1));
        if (i - 1 < limit) product = times(product, t.FactorOf(i - 1, j - 2));
        offer(from, 1, product, StepExchange);
      }
      if (i > 0) {
        const Cell& from = at(i - 1, d - 1);
        offer(from, 1, i - 1 < limit ? times(from.product, 5) : from.product, StepExtraChar);
      }
      if (j > 0 && !t.Locked(j - 1)) {
        const Cell& from = at(i, d + 1);
        offer(from, 1, i < limit ? times(from.product, 5) : from.product, StepLeftOut);
      }
    }
    u32 fewest = NoEdits;
    for (i32 d = lo; d <= hi; ++d) fewest = std::min<u32>(fewest, rows[i][d - lo].edits);
    if (fewest > bound) return none;
  }
  return at(W, W - L);
}

// The fewest edits of Align alone, over small rows of edit counts, with
// `matchCost` for what a matched position costs: the correction pass asks it
// of nearly every word the search lets through, and refuses most of them on it.
template <typename Table, typename MatchCost>
u32 AlignEdits(const Table& t, i32 W, i32 L, i32 lo, i32 hi, u32 bound, MatchCost matchCost) {
  constexpr i32 Width = 8;
  // Diagonal d of a row is at d - lo + 1; the places either side stay empty.
  u8 rows[3][Width + 2];
  std::fill(&rows[0][0], &rows[0][0] + sizeof rows, NoEdits);
  u8* before = rows[0];  // row i - 2
  u8* last = rows[1];    // row i - 1
  u8* row = rows[2];
  auto add = [](u8 from, u32 edits) { return from == NoEdits ? NoEdits : static_cast<u32>(from) + edits; };
  for (i32 i = 0; i <= W; ++i) {
    u32 fewest = NoEdits;
    for (i32 d = hi; d >= lo; --d) {
      const i32 j = i - d, k = d - lo + 1;
      u32 best = NoEdits;
      if (j < 0 || j > L) {
        row[k] = NoEdits;
        continue;
      }
      if (i == 0 && j == 0) {
        best = 0;
      } else {
        if (i > 0 && j > 0) {
          const i32 q = i - 1, p = j - 1;
          const bool match = t.Matches(q, p);
          if (!t.Locked(p) || (match && q == p)) best = std::min(best, add(last[k], match ? matchCost(q, p) : 1));
        }
        if (i > 1 && j > 1 && !t.Locked(j - 1) && !t.Locked(j - 2) && t.Matches(i - 2, j - 1) &&
            t.Matches(i - 1, j - 2))
          best = std::min(best, add(before[k], 1));
        if (i > 0) best = std::min(best, add(last[k - 1], 1));
        if (j > 0 && !t.Locked(j - 1)) best = std::min(best, add(row[k + 1], 1));
      }
      row[k] = static_cast<u8>(std::min<u32>(best, NoEdits));
      fewest = std::min<u32>(fewest, row[k]);
    }
    if (fewest > bound) return NoEdits;
    u8* const oldest = before;
    before = last;
    last = row;
    row = oldest;
  }
  const i32 d = W - L;
  return d < lo || d > hi ? NoEdits : last[d - lo + 1];
}

// What the code table answers for a decoded database word, but from the
// search's masks of the symbol positions that allow each class (and offer it
// in their first group): no codes to work out one by one, and no factors.
// The correction pass asks it of nearly every word the search lets through.
class MaskTable {
 public:
  // Made into `store`, which it reads from then.
  MaskTable(const LinguisticState* s, const u8* classes, i32 W, i32 L, bool firstGroupOnly, LdbRankMasks& store)
      : m_(store) {
    const LdbSearch& q = s->search;
    const u32 below = L >= 32 ? ~0u : (1u << L) - 1u;
    for (i32 i = 0; i < W && i < static_cast<i32>(LdbMaxSections); ++i) {
      const u16 cls = classes[i];
      // Only symbols within the alignments' reach of the position match it.
      const u32 reach = static_cast<u32>((std::uint64_t{(1u << (2 * Reach + 1)) - 1u} << i) >> Reach);
      const u32 allowed = cls < LdbMaxAlphabet ? q.matching[0][cls] & below & reach : 0;
      store.first[i] = cls < LdbMaxAlphabet ? q.matching[1][cls] & allowed : 0;
      store.match[i] = firstGroupOnly ? store.first[i] : allowed;
    }
    store.locked = 0;
    for (i32 p = 0; p < L && p < static_cast<i32>(LdbMaxSections); ++p)
      if (q.position[p] == 2) store.locked |= 1u << p;
    store.W = W;
    store.L = L;
    store.firstGroupOnly = firstGroupOnly ? 1 : 0;
    store.made = 1;
  }
  // Masks made before for the same word and input.
  explicit MaskTable(const LdbRankMasks& made) : m_(made) {}
  bool Matches(i32 q, i32 p) const { return In(q, p) && ((m_.match[q] >> p) & 1u) != 0; }
  bool IsFirst(i32 q, i32 p) const { return In(q, p) && ((m_.first[q] >> p) & 1u) != 0; }
  bool Locked(i32 p) const { return p >= 0 && p < m_.L && ((m_.locked >> p) & 1u) != 0; }
  bool AnyLocked() const { return m_.locked != 0; }
  // The symbol positions (bit p) that word position q matches, or offers in its first group.
  u32 MatchMask(i32 q) const { return m_.match[q]; }
  u32 FirstMask(i32 q) const { return m_.first[q]; }

 private:
  bool In(i32 q, i32 p) const {
    return q >= 0 && q < m_.W && q < static_cast<i32>(LdbMaxSections) && p >= 0 && p < m_.L;
  }
  const LdbRankMasks& m_;
};

// What AlignEdits counts over a MaskTable without locked symbols, a row of
// the alignment at a time as bit sets of symbol counts: bit j of row[e] when
// the first i word positions and the first j symbols align in at most e
// edits, within the band of diagonals lo..hi. A match through the first
// groups only costs nothing when `first`, any other match one edit. The
// same count when it is at most `most` (a `most` from 4 on stands for 8);
// NoEdits when there is none such (for a count without a bound: not known
// then). Only for the words and symbols RowCounts takes.
constexpr u32 MostRowEdits = 8;
bool RowCounts(const MaskTable& t, i32 W, i32 L) {
  return !t.AnyLocked() && L < 32 && W <= static_cast<i32>(LdbMaxSections);
}
template <u32 Most>
u32 RowAlignEdits(const MaskTable& t, i32 W, i32 L, i32 lo, i32 hi, bool first) {
  const std::uint64_t symbols = (std::uint64_t{2} << L) - 1;  // counts 0 .. L
  auto band = [&](i32 i) {
    const i32 from = std::max(i - hi, 0), to = std::min(i - lo, L);
    return to < from ? 0 : ((std::uint64_t{2} << to) - (std::uint64_t{1} << from)) & symbols;
  };
  std::uint64_t before[Most + 1] = {};  // row i - 2
  std::uint64_t last[Most + 1];         // row i - 1
  std::uint64_t row[Most + 1];
  // Symbols left out before the first character.
#pragma GCC unroll 9
  for (u32 e = 0; e <= Most; ++e) last[e] = band(0) & ((std::uint64_t{2} << e) - 1);
  for (i32 i = 1; i <= W; ++i) {
    const std::uint64_t inBand = band(i);
    const std::uint64_t free = first ? t.FirstMask(i - 1) : t.MatchMask(i - 1);
    // Where characters i-2 and i-1 match each other's symbols j-1 and j-2 (bit j-2).
    const std::uint64_t exchange = i > 1 ? (t.MatchMask(i - 2) >> 1) & t.MatchMask(i - 1) : 0;
#pragma GCC unroll 9
    for (u32 e = 0; e <= Most; ++e) {
      std::uint64_t r = (last[e] & free) << 1;
      if (e > 0) {
        const std::uint64_t one = last[e - 1], fewer = row[e - 1];
        r |= fewer | fewer << 1 | one | one << 1 | (before[e - 1] & exchange) << 2;
      }
      row[e] = r & inBand;
    }
    if (row[Most] == 0) return NoEdits;
#pragma GCC unroll 9
    for (u32 e = 0; e <= Most; ++e) {
      before[e] = last[e];
      last[e] = row[e];
    }
  }
#pragma GCC unroll 9
  for (u32 e = 0; e <= Most; ++e)
    if (((last[e] >> L) & 1u) != 0) return e;
  return NoEdits;
}

u32 MaskAlignEdits(const MaskTable& t, i32 W, i32 L, i32 lo, i32 hi, u32 most, bool first) {
  switch (most) {
    case 0: return RowAlignEdits<0>(t, W, L, lo, hi, first);
    case 1: return RowAlignEdits<1>(t, W, L, lo, hi, first);
    case 2: return RowAlignEdits<2>(t, W, L, lo, hi, first);
    case 3: return RowAlignEdits<3>(t, W, L, lo, hi, first);
    default: return RowAlignEdits<MostRowEdits>(t, W, L, lo, hi, first);
  }
}

bool IsTrailingMark(u16 c) { return c == 0x0027 || c == 0x002D || c == 0x002E; }

// The correction pass. A refusal anywhere answers `resultSoFar` with the
// entry as the exact pass left it. `t` answers which symbols match; the
// table `makeTable` gives, with the factors, is only made for a word that
// can still fit.
// Without the product (Rank) the correction's edits are those of the filter
// `t` alone, the fewest Align would find too, and a keyProbability is not
// set: the answer is StatusNotDone when what the product decides could
// change the rest. Rank 2 also leaves the alternatives uncounted (0).
template <int Rank, typename Filter, typename MakeTable>
EngineStatus CorrectionPass(const LinguisticState* s, SelectionEntry* e, const Filter& t, MakeTable makeTable, i32 W,
                            i32 L, EngineStatus resultSoFar) {
  const i32 a = static_cast<i32>(Allowance(static_cast<u32>(L)));
  const i32 diff = W - L;
  if (W == 0 || L == 0 || std::abs(diff) > a) return resultSoFar;

  // The first letter where the search mode wants it.
  const i32 mode = s->searchMode;
  if (mode != 0) {
    auto fits = [&](i32 p) { return (mode & 1) != 0 ? t.IsFirst(0, p) : t.Matches(0, p); };
    if (!fits(0) && ((mode & 2) != 0 || L < 2 || !fits(1))) return resultSoFar;
  }
  for (i32 p = 0; p < L; ++p)
    if (t.Locked(p) && (p >= W || !t.Matches(p, p))) return resultSoFar;

  // The fewest edits within the band around the diagonals 0 and W - L, and the best product among them.
  const i32 b = (a - std::abs(diff)) / 2;
  const i32 lo = std::min(0, diff) - b, hi = std::max(0, diff) + b;
  const i32 limit = std::min(L, 8);
  auto free = [](i32, i32) { return 0u; };
  // Over masks the counts go a row at a time where they can.
  constexpr bool masked = std::is_same_v<Filter, MaskTable>;
  bool rows = false;
  if constexpr (masked) rows = RowCounts(t, W, L);
  u32 fewest = 0;
  if constexpr (masked) {
    fewest = rows ? MaskAlignEdits(t, W, L, lo, hi, static_cast<u32>(a), false)
                  : AlignEdits(t, W, L, lo, hi, static_cast<u32>(a), free);
  } else {
    fewest = AlignEdits(t, W, L, lo, hi, static_cast<u32>(a), free);
  }
  if (fewest > static_cast<u32>(a)) return resultSoFar;
  Cell kept{static_cast<u8>(fewest), StepStart, 0};
  if constexpr (Rank != 0) {
    // Which step ends the best alignment only matters for a trailing mark.
    if (IsTrailingMark(e->word[W - 1])) return StatusNotDone;
  } else {
    kept = Align(makeTable(), W, L, lo, hi, limit, static_cast<u32>(a));
    if (kept.edits == NoEdits || kept.edits > a) return resultSoFar;
  }

  if constexpr (Rank == 2) {
    e->errorCount = kept.edits;
    e->keyProbability = 0;
    e->altKeyCount = 0;
    return StatusOk;
  }
  // Positions not on a first-group match, over the alignments near the main
  // diagonal: without locked symbols some alignment always ends, and a row
  // count finds it when it has no more than MostRowEdits.
  u32 near = NoEdits;
  if constexpr (masked) {
    if (rows) near = MaskAlignEdits(t, W, L, -3, 3, MostRowEdits, true);
  }
  if (near == NoEdits)
    near = AlignEdits(t, W, L, -3, 3, NoEdits, [&](i32 q, i32 p) { return t.IsFirst(q, p) ? 0u : 1u; });
  const i32 S = near != NoEdits ? static_cast<i32>(near) : kept.edits;

  e->errorCount = kept.edits;
  // Never 0 once worked out.
  e->keyProbability = Rank != 0 ? 0 : ScaleProbability(kept.product, static_cast<u32>(L));
  i32 alt = S;
  if (kept.step == StepExtraChar && IsTrailingMark(e->word[W - 1])) {
    // A word that only adds an apostrophe, hyphen or full stop is not a worse fit for it.
    alt = S > diff ? S - diff : 0;
    if (BaseCode(e->sourceCode) == SourceLdb) e->sourceCode = static_cast<u8>(e->sourceCode - 4);
  }
  e->altKeyCount = static_cast<u8>(std::min(alt, 255));
  return StatusOk;
}

// Matches the word against L symbols: first position by position, then, where
// it is due, the correction pass. The matcher gives the code and weight of
// word position q on symbol position p, and whether symbol p is locked.
template <typename Matcher, int Rank = 0>
EngineStatus MatchWord(const LinguisticState* s, SelectionEntry* e, u32 L, u8 correction, const Matcher& m) {
  const u32 W = WordLengthOf(*e);
  const u32 a = Allowance(L);
  if (W + a < L) return StatusNoFit;
  EngineStatus result = StatusNoFit;
  if (W >= L) {
    u32 later = 0;
    std::uint64_t product = 1;
    bool all = true;
    for (u32 p = 0; p < L && all; ++p) {
      u32 weight = 0;
      const u8 code = m.Code(p, p, false, &weight);
      if (code == MatchNone) {
        all = false;
      } else {
        if (code == MatchLater) ++later;
        if (p < 8) product *= Factor(weight);
      }
    }
    if (!all) {
      if (W > L + a) return StatusNoFit;
    } else {
      e->errorCount = 0;
      e->altKeyCount = static_cast<u8>(later);
      e->keyProbability = ScaleProbability(product, L);
      // A word a little longer than the input while completions are not
      // allowed also goes through the correction pass.
      if (CompletionsAllowed(s, L) || (correction & 3) == 0 || W <= L || W > L + a) return StatusOk;
      result = StatusOk;
    }
  }
  if ((correction & 3) == 0) return result;
  const bool firstGroupOnly = (correction & 3) == 1;
  const i32 w = static_cast<i32>(W), l = static_cast<i32>(L);
  auto makeTable = [&] { return CodeTable<Matcher>(m, w, l, firstGroupOnly); };
  if constexpr (Matcher::Masked) {
    if (s->search.matchingBits == (correction & 3)) {
      LdbRankMasks local;
      LdbRankMasks& store = m.keep != nullptr ? *m.keep : local;
      return CorrectionPass<Rank>(s, e, MaskTable(s, m.classes, w, l, firstGroupOnly, store), makeTable, w, l, result);
    }
  }
  if constexpr (Rank != 0) return StatusNotDone;
  const CodeTable<Matcher> table = makeTable();
  return CorrectionPass<0>(s, e, table, [&]() -> const CodeTable<Matcher>& { return table; }, w, l, result);
}

// A store word against the symbols' groups.
struct StoreWordMatcher {
  static constexpr bool Masked = false;
  const LinguisticState* s;
  const SelectionEntry* e;
  u32 start;
  u8 Code(u32 q, u32 p, bool firstGroupOnly, u32* weight) const {
    u8 code = 0, w = 0, single = 0;
    CandidateMatchChar(s, static_cast<u16>(start + p), e->word[q], firstGroupOnly, &code, &w, &single);
    *weight = w;
    return code;
  }
  bool Locked(u32 p) const {
    const WordSymbInfo& w = *s->symbols;
    for (u32 i = start + p; i < SymbolCountOf(w); ++i)
      if (w.symbols[i].locked != 0) return true;
    return false;
  }
};

// A decoded database word: the class of its character at q is the class the
// decoder found in column q, looked up in the search's tables.
struct LdbWordMatcher {
  static constexpr bool Masked = true;  // the search's masks stand for its codes
  const LinguisticState* s;
  const u8* classes;
  u32 L;
  LdbRankMasks* keep = nullptr;  // where the correction pass's masks are kept
  u8 Code(u32 q, u32 p, bool, u32* weight) const {
    if (p >= L || p >= LdbMaxSections || q >= LdbMaxSections) return MatchNone;
    const u16 cls = classes[q];
    if (cls >= LdbMaxAlphabet) return MatchNone;
    *weight = s->search.allowed[p][cls];
    if (*weight == 0) return MatchNone;
    return s->search.exact[p][cls] != 0 ? MatchFirst : MatchLater;
  }
  bool Locked(u32 p) const { return p < LdbMaxSections && s->search.position[p] == 2; }
};

}  // namespace

u16 ScaleProbability(std::uint64_t product, u32 L) {
  std::uint64_t v = product;
  if (L > 8)
    v = product >> 16;
  else if (L > 4)
    v = product >> (4 * (L - 4));
  if (v == 0) v = 1;
  return static_cast<u16>(std::min<std::uint64_t>(v, 0xFFFF));
}

void CandidateMatchChar(const LinguisticState* s, u16 symbol, u16 c, bool firstGroupOnly, u8* code, u8* weight,
                        u8* singleValued) {
  *weight = 204;
  *code = MatchNone;
  *singleValued = 0;
  const WordSymbInfo& w = *s->symbols;
  const u32 n = SymbolCountOf(w);
  if (symbol >= n) return;
  const SymbolEntry& sym = w.symbols[symbol];
  *singleValued = (sym.kind == KindExplicit || sym.kind == KindStringChar ||
                   (sym.explicitFlag == 1 && sym.kind != KindMultitap) || sym.charClass == 2 || sym.charClass == 6)
                      ? 1
                      : 0;
  const bool multiGroup = sym.charClass != 6 && sym.kind != KindAmbiguousKey && sym.kind != KindMultitap &&
                          sym.kind != KindAlternatives;
  bool locked = false;
  for (u32 i = symbol; i < n && !locked; ++i) locked = w.symbols[i].locked != 0;
  if (locked) {
    *singleValued = 2;
    if (c == sym.exactChar || c == CasePartner(sym.exactChar)) {
      *code = MatchFirst;
      *weight = 1;
    }
    return;
  }
  u32 groups = GroupCountOf(sym);
  if (firstGroupOnly && multiGroup) groups = std::min<u32>(groups, 1);
  u8 current = MatchFirst;
  for (u32 g = 0; g < groups; ++g) {
    const SymbolGroup& group = sym.groups[g];
    for (u32 k = 0; k < CharCountOf(group); ++k) {
      if (c == group.lower[k] || c == group.upper[k]) {
        *code = current;
        *weight = group.weight;
        return;
      }
    }
    if (multiGroup) current = MatchLater;
  }
}

EngineStatus CandidateMatchKeys(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, u8 correction) {
  return MatchWord(s, e, L, correction, StoreWordMatcher{s, e, start});
}

EngineStatus CandidateMatchPair(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, bool* matched,
                                u8 correction) {
  if (CandidateMatchKeys(s, e, start, L, correction) != StatusOk) {
    *matched = false;
    return StatusOk;
  }
  const u32 n = e->substitutionLength;
  if (n != 0 && n <= EntryChars && e->errorCount != 0 && !StrHasSpaceOrUnknown(e->substitution, n)) {
    // A typed shortcut that misspells its expansion is offered as the expansion.
    SelectionEntry t = *e;
    std::copy(e->substitution, e->substitution + n, t.word);
    t.wordLength = static_cast<u16>(n);
    t.substitutionLength = 0;
    if (CandidateMatchKeys(s, &t, start, L, correction) == StatusOk &&
        (t.errorCount < e->errorCount || (t.errorCount == e->errorCount && t.altKeyCount < e->altKeyCount))) {
      t.completionLength = 0;
      *e = t;
    }
  }
  *matched = true;
  CandidateApplyInputCase(s, e, start, L);
  return StatusOk;
}

EngineStatus ListAddCandidate(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, u8 pass, u8 correction) {
  const u32 minimum = (correction & 3) != 0 ? L - Allowance(L) : L;
  if (e->wordLength < minimum) return StatusOk;
  bool matched = false;
  CandidateMatchPair(s, e, start, L, &matched, correction);
  if (matched) CandidateScore(s, e, L, pass);
  return StatusOk;
}

void CandidateApplyInputCase(const LinguisticState* s, SelectionEntry* e, u16 start, u16 L) {
  const WordSymbInfo& w = *s->symbols;
  const u32 W = WordLengthOf(*e);
  e->completionLength = (e->errorCount == 0 && W >= L) ? static_cast<u16>(W - L) : 0;
  bool lockedSeen = false;
  i32 converted = 0;
  for (u32 i = L; i-- > 0;) {
    const u32 symbol = start + i;
    if (symbol >= MaxSymbols || i >= EntryChars) continue;
    const SymbolEntry& sym = w.symbols[symbol];
    if (sym.locked != 0) lockedSeen = true;
    if (sym.caseFlag != 0) {
      e->word[i] = CharToUpper(e->word[i]);
      ++converted;
    } else if (lockedSeen) {
      e->word[i] = sym.exactChar;
    }
  }
  i32 k = -1;
  if (e->errorCount != 0 && w.shiftState == CaseCapsLock) {
    for (u32 i = L; i < W; ++i) e->word[i] = CharToUpper(e->word[i]);
    k = W > L ? static_cast<i32>(L) - 1 : static_cast<i32>(W) - 1;
  }
  const u32 n = std::min<u32>(e->substitutionLength, EntryChars);
  if (n == 0) return;
  if (static_cast<i32>(start) + static_cast<i32>(L) - 1 - converted == k) {
    for (u32 i = 0; i < n; ++i) e->substitution[i] = CharToUpper(e->substitution[i]);
  } else if (start < MaxSymbols && w.symbols[start].caseFlag != 0) {
    e->substitution[0] = CharToUpper(e->substitution[0]);
  }
}

EngineStatus LdbMatchCandidates(LinguisticState* s, SelectionEntry* e, u32 /*unused*/, u16 L, u8 correction) {
  return MatchWord(s, e, L, correction, LdbWordMatcher{s, s->decoder.wordClasses, L, nullptr});
}

u8 LdbRankAlternatives(const LinguisticState* s, const u8* classes, const SelectionEntry& e, u16 L, u8 correction,
                       u8 below, const LdbRankMasks* masks) {
  const i32 W = static_cast<i32>(WordLengthOf(e)), l = static_cast<i32>(L);
  const bool firstGroupOnly = (correction & 3) == 1;
  const bool made = masks != nullptr && masks->made != 0 && masks->W == W && masks->L == l &&
                    masks->firstGroupOnly == (firstGroupOnly ? 1 : 0);
  LdbRankMasks local;
  const MaskTable t = made ? MaskTable(*masks) : MaskTable(s, classes, W, l, firstGroupOnly, local);
  // Counted a row at a time while that can tell it. Without locked symbols
  // every alignment of the band can end (the full match's count is never
  // "none" then): a row set that holds none up to `most` says more.
  const u32 most = below > 0 ? below - 1u : 0u;
  if (below > 0 && RowCounts(t, W, l)) {
    const u32 near = MaskAlignEdits(t, W, l, -3, 3, most, true);
    if (near != NoEdits) return static_cast<u8>(std::min<u32>(near, below));
    if (most <= MostRowEdits) return below;
  }
  const u32 near = AlignEdits(t, W, l, -3, 3, NoEdits, [&](i32 q, i32 p) { return t.IsFirst(q, p) ? 0u : 1u; });
  return static_cast<u8>(std::min<u32>(near != NoEdits ? near : e.errorCount, 255));
}

EngineStatus LdbMatchRank(const LinguisticState* s, const u8* classes, SelectionEntry* e, u16 L, u8 correction,
                          bool alternatives, bool* probabilityKnown, LdbRankMasks* masks) {
  if (masks != nullptr) masks->made = 0;
  const LdbWordMatcher m{s, classes, L, masks};
  const EngineStatus st = alternatives ? MatchWord<LdbWordMatcher, 1>(s, e, L, correction, m)
                                       : MatchWord<LdbWordMatcher, 2>(s, e, L, correction, m);
  *probabilityKnown = st == StatusOk && e->keyProbability != 0;
  return st;
}

}  // namespace rt
