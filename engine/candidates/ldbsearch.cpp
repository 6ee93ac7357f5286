#include "candidates/ldbsearch.h"

#include <cstdint>

#include "candidates/keymatch.h"
#include "candidates/ldb.h"
#include "candidates/ldbindex.h"
#include "candidates/ldbwords.h"
#include "candidates/listinsert.h"
#include "core/charprops.h"
#include "core/memory.h"

namespace qwo {
namespace {

// A count of offered candidates as the list builders receive it.
constexpr u16 OfferedCeiling = 255;
// Frequencies fall with the word number: word 0 is the most frequent.
constexpr u32 FrequencyTop = 65535;
constexpr u16 NoLastFrequency = 65535;

u8 SourceForPass(int pass) {
  if (pass == PassPrimary) return SourceLdbWord + 10;
  if (pass == PassSecondary) return SourceLdbWord + 20;
  return SourceLdbWord;
}

void MarkExact(LdbState& ldb, u16 position, u16 x, u8 weight, bool exact) {
  if (x == ldb.tables.ldbNoCharIndex || x >= ldb.tables.ldbAlphabetSize || position >= LdbMaxSections) return;
  LdbBitmapSet(ldb.search.searchBitmap[position], x);
  if (exact) LdbBitmapSet(ldb.search.searchBitmapExact[position], x);
  if (position < LdbWeightPositions) ldb.search.searchWeight[position][x] = weight;
}

bool RowsDiffer(const u8* a, const u8* b) {
  for (int i = 0; i < LdbBitmapBytes; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

void OrRow(u8* into, const u8* row) {
  for (int i = 0; i < LdbBitmapBytes; ++i) into[i] = static_cast<u8>(into[i] | row[i]);
}

}  // namespace

void ListAddLdbCandidates(LinguisticContext* ctx, u16 language, u16 start, u16 n, u8* offered, int pass, u8 mode) {
  LinguisticInfo* info = ctx->info;
  if (offered != nullptr) *offered = 0;
  const u16 before = info->build.offeredCount;
  if (n == 0 || ctx->ldbReadySignature != InitSignature || !(info->featureFlags & FeatureLdbLoaded)) return;
  const bool switched = language != info->ldbLanguage;
  const u16 remembered = info->ldbLanguage;
  if (switched) LdbSelectLanguage(ctx, language);
  LdbSearchCandidates(ctx, start, n, pass, mode);
  if (switched) LdbSelectLanguage(ctx, remembered);
  const u16 growth = static_cast<u16>(info->build.offeredCount - before);
  if (offered != nullptr) *offered = static_cast<u8>(growth >= OfferedCeiling ? OfferedCeiling : growth);
}

namespace {

// What every word the search delivers is scored with, and the run of equal
// frequencies the accepted words have reached.
struct Offering {
  u16 start;
  u16 n;
  int pass;
  u8 mode;
  u8 source;
  bool lowerCase;
  u16 last = NoLastFrequency;
  u16 run = 0;
};

// Matches the delivered word against the keys and scores it into the list.
void Offer(LinguisticContext* ctx, SelectionEntry* entry, const u8* row, u32 number, void* cookie) {
  Offering& o = *static_cast<Offering*>(cookie);
  LinguisticInfo* info = ctx->info;
  entry->sourceCode = o.source;  // the matcher may have lowered it for the word before
  if (LdbMatchRow(ctx, entry, row, o.start, o.n, o.mode) != StatusOk) return;
  SelectionEntry copy = *entry;
  if (o.lowerCase)
    for (u16 i = 0; i < copy.wordLength; ++i) copy.word[i] = CharToLower(copy.word[i], info->ldbLanguage);
  CandidatePostProcess(ctx, &copy, o.start, static_cast<u8>(o.n));
  const u16 f = static_cast<u16>(FrequencyTop / (static_cast<std::uint64_t>(number) + 1));
  copy.frequency = f;
  if (f == o.last) {
    ++o.run;
  } else {
    o.run = 0;
    o.last = f;
  }
  copy.wordIndex = o.run;
  CandidateScore(ctx, &copy, o.n, o.pass);
}

}  // namespace

void LdbSearchCandidates(LinguisticContext* ctx, u16 start, u16 n, int pass, u8 mode) {
  LinguisticInfo* info = ctx->info;
  LdbState& ldb = info->ldb;
  const u8 slot = info->ldbLanguage == info->primaryLanguage ? 1 : 2;
  if (MatchAllowance(n) == 0) mode = 0;
  const bool lowerCase =
      ldb.tables.ldbHasUpperCase != 0 && ((info->featureFlags & FeatureFlag8000) != 0 || start != 0);
  if (n == 0 || (n > LdbMaxSections && (mode & 3) == 0)) return;

  SelectionEntry entry;
  ZeroBytes(&entry, sizeof entry);
  entry.wholeWord = EntryWholeFromWord;
  entry.languageSlot = slot;
  Offering offering{start, n, pass, mode, SourceForPass(pass), lowerCase};
  LdbPrepareCandidateSearch(ctx, start, n, mode);
  if (const LdbIndex* index = LdbCurrentIndex(ctx)) {
    LdbIndexSearch(ctx, index, &entry, &Offer, &offering);
    return;
  }

  LdbStartDecoder(ctx, entry.word, &entry.wordLength, EntryMaxLength);
  u8 row[LdbMaxSections];
  while (ldb.decoder.decodeExhausted == 0) {
    for (int j = 0; j < LdbMaxSections; ++j) row[j] = static_cast<u8>(ldb.sectionCursor[j].runChar);
    Offer(ctx, &entry, row, ldb.decoder.decodeWordNumber, &offering);
    LdbDecodeStream(ctx);
  }
}

void LdbPrepareCandidateSearch(LinguisticContext* ctx, u16 start, u16 count, u8 mode) {
  LinguisticInfo* info = ctx->info;
  LdbSearchState& search = info->ldb.search;
  const u16 n = count < LdbMaxSections ? count : LdbMaxSections;
  const u8 m = mode & 3;
  search.searchLength = n;
  search.searchCorrection = m;
  const u16 maxLength = info->build.maxWordLength < LdbMaxSections ? info->build.maxWordLength : LdbMaxSections;
  search.searchSingleChar = maxLength == 1;
  search.searchFirstCharCheck = m != 0 && info->searchMode != 0;
  search.searchFirstCharExact = m != 0 && (info->searchMode & 1) != 0;
  for (int row = 0; row < LdbMaxSections; ++row)
    FillBytes(search.searchBitmap[row], LdbBitmapBytes, row < n ? 0 : 0xFF);
  ZeroBytes(search.searchBitmapExact, sizeof search.searchBitmapExact);
  ZeroBytes(search.searchPositionFlag, sizeof search.searchPositionFlag);
  ZeroBytes(search.searchWeight, sizeof search.searchWeight);
  LdbMarkInputSymbols(ctx, start, n);
  search.searchColumns = static_cast<u8>(n);
  LdbBuildCorrectionSets(ctx, mode, &search.searchExactFallback);
}

void LdbMarkInputSymbols(LinguisticContext* ctx, u16 start, u16 n) {
  u8 carry = 0;
  for (int p = n - 1; p >= 0; --p) LdbMarkSymbol(ctx, static_cast<u16>(start + p), &carry, static_cast<u16>(p));
}

void LdbMarkSymbol(LinguisticContext* ctx, u16 index, u8* lockCarry, u16 position) {
  LinguisticInfo* info = ctx->info;
  LdbState& ldb = info->ldb;
  const WordSymbInfo* buffer = info->symbolBuffer;
  if (position >= LdbMaxSections) return;
  // A symbol the buffer does not hold offers nothing.
  if (buffer == nullptr || index >= buffer->symbolCount || index >= SymbMaxSymbols) return;
  const SymbolEntry& e = buffer->symbols[index];
  *lockCarry = static_cast<u8>(*lockCarry | e.exactLocked);
  if (*lockCarry == 0) {
    const bool ranked = SymbolGroupsRanked(e);
    const int groups = e.groupCount < SymbMaxGroups ? e.groupCount : SymbMaxGroups;
    for (int g = 0; g < groups; ++g) {
      const SymbolGroup& group = e.groups[g];
      const bool exact = !ranked || g == 0;
      const u8 w = group.weight != 0 ? group.weight : 1;
      const int count = group.count < SymbGroupChars ? group.count : SymbGroupChars;
      for (int i = 0; i < count; ++i) {
        MarkExact(ldb, position, LdbCharIndex(ctx, group.chars[i]), w, exact);
        MarkExact(ldb, position, LdbCharIndex(ctx, group.altChars[i]), w, exact);
      }
    }
    ldb.search.searchPositionFlag[position] = SymbolIsFixed(e) ? PositionFixed : PositionFree;
    return;
  }
  ldb.search.searchPositionFlag[position] = PositionLocked;
  MarkExact(ldb, position, LdbCharIndex(ctx, e.exactChar), 1, true);
  MarkExact(ldb, position, LdbCharIndex(ctx, CharToggleCase(e.exactChar, info->ldbLanguage)), 1, true);
}

void LdbBuildCorrectionSets(LinguisticContext* ctx, u8 mode, u8* exactFallback) {
  LinguisticInfo* info = ctx->info;
  LdbSearchState& search = info->ldb.search;
  if (search.searchCorrection == 0) {
    *exactFallback = 0;
    return;
  }
  const int n = search.searchLength;
  const int c = MatchAllowance(n);
  const u32 sm = info->searchMode;
  const int N = info->ldb.tables.ldbSectionCount;
  search.searchAllowance = static_cast<u8>(c);
  search.searchSetBase = static_cast<u8>(n - c < 0 ? 0 : n - c);
  search.searchMinLength = static_cast<u8>(n - c);
  search.searchMaxColumn = static_cast<u8>(n + c - 1 < N ? n + c - 1 : N - 1);
  ZeroBytes(search.correctionBitmap, sizeof search.correctionBitmap);
  u8 fb = 0;
  for (int s = 0; s <= 2 * c && s < LdbCorrectionSets; ++s) {
    const int a = -((s + 1) / 2);
    const int w = c + 1 + (s % 2);
    const int R = n - c + s < LdbMaxSections ? n - c + s : LdbMaxSections;
    for (int r = 0; r < R; ++r) {
      u8* row = search.correctionBitmap[s][r];
      for (int k = 0; k < w; ++k) {
        const int m = a + r + k;  // the input position this row may take a character of
        if ((search.searchPositionFlag[r] == PositionLocked && m != r) || m < 0) continue;
        if (m >= n) break;
        if (r == 0 && s == 0 && (((sm & 2) && m > 0) || ((sm & 4) && m > 1))) break;
        // Corners these sets' windows leave out.
        if (r == R - 1 && k == 0 && ((c == 2 && s == 1) || (c == 3 && (s == 1 || s == 3)))) continue;
        if (m == n - 1 && k == w - 1 && ((c == 2 && s == 3) || (c == 3 && (s == 3 || s == 5)))) continue;
        const bool exact = r == 0 && s == 0 && (sm & 6) != 0 ? (sm & 1) != 0 : (mode & 3) == 1;
        if (exact) {
          OrRow(row, search.searchBitmapExact[m]);
          if (RowsDiffer(search.searchBitmapExact[m], search.searchBitmap[m])) fb = 1;
        } else {
          OrRow(row, search.searchBitmap[m]);
        }
      }
    }
  }
  *exactFallback = fb;
}

}  // namespace qwo
