// Stroke input: the stroke table the writer lays out read back through the lookups
// (every character found by its strokes, strokes read back from every character),
// wildcards and partial sequences, the stroke spelling of typed symbols with its
// component, the candidate search and the choice of a candidate.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chinese/chnsegments.h"
#include "chinese/chnspelling.h"
#include "chinese/chnstroke.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

std::u16string Text(const ChnPhrase& p) { return std::u16string(reinterpret_cast<const char16_t*>(p.chars), p.count); }

std::vector<u8> Codes(const std::string& s) {
  std::vector<u8> out;
  for (char c : s) out.push_back(c == '*' ? StrokeWildcard : c == '\'' ? SpellDelimiter : static_cast<u8>(c - '0'));
  return out;
}

// Puts codes into the input as the stroke analysis leaves them.
void SetInput(ChineseContext* ctx, const std::string& s) {
  ctx->inputCodeCount = 0;
  for (u8 c : Codes(s)) StrokeAppendCode(ctx, c);
}

struct RangeOf {
  u16 start, exactEnd, end;
};
RangeOf FirstRange(ChineseContext* ctx, const std::string& strokes) {
  SetInput(ctx, strokes);
  StrokeSegmentRange(ctx, 0);
  return {ctx->matchRanges[0], ctx->matchRanges[1], ctx->matchRanges[2]};
}

// Every row found by its full sequence, in the exact part of a range that holds
// exactly the rows beginning with it; and read back from its index.
void CheckEveryRow(ChineseContext* ctx, const std::vector<chnwrite::StrokeRow>& rows, u32 step) {
  for (u32 r = 0; r < rows.size(); r += step) {
    const std::string& s = rows[r].strokes;
    SCOPED_TRACE("row " + std::to_string(r) + " strokes " + s);
    u8 codes[ChnInputCodes] = {};
    const u8 n = StrokeSequenceOfIndex(ctx, static_cast<u16>(r), codes, ChnInputCodes);
    const std::vector<u8> want = Codes(s);
    ASSERT_EQ(std::vector<u8>(codes, codes + n), want);
    if (s.empty()) continue;
    const RangeOf got = FirstRange(ctx, s);
    u32 first = rows.size(), last = 0, exactLast = 0;
    for (u32 k = 0; k < rows.size(); ++k) {
      if (rows[k].strokes.compare(0, s.size(), s) != 0) continue;
      first = std::min(first, k);
      last = k + 1;
      if (rows[k].strokes.size() == s.size()) exactLast = k + 1;
    }
    EXPECT_EQ(got.start, first);
    EXPECT_EQ(got.exactEnd, exactLast);
    EXPECT_EQ(got.end, last);
    EXPECT_TRUE(r >= got.start && r < got.exactEnd);
  }
}

class Stroke : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.Attach(WrittenDb("strokes", &layout), 224), StatusOk);
    ctx = host.ctx();
    ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  }
  u16 Row(char16_t c, u8 variant = 0) {
    u16 n = 0;
    for (u16 r = 0; r < layout.strokeRows.size(); ++r)
      if (layout.strokeRows[r].ch == c && n++ == variant) return r;
    ADD_FAILURE() << "no row";
    return 0;
  }
  void Type(const std::u16string& keys) {
    for (char16_t k : keys) {
      const u16 unit = k == u'*' ? StrokeWildcard : k == u'\'' ? SpellDelimiter : k < 0x80 ? k - u'0' : k;
      ASSERT_EQ(SymbBufAddExplicit(host.symbols(), unit, 0, 255), StatusOk);
    }
  }
  EngineStatus Build() {
    u32 count = 0;
    return ChnBuildCandidates(ctx, &count);
  }
  std::vector<std::u16string> Candidates(u16 max = 40) {
    std::vector<std::u16string> out;
    ChnPhrase p;
    for (u16 i = 0; i < max && ChnGetCandidate(ctx, i, &p) == StatusOk; ++i) out.push_back(Text(p));
    return out;
  }
  ChnHost host;
  chnwrite::ChnDbLayout layout;
  ChineseContext* ctx = nullptr;
};

TEST_F(Stroke, EveryCharacterFoundByItsStrokesAndBack) {
  CheckEveryRow(ctx, layout.strokeRows, 1);
  EXPECT_EQ(ctx->strokeSearch.levelCounts[0], layout.strokeRows.size());
}

TEST(StrokeDebian, EveryCharacterFoundByItsStrokesAndBack) {
#ifndef TYPHRA_CHINESE_BOPOMOFO_DB
  GTEST_SKIP() << "the Debian word data is not unpacked";
#else
  // The converted database: the same lookups on thousands of rows and deep tails.
  std::vector<u8> bytes;
  {
    std::ifstream in(TYPHRA_CHINESE_BOPOMOFO_DB, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ChnHost host;
  ASSERT_EQ(host.Attach(bytes, 224), StatusOk);
  ASSERT_EQ(ChnSetInputMode(host.ctx(), ChnModeStroke), StatusOk);
  ChineseContext* ctx = host.ctx();
  // Rows read back from the table itself, then found again by their strokes.
  const u16 total = ctx->strokeSearch.levelCounts[0];
  ASSERT_GT(total, 5000);
  std::vector<chnwrite::StrokeRow> rows(total);
  for (u16 r = 0; r < total; ++r) {
    u8 codes[ChnInputCodes];
    const u8 n = StrokeSequenceOfIndex(ctx, r, codes, ChnInputCodes);
    for (u8 k = 0; k < n; ++k) rows[r].strokes.push_back(static_cast<char>('0' + codes[k]));
    if (r > 0) {
      ASSERT_LE(rows[r - 1].strokes, rows[r].strokes) << "stroke order at " << r;
    }
  }
  CheckEveryRow(ctx, rows, 97);
#endif
}

TEST_F(Stroke, PartialSequencesAndTheTail) {
  struct Case {
    const char* strokes;
    std::u16string exact, longer;  // the characters of [start, exactEnd) and [exactEnd, end)
  };
  const Case cases[] = {
      {"2", u"⼁", u"⼄口日申中田由國國"},  // components have strokes too
      {"25", u"", u"⼄口日申中田由國國"},
      {"251", u"⼄口", u"日申中田由國國"},
      {"2512", u"中", u"田由國國"},      // four strokes: the level-4 node's exact ones first
      {"25121", u"田由", u""},           // five: one packed 3-bit code compared
      {"25112", u"申", u""},
      {"25125", u"", u"國國"},
      {"2512511543", u"", u"國"},        // ten strokes, the two sequences part at the tenth
      {"25125115431", u"國", u""},
      {"1452443425115", u"電", u""},
      {"3", u"⼃", u"人八"},  // the same strokes: in character order
      {"4", u"⼂", u""},
      {"5", u"", u"⼅"},
      {"55", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strokes);
    const RangeOf r = FirstRange(ctx, c.strokes);
    std::u16string exact, longer;
    for (u16 k = r.start; k < r.end; ++k) (k < r.exactEnd ? exact : longer) += layout.strokeRows[k].ch;
    EXPECT_EQ(exact, c.exact);
    EXPECT_EQ(longer, c.longer);
  }
}

TEST_F(Stroke, MatchOfOneCharacterWithAndWithoutWildcards) {
  struct Case {
    const char* strokes;
    char16_t ch;
    u8 variant;
    u8 match;
  };
  const Case cases[] = {
      {"2512", u'中', 0, 1}, {"2512", u'田', 0, 2}, {"2512", u'口', 0, 0}, {"*512", u'中', 0, 1},
      {"*512", u'田', 0, 2}, {"2*1*", u'中', 0, 1}, {"**", u'八', 0, 1},  {"**", u'中', 0, 2},
      {"2512*", u'田', 0, 1}, {"2512*", u'中', 0, 0},
      // 國's two sequences in stroke order: 2512511534 1, then 2512511543 1.
      {"25125115*31", u'國', 1, 1}, {"25125115*31", u'國', 0, 0}, {"2512511*3*1", u'國', 0, 1},
      {"*", u'一', 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.strokes) + " against row of " + std::to_string(c.ch));
    SetInput(ctx, c.strokes);
    StrokeSegmentRange(ctx, 0);
    EXPECT_EQ(StrokeCharMatch(ctx, Row(c.ch, c.variant), 0), c.match);
  }
}

TEST_F(Stroke, WildcardsExpandToEveryFittingCharacter) {
  struct Case {
    const char* strokes;
    std::u16string chars;  // single characters offered, as a set in stroke order
  };
  const Case cases[] = {
      {"*", u"一十土王玉本大電口日申中田由國八人"},  // every existing first stroke
      {"*512", u"中田由國"},
      {"1*", u"十土王玉本大電"},
      {"2512*", u"田由國"},
      {"251*2", u"申"},
      {"*4", u"八人電"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strokes);
    ChnResetState(ctx);
    SymbBufClear(host.symbols());
    Type(std::u16string(c.strokes, c.strokes + std::char_traits<char>::length(c.strokes)));
    ASSERT_EQ(Build(), StatusOk);
    std::u16string singles;
    for (const std::u16string& p : Candidates())
      if (p.size() == 1 && singles.find(p[0]) == std::u16string::npos) singles += p[0];
    std::u16string want = c.chars, got = singles;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

TEST_F(Stroke, SpellingValidity) {
  struct Case {
    const char* keys;
    EngineStatus status;
  };
  const Case cases[] = {
      {"1*2'3", StatusOk},           // the wildcard lies in the first character
      {"1'*", StatusNoMatch},        // a wildcard after the first character
      {"1''2", StatusNoMatch},       // a doubled delimiter
      {"'1", StatusNoMatch},         // a leading delimiter
      {"2512'", StatusOk},           // a trailing one
      {"44", StatusNoMatch},         // strokes no character has
      {"25'4'", StatusNoMatch},      // a later character that only a component has
      {"25'4", StatusOk},            // ...unless it is the open last one (flag 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ChnResetState(ctx);
    SymbBufClear(host.symbols());
    Type(std::u16string(c.keys, c.keys + std::char_traits<char>::length(c.keys)));
    EXPECT_EQ(Build(), c.status);
  }
  // A symbol with no stroke form gives nothing.
  ChnResetState(ctx);
  SymbBufClear(host.symbols());
  ASSERT_EQ(SymbBufAddExplicit(host.symbols(), u'a', 0, 255), StatusOk);
  EXPECT_EQ(Build(), StatusNoMatch);
}

TEST_F(Stroke, PhrasesAcrossDelimitersThenSingleCharacters) {
  Type(u"2512'25");
  ASSERT_EQ(Build(), StatusOk);
  std::vector<std::u16string> c = Candidates();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0], u"中國");
  // The first character's own candidates follow the phrases.
  EXPECT_NE(std::find(c.begin(), c.end(), u"中"), c.end());
  // A trailing delimiter asks for phrases that begin with the character first...
  SymbBufClear(host.symbols());
  ASSERT_EQ(Build(), StatusOk);
  Type(u"34'");
  ASSERT_EQ(Build(), StatusOk);
  c = Candidates();
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[0], u"人口");
  // ...and without such a phrase the search is repeated without the delimiter.
  SymbBufClear(host.symbols());
  ASSERT_EQ(Build(), StatusOk);
  Type(u"2511'");
  ASSERT_EQ(Build(), StatusOk);
  c = Candidates();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0], u"日");
}

TEST_F(Stroke, ChoosingCommitsAndCoversTheSymbols) {
  Type(u"2512'25");
  ASSERT_EQ(Build(), StatusOk);
  u8 consumed = 0;
  EXPECT_EQ(ChnSelectCandidate(ctx, 0, nullptr, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 7);
  ChnPhrase phrase;
  ASSERT_EQ(ChnGetComposedPhrase(ctx, &phrase, nullptr, nullptr), StatusOk);
  EXPECT_EQ(Text(phrase), u"中國");
  EXPECT_EQ(ChnCommitPhrase(ctx), StatusOk);
  // One character of two: the first character's symbols and its delimiter are covered.
  SymbBufClear(host.symbols());
  ASSERT_EQ(Build(), StatusOk);
  Type(u"2512'25");
  ASSERT_EQ(Build(), StatusOk);
  const std::vector<std::u16string> c = Candidates();
  const u16 single = static_cast<u16>(std::find(c.begin(), c.end(), u"中") - c.begin());
  ASSERT_LT(single, c.size());
  EXPECT_EQ(ChnSelectCandidate(ctx, single, nullptr, &consumed), StatusOk);
  EXPECT_EQ(consumed, 5);
  ASSERT_EQ(Build(), StatusOk);
  const std::vector<std::u16string> rest = Candidates();
  const u16 second = static_cast<u16>(std::find(rest.begin(), rest.end(), u"國") - rest.begin());
  ASSERT_LT(second, rest.size());
  EXPECT_EQ(ChnSelectCandidate(ctx, second, nullptr, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 2);
  ASSERT_EQ(ChnGetComposedPhrase(ctx, &phrase, nullptr, nullptr), StatusOk);
  EXPECT_EQ(Text(phrase), u"中國");
}

TEST_F(Stroke, ComponentStandsForItsStrokesAndOffersItsFollowers) {
  // ⼁ then 5 1: the followers of ⼁ that begin 2 5 1; 日 begins so too but does not follow.
  Type(u"\u2F0151");
  ASSERT_EQ(Build(), StatusOk);
  SpellingEntry e{};
  ASSERT_EQ(SpellListCopyEntry(&ctx->spellingList, &e, ctx->spellingList.selected), StatusOk);
  EXPECT_EQ(std::vector<u8>(e.codes, e.codes + e.length), (std::vector<u8>{1, 0x01, 0x2F, 0, 2, 5, 1}));
  std::vector<std::u16string> c = Candidates();
  std::u16string singles;
  for (const auto& p : c)
    if (p.size() == 1) singles += p;
  EXPECT_EQ(singles.find(u'日'), std::u16string::npos);
  EXPECT_NE(singles.find(u'口'), std::u16string::npos);
  EXPECT_NE(singles.find(u'中'), std::u16string::npos);
  EXPECT_NE(singles.find(u'田'), std::u16string::npos);
  // A component in the middle: the symbols before it drop out of the spelling, and
  // choosing covers them, the component and its strokes.
  SymbBufClear(host.symbols());
  ASSERT_EQ(Build(), StatusOk);
  Type(u"12\u2F0151");
  ASSERT_EQ(Build(), StatusOk);
  ASSERT_EQ(SpellListCopyEntry(&ctx->spellingList, &e, ctx->spellingList.selected), StatusOk);
  EXPECT_EQ(std::vector<u8>(e.codes, e.codes + e.length), (std::vector<u8>{1, 0x01, 0x2F, 2, 2, 5, 1}));
  c = Candidates();
  const u16 at = static_cast<u16>(std::find(c.begin(), c.end(), u"口") - c.begin());
  ASSERT_LT(at, c.size());
  u8 consumed = 0;
  EXPECT_EQ(ChnSelectCandidate(ctx, at, nullptr, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 5);
}

TEST_F(Stroke, AComponentChosenIsLearnedNotPushed) {
  // ⼅ has the strokes 5 2; with flag 0 (set at start) two codes admit components.
  Type(u"52");
  ASSERT_EQ(Build(), StatusOk);
  const std::vector<std::u16string> c = Candidates();
  const u16 at = static_cast<u16>(std::find(c.begin(), c.end(), u"\u2F05") - c.begin());
  ASSERT_LT(at, c.size());
  EXPECT_EQ(ChnSelectCandidate(ctx, at, nullptr, nullptr), StatusComponentChosen);
  EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
  // Without flag 0 components are not offered for it.
  ASSERT_EQ(ChnClearFlag0(ctx), StatusOk);
  EXPECT_EQ(Build(), StatusNoMatch);
}

TEST_F(Stroke, FlagZeroResetsOnlyWhenItChanges) {
  Type(u"2512");
  ASSERT_EQ(Build(), StatusOk);
  ASSERT_TRUE(ctx->flagByte & ChnFlag0);
  EXPECT_EQ(ChnSetFlag0(ctx), StatusOk);  // already set: nothing happens
  EXPECT_EQ(ctx->listsStale, 0);
  EXPECT_EQ(ctx->spellingList.count, 1);
  EXPECT_EQ(ChnClearFlag0(ctx), StatusOk);
  EXPECT_EQ(ctx->listsStale, 1);
  EXPECT_EQ(ctx->flagByte & ChnFlag0, 0);
  // In another mode the flag changes without a reset.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  ctx->inputMode = ChnModePinyin;
  ctx->listsStale = 0;
  EXPECT_EQ(ChnSetFlag0(ctx), StatusOk);
  EXPECT_EQ(ctx->listsStale, 0);
  EXPECT_TRUE(ctx->flagByte & ChnFlag0);
}

TEST_F(Stroke, StrokeSpellingOfACharacter) {
  u8 codes[16];
  u8 length = 16;
  ASSERT_EQ(ChnGetStrokeSpelling(ctx, u'國', codes, &length, 1), StatusOk);
  EXPECT_EQ(std::vector<u8>(codes, codes + length), Codes("25125115431"));
  length = 3;  // the first three strokes of a longer character
  ASSERT_EQ(ChnGetStrokeSpelling(ctx, u'電', codes, &length, 0), StatusOk);
  EXPECT_EQ(std::vector<u8>(codes, codes + length), Codes("145"));
  // A row without strokes ends at once: no stroke holds it (the walk does not go on
  // past stroke 5).
  EXPECT_EQ(StrokeSequenceOfIndex(ctx, Row(u'，'), codes, 16), 0);
  struct Refusal {
    char16_t ch;
    u8 capacity, variant;
    bool nullCodes;
    EngineStatus status;
  };
  const Refusal refusals[] = {
      {u'國', 16, 2, false, StatusNotFound},  // two sequences only
      {u'啊', 16, 0, false, StatusNotFound},  // not in the database
      {u'中', 0, 0, false, StatusOutOfRange},
      {u'中', 16, 0, true, StatusOutOfRange},
  };
  for (const Refusal& r : refusals) {
    length = r.capacity;
    codes[0] = 99;
    EXPECT_EQ(ChnGetStrokeSpelling(ctx, r.ch, r.nullCodes ? nullptr : codes, &length, r.variant), r.status);
    EXPECT_EQ(codes[0], 99);
  }
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeCangjie), StatusIllegalMode);  // no code table here
  ctx->inputMode = ChnModeBopomofo;
  length = 16;
  EXPECT_EQ(ChnGetStrokeSpelling(ctx, u'中', codes, &length, 0), StatusIllegalMode);
}

TEST_F(Stroke, TheFiftySixCodesOfAComponentAndItsStrokes) {
  // ⼄ stands for 口's three strokes: with 53 more codes the spelling has 56 and is built;
  // one more would be 57 and is refused, not cut.
  auto typeTail = [&](int pairs, bool extra) {
    SymbBufClear(host.symbols());
    ASSERT_EQ(Build(), StatusOk);
    ASSERT_EQ(SymbBufAddExplicit(host.symbols(), 0x2F04, 0, 255), StatusOk);
    for (int k = 0; k < pairs; ++k) Type(u"'1");
    Type(u"'");
    if (extra) Type(u"1");
  };
  typeTail(26, false);  // 3 + 26 * 2 + 1 = 56 codes
  EXPECT_EQ(Build(), StatusOk);
  SpellingEntry e{};
  ASSERT_EQ(SpellListCopyEntry(&ctx->spellingList, &e, ctx->spellingList.selected), StatusOk);
  EXPECT_EQ(e.length, StrokeSpellingHead + ChnInputCodes);
  typeTail(26, true);  // 57
  EXPECT_EQ(Build(), StatusNoMatch);
}

}  // namespace
}  // namespace qwo::test
