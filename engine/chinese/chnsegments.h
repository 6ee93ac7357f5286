// Composing a phrase from chosen segments: the segment stack, choosing a candidate,
// taking segments back, reading and committing the composed phrase, and the
// context phrases (what was committed last, or the text before the cursor) that
// prediction and learning join to the next phrase.
#pragma once

#include "chinese/context.h"

namespace qwo {

inline constexpr u8 ChnSegmentMaxChars = 32;

// --- Entry points ------------------------------------------------------------------------------
EngineStatus ChnSelectCandidate(ChineseContext* ctx, u16 i, ChnSpelling* spelling, u8* consumed);
EngineStatus ChnResetMatch(ChineseContext* ctx);
EngineStatus ChnUndoSegment(ChineseContext* ctx);
EngineStatus ChnGetComposedPhrase(ChineseContext* ctx, ChnPhrase* phrase, ChnSpelling* spelling, u8* consumed);
EngineStatus ChnCommitPhrase(ChineseContext* ctx);
EngineStatus ChnSetContextChars(ChineseContext* ctx, const u16* chars, u32 count);

// --- The segment stack ------------------------------------------------------------------------------
// `indexes` may be null: the segment did not come from the database.
EngineStatus SegStackPush(SegmentStack* stack, const u16* chars, const u16* indexes, u8 n, u8 symbols);
EngineStatus SegStackPop(SegmentStack* stack);
EngineStatus SegStackGetPhrase(const SegmentStack* stack, ChnPhrase* chars, ChnPhrase* indexes);
bool PhraseIsComplete(const ChnPhrase* phrase);

// --- Learning and the context phrases ------------------------------------------------------------------
void ChnLearnPhrase(ChineseContext* ctx, const ChnPhrase* phrase, u8 kind, u16 frequency, u8 mark);
void ContextAddPhrase(ChineseContext* ctx, const ChnPhrase* phrase);
u8 ContextGetPhrases(ChineseContext* ctx, const u16** start, u8 n);

// --- Choosing a phonetic candidate -------------------------------------------------------------------
EngineStatus ChnPushPhoneticSegment(ChineseContext* ctx, u16 i, SpellingEntry* out, const SpellingEntry* selected);
EngineStatus ChnSelectPhonetic(ChineseContext* ctx, u16 i, const SpellingEntry* entry, ChnSpelling* spelling);
u8 SpellEntrySyllableEnd(const SpellingEntry* e, u8 n);
u8 CandUnitsAreIndexes(const ChineseContext* ctx, const u16* units, u8 n);

// --- Choices of the code modes (stroke, Cangjie and Quick) --------------------------------------------
EngineStatus ChnPushStrokeSegment(ChineseContext* ctx, u16 i, const SpellingEntry* selected);

// --- The user phrase database as learning and search see it ---------------------------------------------
void CudbAddPhrase(ChineseContext* ctx, const ChnPhrase* phrase, u8 scheme, u16 frequency, u8 origin);
void CudbSearch(ChineseContext* ctx, u8 allowLonger, const u16* prefix, u8 prefixLength, u8* exists, u8 kind,
                u8 toneMode, u8* toneMask, const u8* toneFilter, u8 exact, CandidateList* list);

}  // namespace qwo
