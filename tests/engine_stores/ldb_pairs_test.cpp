// Built-in pairs as pair words and list candidates, and the host word source.
#include "asdb_fixture.h"

namespace qwo::test {
namespace {

TEST(LdbPairs, PairWordsMatchWithOrWithoutCaseAndCopyTheStoredForm) {
  AsdbHost h;
  h.AddDatabase(0x0109, {{"Brb", "be right back"}, {std::string(65, 'x'), "too long a shortcut"}, {"ty", "thank you"}});
  h.AddDatabase(0x0107, {{"mfg", "mit freundlichen Grüßen"}});
  h.Select(0x0009);
  ASSERT_EQ(AsdbRegister(h.ctx(), nullptr, 0, nullptr), StatusOk);
  struct Case {
    const char* word;
    u8 exact;
    // The length of the matched pair word, or 0 for no match: "bRB" finds "Brb" and gives 3 when
    // exact is 0, while "t" gives 0 because a mere beginning of "ty" does not count.
    u16 found;
  } cases[] = {{"Brb", 1, 3}, {"brb", 1, 0}, {"bRB", 0, 3}, {"brx", 0, 0}, {"bRb", 0, 3}, {"brb", 0, 3}, {"ty", 0, 2}, {"t", 0, 0}};
  for (const Case& c : cases) {
    std::u16string w = U(c.word);
    EXPECT_EQ(LdbHasPairWord(h.ctx(), 0x0109, const_cast<u16*>(P(w)), N(w), c.exact, 0), c.found) << c.word;
  }
  std::u16string w = U("bRb");
  // The last argument, 0 in the loop above, asks for the stored spelling to be written over the
  // caller's buffer. A match has the same length, so w keeps its size.
  ASSERT_EQ(LdbHasPairWord(h.ctx(), 0x0109, const_cast<u16*>(P(w)), 3, 0, 1), 3);
  EXPECT_EQ(w, u"Brb") << "the stored form copied back";
  u16 index = 0;
  // Records count from 0 in stored order: "Brb" is 0, the 65-unit shortcut 1 and "ty" 2.
  // Renumbering around the unusable record would give 1 here.
  EXPECT_EQ(LdbFindPair(h.ctx(), 0x0109, P(U("TY")), 2, nullptr, nullptr, &index), StatusOk);
  EXPECT_EQ(index, 2) << "the over-long record keeps its number";
  // Another language is looked up in its own database, and the current one stays.
  std::u16string g = U("mfg");
  EXPECT_EQ(LdbHasPairWord(h.ctx(), 0x0107, const_cast<u16*>(P(g)), 3, 0, 0), 3);
  EXPECT_EQ(h.info()->ldbLanguage, 0x0109);
  // Still the count of 0x0109, over-long record included; the database just searched for "mfg"
  // holds one pair.
  EXPECT_EQ(h.info()->ldb.pairs.ldbPairCount, 3);
  AsdbDisableLdbPairs(h.ctx());
  // w now holds the stored "Brb", so only the switch can account for the 0.
  EXPECT_EQ(LdbHasPairWord(h.ctx(), 0x0109, const_cast<u16*>(P(w)), 3, 0, 0), 0) << "built-in pairs off";
}

TEST(LdbPairs, CandidatesCarryTheirPairAndSkipOverLongRecords) {
  AsdbHost h;
  h.AddDatabase(0x0109, {{std::string(70, 'i'), "never offered"}, {"im", "I'm"}, {"if", "if only"}});
  h.Select(0x0009);
  ASSERT_EQ(h.Register(), StatusOk);
  h.Type("im");
  ASSERT_EQ(LdbAddPairCandidates(h.ctx(), 0x0109, 0, 2, 0, 0), StatusOk);
  ASSERT_EQ(h.Listed(), (std::vector<std::string>{"im=I'm/16"}));
  const SelectionEntry& e = h.info()->listEntries[0];
  // The 70-unit record is never offered but still occupies number 0, which leaves 1 for "im".
  EXPECT_EQ(e.wordIndex, 1);
  EXPECT_EQ(e.languageSlot, 1);
  EXPECT_EQ(e.frequency, 0x3FFF);
  EXPECT_EQ(LdbAddPairCandidates(h.ctx(), 0x0109, 0, 0, 0, 0), StatusOk) << "empty input";
  // Same input as the call that listed "im"; with the registration flag gone the built-in pairs
  // are no longer searched, although their database is still selected.
  h.info()->featureFlags &= ~FeatureAsdbRegistered;
  EXPECT_EQ(LdbAddPairCandidates(h.ctx(), 0x0109, 0, 2, 0, 0), StatusNoMoreEntries);
}

// A host word source that answers from a list and records what it was asked.
struct WordSource {
  std::vector<std::pair<std::u16string, u16>> words;  // word, the wordLength to report
  std::vector<u32> cookies;
  std::vector<u16> minimums;
  static WordSource* current;
  static int Call(LinguisticContext*, u32 kind, u16 minLength, u16 capacity, u16* buffer, SelectionEntry* entry,
                  u32* cookie) {
    WordSource& s = *current;
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(capacity, 64);
    // Recorded before the end test, so the request that finds the list exhausted is counted too.
    s.cookies.push_back(*cookie);
    s.minimums.push_back(minLength);
    if (*cookie >= s.words.size()) return 1;
    const auto& [word, length] = s.words[(*cookie)++];
    // The copy stops at the buffer's 64 units, but the length reported below is the one from the
    // list and may be larger.
    for (size_t i = 0; i < word.size() && i < 64; ++i) buffer[i] = word[i];
    entry->wordLength = length;
    return 0;
  }
};
WordSource* WordSource::current = nullptr;

TEST(LdbPairs, HostWordsTooShortOrTooLongAreDroppedAndTheSourceAskedAgain) {
  AsdbHost h;
  h.AddDatabase(0x0109, {});
  h.Select(0x0009);
  WordSource source;
  source.words = {{u"i", 1}, {std::u16string(64, u'i'), 70}, {u"in", 2}, {u"it", 2}};
  // Call dereferences current, so it must point at this source before candidates are requested.
  WordSource::current = &source;
  EXPECT_EQ(WordSourceRegister(h.ctx(), nullptr), StatusBadParameter);
  ASSERT_EQ(WordSourceRegister(h.ctx(), &WordSource::Call), StatusOk);
  h.Type("in");
  EXPECT_EQ(WordSourceAddCandidates(h.ctx(), 0, 0, 0, 0), StatusOk);
  EXPECT_TRUE(source.cookies.empty()) << "with no input the source is not asked";
  ASSERT_EQ(WordSourceAddCandidates(h.ctx(), 0, 2, 0, 0), StatusOk);
  // One request for each of the four words plus a fifth that returns 1 and ends the loop. "i" is
  // under the minimum of 2, the reported 70 is over 64, and "it" is fetched but not listed for the
  // typed "in".
  EXPECT_EQ(source.cookies, (std::vector<u32>{0, 1, 2, 3, 4}));
  // The parentheses matter: they make five elements of value 2, where braces would make the two
  // elements 5 and 2.
  EXPECT_EQ(source.minimums, (std::vector<u16>(5, 2)));
  ASSERT_EQ(h.Listed(), (std::vector<std::string>{"in=/14"}));
  EXPECT_EQ(h.info()->listEntries[0].frequency, 32) << "the free slots of a 32-entry list";
  ASSERT_EQ(WordSourceUnregister(h.ctx()), StatusOk);
  // Emptied so that any request made after unregistering would show.
  source.cookies.clear();
  EXPECT_EQ(WordSourceAddCandidates(h.ctx(), 0, 2, 0, 0), StatusOk);
  EXPECT_TRUE(source.cookies.empty());
  EXPECT_FALSE(h.info()->featureFlags & FeatureWordSource);
}

}  // namespace
}  // namespace qwo::test
