// The user stores as the dictionary and the list sources reach them: the
// auto-substitution pairs (ASDB), the context ring (CDB) and the user words
// (RUDB), each an image in host memory, and the learning from accepted words
// and committed text.
//
// Images are registered without being copied; an image whose size word,
// checksum or structure does not hold up is reset to an empty store. Every
// write goes through the store's write callback, or is copied last byte first.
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
// Enumeration: user pairs in area order, then the enabled built-in pairs.
// direction 1 forwards, 0 backwards; *shortcutLength 0 starts anew.
EngineStatus AsdbGetPair(LinguisticState* s, u16* shortcut, u16* shortcutLength, u16* substitution,
                         u16* substitutionLength, u8 direction);
EngineStatus AsdbGetSubstitution(LinguisticState* s, const u16* shortcut, u16 length, u16* substitution,
                                 u16* substitutionLength);
EngineStatus AsdbCount(LinguisticState* s, u16* count);
// The length of the user pair whose shortcut is `word` (after lower-casing
// both unless exactCase); with copyBack the stored shortcut replaces the word. 0 when none.
u16 AsdbFindShortcut(LinguisticState* s, u16* word, u16 n, bool exactCase, bool copyBack);
// After a language selection: finds the database's built-in pair block (only
// while an image is registered) and brings the language's entry up to date.
void AsdbSyncLdbPairs(LinguisticState* s, u8 force);
// Whether built-in pair `index` of `language` is switched on in the image.
bool AsdbLdbPairEnabled(const LinguisticState* s, u16 language, u16 index);
void AsdbDisableLdbPair(LinguisticState* s, u16 language, u16 index);
EngineStatus AsdbAddCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction);

// Layout of the image header.
inline constexpr u32 AsdbHeaderSize = 432;
inline constexpr u32 AsdbRegionCount = 6;
inline constexpr u32 AsdbPairCountAt = 4;
inline constexpr u32 AsdbFreeBytesAt = 6;
inline constexpr u32 AsdbLanguageListAt = 32;
inline constexpr u32 AsdbLanguageEntries = 52;
inline constexpr u32 AsdbLanguageEntrySize = 38;
inline constexpr u32 AsdbLanguageCount = 10;
inline constexpr u32 AsdbBitmapBytes = 32;
inline constexpr u32 AsdbMinSize = 10240;

// --- Context ring ----------------------------------------------------------------------

EngineStatus CdbRegister(LinguisticState* s, u8* image, u16 size, StoreWriteCallback write);
EngineStatus CdbReset(LinguisticState* s);
// Ends the ring's current context with a separator and empties the context word.
EngineStatus CdbCloseWord(LinguisticState* s);
// The context word becomes the text's last word, lower-cased.
EngineStatus CdbSetContextWords(LinguisticState* s, const u16* text, u16 n);
// The context word becomes the record's word, lower-cased.
void CdbSetContextWord(LinguisticState* s, const SelectionEntry& record);
void CdbWriteChars(LinguisticState* s, const u16* chars, u16 n);
// Blanks among the two characters before the write position, counted back to the first non-blank.
u32 CdbCountTrailingBlanks(LinguisticState* s);
// With an image: blanks until the ring ends with two.
void CdbEnsureSeparator(LinguisticState* s);
// Writes the context word (unless the ring already ends with it) and then the
// record's word, each followed by a blank.
void CdbLearnWord(LinguisticState* s, SelectionEntry* record);
EngineStatus CdbAddCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction);

inline constexpr u32 CdbHeaderSize = 12;
inline constexpr u32 CdbCountAt = 2;
inline constexpr u32 CdbPositionAt = 4;
inline constexpr u32 CdbMinSize = 1600;

// --- User words --------------------------------------------------------------------------

// size above 65,535 (the size word's range) gives StatusOutOfRange and registers nothing.
EngineStatus RudbRegister(LinguisticState* s, u8* image, u32 size, StoreWriteCallback write);
EngineStatus RudbDeleteAllWords(LinguisticState* s);
EngineStatus RudbAddWord(LinguisticState* s, const u16* word, u16 n);
EngineStatus RudbFindWord(LinguisticState* s, const u16* word, u16 n);
EngineStatus RudbDeleteWord(LinguisticState* s, const u16* word, u16 n);
EngineStatus RudbDeleteReorderWord(LinguisticState* s, const u16* word, u16 n);
EngineStatus RudbWordCount(LinguisticState* s, u16* count);
// Enumeration of the user words in area order; *n 0 starts anew.
EngineStatus RudbNextWord(LinguisticState* s, u16* word, u8* n, u8 forward);
EngineStatus RudbAddReorderWord(LinguisticState* s, const SelectionEntry& record);
// kind: 0 every record, 1 user words, 2 reorder words. The length of the
// matching record, or 0; with bump its frequency counts one use.
u16 RudbFindRecord(LinguisticState* s, const SelectionEntry& record, u8 kind, bool bump);
// k updates more; the 1,000th decays every frequency. k = 0 sets the count to 0.
void RudbCountUpdates(LinguisticState* s, u32 k);
void RudbDecayAll(LinguisticState* s);
// kind: 0 every record, 1 user words, 2 reorder words.
EngineStatus RudbAddCandidates(LinguisticState* s, u8 kind, u16 start, u16 L, u8 pass, u8 correction);

inline constexpr u32 RudbHeaderSize = 40;
inline constexpr u32 RudbBucketCount = 10;
inline constexpr u32 RudbUpdateCountAt = 4;
inline constexpr u32 RudbUserCountAt = 6;
inline constexpr u32 RudbReorderCountAt = 8;
inline constexpr u32 RudbFreeBytesAt = 10;
inline constexpr u32 RudbThresholdAt = 12;
inline constexpr u32 RudbMinSize = 10240;
inline constexpr u16 RudbUserStart = 160;    // frequency of a new user word
inline constexpr u16 RudbReorderStart = 54;  // of a new reorder word; the threshold after a reset
inline constexpr u16 RudbFrequencyStep = 64;
inline constexpr u16 RudbFrequencyCeiling = 64000;
inline constexpr u32 RudbDecayPeriod = 1000;

// The bucket of a word of n characters.
u32 RudbBucketOf(u32 n);

// --- Learning ----------------------------------------------------------------------------

// The learning step for a word the user accepted from the list (fromText 0) or
// committed as text (fromText 1): the record's word, split at blanks, is
// learned piece by piece into the user word store and the context ring. The
// status is that of the last piece.
EngineStatus LearnAcceptedWords(LinguisticState* s, const SelectionEntry& record, u8 fromText);
// Takes the punctuation off the ends of a word that is mostly not punctuation:
// true when the word changed.
bool LearnTrimPunctuation(SelectionEntry* record);

}  // namespace rt
