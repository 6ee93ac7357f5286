// The words of an attached alphabetic context as interpretations of the input: the
// spelling types 8-10 stand for its selection list in lower case, with the first
// letter upper case and all upper case. The list is rebuilt and re-cased here, its
// entries become candidates, and the word chosen among them is accepted into the
// alphabetic engine as the user's choice.
#include "candidates/listbuild.h"
#include "chinese/chinese.h"
#include "chinese/chnspelling.h"

namespace qwo {
namespace {

constexpr u16 AlphaFirstFlag = 4095;  // the list order survives in the flag words below it

bool IsAlphaType(u8 type) { return type >= SpellTypeAlphaLower && type <= SpellTypeAlphaUpper; }

// The list's case shift for a spelling type: 3 (as typed) for every other type.
i32 ShiftOfType(u8 type) { return IsAlphaType(type) ? static_cast<i32>(type - SpellTypeAlphaLower) : 3; }

u8 SelectedType(const ChineseContext* ctx) {
  SpellingEntry e;
  if (SpellListCopyEntry(&ctx->spellingList, &e, ctx->spellingList.selected) != StatusOk) return 0;
  return e.type;
}

// A list word as a candidate: at most a phrase's characters.
u8 CandidateWord(const SelectionEntry* e, u16* out) {
  const u16 n = e->wordLength < ChnPhraseMax ? e->wordLength : static_cast<u16>(ChnPhraseMax);
  for (u16 k = 0; k < n; ++k) out[k] = e->word[k];
  return static_cast<u8>(n);
}

void AddTypedWord(ChineseContext* ctx, CandidateList* list) {
  WordRecord typed{};
  if (SymbBufGetExactWord(ctx->symbolBuffer, &typed, nullptr, 0) != StatusOk) return;
  const u16 n = typed.length < ChnPhraseMax ? typed.length : static_cast<u16>(ChnPhraseMax);
  if (n != 0) CandListAdd(ctx, list, typed.chars, static_cast<u8>(n), CandCodesCharacters, 0, 1, 0, 0);
}

}  // namespace

EngineStatus AlphaShiftForType(ChineseContext* ctx, u8 type) {
  // The default entry is followed to where its word stands afterwards; without one
  // the list is re-cased all the same.
  const bool hasDefault = ctx->alphaDefaultIndex != NoListPosition;
  u8 index = hasDefault ? ctx->alphaDefaultIndex : 0;
  u8 count = 0;
  const EngineStatus s = ListCycleShift(ctx->lingContext, ShiftOfType(type), &count, &index);
  if (s == StatusOk && hasDefault) ctx->alphaDefaultIndex = index;
  return s;
}

EngineStatus AlphaListRebuild(ChineseContext* ctx, u8 recase) {
  u8 count = 0, defaultIndex = NoListPosition;
  const EngineStatus s = ListBuild(ctx->lingContext, &count, &defaultIndex);
  ctx->alphaDefaultIndex = s == StatusOk ? defaultIndex : NoListPosition;
  if (s != StatusOk || !recase) return s;
  const u8 type = SelectedType(ctx);
  if (IsAlphaType(type)) AlphaShiftForType(ctx, type);
  return s;
}

EngineStatus BuildAlphabeticCandidates(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  LinguisticContext* lc = ctx->lingContext;
  SelectionEntry* e = nullptr;
  EngineStatus s = ListGetEntry(lc, &e, 0);
  if (s == StatusSymbolBufferLocked || s == StatusBadLength) {
    s = AlphaListRebuild(ctx, 1);
    if (s == StatusOk) CandListSetStale(list);
  }
  if (s == StatusOk) {
    const bool fresh = list->stale || list->count == 0;
    u16 index = fresh ? ctx->alphaDefaultIndex : list->count;
    u16 flag = fresh ? AlphaFirstFlag : static_cast<u16>((list->ceiling & 0x0FFF) - 1);
    for (; index < NoListPosition && ListGetEntry(lc, &e, static_cast<u8>(index)) == StatusOk; ++index, --flag) {
      u16 word[ChnPhraseMax];
      const u8 n = CandidateWord(e, word);
      list->committed = list->count;
      if (n != 0) CandListAdd(ctx, list, word, n, CandCodesCharacters, flag, 1, 0, 0);
    }
  }
  // The typed letters stand in for an alphabetic list that offers nothing.
  if (list->stale || list->count == 0) AddTypedWord(ctx, list);
  list->committed = list->count;
  return StatusOk;
}

EngineStatus AcceptAlphabeticCandidate(ChineseContext* ctx, u16 i) {
  const CandidateList& list = ctx->candidateList;
  LinguisticContext* lc = ctx->lingContext;
  if (list.stale || i >= list.count) return StatusOk;
  ChnPhrase chosen{};
  CandListGet(&list, &chosen, static_cast<u16>(i + 1));
  ListNoteText(lc, chosen.chars, chosen.count);
  SelectionEntry* e = nullptr;
  EngineStatus s = ListGetEntry(lc, &e, 0);
  if (s == StatusSymbolBufferLocked) s = AlphaListRebuild(ctx, 1);
  if (s != StatusOk) return StatusOk;
  for (u16 k = 0; k < NoListPosition && ListGetEntry(lc, &e, static_cast<u8>(k)) == StatusOk; ++k) {
    if (e->wordLength != chosen.count) continue;
    bool same = true;
    for (u8 j = 0; j < chosen.count && same; ++j) same = e->word[j] == chosen.chars[j];
    if (same) {
      ListAcceptEntry(lc, static_cast<u8>(k));
      break;
    }
  }
  return StatusOk;
}

}  // namespace qwo
