// Narrowing the word list by key presses, as a word is typed on a phone keypad: a key going
// down is looked up in the keyboard map and fed to the input module, and the first
// characters of the words the dictionary then proposes (with the key in shift state 0 and
// then 1) are gathered; the character message that follows adds both case forms of the
// character itself and commits the gathered set as one key-filter position.
#pragma once

#include <platform/types.h>

#include "model/user_word_list.h"

class KeyFilterInput {
 public:
  enum class KeyDown {
    Beep,     // no word list or no key filter
    Nothing,  // nothing listed: no probe
    Probed,   // the key's characters are pending
  };

  // Empties the pending set, then gathers the characters of the key (virtual key, and the
  // key byte in the low 8 bits of the key data).
  KeyDown OnKeyDown(UserWordList* list, DWORD virtualKey, LPARAM keyData);
  // A character the list received (0: the end of a star or pound key press). True when the
  // key filter changed or the list was listed afresh, so the rows must be shown again from
  // row 0: backspace removes the last position; tab, carriage return, blank and right
  // parenthesis change nothing; any other value commits the pending set as a position
  // while words are listed.
  bool OnChar(UserWordList* list, DWORD character);
  // The back key going up on the list: removes the last position and lists afresh; false
  // when there is none (the caller then closes the program).
  bool OnBack(UserWordList* list);

  const KeyFilterPosition& Pending() const { return m_pending; }

 private:
  void Probe(EngineLink& link, DWORD virtualKey, BYTE keyByte);

  KeyFilterPosition m_pending;
};
