/*
 * Reads the engine's settings from the registry: language, keyboard ids, layouts and file paths. A
 * lookup opens its key through OpenUnderBase, reads and closes it again, so a changed value is
 * seen at the next call; only the install folder is kept. The path getters share ReadPath, which
 * completes relative paths with that folder. Several getters build their key path in m_keyPath,
 * which the next one overwrites, so one object should not serve two threads at once.
 */
#include "binding/engine_reg_settings.h"

#include <platform/text.h>

#include "binding/hex_digit.h"

namespace {

constexpr const WCHAR* kDefaultInstallFolder = u"\\Windows\\programs\\Quenda\\Qor\\";
constexpr DWORD kKeyboardIdBytes = 10;  // at most 4 hexadecimal digits
constexpr DWORD kDefaultKeyboardLayout = 3;
constexpr DWORD kDefaultInputModule = 3;

// The value name of an id: four lower-case hexadecimal digits.
void IdName(WORD id, WCHAR (&name)[8]) { StringCchPrintfW(name, 8, u"%04lx", static_cast<DWORD>(id)); }

}  // namespace

EngineRegSettings::EngineRegSettings(DWORD mode) : m_mode(mode) {}

LPCWSTR EngineRegSettings::ModeKey() const { return m_mode != 0 ? u"Ime\\" : u"Sip\\"; }

// A null or empty subKey gives the base key itself. In either case the caller owns the handle and
// must close it; the base can be closed once the subkey is open, as the handles are independent.
HKEY EngineRegSettings::OpenUnderBase(LPCWSTR subKey) {
  HKEY base = RegOpenKey(HKEY_LOCAL_MACHINE, kEngineBaseKey);
  if (base == nullptr || subKey == nullptr || subKey[0] == 0) return base;
  HKEY key = RegOpenKey(base, subKey);
  RegCloseKey(base);
  return key;
}

DWORD EngineRegSettings::GetDefaultLanguage() {
  HKEY base = OpenUnderBase(nullptr);
  if (base == nullptr) return 0;
  DWORD language = 0;
  RegQueryDword(base, u"DefaultLanguage", &language);
  RegCloseKey(base);
  return language;
}

WORD EngineRegSettings::GetKeyboardId(WORD language, DWORD layout) {
  // A layout other than 0 skips the registry: language 0x0419 gives 0x0600 | 0x19 = 0x0619.
  if (layout != 0) return static_cast<WORD>(0x0600 | (language & 0xFF));
  StringCchPrintfW(m_keyPath, KeyPathUnits, u"%s%s", ModeKey(), u"LanguageKeyboardIDMapping");
  HKEY key = OpenUnderBase(m_keyPath);
  if (key == nullptr) return 0;
  WCHAR name[8];
  IdName(language, name);
  WCHAR text[kKeyboardIdBytes / sizeof(WCHAR)];
  // The language's own entry wins; "*" serves languages without one.
  const bool read = RegQueryString(key, name, text, sizeof text) || RegQueryString(key, u"*", text, sizeof text);
  RegCloseKey(key);
  if (!read) return 0;
  DWORD id = 0;
  // Stops at the first character that is not a hexadecimal digit, so "0719" gives 0x0719 and a
  // text that starts with another character gives 0.
  for (const WCHAR* c = text; *c != 0 && HexDigitValue(*c) >= 0; ++c) {
    id = id << 4 | static_cast<DWORD>(HexDigitValue(*c));
  }
  return static_cast<WORD>(id);
}

DWORD EngineRegSettings::GetKeyboardLayout() {
  HKEY key = OpenUnderBase(ModeKey());
  // A missing key gives 3, which GetKeyboardId treats like any nonzero layout.
  if (key == nullptr) return kDefaultKeyboardLayout;
  DWORD layout = 0;
  RegQueryDword(key, u"KeyboadLayout", &layout);
  RegCloseKey(key);
  return layout;
}

bool EngineRegSettings::IsDualKeyboardLayout() {
  HKEY key = OpenUnderBase(u"Ime\\");
  if (key == nullptr) return false;
  DWORD dual = 0;
  RegQueryDword(key, u"DualKeyboadLayout", &dual);
  RegCloseKey(key);
  return dual != 0;
}

DWORD EngineRegSettings::GetDefaultInputModule() {
  HKEY key = OpenUnderBase(ModeKey());
  DWORD module = 0;
  const bool read = RegQueryDword(key, u"DefaultInputModule", &module);
  if (key != nullptr) RegCloseKey(key);
  return read ? module : kDefaultInputModule;
}

LPCWSTR EngineRegSettings::GetInstallFolder() {
  if (m_installFolder[0] != 0) return m_installFolder;
  // An empty "InstallFolder" text still gets its backslash.
  if (ReadInstallFolder(m_installFolder, FolderUnits, kDefaultInstallFolder) && m_installFolder[0] == 0) {
    StringCchCopyW(m_installFolder, FolderUnits, u"\\");
  }
  return m_installFolder;
}

void EngineRegSettings::MakeInstallPath(LPWSTR path, DWORD capacity) {
  // A leading backslash marks a full path, which is kept as it is.
  if (path == nullptr || path[0] == u'\\') return;
  PrependInstallFolder(GetInstallFolder(), path, capacity);
}

bool EngineRegSettings::ReadPath(LPCWSTR subKey, LPCWSTR valueName, LPCWSTR fallbackName, LPWSTR buffer,
                                 DWORD capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = 0;
  // Registry reads take their size in bytes.
  const DWORD sizeBytes = capacity > 0x7FFFFFFFu ? 0xFFFFFFFEu : capacity * sizeof(WCHAR);
  HKEY key = OpenUnderBase(subKey);
  if (key != nullptr) {
    // The fallback is tried only when the first read fails; a value that is there but empty ends
    // in false.
    if (!RegQueryString(key, valueName, buffer, sizeBytes) && fallbackName != nullptr) {
      RegQueryString(key, fallbackName, buffer, sizeBytes);
    }
    RegCloseKey(key);
  }
  if (buffer[0] == 0) return false;
  MakeInstallPath(buffer, capacity);
  return true;
}

bool EngineRegSettings::GetInputModuleDll(DWORD index, LPWSTR buffer, DWORD capacity) {
  WCHAR name[16];
  StringCchPrintfW(name, 16, u"%d", static_cast<int>(index));
  return ReadPath(u"InputModuleDlls", name, nullptr, buffer, capacity);
}

LPCWSTR EngineRegSettings::GetKdbFile(WORD keyboardId, LPWSTR buffer, DWORD capacity) {
  WCHAR name[8];
  IdName(keyboardId, name);
  StringCchPrintfW(m_keyPath, KeyPathUnits, u"%s%s", ModeKey(), u"KDbFiles");
  return ReadPath(m_keyPath, name, nullptr, buffer, capacity) ? buffer : nullptr;
}

LPCWSTR EngineRegSettings::GetLdbFile(WORD language, LPWSTR buffer, DWORD capacity) {
  WCHAR name[8];
  IdName(language, name);
  // Not split by mode, unlike the keyboard databases: both modes share one list.
  return ReadPath(u"LdbFiles", name, nullptr, buffer, capacity) ? buffer : nullptr;
}

LPCWSTR EngineRegSettings::GetKeyboardLayoutFile(WORD keyboardId, LPWSTR buffer, DWORD capacity) {
  WCHAR name[8];
  IdName(keyboardId, name);
  StringCchPrintfW(m_keyPath, KeyPathUnits, u"%s%s", u"Ime\\", u"KeyboardLayouFiles");
  // Keyboards without an entry of their own get the file named under "*".
  return ReadPath(m_keyPath, name, u"*", buffer, capacity) ? buffer : nullptr;
}
