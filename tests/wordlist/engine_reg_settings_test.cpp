// The engine's registry values as the word list program reads them: each reader's default
// when a key or value is missing, the misspelled value names, the keyboard id rules, the
// install folder and the paths made absolute with it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding/engine_reg_settings.h"
#include "wordlist_fixture.h"

namespace {

using wordlist_test::WordlistTest;

// One registry entry of a case: a DWORD, a text, or (no name) just the key.
struct Entry {
  // Path below the base key. An empty path is the base key itself, so an empty seed and a seed of
  // KeyOnly(u"") are different cases.
  std::u16string key;
  std::u16string name;
  DWORD dword = 0;
  // When not null, this decides that Seed writes a text, even an empty one, and dword is ignored.
  // The entry holds just the pointer, so the string must outlive the Seed call.
  const char16_t* text = nullptr;
};
// Leaves text at its null default, which is how Seed recognises a number.
Entry Dword(std::u16string key, std::u16string name, DWORD value) { return {std::move(key), std::move(name), value}; }
Entry Text(std::u16string key, std::u16string name, const char16_t* text) {
  return {std::move(key), std::move(name), 0, text};
}
Entry KeyOnly(std::u16string key) { return {std::move(key), u"", 0}; }

// The table tests run Fresh, then Seed, then build a new EngineRegSettings for each case, so
// neither registry values nor a kept install folder pass from one case to the next.
class RegSettings : public WordlistTest {
 protected:
  void Seed(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      // The name is tested first because a key-only entry also has a null text; it would otherwise
      // be written as a DWORD 0 with an empty name.
      if (e.name.empty()) {
        MakeKey(e.key);
      } else if (e.text != nullptr) {
        SetText(e.key, e.name, e.text);
      } else {
        SetDword(e.key, e.name, e.dword);
      }
    }
  }
  // A fresh registry for each case of a table.
  void Fresh() { DeleteKey(u""); }
};

// One call of a numeric reader. WORD, bool and DWORD results are all widened to DWORD so that one
// table can hold them.
struct NumberCase {
  const char* what;
  std::vector<Entry> seed;
  // Passed to the EngineRegSettings constructor. The cases expect 1 to read the mapping, layout
  // and keyboard databases under Ime and 0 to read them under Sip, while the dual flag and the
  // layout files stay under Ime for both.
  DWORD mode;
  std::function<DWORD(EngineRegSettings&)> read;
  DWORD expected;
};

TEST_F(RegSettings, NumbersAndTheirDefaults) {
  auto language = [](EngineRegSettings& s) { return s.GetDefaultLanguage(); };
  // Builds a reader for one language and layout. The inner lambda captures by value because it is
  // called long after this call has returned; references to lang and layout would dangle.
  auto id = [](WORD lang, DWORD layout) {
    return [=](EngineRegSettings& s) -> DWORD { return s.GetKeyboardId(lang, layout); };
  };
  auto layout = [](EngineRegSettings& s) { return s.GetKeyboardLayout(); };
  // Folds the flag to 0 or 1, so a stored 5 is expected as 1.
  auto dual = [](EngineRegSettings& s) -> DWORD { return s.IsDualKeyboardLayout() ? 1 : 0; };
  auto module = [](EngineRegSettings& s) { return s.GetDefaultInputModule(); };
  // The mapping key for mode 1; the mode 0 case spells out its Sip counterpart.
  const std::u16string map = u"Ime\\LanguageKeyboardIDMapping";

  // A layout of 1 or 2 gives 0x06 as the high byte and the language's low byte below it: 0x0419
  // with layout 2 is 0x0619, although both mappings are present. Layout 0 looks up the language as
  // four hexadecimal digits, then "*", and gives 0 if both are missing. Defaults differ by what is
  // absent: the layout is 3 without its key but 0 when the key lacks the value, whereas the module
  // is 3 both times.
  const std::vector<NumberCase> cases = {
      {"no base key: language 0", {}, 1, language, 0},
      {"language read", {Dword(u"", u"DefaultLanguage", 0x109)}, 1, language, 0x109},
      {"language value missing", {KeyOnly(u"")}, 1, language, 0},
      {"a layout gives 0x06 and the language's low byte unread",
       {Text(map, u"0419", u"0d19"), Text(map, u"*", u"0d09")}, 1, id(0x0419, 2), 0x0619},
      {"any layout, even without a registry", {}, 1, id(0x0109, 1), 0x0609},
      {"the language's own mapping first", {Text(map, u"0109", u"0a09"), Text(map, u"*", u"0d09")}, 1,
       id(0x0109, 0), 0x0A09},
      {"then the * mapping", {Text(map, u"0107", u"0a07"), Text(map, u"*", u"0d09")}, 1, id(0x0109, 0), 0x0D09},
      {"neither mapping", {Text(map, u"0107", u"0a07")}, 1, id(0x0109, 0), 0},
      {"no mapping key", {KeyOnly(u"Ime")}, 1, id(0x0109, 0), 0},
      {"a mapping of five characters is missing", {Text(map, u"0109", u"0a09f"), Text(map, u"*", u"0d09")}, 1,
       id(0x0109, 0), 0x0D09},
      {"leading hexadecimal digits", {Text(map, u"0109", u"12zz")}, 1, id(0x0109, 0), 0x12},
      {"upper-case digits", {Text(map, u"0109", u"0A09")}, 1, id(0x0109, 0), 0x0A09},
      {"no digits", {Text(map, u"0109", u"zz")}, 1, id(0x0109, 0), 0},
      {"mode 0 maps under Sip",
       {Text(map, u"0109", u"0a09"), Text(u"Sip\\LanguageKeyboardIDMapping", u"0109", u"0d09")}, 0, id(0x0109, 0),
       0x0D09},
      {"no Ime key: layout 3", {KeyOnly(u"")}, 1, layout, 3},
      {"Ime key without the value: layout 0", {KeyOnly(u"Ime")}, 1, layout, 0},
      {"the misspelled layout value", {Dword(u"Ime", u"KeyboadLayout", 1), Dword(u"Ime", u"KeyboardLayout", 2)}, 1,
       layout, 1},
      {"mode 0 reads the layout under Sip", {Dword(u"Ime", u"KeyboadLayout", 1), Dword(u"Sip", u"KeyboadLayout", 2)},
       0, layout, 2},
      {"no dual value", {KeyOnly(u"Ime")}, 1, dual, 0},
      {"dual 0", {Dword(u"Ime", u"DualKeyboadLayout", 0)}, 1, dual, 0},
      {"dual non-zero", {Dword(u"Ime", u"DualKeyboadLayout", 5)}, 1, dual, 1},
      {"dual always under Ime", {Dword(u"Ime", u"DualKeyboadLayout", 1), Dword(u"Sip", u"DualKeyboadLayout", 0)}, 0,
       dual, 1},
      {"no module key: 3", {}, 1, module, 3},
      {"no module value: 3", {KeyOnly(u"Ime")}, 1, module, 3},
      {"module 0", {Dword(u"Ime", u"DefaultInputModule", 0)}, 1, module, 0},
      {"module 1", {Dword(u"Ime", u"DefaultInputModule", 1)}, 1, module, 1},
      {"a module given as text is no DWORD", {Text(u"Ime", u"DefaultInputModule", u"1")}, 1, module, 3},
  };
  // Without Fresh, a case about something missing would find what an earlier case had seeded.
  for (const NumberCase& c : cases) {
    Fresh();
    Seed(c.seed);
    EngineRegSettings settings(c.mode);
    EXPECT_EQ(c.read(settings), c.expected) << c.what;
  }
}

// One call of a path reader, with the buffer size it is told and the path it should leave there.
struct PathCase {
  const char* what;
  std::vector<Entry> seed;
  DWORD mode;
  // Returns the caller's buffer on success and null when there is no path.
  std::function<LPCWSTR(EngineRegSettings&, LPWSTR, DWORD)> read;
  // Counted in WCHARs with the terminator, not in bytes as for RegQueryString.
  DWORD capacity;
  const char16_t* expected;  // null: no path
};

TEST_F(RegSettings, PathsMadeAbsoluteWithTheInstallFolder) {
  // The id 0x0A09 is looked up as the value "0a09", so a case that seeds "0d09" instead tests a
  // missing value.
  auto kdb = [](EngineRegSettings& s, LPWSTR b, DWORD n) { return s.GetKdbFile(0x0A09, b, n); };
  auto ldb = [](EngineRegSettings& s, LPWSTR b, DWORD n) { return s.GetLdbFile(0x0109, b, n); };
  auto layoutFile = [](EngineRegSettings& s, LPWSTR b, DWORD n) { return s.GetKeyboardLayoutFile(0x0A09, b, n); };
  // GetInputModuleDll reports success as a truth value, so this adapter turns it into the buffer
  // or null, as the other readers return.
  auto module = [](DWORD index) {
    return [=](EngineRegSettings& s, LPWSTR b, DWORD n) -> LPCWSTR {
      return s.GetInputModuleDll(index, b, n) ? b : nullptr;
    };
  };
  const Entry folder = Text(u"", u"InstallFolder", u"\\Apps\\Qor\\");
  // 1 + 194 + 4 units; with the terminator they exactly fill a capacity of 200, and long200 is one
  // unit too long. The leading backslash makes both absolute, so no folder is put in front.
  const std::u16string long199 = u"\\" + std::u16string(194, u'k') + u".Kdb";  // 199 units
  const std::u16string long200 = long199 + u"x";

  // The two "combination" cases mark the limit of joining: the folder and the file name have 10
  // units each, 20 together, and the join is expected at capacity 22 but not at 21. When it does
  // not fit, the relative path is still returned as a success. The expected pointers taken from
  // long199 stay valid because that string lives until the end of the test.
  const std::vector<PathCase> cases = {
      {"relative keyboard database", {folder, Text(u"Ime\\KDbFiles", u"0a09", u"QorKdb0A09.Kdb")}, 1, kdb, 200,
       u"\\Apps\\Qor\\QorKdb0A09.Kdb"},
      {"absolute keyboard database", {folder, Text(u"Ime\\KDbFiles", u"0a09", u"\\Windows\\QorKdb0A09.Kdb")}, 1, kdb,
       200, u"\\Windows\\QorKdb0A09.Kdb"},
      {"no keyboard database value", {folder, Text(u"Ime\\KDbFiles", u"0d09", u"QorKdb0D09.Kdb")}, 1, kdb, 200,
       nullptr},
      {"an empty value is no path", {folder, Text(u"Ime\\KDbFiles", u"0a09", u"")}, 1, kdb, 200, nullptr},
      {"no keyboard database key", {folder}, 1, kdb, 200, nullptr},
      {"mode 0 keyboard databases under Sip",
       {folder, Text(u"Ime\\KDbFiles", u"0a09", u"Ime.Kdb"), Text(u"Sip\\KDbFiles", u"0a09", u"Sip.Kdb")}, 0, kdb,
       200, u"\\Apps\\Qor\\Sip.Kdb"},
      {"the default folder without an InstallFolder value", {Text(u"Ime\\KDbFiles", u"0a09", u"QorKdb0A09.Kdb")}, 1,
       kdb, 200, u"\\Windows\\programs\\Quenda\\Qor\\QorKdb0A09.Kdb"},
      {"199 units fit in 200", {Text(u"Ime\\KDbFiles", u"0a09", long199.c_str())}, 1, kdb, 200, long199.c_str()},
      {"200 units are missing", {Text(u"Ime\\KDbFiles", u"0a09", long200.c_str())}, 1, kdb, 200, nullptr},
      {"a combination that does not fit stays relative", {folder, Text(u"Ime\\KDbFiles", u"0a09", u"QorKdb.Kdb")},
       1, kdb, 21, u"QorKdb.Kdb"},
      {"a combination that just fits", {folder, Text(u"Ime\\KDbFiles", u"0a09", u"QorKdb.Kdb")}, 1, kdb, 22,
       u"\\Apps\\Qor\\QorKdb.Kdb"},
      {"language database", {folder, Text(u"LdbFiles", u"0109", u"QorLdb0109.Ldb")}, 1, ldb, 260,
       u"\\Apps\\Qor\\QorLdb0109.Ldb"},
      {"no language database", {folder, Text(u"LdbFiles", u"0107", u"QorLdb0107.Ldb")}, 1, ldb, 260, nullptr},
      {"the id's layout file", {folder, Text(u"Ime\\KeyboardLayouFiles", u"0a09", u"Pad.txt"),
                                Text(u"Ime\\KeyboardLayouFiles", u"*", u"Any.txt")},
       1, layoutFile, 255, u"\\Apps\\Qor\\Pad.txt"},
      {"the * layout file", {folder, Text(u"Ime\\KeyboardLayouFiles", u"*", u"Any.txt")}, 1, layoutFile, 255,
       u"\\Apps\\Qor\\Any.txt"},
      {"no layout file", {folder, Text(u"Ime\\KeyboardLayoutFiles", u"0a09", u"Pad.txt")}, 1, layoutFile, 255,
       nullptr},
      {"layout files always under Ime", {folder, Text(u"Ime\\KeyboardLayouFiles", u"0a09", u"Pad.txt")}, 0,
       layoutFile, 255, u"\\Apps\\Qor\\Pad.txt"},
      {"input module by its decimal index", {folder, Text(u"InputModuleDlls", u"0", u"Strokemod.dll"),
                                             Text(u"InputModuleDlls", u"1", u"Predimod.dll")},
       1, module(1), 260, u"\\Apps\\Qor\\Predimod.dll"},
      {"no input module of that index", {folder, Text(u"InputModuleDlls", u"1", u"Predimod.dll")}, 1, module(2), 260,
       nullptr},
  };
  for (const PathCase& c : cases) {
    Fresh();
    Seed(c.seed);
    EngineRegSettings settings(c.mode);
    // Larger than the biggest capacity in the table, 260.
    WCHAR buffer[300];
    // The filler makes the check for an emptied buffer meaningful: a zero in front must have been
    // written by the reader.
    for (WCHAR& u : buffer) u = u'#';
    LPCWSTR path = c.read(settings, buffer, c.capacity);
    if (c.expected == nullptr) {
      EXPECT_EQ(path, nullptr) << c.what;
      EXPECT_EQ(buffer[0], 0) << c.what << ": the buffer is emptied";
    } else {
      // Compares pointers, not text. It is an ASSERT because the next line builds a string from
      // path, which must not be null.
      ASSERT_EQ(path, buffer) << c.what;
      EXPECT_EQ(std::u16string(path), std::u16string(c.expected)) << c.what;
    }
  }
}

TEST_F(RegSettings, InstallFolder) {
  struct Case {
    const char* what;
    std::vector<Entry> seed;
    std::u16string expected;
  };
  // 1 + 127 + 1 characters, already ending in a backslash, so the expected folder equals the
  // stored value. The next one has 130 and falls back to the default folder instead of being cut
  // short.
  const std::u16string folder129 = u"\\" + std::u16string(127, u'f') + u"\\";
  const std::u16string folder130 = u"\\" + std::u16string(129, u'f');
  // A missing base key gives an empty folder, while a base key without the value gives the default
  // one.
  const std::vector<Case> cases = {
      {"no base key: empty", {}, u""},
      {"no value: the default", {KeyOnly(u"")}, u"\\Windows\\programs\\Quenda\\Qor\\"},
      {"a backslash is added", {Text(u"", u"InstallFolder", u"\\Apps\\Qor")}, u"\\Apps\\Qor\\"},
      {"a final backslash is kept", {Text(u"", u"InstallFolder", u"\\Apps\\Qor\\")}, u"\\Apps\\Qor\\"},
      {"129 characters fit", {Text(u"", u"InstallFolder", folder129.c_str())}, folder129},
      {"130 characters count as missing", {Text(u"", u"InstallFolder", (folder130).c_str())},
       u"\\Windows\\programs\\Quenda\\Qor\\"},
  };
  for (const Case& c : cases) {
    Fresh();
    Seed(c.seed);
    // Must be a new object for each case: a filled folder is kept, so a shared one would go on
    // returning the default folder from the second case.
    EngineRegSettings settings(1);
    EXPECT_EQ(std::u16string(settings.GetInstallFolder()), c.expected) << c.what;
  }
}

// Without the base key the install folder is empty, so there is nothing to put in front and the
// path comes back unchanged.
TEST_F(RegSettings, RelativePathsStayRelativeWithoutTheBaseKey) {
  EngineRegSettings settings(1);
  WCHAR path[64] = u"QorKdb0A09.Kdb";
  settings.MakeInstallPath(path, 64);
  EXPECT_EQ(std::u16string(path), u"QorKdb0A09.Kdb");
}

// One object serves the whole test, since what it keeps between calls is the point.
TEST_F(RegSettings, OnlyTheInstallFolderIsKept) {
  EngineRegSettings settings(1);
  EXPECT_EQ(std::u16string(settings.GetInstallFolder()), u"") << "no base key yet";
  SetText(u"", u"InstallFolder", u"\\First");
  EXPECT_EQ(std::u16string(settings.GetInstallFolder()), u"\\First\\") << "an empty folder is read again";
  SetText(u"", u"InstallFolder", u"\\Second");
  EXPECT_EQ(std::u16string(settings.GetInstallFolder()), u"\\First\\") << "a filled folder is kept";

  SetDword(u"Ime", u"KeyboadLayout", 0);
  EXPECT_EQ(settings.GetKeyboardLayout(), 0u);
  SetDword(u"Ime", u"KeyboadLayout", 2);
  EXPECT_EQ(settings.GetKeyboardLayout(), 2u) << "other values are read on every call";

  WCHAR buffer[200];
  SetText(u"Ime\\KDbFiles", u"0d09", u"One.Kdb");
  // The folder part is still the kept \First although the registry now says \Second; the file name
  // is read anew, as the change to Two.Kdb shows.
  EXPECT_EQ(std::u16string(settings.GetKdbFile(0x0D09, buffer, 200)), u"\\First\\One.Kdb");
  SetText(u"Ime\\KDbFiles", u"0d09", u"Two.Kdb");
  EXPECT_EQ(std::u16string(settings.GetKdbFile(0x0D09, buffer, 200)), u"\\First\\Two.Kdb");
}

TEST(RegQuery, StringsFitTheirSizeAndDwordsAreFourBytes) {
  testing_support::TempDevice device;
  ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Four", u"abcd"), S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Number", 0x41), S_OK);
  // Two UTF-16 units, low byte first. Being four bytes long, the value also serves below to show
  // that size alone does not make a DWORD.
  const BYTE raw[] = {'x', 0, 'y', 0};  // a text without its terminator
  HKEY key = nullptr;
  // Opens the key that the calls above created. The raw API is needed because the value must be
  // stored as REG_BINARY and without a terminator.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Test", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Raw", 0, REG_BINARY, raw, sizeof raw), ERROR_SUCCESS);
  RegCloseKey(key);

  key = RegOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Test");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Missing"), nullptr);

  // 8 units, or 16 bytes; the sizes passed to RegQueryString below are in bytes.
  WCHAR text[8];
  // Four characters and the terminator take 5 * 2 = 10 bytes, so this is the smallest size that
  // works.
  EXPECT_TRUE(RegQueryString(key, u"Four", text, 10));
  EXPECT_EQ(std::u16string(text), u"abcd");
  // Overwrites the "abcd" just read, so that the zero checked after the failed call must come from
  // that call.
  text[0] = u'#';
  EXPECT_FALSE(RegQueryString(key, u"Four", text, 8)) << "no room for the terminator";
  EXPECT_EQ(text[0], 0);
  EXPECT_FALSE(RegQueryString(key, u"Nothing", text, 16));
  EXPECT_EQ(text[0], 0);
  // The DWORD 0x41 is stored as the bytes 41 00 00 00, which read as the unit 'A' followed by a
  // terminator.
  EXPECT_TRUE(RegQueryString(key, u"Number", text, 16)) << "the type is not examined";
  EXPECT_EQ(text[0], u'A');
  EXPECT_TRUE(RegQueryString(key, u"Raw", text, 16));
  EXPECT_EQ(std::u16string(text), u"xy") << "terminated although the value is not";
  EXPECT_FALSE(RegQueryString(key, u"Raw", text, 4)) << "a value that fills the buffer leaves no room for the end";

  // Set to 7 before each call, so that the zero expected after a failure is known to have been
  // written by RegQueryDword.
  DWORD value = 7;
  EXPECT_TRUE(RegQueryDword(key, u"Number", &value));
  EXPECT_EQ(value, 0x41u);
  value = 7;
  // Unlike RegQueryString, this reader does examine the type.
  EXPECT_FALSE(RegQueryDword(key, u"Raw", &value)) << "four bytes, but no DWORD";
  EXPECT_EQ(value, 0u);
  value = 7;
  EXPECT_FALSE(RegQueryDword(key, u"Nothing", &value));
  EXPECT_EQ(value, 0u);
  RegCloseKey(key);
}

}  // namespace
