// The selection-list builder over small language databases: which prefixes a
// build searches, the typed sequence and the default entry, punctuation keys,
// segments after a break, locked symbols and the learning entry points.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "common/charprops.h"
#include "common/symbuf.h"
#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/ling.h"
#include "lexcore/list_builder.h"
#include "lexcore/sources.h"
#include "lexcore/stores.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;
using lxt::WordOf;

const std::vector<std::string> Words = {"good", "home", "gone", "hood", "hi", "his", "yo", "you", "hold", "goin'"};

class ListBuilder : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(e.Load(lxt::WriteLdb(Words)), StatusOk); }

  EngineStatus Build() { return ListBuild(e.s(), e.w(), &count, &defaultIndex); }
  const SelectionEntry& At(u32 p) { return e.list()->slots[e.w()->order[p]]; }
  std::vector<std::u16string> List() {
    std::vector<std::u16string> out;
    for (u32 p = 0; p < count; ++p) out.push_back(WordOf(At(p)));
    return out;
  }
  void Keys(std::initializer_list<const char16_t*> keys) {
    for (const char16_t* k : keys) e.Key(k);
  }
  // A punctuation key of a tap keyboard.
  void PunctuationKey() {
    e.Key(u".?!'");
    SymbolEntry& s = e.w()->symbols[e.w()->symbolCount - 1];
    s.kind = KindTap;
    s.charClass = 6;
  }

  lxt::Engine e;
  u8 count = 0, defaultIndex = 0;
};

// A host word source that notes the minimum length of every search it is asked
// for: without corrections that is the number of symbols searched.
struct SearchLog {
  std::vector<u16> lengths;
  static int Query(LinguisticState* s, u32, u16 minimum, u16, u16*, u16*, u32*) {
    static_cast<SearchLog*>(static_cast<lxt::MemoryLdb*>(s->userValue)->userData)->lengths.push_back(minimum);
    return 1;
  }
};

TEST_F(ListBuilder, BuildsOnlyThePrefixesNotBuiltYet) {
  SearchLog log;
  e.ldb().userData = &log;
  ASSERT_EQ(WordSourceRegister(e.s(), &SearchLog::Query), StatusOk);
  auto searched = [&]() {
    log.lengths.clear();
    Build();
    return log.lengths;
  };
  using Lengths = std::vector<u16>;

  e.Type(u"hol");
  EXPECT_EQ(searched(), (Lengths{1, 2, 3}));  // nothing built yet: every prefix
  EXPECT_EQ(List()[0], u"hol");
  EXPECT_EQ(searched(), (Lengths{3}));  // unchanged: the last length only
  e.Type(u"d");
  EXPECT_EQ(searched(), (Lengths{4}));

  // Deleting the last symbol rebuilds that length only.
  ASSERT_EQ(SymbBufDeleteLast(e.w()), StatusOk);
  EXPECT_EQ(searched(), (Lengths{3}));
  EXPECT_EQ(e.w()->symbolsRemoved, 1);
  EXPECT_EQ(e.w()->listSymbolCount, 3);

  // A symbol changed inside the input: from there on.
  e.w()->symbols[1].changed = 1;
  EXPECT_EQ(searched(), (Lengths{1, 2, 3}));
  e.w()->symbols[2].changed = 1;
  EXPECT_EQ(searched(), (Lengths{2, 3}));

  // A change of language marks every symbol changed: everything again.
  e.ldb().Set(0x107, lxt::WriteLdb({"hold"}, lxt::Options([](auto& o) { o.language = 7; })));
  ASSERT_EQ(LdbSelectLanguage(e.s(), 7), StatusOk);
  EXPECT_EQ(searched(), (Lengths{1, 2, 3}));
  EXPECT_EQ(e.w()->listLanguage, 0x107);
  EXPECT_EQ(searched(), (Lengths{3}));
}

TEST_F(ListBuilder, TypedSequenceComesFirstWithTheBestWordAsDefault) {
  // 12-key presses g-o-o-d: the keys' first letters are the typed sequence.
  Keys({u"ghi", u"mno", u"mno", u"def"});
  ASSERT_EQ(Build(), StatusOk);
  ASSERT_GE(count, 5);
  EXPECT_EQ(At(0).sourceCode, RankTyped);
  EXPECT_EQ(WordOf(At(0)), u"gmmd");
  EXPECT_EQ(defaultIndex, 1);
  EXPECT_EQ(e.w()->defaultIndex, 1);
  // The database's words in their order, then the last key's letters after the stem.
  const std::vector<std::u16string> list = List();
  EXPECT_EQ(std::vector<std::u16string>(list.begin() + 1, list.begin() + 5),
            (std::vector<std::u16string>{u"good", u"home", u"gone", u"hood"}));
  EXPECT_EQ(At(5).sourceCode, SourceLastSymbol);
  EXPECT_EQ(e.w()->listFlags & 0x3u, 0x1u);  // a typed-word list; the typed word is no word

  // A typed sequence that is itself the best word stays the default.
  e.Clear();
  e.Type(u"good");
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(WordOf(At(0)), u"good");
  EXPECT_EQ(At(0).sourceCode, RankTyped | SourceLdb);
  EXPECT_EQ(defaultIndex, 0);
  EXPECT_EQ(e.w()->listFlags & 0x3u, 0x3u);

  // Without typed-word mode the best word is entry 0.
  e.s()->flags &= ~FlagTypedWord;
  e.Clear();
  Keys({u"ghi", u"mno", u"mno", u"def"});
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(List()[0], u"good");
  EXPECT_EQ(defaultIndex, 0);
  EXPECT_EQ(e.w()->listFlags & 0x1u, 0u);
}

TEST_F(ListBuilder, TypedSequenceAmongWordsThatDoNotFitTheKeys) {
  // Taps whose first groups spell "gold": "good" fits only with a later group,
  // so the best word that fits the keys exactly is marked and ranks first.
  e.Tap(u"g", {255});
  e.Tap(u"o", {255});
  e.Tap(u"lo", {255, 20});
  e.Tap(u"d", {255});
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(WordOf(At(0)), u"gold");  // the typed sequence; not a word of the database
  EXPECT_EQ(defaultIndex, 1);
  EXPECT_EQ(WordOf(At(1)), u"good");
  EXPECT_EQ(At(1).altKeyCount, 1);
}

TEST_F(ListBuilder, PunctuationKeyOffersTheLanguagesPunctuationAfterTheStem) {
  e.Type(u"hi");
  ASSERT_EQ(Build(), StatusOk);
  PunctuationKey();
  ASSERT_EQ(Build(), StatusOk);
  const int n = LingPunctuationCount(e.s());
  ASSERT_EQ(count, n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(WordOf(At(i)), std::u16string(u"hi") + static_cast<char16_t>(LingPunctuationAt(e.s(), i))) << i;
    EXPECT_EQ(At(i).sourceCode & SourceBits, SourcePunctuation) << i;
  }
  EXPECT_EQ(At(0).sourceCode & RankTyped, RankTyped);  // the typed "hi." is the first of them
  EXPECT_EQ(defaultIndex, 0);
}

TEST_F(ListBuilder, WordsAfterAnExplicitBreakKeepTheWordBeforeIt) {
  e.Type(u"hi.");
  ASSERT_EQ(Build(), StatusOk);
  e.Type(u"yo");
  ASSERT_EQ(Build(), StatusOk);
  // The part after the full stop is searched on its own, behind "hi.".
  EXPECT_EQ(List(), (std::vector<std::u16string>{u"hi.yo", u"hi.you"}));
  EXPECT_EQ(At(0).sourceCode, RankTyped | (SourceLdb + 18));
  EXPECT_EQ(At(1).sourceCode, SourceLdb + 18);
  EXPECT_EQ(At(1).completionLength, 1);
}

TEST_F(ListBuilder, LockedSymbolsHoldTheirCharacters) {
  // An accepted "ho" locked in front of two more keys: only words holding
  // h and o there, also with corrections on.
  ASSERT_EQ(LingSetCorrectionMode(e.s(), 2), StatusOk);
  Keys({u"ghi", u"mno", u"mno", u"def"});
  e.w()->symbols[0].exactChar = u'h';
  e.w()->symbols[1].exactChar = u'o';
  e.w()->symbols[1].locked = 1;
  ASSERT_EQ(Build(), StatusOk);
  ASSERT_GT(count, 2);
  EXPECT_EQ(WordOf(At(0)), u"homd");
  for (u32 p = 0; p < count; ++p) {
    const std::u16string w = WordOf(At(p));
    EXPECT_EQ(w.substr(0, 2), u"ho") << lxt::Utf8(w);
  }
  const std::vector<std::u16string> list = List();
  EXPECT_NE(std::find(list.begin(), list.end(), u"home"), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), u"hood"), list.end());
}

TEST_F(ListBuilder, MoreThan32SymbolsEmptyTheList) {
  e.Type(u"hi");
  ASSERT_EQ(Build(), StatusOk);
  ASSERT_GT(count, 0);
  e.w()->symbolCount = 33;  // as a damaged peer might leave it
  count = 9;
  EXPECT_EQ(Build(), StatusNotDone);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(defaultIndex, NoListPosition);
  EXPECT_EQ(e.w()->entryCount, 0);
  EXPECT_EQ(e.list()->slots[0].wordLength, 0);
}

TEST_F(ListBuilder, EmptyInputAndPredictionWithoutContext) {
  EXPECT_EQ(Build(), StatusNoMoreEntries);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(defaultIndex, NoListPosition);
  ASSERT_EQ(LingDisablePrediction(e.s()), StatusOk);
  EXPECT_EQ(Build(), StatusNoMoreEntries);
}

TEST_F(ListBuilder, APrefixWithoutCandidatesEndsTheBuild) {
  e.s()->flags &= ~(FlagTypedWord | FlagKeyAlternatives);
  Keys({u"q", u"h"});
  EXPECT_EQ(Build(), StatusNoMoreEntries);
  EXPECT_EQ(defaultIndex, NoListPosition);
  EXPECT_EQ(e.w()->listSymbolCount, 1);
}

TEST_F(ListBuilder, ArgumentsAndSignatures) {
  EXPECT_EQ(ListBuild(nullptr, e.w(), &count, &defaultIndex), StatusBadParameter);
  EXPECT_EQ(ListBuild(e.s(), e.w(), nullptr, &defaultIndex), StatusBadParameter);
  EXPECT_EQ(ListAcceptEntry(e.s(), e.w(), 0), StatusBadLength);
  EXPECT_EQ(ListNoteText(e.s(), nullptr, 1), StatusBadParameter);
  const u16 text[] = {u'a'};
  EXPECT_EQ(ListNoteText(e.s(), text, 0), StatusBadLength);
  e.w()->initSignature = 0;
  EXPECT_EQ(ListBuild(e.s(), e.w(), &count, &defaultIndex), StatusNotInitialised);
  EXPECT_EQ(ListAcceptEntry(e.s(), e.w(), 0), StatusNotInitialised);
}

TEST_F(ListBuilder, ListStateAPeerDamagedIsSurvived) {
  // Another process may write anything into the block's list state: builds,
  // entries and learning stay inside the records.
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    e.Clear();
    Keys({u"ghi", u"mno", u"mno"});
    if (round % 3 == 0) e.Type(u".");
    u8* bytes = reinterpret_cast<u8*>(e.w());
    for (std::size_t i = 0; i < offsetof(WordSymbInfo, symbols); ++i)
      if (random() % 4 == 0) bytes[i] = static_cast<u8>(random());
    e.w()->initSignature = InitSignature;
    e.w()->capacity = static_cast<u8>(random() % 40);
    Build();
    for (u8 p = 0; p < 40; ++p) {
      SelectionEntryPublic* out = nullptr;
      ListGetEntry(e.s(), e.w(), &out, p);
      ListAcceptEntry(e.s(), e.w(), p);
    }
    e.Key(u"def");
    Build();
    ASSERT_LE(e.w()->entryCount, ListSlots);
  }
}

// --- Learning ----------------------------------------------------------------

class ListLearning : public ListBuilder {
 protected:
  void SetUp() override {
    ListBuilder::SetUp();
    rudb.assign(RudbMinSize, 0);
    ASSERT_EQ(RudbRegister(e.s(), rudb.data(), static_cast<u32>(rudb.size()), nullptr), StatusOk);
  }
  bool UserWord(const std::u16string& w) {
    return RudbFindWord(e.s(), reinterpret_cast<const u16*>(w.data()), static_cast<u16>(w.size())) == StatusOk;
  }
  std::vector<u8> rudb;
};

TEST_F(ListLearning, AcceptedDatabaseWordsBecomeReorderWords) {
  Keys({u"ghi", u"mno", u"mno", u"def"});
  ASSERT_EQ(Build(), StatusOk);
  ASSERT_EQ(WordOf(At(2)), u"home");
  EXPECT_EQ(ListAcceptEntry(e.s(), e.w(), 2), StatusOk);
  EXPECT_EQ(RudbFindRecord(e.s(), lxt::Entry(u"home"), 2, false), 4);
  EXPECT_EQ(ListAcceptEntry(e.s(), e.w(), count), StatusBadLength);
  // The typed sequence is no word: accepting it learns nothing.
  EXPECT_EQ(ListAcceptEntry(e.s(), e.w(), 0), StatusOk);
  EXPECT_EQ(RudbFindRecord(e.s(), lxt::Entry(u"gmmd"), 0, false), 0);

  // The next time the reorder word comes from the user store as well.
  e.Clear();
  Keys({u"ghi", u"mno", u"mno", u"def"});
  ASSERT_EQ(Build(), StatusOk);
  const std::vector<std::u16string> list = List();
  const auto home = std::find(list.begin(), list.end(), u"home");
  ASSERT_NE(home, list.end());
  EXPECT_EQ(At(static_cast<u32>(home - list.begin())).confirmLevel, 9);
}

TEST_F(ListLearning, CommittedTextIsLearnedWordByWord) {
  const std::u16string text = u"my zebra, quux  42";
  EXPECT_EQ(ListNoteText(e.s(), reinterpret_cast<const u16*>(text.data()), static_cast<u16>(text.size())), StatusOk);
  EXPECT_TRUE(UserWord(u"my"));
  EXPECT_TRUE(UserWord(u"zebra"));  // the comma stays with the word and is trimmed when it is learned
  EXPECT_TRUE(UserWord(u"quux"));
  EXPECT_TRUE(UserWord(u"42"));

  const std::u16string longWord(33, u'a');
  EXPECT_EQ(ListNoteText(e.s(), reinterpret_cast<const u16*>(longWord.data()), static_cast<u16>(longWord.size())),
            StatusBadLength);
  // A word holding a blank is refused and ends the context.
  const u16 blank[] = {u'a', u' ', u'b'};
  e.s()->contextLength = 2;
  EXPECT_EQ(ListLearnWord(e.s(), blank, 3, 1, 0), StatusCharNotAllowed);
  EXPECT_EQ(e.s()->contextLength, 0);
  EXPECT_EQ(ListLearnWord(e.s(), blank, 0, 1, 0), StatusOk);
}

}  // namespace
