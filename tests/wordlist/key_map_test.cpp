// The keyboard map: the record syntax of layout files, the layout file a keyboard's
// registry value names, the built-in phone keypad and the lookup by key byte or virtual key.
#include <string>
#include <vector>

#include "binding/engine_reg_settings.h"
#include "binding/key_map.h"
#include "wordlist_fixture.h"

namespace {

using testing_support::Narrow;
using wordlist_test::Source;
using wordlist_test::Utf16Le;
using wordlist_test::WordlistTest;

// Feeds layout lines and whole layout files to KeyMap and compares the resulting records. Single
// lines go straight through KeyMap::ParseLine; the fixture tests register a path, write the file
// with PutFile and go through Load or Lookup, which find it by keyboard id. Values flattens a
// record so that one comparison covers nine values. A KeyMap keeps the table of the id it loaded
// last, so a test that changes the file needs a new KeyMap or another id in between.
KeyMapRecord Defaults() { return KeyMapRecord(); }

// The order is that of the values in a layout line, so the sixth entry is the engine key and the
// seventh the key byte.
std::vector<DWORD> Values(const KeyMapRecord& r) {
  return {r.value1, r.value2, r.value3, r.value4, r.value5, r.engineKey, r.keyByte, r.value8, r.value9};
}

TEST(KeyMapParse, Lines) {
  struct Case {
    const char16_t* line;
    bool valid;
    std::vector<DWORD> values;  // value 1-9 when valid
  };
  const std::vector<DWORD> defaults = Values(Defaults());
  const std::u16string longToken = u"0x" + std::u16string(23, u'0') + u"41";  // 27 units: two tokens
  // A value before the opening brace, a missing closing brace or a tenth value makes a line
  // invalid, yet a lone } is an empty record. Only lower-case 0x starts a hex number, so 0X41
  // gives the character 0. A hex number ends at the first other character, so 0x4g7 gives 4. Other
  // tokens give just their first character. The key byte keeps the low eight bits: 0x12A becomes
  // 0x2A.
  const std::vector<Case> cases = {
      {u"{ 0x41 A 0x10 }", true, {0x41, 0x41, 0x10, 0, 0, 255, 0, 0, 0}},
      {u"{0x41 A 0x10}", true, {0x41, 0x41, 0x10, 0, 0, 255, 0, 0, 0}},
      {u"\t{\t0x41\tA 0x10\t}\t", true, {0x41, 0x41, 0x10, 0, 0, 255, 0, 0, 0}},
      {u"{ 0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9 }", true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {u"{ 0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9 0xA }", false, {}},
      {u"0x41 { 0x42 }", false, {}},
      {u"{ 0x41 0x42", false, {}},
      {u"", false, {}},
      {u"}", true, defaults},
      {u"{ }", true, defaults},
      {u"{ 0x35 } and the rest is ignored {", true, {0x35, 0, 0, 0, 0, 255, 0, 0, 0}},
      {u"{ 0X41 }", true, {u'0', 0, 0, 0, 0, 255, 0, 0, 0}},
      {u"{ 0x }", true, {0, 0, 0, 0, 0, 255, 0, 0, 0}},
      {u"{ 0x4g7 }", true, {4, 0, 0, 0, 0, 255, 0, 0, 0}},
      {u"{ 0x35 0 0 0 0 4 }", true, {0x35, u'0', u'0', u'0', u'0', u'4', 0, 0, 0}},
      {u"{ 0 0 0 0 0 0 0x12A }", true, {u'0', u'0', u'0', u'0', u'0', u'0', 0x2A, 0, 0}},
      {u"{ abc }", true, {u'a', 0, 0, 0, 0, 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    KeyMapRecord record;
    // A leftover to be overwritten: the rows that expect the defaults pass only if ParseLine
    // resets the record.
    record.value1 = 0xDEAD;
    const bool valid = KeyMap::ParseLine(c.line, &record);
    EXPECT_EQ(valid, c.valid) << Narrow(c.line);
    if (valid && c.valid) {
      EXPECT_EQ(Values(record), c.values) << Narrow(c.line);
    }
  }
  // A value run longer than 25 units goes on as a further value.
  KeyMapRecord record;
  ASSERT_TRUE(KeyMap::ParseLine((u"{ " + longToken + u" }").c_str(), &record));
  EXPECT_EQ(record.value1, 0u) << "the first 25 units: 0x and 23 zeros";
  // The two units left over, 41, have no 0x in front, so they count as a plain token and give
  // their first character.
  EXPECT_EQ(record.value2, static_cast<DWORD>(u'4'));
}

class KeyMaps : public WordlistTest {
 protected:
  static constexpr WORD kPad = 0x0A09;
  static constexpr const char* kFile = "Windows/QorKeys0A09.txt";

  // Only the registry value is set here; the file is left to each test, so a test that writes none
  // runs with a registered but missing file.
  KeyMaps() { SetText(u"Ime\\KeyboardLayouFiles", u"0a09", u"\\Windows\\QorKeys0A09.txt"); }

  std::vector<std::vector<DWORD>> Table(WORD id) {
    KeyMap map(&settings_);
    const KeyMapTable* table = map.Load(id);
    std::vector<std::vector<DWORD>> rows;
    for (DWORD i = 0; i < table->count; ++i) rows.push_back(Values(table->records[i]));
    return rows;
  }

  EngineRegSettings settings_{1};
};

TEST_F(KeyMaps, TheLayoutFileReadsTheSameInEveryForm) {
  const std::u16string source = Source("keymap_pad12.txt");
  ASSERT_FALSE(source.empty());
  PutFile(kFile, Utf16Le(source, true));
  const auto expected = Table(kPad);
  ASSERT_EQ(expected.size(), 14u) << "ten digits, star, pound, backspace, space; the two bad lines are dropped";
  EXPECT_EQ(expected[1], (std::vector<DWORD>{0x32, u'2', u'2', u'2', u'2', 1, 0, 0, 0}));
  EXPECT_EQ(expected[10], (std::vector<DWORD>{0x77, u'*', u'*', u'0', u'0', 10, 0x2A, 1, 2}));

  auto replaceAll = [](std::u16string text, const std::u16string& from, const std::u16string& to) {
    // The search goes on behind the inserted text. CR LF contains a line feed again, and a search
    // from the same place would find it without end.
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  struct Form {
    const char* what;
    std::string bytes;
  };
  const std::vector<Form> forms = {
      {"without the mark", Utf16Le(source, false)},
      {"indented by tabs", Utf16Le(u"\t\t" + replaceAll(source, u"\n", u"\n\t"), true)},
      {"CR LF line ends", Utf16Le(replaceAll(source, u"\n", u"\r\n"), true)},
      {"CR line ends", Utf16Le(replaceAll(source, u"\n", u"\r"), false)},
  };
  for (const Form& form : forms) {
    PutFile(kFile, form.bytes);
    EXPECT_EQ(Table(kPad), expected) << form.what;
  }
}

TEST_F(KeyMaps, TheBuiltInPhoneKeypadWithoutALayoutFile) {
  KeyMap map(&settings_);
  struct Case {
    DWORD virtualKey;
    bool found;
    DWORD engineKey;
    DWORD value3;
  };
  // A digit's engine key is the digit less one, with 0 after 9: 0x35 gives 4 and 0x30 gives 9. The
  // other keypad keys here are found but carry 255. 0x41 is not found and shows the preset, with
  // value 3 equal to the virtual key.
  const std::vector<Case> cases = {
      {0x35, true, 4, 0x35}, {0x30, true, 9, 0x30},  {0x31, true, 0, 0x31},  {0x39, true, 8, 0x39},
      {0x26, true, 255, 0x26}, {0x77, true, 255, 0x12}, {0x78, true, 255, 0xE9}, {0x1B, true, 255, 0x1B},
      {0x41, false, 255, 0x41},
  };
  for (const Case& c : cases) {
    KeyMapRecord out;
    // No row expects 77, so a Lookup that left the record untouched would be noticed, found or
    // not.
    out.engineKey = 77;
    EXPECT_EQ(map.Lookup(0x0609, c.virtualKey, 0, &out), c.found) << c.virtualKey;
    EXPECT_EQ(out.engineKey, c.engineKey) << c.virtualKey;
    EXPECT_EQ(out.value3, c.value3) << c.virtualKey;
  }
  const KeyMapTable* table = map.Load(0x0609);
  ASSERT_EQ(table->count, 20u);
  EXPECT_EQ(Values(table->records[15]), (std::vector<DWORD>{0x78, 0x20, 0xE9, 0, 0, 255, 0, 0, 0}));
  EXPECT_EQ(Values(table->records[17]), (std::vector<DWORD>{0x1B, 0x08, 0x1B, 0, 0, 255, 0, 0, 0}));

  // Another keyboard without a file has no map at all.
  KeyMapRecord out;
  EXPECT_FALSE(map.Lookup(kPad, 0x35, 0, &out)) << "0x0A09's file is registered but missing";
  EXPECT_EQ(Values(out), (std::vector<DWORD>{0x35, 0x35, 0x35, 0, 0, 255, 0, 0, 0})) << "the preset";
  EXPECT_EQ(map.Load(0x0D09)->count, 0u);
}

TEST_F(KeyMaps, AFileTakesThePlaceOfTheBuiltInMap) {
  SetText(u"Ime\\KeyboardLayouFiles", u"*", u"\\Windows\\Any.txt");
  PutFile("Windows/Any.txt", Utf16Le(u"{ 0x35 0 0 0 0 0x1 }\n", true));
  KeyMap map(&settings_);
  KeyMapRecord out;
  EXPECT_TRUE(map.Lookup(0x0609, 0x35, 0, &out)) << "0x0609 has no value of its own: the * file";
  EXPECT_EQ(out.engineKey, 1u);
  EXPECT_FALSE(map.Lookup(0x0609, 0x30, 0, &out)) << "nothing of the built-in map";
}

TEST_F(KeyMaps, KeyBytesMatchBeforeVirtualKeys) {
  PutFile(kFile, Utf16Le(u"{ 0x77 0 0 0 0 0xA 0x2A }\n{ 0x41 0 0 0 0 0x1 }\n{ 0x42 0 0 0 0 0x2 0x42 }\n", true));
  KeyMap map(&settings_);
  struct Case {
    DWORD virtualKey;
    BYTE keyByte;
    bool found;
    DWORD engineKey;
  };
  // When the record and the caller both have a key byte, only these are compared: 0x99 with 0x2A
  // finds the first record, and 0x42 with 0x11 fails although value 1 fits. If either is zero,
  // value 1 is compared with the virtual key.
  const std::vector<Case> cases = {
      {0x99, 0x2A, true, 10},   // the key byte alone decides
      {0x77, 0, true, 10},      // no key byte given: value 1
      {0x77, 0x2B, false, 255}, // both key bytes set and different
      {0x41, 0x2B, true, 1},    // the record has no key byte: value 1
      {0x41, 0, true, 1},
      {0x42, 0x11, false, 255},
  };
  for (const Case& c : cases) {
    KeyMapRecord out;
    EXPECT_EQ(map.Lookup(kPad, c.virtualKey, c.keyByte, &out), c.found) << c.virtualKey << " " << int(c.keyByte);
    EXPECT_EQ(out.engineKey, c.engineKey) << c.virtualKey << " " << int(c.keyByte);
  }
}

TEST_F(KeyMaps, AtMost101RecordsAndAReadOnlyForANewId) {
  std::u16string text;
  for (int i = 0; i < 120; ++i) {
    WCHAR line[40];
    StringCchPrintfW(line, 40, u"{ 0x%x 0 0 0 0 0x%x }\r\n", 0x100 + i, i);
    text += line;
  }
  PutFile(kFile, Utf16Le(text, true));
  KeyMap map(&settings_);
  const KeyMapTable* table = map.Load(kPad);
  ASSERT_EQ(table->count, 101u);
  // The first 101 lines are kept and the last 19 dropped; index 100 came from the line with 0x164.
  EXPECT_EQ(table->records[100].value1, 0x100u + 100);

  PutFile(kFile, Utf16Le(u"{ 0x41 }\n", true));
  EXPECT_EQ(map.Load(kPad)->count, 101u) << "the same id is not read again";
  EXPECT_EQ(map.Load(0x0609)->count, 20u);
  EXPECT_EQ(map.Load(kPad)->count, 1u) << "another id in between: read afresh";
}

}  // namespace
