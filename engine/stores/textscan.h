// Scans of a text the host passes in: learning the words that are new to the user
// word database, handing the host the next new word, and finding the next word the
// language sources do not know, with its corrections left in the list.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"

namespace qwo {

// Adds every new word of text[0..n-1] as a user word; the first failing addition
// ends the scan and is returned (the words before it stay learned).
EngineStatus RudbLearnFromText(LinguisticContext* ctx, const u16* text, u16 n);

// The next new word from *cursor (*remaining units left) into out (capacity at
// least 64, no terminator). *cursor moves to the unit after the word and
// *remaining counts what is left; StatusNoMoreEntries when no new word is left.
EngineStatus RudbNextNewWord(LinguisticContext* ctx, const u16** cursor, u16* remaining, u16* out, u16 capacity,
                             u16* outLength);

// The first word of text[0..n-1] for which the language sources offer no exact
// whole word: *word points at it, the symbol buffer holds it and the list its
// corrections (*listCount). tokenStart and tokenLength (either may be null) receive
// the run of non-blank units around it, walking back no further than textStart.
// StatusNoMoreEntries when every word is known. Flags and options are restored.
EngineStatus SpellCheckText(LinguisticContext* ctx, const u16* textStart, const u16* text, u16 n, u8* listCount,
                            const u16** word, const u16** tokenStart, u16* tokenLength);

}  // namespace qwo
