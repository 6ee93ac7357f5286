// The auto-substitution store: the user's pairs in six regions by shortcut
// length, and per language the switches of the database's built-in pairs.
#include <algorithm>

#include "common/charprops.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/match.h"
#include "lexcore/stores.h"
#include "lexcore/stores_ring.h"

namespace rt {
namespace {

constexpr RingFormat AsdbFormat{AsdbHeaderSize, AsdbRegionCount, 0x40, 0x60, 6, true};
constexpr u32 AsdbMaxText = 64;   // the longest shortcut or substitution either release writes
// One switch bit per built-in pair. Pairs with an index from here on have no bit and read as off.
constexpr u32 BitmapPairs = 8 * AsdbBitmapBytes;
constexpr u16 PairFrequency = 16383;
constexpr u8 SourceUserPairCode = 7;

// A view over the registered image, built anew for each operation. Callers make sure s->asdb is
// not null first.
StoreRing Ring(LinguisticState* s) {
  return StoreRing(s, s->asdb, s->asdbSize, s->asdbWrite, AsdbFormat, &s->asdbRecordCursor);
}

// Lengths 1 and 2 share region 0, 3 to 6 take regions 1 to 4, and 7 upwards goes to region 5; a
// shortcut of 4 lands in region 2. StructureValid uses the same mapping on stored records, so
// changing it would make existing stores look damaged.
u32 RegionOfLength(u32 n) {
  if (n <= 2) return 0;
  return n <= 6 ? n - 2 : 5;
}

// A record is a head of two bytes, the two lengths in characters, then both texts as big-endian
// 16-bit characters without a gap or terminator. For "ab" and "cat" the lengths are 2 and 3, and
// the substitution starts at character 2, which is byte 8. Positions go through Advance, not plain
// addition, because records lie in a ring.
u32 ShortcutLength(const StoreRing& r, u32 p) { return r.At(r.Advance(p, 2)); }
u32 SubstitutionLength(const StoreRing& r, u32 p) { return r.At(r.Advance(p, 3)); }
u16 CharAt(const StoreRing& r, u32 p, u32 i) { return r.Be16(r.Advance(p, 4 + 2 * i)); }
// A pair this release can hand out: both texts fit a list word.
bool Fits(const StoreRing& r, u32 p) {
  return ShortcutLength(r, p) <= EntryChars && SubstitutionLength(r, p) <= EntryChars;
}

// Null outputs are skipped. Nothing here limits the copy, so callers first make sure the texts
// fit, through Fits or a length check: a stored text may have up to AsdbMaxText characters.
void CopyPair(const StoreRing& r, u32 p, u16* shortcut, u16* shortcutLength, u16* substitution,
              u16* substitutionLength) {
  const u32 n1 = ShortcutLength(r, p), n2 = SubstitutionLength(r, p);
  if (shortcut != nullptr)
    for (u32 i = 0; i < n1; ++i) shortcut[i] = CharAt(r, p, i);
  if (substitution != nullptr)
    for (u32 i = 0; i < n2; ++i) substitution[i] = CharAt(r, p, n1 + i);
  if (shortcutLength != nullptr) *shortcutLength = static_cast<u16>(n1);
  if (substitutionLength != nullptr) *substitutionLength = static_cast<u16>(n2);
}

bool ShortcutEquals(const StoreRing& r, u32 p, const u16* text, u32 n, bool exactCase) {
  if (ShortcutLength(r, p) != n) return false;
  for (u32 i = 0; i < n; ++i) {
    const u16 c = CharAt(r, p, i);
    // Both sides are lowered, so the case of the stored shortcut matters no more than that of the
    // caller's text.
    if (exactCase ? c != text[i] : CharToLower(c) != CharToLower(text[i])) return false;
  }
  return true;
}

// The first user pair of the shortcut's region whose shortcut is `text`; 0 when none.
u32 Locate(const StoreRing& r, const u16* text, u32 n, bool exactCase) {
  // Offset 0 belongs to the header, so no record can start there and 0 is free to mean "none".
  u32 found = 0;
  r.WalkRegion(RegionOfLength(n), [&](u32 p, u32) {
    if (r.IsWord(p) && ShortcutEquals(r, p, text, n, exactCase)) {
      found = p;
      return false;
    }
    return true;
  });
  return found;
}

// For single bytes that the checksum covers, such as the switch bits. The difference may wrap:
// going from 0xFF to 0xFE adds 0xFFFFFFFF, which is -1 in unsigned arithmetic. Writing such a byte
// without the adjustment would make the next AsdbRegister empty the store.
void SetCountedByte(StoreRing& r, u32 offset, u8 value) {
  const u8 old = r.At(offset);
  StoreWrite(r.State(), r.State()->asdbWrite, r.Image() + offset, &value, 1);
  r.AdjustChecksum(static_cast<u32>(value) - old);
}

// --- Language entries ---------------------------------------------------------------

u32 EntryAt(u32 i) { return AsdbLanguageEntries + i * AsdbLanguageEntrySize; }
// The list keeps language ids with the most recently synced first. Only the list is reordered; the
// entries stay where they are, so slot i and entry i need not belong to the same language.
u32 ListAt(u32 i) { return AsdbLanguageListAt + 2 * i; }
u8 LowByte(u16 language) { return static_cast<u8>(language & 0xFF); }

// The entry of a language (by its low byte); -1 when none.
i32 FindEntry(const u8* image, u16 language) {
  const u8 id = LowByte(language);
  // A zero low byte means no language. Without this test it could match an entry whose high byte
  // alone is set.
  if (id == 0) return -1;
  for (u32 i = 0; i < AsdbLanguageCount; ++i) {
    const u16 entry = ReadNative16(image + EntryAt(i));
    if (entry != 0 && LowByte(entry) == id) return static_cast<i32>(i);
  }
  return -1;
}

i32 FindListSlot(const StoreRing& r, u16 id) {
  for (u32 i = 0; i < AsdbLanguageCount; ++i)
    if (r.Header(ListAt(i)) != 0 && LowByte(r.Header(ListAt(i))) == LowByte(id)) return static_cast<i32>(i);
  return -1;
}

// An entry holds the language id, at +2 the number of built-in pairs, at +4 how many are switched
// on, and from +6 the switch bits. All bits are set, even those past the pair count: with 10 pairs
// the enabled count is 10 though the whole bitmap is ones. Readers therefore have to stop at the
// pair count.
void InitEntry(StoreRing& r, u32 entry, u8 id, u16 pairs) {
  const u32 at = EntryAt(entry);
  r.SetCounted(at, id);
  r.SetCounted(at + 2, pairs);
  r.SetCounted(at + 4, static_cast<u16>(std::min<u32>(pairs, BitmapPairs)));
  for (u32 b = 0; b < AsdbBitmapBytes; ++b) SetCountedByte(r, at + 6 + b, 0xFF);
}

// The id stays, so list and entry still belong together as LanguagesValid demands. The pair count
// of 0 makes AsdbSyncLdbPairs fill the entry again once the language has built-in pairs.
void ClearEntryPairs(StoreRing& r, u32 entry) {
  const u32 at = EntryAt(entry);
  r.SetCounted(at + 2, 0);
  r.SetCounted(at + 4, 0);
  for (u32 b = 0; b < AsdbBitmapBytes; ++b) SetCountedByte(r, at + 6 + b, 0);
}

// A slot of the recency list for a language that has no entry yet: the first
// empty one, else the last one, whose language loses its entry.
void ClaimListSlot(StoreRing& r, u8 id) {
  for (u32 i = 0; i < AsdbLanguageCount; ++i) {
    if (r.Header(ListAt(i)) == 0) {
      r.SetCounted(ListAt(i), id);
      return;
    }
  }
  const u32 last = ListAt(AsdbLanguageCount - 1);
  // The old id must be looked up before the slot is overwritten. Zeroing the id is enough to free
  // the entry, since InitEntry rewrites the other fields for the new owner.
  const i32 dropped = FindEntry(r.Image(), r.Header(last));
  if (dropped >= 0) r.SetCounted(EntryAt(static_cast<u32>(dropped)), 0);
  r.SetCounted(last, id);
}

// Reordering the list leaves its sum unchanged, so the checksum stays.
void MoveToFront(StoreRing& r, u8 id) {
  // Slots before the language move back by one: with 5, 9, 7 in the list, moving 7 gives 7, 5, 9.
  // A result of -1 (not listed) or 0 (already in front) needs no work.
  const i32 k = FindListSlot(r, id);
  if (k <= 0) return;
  const u16 moved = r.Header(ListAt(static_cast<u32>(k)));
  for (u32 i = static_cast<u32>(k); i > 0; --i) r.SetHeader(ListAt(i), r.Header(ListAt(i - 1)));
  r.SetHeader(ListAt(0), moved);
}

// Swaps with the last filled slot, so empty slots stay at the end: 5, 9, 7 becomes 7, 9, 5 when 5
// moves. ClaimListSlot takes the last slot when the list is full.
void MoveToBack(StoreRing& r, u8 id) {
  const i32 k = FindListSlot(r, id);
  if (k < 0) return;
  i32 last = AsdbLanguageCount - 1;
  while (last >= 0 && r.Header(ListAt(static_cast<u32>(last))) == 0) --last;
  if (last <= k) return;
  const u16 a = r.Header(ListAt(static_cast<u32>(k))), b = r.Header(ListAt(static_cast<u32>(last)));
  r.SetHeader(ListAt(static_cast<u32>(k)), b);
  r.SetHeader(ListAt(static_cast<u32>(last)), a);
}

// --- Image -----------------------------------------------------------------------------

u32 HeaderSum(const StoreRing& r) {
  // Must cover exactly the fields that are changed through SetCounted, SetCountedByte or
  // AdjustChecksum; otherwise the sum recomputed in AsdbRegister would differ from the one kept up
  // to date. Switch bits are added byte by byte, as SetCountedByte adjusts them. The checksum
  // field itself is left out.
  u32 sum = r.Header(0) + r.Header(AsdbPairCountAt) + r.Header(AsdbFreeBytesAt);
  for (u32 i = 0; i < AsdbRegionCount; ++i) sum += r.Header(StoreRegionStartAt + 2 * i);
  for (u32 i = 0; i < AsdbLanguageCount; ++i) {
    sum += r.Header(ListAt(i));
    const u32 at = EntryAt(i);
    sum += r.Header(at) + r.Header(at + 2) + r.Header(at + 4);
    for (u32 b = 0; b < AsdbBitmapBytes; ++b) sum += r.At(at + 6 + b);
  }
  return sum;
}

// Every listed language owns one entry and every entry's language is listed
// once; an entry counts as enabled the bits it has set.
bool LanguagesValid(const StoreRing& r) {
  for (u32 i = 0; i < AsdbLanguageCount; ++i) {
    const u16 listed = r.Header(ListAt(i));
    if (listed == 0) continue;
    u32 owners = 0;
    // Whole words are compared here, not low bytes, so a listed id has to equal its entry's id
    // exactly.
    for (u32 j = 0; j < AsdbLanguageCount; ++j) owners += r.Header(EntryAt(j)) == listed ? 1 : 0;
    if (owners != 1) return false;
    for (u32 j = i + 1; j < AsdbLanguageCount; ++j)
      if (r.Header(ListAt(j)) == listed) return false;
  }
  for (u32 j = 0; j < AsdbLanguageCount; ++j) {
    const u32 at = EntryAt(j);
    const u16 id = r.Header(at);
    if (id == 0) continue;
    bool listed = false;
    for (u32 i = 0; i < AsdbLanguageCount; ++i) listed = listed || r.Header(ListAt(i)) == id;
    u32 set = 0;
    // Only bits below the pair count are added up, because InitEntry sets the rest as well. A
    // fresh entry with 10 pairs gives 10, matching its enabled count.
    for (u32 k = 0; k < r.Header(at + 2) && k < BitmapPairs; ++k) set += (r.At(at + 6 + k / 8) >> (k % 8)) & 1;
    if (!listed || set != r.Header(at + 4)) return false;
  }
  return true;
}

// Texts up to AsdbMaxText are legal here although Fits refuses those above EntryChars. Longer
// pairs thus survive in the store and are merely not handed out. Each record is checked against
// the region that its shortcut length calls for.
bool StructureValid(const StoreRing& r) {
  if (!LanguagesValid(r)) return false;
  const auto check = [&r](u32 p) {
    const u32 n1 = ShortcutLength(r, p), n2 = SubstitutionLength(r, p);
    // Writers write a pair's head as 80 00; anything else there is damage.
    const bool legal = r.At(p) == 0x80 && r.At(r.Advance(p, 1)) == 0 && n1 >= 1 && n1 <= AsdbMaxText && n2 >= 1 &&
                       n2 <= AsdbMaxText;
    return WordCheck{RegionOfLength(n1), legal, 0};
  };
  return StoreRingValid(r, check, r.Header(AsdbPairCountAt), 0, r.Header(AsdbFreeBytesAt));
}

bool UserPairsOn(const LinguisticState* s) { return (s->flags & FlagUserPairs) != 0; }
bool LdbPairsOn(const LinguisticState* s) { return (s->flags & FlagLdbPairs) != 0; }
// Reads the image as soon as the flag is on, so callers test s->asdb for null before calling.
bool HasUserPairs(LinguisticState* s) { return UserPairsOn(s) && Ring(s).Header(AsdbPairCountAt) != 0; }
bool HasLdbPairs(const LinguisticState* s) {
  return LdbPairsOn(s) && LowByte(s->language) != 0 && s->pairs.present != 0 && s->pairs.count != 0;
}

EngineStatus SetPairFlag(LinguisticState* s, u32 flag, bool on) {
  if (const EngineStatus st = LingCheck(s)) return st;
  // Switching off works without an image too; the answer still says there is none.
  if (!on) s->flags &= ~flag;
  if (s->asdb == nullptr) return StatusNoAsdb;
  if (on) s->flags |= flag;
  return StatusOk;
}

// Empties the store but leaves the size field alone, which has to be right beforehand. Both kinds
// of pairs end up switched on, even if they were off before.
void Reset(LinguisticState* s) {
  StoreRing r = Ring(s);
  const i32 before = FindEntry(s->asdb, s->language);
  // Has to be read before the header is zeroed, for afterwards no entry is left to tell.
  const bool hadPairs = before >= 0 && r.Header(EntryAt(static_cast<u32>(before)) + 2) != 0;
  r.SetHeader(AsdbPairCountAt, 0);
  const u8 zeros[AsdbHeaderSize - AsdbLanguageListAt] = {};
  // Plain writes are enough here, because the checksum is computed afresh below instead of being
  // adjusted.
  StoreWrite(s, s->asdbWrite, s->asdb + AsdbLanguageListAt, zeros, sizeof zeros);
  r.LayOutRegions(AsdbFreeBytesAt);
  u16 sum = 0;
  // Comes after the regions are laid out, since their starts and the free byte count are part of
  // the sum.
  r.Checksum(HeaderSum(r), &sum);
  r.SetHeader(StoreChecksumAt, sum);
  s->asdbRecordCursor = 0;
  s->asdbPairCursor = 0;
  // Runs once the new checksum is in place, because the sync adjusts that value with each counted
  // write.
  if (hadPairs) AsdbSyncLdbPairs(s, 1);
  AsdbEnableUserPairs(s);
  AsdbEnableLdbPairs(s);
}

// Built-in pair `index` when it is switched on and fits a list word.
bool TakeLdbPair(LinguisticState* s, u32 index, u16* shortcut, u16* shortcutLength, u16* substitution,
                 u16* substitutionLength) {
  // The switch is tested first, so a pair that is off never touches the caller's buffers.
  return AsdbLdbPairEnabled(s, s->language, static_cast<u16>(index)) &&
         LdbGetPair(s, static_cast<u16>(index), shortcut, shortcutLength, substitution, substitutionLength) ==
             StatusOk;
}

}  // namespace

EngineStatus AsdbEnableUserPairs(LinguisticState* s) { return SetPairFlag(s, FlagUserPairs, true); }
EngineStatus AsdbDisableUserPairs(LinguisticState* s) { return SetPairFlag(s, FlagUserPairs, false); }
EngineStatus AsdbEnableLdbPairs(LinguisticState* s) { return SetPairFlag(s, FlagLdbPairs, true); }
EngineStatus AsdbDisableLdbPairs(LinguisticState* s) { return SetPairFlag(s, FlagLdbPairs, false); }

EngineStatus AsdbRegister(LinguisticState* s, u8* image, u16 size, StoreWriteCallback write) {
  if (const EngineStatus st = LingCheck(s)) return st;
  const EngineStatus status =
      StoreTakeImage({&s->asdb, &s->asdbWrite, &s->asdbSize}, image, size, write, AsdbMinSize, false);
  // StatusStoreInUse does not stop the registration: the image is still checked and synced, and
  // the caller gets that status at the end.
  if (status != StatusOk && status != StatusStoreInUse) return status;
  if (image != nullptr) {
    s->asdbRecordCursor = 0;
    s->asdbPairCursor = 0;
    StoreRing r = Ring(s);
    // The starts and the records are checked before the checksum walk relies
    // on them: a damaged file is emptied, never walked outside the image.
    u16 sum = 0;
    if (r.Header(0) != size || !StructureValid(r) || !r.Checksum(HeaderSum(r), &sum) ||
        sum != r.Header(StoreChecksumAt)) {
      // Reset does not write the size, yet its checksum includes it, so the size is set first.
      r.SetHeader(0, size);
      Reset(s);
    }
    // Without force the user's switches survive as long as the number of built-in pairs is
    // unchanged.
    AsdbSyncLdbPairs(s, 0);
    AsdbEnableUserPairs(s);
  }
  AsdbEnableLdbPairs(s);
  return status;
}

EngineStatus AsdbReset(LinguisticState* s) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (s->asdb == nullptr) return StatusNoAsdb;
  Reset(s);
  return StatusOk;
}

// Brings the store in line with the built-in pairs of the current language. It finds their block,
// gives the language an entry if it has none, puts it at the front of the list and switches off
// the built-in pairs that user pairs override. A non-zero force sets all switches back to on
// first, even when the pair count agrees.
void AsdbSyncLdbPairs(LinguisticState* s, u8 force) {
  // Cleared before the early returns, so that no block of a previous language stays behind when
  // there is no image, language or loaded database.
  s->pairs = LdbPairBlock{};
  s->asdbRecordCursor = 0;
  s->asdbPairCursor = 0;
  const u8 id = LowByte(s->language);
  if (s->asdb == nullptr || id == 0 || !LdbLoaded(s)) return;
  LdbFindPairBlock(s);
  StoreRing r = Ring(s);
  i32 entry = FindEntry(s->asdb, s->language);
  if (s->pairs.present == 0) {
    // No built-in pairs for this language any more: its entry is the next to go.
    if (entry >= 0 && r.Header(EntryAt(static_cast<u32>(entry)) + 2) != 0) {
      MoveToBack(r, id);
      ClearEntryPairs(r, static_cast<u32>(entry));
    }
    return;
  }
  bool fresh = false;
  if (entry < 0) {
    // Claiming the list slot comes first: when the list is full, this is what frees an entry for
    // the search below.
    ClaimListSlot(r, id);
    for (u32 i = 0; i < AsdbLanguageCount && entry < 0; ++i)
      if (r.Header(EntryAt(i)) == 0) entry = static_cast<i32>(i);
    fresh = true;
  }
  // The pair count is the only sign of a changed block. If the store has 40 and the database now
  // has 42, all switches start again; with 40 in both they are kept.
  if (entry >= 0 && (force != 0 || fresh || r.Header(EntryAt(static_cast<u32>(entry)) + 2) != s->pairs.count))
    InitEntry(r, static_cast<u32>(entry), id, s->pairs.count);
  MoveToFront(r, id);
  if (entry < 0) return;
  // A user pair overrides the built-in pair of the same shortcut.
  u16 shortcut[EntryChars];
  // Needs the entry filled in first, because InitEntry would switch the overridden pairs on again.
  // Pairs that are already off are passed over in AsdbDisableLdbPair.
  r.WalkAll([&](u32 p, u32) {
    if (!r.IsWord(p) || ShortcutLength(r, p) > EntryChars) return true;
    u16 n = 0, index = 0;
    CopyPair(r, p, shortcut, &n, nullptr, nullptr);
    if (LdbFindPair(s, shortcut, n, nullptr, nullptr, &index) == StatusOk) AsdbDisableLdbPair(s, s->language, index);
    return true;
  });
}

bool AsdbLdbPairEnabled(const LinguisticState* s, u16 language, u16 index) {
  if (s->asdb == nullptr) return false;
  const i32 entry = FindEntry(s->asdb, language);
  if (entry < 0) return false;
  const u8* at = s->asdb + EntryAt(static_cast<u32>(entry));
  // The pair count test hides the spare bits that InitEntry sets; the bitmap test keeps the read
  // inside the entry.
  if (index >= ReadNative16(at + 2) || index >= BitmapPairs) return false;
  // Lowest bit first: index 10 is bit 2 of the second bitmap byte, at[7].
  return ((at[6 + index / 8] >> (index % 8)) & 1) != 0;
}

void AsdbDisableLdbPair(LinguisticState* s, u16 language, u16 index) {
  // Keeps the enabled count right: a pair that is already off returns here, so it is subtracted
  // once only. It also guarantees that the entry looked up below exists.
  if (!AsdbLdbPairEnabled(s, language, index)) return;
  StoreRing r = Ring(s);
  const u32 at = EntryAt(static_cast<u32>(FindEntry(s->asdb, language)));
  SetCountedByte(r, at + 6 + index / 8, static_cast<u8>(r.At(at + 6 + index / 8) & ~(1u << (index % 8))));
  const u16 enabled = r.Header(at + 4);
  if (enabled > 0) r.SetCounted(at + 4, static_cast<u16>(enabled - 1));
}

// Answers n itself when a user pair has this shortcut, else 0. With copyBack the word takes on the
// stored upper and lower case; its length cannot change, because only shortcuts of equal length
// match.
u16 AsdbFindShortcut(LinguisticState* s, u16* word, u16 n, bool exactCase, bool copyBack) {
  if (s->asdb == nullptr || word == nullptr || n == 0 || n > EntryChars) return 0;
  const StoreRing r = Ring(s);
  const u32 p = Locate(r, word, n, exactCase);
  if (p == 0) return 0;
  if (copyBack) CopyPair(r, p, word, nullptr, nullptr, nullptr);
  return n;
}

EngineStatus AsdbAddPair(LinguisticState* s, const u16* shortcut, const u16* substitution, u16 n1, u16 n2) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (shortcut == nullptr || substitution == nullptr) return StatusBadParameter;
  if (s->asdb == nullptr) return StatusNoAsdb;
  if (!UserPairsOn(s)) return StatusFeatureOff;
  if (n1 < 1 || n1 > EntryChars || n2 < 1 || n2 > EntryChars) return StatusOutOfRange;
  if (StrHasSpaceOrUnknown(shortcut, n1)) return StatusCharNotAllowed;
  StoreRing r = Ring(s);
  // Case is ignored, so "Ab" is refused while "ab" is stored. AsdbDeletePair, by contrast, wants
  // the exact case for a user pair.
  if (Locate(r, shortcut, n1, false) != 0) return StatusWordFound;
  // Four bytes of head and lengths plus two per character: "ab" with "cat" needs 2 * 5 + 4 = 14.
  const u32 need = 2u * (n1 + n2) + 4;
  // A quick refusal on the total; FindRoom must still find a place for the record and can fail as
  // well.
  if (r.Header(AsdbFreeBytesAt) < need) return StatusStoreFull;
  const u32 p = r.FindRoom(RegionOfLength(n1), need);
  if (p == 0) return StatusStoreFull;  // the store never evicts
  u32 sum = 0, q = p;
  auto put = [&](u8 b) {
    r.WriteByte(q, b);
    sum += b;
    q = r.Advance(q, 1);
  };
  // The free record's head is part of the checksum, so its sum is taken before the first put
  // overwrites it and is subtracted when the new bytes are added.
  const u32 head = r.FreeHeadSum(p);
  put(0x80);
  put(0x00);
  put(static_cast<u8>(n1));
  put(static_cast<u8>(n2));
  for (const auto& [text, n] : {std::pair{shortcut, n1}, std::pair{substitution, n2}}) {
    for (u32 i = 0; i < n; ++i) {
      // High byte first, as CharAt reads it back through Be16.
      put(static_cast<u8>(text[i] >> 8));
      put(static_cast<u8>(text[i] & 0xFF));
    }
  }
  r.AdjustChecksum(sum - head);
  r.SetCounted(AsdbPairCountAt, static_cast<u16>(r.Header(AsdbPairCountAt) + 1));
  r.SetCounted(AsdbFreeBytesAt, static_cast<u16>(r.Header(AsdbFreeBytesAt) - need));
  u16 index = 0;
  // From now on the user's pair stands in for the built-in one, the same rule that
  // AsdbSyncLdbPairs applies to stored pairs.
  if (LdbFindPair(s, shortcut, n1, nullptr, nullptr, &index) == StatusOk) AsdbDisableLdbPair(s, s->language, index);
  return StatusOk;
}

// Removes one pair per call: the user's if there is an exact match, else the built-in one.
// Built-in pairs belong to the database, so they are only switched off in the language entry.
EngineStatus AsdbDeletePair(LinguisticState* s, const u16* shortcut, u16 n) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (shortcut == nullptr) return StatusBadParameter;
  if (n < 1 || n > EntryChars) return StatusOutOfRange;
  if (s->asdb == nullptr) return StatusNoAsdb;
  if (!HasUserPairs(s) && !HasLdbPairs(s)) return StatusNoMoreEntries;
  StoreRing r = Ring(s);
  bool deleted = false;
  if (UserPairsOn(s)) {
    if (const u32 p = Locate(r, shortcut, n, true)) {
      // The size is read while the record is still intact, before FreeRecord changes it.
      const u32 size = r.RecordSize(p);
      r.AdjustChecksum(r.FreeRecord(p));
      r.SetCounted(AsdbPairCountAt, static_cast<u16>(r.Header(AsdbPairCountAt) - 1));
      r.SetCounted(AsdbFreeBytesAt, static_cast<u16>(r.Header(AsdbFreeBytesAt) + size));
      deleted = true;
    }
  }
  if (!deleted && LdbPairsOn(s)) {
    u16 index = 0;
    if (LdbFindPair(s, shortcut, n, nullptr, nullptr, &index) == StatusOk &&
        AsdbLdbPairEnabled(s, s->language, index)) {
      AsdbDisableLdbPair(s, s->language, index);
      deleted = true;
    }
  }
  if (!deleted) return StatusNoMoreEntries;
  // The ranking learned for the shortcut goes with the pair.
  RudbDeleteReorderWord(s, shortcut, n);
  return StatusOk;
}

EngineStatus AsdbGetSubstitution(LinguisticState* s, const u16* shortcut, u16 n, u16* substitution,
                                 u16* substitutionLength) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (shortcut == nullptr) return StatusBadParameter;
  if (s->asdb == nullptr) return StatusNoAsdb;
  if (n < 1 || n > EntryChars) return StatusOutOfRange;
  // With either output null the call only tells whether a substitution exists.
  const bool out = substitution != nullptr && substitutionLength != nullptr;
  if (UserPairsOn(s)) {
    const StoreRing r = Ring(s);
    // The user's pair comes before a built-in one. A pair too long for a list word is passed over,
    // and the search goes on with the built-in pairs.
    if (const u32 p = Locate(r, shortcut, n, false); p != 0 && Fits(r, p)) {
      if (out) CopyPair(r, p, nullptr, nullptr, substitution, substitutionLength);
      return StatusOk;
    }
  }
  if (LdbPairsOn(s)) {
    // Fetched into a local buffer, so a pair that turns out to be switched off leaves the caller's
    // text alone and only sets the length to 0.
    u16 text[EntryChars], length = 0, index = 0;
    if (LdbFindPair(s, shortcut, n, text, &length, &index) == StatusOk) {
      if (!AsdbLdbPairEnabled(s, s->language, index)) {
        if (out) *substitutionLength = 0;
        return StatusNoMoreEntries;
      }
      if (out) {
        std::copy(text, text + length, substitution);
        *substitutionLength = length;
      }
      return StatusOk;
    }
  }
  return StatusNoMoreEntries;
}

EngineStatus AsdbCount(LinguisticState* s, u16* count) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (count == nullptr) return StatusBadParameter;
  if (s->asdb == nullptr) return StatusNoAsdb;
  const StoreRing r = Ring(s);
  // Counts all stored pairs, including those too long to hand out, so AsdbGetPair may deliver
  // fewer than this number.
  u32 n = UserPairsOn(s) ? r.Header(AsdbPairCountAt) : 0;
  if (LdbPairsOn(s)) {
    const i32 entry = FindEntry(s->asdb, s->language);
    // The field at +4 is the enabled count, so built-in pairs that are switched off or overridden
    // are not included.
    if (entry >= 0) n += r.Header(EntryAt(static_cast<u32>(entry)) + 4);
  }
  *count = static_cast<u16>(n);
  return StatusOk;
}

// Steps through the pairs one per call: forwards the user pairs and then the built-in ones by
// index, backwards the reverse. The caller passes back the shortcut it got last, or a length of 0
// to start over. At most one of the two cursors is set after a pair is delivered, and it tells
// which kind that was.
EngineStatus AsdbGetPair(LinguisticState* s, u16* shortcut, u16* shortcutLength, u16* substitution,
                         u16* substitutionLength, u8 direction) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (shortcut == nullptr || shortcutLength == nullptr || substitution == nullptr || substitutionLength == nullptr)
    return StatusBadParameter;
  if (s->asdb == nullptr) return StatusNoAsdb;
  if (*shortcutLength > EntryChars) return StatusOutOfRange;
  const bool users = HasUserPairs(s), builtins = HasLdbPairs(s);
  if (!users && !builtins) return StatusNoMoreEntries;
  // A kind that is switched off takes no part, nor does its cursor.
  if (!users) s->asdbRecordCursor = 0;
  if (!builtins) s->asdbPairCursor = 0;
  const StoreRing r = Ring(s);
  const u32 count = builtins ? s->pairs.count : 0;

  // The user pairs this release can hand out, around the record cursor.
  StoreNeighbours at;
  if (users) {
    // The exact shortcut comparison tells whether the cursor still stands on the caller's pair,
    // which may have been deleted or replaced since the last call.
    at = StoreFindNeighbours(
        r, s->asdbRecordCursor, [&](u32 p) { return r.IsWord(p) && Fits(r, p); },
        [&](u32 p) { return ShortcutEquals(r, p, shortcut, *shortcutLength, true); });
  }
  const u32 first = at.first, last = at.last, before = at.before, after = at.after;
  const bool matched = at.matched;
  auto user = [&](u32 p, EngineStatus status) {
    CopyPair(r, p, shortcut, shortcutLength, substitution, substitutionLength);
    s->asdbRecordCursor = p;
    s->asdbPairCursor = 0;
    return status;
  };
  // The enabled built-in pairs from `from` on (forwards) or down (backwards).
  auto builtin = [&](i32 from, bool forwards) -> bool {
    for (i32 i = from; i >= 0 && static_cast<u32>(i) < count; i += forwards ? 1 : -1) {
      if (TakeLdbPair(s, static_cast<u32>(i), shortcut, shortcutLength, substitution, substitutionLength)) {
        // Stored as index + 1, so that 0 can mean no position: pair 0 is kept as 1.
        s->asdbPairCursor = static_cast<u16>(i + 1);
        s->asdbRecordCursor = 0;
        return true;
      }
    }
    // Running off either end clears this cursor, so the call after the last built-in pair begins
    // afresh.
    s->asdbPairCursor = 0;
    return false;
  };
  const bool forwards = direction != 0;
  EngineStatus status = StatusOk;
  // Also true when both cursors are 0, for example after a reset or sync, whatever shortcut the
  // caller passes.
  const bool fresh = *shortcutLength == 0 || (s->asdbRecordCursor == 0 && s->asdbPairCursor == 0);
  if (!fresh && s->asdbRecordCursor != 0 && !matched) {
    // The cursor no longer stands on the caller's pair: start again at the first one.
    status = StatusNotFound;
    if (first != 0) return user(first, status);
    return builtin(0, true) ? status : StatusNoMoreEntries;
  }
  if (fresh) {
    if (forwards) {
      if (first != 0) return user(first, status);
      return builtin(0, true) ? status : StatusNoMoreEntries;
    }
    // Backwards begins at the highest built-in index. With a count of 0 the start is -1, the loop
    // does not run, and the last user pair is taken.
    if (builtin(static_cast<i32>(count) - 1, false)) return status;
    return last != 0 ? user(last, status) : StatusNoMoreEntries;
  }
  if (s->asdbPairCursor != 0) {
    // A cursor of 5 stands for index 4, so forwards tries 5 and up, backwards 3 and down.
    const i32 at = s->asdbPairCursor - 1;
    if (forwards) return builtin(at + 1, true) ? status : StatusNoMoreEntries;
    if (builtin(at - 1, false)) return status;
    return last != 0 ? user(last, status) : StatusNoMoreEntries;
  }
  if (forwards) {
    if (after != 0) return user(after, status);
    return builtin(0, true) ? status : StatusNoMoreEntries;
  }
  // Nothing lies before the first user pair. The cursor stays on it, so a following forward call
  // goes on from there.
  return before != 0 ? user(before, status) : StatusNoMoreEntries;
}

EngineStatus AsdbAddCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction) {
  if (L == 0 || s->asdb == nullptr) return StatusOk;
  // Correction lets shortcuts shorter than the input by up to Allowance(L) take part, so the walk
  // starts at a lower region. It then runs through the later regions too, which brings in longer
  // shortcuts.
  const u32 minimum = correction != 0 ? L - Allowance(L) : L;
  const StoreRing r = Ring(s);
  EngineStatus status = StatusOk;
  r.WalkToEnd(RegionOfLength(minimum), [&](u32 p, u32) {
    // The walk goes on past free records and oversized pairs; copying the latter would overrun the
    // word arrays of the entry.
    if (!r.IsWord(p) || !Fits(r, p)) return true;
    SelectionEntry e{};
    CopyPair(r, p, e.word, &e.wordLength, e.substitution, &e.substitutionLength);
    e.frequency = PairFrequency;
    e.keyProbability = 1;
    e.sourceCode = SourceUserPairCode;
    status = ListAddCandidate(s, &e, start, L, pass, correction);
    // The first failure to add ends the walk and becomes the result.
    return status == StatusOk;
  });
  return status;
}

}  // namespace rt
