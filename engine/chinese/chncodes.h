// Cangjie and Quick input: the code table of the database (records of up to five code
// letters and the stroke-table index of their character, sorted by their letters, and a
// character index over them), the character-to-code lookup, the analysis that gathers
// the characters of the typed letters into the candidate set, its candidates and the
// choice of one.
#pragma once

#include "chinese/context.h"

namespace qwo {

inline constexpr u8 CodeLettersMax = 5;
inline constexpr u8 QuickLettersMax = 2;
inline constexpr u16 StrokeSetNoScore = 0xFFFF;

// --- Entry points ------------------------------------------------------------------------------
EngineStatus ChnGetCodeOfChar(ChineseContext* ctx, u16 c, u8* code, u8* length, u8 n);

// --- The code table ------------------------------------------------------------------------------
struct CodeRecord {
  u8 letters[CodeLettersMax];
  u16 row;  // stroke-table index of its character
};
EngineStatus CodeTableRecord(ChineseContext* ctx, u32 r, CodeRecord* out);
EngineStatus CodeTableFind(ChineseContext* ctx, u16 c, u16* first, u16* count);

// --- The candidate set ---------------------------------------------------------------------------
void StrokeSetClear(StrokeCandidateSet* set);
EngineStatus StrokeSetAdd(StrokeCandidateSet* set, u16 code, bool exact);
// Sorts entries [0, n) by code, equal codes in their order; a run longer than a set
// (StrokeSetCapacity) is refused with StatusOutOfRange.
EngineStatus StrokeSetSort(StrokeCandidate* entries, u32 n);
int StrokeSetFind(const StrokeCandidateSet* set, u16 code);
void StrokeSetPrepare(ChineseContext* ctx);
// The user's single characters score the prefix entries they match.
void StrokeSetMergeUser(ChineseContext* ctx);

EngineStatus ChnSelectCodeCandidate(ChineseContext* ctx, u16 i, SpellingEntry* out);

}  // namespace qwo
