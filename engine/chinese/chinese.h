// The Chinese module's entry points: lifecycle, modes and options, the version
// text, building the interpretations of the input and reading their candidates.
// Every entry point takes the host-allocated ChineseContext first.
#pragma once

#include "chinese/chnchars.h"
#include "chinese/chnspelling.h"
#include "chinese/context.h"

namespace qwo {

// --- Entry points ------------------------------------------------------------------------------
EngineStatus ChnInit(ChineseContext* ctx, WordSymbInfo* buffer, u32 userValue);
EngineStatus ChnAttachLinguisticContext(ChineseContext* ctx, LinguisticContext* lc);
EngineStatus ChnAttachDb(ChineseContext* ctx, u16 id, ChnDbReadCallback callback);
// Writes 32 UTF-16 units without a terminator; needs a capacity of 70.
EngineStatus ChnGetDbVersionText(ChineseContext* ctx, u16* text, u16 capacity, u16* length);
EngineStatus ChnSetInputMode(ChineseContext* ctx, u32 mode);
EngineStatus ChnSetOption(ChineseContext* ctx, u32 value);
EngineStatus ChnClearOption(ChineseContext* ctx, u32 value);
EngineStatus ChnSetFlag1(ChineseContext* ctx);
EngineStatus ChnClearFlag1(ChineseContext* ctx);
u32 ChnQueryState(ChineseContext* ctx);
EngineStatus ChnClearContext(ChineseContext* ctx);
EngineStatus ChnBuildCandidates(ChineseContext* ctx, u32* count);
EngineStatus ChnGetCandidate(ChineseContext* ctx, u16 i, ChnPhrase* out);
EngineStatus ChnGetSelectedSpellingIndex(ChineseContext* ctx, u8* out);

// --- Used across the module ---------------------------------------------------------------------
// Null context or reader not initialised, then the current block not loaded: 2.
EngineStatus ChnCommonChecks(const ChineseContext* ctx);
// 34 when the lists are out of date.
EngineStatus ChnFreshness(const ChineseContext* ctx);
void ChnResetState(ChineseContext* ctx);
u32 ChnUnchangedPrefix(const ChineseContext* ctx, const WordSymbInfo* buffer);
bool ChnInputNeedsRebuild(const ChineseContext* ctx, const WordSymbInfo* buffer);
void ChnClearChangeMarks(ChineseContext* ctx);
EngineStatus ChnAddSpecialChars(ChineseContext* ctx);
bool ChnInCodeSpace(const ChineseContext* ctx);  // stroke, Cangjie or Quick mode

void SegStackClear(SegmentStack* stack);
u8 SegStackConsumed(const SegmentStack* stack);
void ContextClear(ChineseContext* ctx);
EngineStatus PhoneticTablesLoad(ChineseContext* ctx);
void BopoKeyTableBuild(ChineseContext* ctx);
EngineStatus SyllMatcherInit(SyllableMatcher* matcher, ChineseContext* ctx);
EngineStatus SyllMatcherLoad(SyllableMatcher* matcher);
void SyllMatcherReset(SyllableMatcher* matcher);
void SyllAltClear(SyllableMatcher* matcher);
void StrokeCursorReset(ChineseContext* ctx);
EngineStatus CudbTagCheck(ChineseContext* ctx);
u32 CudbChangeCounter(const ChineseContext* ctx);

// --- Analyses and builders that arrive with later code; until then they find nothing ---------
EngineStatus StrokeAnalyse(ChineseContext* ctx);
EngineStatus CangjieAnalyse(ChineseContext* ctx);
EngineStatus QuickAnalyse(ChineseContext* ctx);
void SyllMatcherRefresh(ChineseContext* ctx);
bool ChnIsAlternativePinned(const ChineseContext* ctx);
void UseEntryAsInput(ChineseContext* ctx, const SpellingEntry* e);
void StrokeInputFromEntry(ChineseContext* ctx, const SpellingEntry* e);
EngineStatus BuildPhoneticCandidates(ChineseContext* ctx);
EngineStatus BuildStrokeCandidates(ChineseContext* ctx);
EngineStatus BuildLiteralCandidate(ChineseContext* ctx);
EngineStatus BuildAlphabeticCandidates(ChineseContext* ctx);
EngineStatus BuildCodeCandidates(ChineseContext* ctx);
EngineStatus BuildMatcherCandidates(ChineseContext* ctx);
// The phrase searches over the match path: user phrases, then phrases that continue
// the context, then the database's; with `found` only whether one exists.
void PhraseSearchAll(ChineseContext* ctx, u8 initials, const u8* toneFilter, u8* found);
// Context phrase k's offset in contextCodes, with the number of codes of them all.
u8 ContextFrom(const ChineseContext* ctx, u8 k, u8* total);
u8 ContextPhraseCount(const ChineseContext* ctx);
// This pass left the page open: it added nothing, or stopped inside a page.
bool PageLeftOpen(const CandidateList* list);
// Opens the partly filled page so that single characters follow what it holds.
void OpenPageForSingles(CandidateList* list);
void AddSpellingCandidates(ChineseContext* ctx, SpellingEntry* e, CandidateList* list, u8 mode);
// With a complete whole-input result: one candidate of each part's best phrase.
void AddComposedCandidate(ChineseContext* ctx, SpellingEntry* e);
void SpellEntryFirstSyllable(SpellingEntry* e);
void SpellEntryMakeInitials(SpellingEntry* out, const u8* codes, u8 n);

}  // namespace qwo
