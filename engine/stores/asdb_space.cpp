// Auto-substitution store space: finding room for a pair and compaction, which
// slides records forward so free space after a position gathers at it.
#include "stores/asdb.h"
#include "stores/asdb_ring.h"

namespace qwo {

u32 AsdbFindRoom(LinguisticContext* ctx, u16 l1, u16 l2) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return AsdbNoPosition;
  const u32 need = 2u * l1 + 2u * l2 + 4;
  if (ring.Header(AsdbFreeBytesAt) < need) return AsdbNoPosition;
  u32 fits = AsdbNoPosition, first = AsdbNoPosition;
  ring.WalkRegion(l1, false, [&](u32 p, u32 size) {
    if (ring.Kind(p) != AsdbKindFree) return true;
    if (first == AsdbNoPosition) first = p;
    if (size >= need) {
      fits = p;
      return false;
    }
    return true;
  });
  const u8 region = AsdbRegionOfLength(l1);
  u32 p = fits != AsdbNoPosition ? fits : first;
  if (p == AsdbNoPosition) p = ring.RegionStart((region + 1) % AsdbRegionCount);
  if (AsdbMakeRoom(ctx, p, static_cast<u16>(need), region) < need) return AsdbNoPosition;
  return p;
}

u16 AsdbMakeRoom(LinguisticContext* ctx, u32 position, u16 need, u8 region) {
  u16 before = 0;
  for (;;) {
    const u16 gathered = AsdbCompact(ctx, position, need, region);
    if (gathered >= need) return gathered;
    if (gathered <= before) return 0;
    before = gathered;
  }
}

u16 AsdbCompact(LinguisticContext* ctx, u32 position, u16 need, u8 region) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return 0;
  struct Run {
    u32 start;
    u32 length;
  };
  constexpr int MaxRuns = 6;
  u16 checksum = ring.Checksum();
  bool moved[AsdbRegionCount] = {};
  u32 shift[AsdbRegionCount] = {};
  int q = (region + 1) % AsdbRegionCount;
  u32 boundary = ring.RegionStart(q);
  u32 cursor = position;
  u32 remaining = need;
  u32 gathered = 0;
  Run runs[MaxRuns];
  int runCount = 0;
  bool runOpen = false;
  u32 runStart = 0;
  i32 budget = static_cast<i32>(ring.Area());  // one turn of the ring at most
  bool haveEnd = false;
  u32 end = 0;
  while (budget > 0) {
    const u8 kind = ring.Kind(cursor);
    const u32 size = ring.RecordSize(cursor);
    if (size == 0) break;
    budget -= static_cast<i32>(size);
    const bool atBoundary = cursor == boundary;
    if (atBoundary) {
      // The filler moves forward by what is still to be gathered when it is met.
      moved[q] = true;
      shift[q] = remaining;
      q = (q + 1) % AsdbRegionCount;
      boundary = ring.RegionStart(q);
    }
    if (kind == AsdbKindPair || atBoundary) {
      if (!runOpen) {
        if (runCount == MaxRuns) {
          end = cursor;
          haveEnd = true;
          break;
        }
        runOpen = true;
        runStart = cursor;
      }
    } else {
      if (runOpen) {
        runs[runCount++] = {runStart, ring.Distance(runStart, cursor)};
        runOpen = false;
      }
      checksum = static_cast<u16>(checksum - ring.At(cursor));
      if (kind == AsdbKindFree) checksum = static_cast<u16>(checksum - ring.At(ring.Advance(cursor, 1)));
      gathered += size;
      haveEnd = true;
      if (size >= remaining) {
        end = ring.Advance(cursor, remaining);
        break;
      }
      end = ring.Advance(cursor, size);
      remaining = need - gathered;
    }
    cursor = ring.Advance(cursor, size);
  }
  if (!haveEnd) return 0;
  if (runCount > 0) ctx->info->asdbCursor = 0;
  // The runs go back to back so that the last one ends at `end`.
  u32 destination = end;
  for (int k = runCount; k-- > 0;) {
    destination = ring.Retreat(destination, runs[k].length);
    AsdbMoveRun(ctx, destination, runs[k].start, runs[k].length);
  }
  const u32 block = gathered < need ? gathered : need;
  checksum = AsdbWriteRecord(ctx, position, block == 1 ? AsdbKindFiller : AsdbKindFree, static_cast<u16>(block), 0,
                             checksum);
  if (gathered > need) {
    const u32 leftover = gathered - need;
    checksum = AsdbWriteRecord(ctx, end, leftover == 1 ? AsdbKindFiller : AsdbKindFree, static_cast<u16>(leftover),
                               0, checksum);
  }
  const u32 deficit = gathered < need ? need - gathered : 0;
  for (int i = 0; i < AsdbRegionCount; ++i) {
    if (!moved[i]) continue;
    const u32 now = ring.Advance(ring.RegionStart(i), shift[i] - deficit);
    checksum = static_cast<u16>(checksum + ring.SetSummed(AsdbRegionStartAt + 2 * i, static_cast<u16>(now)));
  }
  ring.SetChecksum(checksum);
  return static_cast<u16>(gathered);
}

void AsdbMoveRun(LinguisticContext* ctx, u32 destination, u32 source, u32 n) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return;
  // From the run's end backwards in pieces that stay on one side of the area's
  // end, each copied last byte first, so the overlapping forward move is safe.
  while (n > 0) {
    const u32 s = ring.Advance(source, n - 1);
    const u32 d = ring.Advance(destination, n - 1);
    u32 piece = n;
    if (piece > s + 1) piece = s + 1;
    if (piece > d + 1) piece = d + 1;
    AsdbWrite(ctx, ring.Address(d + 1 - piece), ring.Address(s + 1 - piece), static_cast<int>(piece));
    n -= piece;
  }
}

}  // namespace qwo
