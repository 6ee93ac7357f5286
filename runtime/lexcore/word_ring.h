// The list builder's segment records in the word symbol buffer: per symbol
// position the prefix recorded there and the stem found there, and the ring of
// segment words with the undo records that roll it back when symbols are
// removed. A later segment search takes its fixed stem from them.
//
// n below is the buffer's symbol count; positions count symbols from 1 where
// a record is "at p" (the record of the prefix that ends after symbol p).
// Everything read back from the block is clamped before it indexes anything.
#pragma once

#include "common/records.h"
#include "lexcore/state.h"

namespace rt {

inline constexpr u32 RingSlots = 6;

// Clears the records of positions from..to, and every prefix mark at or below
// `to` that was recorded for more than to symbols.
void ListResetPositions(WordSymbInfo* w, u32 from, u32 to);
// The largest p in 1..n-1 whose prefix was recorded for fewer than n symbols; 0 none.
u32 ListSegmentStart(const WordSymbInfo& w);
// Characters of the prefix before the segment start (0 when there is none).
u32 ListPrefixLength(const WordSymbInfo& w);
// The entry's word becomes the prefix ending after symbol p.
void ListRecordPrefix(WordSymbInfo* w, u32 p, const SelectionEntry& entry);
// The stem's typed part at p taken from S: false when S is too short.
bool ListMakeStem(const WordSymbInfo& w, u32 p, SelectionEntry* stem, const SelectionEntry& S);
// Records the entry as the segment word of `pos` symbols.
void ListRingRecord(WordSymbInfo* w, const SelectionEntry& entry, u32 pos);
// The current segment word's characters for symbols start..start+length-1
// (code 41); false when it holds nothing for them.
bool ListRingEntry(const WordSymbInfo& w, u32 start, u32 length, bool allowCompletion, SelectionEntry* out);
// Before a build for n symbols: clears the records when asked to, otherwise
// undoes what the positions beyond n recorded into the ring.
void ListRollBackSegments(WordSymbInfo* w);

}  // namespace rt
