// Spelling codes held against input symbols: matching, aligning, merging markers.
#include <gtest/gtest.h>

#include <cstring>

#include "chn_host.h"

namespace qwo::test {
namespace {

// A symbol whose one group offers `alternatives` (ASCII letters also in upper case).
SymbolEntry Sym(std::u16string alternatives) {
  SymbolEntry s;
  // Zeroing every field first leaves unused slots and unset fields at 0, so an empty
  // `alternatives` gives a group with count 0 and no stray characters.
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.groupCount = 1;
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    const char16_t c = alternatives[i];
    s.groups[0].chars[i] = c;
    // Letters a to z get their capital here, 'a' (97) becoming 'A' (65); Bopomofo letters,
    // delimiters and tones have no case and are stored the same in both arrays.
    s.groups[0].altChars[i] = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  }
  s.groups[0].count = static_cast<u8>(alternatives.size());
  return s;
}

std::vector<SymbolEntry> Syms(std::initializer_list<std::u16string> list) {
  std::vector<SymbolEntry> v;
  for (const auto& a : list) v.push_back(Sym(a));
  return v;
}

// 0x1A is 26, the same value that stands for a delimiter in the spelling codes below.
const std::u16string Delim(1, u'\x1A');

TEST(ChnSpelling, MatchAgainstSymbols) {
  const struct {
    const char* what;
    // A capital starts a syllable and a small letter continues it. For Bopomofo the start codes
    // count from 0xC0 and the others from 0x80, both from U+3105: ㄊ (U+310A) is 0xC0 + 5, ㄟ
    // (U+311F) is 0x80 + 0x1A.
    std::vector<u8> codes;
    std::vector<SymbolEntry> symbols;
    // 0 is a mismatch, 1 means symbols remain after the last code, 2 that the symbols run out
    // first, 3 that both end together.
    u8 result;
  } cases[] = {
      {"exact", {'N', 'i'}, Syms({u"mn", u"i"}), 3},
      {"input left", {'N', 'i'}, Syms({u"n", u"i", u"h"}), 1},
      {"input ends inside", {'N', 'i'}, Syms({u"n"}), 2},
      {"letter not offered", {'N', 'a'}, Syms({u"n", u"i"}), 0},
      {"upper code matches the lower form", {'N'}, Syms({u"n"}), 3},
      {"after a delimiter a syllable must start", {'N', 'i', 'h'}, Syms({u"n", u"i", Delim, u"h"}), 0},
      {"upper case after the delimiter", {'N', 'i', 'H'}, Syms({u"n", u"i", Delim, u"h"}), 3},
      {"a tone symbol is a marker", {'N', 'i', 'H'}, Syms({u"n", u"i", u"\x1C", u"h"}), 3},
      {"a delimiter code never matches", {'N', 26}, Syms({u"n", Delim}), 0},
      {"Bopomofo initial", {0xC5, 0x9A}, Syms({u"ㄊ", u"ㄟ"}), 3},
      {"private-use syllable start", {0xC0}, Syms({u"\uF205"}), 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpellMatchSymbols(c.codes.data(), static_cast<u32>(c.codes.size()), c.symbols.data(),
                                static_cast<u32>(c.symbols.size())),
              c.result)
        << c.what;
}

TEST(ChnSpelling, SymbolTests) {
  const SymbolEntry bopo = Sym(u"\uF205");
  // The symbol holds only the private-use form U+F205, yet the plain letter U+3105 is found in it.
  EXPECT_EQ(SymbolHasChar(0x3105, &bopo), 1);
  EXPECT_EQ(SymbolHasChar(0, &bopo), 0);
  SymbolEntry empty = Sym(u"");
  EXPECT_EQ(SymbolHasChar(0, &empty), 0);  // 0 is never an alternative, not even of an empty group
  const SymbolEntry tone = Sym(u"\x1D");
  const SymbolEntry twoTones = Sym(u"\x1D\x1E");
  const SymbolEntry delimiterAmongLetters = Sym(u"a\x1A");
  EXPECT_EQ(SymbolIsTone(&tone), 1);
  EXPECT_EQ(SymbolIsTone(&twoTones), 0);
  // Two tones in one group make neither a tone nor a marker, while a delimiter counts even beside
  // a letter.
  EXPECT_EQ(SymbolIsMarker(&twoTones), 0);
  EXPECT_EQ(SymbolIsDelimiter(&delimiterAmongLetters), 1);
  EXPECT_EQ(SymbolIsMarker(&delimiterAmongLetters), 1);
  EXPECT_EQ(SpellCodeInSymbol('A', &delimiterAmongLetters), 1);
  EXPECT_EQ(SpellCodeInSymbol(0x80, &bopo), 1);
}

TEST(ChnSpelling, MergeWritesMarkersWithoutUsingCodes) {
  const std::vector<SymbolEntry> five = Syms({u"x", u"i", Delim, u"a", u"n"});
  const u8 codes[] = {'X', 'i', 'A', 'n'};
  u8 out[16];
  // The returned 5 leaves out the closing 0, which is written at out[5].
  ASSERT_EQ(SpellMergeSymbols(out, codes, 4, five.data(), 5), 5u);
  EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{'X', 'i', 26, 'A', 'n', 0}));
  // A tone after the last code is written too, and a separator uses no symbol.
  const std::vector<SymbolEntry> toned = Syms({u"x", u"i", u"\x1D"});
  const u8 sep[] = {'X', 25, 'i'};
  // Three codes plus the tone 0x1D (29) make 4; 25 is copied without advancing the symbols, so 'i'
  // still meets the second one.
  ASSERT_EQ(SpellMergeSymbols(out, sep, 3, toned.data(), 3), 4u);
  EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{'X', 25, 'i', 29}));
}

TEST(ChnSpelling, AlignAndStrip) {
  const std::vector<SymbolEntry> symbols = Syms({u"n", Delim, u"h"});
  const u8 codes[] = {'N', 'H', 'a', 'o'};
  u8 out[8];
  u32 length = 0;
  // The result 3 equals the symbols aligned (N, 26, H), while `length` also counts 'a' and 'o',
  // copied on after the symbols end.
  EXPECT_EQ(SpellAlignToSymbols(out, 8, &length, codes, 4, symbols.data(), 3), 3);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(std::vector<u8>(out, out + 5), (std::vector<u8>{'N', 26, 'H', 'a', 'o'}));
  // With room for 2 codes the output stops after N and 26, which is what the strip call below
  // reads.
  EXPECT_EQ(SpellAlignToSymbols(out, 2, &length, codes, 4, symbols.data(), 3), 2);
  EXPECT_EQ(length, 2u);
  u8 stripped[8];
  EXPECT_EQ(SpellStripDelimiters(stripped, out, 2), 1u);
  EXPECT_EQ(stripped[0], 'N');
}

}  // namespace
}  // namespace qwo::test
