#include "candidates/keymatch.h"

#include "candidates/ldbwords.h"
#include "core/charprops.h"

namespace qwo {
namespace {

// --- Values of the fit -----------------------------------------------------------

// Probability factor of a key weight, 0..15.
u32 Factor(u32 weight) { return weight * 15 / 255; }

// The 16-bit key probability of a product over n positions: at most eight
// factors below 16 contribute, so the shift keeps an error-free match in range.
u16 Normalise(u32 p, int n) {
  if (n >= 9) {
    p >>= 16;
  } else if (n >= 5) {
    p >>= 4 * (n - 4);
  }
  const u16 v = static_cast<u16>(p & 0xFFFF);
  return v == 0 ? 1 : v;
}

bool IsInsertedPunct(u16 c) { return c == u'\'' || c == u'.' || c == u'-'; }

int Abs(int v) { return v < 0 ? -v : v; }
int MaxOf(int a, int b) { return a > b ? a : b; }
int MinOf(int a, int b) { return a < b ? a : b; }

// Per-diagonal values over -5..5, so the sentinels beside the widest band fit.
constexpr int DiagonalBias = 5;
template <typename T>
struct Diagonals {
  T v[2 * DiagonalBias + 1];
  T& operator[](int k) { return v[k + DiagonalBias]; }
};

constexpr u8 NoDiagonal = 255;  // sentinel beside the band, and "no error yet"

// --- The matching algorithm --------------------------------------------------------
// Cells gives level(i, j), weight(i, j) and flag(i) for input position i and word
// position j; outside 0..n-1 all three are 0.

template <typename Cells>
EngineStatus Match(LinguisticContext* ctx, SelectionEntry* entry, int n, u8 mode, Cells& cells) {
  const LinguisticInfo* info = ctx->info;
  const int L = entry->wordLength;
  const int c = MatchAllowance(n);
  const int d = L - n;
  const bool exactMode = (mode & 3) == 1;
  auto acceptable = [&](int i, int j) {
    const u8 level = cells.Level(i, j);
    return level != MatchLevelNone && (!exactMode || level == MatchLevelExact);
  };
  auto isSwap = [&](int j, int k) {
    return j > 0 && k < j && acceptable(j - k - 1, j) && acceptable(j - k, j - 1);
  };

  // Step 0: too short for any correction.
  if (L + c < n) return StatusNoFit;

  // Step 1: the word's first n characters match the input directly.
  EngineStatus r = StatusNoFit;
  if (L >= n) {
    bool direct = true;
    for (int i = 0; i < n; ++i) {
      if (cells.Level(i, i) == MatchLevelNone) {
        if (n + c < L) return StatusNoFit;
        direct = false;
        break;
      }
    }
    if (direct) {
      u32 p = 1;
      int near = 0;
      for (int i = 0; i < n; ++i) {
        if (cells.Level(i, i) == MatchLevelNear) ++near;
        if (i < 8) {
          u32 g = Factor(cells.Weight(i, i));
          if (g == 0) g = 1;
          p *= g;
        }
      }
      entry->errorCount = 0;
      entry->nearKeyCount = static_cast<u8>(near);
      entry->keyProbability = Normalise(p, n);
      const bool completions = (info->featureFlags & FeatureCompletions) && n >= info->completionMinInput;
      if (completions || (mode & 3) == 0 || L == n || L > n + c) return StatusOk;
      // At most c characters longer: examined as a correction too, but accepted
      // as found here whatever the later steps say.
      r = StatusOk;
    }
  }

  // Step 2.
  if ((mode & 3) == 0) return StatusNoFit;

  // Step 3: the first character.
  const u8 sm = static_cast<u8>(info->searchMode & 0xFF);
  if (sm != 0) {
    auto fails = [&](int i) {
      const u8 level = cells.Level(i, 0);
      return level == MatchLevelNone || ((sm & 1) && level != MatchLevelExact);
    };
    if (n == 0 || fails(0)) {
      if (sm & 2) return r;
      if (n > 1 && fails(1)) return r;
    }
  }

  // Step 4: a quick error budget per diagonal.
  const int a = (c - Abs(d)) / 2;
  const int hi = a + MaxOf(d, 0), lo = -a + MinOf(d, 0);
  {
    Diagonals<int> A, B, R;
    for (int k = -DiagonalBias; k <= DiagonalBias; ++k) A[k] = B[k] = 0, R[k] = 254;
    for (int k = hi; k >= lo; --k) {
      A[k] = Abs(k);
      B[k] = c + 1 - Abs(k - d) - Abs(k);
    }
    A[hi + 1] = A[lo - 1] = NoDiagonal;
    int top = 0, bottom = lo;
    for (int j = 0; j < L; ++j) {
      for (int k = top; k >= bottom; --k) {
        if (A[k] > A[k - 1] || A[k] > A[k + 1]) continue;
        if (acceptable(j - k, j)) continue;
        if (isSwap(j, k) && R[k] == j - 1) continue;  // the second half of a swap
        R[k] = j;
        ++A[k];
        if (--B[k] == 0) {
          if (k == d) return r;
          if (k > d) top = k - 1;
          if (k < d) bottom = k + 1;
        }
      }
      if (j < hi) ++top;
      if (d > 0 && n + bottom < j + 2) ++bottom;
    }
  }

  // Step 5: a locked start must be matched in place.
  for (int i = 0; i < n && cells.Flag(i) == PositionLocked; ++i) {
    if (cells.Level(i, i) == MatchLevelNone || L <= i) return r;
  }

  // Step 6: the fewest errors, and the probability along them.
  bool reachedByPunct = false;
  {
    Diagonals<int> E, E2, T;
    Diagonals<u32> P, P2;
    for (int k = -DiagonalBias; k <= DiagonalBias; ++k) E[k] = E2[k] = T[k] = 0, P[k] = P2[k] = 1;
    bool blocked = false;
    for (int k = hi; k >= lo; --k) {
      E[k] = blocked ? 4 : Abs(k);
      P[k] = 1;
      if (!blocked && k <= 0) blocked = cells.Flag(-k) != PositionFree;
    }
    E[hi + 1] = E[lo - 1] = NoDiagonal;
    const int m8 = MinOf(n, 8);
    int top = 0, bottom = lo;
    for (int j = 0; j < L; ++j) {
      const bool early = j < m8, early2 = j < m8 + 1;
      for (int k = top; k >= bottom; --k) {
        const int i = j - k;
        const int e0 = E[k];
        const u32 p0 = P[k];
        if (acceptable(i, j)) {
          const u32 g = Factor(cells.Weight(i, j));
          P[k] = early && g != 0 ? g * p0 : p0;
        } else if (isSwap(j, k)) {
          E[k] = E2[k] + 1;
          const u32 g1 = Factor(cells.Weight(j - k - 1, j));
          P[k] = early && g1 != 0 ? g1 * P2[k] : P2[k];
          const u32 g2 = Factor(cells.Weight(j - k, j - 1));
          if (early2 && g2 != 0) P[k] = g2 * P[k];
          T[k] = 1;
        } else {
          E[k] = cells.Flag(i) != PositionFree ? 4 : E[k] + 1;
          P[k] = early ? 5 * p0 : p0;
          T[k] = 1;
        }
        // An input symbol skipped.
        if (cells.Flag(i) == PositionFree && E[k + 1] + 1 <= E[k]) {
          const u32 q = early ? 5 * P[k + 1] : P[k + 1];
          if (E[k + 1] + 1 < E[k] || P[k] < q) {
            E[k] = E[k + 1] + 1;
            P[k] = q;
            T[k] = 1;
          }
        }
        // A word character not typed.
        if (E[k - 1] + 1 <= E[k]) {
          const u32 q = early ? 5 * P[k - 1] : P[k - 1];
          if (E[k - 1] + 1 < E[k] || P[k] < q) {
            E[k] = E[k - 1] + 1;
            P[k] = q;
            T[k] = T[k - 1] != 1 && IsInsertedPunct(entry->word[j]) ? 2 : 1;
          }
        }
        E2[k] = e0;
        P2[k] = p0;
      }
      if (j < hi) ++top;
      if (d > 0 && n + bottom < j + 2) ++bottom;
    }
    if (E[d] > c) return r;
    entry->errorCount = static_cast<u8>(E[d]);
    entry->keyProbability = Normalise(P[d], n);
    reachedByPunct = T[d] == 2;
  }

  // Step 7: positions reached only through a neighbouring key, counting every
  // level other than an exact key as an error.
  int best = NoDiagonal;
  {
    Diagonals<int> E, E2;
    for (int k = -DiagonalBias; k <= DiagonalBias; ++k) E[k] = E2[k] = 0;
    bool blocked = false;
    for (int k = 3; k >= -3; --k) {
      E[k] = blocked ? 4 : Abs(k);
      if (!blocked && k <= 0) blocked = cells.Flag(-k) != PositionFree;
    }
    E[4] = E[-4] = NoDiagonal;
    int top = 0, bottom = -3;
    for (int j = 0; j < L; ++j) {
      for (int k = top; k >= bottom; --k) {
        const int i = j - k;
        const int e0 = E[k];
        if (cells.Level(i, j) == MatchLevelExact) {
          // no error
        } else if (j > 0 && k < j && cells.Level(j - k - 1, j) == MatchLevelExact &&
                   cells.Level(j - k, j - 1) == MatchLevelExact) {
          E[k] = E2[k] + 1;
        } else {
          E[k] = cells.Flag(i) != PositionFree ? 4 : E[k] + 1;
        }
        if (cells.Flag(i) == PositionFree && E[k + 1] + 1 < E[k]) E[k] = E[k + 1] + 1;
        if (E[k - 1] + 1 < E[k]) E[k] = E[k - 1] + 1;
        E2[k] = e0;
        if (i == n - 1 && E[k] < best) best = E[k];
      }
      if (j < 3) ++top;
      if (d > 0 && n + bottom < j + 2) ++bottom;
    }
  }

  // Step 8: a database word reached only by inserting punctuation.
  if (reachedByPunct && d >= 0) {
    best = best > d ? best - d : 0;
    if (SourceCodeBase(entry->sourceCode) == SourceLdbWord)
      entry->sourceCode = static_cast<u8>(entry->sourceCode - (SourceLdbWord - SourceLdbLowered));
  }
  entry->nearKeyCount = static_cast<u8>(best);
  return StatusOk;
}

// --- Cells of the symbol buffer ---------------------------------------------------

bool AnyLockedFrom(const WordSymbInfo* buffer, u16 index) {
  for (u16 s = index; s < buffer->symbolCount && s < SymbMaxSymbols; ++s)
    if (buffer->symbols[s].exactLocked != 0) return true;
  return false;
}

// The answers of CandidateMatchChar for one call, kept by diagonal in the
// context's scratch tables and asked of the symbols only once per cell.
class SymbolCells {
 public:
  SymbolCells(LinguisticContext* ctx, u16 start, int n, bool exactMode, u16 language)
      : ctx_(ctx), work_(ctx->info->match), start_(start), n_(n), exactMode_(exactMode), language_(language) {}

  u8 Level(int i, int j) { return Cell(i, j) ? static_cast<u8>(work_.matchLevelCache[j - i + 4][j] & 15) : 0; }
  u8 Weight(int i, int j) { return Cell(i, j) ? work_.matchWeightCache[j - i + 4][j] : 0; }
  u8 Flag(int i) { return Cell(i, i) ? static_cast<u8>(work_.matchLevelCache[4][i] >> 4) : 0; }

 private:
  // False for a cell outside the input or the tables.
  bool Cell(int i, int j) {
    if (i < 0 || i >= n_ || j < 0 || j >= MatchCachePositions) return false;
    const int k = j - i + 4;
    if (k < 0 || k >= MatchDiagonals) return false;
    u8* levels = work_.matchLevelCache[k];
    if (j >= reached_[k]) {
      for (int p = reached_[k]; p < j; ++p) levels[p] = 255;
      reached_[k] = static_cast<u8>(j + 1);
      levels[j] = 255;
    }
    if (levels[j] == 255) {
      u8 level, weight, flag;
      CandidateMatchChar(ctx_, static_cast<u16>(start_ + i), word_(j),
                         exactMode_ && j != i, &level, &weight, &flag, language_);
      levels[j] = static_cast<u8>(flag * 16 + level);
      work_.matchWeightCache[k][j] = weight;
    }
    return true;
  }
  u16 word_(int j) const { return word != nullptr && j < EntryMaxLength ? word[j] : 0; }

 public:
  const u16* word = nullptr;

 private:
  LinguisticContext* ctx_;
  CandidateMatchWork& work_;
  u16 start_;
  int n_;
  bool exactMode_;
  u16 language_;
  u8 reached_[MatchDiagonals] = {};
};

// Cells over the search state and the word's alphabet indexes: one bit test and
// one table lookup each.
class SearchCells {
 public:
  SearchCells(LinguisticContext* ctx, u16 start, int n, bool exactMode, const SelectionEntry* entry, const u8* row)
      : search_(ctx->info->ldb.search),
        row_(row),
        n_(n),
        rows_(n < LdbMaxSections ? n : LdbMaxSections),
        symbols_(ctx, start, n, exactMode, ctx->info->ldbLanguage) {
    symbols_.word = entry->word;
  }

  u8 Level(int i, int j) {
    if (i < 0 || i >= n_ || j < 0 || j >= LdbMaxSections) return 0;
    if (i >= rows_) return symbols_.Level(i, j);
    const u16 x = row_[j];
    if (!LdbBitmapHas(search_.searchBitmap[i], x)) return MatchLevelNone;
    return LdbBitmapHas(search_.searchBitmapExact[i], x) ? MatchLevelExact : MatchLevelNear;
  }
  u8 Weight(int i, int j) {
    if (i < 0 || i >= n_ || j < 0 || j >= LdbMaxSections) return 0;
    if (i >= rows_) return symbols_.Weight(i, j);
    const u16 x = row_[j];
    if (i < LdbWeightPositions) return x < LdbMaxAlphabet ? search_.searchWeight[i][x] : 0;
    return LdbBitmapHas(search_.searchBitmap[i], x) ? 1 : 0;
  }
  u8 Flag(int i) {
    if (i < 0 || i >= n_) return 0;
    if (i >= rows_) return symbols_.Flag(i);
    return search_.searchPositionFlag[i];
  }

 private:
  const LdbSearchState& search_;
  const u8* row_;  // alphabet index of each word position below LdbMaxSections
  int n_;
  int rows_;
  SymbolCells symbols_;
};

}  // namespace

void CandidateMatchChar(LinguisticContext* ctx, u16 index, u16 u, u8 firstOnly, u8* level, u8* weight, u8* flag,
                        u16 language) {
  const WordSymbInfo* buffer = ctx->info->symbolBuffer;
  *weight = 204;
  if (buffer == nullptr || index >= buffer->symbolCount || index >= SymbMaxSymbols) {
    *flag = PositionFree;
    *level = MatchLevelNone;
    return;
  }
  const SymbolEntry& e = buffer->symbols[index];
  *flag = SymbolIsFixed(e) ? PositionFixed : PositionFree;
  const bool ranked = SymbolGroupsRanked(e);
  *level = MatchLevelExact;
  if (AnyLockedFrom(buffer, index)) {
    *flag = PositionLocked;
    if (u == e.exactChar || u == CharToggleCase(e.exactChar, language)) {
      *weight = 1;
      *level = MatchLevelExact;
    } else {
      *level = MatchLevelNone;
    }
    return;
  }
  const int groups = firstOnly && ranked ? 1 : (e.groupCount < SymbMaxGroups ? e.groupCount : SymbMaxGroups);
  for (int g = 0; g < groups; ++g) {
    const SymbolGroup& group = e.groups[g];
    const int count = group.count < SymbGroupChars ? group.count : SymbGroupChars;
    for (int i = 0; i < count; ++i) {
      if (u == group.chars[i] || u == group.altChars[i]) {
        *weight = group.weight;
        return;
      }
    }
    if (ranked) *level = MatchLevelNear;
  }
  *level = MatchLevelNone;
}

EngineStatus CandidateMatchKeys(LinguisticContext* ctx, SelectionEntry* entry, u16 start, u16 n, u8 mode) {
  const LinguisticInfo* info = ctx->info;
  const u16 language = entry->languageSlot == 2 ? info->secondaryLanguage : info->primaryLanguage;
  if (entry->wordLength > EntryMaxLength) return StatusNoFit;
  SymbolCells cells(ctx, start, n, (mode & 3) == 1, language);
  cells.word = entry->word;
  return Match(ctx, entry, n, mode, cells);
}

EngineStatus LdbMatchCandidates(LinguisticContext* ctx, SelectionEntry* entry, u16 start, u16 n, u8 mode) {
  if (entry->wordLength > LdbMaxSections) return StatusNoFit;
  // Alphabet indexes are below LdbMaxAlphabet, so a byte holds each.
  u8 row[LdbMaxSections];
  const SectionCursor* cursor = ctx->info->ldb.sectionCursor;
  for (int j = 0; j < LdbMaxSections; ++j) row[j] = static_cast<u8>(cursor[j].runChar);
  return LdbMatchRow(ctx, entry, row, start, n, mode);
}

EngineStatus LdbMatchRow(LinguisticContext* ctx, SelectionEntry* entry, const u8* row, u16 start, u16 n, u8 mode) {
  if (entry->wordLength > LdbMaxSections) return StatusNoFit;
  SearchCells cells(ctx, start, n, (mode & 3) == 1, entry, row);
  return Match(ctx, entry, n, mode, cells);
}

}  // namespace qwo
