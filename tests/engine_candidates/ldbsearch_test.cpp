// Candidates from typed keys: the language database search and the user word
// store's source, each driven on its own after ListReset, and both into one list.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "candidate_engine.h"
#include "candidates/languages.h"
#include "candidates/ldbsearch.h"
#include "ldb_host.h"
#include "stores/rudb.h"

namespace qwo::test {
namespace {

// Puts language databases into a host, types keys as symbols, runs a candidate search and checks
// the words, ranks and sources that land in the list. Control runs from SetUp, which installs the
// databases and selects a language, through Type, which fills the symbol buffer, to Search or
// RudbAddCandidates, which add to the list in the shared LinguisticInfo. Ranked then reads the
// list back as a sorted copy. Searches add to whatever the list already holds, so a test calls
// Reset between independent searches and leaves it out where two sources should mix. The user word
// fixture builds on the database fixture and adds a small store with words of several kinds.
std::vector<u8> SmallLdb() {
  std::ifstream in(TYPHRA_SMALL_LDB, std::ios::binary);
  EXPECT_TRUE(in) << TYPHRA_SMALL_LDB;
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// The database host with keys typed the candidate tests' way.
class SearchTest : public ::testing::Test {
 protected:
  // Both files are set before Install, and the language is selected after it. The second language
  // stays 0 here, so the German database is present but not current until a test selects it.
  void SetUp() override {
    host.SetFile(0x0109, SmallLdb());
    ldbwrite::LdbWriterOptions german;
    german.language = 0x0107;
    host.SetFile(0x0107, WriteLdb({"der", "die", "das", "ein", "ist"}, german));
    ASSERT_EQ(host.Install(), StatusOk);
    ASSERT_EQ(LingSetLanguages(ctx(), 0x0109, 0), StatusOk);
    info()->featureFlags |= FeatureCompletions;
    info()->completionMinInput = 2;
    Reset();
  }
  LinguisticContext* ctx() { return host.ctx(); }
  LinguisticInfo* info() { return host.info(); }
  // The build fields are written after ListReset, so the next search starts from these values
  // whatever ListReset leaves in them. The symbol buffer is not touched here.
  void Reset() {
    ListReset(ctx());
    info()->build.maxWordLength = 64;
    info()->build.offeredCount = 0;
    info()->build.sawLdbWord = 0;
    info()->build.insertsSinceSort = 0;
  }
  // Each char becomes one symbol with a single alternative of weight 255. The cast through u8
  // keeps bytes above 0x7F from being sign-extended, but a multi-byte UTF-8 letter would become
  // several symbols, so use single-byte text. A failed ASSERT leaves only this helper, not the
  // calling test.
  void Type(const std::string& word) {
    WordSymbInfo* b = host.symbols();
    SymbBufClear(b);
    for (char ch : word) {
      const u16 c = static_cast<u8>(ch);
      const u8 w = 255;
      ASSERT_EQ(SymbBufAddAlternatives(b, &c, &w, 1, 0, NoListIndex), StatusOk);
    }
  }
  // The count starts at 0 on each call, so the result covers this search alone even when the list
  // already holds entries. The tests use mode 2 to get corrections and mode 0 to go without them.
  u8 Search(u16 n, u8 mode, u16 language = 0x0109) {
    u8 offered = 0;
    ListAddLdbCandidates(ctx(), language, 0, n, &offered, 0, mode);
    return offered;
  }
  // Sorting a copy leaves the list in its own order. ListRankCompare gives a positive value when
  // its first entry ranks ahead, and the stable sort keeps ties in list order.
  std::vector<SelectionEntry> Ranked() {
    std::vector<SelectionEntry> out(info()->listEntries, info()->listEntries + info()->build.listCount);
    std::stable_sort(out.begin(), out.end(), [&](const SelectionEntry& a, const SelectionEntry& b) {
      return ListRankCompare(info(), &a, &b) > 0;
    });
    return out;
  }
  std::vector<std::u16string> RankedWords() {
    std::vector<std::u16string> out;
    for (const SelectionEntry& e : Ranked()) out.push_back(Text(e));
    return out;
  }
  LdbHost host;
};

TEST_F(SearchTest, ExactWordCorrectionsAndCompletionsInRankOrder) {
  Type("the");
  const u8 offered = Search(3, 2);
  // Whole words first (a correction before completions longer than its error),
  // completions by frequency.
  EXPECT_EQ(RankedWords(), (std::vector<std::u16string>{u"the", u"THE", u"he", u"there", u"their"}));
  const std::vector<SelectionEntry> r = Ranked();
  EXPECT_EQ(r[0].errorCount, 0);
  EXPECT_EQ(r[0].frequency, 65535) << "word 0";
  // This is not the position in the word list: the most frequent word is at position 0 and still
  // gets 1, because its own 65535 equals the value the count starts from.
  EXPECT_EQ(r[0].wordIndex, 1) << "the equal-frequency count starts from 65535";
  EXPECT_EQ(r[2].errorCount, 1) << "he";
  // Five letters less the three typed leave 2.
  EXPECT_EQ(r[3].completionLength, 2) << "there";
  EXPECT_EQ(offered, 5);
  for (const SelectionEntry& e : r) {
    EXPECT_EQ(e.sourceCode, SourceLdbWord);
    EXPECT_EQ(e.languageSlot, 1);
  }
}

TEST_F(SearchTest, WithoutCorrectionOnlyTheTypedStart) {
  Type("the");
  Search(3, 0);
  EXPECT_EQ(RankedWords(), (std::vector<std::u16string>{u"the", u"THE", u"there", u"their"}));
  // One or two symbols are never corrected, whatever the mode.
  Reset();
  // Mode 2 is used on purpose: the empty list then comes from the input's length and not from the
  // mode.
  Type("tp");
  Search(2, 2);
  EXPECT_TRUE(RankedWords().empty());
}

TEST_F(SearchTest, AWordReachedByAnApostropheComesFirst) {
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  host.SetFile(0x0109, WriteLdb({"don't", "done", "dont"}, o));
  // Selecting the language again after SetFile is what brings the new file into use.
  ASSERT_EQ(LingSetLanguages(ctx(), 0x0109, 0), StatusOk);
  Type("dont");
  Search(4, 2);
  const std::vector<SelectionEntry> r = Ranked();
  // Source 13 ranks before the plain database words, the exact one included.
  ASSERT_EQ(RankedWords(), (std::vector<std::u16string>{u"don't", u"dont", u"done"}));
  EXPECT_EQ(r[0].sourceCode, SourceLdbLowered);
  EXPECT_EQ(r[0].errorCount, 1);
  // The frequency is 65535 divided by the position counted from 1. "dont" is third and gets 21845,
  // "done" is second and gets 32767, yet "dont" leads because a word without errors ranks before a
  // correction.
  EXPECT_EQ(r[1].frequency, 65535 / 3);
  EXPECT_EQ(r[2].frequency, 65535 / 2);
}

TEST_F(SearchTest, AnotherLanguageIsSearchedAndSelectedBack) {
  ASSERT_EQ(LingSetLanguages(ctx(), 0x0109, 0x0107), StatusOk);
  Type("die");
  Search(3, 0, 0x0107);
  // The search had to switch to the German database, and the primary one must be current again
  // afterwards.
  EXPECT_EQ(info()->ldbLanguage, 0x0109);
  const std::vector<SelectionEntry> r = Ranked();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(Text(r[0]), u"die");
  EXPECT_EQ(r[0].languageSlot, 2) << "not the primary language's database";
}

// Three separate reasons to offer nothing: no symbols, the loaded flag cleared, the ready
// signature cleared. The flag is set again before the signature is cleared, so each is tried
// alone. There is no Reset in between, so the final list count covers all three searches.
TEST_F(SearchTest, NothingWithoutADatabaseOrInput) {
  Type("the");
  EXPECT_EQ(Search(0, 2), 0);
  info()->featureFlags &= ~FeatureLdbLoaded;
  EXPECT_EQ(Search(3, 2), 0);
  info()->featureFlags |= FeatureLdbLoaded;
  ctx()->ldbReadySignature = 0;
  EXPECT_EQ(Search(3, 2), 0);
  EXPECT_EQ(info()->build.listCount, 0);
}

TEST_F(SearchTest, OfferedCountStopsAt255) {
  std::vector<std::string> words;
  // Gives "a1000" to "a1299", 300 words that all complete the typed "a". A wrapping u8 count would
  // end at 44 instead of 255.
  for (int i = 0; i < 300; ++i) words.push_back("a" + std::to_string(1000 + i));
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  host.SetFile(0x0109, WriteLdb(words, o));
  ASSERT_EQ(LingSetLanguages(ctx(), 0x0109, 0), StatusOk);
  Type("a");
  EXPECT_EQ(Search(1, 0), 255);
  EXPECT_EQ(info()->build.listCount, info()->maxCompletions) << "completions fill their share of the list";
}

TEST_F(SearchTest, InputsOfMoreThanThirtyTwoSymbols) {
  // Positions 32 and above have no rows in the search state: they are asked of
  // the symbols themselves.
  const std::string longWord = "abcdefghijklmnopqrstuvwxyzabcdef";  // 32 letters
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  o.sectionCount = 32;
  host.SetFile(0x0109, WriteLdb({longWord, "abc"}, o));
  ASSERT_EQ(LingSetLanguages(ctx(), 0x0109, 0), StatusOk);
  // The word has 32 letters and ends in "f". One or two extra keys cost one error each. In the
  // third case "x" replaces the "f" and two keys follow, which makes 3. Four extra keys are too
  // many, and the word is not offered.
  struct {
    std::string keys;
    int errors;  // -1: not offered
  } cases[] = {{longWord + "g", 1}, {longWord + "gh", 2}, {longWord.substr(0, 31) + "xgh", 3}, {longWord + "ghij", -1}};
  for (const auto& c : cases) {
    // Without this the long word found for an earlier case would still be in the list, and the
    // last case could not show that it is missing.
    Reset();
    Type(c.keys);
    Search(static_cast<u16>(c.keys.size()), 2);
    const SelectionEntry* e = nullptr;
    // Length 32 is enough to identify the long word, since the only other word in the database is
    // "abc".
    for (int i = 0; i < info()->build.listCount; ++i)
      if (info()->listEntries[i].wordLength == 32) e = &info()->listEntries[i];
    if (c.errors < 0) {
      EXPECT_EQ(e, nullptr) << c.keys;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.keys;
    EXPECT_EQ(e->errorCount, c.errors) << c.keys;
  }
  // Without correction such an input searches nothing.
  Reset();
  Type(longWord + "g");
  EXPECT_EQ(Search(33, 0), 0);
}

// --- The user word store --------------------------------------------------------------

class UserWordsTest : public SearchTest {
 protected:
  // The base SetUp comes first because the store is registered in the context it installs. The
  // image is a fixture member so that the buffer stays alive and in place for the whole test.
  void SetUp() override {
    SearchTest::SetUp();
    image.assign(RudbMinImageSize, 0);
    ASSERT_EQ(RudbRegister(ctx(), image.data(), static_cast<u16>(image.size()), nullptr), StatusOk);
    auto add = [&](std::u16string_view w, u16 frequency) {
      ASSERT_EQ(RudbInsertWord(ctx(), reinterpret_cast<const u16*>(w.data()), static_cast<u16>(w.size()), frequency),
                StatusOk);
    };
    add(u"thesis", 500);
    add(u"thy", 300);
    add(u"thermos", RudbFreqTrialWord);
    // Reorder words carry only the low byte of a language: 0x09 matches the current 0x0109, while
    // 0x07 matches nothing selected here.
    for (auto [w, language] : {std::pair{u"Thea", 0x09}, {u"Theo", 0x07}}) {
      SelectionEntry e = Candidate(w);
      ASSERT_EQ(RudbAddReorderWord(ctx(), &e, 400, static_cast<u8>(language), 1, 0), StatusOk);
    }
  }
  std::vector<u8> image;
};

TEST_F(UserWordsTest, WordsOfTheStoreAsCandidates) {
  Type("the");
  EXPECT_EQ(RudbAddCandidates(ctx(), RudbAnyKind, 0, 3, 0, 2), StatusOk);
  // Theo's language is neither of the current ones. The completions bring their
  // typed parts (no database word was offered yet), which rank last.
  EXPECT_EQ(RankedWords(), (std::vector<std::u16string>{u"thy", u"thesis", u"Thea", u"thermos", u"the", u"The"}));
  // The entries are looked up by their text because the list itself is not in rank order.
  for (int i = 0; i < info()->build.listCount; ++i) {
    const SelectionEntry& e = info()->listEntries[i];
    const std::u16string w = Text(e);
    if (w == u"thermos") {
      EXPECT_EQ(e.sourceCode, SourceCountdown);
    }
    if (w == u"thesis") {
      EXPECT_EQ(e.sourceCode, SourceUserStore);
      EXPECT_EQ(e.isUserWord, 1);
      EXPECT_EQ(e.rankClass, 6);
    }
    if (w == u"Thea") {
      EXPECT_EQ(e.isUserWord, 0);
      EXPECT_EQ(e.rankClass, 1) << "a reorder word ranks below user words";
    }
    if (w == u"thy") {
      EXPECT_EQ(e.errorCount, 1);
    }
  }

  // Only user words; from a later start the words are lower-cased.
  Reset();
  // Asking for reorder words alone drops "thy", "thesis" and "thermos", and leaves "Thea" with its
  // typed part.
  EXPECT_EQ(RudbAddCandidates(ctx(), RudbReorderWord, 0, 3, 0, 2), StatusOk);
  EXPECT_EQ(RankedWords(), (std::vector<std::u16string>{u"Thea", u"The"}));
  Reset();
  WordSymbInfo* b = host.symbols();
  SymbBufClear(b);
  for (char ch : std::string("xthe")) {
    const u16 c = static_cast<u8>(ch);
    const u8 w = 255;
    SymbBufAddAlternatives(b, &c, &w, 1, 0, NoListIndex);
  }
  // Start 1 with 3 symbols skips the "x" and matches "the".
  EXPECT_EQ(RudbAddCandidates(ctx(), RudbReorderWord, 1, 3, 0, 2), StatusOk);
  EXPECT_EQ(RankedWords(), (std::vector<std::u16string>{u"thea", u"the"}));
  // Without the store's feature bit nothing is offered.
  Reset();
  // The call still returns StatusOk, so a caller can tell a switched-off store only by the empty
  // result.
  info()->featureFlags &= ~FeatureRudbRegistered;
  EXPECT_EQ(RudbAddCandidates(ctx(), RudbAnyKind, 0, 3, 0, 2), StatusOk);
  EXPECT_EQ(info()->build.listCount, 0);
}

TEST_F(UserWordsTest, StoreAndDatabaseTogetherInRankOrder) {
  Type("the");
  // No Reset follows, so the database search meets the store's entries in the list. That is how
  // the "the" added here as a typed part can become a whole word.
  RudbAddCandidates(ctx(), RudbAnyKind, 0, 3, 0, 2);
  u8 offered = 0;
  ListAddLdbCandidates(ctx(), 0x0109, 0, 3, &offered, 0, 2);
  // The source orders before the errors: a user word's correction leads. The
  // database word "the" took over the typed part of "thesis" and made it whole.
  EXPECT_EQ(RankedWords(), (std::vector<std::u16string>{u"thy", u"the", u"THE", u"he", u"thesis", u"Thea", u"there",
                                                        u"their", u"thermos", u"The"}));
}

}  // namespace
}  // namespace qwo::test
