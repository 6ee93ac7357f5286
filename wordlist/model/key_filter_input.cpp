/*
 * Turns key presses on the word list into positions of its key filter. OnKeyDown empties the
 * pending set and has Probe gather the first characters of the words the engine proposes for that
 * key. OnChar then adds the typed character itself, appends the set to the list's filter and
 * reloads the list. The pending set is the state the two share, so a key down has to come before
 * its character message for the proposals to count.
 */
#include "model/key_filter_input.h"

#include "binding/key_map.h"

namespace {

constexpr DWORD kBackspace = 8;

bool LeavesFilterAlone(DWORD character) {
  return character == 9 || character == 13 || character == 32 || character == 41;
}

}  // namespace

KeyFilterInput::KeyDown KeyFilterInput::OnKeyDown(UserWordList* list, DWORD virtualKey, LPARAM keyData) {
  // A position only ever holds the characters of one key press.
  m_pending.Clear();
  if (list == nullptr || list->Filter() == nullptr) return KeyDown::Beep;
  // With no rows shown a further position could only narrow nothing, so the engine is left
  // untouched.
  if (list->Count() == 0) return KeyDown::Nothing;
  Probe(list->Link(), virtualKey & 0xFFFF, static_cast<BYTE>(keyData & 0xFF));
  return KeyDown::Probed;
}

void KeyFilterInput::Probe(EngineLink& link, DWORD virtualKey, BYTE keyByte) {
  rt::IDictionary* dictionary = link.Dictionary();
  rt::IWordListInterface* words = dictionary != nullptr ? dictionary->GetWordListInterface() : nullptr;
  rt::IInputKeyboard* module = link.InputModule();
  KeyMap* keys = link.Keys();
  if (words == nullptr || module == nullptr || keys == nullptr) return;

  KeyMapRecord record;
  keys->Lookup(link.KeyboardId(), virtualKey, keyByte, &record);
  for (int shift = 0; shift <= 1; ++shift) {
    // The first pass leaves its key in the editor; without this the second pass would build on it.
    if (rt::ISymbolEditor* editor = module->GetSymbolEditor()) editor->Clear();
    module->SetShiftState(shift);
    module->ProcessKey(static_cast<rt::u16>(record.engineKey), 255);
    rt::u8 count = 0;
    rt::u8 defaultIndex = 0;
    // A shift state that yields no list is skipped, and the other one still contributes.
    if (!words->BuildList(&count, &defaultIndex)) continue;
    for (rt::u8 position = 0; position < count; ++position) {
      const rt::SelectionEntryPublic* entry = words->GetEntry(position);
      if (entry == nullptr || entry->wordLength == 0) continue;
      m_pending.Add(static_cast<WCHAR>(entry->word[0]));
    }
  }
}

bool KeyFilterInput::OnChar(UserWordList* list, DWORD character) {
  if (character == kBackspace) return OnBack(list);
  if (LeavesFilterAlone(character)) return false;
  if (list == nullptr || list->Filter() == nullptr || list->Count() == 0) return false;
  // Zero carries no character of its own, so just the probed characters are committed.
  if (character != 0) {
    const auto c = static_cast<rt::u16>(character);
    rt::IDictionary* dictionary = list->Link().Dictionary();
    // Add refuses duplicates: 'a' gives a and A, while a digit whose two forms are equal gives one
    // entry.
    m_pending.Add(static_cast<WCHAR>(dictionary != nullptr ? dictionary->ToLower(c) : c));
    m_pending.Add(static_cast<WCHAR>(dictionary != nullptr ? dictionary->ToUpper(c) : c));
  }
  list->Filter()->Append(m_pending);
  list->Reload();
  // Emptied so that a second character without a new key down does not commit the same proposals
  // again.
  m_pending.Clear();
  return true;
}

bool KeyFilterInput::OnBack(UserWordList* list) {
  if (list == nullptr || list->Filter() == nullptr || !list->Filter()->RemoveLast()) return false;
  list->Reload();
  return true;
}
