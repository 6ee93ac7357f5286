// The context ring (CDB): the text the user committed lately, as a ring of
// UTF-16 units in which words are separated by one blank and a break of context
// by two or more; and the current and previous context word kept beside it.
//
// Image: a 12-byte header of little-endian 16-bit words (size, change count,
// write position, 6 reserved bytes), then R = (size - 12) / 2 little-endian units.
// The text ends just before the write position; the oldest text begins there.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"
#include "stores/selection.h"

namespace qwo {

inline constexpr u32 CdbHeaderSize = 12;
inline constexpr u16 CdbMinImageSize = 1600;
inline constexpr u32 CdbImageSizeAt = 0;
inline constexpr u32 CdbChangeCountAt = 2;
inline constexpr u32 CdbWritePosAt = 4;
inline constexpr u16 CdbBlank = 0x0020;

// --- API ----------------------------------------------------------------------
// image null with size 0 detaches the ring. A ring whose size word or write
// position does not fit is reset; registration always ends the context.
EngineStatus CdbRegister(LinguisticContext* ctx, u8* image, u16 size, StoreWriteCallback write);
// Sets both context words from a text without writing the ring.
EngineStatus CdbSetContextWords(LinguisticContext* ctx, const u16* text, u32 count);
EngineStatus CdbReset(LinguisticContext* ctx);

// --- Noting words ------------------------------------------------------------
void CdbClearContextWords(LinguisticContext* ctx);
EngineStatus CdbClearContextWordsChecked(LinguisticContext* ctx);
void CdbNoteWordIfOn(LinguisticContext* ctx, SelectionEntry* word);
// May overwrite the word's units with the stored form of a shortcut.
void CdbNoteWord(LinguisticContext* ctx, SelectionEntry* word);
// The committed text was the substitution of `entry`: notes its shortcut, ends
// the context and notes the word before it again.
void CdbNoteShortcutWord(LinguisticContext* ctx, SelectionEntry* entry);

// --- The ring ----------------------------------------------------------------
// The only way a byte of the image changes: through the context's writer, or
// copied here last byte first.
void CdbWrite(LinguisticContext* ctx, u8* destination, const u8* source, u32 n);
void CdbBumpCount(LinguisticContext* ctx, u16 n);
void CdbFillBlanks(LinguisticContext* ctx);
void CdbAppend(LinguisticContext* ctx, const u16* units, u32 n);
// Blanks directly before the write position, at most 2.
u32 CdbTrailingBlanks(LinguisticContext* ctx);
void CdbEndContext(LinguisticContext* ctx);
bool CdbEndsWithWord(LinguisticContext* ctx, const u16* units, u32 n);
void CdbReadLastWord(LinguisticContext* ctx, SelectionEntry* word);

// Units of the registered ring (0 when none) and the unit at ring index i < R;
// the write position always within the ring.
u32 CdbRingLength(const LinguisticInfo* info);
u16 CdbUnitAt(const LinguisticInfo* info, u32 i);
u32 CdbWritePos(const LinguisticInfo* info);
// Whether a ring unit stands for the lower-case unit of a context word: with a
// secondary language its lower case under either language, else under the
// current database's language.
bool CdbUnitMatches(const LinguisticInfo* info, u16 ringUnit, u16 lowered);

}  // namespace qwo
