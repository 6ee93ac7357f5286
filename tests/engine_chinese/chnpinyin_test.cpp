// Spellings of ambiguous phone-pad keys: the key index against a plain enumeration
// of the syllables, and the generation with its fuzzy rules, marks and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "chinese/chnpinyin.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

using Spelling = std::vector<u8>;

// Every spelling of the keys a plain enumeration finds: one letter of each key,
// cut into syllables (plain letters), the last one possibly unfinished.
std::set<Spelling> Enumerate(const std::set<Spelling>& complete, const std::vector<std::vector<u16>>& groups,
                             const std::vector<u8>& keys, bool bopomofo) {
  std::set<Spelling> prefixes;
  for (const Spelling& s : complete)
    for (std::size_t n = 1; n <= s.size(); ++n) prefixes.insert(Spelling(s.begin(), s.begin() + n));
  // (spelling so far, the plain letters of its last syllable)
  std::vector<std::pair<Spelling, Spelling>> live{{{}, {}}};
  for (u8 key : keys) {
    std::vector<std::pair<Spelling, Spelling>> next;
    if (key == 0 || key > groups.size()) return {};
    for (const auto& [s, last] : live) {
      for (u16 code : groups[key - 1]) {
        const u8 plain = static_cast<u8>(bopomofo ? code - 0x40 : code + 32);
        Spelling grown = last;
        grown.push_back(plain);
        if (!last.empty() && prefixes.count(grown)) {
          Spelling t = s;
          t.push_back(plain);
          next.push_back({t, grown});
        }
        if ((last.empty() || complete.count(last)) && prefixes.count(Spelling{plain})) {
          Spelling t = s;
          t.push_back(static_cast<u8>(code));
          next.push_back({t, Spelling{plain}});
        }
      }
    }
    live = next;
  }
  std::set<Spelling> out;
  for (const auto& [s, last] : live) out.insert(s);
  return out;
}

std::set<Spelling> SyllablesOf(const chnwrite::ChnDbSource& src, bool bopomofo) {
  std::set<Spelling> complete;
  for (const auto& c : src.chars) {
    Spelling plain;
    if (bopomofo) {
      for (char16_t l : chnwrite::PinyinToBopomofo(c.reading)) plain.push_back(static_cast<u8>(0x80 + (l - 0x3105)));
    } else {
      plain.assign(c.reading.begin(), c.reading.end());
    }
    complete.insert(plain);
  }
  return complete;
}

std::set<Spelling> Enumerate(const chnwrite::ChnDbSource& src, const std::vector<u8>& keys, bool bopomofo) {
  return Enumerate(SyllablesOf(src, bopomofo), src.sub.groupCodes, keys, bopomofo);
}

struct Pad {
  ChnHost host;
  ChineseContext* ctx;
  chnwrite::ChnDbSource src;
  Pad(const std::string& name, u16 id, u32 mode) : src(SourceOf(name)) {
    ctx = host.ctx();
    EXPECT_EQ(host.Attach(WrittenDb(name), id), StatusOk);
    EXPECT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
  }
  std::set<Spelling> Walk(const std::vector<u8>& keys, u8* failedAt = nullptr) {
    std::set<Spelling> got;
    u32 runs[ChnMaxKeys + 2];
    u8 count = 0, mark = 0;
    for (u8 j = 1;; ++j) {
      SpellingEntry e{};
      const u8 r = KeyIndexWalk(ctx, keys.data(), static_cast<u8>(keys.size()), j, &e, runs, static_cast<u8>(j == 1 ? 0 : keys.size()),
                                &count, &mark);
      if (failedAt != nullptr) *failedAt = r;
      if (r != 0) break;
      got.insert(Spelling(e.codes, e.codes + e.length));
      if (j >= count) break;
    }
    return got;
  }
  // Typed letters (a digit after a letter is its tone mark, ' a delimiter) as key codes.
  void Type(const std::string& typed) {
    ctx->inputCodeCount = 0;
    for (char c : typed) {
      if (c >= '1' && c <= '5') {
        ctx->inputCodes[ctx->inputCodeCount - 1] |= static_cast<u8>((c - '0') << 5);
      } else if (c == '\'') {
        ctx->inputCodes[ctx->inputCodeCount - 1] |= 7 << 5;
      } else {
        ctx->inputCodes[ctx->inputCodeCount++] = static_cast<u8>(ChnKeyOfChar(&ctx->dbReader, static_cast<u8>(c)) + 1);
      }
    }
  }
  std::vector<std::string> Generate(const std::string& typed, u16 mask = 0) {
    Type(typed);
    ctx->dbOptionMask = mask;
    SpellListInit(&ctx->spellingList);
    ctx->spellingList.candidates = &ctx->candidateList;
    PinyinGenerateSpellings(ctx, 0);
    std::vector<std::string> out;
    SpellingEntry e{};
    for (u8 n = 0; SpellListCopyEntry(&ctx->spellingList, &e, n) == StatusOk; ++n) {
      std::string s;
      for (u8 i = 0; i < e.length; ++i) s += e.codes[i] >= 27 && e.codes[i] <= 31 ? static_cast<char>('0' + e.codes[i] - 26) : e.codes[i] == 26 ? '\'' : static_cast<char>(e.codes[i]);
      out.push_back(s);
    }
    return out;
  }
};

TEST(ChnKeyIndex, WalkEqualsAPlainEnumeration) {
  for (const auto& [name, id, mode] : {std::tuple{"pinyin", 225, ChnModePinyin}, std::tuple{"bopomofo", 224, ChnModeBopomofo}}) {
    Pad pad(name, static_cast<u16>(id), mode);
    const bool bopo = mode == ChnModeBopomofo;
    const u8 keys = static_cast<u8>(pad.src.sub.groupCodes.size());
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
      std::vector<u8> seq(1 + random() % 6);
      for (u8& k : seq) k = static_cast<u8>(1 + random() % keys);
      const std::set<Spelling> want = Enumerate(pad.src, seq, bopo);
      u8 r = 0;
      const std::set<Spelling> got = pad.Walk(seq, &r);
      ASSERT_EQ(got, want) << name << " round " << round;
      if (want.empty()) {
        ASSERT_NE(r, 0);
        // The failing key: the first whose prefix has no spelling.
        u8 first = 1;
        while (!Enumerate(pad.src, std::vector<u8>(seq.begin(), seq.begin() + first), bopo).empty()) ++first;
        ASSERT_EQ(r, first) << name << " round " << round;
      }
    }
  }
}

TEST(ChnKeyIndex, ResumedWalksGiveWhatAFreshWalkGives) {
  Pad pad("pinyin", 225, ChnModePinyin);
  const std::vector<u8> keys = {9, 4, 6, 6, 4, 5, 3};  // zhong le
  u32 runs[ChnMaxKeys + 2];
  u8 count = 0, mark = 0;
  SpellingEntry e{};
  ASSERT_EQ(KeyIndexWalk(pad.ctx, keys.data(), 7, 1, &e, runs, 0, &count, &mark), 0);
  const Spelling fresh(e.codes, e.codes + e.length);
  EXPECT_EQ(fresh, (Spelling{'Z', 'h', 'o', 'n', 'g', 'L', 'e'}));
  EXPECT_EQ(mark, 1);  // le is a whole syllable
  for (u8 resume = 1; resume <= 7; ++resume) {
    SpellingEntry again{};
    ASSERT_EQ(KeyIndexWalk(pad.ctx, keys.data(), 7, 1, &again, runs, resume, &count, &mark), 0) << int(resume);
    EXPECT_EQ(Spelling(again.codes, again.codes + again.length), fresh) << int(resume);
  }
  EXPECT_EQ(KeyIndexWalk(pad.ctx, keys.data(), 7, count + 1, &e, runs, 7, &count, &mark), 8);
  const std::vector<u8> dead = {9, 4, 6, 6, 4, 1};  // key 1 has no letters
  EXPECT_EQ(KeyIndexWalk(pad.ctx, dead.data(), 6, 1, &e, runs, 0, &count, &mark), 6);
  const std::vector<u8> noKey = {9, 0, 15};
  EXPECT_EQ(KeyIndexWalk(pad.ctx, noKey.data(), 3, 1, &e, runs, 0, &count, &mark), 2);
}

// The walks remember the key index's runs they decoded: what a context remembers
// of one database must not answer for the next one attached, and runs read through
// small windows (reads across window ends) decode as in one window.
TEST(ChnKeyIndex, RememberedRunsFollowTheDatabase) {
  Pad pad("pinyin", 225, ChnModePinyin);
  chnwrite::ChnDbSource other = pad.src;
  for (chnwrite::ChnChar& c : other.chars)
    if (c.reading == "zhang") c.reading = "xiang";  // the same keys, other letters
  std::vector<u8> otherDb;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(other, otherDb, error)) << error;
  const u8 keys = static_cast<u8>(pad.src.sub.groupCodes.size());
  std::mt19937 random(5);
  std::vector<std::vector<u8>> seqs = {{9, 4, 2, 6, 4}, {9, 4, 2, 6}, {9, 4, 6, 6, 4, 5, 3}};
  for (int i = 0; i < 300; ++i) {
    std::vector<u8> seq(1 + random() % 6);
    for (u8& k : seq) k = static_cast<u8>(1 + random() % keys);
    seqs.push_back(seq);
  }
  const std::vector<u8> firstDb = pad.host.file;
  const struct {
    const chnwrite::ChnDbSource& src;
    const std::vector<u8>* attach;  // nullptr: the one attached stays
    u32 window;
  } steps[] = {{pad.src, nullptr, 0xFFFFFFFF}, {other, &otherDb, 0xFFFFFFFF}, {other, nullptr, 3}, {pad.src, &firstDb, 2}};
  for (const auto& step : steps) {
    if (step.attach != nullptr) {
      pad.host.file = *step.attach;
      ASSERT_EQ(ChnAttachDb(pad.ctx, 225, &ChnHost::Read), StatusOk);
      ASSERT_EQ(ChnSetInputMode(pad.ctx, ChnModePinyin), StatusOk);
    }
    pad.host.maxDelivery = step.window;
    for (const std::vector<u8>& seq : seqs)
      ASSERT_EQ(pad.Walk(seq), Enumerate(step.src, seq, false)) << testing::PrintToString(seq) << " window " << step.window;
  }
}

TEST(ChnPinyinGeneration, TypedKeysGiveTheirSpellings) {
  Pad pad("pinyin", 225, ChnModePinyin);
  EXPECT_EQ(pad.Generate("zhong"), (std::vector<std::string>{"Zhong"}));  // 94664
  EXPECT_EQ(pad.Generate("zhongle"), (std::vector<std::string>{"ZhongLe"}));
  // 2 4: ai and ch, in the order of the key index (the spellings they extend).
  EXPECT_EQ(pad.Generate("ch"), (std::vector<std::string>{"Ai", "Ch"}));
  // Marks typed after a key end its syllable.
  EXPECT_EQ(pad.Generate("zhong1le"), (std::vector<std::string>{"Zhong1Le"}));
  EXPECT_EQ(pad.Generate("zhong'"), (std::vector<std::string>{"Zhong'"}));
  EXPECT_EQ(pad.Generate("zh1ong"), (std::vector<std::string>{}));  // a tone must end a syllable
  EXPECT_EQ(pad.Generate("qq"), (std::vector<std::string>{}));
}

TEST(ChnPinyinGeneration, FuzzyRules) {
  Pad pad("pinyin", 225, ChnModePinyin);
  // pinyin.chnsrc has a ai ba bu chang chong de le liao zhang zhong.
  const struct {
    const char* typed;
    u16 mask;
    std::vector<std::string> spellings;
  } cases[] = {
      {"zong", 0, {}},
      {"zong", FuzzyZh, {"Zong"}},               // Zhong from the index, written as typed
      {"zhong", FuzzyZh, {"Zhong"}},             // the typed pass
      {"cong", FuzzyCh, {"Cong"}},               // chong
      {"chan", FuzzyAng, {"Chan"}},              // chang; chan itself is no syllable
      {"nia", FuzzyNL, {"Nia"}},                 // lia begins liao
      {"re", FuzzyRL, {"Re"}},                   // le
      {"le", FuzzyNL | FuzzyRL, {"Le"}},
      {"zongle", FuzzyZh, {"ZongLe"}},
      {"zong", FuzzyCh | FuzzySh, {}},           // the rule of another initial
  };
  for (const auto& c : cases) EXPECT_EQ(pad.Generate(c.typed, c.mask), c.spellings) << c.typed << " " << c.mask;
}

TEST(ChnPinyinMatch, StoredSpellingsAgainstTypedKeys) {
  Pad pad("pinyin", 225, ChnModePinyin);
  const struct {
    const char* stored;
    const char* typed;
    u16 mask;
    u8 result;
    const char* written;
  } cases[] = {
      {"Zhong", "zhong", 0, 2, "Zhong"},
      {"ZhongLe", "zhongl", 0, 1, "ZhongL"},   // the stored spelling goes on
      {"Zhong", "zong", FuzzyZh, 2, "Zong"},   // the keys lack the h
      {"Zhong", "zong", 0, 0, ""},
      {"Zong", "zhong", FuzzyZh, 2, "Zhong"},  // the spelling lacks the h
      {"Lan", "nan", FuzzyNL, 2, "Nan"},
      {"Ng", "lg", FuzzyNL, 0, ""},           // N before g is no initial to exchange
      {"Lang", "lan", FuzzyAng, 1, "Lan"},
      {"Fa", "ha", FuzzyFH, 2, "Ha"},
      {"Ba", "bu", 0, 0, ""},
      {"ZhongLe", "zhong1le", 0, 2, "ZhongLe"},  // a tone mark before a new syllable
      {"Zhong", "zh1ong", 0, 0, ""},             // a tone mark inside a syllable
  };
  for (const auto& c : cases) {
    pad.Type(c.typed);
    pad.ctx->dbOptionMask = c.mask;
    SpellingEntry e{};
    for (const char* p = c.stored; *p; ++p) e.codes[e.length++] = static_cast<u8>(*p);
    u8 tones[ChnMaxSegments];
    const u8 r = PinyinMatch(pad.ctx, &e, pad.ctx->inputCodes, pad.ctx->inputCodeCount, tones);
    EXPECT_EQ(r, c.result) << c.stored << " " << c.typed;
    if (r != 0) {
      EXPECT_EQ(std::string(e.codes, e.codes + e.length), c.written) << c.stored << " " << c.typed;
    }
  }
  // The tone of each syllable from the marks typed.
  pad.Type("zhong1le4");
  SpellingEntry e{};
  for (char c : std::string("ZhongLe")) e.codes[e.length++] = static_cast<u8>(c);
  u8 tones[ChnMaxSegments] = {};
  ASSERT_EQ(PinyinMatch(pad.ctx, &e, pad.ctx->inputCodes, pad.ctx->inputCodeCount, tones), 2);
  EXPECT_EQ(pad.ctx->matchCount, 2);
  EXPECT_EQ(tones[0], 1);
  EXPECT_EQ(tones[1], 8);
  // Bopomofo: the keys of the letters, nothing rewritten.
  Pad bopo("bopomofo", 224, ChnModeBopomofo);
  const u8 keys[] = {5, 10, 9};
  SpellingEntry z{};
  for (u8 c : {0xCE, 0xA3, 0xA0}) z.codes[z.length++] = c;
  EXPECT_EQ(PinyinMatch(bopo.ctx, &z, keys, 3, nullptr), 2);
  const u8 wrong[] = {5, 10, 8};
  EXPECT_EQ(PinyinMatch(bopo.ctx, &z, wrong, 3, nullptr), 0);
}

TEST(ChnPinyinGeneration, BopomofoKeys) {
  Pad pad("bopomofo", 224, ChnModeBopomofo);
  // 中 ㄓㄨㄥ on the keys 5 10 9; 重 too; 長 ㄓㄤ (5 9) continues on key 9 as well.
  pad.ctx->inputCodes[0] = 5;
  pad.ctx->inputCodes[1] = 10;
  pad.ctx->inputCodes[2] = 9;
  pad.ctx->inputCodeCount = 3;
  SpellListInit(&pad.ctx->spellingList);
  PinyinGenerateSpellings(pad.ctx, 0);
  std::set<Spelling> got;
  SpellingEntry e{};
  for (u8 n = 0; SpellListCopyEntry(&pad.ctx->spellingList, &e, n) == StatusOk; ++n)
    got.insert(Spelling(e.codes, e.codes + e.length));
  EXPECT_EQ(got, Enumerate(pad.src, {5, 10, 9}, true));
  EXPECT_TRUE(got.count(Spelling{0xCE, 0xA3, 0xA0}));  // ㄓㄨㄥ
  EXPECT_EQ(e.type, SpellTypeBopomofo);
}

TEST(ChnPinyinGeneration, FortyTwoKeys) {
  Pad pad("pinyin", 225, ChnModePinyin);
  // 21 syllables "le" are 42 keys: they fit; one more key does not.
  std::string typed;
  for (int i = 0; i < 21; ++i) typed += "le";
  std::string want;
  for (int i = 0; i < 21; ++i) want += "Le";
  EXPECT_EQ(pad.Generate(typed), (std::vector<std::string>{want}));
  EXPECT_EQ(pad.Generate(typed + "a"), (std::vector<std::string>{}));
  // With z/zh an h key is inserted after a z key: from 40 typed keys the 41 keys of
  // Zhong are walked and written back as Zong; from 42 typed keys the variant needs 43
  // and is skipped, and the typed pass finds nothing.
  std::string les;
  for (int i = 0; i < 18; ++i) les += "le";
  EXPECT_EQ(pad.Generate(les + "zong", FuzzyZh), (std::vector<std::string>{want.substr(0, 36) + "Zong"}));
  EXPECT_EQ(pad.Generate(les + "lezong", FuzzyZh), (std::vector<std::string>{}));
  u8 out[ChnMaxKeys + 4];
  std::memset(out, 0xEE, sizeof out);
  FuzzyKeys keys{};
  keys.h = 4;
  u8 codes[ChnMaxKeys];
  u8 variants[ChnMaxKeys] = {};
  for (int i = 0; i < ChnMaxKeys; ++i) {
    codes[i] = 9;
    variants[i] = 1;
  }
  u8 changed = 1;
  EXPECT_EQ(PinyinApplyKeyVariants(codes, out, 2, ChnMaxKeys, variants, &keys, &changed), 2 * ChnMaxKeys);
  EXPECT_EQ(out[ChnMaxKeys - 2], 0xEE);  // 40 written after 2 context keys
  EXPECT_EQ(out[ChnMaxKeys - 3], 4);
}

#if defined(TYPHRA_CHINESE_PINYIN_DB) && defined(TYPHRA_CHINESE_BOPOMOFO_DB)

std::vector<u8> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The syllables and key groups as the database's own tables give them.
struct DebianPad {
  ChnHost host;
  ChineseContext* ctx;
  std::set<Spelling> syllables;
  std::vector<std::vector<u16>> groups;
  DebianPad(const char* path, u16 id, u32 mode) {
    ctx = host.ctx();
    EXPECT_EQ(host.Attach(FileBytes(path), id), StatusOk);
    EXPECT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
    for (u16 i = 0; i < ctx->specialCharStart; ++i) {
      u8 l[8];
      u8 n = 0;
      CharSpelling(ctx, i, l, &n, mode == ChnModeBopomofo);
      Spelling plain(l, l + n);
      if (!plain.empty()) plain[0] = static_cast<u8>(mode == ChnModeBopomofo ? plain[0] - 0x40 : plain[0] + 32);
      syllables.insert(plain);
    }
    ChnDbBlock& b = ctx->dbReader.blocks[0];
    b.basePos = ctx->phoneticSubDbPos;
    for (u8 key = 1; key <= ctx->dbReader.blockEntries[0].groupCount; ++key) {
      u16 codes[8];
      u8 count = 0;
      ChnDbCodeRange(&ctx->dbReader, key, 1, 8, codes, &count);
      groups.emplace_back(codes, codes + count);
    }
    b.basePos = 0;
  }
  // The spellings of the keys in the order the walk gives them.
  std::vector<Spelling> Ordered(const std::vector<u8>& keys) {
    std::vector<Spelling> got;
    u32 runs[ChnMaxKeys + 2];
    u8 count = 0, mark = 0;
    for (u8 j = 1;; ++j) {
      SpellingEntry e{};
      if (KeyIndexWalk(ctx, keys.data(), static_cast<u8>(keys.size()), j, &e, runs,
                       static_cast<u8>(j == 1 ? 0 : keys.size()), &count, &mark) != 0)
        break;
      got.emplace_back(e.codes, e.codes + e.length);
      if (j >= count) break;
    }
    return got;
  }
};

// The converted data does not fit whole, but key sequences of up to four keys keep
// every spelling (32 of them when there are more), each once.
TEST(ChnKeyIndexDebian, WalkGivesSpellingsOfTheKeys) {
  for (const auto& [path, id, mode] : {std::tuple{TYPHRA_CHINESE_PINYIN_DB, 225, ChnModePinyin},
                                       std::tuple{TYPHRA_CHINESE_BOPOMOFO_DB, 224, ChnModeBopomofo}}) {
    DebianPad pad(path, static_cast<u16>(id), mode);
    const bool bopo = mode == ChnModeBopomofo;
    ASSERT_GT(pad.syllables.size(), 300u);
    const u8 keys = static_cast<u8>(pad.groups.size());
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
      std::vector<u8> seq(1 + random() % 4);
      for (u8& k : seq) k = static_cast<u8>(1 + random() % keys);
      const std::set<Spelling> want = Enumerate(pad.syllables, pad.groups, seq, bopo);
      const std::vector<Spelling> got = pad.Ordered(seq);
      ASSERT_EQ(std::set<Spelling>(got.begin(), got.end()).size(), got.size()) << path << " round " << round;
      if (want.size() <= 32) {
        ASSERT_EQ(std::set<Spelling>(got.begin(), got.end()), want) << path << " round " << round;
      } else {
        ASSERT_EQ(got.size(), 32u) << path << " round " << round;
        for (const Spelling& s : got) ASSERT_TRUE(want.count(s)) << path << " round " << round;
      }
    }
  }
}

TEST(ChnKeyIndexDebian, TwelveKeyPadSpellings) {
  DebianPad pinyin(TYPHRA_CHINESE_PINYIN_DB, 225, ChnModePinyin);
  auto v = [](const char* s) { return Spelling(s, s + std::strlen(s)); };
  // The likelier reading first, the other one still offered.
  const std::vector<Spelling> zhong = pinyin.Ordered({9, 4, 6, 6, 4});
  ASSERT_GE(zhong.size(), 2u);
  EXPECT_EQ(zhong[0], v("Zhong"));
  EXPECT_EQ(std::count(zhong.begin(), zhong.end(), v("Xiong")), 1);
  DebianPad bopomofo(TYPHRA_CHINESE_BOPOMOFO_DB, 224, ChnModeBopomofo);
  const std::vector<Spelling> b = bopomofo.Ordered({5, 10, 9});
  EXPECT_EQ(std::count(b.begin(), b.end(), Spelling{0xCE, 0xA3, 0xA0}), 1);  // ㄓㄨㄥ
}

std::vector<u8> PadKeys(const char* word) {
  static const char* const kPad[] = {"abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
  std::vector<u8> keys;
  for (const char* c = word; *c != 0; ++c)
    for (u8 k = 0; k < 8; ++k)
      if (std::strchr(kPad[k], std::tolower(static_cast<unsigned char>(*c))) != nullptr) keys.push_back(k + 2);
  EXPECT_EQ(keys.size(), std::strlen(word)) << word;
  return keys;
}

// Common words typed on the pad: the key index must reach their whole key sequence
// (it is too large to hold every sequence of eight or more keys), words of ten and
// eleven keys among them.
TEST(ChnKeyIndexDebian, CommonTwoSyllableWordsOnThePad) {
  DebianPad pinyin(TYPHRA_CHINESE_PINYIN_DB, 225, ChnModePinyin);
  for (const char* word : {"ZhongGuo", "WoMen", "XianZai", "ShenMe", "ZhiDao", "ShiJian", "GongZuo", "MeiYou",
                           "JinTian", "PengYou", "XueSheng", "ZhengFu", "ChuangZao", "ZhuangTai", "ShuangFang",
                           "ZhuangKuang", "ChengShi", "DianHua", "XiangXin", "GuangChang", "ShangChang",
                           "ChangCheng", "GuangZhou", "ZhongYang", "ShengChan", "ShengHuo", "XiongDi", "ZhuangXiu"}) {
    const std::vector<u8> keys = PadKeys(word);
    const std::vector<Spelling> got = pinyin.Ordered(keys);
    EXPECT_EQ(std::count(got.begin(), got.end(), Spelling(word, word + keys.size())), 1) << word;
  }
}

// Spellings come likeliest first: the pad's first spelling of these words' keys is
// the word itself (the key sequences also spell XiongGuo, HuangChang, ...).
TEST(ChnKeyIndexDebian, LikeliestSpellingFirstOnThePad) {
  DebianPad pinyin(TYPHRA_CHINESE_PINYIN_DB, 225, ChnModePinyin);
  for (const char* word : {"ZhongGuo", "XianZai", "ShiJian", "GongZuo", "MeiYou", "XueSheng", "DianHua",
                           "GuangChang", "ShuangFang", "ZhuangKuang", "BeiJingShi", "ZhongGuoRen", "ShangHaiShi"}) {
    const std::vector<Spelling> got = pinyin.Ordered(PadKeys(word));
    ASSERT_FALSE(got.empty()) << word;
    EXPECT_EQ(std::string(got[0].begin(), got[0].end()), word);
  }
}

#endif

}  // namespace
}  // namespace qwo::test
