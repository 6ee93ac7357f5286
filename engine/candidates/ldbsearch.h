// Candidate search in the language database: the typed symbols described to the
// word decoder, the words it delivers matched against the keys, and the fitting
// ones scored into the selection list.
#pragma once

#include "core/types.h"
#include "stores/linguistic.h"

namespace qwo {

// Passes: candidates of the primary pass get source 27, of the secondary pass 37,
// of any other pass 17.
inline constexpr int PassPrimary = 1;
inline constexpr int PassSecondary = 2;

// Candidates from the database of `language` for symbols start..start+n-1;
// *offered = candidates offered to the list (at most 255).
void ListAddLdbCandidates(LinguisticContext* ctx, u16 language, u16 start, u16 n, u8* offered, int pass, u8 mode);
void LdbSearchCandidates(LinguisticContext* ctx, u16 start, u16 n, int pass, u8 mode);
void LdbPrepareCandidateSearch(LinguisticContext* ctx, u16 start, u16 count, u8 mode);
void LdbMarkInputSymbols(LinguisticContext* ctx, u16 start, u16 n);
void LdbMarkSymbol(LinguisticContext* ctx, u16 index, u8* lockCarry, u16 position);
void LdbBuildCorrectionSets(LinguisticContext* ctx, u8 mode, u8* exactFallback);

}  // namespace qwo
