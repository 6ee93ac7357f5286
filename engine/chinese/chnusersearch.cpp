// The user phrases in the candidate lists and in the ranking of spellings: the
// search over the buckets the match path points to, the scoring of interpretations
// by the learned phrases that fit them, and adding a phrase with its spelling.
#include "chinese/chinese.h"
#include "chinese/chnchars.h"
#include "chinese/chncodes.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnspelling.h"
#include "chinese/chnuserdb.h"

namespace qwo {
namespace {

// Walks the phrase records of the user database and tests their codes against the match path held
// in the context. The record area is a ring split into buckets: a walk begins at a bucket's start,
// takes as many records as the bucket counts give and wraps at the area's end. The path
// (matchRanges, matchEnds, matchCount) must be built before a walk, and the next lookup replaces
// it. Searches list the fitting phrases or answer a question about them, while scoring sums their
// frequencies per spelling. Adding a phrase checks its spelling, then stores its phonetic and
// stroke codes.
constexpr u32 NoBound = 0x10000;
constexpr u16 NoCursor = 0xFFFF;

// Reads through memcpy, so the byte offset needs no alignment; the value is taken in the machine's
// own byte order.
u16 H16(const CudbHeader* h, u32 at) {
  u16 v;
  __builtin_memcpy(&v, reinterpret_cast<const u8*>(h) + at, 2);
  return v;
}
// Bucket starts lie from byte 16 and bucket counts from byte 104, two bytes each, which leaves
// room for 44 starts.
u16 Start(const CudbHeader* h, int i) { return H16(h, 16 + 2 * static_cast<u32>(i)); }
u16 Count(const CudbHeader* h, int i) { return H16(h, 104 + 2 * static_cast<u32>(i)); }
// The size word counts the header too. A result of 0 means no records, and callers must test for
// it before using the length as a modulus.
u32 AreaLength(const CudbHeader* h) {
  const u16 size = H16(h, 0);
  return size > CudbHeaderSize ? size - CudbHeaderSize : 0u;
}

// Both ends are included, and a first bucket above the last one gives 0. The wide loop variable
// cannot wrap even when the last bucket is 255.
u32 CountsOf(const CudbHeader* h, u8 from, u8 to) {
  u32 n = 0;
  for (u32 b = from; b <= to && b < CudbBuckets; ++b) n += Count(h, static_cast<int>(b));
  return n;
}

u8 ToneByte(ChineseContext* ctx, u16 index) { return ChnIndexByteB(ctx, index) & ChnToneBits; }

// Once all tone bits are collected no further record can add anything, so walks use this to stop
// early.
bool ToneMaskFull(u8 toneMode, const u8* toneMask) {
  return toneMode && toneMask != nullptr && (*toneMask & ChnToneBits) == ChnToneBits;
}

// Steps through the records of a walk, free runs skipped; false when none is left.
bool NextRecord(const CudbHeader* h, u32* pos, CudbRecord* r) {
  // On success the position stays on the record found, so the caller must step over it by its
  // size, modulo the area length, before the next call.
  const u32 length = AreaLength(h);
  if (length == 0) return false;
  // The bytes skipped are added up so that a ring holding nothing but free runs ends the loop
  // after one lap.
  for (u32 covered = 0; covered < length;) {
    *r = CudbRecord{};
    CudbRecordCodec(h, static_cast<u16>(*pos), r,
                    CudbDecodeKind | CudbDecodeSize | CudbDecodeFrequency | CudbDecodeCodes);
    // A size of 0 would never move the position on, so it ends the walk as if no record were left.
    if (r->size == 0) return false;
    if (r->kind != 0) return true;
    covered += r->size;
    *pos = (*pos + r->size) % length;
  }
  return false;
}

// The arguments of one CudbSearch call, shared by its walks. The pointers belong to the caller;
// results go out through exists, toneMask or list.
struct Search {
  ChineseContext* ctx;
  u8 allowLonger;
  const u16* prefix;
  u8 prefixLength;
  u8* exists;
  u8 kind;
  u8 toneMode;
  u8* toneMask;
  const u8* toneFilter;
  u8 exact;
  CandidateList* list;
  bool done;  // an answer for `exists`, or every tone collected
};

// Reads the first n codes of the record without a length test, so the caller must first make sure
// that the record has that many.
bool PrefixMatches(const CudbRecord& r, const u16* prefix, u8 n) {
  for (u8 i = 0; i < n; ++i)
    if (r.codes[i] != prefix[i]) return false;
  return true;
}

// One walk over `remaining` records from `pos`; both are updated when it ends.
void SearchRun(Search& q, u32* pos, u32* remaining, u32 bound) {
  ChineseContext* ctx = q.ctx;
  const CudbHeader* h = ctx->userDb;
  const u32 length = AreaLength(h);
  if (ToneMaskFull(q.toneMode, q.toneMask)) return;
  // The number of codes that must follow the prefix: one for each segment of the match path, or
  // none when the prefix itself is the whole phrase sought.
  const u8 extra = q.exact ? 0 : ctx->matchCount;
  u32 p = *pos, left = *remaining;
  while (left > 0) {
    CudbRecord r;
    if (!NextRecord(h, &p, &r)) {
      left = 0;
      break;
    }
    --left;
    // The place of this record is kept before stepping over it, because a stop at the bound has to
    // hand the same record to the next walk.
    const u32 here = p;
    p = (p + r.size) % length;
    const u8 n = r.count;
    const bool learned = r.kind == 1 || r.kind == 2;
    // A yes or no question is not answered by records of kind 1 or 2; these count only when
    // listing or collecting tones.
    if (q.exists != nullptr && learned) continue;
    // With a prefix of 1 code and a path of 2 segments a record needs at least 3 codes, and
    // exactly 3 unless longer phrases are allowed.
    if (n < q.prefixLength + extra) continue;
    // A record that is the prefix and nothing more has no code left to list, so it serves only an
    // existence question asked without a tone filter.
    if (n == q.prefixLength && (q.exists == nullptr || q.toneFilter != nullptr)) continue;
    if (n != q.prefixLength && (q.exact || (!q.allowLonger && n > q.prefixLength + extra))) continue;
    if (!PrefixMatches(r, q.prefix, q.prefixLength)) continue;
    if (q.exact) {
      if (q.exists != nullptr) *q.exists = 1;
      q.done = true;
      return;
    }
    // Stopping here relies on records standing in ascending code order within the walk. NoBound is
    // one above the largest 16-bit code, so a walk given it is never cut short.
    if (extra > 0 && r.codes[q.prefixLength] >= bound) {
      // Left for the walk of the next range.
      *pos = here;
      *remaining = left + 1;
      return;
    }
    const u8 m = MatchPathTest(ctx, r.codes + q.prefixLength, q.toneFilter, q.toneMask, q.toneMode,
                               static_cast<u8>(n - q.prefixLength), q.kind == CandCodesStrokeIndexes);
    // A result of 1 covers both a secondary fit and a phrase longer than the path; neither is
    // wanted unless longer phrases are allowed.
    if (m == 0 || (m == 1 && !q.allowLonger)) continue;
    if (q.exists != nullptr && q.toneFilter != nullptr) {
      *q.exists = 1;
      q.done = true;
      return;
    }
    // In tone mode MatchPathTest has already added the character's tone to the mask, so nothing is
    // listed and the walk goes on until the mask is full.
    if (q.toneMode) {
      if (ToneMaskFull(q.toneMode, q.toneMask)) {
        q.done = true;
        return;
      }
      continue;
    }
    // Stroke codes are turned back into a character index through the phrase list; a record whose
    // first code yields none, or one at or past charIndexLimit, is passed over.
    if (q.kind == CandCodesStrokeIndexes && !ChnIsContinuation(ctx)) {
      u16 index = 0;
      if (ChnReadPhraseList(ctx, &index, r.codes[0], 1, 1) == 0 || index >= ctx->charIndexLimit) continue;
    }
    if (q.exists != nullptr) {
      *q.exists = 1;
      q.done = true;
      return;
    }
    // A one-character phrase found without a prefix is handed on like a prefixed one when flag 3
    // is set and the character has a weight.
    const bool single = n == 1 && q.prefixLength == 0 && (ctx->flagByte & ChnFlag3) &&
                        SyllCharWeight(ctx, q.kind, r.codes[0]) != 0;
    CandListAdd(ctx, q.list, r.codes + q.prefixLength, static_cast<u8>(n - q.prefixLength),
                static_cast<CandCodeKind>(q.kind), r.frequency, m == 2, q.prefixLength != 0 || single, 1);
  }
  *pos = p;
  *remaining = left;
}

// Whether the ceiling of the list keeps every candidate of this search out.
bool CeilingPrunes(const CandidateList* list, bool prefix) {
  // Starts at a distance that never prunes, which is what a stale or empty list keeps.
  u16 d = 0xFFFF;
  if (!list->stale && list->count != 0) {
    const u8 size = list->pageSize != 0 && list->pageSize <= CandPageSlots ? list->pageSize : CandDefaultPageSize;
    // The flags of the page's last slot count only when the uncommitted entries end exactly on a
    // full page; otherwise the ceiling is compared with 0.
    const u16 last = list->count != list->committed && list->count % size == 0 ? list->pageFlags[size - 1] : 0;
    // Only the top four bits are compared, and the result wraps: ceiling 0x5000 against 0x4000
    // gives 0x1000 and may prune, while 0x4000 against 0x5000 gives 0xF000 and does not.
    d = static_cast<u16>((list->ceiling & 0xF000) - (last & 0xF000));
  }
  if (d >= 0x2000 || (list->ceiling & 0x2000)) return false;
  // Bit 0x4000 of the ceiling tells which kind of search is kept out: clear, those with a prefix;
  // set, those without one.
  return prefix ? (list->ceiling & 0x4000) == 0 : (list->ceiling & 0x4000) != 0;
}

// --- Scoring the spellings --------------------------------------------------------------------------

void AddPhraseSpelling(ChineseContext* ctx, const u16* codes, u8 count, u16 frequency, bool prefixUsed) {
  // Builds the spelling from the phrase's codes and keeps it only if it fits what was typed, so a
  // phrase can offer a spelling that the list did not have yet.
  SpellingEntry s{};
  PhraseSpelling(ctx, codes, count, &s);
  if (s.length == 0) return;
  u8 tones[ChnMaxSegments] = {};
  const u8 fit = PinyinMatch(ctx, &s, ctx->inputCodes, ctx->inputCodeCount, tones);
  if (fit == 0) return;
  // A typed tone must be among the tones of the character at that place; a 0 means that no tone
  // was asked for there.
  for (u8 i = 0; i < count && i < ChnMaxSegments; ++i)
    if (tones[i] != 0 && (ToneByte(ctx, codes[i]) & tones[i]) == 0) return;
  s.kind = SpellKindPrimary;
  s.type = ctx->inputMode == ChnModeBopomofo ? SpellTypeBopomofo : SpellTypePinyin;
  SpellInsertMarks(ctx, &s);
  SpellListInsert(&ctx->spellingList, &s, SpellKindPrimary, frequency, 0, fit == 2, prefixUsed, 1, 0, 1);
}

}  // namespace

// Returns 0 for no fit, 2 when the codes fill the path exactly through primary ranges, and 1 when
// a secondary range was used or codes are left over.
u8 MatchPathTest(ChineseContext* ctx, const u16* codes, const u8* toneFilter, u8* toneMask, u8 collect, u8 available,
                 u8 triplesEverywhere) {
  const u8 segments = ctx->matchCount <= ChnMaxSegments ? ctx->matchCount : ChnMaxSegments;
  if (available < segments) return 0;
  bool secondary = false;
  for (u8 i = 0; i < segments; ++i) {
    const u16 c = codes[i];
    const bool last = i + 1 == segments;
    // Ranges are {start, end} pairs, but {start, middle, end} triples in the last segment, or in
    // all segments for strokes. Reading with the wrong stride would mix up starts and ends.
    const u8 stride = triplesEverywhere || last ? 3 : 2;
    const u32 from = i == 0 ? 0 : ctx->matchEnds[i - 1];
    const u32 to = ctx->matchEnds[i] <= ChnMatchWords ? ctx->matchEnds[i] : ChnMatchWords;
    bool fitted = false;
    for (u32 w = from; w + stride <= to; w += stride) {
      const u16 start = ctx->matchRanges[w], end = ctx->matchRanges[w + stride - 1];
      if (c < start || c >= end) continue;
      fitted = true;
      // With the triple {100, 120, 150}, code 110 is a primary fit, 130 a secondary one and 150 no
      // fit, since the end is excluded. A secondary fit is not tested for its tone.
      if (stride == 3 && c >= ctx->matchRanges[w + 1]) {
        secondary = true;
      } else if (collect && last) {
        // Only the last segment gives tones, and it is reached only after the earlier ones have
        // fitted, so a rejected phrase leaves the mask unchanged.
        if (toneMask != nullptr) *toneMask = static_cast<u8>(*toneMask | ToneByte(ctx, c));
      } else if (toneFilter != nullptr && toneFilter[i] != 0 && (ChnIndexByteB(ctx, c) & toneFilter[i]) == 0) {
        return 0;
      }
      break;
    }
    // Each segment needs a range that holds its code; the first such range decides and later ones
    // are not tried.
    if (!fitted) return 0;
  }
  return secondary || available > segments ? 1 : 2;
}

// Runs in one of three ways: one bucket for a prefix, a resumable walk for strokes, or one walk
// per range of the first segment for phonetic codes.
void CudbSearch(ChineseContext* ctx, u8 allowLonger, const u16* prefix, u8 prefixLength, u8* exists, u8 kind,
                u8 toneMode, u8* toneMask, const u8* toneFilter, u8 exact, CandidateList* list) {
  if (exists != nullptr) *exists = 0;
  const CudbHeader* h = ctx->userDb;
  if (h == nullptr || ToneMaskFull(toneMode, toneMask)) return;
  if (prefix == nullptr) prefixLength = 0;
  if (prefixLength > CudbMaxCodes || (list == nullptr && exists == nullptr && !toneMode)) return;
  // Collecting tones or asking for one phrase must not depend on what the list shows.
  if (exists == nullptr && !toneMode && !exact && list != nullptr && CeilingPrunes(list, prefixLength != 0)) return;
  Search q{ctx, allowLonger, prefix, prefixLength, exists, kind, toneMode, toneMask, toneFilter, exact, list, false};
  const u8 scheme = kind == CandCodesStrokeIndexes ? CudbSchemeStroke
                    : CudbIsBopomofoDb(ctx)        ? CudbSchemeBopomofo
                                                   : CudbSchemePinyin;
  if (prefixLength != 0) {
    // Records sharing a prefix also share its first code, so that code's bucket is enough and no
    // bound is needed.
    const u8 b = CudbBucketOf(ctx, scheme, prefix[0]);
    u32 pos = Start(h, b), left = Count(h, b);
    SearchRun(q, &pos, &left, NoBound);
    return;
  }
  if (ctx->matchCount == 0) return;
  if (kind == CandCodesStrokeIndexes) {
    // A stroke path gives its first position as a single triple, of which only the outer limits
    // matter for the walk.
    const u16 lo = ctx->matchRanges[0], hi = ctx->matchRanges[2];
    const u8 last = CudbBucketOf(ctx, scheme, hi);
    const u8 cached = ctx->userStrokeCursorKey == NoCursor ? CudbBuckets
                                                           : CudbBucketOf(ctx, scheme, ctx->userStrokeCursorKey);
    u32 pos, left;
    // The cursor serves only a range starting at or after its key. An unset cursor holds 0xFFFF,
    // which lies above any smaller start and so forces a fresh walk.
    if (lo < ctx->userStrokeCursorKey || (ctx->userStrokeCursorCount == 0 && cached != last) ||
        ctx->userStrokeCursorPos >= AreaLength(h)) {
      const u8 first = CudbBucketOf(ctx, scheme, lo);
      pos = Start(h, first);
      left = CountsOf(h, first, last);
    } else {
      pos = ctx->userStrokeCursorPos;
      // The saved count reaches to the end of the cursor's bucket, so only later buckets are
      // added: 3 records left there and 5 in the next bucket make 8.
      left = ctx->userStrokeCursorCount + (cached < last ? CountsOf(h, static_cast<u8>(cached + 1), last) : 0u);
    }
    SearchRun(q, &pos, &left, hi);
    // The upper limit becomes the key because the walk stops at the first record at or beyond it,
    // just where an adjoining higher range has to begin.
    ctx->userStrokeCursorKey = hi;
    ctx->userStrokeCursorPos = static_cast<u16>(pos);
    ctx->userStrokeCursorCount = static_cast<u16>(left);
    return;
  }
  // A path of one segment has its last segment first, hence triples; this must agree with the
  // stride in MatchPathTest.
  const u8 stride = ctx->matchCount == 1 ? 3 : 2;
  // An end beyond the range array turns into no ranges at all rather than a read outside it.
  const u8 words = ctx->matchEnds[0] <= ChnMatchWords ? ctx->matchEnds[0] : 0;
  int restartBucket = -1, highBucket = -1;
  u32 pos = 0, left = 0, bound = 0;
  for (u32 w = 0; w + stride <= words && !q.done; w += stride) {
    const u16 lo = ctx->matchRanges[w], e = ctx->matchRanges[w + stride - 1];
    if (e <= lo) continue;
    // The end is excluded, so the last bucket is that of the code before it; the empty-range test
    // above keeps this from going below the start.
    const u8 bl = CudbBucketOf(ctx, scheme, lo), bh = CudbBucketOf(ctx, scheme, static_cast<u16>(e - 1));
    // A range below where the last walk stopped starts afresh: the walk already passed it.
    if (bl != restartBucket || lo < bound) {
      restartBucket = bl;
      highBucket = bh;
      pos = Start(h, bl);
      left = CountsOf(h, bl, bh);
    } else if (bh > highBucket) {
      // The walk continues from where it stopped, so only buckets not yet counted are added to the
      // records left.
      left += CountsOf(h, static_cast<u8>(highBucket + 1), bh);
      highBucket = bh;
    }
    bound = e;
    SearchRun(q, &pos, &left, e);
  }
}

// --- The scan cache and the scan order ----------------------------------------------------------------

namespace {

// The slot of a level that a walk over [lo, ...) ending at endMark (over `records`
// records from the first bucket's start) starts from, or takes over. Usable slots give
// the distance lo - key, below any empty (0x10000) or unusable one; of those the
// unusable slot nearest to lo is given up first. The earliest slot wins a tie.
CudbScanSlot* CudbScanSlotFor(CudbScanSlot* level, u16 lo, u16 endMark, u32 records, bool* usable) {
  CudbScanSlot* best = nullptr;
  u32 bestDistance = 0;
  for (int i = 0; i < CudbScanSlotsPerLevel; ++i) {
    const CudbScanSlot& s = level[i];
    u32 d;
    if (s.key == CudbScanEmpty) {
      d = 0x10000;
    } else if (s.key <= lo && s.endMark == endMark && s.count <= records) {
      // A smaller count than the walk's: the slot lies inside this walk, not before it.
      d = static_cast<u32>(lo - s.key);
    } else {
      // Neither difference is above zero, and the cast wraps it: a key equal to lo gives 0x10000,
      // one 1 away 0x1FFFF and one 100 away 0x1FF9C. The smallest value wins.
      d = 0x10000 + static_cast<u16>(s.key < lo ? s.key - lo : lo - s.key);
    }
    if (best == nullptr || d < bestDistance) {
      best = &level[i];
      bestDistance = d;
    }
  }
  *usable = bestDistance < 0x10000;
  return best;
}

// Gives null when the level is full; the caller then drops its mark, which costs a longer walk
// later but no result.
CudbScanSlot* CudbScanEmptySlot(CudbScanSlot* level) {
  for (int i = 0; i < CudbScanSlotsPerLevel; ++i)
    if (level[i].key == CudbScanEmpty) return &level[i];
  return nullptr;
}

}  // namespace

// Slots hold positions in the record area, so a cache has to be cleared before its first use and
// must not outlive a change to the records.
void CudbScanCacheClear(CudbScanCache* cache) {
  for (auto& level : cache->slots)
    for (CudbScanSlot& s : level) s = CudbScanSlot{CudbScanEmpty, 0, 0, 0};
}

// Returns the summed frequencies of the phrases that fit the path, first without context and then
// after each context prefix. Type 2 instead offers the phrases' own spellings and returns 0.
u32 CudbSpellingScan(ChineseContext* ctx, const u8* toneFilter, u8* fullFit, u8* prefixUsed, CudbScanCache* cache,
                     u8 type) {
  *fullFit = 0;
  *prefixUsed = 0;
  const CudbHeader* h = ctx->userDb;
  if (h == nullptr || ctx->matchCount == 0) return 0;
  const u32 length = AreaLength(h);
  if (length == 0) return 0;
  // Slots are laid down by the record filter of type 0, so other types walk without them.
  if (type != 0) cache = nullptr;
  const u8 scheme = CudbIsBopomofoDb(ctx) ? CudbSchemeBopomofo : CudbSchemePinyin;
  const u8 extra = type == 0 ? ctx->matchCount : 1;
  const u8 stride = ctx->matchCount == 1 ? 3 : 2;
  const u8 words = ctx->matchEnds[0] <= ChnMatchWords ? ctx->matchEnds[0] : 0;
  u32 sum = 0;
  for (u8 k = 0; k < CudbScanLevels; ++k) {
    const u16* prefix = nullptr;
    u8 prefixLength = 0;
    if (k > 0) {
      prefixLength = ContextGetPhrases(ctx, &prefix, k);
      // A context too short for this level ends the loop, as the levels after it ask for still
      // longer prefixes.
      if (prefixLength == 0) break;
    }
    for (u32 w = 0; w + stride <= words; w += stride) {
      const u16 lo = ctx->matchRanges[w], e = ctx->matchRanges[w + stride - 1];
      if (e <= lo) continue;
      const u8 first = CudbBucketOf(ctx, scheme, prefixLength ? prefix[0] : lo);
      const u8 last = prefixLength ? first : CudbBucketOf(ctx, scheme, static_cast<u16>(e - 1));
      u32 pos = Start(h, first);
      u32 left = CountsOf(h, first, last);
      // The start of the bucket after the last one marks where the walk ends. A slot's count is
      // valid only for walks with the same end, so this is stored with it.
      const u16 endMark = Start(h, (last + 1) % CudbBuckets);
      CudbScanSlot* slot = nullptr;
      bool placed = true;  // whether the slot's position is settled (once per slot)
      if (cache != nullptr) {
        bool usable = false;
        slot = CudbScanSlotFor(cache->slots[k], lo, endMark, left, &usable);
        if (usable) {
          pos = slot->position;
          left = slot->count;
        } else {
          *slot = CudbScanSlot{lo, static_cast<u16>(pos), endMark, static_cast<u16>(left)};
          placed = false;
        }
      }
      // The first record of this level at or beyond the range: where a range from e on starts.
      bool beyond = false;
      u32 beyondPos = 0, beyondLeft = 0;
      CudbRecord r;
      while (left > 0 && NextRecord(h, &pos, &r)) {
        // Position and count are taken before stepping on, so that a slot made from them includes
        // this record.
        const u32 here = pos, fromHere = left;
        --left;
        pos = (pos + r.size) % length;
        if (type == 0 && (r.kind == 3 || r.kind == 5)) continue;
        if (type == 2 && r.kind == 1) continue;
        if (r.count <= prefixLength || !PrefixMatches(r, prefix, prefixLength)) continue;
        const u16 c = r.codes[prefixLength];
        // A phrase too short for this path may fit a later, shorter one: the marks go
        // by its code alone, before the length test.
        if (!placed && c >= lo) {
          slot->position = static_cast<u16>(here);
          slot->count = static_cast<u16>(fromHere);
          placed = true;
        }
        if (!beyond && c >= e) {
          beyond = true;
          beyondPos = here;
          beyondLeft = fromHere;
        }
        if (r.count < prefixLength + extra) continue;
        const u16* rest = r.codes + prefixLength;
        const u8 available = static_cast<u8>(r.count - prefixLength);
        // Type 2 skips the path test because AddPhraseSpelling compares the whole spelling with
        // the typed codes itself.
        if (type == 2) {
          AddPhraseSpelling(ctx, rest, available, r.frequency, k > 0);
          continue;
        }
        // Later records have higher codes still. The test comes after the marks above, so the
        // record that ends the walk has already been noted for the next range.
        if (c > e - 1) break;
        const u8 m = MatchPathTest(ctx, rest, toneFilter, nullptr, 0, available, 0);
        if (m == 2) *fullFit = 1;
        if (m != 0) {
          // Levels only rise, so once a phrase has fitted after a context prefix the flag stays
          // set.
          sum += r.frequency;
          *prefixUsed = k > 0;
        }
      }
      if (cache == nullptr) continue;
      if (!placed) {
        // Nothing at or beyond lo: the walk's end serves every later range.
        slot->position = static_cast<u16>(pos);
        slot->count = static_cast<u16>(left);
      }
      // An end equal to the empty marker cannot be a key, since the slot would read as unused.
      if (beyond && e != CudbScanEmpty) {
        if (CudbScanSlot* free = CudbScanEmptySlot(cache->slots[k]))
          *free = CudbScanSlot{e, static_cast<u16>(beyondPos), endMark, static_cast<u16>(beyondLeft)};
      }
    }
  }
  return sum;
}

namespace {

// The keys of the syllables already looked up in one ordering: spellings share their
// syllables, and one lookup costs more than the walks the order saves.
struct ScanKeyMemo {
  // A small ring: when its slots are full, the oldest syllable is overwritten.
  static constexpr int Slots = 8, Codes = 8;
  struct Slot {
    u8 length;
    u8 type;
    u8 codes[Codes];
    u16 key;
  } slots[Slots]{};
  int used = 0, next = 0;

  // The pointer leads into the ring and holds only until the next Keep, so callers copy the key at
  // once.
  const u16* Find(const SpellingEntry& syllable) const {
    for (int i = 0; i < used; ++i) {
      const Slot& s = slots[i];
      if (s.length != syllable.length || s.type != syllable.type) continue;
      bool same = true;
      for (u8 j = 0; j < s.length && same; ++j) same = s.codes[j] == syllable.codes[j];
      if (same) return &s.key;
    }
    return nullptr;
  }
  void Keep(const SpellingEntry& syllable, u16 key) {
    // A syllable longer than a slot is not remembered and is simply looked up again.
    if (syllable.length > Codes) return;
    Slot& s = slots[next];
    s.length = syllable.length;
    s.type = syllable.type;
    for (u8 j = 0; j < s.length; ++j) s.codes[j] = syllable.codes[j];
    s.key = key;
    next = (next + 1) % Slots;
    if (used < Slots) ++used;
  }
};

// Work remains only while a group of two or more spellings has a member with syllables left; a
// spelling alone in its group needs no further comparison.
bool ScanOrderPending(const u8* begins, const u8* position, const u8* lengths, const u8* order, u8 count) {
  for (u8 a = 0; a < count;) {
    u8 b = static_cast<u8>(a + 1);
    while (b < count && !begins[b]) ++b;
    if (b - a >= 2)
      for (u8 i = a; i < b; ++i)
        if (position[order[i]] < lengths[order[i]]) return true;
    a = b;
  }
  return false;
}

}  // namespace

// Orders spellings syllable by syllable: each round sorts every group by the next syllable's first
// match range, then splits it where keys differ. Its lookups overwrite the match path, so callers
// must look up their spelling again afterwards.
u8 SpellListScanOrder(ChineseContext* ctx, u8* order) {
  const SpellingList* list = &ctx->spellingList;
  if (list->stale) return 0;
  const u8 count = list->count;
  u8 position[256], lengths[256], begins[256];
  u16 key[256];  // by place in the order
  for (u16 i = 0; i < count; ++i) {
    order[i] = static_cast<u8>(i);
    // position and lengths go by entry number, key and begins by place in the order; the sort
    // therefore swaps order and key but leaves the other two alone.
    position[i] = 0;
    const u8* p = SpellListEntryAt(list, static_cast<u8>(i));
    lengths[i] = p != nullptr ? p[0] : 0;
    begins[i] = i == 0;
  }
  const u8 savedCount = ctx->inputCodeCount;
  ScanKeyMemo memo;
  while (ScanOrderPending(begins, position, lengths, order, count)) {
    for (u8 a = 0; a < count;) {
      u8 b = static_cast<u8>(a + 1);
      while (b < count && !begins[b]) ++b;
      if (b - a < 2) {  // a group of its own stays where it is
        a = b;
        continue;
      }
      for (u8 i = a; i < b; ++i) {
        const u8 n = order[i];
        SpellingEntry e{};
        SpellListCopyEntry(list, &e, n);
        u8 from = position[n];
        if (from >= e.length) {
          key[i] = 0;  // used up: before the spellings that go on
          continue;
        }
        u8 to = static_cast<u8>(from + 1);
        while (to < e.length && !SpellCodeStartsSyllable(e.codes[to])) ++to;
        // The syllable alone, as if only its keys were typed.
        SpellingEntry syllable{};
        syllable.type = e.type;
        syllable.kind = e.kind;
        syllable.length = static_cast<u8>(to - from);
        for (u8 j = 0; j < syllable.length; ++j) syllable.codes[j] = e.codes[from + j];
        // Moved on before the memo is asked, so that each round makes progress whichever way the
        // key is found.
        position[n] = to;
        if (const u16* known = memo.Find(syllable)) {
          key[i] = *known;
          continue;
        }
        ctx->inputCodeCount = syllable.length;
        u8 tones[ChnMaxSegments];
        ChnPhraseLookup(ctx, &syllable, tones, syllable.length);
        // A syllable without characters after every one that has some.
        key[i] = ctx->matchCount != 0 && ctx->matchEnds[0] != 0 ? ctx->matchRanges[0] : 0xFFFF;
        memo.Keep(syllable, key[i]);
      }
      // Selection sort: the first smallest key of the rest into each place.
      for (u8 i = a; i + 1 < b; ++i) {
        u8 m = i;
        for (u8 j = static_cast<u8>(i + 1); j < b; ++j)
          if (key[j] < key[m]) m = j;
        if (m == i) continue;
        const u8 o = order[i];
        order[i] = order[m];
        order[m] = o;
        const u16 t = key[i];
        key[i] = key[m];
        key[m] = t;
      }
      // Keys 40, 40, 90 leave the first two together for the next round and set the third apart.
      // Equal keys reached after different numbers of codes are separated too.
      for (u8 i = static_cast<u8>(a + 1); i < b; ++i)
        begins[i] = key[i] != key[i - 1] || position[order[i]] != position[order[i - 1]];
      a = b;
    }
  }
  // The lookups above ran with the length of a single syllable, so the typed length has to be put
  // back.
  ctx->inputCodeCount = savedCount;
  return count;
}

// Follows an entry that moved up the list: after a move from 5 to 2, waiting numbers 2, 3 and 4
// become 3, 4 and 5. A move down changes nothing.
void SpellOrderAdjust(u8* order, u8 next, u8 count, u8 from, u8 to) {
  for (u16 j = next; j < count; ++j)
    if (order[j] >= to && order[j] < from) ++order[j];
}

void CudbScoreSpellings(ChineseContext* ctx) {
  if (ctx->userDb == nullptr) return;
  SpellingList* list = &ctx->spellingList;
  if (!list->stale && list->count > 0) {
    u8 order[256];
    // Spellings with neighbouring ranges are scanned one after another, so the cache slots left by
    // one can shorten the walks of the next.
    const u8 count = SpellListScanOrder(ctx, order);
    CudbScanCache cache;
    CudbScanCacheClear(&cache);
    for (u8 i = 0; i < count; ++i) {
      SpellingEntry e{};
      if (SpellListCopyEntry(list, &e, order[i]) != StatusOk) continue;
      u8 tones[ChnMaxSegments] = {};
      // Rebuilds the match path for this spelling, which the scan below reads from the context.
      ChnPhraseLookup(ctx, &e, tones, e.length);
      u8 fullFit = 0, prefixUsed = 0;
      const u32 s = CudbSpellingScan(ctx, tones, &fullFit, &prefixUsed, &cache, 0);
      if (s == 0) continue;
      if (SpellListInsert(list, &e, SpellKindPrimary, s, 0, fullFit, prefixUsed, 1, 0, 0) != 0) continue;
      const u8* moved = SpellListFind(list, &e);
      u8 now = 0;
      while (now < list->count && SpellListEntryAt(list, now) != moved) ++now;
      // Entry numbers still waiting in the order must follow the insertion, or later rounds would
      // score the wrong spellings.
      SpellOrderAdjust(order, static_cast<u8>(i + 1), count, order[i], now);
    }
  }
  const u8 saved = ctx->inputCodeCount;
  if (saved == 0) return;
  // The path is built from the first typed code alone to reach phrases by their first character.
  // The full count returns before the scan, since AddPhraseSpelling matches against all typed
  // codes.
  ctx->inputCodeCount = 1;
  InitialsMatchPath(ctx);
  ctx->inputCodeCount = saved;
  u8 fullFit = 0, prefixUsed = 0;
  CudbSpellingScan(ctx, nullptr, &fullFit, &prefixUsed, nullptr, 2);
}

// --- Adding a phrase with its spelling -----------------------------------------------------------------

namespace {

// A syllable starts with a capital letter, or in Bopomofo with a code 0x40 above its plain form;
// the ranges 0xC0 to 0xE4 and 0x80 to 0xA4 run in parallel.
bool IsInitial(u8 code, bool bopomofo) {
  return bopomofo ? code >= 0xC0 && code <= 0xE4 : code >= 'A' && code <= 'Z';
}
bool IsPlain(u8 code, bool bopomofo) { return bopomofo ? code >= 0x80 && code <= 0xA4 : code >= 'a' && code <= 'z'; }
bool IsMark(u8 code) { return code == SpellDelimiter || (code >= SpellToneFirst && code <= SpellToneLast); }

}  // namespace

// Accepts an empty spelling, or one with a syllable per character: N i H a o passes for a phrase
// of two.
EngineStatus UserPhraseValidate(ChineseContext* ctx, const ChnPhrase* phrase, const u8* codes, u8 n) {
  if (n == 0) return StatusOk;
  const bool bopomofo = ctx->inputMode == ChnModeBopomofo;
  const u8 maximum = bopomofo ? 3 : ChnMaxSyllableLetters;
  if (!IsInitial(codes[0], bopomofo)) return StatusOutOfRange;
  u8 syllables = 0, letters = 0;
  for (u8 i = 0; i < n; ++i) {
    const u8 c = codes[i];
    if (IsInitial(c, bopomofo)) {
      ++syllables;
      letters = 1;
    } else if (IsPlain(c, bopomofo)) {
      if (++letters > maximum) return StatusOutOfRange;
    } else if (!IsMark(c) || (i + 1 < n && !IsInitial(codes[i + 1], bopomofo))) {
      return StatusOutOfRange;
    }
  }
  return syllables == phrase->count ? StatusOk : StatusOutOfRange;
}

EngineStatus UserPhraseSplit(ChineseContext* ctx, const ChnPhrase* phrase, ChnPhrase* phoneticOut,
                             ChnPhrase* strokeOut, const u8* codes, u8 n) {
  const bool bopomofo = ctx->inputMode == ChnModeBopomofo;
  phoneticOut->count = phrase->count;
  strokeOut->count = 0;
  u8 next = 0;
  for (u8 i = 0; i < n && next < phrase->count;) {
    u8 j = static_cast<u8>(i + 1);
    while (j < n && !IsInitial(codes[j], bopomofo)) ++j;
    // Trailing marks are cut off before the lookup: N, i and a tone give a syllable of 3 codes, of
    // which 2 are passed on.
    u8 k = static_cast<u8>(j - i);
    while (k > 0 && IsMark(codes[i + k - 1])) --k;
    const u16 index = CharIndexBySpelling(ctx, phrase->chars[next], codes + i, k);
    if (index == ChnNoChar) return StatusOutOfRange;
    phoneticOut->chars[next++] = index;
    i = j;
  }
  // Characters not covered by a spelling, which is all of them when none was given, take their
  // index from the character alone.
  for (; next < phrase->count; ++next) {
    const u16 index = ChnCharIndex(ctx, phrase->chars[next], 0);
    if (index == ChnNoChar || index >= ctx->charIndexLimit) return StatusOutOfRange;
    phoneticOut->chars[next] = index;
  }
  if (ctx->tablePos[ChnTableStroke] == 0) return StatusOk;
  // A character without a stroke sequence keeps the phrase out of the stroke index only.
  for (u8 i = 0; i < phrase->count; ++i)
    if (ChnReadPhraseList(ctx, &strokeOut->chars[i], phoneticOut->chars[i], 1, 0) == 0) return StatusOk;
  // Set only after each character has its stroke code, so a count of 0 tells the caller to leave
  // the stroke index out.
  strokeOut->count = phrase->count;
  return StatusOk;
}

EngineStatus ChnAddUserPhrase(ChineseContext* ctx, const ChnPhrase* phrase, const u16* spelling, u8 n) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (ctx->userDb == nullptr) return StatusNoUserStore;
  if (phrase == nullptr || phrase->count == 0 || phrase->count > CudbMaxCodes) return StatusOutOfRange;
  if (spelling == nullptr && n != 0) return StatusOutOfRange;
  u8 codes[ChnSpellingMax];
  if (ChnInCodeSpace(ctx)) {
    if (n != 0) return StatusOutOfRange;
  } else {
    // The length is tested before the loop fills the fixed buffer.
    if (n > ChnSpellingMax) return StatusOutOfRange;
    for (u8 i = 0; i < n; ++i) codes[i] = UnitToSpellCode(ctx, spelling[i]);
    if (UserPhraseValidate(ctx, phrase, codes, n) != StatusOk) return StatusOutOfRange;
  }
  ChnPhrase phonetic{}, strokes{};
  // Both forms are complete before anything is stored, so a character that cannot be found leaves
  // the database untouched.
  if (UserPhraseSplit(ctx, phrase, &phonetic, &strokes, codes, n) != StatusOk) return StatusOutOfRange;
  if (ChnHasPinyinTable(ctx) || ChnHasBopomofoTable(ctx))
    CudbAddPhrase(ctx, &phonetic, ChnHasBopomofoTable(ctx) ? CudbSchemeBopomofo : CudbSchemePinyin, 0, CudbAdded);
  if (strokes.count != 0) CudbAddPhrase(ctx, &strokes, CudbSchemeStroke, 0, CudbAdded);
  return StatusOk;
}

// --- The user's characters in the Cangjie and Quick candidate set -------------------------------

void StrokeSetMergeUser(ChineseContext* ctx) {
  const CudbHeader* h = ctx->userDb;
  if (h == nullptr || AreaLength(h) == 0) return;
  StrokeCandidateSet* set = &ctx->spellingList.strokeSet;
  // Stroke records occupy the buckets after the phonetic ones, so the walk covers those up to the
  // last bucket.
  u32 pos = Start(h, CudbPhoneticBuckets);
  u32 left = CountsOf(h, CudbPhoneticBuckets, CudbBuckets - 1);
  CudbRecord r;
  while (left > 0 && NextRecord(h, &pos, &r)) {
    --left;
    pos = (pos + r.size) % AreaLength(h);
    if (r.count != 1) continue;
    u16 index = r.codes[0];
    ChnReadPhraseList(ctx, &index, r.codes[0], 1, 1);
    if (index >= ctx->charIndexLimit) continue;
    const int k = StrokeSetFind(set, r.codes[0]);
    // Half the frequency with the top bit set replaces the score: 100 becomes 0x8032, which ranks
    // above any score without that bit. Characters not already in the set are not added.
    if (k >= 0) set->entries[k].score = static_cast<u16>((r.frequency >> 1) | 0x8000);
  }
}

}  // namespace qwo
