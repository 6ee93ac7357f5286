/*
 * Turns a keyboard id into the absolute path of its database file: the table value named by the id
 * is read, then the install folder is put before a relative result. The folder sits in one
 * module-wide buffer that GetInstallFolder refills, so text behind its pointer may change at the
 * next call.
 */
#include "EngineSettings.h"

#include <platform/text.h>

#include "regread/regread.h"

namespace typhra {
namespace {

constexpr WCHAR kDefaultFolder[] = u"\\Windows\\";

WCHAR g_installFolder[EngineRegSettings::FolderUnits];

}  // namespace

bool RegQueryString(HKEY key, LPCWSTR valueName, LPWSTR buffer, DWORD sizeBytes) {
  return ::RegQueryString(key, valueName, buffer, sizeBytes);
}

LPCWSTR GetInstallFolder() {
  ReadInstallFolder(g_installFolder, EngineRegSettings::FolderUnits, kDefaultFolder);
  return g_installFolder;
}

void MakeInstallPath(LPWSTR path, DWORD capacity) {
  if (path == nullptr || path[0] == u'\\') return;
  PrependInstallFolder(GetInstallFolder(), path, capacity);
}

LPWSTR KdbFilePath(EngineRegSettings* settings, WORD keyboardId, LPWSTR buffer, DWORD capacity) {
  if (buffer == nullptr || capacity == 0) return nullptr;
  buffer[0] = 0;
  if (HKEY base = RegOpenKey(HKEY_LOCAL_MACHINE, kEngineBaseKey)) {
    WCHAR name[8];
    // Id 0x0409 gives "0409"; four digits and the terminator fit in 8 units.
    StringCchPrintfW(name, 8, u"%04lx", static_cast<DWORD>(keyboardId));
    WCHAR ownPath[EngineRegSettings::KeyPathUnits];
    LPWSTR keyPath = settings != nullptr ? settings->keyPath : ownPath;
    StringCchCopyW(keyPath, EngineRegSettings::KeyPathUnits, u"Sip\\");
    StringCchCatW(keyPath, EngineRegSettings::KeyPathUnits, u"KDbFiles");
    if (HKEY table = RegOpenKey(base, keyPath)) {
      // Capped so that the size in bytes fits a DWORD: 0x7FFFFFFF units make 0xFFFFFFFE bytes.
      const DWORD units = capacity < 0x7FFFFFFFu ? capacity : 0x7FFFFFFFu;
      ::RegQueryString(table, name, buffer, units * sizeof(WCHAR));
      RegCloseKey(table);
    }
    RegCloseKey(base);
  }
  MakeInstallPath(buffer, capacity);
  return buffer[0] != 0 ? buffer : nullptr;
}

}  // namespace typhra
