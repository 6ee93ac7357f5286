// Editing the symbols of a word symbol buffer: the operations the input modules
// and the dictionary library share.
#pragma once

#include "common/records.h"
#include "common/types.h"

namespace rt {

// Host character filter: may rewrite the character in place; the result is
// read only by the list builder.
using CharFilterCallback = int (*)(void* value, u16* character);

// What a word symbol buffer refers to in this process. The shared block keeps
// 0 in its address slots; whoever owns these pointers keeps them here.
struct SymbBufLocal {
  const SelectionList* entries = nullptr;
  CharFilterCallback charFilter = nullptr;
  void* charFilterValue = nullptr;
};

// Runs the character filter of `local`, if any, on *c.
inline void SymbBufFilterChar(const SymbBufLocal* local, u16* c) {
  if (local != nullptr && local->charFilter != nullptr) local->charFilter(local->charFilterValue, c);
}

EngineStatus SymbBufClear(WordSymbInfo* w);
EngineStatus SymbBufDeleteLast(WordSymbInfo* w);
EngineStatus SymbBufAddExplicit(WordSymbInfo* w, u16 c, u8 caseFlag, u8 listPosition,
                                const SymbBufLocal* local);
EngineStatus SymbBufAddAlternatives(WordSymbInfo* w, const u16* chars, const u8* weights, u32 n,
                                    u8 caseFlag, u8 listPosition, const SymbBufLocal* local);
// Makes the symbols spell the word at list position p and fixes it.
EngineStatus ListCopyEntryToSymbols(WordSymbInfo* w, u8 p, const SymbBufLocal* local);
// The characters symbols start .. start+n-1 spell exactly.
EngineStatus SymbBufCopyExactWord(const WordSymbInfo* w, WordRecord* r, u32 start, u32 n,
                                  const SymbBufLocal* local);
EngineStatus SymbBufGetExactWord(const WordSymbInfo* w, WordRecord* r, const SymbBufLocal* local);
// True when the buffer holds the diagnostic key sequence.
bool SymbBufIsVersionSequence(const WordSymbInfo* w);

// Before a symbol is appended on the host's behalf: when the list is current and
// the user chose an entry other than the default one, that word is taken over
// into the symbols first.
void SymbBufApplyListPosition(WordSymbInfo* w, u8 listPosition, const SymbBufLocal* local);

// The case flag a new symbol gets from one-shot shift and caps lock.
inline u8 CaseFlagFromShift(bool shiftOnce, bool capsLock) {
  return shiftOnce ? CaseShift : (capsLock ? CaseCapsLock : CaseNone);
}

}  // namespace rt
