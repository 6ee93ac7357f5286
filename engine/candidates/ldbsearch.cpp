#include "candidates/ldbsearch.h"

#include <cstdint>
#include <cstring>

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

// A word the list cuts to its first `cut` characters (the longest word the
// build takes) arrives as the same entry whatever its other characters: the
// match sees only its first n, the case of the typed and completed units
// follows the symbols alone, and the cut drops the rest before anything reads
// it. Such a word whose insertion was seen to change nothing in the list but
// its counters leaves a class: the later words with the same first `cut`
// characters, each ranked no higher (lower frequency, or the same one later in
// the run), would each be offered, merge or lose in the same way and change
// nothing either, as long as nothing else changes the list, the symbols' case
// marks or the search. They are passed over with the counts their offering
// adds. Only the index search passes words over; the section decoder offers
// every word, and the comparisons with it check the two agree.
constexpr int PassedClassSlots = 32;

struct PassedClass {
  u8 key[LdbMaxSections];
  u32 score;      // the ranking of the word that was seen
  u16 wordIndex;
  u16 keyProbability;
  u16 offered;    // what its offering added to the offered count
};

// What an offering may change besides the counters: the insertion state and
// the list's entries, and the case marks of the symbols the match reads.
struct ListShot {
  u8 count, corrections, completions;
  const SelectionEntry* weakest[3];
  i32 insertsSinceSort;
  u32 buildFlags;
  u8 lowerCaseHint;
  u8 caseLowered[LdbMaxSections];
};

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
  // Passing over (see PassedClass): whether this search may, the cut, and the
  // classes seen since the list last changed.
  bool passOver = false;
  u16 cut = 0;
  int classCount = 0;
  int nextSlot = 0;
  PassedClass classes[PassedClassSlots];
  SelectionEntry shot[ListMaxCapacity];  // the entries before an offering that is watched
};

// Whether the search's words may be passed over: a search without correction,
// no stem in front of its words, no character filter (a host callback), and a
// cut at or past the input so that every cut word keeps its typed part.
bool MayPassOver(const LinguisticContext* ctx, u16 n, u8 mode) {
  const LinguisticInfo* info = ctx->info;
  const ListBuildState& build = info->build;
  return (mode & 3) == 0 && n != 0 && n <= LdbMaxSections && ctx->charFilter == nullptr &&
         info->symbolBuffer != nullptr && build.stemEntry.wordLength == 0 && build.maxWordLength >= n &&
         build.maxWordLength < LdbMaxSections && info->listCapacity <= ListMaxCapacity;
}

void Take(const LinguisticInfo* info, const Offering& o, ListShot* shot) {
  const ListBuildState& build = info->build;
  shot->count = build.listCount;
  shot->corrections = build.correctionCount;
  shot->completions = build.completionCount;
  shot->weakest[0] = build.weakestEntry;
  shot->weakest[1] = build.weakestCorrection;
  shot->weakest[2] = build.weakestCompletion;
  shot->insertsSinceSort = build.insertsSinceSort;
  shot->buildFlags = build.buildFlags;
  const WordSymbInfo* buffer = info->symbolBuffer;
  shot->lowerCaseHint = buffer->lowerCaseHint;
  for (u16 j = 0; j < o.n; ++j) {
    const int index = o.start + j;
    shot->caseLowered[j] = index < buffer->symbolCount && index < SymbMaxSymbols ? buffer->symbols[index].caseLowered : 0;
  }
}

bool SameShot(const ListShot& a, const ListShot& b, u16 n) {
  if (a.count != b.count || a.corrections != b.corrections || a.completions != b.completions ||
      a.insertsSinceSort != b.insertsSinceSort || a.buildFlags != b.buildFlags || a.lowerCaseHint != b.lowerCaseHint)
    return false;
  for (int i = 0; i < 3; ++i)
    if (a.weakest[i] != b.weakest[i]) return false;
  for (u16 j = 0; j < n; ++j)
    if (a.caseLowered[j] != b.caseLowered[j]) return false;
  return true;
}

// Matches the delivered word against the keys and scores it into the list;
// true when it matched, with the ranking it was inserted with.
bool Score(LinguisticContext* ctx, SelectionEntry* entry, const u8* row, u32 number, Offering& o, u32* score,
           u16* wordIndex) {
  LinguisticInfo* info = ctx->info;
  entry->sourceCode = o.source;  // the matcher may have lowered it for the word before
  if (LdbMatchRow(ctx, entry, row, o.start, o.n, o.mode) != StatusOk) return false;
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
  *score = copy.score;
  *wordIndex = copy.wordIndex;
  return true;
}

void Offer(LinguisticContext* ctx, SelectionEntry* entry, const u8* row, u32 number, void* cookie) {
  Offering& o = *static_cast<Offering*>(cookie);
  LinguisticInfo* info = ctx->info;
  u32 score = 0;
  u16 wordIndex = 0;
  // Only a cut word's offering is watched, and only from a sorted index on:
  // the equal-entry search then changes nothing by itself.
  const bool watched = o.passOver && entry->wordLength > o.cut &&
                       info->build.insertsSinceSort == LinearSearchesBeforeSort + 1 &&
                       info->build.listCount <= info->listCapacity;
  if (!watched) {
    const bool matched = Score(ctx, entry, row, number, o, &score, &wordIndex);
    // Anything may have changed: no class holds any more.
    if (matched) o.classCount = 0;
    return;
  }
  ListShot before, after;
  Take(info, o, &before);
  const u8 count = info->build.listCount;
  std::memcpy(static_cast<void*>(o.shot), info->listEntries, count * sizeof(SelectionEntry));
  const u16 offeredBefore = info->build.offeredCount;
  if (!Score(ctx, entry, row, number, o, &score, &wordIndex)) return;
  Take(info, o, &after);
  if (!SameShot(before, after, o.n) || std::memcmp(o.shot, info->listEntries, count * sizeof(SelectionEntry)) != 0) {
    o.classCount = 0;
    return;
  }
  // Nothing but the counters changed: later words of the class are passed over.
  PassedClass* c = nullptr;
  for (int i = 0; i < o.classCount && c == nullptr; ++i)
    if (std::memcmp(o.classes[i].key, row, o.cut) == 0) c = &o.classes[i];
  if (c == nullptr) {
    if (o.classCount < PassedClassSlots) {
      c = &o.classes[o.classCount++];
    } else {
      c = &o.classes[o.nextSlot];
      o.nextSlot = (o.nextSlot + 1) % PassedClassSlots;
    }
  }
  std::memcpy(c->key, row, o.cut);
  c->score = score;
  c->wordIndex = wordIndex;
  c->keyProbability = entry->keyProbability;
  c->offered = static_cast<u16>(info->build.offeredCount - offeredBefore);
}

bool PassOver(LinguisticContext* ctx, const u8* chars, u16 length, u32 number, void* cookie) {
  Offering& o = *static_cast<Offering*>(cookie);
  if (o.classCount == 0 || length <= o.cut) return false;
  const PassedClass* c = nullptr;
  for (int i = 0; i < o.classCount && c == nullptr; ++i)
    if (o.classes[i].key[0] == chars[0] && std::memcmp(o.classes[i].key, chars, o.cut) == 0) c = &o.classes[i];
  if (c == nullptr) return false;
  // The word's place in the run and its ranking, as its offering would give them.
  const u16 f = static_cast<u16>(FrequencyTop / (static_cast<std::uint64_t>(number) + 1));
  const u16 run = f == o.last ? static_cast<u16>(o.run + 1) : 0;
  const u32 score = static_cast<u32>(c->keyProbability) * (f == 0 ? 1 : f);
  if (score > c->score || (score == c->score && run < c->wordIndex)) return false;
  o.last = f;
  o.run = run;
  ctx->info->build.offeredCount = static_cast<u16>(ctx->info->build.offeredCount + c->offered);
  return true;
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
  Offering offering;  // its tables are filled as classes are seen
  offering.start = start;
  offering.n = n;
  offering.pass = pass;
  offering.mode = mode;
  offering.source = SourceForPass(pass);
  offering.lowerCase = lowerCase;
  LdbPrepareCandidateSearch(ctx, start, n, mode);
  if (const LdbIndex* index = LdbCurrentIndex(ctx)) {
    offering.passOver = LdbIndexPassesOver(index) && MayPassOver(ctx, n, mode);
    offering.cut = info->build.maxWordLength;
    LdbIndexSearch(ctx, index, &entry, &Offer, offering.passOver ? &PassOver : nullptr, &offering);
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
