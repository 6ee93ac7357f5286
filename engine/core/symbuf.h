// The word symbol buffer: the symbols typed for the word in progress, their
// shift state, the word history and the observers that follow every change.
#pragma once

#include <cstddef>

#include "core/status.h"
#include "core/types.h"

namespace qwo {

inline constexpr int SymbMaxSymbols = 64;     // symbols in one buffer
inline constexpr int SymbMaxGroups = 16;      // character groups in one symbol
inline constexpr int SymbGroupChars = 16;     // characters in one group
inline constexpr int WordMaxLength = 64;      // units in a WordRecord
inline constexpr int HistorySlots = 64;       // committed words remembered
inline constexpr int HistoryRingSize = 512;   // units / snapshots in the history rings
inline constexpr int DiagnosticCapacity = 70; // units of the diagnostic text
inline constexpr int ObserverSlots = 3;

inline constexpr u16 HistorySlotFree = 0xFFFF;
inline constexpr u8 NoListIndex = 0xFF;
inline constexpr u16 NoTapCoordinate = 0xFFFF;
inline constexpr u8 NoExactForm = 255;  // labelIndex of a first group: the symbol spells no exact word

// WordSymbInfo::flags
inline constexpr u32 SymbFlagCommitAlways = 0x1;
inline constexpr u32 SymbFlagShiftOnce = 0x2;
inline constexpr u32 SymbFlagCapsLock = 0x4;

// WordSymbInfo::pendingCaseMode
inline constexpr u32 CaseModeAllLower = 0;
inline constexpr u32 CaseModeFirstUpper = 1;
inline constexpr u32 CaseModeAllUpper = 2;
inline constexpr u32 CaseModeNone = 3;

// SymbolEntry::kind
enum SymbolKind : u8 {
  SymbKindSingle = 0,     // one weight class / a key with a single group
  SymbKindWeighted = 1,   // several weight classes / a key with its neighbours
  SymbKindMultiTap = 3,   // multi-tap character
  SymbKindExplicit = 5,   // explicitly entered character
  SymbKindStringRun = 6,  // one character of a string key's run; deleted with its run
};

// SymbolEntry::symbolClass values the buffer writes itself or treats specially.
inline constexpr u8 SymbClassOrdinary = 1;
inline constexpr u8 SymbClassPunct = 2;
inline constexpr u8 SymbClassWhole = 4;      // characters without case partners, taken whole
inline constexpr u8 SymbClassNoClass = 7;

struct SymbolGroup {
  u16 chars[SymbGroupChars];     // as entered; lower-case form for explicit characters
  u16 altChars[SymbGroupChars];  // case partner of each character
  u8 weight;
  u8 count;       // characters used, 0..16
  u8 labelIndex;  // NoExactForm in the first group: no exact form
};
static_assert(sizeof(SymbolGroup) == 68);
static_assert(offsetof(SymbolGroup, altChars) == 32);
static_assert(offsetof(SymbolGroup, weight) == 64);
static_assert(offsetof(SymbolGroup, count) == 65);
static_assert(offsetof(SymbolGroup, labelIndex) == 66);

struct SymbolEntry {
  SymbolGroup groups[SymbMaxGroups];
  u16 exactChar;  // fixed by a chosen word; 0 = none
  u16 tapX;
  u16 tapY;
  u8 kind;   // SymbolKind
  u8 shift;  // 0: the chars forms; 1 shift, 2 caps lock: the altChars forms
  u16 runId;
  u16 keyNumber;
  u8 exactSymbol;
  u8 groupCount;
  u8 symbolClass;
  u8 exactLocked;  // 0 free, 1 fixed by a chosen word, 2 fixed as typed
  u8 lockedLanguageSlot;
  u16 layoutFamily;
  u8 caseLowered;
  u8 forceLower;
};
static_assert(sizeof(SymbolEntry) == 1110);
static_assert(offsetof(SymbolEntry, exactChar) == 1088);
static_assert(offsetof(SymbolEntry, kind) == 1094);
static_assert(offsetof(SymbolEntry, runId) == 1096);
static_assert(offsetof(SymbolEntry, exactSymbol) == 1100);
static_assert(offsetof(SymbolEntry, layoutFamily) == 1106);
static_assert(offsetof(SymbolEntry, forceLower) == 1109);

// A word handed between the symbol buffer and the list.
struct WordRecord {
  u16 length;       // 0..64
  u16 extraLength;  // completion length
  u16 chars[WordMaxLength];
};
static_assert(sizeof(WordRecord) == 132);

struct WordHistoryEntry {
  u16 start;  // position in both rings; HistorySlotFree = slot free
  u16 textLength;
  u16 symbolCount;
  u8 shiftState;
};
static_assert(sizeof(WordHistoryEntry) == 8);

struct SymbolSnapshot {
  u8 kind;
  u8 exactLocked;
  u8 shift;
  u8 forceLower;
  u16 runId;  // low 8 bits of the symbol's value
  u16 keyNumber;
  u16 tapX;
  u16 tapY;
  u16 firstChar;  // first character of the first group
};
static_assert(sizeof(SymbolSnapshot) == 14);

// Every observer record begins with these marks; the buffer writes them on every change.
struct SymbObserverMarks {
  u8 resetMark;
  u8 changedMark;
  u8 symbolChanged[SymbMaxSymbols];
  u8 wordMarks[SymbMaxSymbols];
};
static_assert(offsetof(SymbObserverMarks, changedMark) == 1);
static_assert(offsetof(SymbObserverMarks, symbolChanged) == 2);
static_assert(offsetof(SymbObserverMarks, wordMarks) == 66);
static_assert(sizeof(SymbObserverMarks) == 130);

struct WordSymbInfo {
  u32 flags;
  SymbolEntry symbols[SymbMaxSymbols];
  u8 symbolCount;
  u8 shiftState;  // 0 none, 1 one-shot shift, 2 caps lock
  u32 pendingCaseMode;
  u8 pendingListIndex;
  u8 lowerCaseHint;
  u16 language;
  u32 autoCapState;  // 0 none, 1 sentence start, 2 taken over by a one-shot shift
  u8 secondaryActive;
  WordRecord reselectWord;
  u8 reselected;
  u8 locked;
  u8 reselectShift;
  u8 newWord;
  u16 historyIndex;
  WordHistoryEntry history[HistorySlots];
  u16 historyText[HistoryRingSize];
  SymbolSnapshot historySymbols[HistoryRingSize];
  u8 refuseSpace;
  u16 diagnosticLength;
  u16 diagnosticText[DiagnosticCapacity];
  // 32-bit observer slots as in the original layout. They hold handles, 0 = empty;
  // use SymbBufSetObserver / SymbBufGetObserver, never the raw value.
  u32 observers[ObserverSlots];
  u16 initSignature;
  u8 reserved[10];  // pads the record to the release's documented size
};
static_assert(offsetof(WordSymbInfo, symbols) == 4);
static_assert(offsetof(WordSymbInfo, symbolCount) == 71044);
static_assert(offsetof(WordSymbInfo, pendingCaseMode) == 71048);
static_assert(offsetof(WordSymbInfo, language) == 71054);
static_assert(offsetof(WordSymbInfo, autoCapState) == 71056);
static_assert(offsetof(WordSymbInfo, reselectWord) == 71062);
static_assert(offsetof(WordSymbInfo, historyIndex) == 71198);
static_assert(offsetof(WordSymbInfo, history) == 71200);
static_assert(offsetof(WordSymbInfo, historyText) == 71712);
static_assert(offsetof(WordSymbInfo, historySymbols) == 72736);
static_assert(offsetof(WordSymbInfo, refuseSpace) == 79904);
static_assert(offsetof(WordSymbInfo, diagnosticText) == 79908);
static_assert(offsetof(WordSymbInfo, observers) == 80048);
static_assert(offsetof(WordSymbInfo, initSignature) == 80060);
static_assert(sizeof(WordSymbInfo) == 80072);

// Host per-character filter: called with the host's value and a pointer to one unit,
// which it may rewrite.
using CharFilterCallback = int (*)(u32 value, u16* character);

// Called through observer slot 0 at the start of every edit (the list's hook).
using SymbObserverEditHook = void (*)(void* observer);

// --- Observers ---------------------------------------------------------------
// Registers observer (a record that begins with SymbObserverMarks) in slot 0..2;
// null empties the slot. onEdit is only called for slot 0. Null or uninitialised
// buffer -> StatusBadParameter; slot above 2 -> StatusOutOfRange; no room left in
// the process's pointer table -> StatusNotDone.
EngineStatus SymbBufSetObserver(WordSymbInfo* buffer, u8 slot, void* observer,
                                SymbObserverEditHook onEdit);
// The observer record in a slot, or null.
void* SymbBufGetObserver(const WordSymbInfo* buffer, u8 slot);

// --- Lifecycle ---------------------------------------------------------------
EngineStatus SymbBufInit(WordSymbInfo* buffer);
EngineStatus SymbBufReinit(WordSymbInfo* buffer, u8 force);
EngineStatus SymbBufClear(WordSymbInfo* buffer);

// --- Adding, deleting, moving ------------------------------------------------
EngineStatus SymbBufAddExplicit(WordSymbInfo* buffer, u16 character, u8 shift, u8 listIndex);
EngineStatus SymbBufAddAlternatives(WordSymbInfo* buffer, const u16* characters, const u8* weights,
                                    u16 n, u8 shift, u8 listIndex);
EngineStatus SymbBufDeleteLast(WordSymbInfo* buffer);
EngineStatus SymbBufDeleteRange(WordSymbInfo* buffer, u8 index, u8 n);
EngineStatus SymbBufMoveSymbols(WordSymbInfo* buffer, u8 from, u8 to, u8 n);

// --- Words -------------------------------------------------------------------
EngineStatus SymbBufSetWord(WordSymbInfo* buffer, const WordRecord* word, u8 languageSlot);
EngineStatus SymbBufSetWordDefault(WordSymbInfo* buffer, const WordRecord* word);
void SymbBufSetFromText(WordSymbInfo* buffer, const WordRecord* word);
EngineStatus SymbBufGetExactWord(WordSymbInfo* buffer, WordRecord* out, CharFilterCallback filter,
                                 u32 filterValue);
// More than 64 units of output (several-character class-4 symbols) stops at 64
// with StatusOutputTooSmall.
EngineStatus SymbBufCopyExactWord(WordSymbInfo* buffer, WordRecord* out, u16 start, u8 n,
                                  CharFilterCallback filter, u32 filterValue);

// --- Internal helpers for the keyboard code and the list -----------------------
void SymbBufPrepareEdit(WordSymbInfo* buffer, u8 listIndex);
bool SymbBufIsVersionSequence(const WordSymbInfo* buffer);

// --- Flags and shift ---------------------------------------------------------
EngineStatus SymbBufSetFlag(WordSymbInfo* buffer);
EngineStatus SymbBufClearFlag(WordSymbInfo* buffer);
EngineStatus SymbBufShiftOff(WordSymbInfo* buffer);
EngineStatus SymbBufShiftOnce(WordSymbInfo* buffer);
EngineStatus SymbBufCapsLock(WordSymbInfo* buffer);

// --- Observer marks ----------------------------------------------------------
void SymbBufNotifySymbol(WordSymbInfo* buffer, u8 n);
void SymbBufNotifyLocked(WordSymbInfo* buffer, u8 n);
void SymbBufNotifyUnlocked(WordSymbInfo* buffer, u8 n);
void SymbBufClearPrimaryMark(WordSymbInfo* buffer, u8 n);
void SymbBufNotifyChanged(WordSymbInfo* buffer);
void SymbBufNotifyReset(WordSymbInfo* buffer);

}  // namespace qwo
