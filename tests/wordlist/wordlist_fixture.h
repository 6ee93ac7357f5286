// A fresh device root per test with helpers to seed the engine's registry values and to
// write UTF-16 text files, and the fixture sources of tests/data/wordlist.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <platform/registry.h>
#include <platform/text.h>

#include "support.h"

namespace wordlist_test {

inline constexpr const WCHAR* kBase = u"Software\\Quenda\\Qor";

// The bytes of a UTF-16 little-endian text, after the mark FF FE when asked.
inline std::string Utf16Le(const std::u16string& text, bool mark) {
  std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// A fixture source of tests/data/wordlist as UTF-16.
inline std::u16string Source(const std::string& name) {
  std::ifstream in(std::string(WORDLIST_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return Utf8ToUtf16(s.str());
}

class WordlistTest : public ::testing::Test {
 protected:
  // A value under "Software\Quenda\Qor" + subKey (subKey may be empty).
  static std::u16string Key(const std::u16string& subKey) {
    return subKey.empty() ? std::u16string(kBase) : std::u16string(kBase) + u"\\" + subKey;
  }
  static void SetText(const std::u16string& subKey, const std::u16string& name, const std::u16string& text) {
    ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, Key(subKey).c_str(), name.c_str(), text.c_str()), S_OK);
  }
  static void SetDword(const std::u16string& subKey, const std::u16string& name, DWORD value) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, Key(subKey).c_str(), name.c_str(), value), S_OK);
  }
  // Makes the key (and the keys above it) without a value.
  static void MakeKey(const std::u16string& subKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Key(subKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void DeleteKey(const std::u16string& subKey) { RegDeleteKeyW(HKEY_LOCAL_MACHINE, Key(subKey).c_str()); }

  // Writes a device file (host path relative to the root, '/' separated).
  void PutFile(const std::string& relative, const std::string& bytes) const { device_.Write(relative, bytes); }

  testing_support::TempDevice device_;
};

}  // namespace wordlist_test
