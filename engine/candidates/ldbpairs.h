// The built-in substitution pairs of the selected language database and the
// host word source.
//
// Pair block (block kind 2 after the word sections): kind, u24 length, a byte
// kept as it is, the language's low byte, u24 offset of the first pair, u24
// offset beyond which no pair starts, u16 count. Pair record: L1, L1 units, L2,
// L2 units (big-endian). Records with L1 or L2 over 64 are never delivered,
// offered or matched, but keep their place in the numbering.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"

namespace qwo {

inline constexpr u8 LdbPairBlockKind = 2;

// Walks the block list after the word sections and records the first pair
// block in the info's pair fields (cleared first). Needs loaded tables.
void LdbReadPairBlock(LinguisticContext* ctx);

// What reading pair `index` found.
enum class LdbPairRead : u8 {
  Delivered,    // both texts written
  Unreachable,  // the walk passed the end offset before the index; nothing written
  Oversize,     // a length over 64; nothing written
  NoBlock,      // no usable pair block serves the language
};
LdbPairRead LdbReadPair(LinguisticContext* ctx, u16 language, u16 index, u16* shortcut, u16* shortcutLength,
                        u16* substitution, u16* substitutionLength);

// 0 (also when nothing was delivered), or 4 when no usable pair block serves the language.
EngineStatus LdbGetPair(LinguisticContext* ctx, u16 language, u16 index, u16* shortcut, u16* shortcutLength,
                        u16* substitution, u16* substitutionLength);
EngineStatus LdbReadU16Array(LinguisticContext* ctx, u16* out, u32 offset, u16 count);
// 0 with the pair's number in *index (and its substitution when both pointers
// are given), 4 when no pair has the shortcut (compared in lower case).
EngineStatus LdbFindPair(LinguisticContext* ctx, u16 language, const u16* shortcut, u16 length, u16* substitution,
                         u16* substitutionLength, u16* index);
// length when a pair's shortcut is the word, else 0; with copyBack the stored
// shortcut overwrites the word.
u16 LdbHasPairWord(LinguisticContext* ctx, u16 language, u16* word, u16 length, u8 exactCase, u8 copyBack);
EngineStatus LdbAddPairCandidates(LinguisticContext* ctx, u16 language, u16 start, u16 n, int pass, u8 mode);

EngineStatus WordSourceAddCandidates(LinguisticContext* ctx, u16 start, u16 n, int pass, u8 mode);
EngineStatus WordSourceRegister(LinguisticContext* ctx, WordSourceCallback callback);
EngineStatus WordSourceUnregister(LinguisticContext* ctx);

}  // namespace qwo
