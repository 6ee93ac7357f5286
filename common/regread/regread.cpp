/*
 * Reads registry values so that a failure leaves a defined result: a null key, an empty text or a
 * zero. ReadInstallFolder builds on the other helpers, opening the base key, reading the text and
 * closing the key again; a key from RegOpenKey is otherwise the caller's to close.
 * PrependInstallFolder works on strings alone and adds no separator, so it relies on the backslash
 * ReadInstallFolder puts at the end.
 */
#include "regread/regread.h"

#include <cstring>

#include <platform/text.h>

namespace {

constexpr DWORD kInstallFolderBytes = 260;

}  // namespace

HKEY RegOpenKey(HKEY parent, LPCWSTR subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

bool RegQueryString(HKEY key, LPCWSTR valueName, LPWSTR buffer, DWORD sizeBytes) {
  // An odd byte count is rounded down to whole characters, so 9 bytes count as 4 units.
  const DWORD units = sizeBytes / sizeof(WCHAR);
  if (buffer == nullptr || units == 0) return false;
  buffer[0] = 0;
  if (key == nullptr) return false;
  DWORD size = units * sizeof(WCHAR);
  if (RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size) !=
      ERROR_SUCCESS) {
    buffer[0] = 0;
    return false;
  }
  // Text values carry their terminator, other types need not: the last unit is kept for it.
  DWORD end = size / sizeof(WCHAR);
  if (end >= units) {
    // With 4 units, "abc" and its terminator fill the buffer and pass, while "abcd" without one is
    // refused.
    if (buffer[units - 1] != 0) {
      buffer[0] = 0;  // one character too many for the buffer: as good as missing
      return false;
    }
    end = units - 1;
  }
  buffer[end] = 0;
  return true;
}

bool RegQueryDword(HKEY key, LPCWSTR valueName, DWORD* out) {
  if (out == nullptr) return false;
  *out = 0;
  if (key == nullptr) return false;
  DWORD type = REG_NONE;
  // Read into a local, so *out stays 0 when the value has another type or length.
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return false;
  }
  *out = value;
  return true;
}

bool ReadInstallFolder(LPWSTR folder, DWORD units, LPCWSTR fallback) {
  if (folder == nullptr || units == 0) return false;
  folder[0] = 0;
  HKEY base = RegOpenKey(HKEY_LOCAL_MACHINE, kEngineBaseKey);
  if (base == nullptr) return false;
  const DWORD bytes = units * sizeof(WCHAR) < kInstallFolderBytes ? units * sizeof(WCHAR) : kInstallFolderBytes;
  if (!RegQueryString(base, u"InstallFolder", folder, bytes)) StringCchCopyW(folder, units, fallback);
  const int length = lstrlenW(folder);
  if (length > 0 && folder[length - 1] != u'\\') StringCchCatW(folder, units, u"\\");
  RegCloseKey(base);
  return true;
}

void PrependInstallFolder(LPCWSTR folder, LPWSTR path, DWORD capacity) {
  if (path == nullptr || path[0] == u'\\') return;
  const size_t folderLength = static_cast<size_t>(lstrlenW(folder));
  const size_t pathLength = static_cast<size_t>(lstrlenW(path));
  // With capacity 10, a folder of 4 and a path of 4 units are joined (9 < 10); a path of 5 is left
  // alone.
  if (folderLength + pathLength + 1 >= capacity) return;
  // The path moves first, terminator included, to clear room for the folder; the two ranges can
  // overlap, hence memmove.
  std::memmove(path + folderLength, path, (pathLength + 1) * sizeof(WCHAR));
  std::memcpy(path, folder, folderLength * sizeof(WCHAR));
}
