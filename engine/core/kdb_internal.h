// Inner operations of the keyboard code, shared by its source files.
#pragma once

#include "core/kdb.h"

namespace qwo {

// Header field offsets.
inline constexpr u32 KdbHdrType = 32;
inline constexpr u32 KdbHdrLayoutVersion = 33;
inline constexpr u32 KdbHdrFormat = 34;
inline constexpr u32 KdbHdrChecksum = 38;
inline constexpr u32 KdbHdrContentMajor = 40;
inline constexpr u32 KdbHdrContentMinor = 41;
inline constexpr u32 KdbHdrVariant = 43;
inline constexpr u32 KdbHdrIdLow = 44;
inline constexpr u32 KdbHdrIdHigh = 45;
inline constexpr u32 KdbHdrPageCount = 46;
inline constexpr u32 KdbHdrWordA = 48;
inline constexpr u32 KdbHdrWordB = 50;
inline constexpr u32 KdbHdrPageTable = 52;

// Record field offsets.
inline constexpr u32 KdbPageRegionCount = 8;    // KdbPage / KdbRegion: count byte, then u32 offsets
inline constexpr u32 KdbPageFirstOffset = 9;
inline constexpr u32 KdbBlockKind = 0;
inline constexpr u32 KdbBlockRect = 1;
inline constexpr u32 KdbBlockKeyCount = 9;
inline constexpr u32 KdbBlockRows = 10;
inline constexpr u32 KdbBlockColumns = 11;
inline constexpr u32 KdbBlockCellWidth = 12;
inline constexpr u32 KdbBlockCellHeight = 14;
inline constexpr u32 KdbBlockTableA = 16;       // key list: cell table; grid: character-list table
inline constexpr u32 KdbBlockTableB = 18;       // key list: key offsets; grid: cell table offset
inline constexpr u32 KdbKeyKind = 8;
inline constexpr u32 KdbKeyCharCount = 9;
inline constexpr u32 KdbKeyLabel = 10;
inline constexpr u32 KdbKeyChars = 11;

inline constexpr u8 KdbMaxListChars = 16;

// Merge modes of the fills.
inline constexpr int KdbMergeAppend = 0;   // append a new symbol
inline constexpr int KdbMergeRebuild = 1;  // build the last symbol again (kana conversion only)
inline constexpr int KdbMergeAdd = 2;      // add to the symbol just built (second keyboard)

// Reads through the host callback; a failure or a short read is StatusReadFailed.
EngineStatus KdbReadBytes(KdbContext* ctx, u32 offset, u32 count, u8* out);
EngineStatus KdbReadU8(KdbContext* ctx, u32 offset, u8* out);
EngineStatus KdbReadU16(KdbContext* ctx, u32 offset, u16* out);
EngineStatus KdbReadU32(KdbContext* ctx, u32 offset, u32* out);
// Four u16 values: left, top, right, bottom.
EngineStatus KdbReadRect(KdbContext* ctx, u32 offset, u16 rect[4]);

inline bool KdbRectHas(const u16 rect[4], u16 x, u16 y) {
  return x >= rect[0] && x <= rect[2] && y >= rect[1] && y <= rect[3];
}

// Block header bytes 0-15: kind, rectangle, key count, rows, columns, cell size.
struct KdbBlockHeader {
  u8 kind;
  u16 rect[4];
  u8 keyCount;
  u8 rows;
  u8 columns;
  u16 cellWidth;
  u16 cellHeight;
};
EngineStatus KdbReadBlockHeader(KdbContext* ctx, u32 block, KdbBlockHeader* h);
// The block at blockOffset becomes the one the key and cell reads refer to.
void KdbAdoptBlock(KdbContext* ctx, const KdbBlockHeader& h);
// The record named by entry `index` of the u16 table whose offset the block at
// blockOffset holds at tableField.
EngineStatus KdbReadTableEntry(KdbContext* ctx, u32 tableField, u32 index, u32* record);
// In the grid block adopted last: the cell (row-major index) that lists `list` with
// the greatest weight; the first such cell wins ties, none gives cell 0.
EngineStatus KdbBestCellOfList(KdbContext* ctx, u8 list, u32* cell);

EngineStatus KdbCheckContext(const KdbContext* ctx, bool needLoaded);
bool KdbSecondaryPresent(const KdbContext* ctx);
void KdbResetHash(KdbContext* ctx);

EngineStatus KdbReadHeader(KdbContext* ctx, u16 keyboard);
EngineStatus KdbSelectPage(KdbContext* ctx, u16 keyboard, u16 page, u16* keyCount);
EngineStatus KdbSetKeyboards(KdbContext* ctx, u16 primaryKeyboard, u16 primaryPage, u16 secondaryKeyboard,
                             u16 secondaryPage);
// Sum of the kind bytes of the key-list keys of the current page.
EngineStatus KdbPageFingerprint(KdbContext* ctx, u32* sum);

// Finds the block and cell under a point of the current page.
EngineStatus KdbFindKeyAt(KdbContext* ctx, u16 x, u16 y);
// In the key-list block found last: the key under the point (its record offset and,
// when rect is given, its rectangle).
EngineStatus KdbKeyUnderPoint(KdbContext* ctx, u16 x, u16 y, u32* keyOffset, u16* rect);
// In the grid block found last: offset of the KdbCellKey record of the hit cell.
EngineStatus KdbHitCellRecord(KdbContext* ctx, u32* cellOffset);
// Finds the block holding a page-global key number: its offset (in blockOffset and
// blockKind) and the key's index within it.
EngineStatus KdbLocateKeyNumber(KdbContext* ctx, u16 keyNumber, u8* index);

// One keyboard's fills (its page selected), with a merge mode. *isString (may be
// null) tells whether the key was a string key, which became a run of symbols.
EngineStatus KdbTapFill(KdbContext* ctx, WordSymbInfo* symbols, u16 x, u16 y, u8 value, u16* keyCode,
                        int mergeMode, bool* isString);
EngineStatus KdbKeyFill(KdbContext* ctx, WordSymbInfo* symbols, u16 keyNumber, u8 value, u16* keyCode,
                        int mergeMode, bool* isString);
// Builds symbol s from the KdbCellKey record at cellOffset of the grid block found
// last. keyOnly keeps only the cell's own key; tap raises the first weight to 255.
EngineStatus KdbFillFromCell(KdbContext* ctx, SymbolEntry* s, u16 language, u32 cellOffset, int mergeMode,
                             bool keyOnly, bool tap);
// Builds symbol s from the KdbKey record at keyOffset.
EngineStatus KdbFillFromKey(KdbContext* ctx, SymbolEntry* s, u16 language, u32 keyOffset, int mergeMode,
                            bool* isString);

// Writes the version text when the buffer holds the diagnostic sequence.
EngineStatus KdbDiagnosticCheck(KdbContext* ctx, WordSymbInfo* symbols);
// The one-shot shift and caps lock flags as a symbol's shift value (1, 2 or 0).
u8 KdbShiftFromFlags(const WordSymbInfo* symbols);

// The multi-tap steps for a tap and a key press (merge mode 0: the kana conversion
// that would rebuild in place is switched off).
EngineStatus KdbMultitapTapStep(KdbContext* ctx, WordSymbInfo* symbols, u16 x, u16 y);
EngineStatus KdbMultitapKeyStep(KdbContext* ctx, WordSymbInfo* symbols, u16 keyNumber, u8 value, u16* keyCode);

// The key of a page that produces a character: a key whose own character it is
// (label of a key-list key, first character of a grid list) ends the search; else
// the first key in page order holding it. String keys are never chosen. *keyNumber
// is page-global, *inGrid tells the block kind, rect the key's rectangle.
EngineStatus KdbLocateChar(KdbContext* ctx, u16 character, u16 keyboard, u16 page, u8* inGrid, u16* keyNumber,
                           u16 rect[4], u8 firstOnly);
// Replays one history entry's symbols into the (cleared) buffer; StatusNotDone when
// they cannot be reproduced.
EngineStatus KdbRebuildFromHistory(KdbContext* ctx, WordSymbInfo* symbols, const WordHistoryEntry& entry);

}  // namespace qwo
