// The UI texts: which table a UI language gets, what every table holds, the fallback text,
// and when the language is read.
#include "texts/ui_texts.h"

#include <gtest/gtest.h>
#include <platform/registry.h>
#include <platform/text.h>

#include <set>
#include <string>

#include "support.h"

using testing_support::TempDevice;

namespace {

// Checks the text tables and how GetUiText picks from them. UiTextTableFor turns a language id
// into a table with numbered phrases, language names and a fallback; GetUiText takes an object
// holding a language and returns a pointer to a text of that language's table. The table tests
// name the language themselves instead of setting it in the registry. The last test changes the
// registry values step by step, each step building on the values set before, so its order matters.
std::string Utf8(LPCWSTR text) { return Utf16ToUtf8(text); }

TEST(UiTextTables, EachLanguageIdGetsItsTableAndEveryOtherOneEnglish) {
  // Some sub-languages are listed beside the first one, such as 0x080A and 0x0C0A for Spanish.
  // 0x0807 has the same primary language as 0x0407 yet gets English, so the whole id decides.
  const struct {
    LANGID language;
    const char* table;
  } cases[] = {
      {0x0401, "Arabic"},
      {0x0405, "Czech"},
      {0x0406, "Danish"},
      {0x0407, "German"},
      {0x0408, "Greek"},
      {0x040A, "Spanish"},
      {0x080A, "Spanish"},
      {0x0C0A, "Spanish"},
      {0x040B, "Finnish"},
      {0x040C, "French"},
      {0x040E, "Hungarian"},
      {0x0410, "Italian"},
      {0x0413, "Dutch"},
      {0x0414, "Norwegian"},
      {0x0415, "Polish"},
      {0x0416, "Portuguese"},
      {0x0816, "Portuguese"},
      {0x0418, "Romanian"},
      {0x0419, "Russian"},
      {0x041D, "Swedish"},
      {0x041F, "Turkish"},
      // Every sub-language not listed gets English, not its primary language's table.
      {0x0409, "English"},
      {0x0809, "English"},
      {0x0C07, "English"},
      {0x0C0C, "English"},
      {0x0807, "English"},
      {0x0000, "English"},
      {0x0411, "English"},
      {0x0819, "English"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(UiTextTableFor(c.language).language, c.table) << std::hex << c.language;
  }
}

// The 19 tables, by a LANGID of each.
const LANGID kTableLanguages[] = {0x0409, 0x0401, 0x0405, 0x0406, 0x0407, 0x0408, 0x040A, 0x040B, 0x040C, 0x040E,
                                  0x0410, 0x0413, 0x0414, 0x0415, 0x0416, 0x0418, 0x0419, 0x041D, 0x041F};

TEST(UiTextTables, EveryTableHoldsEveryPhraseInItsOwnLanguage) {
  const UiTextTable& english = UiTextTableFor(0x0409);
  EXPECT_EQ(Utf8(english.phrases[kUiTextDeleteAllQuestion - 1]), "Permanently delete ALL items in Wordkeep?");
  // Two ids sharing a table would give the same name twice, and insert then reports false.
  std::set<std::string> seen;
  for (LANGID language : kTableLanguages) {
    const UiTextTable& table = UiTextTableFor(language);
    EXPECT_TRUE(seen.insert(table.language).second) << "one table per language: " << table.language;
    for (int id = 1; id <= kUiPhraseCount; ++id) {
      // Phrase ids start at 1 and the array at 0. The assert ends the test at a null pointer,
      // before its length is taken.
      ASSERT_NE(table.phrases[id - 1], nullptr) << table.language << " " << id;
      EXPECT_GT(lstrlenW(table.phrases[id - 1]), 0) << table.language << " " << id;
    }
    // The program's name stays; the question about deleting everything names it.
    EXPECT_EQ(Utf8(table.phrases[kUiTextProgramName - 1]), "Wordkeep") << table.language;
    EXPECT_NE(Utf8(table.phrases[kUiTextDeleteAllQuestion - 1]).find("Wordkeep"), std::string::npos) << table.language;
    // The address identifies the table; English is left out because the loop below asks for texts
    // that differ from the English ones.
    if (&table == &english) continue;
    // Words of the menus are translated.
    for (int id : {kUiTextDelete, kUiTextDeleteAll, kUiTextExit, kUiTextAddEditWord, kUiTextDeleteAllQuestion}) {
      EXPECT_NE(lstrcmpW(table.phrases[id - 1], english.phrases[id - 1]), 0) << table.language << " " << id;
    }
  }
  EXPECT_EQ(seen.size(), 19u);
}

TEST(UiTextTables, LanguageNamesAreHeldAsListedAndTheRestFallBack) {
  // The 23 ids a table can name, in rising order with gaps such as 258. English holds them all, so
  // 265 sits at index 7 of its names.
  const int allNames[] = {257, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 270,
                          272, 275, 276, 277, 278, 280, 281, 283, 285, 286, 287};
  const UiTextTable& english = UiTextTableFor(0x0409);
  for (LANGID language : kTableLanguages) {
    const UiTextTable& table = UiTextTableFor(language);
    std::string name = table.language;
    std::set<int> missing;
    bool all = name == "English" || name == "Czech" || name == "Polish" || name == "Turkish" || name == "Greek" ||
               name == "Romanian" || name == "Arabic";
    if (name == "Hungarian") {
      missing = {257, 259, 260};
    } else if (!all) {
      missing = {260};
    }
    UiTexts texts{language};
    for (int id : allNames) {
      LPCWSTR text = GetUiText(&texts, id);
      if (missing.count(id) != 0) {
        // Pointers are compared, not texts: a missing name must give the table's own fallback
        // pointer and a held one must not.
        EXPECT_EQ(text, table.fallback) << name << " " << id;
      } else {
        EXPECT_NE(text, table.fallback) << name << " " << id;
        EXPECT_GT(lstrlenW(text), 0) << name << " " << id;
      }
    }
    // This makes 23 names in a full table, 22 without 260 and 20 for Hungarian.
    EXPECT_EQ(table.nameCount, 23 - static_cast<int>(missing.size())) << name;
    for (int id : {0, 39, 256, 258, 288, -1, 1000}) EXPECT_EQ(GetUiText(&texts, id), table.fallback) << name << id;
    if (name == "Arabic") {
      EXPECT_NE(Utf8(table.fallback), "Unknown");
      EXPECT_GT(lstrlenW(table.fallback), 0);
    } else {
      EXPECT_EQ(Utf8(table.fallback), "Unknown") << name;
    }
  }
  UiTexts german{0x0407};
  EXPECT_EQ(Utf8(GetUiText(&german, 263)), "Deutsch");
  EXPECT_EQ(Utf8(GetUiText(&german, 260)), "Unknown");
  UiTexts englishTexts{0x0409};
  EXPECT_EQ(Utf8(GetUiText(&englishTexts, 260)), "Pinyin");
  EXPECT_EQ(GetUiText(&englishTexts, 265), english.names[7].text);
}

TEST(UiTextLanguage, TheObjectReadsTheUiLanguageOnceAndKeepsIt) {
  TempDevice device;
  UiTexts fresh;
  EXPECT_EQ(Utf8(GetUiText(&fresh, kUiTextDone)), "Done") << "no language set: English (United States)";
  EXPECT_EQ(fresh.language, 0x0409);

  ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"MUI", u"SysLang", 0x040C)));
  UiTexts system;
  EXPECT_EQ(Utf8(GetUiText(&system, kUiTextCancel)), "Annuler") << "the system language without a user one";

  ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_CURRENT_USER, u"MUI", u"CurLang", 0x0407)));
  UiTexts texts;
  // The user's value wins over the system value, which is still 0x040C.
  EXPECT_EQ(Utf8(GetUiText(&texts, kUiTextMenu)), "Menü");
  EXPECT_EQ(texts.language, 0x0407);
  ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_CURRENT_USER, u"MUI", u"CurLang", 0x0419)));
  EXPECT_EQ(Utf8(GetUiText(&texts, kUiTextMenu)), "Menü") << "an object keeps the language it read";
  UiTexts later;
  EXPECT_EQ(Utf8(GetUiText(&later, kUiTextMenu)), "Меню") << "a new object reads it again";
  // Without an object there is no kept language, so the current registry value decides, Russian at
  // this point.
  EXPECT_EQ(Utf8(GetUiText(nullptr, kUiTextMenu)), "Меню");

  // A value that is no LANGID counts as missing.
  ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_CURRENT_USER, u"MUI", u"CurLang", 0x10407)));
  // 0x10407 does not fit the 16 bits of a LANGID. Cut to 16 bits it would give German; instead it
  // is passed over and the system value 0x040C gives French.
  UiTexts bad;
  EXPECT_EQ(Utf8(GetUiText(&bad, kUiTextCancel)), "Annuler");
}

}  // namespace
