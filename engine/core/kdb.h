// Keyboard database (KDB) input: the keyboard context, header and integrity checks,
// pages, taps and key presses into the word symbol buffer, multi-tap cycling, and
// the way back from characters and committed words to keys.
//
// The engine reads a KDB only through the host's read callback and keeps nothing of
// it but the header values and cursors held in the KdbContext.
#pragma once

#include "core/status.h"
#include "core/symbuf.h"
#include "core/types.h"

namespace qwo {

struct KdbContext;

// Reads count bytes at offset of the KDB of ctx->currentKeyboard; 0 = success. A
// non-zero result or fewer bytes than asked is a failed read.
using KdbReadCallback = int (*)(KdbContext* ctx, u32 offset, u32 count, u8* buffer, u32* got);
// Told after every multi-tap step that leaves a cycle open: {1, 1, key identity + 1}.
// The result is not used.
using KdbRequestCallback = int (*)(KdbContext* ctx, WordSymbInfo* symbols, const u32 request[3]);
// May rewrite one character of a multi-tap list in place; the result is not used.
using KdbKeyEventCallback = int (*)(u32 value, u16* character);

// KdbContext::flags
inline constexpr u32 KdbFlagAmbiguous = 0x1;
inline constexpr u32 KdbFlagMultitap = 0x2;
inline constexpr u32 KdbFlagCyclePending = 0x4;
inline constexpr u32 KdbFlagKeyOnly = 0x8;

inline constexpr u16 KdbNoPage = 0xFFFE;      // currentPage: no page geometry loaded
inline constexpr int KdbCycleCapacity = 32;   // entries of the multi-tap lists
inline constexpr int KdbKanaHookCount = 6;
inline constexpr u16 KdbVersionCapacity = 70; // smallest buffer KdbGetVersion accepts

// Key kinds with behaviour in the keyboard code (KdbKey byte 8, KdbCharList byte 0).
inline constexpr u8 KdbKindNoRect = 2;
inline constexpr u8 KdbKindString = 4;
inline constexpr u8 KdbKindFunction = 5;

// The engine's whole keyboard state; owned by the host, zeroed by KdbInit.
struct KdbContext {
  u32 flags;
  KdbReadCallback read;
  KdbRequestCallback request;
  u16 primaryKeyboard;
  u16 primaryPage;
  u16 secondaryKeyboard;
  u16 secondaryPage;
  u16 currentKeyboard;  // keyboard whose header is loaded; the read callback serves it
  u16 pageCount;
  u32 userValue;        // the host's; never read by the engine
  u16 currentPage;      // page of currentKeyboard whose geometry is loaded, or KdbNoPage
  u16 pageKeyCount;
  u16 headerWordA;
  u16 headerWordB;
  u16 pageTableOffset;
  u32 pageOffset;
  u16 pageLeft, pageTop, pageRight, pageBottom;
  u8 regionCount;
  u32 regionOffset;
  u8 blockKind;
  u16 boxLeft, boxTop, boxRight, boxBottom;
  u8 blockCount;
  u32 blockOffset;
  u8 blockRows, blockColumns;
  u16 cellWidth, cellHeight;
  u8 hitColumn, hitRow;
  u16 layoutFamily;
  KdbKeyEventCallback keyEvent;
  u32 keyEventValue;
  u8 cycleShift;
  u8 cycleIndex;
  u8 cycleCount;
  u8 cycleRawCount;
  u16 cycleKey;
  u16 cycleList[KdbCycleCapacity];
  u16 cycleRaw[KdbCycleCapacity];
  u16 cycleCased[KdbCycleCapacity];
  void* kanaHooks[KdbKanaHookCount];  // kana conversion; never installed in this build
  u8 kanaMode;
  u8 entryKind;   // last input: 0 tap, 1 key press
  u8 entryShift;  // the buffer's one-shot shift bit at the last input
  u8 entryValue;
  u32 symbolHash;
  u16 entryX;     // x of the last tap, or the key number of the last key press
  u16 entryY;
  u8 headerValid;
  u16 initSignature;
  u16 loadedSignature;
};

// --- Set-up and queries ------------------------------------------------------
EngineStatus KdbInit(KdbContext* ctx, u16 primaryKeyboard, u16 primaryPage, u16 secondaryKeyboard,
                     u16 secondaryPage, KdbReadCallback read, KdbRequestCallback request, u32 userValue);
EngineStatus KdbSetPages(KdbContext* ctx, u16 primaryPage, u16 secondaryPage);
EngineStatus KdbGetPages(KdbContext* ctx, u16* primaryPage, u16* secondaryPage);
EngineStatus KdbGetKeyboards(KdbContext* ctx, u16* primaryKeyboard, u16* secondaryKeyboard);

// --- Database checks ---------------------------------------------------------
// Needs no initialised context: only ctx and read must be given.
EngineStatus KdbCheckIntegrity(KdbContext* ctx, u16 keyboard, KdbReadCallback read);
// capacity at least KdbVersionCapacity; *length 31 (one keyboard) or 55 (two).
EngineStatus KdbGetVersion(KdbContext* ctx, u16* text, u16 capacity, u16* length);

// --- Input -------------------------------------------------------------------
// value: the list position highlighted before the event, NoListIndex = none. On
// success *keyCode is 0, or the code of the function key hit (no symbol added).
EngineStatus KdbProcessTap(KdbContext* ctx, WordSymbInfo* symbols, u16 x, u16 y, u8 value, u16* keyCode);
EngineStatus KdbProcessKey(KdbContext* ctx, WordSymbInfo* symbols, u16 keyNumber, u8 value, u16* keyCode);

// --- Characters to keys and word rebuilding -----------------------------------
// Presses the key of the current page that produces the character (its lower-case
// form first, then its upper-case form, then on the secondary keyboard). firstOnly
// considers only each key's first character. Multi-tap mode: StatusIllegalMode.
EngineStatus KdbProcessChar(KdbContext* ctx, WordSymbInfo* symbols, u16 character, u8 value, u16* keyCode,
                            u8 firstOnly);
// The rectangle (left, top, right, bottom) of the key-list key under a point of the
// current page; grid keys and keys of kind 2 have none (StatusNoKeys, zeroed rect).
EngineStatus KdbGetKeyInfo(KdbContext* ctx, u16 x, u16 y, u16 rect[4]);
// Rebuilds the symbols of a committed word for re-editing: the input that produced
// it when the history holds it, else each character looked up on the keyboard (or
// entered explicitly). Leaves the buffer locked on the word.
EngineStatus KdbSetSymbolsFromWord(KdbContext* ctx, WordSymbInfo* symbols, const u16* word, u16 length);
// Kana conversion, switched off in this build: StatusNotDone whenever there are symbols.
EngineStatus KdbConvertKana(KdbContext* ctx, WordSymbInfo* symbols);

// --- Modes and multi-tap -------------------------------------------------------
EngineStatus KdbSetAmbiguousMode(KdbContext* ctx, u16 primaryPage, u16 secondaryPage);
EngineStatus KdbSetMultitapMode(KdbContext* ctx, u16 primaryPage, u16 secondaryPage);
EngineStatus KdbEndMultitapCycle(KdbContext* ctx, WordSymbInfo* symbols);
EngineStatus KdbOptionOn(KdbContext* ctx);
EngineStatus KdbOptionOff(KdbContext* ctx);
EngineStatus KdbSetKeyEventCallback(KdbContext* ctx, KdbKeyEventCallback callback, u32 value);
// capacity at least KdbCycleCapacity.
EngineStatus KdbGetMultitapList(KdbContext* ctx, u16* list, u16 capacity, u16* count, u8* index);

}  // namespace qwo
