// Key matching: whether a candidate word fits the typed symbols, as the input
// itself, a completion of it or a spelling correction with at most c errors,
// and how well (key-match probability, error count, near-key count).
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"
#include "stores/selection.h"

namespace qwo {

// Match levels of a word character at an input position.
inline constexpr u8 MatchLevelNone = 0;
inline constexpr u8 MatchLevelNear = 1;   // a later group of a ranked symbol
inline constexpr u8 MatchLevelExact = 2;

// Position flags: a fixed or locked position is never skipped or replaced.
inline constexpr u8 PositionFree = 0;
inline constexpr u8 PositionFixed = 1;
inline constexpr u8 PositionLocked = 2;

// A symbol kind and a key kind whose groups are all exact keys.
inline constexpr u8 SymbKindAllExact = 4;
inline constexpr u8 SymbClassAllExact = 6;

// A definite character: never skipped or replaced by a correction.
inline bool SymbolIsFixed(const SymbolEntry& e) {
  return e.kind == SymbKindExplicit || e.kind == SymbKindStringRun ||
         (e.exactSymbol == 1 && e.kind != SymbKindMultiTap) || e.symbolClass == SymbClassAllExact ||
         e.symbolClass == SymbClassPunct;
}
// Ranked groups: only the first holds exact keys, the later ones near keys.
inline bool SymbolGroupsRanked(const SymbolEntry& e) {
  return !(e.symbolClass == SymbClassAllExact || e.kind == SymbKindSingle || e.kind == SymbKindMultiTap ||
           e.kind == SymbKindAllExact);
}

// The allowance: spelling errors an input of n symbols may carry.
inline int MatchAllowance(int n) { return n < 9 ? n / 3 : 3; }

// What symbol `index` of the symbol buffer says of character u.
void CandidateMatchChar(LinguisticContext* ctx, u16 index, u16 u, u8 firstOnly, u8* level, u8* weight, u8* flag,
                        u16 language);

// StatusOk when the entry's word fits symbols start..start+n-1 (filling
// keyProbability, errorCount, nearKeyCount and perhaps lowering sourceCode),
// StatusNoFit when not. Correction mode bits 0-1: 0 none, 1 exact keys, 2-3 any key.
EngineStatus CandidateMatchKeys(LinguisticContext* ctx, SelectionEntry* entry, u16 start, u16 n, u8 mode);

// The same for the word the language database decoder has just delivered into
// the entry, over the search state the candidate search prepared. Positions 32
// and above, which the search state has no rows for, are asked of the symbols
// start + i directly.
EngineStatus LdbMatchCandidates(LinguisticContext* ctx, SelectionEntry* entry, u16 start, u16 n, u8 mode);
// The same with the word's alphabet indexes in row[0..min(wordLength, 32)-1]
// instead of the section cursors.
EngineStatus LdbMatchRow(LinguisticContext* ctx, SelectionEntry* entry, const u8* row, u16 start, u16 n, u8 mode);

}  // namespace qwo
