// User word database: frequencies, decay, insertion, eviction and compaction.
#include "core/charprops.h"
#include "stores/rudb.h"
#include "stores/rudb_ring.h"

namespace qwo {
namespace {

// One stretch of consecutive records that a compaction pass moves forward.
struct Run {
  u32 start;
  u32 length;
};

// Bounds the run table on the stack. A compaction pass that meets one run more stops there, and
// RudbGatherSpace starts another pass from the same position.
constexpr int kMaxRuns = 10;

// Moves `length` bytes from `from` to `to` (forward in the ring, possibly
// overlapping): pieces that cross neither end of the ring, the last piece first.
void MoveForward(RudbRing& ring, u32 from, u32 to, u32 length) {
  u32 srcLast = ring.Advance(from, length - 1);
  u32 dstLast = ring.Advance(to, length - 1);
  u8* image = ring.Image();
  while (length > 0) {
    u32 piece = length;
    // A piece ends where one of the cursors would pass the start of the area. In an image of 1000
    // bytes, take 8 bytes with the last source byte at 44 and the last destination byte at 50:
    // 40..44 go to 46..50, Retreat takes the source cursor to 999, and 997..999 go to 43..45.
    if (srcLast - RudbHeaderSize + 1 < piece) piece = srcLast - RudbHeaderSize + 1;
    if (dstLast - RudbHeaderSize + 1 < piece) piece = dstLast - RudbHeaderSize + 1;
    RudbWrite(ring.Context(), image + dstLast - piece + 1, image + srcLast - piece + 1, piece);
    length -= piece;
    srcLast = ring.Retreat(srcLast, piece);
    dstLast = ring.Retreat(dstLast, piece);
  }
}

}  // namespace

// A value of 0 counts one use; another value is stored as it is. A use adds RudbFreqStep up to the
// ceiling, while a trial word, whose frequency lies above the ceiling, gets RudbFreqTrialFound
// instead. The position must be that of a word record, as it is not checked here.
void RudbBumpFrequency(LinguisticContext* ctx, u32 position, u16 value) {
  RudbRing ring;
  if (!ring.Open(ctx)) return;
  const u16 old = ring.Frequency(position);
  u16 next = value;
  if (next == 0) {
    if (old == RudbFreqCeiling) return;
    if (old > RudbFreqCeiling) {
      next = RudbFreqTrialFound;
    } else {
      next = old + RudbFreqStep > RudbFreqCeiling ? RudbFreqCeiling : static_cast<u16>(old + RudbFreqStep);
    }
  }
  const u16 delta = ring.SetFrequency(position, next);
  ring.SetHeader(RudbChecksumAt, static_cast<u16>(ring.Header(RudbChecksumAt) + delta));
}

// Decays the whole store when the counter reaches RudbDecayPeriod, then restarts it at 0 and drops
// the excess; n = 0 just resets it. Decay moves no record, so positions a caller holds stay valid.
void RudbCountUpdates(LinguisticContext* ctx, u8 n) {
  RudbRing ring;
  if (!ring.Open(ctx)) return;
  u32 count = 0;
  if (n != 0) {
    count = ring.Header(RudbUpdateCountAt) + n;
    if (count >= RudbDecayPeriod) {
      RudbDecayAll(ctx);
      count = 0;
    }
  }
  ring.SetHeader(RudbUpdateCountAt, static_cast<u16>(count));
}

// From 32 up to the ceiling a frequency loses a thirty-second, so 100 becomes 97. Below 32 that
// share would round to 0, hence the fixed step of 1. Trial values above the ceiling also lose 1
// but stop at ceiling + 1, because one step more would make the trial word an ordinary word of the
// highest frequency.
u16 RudbDecayValue(u16 f) {
  if (f == 0) return 0;
  if (f < 32) return static_cast<u16>(f - 1);
  if (f <= RudbFreqCeiling) return static_cast<u16>(f - f / 32);
  if (f == RudbFreqCeiling + 1) return f;
  return static_cast<u16>(f - 1);
}

void RudbDecayAll(LinguisticContext* ctx) {
  RudbRing ring;
  if (!ring.Open(ctx)) return;
  const u16 oldThreshold = ring.Header(RudbThresholdAt);
  const u16 newThreshold = RudbDecayValue(oldThreshold);
  ring.SetHeader(RudbThresholdAt, newThreshold);
  u16 cs = static_cast<u16>(ring.Header(RudbChecksumAt) - oldThreshold + newThreshold);
  ring.WalkAll([&](u32 p, u32) {
    if (ring.IsWord(p)) {
      const u16 f = ring.Frequency(p);
      const u16 decayed = RudbDecayValue(f);
      // SetFrequency leaves the checksum field alone, so the changes add up in cs and are stored
      // once after the walk.
      if (decayed != f) cs = static_cast<u16>(cs + ring.SetFrequency(p, decayed));
    }
    return true;
  });
  ring.SetHeader(RudbChecksumAt, cs);
}

u32 RudbMakeSpaceFor(RudbRing& ring, u16 n, u8 kind) {
  // A word of 5 units needs 13 bytes as a user word and 14 as a reorder word, which also carries a
  // language byte.
  const u16 need = static_cast<u16>(kind == RudbUserWord ? 2 * n + 3 : 2 * n + 4);
  if (ring.Header(RudbFreeBytesAt) < ring.Area() / 20 || ring.Header(RudbFreeBytesAt) < need) {
    RudbMakeRoom(ring.Context(), ring.Image(), need);
    if (ring.Header(RudbFreeBytesAt) < need) return 0;
  }
  const u32 p = RudbFindSpace(ring.Context(), n, kind);
  if (p == 0 || ring.Kind(p) != RudbFreeRecord || ring.RecordSize(p) != need) return 0;
  return p;
}

void RudbWriteWord(RudbRing& ring, u32 p, u8 kind, const u16* text, u16 n, u16 frequency, u8 language) {
  // Holds n up to EntryMaxLength. A reorder head has six bits for the length, so n must not exceed
  // 63 for that kind.
  u8 record[2 * EntryMaxLength + 4];
  u32 size = 0;
  record[size++] = static_cast<u8>(kind == RudbUserWord ? n : 0xC0 + n);
  record[size++] = static_cast<u8>(frequency >> 8);
  record[size++] = static_cast<u8>(frequency & 0xFF);
  if (kind == RudbReorderWord) record[size++] = language;
  for (u16 i = 0; i < n; ++i) {
    record[size++] = static_cast<u8>(text[i] >> 8);
    record[size++] = static_cast<u8>(text[i] & 0xFF);
  }
  // The checksum counts a free record by its head bytes alone. The write below destroys them, so
  // they are subtracted first.
  u16 cs = static_cast<u16>(ring.Header(RudbChecksumAt) - ring.FreeHeadSum(p));
  ring.WriteBytes(p, record, size);
  for (u32 i = 0; i < size; ++i) cs = static_cast<u16>(cs + record[i]);
  const u32 countAt = kind == RudbUserWord ? RudbUserCountAt : RudbReorderCountAt;
  ring.SetHeader(countAt, static_cast<u16>(ring.Header(countAt) + 1));
  ring.SetHeader(RudbFreeBytesAt, static_cast<u16>(ring.Header(RudbFreeBytesAt) - size));
  ring.SetHeader(RudbChecksumAt, static_cast<u16>(cs + 1 - size));
}

EngineStatus RudbInsertWord(LinguisticContext* ctx, const u16* characters, u16 n, u16 frequency) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!characters) return StatusBadParameter;
  RudbRing ring;
  if (!ring.Open(ctx)) return StatusNoUserStore;
  if (n < 2) return StatusOutOfRange;
  if (StrHasSpaceOrUnknown(characters, n)) return StatusCharNotAllowed;
  if (n > EntryMaxLength) n = EntryMaxLength;
  // May decay the whole store, so it runs before the bump or the insertion, whose frequency is
  // then not aged at once.
  RudbCountUpdates(ctx, 1);
  // An existing word only counts a use. The lookup ignores whether the store is
  // switched on as a list source, so a switched-off store never gains duplicates.
  const u32 existing = RudbLocate(ring, characters, n, RudbUserWord, 0, 0, false);
  if (existing != 0) {
    RudbBumpFrequency(ctx, existing, 0);
    return StatusOk;
  }
  const u32 p = RudbMakeSpaceFor(ring, n, RudbUserWord);
  if (p == 0) return StatusNotDone;
  RudbWriteWord(ring, p, RudbUserWord, characters, n, frequency, 0);
  return StatusOk;
}

// Evicts until an eighth of the area, or need if larger, plus 10 bytes is free: 1010 bytes for an
// area of 8000. Reorder words are walked while twice the user limit is at least the reorder limit.
// At limits 10 and 18 they are next; if that walk returns 25, user words follow.
void RudbMakeRoom(LinguisticContext* ctx, u8* image, u16 need) {
  RudbRing ring;
  if (!ring.Open(ctx) || ring.Image() != image) return;
  const u32 eighth = ring.Area() / 8;
  const u16 target = static_cast<u16>((eighth > need ? eighth : need) + 10);
  const u16 oldThreshold = ring.Header(RudbThresholdAt);
  u16 thrR = oldThreshold;
  u16 thrU = RudbEvict(ctx, 0, 0, RudbLowestUserFrequency);
  while (ring.Header(RudbFreeBytesAt) < target) {
    const u16 freeBefore = ring.Header(RudbFreeBytesAt);
    bool raised;
    if (2u * thrU >= thrR && ring.Header(RudbReorderCountAt) != 0) {
      const u16 limit = thrR;
      thrR = RudbEvict(ctx, thrR, target, RudbEvictReorderWords);
      raised = thrR != limit;
    } else {
      const u16 limit = thrU;
      thrU = RudbEvict(ctx, thrU, target, RudbEvictUserWords);
      raised = thrU != limit;
    }
    // Every walk evicts something or raises its limit while there is anything
    // left to evict; one that does neither would repeat itself for ever.
    if (!raised && ring.Header(RudbFreeBytesAt) == freeBefore) break;
  }
  const u16 newThreshold = thrR < RudbThresholdReset ? thrR : RudbThresholdReset;
  ring.SetHeader(RudbThresholdAt, newThreshold);
  ring.SetHeader(RudbChecksumAt, static_cast<u16>(ring.Header(RudbChecksumAt) - oldThreshold + newThreshold));
  ctx->info->rudbCursor = 0;
}

// Frees words of the wanted kind up to limit, and trial words in both evicting modes, until target
// bytes are free. It then returns limit unchanged; a walk that falls short returns the lowest
// frequency left above the limit, at most the ceiling, as the next limit to try. With frequencies
// 3, 5 and 9 and limit 3, that is 5.
u16 RudbEvict(LinguisticContext* ctx, u16 limit, u16 target, u8 mode) {
  RudbRing ring;
  if (!ring.Open(ctx)) return limit;
  u16 lowest = RudbFreqCeiling;
  if (mode == RudbLowestUserFrequency) {
    ring.WalkAll([&](u32 p, u32) {
      if (ring.Kind(p) == RudbUserWord && ring.Frequency(p) < lowest) lowest = ring.Frequency(p);
      return true;
    });
    return lowest;
  }
  const u8 wanted = mode == RudbEvictReorderWords ? RudbReorderWord : RudbUserWord;
  const u16 oldUsers = ring.Header(RudbUserCountAt);
  const u16 oldReorders = ring.Header(RudbReorderCountAt);
  const u16 oldFree = ring.Header(RudbFreeBytesAt);
  u16 users = oldUsers, reorders = oldReorders;
  u32 freeBytes = oldFree;
  u16 cs = ring.Header(RudbChecksumAt);
  bool reached = false;
  ring.WalkAll([&](u32 p, u32 s) {
    const u8 kind = ring.Kind(p);
    if (kind == RudbFreeRecord) return true;
    const u16 f = ring.Frequency(p);
    const bool trial = kind == RudbUserWord && f > RudbFreqCeiling;
    if (kind != wanted && !trial) return true;
    if (f > RudbFreqCeiling || f <= limit) {
      cs = static_cast<u16>(cs - ring.SumBytes(p, s));
      cs = static_cast<u16>(cs + ring.WriteFreeHead(p, s));
      freeBytes += s;
      if (kind == RudbUserWord) {
        --users;
      } else {
        --reorders;
      }
      if (freeBytes >= target) {
        reached = true;
        return false;
      }
    } else if (f < lowest) {
      lowest = f;
    }
    return true;
  });
  ring.SetHeader(RudbFreeBytesAt, static_cast<u16>(freeBytes));
  ring.SetHeader(RudbUserCountAt, users);
  ring.SetHeader(RudbReorderCountAt, reorders);
  cs = static_cast<u16>(cs + (users - oldUsers) + (reorders - oldReorders) + (freeBytes - oldFree));
  ring.SetHeader(RudbChecksumAt, cs);
  return reached ? limit : lowest;
}

u32 RudbFindSpace(LinguisticContext* ctx, u16 n, u8 kind) {
  RudbRing ring;
  if (!ring.Open(ctx)) return 0;
  const u16 need = static_cast<u16>(kind == RudbUserWord ? 2 * n + 3 : 2 * n + 4);
  const u8 bucket = RudbBucketOfLength(n);
  u32 fitting = 0, firstFree = 0;
  ring.WalkBucket(n, [&](u32 p, u32 s) {
    if (ring.Kind(p) != RudbFreeRecord) return true;
    if (firstFree == 0) firstFree = p;
    if (s >= need) {
      fitting = p;
      return false;
    }
    return true;
  });
  u32 chosen = fitting != 0 ? fitting : firstFree;
  // With no free record in the bucket, space opens at the next bucket's marker. The marker moves
  // forward with the records behind it, so the new space still belongs to this bucket.
  if (chosen == 0) chosen = ring.Marker((bucket + 1) % RudbBucketCount);
  return RudbGatherSpace(ctx, chosen, need, bucket) < need ? 0 : chosen;
}

// Repeats passes because one handles at most kMaxRuns runs. A pass that falls short leaves its
// bytes as one free record at position, so the next starts with more and reaches further. A pass
// without gain ends the attempt with 0.
u16 RudbGatherSpace(LinguisticContext* ctx, u32 position, u16 need, u8 bucket) {
  u16 previous = 0;
  for (;;) {
    const u16 gathered = RudbCompactBucket(ctx, position, need, bucket);
    if (gathered >= need) return gathered;
    if (gathered <= previous) return 0;
    previous = gathered;
  }
}

// Pushes the words and markers after position forward into the free records between them. With
// need 13, a free record of 5, some words and a free record of 20, the words move up by 8,
// position gets 13 free bytes and 12 stay free behind the words. The total of free bytes does not
// change, so its header field is not written.
u16 RudbCompactBucket(LinguisticContext* ctx, u32 position, u16 need, u8 bucket) {
  RudbRing ring;
  if (!ring.Open(ctx)) return 0;
  u16 cs = ring.Header(RudbChecksumAt);
  bool shifted[RudbBucketCount] = {};
  u32 shift[RudbBucketCount] = {};
  int next = (bucket + 1) % RudbBucketCount;
  u32 boundary = ring.Marker(next);

  Run runs[kMaxRuns];
  int runCount = 0;
  bool runOpen = false;
  bool haveEnd = false;
  u32 end = 0;
  u32 gathered = 0;
  u32 remaining = need;
  i32 budget = static_cast<i32>(ring.Area());
  u32 pos = position;
  for (;;) {
    const u32 s = ring.RecordSize(pos);
    if (s == 0) break;
    budget -= static_cast<i32>(s);
    const bool marker = pos == boundary;
    if (marker) {
      shifted[next] = true;
      shift[next] = remaining;
      next = (next + 1) % RudbBucketCount;
      boundary = ring.Marker(next);
    }
    if (marker || ring.IsWord(pos)) {
      if (!runOpen) {
        if (runCount == kMaxRuns) {
          end = pos;
          haveEnd = true;
          break;
        }
        runs[runCount++] = {pos, 0};
        runOpen = true;
      }
    } else {
      if (runOpen) {
        runs[runCount - 1].length = ring.Distance(runs[runCount - 1].start, pos);
        runOpen = false;
      }
      cs = static_cast<u16>(cs - ring.FreeHeadSum(pos));
      gathered += s;
      haveEnd = true;
      if (s >= remaining) {
        end = ring.Advance(pos, remaining);
        break;
      }
      end = ring.Advance(pos, s);
      remaining = need - gathered;
    }
    pos = ring.Advance(pos, s);
    if (budget <= 0) break;
  }
  if (!haveEnd) return 0;

  // A run still open at the end of the walk lies beyond `end` and stays put.
  const int closedRuns = runOpen ? runCount - 1 : runCount;
  if (closedRuns > 0) {
    ctx->info->rudbCursor = 0;
    u32 destinationEnd = end;
    // The last run moves first, up to end, and each earlier one up to the run just placed, so no
    // run lands on one still waiting.
    for (int i = closedRuns - 1; i >= 0; --i) {
      const u32 destination = ring.Retreat(destinationEnd, runs[i].length);
      MoveForward(ring, runs[i].start, destination, runs[i].length);
      destinationEnd = destination;
    }
  }
  const u32 used = gathered < need ? gathered : need;
  // Written after the moves, because a run can start at position itself when that is a marker.
  cs = static_cast<u16>(cs + ring.WriteFreeHead(position, used));
  if (gathered > need) cs = static_cast<u16>(cs + ring.WriteFreeHead(end, gathered - need));
  const u32 shortfall = gathered < need ? need - gathered : 0;
  for (int b = 0; b < RudbBucketCount; ++b) {
    if (!shifted[b]) continue;
    const u32 at = RudbBucketStartAt + 2 * b;
    const u16 oldStart = ring.Header(at);
    // The shift is what was still wanted when the marker was met. With need 13, 5 bytes gathered
    // before the marker and 3 after it, shift is 8 and shortfall 5, so the marker moves by 3.
    const u16 newStart = static_cast<u16>((oldStart + shift[b] - shortfall) % ring.Area());
    ring.SetHeader(at, newStart);
    cs = static_cast<u16>(cs - oldStart + newStart);
  }
  ring.SetHeader(RudbChecksumAt, cs);
  return static_cast<u16>(gathered);
}

}  // namespace qwo
