// The user word store: user words and reorder words in ten length buckets of
// a circular area, with frequencies, decay, eviction and compaction.
#include <algorithm>

#include "common/charprops.h"
#include "lexcore/match.h"
#include "lexcore/stores.h"
#include "lexcore/stores_ring.h"

namespace rt {
namespace {

constexpr RingFormat RudbFormat{RudbHeaderSize, RudbBucketCount, 0xA0, 0x80, 10, false};
constexpr u32 RudbMaxWord = 64;  // the longest word either release writes
constexpr u32 NoLimit = 0x20000;  // above every frequency

StoreRing Ring(LinguisticState* s) {
  return StoreRing(s, s->rudb, s->rudbSize, s->rudbWrite, RudbFormat, &s->rudbCursor);
}

bool IsUser(const StoreRing& r, u32 p) { return r.At(p) < 0x80; }
u32 LengthOf(const StoreRing& r, u32 p) { return IsUser(r, p) ? r.At(p) : (r.At(p) & 0x3F); }
u32 TextAt(const StoreRing& r, u32 p) { return r.Advance(p, IsUser(r, p) ? 3 : 4); }
u16 FrequencyOf(const StoreRing& r, u32 p) { return r.Be16(r.Advance(p, 1)); }
u8 LanguageOf(const StoreRing& r, u32 p) { return r.At(r.Advance(p, 3)); }
u8 CurrentLanguage(const LinguisticState* s) { return static_cast<u8>(s->language & 0xFF); }

bool TextEquals(const StoreRing& r, u32 p, const u16* text, u32 n) {
  if (LengthOf(r, p) != n) return false;
  u32 q = TextAt(r, p);
  for (u32 i = 0; i < n; ++i, q = r.Advance(q, 2))
    if (r.Be16(q) != text[i]) return false;
  return true;
}

void CopyText(const StoreRing& r, u32 p, u16* out, u32 n) {
  u32 q = TextAt(r, p);
  for (u32 i = 0; i < n; ++i, q = r.Advance(q, 2)) out[i] = r.Be16(q);
}

u32 HeaderSum(const StoreRing& r) {
  u32 sum = r.Header(0) + r.Header(RudbThresholdAt) + r.Header(RudbFreeBytesAt) + r.Header(RudbReorderCountAt) +
            r.Header(RudbUserCountAt);
  for (u32 b = 0; b < RudbBucketCount; ++b) sum += r.Header(StoreRegionStartAt + 2 * b);
  return sum;
}

bool StructureValid(const StoreRing& r) {
  const auto check = [&r](u32 p) {
    const u32 n = LengthOf(r, p);
    const bool user = IsUser(r, p);
    return WordCheck{RudbBucketOf(n), user ? (n >= 2 && n <= RudbMaxWord) : (n >= 1 && n <= 63), user ? 0u : 1u};
  };
  return StoreRingValid(r, check, r.Header(RudbUserCountAt), r.Header(RudbReorderCountAt),
                        r.Header(RudbFreeBytesAt));
}

void Reset(LinguisticState* s) {
  StoreRing r = Ring(s);
  r.SetHeader(RudbUpdateCountAt, 0);
  r.SetHeader(RudbUserCountAt, 0);
  r.SetHeader(RudbReorderCountAt, 0);
  r.SetHeader(RudbThresholdAt, RudbReorderStart);
  r.LayOutRegions(RudbFreeBytesAt);
  u16 sum = 0;
  r.Checksum(HeaderSum(r), &sum);
  r.SetHeader(StoreChecksumAt, sum);
  s->rudbCursor = 0;
}

// The first word record in the bucket of n whose characters are `text`: user
// words exactly, reorder words against the text lower-cased (of `language`
// only, when one is given). 0 when none.
u32 Locate(const StoreRing& r, const u16* text, u32 n, bool users, bool reorders, i32 language = -1) {
  u16 lowered[EntryChars];
  for (u32 i = 0; i < n && i < EntryChars; ++i) lowered[i] = CharToLower(text[i]);
  u32 found = 0;
  r.WalkRegion(RudbBucketOf(n), [&](u32 p, u32) {
    if (!r.IsWord(p)) return true;
    if (IsUser(r, p) ? users && TextEquals(r, p, text, n)
                     : reorders && (language < 0 || LanguageOf(r, p) == language) && TextEquals(r, p, lowered, n)) {
      found = p;
      return false;
    }
    return true;
  });
  return found;
}

// One use of a word: +64, up to the ceiling; a frequency at or above it is left alone.
void Bump(StoreRing& r, u32 p) {
  const u16 f = FrequencyOf(r, p);
  if (f >= RudbFrequencyCeiling) return;
  const u16 next = static_cast<u16>(std::min<u32>(f + RudbFrequencyStep, RudbFrequencyCeiling));
  r.WriteBe16(r.Advance(p, 1), next);
  r.AdjustChecksum((next >> 8) + (next & 0xFF) - (f >> 8) - (f & 0xFF));
}

void Free(StoreRing& r, u32 p) {
  const u32 n = r.RecordSize(p);
  const u32 countAt = IsUser(r, p) ? RudbUserCountAt : RudbReorderCountAt;
  r.AdjustChecksum(r.FreeRecord(p));
  r.SetCounted(countAt, static_cast<u16>(r.Header(countAt) - 1));
  r.SetCounted(RudbFreeBytesAt, static_cast<u16>(r.Header(RudbFreeBytesAt) + n));
}

// Frees the words of one kind whose frequency is at most `limit` until the free
// bytes reach the target; returns the lowest frequency above the limit among
// the words of that kind that stay (NoLimit when none).
u32 EvictPass(StoreRing& r, bool users, u32 limit, u32 target) {
  u32 lowest = NoLimit;
  u32 freeBytes = r.Header(RudbFreeBytesAt);
  r.WalkAll([&](u32 p, u32 n) {
    if (!r.IsWord(p) || IsUser(r, p) != users) return true;
    const u32 f = FrequencyOf(r, p);
    if (f <= limit) {
      Free(r, p);
      freeBytes += n;
      return freeBytes < target;
    }
    lowest = std::min(lowest, f);
    return true;
  });
  return lowest;
}

// Frees the weakest words until `need` bytes and a margin are free.
void Evict(LinguisticState* s, u32 need) {
  StoreRing r = Ring(s);
  const u32 target = std::max(need, r.Area() / 8) + 10;
  u32 T = r.Header(RudbThresholdAt);
  u32 U = RudbFrequencyCeiling;
  r.WalkAll([&](u32 p, u32) {
    if (r.IsWord(p) && IsUser(r, p)) U = std::min<u32>(U, FrequencyOf(r, p));
    return true;
  });
  while (r.Header(RudbFreeBytesAt) < target) {
    const u32 freeBefore = r.Header(RudbFreeBytesAt), before = T + U;
    if (T > 2 * U)
      U = EvictPass(r, true, U, target);
    else
      T = EvictPass(r, false, T, target);
    // A walk that neither frees nor raises its limit would repeat for ever:
    // nothing is left that could be evicted.
    if (r.Header(RudbFreeBytesAt) == freeBefore && T + U == before) break;
  }
  r.SetCounted(RudbThresholdAt, static_cast<u16>(std::min<u32>(T, RudbReorderStart)));
  s->rudbCursor = 0;
}

// Room for a record of `need` bytes for a word of n characters: evicts when the
// store runs low, then makes a free record of the exact size in the bucket.
u32 MakeRoom(LinguisticState* s, u32 n, u32 need) {
  StoreRing r = Ring(s);
  if (r.Header(RudbFreeBytesAt) < r.Area() / 20 || r.Header(RudbFreeBytesAt) < need) {
    Evict(s, need);
    if (r.Header(RudbFreeBytesAt) < need) return 0;
  }
  return r.FindRoom(RudbBucketOf(n), need);
}

// Writes a word record over the free record of its exact size at p, one byte
// at a time, and counts it.
void WriteWord(StoreRing& r, u32 p, bool user, const u16* text, u32 n, u16 frequency, u8 language) {
  u32 sum = 0;
  u32 q = p;
  auto put = [&](u8 b) {
    r.WriteByte(q, b);
    sum += b;
    q = r.Advance(q, 1);
  };
  const u32 need = user ? 2 * n + 3 : 2 * n + 4;
  const u32 head = r.FreeHeadSum(p);
  put(static_cast<u8>(user ? n : (0xC0 | n)));
  put(static_cast<u8>(frequency >> 8));
  put(static_cast<u8>(frequency & 0xFF));
  if (!user) put(language);
  for (u32 i = 0; i < n; ++i) {
    put(static_cast<u8>(text[i] >> 8));
    put(static_cast<u8>(text[i] & 0xFF));
  }
  r.AdjustChecksum(sum - head);
  const u32 countAt = user ? RudbUserCountAt : RudbReorderCountAt;
  r.SetCounted(countAt, static_cast<u16>(r.Header(countAt) + 1));
  r.SetCounted(RudbFreeBytesAt, static_cast<u16>(r.Header(RudbFreeBytesAt) - need));
}

EngineStatus NeedStore(const LinguisticState* s) {
  if (const EngineStatus st = LingCheck(s)) return st;
  return s->rudb == nullptr ? StatusNoUserStore : StatusOk;
}

}  // namespace

u32 RudbBucketOf(u32 n) {
  if (n <= 3) return 0;
  if (n <= 8) return n - 3;
  if (n <= 10) return 6;
  if (n <= 12) return 7;
  if (n <= 15) return 8;
  return 9;
}

EngineStatus RudbRegister(LinguisticState* s, u8* image, u32 size, StoreWriteCallback write) {
  if (const EngineStatus st = LingCheck(s)) return st;
  const EngineStatus status =
      StoreTakeImage({&s->rudb, &s->rudbWrite, &s->rudbSize}, image, size, write, RudbMinSize, false);
  if (status != StatusOk && status != StatusStoreInUse) return status;
  s->rudbCursor = 0;
  if (image == nullptr) return status;
  StoreRing r = Ring(s);
  // The starts and the records are checked before the checksum walk relies
  // on them: a damaged file is emptied, never walked outside the image.
  u16 sum = 0;
  const bool keep = r.Header(RudbUserCountAt) + r.Header(RudbReorderCountAt) != 0 && r.Header(0) == size &&
                    StructureValid(r) && r.Checksum(HeaderSum(r), &sum) && sum == r.Header(StoreChecksumAt);
  if (!keep) {
    r.SetHeader(0, static_cast<u16>(size));
    Reset(s);
  }
  return status;
}

EngineStatus RudbDeleteAllWords(LinguisticState* s) {
  if (const EngineStatus st = NeedStore(s)) return st;
  Reset(s);
  return StatusOk;
}

u16 RudbFindRecord(LinguisticState* s, const SelectionEntry& record, u8 kind, bool bump) {
  if (s->rudb == nullptr) return 0;
  const u32 n = record.wordLength;
  if (n < 2 || n > EntryChars) return 0;
  StoreRing r = Ring(s);
  const u32 users = r.Header(RudbUserCountAt), reorders = r.Header(RudbReorderCountAt);
  if ((kind == 1 && users == 0) || (kind == 2 && reorders == 0) || (kind == 0 && users + reorders == 0)) return 0;
  const u32 p = Locate(r, record.word, n, kind != 2, kind != 1);
  if (p == 0) return 0;
  if (bump) Bump(r, p);
  return static_cast<u16>(n);
}

void RudbCountUpdates(LinguisticState* s, u32 k) {
  if (s->rudb == nullptr) return;
  StoreRing r = Ring(s);
  u32 count = 0;
  if (k != 0) {
    count = r.Header(RudbUpdateCountAt) + k;
    if (count >= RudbDecayPeriod) {
      RudbDecayAll(s);
      count = 0;
    }
  }
  r.SetHeader(RudbUpdateCountAt, static_cast<u16>(count));
}

void RudbDecayAll(LinguisticState* s) {
  if (s->rudb == nullptr) return;
  StoreRing r = Ring(s);
  const auto decay = [](u32 f) -> u16 {
    if (f == 0) return 0;
    return static_cast<u16>(f < 32 ? f - 1 : f - f / 32);
  };
  r.SetCounted(RudbThresholdAt, decay(r.Header(RudbThresholdAt)));
  u32 delta = 0;
  r.WalkAll([&](u32 p, u32) {
    if (!r.IsWord(p)) return true;
    const u16 f = FrequencyOf(r, p), next = decay(f);
    if (next != f) {
      r.WriteBe16(r.Advance(p, 1), next);
      delta += (next >> 8) + (next & 0xFF) - (f >> 8) - (f & 0xFF);
    }
    return true;
  });
  r.AdjustChecksum(delta);
}

EngineStatus RudbAddWord(LinguisticState* s, const u16* word, u16 n) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (word == nullptr) return StatusBadParameter;
  if (s->rudb == nullptr) return StatusNoUserStore;
  if (n < 2) return StatusOutOfRange;
  if (StrHasSpaceOrUnknown(word, n)) return StatusCharNotAllowed;
  if (n > EntryChars) n = EntryChars;
  RudbCountUpdates(s, 1);
  StoreRing r = Ring(s);
  if (r.Header(RudbUserCountAt) != 0) {
    if (const u32 p = Locate(r, word, n, true, false)) {
      Bump(r, p);
      return StatusOk;
    }
  }
  const u32 need = 2u * n + 3;
  const u32 p = MakeRoom(s, n, need);
  if (p == 0) return StatusNotDone;
  WriteWord(r, p, true, word, n, RudbUserStart, 0);
  return StatusOk;
}

EngineStatus RudbAddReorderWord(LinguisticState* s, const SelectionEntry& record) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (s->rudb == nullptr) return StatusNotDone;
  // A record's word holds 32 characters; a reorder word of fewer than two is never looked up.
  const u32 n = std::min<u32>(record.wordLength, EntryChars);
  if (n < 2) return StatusOutOfRange;
  SelectionEntry lowered = record;
  lowered.wordLength = static_cast<u16>(n);
  for (u32 i = 0; i < n; ++i) lowered.word[i] = CharToLower(record.word[i]);
  if (RudbFindRecord(s, lowered, 2, true) != 0) return StatusOk;
  const u32 need = 2 * (n + 2);
  const u32 p = MakeRoom(s, n, need);
  if (p == 0) return StatusNotDone;
  StoreRing r = Ring(s);
  WriteWord(r, p, false, lowered.word, n, RudbReorderStart, CurrentLanguage(s));
  return StatusOk;
}

EngineStatus RudbFindWord(LinguisticState* s, const u16* word, u16 n) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (word == nullptr) return StatusBadParameter;
  if (s->rudb == nullptr) return StatusNoUserStore;
  if (n < 2 || n > EntryChars) return StatusOutOfRange;
  return Locate(Ring(s), word, n, true, false) != 0 ? StatusOk : StatusNoMoreEntries;
}

namespace {

EngineStatus DeleteOne(LinguisticState* s, const u16* word, u16 n, bool user) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (word == nullptr) return StatusBadParameter;
  if (n < 2 || n > EntryChars) return StatusOutOfRange;
  if (s->rudb == nullptr) return StatusNoUserStore;
  StoreRing r = Ring(s);
  if (r.Header(user ? RudbUserCountAt : RudbReorderCountAt) == 0) return StatusNoMoreEntries;
  RudbCountUpdates(s, 1);
  const u32 p = user ? Locate(r, word, n, true, false) : Locate(r, word, n, false, true, CurrentLanguage(s));
  if (p == 0) return StatusNoMoreEntries;
  Free(r, p);
  return StatusOk;
}

}  // namespace

EngineStatus RudbDeleteWord(LinguisticState* s, const u16* word, u16 n) { return DeleteOne(s, word, n, true); }
EngineStatus RudbDeleteReorderWord(LinguisticState* s, const u16* word, u16 n) {
  return DeleteOne(s, word, n, false);
}

EngineStatus RudbWordCount(LinguisticState* s, u16* count) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (count == nullptr) return StatusBadParameter;
  if (s->rudb == nullptr) return StatusNoUserStore;
  *count = Ring(s).Header(RudbUserCountAt);
  return StatusOk;
}

EngineStatus RudbNextWord(LinguisticState* s, u16* word, u8* n, u8 forward) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (word == nullptr || n == nullptr) return StatusBadParameter;
  if (s->rudb == nullptr) return StatusNoUserStore;
  if (*n > EntryChars) return StatusOutOfRange;
  StoreRing r = Ring(s);
  if (r.Header(RudbUserCountAt) == 0) return StatusNoMoreEntries;
  const u32 given = s->rudbCursor != 0 ? *n : 0;
  // One walk in area order finds the cursor's record (only at a record
  // boundary) and its neighbours among the words this interface can hand out:
  // user words of at most 32 characters.
  const StoreNeighbours at = StoreFindNeighbours(
      r, given != 0 ? s->rudbCursor : 0,
      [&](u32 p) { return r.IsWord(p) && IsUser(r, p) && LengthOf(r, p) <= EntryChars; },
      [&](u32 p) { return TextEquals(r, p, word, given); });
  EngineStatus status = StatusOk;
  u32 found = 0;
  if (given != 0 && !at.matched) {
    // The cursor no longer stands on the caller's word: start again.
    status = StatusNotFound;
    found = at.first;
  } else if (forward != 0) {
    found = at.matched ? at.after : at.first;
  } else {
    found = at.matched ? at.before : at.last;
  }
  if (found == 0) return StatusNoMoreEntries;
  const u32 length = LengthOf(r, found);
  CopyText(r, found, word, length);
  *n = static_cast<u8>(length);
  s->rudbCursor = found;
  return status;
}

EngineStatus RudbAddCandidates(LinguisticState* s, u8 kind, u16 start, u16 L, u8 pass, u8 correction) {
  if (L == 0 || s->rudb == nullptr) return StatusOk;
  const u32 minimum = correction != 0 ? L - Allowance(L) : L;
  StoreRing r = Ring(s);
  EngineStatus status = StatusOk;
  r.WalkToEnd(RudbBucketOf(minimum), [&](u32 p, u32) {
    if (!r.IsWord(p)) return true;
    const bool user = IsUser(r, p);
    if ((user && kind == 2) || (!user && (kind == 1 || LanguageOf(r, p) != CurrentLanguage(s)))) return true;
    const u32 n = LengthOf(r, p);
    if (n == 0 || n > EntryChars) return true;  // longer than a list word
    SelectionEntry e{};
    e.wordLength = static_cast<u16>(n);
    CopyText(r, p, e.word, n);
    e.frequency = FrequencyOf(r, p);
    e.keyProbability = 1;
    e.sourceCode = 4;
    e.userWord = user ? 1 : 0;
    status = ListAddCandidate(s, &e, start, L, pass, correction);
    return status == StatusOk;
  });
  return status;
}

}  // namespace rt
