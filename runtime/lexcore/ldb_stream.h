// The language database's word streams: one run-length coded stream of
// character classes per column, over the words in frequency order. A search
// first turns the typed symbols into allowed classes per position, then the
// decoder walks the column streams together and stops at each word whose
// tested columns hold allowed classes.
#pragma once

#include "common/records.h"
#include "lexcore/ldb_work.h"
#include "lexcore/state.h"

namespace rt {

// Class tables for symbols start .. start+L-1 of the buffer.
void LdbPrepareSearch(LinguisticState* s, const WordSymbInfo* w, u16 start, u16 L, u8 correction);
void LdbPrepareSymbolClasses(LinguisticState* s, const SymbolEntry& symbol, u8* lockedSeen, u16 position);
void LdbMergeCorrectionClasses(LinguisticState* s, u8 correction);
// Class tables that allow exactly the characters of a word (and their case
// partners). False when the word cannot be searched for (longer than the
// database's columns, or with a completion part): nothing is prepared then.
bool LdbPrepareWordClasses(LinguisticState* s, const SelectionEntry& word);

// Sets the column streams up and finds the first fitting word: its characters
// in wordOut, its length in *lengthOut, its number in the decoder's `word`;
// or the decoder's `ended` flag.
void LdbStartDecoder(LinguisticState* s, u16* wordOut, u16* lengthOut, u16 capacity);
// The first fitting word whose number is at least `from`.
void LdbDecodeStream(LinguisticState* s, u32 from);

// The first classes whose longer words the running one-character search may
// pass over, for its caller to mark; null when the search does not pass over
// any (each search starts with none marked).
u8* LdbPassOverClasses(LinguisticState* s);
// The marks of the running exact search of two to four symbols served by the
// word index (LdbPassOverMarks), for its caller to set; null when the search
// is of another kind, or when a text's classes cannot be told from its
// characters. A new generation drops every mark and the entries' keys.
LdbPassOverMarks* LdbIndexPassOver(LinguisticState* s);
void LdbNewPassOverGeneration(LdbPassOverMarks* marks);
void LdbMarkPassOver(LdbPassOverMarks* marks, u32 prefix);
// An entry's text added to the marks' keys (and the prefixes of the keys).
void LdbAddEntryText(const LinguisticState* s, LdbPassOverMarks* marks, const u16* text, u32 length);
// The words the index passed over as tried inserts since the last call.
u32 LdbTakePassedAttempts(LinguisticState* s);

// The word index of the loaded database, in three steps over arrays the
// caller allocates between them: the word count (0 when the column streams
// are not all sound, or no database is loaded: no index then); the lengths and
// first two classes into key (room for the count), and the bytes the other
// classes take (false when not sound); the rest of the index. The first step
// reads column 0's stream; the measure reads every column's, side by side a
// block of words at a time, into `cells` (room for LdbIndexCellBytes), and
// copies the other classes in word order to `spill` when they fit in its
// spillBytes; the fill takes them from there, or reads the columns again.
inline constexpr u32 LdbIndexBlockWords = 2048;
inline constexpr u32 LdbIndexCellBytes = LdbMaxSections * LdbIndexBlockWords + 16;
u32 LdbIndexCountWords(LinguisticState* s);
bool LdbIndexMeasure(LinguisticState* s, LdbWordIndex* index, u8* cells, u8* spill, u32 spillBytes);
bool LdbIndexFill(LinguisticState* s, LdbWordIndex* index, u8* cells, const u8* spill, u32 spillBytes);

// StatusWordFound when the database holds the word, StatusNoMoreEntries when not.
EngineStatus LdbFindWord(LinguisticState* s, const SelectionEntry& word);
// "QWO LDB Taa.bb Lcc.dd Vff.gg.hh.ii" from header bytes: 34 units, no terminating zero.
EngineStatus LdbFormatVersion(LinguisticState* s, u16* buffer, u32 capacity, u16* length);
// The built-in pair whose word equals `word` after lower-casing both.
EngineStatus LdbFindPair(LinguisticState* s, const u16* word, u16 length, u16* substitution, u16* substitutionLength,
                         u16* index);
// The length when a built-in pair's word equals `word` (exactly, or after
// lower-casing both); with copy the database's characters replace the word's. 0 when none.
u16 LdbHasPairWord(LinguisticState* s, u16* word, u16 length, bool exactCase, bool copy);

}  // namespace rt
