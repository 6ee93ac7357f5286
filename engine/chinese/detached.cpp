// The analyses and builders that arrive with later code. Until then each keeps the
// behaviour it has with nothing attached: an analysis adds no interpretation, a
// builder adds no candidate.
#include "chinese/chinese.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnsegments.h"

namespace qwo {

EngineStatus StrokeAnalyse(ChineseContext*) { return StatusNoMatch; }
EngineStatus CangjieAnalyse(ChineseContext*) { return StatusNoMatch; }
EngineStatus QuickAnalyse(ChineseContext*) { return StatusNoMatch; }
void SyllMatcherRefresh(ChineseContext*) {}
void StrokeInputFromEntry(ChineseContext*, const SpellingEntry*) {}

namespace {
EngineStatus NothingFound(ChineseContext* ctx) {
  ctx->candidateList.committed = ctx->candidateList.count;
  return StatusOk;
}
}  // namespace

EngineStatus BuildStrokeCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildCodeCandidates(ChineseContext* ctx) { return NothingFound(ctx); }
EngineStatus BuildMatcherCandidates(ChineseContext* ctx) { return NothingFound(ctx); }

// Stroke, Cangjie and Quick builders add no candidate yet, so none can be chosen.
EngineStatus ChnPushStrokeSegment(ChineseContext*, u16) { return StatusBadLength; }
EngineStatus ChnSelectCodeCandidate(ChineseContext*, u16) { return StatusBadLength; }

}  // namespace qwo
