// The selection list over the word symbol buffer: emptying it, handing out its
// entries, building it from the typed symbols, and learning from what the user
// accepts or commits.
//
// The list is built for every prefix of the input that has not been built yet,
// one symbol at a time, so that what each shorter prefix found (its stem, the
// segment records) is there for the longer one. Input split by break symbols
// (a locked accepted word, an explicit digit or punctuation character, a
// punctuation key) is searched after its last break with the part before it
// as a fixed stem.
#pragma once

#include "common/records.h"
#include "lexcore/lexcore.h"
#include "lexcore/state.h"

namespace rt {

// An empty list; the state's list operations work on this buffer from now on.
void ListReset(LinguisticState* s, WordSymbInfo* w);

// The public part of the entry at list position `position`. StatusNotDone when
// the list is stale (built for another symbol count).
EngineStatus ListGetEntry(LinguisticState* s, WordSymbInfo* w, SelectionEntryPublic** out, u8 position);

// Builds the list for the buffer's symbols: 0, StatusNoMoreEntries without
// entries, StatusNotDone for more than 32 symbols (list emptied), or the
// failing status of a shorter prefix's build.
EngineStatus ListBuild(LinguisticState* s, WordSymbInfo* w, u8* entryCount, u8* defaultIndex);
// The list for the buffer's current symbol count.
EngineStatus ListBuildAtPosition(LinguisticState* s, WordSymbInfo* w, u8* entryCount);
// Candidates of the part after a break of kind breakKind: K symbols from
// `start` end with the break; passType 0-3 says how the break joins the stem.
// True when a source tried to insert something.
bool ListBuildSegment(LinguisticState* s, WordSymbInfo* w, u16 start, u16 K, u8 breakKind, const SelectionEntry& S,
                      u8 passType, u16 value, bool typedMode, u8 correction);
// After sorting: better-fitting words of the same kind move to the top, words
// a substitution names follow it, demoted entries lose their completions.
void ListReorderTop(LinguisticState* s, WordSymbInfo* w);

// Learns the word at list position `position`, in the parts the segment
// records show.
EngineStatus ListAcceptEntry(LinguisticState* s, WordSymbInfo* w, u8 position);
// Learns every word of committed text.
EngineStatus ListNoteText(LinguisticState* s, const u16* text, u16 length);
// One word: StatusCharNotAllowed (and a separator in the context ring) for a
// blank, control or unknown character.
EngineStatus ListLearnWord(LinguisticState* s, const u16* chars, u16 length, u8 fromText, u8 sourceCode);

}  // namespace rt
