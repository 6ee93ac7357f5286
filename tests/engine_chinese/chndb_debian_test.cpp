// The databases converted from the Debian word data: they verify, attach, offer
// their modes, every index, character and code-list entry agrees both ways, and
// they carry the essay's common phrases.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "chinese/chnphonetic.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnsegments.h"
#include "chn_host.h"
#include "utf8_text.h"

namespace qwo::test {
namespace {

// The converter's phrases over a small dictionary and essay: readings from the
// dictionary's phrase lines, else each character's most frequent reading; weights
// on the characters' scale; the held-out phrases neither in the database nor
// weighting it, and handed back with their readings.
TEST(ChnConvertRime, PhrasesTheirReadingsAndTheHeldOutPart) {
  chnwrite::RimeData data;
  data.pinyinDict =
      "---\nname: small\n...\n"
      "中\tzhong\n國\tguo\n人\tren\n銀\tyin\n行\txing\t80%\n行\thang\t20%\n"
      "銀行\tyin hang\n";
  const char16_t* chars[] = {u"中", u"國", u"人", u"銀", u"行"};
  std::map<std::u16string, int> essay = {{u"中", 900}, {u"國", 800}, {u"人", 700}, {u"銀", 300}, {u"行", 600}};
  int count = 500;
  for (const char16_t* a : chars)
    for (const char16_t* b : chars)
      if (std::u16string(a) != b) essay[std::u16string(a) + b] = count--;
  essay[u"中國人"] = 50;
  for (const auto& [text, n] : essay)
    data.essay += tooltext::UnitsToUtf8(text.data(), text.size()) + "\t" + std::to_string(n) + "\n";
  chnwrite::ChnDbSource src;
  src.pinyin = true;
  std::string error;
  std::vector<chnwrite::EssayPhrase> heldOut;
  ASSERT_TRUE(chnwrite::ConvertRime(data, src, error, 100, &heldOut)) << error;

  auto text = [&](const chnwrite::ChnPhraseSource& p) {
    std::u16string t;
    for (u16 i : p.indexes) t += src.chars[i].ch;
    return t;
  };
  auto reading = [&](const chnwrite::ChnPhraseSource& p) {
    std::string r;
    for (u16 i : p.indexes) r += (r.empty() ? "" : " ") + src.chars[i].reading;
    return r;
  };
  std::map<std::u16string, const chnwrite::ChnPhraseSource*> inDb;
  for (const auto& p : src.phrases) inDb[text(p)] = &p;
  std::map<std::u16string, std::string> held;
  for (const auto& p : heldOut) held[p.text] = p.reading;
  ASSERT_FALSE(held.empty());  // 21 phrases: some are held out
  for (const auto& [t, n] : essay) {
    if (t.size() < 2) continue;
    const bool out = chnwrite::EssayHeldOut(t);
    EXPECT_EQ(inDb.count(t), out ? 0u : 1u);
    EXPECT_EQ(held.count(t), out ? 1u : 0u);
  }
  const struct {
    std::u16string phrase;
    const char* reading;
  } readings[] = {{u"銀行", "yin hang"}, {u"人行", "ren xing"}, {u"中國", "zhong guo"}, {u"中國人", "zhong guo ren"}};
  for (const auto& r : readings) {
    if (inDb.count(r.phrase)) {
      EXPECT_EQ(reading(*inDb[r.phrase]), r.reading);
    } else {
      EXPECT_EQ(held[r.phrase], r.reading);
    }
  }
  // More frequent phrases weigh more; none outweighs the most frequent character.
  const chnwrite::ChnPhraseSource* last = nullptr;
  for (const auto& p : src.phrases) {
    if (last != nullptr && essay[text(*last)] > essay[text(p)]) {
      EXPECT_GE(last->weight, p.weight);
    }
    last = &p;
    EXPECT_LT(p.weight, 255);
  }
  std::vector<u8> bytes;
  EXPECT_TRUE(chnwrite::WriteChnDb(src, bytes, error)) << error;
}

#if defined(TYPHRA_CHINESE_PINYIN_DB) && defined(TYPHRA_CHINESE_BOPOMOFO_DB)

std::vector<u8> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CheckDatabase(const char* path, u16 id, const std::vector<u32>& modes) {
  ChnHost host;
  host.file = FileBytes(path);
  ASSERT_FALSE(host.file.empty()) << path;
  ASSERT_EQ(ChnInit(host.ctx(), host.symbols(), 0), StatusOk);
  EXPECT_EQ(ChnDbVerify(host.ctx(), id, &ChnHost::Read), StatusOk);
  ASSERT_EQ(ChnAttachDb(host.ctx(), id, &ChnHost::Read), StatusOk);
  ChineseContext* ctx = host.ctx();
  for (u32 mode = 0; mode <= ChnModeQuick; ++mode) {
    const bool offered = std::find(modes.begin(), modes.end(), mode) != modes.end();
    EXPECT_EQ(ChnSetInputMode(ctx, mode), offered ? StatusOk : StatusIllegalMode) << path << " mode " << mode;
  }
  ASSERT_EQ(ChnSetInputMode(ctx, modes.front()), StatusOk);
  ASSERT_GT(ctx->charIndexLimit, 1000);
  for (u16 i = 0; i < ctx->specialCharStart; ++i) {
    const u16 c = ChnCharOfIndex(ctx, i);
    bool found = false;
    for (u8 n = 0; n < 8 && !found; ++n) found = ChnCharIndex(ctx, c, n) == i;
    ASSERT_TRUE(found) << path << " index " << i;
    u16 rows[8], back[8];
    const u8 k = ChnReadPhraseList(ctx, rows, i, 8, 0);
    ASSERT_GE(k, 1) << path << " index " << i;
    for (u8 j = 0; j < k; ++j) {
      const u8 m = ChnReadPhraseList(ctx, back, rows[j], 8, 1);
      ASSERT_NE(std::find(back, back + m, i), back + m) << path << " index " << i << " row " << rows[j];
    }
  }
  // Every ordinary character is in the single-character table with its weight, and
  // with one of its stroke-table indexes in the other section.
  u32 ip = 0, wp = 0;
  ASSERT_EQ(SingleCharTablePos(ctx, CandCodesCharIndexes, &ip, &wp), ctx->specialCharStart) << path;
  ASSERT_EQ(SingleCharTablePos(ctx, CandCodesStrokeIndexes, &ip, &wp), ctx->specialCharStart) << path;
  u16 previous = 0;
  for (u16 i = 0; i < ctx->specialCharStart; ++i) {
    ASSERT_EQ(SyllCharWeight(ctx, CandCodesCharIndexes, i), ChnIndexByte(ctx, i)) << path << " index " << i;
    const u16 row = ChnDbReadAt(&ctx->dbReader, 2, ip / 2 + 2u * i, 1);
    ASSERT_GE(row, previous) << path << " stroke-table section entry " << i;
    previous = row;
  }
  // Switched on, it fills the page when nothing is typed: the heaviest characters.
  ASSERT_EQ(ChnSetFlag3(ctx), StatusOk);
  u32 count = 0;
  ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
  u16 heaviest = 0;
  for (u16 i = 1; i < ctx->specialCharStart; ++i)
    if (ChnIndexByte(ctx, i) > ChnIndexByte(ctx, heaviest)) heaviest = i;
  ChnPhrase p{};
  std::u16string page;
  for (u16 k = 0; k < 9; ++k) {
    ASSERT_EQ(ChnGetCandidate(ctx, k, &p), StatusOk) << path;
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(page.find(p.chars[0]), std::u16string::npos) << path << ": a character twice";
    page.push_back(p.chars[0]);
  }
  EXPECT_EQ(page[0], ChnCharOfIndex(ctx, heaviest)) << path;
}

TEST(ChnDebianDbs, PinyinDatabase) { CheckDatabase(TYPHRA_CHINESE_PINYIN_DB, 225, {ChnModePinyin, ChnModeStroke}); }

TEST(ChnDebianDbs, BopomofoDatabase) {
  CheckDatabase(TYPHRA_CHINESE_BOPOMOFO_DB, 224,
                {ChnModeBopomofo, ChnModeStroke, ChnModeCangjie, ChnModeQuick});
}

// Typed as explicit letters (Pinyin letters or Bopomofo ones), the input's first
// candidate is the common phrase and choosing it commits the phrase.
TEST(ChnDebianDbs, CommonPhrasesAreOfferedAndCommitted) {
  struct Case {
    const char* path;
    u16 id;
    u32 mode;
    std::u16string typed;
    std::u16string phrase;
  };
  const Case cases[] = {
      {TYPHRA_CHINESE_PINYIN_DB, 225, ChnModePinyin, u"zhongguo", u"中國"},
      {TYPHRA_CHINESE_PINYIN_DB, 225, ChnModePinyin, u"women", u"我們"},
      {TYPHRA_CHINESE_PINYIN_DB, 225, ChnModePinyin, u"zhongg", u"中國"},  // the last syllable's initial
      {TYPHRA_CHINESE_PINYIN_DB, 225, ChnModePinyin, u"xianzai", u"現在"},
      {TYPHRA_CHINESE_BOPOMOFO_DB, 224, ChnModeBopomofo, u"ㄓㄨㄥㄍㄨㄛ", u"中國"},
      {TYPHRA_CHINESE_BOPOMOFO_DB, 224, ChnModeBopomofo, u"ㄨㄛㄇㄣ", u"我們"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.typed.size()) + " letters");
    ChnHost host;
    ASSERT_EQ(host.Attach(FileBytes(c.path), c.id), StatusOk);
    ChineseContext* ctx = host.ctx();
    ASSERT_EQ(ChnSetInputMode(ctx, c.mode), StatusOk);
    for (char16_t k : c.typed) ASSERT_EQ(SymbBufAddExplicit(host.symbols(), k, 0, 255), StatusOk);
    u32 count = 0;
    ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
    ChnPhrase first{};
    ASSERT_EQ(ChnGetCandidate(ctx, 0, &first), StatusOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(first.chars), first.count), c.phrase);
    ASSERT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusSelectionComplete);
    ChnPhrase composed{};
    ASSERT_EQ(ChnGetComposedPhrase(ctx, &composed, nullptr, nullptr), StatusOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(composed.chars), composed.count), c.phrase);
    EXPECT_EQ(ChnCommitPhrase(ctx), StatusOk);
  }
}

// Pad keys typed one at a time (each build after a key) give the same status,
// spelling lists and first pages as the same keys typed at once into a fresh context:
// nothing a build remembers from the keys before (the key index runs it decoded,
// the initials' paths without a phrase and where one was found) changes what a
// longer, shorter or edited input is offered.
TEST(ChnDebianDbs, KeyByKeyEqualsAtOnceOnThePad) {
  const std::u16string pad[10] = {u"", u"", u"abc2", u"def3", u"ghi4", u"jkl5", u"mno6", u"pqrs7", u"tuv8", u"wxyz9"};
  std::vector<std::vector<int>> typings = {  // key 0: the last key taken back
      {9, 4, 6, 6, 4, 4, 8, 6},           // zhongguo
      {9, 4, 6, 6, 4, 9, 3, 2, 6},        // zhongyao, initials found then lost
      {2, 8, 4, 9, 4, 8, 6, 0, 2},        // a path without a phrase, then a key taken back
      {7, 4, 2, 6, 4, 0, 0, 9, 4, 2, 6},  // two keys taken back after the miss
      {5, 4, 2, 6, 4, 4, 8, 6, 5, 4, 2},  // jiangguojia
      {2, 5, 4, 8, 0, 2},                 // no initials' phrase for 2548, one for 2542
      {4, 3, 3, 2, 0, 7, 0, 2, 8},
  };
  // And keys taken back and typed anew at random: a phrase found on one path must
  // not hide those of the path after a different key.
  std::mt19937 random(3);
  for (int t = 0; t < 40; ++t) {
    std::vector<int> keys;
    for (int depth = 0; keys.size() < 12;) {
      const bool back = depth > 1 && random() % 3 == 0;
      keys.push_back(back ? 0 : static_cast<int>(2 + random() % 8));
      depth += back ? -1 : 1;
    }
    typings.push_back(keys);
  }
  auto typed = [&](ChnHost& host, int key) {
    if (key == 0) {
      ASSERT_EQ(SymbBufDeleteLast(host.symbols()), StatusOk);
    } else {
      std::vector<u8> weights(pad[key].size(), 1);
      ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), reinterpret_cast<const u16*>(pad[key].data()), weights.data(),
                                       static_cast<u16>(pad[key].size()), 0, 0),
                StatusOk);
    }
  };
  auto shown = [](ChineseContext* ctx) {
    u32 count = 0;
    const EngineStatus built = ChnBuildCandidates(ctx, &count);
    std::vector<std::u16string> out{std::u16string(1, static_cast<char16_t>(u'0' + built))};
    if (built != StatusOk) return out;  // the lists shown before the key stay
    SpellingEntry e{};
    for (u8 n = 0; SpellListCopyEntry(&ctx->spellingList, &e, n) == StatusOk; ++n)
      out.emplace_back(e.codes, e.codes + e.length);
    ChnPhrase p{};
    for (u16 i = 0; i < 9 && ChnGetCandidate(ctx, i, &p) == StatusOk; ++i)
      out.emplace_back(reinterpret_cast<const char16_t*>(p.chars), p.count);
    return out;
  };
  const std::vector<u8> db = FileBytes(TYPHRA_CHINESE_PINYIN_DB);
  for (const std::vector<int>& keys : typings) {
    ChnHost stepwise;
    ASSERT_EQ(stepwise.Attach(db, 225), StatusOk);
    ASSERT_EQ(ChnSetInputMode(stepwise.ctx(), ChnModePinyin), StatusOk);
    std::vector<int> now;
    for (int key : keys) {
      typed(stepwise, key);
      if (key == 0) {
        now.pop_back();
      } else {
        now.push_back(key);
      }
      SCOPED_TRACE(testing::PrintToString(now));
      ChnHost fresh;
      ASSERT_EQ(fresh.Attach(db, 225), StatusOk);
      ASSERT_EQ(ChnSetInputMode(fresh.ctx(), ChnModePinyin), StatusOk);
      for (int k : now) typed(fresh, k);
      ASSERT_EQ(shown(stepwise.ctx()), shown(fresh.ctx()));
    }
  }
}

#endif

}  // namespace
}  // namespace qwo::test
