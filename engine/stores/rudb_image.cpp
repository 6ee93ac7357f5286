// User word database image: writes, registration, reset, checksum and buckets.
#include "stores/rudb.h"
#include "stores/rudb_ring.h"

namespace qwo {
namespace {

// The update count and the checksum word itself are left out, so a change to either leaves the sum
// as it was. The total is cut to 16 bits, so it wraps modulo 65536.
u16 HeaderWordSum(const RudbRing& ring) {
  u32 sum = ring.Header(RudbImageSizeAt) + ring.Header(RudbUserCountAt) + ring.Header(RudbReorderCountAt) +
            ring.Header(RudbFreeBytesAt) + ring.Header(RudbThresholdAt);
  for (int i = 0; i < RudbBucketCount; ++i) sum += ring.Header(RudbBucketStartAt + 2 * i);
  return static_cast<u16>(sum);
}

// Bucket starts are stored relative to the record area, not as image offsets, so the limit is
// Area(). This must hold before a marker position is used to read the image.
bool BucketStartsInArea(const RudbRing& ring) {
  for (int i = 0; i < RudbBucketCount; ++i) {
    if (ring.Header(RudbBucketStartAt + 2 * i) >= ring.Area()) return false;
  }
  return true;
}

u16 ComputeChecksum(const RudbRing& ring) {
  const u16 stored = ring.Header(RudbChecksumAt);
  // One less than the stored value can never equal it, even when 0 wraps to 65535, so an image
  // that can't be walked fails the comparison in RudbRegister.
  if (!BucketStartsInArea(ring)) return static_cast<u16>(stored - 1);
  u16 sum = HeaderWordSum(ring);
  u32 p = ring.Marker(0);
  for (u32 walked = 0; walked < ring.Area();) {
    const u32 s = ring.RecordSize(p);
    const u8 kind = ring.Kind(p);
    // The longest user word has 64 units: 1 + 2 + 128 = 131 bytes.
    const bool invalid = s == 0 || (kind == RudbUserWord && s > 131) || (kind == RudbReorderWord && s > 132) ||
                         (kind == RudbFreeRecord && s > ring.Area());
    if (invalid) return static_cast<u16>(stored - 1);
    // Only the head of a free block counts, since the bytes behind it have no meaning and may hold
    // anything.
    sum = static_cast<u16>(sum + (kind == RudbFreeRecord ? ring.FreeHeadSum(p) : ring.SumBytes(p, s)));
    walked += s;
    p = ring.Advance(p, s);
  }
  return sum;
}

// Everything but the checksum: the records tile the area from the marker of
// bucket 0 around to itself, the ten markers stand at record boundaries in bucket
// order, every word has a legal length and lies in the bucket of that length,
// and the counts and free bytes match. A damaged image fails here before any
// operation could walk it.
bool StructureHolds(const RudbRing& ring) {
  if (!BucketStartsInArea(ring)) return false;
  u32 p = ring.Marker(0);
  u32 walked = 0;
  int nextMarker = 0;
  int bucket = 0;
  u32 users = 0, reorders = 0, freeBytes = 0;
  while (walked < ring.Area()) {
    const u32 s = ring.RecordSize(p);
    // A size of 0 would stall the walk, and a record running past the full turn would overlap the
    // marker of bucket 0.
    if (s == 0 || walked + s > ring.Area()) return false;
    // Markers are matched strictly in order. If two buckets share a start, the second is never
    // met, nextMarker stays below ten and the final test fails.
    const bool marker = nextMarker < RudbBucketCount && p == ring.Marker(nextMarker);
    if (marker) {
      if (ring.At(p) != 0xA0) return false;
      bucket = nextMarker++;
    }
    switch (ring.Kind(p)) {
      case RudbUserWord: {
        const u16 n = ring.WordLength(p);
        if (n < 2 || n > 64 || RudbBucketOfLength(n) != bucket) return false;
        ++users;
        break;
      }
      case RudbReorderWord: {
        const u16 n = ring.WordLength(p);
        if (n < 1 || RudbBucketOfLength(n) != bucket) return false;
        ++reorders;
        break;
      }
      default:
        if (ring.At(p) != 0xA0 && s < 2) return false;
        // Marker bytes are free records by kind but are not counted as free, matching the total
        // RudbReset stores.
        if (!marker) freeBytes += s;
        break;
    }
    walked += s;
    p = ring.Advance(p, s);
  }
  return nextMarker == RudbBucketCount && users == ring.Header(RudbUserCountAt) &&
         reorders == ring.Header(RudbReorderCountAt) && freeBytes == ring.Header(RudbFreeBytesAt);
}

}  // namespace

void RudbWrite(LinguisticContext* ctx, u8* destination, const u8* source, u32 n) {
  LingStoreWrite(ctx, ctx->rudbWrite, destination, source, n);
}

EngineStatus RudbRegister(LinguisticContext* ctx, u8* image, u16 size, StoreWriteCallback write) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if ((image && size == 0) || (!image && size != 0)) return StatusBadParameter;
  if (image && size < RudbMinImageSize) return StatusStoreTooSmall;
  LinguisticInfo* info = ctx->info;
  EngineStatus status = StatusOk;
  // A different image, or the same one with another size, is reported as in use, but the
  // registration below still goes ahead.
  if (info->rudbImage && image) {
    u16 registeredSize = 0;
    if (info->rudbImage == image) CopyBytes(reinterpret_cast<u8*>(&registeredSize), image + RudbImageSizeAt, 2);
    if (info->rudbImage != image || registeredSize != size) status = StatusStoreInUse;
  }
  ctx->rudbWrite = write;
  info->rudbImage = image;
  if (image) {
    info->rudbCursor = 0;
    u16 storedSize;
    CopyBytes(reinterpret_cast<u8*>(&storedSize), image + RudbImageSizeAt, 2);
    bool reset = storedSize != size;
    RudbRing ring;
    if (!reset) {
      ring.Open(ctx);
      // A store without words is laid out afresh without further checks. Otherwise the structure
      // is proved first, and the checksum is computed only if it holds.
      reset = ring.Header(RudbUserCountAt) + ring.Header(RudbReorderCountAt) == 0 || !StructureHolds(ring) ||
              ComputeChecksum(ring) != ring.Header(RudbChecksumAt);
    }
    if (reset) {
      u8 bytes[2];
      CopyBytes(bytes, reinterpret_cast<const u8*>(&size), 2);
      // The size word goes in first because RudbReset doesn't write it, yet lays out the buckets
      // from the ring's size.
      RudbWrite(ctx, image + RudbImageSizeAt, bytes, 2);
      RudbReset(ctx);
    }
  }
  info->featureFlags |= FeatureRudbRegistered;
  return status;
}

EngineStatus RudbWordCount(LinguisticContext* ctx, u16* count) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!count) return StatusBadParameter;
  RudbRing ring;
  if (!ring.Open(ctx)) return StatusNoUserStore;
  *count = ring.Header(RudbUserCountAt);
  return StatusOk;
}

EngineStatus RudbReset(LinguisticContext* ctx) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  RudbRing ring;
  if (!ring.Open(ctx)) return StatusNoUserStore;
  RudbCountUpdates(ctx, 0);
  ring.SetHeader(RudbUserCountAt, 0);
  ring.SetHeader(RudbReorderCountAt, 0);
  ring.SetHeader(RudbThresholdAt, RudbThresholdReset);
  // A 10240-byte image starts with 10240 - 40 - 10 = 10190 free bytes.
  ring.SetHeader(RudbFreeBytesAt, static_cast<u16>(ring.Size() - RudbHeaderSize - RudbBucketCount));
  const u32 share = ring.Area() / RudbBucketCount;
  for (int i = 0; i < RudbBucketCount; ++i) {
    const u32 start = i * share;
    ring.SetHeader(RudbBucketStartAt + 2 * i, static_cast<u16>(start));
    const u32 marker = RudbHeaderSize + start;
    ring.WriteByte(marker, 0xA0);
    // The last bucket also takes the remainder of the division. With an area of 10205 the share is
    // 1020, and the last block gets 10205 - 9180 - 1 = 1024 bytes instead of 1019.
    const u32 block = i < RudbBucketCount - 1 ? share - 1 : ring.Area() - (RudbBucketCount - 1) * share - 1;
    ring.WriteFreeHead(marker + 1, block);
  }
  // Comes last, as the sum covers the header words and free heads written above.
  ring.SetHeader(RudbChecksumAt, ComputeChecksum(ring));
  ctx->info->rudbCursor = 0;
  return StatusOk;
}

u16 RudbChecksum(LinguisticContext* ctx) {
  RudbRing ring;
  if (!ring.Open(ctx)) return 0;
  return ComputeChecksum(ring);
}

// StructureHolds requires each word to lie in the bucket given here, so changing these limits
// makes stored images fail and be reset.
u8 RudbBucketOfLength(u16 length) {
  if (length <= 3) return 0;
  if (length <= 8) return static_cast<u8>(length - 3);
  if (length <= 10) return 6;
  if (length <= 12) return 7;
  if (length <= 15) return 8;
  return 9;
}

// With whole set, the range runs on through the buckets of longer words to marker 0. For bucket 0
// start then equals end, which WalkRing takes as a full turn.
void RudbBucketOf(LinguisticContext* ctx, u16 length, u8 whole, u8* bucket, u32* start, u32* end) {
  const u8 b = RudbBucketOfLength(length);
  *bucket = b;
  RudbRing ring;
  if (!ring.Open(ctx)) {
    *start = *end = 0;
    return;
  }
  *start = ring.Marker(b);
  *end = whole ? ring.Marker(0) : ring.Marker((b + 1) % RudbBucketCount);
}

u8 RudbRecordKind(const u8* image, u32 position) { return RudbKindOfHead(image[position]); }

u32 RudbRecordSize(const u8* image, u32 position) {
  u16 imageSize;
  CopyBytes(reinterpret_cast<u8*>(&imageSize), image + RudbImageSizeAt, 2);
  // A head on the last byte continues at offset 40: in a 10240-byte image, position 10239 is
  // followed by 40.
  const u32 next = position + 1 >= imageSize ? RudbHeaderSize : position + 1;
  return RudbSizeOfHead(image[position], image[next]);
}

}  // namespace qwo
