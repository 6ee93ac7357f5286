// The writer's inputs and the parts of its output that no decoder test sees:
// refusals, the block list with the pair block, the hash.
#include <gtest/gtest.h>

#include "core/charprops.h"
#include "ldb_host.h"

namespace qwo::test {
namespace {

using ldbwrite::LdbWriterOptions;

// Checks the database writer from both ends: the text parsers that feed it word lists, model
// unigrams and shortcut pairs, and the bytes it produces. The parser tests look at the order,
// folding and refusal of input lines. The writer tests try each limit from outside and then just
// inside, and read the header, block list and hash straight from the output at fixed or computed
// offsets. The two readers here take multi-byte fields with the high byte first and do not check
// bounds, so a test must know that the offset lies in the file.
u32 U24At(const std::vector<u8>& b, std::size_t at) {
  return (static_cast<u32>(b[at]) << 16) | (static_cast<u32>(b[at + 1]) << 8) | b[at + 2];
}
u16 U16At(const std::vector<u8>& b, std::size_t at) { return static_cast<u16>((b[at] << 8) | b[at + 1]); }

LdbWriterOptions English() {
  LdbWriterOptions o;
  o.language = 0x0109;
  return o;
}

// The first list mixes a comment, CRLF and blank lines, leading spaces, a tab before the count and
// a word without a count. Such a word does not disturb the order check: "last 1" is still accepted
// after it.
TEST(LdbWordList, ReadsWordsWithOptionalCountsInFrequencyOrder) {
  std::vector<std::u16string> words;
  std::string error;
  ASSERT_TRUE(ldbwrite::ParseWordList("# comment\r\nthe 10\r\n\r\n  café\t 9\nword\nlast 1\n", words, error))
      << error;
  EXPECT_EQ(ToUtf8(words), (std::vector<std::string>{"the", "café", "word", "last"}));

  // The count rises from 5 to 6, which breaks the falling order, and the error must name the line
  // where that happens.
  EXPECT_FALSE(ldbwrite::ParseWordList("a 5\nb 6\n", words, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_FALSE(ldbwrite::ParseWordList("a 5 extra\n", words, error));
  // The byte C3 opens a two-byte UTF-8 sequence that the line end cuts short.
  EXPECT_FALSE(ldbwrite::ParseWordList("bad\xC3\n", words, error));
  EXPECT_FALSE(ldbwrite::ParseWordList("\xF0\x9F\x98\x80\n", words, error));  // outside the basic plane
}

// The four entries in angle brackets are dropped and the others sorted by falling count: 9, 7, 5,
// 5. Reading ends with the unigram section, so "apple pie" adds nothing.
TEST(LdbWordList, TakesModelUnigramsByCountWithoutMarkers) {
  const std::string model =
      "\\data\\\nngram 1=7\nngram 2=1\n\n\\1-grams:\n1 <unk>\n1 <s>\n1 </s>\n1 <num>\n"
      "5 apple\n9 Banana\n5 cherry\n7 date\n\n\\2-grams:\n3 apple pie\n\\end\\\n";
  std::vector<std::u16string> words;
  std::string error;
  ASSERT_TRUE(ldbwrite::ParseArpaUnigrams(model, words, error)) << error;
  // Equal counts keep the file's (alphabetical) order.
  EXPECT_EQ(ToUtf8(words), (std::vector<std::string>{"Banana", "date", "apple", "cherry"}));
  // Text without a unigram section is refused, and so is a count that is not a number.
  EXPECT_FALSE(ldbwrite::ParseArpaUnigrams("no model here\n", words, error));
  EXPECT_FALSE(ldbwrite::ParseArpaUnigrams("\\1-grams:\nx apple\n", words, error));
}

TEST(LdbWordList, FoldsCapitalisedFormsIntoTheirLowerCaseFormsOnRequest) {
  const std::string model =
      "\\1-grams:\n9 World\n5 world\n10 apple\n8 Paris\n7 USA\n1 usa\n"
      "4 \xC3\x84rger\n3 \xC3\xA4rger\n2 McDonald\n2 mcdonald\n6 Zebra\n\\end\\\n";
  std::vector<std::u16string> words;
  std::string error;
  ASSERT_TRUE(ldbwrite::ParseArpaUnigrams(model, words, error)) << error;
  EXPECT_EQ(words.size(), 11u) << "without the option every form stays";

  // The sums are world 14 and ärger 7. The latter ties with USA, which comes first because it
  // stands earlier in the file. The vector still holds the eleven forms of the first call, so the
  // exact match also shows that the parser replaces its contents.
  ASSERT_TRUE(ldbwrite::ParseArpaUnigrams(model, words, error, true)) << error;
  // world 5+9 and ärger 3+4 rise by the folded counts; Paris and Zebra have no lower-case
  // form; USA and McDonald are not capitalised forms of their lower-case twins.
  EXPECT_EQ(ToUtf8(words), (std::vector<std::string>{"world", "apple", "Paris", "USA", "\xC3\xA4rger", "Zebra",
                                                      "McDonald", "mcdonald", "usa"}));
}

// Only the tab separates the two parts, so a substitution may contain spaces.
TEST(LdbWordList, ReadsPairsSplitAtTheTab) {
  std::vector<ldbwrite::LdbPair> pairs;
  std::string error;
  ASSERT_TRUE(ldbwrite::ParsePairList("# c\nbrb\tbe right back\nty\tthank you\n", pairs, error)) << error;
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(ToUtf8(pairs[0].substitution), "be right back");
  EXPECT_FALSE(ldbwrite::ParsePairList("no tab here\n", pairs, error));
}

TEST(LdbWriter, RefusesWhatTheFormatCannotHold) {
  // 133 letters, one word each.
  std::vector<std::string> manyChars;
  // Collects one letter more than the 132 characters a database can hold, passing over code points
  // that are not classed as letters.
  for (char16_t c = 0x00C0; manyChars.size() < 133; ++c) {
    u8 cls = 0;
    CharClassify(c, &cls);
    if (cls == CharClassLetter) manyChars.push_back(ToUtf8(std::u16string(1, c)));
  }
  struct Case {
    const char* name;
    std::vector<std::string> words;
    void (*edit)(LdbWriterOptions&);
  };
  // Each case breaks one rule and keeps the rest valid. A null edit leaves the options as
  // English() gives them, so the word list alone must cause the refusal.
  const Case cases[] = {
      {"empty list", {}, nullptr},
      {"twice the same word", {"one", "two", "one"}, nullptr},
      {"a word longer than 32 units", {std::string(33, 'a')}, nullptr},
      {"a marker character", {"a\xE1\x9B\xBE"}, nullptr},       // U+16FE
      {"an unclassified character", {"\xE1\x82\xA0"}, nullptr},  // U+10A0
      {"more than 132 characters", manyChars, nullptr},
      {"language low byte 0", {"a"}, [](LdbWriterOptions& o) { o.language = 0x0100; }},
      {"fewer sections than the longest word", {"abc"}, [](LdbWriterOptions& o) { o.sectionCount = 2; }},
      {"more than 32 sections", {"abc"}, [](LdbWriterOptions& o) { o.sectionCount = 33; }},
      {"more than 256 pairs", {"a"},
       [](LdbWriterOptions& o) { o.pairs.assign(257, {u"x", u"y"}); }},
      {"a 65-unit substitution", {"a"},
       [](LdbWriterOptions& o) { o.pairs = {{u"x", std::u16string(65, u'y')}}; }},
      {"an empty shortcut", {"a"}, [](LdbWriterOptions& o) { o.pairs = {{u"", u"y"}}; }},
  };
  for (const Case& c : cases) {
    // Fresh options for each case keep one edit from leaking into the next.
    LdbWriterOptions o = English();
    if (c.edit) c.edit(o);
    std::vector<u8> out;
    std::string error;
    EXPECT_FALSE(ldbwrite::WriteLdb(ToUtf16(c.words), o, out, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // Just inside the limits.
  std::vector<std::string> limit(manyChars.begin(), manyChars.begin() + 132);
  // The collected letters start at U+00C0, so "a" is a new character and takes the total from 132
  // to 133.
  limit.push_back(std::string(32, 'a'));
  LdbWriterOptions o = English();
  // 256 pairs and 64 units are the largest accepted values. All the pairs are the same, so
  // repeated shortcuts are no reason to refuse.
  o.pairs.assign(256, {u"x", std::u16string(64, u'y')});
  std::vector<u8> out;
  std::string error;
  EXPECT_TRUE(ldbwrite::WriteLdb(ToUtf16({"a"}), o, out, error)) << error;
  ldbwrite::LdbLayout layout;
  EXPECT_FALSE(ldbwrite::PlanLdb(ToUtf16(limit), English(), layout, error)) << "132 letters + 'a' is 133";
  limit.pop_back();
  EXPECT_TRUE(ldbwrite::PlanLdb(ToUtf16(limit), English(), layout, error)) << error;
  // The alphabet has four entries more than the 132 letters of the words.
  EXPECT_EQ(layout.alphabet.size(), 136u);
}

TEST(LdbWriter, WritesTheHeaderFields) {
  LdbWriterOptions o;
  o.language = 0x0009;
  o.contentVersion = {1, 2, 3, 4};
  const std::vector<u8> b = WriteLdb({"be", "at"}, o);
  // Must stop the test on failure, because byte 65 is read below.
  ASSERT_GT(b.size(), 65u);
  EXPECT_EQ(b[32], 3);
  EXPECT_EQ(b[33], 2);
  EXPECT_EQ(U16At(b, 51), 1);
  EXPECT_EQ(std::vector<u8>(b.begin() + 53, b.begin() + 57), (std::vector<u8>{1, 2, 3, 4}));
  EXPECT_EQ(b[57], 0x09);
  EXPECT_EQ(b[58], 0x01) << "an id without a high byte is stored as it is made current";
  EXPECT_EQ(b[35], 0) << "no blocks";
  EXPECT_EQ(b[65], 2) << "sections: the longest word";
}

// The block list read as the pair readers of both releases walk it.
TEST(LdbWriter, BlockListHoldsTheForeignBlockThenThePairBlock) {
  LdbWriterOptions o = English();
  o.extraBlocks = {{7, {1, 2, 3, 4, 5}}};
  o.pairs = {{u"brb", u"be right back"}, {u"ty", u"thank you"}, {u"\u00e7a", u"\u00e7a va"}};
  const ldbwrite::LdbLayout layout = PlanLdb({"word", "other"}, o);
  const std::vector<u8> b = BuildLdb(layout);
  // Byte 65 holds the section count, here 5 for "other". Four bytes per section follow, then the
  // two-byte k at 86, k two-byte entries and two tables of 255 bytes, so the three-byte offsets
  // start at 598 + 2k. The entry after the n section entries points to the block list.
  const std::size_t n = b[65];
  const std::size_t k = U16At(b, 65 + 1 + 4 * n);
  const std::size_t offsets = 65 + 1 + 4 * n + 2 + 2 * k + 255 + 255;
  std::size_t at = U24At(b, offsets + 3 * n);
  // The block count sits above the two low bits of this byte.
  ASSERT_EQ(b[35] >> 2, 2);
  EXPECT_EQ(b[at], 7);
  // The length counts the block's own header: one type byte, three length bytes and five data
  // bytes make 9. Adding it to the block's start therefore lands on the next block.
  EXPECT_EQ(U24At(b, at + 1), 9u);
  at += U24At(b, at + 1);
  ASSERT_EQ(b[at], 2);
  EXPECT_EQ(at + U24At(b, at + 1), b.size()) << "the pair block is the last thing in the file";
  EXPECT_EQ(b[at + 5], 0x09);
  // Both offsets count from the start of the file. The end offset is the start of the last record
  // and not the position after it, so a reader must still take the record that begins there.
  const u32 first = U24At(b, at + 6), end = U24At(b, at + 9);
  ASSERT_EQ(U16At(b, at + 12), 3);
  std::size_t r = first;
  std::size_t lastStart = 0;
  // A record is a length byte and that many two-byte units, once for the shortcut and once for the
  // substitution. "ty" with "thank you" takes 1 + 4 + 1 + 18 = 24 bytes. Lengths count UTF-16
  // units, so the ç is one.
  for (const auto& p : o.pairs) {
    lastStart = r;
    ASSERT_LE(r, end) << "every record starts at or before the end offset";
    ASSERT_EQ(b[r], p.shortcut.size());
    for (std::size_t i = 0; i < p.shortcut.size(); ++i) EXPECT_EQ(U16At(b, r + 1 + 2 * i), p.shortcut[i]);
    r += 1 + 2 * p.shortcut.size();
    ASSERT_EQ(b[r], p.substitution.size());
    for (std::size_t i = 0; i < p.substitution.size(); ++i) EXPECT_EQ(U16At(b, r + 1 + 2 * i), p.substitution[i]);
    r += 1 + 2 * p.substitution.size();
  }
  EXPECT_EQ(end, lastStart) << "no record starts beyond the end offset";
  EXPECT_EQ(r, b.size());
}

TEST(LdbWriter, HashSkipsOnlyItsOwnTwoBytes) {
  std::vector<u8> b = WriteLdb({"hash", "me"}, English());
  u32 h = 0;
  // Recomputes the hash independently, wrapping at 32 bits. Bytes 63 and 64 hold the result and
  // have to be left out, or storing it would change it. Only the low 16 bits are stored.
  for (std::size_t i = 0; i < b.size(); ++i)
    if (i != 63 && i != 64) h = h * 65599u + b[i];
  EXPECT_EQ(ldbwrite::LdbHash(b), h);
  EXPECT_EQ(U16At(b, 63), h & 0xFFFF);
  // XOR with a nonzero value is certain to change both stored bytes, whatever they were, and the
  // hash must stay the same.
  b[63] ^= 0x5A;
  b[64] ^= 0xA5;
  EXPECT_EQ(ldbwrite::LdbHash(b), h);
}

}  // namespace
}  // namespace qwo::test
