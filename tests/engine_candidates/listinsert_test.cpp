// The selection list's insertion: ranking of two entries, merging of equal
// words, partial-word entries, the stem, case, the host filter and eviction,
// and a full list at the largest and at a small capacity.
#include <gtest/gtest.h>

#include <functional>

#include "candidate_engine.h"

namespace qwo::test {
namespace {

// --- Ranking ------------------------------------------------------------------------

SelectionEntry Whole(const char* word, u8 errors = 0, u32 score = 100) {
  SelectionEntry e = Candidate(U(word));
  e.wholeWord = 1;
  e.errorCount = errors;
  // The score is set by hand, so the ranking can be tested without running the scoring.
  e.score = score;
  return e;
}

// Units past the typed part make the entry a completion: "then" with extra 1 stands for "the"
// typed and one unit added.
SelectionEntry Completion(const char* word, u16 extra, u8 errors = 0, u32 score = 100) {
  SelectionEntry e = Whole(word, errors, score);
  e.wholeWord = 0;
  e.completionLength = extra;
  return e;
}

// The entries are given as functions, so they are built when a case runs and not while the table
// is initialised.
struct RankCase {
  const char* name;
  std::function<SelectionEntry()> a, b;
  int expected;  // sign of ListRankCompare(a, b): 1 a first
  // Optional: a row without it is ranked with the engine's info as the fixture sets it up.
  std::function<void(LinguisticInfo*)> setup = nullptr;
};

// The entry is taken by value, so the edit changes a copy and a table row can stay a single
// expression.
SelectionEntry With(SelectionEntry e, const std::function<void(SelectionEntry&)>& edit) {
  edit(e);
  return e;
}

// In many rows the entry expected to lose has the far larger score, such as 9999 against 1. The
// rule named in the row must therefore be decided before the score is looked at. The row about
// near keys without errors works the other way: the score wins because near keys are not compared
// there.
const RankCase kRankCases[] = {
    {"whole word with one error before a one-unit completion", [] { return Whole("tha", 1); },
     [] { return Completion("then", 1); }, 1},
    {"whole word with two errors after a one-unit completion", [] { return Whole("tha", 2); },
     [] { return Completion("then", 1); }, -1},
    {"an empty entry comes after", [] { return With(Whole("x"), [](auto& e) { e.wordLength = 0; }); },
     [] { return Whole("the", 3); }, -1},
    {"a weak partial word after anything", [] { return With(Whole("th"), [](auto& e) { e.sourceCode = 46; }); },
     [] { return With(Whole("version"), [](auto& e) { e.sourceCode = 47; }); }, -1},
    {"diagnostics after a stem partial", [] { return With(Whole("version"), [](auto& e) { e.sourceCode = 47; }); },
     [] { return With(Whole("th"), [](auto& e) { e.sourceCode = 46, e.rankClass = 2; }); }, -1},
    {"between builder entries the smaller source", [] { return With(Whole("a"), [](auto& e) { e.sourceCode = 47; }); },
     [] { return With(Whole("b"), [](auto& e) { e.sourceCode = 50; }); }, 1},
    {"a kept entry before a database word", [] { return With(Whole("the"), [](auto& e) { e.sourceCode = 17 | SourceKept; }); },
     [] { return Whole("tha", 0, 9999); }, 1},
    {"fewer errors first", [] { return Whole("the", 1, 1); }, [] { return Whole("thy", 2, 9999); }, 1},
    {"both with errors: fewer near keys first",
     [] { return With(Whole("the", 1, 1), [](auto& e) { e.nearKeyCount = 0; }); },
     [] { return With(Whole("thy", 1, 9999), [](auto& e) { e.nearKeyCount = 1; }); }, 1},
    {"no errors: near keys do not count",
     [] { return With(Whole("the", 0, 1), [](auto& e) { e.nearKeyCount = 0; }); },
     [] { return With(Whole("thy", 0, 9999), [](auto& e) { e.nearKeyCount = 1; }); }, -1},
    {"the larger score", [] { return Whole("the", 0, 500); }, [] { return Whole("thy", 0, 100); }, 1},
    {"the smaller word index", [] { return With(Whole("the"), [](auto& e) { e.wordIndex = 1; }); },
     [] { return With(Whole("thy"), [](auto& e) { e.wordIndex = 2; }); }, 1},
    {"equal", [] { return Whole("the"); }, [] { return Whole("thy"); }, 0},
    {"a regular completion before an irregular whole word", [] { return Completion("there", 2); },
     [] { return With(Whole("the"), [](auto& e) { e.sourceCode = 45; }); }, 1},
    {"punctuation before a completion", [] { return With(Whole("."), [](auto& e) { e.sourceCode = 42; }); },
     [] { return Completion("there", 2); }, 1},
    {"context words: the flagged one",
     [] { return With(Whole("the"), [](auto& e) { e.sourceCode = 11, e.contextFlag = 1; }); },
     [] { return With(Whole("thy", 0, 999), [](auto& e) { e.sourceCode = 11; }); }, 1},
    {"ranked by near keys before errors",
     [] { return With(Whole("the", 2), [](auto& e) { e.nearKeyCount = 0; }); },
     [] { return With(Whole("thy", 1), [](auto& e) { e.nearKeyCount = 1; }); }, 1,
     [](LinguisticInfo* info) { info->build.rankByNearKeys = 1; }},
    {"two languages: the primary first", [] { return Whole("the", 0, 1); },
     [] { return With(Whole("die", 0, 999), [](auto& e) { e.languageSlot = 2; }); }, 1,
     [](LinguisticInfo* info) { info->secondaryLanguage = 0x0107; }},
    {"two languages: the word's language first", [] { return Whole("the", 0, 999); },
     [] { return With(Whole("die", 0, 1), [](auto& e) { e.languageSlot = 2; }); }, -1,
     [](LinguisticInfo* info) { info->secondaryLanguage = 0x0107, info->wordLanguage = 0x0107; }},
};

class RankTable : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankTable, OrderOfTwoEntriesBothWays) {
  const RankCase& c = GetParam();
  CandidateEngine engine;
  // An empty std::function tests false here; calling it would throw.
  if (c.setup) c.setup(engine.info());
  const SelectionEntry a = c.a(), b = c.b();
  // The size of the result carries no meaning for these cases, so both directions are reduced to
  // -1, 0 or 1.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  EXPECT_EQ(sign(ListRankCompare(engine.info(), &a, &b)), c.expected);
  // Swapping the entries must turn the sign round, and a tie must stay a tie. Otherwise the order
  // of the list would depend on which entry was inserted first.
  EXPECT_EQ(sign(ListRankCompare(engine.info(), &b, &a)), -c.expected);
}

// Test names in googletest must be unique and free of spaces, so the row's text goes through
// CaseName, and two rows must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Cases, RankTable, ::testing::ValuesIn(kRankCases),
                         [](const ::testing::TestParamInfo<RankCase>& info) { return CaseName(info.param.name); });

TEST(Rank, SinglePunctuationKeyPutsPunctuationFirst) {
  CandidateEngine engine;
  engine.Type("x");
  // The class is set by hand after typing, which turns the one typed key into the single
  // punctuation key the rule looks for. The mark then comes before a word with score 9999.
  engine.symbols()->symbols[0].symbolClass = SymbClassAllExact;
  const SelectionEntry punct = With(Whole("."), [](auto& e) { e.sourceCode = 42; });
  const SelectionEntry word = Whole("x", 0, 9999);
  EXPECT_GT(ListRankCompare(engine.info(), &punct, &word), 0);
  const SelectionEntry kept = With(Whole("x"), [](auto& e) { e.sourceCode = 17 | SourceKept; });
  EXPECT_LT(ListRankCompare(engine.info(), &punct, &kept), 0) << "a kept entry keeps its place";
}

// --- Insertion ----------------------------------------------------------------------

int Score(CandidateEngine& engine, SelectionEntry e, u16 n) { return CandidateScore(engine.ctx(), &e, n, 0); }

// One slot makes each insertion a direct contest with the entry already there. The calls build on
// each other, so their order matters: "the" has to be in place before "thy" is turned down, and
// "v1.0" before "v2.0" is.
TEST(Insert, CapacityOneReplacesDropsAndTakesBuilderEntries) {
  CandidateEngine engine(1);
  EXPECT_EQ(Score(engine, Candidate(u"tha", SourceLdbWord, 10), 3), 0);
  EXPECT_EQ(Score(engine, Candidate(u"the", SourceLdbWord, 50), 3), 0);
  EXPECT_EQ(engine.Words(), std::vector<std::u16string>{u"the"}) << "the better candidate replaces";
  // A dropped candidate also returns 0, so the return value does not tell whether the word went in
  // and the list has to be read.
  EXPECT_EQ(Score(engine, Candidate(u"thy", SourceLdbWord, 5), 3), 0);
  EXPECT_EQ(engine.Words(), std::vector<std::u16string>{u"the"}) << "a weaker one is dropped";
  EXPECT_EQ(Score(engine, Candidate(u"v1.0", SourceDiagnostic, 1), 4), 0);
  EXPECT_EQ(engine.Words(), std::vector<std::u16string>{u"v1.0"}) << "a diagnostic replaces without comparison";
  // The frequency of 9999 does not help: both are builder entries, and between those the source
  // code decides first.
  EXPECT_EQ(Score(engine, Candidate(u"v2.0", SourceAlternative, 9999), 4), 0);
  EXPECT_EQ(engine.Words(), std::vector<std::u16string>{u"v1.0"}) << "between builder entries the smaller source";
}

TEST(Insert, EqualWordsMerge) {
  CandidateEngine engine;
  EXPECT_EQ(Score(engine, Candidate(u"brb", SourceLdbWord, 10), 3), 0);
  // The text equals the entry already in the list, so the pair is merged into it. StatusWordFound
  // reports this, and the count stays at 1.
  SelectionEntry pair = Candidate(u"brb", SourceUserPair, 0x3FFF);
  const std::u16string sub = u"be right back";
  pair.substitutionLength = static_cast<u16>(sub.size());
  std::copy(sub.begin(), sub.end(), pair.substitution);
  EXPECT_EQ(Score(engine, pair, 3), StatusWordFound);
  ASSERT_EQ(engine.build().listCount, 1);
  // The merge picks field by field: the rank class and the substitution come from the pair, and
  // the frequency becomes 0x3FFF instead of 10.
  const SelectionEntry& e = engine.list()[0];
  EXPECT_EQ(e.rankClass, 6) << "the larger rank class";
  EXPECT_EQ(e.substitutionLength, sub.size()) << "the second brings the substitution";
  EXPECT_EQ(e.frequency, 0x3FFF) << "the better ordering data";
}

TEST(Insert, WordEqualToItsSubstitutionIsNotInserted) {
  CandidateEngine engine;
  // The two substitution units spell the word itself, so the pair would offer nothing new. The
  // call still returns 0, and the empty list is what shows that the entry was left out.
  SelectionEntry e = Candidate(u"ok", SourceUserPair);
  e.substitutionLength = 2;
  e.substitution[0] = u'o';
  e.substitution[1] = u'k';
  EXPECT_EQ(Score(engine, e, 2), 0);
  EXPECT_EQ(engine.build().listCount, 0);
}

TEST(Insert, CompletionAlsoInsertsItsTypedPartUntilADatabaseWordWasSeen) {
  CandidateEngine engine;
  // Three symbols count as typed, so the first three units, "abc", go in as an entry of their own
  // beside the completion "abcdef".
  EXPECT_EQ(Score(engine, Candidate(u"abcdef", SourceUserStore), 3), 0);
  const SelectionEntry* p = engine.Find(u"abc");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->sourceCode, SourcePartial);
  EXPECT_EQ(p->wholeWord, 0) << "the partial entry starts zeroed";
  EXPECT_EQ(p->rankClass, 1);
  // The partial entry is exactly the typed part, so it has no completion units, unlike the word it
  // was taken from.
  EXPECT_EQ(p->completionLength, 0);

  engine.Reset();
  // The database word has to come first, since what was seen before decides whether the later
  // completion adds its typed part.
  EXPECT_EQ(Score(engine, Candidate(u"abx", SourceLdbWord), 3), 0);
  EXPECT_EQ(Score(engine, Candidate(u"abcdef", SourceUserStore), 3), 0);
  EXPECT_EQ(engine.Find(u"abc"), nullptr) << "after a database word no partial entry";

  engine.Reset();
  // Set after the reset, so that it is in force for both insertions that follow.
  engine.build().stemMode = 1;
  EXPECT_EQ(Score(engine, Candidate(u"abx", SourceLdbWord), 3), 0);
  EXPECT_EQ(Score(engine, Candidate(u"abcdef", SourceUserStore), 3), 0);
  ASSERT_NE(engine.Find(u"abc"), nullptr) << "stem mode wants it all the same";
  EXPECT_EQ(engine.Find(u"abc")->sourceCode, SourcePartialStem);
}

TEST(Insert, StemLeavesRoomForSixtyFourUnits) {
  CandidateEngine engine;
  ListBuildState& build = engine.build();
  // The stem takes 60 of the 64 units an entry can hold, which leaves four for the word: "abcd" at
  // indices 60 to 63.
  build.stemEntry.wordLength = 60;
  for (int i = 0; i < 60; ++i) build.stemEntry.word[i] = u's';
  EXPECT_EQ(Score(engine, Candidate(u"abcdefghij"), 10), 0);
  ASSERT_EQ(build.listCount, 1);
  EXPECT_EQ(engine.list()[0].wordLength, 64);
  EXPECT_EQ(engine.list()[0].word[60], u'a');
  EXPECT_EQ(engine.list()[0].word[63], u'd') << "cut to four units after the stem";
  // The entry holds just a part of the candidate, so it no longer counts as a whole word.
  EXPECT_EQ(engine.list()[0].wholeWord, 0);

  SelectionEntry correction = Candidate(u"klmnopqrst");
  // With an error the candidate is a correction, and one that is too long is dropped instead of
  // cut. The call returns 0 as it does for an insertion, so the count is checked.
  correction.errorCount = 1;
  EXPECT_EQ(Score(engine, correction, 10), 0);
  EXPECT_EQ(build.listCount, 1) << "a correction that does not fit is dropped";

  // A stem of 64 units leaves no room at all, so even a one-unit word is refused, this time with
  // InsertRefused.
  build.stemEntry.wordLength = 64;
  EXPECT_EQ(Score(engine, Candidate(u"x"), 0), InsertRefused);
}

TEST(Insert, ShiftCasesTheCompletion) {
  CandidateEngine engine;
  engine.symbols()->shiftState = 1;
  // With 0 symbols typed the whole word is completion, so the one-shot shift falls on its first
  // letter.
  EXPECT_EQ(Score(engine, Candidate(u"word"), 0), 0);
  EXPECT_NE(engine.Find(u"Word"), nullptr) << "a whole-word completion gets a capital";
  engine.Reset();
  engine.symbols()->shiftState = 2;
  // Two symbols are typed, so "wo" keeps its case and caps lock changes just the "rd" after it.
  EXPECT_EQ(Score(engine, Candidate(u"word"), 2), 0);
  EXPECT_NE(engine.Find(u"woRD"), nullptr) << "caps lock upper-cases the completion only";
}

// Ignores the word it is given and returns a status other than OK, which the insertion takes as a
// refusal.
int RefuseAll(u32, u16*) { return StatusKeyEmpty; }

TEST(Insert, HostFilterRefusesUnlessKept) {
  CandidateEngine engine;
  engine.ctx()->charFilter = &RefuseAll;
  EXPECT_EQ(Score(engine, Candidate(u"the"), 3), InsertRefused);
  // The same word with the SourceKept bit goes in although the filter is still set.
  EXPECT_EQ(Score(engine, Candidate(u"the", SourceLdbWord | SourceKept), 3), 0);
  EXPECT_EQ(engine.build().listCount, 1);
}

TEST(Insert, CorrectionsBeyondTheLimitReplaceTheWeakest) {
  CandidateEngine engine;
  engine.info()->maxCorrections = 2;
  // aaa and bbb fill the limit of two. ccc with 20 then takes the place of bbb with 10, and ddd
  // with 5 is weaker than both that remain.
  for (const auto& [word, frequency] : {std::pair{u"aaa", 30}, {u"bbb", 10}, {u"ccc", 20}, {u"ddd", 5}}) {
    SelectionEntry e = Candidate(word, SourceLdbWord, static_cast<u16>(frequency));
    e.errorCount = 1;
    Score(engine, e, 3);
  }
  EXPECT_EQ(engine.build().listCount, 2);
  // The replacement has to keep this counter in step with the list, or later corrections would be
  // limited wrongly.
  EXPECT_EQ(engine.build().correctionCount, 2);
  EXPECT_NE(engine.Find(u"aaa"), nullptr);
  EXPECT_NE(engine.Find(u"ccc"), nullptr);
}

// A full list: past ten duplicate searches the order index is sorted and
// searched binarily; a word above every key must not read past the used
// positions (listOrder beyond the count, or the slot 255 that follows it).
void FillAndProbe(u8 capacity) {
  CandidateEngine engine(capacity);
  LinguisticInfo* info = engine.info();
  // What a host's earlier lists may have left beyond the capacity.
  for (int i = capacity; i < ListMaxCapacity; ++i) info->listOrder[i] = 200;
  // Gives three-unit words that rise with i: 0 is "kaa", 25 is "kaz", 26 is "kba" and 63 is "kcl".
  // They are distinct, so filling the list causes no merges.
  auto word = [](int i) { return std::u16string{u'k', static_cast<char16_t>(u'a' + i / 26), static_cast<char16_t>(u'a' + i % 26)}; };
  // The words go in from the highest to the lowest, so the order of arrival is the reverse of the
  // sorted order and the sort has work to do.
  for (int i = capacity - 1; i >= 0; --i) ASSERT_EQ(Score(engine, Candidate(word(i), SourceLdbWord, 100), 3), 0);
  ASSERT_EQ(info->build.listCount, capacity);
  // Raised to the capacity, so that the limit on completions is not what keeps a word out of the
  // list.
  info->maxCompletions = capacity;
  // Twelve rounds go past the ten linear searches, so the first duplicates are found linearly and
  // the last ones through the sorted index. At capacity 8, rounds 8 to 11 use the first four words
  // again.
  for (int round = 0; round < 12; ++round) {
    // Duplicates found through both searches.
    EXPECT_EQ(Score(engine, Candidate(word(round % capacity), SourceLdbWord, 1), 3), StatusWordFound) << round;
  }
  EXPECT_GT(info->build.insertsSinceSort, LinearSearchesBeforeSort) << "the binary search ran";
  // Keys above every key: a longer word, and a word of the same length after the last.
  EXPECT_EQ(Score(engine, Candidate(u"zzzz", SourceLdbWord, 1), 4), 0);
  // Puts the counter back at the threshold, so that the next insertion starts from the point where
  // the search method changes.
  info->build.insertsSinceSort = LinearSearchesBeforeSort;
  // "zzz" sorts after the k words of the same length, so the search ends at the last used
  // position. Its frequency of 9999 against their 100 lets it replace one of them, and the count
  // stays at the capacity.
  EXPECT_EQ(Score(engine, Candidate(u"zzz", SourceLdbWord, 9999), 3), 0);
  EXPECT_NE(engine.Find(u"zzz"), nullptr) << "the better word replaced the weakest";
  EXPECT_EQ(info->build.listCount, capacity);
}

TEST(Insert, FullListAtSixtyFourStaysInBounds) { FillAndProbe(64); }
// Here positions 8 and up of listOrder hold 200, which is no slot of an eight-entry list, so a
// read past the count would reach outside the host's array.
TEST(Insert, FullListBelowSixtyFourStaysInBounds) { FillAndProbe(8); }

// --- The front end -------------------------------------------------------------------

TEST(AddCandidate, ShortestWordAndSubstitutionProbe) {
  struct {
    u16 n;
    u8 mode;
    u16 shortest;
  } limits[] = {{7, 1, 5}, {12, 1, 9}, {7, 0, 7}};
  // Each row offers a word one unit too short and then one that just fits. With 7 keys in mode 1 a
  // word of 4 is ignored and one of 5 is taken, while mode 0 asks for the full 7.
  for (const auto& l : limits) {
    CandidateEngine engine;
    std::string keys;
    for (int i = 0; i < l.n; ++i) keys += std::string(i ? "|" : "") + "a";
    engine.Type(keys);
    SelectionEntry shorter = Candidate(std::u16string(l.shortest - 1, u'a'));
    ListAddCandidate(engine.ctx(), &shorter, 0, l.n, 0, l.mode);
    // offeredCount is checked instead of the list, so the result does not depend on how the word
    // ranks once it is past the length check.
    EXPECT_EQ(engine.build().offeredCount, 0) << "n " << l.n << ": below " << l.shortest << " is ignored";
    SelectionEntry fits = Candidate(std::u16string(l.shortest, u'a'));
    ListAddCandidate(engine.ctx(), &fits, 0, l.n, 0, l.mode);
    EXPECT_EQ(engine.build().offeredCount, 1) << "n " << l.n;
  }

  // A pair whose substitution fits the keys better becomes that word.
  CandidateEngine engine;
  engine.Type("t|e|h");
  SelectionEntry pair = Candidate(u"teh", SourceUserPair, 0x3FFF);
  // The shortcut becomes "tex", which misses the third key h, while the substitution "teh" matches
  // all three keys. The substitution is therefore entered as the word itself, with no errors and
  // no substitution of its own.
  pair.word[2] = u'x';  // the shortcut needs a correction...
  const std::u16string sub = u"teh";
  pair.substitutionLength = 3;
  std::copy(sub.begin(), sub.end(), pair.substitution);  // ...its substitution none
  ListAddCandidate(engine.ctx(), &pair, 0, 3, 0, 2);
  const SelectionEntry* e = engine.Find(u"teh");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->substitutionLength, 0);
  EXPECT_EQ(e->errorCount, 0);
  // The pair's frequency of 0x3FFF belongs to the shortcut and is not carried over to the word
  // that takes its place.
  EXPECT_EQ(e->frequency, 1) << "frequency 0, raised to 1 by the score";
}

TEST(PostProcess, CaseFollowsTheSymbols) {
  CandidateEngine engine;
  WordSymbInfo* b = engine.symbols();
  engine.Type("h|e|l|l|o");
  // Just the first symbol is shifted, so the capital stays on the first letter.
  b->symbols[0].shift = 1;
  SelectionEntry e = Candidate(u"hello");
  CandidatePostProcess(engine.ctx(), &e, 0, 5);
  EXPECT_EQ(Text(e), u"Hello");
  for (int i = 0; i < 5; ++i) b->symbols[i].shift = 1;
  // The sixth unit has no symbol of its own. With all five symbols upper case it follows them,
  // which gives the final S.
  e = Candidate(u"hellos");
  CandidatePostProcess(engine.ctx(), &e, 0, 5);
  EXPECT_EQ(Text(e), u"HELLOS") << "all upper: the completion too";
  engine.Type("d|o|n|t");
  // The lock is at index 1, so units 0 and 1 come from the symbols, d and O. The n and t after it
  // keep the case they have in the word.
  b->symbols[1].exactLocked = 1;
  b->symbols[1].exactChar = u'O';
  e = Candidate(u"dont");
  CandidatePostProcess(engine.ctx(), &e, 0, 4);
  EXPECT_EQ(Text(e), u"dOnt") << "a locked symbol gives its character, and so do the ones before it";
}

}  // namespace
}  // namespace qwo::test
