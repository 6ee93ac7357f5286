/*
 * Edits the shared word symbol buffer and reads the typed word back out. The two add operations
 * validate their input, take over the list word the user chose, then build a complete symbol
 * locally and hand it to Append. Edits set the buffer's changed flag, and a list position is
 * honoured only while that flag is 0, so a choice is applied before the new symbol goes in.
 * Exact-word reading prefers characters fixed by a list word and falls back to each symbol's
 * heaviest alternative.
 */
#include "common/symbuf.h"

#include <cstring>

#include "common/charprops.h"
#include "common/status.h"

namespace rt {
namespace {

// Character c with its case partner at position i of group g.
void SetWithCasePartner(SymbolGroup& g, u32 i, u16 c) {
  // Either case may come in, but lower ends up with the lower-case form: 'A' and 'a' both give
  // lower 'a', upper 'A'.
  if (CharIsUpper(c)) {
    g.upper[i] = c;
    g.lower[i] = CharToLower(c);
  } else {
    g.lower[i] = c;
    g.upper[i] = CharToUpper(c);
  }
}

// Writes the new last symbol and counts it. The count is read once here, so the
// bound holds for the write whatever a peer did to the block since the checks.
EngineStatus Append(WordSymbInfo* w, const SymbolEntry& s) {
  const u32 n = SymbolCountOf(*w);
  if (n >= MaxSymbols) return StatusSymbolBufferFull;
  w->symbols[n] = s;
  w->changed = 1;
  w->symbolCount = static_cast<u8>(n + 1);
  // The buffer's shift state follows the newest symbol.
  w->shiftState = s.caseFlag;
  return StatusOk;
}

// Characters beyond the record's 64 are dropped silently; r->length must start at 0.
void AppendChar(WordRecord* r, u16 c) {
  if (r->length < ExactWordChars) r->chars[r->length++] = c;
}

}  // namespace

EngineStatus SymbBufClear(WordSymbInfo* w) {
  if (w == nullptr) return StatusBadParameter;
  w->listSymbolCount = 0;
  std::memset(w->symbols, 0, sizeof w->symbols);
  w->symbolCount = 0;
  w->changed = 1;
  return StatusOk;
}

// Removes one symbol, or a string-key run back to its start: with keyIndex 0, 1, 2 at the end, all
// three go. A last symbol with keyIndex 0 goes alone.
EngineStatus SymbBufDeleteLast(WordSymbInfo* w) {
  if (w == nullptr) return StatusBadParameter;
  u32 n = SymbolCountOf(*w);
  if (n == 0) return StatusSymbolBufferEmpty;
  for (;;) {
    SymbolEntry& s = w->symbols[n - 1];
    // A later character of a string-key run takes the run with it.
    const bool insideRun = s.kind == KindStringChar && s.keyIndex != 0;
    std::memset(&s, 0, sizeof s);
    --n;
    if (!insideRun || n == 0 || w->symbols[n - 1].kind != KindStringChar) break;
  }
  w->symbolCount = static_cast<u8>(n);
  w->changed = 1;
  return StatusOk;
}

// Does nothing for the default entry or once the buffer has changed since the list was built. The
// copy's status is ignored, so a refused copy still lets the caller add its symbol.
void SymbBufApplyListPosition(WordSymbInfo* w, u8 listPosition, const SymbBufLocal* local) {
  if (w->changed == 0 && listPosition != NoListPosition && listPosition != w->defaultIndex)
    ListCopyEntryToSymbols(w, listPosition, local);
}

EngineStatus SymbBufAddExplicit(WordSymbInfo* w, u16 c, u8 caseFlag, u8 listPosition,
                                const SymbBufLocal* local) {
  if (w == nullptr) return StatusBadParameter;
  if (SymbolCountOf(*w) == MaxSymbols) return StatusSymbolBufferFull;
  if (StrHasSpaceOrUnknown(&c, 1)) return StatusCharNotAllowed;
  SymbBufApplyListPosition(w, listPosition, local);
  // The list word just taken over may be longer than what was typed and can fill the buffer, so
  // the count is checked again.
  if (SymbolCountOf(*w) + 1 > MaxSymbols) return StatusSymbolBufferFull;

  SymbolEntry s{};
  SetWithCasePartner(s.groups[0], 0, c);
  s.groups[0].weight = 3;
  s.groups[0].count = 1;
  s.charClass = CharIsPunct(c) ? 2 : 1;
  s.kind = KindExplicit;
  s.groupCount = 1;
  s.caseFlag = caseFlag;
  s.explicitFlag = 1;
  s.changed = 1;
  return Append(w, s);
}

EngineStatus SymbBufAddAlternatives(WordSymbInfo* w, const u16* chars, const u8* weights, u32 n,
                                    u8 caseFlag, u8 listPosition, const SymbBufLocal* local) {
  if (w == nullptr || chars == nullptr || weights == nullptr) return StatusBadParameter;
  if (n == 0) return StatusBadLength;
  if (SymbolCountOf(*w) == MaxSymbols) return StatusSymbolBufferFull;
  if (StrHasSpaceOrUnknown(chars, n)) return StatusCharNotAllowed;
  // All n weights are checked, even those past the 16 that are kept, and before the buffer is
  // touched.
  for (u32 i = 0; i < n; ++i)
    if (weights[i] == 0) return StatusOutOfRange;
  SymbBufApplyListPosition(w, listPosition, local);
  if (SymbolCountOf(*w) + 1 > MaxSymbols) return StatusSymbolBufferFull;

  // Each character becomes a group of its own, so 20 characters give 16 groups and the last four
  // are dropped.
  const u32 m = n < MaxGroups ? n : MaxGroups;
  SymbolEntry s{};
  for (u32 i = 0; i < m; ++i) {
    SetWithCasePartner(s.groups[i], 0, chars[i]);
    s.groups[i].count = 1;
    s.groups[i].weight = weights[i];
  }
  s.charClass = (m == 1 && CharIsPunct(chars[0])) ? 2 : 1;
  s.kind = KindAlternatives;
  s.groupCount = static_cast<u8>(m);
  s.explicitFlag = 0;
  s.caseFlag = caseFlag;
  s.changed = 1;
  return Append(w, s);
}

// Replaces the typed symbols with the word at list position p: surplus symbols are deleted,
// missing ones appended, and exactChar is set on each.
EngineStatus ListCopyEntryToSymbols(WordSymbInfo* w, u8 p, const SymbBufLocal* local) {
  // The list lives in another block; without its address in this process there
  // is nothing to take over.
  if (w == nullptr || local == nullptr || local->entries == nullptr) return StatusBadParameter;
  if (w->initSignature != InitSignature) return StatusNotInitialised;
  if (w->changed != 0) return StatusSymbolBufferLocked;
  u32 slot = 0;
  if (p >= EntryCountOf(*w) || !ListSlotOf(*w, p, &slot)) return StatusBadLength;
  if (w->symbolCount < w->builtSymbolCount) return StatusNotDone;

  // One copy, so that a peer rewriting the list cannot change it under us.
  const SelectionEntry e = local->entries->slots[slot];
  const u32 length = WordLengthOf(e);
  // Caps lock carries over to appended characters, a single shift does not. It is read before the
  // loop because Append overwrites shiftState.
  const u8 c = (w->builtSymbolCount != 0 && w->shiftState == CaseCapsLock) ? CaseCapsLock : CaseNone;

  while (SymbolCountOf(*w) > length) SymbBufDeleteLast(w);
  EngineStatus status = StatusOk;
  for (u32 i = 0; i < length; ++i) {
    if (i >= SymbolCountOf(*w)) {
      // NoListPosition keeps the add from applying a list choice again in the middle of this copy.
      status = SymbBufAddExplicit(w, e.word[i], c, NoListPosition, local);
      // A character the buffer refuses would shift every later one out of place.
      if (status != StatusOk) break;
      w->symbols[i].changed2 = 1;
    }
    // Locks the last character before the completion: length 7 with completion 3 locks index 3,
    // and index 6 is locked after the loop. The signed arithmetic gives -1, hence no match, when
    // the whole word is completion.
    if (static_cast<i32>(i) == static_cast<i32>(length) - e.completionLength - 1)
      w->symbols[i].locked = 1;
    w->symbols[i].exactChar = e.word[i];
  }
  if (status == StatusOk && length != 0) w->symbols[length - 1].locked = 1;
  w->changed = 1;
  return status;
}

EngineStatus SymbBufCopyExactWord(const WordSymbInfo* w, WordRecord* r, u32 start, u32 n,
                                  const SymbBufLocal* local) {
  if (w == nullptr || r == nullptr) return StatusBadParameter;
  std::memset(r, 0, sizeof *r);
  if (n == 0 || start >= MaxSymbols) return StatusNoMoreEntries;
  // Comparing n with the room left avoids overflow in start + n; start 30 with n 5 ends at 32.
  const u32 end = (n > MaxSymbols - start) ? MaxSymbols : start + n;

  u32 fixedEnd = start;  // symbols before this give their exact character
  // A lock covers all earlier symbols too, so the last one in the range decides: with range 0 to 5
  // and a lock at 3, symbols 0 to 3 give exactChar and 4 and 5 their best group.
  for (u32 i = end; i > start; --i) {
    if (w->symbols[i - 1].locked != 0) {
      fixedEnd = i;
      break;
    }
  }
  for (u32 i = start; i < fixedEnd; ++i) AppendChar(r, w->symbols[i].exactChar);
  for (u32 i = fixedEnd; i < end; ++i) {
    const SymbolEntry& s = w->symbols[i];
    // One symbol without an exact form voids the whole word; no partial text is returned.
    if (s.groups[0].exactMark == NoExactForm) {
      std::memset(r, 0, sizeof *r);
      return StatusNoMoreEntries;
    }
    // On equal weights the earlier group wins.
    u32 best = 0;
    for (u32 g = 1; g < GroupCountOf(s); ++g)
      if (s.groups[g].weight > s.groups[best].weight) best = g;
    const SymbolGroup& group = s.groups[best];
    // This class yields the group's whole string in its stored form, whatever the case flag;
    // others yield one character.
    if (s.charClass == 4) {
      for (u32 k = 0; k < CharCountOf(group); ++k) AppendChar(r, group.lower[k]);
    } else {
      AppendChar(r, s.caseFlag != 0 ? group.upper[0] : group.lower[0]);
    }
  }
  for (u32 i = 0; i < r->length; ++i) SymbBufFilterChar(local, &r->chars[i]);
  return StatusOk;
}

// An empty buffer gives a zeroed record and StatusNoMoreEntries.
EngineStatus SymbBufGetExactWord(const WordSymbInfo* w, WordRecord* r, const SymbBufLocal* local) {
  if (w == nullptr || r == nullptr) return StatusBadParameter;
  return SymbBufCopyExactWord(w, r, 0, SymbolCountOf(*w), local);
}

// True for a full buffer of five equal characters followed by 27 of one different character,
// judged by the first lower-case character of each symbol.
bool SymbBufIsVersionSequence(const WordSymbInfo* w) {
  if (w == nullptr || w->symbolCount != MaxSymbols) return false;
  const u16 first = w->symbols[0].groups[0].lower[0];
  const u16 rest = w->symbols[5].groups[0].lower[0];
  if (first == rest) return false;
  for (u32 i = 0; i < MaxSymbols; ++i)
    if (w->symbols[i].groups[0].lower[0] != (i < 5 ? first : rest)) return false;
  return true;
}

}  // namespace rt
