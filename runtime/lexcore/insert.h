// Where a candidate enters the selection list: scoring, the duplicate merge,
// the placement rules under the list's limits, the order of entries, the stem
// put in front of candidates and the host's character filter.
//
// The list state lives in the shared word symbol buffer; the list's address
// and the filter are this process's (in the state). Every count read back
// from the block is clamped first, since other processes may write it.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "lexcore/state.h"

namespace rt {

// Source codes (bits 0-5 of an entry's sourceCode).
enum SourceCode : u8 {
  SourceTyped = 0,        // the typed sequence (with bit 0x40)
  SourceContext = 3,      // context ring
  SourceUserStore = 4,    // user word store
  SourceLdbTrailing = 5,  // database word whose alignment ends in an extra ' - or .
  SourceHost = 6,         // host word source
  SourceUserPair = 7,     // user substitution pair
  SourceLdbPair = 8,      // built-in substitution pair
  SourceLdb = 9,          // database word
  SourceRing = 41,        // segment ring word
  SourcePunctuation = 42,
  SourceDemoted = 44,
  SourceDiagnostic = 45,
  SourceLastSymbol = 46,
};
inline constexpr u8 SourceBits = 0x3F;
inline constexpr u8 RankTyped = 0x40;  // the typed-sequence entry
inline constexpr u8 RankBest = 0x80;   // the best entry that fits the keys

// Pass kinds: the main pass, the two segment passes (codes 3-9 raised by 18
// or 28) and punctuation / single-character entries.
enum PassKind : u8 { PassMain = 0, PassSegment1 = 1, PassSegment2 = 2, PassSingle = 3 };

// Bits 0-5 with the segment passes' offsets taken off.
u8 BaseCode(u8 sourceCode);

// Counts of the list state, clamped to what the list can hold.
u32 ListCapacityOf(const WordSymbInfo& w);
u32 BuildCountOf(const WordSymbInfo& w);

EngineStatus CandidateScore(LinguisticState* s, SelectionEntry* e, u16 inputLength, u8 passKind);
// 0 inserted, replaced or dropped by the limits; 1 refused (stem or filter); 20 merged.
EngineStatus ListInsertCandidate(LinguisticState* s, SelectionEntry* e, u8 passKind);
EngineStatus ListMergeCandidate(LinguisticState* s, SelectionEntry* e);
// Whether an entry as ListInsertCandidate places it (after the stem, case,
// filter and merge steps, merging with no entry) would change the list as it
// is now. Changes nothing itself.
bool ListPlacementChanges(LinguisticState* s, const SelectionEntry& e);
// The entry as CandidateScore scores it and ListInsertCandidate takes it up
// to the merge, with neither a stem nor the character filter there: false
// when there is one of them, or the insert would stop short of trying it
// whatever the list holds (nothing more need be asked then).
bool ListPrepareAttempt(const LinguisticState* s, SelectionEntry* e, u16 inputLength, u8 passKind);
// Whether an entry of the list holds the entry's text: the insert merges it.
bool ListHoldsText(const LinguisticState* s, const SelectionEntry& e);
// The least score with which a prepared entry that merges with none changes
// a slot when it is tried: 0 whatever its score, ListNeverChanges for none.
inline constexpr std::uint64_t ListNeverChanges = std::uint64_t{1} << 32;
std::uint64_t ListLeastChangingScore(LinguisticState* s, SelectionEntry e);

// 1 when a comes strictly before b.
int ListCompareEntries(const LinguisticState* s, const SelectionEntry& a, const SelectionEntry& b);
int ListCompareByScore(const SelectionEntry& a, const SelectionEntry& b);
int ListCompareByKeyMatches(const SelectionEntry& a, const SelectionEntry& b);

// Puts the first m characters of the stem in front of the entry's word: 1, or 0 refused.
int ListPrependStem(SelectionEntry* e, const SelectionEntry& stem, u16 m);
// Runs the host's character filter over the word, then the substitution: the
// first non-zero result, else 0.
int ListEntryFilterChars(const LinguisticState* s, SelectionEntry* e);
// 1 when the entry agrees with the typed keys exactly.
int CandidateFitsKeys(const LinguisticState* s, const SelectionEntry& e);

}  // namespace rt
