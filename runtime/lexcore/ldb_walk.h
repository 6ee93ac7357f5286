// The correction search over the word index: the words of each length in the
// order of their classes form a tree of common starts, and the edit counts
// of a start against the typed symbols are worked out once for every word
// that shares it. A branch whose start already needs more edits than the
// allowance (and does not fit the symbols position by position) is left
// whole.
#pragma once

#include <cstdint>

#include "lexcore/ldb_work.h"
#include "lexcore/state.h"

namespace rt {

// Orders a filled index's words by length and classes (byChars, shared,
// lengthStart; made in `order`, room for the index's words) and moves their
// classes into `classes` (room for classBytes), each length's in that order:
// the index holds them there from then on, and the array that held them
// before is returned for the caller to free. With `classes` the index's own
// they are ordered where they lie (only as the fill left them), and that
// array is returned. scratch has room for LdbOrderScratch values. Null, and
// no order, when the index is not made, is too large for the order, or
// there is no room for it.
inline constexpr u32 LdbOrderScratch = 2u << 16;
u8* LdbIndexOrderByChars(const LinguisticState* s, LdbWordIndex* index, u8* classes, std::uint64_t* scratch,
                         u32* order);

// The runs of the order by characters (LdbWordIndex::runPairs) and, into
// pairs and starts (room for that many each), their first two classes and
// their first places: the index holds them there from then on. Without room
// (null) the walks look them up.
u32 LdbIndexRunCount(const LdbWordIndex& index);
void LdbIndexNoteRuns(LdbWordIndex* index, u16* pairs, u32* starts);

// The runs of the order from the words' ends (LdbWordIndex::endsRunPairs)
// and, into pairs and starts (room for that many each), the classes of
// their first entries' last two columns and those entries: the index holds
// them there from then on. Without room (null) the walk from the ends reads
// an entry's own.
u32 LdbIndexEndsRunCount(const LdbWordIndex& index);
void LdbIndexNoteEndsRuns(LdbWordIndex* index, u16* pairs, u32* starts);

// Orders each length's words of an index ordered by characters by their
// classes from the last column back (byEnds, sharedEnds, endsClass; made in `work`,
// room for the index's words, scratch with room for LdbOrderScratch values).
// False, and endsOrdered 0, when the index is not ordered by characters, has
// no room for the order or holds a class outside its alphabet.
bool LdbIndexOrderByEnds(const LinguisticState* s, LdbWordIndex* index, std::uint64_t* scratch, u32* work);

// Every word of the index that the prepared correction search could let
// through and the matcher accept (a superset: each still goes through the
// search's tests), in word order, into out (room for `room` words, never
// written past). With fromEnds and the order from the words' ends, the words
// are walked from both ends, each walk bounding the edits on its half of the
// symbols; else from their starts only (the same words). Returns how many;
// NoWordNumber when the search cannot be walked (the index is not ordered,
// or the search is not a correction search) or its words do not fit. The
// starts walked are added to *starts (a statistic; null: none).
u32 LdbCorrectionWalk(const LinguisticState* s, const LdbWordIndex& index, u32* out, u32 room, bool fromEnds = true,
                      std::uint64_t* starts = nullptr);

// Sorts the n word numbers at v (each below `words`, at most 1 << 24), with
// room for n more at spare (null: none): by their bytes from the lowest, each
// pass stable, as many passes as the numbers have bytes. Few numbers, or
// without the room, by comparisons in place.
void LdbSortWordNumbers(u32* v, u32 n, u32 words, u32* spare);

}  // namespace rt
