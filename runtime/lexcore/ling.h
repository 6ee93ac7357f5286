// Setting up the engine state, its options and flags, the core version text,
// the diagnostic list entries and the break scan of the symbols.
#pragma once

#include "common/records.h"
#include "common/symbuf.h"
#include "lexcore/state.h"

namespace rt {

// Zeroes the state and the buffer and sets both up over `list`.
EngineStatus LingInit(LinguisticState* s, WordSymbInfo* w, u32 capacity, SelectionList* list, void* userValue);

EngineStatus LingSetCompletionMinLength(LinguisticState* s, u16 n);
EngineStatus LingSetMaxCompletions(LinguisticState* s, u16 n);
EngineStatus LingSetMaxCorrections(LinguisticState* s, u16 n);
EngineStatus LingSetCorrectionMode(LinguisticState* s, i32 mode);
EngineStatus LingSetListDefaultMode(LinguisticState* s, i32 mode);
EngineStatus LingSetSearchMode(LinguisticState* s, i32 mode);
EngineStatus LingEnableCompletion(LinguisticState* s);
EngineStatus LingDisableCompletion(LinguisticState* s);
EngineStatus LingEnablePrediction(LinguisticState* s);
EngineStatus LingDisablePrediction(LinguisticState* s);
// Both also clear the symbols, so that the next list is built from scratch.
EngineStatus LingSetFlag20(LinguisticState* s, WordSymbInfo* w);
EngineStatus LingClearFlag20(LinguisticState* s, WordSymbInfo* w);

// Installs the buffer's character filter. The callback and its value are
// addresses of this process, so they go into `local`; the buffer's slots hold 0.
EngineStatus LingSetCharFilter(WordSymbInfo* w, SymbBufLocal* local, CharFilterCallback callback, void* value);

// "QWO V02.00.02.02" and the build time and date: 37 units, no terminating zero.
EngineStatus GetCoreVersion(u16* buffer, u32 capacity, u16* length);

// Scans the symbols from the last down to `from` for the first break. kind: 4 a
// locked symbol, 3 an explicit digit or punctuation character, 1 one
// punctuation character, 2 a punctuation key; 0 (and count 0) when none.
// count = break position - from + 1.
void SymbBufFindLastBreak(const WordSymbInfo* w, u16 from, u16* count, u8* kind);

// A text shown as a list entry of its own (source code 45).
EngineStatus ListAddTextEntry(LinguisticState* s, const u16* text, u16 n, u16 probability, u16 frequency);
// The core version, the language database version and the input module's
// diagnostic text as the first three entries.
EngineStatus ListAddDiagnostics(LinguisticState* s, const WordSymbInfo* w);

// Punctuation of the current language.
u16 LingDefaultPunctuation(const LinguisticState* s);
u16 LingPunctuationAt(const LinguisticState* s, u32 i);
int LingPunctuationCount(const LinguisticState* s);

}  // namespace rt
