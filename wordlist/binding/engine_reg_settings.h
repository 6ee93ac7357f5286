// The word list program's reader of the engine's registry values: default language,
// keyboard id and layout, input module, install folder and the paths of the keyboard
// database, language database and keyboard layout files, all under the local-machine key
// "Software\Quenda\Qor\". Nothing but the install folder is kept: every other value is
// read afresh on each call, so a change made meanwhile by the settings program is seen.
//
// The value names keep the spelling the engine's installer wrote them with
// ("KeyboadLayout", "DualKeyboadLayout", "KeyboardLayouFiles").
#pragma once

#include <platform/types.h>

// RegOpenKey, RegQueryString and RegQueryDword, the plain helpers the readers use.
#include "regread/regread.h"

class EngineRegSettings {
 public:
  static constexpr int FolderUnits = 260;
  static constexpr int KeyPathUnits = 260;

  // mode non-zero: the per-mode values lie under "Ime\", else under "Sip\".
  explicit EngineRegSettings(DWORD mode);

  // "DefaultLanguage"; 0 when missing. Callers use its low 16 bits.
  DWORD GetDefaultLanguage();
  // A non-zero layout gives 0x0600 with the language's low byte without reading the
  // registry; layout 0 parses the language's "LanguageKeyboardIDMapping" text (or the "*"
  // one) as hexadecimal; 0 when neither can be read.
  WORD GetKeyboardId(WORD language, DWORD layout);
  // "KeyboadLayout"; 3 when the mode key is missing, 0 when only the value is.
  DWORD GetKeyboardLayout();
  // "DualKeyboadLayout" under "Ime\" whatever the mode.
  bool IsDualKeyboardLayout();
  // "DefaultInputModule"; 3 when missing.
  DWORD GetDefaultInputModule();
  // "InstallFolder" once read, ending with a backslash; "\Windows\programs\Quenda\Qor\"
  // when the value is missing; empty (and read again next time) when the base key is.
  LPCWSTR GetInstallFolder();
  // Puts the install folder in front of a relative path when the result fits in capacity
  // units; absolute paths (leading backslash) and over-long results stay as they are.
  void MakeInstallPath(LPWSTR path, DWORD capacity);

  // Path readers: at most capacity - 1 characters, made absolute; null (false) and an
  // empty buffer when there is no value.
  bool GetInputModuleDll(DWORD index, LPWSTR buffer, DWORD capacity);
  LPCWSTR GetKdbFile(WORD keyboardId, LPWSTR buffer, DWORD capacity);
  LPCWSTR GetLdbFile(WORD language, LPWSTR buffer, DWORD capacity);
  // Falls back to the "*" value when the id has none.
  LPCWSTR GetKeyboardLayoutFile(WORD keyboardId, LPWSTR buffer, DWORD capacity);

  DWORD Mode() const { return m_mode; }

 private:
  LPCWSTR ModeKey() const;
  // Opens base + subKey (nothing more when subKey is empty); null when either fails.
  HKEY OpenUnderBase(LPCWSTR subKey);
  // Reads valueName (then fallbackName, when given) under base + subKey into buffer and
  // makes it absolute; false with the buffer empty when nothing was read.
  bool ReadPath(LPCWSTR subKey, LPCWSTR valueName, LPCWSTR fallbackName, LPWSTR buffer, DWORD capacity);

  DWORD m_mode;
  WCHAR m_installFolder[FolderUnits] = {};
  WCHAR m_keyPath[KeyPathUnits] = {};
};
