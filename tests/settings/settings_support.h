// Helpers for the settings program's tests: a device with the build's scenes and skins and
// the list metrics, the registry values the program reads and writes, the registry file as
// text, and the built programs run as processes of their own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "SettingsRegistry.h"
#include "SettingsStrings.h"
#include "TyphraSettings.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "scene_support.h"

namespace settings_test {

using settings_registry::kQorImeKey;
using settings_registry::kQorKey;
using settings_registry::kTyphraSipKey;

inline std::optional<DWORD> Dword(LPCWSTR key, LPCWSTR name) {
  DWORD v = 0;
  if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, key, name, &v))) return std::nullopt;
  return v;
}
inline std::optional<std::u16string> String(LPCWSTR key, LPCWSTR name) {
  WCHAR text[512] = {};
  if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, key, name, text, 512))) return std::nullopt;
  return std::u16string(text);
}
inline void SetDword(LPCWSTR key, LPCWSTR name, DWORD v) { RegistrySetDWORD(HKEY_LOCAL_MACHINE, key, name, v); }
inline void SetString(LPCWSTR key, LPCWSTR name, LPCWSTR v) { RegistrySetString(HKEY_LOCAL_MACHINE, key, name, v); }
inline void Delete(LPCWSTR key, LPCWSTR name) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &k) == 0) {
    RegDeleteValueW(k, name);
    RegCloseKey(k);
  }
}

// The device the pages run on, with the program's string table, soft keys and the list
// metrics.
class SettingsDevice : public scene_support::SceneDevice {
 public:
  SettingsDevice() {
    scene_support::WriteListMetrics();
    SxSetStringLoader(&LoadSettingsString);
    RegisterSettingsMenuBars(nullptr);
  }
};

// The registry file's values, key (lower case, without "HKEY_LOCAL_MACHINE\") -> value
// name -> data as the file writes it (dword:0000001e, "text").
using RegistryText = std::map<std::string, std::map<std::string, std::string>>;
inline RegistryText ReadRegistryFile(const std::string& text) {
  RegistryText values;
  std::string key;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      key = line.substr(1, line.size() - 2);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string root = "hkey_local_machine\\";
      if (key.rfind(root, 0) == 0) key = key.substr(root.size());
      values[key];
      continue;
    }
    size_t close = line.find("\"=");
    if (line[0] != '"' || close == std::string::npos) continue;
    values[key][line.substr(1, close - 1)] = line.substr(close + 2);
  }
  return values;
}

// Runs a built program as a process of its own on the device root with a script (empty:
// none); gives its exit code.
inline int RunProgram(const char* program, const std::string& root, const std::string& scriptFile) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TYPHRA_DEVICE_ROOT", root.c_str(), 1);
    if (scriptFile.empty()) {
      unsetenv("TYPHRA_SCENE_SCRIPT");
    } else {
      setenv("TYPHRA_SCENE_SCRIPT", scriptFile.c_str(), 1);
    }
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }

}  // namespace settings_test
