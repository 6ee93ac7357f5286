// Candidate insertion: the order of entries, scoring, the duplicate merge, the
// list's limits, the stem, letter case and the host's filter.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/charprops.h"
#include "lexcore/insert.h"
#include "lexcore/ling.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::Entry;
using lxt::WordOf;

TEST(LexcoreCompare, Table) {
  struct Case {
    const char* what;
    SelectionEntry a, b;
    u32 mode;
    int aFirst;  // 1 a before b, -1 b before a, 0 neither
  };
  const Case cases[] = {
      {"diagnostic after a word", Entry(u"x", 45, 900), Entry(u"y", 9, 1), 0, -1},
      {"diagnostic before last-symbol", Entry(u"x", 45), Entry(u"y", 46), 0, 1},
      {"demoted after a word", Entry(u"x", 44, 900), Entry(u"y", 9, 1), 0, -1},
      {"demoted by raw code", Entry(u"x", 44 | 0x80), Entry(u"y", 44), 0, -1},
      {"demoted before diagnostic", Entry(u"x", 44), Entry(u"y", 45), 1, 1},
      {"empty word last", Entry(u"", 3, 900), Entry(u"y", 9, 1), 0, -1},
      {"punctuation before a completion", Entry(u".", 42, 1), Entry(u"yes", 9, 900, 0, 0, false), 0, 1},
      {"exact before a completion", Entry(u"ab", 9, 1), Entry(u"abc", 9, 900, 0, 0, false), 0, 1},
      {"a corrected exact word after a closer completion", Entry(u"ab", 9, 1, 3), Entry(u"abc", 9, 1, 0, 0, false), 0,
       -1},
      {"second segment pass exact after a completion", Entry(u"ab", 33, 1), Entry(u"abc", 9, 1, 0, 0, false), 0, -1},
      {"typed sequence first", Entry(u"ab", 0x40, 1), Entry(u"cd", 3, 900), 0, 1},
      {"typed before best", Entry(u"ab", 0x40 | 9, 1), Entry(u"cd", 0x80 | 3, 900), 0, 1},
      {"two typed entries by their codes", Entry(u"ab", 0x40 | 9, 900), Entry(u"cd", 0x40 | 4, 1), 0, -1},
      {"best before plain", Entry(u"ab", 0x80 | 9, 1), Entry(u"cd", 3, 900), 0, 1},
      {"smaller code first", Entry(u"ab", 4, 1), Entry(u"cd", 9, 900), 0, 1},
      {"fewer errors first", Entry(u"ab", 9, 1, 1), Entry(u"cd", 9, 900, 2), 0, 1},
      {"equal errors: fewer later-group matches", Entry(u"ab", 9, 1, 1, 0), Entry(u"cd", 9, 900, 1, 2), 0, 1},
      {"no errors: score decides", Entry(u"ab", 9, 1, 0, 0), Entry(u"cd", 9, 900, 0, 2), 0, -1},
      {"key matches before score", Entry(u"ab", 9, 1, 0, 0), Entry(u"cd", 9, 900, 0, 2), 1, 1},
      {"key matches, then codes", Entry(u"ab", 9, 900, 0, 1), Entry(u"cd", 4, 1, 0, 1), 1, -1},
      {"tie", Entry(u"ab", 9, 5), Entry(u"cd", 9, 5), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    e.w()->compareMode = c.mode;
    EXPECT_EQ(ListCompareEntries(e.s(), c.a, c.b), c.aFirst == 1 ? 1 : 0);
    EXPECT_EQ(ListCompareEntries(e.s(), c.b, c.a), c.aFirst == -1 ? 1 : 0);
  }
}

class LexcoreInsert : public testing::Test {
 protected:
  void SetUp() override { e.w()->maxCandidateLength = 32; }
  // Scored for an input of `input` symbols (by default the word's own length).
  EngineStatus Add(SelectionEntry entry, int input = -1, u8 pass = PassMain) {
    const u16 length = input < 0 ? entry.wordLength : static_cast<u16>(input);
    return CandidateScore(e.s(), &entry, length, pass);
  }
  Engine e;
};

TEST_F(LexcoreInsert, ScoreCompletionAndPassCodes) {
  SelectionEntry entry = Entry(u"hello", SourceLdb, 0);
  entry.frequency = 0;
  entry.keyProbability = 7;
  EXPECT_EQ(Add(entry, 3), StatusOk);
  const SelectionEntry* got = e.Slot(u"hello");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->frequency, 1);  // 0 counts as 1
  EXPECT_EQ(got->score, 7u);
  EXPECT_EQ(got->completionLength, 2);
  EXPECT_EQ(got->exactLength, 0);
  EXPECT_EQ(got->sourceCode, SourceLdb);
  EXPECT_EQ(got->confirmLevel, 9);

  EXPECT_EQ(Add(Entry(u"a1", SourceLdb), 2, PassSegment1), StatusOk);
  EXPECT_EQ(Add(Entry(u"a2", SourceContext), 2, PassSegment2), StatusOk);
  EXPECT_EQ(Add(Entry(u"a3", SourcePunctuation), 2, PassSegment1), StatusOk);
  EXPECT_EQ(e.Slot(u"a1")->sourceCode, 27);
  EXPECT_EQ(e.Slot(u"a2")->sourceCode, 31);
  EXPECT_EQ(e.Slot(u"a3")->sourceCode, SourcePunctuation);
  EXPECT_EQ(e.w()->insertCount, 4);

  // A corrected word has no completion part.
  SelectionEntry corrected = Entry(u"wrold", SourceLdb, 5, 1);
  EXPECT_EQ(Add(corrected, 3), StatusOk);
  EXPECT_EQ(e.Slot(u"wrold")->completionLength, 0);
  EXPECT_EQ(e.Slot(u"wrold")->corrected, 1);
}

TEST_F(LexcoreInsert, MaximumLengthCutsTheCompletion) {
  e.w()->maxCandidateLength = 4;
  SelectionEntry entry = Entry(u"substitute", SourceUserPair);
  entry.substitutionLength = 2;
  entry.substitution[0] = u'x';
  EXPECT_EQ(Add(entry, 3), StatusOk);
  const SelectionEntry* got = e.Slot(u"subs");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->completionLength, 0);
  EXPECT_EQ(got->exactLength, 0);  // still marked as a cut completion
  EXPECT_EQ(got->substitutionLength, 0);
}

TEST_F(LexcoreInsert, MergeKeepsOneEntry) {
  e.Key(u"abc");
  SelectionEntry user = Entry(u"ab", SourceUserStore, 50);
  user.userWord = 1;
  EXPECT_EQ(Add(user), StatusOk);
  SelectionEntry pair = Entry(u"ab", SourceUserPair, 900);
  pair.substitutionLength = 3;
  std::copy_n(u"abc", 3, pair.substitution);
  EXPECT_EQ(Add(pair), StatusWordFound);
  EXPECT_EQ(e.w()->buildCount, 1);
  const SelectionEntry& x = e.list()->slots[0];
  EXPECT_EQ(x.sourceCode, SourceUserStore);  // the user word still comes first
  EXPECT_EQ(x.score, 50u);
  EXPECT_EQ(x.confirmLevel, 9);
  EXPECT_EQ(x.userWord, 1);
  EXPECT_EQ(lxt::SubstitutionOf(x), u"abc");  // the newer substitution

  // A better ranking takes over the entry's ranking data.
  SelectionEntry ldb = Entry(u"ab", SourceContext, 70);
  EXPECT_EQ(Add(ldb), StatusWordFound);
  EXPECT_EQ(x.sourceCode, SourceContext);
  EXPECT_EQ(x.score, 70u);
  EXPECT_EQ(lxt::SubstitutionOf(x), u"abc");  // no substitution: the old one stays
}

TEST_F(LexcoreInsert, ConfirmLevels) {
  e.Key(u"abc");
  struct Case {
    u8 code;
    bool userWord;
    bool exact;
    u8 level;
    u8 codeAfter;
  };
  const Case cases[] = {
      {3, false, true, 9, 3},   {5, false, true, 9, 5},   {6, false, true, 9, 6},  {9, false, true, 9, 9},
      {4, true, true, 9, 4},    {4, false, true, 0, 4},   {7, false, true, 2, 7},  {8, false, true, 2, 8},
      {7, false, false, 1, 44}, {26, false, false, 1, 44}, {41, false, true, 8, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    SelectionEntry entry = Entry(u"word", c.code, 1, 0, 0, c.exact);
    entry.userWord = c.userWord ? 1 : 0;
    EXPECT_EQ(ListMergeCandidate(e.s(), &entry), StatusOk);
    EXPECT_EQ(entry.confirmLevel, c.level);
    EXPECT_EQ(entry.sourceCode, c.codeAfter);
  }
  // Without typed symbols a pair with a completion part stays a pair.
  e.Clear();
  SelectionEntry pair = Entry(u"word", SourceUserPair, 1, 0, 0, false);
  ListMergeCandidate(e.s(), &pair);
  EXPECT_EQ(pair.sourceCode, SourceUserPair);
  EXPECT_EQ(pair.confirmLevel, 2);
}

TEST_F(LexcoreInsert, TypedSequenceLearnsItIsAWord) {
  SelectionEntry typed = Entry(u"the", RankTyped, 1);
  typed.keyProbability = 65535;
  EXPECT_EQ(Add(typed), StatusOk);
  EXPECT_EQ(e.w()->listFlags & 0x2, 0u);
  EXPECT_EQ(Add(Entry(u"the", SourceLdb, 400)), StatusWordFound);
  EXPECT_EQ(e.w()->listFlags & 0x2, 0x2u);
  const SelectionEntry& x = e.list()->slots[0];
  EXPECT_EQ(x.sourceCode, RankTyped | SourceLdb);
  EXPECT_EQ(x.frequency, 400);
  // Digits never become the typed word's source.
  EXPECT_EQ(Add(Entry(u"42", RankTyped, 1)), StatusOk);
  EXPECT_EQ(Add(Entry(u"42", SourceLdb, 400)), StatusWordFound);
  EXPECT_EQ(e.list()->slots[1].sourceCode, RankTyped);
}

TEST_F(LexcoreInsert, CorrectionsLimit) {
  ASSERT_EQ(LingSetMaxCorrections(e.s(), 2), StatusOk);
  EXPECT_EQ(Add(Entry(u"aa", SourceLdb, 50, 1)), StatusOk);
  EXPECT_EQ(Add(Entry(u"bb", SourceLdb, 30, 1)), StatusOk);
  EXPECT_EQ(e.w()->correctionCount, 2);
  EXPECT_EQ(Add(Entry(u"cc", SourceLdb, 10, 1)), StatusOk);  // worse than both: dropped
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"aa", u"bb"}));
  EXPECT_EQ(Add(Entry(u"dd", SourceLdb, 30, 1)), StatusOk);  // a tie goes to the newcomer
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"aa", u"dd"}));
  EXPECT_EQ(Add(Entry(u"ee", SourceLdb, 60, 1)), StatusOk);
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"aa", u"ee"}));
  EXPECT_EQ(e.w()->correctionCount, 2);
  EXPECT_EQ(Add(Entry(u"ff", SourceLdb, 1)), StatusOk);  // uncorrected entries are not limited
  EXPECT_EQ(e.w()->buildCount, 3);
  EXPECT_EQ(e.w()->insertCount, 6);
}

TEST_F(LexcoreInsert, CompletionsLimitPerMatchClass) {
  ASSERT_EQ(LingSetMaxCompletions(e.s(), 1), StatusOk);
  e.w()->compareMode = 1;  // classes by later-group matches
  EXPECT_EQ(Add(Entry(u"abc", SourceLdb, 50), 2), StatusOk);
  EXPECT_EQ(Add(Entry(u"abd", SourceLdb, 40), 2), StatusOk);  // same class, worse: dropped
  EXPECT_EQ(Add(Entry(u"abx", SourceLdb, 70), 2), StatusOk);  // better: replaces
  SelectionEntry other = Entry(u"abe", SourceLdb, 10);
  other.altKeyCount = 1;
  EXPECT_EQ(Add(other, 2), StatusOk);  // another class has room
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"abx", u"abe"}));
  EXPECT_EQ(e.w()->completionCount[0], 1);
  EXPECT_EQ(e.w()->completionCount[1], 1);
}

TEST_F(LexcoreInsert, FullList) {
  e.w()->capacity = 3;
  EXPECT_EQ(Add(Entry(u"a", SourceLdb, 30)), StatusOk);
  EXPECT_EQ(Add(Entry(u"b", SourceLdb, 20)), StatusOk);
  EXPECT_EQ(Add(Entry(u"c", SourceLdb, 10)), StatusOk);
  EXPECT_EQ(Add(Entry(u"d", SourceLdb, 5)), StatusOk);  // worse than the worst: dropped
  EXPECT_EQ(Add(Entry(u"e", SourceLdb, 25)), StatusOk);  // takes the worst's slot
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"a", u"b", u"e"}));
  // A diagnostic entry takes the worst ordinary slot without comparison.
  EXPECT_EQ(Add(Entry(u"v", SourceDiagnostic, 1)), StatusOk);
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"a", u"v", u"e"}));

  // A list of diagnostic and last-symbol entries only: ordinary candidates find no room.
  Engine f;
  f.w()->capacity = 2;
  f.w()->maxCandidateLength = 32;
  for (const char16_t* w : {u"v", u"w"}) {
    SelectionEntry entry = Entry(w, SourceLastSymbol, 1);
    CandidateScore(f.s(), &entry, 1, PassSingle);
  }
  SelectionEntry ordinary = Entry(u"x", SourceLdb, 65535);
  CandidateScore(f.s(), &ordinary, 1, PassMain);
  EXPECT_EQ(f.Slots(), (std::vector<std::u16string>{u"v", u"w"}));
  SelectionEntry diagnostic = Entry(u"y", SourceDiagnostic, 1);
  CandidateScore(f.s(), &diagnostic, 1, PassMain);  // 45 comes before 46: the worst of all is replaced
  EXPECT_EQ(f.Slots(), (std::vector<std::u16string>{u"v", u"y"}));
}

// While a search inserts, the worst slot found is kept for the next word
// until the list changes: after a merge that raises the worst entry, a
// replacement, or a completion replaced at its limit, the answers are those
// of a fresh scan.
TEST_F(LexcoreInsert, KeptWorstSlotsFollowEveryChange) {
  for (const u8 kept : {0, 1}) {
    SCOPED_TRACE(kept);
    Engine f;
    f.w()->maxCandidateLength = 32;
    f.w()->capacity = 3;
    ASSERT_EQ(LingSetMaxCompletions(f.s(), 1), StatusOk);
    f.s()->worst.enabled = kept;
    auto add = [&](const char16_t* word, u32 score, bool exact = true) {
      SelectionEntry entry = Entry(word, SourceLdb, score, 0, 0, exact);
      CandidateScore(f.s(), &entry, exact ? entry.wordLength : 1, PassMain);
    };
    add(u"a", 30);
    add(u"b", 20);
    add(u"c", 10);
    add(u"d", 5);  // dropped: "c" is the worst
    add(u"c", 40);  // the merge raises "c": "b" is the worst now
    add(u"e", 25);
    EXPECT_EQ(f.Slots(), (std::vector<std::u16string>{u"a", u"e", u"c"}));
    add(u"f", 22);  // dropped
    add(u"g", 26);  // replaces "e"
    EXPECT_EQ(f.Slots(), (std::vector<std::u16string>{u"a", u"g", u"c"}));

    // One completion allowed: the kept worst completion follows it.
    Engine g;
    g.w()->maxCandidateLength = 32;
    ASSERT_EQ(LingSetMaxCompletions(g.s(), 1), StatusOk);
    g.s()->worst.enabled = kept;
    auto complete = [&](const char16_t* word, u32 score) {
      SelectionEntry entry = Entry(word, SourceLdb, score, 0, 0, false);
      CandidateScore(g.s(), &entry, 1, PassMain);
    };
    complete(u"hx", 50);
    complete(u"hy", 45);  // dropped
    complete(u"hz", 55);  // replaces "hx"
    complete(u"hy", 50);  // dropped
    complete(u"hw", 60);
    EXPECT_EQ(g.Slots(), (std::vector<std::u16string>{u"hw"}));
  }
}

// Random inserts into small lists, with ties, merges, corrections and both
// orders of entries: a list that keeps its worst slots ends as one that
// scans for them every time, and before each insert that reaches the
// placement, ListPlacementChanges says whether it changes the list.
TEST_F(LexcoreInsert, KeptWorstSlotsAndPlacementFollowRandomInserts) {
  auto bytes = [](Engine& x) {
    std::vector<u8> out(sizeof(SelectionList) + sizeof(WordSymbInfo));
    std::memcpy(out.data(), x.list(), sizeof(SelectionList));
    std::memcpy(out.data() + sizeof(SelectionList), x.w(), sizeof(WordSymbInfo));
    return out;
  };
  for (u32 seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Engine scan, kept;
    for (Engine* x : {&scan, &kept}) {
      x->w()->maxCandidateLength = 32;
      x->w()->capacity = static_cast<u8>(2 + seed % 6);
      x->w()->compareMode = seed % 2;
      ASSERT_EQ(LingSetMaxCompletions(x->s(), static_cast<u16>(1 + seed % 3)), StatusOk);
      ASSERT_EQ(LingSetMaxCorrections(x->s(), static_cast<u16>(1 + seed % 2)), StatusOk);
    }
    kept.s()->worst.enabled = 1;
    const u8 codes[] = {SourceLdb, SourceLdb, SourceUserStore, SourceContext, SourceDiagnostic};
    for (u32 step = 0; step < 300; ++step) {
      std::u16string text(1 + random() % 3, u'a');
      for (char16_t& c : text) c = static_cast<char16_t>(u'a' + random() % 3);
      const bool exact = random() % 2 == 0;
      SelectionEntry entry = Entry(text, codes[random() % 5], 1 + random() % 12, random() % 6 == 0 ? static_cast<u8>(1 + random() % 3) : 0,
                                   static_cast<u8>(random() % 3), exact);
      const u16 input = exact || text.size() == 1 ? static_cast<u16>(text.size()) : 1;
      SelectionEntry placed = entry;
      const u16 tries = scan.w()->insertCount;
      CandidateScore(scan.s(), &placed, input, PassMain);
      const bool reached = scan.w()->insertCount != tries;
      const bool predicted = reached && ListPlacementChanges(kept.s(), placed);
      const std::vector<u8> before = bytes(kept);
      CandidateScore(kept.s(), &entry, input, PassMain);
      const std::vector<u8> after = bytes(kept);
      if (reached) {
        // The insert count moved on: compare the rest.
        EXPECT_EQ(predicted, std::memcmp(before.data(), after.data(), sizeof(SelectionList)) != 0) << step;
      }
      ASSERT_EQ(after, bytes(scan)) << step;
    }
  }
}

TEST_F(LexcoreInsert, StemInFront) {
  e.w()->stemEntry = Entry(u"pre", 41);
  EXPECT_EQ(Add(Entry(u"fix", SourceLdb, 5, 0, 0, false), 2), StatusOk);
  const SelectionEntry* got = e.Slot(u"prefix");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->completionLength, 1);
  EXPECT_EQ(e.w()->plainInserted, 0);

  e.w()->stemEntry.wordLength = 32;
  EXPECT_EQ(Add(Entry(u"x", SourceLdb, 5)), StatusNotDone);  // a stem of 32 leaves no room
  e.w()->stemEntry.wordLength = 0;
  EXPECT_EQ(Add(Entry(u"typed", RankTyped, 5)), StatusOk);
  EXPECT_EQ(e.w()->plainInserted, 0);
  EXPECT_EQ(Add(Entry(u"plain", SourceLdb, 5)), StatusOk);
  EXPECT_EQ(e.w()->plainInserted, 1);
}

TEST(LexcorePrependStem, DropsWhatPassesTheEnd) {
  const SelectionEntry stem = Entry(u"abcde");
  SelectionEntry e = Entry(std::u16string(30, u'x'), SourceLdb, 1, 0, 0, false);
  e.completionLength = 2;
  ASSERT_EQ(ListPrependStem(&e, stem, 5), 1);
  EXPECT_EQ(e.wordLength, 32);
  EXPECT_EQ(e.completionLength, 0);  // 3 characters were dropped, 2 of them completion
  EXPECT_EQ(WordOf(e), u"abcde" + std::u16string(27, u'x'));
  SelectionEntry f = Entry(u"yz");
  ASSERT_EQ(ListPrependStem(&f, stem, 2), 1);  // only the first m characters of the stem
  EXPECT_EQ(WordOf(f), u"abyz");
  EXPECT_EQ(ListPrependStem(&f, stem, 6), 0);  // the stem is shorter than asked
  EXPECT_EQ(ListPrependStem(&f, Entry(std::u16string(32, u's')), 1), 0);
}

TEST_F(LexcoreInsert, LetterCaseFromShiftState) {
  e.w()->shiftState = CaseCapsLock;
  EXPECT_EQ(Add(Entry(u"hello", SourceLdb, 5, 0, 0, false), 3), StatusOk);
  EXPECT_NE(e.Slot(u"helLO"), nullptr);  // the completion part
  SelectionEntry pair = Entry(u"brb", SourceLdbPair, 5);
  pair.substitutionLength = 4;
  std::copy_n(u"be r", 4, pair.substitution);
  EXPECT_EQ(Add(pair, 0), StatusOk);  // nothing typed: the whole word is completion
  const SelectionEntry* got = e.Slot(u"BRB");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(lxt::SubstitutionOf(*got), u"BE R");

  e.w()->shiftState = CaseShift;
  SelectionEntry again = Entry(u"omw", SourceLdbPair, 5);
  again.substitutionLength = 2;
  std::copy_n(u"on", 2, again.substitution);
  EXPECT_EQ(Add(again, 0), StatusOk);
  got = e.Slot(u"Omw");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(lxt::SubstitutionOf(*got), u"On");
  EXPECT_EQ(Add(Entry(u"world", SourceLdb, 5, 0, 0, false), 3), StatusOk);
  EXPECT_NE(e.Slot(u"world"), nullptr);  // one-shot shift only touches a whole completion
}

TEST_F(LexcoreInsert, DroppedAndRefused) {
  // A pair whose substitution equals its word is no candidate.
  SelectionEntry same = Entry(u"ok", SourceUserPair, 5);
  same.substitutionLength = 2;
  std::copy_n(u"ok", 2, same.substitution);
  EXPECT_EQ(Add(same), StatusOk);
  EXPECT_EQ(Add(Entry(u"", SourceLdb, 5)), StatusOk);
  // A corrected word ending in punctuation after a punctuation symbol.
  e.Alternatives(u"?", {1});
  EXPECT_EQ(Add(Entry(u"ab.", SourceLdb, 5, 1)), StatusOk);
  EXPECT_EQ(e.w()->buildCount, 0);
  EXPECT_EQ(e.w()->insertCount, 0);

  // The host's filter: 1 or 47 refuse, another answer does not; it may rewrite characters.
  static int answer = 0;
  e.s()->local.charFilter = [](void*, u16* c) {
    if (*c == u'q') return answer;
    *c = CharToUpper(*c);
    return 0;
  };
  for (int a : {1, 47}) {
    answer = a;
    EXPECT_EQ(Add(Entry(u"aq", SourceLdb, 5)), StatusNotDone) << a;
  }
  answer = 3;
  EXPECT_EQ(Add(Entry(u"bq", SourceLdb, 5)), StatusOk);
  EXPECT_NE(e.Slot(u"Bq"), nullptr);
  SelectionEntry pair = Entry(u"ab", SourceUserPair, 5);
  pair.substitutionLength = 1;
  pair.substitution[0] = u'q';
  answer = 47;
  EXPECT_EQ(Add(pair), StatusNotDone);  // the substitution is filtered too
}

TEST(LexcoreFitsKeys, Cases) {
  struct Case {
    const char* what;
    void (*fill)(Engine&);
    SelectionEntry entry;
    int fits;
  };
  const Case cases[] = {
      {"keys accept any word", [](Engine& e) { e.Key(u"abc"); }, Entry(u"xyz", SourceLdb, 1, 0, 0, false), 1},
      {"corrected", [](Engine& e) { e.Key(u"abc"); }, Entry(u"a", SourceLdb, 1, 1), 0},
      {"digits", [](Engine& e) { e.Key(u"123"); }, Entry(u"12", SourceLdb), 0},
      {"explicit match", [](Engine& e) { e.Type(u"ab"); }, Entry(u"AB"), 1},
      {"explicit mismatch", [](Engine& e) { e.Type(u"ab"); }, Entry(u"ax"), 0},
      {"completion", [](Engine& e) { e.Type(u"ab"); }, Entry(u"abc", SourceLdb, 1, 0, 0, false), 0},
      {"segment pass", [](Engine& e) { e.Type(u"ab"); }, Entry(u"ab", 27), 0},
      {"last symbol entry", [](Engine& e) { e.Type(u"ab"); }, Entry(u"ab", SourceLastSymbol), 0},
      {"later group of a tap", [](Engine& e) { e.Tap(u"ab", {200, 60}); }, Entry(u"b"), 0},
      {"alternatives accept any", [](Engine& e) { e.Type(u"a"); e.Alternatives(u"xy", {1, 1}); }, Entry(u"az"), 1},
      {"punctuation key first",
       [](Engine& e) {
         e.Type(u"a");
         e.w()->symbols[0].charClass = 6;
       },
       Entry(u"a"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    c.fill(e);
    EXPECT_EQ(CandidateFitsKeys(e.s(), c.entry), c.fits);
  }
}

}  // namespace
