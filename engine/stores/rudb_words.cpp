// User word database: lookups, additions, deletions, enumeration and the
// countdown of trial words.
#include "candidates/keymatch.h"
#include "candidates/listinsert.h"
#include "core/charprops.h"
#include "core/memory.h"
#include "stores/rudb.h"
#include "stores/rudb_ring.h"

namespace qwo {
namespace {

// Reorder records store a language as its low byte alone, so values compared with them are cut
// down here.
u8 LowByte(u16 language) { return static_cast<u8>(language & 0xFF); }

bool InRange(u16 n, u16 low, u16 high) { return n >= low && n <= high; }

// The language bytes a reorder word may carry for a record's language slot.
void SlotLanguages(const LinguisticInfo* info, u8 slot, u8* lang1, u8* lang2) {
  *lang1 = 0;
  *lang2 = 0;
  // Another slot leaves both bytes 0, which RudbLocate matches to no reorder word outside exact
  // mode.
  switch (slot) {
    case 1: *lang1 = LowByte(info->primaryLanguage); break;
    case 2: *lang1 = LowByte(info->secondaryLanguage); break;
    case 3:
      *lang1 = LowByte(info->primaryLanguage);
      if (LingHasSecondary(info)) *lang2 = LowByte(info->secondaryLanguage);
      break;
    default: break;
  }
}

// Looks up and deletes the first record of `kind` spelling the text; the checks
// and statuses of the two delete operations.
EngineStatus DeleteMatching(LinguisticContext* ctx, const u16* characters, u16 n, u8 kind) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!characters) return StatusBadParameter;
  if (!InRange(n, 1, EntryMaxLength)) return StatusOutOfRange;
  RudbRing ring;
  if (!ring.Open(ctx)) return StatusNoUserStore;
  // Checked before the update is counted, so deleting from an empty store does not bring the next
  // decay nearer.
  if (ring.Header(kind == RudbUserWord ? RudbUserCountAt : RudbReorderCountAt) == 0) return StatusNoMoreEntries;
  RudbCountUpdates(ctx, 1);
  const LinguisticInfo* info = ctx->info;
  const u8 lang1 = kind == RudbReorderWord ? LowByte(info->primaryLanguage) : 0;
  const u8 lang2 = kind == RudbReorderWord ? LowByte(info->secondaryLanguage) : 0;
  // The first match in ring order goes. A reorder spelling stored under both languages thus takes
  // two calls to remove.
  const u32 p = RudbLocate(ring, characters, n, kind, lang1, lang2, false);
  if (p == 0) return StatusNoMoreEntries;
  ring.FreeWord(p);
  return StatusOk;
}

}  // namespace

// Walks just the bucket for length n, as words of that length are placed nowhere else. A result of
// 0 cannot be mistaken for a record, because positions start at 40, behind the header.
u32 RudbLocate(const RudbRing& ring, const u16* text, u16 n, u8 kind, u8 lang1, u8 lang2, bool trialOnly,
               bool exactLanguage) {
  if (!InRange(n, 1, EntryMaxLength)) return 0;
  u32 found = 0;
  ring.WalkBucket(n, [&](u32 p, u32) {
    const u8 k = ring.Kind(p);
    if (k == RudbUserWord) {
      if ((kind == RudbAnyKind || kind == RudbUserWord) && ring.TextEquals(p, text, n) &&
          (!trialOnly || ring.Frequency(p) > RudbFreqCeiling)) {
        found = p;
      }
    } else if (k == RudbReorderWord && !trialOnly && (kind == RudbAnyKind || kind == RudbReorderWord)) {
      const u8 language = ring.At(ring.Advance(p, 3));
      // Outside exact mode a language argument of 0 means unused, so it must not match a record
      // whose byte is 0. Exact mode compares 0 like another value and ignores lang2.
      const bool languageMatches =
          exactLanguage ? language == lang1 : (lang1 != 0 && language == lang1) || (lang2 != 0 && language == lang2);
      if (languageMatches && ring.TextEquals(p, text, n)) found = p;
    }
    return found == 0;
  });
  return found;
}

// Returns the word length as a sign of success, 0 otherwise. A use is counted when the caller asks
// for it, and for a trial word in either case, so even a plain lookup sets a found trial word to
// RudbFreqTrialFound.
u16 RudbFindRecord(LinguisticContext* ctx, SelectionEntry* record, u8 kind, u8 counting) {
  RudbRing ring;
  if (!record || !ring.Open(ctx)) return 0;
  const LinguisticInfo* info = ctx->info;
  if (!(info->featureFlags & FeatureRudbRegistered)) return 0;
  if (kind == RudbReorderWord && ring.Header(RudbReorderCountAt) == 0) return 0;
  if (kind == RudbUserWord && ring.Header(RudbUserCountAt) == 0) return 0;
  if (!InRange(record->wordLength, 2, EntryMaxLength)) return 0;
  u8 lang1, lang2;
  SlotLanguages(info, record->languageSlot, &lang1, &lang2);
  const u32 p = RudbLocate(ring, record->word, record->wordLength, kind, lang1, lang2, false);
  if (p == 0) return 0;
  if (counting || (ring.Kind(p) == RudbUserWord && ring.Frequency(p) > RudbFreqCeiling)) {
    RudbBumpFrequency(ctx, p, 0);
  }
  return record->wordLength;
}

EngineStatus RudbAddWord(LinguisticContext* ctx, const u16* characters, u16 n) {
  return RudbInsertWord(ctx, characters, n, RudbFreqUserWord);
}

// Changes the caller's record: the word is cut to 63 units and may be lowercased, and languageSlot
// may be set from the language byte. The frequency is for a new record; one already present gets a
// counted use instead.
EngineStatus RudbAddReorderWord(LinguisticContext* ctx, SelectionEntry* record, u16 frequency, u8 language,
                                u8 keepCase, u8 lowerCase) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!record) return StatusBadParameter;
  RudbRing ring;
  if (!ring.Open(ctx)) return StatusNotDone;
  // The head is 0xC0 + length with six bits for the length; 64 would overflow the byte to 0.
  if (record->wordLength > 63) record->wordLength = 63;
  // A one-unit word could never be found again (lookups take 2..64 units), so each
  // learning would store another copy.
  if (record->wordLength < 2) return StatusOutOfRange;
  LinguisticInfo* info = ctx->info;
  if (keepCase == 0 && lowerCase != 0) {
    const u16 caseLanguage = record->languageSlot == 2 ? info->secondaryLanguage : info->primaryLanguage;
    for (u16 i = 0; i < record->wordLength; ++i) record->word[i] = CharToLower(record->word[i], caseLanguage);
  }
  // The secondary language is tested first and wins when both have the same low byte. If neither
  // matches, the slot stays as it was.
  if (language == LowByte(info->secondaryLanguage)) {
    record->languageSlot = 2;
  } else if (language == LowByte(info->primaryLanguage)) {
    record->languageSlot = 1;
  }
  const u16 n = record->wordLength;
  // Present already: one more use. A reorder record is this spelling with this
  // language byte (0 included); looked up whether or not the store is on as a list
  // source, so neither a switched-off store nor a language outside the current pair
  // gains duplicates.
  const u32 existing = RudbLocate(ring, record->word, n, RudbReorderWord, language, 0, false, true);
  if (existing != 0) {
    RudbBumpFrequency(ctx, existing, 0);
    return StatusOk;
  }
  const u32 p = RudbMakeSpaceFor(ring, n, RudbReorderWord);
  if (p == 0) return StatusNotDone;
  RudbWriteWord(ring, p, RudbReorderWord, record->word, n, frequency, language);
  return StatusOk;
}

// Answers without counting a use or changing a frequency, unlike RudbFindRecord.
EngineStatus RudbFindWord(LinguisticContext* ctx, const u16* characters, u16 n) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!characters) return StatusBadParameter;
  RudbRing ring;
  if (!ring.Open(ctx)) return StatusNoUserStore;
  if (!InRange(n, 2, EntryMaxLength)) return StatusOutOfRange;
  return RudbLocate(ring, characters, n, RudbUserWord, 0, 0, false) != 0 ? StatusOk : StatusNoMoreEntries;
}

EngineStatus RudbDeleteWord(LinguisticContext* ctx, const u16* characters, u16 n) {
  return DeleteMatching(ctx, characters, n, RudbUserWord);
}

EngineStatus RudbDeleteReorderWord(LinguisticContext* ctx, const u16* characters, u16 n) {
  return DeleteMatching(ctx, characters, n, RudbReorderWord);
}

EngineStatus RudbDeleteAllWords(LinguisticContext* ctx) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  RudbRing ring;
  if (!ring.Open(ctx)) return StatusNoUserStore;
  if (ring.Header(RudbUserCountAt) == 0) return StatusNoMoreEntries;
  RudbCountUpdates(ctx, 1);
  const u32 m0 = ring.Marker(0);
  // Starts behind the marker byte of bucket 0 and ends on it after one trip around. FreeWord keeps
  // the record size, so the walk stays in step. Reorder words remain, and the freed records stay
  // separate until a compaction gathers them.
  ring.Walk(ring.Advance(m0, 1), m0, [&](u32 p, u32) {
    if (ring.Kind(p) == RudbUserWord) ring.FreeWord(p);
    return true;
  });
  return StatusOk;
}

// Steps through the user words in ring order. The caller passes back the last word in buffer and
// length; if it no longer stands at the stored cursor, the first word is returned with
// StatusNotFound, in either direction. A length of 0 or no cursor starts afresh, forward at the
// first word and backward at the last. When no word is left, cursor, buffer and length stay as
// they were.
EngineStatus RudbNextWord(LinguisticContext* ctx, u16* buffer, u16 capacity, u16* length, u8 forward) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!buffer || !length) return StatusBadParameter;
  if (capacity < EntryMaxLength) return StatusOutputTooSmall;
  RudbRing ring;
  if (!ring.Open(ctx)) return StatusNoUserStore;
  if (*length > EntryMaxLength) return StatusOutOfRange;
  if (ring.Header(RudbUserCountAt) == 0) return StatusNoMoreEntries;

  LinguisticInfo* info = ctx->info;
  const u32 cursor = info->rudbCursor;
  const u16 c = cursor == 0 ? 0 : *length;
  EngineStatus status = StatusOk;
  bool matched = false;
  if (c != 0) {
    matched = cursor >= RudbHeaderSize && cursor < ring.Size() && ring.Kind(cursor) == RudbUserWord &&
              ring.TextEquals(cursor, buffer, c);
    if (!matched) status = StatusNotFound;
  }
  const u32 m0 = ring.Marker(0);
  u32 found = 0;
  auto firstUserWordFrom = [&](u32 start) {
    ring.Walk(start, m0, [&](u32 p, u32) {
      if (ring.Kind(p) == RudbUserWord) found = p;
      return found == 0;
    });
  };
  if (forward != 0 || (c != 0 && !matched)) {
    if (matched) {
      const u32 start = ring.Advance(cursor, ring.RecordSize(cursor));
      // A walk with equal ends goes around the whole ring, which the call with m0 below relies on.
      // Without this test the last word would be followed by the first.
      if (start == m0) return StatusNoMoreEntries;
      firstUserWordFrom(start);
    } else {
      firstUserWordFrom(m0);
    }
  } else {
    // Record sizes can be read forward only, so a step back walks from bucket 0 and keeps the last
    // user word met before the cursor.
    ring.WalkAll([&](u32 p, u32) {
      if (matched && p == cursor) return false;
      if (ring.Kind(p) == RudbUserWord) found = p;
      return true;
    });
  }
  if (found == 0) return StatusNoMoreEntries;
  info->rudbCursor = found;
  *length = ring.WordLength(found);
  ring.CopyText(found, buffer);
  return status;
}

// Takes one from the frequency of listed trial words that were not accepted, and removes a word
// whose trial runs out. A word at ceiling + 3 goes to ceiling + 2, then ceiling + 1, and is freed
// the third time.
void RudbCountDown(LinguisticContext* ctx, u8 acceptedPosition) {
  RudbRing ring;
  if (!ring.Open(ctx)) return;
  const LinguisticInfo* info = ctx->info;
  if (!(info->featureFlags & FeatureRudbRegistered) || !info->listEntries) return;
  const u8 count = info->build.listCount > ListMaxCapacity ? ListMaxCapacity : info->build.listCount;
  for (u8 i = 0; i < count; ++i) {
    if (i == acceptedPosition || info->listOrder[i] >= info->listCapacity) continue;
    const SelectionEntry& entry = info->listEntries[info->listOrder[i]];
    if (SourceCodeBase(entry.sourceCode) != SourceCountdown || entry.insertedWithErrors != 0 ||
        entry.completionLength != 0) {
      continue;
    }
    const u32 p = RudbLocate(ring, entry.word, entry.wordLength, RudbUserWord, 0, 0, true);
    if (p == 0) continue;
    const u16 next = static_cast<u16>(ring.Frequency(p) - 1);
    if (next == RudbFreqCeiling) {
      ring.FreeWord(p);
    } else {
      const u16 delta = ring.SetFrequency(p, next);
      ring.SetHeader(RudbChecksumAt, static_cast<u16>(ring.Header(RudbChecksumAt) + delta));
    }
  }
}

EngineStatus RudbAddCandidates(LinguisticContext* ctx, u8 kindFilter, u16 first, u16 n, int pass, u8 correction) {
  RudbRing ring;
  if (n == 0 || !ring.Open(ctx)) return StatusOk;
  LinguisticInfo* info = ctx->info;
  if (!(info->featureFlags & FeatureRudbRegistered)) return StatusOk;
  // With correction on, words shorter than n by up to MatchAllowance(n) are offered too, so the
  // walk may begin in a lower bucket.
  const int shortest = correction != 0 ? n - MatchAllowance(n) : n;
  const u8 primary = LowByte(info->primaryLanguage);
  const u8 secondary = LingHasSecondary(info) ? LowByte(info->secondaryLanguage) : 0;
  const u8 current = LowByte(info->ldbLanguage);
  // If this is bucket 0, both ends of the walk are equal and it covers the whole ring; otherwise
  // it stops at marker 0, behind the last bucket.
  const u32 from = ring.Marker(RudbBucketOfLength(static_cast<u16>(shortest < 1 ? 1 : shortest)));
  EngineStatus result = StatusOk;
  u16 offered = 0;
  // Buckets of the shortest word that can fit and above, in bucket order.
  ring.Walk(from, ring.Marker(0), [&](u32 p, u32) {
    const u8 kind = ring.Kind(p);
    if (kind == RudbFreeRecord || (kindFilter != RudbAnyKind && kind != kindFilter)) return true;
    SelectionEntry entry;
    ZeroBytes(&entry, sizeof entry);
    entry.wholeWord = EntryWholeFromWord;
    entry.wordIndex = ++offered;
    entry.keyProbability = 1;
    entry.frequency = ring.Frequency(p);
    entry.sourceCode = SourceUserStore;
    u8 mode = correction;
    if (kind == RudbReorderWord) {
      const u8 language = ring.At(ring.Advance(p, 3));
      // The secondary byte is 0 when there is no second language, so a record byte of 0 has to be
      // ruled out before the comparison.
      if (language == 0 || (language != primary && language != secondary)) return true;
      // Without the option, a reorder word outside the current language is offered with correction
      // off.
      if (!(info->featureFlags & FeatureCorrectionOption) && language != current) mode = 0;
      entry.languageSlot = language == primary ? 1 : 2;
    } else {
      entry.languageSlot = secondary != 0 ? 3 : 1;
      entry.isUserWord = 1;
      // Lets RudbCountDown recognise the trial words in the list afterwards.
      if (entry.frequency > RudbFreqCeiling) entry.sourceCode = SourceCountdown;
    }
    entry.wordLength = ring.WordLength(p);
    ring.CopyText(p, entry.word);
    if (kind == RudbReorderWord && (info->featureFlags & FeatureFlag8000))
      for (u16 i = 0; i < entry.wordLength; ++i) entry.word[i] = CharToLower(entry.word[i], info->ldbLanguage);
    if (first != 0)
      for (u16 i = 0; i < entry.wordLength; ++i) entry.word[i] = CharToLower(entry.word[i], info->ldbLanguage);
    const int r = ListAddCandidate(ctx, &entry, first, n, pass, mode);
    if (r != 0) {
      result = static_cast<EngineStatus>(r);
      return false;
    }
    return true;
  });
  return result;
}

}  // namespace qwo
