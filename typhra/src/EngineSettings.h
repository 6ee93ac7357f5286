// Where the input method finds the engine's keyboard databases: the install folder and the
// "Sip\KDbFiles" table under the local-machine key "Software\Quenda\Qor\".
//
// These live in their own namespace: the word list program has readers of the same names
// with rules of its own (another default folder, the per-mode table).
#pragma once

#include <platform/registry.h>
#include <platform/types.h>

namespace typhra {

// The engine settings record a keyboard-database reader owns.
struct EngineRegSettings {
  static constexpr DWORD FolderUnits = 260;
  static constexpr DWORD KeyPathUnits = 32;  // "Sip\KDbFiles" and its terminator, with room

  explicit EngineRegSettings(DWORD settingsMode) : mode(settingsMode) {}

  DWORD mode;
  WCHAR installFolder[FolderUnits] = {};  // cleared, not filled, by the input method
  WCHAR keyPath[KeyPathUnits] = {};       // the subkey the last path lookup opened
};

// Empties the buffer, then reads the value (whatever its stored type) into it; a value that
// leaves no room for the terminator within sizeBytes counts as unreadable. The buffer is
// always left terminated.
bool RegQueryString(HKEY key, LPCWSTR valueName, LPWSTR buffer, DWORD sizeBytes);

// The install folder ending with '\', read afresh into one buffer of the module: empty when
// the base key is missing, "\Windows\" when its InstallFolder value cannot be read (for
// one thing, when it needs more than 260 bytes).
LPCWSTR GetInstallFolder();

// Puts the install folder before a relative path (one not beginning with '\') when the
// two and the terminator stay below capacity characters; otherwise the path stays as it is.
void MakeInstallPath(LPWSTR path, DWORD capacity);

// The file of a keyboard database: the "Sip\KDbFiles" value named by the id in four
// lower-case hexadecimal digits, made absolute. A missing entry gives the install folder
// alone; null when the buffer ends up empty.
LPWSTR KdbFilePath(EngineRegSettings* settings, WORD keyboardId, LPWSTR buffer, DWORD capacity);

}  // namespace typhra
