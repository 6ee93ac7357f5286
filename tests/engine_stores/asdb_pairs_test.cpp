// Pair operations of the substitution store over user pairs and the selected
// language database's built-in pairs.
#include "asdb_fixture.h"

namespace qwo::test {
namespace {

// Runs add, delete, lookup, count and enumeration against a store and a selected database, mostly
// this one, where im has index 0 and brb index 1. The common thread is that a user pair does not
// replace a built-in pair of the same shortcut but switches it off, so lookups, candidates and
// counts see one of the two. Lookup gives "#4" where no pair answers. Candidates come from two
// calls, one for the database and one for the store, and Listed shows what they added after Type
// set the input.
const std::vector<BuiltIn> kBuiltIns = {{"im", "I'm"}, {"brb", "be right back"}};

TEST(AsdbPairs, ImGivesIApostropheMFromABuiltInPairAndFromAUserPair) {
  {
    AsdbHost h;
    h.AddDatabase(0x0109, kBuiltIns);
    h.Select(0x0009);
    ASSERT_EQ(h.Register(), StatusOk);
    EXPECT_EQ(h.Lookup(u"im"), u"I'm");
    h.Type("im");
    EXPECT_EQ(LdbAddPairCandidates(h.ctx(), h.info()->ldbLanguage, 0, 2, 0, 0), StatusOk);
    EXPECT_EQ(h.Listed(), (std::vector<std::string>{"im=I'm/16"}));
    // Having nothing to add is still StatusOk here, and the list keeps its one candidate. The
    // database's call in the second block differs: without a pair block it gives
    // StatusNoMoreEntries.
    EXPECT_EQ(AsdbAddCandidates(h.ctx(), 0, 2, 0, 0), StatusOk) << "no user pairs";
    EXPECT_EQ(h.Listed().size(), 1u);
  }
  {
    AsdbHost h;
    h.AddDatabase(0x0109, {});
    h.Select(0x0009);
    ASSERT_EQ(h.Register(), StatusOk);
    ASSERT_EQ(h.Add(u"im", u"I'm"), StatusOk);
    EXPECT_EQ(h.Lookup(u"im"), u"I'm");
    h.Type("im");
    EXPECT_EQ(AsdbAddCandidates(h.ctx(), 0, 2, 0, 0), StatusOk);
    // The number after the slash tells the sources apart: 15 for the user pair, 16 for the
    // built-in pair above.
    EXPECT_EQ(h.Listed(), (std::vector<std::string>{"im=I'm/15"}));
    EXPECT_EQ(LdbAddPairCandidates(h.ctx(), h.info()->ldbLanguage, 0, 2, 0, 0), StatusNoMoreEntries)
        << "the database has no pair block";
  }
}

TEST(AsdbPairs, AUserPairOverridesTheBuiltInPairOfItsShortcut) {
  AsdbHost h;
  h.AddDatabase(0x0109, kBuiltIns);
  h.Select(0x0009);
  ASSERT_EQ(h.Register(), StatusOk);
  ASSERT_EQ(h.Add(u"IM", u"instant message"), StatusOk) << "the built-in shortcut in other letter case";
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0109, 0), 0);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0109, 1), 1);
  EXPECT_EQ(h.Lookup(u"im"), u"instant message");
  h.Type("im");
  // The status stays StatusOk although the one matching pair is off, so the empty list is what
  // proves the switch was honoured.
  EXPECT_EQ(LdbAddPairCandidates(h.ctx(), h.info()->ldbLanguage, 0, 2, 0, 0), StatusOk);
  EXPECT_TRUE(h.Listed().empty()) << "a switched-off built-in pair is not offered";
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Language& l = h.Report().languages[0];
  EXPECT_EQ(l.id, 9);
  EXPECT_EQ(l.enabled, 1);
  // Still known as a pair word and by its shortcut.
  u16 word[2] = {u'i', u'm'};
  EXPECT_EQ(LdbHasPairWord(h.ctx(), 0x0109, word, 2, 0, 0), 2);
  // Starts at a value that is no valid index, so the 0 below must have been written by
  // LdbFindPair, which finds the pair although its switch is off.
  u16 index = 9;
  EXPECT_EQ(LdbFindPair(h.ctx(), 0x0109, word, 2, nullptr, nullptr, &index), StatusOk);
  EXPECT_EQ(index, 0);
}

TEST(AsdbPairs, AddRefusesWhatTheStoreCannotHold) {
  AsdbHost h;
  h.AddDatabase(0x0109, kBuiltIns);
  h.Select(0x0009);
  ASSERT_EQ(h.Register(), StatusOk);
  ASSERT_EQ(h.Add(u"omw", u"on my way"), StatusOk);
  // One unit more than the 64 a shortcut or a substitution may have.
  const std::u16string long65(65, u'a');
  struct Case {
    const char* name;
    std::u16string shortcut, substitution;
    EngineStatus status;
  } cases[] = {
      {"the stored shortcut in another case", u"OMW", u"x", StatusWordFound},
      {"a blank", u"o w", u"x", StatusCharNotAllowed},
      {"an unknown character", u"o\uFFFFw", u"x", StatusCharNotAllowed},
      {"a 65-unit shortcut", long65, u"x", StatusOutOfRange},
      {"a 65-unit substitution", u"ab", long65, StatusOutOfRange},
      {"an empty shortcut", u"", u"x", StatusOutOfRange},
      {"an empty substitution", u"ab", u"", StatusOutOfRange},
  };
  // Taken after omw was stored, so the comparison below shows that a refused add changes no byte
  // of the image.
  const std::vector<u8> before = h.image;
  for (const Case& c : cases) EXPECT_EQ(h.Add(c.shortcut, c.substitution), c.status) << c.name;
  EXPECT_EQ(h.image, before);
  EXPECT_EQ(AsdbAddPair(h.ctx(), nullptr, P(u"x"), 1, 1), StatusBadParameter);
  // The two adds differ in the shortcut alone: a blank is refused there but accepted in the
  // substitution.
  EXPECT_EQ(h.Add(u"a b", u"blanks in the substitution are fine"), StatusCharNotAllowed);
  EXPECT_EQ(h.Add(u"ab", u"blanks in the substitution are fine"), StatusOk);

  ASSERT_EQ(AsdbDisableUserPairs(h.ctx()), StatusOk);
  EXPECT_EQ(h.Add(u"xy", u"z"), StatusFeatureOff);
  EXPECT_EQ(h.Lookup(u"brb"), u"be right back") << "built-in pairs still answer";
  EXPECT_EQ(h.Lookup(u"omw"), u"#4") << "user pairs are off";
}

TEST(AsdbPairs, DeleteNeedsTheExactCaseUnlessABuiltInPairIsOn) {
  AsdbHost h;
  h.AddDatabase(0x0109, kBuiltIns);
  h.Select(0x0009);
  ASSERT_EQ(h.Register(), StatusOk);
  ASSERT_EQ(h.Add(u"Omw", u"on my way"), StatusOk);
  // Adding ignores case when it looks for a stored shortcut, but deleting a user pair does not:
  // omw leaves Omw in place, and no built-in pair omw exists to switch off.
  EXPECT_EQ(h.Delete(u"omw"), StatusNoMoreEntries);
  EXPECT_EQ(h.Delete(u"Omw"), StatusOk);
  EXPECT_EQ(h.Delete(u"Omw"), StatusNoMoreEntries);
  EXPECT_ASDB_SOUND(h);
  EXPECT_EQ(h.Header(AsdbUserPairCountAt), 0);
  // A built-in pair is switched off instead, once.
  EXPECT_EQ(h.Delete(u"BRB"), StatusOk);
  EXPECT_EQ(AsdbLdbPairEnabled(h.ctx(), 0x0109, 1), 0);
  // The first delete already switched brb off, so there is nothing left to delete.
  EXPECT_EQ(h.Delete(u"brb"), StatusNoMoreEntries);
  EXPECT_EQ(h.Lookup(u"brb"), u"#4");
  EXPECT_EQ(AsdbDeletePair(h.ctx(), P(u"x"), 0), StatusOutOfRange);
  EXPECT_EQ(AsdbDeletePair(h.ctx(), nullptr, 1), StatusBadParameter);
  EXPECT_ASDB_SOUND(h);
}

TEST(AsdbPairs, CountAddsTheEnabledBuiltInPairsToTheUserPairs) {
  AsdbHost h;
  h.AddDatabase(0x0109, kBuiltIns);
  h.Select(0x0009);
  ASSERT_EQ(h.Register(), StatusOk);
  ASSERT_EQ(h.Add(u"omw", u"on my way"), StatusOk);
  ASSERT_EQ(h.Add(u"im", u"I am"), StatusOk);
  u16 count = 0;
  ASSERT_EQ(AsdbCount(h.ctx(), &count), StatusOk);
  // Two user pairs plus two built-in pairs, less the built-in im that the user pair switched off:
  // 2 + 2 - 1 = 3.
  EXPECT_EQ(count, 3) << "two user pairs and brb; im is overridden";
  AsdbDisableLdbPairs(h.ctx());
  ASSERT_EQ(AsdbCount(h.ctx(), &count), StatusOk);
  EXPECT_EQ(count, 2);
  AsdbDisableUserPairs(h.ctx());
  ASSERT_EQ(AsdbCount(h.ctx(), &count), StatusOk);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(AsdbCount(h.ctx(), nullptr), StatusBadParameter);
}

TEST(AsdbPairs, EnumerationGoesOverUserPairsThenBuiltInPairsBothWays) {
  AsdbHost h;
  h.AddDatabase(0x0109, {{"brb", "be right back"}, {"ty", "thank you"}});
  h.Select(0x0009);
  ASSERT_EQ(h.Register(), StatusOk);
  ASSERT_EQ(h.Add(u"ab", u"about"), StatusOk);
  ASSERT_EQ(h.Add(u"omw", u"on my way"), StatusOk);
  // Set to StatusOk so that the StatusNoMoreEntries checked below must come from the walk itself.
  EngineStatus end = StatusOk;
  EXPECT_EQ(h.Enumerate(true, &end),
            (std::vector<std::string>{"ab=about", "omw=on my way", "brb=be right back", "ty=thank you"}));
  EXPECT_EQ(end, StatusNoMoreEntries);
  EXPECT_EQ(h.Enumerate(false, &end),
            (std::vector<std::string>{"ty=thank you", "brb=be right back", "omw=on my way", "ab=about"}));
  EXPECT_EQ(end, StatusNoMoreEntries);

  // Only one kind at a time.
  AsdbDisableLdbPairs(h.ctx());
  EXPECT_EQ(h.Enumerate(true), (std::vector<std::string>{"ab=about", "omw=on my way"}));
  EXPECT_EQ(h.Enumerate(false), (std::vector<std::string>{"omw=on my way", "ab=about"}));
  // Built-in pairs come back on before user pairs go off, which leaves exactly the other kind to
  // enumerate.
  AsdbEnableLdbPairs(h.ctx());
  AsdbDisableUserPairs(h.ctx());
  EXPECT_EQ(h.Enumerate(true), (std::vector<std::string>{"brb=be right back", "ty=thank you"}));
  EXPECT_EQ(h.Enumerate(false), (std::vector<std::string>{"ty=thank you", "brb=be right back"}));
}

TEST(AsdbPairs, DeletingThePairEnumeratedLastGives33AndStartsAgain) {
  AsdbHost h;
  h.AddDatabase(0x0109, {});
  h.Select(0x0009);
  ASSERT_EQ(h.Register(), StatusOk);
  ASSERT_EQ(h.Add(u"ab", u"about"), StatusOk);
  ASSERT_EQ(h.Add(u"omw", u"on my way"), StatusOk);
  // s and sl carry the shortcut delivered last from one call into the next; a length of 0 asks for
  // the first pair.
  u16 s[64], t[64], sl = 0, tl = 0;
  ASSERT_EQ(AsdbGetPair(h.ctx(), s, 64, &sl, t, 64, &tl, 1), StatusOk);
  ASSERT_EQ(AsdbGetPair(h.ctx(), s, 64, &sl, t, 64, &tl, 1), StatusOk);
  ASSERT_EQ(std::u16string(reinterpret_cast<char16_t*>(s), sl), u"omw");
  ASSERT_EQ(h.Delete(u"omw"), StatusOk);
  // omw, still in s, no longer exists, so the walk has lost its place. The call reports that but
  // delivers the first pair as well, and the next call goes on from ab.
  EXPECT_EQ(AsdbGetPair(h.ctx(), s, 64, &sl, t, 64, &tl, 1), StatusNotFound);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(s), sl), u"ab");
  EXPECT_EQ(AsdbGetPair(h.ctx(), s, 64, &sl, t, 64, &tl, 1), StatusNoMoreEntries);

  u16 small[63];
  sl = 0;
  // The first pair, ab, would fit in 63 units, so the capacity is checked against the 64-unit
  // maximum and not against the pair at hand.
  EXPECT_EQ(AsdbGetPair(h.ctx(), small, 63, &sl, t, 64, &tl, 1), StatusOutputTooSmall);
  sl = 65;
  EXPECT_EQ(AsdbGetPair(h.ctx(), s, 64, &sl, t, 64, &tl, 1), StatusOutOfRange);
  EXPECT_EQ(AsdbGetPair(h.ctx(), s, 64, nullptr, t, 64, &tl, 1), StatusBadParameter);
}

// Built-in pair records the walk cannot reach, or that hold more than 64 units,
// are never delivered, and the enumeration goes on past them in its direction.
TEST(AsdbPairs, EnumerationPassesOverBuiltInPairsItCannotDeliver) {
  AsdbHost h;
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  o.pairs = {{u"aa", u"one"}, {u"bb", u"two"}, {u"cc", u"three"}, {u"dd", u"four"}};
  ldbwrite::LdbLayout layout = PlanLdb({"a"}, o);
  // Changed in the finished plan, so the file is otherwise built as usual and just record 1 is
  // oversize.
  layout.pairs[1].substitution = std::u16string(70, u'x');  // beyond what the format allows
  std::vector<u8> file = BuildLdb(layout);
  h.ldb.SetFile(0x0109, file);
  h.Select(0x0009);
  ASSERT_EQ(h.Register(), StatusOk);
  EXPECT_EQ(h.Enumerate(true), (std::vector<std::string>{"aa=one", "cc=three", "dd=four"}));
  EXPECT_EQ(h.Enumerate(false), (std::vector<std::string>{"dd=four", "cc=three", "aa=one"}));
  EXPECT_EQ(h.Lookup(u"bb"), u"#4") << "an oversize record is not matched";
  u16 index = 0;
  EXPECT_EQ(LdbFindPair(h.ctx(), 0x0109, P(u"cc"), 2, nullptr, nullptr, &index), StatusOk);
  EXPECT_EQ(index, 2) << "but it keeps its number";

  // The end offset moved back to the second record: from index 3 on nothing is
  // reachable. Forward the built-in part ends there, backward goes on below.
  const u32 block = h.info()->ldb.pairs.ldbPairStart - 14;
  // The first record is aa and one: 2 bytes, then 5 units of 2 bytes each, so the second record
  // starts 12 bytes after the first.
  const u32 second = h.info()->ldb.pairs.ldbPairStart + 2 + 2 * (2 + 3);
  // The end offset is stored in three bytes, highest first.
  file[block + 9] = static_cast<u8>(second >> 16);
  file[block + 10] = static_cast<u8>(second >> 8);
  file[block + 11] = static_cast<u8>(second);
  // The bytes are patched first, then signed, set and selected again, so the walks below run over
  // the changed file.
  ldbwrite::SignLdb(file);
  h.ldb.SetFile(0x0109, file);
  h.Select(0x0009);
  EXPECT_EQ(h.Enumerate(true), (std::vector<std::string>{"aa=one", "cc=three"}));
  EXPECT_EQ(h.Enumerate(false), (std::vector<std::string>{"cc=three", "aa=one"}));
  u16 s[64] = {7}, t[64] = {7}, sl = 99, tl = 99;
  // StatusOk alone does not mean that a pair was delivered: the marks 7 and 99 set above are still
  // there.
  EXPECT_EQ(LdbGetPair(h.ctx(), 0x0109, 3, s, &sl, t, &tl), StatusOk);
  EXPECT_EQ(sl, 99) << "an unreachable index writes nothing";
  EXPECT_EQ(s[0], 7);
  EXPECT_EQ(LdbGetPair(h.ctx(), 0x0107, 0, s, &sl, t, &tl), StatusNoMoreEntries) << "another language";
}

TEST(AsdbPairs, AFullStoreRefusesWith29AndStaysSound) {
  AsdbHost h;
  ASSERT_EQ(h.Register(10240), StatusOk);
  std::vector<std::u16string> added;
  EngineStatus s = StatusOk;
  for (unsigned i = 0; i < 1000 && s == StatusOk; ++i) {
    std::u16string shortcut = U("k");
    // Writes i in base 26, lowest digit first: 0 gives k, 1 gives kb, 26 gives kab. The last digit
    // is never a zero, so no shortcut repeats.
    for (unsigned v = i; v != 0; v /= 26) shortcut += static_cast<char16_t>(u'a' + v % 26);
    s = h.Add(shortcut, std::u16string(60, u'z'));
    if (s == StatusOk) added.push_back(shortcut);
  }
  EXPECT_EQ(s, StatusStoreFull);
  EXPECT_GT(added.size(), 50u);
  EXPECT_ASDB_SOUND(h);
  // A pair of 3 and 60 units takes 2 * 63 + 4 = 130 bytes. The bound of 134 shows that the add was
  // refused for want of space in the whole store, not in one region.
  EXPECT_LT(h.Header(AsdbFreeBytesAt), 2 * (3 + 60) + 4 + 4);
  for (const auto& a : added) EXPECT_EQ(h.Lookup(a), std::u16string(60, u'z'));
  // Room made by a delete is found again.
  ASSERT_EQ(h.Delete(added[3]), StatusOk);
  EXPECT_EQ(h.Add(added[3], U("back")), StatusOk);
  EXPECT_ASDB_SOUND(h);
}

TEST(AsdbPairs, ARegionWithoutRoomPullsFreeSpaceFromTheNextRegion) {
  AsdbHost h;
  ASSERT_EQ(h.Register(20480), StatusOk);
  const std::u16string text(64, u'q');
  // Region 0 (shortcuts of 1 or 2 units) has 3340 free bytes; each pair takes 136.
  for (int i = 0; i < 24; ++i) {
    // i stays below 26, so the shortcuts are aa to ax and zz is still new afterwards.
    ASSERT_EQ(h.Add(std::u16string{char16_t(u'a' + i / 26), char16_t(u'a' + i % 26)}, text), StatusOk);
  }
  const u16 region1 = h.Report().regionStart[1];
  ASSERT_EQ(region1, 3341);
  // The 24 pairs took 24 * 136 = 3264 of 3340 bytes, which leaves 76. This pair needs 136, so
  // region 0 lacks 60 and region 1 has to start at 3341 + 60 = 3401.
  ASSERT_EQ(h.Add(u"zz", text), StatusOk);
  EXPECT_ASDB_SOUND(h);
  const asdbcheck::Report r = h.Report();
  EXPECT_EQ(r.regionStart[1], 3341 + 136 - (3340 - 24 * 136)) << "moved on by what region 0 lacked";
  // Region 1 holds no pairs, so it can give up the 60 bytes itself and region 2 need not move.
  EXPECT_EQ(r.regionStart[2], 6682) << "region 1 had room enough";
  EXPECT_EQ(h.Lookup(u"zz"), text);
  for (const auto& p : r.pairs) EXPECT_EQ(p.region, 0);
}

}  // namespace
}  // namespace qwo::test
