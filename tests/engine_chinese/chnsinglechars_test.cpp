// The single-character table as the writer lays it out and the module reads it: the
// sections per code kind, the weights, the checkpoints and moving start of the scan,
// the ranking of one-syllable spellings and the candidates it gives with one
// syllable or nothing typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "chinese/chnphonetic.h"
#include "chinese/chnpinyin.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

using Weights = std::map<u16, u8>;  // code -> weight

std::u16string Text(const ChnPhrase& p) { return std::u16string(reinterpret_cast<const char16_t*>(p.chars), p.count); }

std::vector<u8> Written(const chnwrite::ChnDbSource& src, chnwrite::ChnDbLayout* layout = nullptr) {
  std::vector<u8> bytes;
  std::string error;
  EXPECT_TRUE(chnwrite::WriteChnDb(src, bytes, error, layout)) << error;
  return bytes;
}

// The first stroke-table index of a character.
u16 RowOf(const chnwrite::ChnDbLayout& layout, char16_t ch) {
  for (std::size_t r = 0; r < layout.strokeRows.size(); ++r)
    if (layout.strokeRows[r].ch == ch) return static_cast<u16>(r);
  ADD_FAILURE() << "no stroke row";
  return 0;
}

// The section as read, entry by entry, and the weight search, against what was written.
void ExpectSection(ChineseContext* ctx, u8 kind, const Weights& want) {
  u32 ip = 0, wp = 0;
  const u16 n = SingleCharTablePos(ctx, kind, &ip, &wp);
  ASSERT_EQ(n, want.size());
  Weights read;
  u16 previous = 0;
  for (u16 i = 0; i < n; ++i) {
    const u16 code = ChnDbReadAt(&ctx->dbReader, 2, ip / 2 + 2u * i, 1);
    EXPECT_TRUE(i == 0 || code > previous) << "codes ascend, so the weight search can halve";
    previous = code;
    read[code] = static_cast<u8>(ChnDbReadAt(&ctx->dbReader, 1, wp / 2 + i, 1));
  }
  EXPECT_EQ(read, want);
  const u16 top = want.empty() ? 4 : static_cast<u16>(want.rbegin()->first + 3);
  for (u16 code = 0; code <= top; ++code) {
    auto it = want.find(code);
    EXPECT_EQ(SyllCharWeight(ctx, kind, code), it == want.end() ? 0 : it->second) << "code " << code;
  }
}

TEST(ChnSingleChars, SectionsAsWrittenAndRead) {
  // pinyin.chnsrc: 啊 0 90, 爱 2 60, 不 4 200, 的 7 250, 了 8 220, 长 10 70, 中 11 230, 重 12 235.
  const Weights pinyinIndexes{{0, 90}, {2, 60}, {4, 200}, {7, 250}, {8, 220}, {10, 70}, {11, 230}, {12, 235}};
  {
    chnwrite::ChnDbLayout layout;
    ChnHost host;
    ASSERT_EQ(host.Attach(WrittenDb("pinyin", &layout), 225), StatusOk);
    SCOPED_TRACE("pinyin, character indexes");
    ExpectSection(host.ctx(), CandCodesCharIndexes, pinyinIndexes);
    // The stroke-table section: each entry's character's first stroke-table index.
    const std::u16string chars = u"啊爱不的了长中重";
    Weights rows;
    std::size_t k = 0;
    for (const auto& [index, weight] : pinyinIndexes) rows[RowOf(layout, chars[k++])] = weight;
    SCOPED_TRACE("pinyin, stroke-table indexes");
    ExpectSection(host.ctx(), CandCodesStrokeIndexes, rows);
  }
  {
    // A stroke-only database has the stroke-table section alone, read for every kind.
    chnwrite::ChnDbSource src = SourceOf("stroke");
    src.singles = {{2, 40}, {0, 240}};  // 不, 中: any order in the source
    chnwrite::ChnDbLayout layout;
    ChnHost host;
    ASSERT_EQ(host.Attach(Written(src, &layout), 224), StatusOk);
    SCOPED_TRACE("stroke only");
    ExpectSection(host.ctx(), CandCodesStrokeIndexes, {{RowOf(layout, u'中'), 240}, {RowOf(layout, u'不'), 40}});
  }
  {
    // Without a stroke table, the character indexes alone.
    chnwrite::ChnDbSource src = SourceOf("combined");
    src.singles = {{3, 240}, {1, 250}};
    chnwrite::ChnDbLayout layout;
    ChnHost host;
    ASSERT_EQ(host.Attach(Written(src, &layout), 225), StatusOk);
    SCOPED_TRACE("Pinyin and Bopomofo");
    ExpectSection(host.ctx(), CandCodesCharIndexes, {{1, 250}, {3, 240}});
    EXPECT_EQ(layout.tables.at("bopomofo"), layout.tables.at("singles") + 2 + 2 * 3)
        << "one section of two entries, then the next table";
  }
  {
    // No table: nothing to read, every weight 0, nothing offered.
    ChnHost host;
    ASSERT_EQ(host.Attach(WrittenDb("bopomofo"), 224), StatusOk);
    ExpectSection(host.ctx(), CandCodesCharIndexes, {});
    CandListReset(&host.ctx()->candidateList);
    SyllAddAllChars(host.ctx(), CandCodesCharIndexes);
    EXPECT_EQ(host.ctx()->candidateList.count, 0);
  }
}

TEST(ChnSingleChars, WriterAndSourceRefusals) {
  const struct {
    const char* line;
    const char* error;
  } lines[] = {
      {"single 中", "line 2: single <index or character> <weight 0-255>"},
      {"single 中 256", "line 2: single <index or character> <weight 0-255>"},
      {"single 国 5", "line 2: a single character is an index or a character listed before it"},
  };
  for (const auto& l : lines) {
    chnwrite::ChnDbSource src;
    std::string error;
    EXPECT_FALSE(chnwrite::ParseChnSource(std::string("char 0 中 zhong 1\n") + l.line + "\n", src, error)) << l.line;
    EXPECT_EQ(error, l.error);
  }
  const struct {
    std::vector<chnwrite::ChnSingleSource> singles;
    const char* error;
  } tables[] = {
      {{{16, 1}}, "a single character is not a character index of the database"},  // L = 16
      {{{4, 1}, {7, 2}, {4, 3}}, "a single character is listed twice"},
  };
  for (const auto& t : tables) {
    chnwrite::ChnDbSource src = SourceOf("pinyin");
    src.singles = t.singles;
    std::vector<u8> bytes;
    std::string error;
    EXPECT_FALSE(chnwrite::WriteChnDb(src, bytes, error));
    EXPECT_EQ(error, t.error);
  }
}

// A Pinyin database of many syllables with several characters each, and a single-
// character table of a random part of them with random weights.
struct LargeTable {
  chnwrite::ChnDbSource src;
  Weights singles;
  ChnHost host;
  ChineseContext* ctx = nullptr;
  explicit LargeTable(unsigned seed) {
    std::vector<std::string> syllables = {"a",  "ai", "an",  "ba",  "bai", "ban", "bao", "bei", "ben", "bi",
                                          "bo", "bu", "ca",  "cai", "de",  "di",  "du",  "e",   "fa",  "fei",
                                          "ge", "gu", "ha",  "he",  "hu",  "ji",  "jia", "ka",  "ke",  "la",
                                          "le", "li", "ma",  "mei", "mi",  "na",  "ni",  "pa",  "pi",  "qi",
                                          "re", "sa", "se",  "ta",  "te",  "wa",  "wo",  "xi",  "xia", "ya",
                                          "ye", "za", "zha", "zhe", "zhi", "zhong"};
    std::sort(syllables.begin(), syllables.end(),
              [](const std::string& x, const std::string& y) { return chnwrite::PackPinyin(x) < chnwrite::PackPinyin(y); });
    std::mt19937 random(seed);
    src.id = 225;
    src.pinyin = true;
    char16_t ch = 0x4E00;
    for (const std::string& s : syllables) {
      for (unsigned k = 0, n = 1 + random() % 6; k < n; ++k) {
        chnwrite::ChnChar c;
        c.ch = ch++;
        c.reading = s;
        c.tones = 1;
        c.weight = static_cast<u8>(random());
        src.chars.push_back(c);
      }
    }
    for (u16 i = 0; i < src.chars.size(); ++i) {
      if (random() % 5 < 3) {
        const u8 w = static_cast<u8>(1 + random() % 255);
        src.singles.push_back({i, w});
        singles[i] = w;
      }
    }
    std::shuffle(src.singles.begin(), src.singles.end(), random);
    EXPECT_EQ(host.Attach(Written(src), 225), StatusOk);
    ctx = host.ctx();
    EXPECT_EQ(ChnSetInputMode(ctx, ChnModePinyin), StatusOk);
  }
  u16 limit() const { return static_cast<u16>(src.chars.size()); }
};

TEST(ChnSingleChars, CheckpointsAndTheMovingStartFindWhatAFullScanFinds) {
  for (unsigned seed : {1u, 2u, 3u}) {
    LargeTable t(seed);
    ASSERT_GT(t.singles.size(), 50u);
    std::mt19937 random(seed * 7);
    SingleCharCacheEntry cache[SingleCharCacheEntries];
    SingleCharCacheBuild(t.ctx, cache, SingleCharCacheEntries, CandCodesCharIndexes);
    // One segment of up to three ranges {lo, mid, hi}, as one syllable and its fuzzy
    // variants give, at random places: forwards, backwards and overlapping.
    for (int q = 0; q < 400; ++q) {
      const u8 ranges = static_cast<u8>(1 + random() % 3);
      std::vector<u16> bounds;
      for (u8 k = 0; k < 3 * ranges; ++k) bounds.push_back(static_cast<u16>(random() % (t.limit() + 1)));
      std::sort(bounds.begin(), bounds.end());
      if (random() % 2) std::rotate(bounds.begin(), bounds.begin() + 3 * (random() % ranges), bounds.end());
      t.ctx->matchCount = 1;
      t.ctx->matchEnds[0] = static_cast<u8>(3 * ranges);
      for (u8 k = 0; k < 3 * ranges; ++k) t.ctx->matchRanges[k] = bounds[k];
      for (u8 allowLonger : {0, 1}) {
        u8 want = 0, wantPrimary = 0;
        for (u8 r = 0; r < ranges; ++r) {
          const u16 lo = bounds[3 * r], mid = bounds[3 * r + 1], hi = bounds[3 * r + 2];
          for (const auto& [index, weight] : t.singles) {
            if (index < lo || index >= hi || (index >= mid && !allowLonger)) continue;
            want = std::max(want, weight);
            if (index < mid) wantPrimary = 1;
          }
        }
        u8 primary = 9;
        EXPECT_EQ(SyllAddSingleChars(t.ctx, CandCodesCharIndexes, allowLonger, cache, nullptr, &primary, 0), want)
            << "seed " << seed << " query " << q;
        EXPECT_EQ(primary, wantPrimary);
        EXPECT_EQ(SyllAddSingleChars(t.ctx, CandCodesCharIndexes, allowLonger, nullptr, nullptr, &primary, 0), want);
      }
    }
    t.ctx->matchCount = 2;  // more than one syllable: no single characters
    u8 primary = 9;
    EXPECT_EQ(SyllAddSingleChars(t.ctx, CandCodesCharIndexes, 1, cache, nullptr, &primary, 0), 0);
    EXPECT_EQ(primary, 0);
  }
}

TEST(ChnSingleChars, NothingTypedOffersTheWholeTablePageByPage) {
  LargeTable t(5);
  ASSERT_EQ(ChnSetFlag3(t.ctx), StatusOk);
  u32 count = 9;
  ASSERT_EQ(ChnBuildCandidates(t.ctx, &count), StatusOk);
  // Every entry once, by weight, equal weights in table order.
  std::vector<std::pair<u16, u8>> order(t.singles.begin(), t.singles.end());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::u16string want, got;
  for (const auto& e : order) want.push_back(t.src.chars[e.first].ch);
  ChnPhrase p{};
  for (u16 i = 0; ChnGetCandidate(t.ctx, i, &p) == StatusOk; ++i) got += Text(p);
  EXPECT_EQ(got, want);
}

// Pinyin typed on the 12-key pad of pinyin.chnsrc's key lines.
struct Pad {
  ChnHost host;
  ChineseContext* ctx = nullptr;
  explicit Pad(bool table, std::vector<u8> db = WrittenDb("pinyin")) {
    ctx = host.ctx();
    EXPECT_EQ(host.Attach(std::move(db), 225), StatusOk);
    EXPECT_EQ(ChnSetInputMode(ctx, ChnModePinyin), StatusOk);
    if (table) {
      EXPECT_EQ(ChnSetFlag3(ctx), StatusOk);
    }
  }
  void Keys(const std::vector<int>& keys) {
    static const std::u16string letters[10] = {u"",     u"",     u"abc2",  u"def3",  u"ghi4",
                                               u"jkl5", u"mno6", u"pqrs7", u"tuv8", u"wxyz9"};
    for (int k : keys) {
      std::vector<u8> weights(letters[k].size(), 1);
      ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), reinterpret_cast<const u16*>(letters[k].data()),
                                       weights.data(), static_cast<u16>(letters[k].size()), 0, 0),
                StatusOk);
    }
  }
  std::vector<std::string> Spellings() {
    u32 count = 0;
    EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
    std::vector<std::string> out;
    SpellingEntry e{};
    for (u8 n = 0; SpellListCopyEntry(&ctx->spellingList, &e, n) == StatusOk; ++n) {
      if (e.type == SpellTypePinyin) out.emplace_back(e.codes, e.codes + e.length);
    }
    return out;
  }
  std::u16string Candidates() {
    u32 count = 0;
    EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
    std::u16string out;
    ChnPhrase p{};
    for (u16 i = 0; ChnGetCandidate(ctx, i, &p) == StatusOk && i < 9; ++i) out += Text(p) + u" ";
    return out;
  }
};

TEST(ChnSingleChars, OneSyllableSpellingsRiseByTheirCharacters) {
  // Key 2 twice: ba and ca, whole syllables both, ranked by their characters' weights.
  chnwrite::ChnDbSource src;
  src.id = 225;
  src.pinyin = true;
  src.subDatabase = true;
  src.sub = SourceOf("pinyin").sub;  // the Latin keys 2-9
  for (const auto& [ch, reading] : {std::pair{u'八', "ba"}, std::pair{u'擦', "ca"}, std::pair{u'猜', "cai"}}) {
    chnwrite::ChnChar c;
    c.ch = ch;
    c.reading = reading;
    c.weight = 100;
    src.chars.push_back(c);
  }
  const struct {
    std::vector<chnwrite::ChnSingleSource> singles;
    std::vector<std::string> spellings;
  } cases[] = {
      {{}, {"Ba", "Ca"}},
      {{{0, 50}, {1, 200}}, {"Ca", "Ba"}},
      {{{0, 50}, {2, 200}}, {"Ba", "Ca"}},  // 猜 (cai) only begins with ca: not primary
  };
  for (const auto& c : cases) {
    src.singles = c.singles;
    Pad pad(true, Written(src));
    pad.Keys({2, 2});
    EXPECT_EQ(pad.Spellings(), c.spellings);
  }
}

TEST(ChnSingleChars, CandidatesOfOneSyllableFollowTheTable) {
  const struct {
    std::vector<int> keys;
    std::u16string withoutTable, withTable;
  } cases[] = {
      // zhong: 中 outweighs 重 in the byte table, 重 outweighs 中 in the single-character table.
      {{9, 4, 6, 6, 4}, u"中 重 ", u"重 中 "},
      // zh: zhang and zhong; 长 (zhang) is last in both.
      {{9, 4}, u"中 重 长 ", u"重 中 长 "},
      // le and liao: 了 (le) is in the table, 了 (liao) is not and is offered once.
      {{5}, u"了 ", u"了 "},
  };
  for (const auto& c : cases) {
    Pad off(false), on(true);
    off.Keys(c.keys);
    on.Keys(c.keys);
    EXPECT_EQ(off.Candidates(), c.withoutTable);
    EXPECT_EQ(on.Candidates(), c.withTable);
  }
}

TEST(ChnSingleChars, NothingTypedOffersTheTableInPlaceOfTheFrequentCharacters) {
  Pad off(false), on(true);
  EXPECT_EQ(off.Candidates(), u"的 不 中 了 ");
  EXPECT_EQ(on.Candidates(), u"的 重 中 了 不 啊 长 爱 ");
}

// The stroke, Cangjie and Quick builders fill an empty input from the table's
// stroke-index section the same way.
TEST(ChnSingleChars, NothingTypedInTheStrokeIndexModesOffersTheTableToo) {
  chnwrite::ChnDbSource cangjie = SourceOf("cangjie");
  cangjie.frequentAlone = {10, 9, 0};                  // 的 中 日
  cangjie.singles = {{0, 50}, {9, 240}, {10, 100}};  // 日 中 的, by weight 中 的 日
  const struct {
    chnwrite::ChnDbSource src;
    u16 id;
    u32 mode;
    std::u16string frequent, table;
  } cases[] = {
      {SourceOf("pinyin"), 225, ChnModeStroke, u"的 不 中 了 ", u"的 重 中 了 不 啊 长 爱 "},
      {cangjie, 224, ChnModeStroke, u"的 中 日 ", u"中 的 日 "},
      {cangjie, 224, ChnModeCangjie, u"的 中 日 ", u"中 的 日 "},
      {cangjie, 224, ChnModeQuick, u"的 中 日 ", u"中 的 日 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    for (const bool table : {false, true}) {
      ChnHost host;
      ChineseContext* ctx = host.ctx();
      ASSERT_EQ(host.Attach(Written(c.src), c.id), StatusOk);
      ASSERT_EQ(ChnSetInputMode(ctx, c.mode), StatusOk);
      if (table) {
        ASSERT_EQ(ChnSetFlag3(ctx), StatusOk);
      }
      u32 count = 9;
      ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
      std::u16string got;
      ChnPhrase p{};
      for (u16 i = 0; i < 12 && ChnGetCandidate(ctx, i, &p) == StatusOk; ++i) got += Text(p) + u" ";
      EXPECT_EQ(got, table ? c.table : c.frequent) << (table ? "with" : "without") << " the table";
    }
  }
}

}  // namespace
}  // namespace qwo::test
