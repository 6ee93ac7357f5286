// Stroke input: the stroke table of the database (a prefix tree over the first four
// strokes, tails with the further strokes packed in 3 bits, the component area), the
// lookups over it, and the stroke mode built on them: the stroke spelling taken from
// the symbols, its candidate search and the choice of a candidate.
//
// Stroke codes: 1-5 the stroke classes, 6 any stroke, 26 the delimiter between the
// characters of a phrase. Segment k's range is the triple matchRanges[3k..3k+2]
// {start, exactEnd, end} of stroke-table indexes.
#pragma once

#include "chinese/context.h"

namespace qwo {

inline constexpr u8 StrokeWildcard = 6;
inline constexpr u8 StrokeSpellingHead = 4;  // bytes of a stroke spelling before its codes
inline constexpr u8 StrokeComponentCapacity = 55;

// --- Entry points ------------------------------------------------------------------------------
EngineStatus ChnGetStrokeSpelling(ChineseContext* ctx, u16 c, u8* codes, u8* length, u8 variant);
EngineStatus ChnSetFlag0(ChineseContext* ctx);
EngineStatus ChnClearFlag0(ChineseContext* ctx);

// --- Lookups over the stroke table ---------------------------------------------------------------
EngineStatus StrokeDescend(ChineseContext* ctx, u8 stroke, u8 level);
u16 StrokeExactCount(ChineseContext* ctx, u8 level);
// mode 0 counts the matches into segment b's range; mode 1 searches the ranges it finds.
enum StrokeScanMode : u8 { StrokeScanCount = 0, StrokeScanSearch = 1 };
void StrokeLongScan(ChineseContext* ctx, u8 mode, u8 strokes, u8 segment, const u16* context, u8 contextCount);
u8 StrokeCharMatch(ChineseContext* ctx, u16 index, u8 segment);
u8 StrokeSequenceOfIndex(ChineseContext* ctx, u16 index, u8* codes, u8 capacity);
void StrokeAppendCode(ChineseContext* ctx, u8 code);
void StrokePackTail(ChineseContext* ctx, u8 from);
void StrokeSegmentRange(ChineseContext* ctx, u8 later);
u32 ComponentEntryPos(ChineseContext* ctx, u16 code);

// The user phrases, then the database's, over the current stroke-index ranges after
// the context (none: context 0); `cache` may be null.
struct SingleCharCacheEntry;
void StrokeSearchRanges(ChineseContext* ctx, const u16* context, u8 contextCount, SingleCharCacheEntry* cache);

// --- The stroke mode ---------------------------------------------------------------------------
EngineStatus StrokeSearchPass(ChineseContext* ctx);
void StrokeWildcardSearch(ChineseContext* ctx, const u16* context, u8 contextCount);
void ComponentPhraseSearch(ChineseContext* ctx, const u16* context, u8 contextCount);

}  // namespace qwo
