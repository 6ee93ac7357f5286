// Auto-substitution language entries: per language the switches of the
// language database's built-in pairs, a recency list of the ten languages that
// own an entry, and the synchronisation at every database selection.
#include "candidates/ldbpairs.h"
#include "stores/asdb.h"
#include "stores/asdb_ring.h"

namespace qwo {
namespace {

// Keeps the switches in the registered store image, so turning a built-in pair off clears a bit
// there and leaves the language database alone. AsdbSyncLdbPairs drives the rest: it claims a
// recency slot, finds or fills the language's entry, moves the language to the front and then
// switches off the built-in pairs that user pairs replace. The stored checksum is shared by all
// writers here: they collect 16-bit differences and add them through AddToChecksum, while mere
// reorderings leave it alone.
u32 EntryAt(int i) { return AsdbLanguageEntriesAt + AsdbLanguageEntrySize * static_cast<u32>(i); }
u32 RecencyAt(int i) { return AsdbLanguageRecencyAt + 2 * static_cast<u32>(i); }

// A header byte written through the store's writer; returns the checksum change.
u16 SetByte(AsdbRing& ring, u32 offset, u8 value) {
  const u8 old = ring.Image()[offset];
  AsdbWrite(ring.Context(), ring.Image() + offset, &value, 1);
  // The difference wraps modulo 65536: going from 0xFF to 0xFB gives 65532, and adding that to the
  // checksum takes 4 off.
  return static_cast<u16>(value - old);
}

// Writes an entry's counts and fills its bitmap with `bits`; returns the checksum change.
u16 SetEntry(AsdbRing& ring, u32 e, u16 language, u16 pairs, u8 bits) {
  u16 change = ring.SetSummed(e + AsdbEntryLanguageAt, language);
  change = static_cast<u16>(change + ring.SetSummed(e + AsdbEntryEnabledCountAt, pairs));
  change = static_cast<u16>(change + ring.SetSummed(e + AsdbEntryPairCountAt, pairs));
  // With 0xFF the bits past the pair count are set too; readers compare the index with the count
  // before they look at a bit.
  for (u32 b = 0; b < AsdbEntryBitsBytes; ++b) change = static_cast<u16>(change + SetByte(ring, e + AsdbEntryBitsAt + b, bits));
  return change;
}

// Works on the checksum stored at this moment, so a caller must not keep an older copy across the
// call and write it back afterwards.
void AddToChecksum(AsdbRing& ring, u16 change) {
  if (change != 0) ring.SetChecksum(static_cast<u16>(ring.Checksum() + change));
}

// Language 0 marks an unused slot, so asking for 0 yields the first free one.
int RecencySlotOf(const AsdbRing& ring, u8 language) {
  for (int i = 0; i < AsdbLanguageSlots; ++i) {
    if (ring.Header(RecencyAt(i)) == language) return i;
  }
  return -1;
}

}  // namespace

// Only the low byte identifies a language. The result is an image offset, with 0 for none.
// Language 0 is refused because it marks a free entry and would match one.
u32 AsdbFindLanguageEntry(const u8* image, u16 language) {
  const u8 l = static_cast<u8>(language & 0xFF);
  if (!image || l == 0) return 0;
  for (int i = 0; i < AsdbLanguageSlots; ++i) {
    if (AsdbHeaderWord(image, EntryAt(i) + AsdbEntryLanguageAt) == l) return EntryAt(i);
  }
  return 0;
}

u8 AsdbLdbPairEnabled(LinguisticContext* ctx, u16 language, u16 index) {
  AsdbRing ring;
  if (!ring.Open(ctx)) return 1;
  const u32 e = AsdbFindLanguageEntry(ring.Image(), language);
  // With a store registered, a language without an entry reads as off, whereas without a store
  // each pair reads as on.
  if (e == 0 || index >= ring.Header(e + AsdbEntryPairCountAt)) return 0;
  // Pairs past the bitmap have no switch and stay on.
  if (index >= AsdbEntryBitCount) return 1;
  return (ring.Image()[e + AsdbEntryBitsAt + index / 8] >> (index % 8)) & 1;
}

void AsdbDisableLdbPair(LinguisticContext* ctx, u16 language, u16 index) {
  AsdbRing ring;
  if (!ring.Open(ctx) || index >= AsdbEntryBitCount) return;
  const u32 e = AsdbFindLanguageEntry(ring.Image(), language);
  if (e == 0 || index >= ring.Header(e + AsdbEntryPairCountAt)) return;
  const u32 at = e + AsdbEntryBitsAt + index / 8;
  const u8 bit = static_cast<u8>(1u << (index % 8));
  const u8 old = ring.Image()[at];
  // A bit already clear ends the call, so disabling a pair twice lowers the enabled count once.
  // For index 10 the mask is 4 in bitmap byte 1.
  if (!(old & bit)) return;
  u16 change = SetByte(ring, at, static_cast<u8>(old & ~bit));
  change = static_cast<u16>(change + ring.SetSummed(e + AsdbEntryEnabledCountAt,
                                                     static_cast<u16>(ring.Header(e + AsdbEntryEnabledCountAt) - 1)));
  AddToChecksum(ring, change);
}

// Reserves the recency slot only; the entry itself is filled later by AsdbSyncLdbPairs.
void AsdbClaimLanguageSlot(LinguisticContext* ctx, u8 language) {
  AsdbRing ring;
  if (!ring.Open(ctx) || language == 0) return;
  if (AsdbFindLanguageEntry(ring.Image(), language) != 0) return;
  int slot = RecencySlotOf(ring, 0);
  u16 change = 0;
  if (slot < 0) {
    // The least recently used language gives up its slot and its entry.
    slot = AsdbLanguageSlots - 1;
    const u32 evicted = AsdbFindLanguageEntry(ring.Image(), ring.Header(RecencyAt(slot)));
    // Clearing the language word is enough to free the entry: its old counts and bits stay until
    // SetEntry overwrites them.
    if (evicted != 0) change = ring.SetSummed(evicted + AsdbEntryLanguageAt, 0);
  }
  change = static_cast<u16>(change + ring.SetSummed(RecencyAt(slot), language));
  AddToChecksum(ring, change);
}

void AsdbLanguageToFront(LinguisticContext* ctx, u8* image, u8 language) {
  AsdbRing ring;
  if (!ring.Open(ctx) || ring.Image() != image || language == 0) return;
  const int k = RecencySlotOf(ring, language);
  // Covers both a language that is absent and one already in front. Otherwise 5, 7, 9 with
  // language 9 becomes 9, 5, 7.
  if (k <= 0) return;
  // A reordering: the sum stays the same.
  for (int i = k; i > 0; --i) ring.SetHeader(RecencyAt(i), ring.Header(RecencyAt(i - 1)));
  ring.SetHeader(RecencyAt(0), language);
}

void AsdbLanguageToBack(LinguisticContext* ctx, u8* image, u8 language) {
  AsdbRing ring;
  if (!ring.Open(ctx) || ring.Image() != image || language == 0) return;
  const int k = RecencySlotOf(ring, language);
  if (k < 0) return;
  int last = AsdbLanguageSlots - 1;
  while (last >= 0 && ring.Header(RecencyAt(last)) == 0) --last;
  // From here the language swaps places with the last used slot instead of shifting the others: 5,
  // 7, 9 with language 5 becomes 9, 7, 5.
  if (last < 0 || last == k) return;
  const u16 other = ring.Header(RecencyAt(last));
  ring.SetHeader(RecencyAt(last), language);
  ring.SetHeader(RecencyAt(k), other);
}

void AsdbSyncLdbPairs(LinguisticContext* ctx, u16 language, u8 force) {
  LinguisticInfo* info = ctx->info;
  ZeroBytes(&info->ldb.pairs, sizeof info->ldb.pairs);
  // Cursors of an enumeration refer to the previous selection, so the next AsdbGetPair starts
  // afresh.
  info->asdbCursor = 0;
  info->asdbCursorPart = 0;
  if ((language & 0xFF) == 0 || ctx->ldbReadySignature != InitSignature) return;
  LdbReadPairBlock(ctx);
  AsdbRing ring;
  if (!ring.Open(ctx)) return;
  const u8 l = static_cast<u8>(language & 0xFF);
  const LdbPairInfo& pairs = info->ldb.pairs;
  if (!pairs.ldbPairPresent) {
    const u32 e = AsdbFindLanguageEntry(ring.Image(), l);
    if (e == 0 || ring.Header(e + AsdbEntryPairCountAt) == 0) return;
    // A database without pairs keeps its entry with zero counts, but becomes the first candidate
    // for eviction.
    AsdbLanguageToBack(ctx, ring.Image(), l);
    AddToChecksum(ring, SetEntry(ring, e, l, 0, 0));
    return;
  }
  AsdbClaimLanguageSlot(ctx, l);
  u32 e = AsdbFindLanguageEntry(ring.Image(), l);
  // A differing pair count means the bitmap no longer fits the database. If the entry says 120 and
  // the database has 118, all 118 are switched on again; with equal counts and no force, earlier
  // switches survive.
  const bool fresh = e == 0 || force || ring.Header(e + AsdbEntryPairCountAt) != pairs.ldbPairCount;
  bool haveEntry = e != 0;
  if (fresh) {
    for (int i = 0; e == 0 && i < AsdbLanguageSlots; ++i) {
      if (ring.Header(EntryAt(i) + AsdbEntryLanguageAt) == 0) e = EntryAt(i);
    }
    if (e != 0) {
      AddToChecksum(ring, SetEntry(ring, e, l, pairs.ldbPairCount, 0xFF));
      haveEntry = true;
    }
  }
  AsdbLanguageToFront(ctx, ring.Image(), l);
  if (!haveEntry) return;
  // User pairs override the built-in pairs of the same shortcut.
  u16 shortcut[AsdbMaxText];
  // Runs even for an entry that was kept, since AsdbAddPair switches off the built-in pair only in
  // the language selected at that time.
  ring.WalkPairs([&](u32 p) {
    const u16 n = ring.ShortcutLength(p);
    if (!ring.PairFits(p)) return true;
    ring.CopyUnits(ring.ShortcutAt(p), shortcut, n);
    u16 index = 0;
    if (LdbFindPair(ctx, language, shortcut, n, nullptr, nullptr, &index) == StatusOk) {
      AsdbDisableLdbPair(ctx, language, index);
    }
    return true;
  });
}

}  // namespace qwo
