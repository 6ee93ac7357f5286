#include "EngineSettings.h"

#include <cstring>

#include <platform/text.h>

namespace typhra {
namespace {

constexpr WCHAR kBaseKey[] = u"Software\\Quenda\\Qor\\";
constexpr WCHAR kDefaultFolder[] = u"\\Windows\\";
constexpr DWORD kInstallFolderBytes = 260;

WCHAR g_installFolder[EngineRegSettings::FolderUnits];

HKEY OpenForReading(HKEY parent, LPCWSTR subKey) {
  HKEY key = nullptr;
  return RegOpenKeyExW(parent, subKey, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

bool RegQueryString(HKEY key, LPCWSTR valueName, LPWSTR buffer, DWORD sizeBytes) {
  const DWORD units = sizeBytes / sizeof(WCHAR);
  if (buffer == nullptr || units == 0) return false;
  buffer[0] = 0;
  DWORD size = units * sizeof(WCHAR);
  const bool read = key != nullptr && RegQueryValueExW(key, valueName, nullptr, nullptr,
                                                       reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS;
  const DWORD end = read ? size / sizeof(WCHAR) : 0;
  // A stored text ends with its terminator; one that filled the buffer without it is cut.
  if (!read || (end == units && buffer[units - 1] != 0)) {
    buffer[0] = 0;
    return false;
  }
  buffer[end < units ? end : units - 1] = 0;
  return true;
}

LPCWSTR GetInstallFolder() {
  g_installFolder[0] = 0;
  HKEY key = OpenForReading(HKEY_LOCAL_MACHINE, kBaseKey);
  if (key == nullptr) return g_installFolder;
  if (!RegQueryString(key, u"InstallFolder", g_installFolder, kInstallFolderBytes)) {
    StringCchCopyW(g_installFolder, EngineRegSettings::FolderUnits, kDefaultFolder);
  }
  const int length = lstrlenW(g_installFolder);
  if (length > 0 && g_installFolder[length - 1] != u'\\') {
    StringCchCatW(g_installFolder, EngineRegSettings::FolderUnits, u"\\");
  }
  RegCloseKey(key);
  return g_installFolder;
}

void MakeInstallPath(LPWSTR path, DWORD capacity) {
  if (path == nullptr || path[0] == u'\\') return;
  LPCWSTR folder = GetInstallFolder();
  const size_t folderLength = static_cast<size_t>(lstrlenW(folder));
  const size_t pathLength = static_cast<size_t>(lstrlenW(path));
  if (folderLength + pathLength + 1 >= capacity) return;
  std::memmove(path + folderLength, path, (pathLength + 1) * sizeof(WCHAR));
  std::memcpy(path, folder, folderLength * sizeof(WCHAR));
}

LPWSTR KdbFilePath(EngineRegSettings* settings, WORD keyboardId, LPWSTR buffer, DWORD capacity) {
  if (buffer == nullptr || capacity == 0) return nullptr;
  buffer[0] = 0;
  if (HKEY base = OpenForReading(HKEY_LOCAL_MACHINE, kBaseKey)) {
    WCHAR name[8];
    StringCchPrintfW(name, 8, u"%04lx", static_cast<DWORD>(keyboardId));
    WCHAR ownPath[EngineRegSettings::KeyPathUnits];
    LPWSTR keyPath = settings != nullptr ? settings->keyPath : ownPath;
    StringCchCopyW(keyPath, EngineRegSettings::KeyPathUnits, u"Sip\\");
    StringCchCatW(keyPath, EngineRegSettings::KeyPathUnits, u"KDbFiles");
    if (HKEY table = OpenForReading(base, keyPath)) {
      const DWORD units = capacity < 0x7FFFFFFFu ? capacity : 0x7FFFFFFFu;
      RegQueryString(table, name, buffer, units * sizeof(WCHAR));
      RegCloseKey(table);
    }
    RegCloseKey(base);
  }
  MakeInstallPath(buffer, capacity);
  return buffer[0] != 0 ? buffer : nullptr;
}

}  // namespace typhra
