// A fresh device root per test with helpers to seed the engine's registry values and to
// write UTF-16 text files, the fixture sources of tests/data/wordlist, and the keyboard and
// language databases built from tests/data/kdb and tests/data/ldb.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <platform/registry.h>
#include <platform/text.h>

#include "kdb_writer.h"
#include "ldbwriter.h"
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

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A keyboard database built from its source in tests/data/kdb.
inline std::string Keyboard(const std::string& source) {
  kdbwrite::Keyboard keyboard;
  std::string error;
  std::vector<uint8_t> file;
  if (!kdbwrite::ParseSource(ReadHostFile(std::string(WORDLIST_KDB_DIR) + "/" + source), &keyboard, &error) ||
      !kdbwrite::Build(keyboard, &file, &error)) {
    ADD_FAILURE() << source << ": " << error;
  }
  return std::string(file.begin(), file.end());
}

// The small English database of tests/data/ldb.
inline std::string EnglishLdb() {
  std::vector<std::u16string> words;
  std::string error;
  std::vector<uint8_t> file;
  ldbwrite::LdbWriterOptions options;
  options.language = 0x0109;
  if (!ldbwrite::ParseWordList(ReadHostFile(std::string(WORDLIST_LDB_DIR) + "/small.txt"), words, error) ||
      !ldbwrite::WriteLdb(words, options, file, error)) {
    ADD_FAILURE() << error;
  }
  return std::string(file.begin(), file.end());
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
  static void DeleteValue(const std::u16string& subKey, const std::u16string& name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key(subKey).c_str(), 0, KEY_WRITE, &key), ERROR_SUCCESS);
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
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

  // The English 12-key pad 0x0A09 with its key map and the small English language database,
  // with the registry values that lead the readers to them.
  void PutEngineFiles() {
    PutFile("Windows/QorKdb0A09.Kdb", Keyboard("en_pad12_0a09.kdbsrc"));
    PutFile("Windows/programs/Quenda/Qor/QorLdb0109.Ldb", EnglishLdb());
    PutFile("Windows/programs/Quenda/Qor/QorKeys0A09.txt", Utf16Le(Source("keymap_pad12.txt"), true));
    SetText(u"Ime\\KDbFiles", u"0a09", u"\\Windows\\QorKdb0A09.Kdb");
    SetText(u"LdbFiles", u"0109", u"QorLdb0109.Ldb");
    SetText(u"Ime\\KeyboardLayouFiles", u"0a09", u"QorKeys0A09.txt");
  }

  // The engine files and every registry value the engine binding needs to open completely:
  // English, the 12-key pad through Predimod, and the folder of the user stores.
  void PutEngine() {
    PutEngineFiles();
    SetDword(u"", u"DefaultLanguage", 0x0109);
    SetText(u"Ime\\LanguageKeyboardIDMapping", u"0109", u"0a09");
    SetDword(u"Ime", u"KeyboadLayout", 0);
    SetDword(u"Ime", u"DefaultInputModule", 1);
    SetText(u"InputModuleDlls", u"0", u"Strokemod.dll");
    SetText(u"InputModuleDlls", u"1", u"Predimod.dll");
    std::filesystem::create_directories(std::filesystem::path(device_.path()) / "Windows" / "ZURUDEVA");
  }

  // Writes a device file (host path relative to the root, '/' separated).
  void PutFile(const std::string& relative, const std::string& bytes) const { device_.Write(relative, bytes); }

  testing_support::TempDevice device_;
};

}  // namespace wordlist_test
