// The analyses, builders and the user phrase database arrive with later code. Until
// then each keeps the behaviour it has with nothing attached: an analysis adds no
// interpretation, a builder adds no candidate, no user phrase block is attached.
#include "chinese/chinese.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnsegments.h"

namespace qwo {

EngineStatus StrokeAnalyse(ChineseContext*) { return StatusNoMatch; }
EngineStatus CangjieAnalyse(ChineseContext*) { return StatusNoMatch; }
EngineStatus QuickAnalyse(ChineseContext*) { return StatusNoMatch; }
// No user phrase block: no user phrase weighs a spelling.
void CudbScoreSpellings(ChineseContext*) {}
void SyllMatcherRefresh(ChineseContext*) {}
void StrokeInputFromEntry(ChineseContext*, const SpellingEntry*) {}

namespace {
EngineStatus NothingFound(ChineseContext* ctx) {
  ctx->candidateList.committed = ctx->candidateList.count;
  return StatusOk;
}
}  // namespace

EngineStatus BuildStrokeCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildAlphabeticCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildCodeCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildMatcherCandidates(ChineseContext* ctx) { return NothingFound(ctx); }

// Stroke, Cangjie and Quick builders add no candidate yet, so none can be chosen.
EngineStatus ChnPushStrokeSegment(ChineseContext*, u16) { return StatusBadLength; }
EngineStatus ChnSelectCodeCandidate(ChineseContext*, u16) { return StatusBadLength; }

// The alphabetic list cannot be re-cased yet: no alphabetic entry is offered.
EngineStatus AlphaListRebuild(ChineseContext*, u8) { return StatusNoMoreEntries; }
void AlphaListRecase(ChineseContext*, u8) {}
EngineStatus AcceptAlphabeticCandidate(ChineseContext*, u16) { return StatusOk; }

// No block can be attached yet, so there is no tag to disagree with, nothing is
// learned and nothing is found.
EngineStatus CudbTagCheck(ChineseContext*) { return StatusOk; }
u32 CudbChangeCounter(const ChineseContext*) { return 0; }
void CudbAddPhrase(ChineseContext*, const ChnPhrase*, u8, u16, u8) {}
void CudbSearch(ChineseContext*, u8, const u16*, u8, u8* exists, u8, u8, u8*, const u8*, u8, CandidateList*) {
  if (exists != nullptr) *exists = 0;
}

}  // namespace qwo
