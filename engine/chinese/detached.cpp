// The analyses, builders and the user phrase database arrive with later code. Until
// then each keeps the behaviour it has with nothing attached: an analysis adds no
// interpretation, a builder adds no candidate, no user phrase block is attached.
#include "chinese/chinese.h"
#include "chinese/chnpinyin.h"

namespace qwo {

EngineStatus StrokeAnalyse(ChineseContext*) { return StatusNoMatch; }
EngineStatus CangjieAnalyse(ChineseContext*) { return StatusNoMatch; }
EngineStatus QuickAnalyse(ChineseContext*) { return StatusNoMatch; }
void SpellListAddExtras(ChineseContext*) {}
// Explicit letters: their syllable cuts come with the spelling selection.
void SpellListAddDelimited(ChineseContext*, const u8*, u8) {}
// No user phrase block: no user phrase weighs a spelling.
void CudbScoreSpellings(ChineseContext*) {}
void SyllMatcherRefresh(ChineseContext*) {}
// The first entry, as the list is ordered, until the selection rules arrive.
void SpellListSelectDefault(ChineseContext* ctx) {
  SpellingList& list = ctx->spellingList;
  list.selected = !list.stale && list.count != 0 ? 0 : SpellNoneSelected;
}
bool ChnIsAlternativePinned(const ChineseContext*) { return false; }
void UseEntryAsInput(ChineseContext*, const SpellingEntry*) {}
void StrokeInputFromEntry(ChineseContext*, const SpellingEntry*) {}

namespace {
EngineStatus NothingFound(ChineseContext* ctx) {
  ctx->candidateList.committed = ctx->candidateList.count;
  return StatusOk;
}
}  // namespace

EngineStatus BuildPhoneticCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildStrokeCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildLiteralCandidate(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildAlphabeticCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildCodeCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildMatcherCandidates(ChineseContext* ctx) { return NothingFound(ctx); }

// No block can be attached yet, so there is no tag to disagree with.
EngineStatus CudbTagCheck(ChineseContext*) { return StatusOk; }
u32 CudbChangeCounter(const ChineseContext*) { return 0; }

}  // namespace qwo
