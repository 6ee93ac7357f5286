/*
 * Passes the host's edits on to the shared symbol-buffer functions and answers its character
 * questions. Edits need the buffer and answer StatusNotDone without one, while the character tests
 * depend on the character alone.
 */
#include "inputmod/symbol_editor.h"

#include "common/charprops.h"
#include "common/status.h"

namespace rt {

EngineStatus SymbolEditor::DeleteLast() {
  return symbols_ ? SymbBufDeleteLast(symbols_) : StatusNotDone;
}

EngineStatus SymbolEditor::Clear() { return symbols_ ? SymbBufClear(symbols_) : StatusNotDone; }

EngineStatus SymbolEditor::AddExplicit(u16 c, u8 caseFlag, u8 listPosition) {
  return symbols_ ? SymbBufAddExplicit(symbols_, c, caseFlag, listPosition, local_) : StatusNotDone;
}

EngineStatus SymbolEditor::AddAlternatives(const u16* chars, const u8* weights, u32 n, u8 caseFlag,
                                           u8 listPosition) {
  return symbols_ ? SymbBufAddAlternatives(symbols_, chars, weights, n, caseFlag, listPosition, local_)
                  : StatusNotDone;
}

EngineStatus SymbolEditor::GetExactWord(WordRecord* word) {
  return symbols_ ? SymbBufGetExactWord(symbols_, word, local_) : StatusNotDone;
}

EngineStatus SymbolEditor::SelectListEntry(u8 position) {
  return symbols_ ? ListCopyEntryToSymbols(symbols_, position, local_) : StatusNotDone;
}

u8 SymbolEditor::GetSymbolCount() {
  return symbols_ ? static_cast<u8>(SymbolCountOf(*symbols_)) : 0;
}

// An upper letter is one that upper-casing leaves unchanged, once punctuation, digits and spaces
// are ruled out. A letter without case forms would therefore pass as well.
bool SymbolEditor::IsUpperLetter(u16 c) { return !IsPunctOrDigit(c) && !IsSpace(c) && ToUpper(c) == c; }
// The tests below show class 0 as space, 1 as punctuation and 2 as digit. Class 3 counts as
// graphic too; space does not.
bool SymbolEditor::IsGraphicChar(u16 c) {
  const int k = CharClassIndex(c);
  return k >= 1 && k <= 3;
}
bool SymbolEditor::IsPunct(u16 c) { return CharClassIndex(c) == 1; }
bool SymbolEditor::IsSpace(u16 c) { return CharClassIndex(c) == 0; }
bool SymbolEditor::IsDigit(u16 c) { return CharClassIndex(c) == 2; }
bool SymbolEditor::IsPunctOrDigit(u16 c) { return IsPunct(c) || IsDigit(c); }
bool SymbolEditor::IsKnownChar(u16) { return true; }
u16 SymbolEditor::ToUpper(u16 c) { return CharUpper(c); }
u16 SymbolEditor::ToLower(u16 c) { return CharLower(c); }

}  // namespace rt
