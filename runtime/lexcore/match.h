// Whether a candidate word fits the typed symbols of a range: store words
// against the symbols' groups, language-database words against the class
// tables of the search, and the letter case the user typed.
//
// Both kinds of word go through one matcher: first position by position, then,
// where corrections are on, a banded edit distance with exchanges, locked
// positions and the trailing-character rule.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "lexcore/state.h"

namespace rt {

// Match codes of one character against one symbol.
enum MatchCode : u8 { MatchNone = 0, MatchLater = 1, MatchFirst = 2 };

// Offers a store word: skipped when shorter than the range allows, otherwise
// matched and scored. Always 0.
EngineStatus ListAddCandidate(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, u8 pass, u8 correction);
EngineStatus CandidateMatchPair(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, bool* matched,
                                u8 correction);
// 0 when the word fits (errorCount, altKeyCount, keyProbability set), StatusNoFit when not.
EngineStatus CandidateMatchKeys(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, u8 correction);
void CandidateMatchChar(const LinguisticState* s, u16 symbol, u16 c, bool firstGroupOnly, u8* code, u8* weight,
                        u8* singleValued);
void CandidateApplyInputCase(const LinguisticState* s, SelectionEntry* e, u16 start, u16 L);

// The decoded database word (the decoder's current classes) against the search's class tables.
EngineStatus LdbMatchCandidates(LinguisticState* s, SelectionEntry* e, u32 unused, u16 L, u8 correction);

// The masks of a database word's positions against the search's symbols,
// which LdbMatchRank may keep for LdbRankAlternatives of the same word:
// made for its length, the input length and the first groups only or not,
// match and first for the word's positions only (no other is looked at).
struct LdbRankMasks {
  u8 made;
  u8 firstGroupOnly;
  i32 W, L;
  u32 locked;
  u32 match[LdbMaxSections];
  u32 first[LdbMaxSections];
};

// What LdbMatchCandidates makes of a database word of these classes (e holds
// its length and characters, the rest cleared) without weighing its
// corrections: StatusOk with the error and alternative counts set, and the
// keyProbability when *probabilityKnown (none was weighed); StatusNoFit when
// the word does not fit; StatusNotDone when only the full match can tell.
// Without `alternatives` a correction's altKeyCount is left 0, no more than
// the full match counts.
// The masks it made are kept in *masks (when not null).
EngineStatus LdbMatchRank(const LinguisticState* s, const u8* classes, SelectionEntry* e, u16 L, u8 correction,
                          bool alternatives, bool* probabilityKnown, LdbRankMasks* masks = nullptr);
// The altKeyCount the full match gives a correction that LdbMatchRank left
// uncounted (e as it left it), when it is below `below`; else at least
// `below` (255: always the count).
// Masks LdbMatchRank kept for the word are used when they fit.
u8 LdbRankAlternatives(const LinguisticState* s, const u8* classes, const SelectionEntry& e, u16 L, u8 correction,
                       u8 below, const LdbRankMasks* masks = nullptr);

// The key-match probability from the product of the first min(L, 8) factors.
u16 ScaleProbability(std::uint64_t product, u32 L);

}  // namespace rt
