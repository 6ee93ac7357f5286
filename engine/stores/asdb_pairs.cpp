// Auto-substitution pairs: find, add, look up, delete, count, enumerate and
// offer as list candidates; user pairs of the store and built-in pairs of the
// selected language database side by side.
#include "candidates/keymatch.h"
#include "candidates/ldbpairs.h"
#include "candidates/listinsert.h"
#include "core/charprops.h"
#include "stores/asdb.h"
#include "stores/asdb_ring.h"
#include "stores/rudb.h"

namespace qwo {
namespace {

// Serves user pairs from the store's record area and built-in pairs from the language database
// through one set of calls, each source behind its own feature flag. Lookup and deletion try the
// user pairs first and turn to the built-in ones only if none matched; adding a user pair switches
// off its built-in counterpart. Changes to a record adjust the checksum, the pair count and the
// free bytes together. AsdbGetPair keeps its place between calls in two cursors of the context,
// one per source, and checks the user cursor against the shortcut the caller hands back.
bool UserPairsOn(const AsdbRing* ring, const LinguisticInfo* info) {
  return ring && (info->featureFlags & FeatureUserPairs);
}

bool InRange(u16 length) { return length >= 1 && length <= AsdbMaxText; }

// Whether the enumeration shows built-in pair i: unlike AsdbLdbPairEnabled, a
// language without an entry counts as all on.
bool BuiltInShown(LinguisticContext* ctx, bool haveImage, u16 i) {
  LinguisticInfo* info = ctx->info;
  // Without an image or a language there are no switches to consult, so the pair is shown.
  if (!haveImage || (info->ldbLanguage & 0xFF) == 0) return true;
  if (AsdbFindLanguageEntry(info->asdbImage, info->ldbLanguage) == 0) return true;
  return AsdbLdbPairEnabled(ctx, info->ldbLanguage, i) != 0;
}

// The next built-in pair the enumeration can deliver, from index `from` in the
// direction given. Forward, an index the pair walk cannot reach ends the part
// (no later one is reachable); records too long for a caller's buffer are
// passed over in both directions.
bool NextBuiltIn(LinguisticContext* ctx, bool haveImage, int from, bool forward, u16* shortcut, u16* shortcutLength,
                 u16* substitution, u16* substitutionLength) {
  LinguisticInfo* info = ctx->info;
  const int count = info->ldb.pairs.ldbPairCount;
  // A backward start beyond the last index is pulled back to it; a start of -1 skips the loop and
  // ends the part.
  if (from > count - 1 && !forward) from = count - 1;
  for (int i = from; forward ? i < count : i >= 0; i += forward ? 1 : -1) {
    if (!BuiltInShown(ctx, haveImage, static_cast<u16>(i))) continue;
    const LdbPairRead r = LdbReadPair(ctx, info->ldbLanguage, static_cast<u16>(i), shortcut, shortcutLength,
                                      substitution, substitutionLength);
    if (r == LdbPairRead::Delivered) {
      // The cursor holds the index plus one, because 0 means the enumeration is not among the
      // built-in pairs. After index 4 it is 5: forward goes on at 5, backward at 5 - 2 = 3.
      info->asdbCursorPart = static_cast<u16>(i + 1);
      return true;
    }
    // Going backward, an unreachable index is only skipped, as lower ones may still be reachable.
    if (r == LdbPairRead::NoBlock || (r == LdbPairRead::Unreachable && forward)) break;
  }
  info->asdbCursorPart = 0;
  return false;
}

void Deliver(const AsdbRing& ring, u32 p, u16* shortcut, u16* shortcutLength, u16* substitution,
             u16* substitutionLength) {
  // Stored as an image offset, not an area position: position 0 is a valid record, while a cursor
  // of 0 has to mean none. Callers check PairFits first, because the copies below take their
  // lengths from the record.
  ring.Info()->asdbCursor = AsdbHeaderSize + p;
  *shortcutLength = ring.ShortcutLength(p);
  ring.CopyUnits(ring.ShortcutAt(p), shortcut, *shortcutLength);
  *substitutionLength = ring.SubstitutionLength(p);
  ring.CopyUnits(ring.SubstitutionAt(p), substitution, *substitutionLength);
}

}  // namespace

// Returns the length when the shortcut is found and 0 otherwise. With copyBack, `word` takes on
// the stored spelling, so a search for BRB that finds brb leaves brb in the buffer.
u16 AsdbFindShortcut(LinguisticContext* ctx, u16* word, u16 length, u8 exact, u8 copyBack) {
  AsdbRing ring;
  if (!word || !ring.Open(ctx) || length == 0 || length > AsdbMaxText) return 0;
  const LinguisticInfo* info = ctx->info;
  const bool secondary = LingHasSecondary(info);
  u32 found = AsdbNoPosition;
  ring.WalkRegion(length, false, [&](u32 p, u32) {
    // The region is chosen by length, but the length is still compared, since free blocks and
    // shortcuts of other lengths may turn up in the walk.
    if (ring.Kind(p) != AsdbKindPair || ring.ShortcutLength(p) != length) return true;
    u32 q = ring.ShortcutAt(p);
    for (u16 x = 0; x < length; ++x, q = ring.Advance(q, 2)) {
      u16 v = ring.Be16(q);
      // The filter changes only the local copy of the stored unit; the caller's word is compared
      // as given.
      if (ctx->charFilter) ctx->charFilter(ctx->charFilterValue, &v);
      const u16 w = word[x];
      const bool same = exact ? w == v
                              : v == w || v == CharToggleCase(w, info->primaryLanguage) ||
                                    (secondary && v == CharToggleCase(w, info->secondaryLanguage));
      // Returning true gives up this record and lets the walk go on to the next.
      if (!same) return true;
    }
    found = p;
    return false;
  });
  if (found == AsdbNoPosition) return 0;
  if (copyBack) ring.CopyUnits(ring.ShortcutAt(found), word, length);
  return length;
}

EngineStatus AsdbAddPair(LinguisticContext* ctx, const u16* shortcut, const u16* substitution, u16 shortcutLength,
                         u16 substitutionLength) {
  if (const EngineStatus check = LingCheck(ctx)) return check;
  if (!shortcut || !substitution) return StatusBadParameter;
  AsdbRing ring;
  if (!ring.Open(ctx)) return StatusNoAsdb;
  LinguisticInfo* info = ctx->info;
  if (!(info->featureFlags & FeatureUserPairs)) return StatusFeatureOff;
  if (!InRange(shortcutLength) || !InRange(substitutionLength)) return StatusOutOfRange;
  if (StrHasSpaceOrUnknown(shortcut, shortcutLength)) return StatusCharNotAllowed;
  u16 probe[AsdbMaxText];
  CopyUnits16(probe, shortcut, shortcutLength);
  // The search ignores case, so Brb is refused when brb exists. It needs a writable word, hence
  // the probe copy, which stays unchanged because copyBack is 0.
  if (AsdbFindShortcut(ctx, probe, shortcutLength, 0, 0) != 0) return StatusWordFound;
  const u32 p = AsdbFindRoom(ctx, shortcutLength, substitutionLength);
  if (p == AsdbNoPosition) return StatusStoreFull;
  // Two bytes per unit plus a four-byte head: a shortcut of 3 and a substitution of 10 take 2 * 13
  // + 4 = 30 bytes.
  const u16 need = static_cast<u16>(2 * (shortcutLength + substitutionLength) + 4);
  // The checksum is read after AsdbFindRoom. The two header bytes at p must leave the sum before
  // the new record overwrites them, as their old values are gone afterwards.
  u16 checksum = static_cast<u16>(ring.Checksum() - ring.SumBytes(p, 2));
  checksum = AsdbWriteRecord(ctx, p, AsdbKindPair, shortcutLength, substitutionLength, checksum);
  // Positions go through Advance because a record may run over the end of the area and continue at
  // its start.
  const u32 text = ring.Advance(p, 4);
  checksum = static_cast<u16>(checksum + ring.WriteUnits(text, shortcut, shortcutLength));
  checksum = static_cast<u16>(checksum +
                              ring.WriteUnits(ring.Advance(text, 2u * shortcutLength), substitution, substitutionLength));
  checksum = static_cast<u16>(checksum + ring.SetSummed(AsdbUserPairCountAt, ring.Header(AsdbUserPairCountAt) + 1));
  checksum = static_cast<u16>(checksum + ring.SetSummed(AsdbFreeBytesAt, ring.Header(AsdbFreeBytesAt) - need));
  // Must come before the call that disables the built-in pair: that call adds its own change to
  // the stored checksum, and writing this local value later would wipe it out.
  ring.SetChecksum(checksum);
  // A user pair overrides the built-in pair of the same shortcut.
  u16 index = 0;
  if (LdbFindPair(ctx, info->ldbLanguage, shortcut, shortcutLength, nullptr, nullptr, &index) == StatusOk) {
    AsdbDisableLdbPair(ctx, info->ldbLanguage, index);
  }
  return StatusOk;
}

EngineStatus AsdbGetSubstitution(LinguisticContext* ctx, const u16* shortcut, u16 length, u16* out, u16 outCapacity,
                                 u16* outLength) {
  if (const EngineStatus check = LingCheck(ctx)) return check;
  if (!shortcut) return StatusBadParameter;
  LinguisticInfo* info = ctx->info;
  AsdbRing ring;
  const bool haveImage = ring.Open(ctx);
  // A missing store is an error only if built-in pairs are off as well; otherwise the lookup goes
  // on without user pairs.
  if (!haveImage && !(info->featureFlags & FeatureLdbPairs)) return StatusNoAsdb;
  if (!InRange(length)) return StatusOutOfRange;
  // Room for the longest text is demanded up front, whatever the length of the pair that will be
  // found.
  if (out && outCapacity < AsdbMaxText) return StatusOutputTooSmall;
  if (UserPairsOn(haveImage ? &ring : nullptr, info)) {
    const u16 language = info->ldbLanguage;
    u32 found = AsdbNoPosition;
    ring.WalkRegion(length, false, [&](u32 p, u32) {
      if (ring.Kind(p) != AsdbKindPair || ring.ShortcutLength(p) != length) return true;
      u32 q = ring.ShortcutAt(p);
      for (u16 x = 0; x < length; ++x, q = ring.Advance(q, 2)) {
        // Both sides are lowered in the database's language. Unlike AsdbFindShortcut, this
        // comparison applies neither the character filter nor the primary and secondary languages.
        if (CharToLower(ring.Be16(q), language) != CharToLower(shortcut[x], language)) return true;
      }
      found = p;
      return false;
    });
    if (found != AsdbNoPosition) {
      if (out && outLength) {
        *outLength = ring.SubstitutionLength(found);
        ring.CopyUnits(ring.SubstitutionAt(found), out, *outLength);
      }
      return StatusOk;
    }
  }
  if (!(info->featureFlags & FeatureLdbPairs)) return StatusNoMoreEntries;
  u16 index = 0;
  const EngineStatus s = LdbFindPair(ctx, info->ldbLanguage, shortcut, length, out, outLength, &index);
  if (s != StatusOk) return s;
  // A switched-off pair counts as not found. LdbFindPair was given the output buffers, so they are
  // emptied to keep the substitution from showing through.
  if (!AsdbLdbPairEnabled(ctx, info->ldbLanguage, index)) {
    if (out) out[0] = 0;
    if (outLength) *outLength = 0;
    return StatusNoMoreEntries;
  }
  return StatusOk;
}

EngineStatus AsdbDeletePair(LinguisticContext* ctx, const u16* shortcut, u16 length) {
  if (const EngineStatus check = LingCheck(ctx)) return check;
  if (!shortcut) return StatusBadParameter;
  if (!InRange(length)) return StatusOutOfRange;
  AsdbRing ring;
  if (!ring.Open(ctx)) return StatusNoAsdb;
  LinguisticInfo* info = ctx->info;
  const bool userOn = info->featureFlags & FeatureUserPairs;
  const bool ldbOn = info->featureFlags & FeatureLdbPairs;
  if (!(ring.Header(AsdbUserPairCountAt) != 0 && userOn) && !(info->ldb.pairs.ldbPairCount != 0 && ldbOn)) {
    return StatusNoMoreEntries;
  }
  EngineStatus result = StatusNoMoreEntries;
  if (userOn) {
    ring.WalkRegion(length, false, [&](u32 p, u32 size) {
      // Deletion compares exactly, so BRB does not remove a stored brb although
      // AsdbGetSubstitution would find it.
      if (ring.Kind(p) != AsdbKindPair || !ring.ShortcutEquals(p, shortcut, length)) return true;
      // A pair counts with all its bytes in the checksum, so the whole record is taken out before
      // a free block of the same size replaces it. A 30-byte record adds 30 to the free bytes.
      u16 checksum = static_cast<u16>(ring.Checksum() - ring.SumBytes(p, size));
      checksum = AsdbWriteRecord(ctx, p, AsdbKindFree, static_cast<u16>(size), 0, checksum);
      checksum = static_cast<u16>(checksum + ring.SetSummed(AsdbUserPairCountAt, ring.Header(AsdbUserPairCountAt) - 1));
      checksum = static_cast<u16>(checksum + ring.SetSummed(AsdbFreeBytesAt, static_cast<u16>(ring.Header(AsdbFreeBytesAt) + size)));
      ring.SetChecksum(checksum);
      result = StatusOk;
      // The record under the walk has just been rewritten, so the walk stops here.
      return false;
    });
  }
  // Built-in pairs cannot be removed from the database, so deleting one clears its switch.
  // Deleting it again reports no more entries, since the switch is already off.
  if (result != StatusOk && ldbOn) {
    u16 index = 0;
    // Pairs past the bitmap cannot be switched off, so they cannot be deleted.
    if (LdbFindPair(ctx, info->ldbLanguage, shortcut, length, nullptr, nullptr, &index) == StatusOk &&
        index < AsdbEntryBitCount && AsdbLdbPairEnabled(ctx, info->ldbLanguage, index)) {
      AsdbDisableLdbPair(ctx, info->ldbLanguage, index);
      result = StatusOk;
    }
  }
  if (result == StatusOk) RudbDeleteReorderWord(ctx, shortcut, length);
  return result;
}

EngineStatus AsdbCount(LinguisticContext* ctx, u16* count) {
  if (const EngineStatus check = LingCheck(ctx)) return check;
  if (!count) return StatusBadParameter;
  LinguisticInfo* info = ctx->info;
  AsdbRing ring;
  const bool haveImage = ring.Open(ctx);
  if (!haveImage && !(info->featureFlags & FeatureLdbPairs)) return StatusNoAsdb;
  *count = 0;
  // Without a store there are no switches, so the full number of built-in pairs is reported.
  if (!haveImage) {
    *count = info->ldb.pairs.ldbPairCount;
    return StatusOk;
  }
  if (info->featureFlags & FeatureUserPairs) *count = ring.Header(AsdbUserPairCountAt);
  if (info->featureFlags & FeatureLdbPairs) {
    const u32 e = AsdbFindLanguageEntry(ring.Image(), info->ldbLanguage);
    // Adds the pairs still switched on, not the total: 12 user pairs and 120 built-in ones with 2
    // off give 130.
    if (e != 0) *count = static_cast<u16>(*count + ring.Header(e + AsdbEntryEnabledCountAt));
  }
  return StatusOk;
}

// Forward delivers user pairs, then built-in ones; backward goes through the same sequence from
// its end. The caller passes in the shortcut received last, and a length of 0 starts over.
EngineStatus AsdbGetPair(LinguisticContext* ctx, u16* shortcut, u16 shortcutCapacity, u16* shortcutLength,
                         u16* substitution, u16 substitutionCapacity, u16* substitutionLength, u8 forward) {
  if (const EngineStatus check = LingCheck(ctx)) return check;
  if (!shortcut || !shortcutLength || !substitution || !substitutionLength) return StatusBadParameter;
  if (shortcutCapacity < AsdbMaxText || substitutionCapacity < AsdbMaxText) return StatusOutputTooSmall;
  LinguisticInfo* info = ctx->info;
  AsdbRing ring;
  const bool haveImage = ring.Open(ctx);
  const bool ldbOn = info->featureFlags & FeatureLdbPairs;
  if (!haveImage && !ldbOn) return StatusNoAsdb;
  if (*shortcutLength > AsdbMaxText) return StatusOutOfRange;
  const bool userOn = haveImage && (info->featureFlags & FeatureUserPairs);
  const bool userAny = userOn && ring.Header(AsdbUserPairCountAt) != 0;
  const u16 ldbCount = info->ldb.pairs.ldbPairCount;
  if (!userAny && !(ldbOn && ldbCount != 0)) return StatusNoMoreEntries;
  // The cursor of a source that is now switched off is dropped, so the enumeration cannot resume
  // there.
  if (!userOn) info->asdbCursor = 0;
  if (!ldbOn) info->asdbCursorPart = 0;

  bool previous = true;
  if (*shortcutLength == 0 || (info->asdbCursor == 0 && info->asdbCursorPart == 0)) {
    previous = false;
    info->asdbCursor = 0;
    if (!userOn) {
      // Forward needs a marker of its own, because a cursor of 0 would say that the built-in part
      // has not begun. Backward starts at count + 1: with 120 pairs that is 121, and 121 - 2 is
      // the last index, 119.
      info->asdbCursorPart = forward ? AsdbCursorBuiltInStart : static_cast<u16>(ldbCount + 1);
    } else {
      info->asdbCursorPart = forward || !ldbOn ? 0 : static_cast<u16>(ldbCount + 1);
    }
  }

  if (info->asdbCursorPart != 0 && ldbOn) {
    const u16 part = info->asdbCursorPart;
    if (forward) {
      // The cursor is the delivered index plus one, which already is the next index.
      const int from = part == AsdbCursorBuiltInStart ? 0 : part;
      return NextBuiltIn(ctx, haveImage, from, true, shortcut, shortcutLength, substitution, substitutionLength)
                 ? StatusOk
                 : StatusNoMoreEntries;
    }
    if (NextBuiltIn(ctx, haveImage, part - 2, false, shortcut, shortcutLength, substitution, substitutionLength)) {
      return StatusOk;
    }
    // Below index 0: on with the last user pair.
    if (!userOn) return StatusNoMoreEntries;
    // With no previous user pair to stop at, the backward walk below runs to the end and yields
    // the last one.
    previous = false;
    info->asdbCursor = 0;
  }
  if (!userOn) return StatusNoMoreEntries;

  EngineStatus status = StatusOk;
  u32 at = AsdbNoPosition;  // the previous pair's area position
  if (previous) {
    const u32 cursor = info->asdbCursor;
    const u32 p = cursor - AsdbHeaderSize;
    // Records may have moved since the last call. A pair byte at the old position is not proof
    // enough, as it could lie inside another record's text, so the shortcut has to match as well.
    const bool valid = cursor >= AsdbHeaderSize && p < ring.Area() && ring.Kind(p) == AsdbKindPair &&
                       ring.ShortcutEquals(p, shortcut, *shortcutLength & 0xFF);
    if (valid) {
      at = p;
    } else {
      // The store changed under the caller: start again from the first pair.
      status = StatusNotFound;
      // Also overrides a backward request. The first pair is delivered along with StatusNotFound,
      // so the caller can tell that the sequence was broken.
      forward = 1;
    }
  }

  u32 chosen = AsdbNoPosition;
  if (forward) {
    const u32 r0 = ring.RegionStart(0);
    const u32 from = at == AsdbNoPosition ? r0 : at;
    bool skipFirst = true;  // the filler, or the previous pair itself
    // Starting at r0 with r0 as the end means one full round of the area; starting at the previous
    // pair covers only what follows it.
    ring.Walk(from, r0, [&](u32 p, u32) {
      if (skipFirst) {
        skipFirst = false;
        return true;
      }
      if (ring.Kind(p) != AsdbKindPair || !ring.PairFits(p)) return true;
      chosen = p;
      return false;
    });
    // After the last user pair the same call moves on to the first built-in pair, so the caller
    // sees no gap between the sources.
    if (chosen == AsdbNoPosition) {
      info->asdbCursor = 0;
      if (ldbOn &&
          NextBuiltIn(ctx, haveImage, 0, true, shortcut, shortcutLength, substitution, substitutionLength)) {
        return status;
      }
      info->asdbCursorPart = 0;
      return StatusNoMoreEntries;
    }
  } else {
    u32 last = AsdbNoPosition;
    // Record sizes lead forward only, so going back means walking from the start and remembering
    // the last fitting pair before `at`.
    ring.WalkPairs([&](u32 p) {
      if (p == at) return false;
      if (ring.PairFits(p)) last = p;
      return true;
    });
    chosen = last;
    // The user cursor stays on the first pair, so asking backward again gives the same answer.
    if (chosen == AsdbNoPosition) return StatusNoMoreEntries;
  }
  // AsdbGetPair looks at the built-in cursor first, so it must be 0 for the next call to go on
  // among the user pairs.
  info->asdbCursorPart = 0;
  Deliver(ring, chosen, shortcut, shortcutLength, substitution, substitutionLength);
  return status;
}

EngineStatus AsdbAddCandidates(LinguisticContext* ctx, u16 start, u16 inputLength, int pass, u8 allowance) {
  AsdbRing ring;
  // No store or no input simply adds nothing; it is not an error for the caller.
  if (inputLength == 0 || !ring.Open(ctx)) return StatusOk;
  LinguisticInfo* info = ctx->info;
  if (!(info->featureFlags & FeatureAsdbRegistered)) return StatusOk;
  const int shortest = allowance ? inputLength - MatchAllowance(inputLength) : inputLength;
  const u8 slot = LingHasSecondary(info) ? 3 : 1;
  EngineStatus result = StatusOk;
  // Walks to the end of the regions, so longer shortcuts are offered too and ListAddCandidate
  // decides on each. With an input of 5 and an allowance of 2 the walk begins at the region for
  // length 3; the start never drops below 1.
  ring.WalkRegion(static_cast<u16>(shortest < 1 ? 1 : shortest), true, [&](u32 p, u32) {
    if (ring.Kind(p) != AsdbKindPair || !ring.PairFits(p)) return true;
    // A fresh entry per pair: the insertion may have replaced the last one by its substitution.
    SelectionEntry entry;
    ZeroBytes(&entry, sizeof entry);
    entry.wholeWord = EntryWholeFromWord;
    entry.frequency = 0x3FFF;
    entry.keyProbability = 1;
    entry.sourceCode = SourceUserPair;
    entry.languageSlot = slot;
    entry.wordLength = ring.ShortcutLength(p);
    ring.CopyUnits(ring.ShortcutAt(p), entry.word, entry.wordLength);
    entry.substitutionLength = ring.SubstitutionLength(p);
    ring.CopyUnits(ring.SubstitutionAt(p), entry.substitution, entry.substitutionLength);
    const int r = ListAddCandidate(ctx, &entry, start, inputLength, pass, allowance);
    if (r != 0) {
      // A nonzero result from the list ends the walk and becomes the return value; later pairs are
      // not offered.
      result = static_cast<EngineStatus>(r);
      return false;
    }
    return true;
  });
  return result;
}

}  // namespace qwo
