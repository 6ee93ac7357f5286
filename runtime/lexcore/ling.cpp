/*
 * Prepares an engine state together with its symbol buffer, changes the options kept in that
 * state, and adds plain text lines to the selection list. LingInit comes first: it zeroes both
 * objects, ties them to the list and writes the signatures and defaults. The option setters then
 * run LingCheck before anything else and hand back its status unchanged, so a refused call leaves
 * the option as it was. Text entries take the same scoring path as other candidates, through
 * CandidateScore, and need the state's symbol buffer pointer to be set.
 */
#include "lexcore/ling.h"

#include <cstring>

#include "common/charprops.h"
#include "lexcore/insert.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/list_builder.h"

namespace rt {
namespace {

// Callers pass a null field when the state is null, so LingCheck has to run before the field is
// written. A value outside 1 to 32 keeps the old setting.
EngineStatus SetInRange(LinguisticState* s, u16* field, u16 n) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (n < 1 || n > 32) return StatusOutOfRange;
  *field = n;
  return StatusOk;
}

EngineStatus SetFlag(LinguisticState* s, u32 flag, bool on) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (on)
    s->flags |= flag;
  else
    s->flags &= ~flag;
  return StatusOk;
}

EngineStatus SetFlag20(LinguisticState* s, WordSymbInfo* w, bool on) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (w == nullptr) return StatusBadParameter;
  // The flag changes before the buffer is cleared and stays changed even if the clear fails; the
  // caller gets the clear's status.
  SetFlag(s, FlagKeyAlternatives, on);
  return SymbBufClear(w);
}

// Writes no terminator and checks no room: the caller must have made sure the text fits.
void Append(u16* out, u32* n, const char* text) {
  for (; *text != '\0'; ++text) out[(*n)++] = static_cast<u8>(*text);
}

}  // namespace

EngineStatus LingInit(LinguisticState* s, WordSymbInfo* w, u32 capacity, SelectionList* list, void* userValue) {
  if (s == nullptr || list == nullptr || w == nullptr) return StatusBadParameter;
  if (capacity < 1 || capacity > ListSlots) return StatusOutOfRange;
  // Nothing is touched until the arguments have passed; from here on, whatever is not set below
  // starts as 0.
  ZeroState(s);
  std::memset(w, 0, sizeof *w);

  // The buffer's address slots stay 0: the list's address is this process's only.
  w->capacity = static_cast<u8>(capacity);
  s->list = list;
  s->local.entries = list;
  w->initSignature = InitSignature;
  w->listLanguage = 0;
  // The list pointers, capacity and buffer signature are in place before the reset, and the option
  // defaults follow it, so they hold whatever it does.
  ListReset(s, w);
  w->resetSegments = 1;

  s->userValue = userValue;
  s->maxCompletions = 5;
  s->maxCorrections = 5;
  s->flags = FlagsAfterInit;
  s->completionMinLength = 2;
  s->contextLength = 0;
  s->initSignature = InitSignature;
  s->ldbReady = 0;
  s->correctionMode = 0;
  s->searchMode = 0;
  return StatusOk;
}

EngineStatus LingSetCompletionMinLength(LinguisticState* s, u16 n) {
  return SetInRange(s, s != nullptr ? &s->completionMinLength : nullptr, n);
}
EngineStatus LingSetMaxCompletions(LinguisticState* s, u16 n) {
  return SetInRange(s, s != nullptr ? &s->maxCompletions : nullptr, n);
}
EngineStatus LingSetMaxCorrections(LinguisticState* s, u16 n) {
  return SetInRange(s, s != nullptr ? &s->maxCorrections : nullptr, n);
}

EngineStatus LingSetCorrectionMode(LinguisticState* s, i32 mode) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (mode < 0 || mode > 2) return StatusOutOfRange;
  s->correctionMode = mode;
  return StatusOk;
}

EngineStatus LingSetListDefaultMode(LinguisticState* s, i32 mode) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (mode < 0 || mode > 1) return StatusOutOfRange;
  s->listDefaultMode = mode;
  return StatusOk;
}

EngineStatus LingSetSearchMode(LinguisticState* s, i32 mode) {
  if (const EngineStatus st = LingCheck(s)) return st;
  // Not a plain range: 1 is refused although 0 and 2 are taken.
  if (mode != 0 && mode != 2 && mode != 3 && mode != 4 && mode != 5) return StatusOutOfRange;
  s->searchMode = mode;
  return StatusOk;
}

EngineStatus LingEnableCompletion(LinguisticState* s) { return SetFlag(s, FlagCompletion, true); }
EngineStatus LingDisableCompletion(LinguisticState* s) { return SetFlag(s, FlagCompletion, false); }
EngineStatus LingEnablePrediction(LinguisticState* s) { return SetFlag(s, FlagPrediction, true); }
EngineStatus LingDisablePrediction(LinguisticState* s) { return SetFlag(s, FlagPrediction, false); }
EngineStatus LingSetFlag20(LinguisticState* s, WordSymbInfo* w) { return SetFlag20(s, w, true); }
EngineStatus LingClearFlag20(LinguisticState* s, WordSymbInfo* w) { return SetFlag20(s, w, false); }

EngineStatus LingSetCharFilter(WordSymbInfo* w, SymbBufLocal* local, CharFilterCallback callback, void* value) {
  if (w == nullptr) return StatusBadParameter;
  // The callback goes only into the local part, while the buffer's own slots are zeroed; without a
  // local part no filter is kept, and the call still succeeds.
  w->charFilter = 0;
  w->charFilterValue = 0;
  if (local != nullptr) {
    local->charFilter = callback;
    local->charFilterValue = value;
  }
  return StatusOk;
}

EngineStatus GetCoreVersion(u16* buffer, u32 capacity, u16* length) {
  if (buffer == nullptr || length == nullptr) return StatusBadParameter;
  *length = 0;
  if (capacity < VersionTextCapacity) return StatusBufferTooSmall;
  // __DATE__ is "Mmm dd yyyy" with the day right-aligned, __TIME__ "hh:mm:ss".
  u32 n = 0;
  // 17 characters of name, 8 of time, a space and 11 of date: 37 units, with no terminator.
  Append(buffer, &n, "QWO V02.00.02.02 " __TIME__ " " __DATE__);
  *length = static_cast<u16>(n);
  return StatusOk;
}

// Searches backwards, so the last break at or after `from` wins. The count includes the break
// itself: with from 2 and the break at symbol 3, p is 4 and the count 2. Both results stay 0 when
// there is none.
void SymbBufFindLastBreak(const WordSymbInfo* w, u16 from, u16* count, u8* kind) {
  *count = 0;
  *kind = 0;
  for (u32 p = SymbolCountOf(*w); p > from; --p) {
    const SymbolEntry& s = w->symbols[p - 1];
    u8 k = 0;
    // The order of the tests decides the kind: a locked digit gives 4, not 3.
    if (s.locked != 0) {
      k = 4;
    } else if (s.explicitFlag == 1 && (CharIsDigit(s.groups[0].lower[0]) || CharIsPunct(s.groups[0].lower[0]))) {
      k = 3;
    } else if (s.charClass == 2) {
      k = 1;
    } else if (s.charClass == 6) {
      k = 2;
    }
    if (k != 0) {
      *kind = k;
      *count = static_cast<u16>(p - from);
      return;
    }
  }
}

EngineStatus ListAddTextEntry(LinguisticState* s, const u16* text, u16 n, u16 probability, u16 frequency) {
  // Tested before the pointers, so an empty text succeeds even when it is null.
  if (n == 0) return StatusOk;
  WordSymbInfo* w = s->symbols;
  if (text == nullptr || w == nullptr) return StatusBadParameter;
  SelectionEntry e{};
  const u16 length = n < EntryChars ? n : static_cast<u16>(EntryChars);
  std::memcpy(e.word, text, length * sizeof(u16));
  e.wordLength = length;
  e.frequency = frequency;
  e.keyProbability = probability;
  e.sourceCode = SourceDiagnostic;
  // A text entry is shown as it is: no stem in front of it and no completion part.
  const u16 stemLength = w->stemEntry.wordLength;
  w->stemEntry.wordLength = 0;
  const EngineStatus status = CandidateScore(s, &e, length, PassMain);
  // Put back before the status is returned, so a failed scoring leaves the stem intact too.
  w->stemEntry.wordLength = stemLength;
  return status;
}

// A text that cannot be made is skipped and the next one still tried; the result is the status of
// the last addition attempted.
EngineStatus ListAddDiagnostics(LinguisticState* s, const WordSymbInfo* w) {
  EngineStatus status = StatusOk;
  u16 text[VersionTextCapacity];
  u16 length = 0;
  if (GetCoreVersion(text, VersionTextCapacity, &length) == StatusOk)
    status = ListAddTextEntry(s, text, length, 1, 3);
  if (LdbFormatVersion(s, text, VersionTextCapacity, &length) == StatusOk)
    status = ListAddTextEntry(s, text, length, 1, 2);
  if (w != nullptr) status = ListAddTextEntry(s, w->diagnosticText, static_cast<u16>(DiagnosticLengthOf(*w)), 1, 1);
  return status;
}

// Only the low byte of the language picks the punctuation: 0x0409 looks up 0x09.
u16 LingDefaultPunctuation(const LinguisticState* s) {
  return LanguageDefaultPunctuation(static_cast<u8>(s->language));
}
u16 LingPunctuationAt(const LinguisticState* s, u32 i) {
  return LanguagePunctuationAt(static_cast<u8>(s->language), i);
}
int LingPunctuationCount(const LinguisticState* s) { return LanguagePunctuationCount(static_cast<u8>(s->language)); }

}  // namespace rt
