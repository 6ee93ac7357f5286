// The analyses and builders that arrive with later code. Until then each keeps the
// behaviour it has with nothing attached: an analysis adds no interpretation, a
// builder adds no candidate.
#include "chinese/chinese.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnsegments.h"

namespace qwo {

void SyllMatcherRefresh(ChineseContext*) {}

namespace {
EngineStatus NothingFound(ChineseContext* ctx) {
  ctx->candidateList.committed = ctx->candidateList.count;
  return StatusOk;
}
}  // namespace

EngineStatus BuildMatcherCandidates(ChineseContext* ctx) { return NothingFound(ctx); }

}  // namespace qwo
