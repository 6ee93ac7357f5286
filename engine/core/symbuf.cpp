/*
 * Edits a fixed array of symbols that make up one word and tells registered observers what
 * changed. A buffer must pass through SymbBufInit first, since the editing calls test its
 * signature. The adding calls and SymbBufDeleteLast validate, run SymbBufPrepareEdit, change the
 * slots and then set observer marks; the order matters because the preparation step runs a
 * caller's hook and applies a pending case change. Marks are reached through a process-wide handle
 * table shared by all buffers. Lock, shift and case state live in the buffer beside the symbols,
 * so the edits update them too.
 */
#include "core/symbuf.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "core/charprops.h"
#include "core/memory.h"

namespace qwo {

namespace {

// Observer slots keep their 32-bit width, so a slot holds a handle into this
// process-local table of observer pointers. Entries are never given back: a handle
// stands for one (record, hook) pair, and re-registering the same pair finds it again.
struct ObserverEntry {
  std::atomic<int> state;  // 0 free, 1 being filled, 2 ready
  void* record;
  SymbObserverEditHook onEdit;
};
constexpr u32 kObserverTableSize = 16384;
// Zero-filled static storage makes each slot start as free without any start-up code.
constinit ObserverEntry g_observerTable[kObserverTableSize] = {};

constexpr int kEntryFree = 0;
constexpr int kEntryFilling = 1;
constexpr int kEntryReady = 2;

// Finds or claims a table slot and returns its index plus 1, so the first slot yields handle 1 and
// 0 can mean no observer, as in a zeroed buffer. 0 also comes back when no slot could be claimed.
u32 ObserverHandle(void* record, SymbObserverEditHook onEdit) {
  for (u32 i = 0; i < kObserverTableSize; ++i) {
    ObserverEntry& e = g_observerTable[i];
    // The acquire load pairs with the release store that publishes an entry, so record and onEdit
    // are complete once the state reads as ready.
    const int state = e.state.load(std::memory_order_acquire);
    if (state == kEntryReady) {
      if (e.record == record && e.onEdit == onEdit) return i + 1;
      continue;
    }
    if (state != kEntryFree) continue;
    int expected = kEntryFree;
    // Only the thread that wins this exchange may write the fields; a loser goes on to the next
    // slot.
    if (e.state.compare_exchange_strong(expected, kEntryFilling, std::memory_order_acq_rel)) {
      e.record = record;
      e.onEdit = onEdit;
      e.state.store(kEntryReady, std::memory_order_release);
      return i + 1;
    }
  }
  return 0;
}

// Handles outside 1 to 16384, and entries still being filled, count as no observer.
const ObserverEntry* ObserverOf(u32 handle) {
  if (handle == 0 || handle > kObserverTableSize) return nullptr;
  const ObserverEntry& e = g_observerTable[handle - 1];
  return e.state.load(std::memory_order_acquire) == kEntryReady ? &e : nullptr;
}

// Observer records are the callers' own types that begin with the SymbObserverMarks
// layout, so the marks are written as bytes at that layout's offsets.
constexpr std::size_t kResetMark = offsetof(SymbObserverMarks, resetMark);
constexpr std::size_t kChangedMark = offsetof(SymbObserverMarks, changedMark);
constexpr std::size_t kSymbolChanged = offsetof(SymbObserverMarks, symbolChanged);
constexpr std::size_t kWordMarks = offsetof(SymbObserverMarks, wordMarks);
// Zero works as the "none" value only while no per-symbol array sits at offset 0 of
// SymbObserverMarks.
constexpr std::size_t kNoPerSymbolMark = 0;

u8* MarksIn(const WordSymbInfo* buffer, int slot) {
  const ObserverEntry* e = ObserverOf(buffer->observers[slot]);
  return e != nullptr ? static_cast<u8*>(e->record) : nullptr;
}

template <typename Fn>
void ForEachObserver(WordSymbInfo* buffer, Fn fn) {
  for (int slot = 0; slot < ObserverSlots; ++slot) {
    if (u8* marks = MarksIn(buffer, slot)) fn(marks);
  }
}

bool Usable(const WordSymbInfo* buffer) {
  return buffer != nullptr && buffer->initSignature == InitSignature;
}

bool HasObserver(const WordSymbInfo* buffer) {
  for (u32 handle : buffer->observers) {
    if (handle != 0) return true;
  }
  return false;
}

void ResetCaseHints(WordSymbInfo* buffer) {
  buffer->autoCapState = 0;
  buffer->lowerCaseHint = 0;
}

void ZeroSlot(SymbolEntry* entry) { ZeroBytes(entry, sizeof *entry); }

// One more than the last symbol's run id, wrapping at 16 bits; the first symbol gets 0. A new
// symbol thus differs from the one before it in the field SymbBufDeleteLast compares to find where
// a run starts.
u16 NextRunId(const WordSymbInfo* buffer) {
  const int count = buffer->symbolCount;
  return count == 0 ? 0 : static_cast<u16>(buffer->symbols[count - 1].runId + 1);
}

// Puts c into position i of a group: the lower-case form in chars, the upper-case in altChars.
void PlaceCaseForms(SymbolGroup* group, int i, u16 c, u16 language) {
  // 'A' and 'a' are stored alike, 'a' in chars and 'A' in altChars, so the group alone does not
  // tell which case was passed in.
  if (CharIsUpperInternal(c)) {
    group->altChars[i] = c;
    group->chars[i] = CharToLower(c, language);
  } else {
    group->chars[i] = c;
    group->altChars[i] = CharToUpper(c, language);
  }
}

}  // namespace

// --- Observers ---------------------------------------------------------------

EngineStatus SymbBufSetObserver(WordSymbInfo* buffer, u8 slot, void* observer, SymbObserverEditHook onEdit) {
  if (!Usable(buffer)) return StatusBadParameter;
  if (slot >= ObserverSlots) return StatusOutOfRange;
  // A null observer empties the slot; the table entry stays claimed for later registrations of the
  // same pair.
  if (observer == nullptr) {
    buffer->observers[slot] = 0;
    return StatusOk;
  }
  const u32 handle = ObserverHandle(observer, onEdit);
  // When no handle is available, the slot's previous observer stays in place.
  if (handle == 0) return StatusNotDone;
  buffer->observers[slot] = handle;
  return StatusOk;
}

void* SymbBufGetObserver(const WordSymbInfo* buffer, u8 slot) {
  if (buffer == nullptr || slot >= ObserverSlots) return nullptr;
  const ObserverEntry* e = ObserverOf(buffer->observers[slot]);
  return e != nullptr ? e->record : nullptr;
}

namespace {

// Sets entry n of one per-symbol mark array (none for a plain change) and the changed
// mark in every observer; any change ends a reselected word's protection.
void MarkChange(WordSymbInfo* buffer, std::size_t perSymbol, u8 n) {
  ForEachObserver(buffer, [perSymbol, n](u8* marks) {
    // The range test keeps a large index from writing past the mark array; the changed mark is
    // still set.
    if (perSymbol != kNoPerSymbolMark && n < SymbMaxSymbols) marks[perSymbol + n] = 1;
    marks[kChangedMark] = 1;
  });
  buffer->reselected = 0;
  buffer->locked = 0;
}

}  // namespace

void SymbBufNotifySymbol(WordSymbInfo* buffer, u8 n) { MarkChange(buffer, kSymbolChanged, n); }

// Sets wordMarks[n] rather than symbolChanged[n] and, like the other changes, sets buffer->locked
// to 0.
void SymbBufNotifyLocked(WordSymbInfo* buffer, u8 n) { MarkChange(buffer, kWordMarks, n); }

// Takes back symbolChanged[n] in the observers, leaving changedMark and the buffer's lock as they
// are.
void SymbBufNotifyUnlocked(WordSymbInfo* buffer, u8 n) {
  if (n >= SymbMaxSymbols) return;
  ForEachObserver(buffer, [n](u8* marks) { marks[kSymbolChanged + n] = 0; });
}

// Makes the same withdrawal, but only for the observer in slot 0.
void SymbBufClearPrimaryMark(WordSymbInfo* buffer, u8 n) {
  if (n >= SymbMaxSymbols) return;
  if (u8* marks = MarksIn(buffer, 0)) marks[kSymbolChanged + n] = 0;
}

void SymbBufNotifyChanged(WordSymbInfo* buffer) { MarkChange(buffer, kNoPerSymbolMark, 0); }

// Sets the reset mark alone; SymbBufClear pairs it with SymbBufNotifyChanged to raise changedMark
// and end the lock.
void SymbBufNotifyReset(WordSymbInfo* buffer) {
  ForEachObserver(buffer, [](u8* marks) { marks[kResetMark] = 1; });
}

// --- Lifecycle ---------------------------------------------------------------

EngineStatus SymbBufInit(WordSymbInfo* buffer) {
  if (buffer == nullptr) return StatusBadParameter;
  // An initialised buffer is left untouched, so repeated calls keep its symbols and observers.
  if (buffer->initSignature == InitSignature) return StatusOk;
  ZeroBytes(buffer, sizeof *buffer);
  const EngineStatus widths = CheckTypeWidths();
  if (widths != StatusOk) return widths;
  buffer->pendingCaseMode = CaseModeNone;
  buffer->refuseSpace = 1;
  buffer->newWord = 1;
  buffer->historyIndex = 0;
  for (WordHistoryEntry& h : buffer->history) h.start = HistorySlotFree;
  // Written last, so an early return above leaves a buffer that the signature tests still reject.
  buffer->initSignature = InitSignature;
  return StatusOk;
}

EngineStatus SymbBufReinit(WordSymbInfo* buffer, u8 force) {
  if (buffer == nullptr) return StatusBadParameter;
  if (buffer->initSignature == InitSignature) {
    if (force == 0) return StatusOk;
    // Wiping the buffer would drop the observer handles, so a forced restart is refused until each
    // slot has been emptied with a null observer.
    if (HasObserver(buffer)) return StatusNotDone;
  }
  // Dropping the signature takes SymbBufInit past its "already initialised" test, so that it wipes
  // everything.
  buffer->initSignature = 0;
  return SymbBufInit(buffer);
}

EngineStatus SymbBufClear(WordSymbInfo* buffer) {
  if (!Usable(buffer)) return StatusBadParameter;
  for (SymbolEntry& s : buffer->symbols) ZeroSlot(&s);
  // The count must be 0 before SymbBufPrepareEdit runs, which then marks a new word and forgets
  // the reselected one.
  buffer->symbolCount = 0;
  ResetCaseHints(buffer);
  SymbBufPrepareEdit(buffer, NoListIndex);
  SymbBufNotifyReset(buffer);
  SymbBufNotifyChanged(buffer);
  // A one-shot shift ends with the word, while caps lock (2) stays on.
  if (buffer->shiftState == 1) buffer->shiftState = 0;
  return StatusOk;
}

// Common first step of adding, clearing and deleting the last symbol: stores the list index, runs
// the hook, starts a new word if the buffer is empty, then applies the pending case mode once.
// SymbBufDeleteRange and SymbBufMoveSymbols do not pass through here.
void SymbBufPrepareEdit(WordSymbInfo* buffer, u8 listIndex) {
  buffer->pendingListIndex = listIndex;
  // Only slot 0 has its hook called; observers in other slots just receive marks.
  if (const ObserverEntry* e = ObserverOf(buffer->observers[0]); e != nullptr && e->onEdit != nullptr) {
    e->onEdit(e->record);
  }
  if (buffer->symbolCount == 0) {
    buffer->newWord = 1;
    if (buffer->reselectWord.length != 0) {
      buffer->reselected = 0;
      buffer->locked = 0;
      ZeroBytes(&buffer->reselectWord, sizeof buffer->reselectWord);
    }
  }
  const u32 mode = buffer->pendingCaseMode;
  if (mode == CaseModeNone) return;
  const int count = std::min<int>(buffer->symbolCount, SymbMaxSymbols);
  for (int i = 0; i < count; ++i) {
    SymbolEntry& s = buffer->symbols[i];
    // With CaseModeFirstUpper and three symbols, the first gets shift 1 and the other two shift 0.
    // Only CaseModeAllLower sets forceLower, and the upper-case branch clears it.
    if (mode == CaseModeAllUpper || (mode == CaseModeFirstUpper && i == 0)) {
      s.shift = 1;
      s.forceLower = 0;
      // An exactChar of 0 means no exact form is stored, so there is nothing to convert.
      if (s.exactChar != 0) s.exactChar = CharToUpper(s.exactChar, buffer->language);
    } else {
      s.shift = 0;
      if (s.exactChar != 0) s.exactChar = CharToLower(s.exactChar, buffer->language);
      if (mode == CaseModeAllLower) s.forceLower = 1;
    }
  }
  // flags and shiftState are set as a pair, with the same values that SymbBufCapsLock and
  // SymbBufShiftOff use.
  if (mode == CaseModeAllUpper) {
    buffer->flags = (buffer->flags | SymbFlagCapsLock) & ~SymbFlagShiftOnce;
    buffer->shiftState = 2;
  } else if (mode == CaseModeAllLower || mode == CaseModeFirstUpper) {
    buffer->flags &= ~(SymbFlagShiftOnce | SymbFlagCapsLock);
    buffer->shiftState = 0;
  }
  // Consuming the mode keeps the next edit from recasing the word again.
  buffer->pendingCaseMode = CaseModeNone;
}

// --- Adding ------------------------------------------------------------------

EngineStatus SymbBufAddExplicit(WordSymbInfo* buffer, u16 character, u8 shift, u8 listIndex) {
  if (!Usable(buffer)) return StatusBadParameter;
  if (buffer->symbolCount >= SymbMaxSymbols) return StatusSymbolBufferFull;
  // The checks come before SymbBufPrepareEdit, so a refused character neither runs the hook nor
  // uses up the pending case mode.
  if (buffer->refuseSpace != 0 && CharIsSpace(character)) return StatusCharNotAllowed;
  SymbBufPrepareEdit(buffer, listIndex);
  // The hook is caller code and could have added symbols, so the room is tested again before the
  // index is taken.
  if (buffer->symbolCount >= SymbMaxSymbols) return StatusSymbolBufferFull;

  const u8 index = buffer->symbolCount;
  SymbolEntry& s = buffer->symbols[index];
  const u16 runId = NextRunId(buffer);
  ZeroSlot(&s);
  PlaceCaseForms(&s.groups[0], 0, character, buffer->language);
  s.groups[0].weight = 3;
  s.groups[0].count = 1;
  s.groupCount = 1;
  s.symbolClass = CharIsUnknown(character) ? SymbClassNoClass
                  : CharIsPunct(character) ? SymbClassPunct
                                           : SymbClassOrdinary;
  s.kind = SymbKindExplicit;
  s.exactSymbol = 1;
  s.shift = shift;
  s.tapX = NoTapCoordinate;
  s.tapY = NoTapCoordinate;
  s.runId = runId;

  SymbBufNotifySymbol(buffer, index);
  buffer->shiftState = shift;
  // The count rises last, once the slot at the old count is complete.
  buffer->symbolCount = static_cast<u8>(index + 1);
  return StatusOk;
}

EngineStatus SymbBufAddAlternatives(WordSymbInfo* buffer, const u16* characters, const u8* weights, u16 n,
                                    u8 shift, u8 listIndex) {
  if (!Usable(buffer) || characters == nullptr || weights == nullptr) return StatusBadParameter;
  if (n == 0) return StatusBadLength;
  if (buffer->symbolCount >= SymbMaxSymbols) return StatusSymbolBufferFull;
  if (buffer->refuseSpace != 0 && StrHasSpaceOrUnknown(characters, n)) return StatusCharNotAllowed;
  for (u16 i = 0; i < n; ++i) {
    // Zero is refused because the passes below use 0 to mean that no weight is left.
    if (weights[i] == 0) return StatusOutOfRange;
  }
  SymbBufPrepareEdit(buffer, listIndex);
  if (buffer->symbolCount >= SymbMaxSymbols) return StatusSymbolBufferFull;

  const u8 index = buffer->symbolCount;
  SymbolEntry& s = buffer->symbols[index];
  const u16 runId = NextRunId(buffer);
  ZeroSlot(&s);
  s.groupCount = 1;
  int current = 0;
  int passes = 0;
  bool allPunct = true;
  int previous = 256;  // above every weight
  // Each pass takes the next lower distinct weight and appends its characters in input order, so
  // groups run from heavy to light. Where the limits leave room, weights 5, 9, 5 give group 0 the
  // second character at weight 9, and group 1 the first and third at weight 5. The loop ends after
  // the pass that opens the last group; characters that found no place are left out, yet the call
  // returns StatusOk.
  while (s.groupCount < SymbMaxGroups) {
    int w = 0;  // largest weight below the previous pass's
    for (u16 i = 0; i < n; ++i) {
      if (weights[i] < previous && weights[i] > w) w = weights[i];
    }
    if (w == 0) break;
    previous = w;
    ++passes;
    for (u16 i = 0; i < n; ++i) {
      if (weights[i] != w) continue;
      SymbolGroup* g = &s.groups[current];
      // A new weight or a full group calls for a fresh group, so many characters of one weight can
      // spill over several groups. The first group is still empty with weight 0 and is filled in
      // place.
      if (g->weight != w || g->count >= SymbGroupChars) {
        if (g->count != 0) {
          if (s.groupCount >= SymbMaxGroups) break;
          ++current;
          ++s.groupCount;
          g = &s.groups[current];
        }
        g->weight = static_cast<u8>(w);
        g->count = 0;
      }
      PlaceCaseForms(g, g->count, characters[i], buffer->language);
      ++g->count;
      if (!CharIsPunct(characters[i])) allPunct = false;
    }
  }
  s.symbolClass = allPunct ? SymbClassPunct : SymbClassOrdinary;
  // Passes count distinct weights, so a single pass means the stored characters all weigh the
  // same, even when they span several groups.
  s.kind = passes == 1 ? SymbKindSingle : SymbKindWeighted;
  s.exactSymbol = 0;
  s.shift = shift;
  s.runId = runId;
  s.keyNumber = 0xFFFF;
  s.tapX = NoTapCoordinate;
  s.tapY = NoTapCoordinate;

  SymbBufNotifySymbol(buffer, index);
  buffer->symbolCount = static_cast<u8>(index + 1);
  buffer->shiftState = shift;
  return StatusOk;
}

// --- Deleting and moving -------------------------------------------------------

EngineStatus SymbBufDeleteLast(WordSymbInfo* buffer) {
  if (!Usable(buffer)) return StatusBadParameter;
  if (buffer->symbolCount == 0) {
    ResetCaseHints(buffer);
    return StatusSymbolBufferEmpty;
  }
  // A locked word may not be shortened, but a single remaining symbol can still be removed.
  if (buffer->symbolCount > 1 && buffer->locked != 0) return StatusSymbolBufferLocked;
  SymbBufPrepareEdit(buffer, NoListIndex);
  // The hook could have emptied the buffer, so the count is read again.
  if (buffer->symbolCount > 0) {
    int count = buffer->symbolCount;
    // Copied because the slot is zeroed before its kind and run id are compared.
    const SymbolEntry removed = buffer->symbols[count - 1];
    ZeroSlot(&buffer->symbols[--count]);
    // String-run symbols that share a run id leave together: if the last four have run ids 4, 5,
    // 5, 5, one call removes three.
    if (removed.kind == SymbKindStringRun) {
      while (count > 0 && buffer->symbols[count - 1].kind == SymbKindStringRun &&
             buffer->symbols[count - 1].runId == removed.runId) {
        ZeroSlot(&buffer->symbols[--count]);
      }
    }
    buffer->symbolCount = static_cast<u8>(count);
  }
  if (buffer->symbolCount == 0) ResetCaseHints(buffer);
  SymbBufNotifyChanged(buffer);
  if (buffer->symbolCount == 0 && buffer->shiftState == 1) buffer->shiftState = 0;
  return StatusOk;
}

EngineStatus SymbBufDeleteRange(WordSymbInfo* buffer, u8 index, u8 n) {
  if (!Usable(buffer)) return StatusBadParameter;
  const int count = buffer->symbolCount;
  if (count == 0) {
    ResetCaseHints(buffer);
    return StatusSymbolBufferEmpty;
  }
  if (index >= count || int{index} + int{n} > count) return StatusOutOfRange;
  if (n == 0) return StatusOk;
  // A lock blocks partial deletion only; removing all the symbols at once is allowed.
  if (n < count && buffer->locked != 0) return StatusSymbolBufferLocked;

  // With 5 symbols, index 1 and n 2, slots 3 and 4 are copied to 1 and 2, and then slots 3 and 4
  // are zeroed. Going upwards reads each source before it is overwritten.
  for (int i = index; i + n < count; ++i) {
    buffer->symbols[i] = buffer->symbols[i + n];
    SymbBufNotifySymbol(buffer, static_cast<u8>(i));
  }
  for (int i = count - n; i < count; ++i) ZeroSlot(&buffer->symbols[i]);
  buffer->symbolCount = static_cast<u8>(count - n);
  if (buffer->symbolCount == 0) ResetCaseHints(buffer);
  SymbBufNotifyChanged(buffer);
  return StatusOk;
}

EngineStatus SymbBufMoveSymbols(WordSymbInfo* buffer, u8 from, u8 to, u8 n) {
  if (!Usable(buffer)) return StatusBadParameter;
  const int count = buffer->symbolCount;
  if (count == 0) {
    ResetCaseHints(buffer);
    return StatusSymbolBufferEmpty;
  }
  // to is the block's first index after the move, so the whole block has to fit there as well.
  if (from >= count || int{from} + int{n} > count || to >= count || int{to} + int{n} > count) {
    return StatusOutOfRange;
  }
  if (n == 0 || from == to) return StatusOk;
  if (buffer->locked != 0) return StatusSymbolBufferLocked;
  int lastLocked = 0;  // 1-based
  for (int i = 0; i < count; ++i) {
    if (buffer->symbols[i].exactLocked != 0) lastLocked = i + 1;
  }
  // A block that reaches past the last exactLocked symbol may not land at or before that symbol.
  // With the lock at index 2, lastLocked is 3, and moving one symbol from 3 to 1 is refused
  // because 3 > 1 and 4 > 3.
  if (lastLocked != 0 && lastLocked > to && int{from} + int{n} > lastLocked) return StatusNotDone;

  SymbolEntry* symbols = buffer->symbols;
  // Rotation shifts the symbols in between to close the gap. In ABCDE, moving 2 symbols from 0 to
  // 2 gives CDABE, and moving 2 from 3 to 1 gives ADEBC.
  if (from < to) {
    std::rotate(symbols + from, symbols + from + n, symbols + to + n);
  } else {
    std::rotate(symbols + to, symbols + from, symbols + from + n);
  }
  // The marks run to the end of the word, including symbols behind the block that kept their
  // place.
  for (int i = std::min(from, to); i < count; ++i) SymbBufNotifySymbol(buffer, static_cast<u8>(i));
  SymbBufNotifyChanged(buffer);
  return StatusOk;
}

// --- Words -------------------------------------------------------------------

EngineStatus SymbBufSetWord(WordSymbInfo* buffer, const WordRecord* word, u8 languageSlot) {
  if (!Usable(buffer) || word == nullptr) return StatusBadParameter;
  const int length = word->length;
  if (length == 0 || length > WordMaxLength || word->extraLength > WordMaxLength) return StatusOutOfRange;
  if (buffer->locked != 0) return StatusSymbolBufferLocked;
  if (buffer->refuseSpace != 0) {
    for (int i = 0; i < length; ++i) {
      if (CharIsSpace(word->chars[i])) return StatusCharNotAllowed;
    }
  }
  const int oldCount = buffer->symbolCount;
  // Caps lock carries over to the added symbols only when the buffer already held some.
  const u8 shift = oldCount != 0 && buffer->shiftState == 2 ? 2 : 0;

  // One deletion can remove a whole string run and leave fewer than length symbols; the loop below
  // adds what is missing.
  while (buffer->symbolCount > length) {
    if (SymbBufDeleteLast(buffer) != StatusOk) break;
  }
  for (int i = 0; i < length; ++i) {
    if (buffer->symbolCount <= i) {
      const EngineStatus added = SymbBufAddExplicit(buffer, word->chars[i], shift, NoListIndex);
      // The count is tested as well as the status, so slot i is known to be in use before its
      // exactChar is written.
      if (buffer->symbolCount <= i) return added != StatusOk ? added : StatusNotDone;
      SymbBufNotifyLocked(buffer, static_cast<u8>(i));
    }
    // Symbols that were already there keep their groups and shift; just their exact form is
    // replaced.
    buffer->symbols[i].exactChar = word->chars[i];
  }
  SymbolEntry& last = buffer->symbols[length - 1];
  // One lock at the end covers the whole word, because SymbBufCopyExactWord takes exactChar for
  // the symbols up to the last locked one.
  last.exactLocked = 1;
  last.lockedLanguageSlot = languageSlot;
  const int extra = word->extraLength;
  if (extra != 0 && extra < length && oldCount < length) {
    // Adds an earlier lock just before the trailing extraLength units, or on the last old symbol
    // if that lies further on. Length 7 and extra 3 lock index 3 with 2 old symbols, and index 4
    // with 5 old symbols.
    buffer->symbols[std::max(length - extra, oldCount) - 1].exactLocked = 1;
  }
  SymbBufNotifyChanged(buffer);
  return StatusOk;
}

EngineStatus SymbBufSetWordDefault(WordSymbInfo* buffer, const WordRecord* word) {
  return SymbBufSetWord(buffer, word, 3);
}

// Replaces the contents with explicit symbols, all or nothing: if a character is refused, the
// buffer is emptied again. An upper-case character is stored with shift 1.
void SymbBufSetFromText(WordSymbInfo* buffer, const WordRecord* word) {
  if (!Usable(buffer) || word == nullptr || word->length == 0 || word->length > WordMaxLength) return;
  SymbBufClear(buffer);
  for (int i = 0; i < word->length; ++i) {
    const u16 c = word->chars[i];
    if (SymbBufAddExplicit(buffer, c, CharIsUpperInternal(c) ? 1 : 0, NoListIndex) != StatusOk) {
      SymbBufClear(buffer);
      return;
    }
  }
  // Adding set symbolChanged for each symbol; those marks are withdrawn, which leaves the
  // observers with the general changed mark and the reset mark.
  for (int i = 0; i < buffer->symbolCount; ++i) SymbBufNotifyUnlocked(buffer, static_cast<u8>(i));
  SymbBufNotifyReset(buffer);
}

EngineStatus SymbBufGetExactWord(WordSymbInfo* buffer, WordRecord* out, CharFilterCallback filter, u32 filterValue) {
  if (!Usable(buffer) || out == nullptr) return StatusBadParameter;
  // An empty buffer passes n as 0 and so gets StatusNoMoreEntries with an empty word.
  return SymbBufCopyExactWord(buffer, out, 0, buffer->symbolCount, filter, filterValue);
}

EngineStatus SymbBufCopyExactWord(WordSymbInfo* buffer, WordRecord* out, u16 start, u8 n, CharFilterCallback filter,
                                  u32 filterValue) {
  if (buffer == nullptr || out == nullptr) return StatusBadParameter;
  // Cleared first so that the early returns below leave an empty word.
  out->length = 0;
  out->extraLength = 0;
  if (n == 0) return StatusNoMoreEntries;
  const int end = int{start} + int{n};  // one past the last symbol
  if (end > buffer->symbolCount) return StatusOutOfRange;

  int lastLocked = -1;
  for (int i = start; i < end; ++i) {
    if (buffer->symbols[i].exactLocked != 0) lastLocked = i;
  }
  int length = 0;
  EngineStatus status = StatusOk;
  auto put = [&](u16 unit) {
    if (length >= WordMaxLength) {
      status = StatusOutputTooSmall;
      return false;
    }
    out->chars[length++] = unit;
    return true;
  };
  // With the last lock at index 2 and start 0, symbols 0 to 2 give their exactChar even if they
  // hold no lock themselves; from 3 on, the first group supplies the units.
  for (int i = start; i <= lastLocked; ++i) put(buffer->symbols[i].exactChar);
  // Every symbol is still looked at once the output is full: one without an exact
  // form means there is no exact word at all, which outranks a short output.
  for (int i = lastLocked < 0 ? start : lastLocked + 1; i < end; ++i) {
    const SymbolEntry& s = buffer->symbols[i];
    const SymbolGroup& g = s.groups[0];
    if (g.labelIndex == NoExactForm) {
      out->length = 0;
      return StatusNoMoreEntries;
    }
    if (s.symbolClass == SymbClassWhole) {
      const int count = std::min<int>(g.count, SymbGroupChars);
      for (int k = 0; k < count; ++k) put(g.chars[k]);
    } else {
      // PlaceCaseForms put the upper-case form in altChars, so a shifted symbol reads from there.
      put(s.shift != 0 ? g.altChars[0] : g.chars[0]);
    }
  }
  if (filter != nullptr) {
    // The filter is handed the address of each stored unit once the word is assembled; the
    // reported length comes from the assembly, not from the filter.
    for (int i = 0; i < length; ++i) filter(filterValue, &out->chars[i]);
  }
  out->length = static_cast<u16>(length);
  return status;
}

// True for five equal characters followed by 27 equal characters of another kind, such as a in
// slots 0 to 4 and b in slots 5 to 31. Case makes no difference for letters placed by
// PlaceCaseForms, since chars holds their lower-case form.
bool SymbBufIsVersionSequence(const WordSymbInfo* buffer) {
  auto first = [buffer](int i) { return buffer->symbols[i].groups[0].chars[0]; };
  for (int i = 1; i < 5; ++i) {
    if (first(i) != first(0)) return false;
  }
  if (first(5) == first(0)) return false;
  for (int i = 6; i < 32; ++i) {
    if (first(i) != first(5)) return false;
  }
  return true;
}

// --- Flags and shift ---------------------------------------------------------

EngineStatus SymbBufSetFlag(WordSymbInfo* buffer) {
  if (!Usable(buffer)) return StatusBadParameter;
  buffer->flags |= SymbFlagCommitAlways;
  return StatusOk;
}

EngineStatus SymbBufClearFlag(WordSymbInfo* buffer) {
  if (!Usable(buffer)) return StatusBadParameter;
  buffer->flags &= ~SymbFlagCommitAlways;
  return StatusOk;
}

EngineStatus SymbBufShiftOff(WordSymbInfo* buffer) {
  if (!Usable(buffer)) return StatusBadParameter;
  // autoCapState survives while symbols remain, and lowerCaseHint is dropped only if a shift was
  // on.
  if (buffer->symbolCount == 0) buffer->autoCapState = 0;
  if (buffer->shiftState != 0) buffer->lowerCaseHint = 0;
  buffer->flags &= ~(SymbFlagShiftOnce | SymbFlagCapsLock);
  buffer->shiftState = 0;
  return StatusOk;
}

EngineStatus SymbBufShiftOnce(WordSymbInfo* buffer) {
  if (!Usable(buffer)) return StatusBadParameter;
  // Only the value 1 moves on to 2; other autoCapState values are kept, unlike in SymbBufCapsLock,
  // which resets the field.
  if (buffer->autoCapState == 1) buffer->autoCapState = 2;
  buffer->lowerCaseHint = 0;
  buffer->flags = (buffer->flags & ~SymbFlagCapsLock) | SymbFlagShiftOnce;
  buffer->shiftState = 1;
  return StatusOk;
}

EngineStatus SymbBufCapsLock(WordSymbInfo* buffer) {
  if (!Usable(buffer)) return StatusBadParameter;
  buffer->autoCapState = 0;
  buffer->lowerCaseHint = 0;
  // Caps lock and shift once exclude each other, so setting one flag clears the other.
  buffer->flags = (buffer->flags & ~SymbFlagShiftOnce) | SymbFlagCapsLock;
  buffer->shiftState = 2;
  return StatusOk;
}

}  // namespace qwo
