// The circular record area shared by the user word store and the substitution
// store: ring arithmetic, record heads, checksum upkeep by differences, the
// structural check at registration and the compaction that makes room.
//
// Both images keep native header words with the checksum at byte 2 and their
// region starts from byte 20 (offsets into the record area); records are
// big-endian. Positions are image offsets inside the area, 0 meaning none.
// Every byte goes through the store's write path: the host's callback, or a
// copy made last byte first.
#pragma once

#include "lexcore/state.h"

namespace rt {

// Writes n bytes through the store's callback, or copies them last byte first.
void StoreWrite(LinguisticState* s, StoreWriteCallback write, u8* destination, const u8* source, u32 n);

// The slots of one store in the state.
struct StoreSlots {
  u8** image;
  StoreWriteCallback* write;
  u32* size;
};

// A store's registration up to its image's own checks: an image needs a size
// from `minimum` (even ones only when asked) to 65,535, no image needs size 0;
// then the slots take the image (null unregisters). StatusStoreInUse when it
// replaces another image, or one with another size word; a failure registers nothing.
EngineStatus StoreTakeImage(const StoreSlots& slots, u8* image, u32 size, StoreWriteCallback write, u32 minimum,
                            bool even);

u16 ReadNative16(const u8* p);

enum RecordKind : u8 {
  RecordWord = 0,     // a user word, a reorder word or a pair
  RecordFree = 1,     // a free block, or a one-byte free record (a region's marker among them)
  RecordDamaged = 2,  // a first byte no writer writes (substitution store only)
};

struct RingFormat {
  u32 areaStart;    // 40 or 432
  u32 regionCount;  // 10 or 6
  u8 marker;        // the one-byte free record that opens every region
  u8 freeHead;      // high bits of a free block's first byte
  u32 maxRuns;      // runs of records one compaction pass moves
  bool pairs;       // records are substitution pairs (their size is in bytes 2 and 3)
};

inline constexpr u32 StoreChecksumAt = 2;
inline constexpr u32 StoreRegionStartAt = 20;
inline constexpr u32 FreeBlockMax = 0x1FFF;  // a free block's 13-bit size

class StoreRing {
 public:
  // `size`: the size the image was registered with.
  StoreRing(LinguisticState* s, u8* image, u32 size, StoreWriteCallback write, const RingFormat& format,
            u32* cursor);

  LinguisticState* State() const { return s_; }
  u8* Image() const { return image_; }
  u32 Size() const { return size_; }
  u32 Area() const { return area_; }
  const RingFormat& Format() const { return format_; }
  // Every region start lies inside the area.
  bool Usable() const;

  // --- Positions --------------------------------------------------------------
  u32 Advance(u32 p, u32 n) const;
  u32 Retreat(u32 p, u32 n) const;
  u32 Distance(u32 from, u32 to) const { return to >= from ? to - from : to + area_ - from; }
  u32 RegionStart(u32 region) const;

  // --- Reads --------------------------------------------------------------------
  u8 At(u32 p) const { return image_[p]; }
  u16 Be16(u32 p) const { return static_cast<u16>((image_[p] << 8) | image_[Advance(p, 1)]); }
  u16 Header(u32 offset) const { return ReadNative16(image_ + offset); }
  RecordKind Kind(u32 p) const;
  // Bytes of the record at p; 0 for a free block that claims no bytes.
  u32 RecordSize(u32 p) const;
  bool IsWord(u32 p) const { return Kind(p) == RecordWord; }
  // Sum of n bytes from p; the head bytes a free record adds to the checksum.
  u32 SumBytes(u32 p, u32 n) const;
  u32 FreeHeadSum(u32 p) const;

  // --- Writes -------------------------------------------------------------------
  void SetHeader(u32 offset, u16 value);
  // A header word the checksum covers: the checksum follows the change.
  void SetCounted(u32 offset, u16 value);
  // Adds a change to the checksum word.
  void AdjustChecksum(u32 delta);
  void WriteByte(u32 p, u8 b);
  void WriteBe16(u32 p, u16 v);
  // The head of a free record of `size` bytes (at most FreeBlockMax) at p; returns its byte sum.
  u32 WriteFreeHead(u32 p, u32 size);
  // Free records over n bytes from p, none above FreeBlockMax; returns their head sums.
  u32 WriteFreeSpan(u32 p, u32 n);
  // Turns the record at p into a free record of its size; returns the checksum
  // change of its bytes (the header words are the caller's).
  u32 FreeRecord(u32 p);
  // The empty area: regions of equal share (the last takes the rest), each its
  // marker and free records, and the free bytes word at `freeBytesAt`.
  void LayOutRegions(u32 freeBytesAt);
  // The checksum of the image whose covered header words sum to `headerSum`;
  // false when the record walk meets a record it cannot step over.
  bool Checksum(u32 headerSum, u16* value) const;

  // --- Walks ---------------------------------------------------------------------
  // visit(position, size) for the records from `from` up to `to` (exclusive),
  // never more than the area; visit returns false to stop. A head that claims
  // no bytes ends the walk. Returns the position the walk stopped at.
  template <typename Visit>
  u32 Walk(u32 from, u32 to, Visit visit) const {
    if (area_ == 0) return from;
    u32 p = from;
    u32 walked = 0;
    do {
      if (p == to && walked != 0) break;
      const u32 n = RecordSize(p);
      if (n == 0) return p;
      if (!visit(p, n)) return p;
      walked += n;
      p = Advance(p, n);
    } while (walked < area_);
    return p;
  }
  // The records of one region, after its marker.
  template <typename Visit>
  void WalkRegion(u32 region, Visit visit) const {
    const u32 start = Advance(RegionStart(region), 1);
    const u32 end = RegionStart((region + 1) % format_.regionCount);
    if (start != end) Walk(start, end, visit);
  }
  // The records from region `region` to the end of the area (region 0's marker).
  template <typename Visit>
  void WalkToEnd(u32 region, Visit visit) const {
    Walk(Advance(RegionStart(region), 1), RegionStart(0), visit);
  }
  // Every record of the area from region 0's marker.
  template <typename Visit>
  void WalkAll(Visit visit) const {
    Walk(RegionStart(0), RegionStart(0), visit);
  }

  // --- Room -------------------------------------------------------------------------
  // A free record of exactly `need` bytes in `region`: the first free record
  // large enough, else room gathered by sliding records forward from the
  // region's first free record (or from its end). 0 when there is not enough.
  u32 FindRoom(u32 region, u32 need);
  // One compaction pass at p: bytes gathered (0 when nothing can be gathered).
  u32 Compact(u32 p, u32 need, u32 region);

 private:
  void MoveForward(u32 from, u32 to, u32 length);

  LinguisticState* s_;
  u8* image_;
  StoreWriteCallback write_;
  RingFormat format_;
  u32* cursor_;  // an enumeration cursor that moved records invalidate
  u32 size_;
  u32 area_;
};

// What the structural check sees of a word record: its region, and whether its
// lengths are ones a writer of the format writes. `kindIndex` picks the counter.
struct WordCheck {
  u32 region;
  bool legal;
  u32 kindIndex;  // 0 or 1
};

// The records tile the area from region 0's marker, every marker is met in
// order where its region starts, no damaged record, no free block in a form no
// writer writes, every word legal and in its region, and the word counts and
// free bytes are those given. `check` describes a word record at a position.
template <typename Check>
bool StoreRingValid(const StoreRing& ring, Check check, u32 expectedWords0, u32 expectedWords1, u32 expectedFree) {
  if (!ring.Usable()) return false;
  const RingFormat& f = ring.Format();
  const u32 A = ring.Area();
  u32 p = ring.RegionStart(0);
  u32 walked = 0, nextMarker = 0, freeBytes = 0;
  u32 words[2] = {0, 0};
  while (walked < A) {
    const RecordKind kind = ring.Kind(p);
    const u32 n = ring.RecordSize(p);
    if (kind == RecordDamaged || n == 0 || walked + n > A) return false;
    const bool isMarker = nextMarker < f.regionCount && p == ring.RegionStart(nextMarker);
    // No region may start elsewhere than at its turn, nor inside a record.
    for (u32 r = 0; r < f.regionCount; ++r) {
      const u32 d = ring.Distance(p, ring.RegionStart(r));
      if (d < n && !(d == 0 && isMarker && r == nextMarker)) return false;
    }
    if (isMarker) {
      if (ring.At(p) != f.marker) return false;
      ++nextMarker;
    } else if (kind == RecordFree) {
      if (n == 1 ? ring.At(p) != f.marker : (n < 2 || ring.At(p) != (f.freeHead | (n >> 8)))) return false;
      freeBytes += n;
    } else {
      const WordCheck c = check(p);
      if (!c.legal || nextMarker == 0 || c.region != nextMarker - 1) return false;
      ++words[c.kindIndex & 1];
    }
    walked += n;
    p = ring.Advance(p, n);
  }
  return nextMarker == f.regionCount && words[0] == expectedWords0 && words[1] == expectedWords1 &&
         freeBytes == expectedFree;
}

// The records an enumeration hands out, seen from its cursor in one walk of
// the area: the first and the last, and those just before and after the
// cursor's record when it stands at a record boundary and `atCursor` still
// recognises the caller's entry there.
struct StoreNeighbours {
  u32 first = 0, last = 0, before = 0, after = 0;
  bool matched = false;
};
template <typename Listed, typename AtCursor>
StoreNeighbours StoreFindNeighbours(const StoreRing& ring, u32 cursor, Listed listed, AtCursor atCursor) {
  StoreNeighbours n;
  ring.WalkAll([&](u32 p, u32) {
    if (!listed(p)) return true;
    if (cursor != 0 && p == cursor && atCursor(p)) {
      n.matched = true;
      return true;
    }
    if (n.first == 0) n.first = p;
    if (n.matched && n.after == 0) n.after = p;
    if (!n.matched) n.before = p;
    n.last = p;
    return true;
  });
  return n;
}

// The checksum's walk part: every byte of each word record, the head bytes of
// each free record. False when the walk meets a record that claims no bytes
// or more than the area, or a damaged one (*sum is then one less).
bool StoreRingSum(const StoreRing& ring, u32* sum);

}  // namespace rt
