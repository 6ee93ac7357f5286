// The keyboard-database reader both input modules share: the loaded keyboard and
// page, header and page checks, shift state and the version text. The database
// is read only through the host's callback; every field in it is big-endian.
#pragma once

#include "common/records.h"
#include "common/status.h"
#include "common/types.h"

namespace rt {

struct KdbReader;

// Reads count bytes at offset of the reader's keyboard; 0 and *got == count is
// the only success.
using KdbReadCallback = int (*)(KdbReader* reader, u32 offset, u32 count, u8* buffer, u32* got);

// A box of the database; all four edges are inside.
struct KdbBox {
  u16 left, top, right, bottom;
  bool Contains(u32 x, u32 y) const { return left <= x && x <= right && top <= y && y <= bottom; }
};

// Flags word of a reader context.
enum KdbFlag : u32 {
  KdbShiftOnceFlag = 0x1,
  KdbCapsLockFlag = 0x2,
  KdbAmbiguousFlag = 0x4,     // key input: one key stands for all its characters
  KdbMultitapFlag = 0x8,      // key input: a repeated key cycles its characters
  KdbCyclePendingFlag = 0x10, // key input: a multi-tap cycle waits for more presses
};

// Key-record fields (offsets from the key record's start).
inline constexpr u32 KeyKindAt = 0;
inline constexpr u32 KeyBoxAt = 1;
inline constexpr u32 KeyCountAt = 9;
inline constexpr u32 KeyRowsAt = 10;
inline constexpr u32 KeyColumnsAt = 11;
inline constexpr u32 KeyCellWidthAt = 12;
inline constexpr u32 KeyCellHeightAt = 14;
inline constexpr u32 KeyTableAAt = 16;   // kind 0: cell table; other kinds: list table
inline constexpr u32 KeyTableBAt = 18;   // kind 0: sub-key offsets; other kinds: cell table

// Sub-key types with a behaviour of their own.
inline constexpr u8 SubKeyString = 4;
inline constexpr u8 SubKeyFunction = 5;
inline constexpr u8 SubKeyPunctuation = 6;  // may hold more than 16 characters

struct KdbReader {
  KdbReadCallback readCallback;
  u16 keyboardId;  // layout type in the high byte, language in the low byte
  u16 page;
  u16 pageCount;
  void* userValue;  // the module object
  u16 headerWordA;
  u16 headerWordB;
  u16 pageTableOffset;
  u32 pageOffset;
  KdbBox pageBox;
  u8 regionCount;
  // Cursors of the last region and key visited.
  u32 regionOffset;
  KdbBox regionBox;
  u8 keyCount;
  u32 keyOffset;
  KdbBox keyBox;
  // The key found last and the cell under the last tap.
  u8 keyKind;
  u8 rows;
  u8 columns;
  u16 cellWidth;
  u16 cellHeight;
  u8 column;
  u8 row;
};

// The part of a reader context both modules have.
struct KdbContextBase {
  u32 flags;
  KdbReader reader;
  u16 initSignature;
  u16 loadedSignature;
};

// A sub-key record (its characters, or a function key's code, follow at 11).
struct KdbSubKey {
  KdbBox box;
  u8 type;
  u8 count;
  u8 flag;  // copied into the symbol's first group; 255 = no exact form
};

// Raw reads; any failure or short read is StatusReadFailed.
EngineStatus KdbRead(KdbReader* r, u32 offset, u32 count, u8* buffer);
EngineStatus KdbReadU8(KdbReader* r, u32 offset, u8* v);
EngineStatus KdbReadU16(KdbReader* r, u32 offset, u16* v);
EngineStatus KdbReadU32(KdbReader* r, u32 offset, u32* v);
EngineStatus KdbReadBox(KdbReader* r, u32 offset, KdbBox* box);

// Moves the region cursor to region i of the current page, the key cursor to
// key j of the current region.
EngineStatus KdbReadRegion(KdbReader* r, u32 i);
EngineStatus KdbReadKey(KdbReader* r, u32 j);
// Kind, rows, columns and cell size of the key under the cursor.
EngineStatus KdbReadKeyGrid(KdbReader* r);
// Sub-key s of the key under the cursor: its absolute offset and record.
EngineStatus KdbReadSubKey(KdbReader* r, u32 s, u32* offset, KdbSubKey* sub);
// Fills the groups of s with the n characters of the sub-key at offset, 16 per
// group, weight 1; upper-case forms are CharToUpper's, or the characters as
// stored when upperAsStored.
EngineStatus KdbFillSubKeyGroups(KdbReader* r, u32 offset, u32 n, bool upperAsStored, SymbolEntry* s);

// Visits every key record of the current page, regions in order and keys in
// order, with the region and key cursors on it. The visitor answers
// KdbWalkNext, KdbWalkStop or KdbWalkFailed (a read failed).
enum KdbWalk { KdbWalkNext, KdbWalkStop, KdbWalkFailed };
EngineStatus KdbReadKeyOffset(KdbReader* r, u32 j);
template <typename Visit>
EngineStatus KdbWalkKeys(KdbReader* r, Visit visit) {
  for (u32 i = 0; i < r->regionCount; ++i) {
    if (KdbReadRegion(r, i) != StatusOk) return StatusReadFailed;
    for (u32 j = 0; j < r->keyCount; ++j) {
      if (KdbReadKeyOffset(r, j) != StatusOk) return StatusReadFailed;
      const KdbWalk step = visit(r);
      if (step == KdbWalkFailed) return StatusReadFailed;
      if (step == KdbWalkStop) return StatusOk;
    }
  }
  return StatusOk;
}

EngineStatus KdbCheckContext(const KdbContextBase* ctx, bool needLoaded);
EngineStatus KdbReadHeader(KdbReader* r);
EngineStatus KdbSelectPage(KdbReader* r);
// mixed: some key of the current page is not of kind 0.
EngineStatus KdbCheckKeyKinds(KdbReader* r, bool* mixed);

// Initialises and loads; keyListOnly refuses pages with keys of other kinds.
EngineStatus KdbInitContext(KdbContextBase* ctx, u16 keyboardId, u16 page, KdbReadCallback read,
                            void* userValue, bool keyListOnly);
EngineStatus KdbSetKeyboard(KdbContextBase* ctx, u16 keyboardId, u16 page, bool keyListOnly);
EngineStatus KdbSetPage(KdbContextBase* ctx, u16 page);
EngineStatus KdbGetPage(KdbContextBase* ctx, u16* page);
// Makes page current when it differs (a failed selection keeps the new number).
EngineStatus KdbChangePage(KdbContextBase* ctx, u16 page);
EngineStatus KdbShiftOff(KdbContextBase* ctx, WordSymbInfo* w, u16 page);
EngineStatus KdbShiftOnce(KdbContextBase* ctx, WordSymbInfo* w, u16 page);
EngineStatus KdbCapsLock(KdbContextBase* ctx, WordSymbInfo* w, u16 page);

// The version text "QWO KDB Taa.bb Lcc.dd.ee Vff.gg" from the header.
EngineStatus KdbGetVersion(KdbReader* r, u16* text, u32 capacity, u16* length);
// After the diagnostic key sequence, the version text goes into the buffer.
EngineStatus KdbCheckVersionSequence(KdbReader* r, WordSymbInfo* w);

// The case flag of a new symbol from the context's shift flags.
u8 KdbCaseFlag(const KdbContextBase* ctx);

}  // namespace rt
