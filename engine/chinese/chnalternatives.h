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
// *length: the room of `units` in, the alternative's length out (also when it is too small: 31).
EngineStatus ChnGetAlternative(ChineseContext* ctx, u16 i, u16* units, u16* length);

EngineStatus ChnRebuildSpellings(ChineseContext* ctx);

struct SyllAlternative;
EngineStatus ChnFetchAlternative(ChineseContext* ctx, u8 i, SyllAlternative* out);
// Fixes alternative i as the spelling of the first symbols (while the matcher is active).
EngineStatus ChnApplyAlternative(ChineseContext* ctx, u8 i);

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
// The whole list from the matcher's alternatives; the one equal to `codes` is active.
void AltListBuild(ChineseContext* ctx, const u8* codes, u8 n);

// --- Spelling-list entries of the matcher and the typed letters --------------------------------------
// The matcher's whole-input spellings as kind-4 entries; `prefix` (room for a whole
// spelling) gets the first one's first syllable. Returns the number of spellings.
u8 SpellListAddAlternatives(ChineseContext* ctx, u8* prefix, u8* prefixLength);
u8 SpellListAddExplicit(ChineseContext* ctx);
void SpellListDropAlternatives(SpellingList* list);
bool SpellListHasPhoneticEntry(const SpellingList* list);

}  // namespace qwo
