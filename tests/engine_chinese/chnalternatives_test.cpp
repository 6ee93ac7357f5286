// Spelling alternatives: the list built from the matcher's alternatives (order, the
// given spelling, the 32-entry limit, repeats), the entry points over it, and the
// spelling-list entries of the typed letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chinese/chnalternatives.h"
#include "chinese/chnspelling.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

// Drives the alternatives list directly, on a context with the Pinyin database attached. Tests
// offer spellings by hand in place of the matcher and read the outcome from the context's own
// fields.
class Alternatives : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
    ctx = host.ctx();
    Fresh();
  }
  // Needed again after each change of mode or option: the entry points refuse out-of-date lists
  // first, which would hide the status a test is after.
  void Fresh() {
    u32 count = 0;
    ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);  // nothing typed: the lists are current
  }
  struct Offered {
    std::string codes;
    u32 value;
  };
  // Runs the three steps in the order they depend on: start, one offer for each spelling, finish,
  // with one state carried through the offers. The position counts every offer, also one that gets
  // no entry, so a matcherPosition is always the index into `offered`. An empty `given` is passed
  // as null, meaning no given spelling.
  void Build(const std::vector<Offered>& offered, const std::string& given = "") {
    AltListBuildState state;
    AltListStart(ctx, &state, given.empty() ? nullptr : reinterpret_cast<const u8*>(given.data()),
                 static_cast<u8>(given.size()));
    u8 position = 0;
    for (const Offered& o : offered)
      AltListOffer(ctx, &state, position++, reinterpret_cast<const u8*>(o.codes.data()),
                   static_cast<u8>(o.codes.size()), o.value);
    AltListFinish(ctx);
  }
  // The list order expressed as indices into what was offered: {1, 0} says that the second offer
  // now stands first.
  std::vector<u8> Positions() {
    std::vector<u8> v;
    for (u8 i = 0; i < ctx->alternativeCount; ++i) v.push_back(ctx->alternatives[i].matcherPosition);
    return v;
  }
  ChnHost host;
  ChineseContext* ctx = nullptr;
};

TEST_F(Alternatives, OrderAndTheGivenSpelling) {
  struct Case {
    const char* what;
    u8 sortMode;
    std::vector<Offered> offered;
    std::string given;
    std::vector<u8> order;  // matcher positions after sorting
    u8 active;              // index into the sorted list
  };
  // The second row offers values 10, 50 and 30 at equal length, hence the order 1, 2, 0. In the
  // fifth, "Zho" leads by length, then the given "Zh" passes "Ch" in spite of 10 against 50, so
  // index 1 is active. In the last, "Ch" with value 10 passes "Zh" with 90 just by being the given
  // one.
  const Case cases[] = {
      {"mode 1: longer first", 1, {{"Z", 50}, {"Zho", 10}}, "", {1, 0}, 0},
      {"mode 1: equal lengths by value", 1, {{"Zh", 10}, {"Ch", 50}, {"Sh", 30}}, "", {1, 2, 0}, 0},
      {"mode 0: by value alone", 0, {{"Z", 50}, {"Zho", 10}}, "", {0, 1}, 0},
      {"mode 2: as offered", 2, {{"Z", 10}, {"Zho", 50}}, "", {0, 1}, 0},
      {"the given spelling is active though another sorts first", 1, {{"Zho", 90}, {"Zh", 10}, {"Ch", 50}}, "Zh",
       {0, 1, 2}, 1},
      {"the given spelling outranks its equals", 0, {{"Zh", 90}, {"Ch", 10}}, "Ch", {1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctx->alternativeSortMode = c.sortMode;
    Build(c.offered, c.given);
    EXPECT_EQ(Positions(), c.order);
    EXPECT_EQ(ctx->activeAlternative, c.active);
  }
}

TEST_F(Alternatives, ThirtyTwoEntriesAtMost) {
  ctx->alternativeSortMode = 2;
  std::vector<Offered> offered;
  // Forty different spellings with one capital each, so each is a single syllable: 0 is "Aa", 25
  // is "Za", 26 starts again with "Aaa", and 36 is "Kaa". Sort mode 2 keeps them as offered, so
  // list index and position agree up to the limit.
  for (int k = 0; k < 40; ++k) offered.push_back({std::string(1, static_cast<char>('A' + k % 26)) +
                                                      std::string(k / 26 + 1, 'a'),
                                                  static_cast<u32>(k)});
  Build(offered);
  ASSERT_EQ(ctx->alternativeCount, 32);
  EXPECT_EQ(ctx->alternatives[31].matcherPosition, 31);
  EXPECT_EQ(ctx->activeAlternative, 0);
  // The given spelling beyond the 32nd takes the last place and is active.
  Build(offered, offered[36].codes);
  ASSERT_EQ(ctx->alternativeCount, 32);
  EXPECT_EQ(ctx->alternatives[31].matcherPosition, 36);
  // The value offered, 36, is not what is stored: the given spelling is marked by a score of its
  // own.
  EXPECT_EQ(ctx->alternatives[31].score, ChnAlternativeGiven);
  EXPECT_EQ(ctx->activeAlternative, 31);
  // A multi-syllable alternative after one that found no place counts for none.
  offered.resize(33);
  offered.push_back({"ZhongGuo", 5});
  Build(offered);
  EXPECT_EQ(ctx->alternatives[31].repeats, 1);
  // Cut to 32, the last single syllable does get a place, so both longer spellings count for it: 1
  // + 2 = 3. They take no place themselves.
  offered.resize(32);
  offered.push_back({"ZhongGuo", 5});
  offered.push_back({"ZhongGuoRen", 5});
  Build(offered);
  EXPECT_EQ(ctx->alternatives[31].repeats, 3);
}

// "Zh" is already in the spelling list as a primary entry. Offers 1 and 2 therefore leave no
// entry, and the positions jump from 0 to 3.
TEST_F(Alternatives, CoveredSpellingsAreSkipped) {
  SpellingList& list = ctx->spellingList;
  SpellListInit(&list);
  SpellingEntry zh{};
  zh.codes[0] = 'Z';
  zh.codes[1] = 'h';
  zh.length = 2;
  zh.type = SpellTypePinyin;
  ASSERT_EQ(SpellListInsert(&list, &zh, SpellKindPrimary, 10, 0, 0, 0, 0, 0, 0), 0);
  Build({{"Ch", 10}, {"Zh", 50}, {"ZhongGuo", 5}, {"Z", 3}});
  EXPECT_EQ(Positions(), (std::vector<u8>{0, 3}));
  EXPECT_EQ(ctx->alternatives[0].repeats, 1);  // the skipped Zh kept ZhongGuo from it
}

TEST_F(Alternatives, EntryPointsByModeAndOption) {
  Build({{"Zh", 10}, {"Z", 50}});
  EXPECT_EQ(ChnGetAlternativeCount(ctx), 2);
  u8 active = 9;
  ASSERT_EQ(ChnGetActiveAlternative(ctx, &active), StatusOk);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(ChnGetActiveAlternative(ctx, nullptr), StatusOutOfRange);
  // Two alternatives have the indices 0 and 1, so 2 is the first one refused.
  EXPECT_EQ(ChnSetActiveSpelling(ctx, 2), StatusBadLength);
  // Cleared by hand before each call, here and below, so that the value read afterwards tells
  // whether that very call made the candidates stale.
  ctx->candidateList.stale = 0;
  ASSERT_EQ(ChnSetActiveSpelling(ctx, 1), StatusOk);
  EXPECT_EQ(ctx->candidateList.stale, 1);
  EXPECT_EQ(ctx->activeAlternative, 1);
  ctx->candidateList.stale = 0;
  ASSERT_EQ(ChnSetAlternativePinned(ctx, 1), StatusOk);
  EXPECT_TRUE(ChnIsAlternativePinned(ctx));
  EXPECT_EQ(ctx->candidateList.stale, 1);
  ctx->candidateList.stale = 0;
  ASSERT_EQ(ChnSetAlternativePinned(ctx, 1), StatusOk);  // no change: the candidates stand
  EXPECT_EQ(ctx->candidateList.stale, 0);
  ASSERT_EQ(ChnSetAlternativePinned(ctx, 0), StatusOk);
  EXPECT_FALSE(ChnIsAlternativePinned(ctx));

  // Without option value 4.
  ASSERT_EQ(ChnClearOption(ctx, 4), StatusOk);
  Fresh();
  // An alternative is offered even so, to show that the refusal comes from the option and not from
  // an empty list; the empty list further down answers StatusNotDone instead.
  Build({{"Zh", 10}});
  EXPECT_EQ(ChnGetActiveAlternative(ctx, &active), StatusIllegalMode);
  EXPECT_EQ(ChnSetAlternativePinned(ctx, 1), StatusNothingToUndo);
  ASSERT_EQ(ChnSetOption(ctx, 4), StatusOk);
  Fresh();
  Build({});
  EXPECT_EQ(ChnGetActiveAlternative(ctx, &active), StatusNotDone);
  EXPECT_EQ(ChnSetAlternativePinned(ctx, 1), StatusNothingToUndo);  // nothing active

  // Stroke mode: none of them.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  Fresh();
  Build({{"Zh", 10}});
  // The count has no status to return, so in stroke mode it answers 0 although an alternative was
  // just offered.
  EXPECT_EQ(ChnGetAlternativeCount(ctx), 0);
  EXPECT_EQ(ChnGetActiveAlternative(ctx, &active), StatusIllegalMode);
  EXPECT_EQ(ChnSetActiveSpelling(ctx, 0), StatusIllegalMode);
  EXPECT_EQ(ChnSetAlternativePinned(ctx, 1), StatusIllegalMode);
  EXPECT_FALSE(ChnIsAlternativePinned(ctx));
  // Out-of-date lists come first.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModePinyin), StatusOk);
  // No Fresh() after the mode change this time, which leaves the lists out of date on purpose.
  EXPECT_EQ(ChnSetActiveSpelling(ctx, 0), StatusSymbolBufferLocked);
  EXPECT_EQ(ChnGetAlternativeCount(ctx), 0);
}

TEST_F(Alternatives, TypedLettersEntry) {
  struct Case {
    const char* what;
    std::vector<std::u16string> symbols;  // the forms of each symbol's first group
    std::vector<u8> codes;                // empty: no entry
  };
  // The first form of each symbol makes the code: "ghi", the delimiter and "2abc" give 'g', 26 and
  // '2'. For the two Bopomofo letters the code is 0x80 plus the distance from U+3105: U+3113 gives
  // 0x80 + 14, U+3128 gives 0x80 + 35.
  const Case cases[] = {
      {"letters, a digit and a delimiter", {u"ghi", u"\x1a", u"2abc"}, {'g', 26, '2'}},
      {"Bopomofo letters become their codes", {u"\u3113", u"\u3128"}, {0x80 + 14, 0x80 + 35}},
      {"a delimiter cannot come first", {u"\x1a", u"a"}, {}},
      {"a symbol without a typed form", {u"a", u",."}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SymbBufClear(host.symbols()), StatusOk);
    for (const std::u16string& forms : c.symbols) {
      // Equal weights for all forms, so only their order sets the first one apart.
      std::vector<u8> weights(forms.size(), 2);
      ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), reinterpret_cast<const u16*>(forms.data()), weights.data(),
                                       static_cast<u16>(forms.size()), 0, 255),
                StatusOk);
    }
    SpellListInit(&ctx->spellingList);
    // The result is the number of entries added. One symbol that cannot be used rejects the whole
    // input, and no shortened entry is left behind.
    EXPECT_EQ(SpellListAddExplicit(ctx), c.codes.empty() ? 0 : 1);
    if (c.codes.empty()) continue;
    SpellingEntry e{};
    ASSERT_EQ(SpellListCopyEntry(&ctx->spellingList, &e, 0), StatusOk);
    EXPECT_EQ(std::vector<u8>(e.codes, e.codes + e.length), c.codes);
    EXPECT_EQ(e.type, SpellTypeLetters);
    EXPECT_EQ(e.kind, SpellKindAlternative);
  }
}

// What gets dropped is decided by the kind of an entry, not by its type: b and c are both Pinyin,
// but only b goes in as SpellKindAlternative.
TEST_F(Alternatives, DroppingTheMatcherEntries) {
  SpellingList& list = ctx->spellingList;
  SpellListInit(&list);
  SpellingEntry a{}, b{}, c{};
  a.codes[0] = 'A';
  a.length = 1;
  a.type = SpellTypeDigits;
  b.codes[0] = 'B';
  b.length = 1;
  b.type = SpellTypePinyin;
  c.codes[0] = 'C';
  c.length = 1;
  c.type = SpellTypePinyin;
  // The matcher's entries come after the analysis, behind the others.
  ASSERT_EQ(SpellListInsert(&list, &a, SpellKindPrimary, 0, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(SpellListInsert(&list, &b, SpellKindAlternative, 256, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_FALSE(SpellListHasPhoneticEntry(&list));  // the Pinyin entry is the matcher's
  SpellListDropAlternatives(&list);
  EXPECT_EQ(list.count, 1);
  ASSERT_EQ(SpellListInsert(&list, &c, SpellKindPrimary, 10, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_TRUE(SpellListHasPhoneticEntry(&list));
  ASSERT_EQ(SpellListInsert(&list, &b, SpellKindAlternative, 256, 0, 0, 0, 0, 0, 0), 0);
  // Index 2 is b, the entry about to be dropped. With two entries left the selection would point
  // past the end, so it must be reset.
  list.selected = 2;
  SpellListDropAlternatives(&list);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.selected, SpellNoneSelected);
  SpellingEntry e{};
  EXPECT_EQ(SpellListCopyEntry(&list, &e, 2), StatusNotFound);
  SpellListInsert(&list, &b, SpellKindAlternative, 256, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(list.count, 3);  // the area was cut cleanly: the entry goes in again
}

}  // namespace
}  // namespace qwo::test
