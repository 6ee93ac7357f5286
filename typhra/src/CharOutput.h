// Characters that do not go to the prediction engine reach the focused application
// through the host's callback, each with the virtual key of the physical key that would
// type it (US keys for ASCII, base letters for Latin letters with diacritics, the Greek
// and Russian keyboards for Greek and Cyrillic).
#pragma once

#include "platform/sip.h"
#include "platform/types.h"

// The character-to-virtual-key table: one per process, built at library load.
class CVkKeyScan {
 public:
  static constexpr DWORD kTableSize = 2048;

  CVkKeyScan();
  // The virtual key of the character; 0 (and a log line) when it has none.
  BYTE VkKeyScan(DWORD c) const;

 private:
  BYTE m_table[kTableSize];
};

extern const CVkKeyScan g_VkKeyScan;

// Key-state flags of the host's SendCharEvents.
constexpr UINT kKeyStateDown = 0x80;
constexpr UINT kKeyStatePrevDown = 0x40;
constexpr UINT kKeyStateNoCharacter = 0x10000;
constexpr UINT kKeyStateShift = 0x20000000;

// A key-down with the character and a key-up without it; nothing without a callback.
// Gives the result of the host's last call (S_FALSE when nothing was sent).
HRESULT SendCharToHost(IIMCallback* callback, DWORD shifted, DWORD c);
