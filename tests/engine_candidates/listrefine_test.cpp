// The refinement of a finished list, each step on a list laid out by hand.
#include <gtest/gtest.h>

#include "list_engine.h"

namespace qwo::test {
namespace {

using Words = std::vector<std::u16string>;

// The defaults describe an ordinary whole word from the database, so a test changes only the
// fields its rule depends on.
SelectionEntry Entry(std::u16string_view word, u8 source = SourceLdbWord, u8 rankClass = 4) {
  SelectionEntry e = Candidate(word, source);
  e.rankClass = rankClass;
  e.wholeWord = 1;
  return e;
}

// The entries in list order, the default at `defaultIndex`.
void Lay(ListEngine& e, const std::vector<SelectionEntry>& entries, u8 defaultIndex = 0) {
  // Entries go into slots 0 to n-1 with an order that maps each position to its own slot, so a
  // later change of order comes from the refinement. The list must fit the engine's capacity, as
  // nothing here checks it.
  ListReset(e.ctx());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    e.list()[i] = entries[i];
    e.info()->listOrder[i] = static_cast<u8>(i);
  }
  e.build().listCount = static_cast<u8>(entries.size());
  e.info()->listDefaultIndex = defaultIndex;
  // Ties the list to the number of symbols typed so far, so the letters have to be entered before
  // Lay is called.
  e.build().listPosition = e.symbols()->symbolCount;
}

// Reads by list position and not by storage slot, so it shows the order after refinement.
Words Listed(ListEngine& e) {
  Words out;
  for (int p = 0; p < e.build().listCount; ++p) out.push_back(Text(*e.At(static_cast<u8>(p))));
  return out;
}

// Each test starts with two typed symbols and room for eight entries. The symbols matter: without
// input the order is left alone, as the last grouping test shows.
class Refine : public ::testing::Test {
 protected:
  void SetUp() override { engine.Letters("ab"); }
  ListEngine engine{SampleWords(), 8};
};

TEST_F(Refine, ACorrectionYieldsOnlyToAFewerNearKeysWord) {
  SelectionEntry corr = Entry(u"ax");
  corr.isCorrection = 1;
  corr.nearKeyCount = 1;
  SelectionEntry equal = Entry(u"ay");
  equal.nearKeyCount = 1;
  SelectionEntry better = Entry(u"az");
  Lay(engine, {corr, equal, better});
  ListRefineOrder(engine.ctx());
  // "ax" and "ay" both have one near key, so the correction stays ahead of "ay". "az" has none and
  // passes both, while the two it passed keep their order.
  EXPECT_EQ(Listed(engine), (Words{u"az", u"ax", u"ay"}));
}

TEST_F(Refine, AHostWordYieldsOnlyInTheFirstTwoPositionsOfTheRun) {
  SelectionEntry h1 = Entry(u"h1", SourceHostWord);
  SelectionEntry h2 = Entry(u"h2", SourceHostWord);
  SelectionEntry h3 = Entry(u"h3", SourceHostWord);
  SelectionEntry w = Entry(u"ww");
  SelectionEntry v = Entry(u"vv");
  Lay(engine, {h1, h2, h3, w, v});
  ListRefineOrder(engine.ctx());
  // Both database words pass all three host words, and each set keeps its own inner order.
  EXPECT_EQ(Listed(engine), (Words{u"ww", u"vv", u"h1", u"h2", u"h3"}));
}

TEST_F(Refine, ATypedDefaultWhoseSubstitutionIsALaterWordGivesWayToIt) {
  SelectionEntry typed = Entry(u"ab", SourceKept, 5);
  // The length is set apart from the text and has to equal the five units of "about" copied below.
  typed.substitutionLength = 5;
  const std::u16string sub = u"about";
  std::copy(sub.begin(), sub.end(), typed.substitution);
  Lay(engine, {typed, Entry(u"an"), Entry(u"as"), Entry(u"about")});
  ListRefineOrder(engine.ctx());
  // "about" moves up from position 3 to 1 and becomes the default there. The typed word stays
  // first but loses its substitution, since the expansion is now an entry of its own.
  EXPECT_EQ(engine.info()->listDefaultIndex, 1);
  EXPECT_EQ(Text(*engine.At(1)), u"about");
  EXPECT_EQ(engine.At(0)->substitutionLength, 0);
}

TEST_F(Refine, CompletionModeTwoMovesTheTypedWordLast) {
  ASSERT_EQ(ListSetCompletionMode(engine.ctx(), 2), StatusOk);
  Lay(engine, {Entry(u"ab", SourceKept), Entry(u"an"), Entry(u"as"), Entry(u"at")}, 3);
  engine.info()->listTypedIndex = 0;
  ListRefineOrder(engine.ctx());
  EXPECT_EQ(Listed(engine), (Words{u"an", u"as", u"at", u"ab"}));
  // Taking "ab" from the front shifts the others up by one, so the default "at" goes from 3 to 2
  // and the typed index from 0 to 3. Both indexes must follow their words, not their old
  // positions.
  EXPECT_EQ(engine.info()->listDefaultIndex, 2);
  EXPECT_EQ(engine.info()->listTypedIndex, 3);

  // The completion mode set above still holds for this second list.
  Lay(engine, {Entry(u"ab", SourceKept), Entry(u"an")}, 0);
  engine.info()->listTypedIndex = 0;
  ListRefineOrder(engine.ctx());
  EXPECT_EQ(Listed(engine), (Words{u"ab", u"an"})) << "with the default first nothing moves";
}

TEST_F(Refine, RemovingPartialsDownToOneEntryMakesItTheDefault) {
  // A partial match of low rank class with one completed letter, laid twice below. The default
  // points at the first copy, so removing both would leave the index past the end if it were not
  // reset to 0.
  SelectionEntry weak = Entry(u"abc", SourcePartial, 1);
  weak.sourceCode = SourcePartial;
  weak.completionLength = 1;
  Lay(engine, {Entry(u"ab"), weak, weak}, 1);
  ListRefineOrder(engine.ctx());
  EXPECT_EQ(Listed(engine), (Words{u"ab"}));
  EXPECT_EQ(engine.info()->listDefaultIndex, 0);
}

TEST_F(Refine, TheLowerCaseCompanionFollowsACapitalisedDefault) {
  ASSERT_EQ(LingSetFlag4000(engine.ctx()), StatusOk);
  // The lower-case twin is already in the list at position 5, so it only has to move up to
  // position 1.
  Lay(engine, {Entry(u"Paris"), Entry(u"pa"), Entry(u"pb"), Entry(u"pc"), Entry(u"pd"), Entry(u"paris")});
  ListRefineOrder(engine.ctx());
  EXPECT_EQ(Text(*engine.At(1)), u"paris");

  SelectionEntry shortcut = Entry(u"Paris");
  shortcut.substitutionLength = 2;
  shortcut.substitution[0] = 'P';
  shortcut.substitution[1] = 'X';
  Lay(engine, {shortcut, Entry(u"pa"), Entry(u"pb")});
  ListRefineOrder(engine.ctx());
  // No "paris" was laid this time, so the companion is a new entry and the count grows from 3 to
  // 4. It takes over the substitution in lower case too: "PX" becomes "px".
  ASSERT_EQ(engine.build().listCount, 4);
  const SelectionEntry* companion = engine.At(1);
  EXPECT_EQ(Text(*companion), u"paris");
  EXPECT_EQ(companion->substitution[0], u'p');
  EXPECT_EQ(companion->substitution[1], u'x');
}

// The companion needs a free place: it never goes past the host's array and
// never takes the default's place.
TEST(RefineCompanion, NeverExceedsTheCapacity) {
  for (u8 capacity : {u8{1}, u8{2}, u8{4}}) {
    // The cast makes the trace print a number, as a u8 would stream as a character.
    SCOPED_TRACE(static_cast<int>(capacity));
    ListEngine e(SampleWords(), capacity);
    e.Letters("pa");
    ASSERT_EQ(LingSetFlag4000(e.ctx()), StatusOk);
    std::vector<SelectionEntry> full = {Entry(u"Paris")};
    // Fills the remaining places with one-letter alternatives; capacity 4 gives "Paris", "b", "c",
    // "d". None of these gives up its place, so no companion appears and the count stays at the
    // capacity.
    for (int i = 1; i < capacity; ++i) full.push_back(Entry(std::u16string(1, static_cast<char16_t>('a' + i)), SourceAlternative));
    Lay(e, full);
    ListRefineOrder(e.ctx());
    EXPECT_EQ(e.build().listCount, capacity);
    EXPECT_EQ(Text(*e.At(0)), u"Paris");
    EXPECT_EQ(e.Position(u"paris"), -1);
    // The order holds slot numbers of the host's array, so a value equal to the capacity would
    // already point past its end.
    for (int p = 0; p < e.build().listCount; ++p) EXPECT_LT(e.info()->listOrder[p], capacity);
  }
  // With one ordinary entry after the default, it makes room.
  ListEngine e(SampleWords(), 3);
  e.Letters("pa");
  ASSERT_EQ(LingSetFlag4000(e.ctx()), StatusOk);
  // The list is full again, but "pa" is an ordinary word: the companion replaces it, while the
  // alternative "x" stays.
  Lay(e, {Entry(u"Paris"), Entry(u"pa"), Entry(u"x", SourceAlternative)});
  ListRefineOrder(e.ctx());
  EXPECT_EQ(Listed(e), (Words{u"Paris", u"paris", u"x"}));
}

TEST(RefineGroups, EntriesThatAgreeInTheirTypedPartFormGroups) {
  // With "ca" typed, all three words share their first two letters and form one group of 3. With
  // "car", "cart" and "care" form a group of 2, and "cast" stands alone with size 1. The size is
  // kept on the group's first entry, and the others hold 0.
  for (const auto& [typed, sizes] : std::vector<std::pair<std::string, std::vector<u8>>>{
           {"ca", {3, 0, 0}}, {"car", {2, 0, 1}}}) {
    ListEngine e(SampleWords());
    e.Letters(typed);
    ASSERT_EQ(LingSetFlag80000(e.ctx()), StatusOk);
    std::vector<SelectionEntry> entries;
    for (const char16_t* w : {u"cart", u"care", u"cast"}) {
      SelectionEntry c = Entry(w);
      c.wholeWord = 0;
      c.completionLength = 1;
      entries.push_back(c);
    }
    Lay(e, entries);
    ListRefineOrder(e.ctx());
    std::vector<u8> got;
    for (int p = 0; p < 3; ++p) got.push_back(e.At(static_cast<u8>(p))->groupSize);
    EXPECT_EQ(got, sizes) << typed;
    EXPECT_EQ(e.At(0)->groupHead, 1);
  }
}

TEST(RefineGroups, WithoutSymbolsOnlyTheGroupingRuns) {
  ListEngine e(SampleWords());
  // No letters are typed and the grouping flag is not set, so the order stays even though the
  // default is the second entry.
  Lay(e, {Entry(u"b"), Entry(u"a")}, 1);
  ListRefineOrder(e.ctx());
  EXPECT_EQ(Listed(e), (Words{u"b", u"a"}));
  EXPECT_EQ(e.At(0)->groupSize, 0) << "grouping is off";
}

// A bilingual list shows the other language's best words near the top: after
// the first scanLimit1 words of the preferred language, up to scanLimit2 whole
// words of the other one move up.
TEST(ListInterleave, TheOtherLanguagesWordsMoveUpBehindTheFirstOnes) {
  ListEngine e(SampleWords());
  e.Letters("ab");
  std::vector<SelectionEntry> entries;
  for (const auto& [word, slot] : std::vector<std::pair<const char16_t*, u8>>{
           {u"a1", 1}, {u"b1", 1}, {u"c1", 1}, {u"d1", 1}, {u"x2", 2}, {u"y2", 2}, {u"w2", 2}, {u"z1", 1}}) {
    SelectionEntry c = Entry(word);
    c.languageSlot = slot;
    entries.push_back(c);
  }
  Lay(e, entries);
  SelectionEntry stem{};
  ListInterleaveLanguages(e.ctx(), 0, &stem);
  // "a1" and "b1" keep the lead, then "x2" and "y2" move up from positions 4 and 5. "w2" is the
  // third word of the other language and stays behind "d1", so the limit on moved words is reached
  // after two.
  EXPECT_EQ(Listed(e), (Words{u"a1", u"b1", u"x2", u"y2", u"c1", u"d1", u"w2", u"z1"}));
}

}  // namespace
}  // namespace qwo::test
