// Reading the engine's registry values: plain helpers over a key handle, and the parts of
// the install-folder rules that the input method and the word list program have in common
// (each keeps its own default folder and caching).
#pragma once

#include <platform/registry.h>
#include <platform/types.h>

// The local-machine key the engine's values lie under.
inline constexpr WCHAR kEngineBaseKey[] = u"Software\\Quenda\\Qor\\";

// Opens subKey of parent for reading; null when it cannot be opened.
HKEY RegOpenKey(HKEY parent, LPCWSTR subKey);
// Empties the buffer, then reads the value's text into it (the value's type is not
// examined); a value that leaves no room for the terminator within sizeBytes counts as
// missing. The buffer is always left terminated.
bool RegQueryString(HKEY key, LPCWSTR valueName, LPWSTR buffer, DWORD sizeBytes);
// Sets *out to 0, then reads a 4-byte DWORD value into it.
bool RegQueryDword(HKEY key, LPCWSTR valueName, DWORD* out);

// The base key's "InstallFolder" text (read with 260 bytes, so at most 129 characters), or
// fallback when it cannot be read, into folder; a non-empty text that does not end with a
// backslash gets one. False, with folder empty, when the base key cannot be opened.
bool ReadInstallFolder(LPWSTR folder, DWORD units, LPCWSTR fallback);

// Puts folder in front of a relative path (one not beginning with a backslash) when the two
// and the terminator stay below capacity units; otherwise the path stays as it is.
void PrependInstallFolder(LPCWSTR folder, LPWSTR path, DWORD capacity);
