// Two other ways of filling the list: the candidates for the whole current input in
// one pass for one language (how a word of a host text is judged), and the host's
// case steps over the whole list, remembered for the next symbol edit.
#include "candidates/ldbsearch.h"
#include "candidates/listbuild.h"
#include "candidates/listinsert.h"
#include "core/charprops.h"
#include "core/memory.h"
#include "stores/supplementary.h"

namespace qwo {
namespace {

// A buffer counts as usable only once its signature has been set; null is tested first, so callers
// may pass the pointer unchecked.
bool BufferUsable(const WordSymbInfo* b) { return b != nullptr && b->initSignature == InitSignature; }

u16 SlotLanguage(const LinguisticInfo* info, u8 slot) {
  return slot == 2 ? info->secondaryLanguage : info->primaryLanguage;
}

// Case mode 4 steps through 0 -> 1 -> 2 -> 3 -> 0; any other value stays.
u32 NextCaseMode(u32 c) { return c <= CaseModeAllUpper ? c + 1 : c == CaseModeNone ? CaseModeAllLower : c; }

// Each unit is set to upper or lower case, none is left as it was. Modes other than
// CaseModeAllUpper and CaseModeFirstUpper therefore give all lower case.
void SetUnitsCase(u16* units, u16 n, i32 mode, u16 language) {
  for (u16 i = 0; i < n; ++i) {
    const bool upper = mode == static_cast<i32>(CaseModeAllUpper) || (mode == static_cast<i32>(CaseModeFirstUpper) && i == 0);
    units[i] = upper ? CharToUpper(units[i], language) : CharToLower(units[i], language);
  }
}

u16 Capped(u16 n) { return n > EntryMaxLength ? EntryMaxLength : n; }

// Turns the exact typed characters into an entry marked SourceKept, with score and probability at
// 0xFFFF. That mark and ListFindKeptAndBest let the builder deal with it again once the sources
// have added their words.
void InsertTypedWord(LinguisticContext* ctx, u16 language) {
  LinguisticInfo* info = ctx->info;
  WordRecord word;
  ZeroBytes(&word, sizeof(word));
  SymbBufGetExactWord(info->symbolBuffer, &word, ctx->charFilter, ctx->charFilterValue);
  SelectionEntry typed;
  ListEntryFromWord(&word, &typed);
  typed.sourceCode = SourceKept;
  typed.score = 0xFFFF;
  typed.keyProbability = 0xFFFF;
  typed.frequency = 1;
  typed.wholeWord = 1;
  typed.languageSlot = LingHasSecondary(info) && language == info->secondaryLanguage ? 2 : 1;
  ListInsertCandidate(ctx, &typed, 0, 0);
}

// Compares units only; the caller must have made sure that both words have the same length. With n
// = 0 the result is true.
bool SameUnits(const u16* a, const u16* b, u16 n) {
  for (u16 i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

// --- The list for one word ---------------------------------------------------------

EngineStatus ListBuildForWordCore(LinguisticContext* ctx, u16 language, u8* count) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  const u16 n = info->symbolBuffer->symbolCount;
  *count = 0;
  // Counters left from an earlier build must not reach this one, so they are cleared before the
  // first insert.
  build.sawLdbWord = 0;
  build.insertsSinceSort = 0;
  build.offeredCount = 0;
  ListReset(ctx);
  build.listPosition = static_cast<u8>(n);
  // Only the two lowest bits of correctionMode matter: 2 switches correction on, 4 doesn't.
  build.correctionActive = (info->correctionMode & 3) != 0 ? 1 : 0;

  // The word as typed, kept whatever the sources offer; no symbols give no entry
  // (an empty word would stand in the list as a candidate).
  build.stemMode = 0;
  // With stemMode 0 and the limit at the symbol count, longer words are not wanted here: the word
  // is judged as it stands, without completions.
  build.maxWordLength = n;
  if (n > 0) InsertTypedWord(ctx, language);

  constexpr u8 SourceOption = 1;
  u8 offered = 0;
  ListAddSupplementaryCandidates(ctx, 0, n, &offered, 0, SupplementaryWords, SourceOption);
  ListAddLdbCandidates(ctx, language, 0, n, &offered, 0, SourceOption);
  if (LingHasSecondary(info)) {
    // The requested language has been searched already, so this is the other one of the pair. A
    // language that is neither of the two gets the primary one added.
    const u16 other = language == info->primaryLanguage ? info->secondaryLanguage : info->primaryLanguage;
    ListAddLdbCandidates(ctx, other, 0, n, &offered, 0, SourceOption);
  }
  ListAddSupplementaryCandidates(ctx, 0, n, &offered, 0, SupplementaryPairs, SourceOption);
  // An empty list is no error here; ListBuildForWord turns the count of 0 into
  // StatusNoMoreEntries.
  if (build.listCount == 0) return StatusOk;

  // The kept typed word and the best direct match, over the array (not list order).
  SelectionEntry* K = nullptr;
  SelectionEntry* B = nullptr;
  bool someNotDirect = false;
  ListFindKeptAndBest(ctx, &K, &B, &someNotDirect);
  if (K != nullptr) {
    // The code is rebuilt from the masked source and the kept mark, which drops other flags. The
    // mark for the best match is therefore added after this step.
    const u8 source = K->sourceCode & SourceCodeMask;
    if (source >= 1 && source <= 19) K->sourceCode = static_cast<u8>(source | SourceKept);
  }
  if (B != nullptr && someNotDirect) B->sourceCode = static_cast<u8>(B->sourceCode | SourceBest);
  for (int i = 0; i < build.listCount; ++i) {
    SelectionEntry* e = &info->listEntries[i];
    // Replaces the whole code, including a mark set just above, so this has to come after the
    // marking.
    if (e->rankClass <= 2) e->sourceCode = SourcePartial;
  }
  ListSortByRank(info, 0, build.listCount - 1);
  build.insertsSinceSort = 0;
  info->listDefaultIndex = 0;
  *count = build.listCount;
  return StatusOk;
}

EngineStatus ListBuildForWord(LinguisticContext* ctx, u16 language, u8* count, u8* defaultIndex) {
  if (ctx == nullptr || ctx->info == nullptr || count == nullptr || defaultIndex == nullptr ||
      !BufferUsable(ctx->info->symbolBuffer)) {
    return StatusBadParameter;
  }
  LinguisticInfo* info = ctx->info;
  const u16 n = info->symbolBuffer->symbolCount;
  // Checked before anything is changed, so a word that is too long leaves the existing list in
  // place.
  if (n > SymbMaxSymbols) return StatusNotDone;
  info->listOutdated = 0;
  const EngineStatus status = ListBuildForWordCore(ctx, language, count);
  // Remembers the length this list belongs to; the stem and ring code compares the next input with
  // it.
  info->build.builtPosition = static_cast<u8>(n);
  *defaultIndex = info->listDefaultIndex;
  return *count == 0 ? StatusNoMoreEntries : status;
}

// --- Case steps over the whole list ------------------------------------------------

int ListEntrySetCase(LinguisticContext* ctx, i32 mode, SelectionEntry* e) {
  // Changes word and substitution alike, in the language of the entry's slot. The character filter
  // runs afterwards because it has to judge the new characters. An entry it rejects gets length 0,
  // which marks it for ListRemoveDuplicates.
  const u16 language = SlotLanguage(ctx->info, e->languageSlot);
  SetUnitsCase(e->word, Capped(e->wordLength), mode, language);
  SetUnitsCase(e->substitution, Capped(e->substitutionLength), mode, language);
  const int filtered = ListEntryFilterChars(ctx, e);
  if (filtered == StatusKeyEmpty || filtered == StatusNotDone) e->wordLength = 0;
  return filtered;
}

void ListRemoveDuplicates(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  while (build.listCount > 0 && ListEntryAt(info, 0)->wordLength == 0) ListRemoveEntry(ctx, 0);
  // The first of several equal words survives, so the list order is kept. After a step to upper
  // case, "Hello" and "hello" are both "HELLO" and the later one goes. Empty entries go in the
  // same pass.
  for (int i = 0; i + 1 < build.listCount; ++i) {
    SelectionEntry* a = ListEntryAt(info, i);
    const u16 length = Capped(a->wordLength);
    int j = i + 1;
    while (j < build.listCount) {
      const SelectionEntry* q = ListEntryAt(info, j);
      const bool same = q->wordLength == a->wordLength && SameUnits(q->word, a->word, length);
      if (q->wordLength != 0 && !same) {
        ++j;
        continue;
      }
      // The survivor keeps a substitution only the removed twin had.
      if (a->substitutionLength == 0 && q->substitutionLength != 0) {
        a->substitutionLength = Capped(q->substitutionLength);
        CopyUnits16(a->substitution, q->substitution, a->substitutionLength);
      }
      // j stays where it is, as the next entry moves up into the freed place.
      ListRemoveEntry(ctx, static_cast<u8>(j));
    }
  }
}

// Sums up all words and substitutions in list order, each unit as h * 65599 + unit modulo 2^32.
// "Ab" gives 65 * 65599 + 98 = 4264033. ListCycleShift uses it to see whether a case step changed
// anything.
u32 ListFingerprint(LinguisticContext* ctx) {
  u32 h = 0;
  for (int i = 0; i < ctx->info->build.listCount; ++i) {
    SelectionEntry* e = nullptr;
    if (ListGetEntry(ctx, &e, static_cast<u8>(i)) != StatusOk || e == nullptr) continue;
    for (u16 k = 0; k < Capped(e->wordLength); ++k) h = h * 65599u + e->word[k];
    for (u16 k = 0; k < Capped(e->substitutionLength); ++k) h = h * 65599u + e->substitution[k];
  }
  return h;
}

EngineStatus ListApplyCaseMode(LinguisticContext* ctx, i32 mode, u8* count, u8* index) {
  LinguisticInfo* info = ctx->info;
  SelectionEntry* selected = nullptr;
  EngineStatus status = ListGetEntry(ctx, &selected, *index);
  if (status != StatusOk) return status;
  // A copy and not the pointer, because the steps below rewrite or rebuild the entries it points
  // to.
  const SelectionEntry copy = *selected;

  if (mode == static_cast<i32>(CaseModeNone)) {
    // The changed entries no longer know their own case, so CaseModeNone builds the list again.
    status = ListBuildAtPosition(ctx, count);
    if (status != StatusOk) return status;
  } else {
    for (int i = 0; i < info->build.listCount; ++i) {
      SelectionEntry* e = nullptr;
      status = ListGetEntry(ctx, &e, static_cast<u8>(i));
      if (status != StatusOk) return status;
      ListEntrySetCase(ctx, mode, e);
    }
    ListRemoveDuplicates(ctx);
    *count = info->build.listCount;
  }

  const u8 listCount = info->build.listCount;
  // Removing twins may have shortened the list: index 4 in a list of now 3 becomes 2. This stands
  // if the selected word isn't found below.
  if (*index >= listCount) *index = listCount == 0 ? NoListPosition : static_cast<u8>(listCount - 1);
  // Where the selected word stands now, compared without case.
  const u16 copyLanguage = SlotLanguage(info, copy.languageSlot);
  const u16 length = Capped(copy.wordLength);
  for (u8 p = 0; p < listCount; ++p) {
    const SelectionEntry* e = ListEntryAt(info, p);
    if (e->wordLength != copy.wordLength) continue;
    const u16 language = SlotLanguage(info, e->languageSlot);
    bool same = true;
    for (u16 k = 0; k < length && same; ++k) {
      same = CharToLower(e->word[k], language) == CharToLower(copy.word[k], copyLanguage);
    }
    if (same) {
      *index = p;
      break;
    }
  }
  // Stored only after success, so a failed step leaves the mode as it was. ListCycleShift
  // continues from this value.
  info->symbolBuffer->pendingCaseMode = static_cast<u32>(mode);
  return StatusOk;
}

EngineStatus ListCycleShift(LinguisticContext* ctx, i32 mode, u8* count, u8* index) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  LinguisticInfo* info = ctx->info;
  WordSymbInfo* buffer = info->symbolBuffer;
  if (!BufferUsable(buffer)) return StatusBadParameter;
  buffer->lowerCaseHint = 0;
  buffer->autoCapState = 0;
  if (count == nullptr || index == nullptr) return StatusBadParameter;
  if (info->listOutdated != 0 || info->build.listCount == 0) return StatusSymbolBufferLocked;
  if (mode >= 5) return StatusOutOfRange;
  // Modes other than 4 name the wanted case directly; 4 asks for the next one.
  if (mode != 4) return ListApplyCaseMode(ctx, mode, count, index);

  const u32 before = ListFingerprint(ctx);
  u32 c = buffer->pendingCaseMode;
  // Steps that show no difference are skipped: in a list already in lower case, going from
  // CaseModeNone to lower case changes nothing, so the loop moves on to the next mode. Four steps
  // make a full round, which ends the loop for words without case, such as digits.
  for (int step = 0; step < 4; ++step) {
    c = NextCaseMode(c);
    const EngineStatus status = ListApplyCaseMode(ctx, static_cast<i32>(c), count, index);
    if (status != StatusOk) return status;
    if (ListFingerprint(ctx) != before) break;
  }
  return StatusOk;
}

EngineStatus LingGetCaseMode(LinguisticContext* ctx, i32* mode) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (mode == nullptr) return StatusBadParameter;
  const LinguisticInfo* info = ctx->info;
  if (!BufferUsable(info->symbolBuffer)) return StatusBadParameter;
  *mode = static_cast<i32>(info->symbolBuffer->pendingCaseMode);
  // The mode has been written even when the status reports an outdated or empty list.
  return info->listOutdated != 0 || info->build.listCount == 0 ? StatusSymbolBufferLocked : StatusOk;
}

}  // namespace qwo
