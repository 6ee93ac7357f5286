// Internal view of a registered auto-substitution store image: ring arithmetic
// over the record area, header words, record reads and writes through the
// store's writer. Used by the ASDB sources (and the export stream) only.
#pragma once

#include "core/memory.h"
#include "stores/ring_walk.h"
#include "stores/asdb.h"

namespace qwo {

inline u16 AsdbHeaderWord(const u8* image, u32 offset) {
  return static_cast<u16>(image[offset] | (image[offset + 1] << 8));
}

class AsdbRing {
 public:
  // A view of the context's registered image; false (view unusable) when there
  // is none or its size word lies outside the sizes a store can have.
  bool Open(LinguisticContext* ctx) {
    if (!ctx || !ctx->info || !ctx->info->asdbImage) return false;
    ctx_ = ctx;
    image_ = ctx->info->asdbImage;
    size_ = Header(AsdbImageSizeAt);
    area_ = size_ - AsdbHeaderSize;
    return size_ >= AsdbMinImageSize && size_ <= AsdbMaxImageSize;
  }

  LinguisticContext* Context() const { return ctx_; }
  LinguisticInfo* Info() const { return ctx_->info; }
  u8* Image() const { return image_; }
  u32 Area() const { return area_; }

  // --- Ring arithmetic (area positions 0 .. A - 1) ---------------------------
  u32 Advance(u32 p, u32 n) const {
    p += n % area_;
    return p >= area_ ? p - area_ : p;
  }
  u32 Retreat(u32 p, u32 n) const {
    n %= area_;
    return p >= n ? p - n : p + area_ - n;
  }
  // Bytes from `from` forward to `to`.
  u32 Distance(u32 from, u32 to) const { return to >= from ? to - from : to + area_ - from; }

  // --- Reads -----------------------------------------------------------------
  u8 At(u32 p) const { return image_[AsdbHeaderSize + p]; }
  u8* Address(u32 p) const { return image_ + AsdbHeaderSize + p; }
  u16 Be16(u32 p) const { return static_cast<u16>((At(p) << 8) | At(Advance(p, 1))); }
  u16 Header(u32 offset) const { return AsdbHeaderWord(image_, offset); }
  u32 RegionStart(int region) const { return Header(AsdbRegionStartAt + 2 * region); }
  u8 Kind(u32 p) const { return AsdbKindOfByte(At(p)); }
  // Size of the record at p: an invalid byte counts as one byte.
  u32 RecordSize(u32 p) const {
    switch (Kind(p)) {
      case AsdbKindPair: return 2u * (At(Advance(p, 2)) + At(Advance(p, 3))) + 4;
      case AsdbKindFree: return (static_cast<u32>(At(p) & 0x1F) << 8) | At(Advance(p, 1));
      default: return 1;
    }
  }
  u16 ShortcutLength(u32 p) const { return At(Advance(p, 2)); }
  u16 SubstitutionLength(u32 p) const { return At(Advance(p, 3)); }
  // Both lengths within 1..64: a registered image holds nothing else, but a host
  // may write into it between calls, and no buffer may take more than 64 units.
  bool PairFits(u32 p) const {
    const u16 l1 = ShortcutLength(p), l2 = SubstitutionLength(p);
    return l1 >= 1 && l1 <= AsdbMaxText && l2 >= 1 && l2 <= AsdbMaxText;
  }
  u32 ShortcutAt(u32 p) const { return Advance(p, 4); }
  u32 SubstitutionAt(u32 p) const { return Advance(p, 4 + 2u * ShortcutLength(p)); }
  void CopyUnits(u32 q, u16* out, u16 n) const {
    for (u16 i = 0; i < n; ++i, q = Advance(q, 2)) out[i] = Be16(q);
  }
  bool ShortcutEquals(u32 p, const u16* text, u16 n) const {
    if (ShortcutLength(p) != n) return false;
    u32 q = ShortcutAt(p);
    for (u16 i = 0; i < n; ++i, q = Advance(q, 2)) {
      if (Be16(q) != text[i]) return false;
    }
    return true;
  }
  // Sum of n bytes from p, as the checksum counts them.
  u16 SumBytes(u32 p, u32 n) const {
    u32 sum = 0;
    for (u32 i = 0; i < n; ++i) sum += At(Advance(p, i));
    return static_cast<u16>(sum);
  }
  // The bytes of a record the checksum counts: all of a pair, a free block's two
  // header bytes, a filler's one.
  u16 SummedBytes(u32 p) const {
    switch (Kind(p)) {
      case AsdbKindPair: return SumBytes(p, RecordSize(p));
      case AsdbKindFree: return SumBytes(p, 2);
      default: return At(p);
    }
  }

  // --- Writes ----------------------------------------------------------------
  void SetHeader(u32 offset, u16 value) {
    const u8 bytes[2] = {static_cast<u8>(value & 0xFF), static_cast<u8>(value >> 8)};
    AsdbWrite(ctx_, image_ + offset, bytes, 2);
  }
  // Sets a header word and returns the checksum change.
  u16 SetSummed(u32 offset, u16 value) {
    const u16 old = Header(offset);
    SetHeader(offset, value);
    return static_cast<u16>(value - old);
  }
  void SetChecksum(u16 value) { SetHeader(AsdbChecksumAt, value); }
  u16 Checksum() const { return Header(AsdbChecksumAt); }
  // n bytes at p in at most two stretches, split at the end of the area.
  void WriteBytes(u32 p, const u8* source, u32 n) {
    const u32 first = area_ - p < n ? area_ - p : n;
    AsdbWrite(ctx_, Address(p), source, static_cast<int>(first));
    if (first < n) AsdbWrite(ctx_, Address(0), source + first, static_cast<int>(n - first));
  }
  void WriteByte(u32 p, u8 b) { AsdbWrite(ctx_, Address(p), &b, 1); }
  // Writes n units high byte first from p; returns the sum of the bytes written.
  u16 WriteUnits(u32 p, const u16* units, u16 n) {
    u32 sum = 0;
    for (u16 i = 0; i < n; ++i, p = Advance(p, 2)) {
      const u8 bytes[2] = {static_cast<u8>(units[i] >> 8), static_cast<u8>(units[i] & 0xFF)};
      WriteBytes(p, bytes, 2);
      sum += bytes[0] + bytes[1];
    }
    return static_cast<u16>(sum);
  }

  // --- Walks -----------------------------------------------------------------
  // Calls visit(position, size) for the records from `from` up to, not including,
  // `to`, never more than the area's bytes; visit returns false to stop. Returns
  // the position the walk stopped at (the stopping record, or `to`).
  template <typename Visit>
  u32 Walk(u32 from, u32 to, Visit visit) const {
    return WalkRing(*this, from, to, visit);
  }
  // The records of the region of a shortcut of `length` units, after its filler;
  // with toEnd those of every later region up to region 0's filler.
  template <typename Visit>
  u32 WalkRegion(u16 length, bool toEnd, Visit visit) const {
    const int r = AsdbRegionOfLength(length);
    const u32 end = toEnd ? RegionStart(0) : RegionStart((r + 1) % AsdbRegionCount);
    const u32 start = Advance(RegionStart(r), 1);
    if (start == end) return end;
    return Walk(start, end, visit);
  }
  // Every pair record of the area in area order, from region 0's filler.
  template <typename Visit>
  void WalkPairs(Visit visit) const {
    const u32 r0 = RegionStart(0);
    Walk(r0, r0, [&](u32 p, u32) { return Kind(p) != AsdbKindPair || visit(p); });
  }

 private:
  LinguisticContext* ctx_ = nullptr;
  u8* image_ = nullptr;
  u32 size_ = 0;
  u32 area_ = 0;
};

}  // namespace qwo
