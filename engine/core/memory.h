// Memory routines, the start-up check of the integer types and the core version text.
#pragma once

#include "core/status.h"
#include "core/types.h"

namespace qwo {

// Counts of 0 (or below) do nothing; ranges must not overlap.
u8* CopyBytes(u8* destination, const u8* source, int count);
u16* CopyUnits16(u16* destination, const u16* source, int count);
void ZeroBytes(void* p, u32 count);
u8* FillBytes(u8* p, int count, int value);
u16* FillUnits16(u16* p, int count, int value);
// Two upper-case hex digits of the low 8 bits of value.
void ByteToHex(int value, u16 out[2]);

EngineStatus CheckTypeWidths();
u8 KanaSupportEnabled();

// Needs a buffer of at least 70 units; writes 37 units, no terminating zero.
EngineStatus GetCoreVersion(u16* buffer, u16 length, u16* count);

}  // namespace qwo
