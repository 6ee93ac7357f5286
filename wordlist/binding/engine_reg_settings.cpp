#include "binding/engine_reg_settings.h"

#include <cstring>

#include <platform/text.h>

namespace {

constexpr const WCHAR* kBaseKey = u"Software\\Quenda\\Qor\\";
constexpr const WCHAR* kDefaultInstallFolder = u"\\Windows\\programs\\Quenda\\Qor\\";
constexpr DWORD kInstallFolderBytes = 260;  // so at most 129 characters
constexpr DWORD kKeyboardIdBytes = 10;      // at most 4 hexadecimal digits
constexpr DWORD kDefaultKeyboardLayout = 3;
constexpr DWORD kDefaultInputModule = 3;

// The value name of an id: four lower-case hexadecimal digits.
void IdName(WORD id, WCHAR (&name)[8]) { StringCchPrintfW(name, 8, u"%04lx", static_cast<DWORD>(id)); }

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

HKEY RegOpenKey(HKEY parent, LPCWSTR subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

bool RegQueryString(HKEY key, LPCWSTR valueName, LPWSTR buffer, DWORD sizeBytes) {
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
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return false;
  }
  *out = value;
  return true;
}

EngineRegSettings::EngineRegSettings(DWORD mode) : m_mode(mode) {}

LPCWSTR EngineRegSettings::ModeKey() const { return m_mode != 0 ? u"Ime\\" : u"Sip\\"; }

HKEY EngineRegSettings::OpenUnderBase(LPCWSTR subKey) {
  HKEY base = RegOpenKey(HKEY_LOCAL_MACHINE, kBaseKey);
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
  if (layout != 0) return static_cast<WORD>(0x0600 | (language & 0xFF));
  StringCchPrintfW(m_keyPath, KeyPathUnits, u"%s%s", ModeKey(), u"LanguageKeyboardIDMapping");
  HKEY key = OpenUnderBase(m_keyPath);
  if (key == nullptr) return 0;
  WCHAR name[8];
  IdName(language, name);
  WCHAR text[kKeyboardIdBytes / sizeof(WCHAR)];
  const bool read = RegQueryString(key, name, text, sizeof text) || RegQueryString(key, u"*", text, sizeof text);
  RegCloseKey(key);
  if (!read) return 0;
  DWORD id = 0;
  for (const WCHAR* c = text; *c != 0 && HexDigit(*c) >= 0; ++c) id = id << 4 | static_cast<DWORD>(HexDigit(*c));
  return static_cast<WORD>(id);
}

DWORD EngineRegSettings::GetKeyboardLayout() {
  HKEY key = OpenUnderBase(ModeKey());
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
  HKEY base = OpenUnderBase(nullptr);
  if (base == nullptr) return m_installFolder;
  if (!RegQueryString(base, u"InstallFolder", m_installFolder, kInstallFolderBytes)) {
    StringCchCopyW(m_installFolder, FolderUnits, kDefaultInstallFolder);
  }
  const int length = lstrlenW(m_installFolder);
  if (length == 0 || m_installFolder[length - 1] != u'\\') StringCchCatW(m_installFolder, FolderUnits, u"\\");
  RegCloseKey(base);
  return m_installFolder;
}

void EngineRegSettings::MakeInstallPath(LPWSTR path, DWORD capacity) {
  if (path == nullptr || path[0] == u'\\') return;
  LPCWSTR folder = GetInstallFolder();
  const DWORD pathLength = static_cast<DWORD>(lstrlenW(path));
  const DWORD folderLength = static_cast<DWORD>(lstrlenW(folder));
  if (pathLength + folderLength + 1 >= capacity) return;
  std::memmove(path + folderLength, path, (pathLength + 1) * sizeof(WCHAR));
  std::memcpy(path, folder, folderLength * sizeof(WCHAR));
}

bool EngineRegSettings::ReadPath(LPCWSTR subKey, LPCWSTR valueName, LPCWSTR fallbackName, LPWSTR buffer,
                                 DWORD capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = 0;
  // Registry reads take their size in bytes.
  const DWORD sizeBytes = capacity > 0x7FFFFFFFu ? 0xFFFFFFFEu : capacity * sizeof(WCHAR);
  HKEY key = OpenUnderBase(subKey);
  if (key != nullptr) {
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
  return ReadPath(u"LdbFiles", name, nullptr, buffer, capacity) ? buffer : nullptr;
}

LPCWSTR EngineRegSettings::GetKeyboardLayoutFile(WORD keyboardId, LPWSTR buffer, DWORD capacity) {
  WCHAR name[8];
  IdName(keyboardId, name);
  StringCchPrintfW(m_keyPath, KeyPathUnits, u"%s%s", u"Ime\\", u"KeyboardLayouFiles");
  return ReadPath(m_keyPath, name, u"*", buffer, capacity) ? buffer : nullptr;
}
