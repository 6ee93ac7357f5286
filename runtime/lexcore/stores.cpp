/*
 * Registers the images of the user stores and manages the bytes inside one as a ring of
 * variable-length records, divided into regions that each begin at a marker byte. Walks step by
 * RecordSize and Advance, wrapping from the end of the image to areaStart. Changes to image bytes
 * go through StoreWrite, so a host writer can perform them. The checksum is kept by differences:
 * the free-head writers and FreeRecord return amounts their caller must add, while SetCounted and
 * Compact store the new value themselves. FindRoom repeats Compact until a free block of the exact
 * size stands in the region.
 */
#include <cstring>

#include "lexcore/stores_ring.h"

namespace rt {

void StoreWrite(LinguisticState* s, StoreWriteCallback write, u8* destination, const u8* source, u32 n) {
  if (n == 0) return;
  if (write != nullptr) {
    write(s, destination + n - 1, source + n - 1, n);
    return;
  }
  // Copies from the last byte down, so an overlapping destination that lies after the source is
  // filled correctly; MoveForward depends on this.
  for (u32 i = n; i-- > 0;) destination[i] = source[i];
}

// The early error returns leave the slots as they were, but StatusStoreInUse comes back after the
// new image has been taken. A null image with size 0 clears the slots.
EngineStatus StoreTakeImage(const StoreSlots& slots, u8* image, u32 size, StoreWriteCallback write, u32 minimum,
                            bool even) {
  if (image == nullptr && size != 0) return StatusBadParameter;
  if (image != nullptr) {
    if (size == 0) return StatusBadParameter;
    if (size < minimum || (even && size % 2 != 0)) return StatusStoreTooSmall;
    if (size > 0xFFFF) return StatusOutOfRange;  // the size word cannot hold it
  }
  const u8* registered = *slots.image;
  // Taking the same image again counts as in use only if the size word at its start differs from
  // the given size.
  const bool inUse = registered != nullptr && image != nullptr && (image != registered || ReadNative16(image) != size);
  *slots.image = image;
  *slots.write = write;
  *slots.size = image != nullptr ? size : 0;
  return inUse ? StatusStoreInUse : StatusOk;
}

u16 ReadNative16(const u8* p) {
  u16 v = 0;
  // Copying the bytes avoids an unaligned read, since p may be odd.
  std::memcpy(&v, p, sizeof v);
  return v;
}

StoreRing::StoreRing(LinguisticState* s, u8* image, u32 size, StoreWriteCallback write, const RingFormat& format,
                     u32* cursor)
    : s_(s), image_(image), write_(write), format_(format), cursor_(cursor), size_(size) {
  // An area without room for its region markers is no area: every walk is empty.
  area_ = size_ >= format.areaStart + 2 * format.regionCount ? size_ - format.areaStart : 0;
}

bool StoreRing::Usable() const {
  if (area_ == 0) return false;
  for (u32 r = 0; r < format_.regionCount; ++r)
    if (Header(StoreRegionStartAt + 2 * r) >= area_) return false;
  return true;
}

// p must lie inside the area; n may be any size, because it is reduced first and one subtraction
// then suffices. With areaStart 20 and size 100, going 10 on from 95 gives 105, which wraps to 25.
u32 StoreRing::Advance(u32 p, u32 n) const {
  if (area_ == 0) return p;
  p += n % area_;
  return p >= size_ ? p - area_ : p;
}

u32 StoreRing::Retreat(u32 p, u32 n) const {
  if (area_ == 0) return p;
  n %= area_;
  return p >= format_.areaStart + n ? p - n : p + area_ - n;
}

u32 StoreRing::RegionStart(u32 region) const {
  // A start that a damaged header put outside the area is read modulo the area,
  // so that no walk leaves the image (registration resets such an image).
  if (area_ == 0) return format_.areaStart;
  return format_.areaStart + Header(StoreRegionStartAt + 2 * region) % area_;
}

// The top bits of a record's first byte decide its kind. A region marker has no kind of its own,
// so Compact recognises it by position.
RecordKind StoreRing::Kind(u32 p) const {
  const u8 b = image_[p];
  if (format_.pairs) {
    switch (b & 0xE0) {
      case 0x80: return RecordWord;
      case 0x60:
      case 0x40: return RecordFree;
      default: return RecordDamaged;
    }
  }
  if (b < 0x80 || b >= 0xC0) return RecordWord;
  return RecordFree;
}

// Can return 0 for a free head with no size bits set, so a loop that steps by this value must stop
// there. In the format without pairs, a first byte of 5 means 13 bytes and 0xC5 means 14.
u32 StoreRing::RecordSize(u32 p) const {
  const u8 b = image_[p];
  const u32 freeBlock = ((static_cast<u32>(b) << 8) | image_[Advance(p, 1)]) & FreeBlockMax;
  if (format_.pairs) {
    switch (b & 0xE0) {
      case 0x80: return 2u * (image_[Advance(p, 2)] + image_[Advance(p, 3)]) + 4;
      case 0x60: return freeBlock;
      default: return 1;  // a filler, or a damaged byte stepped over as one
    }
  }
  if (b < 0x80) return 2u * b + 3;
  if (b >= 0xC0) return 2u * (b & 0x3F) + 4;
  if (b == format_.marker) return 1;
  return freeBlock;
}

u32 StoreRing::SumBytes(u32 p, u32 n) const {
  u32 sum = 0;
  for (u32 i = 0; i < n; ++i, p = Advance(p, 1)) sum += image_[p];
  return sum;
}

// Only the head of a free record counts in the checksum; the stale bytes behind it do not, so
// freeing a record need not clear them.
u32 StoreRing::FreeHeadSum(u32 p) const {
  return RecordSize(p) == 1 ? image_[p] : static_cast<u32>(image_[p]) + image_[Advance(p, 1)];
}

void StoreRing::SetHeader(u32 offset, u16 value) {
  u8 bytes[2];
  std::memcpy(bytes, &value, sizeof value);
  StoreWrite(s_, write_, image_ + offset, bytes, 2);
}

void StoreRing::SetCounted(u32 offset, u16 value) {
  const u16 old = Header(offset);
  SetHeader(offset, value);
  // The difference works modulo 65536: going from 10 to 7 wraps as unsigned and still lowers the
  // checksum by 3.
  AdjustChecksum(static_cast<u32>(value) - old);
}

void StoreRing::AdjustChecksum(u32 delta) {
  SetHeader(StoreChecksumAt, static_cast<u16>(Header(StoreChecksumAt) + delta));
}

void StoreRing::WriteByte(u32 p, u8 b) { StoreWrite(s_, write_, image_ + p, &b, 1); }

void StoreRing::WriteBe16(u32 p, u16 v) {
  WriteByte(p, static_cast<u8>(v >> 8));
  // Written separately because the second byte may wrap to the start of the area.
  WriteByte(Advance(p, 1), static_cast<u8>(v & 0xFF));
}

// Writes the head only and returns the sum of its bytes for the checksum. size must be 1 to
// FreeBlockMax, as larger values would run into the kind bits.
u32 StoreRing::WriteFreeHead(u32 p, u32 size) {
  if (size == 1) {
    WriteByte(p, format_.marker);
    return format_.marker;
  }
  const u8 high = static_cast<u8>(format_.freeHead | (size >> 8)), low = static_cast<u8>(size & 0xFF);
  WriteByte(p, high);
  WriteByte(Advance(p, 1), low);
  return static_cast<u32>(high) + low;
}

u32 StoreRing::WriteFreeSpan(u32 p, u32 n) {
  u32 sum = 0;
  while (n > 0) {
    // Never leave a remainder of one byte after a full block: split evenly instead.
    u32 piece = n <= FreeBlockMax ? n : (n - FreeBlockMax >= 2 ? FreeBlockMax : FreeBlockMax - 1);
    sum += WriteFreeHead(p, piece);
    p = Advance(p, piece);
    n -= piece;
  }
  return sum;
}

u32 StoreRing::FreeRecord(u32 p) {
  const u32 n = RecordSize(p);
  // Must be summed before the new head overwrites the record's first bytes. The result is new
  // minus old, modulo 2^32.
  const u32 removed = SumBytes(p, n);
  return WriteFreeHead(p, n) - removed;
}

// Each region gets its marker byte and then free space, and the last one also takes the remainder:
// an area of 103 bytes in 10 regions gives nine of 10 and one of 13, with 93 bytes free. The
// checksum is left to the caller.
void StoreRing::LayOutRegions(u32 freeBytesAt) {
  const u32 regions = format_.regionCount, share = area_ / regions;
  SetHeader(freeBytesAt, static_cast<u16>(area_ - regions));
  for (u32 r = 0; r < regions; ++r) {
    SetHeader(StoreRegionStartAt + 2 * r, static_cast<u16>(r * share));
    const u32 start = format_.areaStart + r * share;
    const u32 length = r + 1 < regions ? share : area_ - r * share;
    WriteFreeHead(start, 1);
    WriteFreeSpan(start + 1, length - 1);
  }
}

bool StoreRing::Checksum(u32 headerSum, u16* value) const {
  u32 sum = headerSum;
  const bool good = StoreRingSum(*this, &sum);
  *value = static_cast<u16>(sum);
  return good;
}

void StoreRing::MoveForward(u32 from, u32 to, u32 length) {
  // Pieces that cross neither end of the area, the last piece first: the
  // destination lies after the source, so copying backwards keeps the bytes.
  u32 srcLast = Advance(from, length - 1);
  u32 dstLast = Advance(to, length - 1);
  while (length > 0) {
    // With the area at 20 to 99, moving 8 bytes from 90 to 96 first copies 94..97 to 20..23, then
    // 90..93 to 96..99.
    u32 piece = length;
    if (srcLast - format_.areaStart + 1 < piece) piece = srcLast - format_.areaStart + 1;
    if (dstLast - format_.areaStart + 1 < piece) piece = dstLast - format_.areaStart + 1;
    StoreWrite(s_, write_, image_ + dstLast - piece + 1, image_ + srcLast - piece + 1, piece);
    length -= piece;
    srcLast = Retreat(srcLast, piece);
    dstLast = Retreat(dstLast, piece);
  }
}

namespace {

struct Run {
  u32 start;
  u32 length;
};

constexpr u32 MaxRuns = 10;
// Compact keeps one entry per region in arrays of this size, so a format with more regions needs a
// larger value.
constexpr u32 MaxRegions = 10;

}  // namespace

// Gathers free bytes at p by sliding the records behind it forward over later free blocks. For
// need 6, with 4 free bytes, an 8-byte word and 10 free bytes, the word moves by 2, p gets a block
// of 6 and 8 free bytes remain behind the word. Returns the bytes gathered, which may be below or
// above need; 0 means nothing was changed.
u32 StoreRing::Compact(u32 p, u32 need, u32 region) {
  if (area_ == 0) return 0;
  const u32 regions = format_.regionCount;
  const u32 maxRuns = format_.maxRuns < MaxRuns ? format_.maxRuns : MaxRuns;
  u32 cs = Header(StoreChecksumAt);
  bool shifted[MaxRegions] = {};
  u32 shift[MaxRegions] = {};
  u32 next = (region + 1) % regions;
  u32 boundary = RegionStart(next);
  u32 passed = 0;  // markers met; never more than the regions

  Run runs[MaxRuns];
  u32 runCount = 0;
  bool runOpen = false, haveEnd = false;
  u32 end = 0, gathered = 0, remaining = need;
  u32 budget = area_;
  u32 pos = p;
  while (budget > 0) {
    const u32 n = RecordSize(pos);
    if (n == 0) break;
    budget = n < budget ? budget - n : 0;
    const bool marker = pos == boundary && passed < regions;
    if (marker) {
      // The records behind this marker move forward by what is still needed now.
      shifted[next] = true;
      shift[next] = remaining;
      ++passed;
      next = (next + 1) % regions;
      boundary = RegionStart(next);
    }
    if (marker || Kind(pos) == RecordWord) {
      if (!runOpen) {
        // The run table is full, so the pass ends before this record with what it has; FindRoom
        // calls again for the rest.
        if (runCount == maxRuns) {
          end = pos;
          haveEnd = true;
          break;
        }
        runs[runCount++] = {pos, 0};
        runOpen = true;
      }
    } else {
      if (runOpen) {
        runs[runCount - 1].length = Distance(runs[runCount - 1].start, pos);
        runOpen = false;
      }
      // This head disappears in the move. Moved words keep their sum, so only heads and region
      // starts alter the checksum.
      cs -= FreeHeadSum(pos);
      gathered += n;
      haveEnd = true;
      if (n >= remaining) {
        end = Advance(pos, remaining);
        break;
      }
      end = Advance(pos, n);
      remaining = need - gathered;
    }
    pos = Advance(pos, n);
  }
  if (!haveEnd) return 0;

  // A run still open when the walk stopped lies beyond `end` and stays.
  const u32 closedRuns = runOpen ? runCount - 1 : runCount;
  if (closedRuns > 0) {
    // Records are about to move, so a saved enumeration position could point into the middle of
    // one.
    if (cursor_ != nullptr) *cursor_ = 0;
    u32 destinationEnd = end;
    // The last run goes first, which clears the space the run before it moves into.
    for (u32 i = closedRuns; i-- > 0;) {
      const u32 destination = Retreat(destinationEnd, runs[i].length);
      MoveForward(runs[i].start, destination, runs[i].length);
      destinationEnd = destination;
    }
  }
  const u32 used = gathered < need ? gathered : need;
  cs += WriteFreeHead(p, used);
  if (gathered > need) cs += WriteFreeHead(end, gathered - need);
  const u32 shortfall = gathered < need ? need - gathered : 0;
  for (u32 r = 0; r < regions; ++r) {
    if (!shifted[r]) continue;
    const u32 at = StoreRegionStartAt + 2 * r;
    const u16 oldStart = Header(at);
    // A marker moves by the free bytes found behind it. If 6 were still needed there and only 3
    // turned up, the shortfall of 3 leaves a shift of 3; a marker in the trailing open run gets 0.
    // Adding area_ keeps the sum from going negative.
    const u16 newStart = static_cast<u16>((oldStart + shift[r] + area_ - shortfall) % area_);
    SetHeader(at, newStart);
    cs += static_cast<u32>(newStart) - oldStart;
  }
  SetHeader(StoreChecksumAt, static_cast<u16>(cs));
  return gathered;
}

// Returns the position of a free block of exactly need bytes, or 0 when the room cannot be made.
// The block's head is already counted in the checksum.
u32 StoreRing::FindRoom(u32 region, u32 need) {
  u32 fitting = 0, firstFree = 0;
  WalkRegion(region, [&](u32 p, u32 n) {
    if (Kind(p) != RecordFree) return true;
    if (firstFree == 0) firstFree = p;
    if (n >= need) {
      fitting = p;
      return false;
    }
    return true;
  });
  u32 chosen = fitting != 0 ? fitting : firstFree;
  // Without free space in the region, room is made in front of the next region's marker, which
  // moves forward, so the bytes gained belong to this region.
  if (chosen == 0) chosen = RegionStart((region + 1) % format_.regionCount);
  // Passes repeat while they gather more; even a large enough block takes one
  // pass, which cuts it to the exact size.
  u32 previous = 0;
  for (;;) {
    const u32 gathered = Compact(chosen, need, region);
    if (gathered >= need) break;
    // The block at chosen is counted again in each pass, so a total that does not grow means no
    // more free bytes can be reached.
    if (gathered <= previous) return 0;
    previous = gathered;
  }
  if (Kind(chosen) != RecordFree || RecordSize(chosen) != need) return 0;
  return chosen;
}

// Adds to *sum without clearing it, so the caller can start from a header sum. A damaged byte
// makes the result false but the walk goes on, while a record larger than the area ends it.
bool StoreRingSum(const StoreRing& ring, u32* sum) {
  if (ring.Area() == 0) return false;
  bool good = true;
  u32 walked = 0;
  const u32 A = ring.Area();
  const u32 end = ring.Walk(ring.RegionStart(0), ring.RegionStart(0), [&](u32 p, u32 n) {
    if (n > A) {
      good = false;
      return false;
    }
    switch (ring.Kind(p)) {
      case RecordWord: *sum += ring.SumBytes(p, n); break;
      case RecordFree: *sum += ring.FreeHeadSum(p); break;
      case RecordDamaged:
        *sum -= 1;
        good = false;
        break;
    }
    walked += n;
    return true;
  });
  // A head claiming no bytes stops the walk short.
  if (walked < A && ring.RecordSize(end) == 0) good = false;
  return good;
}

}  // namespace rt
