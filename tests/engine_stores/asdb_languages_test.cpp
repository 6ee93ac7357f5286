// Language entries of the substitution store: the built-in pair switches per
// language, the recency list, and the synchronisation at database selection.
#include "asdb_fixture.h"

namespace qwo::test {
namespace {

// Selects language databases against a store and compares the inspector's report with what the
// engine calls answer. Numbered fills a database so that pair p7 has index 7, which lets a test
// switch a pair off by shortcut and check it by number. Databases are added under ids such as
// 0x0109 and selected as 0x0009; the report names the entry by the low byte, 9. A report is a
// snapshot, so tests take a new one after a change.
std::vector<BuiltIn> Numbered(int count, const std::string& prefix = "p") {
  std::vector<BuiltIn> pairs;
  for (int i = 0; i < count; ++i) pairs.push_back({prefix + std::to_string(i), "pair " + std::to_string(i)});
  return pairs;
}

// Gives null when no entry has the id, the expected answer once a language was evicted or dropped
// by a reset.
const asdbcheck::Language* EntryOf(const asdbcheck::Report& r, int id) {
  for (const auto& l : r.languages) {
    if (l.id == id) return &l;
  }
  return nullptr;
}
// The entry lives in the report: a temporary one would leave it dangling.
const asdbcheck::Language* EntryOf(const asdbcheck::Report&&, int) = delete;

TEST(AsdbLanguages, FirstSelectionMakesAnEntryWithEveryPairOn) {
  AsdbHost h;
  h.AddDatabase(0x0109, Numbered(40));
  ASSERT_EQ(h.Register(), StatusOk);
  h.Select(0x0009);
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Report r = h.Report();
  EXPECT_EQ(r.recency[0], 9);
  EXPECT_EQ(r.recency[1], 0);
  EXPECT_EQ(r.languages[0].id, 9);
  EXPECT_EQ(r.languages[0].pairs, 40);
  EXPECT_EQ(r.languages[0].enabled, 40);
  // 32 bytes are 256 switches. All are set, also those past index 39, so a new entry compares as
  // whole 0xFF bytes.
  EXPECT_EQ(r.languages[0].bits, std::vector<u8>(32, 0xFF));
  EXPECT_EQ(h.info()->ldb.pairs.ldbPairCount, 40);
}

TEST(AsdbLanguages, UserPairsSwitchOffBuiltInPairsOfTheirShortcutAtSelection) {
  AsdbHost h;
  h.AddDatabase(0x0109, Numbered(40));
  // The user pairs are stored before a language is selected, so Select does the switching off, not
  // an add. P7 matches p7 in spite of its case and zz matches no built-in pair: 40 - 1 = 39.
  ASSERT_EQ(h.RegisterSource("pair P7\tmy own seven\npair zz\tsleep\n"), StatusOk);
  h.Select(0x0009);
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Report report = h.Report();
  const asdbcheck::Language* l = EntryOf(report, 9);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->enabled, 39);
  EXPECT_FALSE(l->On(7));
  EXPECT_TRUE(l->On(6));
  EXPECT_EQ(h.Lookup(u"p7"), u"my own seven");
}

TEST(AsdbLanguages, SwitchesSurviveReselectionUntilThePairCountChanges) {
  AsdbHost h;
  h.AddDatabase(0x0109, Numbered(5));
  h.AddDatabase(0x0107, Numbered(3, "q"));
  ASSERT_EQ(h.Register(), StatusOk);
  h.Select(0x0009);
  // There is no user pair p2, so the delete switches off the built-in pair with index 2.
  ASSERT_EQ(h.Delete(u"p2"), StatusOk);
  h.Select(0x0007);
  h.Select(0x0009);
  EXPECT_ASDB_SOUND(h);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0009, 2), 0) << "the same database again keeps the switch";
  EXPECT_EQ(h.Report().recency[0], 9);
  EXPECT_EQ(h.Report().recency[1], 7);
  ASSERT_EQ(h.Add(u"p4", u"mine"), StatusOk);
  // The same id now has 6 pairs instead of 5, so the switches are built anew. The delete of p2 is
  // forgotten, but p4 is still a stored user pair and goes off again: 6 - 1 = 5.
  h.AddDatabase(0x0109, Numbered(6));
  h.Select(0x0009);
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Report report = h.Report();
  const asdbcheck::Language* l = EntryOf(report, 9);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->pairs, 6);
  EXPECT_EQ(l->enabled, 5) << "all on again but the one a user pair overrides";
  EXPECT_TRUE(l->On(2));
  EXPECT_FALSE(l->On(4));
}

TEST(AsdbLanguages, AnEleventhLanguageTakesTheLeastRecentlyUsedEntry) {
  AsdbHost h;
  // Language l has l pairs, so an entry's pair count also tells which language filled it.
  for (u16 l = 1; l <= 11; ++l) h.AddDatabase(static_cast<u16>(0x0100 + l), Numbered(l));
  ASSERT_EQ(h.Register(), StatusOk);
  for (u16 l = 1; l <= 10; ++l) h.Select(l);
  asdbcheck::Report r = h.Report();
  ASSERT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(r.recency[0], 10);
  EXPECT_EQ(r.recency[9], 1);
  int entryOfOne = -1;
  // The position must be noted before the eviction, because afterwards id 1 is gone from the
  // report.
  for (int i = 0; i < 10; ++i) entryOfOne = r.languages[i].id == 1 ? i : entryOfOne;
  h.Select(11);
  EXPECT_ASDB_SOUND(h);
  r = h.Report();
  EXPECT_EQ(r.recency[0], 11);
  EXPECT_EQ(r.recency[9], 2);
  EXPECT_EQ(EntryOf(r, 1), nullptr);
  ASSERT_GE(entryOfOne, 0);
  EXPECT_EQ(r.languages[entryOfOne].id, 11) << "the evicted language's entry is reused";
  EXPECT_EQ(r.languages[entryOfOne].pairs, 11);
}

TEST(AsdbLanguages, ADatabaseWithoutPairsClearsItsLanguagesCountsAndMovesItBack) {
  AsdbHost h;
  h.AddDatabase(0x0109, Numbered(4));
  h.AddDatabase(0x0107, Numbered(2));
  h.AddDatabase(0x010C, Numbered(2));
  ASSERT_EQ(h.Register(), StatusOk);
  h.Select(0x000C);
  h.Select(0x0007);
  // Selecting 12, 7, 9 in this order leaves the recency list as 9, 7, 12. The emptied database
  // then swaps the ends: 12, 7, 9.
  h.Select(0x0009);
  ASSERT_EQ(h.Report().recency[0], 9);
  h.AddDatabase(0x0109, {});
  h.Select(0x0009);
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Report r = h.Report();
  EXPECT_EQ(r.recency[2], 9) << "traded places with the least recently used";
  EXPECT_EQ(r.recency[0], 12);
  const asdbcheck::Language* l = EntryOf(r, 9);
  ASSERT_NE(l, nullptr) << "keeps its entry";
  EXPECT_EQ(l->pairs, 0);
  EXPECT_EQ(l->enabled, 0);
  EXPECT_EQ(l->bits, std::vector<u8>(32, 0));
  EXPECT_EQ(h.info()->ldb.pairs.ldbPairCount, 0);
}

TEST(AsdbLanguages, PairEnabledAnswersWithoutAStoreEntryOrIndex) {
  AsdbHost h;
  h.AddDatabase(0x0109, Numbered(3));
  h.Select(0x0009);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0009, 0), 1) << "no store: every pair is on";
  // Registering with a database already selected makes its entry too, so the answers below come
  // from the store.
  ASSERT_EQ(h.Register(), StatusOk);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0009, 2), 1);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0009, 3), 0) << "index equal to the pair count";
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0007, 0), 0) << "another language";
  // A language id whose low byte is 0 only clears the pair information.
  const std::vector<u8> before = h.image;
  AsdbSyncLdbPairs(h.ctx(), 0x0100, 0);
  EXPECT_EQ(h.info()->ldb.pairs.ldbPairPresent, 0);
  EXPECT_EQ(h.image, before);
}

// The bitmap holds 256 pairs; those past it stay on and cannot be switched off.
TEST(AsdbLanguages, PairsPastTheBitmapStayOn) {
  AsdbHost h;
  h.AddDatabase(0x0109, Numbered(300));
  ASSERT_EQ(h.Register(), StatusOk);
  h.Select(0x0009);
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Report report = h.Report();
  const asdbcheck::Language* l = EntryOf(report, 9);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->pairs, 300);
  EXPECT_EQ(l->enabled, 300);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0009, 299), 1);
  AsdbDisableLdbPair(h.ctx(), 0x0009, 299);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0009, 299), 1);
  EXPECT_EQ(h.Delete(u"p299"), StatusNoMoreEntries);
  EXPECT_EQ(h.Lookup(u"p299"), u"pair 299");
  // Index 255 is the last one with a switch of its own.
  ASSERT_EQ(h.Delete(u"p255"), StatusOk);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0009, 255), 0);
  ASSERT_EQ(h.Add(u"p280", u"mine"), StatusOk) << "a user pair over a pair past the bitmap";
  EXPECT_EQ(h.Lookup(u"p280"), u"mine");
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Report after = h.Report();
  ASSERT_NE(EntryOf(after, 9), nullptr);
  EXPECT_EQ(EntryOf(after, 9)->enabled, 299);
  const std::vector<std::string> all = h.Enumerate(true);
  // The built-in p280 cannot be switched off, so it is listed beside the user pair that Lookup
  // prefers. Of 300 built-in pairs just p255 is off, which leaves 299, plus one user pair.
  EXPECT_EQ(all.size(), 1u + 299u);
  EXPECT_EQ(all.back(), "p299=pair 299");
  u16 count = 0;
  ASSERT_EQ(AsdbCount(h.ctx(), &count), StatusOk);
  EXPECT_EQ(count, 1 + 299);
}

TEST(AsdbLanguages, ResetRebuildsOnlyTheCurrentLanguagesEntry) {
  AsdbHost h;
  h.AddDatabase(0x0109, Numbered(4));
  h.AddDatabase(0x0107, Numbered(2));
  ASSERT_EQ(h.Register(), StatusOk);
  h.Select(0x0007);
  h.Select(0x0009);
  // This delete and the add below change what the reset has to undo: one switch that is off and
  // one user pair.
  ASSERT_EQ(h.Delete(u"p1"), StatusOk);
  ASSERT_EQ(h.Add(u"xy", u"z"), StatusOk);
  ASSERT_EQ(AsdbReset(h.ctx()), StatusOk);
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Report r = h.Report();
  EXPECT_TRUE(r.pairs.empty());
  EXPECT_EQ(r.recency[0], 9);
  EXPECT_EQ(r.recency[1], 0);
  EXPECT_EQ(EntryOf(r, 7), nullptr);
  ASSERT_NE(EntryOf(r, 9), nullptr);
  EXPECT_EQ(EntryOf(r, 9)->enabled, 4) << "all on again";
}

}  // namespace
}  // namespace qwo::test
