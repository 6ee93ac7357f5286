// Auto-substitution store image: writes, registration, reset, checksum and regions.
#include "stores/asdb.h"
#include "stores/asdb_ring.h"

namespace qwo {
namespace {

// Validates, resets and checksums the store image, and reads and writes its record heads.
// Registration is the way in: it checks the structure first, then the checksum, and resets the
// image if either fails, before the language entries are synchronised. The checksum is a 16-bit
// running sum over header fields and records, which writers adjust by differences and ComputeSum
// rebuilds from scratch. Positions are relative to the area after the header and wrap at its end,
// so a record may begin at the end of the image and continue at the start of the area.
u32 EntryAt(int i) { return AsdbLanguageEntriesAt + AsdbLanguageEntrySize * static_cast<u32>(i); }

// Words are added as 16-bit values but bitmap bytes one at a time, and every writer that adjusts
// the checksum must use the same units. The checksum word itself and header bytes 8 to 19 are left
// out.
u16 HeaderSum(const AsdbRing& ring) {
  const u8* image = ring.Image();
  u32 sum = ring.Header(AsdbImageSizeAt) + ring.Header(AsdbUserPairCountAt) + ring.Header(AsdbFreeBytesAt);
  for (int i = 0; i < AsdbRegionCount; ++i) sum += ring.RegionStart(i);
  for (int i = 0; i < AsdbLanguageSlots; ++i) {
    const u32 e = EntryAt(i);
    sum += ring.Header(AsdbLanguageRecencyAt + 2 * i) + ring.Header(e + AsdbEntryLanguageAt) +
           ring.Header(e + AsdbEntryEnabledCountAt) + ring.Header(e + AsdbEntryPairCountAt);
    for (u32 b = 0; b < AsdbEntryBitsBytes; ++b) sum += image[e + AsdbEntryBitsAt + b];
  }
  return static_cast<u16>(sum);
}

bool RegionStartsInArea(const AsdbRing& ring) {
  for (int i = 0; i < AsdbRegionCount; ++i) {
    if (ring.RegionStart(i) >= ring.Area()) return false;
  }
  return true;
}

// The checksum walk. *damaged: a record of size 0 or larger than the area.
u16 ComputeSum(const AsdbRing& ring, bool* damaged) {
  *damaged = false;
  u16 sum = HeaderSum(ring);
  u32 p = ring.RegionStart(0);
  // The walk starts at region 0's filler, which need not be position 0, so it ends by bytes
  // covered rather than by position.
  for (u32 walked = 0; walked < ring.Area();) {
    const u32 s = ring.RecordSize(p);
    // A size of 0, as in a free block headed 0x60 0x00, would keep the walk on the same record
    // forever.
    if (s == 0 || s > ring.Area()) {
      *damaged = true;
      return 0;
    }
    // An invalid kind ends the walk early without setting damaged. During registration
    // StructureHolds has already turned such an image away.
    if (ring.Kind(p) == AsdbKindInvalid) return static_cast<u16>(sum - 1);
    sum = static_cast<u16>(sum + ring.SummedBytes(p));
    walked += s;
    p = ring.Advance(p, s);
  }
  return sum;
}

// Bits beyond the pair count are ignored: with 12 pairs, bitmap bytes FF 0F and FF FF both give
// 12.
int EnabledBits(const u8* image, u32 entry) {
  const u16 pairs = AsdbHeaderWord(image, entry + AsdbEntryPairCountAt);
  int set = pairs > AsdbEntryBitCount ? pairs - AsdbEntryBitCount : 0;
  for (u16 i = 0; i < pairs && i < AsdbEntryBitCount; ++i) set += (image[entry + AsdbEntryBitsAt + i / 8] >> (i % 8)) & 1;
  return set;
}

// Everything the operations rely on besides the checksum: the records tile the
// area from region 0's filler around to itself, the six fillers stand at record
// boundaries in region order, every pair has the head every writer stores and
// legal lengths and lies in the region of its shortcut, the count and free bytes
// match, and the language table keeps its invariants. A damaged image fails here
// before any operation could walk it.
bool StructureHolds(const AsdbRing& ring) {
  if (!RegionStartsInArea(ring)) return false;
  u32 p = ring.RegionStart(0);
  u32 walked = 0;
  int nextFiller = 0;
  int region = 0;
  u32 pairs = 0, pairBytes = 0;
  while (walked < ring.Area()) {
    const u32 s = ring.RecordSize(p);
    if (s == 0 || walked + s > ring.Area()) return false;
    // A region start is recognised by position, not by its byte, because 0x40 also marks a single
    // free byte.
    const bool filler = nextFiller < AsdbRegionCount && p == ring.RegionStart(nextFiller);
    if (filler) {
      if (ring.Kind(p) != AsdbKindFiller) return false;
      region = nextFiller++;
    }
    // No later filler may lie inside this record.
    for (int i = nextFiller; i < AsdbRegionCount; ++i) {
      // Distance 0 fails as well, so two regions cannot share a start, nor can a later region's
      // filler come up before its turn. A 20-byte record at 100 with a filler at 110 fails because
      // 10 is less than 20.
      if (ring.Distance(p, ring.RegionStart(i)) < s) return false;
    }
    switch (ring.Kind(p)) {
      case AsdbKindPair: {
        // Every writer stores the head as 80 00; other bits there are damage.
        if (ring.At(p) != 0x80 || ring.At(ring.Advance(p, 1)) != 0x00) return false;
        const u16 l1 = ring.ShortcutLength(p), l2 = ring.SubstitutionLength(p);
        if (l1 < 1 || l1 > AsdbMaxText || l2 < 1 || l2 > AsdbMaxText) return false;
        if (AsdbRegionOfLength(l1) != region) return false;
        ++pairs;
        pairBytes += s;
        break;
      }
      case AsdbKindFree:
        // A free block needs two bytes for its own head.
        if (s < 2) return false;
        break;
      case AsdbKindFiller:
        break;
      default:
        return false;
    }
    walked += s;
    p = ring.Advance(p, s);
  }
  if (nextFiller != AsdbRegionCount || pairs != ring.Header(AsdbUserPairCountAt)) return false;
  // Free bytes are everything except pairs and the six region fillers, so stray filler bytes count
  // as free. In an area of 9808 bytes holding one pair of 3 and 5 units (20 bytes), the header
  // must say 9782.
  if (ring.Header(AsdbFreeBytesAt) + pairBytes + AsdbRegionCount != ring.Area()) return false;

  const u8* image = ring.Image();
  for (int i = 0; i < AsdbLanguageSlots; ++i) {
    const u16 l = ring.Header(AsdbLanguageRecencyAt + 2 * i);
    if (l > 0xFF) return false;
    if (l == 0) continue;
    // This loop and the next one together require a one-to-one match: each listed language owns
    // exactly one entry and is listed once, and each used entry is listed.
    int owners = 0;
    for (int j = 0; j < AsdbLanguageSlots; ++j) owners += ring.Header(EntryAt(j) + AsdbEntryLanguageAt) == l;
    if (owners != 1) return false;
    for (int j = i + 1; j < AsdbLanguageSlots; ++j) {
      if (ring.Header(AsdbLanguageRecencyAt + 2 * j) == l) return false;
    }
  }
  for (int j = 0; j < AsdbLanguageSlots; ++j) {
    const u32 e = EntryAt(j);
    const u16 l = ring.Header(e + AsdbEntryLanguageAt);
    if (l == 0) continue;
    bool listed = false;
    for (int i = 0; i < AsdbLanguageSlots; ++i) listed = listed || ring.Header(AsdbLanguageRecencyAt + 2 * i) == l;
    if (!listed || EnabledBits(image, e) != ring.Header(e + AsdbEntryEnabledCountAt)) return false;
  }
  return true;
}

}  // namespace

void AsdbWrite(LinguisticContext* ctx, void* destination, const void* source, int length) {
  if (length <= 0) return;
  LingStoreWrite(ctx, ctx->asdbWrite, static_cast<u8*>(destination), static_cast<const u8*>(source),
                 static_cast<u32>(length));
}

// Writes only the head; the units of a pair are the caller's to write. The new sum is returned,
// not stored, so calls can be chained before the header is updated. An unknown kind writes nothing
// and returns the checksum unchanged.
u16 AsdbWriteRecord(LinguisticContext* ctx, u32 position, u8 kind, u16 a, u16 b, u16 checksum) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return checksum;
  u8 bytes[4];
  u32 n = 0;
  switch (kind) {
    case AsdbKindPair:
      bytes[0] = 0x80;
      bytes[1] = 0x00;
      bytes[2] = static_cast<u8>(a);
      bytes[3] = static_cast<u8>(b);
      n = 4;
      break;
    case AsdbKindFree:
      // The size is split into 5 high and 8 low bits: 1633 is 0x661 and is stored as 0x66 0x61.
      bytes[0] = static_cast<u8>(0x60 + ((a >> 8) & 0x1F));
      bytes[1] = static_cast<u8>(a & 0xFF);
      n = 2;
      break;
    case AsdbKindFiller:
      bytes[0] = AsdbFillerByte;
      n = 1;
      break;
    default:
      return checksum;
  }
  ring.WriteBytes(position, bytes, n);
  u32 sum = checksum;
  for (u32 i = 0; i < n; ++i) sum += bytes[i];
  return static_cast<u16>(sum);
}

EngineStatus AsdbRegister(LinguisticContext* ctx, u8* image, u16 size, StoreWriteCallback write) {
  if (const EngineStatus check = LingCheck(ctx)) return check;
  if ((image && size == 0) || (!image && size != 0)) return StatusBadParameter;
  // Above the largest size a reset could not lay the regions out in free blocks.
  if (image && (size < AsdbMinImageSize || size > AsdbMaxImageSize)) return StatusStoreTooSmall;
  LinguisticInfo* info = ctx->info;
  EngineStatus status = StatusOk;
  // This status does not stop the registration: the given image still replaces the earlier one,
  // and the caller learns of the conflict from the result.
  if (info->asdbImage && image && (info->asdbImage != image || AsdbHeaderWord(image, AsdbImageSizeAt) != size)) {
    status = StatusStoreInUse;
  }
  // The writer and the image must be in place before the ring is opened or anything is written
  // below.
  ctx->asdbWrite = write;
  info->asdbImage = image;
  if (image) {
    info->asdbCursor = 0;
    info->asdbCursorPart = 0;
    bool reset = AsdbHeaderWord(image, AsdbImageSizeAt) != size;
    if (!reset) {
      AsdbRing ring;
      ring.Open(ctx);
      bool damaged = false;
      // The order matters: StructureHolds checks the region starts, which ComputeSum would
      // otherwise follow unchecked.
      reset = !StructureHolds(ring) || ComputeSum(ring, &damaged) != ring.Checksum() || damaged;
    }
    if (reset) {
      const u8 bytes[2] = {static_cast<u8>(size & 0xFF), static_cast<u8>(size >> 8)};
      // The size word goes first because AsdbReset derives the area and all region sizes from it.
      AsdbWrite(ctx, image + AsdbImageSizeAt, bytes, 2);
      AsdbReset(ctx);
    }
    AsdbSyncLdbPairs(ctx, info->ldbLanguage, 0);
    AsdbEnableUserPairs(ctx);
  } else {
    AsdbSyncLdbPairs(ctx, info->ldbLanguage, 0);
  }
  AsdbEnableLdbPairs(ctx);
  info->featureFlags |= FeatureAsdbRegistered;
  return status;
}

EngineStatus AsdbReset(LinguisticContext* ctx) {
  if (const EngineStatus check = LingCheck(ctx)) return check;
  AsdbRing ring;
  if (!ring.Open(ctx)) return StatusNoAsdb;
  LinguisticInfo* info = ctx->info;
  u8* image = ring.Image();
  // Read before the header is cleared. Only whether it is zero matters: it decides if the current
  // language's entry is rebuilt at the end.
  u16 remembered = 0;
  if ((info->ldbLanguage & 0xFF) != 0) {
    const u32 e = AsdbFindLanguageEntry(image, info->ldbLanguage);
    if (e != 0) remembered = ring.Header(e + AsdbEntryPairCountAt);
  }
  ring.SetHeader(AsdbUserPairCountAt, 0);
  ring.SetHeader(AsdbFreeBytesAt, static_cast<u16>(ring.Area() - AsdbRegionCount));
  // Header words and bitmaps from the recency list to the end of the header, in
  // 4-byte runs of zero bytes.
  static const u8 zeros[4] = {};
  for (u32 at = AsdbLanguageRecencyAt; at < AsdbHeaderSize; at += 4) AsdbWrite(ctx, image + at, zeros, 4);
  const u32 share = ring.Area() / AsdbRegionCount;
  for (int i = 0; i < AsdbRegionCount; ++i) {
    const u32 start = share * static_cast<u32>(i);
    ring.SetHeader(AsdbRegionStartAt + 2 * i, static_cast<u16>(start));
    // The last region takes the remainder. The smallest image has an area of 9808: five regions of
    // 1634 and one of 1638. The largest has 49152, so each share is 8192 and each free block 8191,
    // the most 13 bits can hold.
    const u32 length = i < AsdbRegionCount - 1 ? share : ring.Area() - (AsdbRegionCount - 1) * share;
    AsdbWriteRecord(ctx, start, AsdbKindFiller, 0, 0, 0);
    AsdbWriteRecord(ctx, start + 1, AsdbKindFree, static_cast<u16>(length - 1), 0, 0);
  }
  bool damaged = false;
  // Computed only once all fields and records are written; the heads above were written with a
  // checksum of 0 and their returned sums dropped.
  ring.SetChecksum(ComputeSum(ring, &damaged));
  info->asdbCursor = 0;
  info->asdbCursorPart = 0;
  // Must follow the checksum, since the sync changes header fields that are part of it.
  if (remembered != 0) AsdbSyncLdbPairs(ctx, info->ldbLanguage, 1);
  info->featureFlags |= FeatureUserPairs | FeatureLdbPairs;
  return StatusOk;
}

// Not a pure read: on damage it resets the store, which drops every user pair, and returns the
// checksum of the empty image.
u16 AsdbChecksum(LinguisticContext* ctx) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return 0;
  // A region start outside the area is damage like a record that cannot be
  // there: reading from it would leave the image.
  bool damaged = !RegionStartsInArea(ring);
  const u16 sum = damaged ? 0 : ComputeSum(ring, &damaged);
  if (!damaged) return sum;
  AsdbReset(ctx);
  return ring.Checksum();
}

// Lengths up to 2 share region 0, 3 to 6 have regions 1 to 4, and 7 or more share region 5.
u8 AsdbRegionOfLength(u16 length) {
  if (length <= 2) return 0;
  if (length <= 6) return static_cast<u8>(length - 2);
  return 5;
}

void AsdbRegionBounds(LinguisticContext* ctx, u16 length, u8 toEnd, u8* region, u32* start, u32* end) {
  const u8 r = AsdbRegionOfLength(length);
  *region = r;
  AsdbRing ring;
  if (!ring.Open(ctx)) {
    *start = *end = AsdbNoPosition;
    return;
  }
  *start = ring.RegionStart(r);
  *end = toEnd ? ring.RegionStart(0) : ring.RegionStart((r + 1) % AsdbRegionCount);
}

u8 AsdbKindOfByte(u8 first) {
  // Only the top three bits select the kind; the lower five belong to a free block's size.
  switch (first & 0xE0) {
    case 0x80: return AsdbKindPair;
    case 0x60: return AsdbKindFree;
    case 0x40: return AsdbKindFiller;
    default: return AsdbKindInvalid;
  }
}

namespace {
u32 AreaOf(const u8* image) { return AsdbHeaderWord(image, AsdbImageSizeAt) - AsdbHeaderSize; }
u8 AreaByte(const u8* image, u32 p) { return image[AsdbHeaderSize + p]; }
}  // namespace

// Expects position to be inside the area. Reducing n first keeps the sum below twice the area, so
// one subtraction is enough: in an area of 9808, 9800 plus 20 gives 12.
u32 AsdbAdvance(const u8* image, u32 position, u32 n) {
  const u32 area = AreaOf(image);
  position += n % area;
  return position >= area ? position - area : position;
}

// Wraps byte by byte and reads four bytes even for shorter records. The returned position is where
// a pair's first shortcut unit begins.
u32 AsdbReadRecordHead(const u8* image, u32 position, u8 head[4]) {
  for (int i = 0; i < 4; ++i) {
    head[i] = AreaByte(image, position);
    position = AsdbAdvance(image, position, 1);
  }
  return position;
}

u8 AsdbRecordKindAt(const u8* image, u32 position, u32* size) {
  const u8 kind = AsdbKindOfByte(AreaByte(image, position));
  if (size) {
    u8 head[4];
    AsdbReadRecordHead(image, position, head);
    switch (kind) {
      case AsdbKindPair: *size = 2u * (head[2] + head[3]) + 4; break;
      case AsdbKindFree: *size = (static_cast<u32>(head[0] & 0x1F) << 8) | head[1]; break;
      // An invalid byte also gets size 1, so a caller must check the kind and not rely on the size
      // to spot damage.
      default: *size = 1; break;
    }
  }
  return kind;
}

u32 AsdbRecordSize(const u8* image, u32 position) {
  u32 size = 0;
  AsdbRecordKindAt(image, position, &size);
  return size;
}

}  // namespace qwo
