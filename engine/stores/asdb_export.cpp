// The substitution store's part of the user-data stream: its language entries
// and pairs as export records, their size, and their import.
#include "stores/asdb.h"
#include "stores/asdb_ring.h"
#include "stores/userdata.h"

namespace qwo {
namespace {

// Turns the store's language entries and user pairs into export records and takes such records
// back in. The size pass and the two export passes skip the same items, so the totals match what
// is sent. Export can be interrupted: when Put returns false, phase and position are saved in the
// state, and the next call starts again with the refused record. Phase 2 counts in language slots,
// phase 3 in ring bytes from region 0's filler. On import, a language entry goes straight into the
// header with a checksum adjustment, while a pair goes through AsdbAddPair.
constexpr u32 LanguageEntryRecordSize = 53;

u32 EntryAt(int i) { return AsdbLanguageEntriesAt + AsdbLanguageEntrySize * static_cast<u32>(i); }

u32 AsdbPairExportSize(const AsdbRing& ring, u32 p) {
  u16 text[AsdbMaxText];
  const u16 l1 = ring.ShortcutLength(p), l2 = ring.SubstitutionLength(p);
  ring.CopyUnits(ring.ShortcutAt(p), text, l1);
  u32 size = 19 + Utf8TextSize(text, l1);
  ring.CopyUnits(ring.SubstitutionAt(p), text, l2);
  return size + Utf8TextSize(text, l2);
}

// A header byte or word through the store's writer; returns the checksum change.
u16 SetByte(AsdbRing& ring, u32 offset, u8 value) {
  // The difference wraps in 16 bits, so a falling value works too: 3 to 1 gives 0xFFFE, and adding
  // that to the checksum subtracts 2.
  const u8 old = ring.Image()[offset];
  if (value != old) AsdbWrite(ring.Context(), ring.Image() + offset, &value, 1);
  return static_cast<u16>(value - old);
}
u16 SetWord(AsdbRing& ring, u32 offset, u16 value) {
  return ring.Header(offset) == value ? 0 : ring.SetSummed(offset, value);
}

}  // namespace

// Adds to *records rather than setting it, so the caller must initialise the counter. Without a
// store it returns 0 and leaves the counter alone.
u32 AsdbExportSize(LinguisticContext* ctx, u32* records) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return 0;
  u32 size = 0;
  for (int i = 0; i < AsdbLanguageSlots; ++i) {
    if (ring.Header(EntryAt(i) + AsdbEntryLanguageAt) != 0) {
      size += LanguageEntryRecordSize;
      ++*records;
    }
  }
  if (ring.Header(AsdbUserPairCountAt) == 0) return size;
  ring.WalkPairs([&](u32 p) {
    if (ring.PairFits(p)) {
      size += AsdbPairExportSize(ring, p);
      ++*records;
    }
    return true;
  });
  return size;
}

EngineStatus AsdbExportLanguageEntries(LinguisticContext* ctx, ExportSink* sink, UserDataExportState* state) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return StatusOk;
  const bool resuming = state->phase == 2;
  if (resuming && state->position >= AsdbLanguageSlots) return StatusOutOfRange;
  EngineStatus status = StatusOk;
  // A resumed call starts at the saved slot itself, not after it, because that slot's record was
  // refused. If slot 4 did not fit, position is 4 and slot 4 is sent first next time.
  for (int i = resuming ? state->position : 0; i < AsdbLanguageSlots; ++i) {
    const u32 e = EntryAt(i);
    const u16 language = ring.Header(e + AsdbEntryLanguageAt);
    if (language == 0) continue;
    RecordBuilder record(StreamTagLanguageEntry);
    record.U16Field(1, language);
    record.U16Field(2, ring.Header(e + AsdbEntryPairCountAt));
    record.U16Field(3, ring.Header(e + AsdbEntryEnabledCountAt));
    record.BytesField(4, ring.Image() + e + AsdbEntryBitsAt, AsdbEntryBitsBytes);
    if (!record.Put(sink, &status)) {
      state->phase = 2;
      state->position = static_cast<u16>(i);
      return StatusOk;
    }
    if (status != StatusOk) return status;
  }
  return StatusOk;
}

EngineStatus AsdbExportPairs(LinguisticContext* ctx, ExportSink* sink, UserDataExportState* state) {
  AsdbRing ring;
  if (!ring.Open(ctx) || ring.Header(AsdbUserPairCountAt) == 0) return StatusOk;
  const bool resuming = state->phase == 3;
  if (resuming && state->position >= ring.Area()) return StatusOutOfRange;
  // Running offsets count from region 0's filler, wherever compaction has put it.
  u32 offset = 0;
  EngineStatus status = StatusOk;
  const u32 r0 = ring.RegionStart(0);
  ring.Walk(r0, r0, [&](u32 p, u32 s) {
    const u32 at = offset;
    // Every record moves the offset, including fillers and free blocks, so it must be advanced
    // before the filter. A filler and a 100-byte free block put the first pair at 101. Because the
    // filter compares with less-than, a saved position that is no longer a record start resumes at
    // the next record.
    offset += s;
    if ((resuming && at < state->position) || ring.Kind(p) != AsdbKindPair || !ring.PairFits(p)) return true;
    u16 shortcut[AsdbMaxText], substitution[AsdbMaxText];
    const u16 l1 = ring.ShortcutLength(p), l2 = ring.SubstitutionLength(p);
    ring.CopyUnits(ring.ShortcutAt(p), shortcut, l1);
    ring.CopyUnits(ring.SubstitutionAt(p), substitution, l2);
    RecordBuilder record(StreamTagPair);
    record.U16Field(1, l1);
    record.TextField(2, shortcut, l1);
    record.U16Field(3, l2);
    record.TextField(4, substitution, l2);
    if (!record.Put(sink, &status)) {
      state->phase = 3;
      // The offset stays below the area, at most 49152 bytes, so it fits 16 bits.
      state->position = static_cast<u16>(at);
      return false;
    }
    return status == StatusOk;
  });
  return status;
}

EngineStatus AsdbImportLanguageEntry(LinguisticContext* ctx, const RecordFields& fields) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return StatusNoAsdb;
  const u16 language = fields.number[1];
  const u16 pairs = fields.number[2];
  // Field 3, the enabled count, is not required because it is recomputed from the bits below.
  if (!fields.present[1] || !fields.present[2] || !fields.present[4] || language == 0 || pairs == 0) {
    return StatusBadParameter;
  }
  // Entries are keyed by the low byte alone, so 0x0409 is stored as 9; StructureHolds rejects
  // recency words above 0xFF.
  const u8 l = static_cast<u8>(language & 0xFF);
  AsdbClaimLanguageSlot(ctx, l);
  u32 e = AsdbFindLanguageEntry(ring.Image(), l);
  // The bits are indexes into the built-in pair list, so a bitmap for a list of another length is
  // refused.
  if (e != 0 && ring.Header(e + AsdbEntryPairCountAt) != pairs) return StatusBadParameter;
  for (int i = 0; e == 0 && i < AsdbLanguageSlots; ++i) {
    if (ring.Header(EntryAt(i) + AsdbEntryLanguageAt) == 0) e = EntryAt(i);
  }
  if (e == 0) return StatusOk;  // every entry belongs to another language
  // Bytes the record leaves out keep their pairs on, as a fresh entry has them;
  // the count of pairs on follows the bits, so it always agrees with them.
  u8 bits[AsdbEntryBitsBytes];
  for (u32 b = 0; b < AsdbEntryBitsBytes; ++b) bits[b] = b < fields.bitmapLength ? fields.bitmap[b] : 0xFF;
  // Pairs past the bitmap count as on. With 300 pairs, 44 are counted here and the loop adds up to
  // 256 more; with 10 pairs, only bits 0 to 9 are counted.
  u32 enabled = pairs > AsdbEntryBitCount ? pairs - AsdbEntryBitCount : 0;
  for (u32 i = 0; i < pairs && i < AsdbEntryBitCount; ++i) enabled += (bits[i / 8] >> (i % 8)) & 1;
  u16 change = SetWord(ring, e + AsdbEntryLanguageAt, l);
  change = static_cast<u16>(change + SetWord(ring, e + AsdbEntryPairCountAt, pairs));
  change = static_cast<u16>(change + SetWord(ring, e + AsdbEntryEnabledCountAt, static_cast<u16>(enabled)));
  for (u32 b = 0; b < AsdbEntryBitsBytes; ++b) change = static_cast<u16>(change + SetByte(ring, e + AsdbEntryBitsAt + b, bits[b]));
  if (change != 0) ring.SetChecksum(static_cast<u16>(ring.Checksum() + change));
  return StatusOk;
}

EngineStatus AsdbImportPair(LinguisticContext* ctx, const RecordFields& fields) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return StatusNoAsdb;
  if (!fields.present[1] || !fields.present[2] || !fields.present[3] || !fields.present[4]) return StatusBadParameter;
  const EngineStatus status = AsdbAddPair(ctx, fields.text[2], fields.text[4], fields.number[1], fields.number[3]);
  // StatusWordFound counts as success, so a pair reported that way does not fail the import.
  return status == StatusWordFound ? StatusOk : status;
}

}  // namespace qwo
