// Spelling alternatives: the single syllables the unconsumed input can begin with, as
// a short list the host shows and picks from, and the entries of the spelling list
// that come through the syllable matcher or from the letters as typed.
#pragma once

#include "chinese/context.h"

namespace qwo {

// --- Entry points ------------------------------------------------------------------------------
u8 ChnGetAlternativeCount(ChineseContext* ctx);
EngineStatus ChnGetActiveAlternative(ChineseContext* ctx, u8* out);
EngineStatus ChnSetActiveSpelling(ChineseContext* ctx, u8 i);
EngineStatus ChnSetAlternativePinned(ChineseContext* ctx, u8 on);

// --- The alternative list, filled from the matcher's alternatives in their order -----------------
struct AltListBuildState {
  const u8* given;  // codes whose alternative becomes active, or null
  u8 givenLength;
  bool lastSkipped;  // the previous single-syllable alternative was not added
};
void AltListStart(ChineseContext* ctx, AltListBuildState* state, const u8* given, u8 n);
void AltListOffer(ChineseContext* ctx, AltListBuildState* state, u8 position, const u8* codes, u8 length,
                  u32 value);
void AltListFinish(ChineseContext* ctx);

// --- Spelling-list entries of the matcher and the typed letters --------------------------------------
u8 SpellListAddExplicit(ChineseContext* ctx);
void SpellListDropAlternatives(SpellingList* list);
bool SpellListHasPhoneticEntry(const SpellingList* list);

}  // namespace qwo
