/*
 * Checks the character property functions against tables built independently in the test, over all
 * 65536 code units. Compact range rows are expanded into full arrays, one of classes and a set of
 * case maps, and the two exhaustive tests compare the functions with the entry at the same index.
 * Expansion writes rows in order and a later row overwrites an earlier one, so the order of the
 * rows is part of the expected data. The remaining tests pin single characters, a block lookup and
 * the string predicates with answers written by hand.
 */
#include "core/charprops.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qwo {
namespace {

// Expected classes, written as the character tables list them:
// "XXXX" one code point, "XXXX-YYYY" a range, "XXXX-YYYY/8" every eighth one.
struct ClassRow {
  // Class written to the table for every code unit the ranges name.
  u8 cls;
  // Items are separated by blanks. Code points are hexadecimal but the step after the slash is
  // decimal, so "1200-12F8/8" names 1200, 1208 and so on up to 12F8, which is 32 entries.
  const char* ranges;
};

constexpr ClassRow kLetters[] = {
    {CharClassLetter, "0010 0012-001A 0041-005A 0061-007A 00C0-00D6 00D8-00F6 00F8-00FF"},
    {CharClassLetter, "0100-017F 0181 018A 018F 0198-0199 01A0-01A1 01AF-01B0 01B3-01B4 0253 0257 0259"},
    {CharClassLetter, "0300-034F 0386 0388-038A 038C 038E-03A1 03A3-03CE"},
    {CharClassLetter, "0401-040C 040E-044F 0451-045C 045E-045F 0490-0493 049A-049B 04A2-04A3 04AE-04B3 "
                      "04B6-04B7 04BA-04BB 04C3-04C4 04D8-04D9 04E2-04E3 04E8-04E9 04EE-04EF"},
    {CharClassLetter, "0531-0556 0559-055A 0561-057F 0580-0587 05D0-05EA"},
    {CharClassLetter, "0621-063A 0640-0652 0679 067C 067E 0681 0685-0686 0688-0689 0691 0693 0696 0698 069A "
                      "06A9 06AB 06AF 06BA 06BC 06BE 06C1-06C3 06CC-06CD 06D0 06D2-06D3"},
    {CharClassLetter, "0901-0903 0905-0939 093C-094D 0950-0954 0958-0963"},
    {CharClassLetter, "0981-0983 0985-098C 098F-0990 0993-09A8 09AA-09B0 09B2 09B6-09B9 09BC 09BE-09C4 "
                      "09C7-09C9 09CB-09CE 09D7 09DC-09DD 09DF-09E3 09F0-09F1 09FB-09FD"},
    {CharClassLetter, "0A01-0A03 0A05-0A0A 0A0F-0A10 0A13-0A28 0A2A-0A30 0A32-0A33 0A35-0A36 0A38-0A39 0A3C "
                      "0A3E-0A42 0A47-0A48 0A4B-0A4D 0A59-0A5C 0A5E 0A70-0A74"},
    {CharClassLetter, "0A81-0A83 0A85-0A8D 0A8F-0A91 0A93-0AA8 0AAA-0AB0 0AB2-0AB3 0AB5-0AB9 0ABC-0AC5 "
                      "0AC7-0AC9 0ACB-0ACD 0AD0 0AE0-0AE3"},
    {CharClassLetter, "0B01-0B03 0B05-0B0C 0B0F-0B10 0B13-0B28 0B2A-0B30 0B32-0B33 0B35-0B39 0B3C-0B44 "
                      "0B47-0B48 0B4B-0B4D 0B56-0B57 0B5C-0B5D 0B5F-0B63 0B70-0B71"},
    {CharClassLetter, "0B82-0B83 0B85-0B8A 0B8E-0B90 0B92-0B95 0B99-0B9A 0B9C 0B9E-0B9F 0BA3-0BA4 0BA8-0BAA "
                      "0BAE-0BB9 0BBE-0BC2 0BC6-0BC8 0BCA-0BCD 0BD7"},
    {CharClassLetter, "0C01-0C03 0C05-0C0C 0C0E-0C10 0C12-0C28 0C2A-0C33 0C35-0C39 0C3E-0C44 0C46-0C48 "
                      "0C4A-0C4D 0C55-0C56 0C60-0C61"},
    {CharClassLetter, "0C82-0C83 0C85-0C8B 0C8E-0C90 0C92-0CA8 0CAA-0CB0 0CB2-0CB3 0CB5-0CB9 0CBC 0CBE-0CC3 "
                      "0CC6-0CC8 0CCA-0CCD 0CE6-0CEF"},
    {CharClassLetter, "0D02-0D03 0D05-0D0C 0D0E-0D10 0D12-0D28 0D2A-0D39 0D3E-0D43 0D46-0D48 0D4A-0D4D 0D57 "
                      "0D60-0D61 0D7A-0D7F"},
    {CharClassLetter, "0D82-0D83 0D85-0D96 0D9A-0DB1 0DB3-0DBB 0DBD 0DC0-0DC6 0DCA 0DCF-0DD4 0DD6 0DD8-0DDF "
                      "0DF2-0DF3"},
    {CharClassLetter, "0E01-0E39 0E3F-0E44 0E46-0E4C"},
    {CharClassLetter, "0E81-0E82 0E84 0E87-0E88 0E8A 0E8D 0E94-0E97 0E99-0E9F 0EA1-0EA3 0EA5 0EA7 0EAA-0EAB "
                      "0EAD-0EB9 0EBB-0EBD 0EC0-0EC4 0EC6 0EC8-0ECD 0EDC-0EDD"},
    {CharClassLetter, "10D0-10F0 1200-12F8/8 1300-1350/8 1358-135A 1780-17D3 17DC-17DD 17F0-17F9"},
    {CharClassLetter, "1E62-1E63 1E80-1E85 1EA0-1EF9 FEE5 FEF5 FEF7 FEF9 FEFB"},
    {CharClassLetter, "FF21-FF3A FF41-FF5A FF5E FF65-FF9F FFA1-FFBE FFC2-FFC7 FFCA-FFCF FFD2-FFD7 FFDA-FFDC"},
};

// Applied after kLetters and row by row, so the last row wins where rows overlap. The space row
// covers 0000-000F and 001B-0020; the final row then turns 0001-0006 and 001B-001F into letters.
// Moved above the space row, it would be overwritten and those units would be expected as spaces.
constexpr ClassRow kOthers[] = {
    {CharClassPunct, "0021-002F 003A-0040 005B-0060 007B-007E 0080 00A1-00BF 00D7 00F7 037E 055B-055F "
                     "0589-058A 060C-060D 061B 061F 066A-066D 06D4 0964-0965 0970 09BD 09E4-09E5 09F2-09F3 "
                     "0AF1 0BF9 0DF4 0E5A-0E5B 10FB 1362-1368 17D4-17DB 200C-2010 2012-2027 2030-205F "
                     "20A0-20B5 2103 2109 2116 2160 2200-227F"},
    {CharClassPunct, "FF01-FF0F FF1A-FF20 FF3B-FF40 FF5B-FF5D FF5F-FF64 FFE0-FFE6 FFE8-FFEE FFF9-FFFD"},
    {CharClassDigit, "0030-0039 0660-0669 0966-096F 09E6-09EF 0A66-0A6F 0AE6-0AEF 0B66-0B6F 0BE6-0BEF "
                     "0C66-0C6F 0D66-0D75 0D79 0E50-0E59 0ED0-0ED9 17E0-17E9 FF10-FF19"},
    {CharClassSpace, "0000-000F 0011 001B-0020 007F 0081-00A0 1361 200B FFA0"},
    // Characters outside every table.
    {CharClassLetter, "3105-3129 EEB8-F120 3040-30FF F2E8-F2EC F63A-F63F F872-F876"},
    {CharClassPunct, "25A0-26FF 3000-303F"},
    // Control characters that serve as letters.
    {CharClassLetter, "0001-0006 001B-001F"},
};

// Expands one row into the table. strtol leaves end at the first character it could not use, and
// that character decides what is parsed next. "0041-005A" stops at the dash, reads 005A as the
// last unit and writes 26 entries; "1361" stops at the terminator, keeps last equal to first and
// writes one.
void Apply(std::array<u8, 65536>& table, const ClassRow& row) {
  std::istringstream in(row.ranges);
  std::string item;
  while (in >> item) {
    char* end = nullptr;
    const long first = std::strtol(item.c_str(), &end, 16);
    long last = first;
    long step = 1;
    if (*end == '-') last = std::strtol(end + 1, &end, 16);
    // Tested after the range, because end has by then moved past the second number. An item
    // without a dash could also carry a step, but with last equal to first it would still write
    // one entry.
    if (*end == '/') step = std::strtol(end + 1, &end, 10);
    // A fatal assertion returns from the function it stands in, which is why this function is
    // void. A malformed item ends its own row; ExpectedClasses still goes on with the next one,
    // with the test already marked as failed.
    ASSERT_EQ(*end, '\0') << item;
    // Four hex digits reach at most FFFF, the last index of the table. A longer number in a row
    // would write outside it, as nothing here checks the range.
    for (long c = first; c <= last; c += step) table[c] = row.cls;
  }
}

std::array<u8, 65536> ExpectedClasses() {
  std::array<u8, 65536> table;
  // The array starts without defined values, so the fill must come before the rows. Units that no
  // row names keep the unknown class, for example U+10A0, which lies just below the row entry
  // 10D0-10F0.
  table.fill(CharClassUnknown);
  for (const ClassRow& row : kLetters) Apply(table, row);
  for (const ClassRow& row : kOthers) Apply(table, row);
  return table;
}

// Upper-case letter -> lower-case partner, as the case pair list gives it.
struct PairRow {
  // Inclusive upper-case range, visited every step units. Step 2 suits blocks where the two cases
  // alternate: 0100 to 012E with delta 1 pairs 0100 with 0101, 0102 with 0103, and ends with 012E
  // and 012F.
  u16 first, last, step;
  // Added to the upper-case unit to reach its partner. It is signed because the partner may lie
  // lower: 0x00FF - 0x0178 is -121.
  int delta;
};

// The parity of the upper-case letters changes along the block from 0100: even up to 0136, odd
// from 0139 to 0147, even again from 014A to 0176, odd from 0179 to 017D. One long row with step 2
// would pair wrong neighbours, so the ranges have to stay split at these points.
constexpr PairRow kPairs[] = {
    {0x0041, 0x005A, 1, 32}, {0x00C0, 0x00D6, 1, 32}, {0x00D8, 0x00DE, 1, 32}, {0x0391, 0x03A1, 1, 32},
    {0x03A3, 0x03AB, 1, 32}, {0x0410, 0x042F, 1, 32}, {0xFF21, 0xFF3A, 1, 32},
    {0x0100, 0x012E, 2, 1},  {0x0132, 0x0136, 2, 1},  {0x014A, 0x0176, 2, 1},  {0x1E80, 0x1E84, 2, 1},
    {0x1EA0, 0x1EF8, 2, 1},  {0x0139, 0x0147, 2, 1},  {0x0179, 0x017D, 2, 1},
    {0x0198, 0x0198, 1, 1},  {0x01A0, 0x01A0, 1, 1},  {0x01AF, 0x01AF, 1, 1},  {0x01B3, 0x01B3, 1, 1},
    {0x0490, 0x0490, 1, 1},  {0x0492, 0x0492, 1, 1},  {0x049A, 0x049A, 1, 1},  {0x04A2, 0x04A2, 1, 1},
    {0x04AE, 0x04AE, 1, 1},  {0x04B0, 0x04B0, 1, 1},  {0x04B2, 0x04B2, 1, 1},  {0x04B6, 0x04B6, 1, 1},
    {0x04BA, 0x04BA, 1, 1},  {0x04C3, 0x04C3, 1, 1},  {0x04D8, 0x04D8, 1, 1},  {0x04E2, 0x04E2, 1, 1},
    {0x04E8, 0x04E8, 1, 1},  {0x04EE, 0x04EE, 1, 1},  {0x1E62, 0x1E62, 1, 1},
    {0x0130, 0x0130, 1, 0x0069 - 0x0130}, {0x0178, 0x0178, 1, 0x00FF - 0x0178},
    {0x0181, 0x0181, 1, 0x0253 - 0x0181}, {0x018A, 0x018A, 1, 0x0257 - 0x018A},
    {0x018F, 0x018F, 1, 0x0259 - 0x018F},
    {0x0386, 0x0386, 1, 38}, {0x0388, 0x038A, 1, 37}, {0x038C, 0x038C, 1, 64}, {0x038E, 0x038F, 1, 63},
    {0x0401, 0x040C, 1, 80}, {0x040E, 0x040F, 1, 80}, {0x0531, 0x0556, 1, 48},
};

// Expected results for both directions. The flags are kept apart from the maps because they also
// give the expected answers of CharIsUpper and CharIsLower and choose the direction of a toggle.
// The two maps have no initial values and rely on ExpectedCase to fill them.
struct CaseMaps {
  std::array<u16, 65536> lower;
  std::array<u16, 65536> upper;
  std::array<bool, 65536> hasLower{};  // upper-case letter with a partner
  std::array<bool, 65536> hasUpper{};  // lower-case letter with a partner
};

CaseMaps ExpectedCase() {
  CaseMaps m;
  // Identity comes first, so a unit without a partner maps to itself, such as U+00DF. The links
  // below overwrite just the paired entries.
  for (int c = 0; c < 65536; ++c) m.lower[c] = m.upper[c] = static_cast<u16>(c);
  auto link = [&m](int up, int low) {
    m.lower[up] = static_cast<u16>(low);
    m.hasLower[up] = true;
    m.upper[low] = static_cast<u16>(up);
    m.hasUpper[low] = true;
  };
  for (const PairRow& r : kPairs) {
    for (int c = r.first; c <= r.last; c += r.step) {
      if (c == 0x0130) {  // one way: i goes back to I
        m.lower[c] = 0x0069;
        m.hasLower[c] = true;
        continue;
      }
      link(c, c + r.delta);
    }
  }
  // Lower-case units whose capital already has another partner. The capital's own entry is left
  // alone, so the trip is not reversible: U+03C2 goes up to U+03A3, but U+03A3 goes down to
  // U+03C3.
  const std::pair<int, int> oneWay[] = {{0x0131, 0x0049}, {0x03C2, 0x03A3}, {0x0390, 0x03AA}, {0x03B0, 0x03AB}};
  for (auto [low, up] : oneWay) {
    m.upper[low] = static_cast<u16>(up);
    m.hasUpper[low] = true;
  }
  return m;
}

TEST(CharProps, ClassOfEveryCodePoint) {
  const auto expected = ExpectedClasses();
  // The counter is an int because a u16 would wrap from 65535 to 0 and the loop would not end.
  for (int c = 0; c < 65536; ++c) {
    const u16 u = static_cast<u16>(c);
    // Reset for every unit, so a class left over from the previous one cannot satisfy the
    // comparison.
    u8 cls = 0;
    const bool result = CharClassify(u, &cls);
    ASSERT_EQ(cls, expected[c]) << std::hex << "U+" << c;
    ASSERT_EQ(result, cls != CharClassUnknown && cls != CharClassSpace) << std::hex << c;
    ASSERT_EQ(CharIsUnknown(u), cls == CharClassUnknown) << std::hex << c;
    ASSERT_EQ(CharIsSpace(u), cls == CharClassSpace) << std::hex << c;
    ASSERT_EQ(CharIsPunct(u), cls == CharClassPunct) << std::hex << c;
    ASSERT_EQ(CharIsDigit(u), cls == CharClassDigit) << std::hex << c;
    ASSERT_EQ(CharIsPunctOrDigit(u), cls == CharClassPunct || cls == CharClassDigit) << std::hex << c;
    // Unknown maps to 7, not to 4, so an array indexed by this value needs eight places although
    // five classes exist here.
    const u8 index = cls == CharClassSpace ? 0 : cls == CharClassPunct ? 1 : cls == CharClassDigit ? 2
                   : cls == CharClassLetter ? 3 : 7;
    ASSERT_EQ(CharClassIndex(u), index) << std::hex << c;
  }
}

TEST(CharProps, CaseOfEveryCodePoint) {
  const CaseMaps m = ExpectedCase();
  for (int c = 0; c < 65536; ++c) {
    const u16 u = static_cast<u16>(c);
    ASSERT_EQ(CharToLower(u, 0), m.lower[c]) << std::hex << "U+" << c;
    ASSERT_EQ(CharToUpper(u, 0), m.upper[c]) << std::hex << "U+" << c;
    ASSERT_EQ(CharLower(u), m.lower[c]) << std::hex << c;
    ASSERT_EQ(CharUpper(u), m.upper[c]) << std::hex << c;
    ASSERT_EQ(CharIsUpper(u), m.hasLower[c] ? 1 : 0) << std::hex << c;
    ASSERT_EQ(CharIsUpperInternal(u), m.hasLower[c]) << std::hex << c;
    ASSERT_EQ(CharIsLower(u), m.hasUpper[c] ? 1 : 0) << std::hex << c;
    // An upper-case partner is tried first. A unit with neither flag falls through to the upper
    // map, which holds the unit itself, so toggling leaves it unchanged.
    const u16 toggled = m.hasLower[c] ? m.lower[c] : m.upper[c];
    ASSERT_EQ(CharToggleCase(u, 0), toggled) << std::hex << c;
    ASSERT_EQ(CharToggle(u), toggled) << std::hex << c;
    // The language argument never changes the result.
    ASSERT_EQ(CharToLower(u, 0x0108), m.lower[c]) << std::hex << c;
    ASSERT_EQ(CharToUpper(u, 0x0108), m.upper[c]) << std::hex << c;
  }
}

TEST(CharProps, NamedEdgeCharacters) {
  EXPECT_EQ(CharToLower(0x0130, 0), 0x0069);
  EXPECT_EQ(CharToUpper(0x0069, 0), 0x0049);
  EXPECT_EQ(CharToUpper(0x0131, 0), 0x0049);
  EXPECT_EQ(CharToUpper(0x00FF, 0), 0x0178);
  EXPECT_EQ(CharToLower(0x0178, 0), 0x00FF);
  EXPECT_EQ(CharToUpper(0x00DF, 0), 0x00DF);
  EXPECT_EQ(CharToUpper(0x03C2, 0), 0x03A3);
  EXPECT_EQ(CharToUpper(0x0390, 0), 0x03AA);
  EXPECT_EQ(CharToLower(0x10A0, 0), 0x10A0);
  EXPECT_EQ(CharToLower(0x017F, 0), 0x017F);
  EXPECT_EQ(CharToUpper(0x017F, 0), 0x017F);
  EXPECT_EQ(CharToUpper(0x0345, 0), 0x0345);
  EXPECT_EQ(CharToUpper(0x10D0, 0), 0x10D0);

  // Several entries sit at the edge of an overlap or gap in the range tables: U+0001 is a letter
  // through the control-character row, while U+0007 lies just past that row's 0001-0006 and stays
  // a space.
  struct ClassCase {
    u16 c;
    u8 cls;
  } classes[] = {{0x10A0, CharClassUnknown}, {0x1000, CharClassUnknown}, {0x00AA, CharClassPunct},
                 {0x00A0, CharClassSpace},   {0x0CE6, CharClassLetter},  {0x0001, CharClassLetter},
                 {0x0007, CharClassSpace},   {0x3042, CharClassLetter},  {0xEEC0, CharClassLetter},
                 {0x3001, CharClassPunct}};
  for (const ClassCase& k : classes) {
    u8 cls = 0;
    CharClassify(k.c, &cls);
    EXPECT_EQ(cls, k.cls) << std::hex << k.c;
  }
  CharBlock block;
  // Both lookups fail, for different kinds of character: U+1000 has no class, while U+3042 is
  // classified as a letter above. A failed block lookup therefore does not mean that the character
  // is unknown.
  EXPECT_FALSE(CharLookupBlock(0x1000, &block));
  EXPECT_FALSE(CharLookupBlock(0x3042, &block));
  ASSERT_TRUE(CharLookupBlock(0x03B5, &block));
  ASSERT_NE(block.caseRecord, nullptr);
  EXPECT_EQ(block.caseRecord->values[1], 5);  // the record after U+03AF

  // U+0010 has the letter class but no case partner, so neither predicate holds. Being a letter
  // does not imply having a case.
  EXPECT_EQ(CharIsUpper(0x0010), 0);
  EXPECT_EQ(CharIsLower(0x0010), 0);
}

TEST(CharProps, StringPredicates) {
  struct Case {
    std::u16string text;
    // Half is enough: "a1" has one non-letter in two and gives true, "ab1" one in three and gives
    // false. A lone "1" gives true but a lone "." false. An unknown character does not count like
    // a digit, since "a" followed by U+0378 gives false.
    bool mostlyNonLetters;
  } cases[] = {{u"a1", true}, {u"ab1", false}, {u".", false}, {u"1", true}, {u"a b", false},
               {u"", false},  {u"a", false},   {u"..a", true}, {u"a\x0378", false}};
  for (const Case& k : cases) {
    EXPECT_EQ(StrIsMostlyNonLetters(reinterpret_cast<const u16*>(k.text.data()), static_cast<u32>(k.text.size())),
              k.mostlyNonLetters)
        << std::string(k.text.begin(), k.text.end());
  }
  // The last unit is a digit of another script, so the test is on the digit class and not on the
  // range 0 to 9.
  const std::u16string digits = u"0123\x0660";
  EXPECT_TRUE(StrIsAllDigits(reinterpret_cast<const u16*>(digits.data()), 5));
  // With length 0 the answer is true and the null pointer must not be read.
  EXPECT_TRUE(StrIsAllDigits(nullptr, 0));
  const std::u16string mixed = u"12a";
  EXPECT_FALSE(StrIsAllDigits(reinterpret_cast<const u16*>(mixed.data()), 3));

  const std::u16string blank = u"ab c";
  const std::u16string unknown = u"ab\x0378";
  const std::u16string plain = u"ab.1";
  EXPECT_TRUE(StrHasSpaceOrUnknown(reinterpret_cast<const u16*>(blank.data()), 4));
  // The length stops before the blank at index 2, so characters beyond it must not influence the
  // result.
  EXPECT_FALSE(StrHasSpaceOrUnknown(reinterpret_cast<const u16*>(blank.data()), 2));
  EXPECT_TRUE(StrHasSpaceOrUnknown(reinterpret_cast<const u16*>(unknown.data()), 3));
  EXPECT_FALSE(StrHasSpaceOrUnknown(reinterpret_cast<const u16*>(plain.data()), 4));
}

}  // namespace
}  // namespace qwo
