// Word history of committed words and automatic capitalisation.
#pragma once

#include "core/status.h"
#include "core/symbuf.h"
#include "core/types.h"

namespace qwo {

// Host: writes up to max units of the text directly before the cursor (the last one
// next to the cursor), sets *count and returns 0, or returns a non-zero status.
using PrecedingTextCallback = int (*)(u32 userValue, u16 max, u16* buffer, u16* count);

inline constexpr u16 PrecedingTextMax = 20;

// Records the committed word (length at most 64) with the symbols that produced it.
void SymbBufSaveHistory(WordSymbInfo* buffer, const u16* text, u16 length);
EngineStatus SymbBufCheckAutoCap(WordSymbInfo* buffer, u8* capitalise, PrecedingTextCallback textBefore,
                                 u32 userValue);
bool IsOpeningMark(u16 c);
bool IsSentenceEnd(const WordSymbInfo* buffer, u16 c);

}  // namespace qwo
