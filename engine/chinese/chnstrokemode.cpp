// The stroke mode: the stroke spelling of the symbols, its candidates and the
// choice of one.
#include "chinese/chinese.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnsegments.h"
#include "chinese/chnstroke.h"

namespace qwo {
namespace {

// Turns the typed symbols that the segment stack does not yet cover into stroke codes, checks
// them, and fills the candidate list from them. StrokeAnalyse collects, validates and expands the
// codes; BuildEntry then computes the ranges of the later characters, restores the first
// character's levels and hands over to BuildStrokeCandidates, which runs StrokeSearchPass. A
// choice goes through ChnPushStrokeSegment, which clears this state again unless a component was
// chosen. The steps share inputCodes, matchRanges, strokeSearch and failedSymbolCount in ctx, so
// they depend on the order in which they run.
constexpr u8 LastLevel = 4;

u8 SymbolCount(const ChineseContext* ctx) {
  const u32 n = ctx->symbolBuffer->symbolCount;
  return n < SymbMaxSymbols ? static_cast<u8>(n) : static_cast<u8>(SymbMaxSymbols);
}

bool HasDelimiterBeforeLast(const u8* codes, u8 n) {
  for (u8 i = 0; i + 1 < n; ++i)
    if (codes[i] == SpellDelimiter) return true;
  return false;
}

bool EndsWithDelimiter(const u8* codes, u8 n) { return n > 0 && codes[n - 1] == SpellDelimiter; }

u8 CountDelimiters(const u8* codes, u8 n) {
  u8 d = 0;
  for (u8 i = 0; i < n; ++i)
    if (codes[i] == SpellDelimiter) ++d;
  return d;
}

u8 FirstSegmentLength(const u8* codes, u8 n) {
  u8 k = 0;
  while (k < n && codes[k] != SpellDelimiter) ++k;
  return k;
}

// Re-appends the first character's codes so that the levels and the packed tail
// describe it, and puts the other codes back behind them.
void AppendFirstSegment(ChineseContext* ctx, const u8* codes, u8 n) {
  // The copy lets codes point into ctx->inputCodes, which the writes below replace.
  u8 copy[ChnInputCodes];
  const u8 total = n < ChnInputCodes ? n : static_cast<u8>(ChnInputCodes);
  for (u8 i = 0; i < total; ++i) copy[i] = codes[i];
  const u8 first = FirstSegmentLength(copy, total);
  ctx->inputCodeCount = 0;
  for (u8 i = 0; i < first; ++i) StrokeAppendCode(ctx, copy[i]);
  // Written straight into the array: sending them through StrokeAppendCode would mix the later
  // characters' strokes into the levels and tail of the first.
  for (u8 i = first; i < total; ++i) ctx->inputCodes[i] = copy[i];
  ctx->inputCodeCount = total;
}

// The first unit among the lower-case forms of a symbol's first group that is a
// stroke, the wildcard or the delimiter; 0 for none.
u8 StrokeCodeOf(const SymbolEntry& s) {
  if (s.groupCount == 0) return 0;
  const SymbolGroup& g = s.groups[0];
  for (u8 k = 0; k < g.count && k < SymbGroupChars; ++k) {
    const u16 c = g.chars[k];
    if ((c >= 1 && c <= StrokeWildcard) || c == SpellDelimiter) return static_cast<u8>(c);
  }
  return 0;
}

u16 FirstForm(const SymbolEntry& s) { return s.groupCount > 0 && s.groups[0].count > 0 ? s.groups[0].chars[0] : 0; }

// One collected spelling. While codes[0] is SpellHeldComponent, component is the character it
// stands for; after ExpandComponent the first componentCodes codes are its strokes.
// componentPosition counts the symbols between the covered ones and the component.
struct StrokeSpelling {
  u8 codes[ChnInputCodes];
  u8 count;
  u16 component;
  u8 componentCodes;
  u8 componentPosition;
};

EngineStatus CollectCodes(ChineseContext* ctx, StrokeSpelling* out) {
  const WordSymbInfo* b = ctx->symbolBuffer;
  const u8 n = SymbolCount(ctx);
  const u8 covered = SegStackConsumed(&ctx->segmentStack);
  out->count = 0;
  out->component = 0;
  out->componentCodes = 0;
  out->componentPosition = 0;
  u8 from = covered;
  // The scan runs backwards, so the last component wins and the symbols before it give no codes.
  // With 2 symbols covered and a component at symbol index 4, componentPosition is 2 and the codes
  // go on from symbol 5.
  for (u8 i = n; i > covered; --i) {
    const u16 c = FirstForm(b->symbols[i - 1]);
    if (c != 0 && ChnIsSpecialChar(ctx, c)) {
      out->component = c;
      out->componentPosition = static_cast<u8>(i - 1 - covered);
      out->codes[out->count++] = SpellHeldComponent;
      from = i;
      break;
    }
  }
  for (u8 i = from; i < n; ++i) {
    const u8 code = StrokeCodeOf(b->symbols[i]);
    if (code == 0 || out->count >= ChnInputCodes) return StatusNoMatch;
    out->codes[out->count++] = code;
  }
  return StatusOk;
}

// A delimiter needs a unit before it, a held component may stand only at index 0, and the wildcard
// is limited to the first character. So {1,6,26,2} passes, while {26,1}, {1,26,26} and {1,26,6}
// fail; an empty sequence passes.
bool CodesValid(const u8* codes, u8 n) {
  bool afterDelimiter = false, previousIsUnit = false;
  for (u8 i = 0; i < n; ++i) {
    const u8 c = codes[i];
    if (c == SpellDelimiter) {
      if (!previousIsUnit) return false;
      afterDelimiter = true;
      previousIsUnit = false;
    } else if (c == SpellHeldComponent) {
      if (i != 0) return false;
      previousIsUnit = true;
    } else if (c >= 1 && c <= StrokeWildcard) {
      if (c == StrokeWildcard && afterDelimiter) return false;
      previousIsUnit = true;
    } else {
      return false;
    }
  }
  return true;
}

// The component's strokes in place of its 246; 48 when they and the codes after it
// would not fit the 56 input codes.
EngineStatus ExpandComponent(ChineseContext* ctx, StrokeSpelling* sp) {
  if (sp->count == 0 || sp->codes[0] != SpellHeldComponent) {
    sp->component = 0;
    sp->componentCodes = 0;
    sp->componentPosition = 0;
    return StatusOk;
  }
  // Components are numbered behind the characters: componentFirst + 2 becomes charIndexLimit + 2.
  // A negative result wraps to a large u32 and is caught by the next check.
  const u32 index = static_cast<u32>(sp->component) - ctx->componentFirst + ctx->charIndexLimit;
  if (index > 0xFFFF) return StatusNoMatch;
  u16 row = 0;
  if (ChnReadPhraseList(ctx, &row, static_cast<u16>(index), 1, 0) == 0) return StatusNoMatch;
  u8 strokes[StrokeComponentCapacity];
  const StrokeSearch saved = ctx->strokeSearch;
  const u8 k = StrokeSequenceOfIndex(ctx, row, strokes, StrokeComponentCapacity);
  ctx->strokeSearch = saved;
  const u8 rest = static_cast<u8>(sp->count - 1);
  if (k == 0 || k + rest > ChnInputCodes) return StatusNoMatch;
  // Moving from the back keeps unread codes intact, since each target lies at or above its source.
  // {246,1,2} with 4 strokes moves the 2 to index 5 and the 1 to index 4, and the count becomes 6.
  for (u8 i = rest; i > 0; --i) sp->codes[k + i - 1] = sp->codes[i];
  for (u8 i = 0; i < k; ++i) sp->codes[i] = strokes[i];
  sp->count = static_cast<u8>(k + rest);
  sp->componentCodes = k;
  return StatusOk;
}

// Each segment after the first holds a character below the limit (the last one,
// with flag 0 and no trailing delimiter, any character).
bool LaterSegmentsUsable(ChineseContext* ctx, bool lastOpen) {
  for (u8 k = 1; k < ctx->matchCount && k < ChnMaxSegments; ++k) {
    const u16* r = ctx->matchRanges + 3u * k;
    if (r[2] <= r[0]) return false;
    if (k + 1 == ctx->matchCount && lastOpen) continue;
    bool usable = false;
    for (u32 v = r[0]; v < r[2] && !usable; ++v) {
      u16 index = static_cast<u16>(v);
      ChnReadPhraseList(ctx, &index, static_cast<u16>(v), 1, 1);
      usable = index < ctx->charIndexLimit;
    }
    if (!usable) return false;
  }
  return true;
}

// Uses the input codes as scratch space: a later character's codes are appended as if typed alone,
// matchCount is raised, and StrokeSegmentRange is called for that segment. {1,2,26,3,26,4} ends
// with matchCount 3 and ranges for segments 1 and 2. Segment 0 is left to StrokeSearchPass, and
// the caller has to restore the input codes afterwards.
void ComputeLaterRanges(ChineseContext* ctx, const u8* codes, u8 n) {
  ctx->matchCount = 1;
  u8 i = FirstSegmentLength(codes, n);
  if (i >= n) return;
  ++i;
  ctx->inputCodeCount = 0;
  for (; i < n; ++i) {
    if (codes[i] == SpellDelimiter) {
      if (ctx->matchCount >= ChnMaxSegments) return;
      ++ctx->matchCount;
      StrokeSegmentRange(ctx, 1);
      ctx->inputCodeCount = 0;
      continue;
    }
    StrokeAppendCode(ctx, codes[i]);
  }
  if (ctx->inputCodeCount > 0 && ctx->matchCount < ChnMaxSegments) {
    ++ctx->matchCount;
    StrokeSegmentRange(ctx, 1);
  }
  ctx->inputCodeCount = 0;
}

EngineStatus BuildEntry(ChineseContext* ctx, const StrokeSpelling& sp) {
  StrokeSearch& s = ctx->strokeSearch;
  for (u8 i = 0; i < sp.count; ++i) ctx->inputCodes[i] = sp.codes[i];
  ctx->inputCodeCount = sp.count;
  s.heldChar = sp.component;
  s.heldCodeCount = sp.componentCodes;
  ctx->flagByte |= ChnFlagExplicitLetters;
  CandidateList* list = &ctx->candidateList;
  CandListSetStale(list);
  StrokeCursorReset(ctx);
  ComputeLaterRanges(ctx, sp.codes, sp.count);
  const bool endsOpen = !EndsWithDelimiter(sp.codes, sp.count);
  if (ctx->matchCount >= 2 && !LaterSegmentsUsable(ctx, (ctx->flagByte & ChnFlag0) != 0 && endsOpen)) {
    // Makes BuildStrokeCandidates refuse this symbol count and longer ones until the field is
    // reset.
    ctx->failedSymbolCount = SymbolCount(ctx);
    ctx->inputCodeCount = 0;
    return StatusNoMatch;
  }
  // Must follow ComputeLaterRanges, which leaves the strokes of a later character in the levels
  // and the tail.
  AppendFirstSegment(ctx, sp.codes, sp.count);
  list->delimiterSegment = 0;
  if (!endsOpen) {
    // The ranges so far are the character segments; the delimiter adds an open one.
    ctx->matchCount = CountDelimiters(sp.codes, sp.count);
    SpellingEntry none{};
    CandListAddDelimiterSegment(ctx, &none);
  }
  const EngineStatus r = BuildStrokeCandidates(ctx);
  if (r == StatusOk) {
    SpellingEntry e{};
    // The head holds the component's stroke count, its code with the low byte first, and its
    // position; the codes start at StrokeSpellingHead. StrokeInputFromEntry and
    // ChnPushStrokeSegment read the same layout, so the three must change together.
    e.codes[0] = sp.componentCodes;
    e.codes[1] = static_cast<u8>(sp.component & 0xFF);
    e.codes[2] = static_cast<u8>(sp.component >> 8);
    e.codes[3] = sp.componentPosition;
    for (u8 i = 0; i < sp.count; ++i) e.codes[StrokeSpellingHead + i] = sp.codes[i];
    e.length = static_cast<u8>(sp.count + StrokeSpellingHead);
    e.type = SpellTypeStroke;
    e.kind = SpellKindPrimary;
    SpellListInsert(&ctx->spellingList, &e, SpellKindPrimary, 0, 0, 0, 0, 0, 0, 0);
  }
  return r;
}

}  // namespace

EngineStatus StrokeAnalyse(ChineseContext* ctx) {
  StrokeSpelling sp;
  if (CollectCodes(ctx, &sp) != StatusOk || !CodesValid(sp.codes, sp.count)) return StatusNoMatch;
  if (ExpandComponent(ctx, &sp) != StatusOk) return StatusNoMatch;
  // Without the option the call is a check of the spelling alone; the candidate and spelling lists
  // are not touched.
  if ((ctx->optionByte & ChnOptionTableAnalysis) == 0) return StatusOk;
  return BuildEntry(ctx, sp);
}

void StrokeInputFromEntry(ChineseContext* ctx, const SpellingEntry* e) {
  StrokeSearch& s = ctx->strokeSearch;
  // An entry shorter than its head carries no strokes, and the subtraction below would wrap.
  if (e->length < StrokeSpellingHead) {
    ctx->inputCodeCount = 0;
    s.heldChar = 0;
    s.heldCodeCount = 0;
    return;
  }
  s.heldChar = static_cast<u16>(e->codes[1] | e->codes[2] << 8);
  s.heldCodeCount = e->codes[0];
  const u8 n = static_cast<u8>(e->length - StrokeSpellingHead);
  AppendFirstSegment(ctx, e->codes + StrokeSpellingHead, n < ChnInputCodes ? n : static_cast<u8>(ChnInputCodes));
}

EngineStatus StrokeSearchPass(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  StrokeSearch& s = ctx->strokeSearch;
  const u8 n = ctx->inputCodeCount;
  if (n > 0) {
    u8 segments = static_cast<u8>(CountDelimiters(ctx->inputCodes, n) + 1);
    // {1,26,2,26} has three segments while an open one follows the delimiter, and two without it.
    if (EndsWithDelimiter(ctx->inputCodes, n) && !list->delimiterSegment) --segments;
    ctx->matchCount = segments;
    const u8 first = FirstSegmentLength(ctx->inputCodes, n);
    for (u8 level = 1; level <= LastLevel; ++level) {
      if (level <= first) s.chosen[level] = ctx->inputCodes[level - 1];
      s.levelCounts[level] = 0;
    }
    StrokeSegmentRange(ctx, 0);
    const u8 last = static_cast<u8>(ctx->matchCount - 1);
    const u16* r = ctx->matchRanges + 3u * (last < ChnMaxSegments ? last : 0);
    // The last segment's range decides. For a phrase an empty range is a failure; for a single
    // character just a zero end is.
    if (r[2] == 0 || (ctx->matchCount > 1 && r[2] == r[0])) {
      ctx->failedSymbolCount = SymbolCount(ctx);
      return StatusNoMatch;
    }
  } else {
    ctx->matchCount = 0;
  }
  auto search = [&](const u16* context, u8 count) {
    if (s.heldChar != 0) {
      ComponentPhraseSearch(ctx, context, count);
    } else if (ctx->matchCount == 0 || s.noWildcard) {
      StrokeSearchRanges(ctx, context, count, nullptr);
    } else {
      StrokeWildcardSearch(ctx, context, count);
    }
  };
  const u8 phrases = ContextPhraseCount(ctx);
  for (u8 k = 0; k < phrases; ++k) {
    u8 total = 0;
    const u8 offset = ContextFrom(ctx, k, &total);
    if (offset >= total) break;
    search(ctx->contextCodes + offset, static_cast<u8>(total - offset));
  }
  if (n > 0) {
    search(nullptr, 0);
  } else {
    CandAddFollowers(ctx);
    if (list->stale || list->count == 0 || PageLeftOpen(list)) FillWithFrequentChars(ctx, CandCodesStrokeIndexes);
  }
  return StatusOk;
}

EngineStatus BuildStrokeCandidates(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  // Further symbols only narrow a search that already failed: after a failure at 5 symbols, 5 and
  // 6 are refused at once, while 4 is searched again.
  if (SymbolCount(ctx) >= ctx->failedSymbolCount) return StatusNoMatch;
  const u8 n = ctx->inputCodeCount;
  auto empty = [&] { return list->stale || list->count == 0; };
  EngineStatus r = StatusOk;
  if (!(HasDelimiterBeforeLast(ctx->inputCodes, n) && CandListLastIsSingle(list))) {
    r = StrokeSearchPass(ctx);
    // The open segment after a trailing delimiter may lead to no phrase; dropping it repeats the
    // search with one segment fewer.
    if (empty() && list->delimiterSegment) {
      list->delimiterSegment = 0;
      r = StrokeSearchPass(ctx);
    }
  }
  // Room left on the page is filled from the first character alone. The input is cut to its codes
  // and flag 0 is cleared for this pass; both are put back after it, so that the caller still
  // finds the whole input.
  if (r == StatusOk && n > 0 && PageLeftOpen(list) && (ctx->matchCount > 1 || !empty())) {
    OpenPageForSingles(list);
    const u8 flag0 = ctx->flagByte & ChnFlag0;
    ctx->flagByte &= static_cast<u8>(~ChnFlag0);
    u8 codes[ChnInputCodes];
    for (u8 i = 0; i < n; ++i) codes[i] = ctx->inputCodes[i];
    const u8 first = FirstSegmentLength(codes, n);
    ctx->inputCodeCount = 0;
    for (u8 i = 0; i < first; ++i) StrokeAppendCode(ctx, codes[i]);
    StrokeCursorReset(ctx);
    StrokeSearchPass(ctx);
    ctx->flagByte |= flag0;
    for (u8 i = 0; i < n; ++i) ctx->inputCodes[i] = codes[i];
    ctx->inputCodeCount = n;
  }
  if (empty()) {
    // With nothing typed a failure is not remembered: every later input would be refused.
    if (SymbolCount(ctx) > 0) ctx->failedSymbolCount = SymbolCount(ctx);
    return StatusNoMatch;
  }
  if (list->committed >= list->count) return StatusBadLength;
  list->committed = list->count;
  return StatusOk;
}

EngineStatus ChnPushStrokeSegment(ChineseContext* ctx, u16 i, const SpellingEntry* selected) {
  ChnPhrase c;
  CandListGet(&ctx->candidateList, &c, static_cast<u16>(i + 1));
  if (c.count == 0) return StatusBadLength;
  u16 first = c.chars[0];
  ChnReadPhraseList(ctx, &first, c.chars[0], 1, 1);
  first = ChnCharOfIndex(ctx, first);
  u8 covered = 0;
  if (selected != nullptr && selected->type == SpellTypeStroke && selected->length >= StrokeSpellingHead) {
    const u8 held = selected->codes[0];
    // Counts the typed symbols that the chosen characters use up. The component's strokes are
    // skipped, since they came from one symbol, and p moves behind one delimiter per character.
    // With componentPosition 2, 5 component strokes and then {1,2,26,3}, one character takes p
    // from 9 to 12; n is 15, head is 9 and covered is 6: two symbols before the component, the
    // component itself and three after it.
    u32 p = StrokeSpellingHead + static_cast<u32>(held);
    for (u8 k = 0; k < c.count && p < selected->length; ++k) {
      while (p < selected->length && selected->codes[p] != SpellDelimiter) ++p;
      if (p < selected->length) ++p;
    }
    const u32 n = p + selected->codes[3] + (held != 0 ? 1u : 0u);
    const u32 head = static_cast<u32>(held) + StrokeSpellingHead;
    covered = n > head ? static_cast<u8>(n - head < 255 ? n - head : 255) : 0;
  }
  if (ChnIsSpecialChar(ctx, first)) {
    // A chosen component is recorded as a user phrase and reported to the caller; no segment is
    // pushed and the input stays as it is.
    CudbAddPhrase(ctx, &c, 1, 0, 0);
    ctx->userDbStamp = CudbChangeCounter(ctx);
    return StatusComponentChosen;
  }
  ctx->inputCodeCount = 0;
  ctx->builtSymbolCount = 0;
  ctx->failedSymbolCount = ChnNoFailedCount;
  ctx->matchCount = 0;
  ChnMarkListsStale(ctx);
  StrokeCursorReset(ctx);
  ctx->strokeSearch.heldChar = 0;
  ctx->strokeSearch.heldCodeCount = 0;
  u16 indexes[ChnPhraseMax];
  // Saved first, because CandMapCodes below maps c in place from stroke indexes.
  for (u8 k = 0; k < c.count; ++k) indexes[k] = c.chars[k];
  const bool keep = CandUnitsAreIndexes(ctx, indexes, c.count) != 0;
  CandMapCodes(ctx, &c, CandCodesStrokeIndexes);
  return SegStackPush(&ctx->segmentStack, c.chars, keep ? indexes : nullptr, c.count, covered);
}

}  // namespace qwo
