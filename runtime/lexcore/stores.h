// The user stores as the dictionary and the list sources reach them: the
// auto-substitution pairs (ASDB), the context ring (CDB) and the user words
// (RUDB), each a host-owned image.
//
// The stores themselves are not built yet. Registration answers StatusNotDone
// and registers nothing, so every operation that needs an image answers as it
// does without one (StatusNoAsdb, StatusNoCdb, StatusNoUserStore; the sources
// add nothing). What needs no image works: the pair switches, the context
// word, and reading the per-language pair bitmap of an image.
#pragma once

#include "common/records.h"
#include "lexcore/state.h"

namespace rt {

// --- Auto-substitution pairs ---------------------------------------------------------

EngineStatus AsdbRegister(LinguisticState* s, u8* image, u16 size, StoreWriteCallback write);
EngineStatus AsdbReset(LinguisticState* s);
EngineStatus AsdbEnableUserPairs(LinguisticState* s);
EngineStatus AsdbDisableUserPairs(LinguisticState* s);
EngineStatus AsdbEnableLdbPairs(LinguisticState* s);
EngineStatus AsdbDisableLdbPairs(LinguisticState* s);
EngineStatus AsdbAddPair(LinguisticState* s, const u16* shortcut, const u16* substitution, u16 shortcutLength,
                         u16 substitutionLength);
EngineStatus AsdbDeletePair(LinguisticState* s, const u16* shortcut, u16 length);
EngineStatus AsdbGetPair(LinguisticState* s, u16* shortcut, u16* shortcutLength, u16* substitution,
                         u16* substitutionLength, u8 direction);
EngineStatus AsdbGetSubstitution(LinguisticState* s, const u16* shortcut, u16 length, u16* substitution,
                                 u16* substitutionLength);
EngineStatus AsdbCount(LinguisticState* s, u16* count);
// After a language selection: finds the database's built-in pair block (only
// while an image is registered) and brings the language's bitmap up to date.
void AsdbSyncLdbPairs(LinguisticState* s, u8 force);
// Whether built-in pair `index` of `language` is switched on in the image.
bool AsdbLdbPairEnabled(const LinguisticState* s, u16 language, u16 index);
EngineStatus AsdbAddCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction);

// Layout of the image's per-language pair bitmaps.
inline constexpr u32 AsdbLanguageEntries = 52;
inline constexpr u32 AsdbLanguageEntrySize = 38;
inline constexpr u32 AsdbLanguageCount = 10;

// --- Context ring ----------------------------------------------------------------------

EngineStatus CdbRegister(LinguisticState* s, u8* image, u16 size, StoreWriteCallback write);
EngineStatus CdbReset(LinguisticState* s);
EngineStatus CdbCloseWord(LinguisticState* s);
// The context word becomes the text's last word, lower-cased.
EngineStatus CdbSetContextWords(LinguisticState* s, const u16* text, u16 n);
EngineStatus CdbAddCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction);

// --- User words --------------------------------------------------------------------------

EngineStatus RudbRegister(LinguisticState* s, u8* image, u32 size, StoreWriteCallback write);
EngineStatus RudbDeleteAllWords(LinguisticState* s);
EngineStatus RudbAddWord(LinguisticState* s, const u16* word, u16 n);
EngineStatus RudbFindWord(LinguisticState* s, const u16* word, u16 n);
EngineStatus RudbDeleteWord(LinguisticState* s, const u16* word, u16 n);
EngineStatus RudbWordCount(LinguisticState* s, u16* count);
EngineStatus RudbNextWord(LinguisticState* s, u16* word, u8* n, u8 forward);
// kind: 0 every record, 1 user words, 2 reorder words.
EngineStatus RudbAddCandidates(LinguisticState* s, u8 kind, u16 start, u16 L, u8 pass, u8 correction);

}  // namespace rt
