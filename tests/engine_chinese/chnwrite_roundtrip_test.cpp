// Every table the writer emits reads back through the engine's readers exactly as
// the source listed it, and the writer refuses what the format cannot hold.
#include <gtest/gtest.h>

#include <map>

#include "chn_host.h"

namespace qwo::test {
namespace {

// Model of the index space built from the source alone, so the readers are compared with something
// that never passed through the written bytes.
struct Expected {
  std::vector<chnwrite::ChnChar> all;       // by index
  std::map<char16_t, std::vector<u16>> indexesOf;  // ordinary and extra (the sorted table)
  std::map<char16_t, std::vector<u16>> allIndexesOf;
};

// A character's index is its position after joining ordinary characters, then specials, then
// extras. Indexes are visited in ascending order, so every list in both maps is ascending too; the
// tests compare in that order, and entry n of indexesOf is what ChnCharIndex must return for
// occurrence n.
Expected ExpectedOf(const chnwrite::ChnDbSource& src) {
  Expected e;
  e.all = src.chars;
  e.all.insert(e.all.end(), src.specials.begin(), src.specials.end());
  e.all.insert(e.all.end(), src.extras.begin(), src.extras.end());
  for (u16 i = 0; i < e.all.size(); ++i) {
    // Specials fill the half-open range that starts right after the ordinary characters. With 10
    // characters and 2 specials, indexes 10 and 11 are kept out of indexesOf but still enter
    // allIndexesOf.
    const bool special = i >= src.chars.size() && i < src.chars.size() + src.specials.size();
    if (!special) e.indexesOf[e.all[i].ch].push_back(i);
    e.allIndexesOf[e.all[i].ch].push_back(i);
  }
  return e;
}

// The parameter pairs a source name, given to SourceOf and WrittenDb, with the id passed to
// Attach.
class ChnRoundTrip : public ::testing::TestWithParam<std::pair<const char*, u16>> {};

TEST_P(ChnRoundTrip, CharactersIndexesAndByteTables) {
  const auto [name, id] = GetParam();
  const chnwrite::ChnDbSource src = SourceOf(name);
  const Expected e = ExpectedOf(src);
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb(name), id), StatusOk);
  ChineseContext* ctx = host.ctx();
  ASSERT_EQ(ctx->charIndexLimit, e.all.size());
  for (u16 i = 0; i < e.all.size(); ++i) {
    EXPECT_EQ(ChnCharOfIndex(ctx, i), e.all[i].ch) << name << " index " << i;
    EXPECT_EQ(ChnIndexByte(ctx, i), e.all[i].weight) << name << " index " << i;
    // A zero position means this database has no tone table, so there is nothing to compare the
    // source's tones with.
    if (ctx->charToneTablePos != 0) {
      EXPECT_EQ(ChnIndexByteB(ctx, i), e.all[i].tones) << name << " index " << i;
    }
  }
  for (const auto& [ch, indexes] : e.indexesOf) {
    for (u8 n = 0; n < indexes.size(); ++n) EXPECT_EQ(ChnCharIndex(ctx, ch, n), indexes[n]) << name;
    // Asking for one occurrence past the last must give ChnNoChar, which is how a caller can tell
    // that a character has no more indexes.
    EXPECT_EQ(ChnCharIndex(ctx, ch, static_cast<u8>(indexes.size())), ChnNoChar) << name;
  }
  for (const chnwrite::ChnChar& s : src.specials) {
    EXPECT_EQ(ChnCharIndex(ctx, s.ch, 0), ChnNoChar);  // the sorted table leaves them out
  }
  EXPECT_EQ(ChnCharIndex(ctx, u'X', 0), ChnNoChar);
  // 0xFFFF is the largest char16_t value, so this lookup exercises the upper end of the character
  // range.
  EXPECT_EQ(ChnCharIndex(ctx, 0xFFFF, 0), ChnNoChar);
  EXPECT_EQ(ChnSpecialCharCount(ctx), src.specials.size());
}

TEST_P(ChnRoundTrip, CodeListsMapIndexesToTheStrokeSpaceAndBack) {
  const auto [name, id] = GetParam();
  const chnwrite::ChnDbSource src = SourceOf(name);
  if (!src.stroke && !src.codes) GTEST_SKIP() << "no code lists";
  const Expected e = ExpectedOf(src);
  chnwrite::ChnDbLayout layout;
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb(name, &layout), id), StatusOk);
  ChineseContext* ctx = host.ctx();
  // Filled in ascending row order, which is the order list A is expected to return. A character
  // with no row gets an empty vector from operator[] below, so its list must have length 0.
  std::map<char16_t, std::vector<u16>> rowsOf;
  for (u16 r = 0; r < layout.strokeRows.size(); ++r) rowsOf[layout.strokeRows[r].ch].push_back(r);
  // Both ends of the direct range are included, hence the + 1: 0x2F00 to 0x2F05 gives 6. A
  // directFirst of 0 means the source has no such range.
  const u32 direct = src.directFirst ? src.directLast - src.directFirst + 1u : 0u;
  for (u16 i = 0; i < e.all.size() + direct; ++i) {
    // Direct characters are not stored in e.all; their indexes follow it and map by offset. With 4
    // listed characters and a range from 0x2F00, index 7 is 0x2F00 + 3.
    const char16_t ch = i < e.all.size() ? e.all[i].ch : static_cast<char16_t>(src.directFirst + (i - e.all.size()));
    u16 values[8] = {};
    const u8 n = ChnReadPhraseList(ctx, values, i, 8, 0);
    EXPECT_EQ(std::vector<u16>(values, values + n), rowsOf[ch]) << name << " list A of " << i;
  }
  for (u16 r = 0; r < layout.strokeRows.size(); ++r) {
    const char16_t ch = layout.strokeRows[r].ch;
    // The inverse mapping. A listed character yields all its indexes, specials included, so
    // allIndexesOf is used and not indexesOf; any other row must belong to the direct range and
    // has the single computed index.
    std::vector<u16> expected = e.allIndexesOf.count(ch) ? e.allIndexesOf.at(ch)
                                                         : std::vector<u16>{static_cast<u16>(e.all.size() + ch - src.directFirst)};
    u16 values[8] = {};
    // The last argument picks the direction: 0 above goes from an index to its rows, 1 here from a
    // row to its indexes.
    const u8 n = ChnReadPhraseList(ctx, values, r, 8, 1);
    EXPECT_EQ(std::vector<u16>(values, values + n), expected) << name << " list B of " << r;
    // A run is cut at the count asked for.
    if (expected.size() > 1) {
      EXPECT_EQ(ChnReadPhraseList(ctx, values, r, 1, 1), 1);
    }
  }
}

// The source name becomes the suffix of each test's name, so it must be unique and hold only
// characters GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(Sources, ChnRoundTrip,
                         ::testing::Values(std::pair{"pinyin", u16{225}}, std::pair{"bopomofo", u16{224}},
                                           std::pair{"combined", u16{225}}, std::pair{"stroke", u16{224}}),
                         [](const auto& info) { return std::string(info.param.first); });

TEST(ChnRoundTripTables, DirectRangeComponentsAndSpecialCharacters) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("stroke"), 224), StatusOk);
  ChineseContext* ctx = host.ctx();
  EXPECT_EQ(ctx->componentFirst, 0x2F00);
  EXPECT_EQ(ctx->componentLast, 0x2F05);
  // The index is the 4 listed characters plus the offset 0x2F03 - 0x2F00 = 3.
  for (u8 n = 0; n < 3; ++n) EXPECT_EQ(ChnCharIndex(ctx, 0x2F03, n), 4 + 3);  // every n: the same index
  EXPECT_EQ(ChnCharOfIndex(ctx, 7), 0x2F03);
  EXPECT_EQ(ChnIsSpecialChar(ctx, 0x2F05), 1);
  EXPECT_EQ(ChnIsSpecialChar(ctx, u'中'), 0);
  EXPECT_EQ(ctx->strokeSearch.levelCounts[0], 10);  // 4 characters and 6 components
  ChnHost pinyin;
  ASSERT_EQ(pinyin.Attach(WrittenDb("pinyin"), 225), StatusOk);
  EXPECT_EQ(ChnIsSpecialChar(pinyin.ctx(), u'中'), 0);  // no direct range there
}

TEST(ChnRoundTripTables, SyllableTablesAndTheKeysOfTheBopomofoLetters) {
  ChnHost bopo;
  ASSERT_EQ(bopo.Attach(WrittenDb("bopomofo"), 224), StatusOk);
  ChineseContext* ctx = bopo.ctx();
  // ba bu de le liao zhang zhong chang chong a ai: 11 syllables
  EXPECT_EQ(ctx->bopomofoTableWord, 11);
  ASSERT_NE(ctx->phoneticSubDbPos, 0u);
  EXPECT_EQ(ctx->dbReader.blockEntries[0].groupCount, 10);
  const struct {
    char16_t letter;
    u8 key;
  } keys[] = {{u'ㄅ', 1}, {u'ㄈ', 1}, {u'ㄌ', 2}, {u'ㄏ', 3}, {u'ㄓ', 5}, {u'ㄙ', 6}, {u'ㄝ', 7}, {u'ㄦ', 9}, {u'ㄩ', 10}};
  // 0x3105 is ㄅ, the first letter of the table, so ㄈ (0x3108) is entry 3 and ㄩ (0x3129) is entry
  // 36. Several letters share one key, as ㄅ and ㄈ do.
  for (const auto& k : keys) EXPECT_EQ(ctx->bopomofoKeyTable[k.letter - 0x3105], k.key) << int(k.letter);
  // The first syllable record: ㄅㄚ packed as 1, 22, 0 shifted by 6.
  const u32 data = ctx->bopomofoDataPos;
  ChnDbSeek(&ctx->dbReader, data, 1);
  const u32 rec = (ChnDbReadByte(&ctx->dbReader) << 16) | (ChnDbReadByte(&ctx->dbReader) << 8) | ChnDbReadByte(&ctx->dbReader);
  // Each letter's number is its code point minus 0x3104: ㄅ gives 1 and ㄚ (0x311A) gives 22. The
  // unused third letter stays 0, so the record is 0x1580 << 6 = 0x56000 and its low six bits are
  // clear.
  EXPECT_EQ(rec, ((1u << 12) | (22u << 6)) << 6);

  ChnHost pinyin;
  ASSERT_EQ(pinyin.Attach(WrittenDb("pinyin"), 225), StatusOk);
  EXPECT_EQ(pinyin.ctx()->pinyinTableWord, 11);  // a ai ba bu chang chong de le liao zhang zhong
  ASSERT_NE(pinyin.ctx()->phoneticSubDbPos, 0u);  // the key groups of a twelve-key pad
  EXPECT_EQ(pinyin.ctx()->dbReader.blockEntries[0].groupCount, 9);
  ChnHost combined;
  ASSERT_EQ(combined.Attach(WrittenDb("combined"), 225), StatusOk);
  EXPECT_EQ(combined.ctx()->bopomofoTableWord, 5);
  EXPECT_EQ(combined.ctx()->pinyinTableWord, 5);
}

TEST(ChnRoundTripTables, TheCodeTableListsEveryCangjieCode) {
  const chnwrite::ChnDbSource src = SourceOf("bopomofo");
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("bopomofo"), 224), StatusOk);
  ChineseContext* ctx = host.ctx();
  for (u32 mode : {ChnModeCangjie, ChnModeQuick}) {
    ASSERT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
    EXPECT_EQ(ctx->inputMode, mode);
  }
  u32 codes = 0;
  for (const auto& [ch, list] : src.cangjie) codes += static_cast<u32>(list.size());
  ASSERT_EQ(ctx->codeTable.recordCount, codes);
  // Keyed by the code alone, so the source must not give one code to two characters: the later
  // record would replace the earlier. A code that was never read compares as character 0 and
  // fails.
  std::map<std::string, char16_t> read;
  ChnDbReader* r = &ctx->dbReader;
  const u32 t = ctx->tablePos[ChnTableCodes] / 2;
  for (u32 k = 0; k < codes; ++k) {
    std::string letters;
    for (u32 j = 0; j < 5; ++j) {
      // Records are seven bytes long: five for letters, then a two-byte row. For k = 1 the letters
      // are at t + 69 to t + 73 and the row at t + 74.
      const u8 b = static_cast<u8>(ChnDbReadAt(r, 1, t + 62 + 7 * k + j, 1));
      // Codes shorter than five letters are filled up with zero bytes, which are skipped. Letters
      // are stored in upper case while the source writes them in lower case.
      if (b) letters.push_back(static_cast<char>(b - 'A' + 'a'));
    }
    u16 row = ChnDbReadAt(r, 2, t + 62 + 7 * k + 5, 1), index = 0;
    // The record names a row, not a character, so it goes through list B to an index first and
    // then to the character.
    ASSERT_EQ(ChnReadPhraseList(ctx, &index, row, 1, 1), 1);
    read[letters] = ChnCharOfIndex(ctx, index);
  }
  for (const auto& [ch, list] : src.cangjie)
    for (const std::string& c : list) EXPECT_EQ(read[c], ch) << c;
  // Entry 26 closes the table with the total record count. Entry 2 being 1 means that a single
  // record comes before the codes starting with c.
  EXPECT_EQ(ctx->codeTable.firstLetter[26], codes);
  EXPECT_EQ(ctx->codeTable.firstLetter[0], 0);  // nothing starts with a: b (愛) comes first
  EXPECT_EQ(ctx->codeTable.firstLetter[2], 1);
}

TEST(ChnWriter, RefusesWhatTheFormatCannotHold) {
  const struct {
    const char* what;
    std::function<void(chnwrite::ChnDbSource&)> change;
  } cases[] = {
      {"no input table", [](auto& s) { s.pinyin = s.stroke = false; }},
      {"out of reading order", [](auto& s) { std::swap(s.chars[0], s.chars[3]); }},
      {"not a syllable", [](auto& s) { s.chars[0].reading = "qqq"; }},
      {"nine readings", [](auto& s) {
         s.chars.clear();
         // The readings are listed in alphabetical order, so that the refusal comes from their
         // number and not from the reading order rule tested above.
         for (const char* r : {"a", "ai", "an", "ang", "ao", "ba", "bai", "ban", "bang"}) s.chars.push_back({u'中', r, 0, 0});
       }},
      {"five phrase banks", [](auto& s) { s.groupStarts = {1, 2, 3, 4}; }},
      {"short header", [](auto& s) { s.headerSize = 100; }},
      {"a code table needs byte 109", [](auto& s) { s.codes = true; s.headerSize = 106; }},
      {"strokes are 1-5", [](auto& s) { s.strokes[u'中'] = {"2516"}; }},
      {"direct range inside the index space", [](auto& s) { s.directFirst = u'中'; s.directLast = u'中'; }},
  };
  for (const auto& c : cases) {
    // Every case starts from a new copy of the pinyin source, which the other tests write and
    // attach successfully, so the one change is what causes the refusal.
    chnwrite::ChnDbSource src = SourceOf("pinyin");
    c.change(src);
    std::vector<u8> out;
    std::string error;
    EXPECT_FALSE(chnwrite::WriteChnDb(src, out, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  chnwrite::ChnDbSource src;
  std::string error;
  EXPECT_FALSE(chnwrite::ParseChnSource("char 1 中 zhong\n", src, error));
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // the line number.
  EXPECT_EQ(error.rfind("line 1:", 0), 0u) << error;
}

// Covers spellings where pinyin hides the sound: the i of zhi and si has no letter, u after j, q
// and x is ㄩ, y and w stand for a medial, and iu, ui and un are contracted. Text that is no
// syllable, such as "i" or "xx", gives an empty string.
TEST(ChnWriter, PinyinToBopomofoSpellings) {
  const struct {
    const char* pinyin;
    const char16_t* bopomofo;
  } cases[] = {
      {"zhong", u"ㄓㄨㄥ"}, {"zhi", u"ㄓ"},    {"si", u"ㄙ"},     {"shi", u"ㄕ"},    {"ju", u"ㄐㄩ"},
      {"xue", u"ㄒㄩㄝ"},  {"lv", u"ㄌㄩ"},   {"lve", u"ㄌㄩㄝ"}, {"yi", u"ㄧ"},     {"ying", u"ㄧㄥ"},
      {"you", u"ㄧㄡ"},    {"yuan", u"ㄩㄢ"}, {"wu", u"ㄨ"},     {"wei", u"ㄨㄟ"},  {"liu", u"ㄌㄧㄡ"},
      {"gui", u"ㄍㄨㄟ"},  {"dun", u"ㄉㄨㄣ"}, {"jiong", u"ㄐㄩㄥ"}, {"er", u"ㄦ"}, {"a", u"ㄚ"},
      {"zhuang", u"ㄓㄨㄤ"}, {"ci", u"ㄘ"},  {"qu", u"ㄑㄩ"},    {"i", u""},       {"xx", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(chnwrite::PinyinToBopomofo(c.pinyin), std::u16string(c.bopomofo)) << c.pinyin;
}

}  // namespace
}  // namespace qwo::test
