// The auto-substitution store (ASDB): a host-held image of the user's shortcut
// pairs in a circular record area split into six regions by shortcut length,
// and per language the switches of the language database's built-in pairs.
//
// Image: a 432-byte header of native 16-bit words, then the record area from
// offset 432 to imageSize - 1, read as a ring. Records are big-endian:
//   pair        0x80 0x00 L1 L2, L1 shortcut units, L2 substitution units (1..64 each)
//   free block  0x60 + (size >> 8), size & 0xFF, size - 2 bytes of no meaning
//   filler      0x40 (each region's start mark, or a free byte)
// Positions handed between these operations are area positions (0 .. A - 1,
// A = imageSize - 432); AsdbNoPosition means none.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"
#include "stores/selection.h"

namespace qwo {

inline constexpr u32 AsdbHeaderSize = 432;
inline constexpr u16 AsdbMinImageSize = 10240;
// A reset makes one free block per region; above this size one would need more
// than a free block's 13-bit length.
inline constexpr u16 AsdbMaxImageSize = 49584;
inline constexpr int AsdbRegionCount = 6;
inline constexpr u16 AsdbMaxText = 64;
inline constexpr u32 AsdbNoPosition = 0xFFFFFFFF;

// Header word offsets.
inline constexpr u32 AsdbImageSizeAt = 0;
inline constexpr u32 AsdbChecksumAt = 2;
inline constexpr u32 AsdbUserPairCountAt = 4;
inline constexpr u32 AsdbFreeBytesAt = 6;
inline constexpr u32 AsdbRegionStartAt = 20;
inline constexpr u32 AsdbLanguageRecencyAt = 32;
inline constexpr u32 AsdbLanguageEntriesAt = 52;

// Language entries: u16 language, u16 builtinPairCount, u16 enabledCount, 32 bitmap bytes.
inline constexpr int AsdbLanguageSlots = 10;
inline constexpr u32 AsdbLanguageEntrySize = 38;
inline constexpr u32 AsdbEntryLanguageAt = 0;
inline constexpr u32 AsdbEntryPairCountAt = 2;
inline constexpr u32 AsdbEntryEnabledCountAt = 4;
inline constexpr u32 AsdbEntryBitsAt = 6;
inline constexpr u32 AsdbEntryBitsBytes = 32;
inline constexpr u16 AsdbEntryBitCount = 256;  // built-in pairs from this index on have no bit and stay on
static_assert(AsdbLanguageEntriesAt + AsdbLanguageSlots * AsdbLanguageEntrySize == AsdbHeaderSize);

// Record kinds (AsdbKindOfByte) and the kind argument of AsdbWriteRecord.
inline constexpr u8 AsdbKindInvalid = 0;
inline constexpr u8 AsdbKindPair = 1;
inline constexpr u8 AsdbKindFree = 2;
inline constexpr u8 AsdbKindFiller = 3;
inline constexpr u8 AsdbFillerByte = 0x40;

// asdbCursorPart: the built-in part starts at index 0.
inline constexpr u16 AsdbCursorBuiltInStart = 0xFFFF;

// --- Image, registration and checksum ----------------------------------------
// API. A null image with size 0 sets the feature bit only (built-in pairs work
// without a store). An image whose size word, structure or checksum does not
// hold is reset to empty (status 0).
EngineStatus AsdbRegister(LinguisticContext* ctx, u8* image, u16 size, StoreWriteCallback write);
EngineStatus AsdbReset(LinguisticContext* ctx);
u16 AsdbChecksum(LinguisticContext* ctx);
// The only way a byte of the image changes: through the context's writer, or
// copied here last byte first.
void AsdbWrite(LinguisticContext* ctx, void* destination, const void* source, int length);
// Writes a record head at area position p (kind 1 pair head a = L1, b = L2; kind 2
// free block of a bytes; kind 3 filler) and returns checksum plus the bytes written.
u16 AsdbWriteRecord(LinguisticContext* ctx, u32 position, u8 kind, u16 a, u16 b, u16 checksum);
// Region of a shortcut length, its filler as start and the next region's filler
// (with toEnd region 0's) as end.
void AsdbRegionBounds(LinguisticContext* ctx, u16 length, u8 toEnd, u8* region, u32* start, u32* end);
u8 AsdbRegionOfLength(u16 length);
u8 AsdbKindOfByte(u8 first);
// Reads of a registered image at area positions, with the ring's wrap.
u32 AsdbAdvance(const u8* image, u32 position, u32 n);
u32 AsdbReadRecordHead(const u8* image, u32 position, u8 head[4]);
u8 AsdbRecordKindAt(const u8* image, u32 position, u32* size);
u32 AsdbRecordSize(const u8* image, u32 position);

// --- Space -------------------------------------------------------------------
// Area position of a free block of exactly (L1 + L2) x 2 + 4 bytes in the
// region of L1, compacting as needed; AsdbNoPosition when there is no room.
u32 AsdbFindRoom(LinguisticContext* ctx, u16 l1, u16 l2);
u16 AsdbMakeRoom(LinguisticContext* ctx, u32 position, u16 need, u8 region);
u16 AsdbCompact(LinguisticContext* ctx, u32 position, u16 need, u8 region);
void AsdbMoveRun(LinguisticContext* ctx, u32 destination, u32 source, u32 n);

// --- Pairs -------------------------------------------------------------------
EngineStatus AsdbAddPair(LinguisticContext* ctx, const u16* shortcut, const u16* substitution, u16 shortcutLength,
                         u16 substitutionLength);
EngineStatus AsdbDeletePair(LinguisticContext* ctx, const u16* shortcut, u16 length);
EngineStatus AsdbCount(LinguisticContext* ctx, u16* count);
// API: *shortcutLength = 0 starts; afterwards pass back what the last call returned.
EngineStatus AsdbGetPair(LinguisticContext* ctx, u16* shortcut, u16 shortcutCapacity, u16* shortcutLength,
                         u16* substitution, u16 substitutionCapacity, u16* substitutionLength, u8 forward);
EngineStatus AsdbGetSubstitution(LinguisticContext* ctx, const u16* shortcut, u16 length, u16* out, u16 outCapacity,
                                 u16* outLength);
// Length of the stored user shortcut that matches word (0 = none); with copyBack
// the stored units overwrite the word.
u16 AsdbFindShortcut(LinguisticContext* ctx, u16* word, u16 length, u8 exact, u8 copyBack);
EngineStatus AsdbAddCandidates(LinguisticContext* ctx, u16 start, u16 inputLength, int pass, u8 allowance);

// --- Language entries and built-in pair bits ---------------------------------
// Runs at every language database selection, registration and reset: reads the
// built-in pair block anew and brings the language's entry up to date.
void AsdbSyncLdbPairs(LinguisticContext* ctx, u16 language, u8 force);
// Header offset of the entry owned by the language's low byte; 0 = none.
u32 AsdbFindLanguageEntry(const u8* image, u16 language);
void AsdbClaimLanguageSlot(LinguisticContext* ctx, u8 language);
void AsdbLanguageToFront(LinguisticContext* ctx, u8* image, u8 language);
void AsdbLanguageToBack(LinguisticContext* ctx, u8* image, u8 language);
void AsdbDisableLdbPair(LinguisticContext* ctx, u16 language, u16 index);
u8 AsdbLdbPairEnabled(LinguisticContext* ctx, u16 language, u16 index);

}  // namespace qwo
