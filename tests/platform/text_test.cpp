/*
 * Checks the platform layer's text functions against exact results: wide printf formatting,
 * bounded copying and appending, conversion from the ANSI code page and to and from UTF-8,
 * comparison, and white space. Edge cases such as output that does not fit, null strings and
 * malformed input are given next to the ordinary ones. The tests share no state; the formatting
 * cases go through one variadic helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "support.h"

using testing_support::Narrow;

namespace {

// Formats through the va_list entry point into a buffer of 128 units, so a result may have at most
// 127 characters. A longer one fails the check, which names the format.
std::u16string Format(const char16_t* format, ...) {
  WCHAR buf[128];
  va_list args;
  va_start(args, format);
  HRESULT hr = StringCchVPrintfW(buf, 128, format, args);
  va_end(args);
  EXPECT_EQ(hr, S_OK) << Narrow(format);
  return buf;
}

TEST(TextFormat, ConversionsFollowThePlatformsWidePrintf) {
  EXPECT_EQ(Format(u"%d|%i|%u", -5, 7, 4294967295u), u"-5|7|4294967295");
  EXPECT_EQ(Format(u"%04lx", static_cast<DWORD>(0x0D09)), u"0d09");  // l is 32 bits, as DWORD
  EXPECT_EQ(Format(u"%X %08X %x", 255u, 0xBEEFu, 0xABCu), u"FF 0000BEEF abc");
  EXPECT_EQ(Format(u"[%s][%ls]", u"wide", u"also"), u"[wide][also]");
  // Both conversions take a narrow string in a wide format, and its bytes are widened: 0xE9
  // becomes U+00E9.
  EXPECT_EQ(Format(u"[%S][%hs]", "narrow", "caf\xe9"), u"[narrow][caf\u00e9]");
  EXPECT_EQ(Format(u"%c%C", u'\u00c4', 'b'), u"\u00c4b");
  // The star takes the field width from the arguments, ahead of the value: width 4, then 7.
  EXPECT_EQ(Format(u"[%-5d][%5s][%.3s][%*d]", 42, u"ab", u"abcdef", 4, 7), u"[42   ][   ab][abc][   7]");
  EXPECT_EQ(Format(u"%02d:%02d:%02d:%03d", 1, 2, 3, 4), u"01:02:03:004");
  // %hd keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(Format(u"%lld %I64u %hd", -5000000000ll, 5000000000ull, 70000), u"-5000000000 5000000000 4464");
  EXPECT_EQ(Format(u"100%% %s", static_cast<const char16_t*>(nullptr)), u"100% (null)");
  EXPECT_EQ(Format(u"%p", reinterpret_cast<void*>(0x1234)), u"00001234");
  // A lone percent sign at the end is copied as it stands.
  EXPECT_EQ(Format(u"tail%"), u"tail%");
}

TEST(TextFormat, OutputThatDoesNotFitIsCutAndTerminated) {
  // Five units hold four characters and the terminator, so longer output is cut to four and
  // reported, while "1234" fits exactly.
  WCHAR buf[5];
  EXPECT_EQ(StringCchPrintfW(buf, 5, u"%s", u"abcdefgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(StringCchPrintfW(buf, 5, u"%d", 1234), S_OK);
  // With size 0 there is no room even for a terminator, so this is a bad argument and not a cut.
  EXPECT_EQ(StringCchPrintfW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);

  EXPECT_EQ(StringCchCopyW(buf, 5, u"abc"), S_OK);
  // After "abc" one more character fits, so the append keeps only the d.
  EXPECT_EQ(StringCchCatW(buf, 5, u"defg"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(StringCchCopyW(buf, 5, u"12345"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"1234");
}

TEST(TextCodePage, AnsiBytesBecomeWindows1252Characters) {
  const char bytes[] = {'A', '\x80', '\x81', '\x9f', '\xe9', '\xff'};
  WCHAR out[6];
  // A null output of size 0 asks for the needed length.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 6, nullptr, 0), 6);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, 6, out, 6), 6);
  // 0x80 and 0x9F map to characters outside Latin-1. 0x81 has no character in the code page and
  // passes through as U+0081, even with the flag that rejects invalid input.
  EXPECT_EQ(std::u16string(out, 6), u"A\u20ac\u0081\u0178\u00e9\u00ff");

  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 6, out, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(65001, 0, bytes, 6, out, 6), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, out, 6), 3);  // with the terminator
  EXPECT_EQ(out[2], 0);
}

TEST(TextCompare, CaseIsIgnoredForAsciiAndLatin1Letters) {
  EXPECT_EQ(lstrcmpiW(u"Software\\VORNIC", u"software\\vornic"), 0);
  EXPECT_EQ(lstrcmpiW(u"\u00c4rger", u"\u00e4RGER"), 0);
  EXPECT_LT(lstrcmpiW(u"abc", u"ABD"), 0);
  EXPECT_GT(lstrcmpiW(u"abcd", u"ABC"), 0);
  EXPECT_NE(lstrcmpW(u"abc", u"ABC"), 0);
  // A null string compares equal to an empty one.
  EXPECT_EQ(lstrcmpiW(nullptr, u""), 0);
  EXPECT_EQ(lstrlenW(u"four"), 4);
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

TEST(TextSpace, TheUnicodeWhiteSpaceCharacters) {
  for (char16_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                     0x205F, 0x3000}) {
    EXPECT_TRUE(IsWideSpace(c)) << std::hex << static_cast<int>(c);
  }
  // Neighbours of the real spaces, and the zero-width characters U+200B and U+FEFF, do not count.
  for (char16_t c : {0x00, 0x08, 0x0E, 0x21, 0x200B, 0xFEFF, 0x00FF, 0x2030}) {
    EXPECT_FALSE(IsWideSpace(c)) << std::hex << static_cast<int>(c);
  }
}

TEST(TextUtf8, RoundTripsAndReplacesWhatCannotBeCarried) {
  std::u16string text = u"a\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(Utf16ToUtf8(text), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // A surrogate without its partner becomes U+FFFD, and the text after it survives.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
  // The literal is split because the hex escape would otherwise take in the a. The cut-off
  // sequence at the end gives one replacement.
  EXPECT_EQ(Utf8ToUtf16("\xff" "a\xc3"), u"\uFFFDa\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xc0\x80"), u"\uFFFD\uFFFD");  // overlong
}

}  // namespace
