// Internal view of a registered user word database image: ring arithmetic over
// the record area, header words, record reads and the writes that keep the
// checksum current. Used by the RUDB sources only.
#pragma once

#include "core/memory.h"
#include "stores/ring_walk.h"
#include "stores/rudb.h"

namespace qwo {

// Kind and size of a record from its first two bytes; size 0 = no valid record.
inline u8 RudbKindOfHead(u8 first) {
  if (first < 0x80) return RudbUserWord;
  if (first >= 0xC0) return RudbReorderWord;
  return RudbFreeRecord;
}
inline u32 RudbSizeOfHead(u8 first, u8 second) {
  if (first < 0x80) return 2u * first + 3;
  if (first >= 0xC0) return 2u * (first & 0x3F) + 4;
  if (first == 0xA0) return 1;
  if (first < 0xA0) return (static_cast<u32>(first & 0x1F) << 8) + second;
  return 0;
}

class RudbRing {
 public:
  // A view of the context's registered image; false (view unusable) when the
  // context fails its check or has no image.
  bool Open(LinguisticContext* ctx) {
    if (LingCheck(ctx) != StatusOk || !ctx->info->rudbImage) return false;
    ctx_ = ctx;
    image_ = ctx->info->rudbImage;
    size_ = Header(RudbImageSizeAt);
    area_ = size_ - RudbHeaderSize;
    return size_ >= RudbMinImageSize;
  }

  LinguisticContext* Context() const { return ctx_; }
  LinguisticInfo* Info() const { return ctx_->info; }
  u8* Image() const { return image_; }
  u32 Size() const { return size_; }
  u32 Area() const { return area_; }

  // --- Ring arithmetic (positions are image offsets 40 .. size - 1) ----------
  u32 Advance(u32 p, u32 n) const {
    p += n % area_;
    return p >= size_ ? p - area_ : p;
  }
  u32 Retreat(u32 p, u32 n) const {
    n %= area_;
    return p >= RudbHeaderSize + n ? p - n : p + area_ - n;
  }
  // Bytes from `from` forward to `to`.
  u32 Distance(u32 from, u32 to) const { return to >= from ? to - from : to + area_ - from; }

  // --- Reads -----------------------------------------------------------------
  u8 At(u32 p) const { return image_[p]; }
  u16 Be16(u32 p) const { return static_cast<u16>((image_[p] << 8) | image_[Advance(p, 1)]); }
  u16 Header(u32 offset) const {
    u16 v;
    CopyBytes(reinterpret_cast<u8*>(&v), image_ + offset, 2);
    return v;
  }
  u32 Marker(int bucket) const { return RudbHeaderSize + Header(RudbBucketStartAt + 2 * bucket); }
  u8 Kind(u32 p) const { return RudbKindOfHead(image_[p]); }
  // 0 for a byte that starts no valid record.
  u32 RecordSize(u32 p) const { return RudbSizeOfHead(image_[p], image_[Advance(p, 1)]); }
  bool IsWord(u32 p) const { return Kind(p) != RudbFreeRecord; }
  u16 WordLength(u32 p) const { return Kind(p) == RudbUserWord ? At(p) : (At(p) & 0x3F); }
  u32 TextAt(u32 p) const { return Advance(p, Kind(p) == RudbUserWord ? 3 : 4); }
  u16 Frequency(u32 p) const { return Be16(Advance(p, 1)); }
  // Sum of n bytes from p, as the checksum counts them.
  u16 SumBytes(u32 p, u32 n) const {
    u32 sum = 0;
    for (u32 i = 0; i < n; ++i) sum += image_[Advance(p, i)];
    return static_cast<u16>(sum);
  }
  // Sum of the bytes of a free record's head (one or two bytes).
  u16 FreeHeadSum(u32 p) const {
    return image_[p] == 0xA0 ? 0xA0 : static_cast<u16>(image_[p] + image_[Advance(p, 1)]);
  }
  bool TextEquals(u32 p, const u16* text, u16 n) const {
    if (WordLength(p) != n) return false;
    u32 q = TextAt(p);
    for (u16 i = 0; i < n; ++i, q = Advance(q, 2)) {
      if (Be16(q) != text[i]) return false;
    }
    return true;
  }
  void CopyText(u32 p, u16* out) const {
    const u16 n = WordLength(p);
    u32 q = TextAt(p);
    for (u16 i = 0; i < n; ++i, q = Advance(q, 2)) out[i] = Be16(q);
  }

  // --- Writes ----------------------------------------------------------------
  void SetHeader(u32 offset, u16 value) {
    u8 bytes[2];
    CopyBytes(bytes, reinterpret_cast<const u8*>(&value), 2);
    RudbWrite(ctx_, image_ + offset, bytes, 2);
  }
  // n bytes at p in at most two stretches, split at the end of the ring.
  void WriteBytes(u32 p, const u8* source, u32 n) {
    const u32 first = size_ - p < n ? size_ - p : n;
    RudbWrite(ctx_, image_ + p, source, first);
    if (first < n) RudbWrite(ctx_, image_ + RudbHeaderSize, source + first, n - first);
  }
  void WriteByte(u32 p, u8 b) { RudbWrite(ctx_, image_ + p, &b, 1); }
  void WriteBe16(u32 p, u16 v) {
    const u8 bytes[2] = {static_cast<u8>(v >> 8), static_cast<u8>(v & 0xFF)};
    WriteBytes(p, bytes, 2);
  }
  // Writes the head of a free record of `size` bytes at p; returns the head's byte sum.
  u16 WriteFreeHead(u32 p, u32 size) {
    if (size == 1) {
      WriteByte(p, 0xA0);
      return 0xA0;
    }
    const u8 head[2] = {static_cast<u8>(0x80 + (size >> 8)), static_cast<u8>(size & 0xFF)};
    WriteBytes(p, head, 2);
    return static_cast<u16>(head[0] + head[1]);
  }
  // Sets a frequency and returns the checksum change of its two bytes.
  u16 SetFrequency(u32 p, u16 value) {
    const u16 old = Frequency(p);
    WriteBe16(Advance(p, 1), value);
    return static_cast<u16>((value >> 8) + (value & 0xFF) - (old >> 8) - (old & 0xFF));
  }
  // Sets a frequency with the checksum kept current.
  void StoreFrequency(u32 p, u16 value) {
    const u16 delta = SetFrequency(p, value);
    SetHeader(RudbChecksumAt, static_cast<u16>(Header(RudbChecksumAt) + delta));
  }
  // Turns the word record at p into a free record of the same size and keeps the
  // header (count, free bytes, checksum) current.
  void FreeWord(u32 p) {
    const u32 size = RecordSize(p);
    const bool user = Kind(p) == RudbUserWord;
    u16 cs = static_cast<u16>(Header(RudbChecksumAt) - SumBytes(p, size));
    cs = static_cast<u16>(cs + WriteFreeHead(p, size));
    const u32 countAt = user ? RudbUserCountAt : RudbReorderCountAt;
    SetHeader(countAt, static_cast<u16>(Header(countAt) - 1));
    SetHeader(RudbFreeBytesAt, static_cast<u16>(Header(RudbFreeBytesAt) + size));
    SetHeader(RudbChecksumAt, static_cast<u16>(cs - 1 + size));
  }

  // --- Walks -----------------------------------------------------------------
  // Calls visit(position, size) for the records from `from` up to, not including,
  // `to`, never more than the area's bytes; visit returns false to stop. Returns
  // the position the walk stopped at (the stopping record, or `to`).
  template <typename Visit>
  u32 Walk(u32 from, u32 to, Visit visit) const {
    return WalkRing(*this, from, to, visit);
  }
  // The records of the bucket of a word of length n.
  template <typename Visit>
  u32 WalkBucket(u16 n, Visit visit) const {
    const int b = RudbBucketOfLength(n);
    const u32 end = Marker((b + 1) % RudbBucketCount);
    const u32 start = Advance(Marker(b), 1);
    if (start == end) return end;
    return Walk(start, end, visit);
  }
  // Every record of the area in bucket order, from the marker of bucket 0.
  template <typename Visit>
  void WalkAll(Visit visit) const {
    const u32 m0 = Marker(0);
    Walk(m0, m0, visit);
  }

 private:
  LinguisticContext* ctx_ = nullptr;
  u8* image_ = nullptr;
  u32 size_ = 0;
  u32 area_ = 0;
};

// First word record in the bucket of n that matches: `kind` 0 any, 1 user, 2 reorder;
// a reorder word must carry one of the non-zero language bytes lang1 / lang2 (with
// exactLanguage: exactly lang1, 0 included); with trialOnly only user words above the
// frequency ceiling match. 0 = none.
u32 RudbLocate(const RudbRing& ring, const u16* text, u16 n, u8 kind, u8 lang1, u8 lang2, bool trialOnly,
               bool exactLanguage = false);

// Room for a new word record of n units and `kind`: evicts when the store runs
// low, then makes a free record of the exact size in the word's bucket. Returns
// its position, 0 when there is no room.
u32 RudbMakeSpaceFor(RudbRing& ring, u16 n, u8 kind);

// Writes a word record over the free record of its exact size at p and counts it.
void RudbWriteWord(RudbRing& ring, u32 p, u8 kind, const u16* text, u16 n, u16 frequency, u8 language);

}  // namespace qwo
