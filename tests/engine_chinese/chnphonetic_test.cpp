// Syllables and the match path, phrase lookup along it, key classes and UTF-8, over
// the small databases written from tests/data/chinese.
#include <gtest/gtest.h>

#include <cstring>

#include "chinese/chnphonetic.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

SpellingEntry Spell(const std::string& codes) {
  SpellingEntry e{};
  for (char c : codes) e.codes[e.length++] = static_cast<u8>(c);
  e.type = SpellTypePinyin;
  return e;
}

std::vector<u16> Path(const ChineseContext* ctx) {
  return std::vector<u16>(ctx->matchRanges, ctx->matchRanges + (ctx->matchCount ? ctx->matchEnds[ctx->matchCount - 1] : 0));
}

std::vector<std::vector<u16>> Candidates(const CandidateList* list) {
  std::vector<std::vector<u16>> v;
  for (u16 n = 1; n <= list->count; ++n) {
    ChnPhrase p{};
    CandListGet(list, &p, n);
    v.emplace_back(p.chars, p.chars + p.count);
  }
  return v;
}

struct Phonetic {
  ChnHost host;
  ChineseContext* ctx;
  explicit Phonetic(const std::string& name, u16 id = 225, u32 mode = ChnModePinyin,
                    std::vector<u8> bytes = {}) {
    ctx = host.ctx();
    EXPECT_EQ(host.Attach(bytes.empty() ? WrittenDb(name) : bytes, id), StatusOk);
    EXPECT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
  }
  u8 Lookup(const std::string& s, u16 mask = 0) {
    ctx->dbOptionMask = mask;
    const SpellingEntry e = Spell(s);
    u8 tones[ChnMaxSegments];
    return ChnPhraseLookup(ctx, &e, tones, e.length);
  }
  std::vector<std::vector<u16>> Search(u8 allowLonger, const std::vector<u16>& prefix = {}) {
    CandidateList* list = &ctx->candidateList;
    CandListReset(list);
    CandListSetStale(list);
    PhraseSearch(ctx, CandCodesCharIndexes, allowLonger, nullptr, 0, nullptr, nullptr,
                 prefix.empty() ? nullptr : prefix.data(), static_cast<u8>(prefix.size()), 0, nullptr, list);
    return Candidates(list);
  }
  u8 Exists(const std::vector<u16>& prefix = {}, u8 exact = 0) {
    u8 found = 7;
    PhraseSearch(ctx, CandCodesCharIndexes, 0, &found, 0, nullptr, nullptr, prefix.empty() ? nullptr : prefix.data(),
                 static_cast<u8>(prefix.size()), exact, nullptr, &ctx->candidateList);
    return found;
  }
};

// Indexes of pinyin.chnsrc: 啊 0, 阿 1 a; 爱 2 ai; 八 3; 不 4; 长 5 chang; 重 6 chong;
// 的 7; 了 8 le, 9 liao; 长 10 zhang; 中 11, 重 12 zhong.
TEST(ChnSyllables, PackingAndUnpacking) {
  u32 code = 0;
  const u8 zhuang[] = {'Z', 'h', 'u', 'a', 'n', 'g'};
  const u32 mask = PinyinPackSyllable(zhuang, 6, &code, 0);
  EXPECT_EQ(code, (26u << 19) | (1u << 17) | (21u << 12) | (1u << 7) | (14u << 2) | 2u);
  EXPECT_EQ(mask, 0xFFFFFEu);
  const u8 jiangx[] = {'J', 'i', 'a', 'n', 'g', 'x'};
  PinyinPackSyllable(jiangx, 6, &code, 0);
  EXPECT_EQ(code, ChnNoSyllableCode);
  const u8 upperInside[] = {'Z', 'H'};
  PinyinPackSyllable(upperInside, 2, &code, 0);
  EXPECT_EQ(code, ChnNoSyllableCode);
  const u8 z[] = {'z'};
  EXPECT_EQ(PinyinPackSyllable(z, 1, &code, 1), 0xF80000u << 8);  // one letter: the first field only
  // The writer packs the same way.
  for (const char* s : {"a", "zhuang", "chong", "liao", "er", "xiong", "shi"}) {
    std::vector<u8> l(s, s + std::strlen(s));
    PinyinPackSyllable(l.data(), static_cast<u8>(l.size()), &code, 0);
    EXPECT_EQ(code, chnwrite::PackPinyin(s)) << s;
    u8 back[8];
    u8 n = 0;
    PinyinUnpackSyllable(nullptr, code, back, &n);
    l[0] = static_cast<u8>(l[0] - 32);
    EXPECT_EQ(std::vector<u8>(back, back + n), l) << s;
  }
}

TEST(ChnSyllables, MatchPathOfOneSyllable) {
  Phonetic p("pinyin");
  const struct {
    const char* spelling;
    u16 mask;
    std::vector<u16> path;
  } cases[] = {
      {"Zhong", 0, {11, 13, 13}},
      {"Zh", 0, {10, 10, 13}},              // no syllable zh: all zh syllables are secondary
      {"Zhong\x1B", 0, {11, 13, 13}},       // a tone: not final, the exact range alone
      {"Z", 0, {10, 10, 13}},
      {"Zong", FuzzyZh, {11, 13, 13}},      // Zhong through the z/zh rule; Zong has no characters
      {"Zong", 0, {}},
      {"Nia", FuzzyNL, {9, 9, 10}},         // Lia begins liao
      {"Chan", FuzzyAng, {5, 6, 6}},        // chan or chang, all primary
      {"Chang", FuzzyAng, {5, 6, 6}},       // searched as the prefix chan
      {"Chang", 0, {5, 6, 6}},
      {"Le", FuzzyNL | FuzzyRL, {8, 9, 9}}, // Ne and Re have no characters
      {"Qiu", 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.Lookup(c.spelling, c.mask), 1) << c.spelling;
    EXPECT_EQ(Path(p.ctx), c.path) << c.spelling;
  }
}

TEST(ChnSyllables, FuzzyVariantsOfOneSyllableAreSortedByStart) {
  Phonetic p("pinyin");
  // Chong through the c/ch rule is 重 6; Zhong through z/zh is 11-12: the lookup of
  // "Cong" with both rules and "Zhong" differ only in the variants found.
  EXPECT_EQ(p.Lookup("Cong", FuzzyCh), 1);
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{6, 7, 7}));
  // Lang with n/l, r/l and an/ang: Lang itself has no characters, the variants none either.
  EXPECT_EQ(p.Lookup("Lang", FuzzyNL | FuzzyAng), 1);
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{}));
  // Two variants found: "Zhan" with an/ang (prefix zhan: zhang) and z/zh (Zan: none).
  EXPECT_EQ(p.Lookup("Zhan", FuzzyAng | FuzzyZh), 1);
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{10, 11, 11}));
}

TEST(ChnSyllables, SeveralSyllablesAndTheirLimits) {
  Phonetic p("pinyin");
  EXPECT_EQ(p.Lookup("ZhongLe"), 2);
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{11, 13, 8, 9, 9}));
  EXPECT_EQ(p.ctx->matchEnds[0], 2);
  EXPECT_EQ(p.ctx->matchEnds[1], 5);
  // An unfinished syllable before another one stays exact: pairs hold primary ranges only.
  EXPECT_EQ(p.Lookup("ZhLe"), 2);
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{10, 10, 8, 9, 9}));
  u8 masks[ChnMaxSegments];
  const SpellingEntry toned = Spell("Zhong\x1BLe\x1E");
  EXPECT_EQ(SpellingToneMasks(toned.codes, toned.length, masks), 2);
  EXPECT_EQ(masks[0], 1);
  EXPECT_EQ(masks[1], 8);
  // 42 syllables: the match path holds 32; tone masks and matchCount stop there too.
  std::string many;
  for (int i = 0; i < 42; ++i) many += "A";
  u8 wide[64];
  std::memset(wide, 0xEE, sizeof wide);
  const SpellingEntry e = Spell(many);
  EXPECT_EQ(SpellingToneMasks(e.codes, e.length, wide), 32);
  EXPECT_EQ(wide[32], 0xEE);
  EXPECT_EQ(p.Lookup(many), 32);
  EXPECT_EQ(p.ctx->matchCount, 32);
  EXPECT_EQ(p.ctx->matchEnds[31], 31 * 2 + 3);
  std::string exactly32 = many.substr(0, 32);
  EXPECT_EQ(p.Lookup(exactly32), 32);
}

TEST(ChnSyllables, CharacterSpellings) {
  auto letters = [](Phonetic& p, u16 index, u8 bopomofo) {
    u8 l[8];
    u8 n = 0;
    CharSpelling(p.ctx, index, l, &n, bopomofo);
    return std::vector<u8>(l, l + n);
  };
  auto v = [](const char* s) { return std::vector<u8>(s, s + std::strlen(s)); };
  Phonetic pinyin("pinyin");
  EXPECT_EQ(letters(pinyin, 10, 0), v("Zhang"));  // first index of a syllable
  EXPECT_EQ(letters(pinyin, 9, 0), v("Liao"));    // the index before it: the previous syllable
  EXPECT_EQ(letters(pinyin, 12, 0), v("Zhong"));
  EXPECT_EQ(letters(pinyin, 0, 0), v("A"));
  Phonetic bopo("bopomofo", 224, ChnModeBopomofo);
  EXPECT_EQ(letters(bopo, 6, 1), (std::vector<u8>{0xCE, 0xA3, 0xA0}));  // 中 ㄓㄨㄥ
  Phonetic combined("combined");
  EXPECT_EQ(letters(combined, 3, 0), v("Zhong"));
  EXPECT_EQ(letters(combined, 3, 1), (std::vector<u8>{0xCE, 0xA3, 0xA0}));
  SpellingEntry e{};
  const u16 phrase[] = {3, 2};
  PhraseSpelling(combined.ctx, phrase, 2, &e);
  EXPECT_EQ(std::vector<u8>(e.codes, e.codes + e.length), v("ZhongDe"));
  EXPECT_EQ(e.type, SpellTypePinyin);
}

TEST(ChnSyllables, CharacterIndexUnderASyllable) {
  const std::vector<u8> zhong{0xCE, 0xA3, 0xA0}, chong{0xCF, 0xA3, 0xA0}, chang{0xCF, 0x9F};  // ㄓㄨㄥ ㄔㄨㄥ ㄔㄤ
  auto v = [](const char* s) { return std::vector<u8>(s, s + std::strlen(s)); };
  const struct {
    const char* db;
    u16 id;
    u32 mode;
    char16_t ch;
    std::vector<u8> letters;
    u16 index;
  } cases[] = {
      {"pinyin", 225, ChnModePinyin, u'了', v("Le"), 8},
      {"pinyin", 225, ChnModePinyin, u'了', v("Liao"), 9},
      {"pinyin", 225, ChnModePinyin, u'了', {'L', 'i', 'a', 'o', 29}, 9},  // a trailing tone is no letter
      {"pinyin", 225, ChnModePinyin, u'了', {'L', 'e', 26}, 8},
      {"pinyin", 225, ChnModePinyin, u'重', v("Chong"), 6},
      {"pinyin", 225, ChnModePinyin, u'重', v("Zhong"), 12},
      {"pinyin", 225, ChnModePinyin, u'中', v("Zhong"), 11},
      {"pinyin", 225, ChnModePinyin, u'了', v("Zhong"), ChnNoChar},  // not read so
      {"pinyin", 225, ChnModePinyin, u'长', v("Zh"), ChnNoChar},     // an unfinished syllable
      {"pinyin", 225, ChnModePinyin, u'长', v("Zhangx"), ChnNoChar},
      {"pinyin", 225, ChnModePinyin, u'长', {}, ChnNoChar},
      {"bopomofo", 224, ChnModeBopomofo, u'重', chong, 9},
      {"bopomofo", 224, ChnModeBopomofo, u'重', zhong, 7},
      {"bopomofo", 224, ChnModeBopomofo, u'長', chang, 8},
      {"bopomofo", 224, ChnModeBopomofo, u'中', chang, ChnNoChar},
      {"combined", 225, ChnModePinyin, u'中', v("Zhong"), 3},  // through the Bopomofo items
      {"combined", 225, ChnModePinyin, u'不', v("Bu"), 1},
      {"combined", 225, ChnModePinyin, u'不', v("Ba"), ChnNoChar},
      {"combined", 225, ChnModePinyin, u'不', v("B"), ChnNoChar},
      {"combined", 225, ChnModeBopomofo, u'中', zhong, 3},
  };
  for (const auto& c : cases) {
    Phonetic p(c.db, c.id, c.mode);
    EXPECT_EQ(CharIndexBySpelling(p.ctx, c.ch, c.letters.data(), static_cast<u8>(c.letters.size())), c.index)
        << c.db << " " << std::string(c.letters.begin(), c.letters.end());
  }
}

TEST(ChnSyllables, CombinedDatabaseGoesThroughBopomofoItems) {
  Phonetic p("combined");  // 八 0 ba, 不 1 bu, 的 2 de, 中 3 zhong, 啊 4 a
  EXPECT_EQ(p.Lookup("Zhong"), 1);
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{3, 4, 4}));
  EXPECT_EQ(p.Lookup("B"), 1);  // an unfinished syllable: ba and bu as alternatives
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{0, 0, 2}));
  EXPECT_EQ(p.Lookup("BuDe"), 2);
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{1, 2, 2, 3, 3}));
  u16 exact[ChnMaxItems + 2], alt[ChnMaxItems + 2];
  u8 el[ChnMaxItems + 2], al[ChnMaxItems + 2];
  const u8 b[] = {'B'};
  EXPECT_EQ(PinyinToBopoItems(p.ctx, b, 1, 0, exact, el, alt, al), 1);  // no syllable b
  EXPECT_EQ(PinyinToBopoItems(p.ctx, b, 1, 1, exact, el, alt, al), 0);
  EXPECT_EQ(exact[0], ChnItemEnd);
  EXPECT_EQ(alt[0], 0);  // items 0 and 1 merge into one run
  EXPECT_EQ(al[0], 2);
  EXPECT_EQ(alt[1], ChnItemEnd);
  const u8 zhong[] = {'Z', 'h', 'o', 'n', 'g'};
  EXPECT_EQ(PinyinSyllableExists(p.ctx, zhong, 5, 0), 0);
  EXPECT_EQ(PinyinSyllableExists(p.ctx, zhong, 2, 0), 1);  // zh is no syllable
  EXPECT_EQ(PinyinSyllableExists(p.ctx, zhong, 2, 1), 0);  // but begins one
}

TEST(ChnSyllables, RunsAreSortedMergedAndDeduplicated) {
  u16 items[] = {9, 3, 4, 4, 5, 20, 8, ChnItemEnd};
  u8 lengths[8];
  ItemRunsCompress(items, lengths);
  EXPECT_EQ(std::vector<u16>(items, items + 4), (std::vector<u16>{3, 8, 20, ChnItemEnd}));
  EXPECT_EQ(std::vector<u8>(lengths, lengths + 4), (std::vector<u8>{3, 2, 1, ChnLengthEnd}));
}

TEST(ChnSyllables, InitialsOfKeys) {
  Phonetic p("bopomofo", 224, ChnModeBopomofo);
  // 八 0, 不 1 (ㄅ); 的 2, 了 3 and 4 (ㄉ ㄌ); 長 5 and 8, 中 6, 重 7 and 9 (ㄓ ㄔ).
  p.ctx->inputCodes[0] = 5;  // ㄓㄔㄕㄖ
  p.ctx->inputCodes[1] = 2;  // ㄉㄊㄋㄌ
  p.ctx->inputCodeCount = 2;
  InitialsMatchPath(p.ctx);
  EXPECT_EQ(p.ctx->matchCount, 2);
  EXPECT_EQ(Path(p.ctx), (std::vector<u16>{5, 10, 2, 5, 5}));  // ㄓ and ㄔ ranges merged; ㄉ and ㄌ too
}

// --- Phrase lookup ------------------------------------------------------------------------------

TEST(ChnPhrases, TwoSyllablePhrases) {
  Phonetic p("pinyin");
  p.Lookup("ZhongLe");
  EXPECT_EQ(p.Search(0), (std::vector<std::vector<u16>>{{11, 8}}));
  EXPECT_EQ(p.Exists(), 1);
  p.Lookup("LeZhong");
  EXPECT_EQ(p.Search(0), (std::vector<std::vector<u16>>{{8, 11}}));
  p.Lookup("LeLe");
  EXPECT_EQ(p.Search(1), (std::vector<std::vector<u16>>{}));
  EXPECT_EQ(p.Exists(), 0);
  // 不了 is bu liao: an unfinished second syllable L reaches le and liao, and only
  // with completions allowed a secondary match counts.
  p.Lookup("BuL");
  EXPECT_EQ(p.Search(0), (std::vector<std::vector<u16>>{}));
  EXPECT_EQ(p.Search(1), (std::vector<std::vector<u16>>{{4, 9}}));
  // Four syllables.
  p.Lookup("DeLeBuZhong");
  EXPECT_EQ(p.Search(0), (std::vector<std::vector<u16>>{{7, 8, 4, 11}}));
}

TEST(ChnPhrases, APairHidesTheLongerPhrasesOfItsGroup) {
  Phonetic p("pinyin");
  p.Lookup("ZhongZhong");
  // 中重 (11 12) and 中重了 (11 12 8) share a group: the pair is offered, the rest not.
  EXPECT_EQ(p.Search(1), (std::vector<std::vector<u16>>{{11, 12}}));
  p.Lookup("ZhongZhongLe");
  EXPECT_EQ(p.Search(0), (std::vector<std::vector<u16>>{{11, 12, 8}}));
}

TEST(ChnPhrases, PrefixExactAndSingleCharacters) {
  Phonetic p("pinyin");
  p.Lookup("Le");
  EXPECT_EQ(p.Search(0, {11}), (std::vector<std::vector<u16>>{{8}}));  // after 中: the continuation 了
  EXPECT_EQ(p.Exists({11}), 1);
  EXPECT_EQ(p.Exists({8}), 0);
  p.ctx->matchCount = 0;
  EXPECT_EQ(p.Exists({11, 8}, 1), 1);
  EXPECT_EQ(p.Exists({11, 7}, 1), 0);
  EXPECT_EQ(p.Exists({11, 12, 8}, 1), 1);
  EXPECT_EQ(p.Exists({11, 12, 7}, 1), 0);
  EXPECT_EQ(p.Exists({7, 8, 4, 11}, 1), 1);
  // One syllable without a prefix: the characters themselves, primary ones first.
  p.Lookup("Zh");
  EXPECT_EQ(p.Search(1), (std::vector<std::vector<u16>>{{11}, {12}, {10}}));  // by frequency byte
  p.Lookup("Zhong");
  u8 tones = 0;
  PhraseSearch(p.ctx, CandCodesCharIndexes, 0, nullptr, 1, &tones, nullptr, nullptr, 0, 0, nullptr,
               &p.ctx->candidateList);
  EXPECT_EQ(tones, 1 | 8);  // zhong1 and zhong4
}

TEST(ChnPhrases, DamagedListsEndTheWalk) {
  chnwrite::ChnDbLayout layout;
  const std::vector<u8> good = WrittenDb("pinyin", &layout);
  // 中's list: the short group of 了 (3 bytes), then the long group of 重.
  const u32 list = layout.tables.at("phrases") + 3 + 3 + 8 + 3;
  ASSERT_EQ(good[list], 8);
  ASSERT_EQ(good[list + 3], 12);
  ASSERT_EQ(good[list + 4], 0x80);
  for (u8 size : {0, 1, 2, 100, 127}) {
    std::vector<u8> bad = good;
    bad[list + 5] = static_cast<u8>(0x80 | size);
    Phonetic p("", 225, ChnModePinyin, bad);
    p.Lookup("ZhongZ");
    EXPECT_EQ(p.Search(1), (std::vector<std::vector<u16>>{})) << int(size);
    p.Lookup("ZhongL");
    EXPECT_EQ(p.Search(1), (std::vector<std::vector<u16>>{{11, 8}})) << int(size);  // before the damage
    EXPECT_FALSE(p.host.overBudget);
  }
}

TEST(ChnPhrases, ContinuationsLongerThanAPhraseRecordAreDropped) {
  chnwrite::ChnDbSource src = SourceOf("pinyin");
  for (std::size_t n : {33, 34}) {
    chnwrite::ChnPhraseSource ph;
    ph.weight = static_cast<u8>(n);
    ph.indexes.push_back(11);
    ph.indexes.push_back(8);
    while (ph.indexes.size() < n) ph.indexes.push_back(3);
    src.phrases.push_back(ph);
  }
  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(src, bytes, error)) << error;
  Phonetic p("", 225, ChnModePinyin, bytes);
  p.Lookup("L");
  // After 中 with completions: 了 (the pair hides its group's longer phrases)...
  EXPECT_EQ(p.Search(1, {11}), (std::vector<std::vector<u16>>{{8}}));
  // ... and with the pair's weight alone the 32- and 33-character continuations are read;
  // only the one that fits a phrase record comes out.
  p.Lookup("LeBa");
  const auto found = p.Search(1, {11});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size(), 32u);
}

TEST(ChnPhrases, ListsAcrossBanks) {
  // 八 (3) and 不 (4) get lists of 40-character phrases: 不's list starts in the first
  // bank of 64 KiB and ends in the second, where the lists after it start.
  chnwrite::ChnDbSource src = SourceOf("pinyin");
  auto longPhrase = [](u16 first, u32 n) {
    chnwrite::ChnPhraseSource ph;
    ph.weight = 1;
    ph.indexes = {first, 7};
    for (u32 k = 0; k < 38; ++k) ph.indexes.push_back(static_cast<u16>((n >> (k % 12)) & 1 ? 8 : 3));
    return ph;
  };
  for (u32 n = 0; n < 600; ++n) src.phrases.push_back(longPhrase(3, n));
  for (u32 n = 0; n < 300; ++n) src.phrases.push_back(longPhrase(4, n));
  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(src, bytes, error)) << error;
  Phonetic p("", 225, ChnModePinyin, bytes);
  ASSERT_EQ(p.ctx->groupCount, 2);
  EXPECT_EQ(p.ctx->groupStarts[0], 4);
  u32 start = 0, end = 0;
  PhraseListRange(p.ctx, &start, &end, 4);
  EXPECT_EQ(end - start, 2u * (3 + 300 * (3 + 2 * 38 + 1)));  // 不了, then the long groups
  p.ctx->matchCount = 0;
  const chnwrite::ChnPhraseSource last = longPhrase(4, 299);
  EXPECT_EQ(p.Exists(last.indexes, 1), 1);  // the end of 不's list, in the second bank
  EXPECT_EQ(p.Exists(longPhrase(3, 599).indexes, 1), 1);
  EXPECT_EQ(p.Exists({5, 7}, 1), 1);  // 长的, the first list of the second bank
  EXPECT_EQ(p.Exists({11, 8}, 1), 1);
  EXPECT_EQ(p.Exists({5, 8}, 1), 0);
  // A list may pass one bank end, not two.
  for (u32 n = 0; n < 2000; ++n) src.phrases.push_back(longPhrase(2, n));
  EXPECT_FALSE(chnwrite::WriteChnDb(src, bytes, error));
}

// --- Key classes and UTF-8 ---------------------------------------------------------------------

TEST(ChnKeys, KeyOfCharacters) {
  Phonetic p("pinyin");
  const struct {
    u16 c;
    u8 key;
    u8 cls;
  } cases[] = {
      {'a', 1, KeyClassLetter},  {'C', 1, KeyClassLetter},  {'s', 6, KeyClassLetter},
      {'z', 8, KeyClassLetter},  {'0', 9, KeyClassDigit},   {'1', 0, KeyClassDigit},
      {'!', 0, KeyClassPunctuation}, {' ', 0, KeyClassOther}, {0xE9, 2, KeyClassLetter},
      {0xDF, 6, KeyClassLetter}, {0xFF, 8, KeyClassLetter}, {0x4E2D, 0, KeyClassUnknown},
      {0x12, 2, KeyClassLetter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChnKeyOfChar(&p.ctx->dbReader, c.c), c.key) << std::hex << c.c;
    u8 key = 0, cls = 0;
    ChnKeyClass(&p.ctx->dbReader, c.c, &key, &cls);
    EXPECT_EQ(cls, c.cls) << std::hex << c.c;
  }
  u8 key = 0, cls = 0;
  EXPECT_EQ(ChnKeyClass(&p.ctx->dbReader, 'C', &key, &cls), 1);
  EXPECT_EQ(key, 0x41);  // upper case
  EXPECT_EQ(ChnKeyClass(&p.ctx->dbReader, ' ', &key, &cls), 0);
}

TEST(ChnKeys, Utf8OfOneUnit) {
  u8 out[4];
  EXPECT_EQ(ChnUtf8Encode(nullptr, 0x4E2D, out), 3);
  EXPECT_EQ(std::vector<u8>(out, out + 3), (std::vector<u8>{0xE4, 0xB8, 0xAD}));
  EXPECT_EQ(ChnUtf8EncodeUnit(0xD800, out), 3);  // a lone surrogate: three bytes of its own
  EXPECT_EQ(ChnUtf8EncodeUnit(0x7F, out), 1);
  EXPECT_EQ(ChnUtf8EncodeUnit(0x7FF, out), 2);
  const struct {
    std::vector<u8> in;  // padded to 4 readable bytes
    EngineStatus status;
    u8 length;
    u16 value;
  } cases[] = {
      {{0xF0, 0x9F, 0x98, 0x80}, StatusNotLoaded, 0, 0x1234},
      {{0xC3, 0xA9, 0, 0}, StatusOk, 2, 0xE9},
      {{0xE4, 0xB8, 0xAD, 0}, StatusOk, 3, 0x4E2D},
      {{0x41, 0, 0, 0}, StatusOk, 1, 0x41},
      {{0x9A, 0, 0, 0}, StatusOk, 1, 0x9A},  // a stray continuation byte stands for itself
      {{0xFF, 0xFF, 0xFF, 0xFF}, StatusNotLoaded, 0, 0x1234},
      {{0xC0, 0x00, 0, 0}, StatusNotLoaded, 0, 0x1234},  // no continuation: the value wraps past 0xFFFF
  };
  for (const auto& c : cases) {
    u16 v = 0x1234;
    u8 n = 9;
    EXPECT_EQ(ChnUtf8Decode(nullptr, c.in.data(), &v, &n), c.status);
    EXPECT_EQ(n, c.length);
    EXPECT_EQ(v, c.value);
  }
  // Every unit survives the round trip.
  for (u32 u = 0; u <= 0xFFFF; ++u) {
    u8 b[4] = {0, 0, 0, 0};
    const u8 n = ChnUtf8EncodeUnit(static_cast<u16>(u), b);
    u16 back = 0;
    ASSERT_EQ(ChnUtf8DecodeUnit(b, &back), n);
    ASSERT_EQ(back, u);
  }
}

}  // namespace
}  // namespace qwo::test
