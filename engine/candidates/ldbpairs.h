// The built-in pair block of the selected language database.
#pragma once

#include "core/types.h"
#include "stores/linguistic.h"

namespace qwo {

inline constexpr u8 LdbPairBlockKind = 2;

// Walks the block list after the word sections and records the first pair
// block in the info's pair fields (cleared first). Needs loaded tables.
void LdbReadPairBlock(LinguisticContext* ctx);

// Runs at every language database selection: refreshes the pair-block
// information and the auto-substitution store's entry for the language.
void AsdbSyncLdbPairs(LinguisticContext* ctx, u16 language, u8 force);

}  // namespace qwo
