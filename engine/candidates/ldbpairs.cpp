#include "candidates/ldbpairs.h"

#include "candidates/ldb.h"
#include "core/memory.h"

namespace qwo {

void LdbReadPairBlock(LinguisticContext* ctx) {
  LdbState& ldb = ctx->info->ldb;
  ZeroBytes(&ldb.pairs, sizeof ldb.pairs);
  if (!ldb.ldbTablesValid) return;
  u32 count = LdbReadU8(ctx, LdbOffBlockCount);
  if (LdbReadU8(ctx, LdbOffDbType) <= LdbDbType) count >>= 2;
  u32 offset = ldb.tables.ldbSectionOffset[ldb.tables.ldbSectionCount];
  for (u32 k = 0; k < count; ++k) {
    if (LdbReadU8(ctx, offset) == LdbPairBlockKind) {
      LdbPairInfo& p = ldb.pairs;
      p.ldbPairPresent = 1;
      p.ldbPairByte4 = LdbReadU8(ctx, offset + 4);
      p.ldbPairLanguage = LdbReadU8(ctx, offset + 5);
      p.ldbPairStart = LdbReadU24(ctx, offset + 6);
      p.ldbPairEnd = LdbReadU24(ctx, offset + 9);
      p.ldbPairCount = LdbReadU16(ctx, offset + 12);
      return;
    }
    offset += LdbReadU24(ctx, offset + 1);
  }
}

void AsdbSyncLdbPairs(LinguisticContext* ctx, u16 language, u8 force) {
  LinguisticInfo* info = ctx->info;
  ZeroBytes(&info->ldb.pairs, sizeof info->ldb.pairs);
  info->asdbCursor = 0;
  info->asdbCursorPart = 0;
  if ((language & 0xFF) == 0 || ctx->ldbReadySignature != InitSignature) return;
  LdbReadPairBlock(ctx);
  // The store's language entry (claim, refresh, user pairs that switch built-in
  // ones off) is brought up to date here by the auto-substitution store's code;
  // without a registered store there is nothing to update.
  (void)force;
}

}  // namespace qwo
