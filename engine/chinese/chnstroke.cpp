/*
 * Finds characters by their strokes in a tree whose first four strokes are levels and whose longer
 * characters hang off level 4 as packed tails. StrokeDescend narrows a run of stroke indexes level
 * by level, and the results stay in ctx->strokeSearch, which nearly everything here reads or
 * overwrites. StrokeSegmentRange turns typed codes into a range in matchRanges; the wildcard and
 * component searches then set narrower ranges and hand each to StrokeSearchRanges, which fills the
 * candidate list. A level is valid only after the levels above it were descended, and tail
 * comparisons need the mask built by StrokePackTail.
 */
#include "chinese/chnstroke.h"

#include "chinese/chinese.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnsegments.h"

namespace qwo {
namespace {

// Every seek, tell and failure check here uses this one reader slot, so a helper that reads moves
// the position under its caller. Loops that call helpers therefore keep their own position and
// seek again.
constexpr u8 Slot = 1;
constexpr u8 LastLevel = 4;
constexpr u8 MaxStroke = 5;
// High bit of a stored character value: another value follows. The low 15 bits are the stroke
// index.
constexpr u16 MoreValues = 0x8000;
constexpr u8 ComponentItemsMax = 64;  // related components, single followers, runs kept of one entry
constexpr u8 ComponentCharsMax = 64;

StrokeSearch& S(ChineseContext* ctx) { return ctx->strokeSearch; }
ChnDbReader* R(ChineseContext* ctx) { return &ctx->dbReader; }

void Seek(ChineseContext* ctx, u32 pos) { ChnDbSeek(R(ctx), pos, Slot); }
u32 Tell(ChineseContext* ctx) { return ChnDbTell(R(ctx), Slot); }
bool Failed(ChineseContext* ctx) { return ChnDbReadFailed(R(ctx), Slot); }

// Reads a variable-length number: one nibble first, which ChnDbDecodeLevels then completes using
// the three thresholds. The thresholds must be those of the field being read, or every later read
// goes out of step: set B serves the child sizes in StrokeDescend, set A the other numbers.
u16 Number(ChineseContext* ctx, const u8 t01[2], u16 t2) {
  const u16 th[3] = {t01[0], t01[1], t2};
  u16 v = ChnDbReadNibble(R(ctx));
  ChnDbDecodeLevels(&v, th, R(ctx));
  return v;
}
u16 NumA(ChineseContext* ctx) { return Number(ctx, S(ctx).thresholdsA, S(ctx).thresholdsA2); }
u16 NumB(ChineseContext* ctx) { return Number(ctx, S(ctx).thresholdsB, S(ctx).thresholdsB2); }

u16 U16At(ChineseContext* ctx, u32 pos) {
  Seek(ctx, pos);
  return ChnDbReadU16(R(ctx));
}

// Three values per segment: start, end of the characters with exactly the typed strokes, and end
// of all matches. Exact ones are [r0, r1), longer ones [r1, r2); r0 == r2 means nothing matches.
u16* Range(ChineseContext* ctx, u8 segment) { return ctx->matchRanges + 3u * segment; }

// The sum is formed in 32 bits so that a run reaching the top of the 16-bit index space does not
// wrap.
bool InLevel(ChineseContext* ctx, u16 c, u8 level) {
  const StrokeSearch& s = S(ctx);
  return c >= s.levelStarts[level] && c < static_cast<u32>(s.levelStarts[level]) + s.levelCounts[level];
}

// Codes before the first delimiter: the first character's strokes.
u8 FirstSegmentLength(const ChineseContext* ctx) {
  u8 n = 0;
  while (n < ctx->inputCodeCount && n < ChnInputCodes && ctx->inputCodes[n] != SpellDelimiter) ++n;
  return n;
}

// Packed bytes of the current character's tail under the typed mask: 1 when equal.
bool TailMatches(ChineseContext* ctx, u32 packedPos, u8 strokes) {
  const StrokeSearch& s = S(ctx);
  const u32 bytes = (3u * (strokes - 4u) + 7) / 8;
  Seek(ctx, packedPos);
  for (u32 k = 0; k < bytes && k < StrokeTailBytes; ++k) {
    const u8 b = ChnDbReadByte(R(ctx));
    if ((b & s.tailMask[k]) != s.tailValue[k]) return false;
  }
  return !Failed(ctx);
}

// The level-4 tail that holds c (the current level-4 node): c's stroke count and the
// position of its packed strokes. False when c is not among its longer characters.
bool TailEntry(ChineseContext* ctx, u16 c, u8* strokes, u32* packedPos) {
  const StrokeSearch& s = S(ctx);
  Seek(ctx, s.levelPos[LastLevel]);
  ChnDbReadByte(R(ctx));
  const u16 exact = NumA(ctx);
  const u16 listLength = NumA(ctx);
  const u32 listStart = Tell(ctx);
  // Reader positions count nibbles, and so do listLength and the offsets added to packedStart.
  const u32 packedStart = listStart + listLength;
  // Characters of exactly four strokes come first in the node and have no list entry, so the list
  // begins at the index after them.
  u32 index = static_cast<u32>(s.levelStarts[LastLevel]) + exact;
  const u32 end = static_cast<u32>(s.levelStarts[LastLevel]) + s.levelCounts[LastLevel];
  if (c < index || c >= end) return false;
  u32 offset = 0;
  while (Tell(ctx) < packedStart && !Failed(ctx) && index < end) {
    const u16 n = NumA(ctx);
    if (index == c) {
      if (n + 4u > 255) return false;
      *strokes = static_cast<u8>(n + 4);
      *packedPos = packedStart + offset;
      return true;
    }
    // Each tail is padded to whole nibbles: 2 strokes are 6 bits and take 2 nibbles, 3 strokes are
    // 9 bits and take 3. The offset must be summed over all entries passed, as no position is
    // stored.
    offset += (3u * n + 3) / 4;
    ++index;
  }
  return false;
}

void SetRange(ChineseContext* ctx, u8 segment, u16 start, u16 exactEnd, u16 end) {
  u16* r = Range(ctx, segment);
  r[0] = start;
  r[1] = exactEnd;
  r[2] = end;
}

}  // namespace

// Runs both searches over the ranges now in matchRanges, so these must be set beforehand. The
// cache may be null; callers that search many ranges build it once and share it.
void StrokeSearchRanges(ChineseContext* ctx, const u16* context, u8 contextCount, SingleCharCacheEntry* cache) {
  CudbSearch(ctx, 1, context, contextCount, nullptr, CandCodesStrokeIndexes, 0, nullptr, nullptr, 0,
             &ctx->candidateList);
  PhraseSearch(ctx, CandCodesStrokeIndexes, 1, nullptr, 0, nullptr, nullptr, context, contextCount, 0, cache,
               &ctx->candidateList);
}

// --- Descending the tree -----------------------------------------------------------------------

EngineStatus StrokeDescend(ChineseContext* ctx, u8 stroke, u8 level) {
  if (level < 1 || level > LastLevel) return StatusNoMatch;
  StrokeSearch& s = S(ctx);
  Seek(ctx, s.levelPos[level - 1]);
  const u8 mask = ChnDbReadByte(R(ctx)) & 0x1F;
  if (mask == 0 || Failed(ctx)) return StatusNoMatch;
  u8 taken = stroke;
  if (stroke == StrokeWildcard) {
    taken = 1;
    while ((mask & (1u << (taken - 1))) == 0) ++taken;
  }
  if (taken < 1 || taken > MaxStroke) return StatusNoMatch;
  // Stored before the child is known to exist, because StrokeWildcardSearch steps on from this
  // value after a failed descent as well.
  s.chosen[level] = taken;
  // A node's own characters, which end at it, precede those of its children. With a parent start
  // of 1000, 2 own characters and children 1 (10 characters) and 3 (7 characters), stroke 3 gets
  // start 1000 + 2 + 10 = 1012 and count 7.
  u32 before = NumA(ctx);
  if ((mask & (1u << (taken - 1))) == 0) return StatusNoMatch;
  u32 skip = 0;
  u16 count = 0;
  // The pairs after the taken stroke are read as well, since the child nodes begin right behind
  // the table and Tell below must stand there.
  for (u8 st = 1; st <= MaxStroke; ++st) {
    if ((mask & (1u << (st - 1))) == 0) continue;
    const u16 n = NumA(ctx);
    const u16 size = NumB(ctx);
    if (st < taken) {
      before += n;
      skip += size;
    } else if (st == taken) {
      count = n;
    }
  }
  if (Failed(ctx)) return StatusNoMatch;
  const u32 start = s.levelStarts[level - 1] + before;
  if (start > 0xFFFF) return StatusNoMatch;
  s.levelStarts[level] = static_cast<u16>(start);
  s.levelCounts[level] = count;
  s.levelPos[level] = Tell(ctx) + skip;
  return StatusOk;
}

u16 StrokeExactCount(ChineseContext* ctx, u8 level) {
  if (level > LastLevel) return 0;
  Seek(ctx, S(ctx).levelPos[level]);
  ChnDbReadByte(R(ctx));
  const u16 n = NumA(ctx);
  return Failed(ctx) ? 0 : n;
}

// --- Characters beyond four strokes ----------------------------------------------------------

void StrokeLongScan(ChineseContext* ctx, u8 mode, u8 strokes, u8 segment, const u16* context, u8 contextCount) {
  const StrokeSearch& s = S(ctx);
  if (strokes < 5 || segment >= ChnMaxSegments) return;
  Seek(ctx, s.levelPos[LastLevel]);
  ChnDbReadByte(R(ctx));
  const u16 exact = NumA(ctx);
  const u16 listLength = NumA(ctx);
  u32 listPos = Tell(ctx);
  const u32 packedStart = listPos + listLength;
  u32 index = static_cast<u32>(s.levelStarts[LastLevel]) + exact;
  const u32 end = static_cast<u32>(s.levelStarts[LastLevel]) + s.levelCounts[LastLevel];
  u32 offset = 0;
  bool any = false, longerSeen = false;
  u32 matches = 0, exactMatches = 0;
  u32 start = 0, exactEnd = 0, rangeEnd = 0;  // search mode: the range being gathered
  SingleCharCacheEntry cache[SingleCharCacheEntries];
  if (mode == StrokeScanSearch) SingleCharCacheBuild(ctx, cache, SingleCharCacheEntries, CandCodesStrokeIndexes);
  while (listPos < packedStart && index < end && index <= 0xFFFF) {
    // The tail comparison and the searches below move the reader, so each round returns to its own
    // place in the list.
    Seek(ctx, listPos);
    const u16 n = NumA(ctx);
    if (Failed(ctx)) break;
    listPos = Tell(ctx);
    const u32 count = n + 4u;
    bool match = false;
    if (count >= strokes) match = TailMatches(ctx, packedStart + offset, strokes);
    const bool isExact = count == strokes;
    if (mode == StrokeScanCount) {
      if (match) {
        if (!any) start = index;
        any = true;
        ++matches;
        if (isExact && !longerSeen) ++exactMatches;
        if (!isExact) longerSeen = true;
      } else if (any) {
        // Counting treats the matches as one unbroken run, so the first miss after a match ends
        // it.
        break;
      }
    } else if (match) {
      // A range can only hold exact characters followed by longer ones. With 6 typed strokes and
      // matches 100 (6 strokes), 101 (6), 102 (8) and 103 (6), the first range is {100, 102, 103};
      // 103 is exact again after a longer one, so that range is searched and {103, 104, 104}
      // begins.
      if (any && index == rangeEnd && !isExact) {
        ++rangeEnd;
      } else if (any && isExact && index == exactEnd && exactEnd == rangeEnd) {
        ++exactEnd;
        ++rangeEnd;
      } else {
        if (any) {
          SetRange(ctx, segment, static_cast<u16>(start), static_cast<u16>(exactEnd), static_cast<u16>(rangeEnd));
          StrokeSearchRanges(ctx, context, contextCount, cache);
        }
        any = true;
        start = index;
        exactEnd = isExact ? index + 1 : index;
        rangeEnd = index + 1;
      }
    }
    // Advances for entries that did not match too, including those too short to be compared;
    // otherwise all later tails would be read from the wrong place.
    offset += (3u * n + 3) / 4;
    ++index;
  }
  if (mode == StrokeScanCount) {
    if (!any) start = 0;
    SetRange(ctx, segment, static_cast<u16>(start), static_cast<u16>(start + exactMatches),
             static_cast<u16>(start + matches));
  } else if (any) {
    SetRange(ctx, segment, static_cast<u16>(start), static_cast<u16>(exactEnd), static_cast<u16>(rangeEnd));
    StrokeSearchRanges(ctx, context, contextCount, cache);
  }
}

// --- One character against the typed strokes ---------------------------------------------------

u8 StrokeCharMatch(ChineseContext* ctx, u16 c, u8 segment) {
  if (ctx->inputCodeCount == 0) return 2;
  if (segment >= ChnMaxSegments) return 0;
  const u16* range = Range(ctx, segment);
  if (c < range[0] || c >= range[2]) return 0;
  StrokeSearch& s = S(ctx);
  if (s.noWildcard) return c < range[1] ? 1 : 2;
  // The caller may be in the middle of its own reading, so its position is put back at the end.
  const u32 saved = Tell(ctx);
  const u8 typed = FirstSegmentLength(ctx);
  const u8 m = typed < LastLevel ? typed : LastLevel;
  u8 deepest = 0;
  // Levels left by an earlier call that already contain c are kept, and the descent starts below
  // them. This saves work when neighbouring characters are tested in turn.
  for (u8 level = 1; level <= m && InLevel(ctx, c, level); ++level) deepest = level;
  for (u8 level = deepest + 1; level <= m; ++level) s.chosen[level] = ctx->inputCodes[level - 1];
  u8 result = 2;
  for (u8 level = deepest + 1; level <= m && result != 0; ++level) {
    const u8 code = ctx->inputCodes[level - 1];
    if (code != StrokeWildcard) {
      if (StrokeDescend(ctx, code, level) != StatusOk || !InLevel(ctx, c, level)) result = 0;
      continue;
    }
    // Level runs do not overlap, so at most one stroke leads to c, and the search can stop there
    // with the level set for the next descent.
    bool found = false;
    for (u8 st = 1; st <= MaxStroke && !found; ++st)
      found = StrokeDescend(ctx, st, level) == StatusOk && InLevel(ctx, c, level);
    if (!found) result = 0;
  }
  if (result != 0) {
    if (typed > LastLevel) {
      u8 strokes = 0;
      u32 packed = 0;
      if (!TailEntry(ctx, c, &strokes, &packed) || strokes < typed || !TailMatches(ctx, packed, typed)) {
        result = 0;
      } else {
        result = strokes == typed ? 1 : 2;
      }
    } else {
      // With up to four strokes typed, c is exact if it lies among the characters that end at the
      // reached node.
      result = c < static_cast<u32>(s.levelStarts[m]) + StrokeExactCount(ctx, m) ? 1 : 2;
    }
  }
  Seek(ctx, saved);
  return result;
}

// --- The strokes of one character ------------------------------------------------------------

u8 StrokeSequenceOfIndex(ChineseContext* ctx, u16 c, u8* codes, u8 capacity) {
  StrokeSearch& s = S(ctx);
  if (capacity == 0 || c >= s.levelCounts[0]) return 0;
  for (u8 level = 1; level <= LastLevel; ++level) s.chosen[level] = StrokeWildcard;
  for (u8 level = 1; level <= LastLevel; ++level) {
    // A stroke whose child is absent is passed over; no stroke holding c ends the sequence.
    u8 st = 1;
    while (st <= MaxStroke && !(StrokeDescend(ctx, st, level) == StatusOk && InLevel(ctx, c, level))) ++st;
    if (st > MaxStroke) return static_cast<u8>(level - 1);
    codes[level - 1] = st;
    if (level == capacity || c < static_cast<u32>(s.levelStarts[level]) + StrokeExactCount(ctx, level)) return level;
  }
  u8 strokes = 0;
  u32 packed = 0;
  if (!TailEntry(ctx, c, &strokes, &packed)) return LastLevel;
  const u8 length = strokes < capacity ? strokes : capacity;
  Seek(ctx, packed);
  u32 bits = 0, held = 0;
  for (u8 k = LastLevel; k < length; ++k) {
    // Codes are 3 bits, reads are 4. After one nibble 1 bit is left, after the second 2, after the
    // third 3, so the fourth stroke needs no read: 4 strokes use exactly 3 nibbles.
    while (held < 3) {
      bits = (bits << 4) | ChnDbReadNibble(R(ctx));
      held += 4;
    }
    codes[k] = static_cast<u8>((bits >> (held - 3)) & 7);
    held -= 3;
    bits &= (1u << held) - 1;
  }
  return length;
}

// *length is the capacity on entry and the number of codes on success; it is left alone on
// failure. A character may have several rows in the stroke order, each with its own sequence, and
// variant picks one of them from 0.
EngineStatus ChnGetStrokeSpelling(ChineseContext* ctx, u16 c, u8* codes, u8* length, u8 variant) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (codes == nullptr || length == nullptr || *length == 0) return StatusOutOfRange;
  if (ctx->inputMode != ChnModeStroke) return StatusIllegalMode;
  const u16 index = ChnCharIndex(ctx, c, 0);
  if (index == ChnNoChar) return StatusNotFound;
  u16 rows[ChnCharCacheSize];
  const u8 n = ChnReadPhraseList(ctx, rows, index, ChnCharCacheSize, 0);
  if (variant >= n) return StatusNotFound;
  // The lookup walks the levels; the typed input keeps its own.
  const StrokeSearch saved = ctx->strokeSearch;
  u8 out[ChnInputCodes];
  const u8 capacity = *length < ChnInputCodes ? *length : static_cast<u8>(ChnInputCodes);
  const u8 got = StrokeSequenceOfIndex(ctx, rows[variant], out, capacity);
  ctx->strokeSearch = saved;
  for (u8 k = 0; k < got; ++k) codes[k] = out[k];
  *length = got;
  return StatusOk;
}

// --- The input codes -------------------------------------------------------------------------

void StrokeAppendCode(ChineseContext* ctx, u8 code) {
  if (ctx->inputCodeCount >= ChnInputCodes) return;
  ctx->inputCodes[ctx->inputCodeCount++] = code;
  const u8 n = ctx->inputCodeCount;
  if (n <= LastLevel) {
    S(ctx).chosen[n] = code;
    return;
  }
  // Normally only the new code is added to the mask. The fifth code gives from = 4, which also
  // clears what an earlier input left. A continuation with a held character packs the whole tail
  // anew.
  StrokePackTail(ctx, S(ctx).heldChar != 0 && ChnIsContinuation(ctx) ? LastLevel : static_cast<u8>(n - 1));
}

// Builds the mask and value that TailMatches compares, three bits per stroke from the fifth on,
// highest bit first. from must not pass a code that has not been packed yet, since only from == 4
// starts afresh.
void StrokePackTail(ChineseContext* ctx, u8 from) {
  StrokeSearch& s = S(ctx);
  if (from < LastLevel) from = LastLevel;
  if (from == LastLevel) {
    for (int k = 0; k < StrokeTailBytes; ++k) s.tailMask[k] = s.tailValue[k] = 0;
  }
  for (u8 i = from; i < ctx->inputCodeCount && i < ChnInputCodes; ++i) {
    const u8 code = ctx->inputCodes[i];
    if (code == SpellDelimiter) break;
    // A code outside 1-5, such as a wildcard, leaves its mask bits clear, so that place accepts
    // any stroke.
    if (code < 1 || code > MaxStroke) continue;
    // Code 3 as the sixth stroke has i = 5 and bit = 3: bits 3 to 5 of the first byte give mask
    // 0x1C and, for binary 011, value 0x0C. The seventh stroke covers bits 6 to 8 and crosses into
    // the next byte, hence the byte index per bit.
    const u32 bit = 3u * (i - LastLevel);
    for (u32 j = 0; j < 3; ++j) {
      const u32 at = bit + j;
      if (at / 8 >= StrokeTailBytes) break;
      const u8 one = static_cast<u8>(0x80u >> (at % 8));
      s.tailMask[at / 8] |= one;
      if (code & (4u >> j)) s.tailValue[at / 8] |= one;
      else s.tailValue[at / 8] &= static_cast<u8>(~one);
    }
  }
}

// --- Range of a segment ------------------------------------------------------------------------

void StrokeSegmentRange(ChineseContext* ctx, u8 later) {
  StrokeSearch& s = S(ctx);
  u8 n;
  u8 segment = 0;
  if (later == 0) {
    n = FirstSegmentLength(ctx);
  } else {
    n = ctx->inputCodeCount;
    while (n > 0 && ctx->inputCodes[n - 1] == SpellDelimiter) --n;
    if (ctx->matchCount == 0) return;
    segment = static_cast<u8>(ctx->matchCount - 1);
    if (n == 0) {
      // Only delimiters were typed: the newest segment is taken off and a delimiter segment put in
      // its place. If that adds nothing, the count is restored and the old segment stays.
      --ctx->matchCount;
      SpellingEntry none{};
      if (CandListAddDelimiterSegment(ctx, &none) == 0) ++ctx->matchCount;
      return;
    }
  }
  if (segment >= ChnMaxSegments) return;
  bool wildcard = false;
  for (u8 i = 0; i < n; ++i) wildcard = wildcard || ctx->inputCodes[i] == StrokeWildcard;
  // Only the first segment sets this flag, which lets StrokeCharMatch rely on the range alone.
  if (later == 0) s.noWildcard = wildcard ? 0 : 1;
  const u8 m = n < LastLevel ? n : LastLevel;
  u8 reached = 0;
  for (u8 level = 1; level <= m; ++level) {
    const u8 code = ctx->inputCodes[level - 1];
    if (code == StrokeWildcard) break;
    if (StrokeDescend(ctx, code, level) != StatusOk) {
      SetRange(ctx, segment, 0, 0, 0);
      return;
    }
    reached = level;
  }
  const u16 start = s.levelStarts[reached];
  const u16 end = static_cast<u16>(start + s.levelCounts[reached]);
  // Everything below the strokes before the first wildcard, with no exact part. For a first
  // segment with a wildcard this rough range stands, and StrokeCharMatch and StrokeWildcardSearch
  // do the finer work.
  SetRange(ctx, segment, start, start, end);
  if (!wildcard || later != 0) {
    if (n <= LastLevel) {
      SetRange(ctx, segment, start, static_cast<u16>(start + StrokeExactCount(ctx, reached)), end);
    } else {
      StrokeLongScan(ctx, StrokeScanCount, n, segment, nullptr, 0);
    }
  }
}

// Position of a component's entry, or 0 if the code is out of range or has none. Codes without an
// entry are listed, and the table closes up over them: with first code 100 and 102 and 104 listed,
// code 105 is entry 105 - 2 - 100 = 3, at 3 * 4 = 12 nibbles into the table.
u32 ComponentEntryPos(ChineseContext* ctx, u16 code) {
  const StrokeSearch& s = S(ctx);
  if (ctx->componentFirst == 0 || code < ctx->componentFirst || code > ctx->componentLast) return 0;
  const u32 list = s.componentPositions[0];
  const u16 n = U16At(ctx, list);
  u32 below = 0;
  for (u16 k = 0; k < n; ++k) {
    const u16 e = ChnDbReadU16(R(ctx));
    if (Failed(ctx)) return 0;
    if (e == code) return 0;
    if (e < code) ++below;
  }
  return (code - below - ctx->componentFirst) * 4u + s.componentPositions[1];
}

// --- Flag 0 --------------------------------------------------------------------------------------

namespace {

EngineStatus ChangeFlag0(ChineseContext* ctx, bool set) {
  if (const EngineStatus st = ChnCommonChecks(ctx); st != StatusOk) return st;
  if (((ctx->flagByte & ChnFlag0) != 0) == set) return StatusOk;
  if (ctx->inputMode == ChnModeStroke) {
    // The state is dropped only when the flag really changes and the mode is stroke input; setting
    // it to its present value keeps the typed input.
    ChnResetState(ctx);
    ctx->listsStale = 1;
  }
  if (set) ctx->flagByte |= ChnFlag0;
  else ctx->flagByte &= static_cast<u8>(~ChnFlag0);
  return StatusOk;
}

// A component's entry: the characters it stands for, related components, single
// followers (offsets from the first character) and runs {length, offset}.
struct ComponentEntry {
  u16 chars[ComponentCharsMax];
  u8 charCount;
  u16 related[ComponentItemsMax];
  u8 relatedCount;
  u16 singles[ComponentItemsMax];
  u8 singleCount;
  u16 runs[ComponentItemsMax][2];
  u8 runCount;
};

// Reads a component's entry into fixed arrays. False means no entry, an empty extent, no
// characters or a failed read, and then the contents must not be used.
bool ReadComponent(ChineseContext* ctx, u16 code, ComponentEntry* e) {
  e->charCount = e->relatedCount = e->singleCount = e->runCount = 0;
  const u32 pos = ComponentEntryPos(ctx, code);
  if (pos == 0) return false;
  const u32 x = S(ctx).componentArea;
  const u32 from = x + U16At(ctx, pos);
  // The next offset in the table is the start of the following entry and so the end of this one.
  const u32 to = x + ChnDbReadU16(R(ctx));
  if (Failed(ctx) || to <= from) return false;
  Seek(ctx, from);
  // Starts with the marker set so that the first value is always read.
  u16 v = MoreValues;
  while ((v & MoreValues) && Tell(ctx) < to && !Failed(ctx)) {
    v = ChnDbReadU16(R(ctx));
    if (e->charCount < ComponentCharsMax) e->chars[e->charCount++] = v & 0x7FFF;
  }
  if (e->charCount == 0 || Failed(ctx)) return false;
  const u16 n = NumA(ctx);
  for (u16 k = 0; k < n && Tell(ctx) < to; ++k) {
    const u16 r = NumA(ctx);
    // Items beyond the array are still read, only not kept, so that the reader stays in step with
    // the fields that follow. The runs come last and can simply stop when full.
    if (e->relatedCount < ComponentItemsMax) e->related[e->relatedCount++] = r;
  }
  const u16 m = NumA(ctx);
  for (u16 k = 0; k < m && Tell(ctx) < to; ++k) {
    const u16 f = NumA(ctx);
    if (e->singleCount < ComponentItemsMax) e->singles[e->singleCount++] = f;
  }
  while (Tell(ctx) < to && !Failed(ctx) && e->runCount < ComponentItemsMax) {
    e->runs[e->runCount][0] = NumA(ctx);
    e->runs[e->runCount][1] = NumA(ctx);
    ++e->runCount;
  }
  return !Failed(ctx);
}

u16 CharIndexOfRow(ChineseContext* ctx, u16 row) {
  // Preset to the row, which is what the caller gets if the lookup writes nothing.
  u16 index = row;
  ChnReadPhraseList(ctx, &index, row, 1, 1);
  return index;
}

// One follower v as the first segment's only range, searched after the context.
void SearchFollower(ChineseContext* ctx, u16 v, u8 match, const u16* context, u8 contextCount,
                    SingleCharCacheEntry* cache) {
  u16* r = Range(ctx, 0);
  const u16 saved[3] = {r[0], r[1], r[2]};
  // Index 500 becomes {500, 501, 501} when its strokes are exactly those typed and {500, 500, 501}
  // when it has more.
  SetRange(ctx, 0, v, static_cast<u16>(match == 1 ? v + 1 : v), static_cast<u16>(v + 1));
  StrokeSearchRanges(ctx, context, contextCount, cache);
  // StrokeCharMatch tests the next follower against this range, so the typed one must be back
  // before the loop goes on.
  SetRange(ctx, 0, saved[0], saved[1], saved[2]);
}

}  // namespace

EngineStatus ChnSetFlag0(ChineseContext* ctx) { return ChangeFlag0(ctx, true); }
EngineStatus ChnClearFlag0(ChineseContext* ctx) { return ChangeFlag0(ctx, false); }

// --- Component search ----------------------------------------------------------------------------

void ComponentPhraseSearch(ChineseContext* ctx, const u16* context, u8 contextCount) {
  ComponentEntry e;
  if (!ReadComponent(ctx, S(ctx).heldChar, &e)) return;
  // Offsets of single followers and runs count from the component's first character.
  const u32 base = e.chars[0];
  const bool continuation = ChnIsContinuation(ctx);
  if (continuation) {
    // In a continuation the characters of related components are added directly as one-character
    // candidates, without a search; the related values are offsets from componentFirst.
    for (u8 k = 0; k < e.relatedCount; ++k) {
      ComponentEntry related;
      if (ctx->componentFirst + static_cast<u32>(e.related[k]) > 0xFFFF) continue;
      if (!ReadComponent(ctx, static_cast<u16>(ctx->componentFirst + e.related[k]), &related)) continue;
      for (u8 j = 0; j < related.charCount; ++j) {
        const u16 v = related.chars[j];
        const u8 m = StrokeCharMatch(ctx, v, 0);
        if (m == 0) continue;
        CandListAdd(ctx, &ctx->candidateList, &v, 1, CandCodesStrokeIndexes, ChnIndexByte(ctx, CharIndexOfRow(ctx, v)),
                    m == 1, 0, 0);
      }
    }
  }
  SingleCharCacheEntry cache[SingleCharCacheEntries];
  SingleCharCacheBuild(ctx, cache, SingleCharCacheEntries, CandCodesStrokeIndexes);
  for (u8 k = 0; k < e.singleCount; ++k) {
    const u32 v = base + e.singles[k];
    if (v >= S(ctx).levelCounts[0]) continue;
    const u8 m = StrokeCharMatch(ctx, static_cast<u16>(v), 0);
    if (m == 0) continue;
    // Outside a continuation, single followers at or above the character index limit are left out;
    // the runs below have no such test.
    if (!continuation && CharIndexOfRow(ctx, static_cast<u16>(v)) >= ctx->charIndexLimit) continue;
    SearchFollower(ctx, static_cast<u16>(v), m, context, contextCount, cache);
  }
  for (u8 k = 0; k < e.runCount; ++k) {
    for (u32 d = 0; d < e.runs[k][0]; ++d) {
      const u32 v = base + e.runs[k][1] + d;
      // Indexes rise within a run, so the rest would be out of range too.
      if (v >= S(ctx).levelCounts[0]) break;
      const u8 m = StrokeCharMatch(ctx, static_cast<u16>(v), 0);
      if (m != 0) SearchFollower(ctx, static_cast<u16>(v), m, context, contextCount, cache);
    }
  }
}

// --- Wildcard expansion ------------------------------------------------------------------------

void StrokeWildcardSearch(ChineseContext* ctx, const u16* context, u8 contextCount) {
  StrokeSearch& s = S(ctx);
  const u8 n = FirstSegmentLength(ctx);
  const u8 m = n < LastLevel ? n : LastLevel;
  if (m == 0) return;
  u8 typed[StrokeLevels] = {};
  for (u8 level = 1; level <= m; ++level) typed[level] = s.chosen[level] = ctx->inputCodes[level - 1];
  u8 from = 1;
  // Typed 1, wildcard, 3: the descent puts the lowest stroke present at level 2, say 2, and
  // searches. Level 3 is fixed, so level 2 steps to 3 and the descent resumes there, keeping level
  // 1. A missing stroke fails and steps on; after 5 no wildcard is left to raise and the search
  // ends.
  for (;;) {
    u8 level = from;
    while (level <= m && StrokeDescend(ctx, s.chosen[level], level) == StatusOk) ++level;
    // After a failed descent only levels down to the failing one can step; changing deeper ones
    // would fail at the same place.
    u8 deepest = level;
    if (level > m) {
      deepest = m;
      if (n <= LastLevel) {
        const u16 start = s.levelStarts[n];
        SetRange(ctx, 0, start, static_cast<u16>(start + StrokeExactCount(ctx, n)),
                 static_cast<u16>(start + s.levelCounts[n]));
        StrokeSearchRanges(ctx, context, contextCount, nullptr);
      } else {
        StrokeLongScan(ctx, StrokeScanSearch, n, 0, context, contextCount);
      }
    }
    // The odometer: the deepest wildcard level that can still rise steps up.
    bool stepped = false;
    for (u8 j = deepest; j >= 1 && !stepped; --j) {
      if (typed[j] != StrokeWildcard) continue;
      if (s.chosen[j] < MaxStroke) {
        ++s.chosen[j];
        // Deeper levels return to what was typed, so their wildcards start again from the lowest
        // stroke under the new parent.
        for (u8 k = static_cast<u8>(j + 1); k <= m; ++k) s.chosen[k] = typed[k];
        from = j;
        stepped = true;
      } else {
        s.chosen[j] = StrokeWildcard;
      }
    }
    if (!stepped) return;
  }
}

}  // namespace qwo
