// Word sections of the language database: the section cursors, the word
// decoder and the exact word lookup.
//
// An enumeration: make the database current, fill the search state (the
// allowed alphabet indexes per position), LdbStartDecoder, then while
// decodeExhausted is 0 the current word is output[0..*length-1] with number
// decodeWordNumber, and LdbDecodeStream moves on to the next one.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"
#include "stores/selection.h"

namespace qwo {

inline constexpr u8 LdbEscapeByte = 0xFF;
inline constexpr u32 LdbNoWord = 0xFFFFFFFF;

// StatusWordFound when the database holds the entry's word up to case (and up
// to what the character filter maps together), StatusNoMoreEntries when not,
// StatusNotDone when the word cannot be looked up, StatusNotInitialised before
// the languages are set.
EngineStatus LdbFindWord(LinguisticContext* ctx, u16 language, SelectionEntry* entry, u8* exactMatch,
                         u8* lowerCaseMatch, u8 copyCase);

// Search state for an exact lookup of the entry's word: StatusOk, or
// StatusNotDone when the entry cannot be looked up.
EngineStatus LdbPrepareSearch(LinguisticContext* ctx, const SelectionEntry* entry);

void LdbStartDecoder(LinguisticContext* ctx, u16* output, u16* length, u16 capacity);
// The decoder's plan for the prepared search state (length sections, test order)
// without reading; true when the state lets no word through.
bool LdbPlanDecoder(LinguisticContext* ctx);
void LdbDecodeStream(LinguisticContext* ctx);
// Moves the cursor of `section` forward to the run that holds word `target`.
void LdbSeekStream(LinguisticContext* ctx, SectionCursor* cursor, u16 section, u32 target);

// Bit x of a search bitmap row.
inline bool LdbBitmapHas(const u8* row, u16 x) { return (row[x >> 3] >> (x & 7)) & 1; }
inline void LdbBitmapSet(u8* row, u16 x) { row[x >> 3] = static_cast<u8>(row[x >> 3] | (1u << (x & 7))); }
inline void LdbBitmapClear(u8* row, u16 x) { row[x >> 3] = static_cast<u8>(row[x >> 3] & ~(1u << (x & 7))); }

}  // namespace qwo
