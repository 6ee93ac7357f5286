// The locale's sort keys: their order (letters with their accented and other-case forms,
// then accents, then case), their size and the buffer rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/nls.h"
#include "platform/text.h"

namespace {

// Returns the sort key as raw bytes, including its closing zero. A failed call, such as a key that
// does not fit in 256 bytes, gives an empty string.
std::string Key(const std::u16string& text) {
  BYTE key[256] = {};
  // For LCMAP_SORTKEY the output is bytes although the parameter is a wide string, so the size
  // passed is in bytes.
  const int n = LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_SORTKEY, text.c_str(), static_cast<int>(text.size()),
                             reinterpret_cast<LPWSTR>(key), sizeof key);
  return std::string(reinterpret_cast<const char*>(key), n > 0 ? static_cast<size_t>(n) : 0);
}

// Keys compare as unsigned bytes.
bool Before(const std::u16string& a, const std::u16string& b) {
  const std::string ka = Key(a), kb = Key(b);
  // The cast matters where char is signed: there a byte such as 0xC4 would be negative and sort
  // before 0x41.
  return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end(),
                                      [](char x, char y) { return static_cast<BYTE>(x) < static_cast<BYTE>(y); });
}

TEST(SortKeys, Order) {
  const std::vector<std::u16string> ordered = {
      u"",      u"0",      u"9",     u"a",      u"a-b",    u"ab",     u"abc",    u"Abc",    u"ABC",
      u"Äpfel", u"apple",  u"b",     u"etude",  u"Etude",  u"étude",  u"Étude",  u"ezra",   u"lodz",
      u"łódź",  u"Łódź",   u"mann",  u"maß",    u"Zebra",  u"zoo",    u"\u03B1", u"\u0391",
      u"\u03B2", u"\u0430", u"\u0410", u"\u0451", u"\u0401", u"\u4E00",
  };
  // Each neighbouring pair must be strictly ordered, which fixes the whole order. Accents outrank
  // case: Etude comes before étude, though one is a capital. New strings must go in at their
  // sorted place.
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(Before(ordered[i], ordered[i + 1]))
        << testing::PrintToString(Utf16ToUtf8(ordered[i])) << " before "
        << testing::PrintToString(Utf16ToUtf8(ordered[i + 1]));
  }
  EXPECT_EQ(Key(u"ab\u0001"), Key(u"ab")) << "control characters are ignored";
  EXPECT_NE(Key(u"I\u0307"), Key(u"\u0130"));
  EXPECT_NE(Key(u"\u0131"), Key(u"i"));
  EXPECT_NE(Key(u"\u0178"), Key(u"\u00FF"));
}

TEST(SortKeys, SizeAndBuffer) {
  const std::u16string word = u"Wordkeep";
  // A null buffer of size 0 asks for the length needed.
  const int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, word.c_str(), -1, nullptr, 0);
  ASSERT_GT(size, 0);
  EXPECT_EQ(static_cast<size_t>(size), Key(word).size()) << "-1 reads up to the terminator";
  EXPECT_EQ(Key(word).back(), '\0');
  EXPECT_EQ(Key(std::u16string(32, u'W')).size(), 67u);
  // That is 32 bytes more than the 67 for plain capitals, one for each accented letter.
  EXPECT_EQ(Key(std::u16string(32, u'\u00C9')).size(), 99u) << "32 accented capitals fit a 100-byte key";

  BYTE small[4] = {9, 9, 9, 9};
  // Cleared so that the error read below must come from this call.
  SetLastError(0);
  EXPECT_EQ(LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_SORTKEY, word.c_str(), -1, reinterpret_cast<LPWSTR>(small),
                         sizeof small),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(LCMapStringW(LOCALE_SYSTEM_DEFAULT, size, word.c_str(), -1, reinterpret_cast<LPWSTR>(small),
                         sizeof small),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_SORTKEY, nullptr, 3, reinterpret_cast<LPWSTR>(small), 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
