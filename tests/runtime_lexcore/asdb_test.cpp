// The auto-substitution store: registration and reset, user pairs and their
// checks, the per-language switches of built-in pairs, enumeration, damaged
// images, and a random run checked by the independent inspector.
#include <gtest/gtest.h>

#include <random>

#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "store_support.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::N;
using lxt::P;

// Leaves an area of 20480 - 432 = 20048 bytes, from which the offsets and free counts expected
// below follow.
constexpr u32 kSize = 20480;

// The word list is fixed, so databases built here differ only in language and pairs.
std::vector<u8> LdbWithPairs(u16 language, std::vector<ldbwrite::LdbPair> pairs) {
  ldbwrite::LdbWriterOptions o;
  o.language = language;
  o.pairs = std::move(pairs);
  return lxt::WriteLdb({"be", "right", "back", "thank", "you"}, o);
}

// The order matters: tests name built-in pairs by index, brb being 0, omw 1 and ty 2.
std::vector<ldbwrite::LdbPair> EnglishPairs() {
  return {{u"brb", u"be right back"}, {u"omw", u"on my way"}, {u"ty", u"thank you"}};
}

// Gives each test an engine with a registered, empty store. The store works in place on image, so
// tests can read its bytes directly after a call, and image must not be resized while it is
// registered.
class LexcoreAsdb : public testing::Test {
 protected:
  // The image is all zeros here, so registration has to build the store rather than accept one.
  void SetUp() override { ASSERT_EQ(AsdbRegister(e.s(), image.data(), kSize, nullptr), StatusOk); }
  EngineStatus Add(const std::u16string& a, const std::u16string& b) {
    return AsdbAddPair(e.s(), P(a), P(b), N(a), N(b));
  }
  // Looks a shortcut up and also checks the status, so a caller expecting a failure passes that
  // status and compares with an empty string.
  std::u16string Substitution(const std::u16string& shortcut, EngineStatus expected = StatusOk) {
    u16 out[EntryChars] = {};
    u16 n = 0;
    EXPECT_EQ(AsdbGetSubstitution(e.s(), P(shortcut), N(shortcut), out, &n), expected) << lxt::Utf8(shortcut);
    // The cap keeps a wrong length from the store from reading past out.
    return std::u16string(reinterpret_cast<char16_t*>(out), std::min<u16>(n, EntryChars));
  }
  u16 Count() {
    u16 n = 0;
    EXPECT_EQ(AsdbCount(e.s(), &n), StatusOk);
    return n;
  }
  asdbcheck::Report Report() const { return asdbcheck::Inspect(image.data(), image.size()); }
  const asdbcheck::Language* Language(u16 id) const {
    // Static so that the returned pointer outlives the call. The next call overwrites it, so a
    // result must be used before asking for another language.
    static asdbcheck::Report last;
    last = Report();
    for (const auto& l : last.languages)
      if (l.id == id) return &l;
    return nullptr;
  }

  Engine e;
  std::vector<u8> image = std::vector<u8>(kSize, 0);
};

TEST_F(LexcoreAsdb, FreshImage) {
  const asdbcheck::Report r = Report();
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(r.size, kSize);
  // 20048 bytes of area less the six fillers.
  EXPECT_EQ(r.freeBytes, 20042);
  // 20048 / 6 rounds down to 3341, the distance between starts. The last region gets 20048 - 16705
  // = 3343 bytes.
  const u16 starts[] = {0, 3341, 6682, 10023, 13364, 16705};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.regionStart[i], starts[i]) << i;
  // Each region: its filler and one free block; the last one takes what remains.
  EXPECT_EQ(image[432 + 1], 0x60 | (3340 >> 8));
  // 3340 is 0x0D0C, so the block's head is 6D 0C: the high five bits share the first byte with the
  // kind.
  EXPECT_EQ(image[432 + 2], 3340 & 0xFF);
  EXPECT_EQ(lxt::HeaderWord(image, 2), asdbcheck::ComputeChecksum(image.data(), image.size()));
  // Registration alone switches both kinds of pairs on.
  EXPECT_EQ(e.s()->flags & (FlagUserPairs | FlagLdbPairs), FlagUserPairs | FlagLdbPairs);
  EXPECT_EQ(Count(), 0);
}

// Covers refused registrations, calls made without a store, and registering again with the same or
// another image.
TEST_F(LexcoreAsdb, RegistrationArguments) {
  Engine other;
  std::vector<u8> small(10239);
  // One byte below the smallest size accepted. A size of zero is answered as a bad parameter
  // instead, and none of the refused calls may leave an image attached.
  EXPECT_EQ(AsdbRegister(other.s(), small.data(), 10239, nullptr), StatusStoreTooSmall);
  EXPECT_EQ(AsdbRegister(other.s(), small.data(), 0, nullptr), StatusBadParameter);
  EXPECT_EQ(AsdbRegister(other.s(), nullptr, 10240, nullptr), StatusBadParameter);
  EXPECT_EQ(other.s()->asdb, nullptr);
  // LingInit leaves the pairs off; without an image they cannot be switched on,
  // and switching off answers that there is no image but still switches off.
  other.s()->flags |= FlagUserPairs;
  EXPECT_EQ(AsdbDisableUserPairs(other.s()), StatusNoAsdb);
  EXPECT_EQ(other.s()->flags & FlagUserPairs, 0u);
  EXPECT_EQ(AsdbEnableUserPairs(other.s()), StatusNoAsdb);
  EXPECT_EQ(other.s()->flags & FlagUserPairs, 0u);
  EXPECT_EQ(AsdbAddPair(other.s(), P(u"ab"), P(u"cd"), 2, 2), StatusNoAsdb);
  EXPECT_EQ(AsdbReset(other.s()), StatusNoAsdb);

  ASSERT_EQ(Add(u"im", u"I'm"), StatusOk);
  EXPECT_EQ(AsdbRegister(e.s(), image.data(), kSize, nullptr), StatusOk);
  EXPECT_EQ(lxt::AsdbShortcuts(image), std::vector<std::u16string>{u"im"});  // kept
  // A second image is taken over although the status is not StatusOk. The engine then points at
  // the new, empty store, so the pair from the first one is no longer found.
  std::vector<u8> second(10240);
  EXPECT_EQ(AsdbRegister(e.s(), second.data(), 10240, nullptr), StatusStoreInUse);
  EXPECT_EQ(e.s()->asdb, second.data());
  EXPECT_EQ(Substitution(u"im", StatusNoMoreEntries), u"");
}

TEST_F(LexcoreAsdb, AddingAPair) {
  ASSERT_EQ(Add(u"im", u"I'm"), StatusOk);
  // Head 80 00, lengths 2 and 3, then both strings as big-endian characters: 4 + 2 * (2 + 3) = 14
  // bytes.
  const u8 record[] = {0x80, 0x00, 0x02, 0x03, 0x00, 0x69, 0x00, 0x6D, 0x00, 0x49, 0x00, 0x27, 0x00, 0x6D};
  EXPECT_TRUE(std::equal(std::begin(record), std::end(record), image.begin() + 433));  // after region 0's filler
  // The free block has moved behind the record and shrunk by it, 3340 - 14 = 3326. The total drops
  // by the same 14 bytes, from 20042 to 20028.
  EXPECT_EQ(image[433 + 14], 0x60 | (3326 >> 8));
  EXPECT_EQ(image[433 + 15], 3326 & 0xFF);
  const asdbcheck::Report r = Report();
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(r.pairCount, 1);
  EXPECT_EQ(r.freeBytes, 20028);

  struct Case {
    std::u16string shortcut, substitution;
    EngineStatus status;
  };
  // Run in order on one store that already holds im, which is why IM collides. Strings of 32
  // characters are the longest accepted, and 33 or none are out of range. Two of the cases
  // succeed, so three pairs are stored at the end.
  const Case cases[] = {
      {u"IM", u"I am", StatusWordFound},        // differs only in case
      {u"x", std::u16string(33, u'y'), StatusOutOfRange},
      {std::u16string(33, u'x'), u"y", StatusOutOfRange},
      {u"", u"y", StatusOutOfRange},
      {u"x", u"", StatusOutOfRange},
      {u"a b", u"ab", StatusCharNotAllowed},
      {u"x", std::u16string(32, u'y'), StatusOk},
      {std::u16string(32, u'x'), u"a b", StatusOk},  // only the shortcut is tested for blanks
  };
  for (const Case& c : cases) EXPECT_EQ(Add(c.shortcut, c.substitution), c.status) << lxt::Utf8(c.shortcut);
  EXPECT_EQ(AsdbAddPair(e.s(), nullptr, P(u"x"), 1, 1), StatusBadParameter);
  EXPECT_EQ(Substitution(u"Im"), u"I'm");  // lookups fold the case
  // Switching off hides the pairs without removing them: the count falls to 0 and returns to 3.
  // New pairs are refused meanwhile.
  ASSERT_EQ(AsdbDisableUserPairs(e.s()), StatusOk);
  EXPECT_EQ(Add(u"zq", u"zq"), StatusFeatureOff);
  EXPECT_EQ(Substitution(u"im", StatusNoMoreEntries), u"");
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(AsdbEnableUserPairs(e.s()), StatusOk);
  EXPECT_EQ(Count(), 3);
  EXPECT_ASDB_SOUND(image);
}

// Unlike a lookup, which folds case, deleting a user pair compares the characters as they are. A
// failed delete must leave the pair there, since the later one with the right case succeeds.
TEST_F(LexcoreAsdb, DeletingNeedsTheExactCase) {
  ASSERT_EQ(Add(u"Ty", u"Thank you"), StatusOk);
  EXPECT_EQ(AsdbDeletePair(e.s(), P(u"ty"), 2), StatusNoMoreEntries);
  EXPECT_EQ(AsdbDeletePair(e.s(), P(u"Ty"), 0), StatusOutOfRange);
  EXPECT_EQ(AsdbDeletePair(e.s(), nullptr, 2), StatusBadParameter);
  EXPECT_EQ(AsdbDeletePair(e.s(), P(u"Ty"), 2), StatusOk);
  EXPECT_EQ(AsdbDeletePair(e.s(), P(u"Ty"), 2), StatusNoMoreEntries);
  EXPECT_TRUE(lxt::AsdbShortcuts(image).empty());
  EXPECT_ASDB_SOUND(image);
}

TEST_F(LexcoreAsdb, DeletingForgetsTheLearnedRanking) {
  std::vector<u8> rudb(20480);
  ASSERT_EQ(RudbRegister(e.s(), rudb.data(), 20480, nullptr), StatusOk);
  ASSERT_EQ(Add(u"gn", u"good night"), StatusOk);
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"gn")), StatusOk);
  ASSERT_EQ(lxt::RudbWords(rudb, false), std::vector<std::u16string>{u"gn"});
  // The delete has to reach into the other store as well, or the word would keep its learned place
  // without a pair behind it.
  EXPECT_EQ(AsdbDeletePair(e.s(), P(u"gn"), 2), StatusOk);
  EXPECT_TRUE(lxt::RudbWords(rudb, false).empty());
}

// Each pair takes 4 + 2 * (12 + 32) = 92 bytes. Region 5 starts with 3342 free bytes, enough for
// 36 pairs, so later ones succeed only if the store moves region starts and the records between
// them.
TEST_F(LexcoreAsdb, FullStoreAndCompactionAcrossRegions) {
  // Long shortcuts all live in region 5; once it is full they take room from
  // the regions after it, round the end of the area.
  std::mt19937 rng(5);
  u32 added = 0;
  EngineStatus st = StatusOk;
  const asdbcheck::Report fresh = Report();
  const std::vector<u16> startsBefore(fresh.regionStart, fresh.regionStart + 6);
  while (st == StatusOk) {
    std::u16string shortcut(12, u'a'), substitution(32, u'z');
    for (auto& c : shortcut) c = static_cast<char16_t>(u'a' + rng() % 26);
    st = Add(shortcut, substitution);
    if (st == StatusOk) ++added;
    // Inspected after each add, so a faulty move is caught at the pair that caused it.
    const asdbcheck::Report r = Report();
    ASSERT_TRUE(r.ok()) << r.Describe();
    // Ends the loop if the store never reports that it is full; 20042 / 92 allows at most 217
    // pairs.
    ASSERT_LT(added, 1000u);
  }
  EXPECT_EQ(st, StatusStoreFull);
  const asdbcheck::Report r = Report();
  EXPECT_EQ(r.pairCount, added);
  // The store may give up only when all free bytes together are fewer than one 92-byte pair, not
  // merely when no single gap is large enough.
  EXPECT_LT(r.freeBytes, 2 * (12 + 32) + 4);
  EXPECT_NE(std::vector<u16>(r.regionStart, r.regionStart + 6), startsBefore);
  for (const auto& p : r.pairs) EXPECT_EQ(p.region, 5);
  // The store never evicts; after one deletion a pair fits again, wherever the room lies.
  ASSERT_EQ(AsdbDeletePair(e.s(), P(r.pairs[7].shortcut), N(r.pairs[7].shortcut)), StatusOk);
  EXPECT_EQ(Add(u"abcdefghijkl", std::u16string(32, u'q')), StatusOk);
  EXPECT_ASDB_SOUND(image);
}

// Follows one language entry through overrides, deletions, a changed database, a database without
// pairs and a reset. The steps build on each other, so the counts depend on their order.
TEST_F(LexcoreAsdb, BuiltInPairsOfTheLanguage) {
  ASSERT_EQ(e.Load(LdbWithPairs(9, EnglishPairs())), StatusOk);
  const asdbcheck::Language* en = Language(9);
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(en->pairs, 3);
  EXPECT_EQ(en->enabled, 3);
  EXPECT_EQ(Report().recency[0], 9);
  EXPECT_ASDB_SOUND(image);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Substitution(u"TY"), u"thank you");

  // A user pair with a built-in shortcut switches the built-in one off: one up, one down.
  ASSERT_EQ(Add(u"brb", u"bathroom break"), StatusOk);
  // One user pair plus the two built-in pairs still on.
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Language(9)->enabled, 2);
  // Index 0 is brb, the pair just overridden.
  EXPECT_FALSE(AsdbLdbPairEnabled(e.s(), 9, 0));
  EXPECT_EQ(Substitution(u"brb"), u"bathroom break");
  ASSERT_EQ(AsdbDeletePair(e.s(), P(u"brb"), 3), StatusOk);
  EXPECT_EQ(Substitution(u"brb", StatusNoMoreEntries), u"");  // the built-in pair stays off

  // Deleting a built-in pair switches it off; selecting the database again keeps that.
  EXPECT_EQ(AsdbDeletePair(e.s(), P(u"OMW"), 3), StatusOk);
  EXPECT_EQ(AsdbDeletePair(e.s(), P(u"omw"), 3), StatusNoMoreEntries);
  ASSERT_EQ(LdbSelectLanguage(e.s(), 9), StatusOk);
  EXPECT_EQ(Language(9)->enabled, 1);
  // Only ty is left: brb was switched off by the override, omw by the delete, and the user pair is
  // gone.
  EXPECT_EQ(Count(), 1);
  EXPECT_ASDB_SOUND(image);

  // A database whose pair count changed starts with all pairs on, but those a user pair overrides.
  ASSERT_EQ(Add(u"ty", u"thank you kindly"), StatusOk);
  // The new count of 4 discards the old switches, so brb and omw come back on. ty at index 2 stays
  // off because of the user pair, which leaves 3.
  auto pairs = EnglishPairs();
  pairs.push_back({u"np", u"no problem"});
  ASSERT_EQ(e.Load(LdbWithPairs(9, pairs)), StatusOk);
  EXPECT_EQ(Language(9)->pairs, 4);
  EXPECT_EQ(Language(9)->enabled, 3);
  EXPECT_FALSE(AsdbLdbPairEnabled(e.s(), 9, 2));
  EXPECT_ASDB_SOUND(image);

  // Without a pair block the entry keeps its place but loses its pairs.
  ASSERT_EQ(e.Load(lxt::WriteLdb({"be"})), StatusOk);
  EXPECT_EQ(Language(9)->pairs, 0);
  EXPECT_EQ(Language(9)->enabled, 0);
  EXPECT_EQ(Count(), 1);  // the user pair
  EXPECT_ASDB_SOUND(image);

  // A reset keeps the current language's entry, built again.
  ASSERT_EQ(e.Load(LdbWithPairs(9, EnglishPairs())), StatusOk);
  // The user pair for ty goes with the reset, so nothing overrides the built-in one and all three
  // are on again.
  ASSERT_EQ(AsdbReset(e.s()), StatusOk);
  EXPECT_EQ(Language(9)->enabled, 3);
  EXPECT_EQ(Count(), 3);
  EXPECT_ASDB_SOUND(image);
}

// The header has room for ten languages, so selecting eleven in turn forces one entry out.
TEST_F(LexcoreAsdb, AnEleventhLanguageDropsTheOldest) {
  for (u16 id = 1; id <= 11; ++id) {
    // Databases are stored under the language id plus 0x100. Each holds a single pair with a
    // shortcut of its own, such as xb for language 1.
    e.ldb().Set(static_cast<u16>(id + 0x100), LdbWithPairs(id, {{u"x" + std::u16string(1, u'a' + id), u"y"}}));
    ASSERT_EQ(id == 1 ? LdbSetReadCallback(e.s(), id, &lxt::MemoryLdb::ReadFor) : LdbSelectLanguage(e.s(), id),
              StatusOk);
    EXPECT_ASDB_SOUND(image);
  }
  const asdbcheck::Report r = Report();
  // The list runs from the language selected last to the one selected longest ago: 11 first, 2 at
  // the end.
  EXPECT_EQ(r.recency[0], 11);
  EXPECT_EQ(r.recency[9], 2);
  EXPECT_EQ(Language(1), nullptr);  // used longest ago
  EXPECT_NE(Language(2), nullptr);
  // Selecting a language again brings it to the front.
  ASSERT_EQ(LdbSelectLanguage(e.s(), 5), StatusOk);
  // Language 5 moves to the front and 11 slips to second place; no entry is dropped, because 5
  // already had one.
  EXPECT_EQ(Report().recency[0], 5);
  EXPECT_EQ(Report().recency[1], 11);
  EXPECT_ASDB_SOUND(image);
}

// User pairs come first, then the built-in pairs that are on, so omw is missing from both
// directions.
TEST_F(LexcoreAsdb, EnumerationOfUserAndBuiltInPairs) {
  ASSERT_EQ(e.Load(LdbWithPairs(9, EnglishPairs())), StatusOk);
  ASSERT_EQ(Add(u"gm", u"good morning"), StatusOk);
  ASSERT_EQ(Add(u"hth", u"hope this helps"), StatusOk);
  ASSERT_EQ(AsdbDeletePair(e.s(), P(u"omw"), 3), StatusOk);  // built-in 1 off
  // Feeds each pair back as the cursor for the next call, starting with a length of zero.
  // Direction 1 goes forwards and 0 backwards. The limit of 20 ends a walk that keeps going in
  // circles.
  auto walk = [&](u8 direction) {
    std::vector<std::u16string> out;
    u16 a[EntryChars], b[EntryChars], n1 = 0, n2 = 0;
    for (EngineStatus st; (st = AsdbGetPair(e.s(), a, &n1, b, &n2, direction)) == StatusOk && out.size() < 20;)
      out.push_back(std::u16string(reinterpret_cast<char16_t*>(a), n1) + u"=" +
                    std::u16string(reinterpret_cast<char16_t*>(b), n2));
    return out;
  };
  const std::vector<std::u16string> forwards = {u"gm=good morning", u"hth=hope this helps", u"brb=be right back",
                                                u"ty=thank you"};
  EXPECT_EQ(walk(1), forwards);
  EXPECT_EQ(walk(0), std::vector<std::u16string>(forwards.rbegin(), forwards.rend()));

  // A stale cursor restarts at the first user pair with 35.
  u16 a[EntryChars], b[EntryChars], n1 = 0, n2 = 0;
  ASSERT_EQ(AsdbGetPair(e.s(), a, &n1, b, &n2, 1), StatusOk);
  ASSERT_EQ(AsdbGetPair(e.s(), a, &n1, b, &n2, 1), StatusOk);
  ASSERT_EQ(std::u16string(reinterpret_cast<char16_t*>(a), n1), u"hth");
  // Removes the very pair that a still holds, so the next call gets a cursor that no longer
  // exists. It must report that and still hand back a usable pair.
  ASSERT_EQ(AsdbDeletePair(e.s(), a, n1), StatusOk);
  EXPECT_EQ(AsdbGetPair(e.s(), a, &n1, b, &n2, 1), StatusNotFound);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(a), n1), u"gm");
  n1 = 33;
  EXPECT_EQ(AsdbGetPair(e.s(), a, &n1, b, &n2, 1), StatusOutOfRange);
  EXPECT_EQ(AsdbGetPair(e.s(), a, &n1, nullptr, &n2, 1), StatusBadParameter);
  // Only the kinds that are switched on take part.
  ASSERT_EQ(AsdbDisableLdbPairs(e.s()), StatusOk);
  EXPECT_EQ(walk(1), std::vector<std::u16string>{u"gm=good morning"});
  ASSERT_EQ(AsdbDisableUserPairs(e.s()), StatusOk);
  // Starts afresh, so the status means that no pairs take part and not that the cursor is stale.
  n1 = 0;
  EXPECT_EQ(AsdbGetPair(e.s(), a, &n1, b, &n2, 1), StatusNoMoreEntries);
}

// The two keys carry t and y, so ty matches them in full and tyvm in its first two characters.
TEST_F(LexcoreAsdb, PairsAreCandidates) {
  e.w()->maxCandidateLength = 32;
  ASSERT_EQ(Add(u"ty", u"thank you"), StatusOk);
  ASSERT_EQ(Add(u"tyvm", u"thank you very much"), StatusOk);
  ASSERT_EQ(Add(u"x", u"kiss"), StatusOk);
  e.Key(u"tuv");
  e.Key(u"wxyz");
  EXPECT_EQ(AsdbAddCandidates(e.s(), 0, 2, PassMain, 0), StatusOk);
  const SelectionEntry* ty = e.Slot(u"ty");
  ASSERT_NE(ty, nullptr);
  EXPECT_EQ(ty->sourceCode, 7);
  EXPECT_EQ(ty->frequency, 16383);
  EXPECT_EQ(lxt::SubstitutionOf(*ty), u"thank you");
  EXPECT_NE(e.Slot(u"tyvm"), nullptr);  // a completion
  EXPECT_EQ(e.Slot(u"x"), nullptr);     // too short for two keys
}

// Seals an image after a test changed it, as a writer that keeps the checksum would.
void Seal(std::vector<u8>& image) {
  // Without a matching checksum the store could refuse the image for that alone, and the damage
  // under test would not be what decides.
  lxt::SetHeaderWord(image, 2, asdbcheck::ComputeChecksum(image.data(), image.size()));
}

// Applies one kind of damage at a time to a copy of a good image and registers it with a new
// engine. Registration must still succeed, and leave an empty store that accepts pairs.
TEST_F(LexcoreAsdb, DamagedImagesAreReset) {
  ASSERT_EQ(e.Load(LdbWithPairs(9, EnglishPairs())), StatusOk);
  ASSERT_EQ(Add(u"gm", u"good morning"), StatusOk);
  ASSERT_EQ(Add(u"hth", u"hope this helps"), StatusOk);
  const std::vector<u8> good = image;
  // gm has two characters and lies in region 0, where the walk begins, while hth is in region 1;
  // so the first pair reported is gm.
  const std::size_t gm = Report().pairs.at(0).offset;
  struct Damage {
    const char* what;
    void (*apply)(std::vector<u8>&, std::size_t gm);
    bool seal;
  };
  const Damage damages[] = {
      {"a region start outside the area", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 24, 0xFFFF); },
       true},
      {"region 0 starting outside the area",
       [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 20, 20480 - 432); }, true},
      {"a region start inside a record",
       [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 22, lxt::HeaderWord(i, 22) + 5); }, true},
      {"the checksum", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 2, lxt::HeaderWord(i, 2) ^ 4); },
       false},
      {"the size word", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 0, 20000); }, true},
      {"the pair count", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 4, 3); }, true},
      {"a damaged record byte", [](std::vector<u8>& i, std::size_t a) { i[a] = 0x20; }, true},
      {"a pair in another region", [](std::vector<u8>& i, std::size_t a) {
         i[a + 2] = 1;
         i[a + 3] = 24;
       }, true},
      {"a free block of no bytes", [](std::vector<u8>& i, std::size_t a) {
         // The gm record is 4 + 2 * (2 + 12) = 32 bytes long, so these two bytes are the head of
         // the free block behind it. With a size of zero, a walk would not move on.
         i[a + 32] = 0x60;
         i[a + 33] = 0;
       }, true},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<u8> damaged = good;
    d.apply(damaged, gm);
    if (d.seal) Seal(damaged);
    Engine other;
    ASSERT_EQ(AsdbRegister(other.s(), damaged.data(), kSize, nullptr), StatusOk);
    EXPECT_ASDB_SOUND(damaged);
    EXPECT_TRUE(lxt::AsdbShortcuts(damaged).empty());
    EXPECT_EQ(AsdbAddPair(other.s(), P(u"ok"), P(u"okay"), 2, 4), StatusOk);
  }
  // The untouched image keeps its pairs and its language entry.
  std::vector<u8> kept = good;
  Engine other;
  ASSERT_EQ(AsdbRegister(other.s(), kept.data(), kSize, nullptr), StatusOk);
  // Compares whole images: accepting a good one must not change a byte, even in an engine with no
  // database loaded.
  EXPECT_EQ(kept, good);
}

// Runs the store's operations over whatever a changed image holds.
void Exercise(std::vector<u8>& image, const std::vector<u8>& ldb) {
  Engine e;
  e.ldb().Set(0x109, ldb);
  // The database comes first, so that registration meets the changed image with language 9 already
  // current.
  ASSERT_EQ(LdbSetReadCallback(e.s(), 9, &lxt::MemoryLdb::ReadFor), StatusOk);
  ASSERT_EQ(AsdbRegister(e.s(), image.data(), static_cast<u16>(image.size()), nullptr), StatusOk);
  EXPECT_ASDB_SOUND(image);
  // An image that is already unsound would make the calls below fail for the same reason again.
  if (testing::Test::HasFailure()) return;
  // Statuses are ignored from here on, because a changed image may or may not have kept its pairs.
  // What counts is that the calls return and the image is sound at the end.
  AsdbAddPair(e.s(), P(u"ok"), P(u"okay"), 2, 4);
  u16 a[EntryChars], b[EntryChars], n1 = 0, n2 = 0;
  for (int i = 0; i < 10 && AsdbGetPair(e.s(), a, &n1, b, &n2, 1) == StatusOk; ++i) {
  }
  AsdbGetSubstitution(e.s(), P(u"gm"), 2, b, &n2);
  AsdbDeletePair(e.s(), P(u"hth"), 3);
  e.w()->maxCandidateLength = 32;
  // These keys carry g and m, so gm can be offered if it survived.
  e.Key(u"ghi");
  e.Key(u"mno");
  AsdbAddCandidates(e.s(), 0, 2, PassMain, 0);
  ASSERT_EQ(LdbSelectLanguage(e.s(), 9), StatusOk);
  EXPECT_ASDB_SOUND(image);
}

// Changes bytes at chosen places of a good image and runs the store over each result. The three
// shortcuts have 2, 3 and 5 letters, so their records lie in regions 0, 1 and 3.
TEST_F(LexcoreAsdb, EveryHeaderByteAndManyRecordBytesChanged) {
  const std::vector<u8> ldb = LdbWithPairs(9, EnglishPairs());
  ASSERT_EQ(e.Load(ldb), StatusOk);
  ASSERT_EQ(Add(u"gm", u"good morning"), StatusOk);
  ASSERT_EQ(Add(u"hth", u"hope this helps"), StatusOk);
  ASSERT_EQ(Add(u"afaik", u"as far as I know"), StatusOk);
  const std::vector<u8> good = image;
  std::vector<std::size_t> positions;
  // The first 60 bytes are taken one by one, covering the counters, region starts, language list
  // and the beginning of the first entry. After that every seventh byte stands for the repeating
  // entries.
  for (std::size_t i = 0; i < 432; i += (i < 60 ? 1 : 7)) positions.push_back(i);
  for (const auto& p : Report().pairs)
    for (std::size_t k = 0; k < 8; ++k) positions.push_back(p.offset + k);
  // Region starts are area offsets, so the header size is added, whereas pair offsets already
  // count from the image. Three bytes cover the filler and the first two bytes behind it.
  for (u16 start : Report().regionStart)
    for (std::size_t k = 0; k < 3; ++k) positions.push_back(432 + start + k);
  lxt::SweepBytes(good, positions, Seal, [&](std::vector<u8>& changed) { Exercise(changed, ldb); });
}

// Copies the image as a saved file would hold it and opens it in a second engine. The same
// database is set up before registration, so the entry still fits and must come back unchanged.
TEST_F(LexcoreAsdb, SavedImageComesBackWithItsPairs) {
  ASSERT_EQ(e.Load(LdbWithPairs(9, EnglishPairs())), StatusOk);
  ASSERT_EQ(Add(u"gm", u"good morning"), StatusOk);
  ASSERT_EQ(AsdbDeletePair(e.s(), P(u"ty"), 2), StatusOk);
  const std::vector<u8> file = image;
  Engine again;
  std::vector<u8> loaded = file;
  again.ldb().Set(0x109, LdbWithPairs(9, EnglishPairs()));
  ASSERT_EQ(LdbSetReadCallback(again.s(), 9, &lxt::MemoryLdb::ReadFor), StatusOk);
  ASSERT_EQ(AsdbRegister(again.s(), loaded.data(), kSize, nullptr), StatusOk);
  EXPECT_EQ(loaded, file);
  u16 out[EntryChars], n = 0;
  EXPECT_EQ(AsdbGetSubstitution(again.s(), P(u"gm"), 2, out, &n), StatusOk);
  EXPECT_EQ(AsdbGetSubstitution(again.s(), P(u"ty"), 2, out, &n), StatusNoMoreEntries);  // still off
  EXPECT_EQ(AsdbGetSubstitution(again.s(), P(u"brb"), 3, out, &n), StatusOk);
}

// Drives the store with random operations and inspects the image after each. The seeds are fixed,
// so a failing step can be repeated.
TEST(LexcoreAsdbRandom, AddDeleteSelectReset) {
  for (u32 seed : {11u, 12u}) {
    Engine e;
    // The smallest image allowed, so that the store fills up within the run.
    std::vector<u8> image(10240, 0);
    // Twelve languages for ten entries, so selecting at random keeps dropping and rebuilding
    // entries.
    for (u16 id = 1; id <= 12; ++id) {
      std::vector<ldbwrite::LdbPair> pairs;
      for (u16 k = 0; k < id * 3; ++k)
        pairs.push_back({std::u16string(1, u'a' + k % 26) + std::u16string(1, u'a' + id), u"built in"});
      e.ldb().Set(static_cast<u16>(id + 0x100), LdbWithPairs(id, pairs));
    }
    ASSERT_EQ(LdbSetReadCallback(e.s(), 1, &lxt::MemoryLdb::ReadFor), StatusOk);
    ASSERT_EQ(AsdbRegister(e.s(), image.data(), 10240, nullptr), StatusOk);
    std::mt19937 rng(seed);
    u32 moves = 0, full = 0;
    asdbcheck::Report before = asdbcheck::Inspect(image.data(), image.size());
    for (int step = 0; step < 2500; ++step) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
      // The random draw stops at 97, so 99 occurs once, at step 1500, and the reset hits a store
      // with a long history. Otherwise 0 to 59 adds, 60 to 84 deletes, 85 to 96 selects a language
      // and 97 does nothing. A delete with no pairs stored becomes a selection.
      const u32 op = step == 1500 ? 99 : rng() % 98;
      if (op < 60) {
        std::u16string a, b;
        const u32 n1 = 1 + rng() % 12, n2 = 1 + rng() % 32;
        // Eight letters and lengths from 1 make repeated shortcuts likely, which is why
        // StatusWordFound is an accepted answer.
        for (u32 k = 0; k < n1; ++k) a += static_cast<char16_t>(u'a' + rng() % 8);
        for (u32 k = 0; k < n2; ++k) b += static_cast<char16_t>(u'A' + rng() % 26);
        const EngineStatus st = AsdbAddPair(e.s(), P(a), P(b), N(a), N(b));
        EXPECT_TRUE(st == StatusOk || st == StatusWordFound || st == StatusStoreFull) << st;
        full += st == StatusStoreFull ? 1 : 0;
      } else if (op < 85 && !before.pairs.empty()) {
        // Taken from the report of the step before, so the pair exists in exactly this case and
        // the delete must succeed.
        const std::u16string s = before.pairs[rng() % before.pairs.size()].shortcut;
        EXPECT_EQ(AsdbDeletePair(e.s(), P(s), N(s)), StatusOk);
      } else if (op < 97) {
        LdbSelectLanguage(e.s(), static_cast<u16>(1 + rng() % 12));
      } else if (op == 99) {
        EXPECT_EQ(AsdbReset(e.s()), StatusOk);
      }
      const asdbcheck::Report r = asdbcheck::Inspect(image.data(), image.size());
      EXPECT_TRUE(r.ok()) << r.Describe();
      if (!std::equal(r.regionStart, r.regionStart + 6, before.regionStart)) ++moves;
      // Must follow every step: the next delete picks from it, and moves counts changes against
      // it.
      before = r;
      if (testing::Test::HasFailure()) return;
    }
    // Guards the test itself: a run that never moved a region or filled the store would pass
    // without having tried the hard paths.
    EXPECT_GE(moves, 20u);
    EXPECT_GE(full, 1u);
  }
}

}  // namespace
