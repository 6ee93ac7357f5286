// Character classes and case mapping of the runtime engine.
#include <gtest/gtest.h>

#include "common/charprops.h"

namespace {

using namespace rt;

// One character with the answers expected from each classification and case function. The index is
// listed apart from the class because it is not a plain count: spaces, punctuation, digits and
// letters have 0 to 3, but unknown characters have 7.
struct CharCase {
  u16 c;
  CharClass cls;
  int index;
  bool upper;
  u16 lower;  // CharToLower(c)
  u16 upperForm;  // CharToUpper(c)
};

// Each row is one character across all classification and case operations.
const CharCase kCases[] = {
    {0x0041, ClassLetter, 3, true, 0x0061, 0x0041},
    {0x0061, ClassLetter, 3, false, 0x0061, 0x0041},
    {0x00DF, ClassLetter, 3, false, 0x00DF, 0x00DF},  // no partner in either direction
    {0x00FF, ClassLetter, 3, false, 0x00FF, 0x0059},
    {0x0059, ClassLetter, 3, true, 0x0079, 0x0059},
    {0x0178, ClassLetter, 3, false, 0x0178, 0x0178},
    {0x0100, ClassLetter, 3, true, 0x0101, 0x0100},
    {0x013A, ClassLetter, 3, false, 0x013A, 0x0139},  // odd upper, even lower
    {0x03C2, ClassLetter, 3, false, 0x03C2, 0x03A3},  // final sigma
    {0x03A3, ClassLetter, 3, true, 0x03C3, 0x03A3},
    {0x0390, ClassLetter, 3, false, 0x0390, 0x03AA},  // negative offset subtracted
    {0x03B0, ClassLetter, 3, false, 0x03B0, 0x03AB},  // second Greek record
    {0x0386, ClassLetter, 3, true, 0x03AC, 0x0386},
    {0x0401, ClassLetter, 3, true, 0x0451, 0x0401},
    {0x0451, ClassLetter, 3, false, 0x0451, 0x0401},
    {0x0490, ClassLetter, 3, true, 0x0491, 0x0490},
    {0x0010, ClassLetter, 3, true, 0x0010, 0x0010},  // upper-case with offset 0
    {0x0015, ClassLetter, 3, true, 0x0015, 0x0015},
    {0x0020, ClassSpace, 0, false, 0x0020, 0x0020},
    {0x0011, ClassSpace, 0, false, 0x0011, 0x0011},
    {0x00A0, ClassSpace, 0, false, 0x00A0, 0x00A0},
    {0x002E, ClassPunct, 1, false, 0x002E, 0x002E},
    {0x00D7, ClassPunct, 1, false, 0x00D7, 0x00D7},
    {0x0080, ClassPunct, 1, false, 0x0080, 0x0080},
    {0x2026, ClassPunct, 1, false, 0x2026, 0x2026},
    {0x2260, ClassPunct, 1, false, 0x2260, 0x2260},
    {0x061F, ClassPunct, 1, false, 0x061F, 0x061F},
    {0x0037, ClassDigit, 2, false, 0x0037, 0x0037},
    {0x0663, ClassDigit, 2, false, 0x0663, 0x0663},
    {0x0E55, ClassDigit, 2, false, 0x0E55, 0x0E55},
    {0x05D0, ClassLetter, 3, false, 0x05D0, 0x05D0},
    {0x0915, ClassLetter, 3, false, 0x0915, 0x0915},
    {0xFEF5, ClassLetter, 3, false, 0xFEF5, 0xFEF5},
    {0x3042, ClassUnknown, 7, false, 0x3042, 0x3042},
    {0x4E00, ClassUnknown, 7, false, 0x4E00, 0x4E00},
    {0x0387, ClassUnknown, 7, false, 0x0387, 0x0387},  // inside a block, not a character
    {0x2027, ClassUnknown, 7, false, 0x2027, 0x2027},
};

// Runs every row through all the functions; the trace names the character when a check fails. The
// last three expectations come from the class column, so the single-class tests cannot drift from
// CharClassify.
TEST(CharProps, ClassesAndCaseForms) {
  for (const CharCase& k : kCases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << k.c);
    EXPECT_EQ(CharClassify(k.c), k.cls);
    EXPECT_EQ(CharClassIndex(k.c), k.index);
    EXPECT_EQ(CharIsUpper(k.c), k.upper);
    EXPECT_EQ(CharToLower(k.c), k.lower);
    EXPECT_EQ(CharToUpper(k.c), k.upperForm);
    EXPECT_EQ(CharIsSpace(k.c), k.cls == ClassSpace);
    EXPECT_EQ(CharIsPunct(k.c), k.cls == ClassPunct);
    EXPECT_EQ(CharIsDigit(k.c), k.cls == ClassDigit);
  }
}

// Checks the way from upper to lower and back, such as 0x0401 to 0x0451 to 0x0401. The other way
// need not hold: final sigma 0x03C2 goes up to 0x03A3, which comes down as 0x03C3.
TEST(CharProps, EveryCasePairRoundTripsInLatinGreekAndCyrillic) {
  for (u32 c = 0; c < 0x0500; ++c) {
    const u16 ch = static_cast<u16>(c);
    // Some characters count as upper case but have no other lower form, such as 0x0010, and have
    // nothing to round-trip.
    if (!CharIsUpper(ch) || CharToLower(ch) == ch) continue;
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
    EXPECT_EQ(CharToUpper(CharToLower(ch)), ch);
  }
}

// A block is found by its start, and the mask gives the place inside it: 0x04A0 & 0xFF is 0xA0
// from 0x0400, and 0x20A5 & 0x7F is 0x25 from 0x2080.
TEST(CharProps, BlockLookupGivesTablesOnlyWhereCaseRecordsExist) {
  const u8* props = nullptr;
  const CaseRecord* records = nullptr;
  u16 start = 0;
  u16 mask = 0;
  ASSERT_TRUE(CharLookupBlock(0x04A0, &props, &records, &start, &mask));
  EXPECT_EQ(start, 0x0400);
  EXPECT_EQ(mask, 0xFF);
  EXPECT_NE(records, nullptr);
  ASSERT_TRUE(CharLookupBlock(0x20A5, &props, &records, &start, &mask));
  EXPECT_EQ(start, 0x2080);
  EXPECT_EQ(mask, 0x7F);
  // The variable still held the table of the call before, so this also shows that the lookup
  // writes null for a block without case records. Such a block is still a successful lookup, so
  // callers must test the pointer.
  EXPECT_EQ(records, nullptr);
  EXPECT_FALSE(CharLookupBlock(0x0300, &props, &records, &start, &mask));
  EXPECT_FALSE(CharLookupBlock(0x2280, &props, &records, &start, &mask));
}

// Covers the tests on whole strings, with their limits and their answers for empty text.
TEST(CharProps, TextTests) {
  const std::u16string question = u"?", seven = u"7", aDot = u"a.", abDot = u"ab.", withSpace = u"1 2";
  const auto mostly = [](const std::u16string& s) {
    return StrIsMostlyNonLetters(reinterpret_cast<const u16*>(s.data()), static_cast<u32>(s.size()));
  };
  // One letter beside one other character is enough to pass, two letters out of three are not. A
  // lone question mark fails where a lone digit passes, and a space spoils a text of digits.
  EXPECT_FALSE(mostly(question));
  EXPECT_TRUE(mostly(seven));
  EXPECT_TRUE(mostly(aDot));
  EXPECT_FALSE(mostly(abDot));
  EXPECT_FALSE(mostly(withSpace));
  EXPECT_FALSE(mostly(u""));

  // The third character is an Arabic-Indic digit, so digits outside ASCII count as well.
  const u16 digits[] = {'0', '4', 0x0669};
  const u16 mixed[] = {'0', 'a'};
  EXPECT_TRUE(StrIsAllDigits(digits, 3));
  EXPECT_FALSE(StrIsAllDigits(mixed, 2));
  // Empty text counts as all digits, since no character speaks against it. A caller that needs at
  // least one digit has to check the length itself.
  EXPECT_TRUE(StrIsAllDigits(mixed, 0));

  const u16 unknown[] = {'a', 0x4E00};
  const u16 control[] = {'a', 0x0009};
  EXPECT_TRUE(StrHasSpaceOrUnknown(unknown, 2));
  EXPECT_TRUE(StrHasSpaceOrUnknown(control, 2));
  // Length 1 stops before the unknown character, so the count decides and not the array.
  EXPECT_FALSE(StrHasSpaceOrUnknown(unknown, 1));
  EXPECT_FALSE(StrHasSpaceOrUnknown(unknown, 0));
}

// Each row gives a language's default mark, the number of its marks, and the first and last of
// them. Checking both ends and the count catches a row that is shifted or cut short.
TEST(CharProps, PunctuationByLanguage) {
  struct Row {
    u8 language;
    u16 defaultChar;
    int count;
    u16 first;
    u16 last;
  };
  const Row rows[] = {
      {3, 0x002D, 12, 0x002E, 0x00B7}, {8, 0x002D, 9, 0x002E, 0x002F},  {1, 0x002E, 9, 0x002E, 0x002F},
      {10, 0x002D, 11, 0x002E, 0x002F}, {13, 0x002E, 10, 0x002E, 0x002F}, {30, 0x002E, 10, 0x0020, 0x002F},
      {32, 0x002E, 9, 0x002E, 0x002F},  {85, 0x002D, 11, 0x002E, 0x002F}, {21, 0x002D, 9, 0x002E, 0x002F},
      {137, 0x002D, 9, 0x002E, 0x002F}, {75, 0x0964, 9, 0x002E, 0x002F}, {9, 0x002E, 9, 0x002E, 0x002F},
  };
  for (const Row& r : rows) {
    // Widened to int because a one-byte value would be printed as a character.
    SCOPED_TRACE(static_cast<int>(r.language));
    EXPECT_EQ(LanguageDefaultPunctuation(r.language), r.defaultChar);
    EXPECT_EQ(LanguagePunctuationCount(r.language), r.count);
    EXPECT_EQ(LanguagePunctuationAt(r.language, 0), r.first);
    EXPECT_EQ(LanguagePunctuationAt(r.language, static_cast<u32>(r.count - 1)), r.last);
    // Beyond the row: its first character.
    EXPECT_EQ(LanguagePunctuationAt(r.language, static_cast<u32>(r.count)), r.first);
  }
  // Both rows begin with a full stop; the second mark is where the languages differ, an Arabic
  // question mark against a semicolon.
  EXPECT_EQ(LanguagePunctuationAt(1, 1), 0x061F);
  EXPECT_EQ(LanguagePunctuationAt(8, 1), 0x003B);
}

// The high half of the byte comes first, in upper case, and a zero half is still written as '0'.
// Two characters are expected, with no room for a terminator in the array.
TEST(CharProps, ByteToHexAndZeroBytes) {
  u16 out[2] = {0, 0};
  ByteToHex(0x3A, out);
  EXPECT_EQ(out[0], u'3');
  EXPECT_EQ(out[1], u'A');
  ByteToHex(0xF0, out);
  EXPECT_EQ(out[0], u'F');
  EXPECT_EQ(out[1], u'0');
  u8 bytes[4] = {1, 2, 3, 4};
  // Clears the middle two of four bytes, so a write too far on either side would change the 1 or
  // the 4.
  ZeroBytes(bytes + 1, 2);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 4);
}

}  // namespace
