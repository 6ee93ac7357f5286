// The list's candidates besides the language database's word search (the words
// that followed the context word in the context ring, user words, host words,
// digits and the key's letter, shortcut and built-in pairs), what committed words
// and text teach the user word database, and the bridge that writes a chosen list
// entry into the symbol buffer.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"
#include "stores/selection.h"

namespace qwo {

// ListAddSupplementaryCandidates' groups.
inline constexpr u32 SupplementaryPairs = 1;  // after the word search: shortcut and built-in pairs
inline constexpr u32 SupplementaryWords = 2;  // before it: context ring, user and host words, characters

EngineStatus ListAddSupplementaryCandidates(LinguisticContext* ctx, u16 start, u16 inputLength, u8* offered,
                                            int pass, u32 which, u8 allowance);
EngineStatus CdbAddCandidates(LinguisticContext* ctx, u16 start, u16 inputLength, int pass, u8 allowance);
EngineStatus ListAddCharCandidates(LinguisticContext* ctx, u16 start, u16 inputLength, int pass, u8 allowance);
// mode 0: an accepted list entry; 1: typed text.
EngineStatus LearnWordsFromText(LinguisticContext* ctx, const SelectionEntry* text, int mode);
// Whether a language database (either language) or the user store knows the word;
// a lookup that counts no use.
bool LearnIsKnownWord(LinguisticContext* ctx, const SelectionEntry* w);
EngineStatus LearnClassifyWord(LinguisticContext* ctx, SelectionEntry* w, u8 primary, u8 secondPass);

// Calls f(unit) for the characters of the symbol's first `groups` groups, in order.
template <typename F>
void ForEachGroupChar(const SymbolEntry& symbol, int groups, F f) {
  if (groups > symbol.groupCount) groups = symbol.groupCount;
  if (groups > SymbMaxGroups) groups = SymbMaxGroups;
  for (int g = 0; g < groups; ++g) {
    const SymbolGroup& group = symbol.groups[g];
    const int count = group.count > SymbGroupChars ? SymbGroupChars : group.count;
    for (int c = 0; c < count; ++c) f(group.chars[c]);
  }
}

// The language of the word the user took, from its list entry's language slot.
void ListNoteWordLanguage(LinguisticInfo* info, u8 languageSlot);

// --- A chosen entry into the symbol buffer -------------------------------------
// The symbol buffer's edit hook (observer slot 0).
void ListOnSymbolEdit(void* info);
EngineStatus ListCopyEntryToSymbols(LinguisticInfo* info, u8 index);
EngineStatus LingSelectListEntry(LinguisticContext* ctx, u8 index);

}  // namespace qwo
