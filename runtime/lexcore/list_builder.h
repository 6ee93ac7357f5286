// The selection list over the word symbol buffer: emptying it, handing out its
// entries, and building it from the typed symbols.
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

// The list builder and the learning from accepted entries and committed text
// are not built yet: after their argument tests they answer StatusNotDone and
// change nothing (ListBuild reports no entries and no default).
EngineStatus ListBuild(LinguisticState* s, WordSymbInfo* w, u8* entryCount, u8* defaultIndex);
EngineStatus ListAcceptEntry(LinguisticState* s, WordSymbInfo* w, u8 position);
EngineStatus ListNoteText(LinguisticState* s, const u16* text, u16 length);

}  // namespace rt
