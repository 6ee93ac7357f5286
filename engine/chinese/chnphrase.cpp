// Phrase lookup along the match path, the single-character table, key classes and
// the one-unit UTF-8 conversion.
//
// The phrase index: per character index c a 16-bit offset (in bytes, within a
// 64 KiB bank) of c's phrase list; bank k holds the lists of the characters up to
// groupStarts[k]. A list is a run of groups sorted by their second character:
//   short: 16-bit c2 (bit 15 clear), 8-bit weight of c1 c2;
//   long:  16-bit c2 | 0x8000, 8-bit d (bits 0-6 the group's size in bytes, bit 7:
//          the weight of c1 c2 follows), then longer phrases from their third
//          character: 16-bit characters, the last with bit 15, then an 8-bit weight.
#include "chinese/chnphonetic.h"

#include "chinese/chinese.h"
#include "chinese/chnpinyin.h"
#include "stores/userdata.h"

namespace qwo {
namespace {

// Searches the phrase index for what fits a prefix and the match path, and serves the
// single-character table, key classes and one-unit UTF-8. PhraseSearch takes first characters from
// the prefix or segment 0; PhraseListRange locates each one's list, WalkList reads it group by
// group, and PhraseCharMatch judges the positions after the first. A Query carries the request
// down and results up, as candidates, an exists flag or a tone mask, and its done flag stops all
// the loops. Index positions count 4-bit units, so they are halved wherever ChnDbReadAt takes
// bytes. The key-class and UTF-8 functions share no state with the search.
constexpr u8 StreamSlot = 1;
// Phrase offsets are 16 bits wide and start again in each bank, so a bank's number times this must
// be added to reach a list.
constexpr u32 BankNibbles = 0x20000;  // 64 KiB
constexpr u8 CodeListMax = 8;
constexpr u8 ShortGroupBytes = 3;

u8 ToneByte(ChineseContext* ctx, u16 index) { return ChnIndexByteB(ctx, index) & ChnToneBits; }

// What one search asks for.
struct Query {
  ChineseContext* ctx;
  u8 kind;
  u8 allowLonger;
  u8* exists;
  u8 toneMode;
  u8* toneMask;
  const u8* toneFilter;
  // The fixed leading characters, positions 0 to prefixLength - 1 of a phrase. Segment k of the
  // match path then stands at position prefixLength + k.
  const u16* prefix;
  u8 prefixLength;
  // Only a phrase of exactly prefixLength characters counts; it is reported through exists and
  // nothing is listed.
  u8 exact;
  CandidateList* list;
  bool done;  // a hit on `exists`, all tones collected, or the walk must stop
  // In code kind 0 the same for every first character of a search.
  u16 bound;  // PhraseCharBound at position 1
  // The ranges of position 1 when a second character past the prefix (code kind 0)
  // that none of them holds does not match: its group is passed over without
  // PhraseCharMatch, which would answer 0. Most groups of a search are such.
  const u16* secondWords;
  u32 secondCount;
  u8 secondStride;
};

// Once all five tone bits are set no further phrase can add to the mask, so the search may end.
bool AllTones(const Query& q) { return q.toneMode && q.toneMask != nullptr && (*q.toneMask & ChnToneBits) == ChnToneBits; }

// Indexed by match-path segment, not by phrase position; 0 means that any tone will do.
u8 FilterByte(const u8* toneFilter, u32 k) { return toneFilter != nullptr ? toneFilter[k] : 0; }

u8 SegmentStart(const ChineseContext* ctx, u32 k) { return k == 0 ? 0 : ctx->matchEnds[k - 1]; }

// Used for stroke searches, where ranges and phrase lists number characters differently. List 1
// turns a range or prefix value into the character indexes that own phrase lists; list 0 turns a
// character read from a list into the values that ranges and prefix are compared with.
u8 CodeList(ChineseContext* ctx, u16 x, u8 listB, u16* out) {
  const u8 n = ChnReadPhraseList(ctx, out, x, CodeListMax, listB);
  return n;
}

u8 AddSingleChars(ChineseContext* ctx, u8 kind, u8 allowLonger, SingleCharCacheEntry* cache, const u8* toneFilter,
                  u8* primaryFound, u8 add, CandidateList* list);

// The ranges of one segment as read: triples or pairs.
struct Segment {
  const u16* words;
  u32 count;  // words
  u8 stride;
};

// The caller must know which layout the segment has, as the words do not tell. An end that is out
// of order or past the array gives a count of 0, so loops over the segment do nothing.
Segment SegmentOf(const ChineseContext* ctx, u32 k, bool triples) {
  Segment s;
  const u8 from = SegmentStart(ctx, k);
  const u8 to = ctx->matchEnds[k];
  s.words = ctx->matchRanges + from;
  s.count = to > from && to <= ChnMatchWords ? to - from : 0;
  s.stride = triples ? 3 : 2;
  return s;
}

// The walk of one first character's list, [start, end) in 4-bit positions.
void WalkList(Query& q, u32 start, u32 end, u8 firstPrimary, u16 first) {
  ChineseContext* ctx = q.ctx;
  ChnDbReader* r = &ctx->dbReader;
  const u32 total = static_cast<u32>(q.prefixLength) + ctx->matchCount;
  u16 buffer[ChnPhraseMax];
  if (q.prefixLength == 0) buffer[0] = first;
  const u16 bound = q.kind == CandCodesCharIndexes ? q.bound : PhraseCharBound(ctx, 1, q.kind, q.prefix, q.prefixLength);
  // The buffer holds only what follows the prefix: with a prefix of 1, position 1 goes to
  // buffer[0]. Positions beyond a phrase record are dropped here, and close then refuses the
  // phrase by its length.
  auto store = [&](u32 position, u16 value) {
    if (position >= q.prefixLength && position - q.prefixLength < ChnPhraseMax) buffer[position - q.prefixLength] = value;
  };
  auto u16At = [&](u32 pos) { return ChnDbStreamU16At(r, pos); };
  auto byteAt = [&](u32 pos) { return ChnDbStreamByteAt(r, pos); };
  // Compares with the first and last word of each range, so for triples the secondary part counts
  // as inside. Only characters that could match neither way are passed over.
  auto outside = [&](u16 c) {
    if (q.secondWords == nullptr) return false;
    for (u32 w = 0; w + q.secondStride <= q.secondCount; w += q.secondStride)
      if (c >= q.secondWords[w] && c < q.secondWords[w + q.secondStride - 1]) return false;
    return true;
  };
  // Returns true when the rest of the group is to be skipped.
  auto close = [&](u32 i, u8 weight, u8 level) {
    if (q.exact) {
      if (i == q.prefixLength && level != 0 && q.exists != nullptr) {
        *q.exists = 1;
        q.done = true;
      }
      return false;
    }
    if (i < total || i <= q.prefixLength || level == 0) return false;
    if (q.exists != nullptr) {
      *q.exists = 1;
      q.done = true;
      return false;
    }
    if (q.toneMode) return false;
    // A continuation longer than a phrase record is read to its weight and dropped.
    if (i - q.prefixLength > ChnPhraseMax) return false;
    CandListAdd(ctx, q.list, buffer, static_cast<u8>(i - q.prefixLength), static_cast<CandCodeKind>(q.kind), weight,
                level == 2, q.prefixLength != 0, 0);
    return i == 2;
  };
  u32 pos = start;
  // The smallest group takes 3 bytes, 6 positions, so a shorter remainder cannot hold one.
  while (pos + 2 * ShortGroupBytes <= end && !q.done) {
    const u32 groupStart = pos;
    const u16 raw = u16At(pos);
    pos += 4;
    if (ChnDbReadFailed(r, StreamSlot)) return;
    u16 c2 = raw & 0x7FFF;
    // Groups are sorted by second character and the bound is inclusive, so no later group can
    // match either.
    if (c2 > bound) return;
    const bool isLong = (raw & 0x8000) != 0;
    u32 groupEnd;
    bool hasPair = true;
    if (isLong) {
      const u8 d = byteAt(pos);
      pos += 2;
      const u8 size = d & 0x7F;
      hasPair = (d & 0x80) != 0;
      // The size counts from the group's own start, including the character and this byte. For d =
      // 0x8A the pair's weight follows and the group ends 10 bytes, 20 positions, after
      // groupStart.
      groupEnd = groupStart + 2u * size;
      // A damaged group that does not move the walk on, or leaves the list, ends it.
      if (size < ShortGroupBytes || groupEnd > end) return;
    } else {
      groupEnd = groupStart + 2 * ShortGroupBytes;
    }
    // The second character.
    u8 level;
    // With a query of one position the second character is already a continuation, so any one is
    // accepted, but only when longer phrases are allowed.
    if (total == 1) {
      if (!q.allowLonger) return;
      level = 1;
      if (q.kind == CandCodesStrokeIndexes) {
        u16 a[CodeListMax];
        if (CodeList(ctx, c2, 0, a) != 0) c2 = a[0];
      }
    } else {
      if (outside(c2)) {
        pos = groupEnd;
        continue;
      }
      const u8 m = PhraseCharMatch(ctx, q.kind, q.prefix, q.prefixLength, q.toneFilter, q.toneMode, q.toneMask, 1, &c2);
      if (m == 3) {
        q.done = true;
        return;
      }
      // A secondary match is a syllable the input only begins, which is of use only when longer
      // results are allowed.
      if (m == 0 || (m == 1 && !q.allowLonger)) {
        pos = groupEnd;
        continue;
      }
      level = m;
    }
    // A first character from the secondary part of its range keeps the whole phrase secondary,
    // however well the rest matches.
    if (!firstPrimary && level > 1) level = 1;
    store(1, c2);
    const u8 groupLevel = level;
    bool skipRest = false;
    if (hasPair) {
      const u8 w = byteAt(pos);
      pos += 2;
      skipRest = close(2, w, level);
    }
    // Counts the characters of the current phrase read so far. The pair is shared by the whole
    // group, so it goes back to 2 after each longer phrase.
    u32 i = 2;
    while (!skipRest && !q.done && pos < groupEnd) {
      const u16 item = u16At(pos);
      pos += 4;
      if (ChnDbReadFailed(r, StreamSlot)) return;
      u16 x = item & 0x7FFF;
      const u32 at = i;
      // Phrases in this part of a group have at least three characters, so none can equal a prefix
      // of one or two. For a longer prefix, a character at or past its end makes the phrase too
      // long.
      if (q.exact) {
        if (q.prefixLength <= 2) return;
        if (at >= q.prefixLength) level = 0;
      }
      // A phrase at level 0 is still read to its end, because only bit 15 of its last character
      // shows where the next phrase begins.
      if (level != 0) {
        if (at >= total) {
          if (q.allowLonger) {
            level = 1;
            if (q.kind == CandCodesStrokeIndexes) {
              u16 a[CodeListMax];
              if (CodeList(ctx, x, 0, a) != 0) x = a[0];
            }
            store(at, x);
          } else {
            level = 0;
          }
        } else {
          // The position is passed as 8 bits, so it is held at 255 rather than wrapping round to
          // an early position.
          const u8 m = PhraseCharMatch(ctx, q.kind, q.prefix, q.prefixLength, q.toneFilter, q.toneMode, q.toneMask,
                                       static_cast<u8>(at < 255 ? at : 255), &x);
          if (m == 3) {
            q.done = true;
            return;
          }
          if (m == 0 || (m == 1 && !q.allowLonger)) {
            level = 0;
          } else {
            store(at, x);
            // The level is only ever lowered: a later primary match does not raise a phrase that
            // is already secondary.
            if (level == 2) level = m;
          }
        }
      }
      ++i;
      if (item & 0x8000) {
        const u8 w = byteAt(pos);
        pos += 2;
        close(i, w, level);
        i = 2;
        level = groupLevel;
      }
    }
    // Goes to the end given by the group's size, whether the group was read through or left early.
    pos = groupEnd;
  }
}

}  // namespace

// --- Phrase lists ------------------------------------------------------------------------------

void PhraseListRange(ChineseContext* ctx, u32* start, u32* end, u16 c) {
  *start = *end = 0;
  if (c >= ctx->extraCharStart || ctx->groupCount == 0) return;
  u8 bank = 0;
  while (bank < ctx->groupCount && ctx->groupStarts[bank] < c) ++bank;
  // The last character of a bank ends its list in the next one; the last entry
  // (specialCharStart) has no bank after it.
  const u8 endBank = bank + 1 < ctx->groupCount && ctx->groupStarts[bank] == c ? bank + 1 : bank;
  ChnDbReader* r = &ctx->dbReader;
  const u32 table = ctx->phraseOffsetPos[0] / 2;
  const u32 from = ChnDbReadAt(r, 2, table + 2u * c, 1);
  const u32 to = ChnDbReadAt(r, 2, table + 2u * c + 2, 1);
  // Example: with groupStarts[0] = 500 and c = 500, offsets 0xFFF0 and 0x0010 give a start of
  // 0x1FFE0 and, with endBank 1, an end of 0x20020 past the base: 64 positions, 32 bytes. Without
  // endBank the end would fall before the start and the list would seem empty.
  const u32 s = ctx->phraseOffsetPos[1] + 2 * from + bank * BankNibbles;
  const u32 e = ctx->phraseOffsetPos[1] + 2 * to + endBank * BankNibbles;
  if (e <= s) return;
  *start = s;
  *end = e;
}

// The largest character index that can stand at position p, inclusive. WalkList stops at the first
// group above it, so it may be too high but must not be too low.
u16 PhraseCharBound(ChineseContext* ctx, u8 p, u8 kind, const u16* prefix, u8 prefixLength) {
  if (p < prefixLength) {
    if (kind != CandCodesStrokeIndexes) return prefix[p];
    u16 b[CodeListMax];
    const u8 n = CodeList(ctx, prefix[p], 1, b);
    u16 best = 0;
    for (u8 i = 0; i < n; ++i)
      if (b[i] > best) best = b[i];
    return best;
  }
  const u32 k = p - prefixLength;
  // Stroke ranges are not in character-index order, and past the path nothing restricts the
  // position, so the bound is the last index below the special characters.
  if (kind == CandCodesStrokeIndexes || k >= ctx->matchCount) return static_cast<u16>(ctx->specialCharStart - 1);
  const Segment s = SegmentOf(ctx, k, false);
  u16 best = 0;
  // Taking the maximum over all words serves pairs and triples alike, since no start exceeds its
  // end. Pairs {10, 14} and {30, 35} give 35, and so a bound of 34.
  for (u32 w = 1; w < s.count; ++w)
    if (s.words[w] > best) best = s.words[w];
  return best > 0 ? static_cast<u16>(best - 1) : 0;
}

// Returns 0 for no match, 1 for a secondary and 2 for a primary one, and 3 when this character
// completed the tone mask. In stroke searches *c is replaced by the value that matched, which is
// what the caller stores.
u8 PhraseCharMatch(ChineseContext* ctx, u8 kind, const u16* prefix, u8 prefixLength, const u8* toneFilter,
                   u8 toneMode, u8* toneMask, u8 p, u16* c) {
  u16 values[CodeListMax];
  u8 n = 1;
  values[0] = *c;
  if (kind == CandCodesStrokeIndexes) n = CodeList(ctx, *c, 0, values);
  if (p < prefixLength) {
    for (u8 i = 0; i < n; ++i) {
      if (values[i] == prefix[p]) {
        *c = values[i];
        return 2;
      }
    }
    return 0;
  }
  const u32 k = p - prefixLength;
  if (k >= ctx->matchCount || k >= ChnMaxSegments) return 0;
  const bool lastSegment = k + 1 == ctx->matchCount;
  const Segment s = SegmentOf(ctx, k, lastSegment || kind == CandCodesStrokeIndexes);
  for (u32 w = 0; w + s.stride <= s.count; w += s.stride) {
    const u16 lo = s.words[0 + w];
    const u16 hi = s.words[w + s.stride - 1];
    const u16 mid = s.stride == 3 ? s.words[w + 1] : hi;
    for (u8 i = 0; i < n; ++i) {
      const u16 v = values[i];
      if (v < lo || v >= hi) continue;
      *c = v;
      // Secondary matches leave before the tone filter and the tone mask, so neither takes account
      // of them.
      if (v >= mid) return 1;
      const u8 filter = FilterByte(toneFilter, k);
      if (filter != 0 && (ToneByte(ctx, v) & filter) == 0) return 0;
      if (toneMode && lastSegment && toneMask != nullptr) {
        *toneMask = static_cast<u8>(*toneMask | ToneByte(ctx, v));
        if ((*toneMask & ChnToneBits) == ChnToneBits) return 3;
      }
      return 2;
    }
  }
  return 0;
}

// One search with three outcomes: exists asks whether there is a phrase, toneMode collects the
// tones the last segment can have, and otherwise matches go to list, which must then be given. An
// exact search reports through exists alone.
EngineStatus PhraseSearch(ChineseContext* ctx, u8 kind, u8 allowLonger, u8* exists, u8 toneMode, u8* toneMask,
                          const u8* toneFilter, const u16* prefix, u8 prefixLength, u8 exact,
                          SingleCharCacheEntry* cache, CandidateList* list, PhraseScan* scan) {
  Query q{ctx,  kind, allowLonger, exists, toneMode, toneMask, toneFilter, prefix, prefixLength, exact,
          list, false, 0,          nullptr, 0,        2};
  if (prefix == nullptr) q.prefixLength = prefixLength = 0;

  if (AllTones(q)) return StatusOk;
  if (exists != nullptr) *exists = 0;
  if (exists == nullptr && !toneMode && !exact) {
    // The gap between the top four bits of the list's ceiling and those of the last entry of a
    // full page. It stays at 0xFFFF for a stale or empty list, so that no search is skipped. With
    // a ceiling of 0x6000 and a last entry of 0x5000 the gap is 0x1000, and the search ends at the
    // next test.
    u16 d = 0xFFFF;
    if (!list->stale && list->count != 0) {
      u16 last = 0;
      const u8 size = list->pageSize != 0 ? list->pageSize : CandDefaultPageSize;
      if (list->count > list->committed && list->count % size == 0 && size <= CandPageSlots)
        last = list->pageFlags[size - 1];
      d = static_cast<u16>((list->ceiling & 0xF000) - (last & 0xF000));
    }
    const u16 ceiling = list->ceiling;
    if (d < 0x2000 && (ceiling & 0x2000)) return StatusOk;
    if (prefixLength != 0) {
      if (!(d >= 0x4000 || (ceiling & 0x4000))) return StatusOk;
    } else if ((ceiling & 0x4000) && d < 0x4000) {
      return StatusOk;
    }
  }
  // The ranges of the first position.
  u16 single[3];
  Segment first;
  if (prefixLength != 0) {
    // The prefix's first character is dressed up as the triple {p, p + 1, p + 1}, so the loop
    // below visits it alone and as primary.
    single[0] = prefix[0];
    single[1] = single[2] = static_cast<u16>(prefix[0] + 1);
    first = {single, 3, 3};
  } else if (kind == CandCodesStrokeIndexes) {
    first = SegmentOf(ctx, 0, true);
    if (first.count > 3) first.count = 3;
  } else {
    // With a single segment the first is also the last and so holds triples; with more it holds
    // pairs.
    first = SegmentOf(ctx, 0, ctx->matchCount < 2);
  }
  if (ctx->matchCount == 0 && prefixLength == 0) return StatusOk;
  if (exists == nullptr && !toneMode && prefixLength == 0 && (ctx->flagByte & ChnFlag3) && ctx->inputCodeCount != 0) {
    u8 primary = 0;
    AddSingleChars(ctx, kind, allowLonger, cache, toneFilter, &primary, 1, list);
  }
  const bool needPhrases = prefixLength != 0 || ctx->matchCount >= 2;
  if (kind == CandCodesCharIndexes) {
    // Code kind 0 reads nothing for these: they are the same for every list walked.
    q.bound = PhraseCharBound(ctx, 1, kind, prefix, q.prefixLength);
    // Only when position 1 falls on the path, segment 1 without a prefix or segment 0 after a
    // prefix of one. A longer prefix fixes that position itself, and secondWords stays null.
    if (q.prefixLength <= 1 && q.prefixLength + ctx->matchCount > 1) {
      const u32 k = 1u - q.prefixLength;
      const Segment second = SegmentOf(ctx, k, k + 1 == ctx->matchCount);
      q.secondWords = second.words;
      q.secondCount = second.count;
      q.secondStride = second.stride;
    }
  }
  const u8 filter0 = FilterByte(toneFilter, 0);
  if (scan != nullptr && exists == nullptr) scan = nullptr;
  for (u32 w = scan != nullptr ? scan->range : 0; w + first.stride <= first.count && !q.done; w += first.stride) {
    const u16 lo = first.words[w];
    const u16 second = first.words[w + 1];
    const u16 hi = first.words[w + first.stride - 1];
    // Narrow walks leave out the secondary part. For {10, 12, 20} they visit 10 and 11, others 10
    // to 19 with 12 onwards secondary. For pairs the second word is the end, so nothing is lost.
    const bool narrow = toneMode || !allowLonger || filter0 != 0 || (kind != CandCodesStrokeIndexes && ctx->matchCount >= 2);
    const u16 mid = first.stride == 3 ? second : hi;
    const u32 to = narrow ? second : hi;
    u32 from = lo;
    // The saved character applies only to the range it was found in; later ranges start from their
    // beginning.
    if (scan != nullptr && w == scan->range && scan->first > from) from = scan->first;
    for (u32 v = from; v < to && !q.done; ++v) {
      const bool primary = narrow || v < mid;
      u16 chars[CodeListMax];
      u8 n = 1;
      chars[0] = static_cast<u16>(v);
      if (kind == CandCodesStrokeIndexes) n = CodeList(ctx, static_cast<u16>(v), 1, chars);
      for (u8 i = 0; i < n && !q.done; ++i) {
        const u16 c = chars[i];
        if (kind != CandCodesStrokeIndexes && prefixLength == 0 && filter0 != 0 && (ToneByte(ctx, c) & filter0) == 0)
          continue;
        // Characters from charIndexLimit on are admitted only for a continuation with at least two
        // input codes.
        if (kind == CandCodesStrokeIndexes && c >= ctx->charIndexLimit &&
            !(ChnIsContinuation(ctx) && ctx->inputCodeCount >= 2))
          continue;
        if (needPhrases) {
          u32 s = 0, e = 0;
          PhraseListRange(ctx, &s, &e, c);
          if (s != e) WalkList(q, s, e, primary, static_cast<u16>(v));
          if (scan != nullptr && *exists) *scan = {w, v};
          continue;
        }
        const u8 freq = ChnIndexByte(ctx, c);
        if (toneMode && toneMask != nullptr) {
          *toneMask = static_cast<u8>(*toneMask | ToneByte(ctx, c));
        } else if (exists != nullptr) {
          *exists = 1;
          q.done = true;
          if (scan != nullptr) *scan = {w, v};
        } else {
          const u16 code = static_cast<u16>(v);
          CandListAdd(ctx, list, &code, 1, static_cast<CandCodeKind>(kind), freq, v < mid, 0, 0);
        }
        break;  // the first character of v's list stands for v
      }
      if (AllTones(q)) q.done = true;
    }
  }
  return StatusOk;
}

// --- The single-character table ------------------------------------------------------------------

u16 SingleCharTablePos(ChineseContext* ctx, u8 kind, u32* indexPos, u32* weightPos) {
  const u32 t = ctx->tablePos[ChnTableSingleChars];
  *indexPos = *weightPos = 0;
  if (t == 0) return 0;
  const u16 n = ChnDbReadAt(&ctx->dbReader, 2, t / 2, 1);
  u32 at = t + 4;
  if (kind == CandCodesStrokeIndexes && (ChnHasPinyinTable(ctx) || ChnHasBopomofoTable(ctx))) at += 6u * n;
  *indexPos = at;
  *weightPos = at + 4u * n;
  return n;
}

// Entry 0 is the resume point; the others sample the table at even steps so that a scan can start
// near its range. With 6 entries and n = 103 they stand at 0, 20, 40, 60 and 80. The first sample
// has character 0, so every lookup finds a start.
void SingleCharCacheBuild(ChineseContext* ctx, SingleCharCacheEntry* cache, u8 entries, u8 kind) {
  u32 ip = 0, wp = 0;
  const u16 n = SingleCharTablePos(ctx, kind, &ip, &wp);
  cache[0] = {0, 0};
  if (entries < 2) return;
  const u16 step = static_cast<u16>(n / (entries - 1));
  for (u8 k = 1; k < entries; ++k) {
    const u16 at = static_cast<u16>(step * (k - 1));
    const u16 c = k == 1 || at >= n ? 0 : ChnDbReadAt(&ctx->dbReader, 2, ip / 2 + 2u * at, 1);
    cache[k] = {at, c};
  }
}

u8 SingleCharCacheFind(SingleCharCacheEntry* cache, u8 entries, u16 x) {
  if (entries < 2) return 0;
  u8 p = 1;
  while (p + 1 < entries && cache[p + 1].charIndex <= x) ++p;
  // The resume point is kept if it lies between the best sample and x. Below the sample it would
  // only lengthen the scan; above x it could skip entries that belong to the range.
  if (cache[0].charIndex < cache[p].charIndex || cache[0].charIndex > x) {
    cache[0] = cache[p];
    return p;
  }
  return 0;
}

namespace {

// Returns the highest weight among the accepted characters; with add 0 it only measures. The scan
// relies on the table being in ascending order of character index.
u8 AddSingleChars(ChineseContext* ctx, u8 kind, u8 allowLonger, SingleCharCacheEntry* cache, const u8* toneFilter,
                  u8* primaryFound, u8 add, CandidateList* list) {
  *primaryFound = 0;
  if (ctx->matchCount > 1) return 0;
  u32 ip = 0, wp = 0;
  const u16 n = SingleCharTablePos(ctx, kind, &ip, &wp);
  if (n == 0) return 0;
  ChnDbReader* r = &ctx->dbReader;
  const u8 filter0 = FilterByte(toneFilter, 0);
  u8 best = 0;
  const Segment seg = SegmentOf(ctx, 0, true);
  for (u32 w = 0; w + 3 <= seg.count; w += 3) {
    const u16 lo = seg.words[w], mid = seg.words[w + 1], hi = seg.words[w + 2];
    u16 i = cache != nullptr ? cache[SingleCharCacheFind(cache, SingleCharCacheEntries, lo)].tableIndex : 0;
    for (; i < n; ++i) {
      const u16 x = ChnDbReadAt(r, 2, ip / 2 + 2u * i, 1);
      if (ChnDbReadFailed(r, 0)) return best;
      if (x < lo) continue;
      if (x >= hi) {
        // All entries before i are below hi, so a later range starting at hi or above can begin
        // here without missing any.
        if (cache != nullptr) cache[0] = {i, hi};
        break;
      }
      const bool primary = x < mid;
      if (primary) {
        if (filter0 != 0 && (ToneByte(ctx, x) & filter0) == 0) continue;
        *primaryFound = 1;
      } else if (!allowLonger) {
        continue;
      }
      const u8 weight = static_cast<u8>(ChnDbReadAt(r, 1, wp / 2 + i, 1));
      if (weight > best) best = weight;
      if (add) CandListAdd(ctx, list, &x, 1, static_cast<CandCodeKind>(kind), 0x0F00 | weight, primary, 1, 0);
    }
  }
  return best;
}

}  // namespace

u8 SyllAddSingleChars(ChineseContext* ctx, u8 kind, u8 allowLonger, SingleCharCacheEntry* cache, const u8* toneFilter,
                      u8* primaryFound, u8 add) {
  return AddSingleChars(ctx, kind, allowLonger, cache, toneFilter, primaryFound, add, &ctx->candidateList);
}

void SyllAddAllChars(ChineseContext* ctx, u8 kind) {
  u32 ip = 0, wp = 0;
  const u16 n = SingleCharTablePos(ctx, kind, &ip, &wp);
  ChnDbReader* r = &ctx->dbReader;
  for (u16 i = 0; i < n; ++i) {
    const u16 x = ChnDbReadAt(r, 2, ip / 2 + 2u * i, 1);
    const u8 weight = static_cast<u8>(ChnDbReadAt(r, 1, wp / 2 + i, 1));
    if (ChnDbReadFailed(r, 0)) return;
    CandListAdd(ctx, &ctx->candidateList, &x, 1, static_cast<CandCodeKind>(kind), weight, 0, 0, 0);
  }
}

void FillWithFrequentChars(ChineseContext* ctx, u8 kind) {
  if (ctx->flagByte & ChnFlag3) SyllAddAllChars(ctx, kind);
  else CandAddFrequentChars(ctx);
}

u8 SyllCharWeight(ChineseContext* ctx, u8 kind, u16 x) {
  u32 ip = 0, wp = 0;
  const u16 n = SingleCharTablePos(ctx, kind, &ip, &wp);
  // Positions are counted from 1 so that hi can fall to 0 without wrapping. An empty table, or a
  // character not in it, gives weight 0.
  u32 lo = 1, hi = n;
  while (lo <= hi) {
    const u32 mid = (lo + hi) / 2;
    const u16 v = ChnDbReadAt(&ctx->dbReader, 2, ip / 2 + 2 * (mid - 1), 1);
    if (v == x) return static_cast<u8>(ChnDbReadAt(&ctx->dbReader, 1, wp / 2 + mid - 1, 1));
    if (v < x) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}

// --- Key classes ---------------------------------------------------------------------------------

namespace {

struct KeyClassTable {
  u8 b[256];
};

// Together the assignments set each of the 256 bytes. That matters because a byte left at 0 would
// be decoded as a letter with key 255.
constexpr KeyClassTable BuildKeyClassTable() {
  KeyClassTable t{};
  auto fill = [&](int from, int to, u8 v) {
    for (int c = from; c <= to; ++c) t.b[c] = v;
  };
  fill(0x00, 0x0F, 0x8F);
  t.b[0x11] = 0x8F;
  fill(0x1B, 0x20, 0x8F);
  t.b[0x7F] = 0x8F;
  fill(0x81, 0xA0, 0x8F);
  fill(0x21, 0x2F, 0x81);
  fill(0x3A, 0x40, 0x81);
  fill(0x5B, 0x60, 0x81);
  fill(0x7B, 0x7E, 0x81);
  t.b[0x80] = 0x81;
  fill(0xA1, 0xBF, 0x81);
  t.b[0xD7] = 0x81;
  t.b[0xF7] = 0x81;
  for (int d = 1; d <= 9; ++d) t.b['0' + d] = static_cast<u8>(0xF0 + d);
  t.b[0x30] = 0xFA;  // '0'
  constexpr u8 keyOf[26] = {2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 9, 9, 9, 9};
  for (int i = 0; i < 26; ++i) {
    // The low digit is one more than the key DecodeBuiltIn returns, and bit 7 marks a capital: 'a'
    // is 0x22 and gives key 1, 'A' is 0xA2 and gives 0x41.
    t.b['a' + i] = static_cast<u8>(0x20 + keyOf[i]);
    t.b['A' + i] = static_cast<u8>(0xA0 + keyOf[i]);
  }
  auto latin = [&](int from, int to, u8 key) {
    fill(from, to, static_cast<u8>(0xA0 + key));
    fill(from + 0x20, to + 0x20, static_cast<u8>(0x20 + key));
  };
  latin(0xC0, 0xC7, 2);
  latin(0xC8, 0xCB, 3);
  latin(0xD0, 0xD0, 3);
  latin(0xCC, 0xCF, 4);
  latin(0xD1, 0xD6, 6);
  latin(0xD8, 0xD8, 6);
  latin(0xD9, 0xDC, 8);
  latin(0xDD, 0xDD, 9);
  t.b[0xDE] = 0xA9;
  t.b[0xFE] = 0x29;
  t.b[0xDF] = 0x37;
  t.b[0xFF] = 0x49;
  constexpr u8 control[10] = {0x93, 0x93, 0x94, 0x95, 0x96, 0x97, 0x97, 0x97, 0x98, 0x99};
  t.b[0x10] = control[0];
  for (int i = 1; i < 10; ++i) t.b[0x11 + i] = control[i];
  return t;
}

constexpr KeyClassTable ChnKeyClassTable = BuildKeyClassTable();

// The special values are tested first, as the last two branches take whatever remains for a
// letter, by bit 7 alone.
void DecodeBuiltIn(u8 b, u8* key, u8* cls) {
  const u8 low = b & 0x0F;
  if (b == 0x8F) {
    *cls = KeyClassOther;
    *key = 14;
  } else if (b == 0x81) {
    *cls = KeyClassPunctuation;
    *key = 0;
  } else if (b >= 0xF1 && b <= 0xFA) {
    *cls = KeyClassDigit;
    *key = static_cast<u8>(low - 1);
  } else if (b == 0x80) {
    *cls = KeyClassUnknown;
    *key = 0;
  } else if (b >= 0x82 && b <= 0x8E) {
    *cls = KeyClassPunctuation;
    *key = static_cast<u8>(low - 1);
  } else if ((b & 0x80) == 0) {
    *cls = KeyClassLetter;
    *key = static_cast<u8>(low - 1);
  } else {
    *cls = KeyClassLetter;
    *key = static_cast<u8>((low - 1) | 0x40);
  }
}

}  // namespace

u8 ChnKeyClass(ChnDbReader* reader, u16 c, u8* keyIndex, u8* cls) {
  u8 b = 0, kind = 0, block = 0;
  if (ChnDbFindPairEntry(reader, c, &b, &kind, &block)) {
    const u8 n = b & 0x0F, h = b >> 4;
    // An entry's low digit below 12 is a letter's key; from 12 on it chooses the class and the
    // high digit is the key. So 0x85 is a letter with key 0x45, and 0x3D is punctuation with key
    // 3.
    if (n < 12) {
      *cls = KeyClassLetter;
      *keyIndex = static_cast<u8>(n | ((b & 0x80) ? 0x40 : 0));
    } else if (h < 12) {
      static constexpr u8 classes[4] = {KeyClassLetter, KeyClassPunctuation, KeyClassDigit, KeyClassOther};
      *keyIndex = h;
      *cls = classes[n - 12];
    } else {
      *cls = KeyClassUnknown;
      *keyIndex = 15;
    }
  } else {
    const u8 byte = c >= 256 || reader->subDbKind == 37 ? 0x80 : ChnKeyClassTable.b[c];
    DecodeBuiltIn(byte, keyIndex, cls);
  }
  return *cls == KeyClassOther || *cls == KeyClassUnknown ? 0 : 1;
}

u8 ChnKeyOfChar(ChnDbReader* reader, u16 c) {
  u8 key = 0, cls = 0;
  ChnKeyClass(reader, c, &key, &cls);
  // Drops the 0x40 mark, so both cases of a letter give the same key.
  key &= 0x0F;
  return cls == KeyClassOther && key > 12 ? 0 : key;
}

// --- UTF-8 ------------------------------------------------------------------------------------

// Units are written as the user-data stream writes them: one encoder for the engine.
u8 ChnUtf8EncodeUnit(u16 u, u8* out) { return static_cast<u8>(Utf8EncodeUnit(u, out)); }

u8 ChnUtf8DecodeUnit(const u8* in, u16* out) {
  // For each length, the sum the lead and continuation marker bits leave after shifting; one
  // subtraction removes them all. C3 A9 gives 0x30C0 + 0xA9 = 0x3169, less 0x3080 is 0xE9.
  static constexpr u32 offsets[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
  const u8 lead = in[0];
  const u8 n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  u32 v = lead;
  for (u8 i = 1; i < n; ++i) v = (v << 6) + in[i];
  v -= offsets[n];
  // A value that does not fit one UTF-16 unit returns 0 and leaves *out unwritten.
  if (v > 0xFFFF) return 0;
  *out = static_cast<u16>(v);
  return n;
}

u8 ChnUtf8Encode(ChineseContext*, u16 unit, u8* out) { return ChnUtf8EncodeUnit(unit, out); }

EngineStatus ChnUtf8Decode(ChineseContext*, const u8* in, u16* out, u8* length) {
  if (in == nullptr || out == nullptr || length == nullptr) return StatusBadParameter;
  const u8 n = ChnUtf8DecodeUnit(in, out);
  *length = n;
  return n == 0 ? StatusNotLoaded : StatusOk;
}

}  // namespace qwo
