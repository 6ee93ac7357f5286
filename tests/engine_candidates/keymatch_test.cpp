// Key matching: which words fit the typed keys, with how many errors, near keys
// and what key probability, through the symbol buffer's answers.
#include <gtest/gtest.h>

#include "candidate_engine.h"

namespace qwo::test {
namespace {

constexpr u8 Any = 2;       // corrections through any alternative of a key
constexpr u8 ExactKeys = 1;
constexpr u8 NoCorrection = 0;
constexpr int Reject = -1;

struct MatchCase {
  const char* name;
  const char* keys;
  const char* word;
  u8 mode;
  bool completions;  // FeatureCompletions with completionMinInput 2
  u32 searchMode;
  int errors;        // Reject: StatusNoFit
  int nearKeys;      // every edit that is not inserted punctuation counts, and each near key
  int keyProbability;  // -1: not checked
  u8 source;           // source after the match (the candidate starts as 17)
};

const MatchCase kMatchCases[] = {
    // Completion or correction: the same word, two readings.
    {"completion", "t|h|i", "this", Any, true, 0, 0, 0, 15 * 15 * 15, 17},
    {"completion off: a longer word is a correction", "t|h|i", "this", Any, false, 0, 1, 0, -1, 17},
    {"no correction: a longer word still fits as typed", "t|h|i", "thin", NoCorrection, false, 0, 0, 0, -1, 17},
    {"no correction: a replaced letter does not", "t|h|x", "the", NoCorrection, false, 0, Reject, 0, -1, 17},
    // The four edits.
    {"swap costs one error and one near key", "h|e|l|l|o", "hlelo", Any, false, 0, 1, 1, -1, 17},
    {"a letter not typed", "h|e|l|o", "hello", Any, false, 0, 1, 1, -1, 17},
    {"a replaced letter", "h|e|l|l|p", "hello", Any, false, 0, 1, 1, -1, 17},
    {"a typed symbol skipped", "h|e|x|l|l|o", "hello", Any, false, 0, 1, 1, -1, 17},
    {"two errors over the allowance of four keys", "h|e|x|x", "hell", Any, false, 0, Reject, 0, -1, 17},
    // Inserted punctuation: the apostrophe counts 5, position 4 lies beyond min(n, 8).
    {"apostrophe inserted", "d|o|n|t", "don't", Any, false, 0, 1, 0, 15 * 15 * 15 * 5, 13},
    {"hyphen inserted", "e|x|o|n", "ex-on", Any, false, 0, 1, 0, -1, 13},
    {"a letter inserted is no punctuation", "d|o|n|t", "donut", Any, false, 0, 1, 1, -1, 17},
    // Length limits.
    {"shorter than n - c", "h|e|l|l|o", "hel", Any, false, 0, Reject, 0, -1, 17},
    {"longer than n + c with a failing position", "t|h|e", "thing", Any, true, 0, Reject, 0, -1, 17},
    {"longer than n + c as a completion", "t|h|e", "theory", Any, true, 0, 0, 0, -1, 17},
    // Exact-key mode: a near key matches as typed, but corrects only as an error.
    {"near key, direct match", "c/x|a|t", "xat", ExactKeys, false, 0, 0, 1, -1, 17},
    {"near key in exact-key mode is an error", "c/x|a|t|s", "xat", ExactKeys, false, 0, Reject, 0, -1, 17},
    {"near key with any alternative", "c/x|a|t|s", "xat", Any, false, 0, 1, 2, -1, 17},
    // Fixed and locked positions are never skipped or replaced.
    {"free position replaced", "a|b|c", "xbc", Any, false, 0, 1, 1, -1, 17},
    {"explicit character cannot be replaced", "!a|b|c", "xbc", Any, false, 0, Reject, 0, -1, 17},
    {"locked start matches its character", "#t|h|e", "The", Any, false, 0, 0, 0, -1, 17},
    {"locked start cannot be corrected", "#t|h|e", "she", Any, false, 0, Reject, 0, -1, 17},
    // The first character under searchMode.
    {"first character free", "t|h|e", "she", Any, false, 0, 1, 1, -1, 17},
    {"first character pinned", "t|h|e", "she", Any, false, 2, Reject, 0, -1, 17},
    {"first character from the second key", "t|h|e", "hte", Any, false, 4, 1, 1, -1, 17},
    {"first character pinned, swapped", "t|h|e", "hte", Any, false, 2, Reject, 0, -1, 17},
};

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, FitErrorsNearKeysAndProbability) {
  const MatchCase& m = GetParam();
  CandidateEngine engine;
  LinguisticInfo* info = engine.info();
  if (m.completions) {
    info->featureFlags |= FeatureCompletions;
    info->completionMinInput = 2;
  } else {
    info->featureFlags &= ~FeatureCompletions;
  }
  info->searchMode = m.searchMode;
  engine.Type(m.keys);
  SelectionEntry e = Candidate(U(m.word));
  const u16 n = engine.symbols()->symbolCount;
  const EngineStatus r = CandidateMatchKeys(engine.ctx(), &e, 0, n, m.mode);
  if (m.errors == Reject) {
    EXPECT_EQ(r, StatusNoFit);
    return;
  }
  ASSERT_EQ(r, StatusOk);
  EXPECT_EQ(e.errorCount, m.errors);
  EXPECT_EQ(e.nearKeyCount, m.nearKeys);
  if (m.keyProbability >= 0) {
    EXPECT_EQ(e.keyProbability, m.keyProbability);
  }
  EXPECT_EQ(e.sourceCode, m.source);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchTable, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return CaseName(info.param.name); });

TEST(MatchProbability, FactorsOfTheFirstEightPositions) {
  CandidateEngine engine;
  engine.info()->featureFlags |= FeatureCompletions;
  struct {
    const char* keys;
    const char* word;
    u16 expected;
  } cases[] = {
      {"a|b|c|d", "abcd", 15 * 15 * 15 * 15},
      // 15^8 shifted right by 16 bits.
      {"a|b|c|d|e|f|g|h", "abcdefgh", static_cast<u16>((2562890625ull >> 16) & 0xFFFF)},
  };
  for (const auto& c : cases) {
    engine.Type(c.keys);
    SelectionEntry e = Candidate(U(c.word));
    ASSERT_EQ(CandidateMatchKeys(engine.ctx(), &e, 0, engine.symbols()->symbolCount, Any), StatusOk) << c.keys;
    EXPECT_EQ(e.keyProbability, c.expected) << c.keys;
  }
  // Weights below 17 give the factor 1; the product never falls to 0.
  WordSymbInfo* b = engine.symbols();
  SymbBufClear(b);
  for (char16_t ch : u"abc") {
    const u16 c = ch;
    const u8 w = 16;
    if (c != 0) SymbBufAddAlternatives(b, &c, &w, 1, 0, NoListIndex);
  }
  SelectionEntry e = Candidate(u"abc");
  ASSERT_EQ(CandidateMatchKeys(engine.ctx(), &e, 0, 3, Any), StatusOk);
  EXPECT_EQ(e.keyProbability, 1);
}

TEST(MatchChar, LevelsWeightsAndFlags) {
  CandidateEngine engine;
  engine.Type("c/xv|!a|#t");
  u8 level, weight, flag;
  // Symbol 0 is ranked: c exact, x a near key; a later lock makes it locked.
  CandidateMatchChar(engine.ctx(), 0, u'x', 0, &level, &weight, &flag, 0x109);
  EXPECT_EQ(flag, PositionLocked);
  EXPECT_EQ(level, MatchLevelNone) << "a locked symbol accepts only its exact character";
  engine.Type("c/xv|!a|t");
  CandidateMatchChar(engine.ctx(), 0, u'x', 0, &level, &weight, &flag, 0x109);
  EXPECT_EQ(level, MatchLevelNear);
  EXPECT_EQ(weight, 127);
  EXPECT_EQ(flag, PositionFree);
  CandidateMatchChar(engine.ctx(), 0, u'x', 1, &level, &weight, &flag, 0x109);
  EXPECT_EQ(level, MatchLevelNone) << "first group only";
  CandidateMatchChar(engine.ctx(), 0, u'C', 0, &level, &weight, &flag, 0x109);
  EXPECT_EQ(level, MatchLevelExact) << "case partners match";
  CandidateMatchChar(engine.ctx(), 1, u'a', 0, &level, &weight, &flag, 0x109);
  EXPECT_EQ(flag, PositionFixed);
  CandidateMatchChar(engine.ctx(), 3, u'a', 0, &level, &weight, &flag, 0x109);
  EXPECT_EQ(level, MatchLevelNone) << "beyond the typed symbols";
  EXPECT_EQ(flag, PositionFree);
}

}  // namespace
}  // namespace qwo::test
