// The selection list's one door: ranking of two entries, scoring, insertion with
// duplicate merging, partial-word entries and eviction, and the front end that
// first matches a candidate against the typed symbols.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"
#include "stores/selection.h"

namespace qwo {

// Results of ListInsertCandidate besides 0 (inserted, or dropped by a length rule
// or by ranking) and StatusWordFound (merged into an equal entry).
inline constexpr int InsertRefused = 1;  // the stem cannot be prefixed, or the host's filter refused it

// Bit of ListBuildState::buildFlags: a confirmed entry met an equal whole word.
inline constexpr u32 BuildKeptMetWhole = 0x2;

// Duplicate searches before the order index is sorted and searched binarily.
inline constexpr i32 LinearSearchesBeforeSort = 10;

// --- Ordering -------------------------------------------------------------------
// > 0: a comes before b; < 0: a comes after b; 0: equal.
int ListRankCompare(const LinguisticInfo* info, const SelectionEntry* a, const SelectionEntry* b);
int ListRankCompareMono(const SelectionEntry* a, const SelectionEntry* b);
int ListRankCompareNearKeys(const SelectionEntry* a, const SelectionEntry* b);
int ListRankCompareBilingual(const LinguisticInfo* info, const SelectionEntry* a, const SelectionEntry* b);
// Sorts list positions first..last of listOrder by the duplicate key.
void ListSortOrderIndex(LinguisticInfo* info, int first, int last);

// --- Insertion ------------------------------------------------------------------
int ListAddCandidate(LinguisticContext* ctx, SelectionEntry* entry, u16 first, u16 n, int pass, u8 mode);
int CandidateMatchPair(LinguisticContext* ctx, SelectionEntry* entry, u16 first, u8 n, u8* matched, u8 mode);
void CandidatePostProcess(LinguisticContext* ctx, SelectionEntry* entry, u16 first, u16 n);
int CandidateScore(LinguisticContext* ctx, SelectionEntry* entry, u16 n, int pass);
int ListInsertCandidate(LinguisticContext* ctx, SelectionEntry* entry, int pass, u8 nested);
int ListMergeCandidate(LinguisticContext* ctx, SelectionEntry* entry);
int CandidatePrependStem(SelectionEntry* entry, const SelectionEntry* stem, u16 n);

}  // namespace qwo
