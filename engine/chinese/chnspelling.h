// What the host sees of the spelling list: reading and choosing an interpretation,
// the spelling codes as UTF-16 units and back, tone symbols, the feature word and
// the fuzzy option mask; which entry is chosen after a build, the entries that do
// not come from the mode's analysis, and the test that a spelling is covered.
#pragma once

#include "chinese/context.h"

namespace qwo {

// --- Entry points ------------------------------------------------------------------------------
EngineStatus ChnGetSpelling(ChineseContext* ctx, u8 i, ChnSpelling* out);
EngineStatus ChnSelectSpelling(ChineseContext* ctx, u8 i);
u8 ChnGetSpellingType(ChineseContext* ctx, u8 i);
// Appends `tone` (27-31) after the symbols that `spelling` spells, one unit per symbol.
EngineStatus ChnAddToneSymbol(WordSymbInfo* symbols, const ChnSpelling* spelling, u16 tone);
EngineStatus ChnEnableFeature(ChineseContext* ctx, u32 n);
EngineStatus ChnDisableFeature(ChineseContext* ctx, u32 n);
EngineStatus ChnSetDbOptionMask(ChineseContext* ctx, u16 mask);
u8 ChnTestDbOption(ChineseContext* ctx, u8 n);
EngineStatus ChnGetCharSpelling(ChineseContext* ctx, u16 c, u8 reading, u8 withTones, ChnSpelling* out);
EngineStatus ChnGetSpellingTones(ChineseContext* ctx, u8* out);

// --- Conversions ---------------------------------------------------------------------------------
u16 SpellCodeToUnit(const ChineseContext* ctx, u8 code);
u8 UnitToSpellCode(ChineseContext* ctx, u16 unit);
void SpellEntryToChnSpelling(const ChineseContext* ctx, const SpellingEntry* e, ChnSpelling* out);
void ChnSpellingToEntry(ChineseContext* ctx, const ChnSpelling* spelling, SpellingEntry* e);
// The letters of a spelling as text: tones, delimiters and separators left out,
// Bopomofo codes as their units. Returns the units written (at most ChnPhraseMax).
u8 SpellLettersAsText(const ChineseContext* ctx, const SpellingEntry* e, u16* out);
void SpellEntryMakeSpecial(u8 type, SpellingEntry* e);
u8 SpellingToneMask(ChineseContext* ctx, const SpellingEntry* e);
bool SpellFeatureOn(const ChineseContext* ctx, u32 n);

// --- The spelling list after the analysis -----------------------------------------------------------
void SpellListSelectDefault(ChineseContext* ctx);
void SpellListAddExtras(ChineseContext* ctx);
// Explicitly delimited phonetic input: the first split into syllables whose every
// leading run has phrases becomes an entry. Always 1.
u8 SpellListAddDelimited(ChineseContext* ctx, const u8* inputCodes, u8 inputCodeCount);
// 1: the entry covers the spelling; 2: the entry must give way to it; 0: neither.
u8 SpellEntryCovers(const SpellingEntry* entry, const u8* codes, u8 n);
u8 SpellListFindCovering(SpellingList* list, const u8* codes, u8 n);

// The key type a symbol was made with: 1 from a key, 2 an explicit character.
u16 SymbolKeyType(const SymbolEntry* symbol);

// --- The alphabetic selection list of the attached linguistic context --------------------------------
// ListBuild's status; with `recase` the selected entry's case (types 8-10) is applied again.
EngineStatus AlphaListRebuild(ChineseContext* ctx, u8 recase);
// Re-cases the list for spelling type 8, 9 or 10 (any other type: as typed, rebuilt).
EngineStatus AlphaShiftForType(ChineseContext* ctx, u8 type);
EngineStatus AcceptAlphabeticCandidate(ChineseContext* ctx, u16 i);

}  // namespace qwo
