// Candidate matching with spelling correction: the same word offered by a
// store (matched against the symbols' groups) and by a language database
// (matched against the search's class tables) must fit alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/symbuf.h"
#include "lexcore/insert.h"
#include "lexcore/ling.h"
#include "lexcore/match.h"
#include "lexcore/sources.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;

struct Case {
  const char* name;
  std::u16string typed;  // one explicit character per symbol
  std::u16string word;
  u8 correction;
  bool completions;
  i32 searchMode;
  EngineStatus status;
  u8 errors;
};

const Case Cases[] = {
    // Nine symbols, allowance 3.
    {"completion of nine", u"abcdefghi", u"abcdefghixyz", 2, true, 0, StatusOk, 0},
    {"no completions: three extra letters", u"abcdefghi", u"abcdefghixyz", 2, false, 0, StatusOk, 3},
    {"one wrong of nine, one extra", u"abcdefghi", u"abcdxfghij", 2, true, 0, StatusOk, 2},
    {"one wrong of nine, one extra, no completions", u"abcdefghi", u"abcdxfghij", 2, false, 0, StatusOk, 2},
    {"one wrong and three extra", u"abcdefghi", u"abcdxfghixyz", 2, true, 0, StatusNoFit, 0},
    // Allowance 1 at three symbols: a six-letter word that fails is never corrected.
    {"three symbols, six letters", u"abc", u"abxdef", 2, true, 0, StatusNoFit, 0},
    {"no correction", u"abcdef", u"abxdef", 0, true, 0, StatusNoFit, 0},
    {"exchange", u"abcdef", u"abdcef", 2, true, 0, StatusOk, 1},
    {"exchange, first groups only", u"abcdef", u"abdcef", 1, true, 0, StatusOk, 1},
    {"two wrong of six", u"abcdef", u"abxyef", 2, true, 0, StatusOk, 2},
    {"three wrong of six", u"abcdef", u"axyzef", 2, true, 0, StatusNoFit, 0},
    {"a letter left out", u"abcdef", u"abcef", 2, true, 0, StatusOk, 1},
    {"a letter too many", u"abcdef", u"abcxdef", 2, true, 0, StatusOk, 1},
    // The first letter on the second symbol only.
    {"first letter late, mode 0", u"xbcdef", u"bcdef", 2, true, 0, StatusOk, 1},
    {"first letter late, mode 2", u"xbcdef", u"bcdef", 2, true, 2, StatusNoFit, 0},
    {"first letter late, mode 4", u"xbcdef", u"bcdef", 2, true, 4, StatusOk, 1},
    {"one letter of two symbols", u"ab", u"a", 2, true, 0, StatusNoFit, 0},
};

class Matching : public testing::TestWithParam<Case> {
 protected:
  void Prepare(lxt::Engine& e, const Case& c) {
    e.Type(c.typed);
    e.w()->maxCandidateLength = EntryChars;
    if (!c.completions) {
      ASSERT_EQ(LingDisableCompletion(e.s()), StatusOk);
    }
    ASSERT_EQ(LingSetSearchMode(e.s(), c.searchMode), StatusOk);
  }
};

TEST_P(Matching, StoreAndDatabaseWordsFitAlike) {
  const Case& c = GetParam();
  const u16 L = static_cast<u16>(c.typed.size());
  const u8 correction = L < 3 ? 0 : c.correction;

  lxt::Engine store;
  Prepare(store, c);
  SelectionEntry e = lxt::Entry(c.word, SourceUserStore);
  EXPECT_EQ(CandidateMatchKeys(store.s(), &e, 0, L, correction), c.status);
  if (c.status == StatusOk) {
    EXPECT_EQ(e.errorCount, c.errors);
  }

  lxt::Engine db;
  // A long word that fits nothing gives the database columns for every input.
  ASSERT_EQ(db.Load(lxt::WriteLdb({lxt::Utf8(c.word), "qqqqqqqqqqqqqqqq"})), StatusOk);
  Prepare(db, c);
  ListAddLdbCandidates(db.s(), 0, L, PassMain, correction);
  const SelectionEntry* found = db.Slot(c.word);
  EXPECT_EQ(found != nullptr, c.status == StatusOk);
  if (found != nullptr) {
    EXPECT_EQ(found->errorCount, c.errors);
    EXPECT_EQ(found->completionLength, c.errors == 0 ? c.word.size() - L : 0u);
    // The database word's alternatives are counted from the search's masks,
    // the store word's from its symbols' groups.
    EXPECT_EQ(found->altKeyCount, e.altKeyCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Matching, testing::ValuesIn(Cases), [](const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// Taps of two groups each (the second a later alternative): a database word
// is matched against the search's masks, a store word against the symbols'
// groups, and both must come out with the same edits, alternatives and key
// probability, with corrections counted from the first groups or from all.
TEST(MatchingDetails, TappedWordsFitAlikeFromMasksAndFromGroups) {
  const std::u16string first = u"tapinvest", second = u"rsouhbrdy";
  const std::u16string words[] = {u"tapinvest", u"tapinvests", u"taoinvest", u"rspinvest", u"tapinvesy",
                                  u"tpainvest", u"tapnvest",   u"tapinvestxyz", u"tabinvest", u"sapinbest",
                                  u"tapinves",  u"tapiinvest", u"taoinvesy",    u"tapinvest'"};
  for (const u8 correction : {u8{1}, u8{2}}) {
    for (const bool completions : {true, false}) {
      auto prepare = [&](lxt::Engine& e) {
        for (std::size_t i = 0; i < first.size(); ++i) e.Tap(std::u16string{first[i], second[i]}, {200, 60});
        e.w()->maxCandidateLength = EntryChars;
        if (!completions) {
          ASSERT_EQ(LingDisableCompletion(e.s()), StatusOk);
        }
      };
      const u16 L = static_cast<u16>(first.size());
      for (const std::u16string& word : words) {
        SCOPED_TRACE(lxt::Utf8(word) + (completions ? " with completions" : "") + " correction " +
                     std::to_string(correction));
        lxt::Engine store;
        prepare(store);
        SelectionEntry e = lxt::Entry(word, SourceUserStore);
        const EngineStatus st = CandidateMatchKeys(store.s(), &e, 0, L, correction);

        lxt::Engine db;
        ASSERT_EQ(db.Load(lxt::WriteLdb({lxt::Utf8(word), "qqqqqqqqqqqqqqqq"})), StatusOk);
        prepare(db);
        ListAddLdbCandidates(db.s(), 0, L, PassMain, correction);
        const SelectionEntry* found = db.Slot(word);
        ASSERT_EQ(found != nullptr, st == StatusOk);
        if (found == nullptr) continue;
        EXPECT_EQ(found->errorCount, e.errorCount);
        EXPECT_EQ(found->altKeyCount, e.altKeyCount);
        EXPECT_EQ(found->keyProbability, e.keyProbability);
      }
    }
  }
}

TEST(MatchingDetails, AnExtraApostropheAtTheEndIsNoWorseFit) {
  lxt::Engine e;
  ASSERT_EQ(e.Load(lxt::WriteLdb({"goin'"})), StatusOk);
  ASSERT_EQ(LingDisableCompletion(e.s()), StatusOk);
  e.Type(u"goin");
  e.w()->maxCandidateLength = 4;
  ListAddLdbCandidates(e.s(), 0, 4, PassMain, 2);
  const SelectionEntry* found = e.Slot(u"goin'");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->errorCount, 1);
  EXPECT_EQ(found->altKeyCount, 0);
  EXPECT_EQ(found->sourceCode, SourceLdbTrailing);

  // A store word keeps its source.
  SelectionEntry word = lxt::Entry(u"goin'", SourceUserStore);
  ASSERT_EQ(CandidateMatchKeys(e.s(), &word, 0, 4, 2), StatusOk);
  EXPECT_EQ(word.sourceCode, SourceUserStore);
  EXPECT_EQ(word.errorCount, 1);
}

TEST(MatchingDetails, ALockedSymbolTakesOnlyItsOwnCharacterInPlace) {
  lxt::Engine e;
  for (const char16_t* k : {u"abc", u"def", u"ghi", u"jkl", u"mno", u"pqr"}) e.Key(k);
  e.w()->symbols[0].exactChar = u'a';
  e.w()->symbols[1].exactChar = u'e';
  e.w()->symbols[2].exactChar = u'h';
  e.w()->symbols[2].locked = 1;
  for (const char16_t* w : {u"aehjmp", u"AEHkmp"}) {
    SelectionEntry fits = lxt::Entry(w, SourceUserStore);
    EXPECT_EQ(CandidateMatchKeys(e.s(), &fits, 0, 6, 2), StatusOk) << lxt::Utf8(w);
    EXPECT_EQ(fits.errorCount, 0);
  }
  // Another letter of the locked key, even with one edit allowed: refused.
  for (const char16_t* w : {u"aegjmp", u"aejmp", u"eahjmp"}) {
    SelectionEntry wrong = lxt::Entry(w, SourceUserStore);
    EXPECT_EQ(CandidateMatchKeys(e.s(), &wrong, 0, 6, 2), StatusNoFit) << lxt::Utf8(w);
  }
  // After the locked part a letter may still be corrected.
  SelectionEntry later = lxt::Entry(u"aehxmp", SourceUserStore);
  EXPECT_EQ(CandidateMatchKeys(e.s(), &later, 0, 6, 2), StatusOk);
  EXPECT_EQ(later.errorCount, 1);
}

TEST(MatchingDetails, CorrectedWordsKeepTheBestKeyProbability) {
  // Taps whose first groups weigh 255 (factor 15); the third tap also offers a
  // light x (factor 1). An edit counts 5 in the product.
  lxt::Engine e;
  e.Tap(u"a", {255});
  e.Tap(u"b", {255});
  e.Tap(u"cx", {255, 17});
  e.Tap(u"d", {255});
  e.Tap(u"e", {255});
  e.Tap(u"f", {255});
  SelectionEntry exact = lxt::Entry(u"abcdef", SourceUserStore);
  ASSERT_EQ(CandidateMatchKeys(e.s(), &exact, 0, 6, 2), StatusOk);
  SelectionEntry later = lxt::Entry(u"abxdef", SourceUserStore);
  ASSERT_EQ(CandidateMatchKeys(e.s(), &later, 0, 6, 2), StatusOk);
  EXPECT_EQ(later.errorCount, 0);  // a later group is no edit
  EXPECT_EQ(later.altKeyCount, 1);
  SelectionEntry wrong = lxt::Entry(u"abydef", SourceUserStore);
  ASSERT_EQ(CandidateMatchKeys(e.s(), &wrong, 0, 6, 2), StatusOk);
  EXPECT_EQ(wrong.errorCount, 1);
  // 15^5 x 1 >> 8 for the exact word, 15^5 x 5 >> 8 with the one edit.
  EXPECT_EQ(exact.keyProbability, 15u * 15 * 15 * 15 * 15 * 15 >> 8);
  EXPECT_EQ(wrong.keyProbability, 15u * 15 * 15 * 15 * 15 * 5 >> 8);
  // With first groups only the later group is an edit.
  SelectionEntry strict = lxt::Entry(u"abxdefg", SourceUserStore);
  ASSERT_EQ(LingDisableCompletion(e.s()), StatusOk);
  ASSERT_EQ(CandidateMatchKeys(e.s(), &strict, 0, 6, 1), StatusOk);
  EXPECT_EQ(strict.errorCount, 2);
}

}  // namespace
