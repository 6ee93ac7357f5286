// The list for one whole word and the host's case steps over the list: the case
// table, duplicates that case changes make, the character filter, where the selected
// word goes, the stepping mode and the refusals.
#include <gtest/gtest.h>

#include "core/memory.h"
#include "list_engine.h"

namespace qwo::test {
namespace {

using Words = std::vector<std::u16string>;

void SetText(u16* units, u16* length, std::u16string_view text) {
  *length = static_cast<u16>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) units[i] = text[i];
}

// A built list whose entries are then given these words (and substitutions), in
// list order; the list build itself is exercised elsewhere.
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

struct CaseList {
  ListEngine e{SampleWords()};
  explicit CaseList(const Pairs& entries) {
    e.Letters("the");
    EXPECT_EQ(e.Build(), StatusOk);
    EXPECT_GE(e.count, entries.size());
    e.build().listCount = static_cast<u8>(entries.size());
    e.count = e.build().listCount;
    for (u8 p = 0; p < e.count; ++p) {
      SelectionEntry* x = e.At(p);
      SetText(x->word, &x->wordLength, entries[p].first);
      x->completionLength = 0;
      SetText(x->substitution, &x->substitutionLength, entries[p].second);
      x->languageSlot = 1;
    }
  }
  EngineStatus Cycle(i32 mode, u8* index) { return ListCycleShift(e.ctx(), mode, &e.count, index); }
  Pairs Entries() {
    Pairs out;
    for (u8 p = 0; p < e.count; ++p) {
      const SelectionEntry* x = e.At(p);
      out.emplace_back(Text(*x), std::u16string(reinterpret_cast<const char16_t*>(x->substitution),
                                                x->substitutionLength));
    }
    return out;
  }
};

TEST(ListCycleShift, CaseTable) {
  struct Case {
    i32 mode;
    std::u16string word, substitution;
  };
  const Case cases[] = {
      {0, u"hello", u"world"},
      {1, u"Hello", u"World"},
      {2, u"HELLO", u"WORLD"},
      {-1, u"hello", u"world"},  // a negative mode lowers like 0 and is kept as given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CaseList l({{u"hELlo", u"woRLD"}, {u"Über", u""}});
    u8 index = 0;
    ASSERT_EQ(l.Cycle(c.mode, &index), StatusOk);
    ASSERT_EQ(l.e.count, 2);
    EXPECT_EQ(l.Entries()[0].first, c.word);
    EXPECT_EQ(l.Entries()[0].second, c.substitution);
    const std::u16string uber = c.mode == 2 ? u"ÜBER" : c.mode == 1 ? u"Über" : u"über";
    EXPECT_EQ(l.Entries()[1].first, uber) << "case goes through the character tables, not ASCII only";
    i32 pending = 99;
    EXPECT_EQ(LingGetCaseMode(l.e.ctx(), &pending), StatusOk);
    EXPECT_EQ(pending, c.mode);
    EXPECT_EQ(l.e.symbols()->pendingCaseMode, static_cast<u32>(c.mode));
  }
}

TEST(ListCycleShift, CaseTwinsMergeAndTheSelectedWordIsFollowed) {
  // Hello and hello become one entry; the survivor takes the substitution only the
  // later twin had; the host's selection (help, at 3) moves up with the removal.
  CaseList l({{u"Hello", u""}, {u"held", u""}, {u"hello", u"hi there"}, {u"help", u""}});
  u8 index = 3;
  ASSERT_EQ(l.Cycle(0, &index), StatusOk);
  EXPECT_EQ(l.Entries(), (Pairs{{u"hello", u"hi there"}, {u"held", u""}, {u"help", u""}}));
  EXPECT_EQ(l.e.count, 3);
  EXPECT_EQ(index, 2);
  // Under mode 1 the selected word is found again whatever its case.
  ASSERT_EQ(l.Cycle(1, &index), StatusOk);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(l.Entries()[2].first, u"Help");
}

int RefuseCapitalX(u32, u16* c) { return *c == 'X' ? StatusKeyEmpty : 0; }

TEST(ListCycleShift, AnEntryTheFilterRefusesIsRemovedAndTheIndexStaysInTheList) {
  CaseList l({{u"the", u""}, {u"tax", u""}, {u"box", u""}});
  l.e.ctx()->charFilter = &RefuseCapitalX;
  u8 index = 2;  // box, which the filter will refuse
  ASSERT_EQ(l.Cycle(2, &index), StatusOk);
  EXPECT_EQ(l.e.Words(), (Words{u"THE"}));
  EXPECT_EQ(index, 0) << "kept at its old value, limited to the last position";
  // Every entry refused: the list is empty and the index says so.
  CaseList all({{u"tax", u""}, {u"box", u""}});
  all.e.ctx()->charFilter = &RefuseCapitalX;
  index = 1;
  ASSERT_EQ(all.Cycle(2, &index), StatusOk);
  EXPECT_EQ(all.e.count, 0);
  EXPECT_EQ(index, NoListPosition);
  i32 pending = 0;
  EXPECT_EQ(LingGetCaseMode(all.e.ctx(), &pending), StatusSymbolBufferLocked);
  EXPECT_EQ(pending, 2) << "the mode is delivered with the refusal";
  EXPECT_EQ(all.Cycle(0, &index), StatusSymbolBufferLocked);
}

TEST(ListCycleShift, StepModeStopsAtTheFirstChangeOrAfterFourSteps) {
  ListEngine e(SampleWords());
  e.Letters("hel");
  ASSERT_EQ(e.Build(), StatusOk);
  const Words typed = e.Words();
  ASSERT_EQ(e.symbols()->pendingCaseMode, CaseModeNone);
  u8 index = 0;
  // From 3: mode 0 changes nothing on an all lower-case list, mode 1 does.
  ASSERT_EQ(ListCycleShift(e.ctx(), 4, &e.count, &index), StatusOk);
  EXPECT_EQ(e.symbols()->pendingCaseMode, CaseModeFirstUpper);
  EXPECT_EQ(e.Words()[0], u"Hel");
  ASSERT_EQ(ListCycleShift(e.ctx(), 4, &e.count, &index), StatusOk);
  EXPECT_EQ(e.Words()[0], u"HEL");
  // Mode 3 builds the list again for the input as typed.
  ASSERT_EQ(ListCycleShift(e.ctx(), 4, &e.count, &index), StatusOk);
  EXPECT_EQ(e.symbols()->pendingCaseMode, CaseModeNone);
  EXPECT_EQ(e.Words(), typed);

  // Digits have no case: four steps, nothing changes, the mode comes round to its start.
  ListEngine digits(SampleWords());
  digits.Letters("12");
  ASSERT_EQ(digits.Build(), StatusOk);
  index = 0;
  ASSERT_EQ(ListCycleShift(digits.ctx(), 1, &digits.count, &index), StatusOk);
  const u32 before = ListFingerprint(digits.ctx());
  ASSERT_EQ(ListCycleShift(digits.ctx(), 4, &digits.count, &index), StatusOk);
  EXPECT_EQ(ListFingerprint(digits.ctx()), before);
  EXPECT_EQ(digits.symbols()->pendingCaseMode, CaseModeFirstUpper);
}

TEST(ListCycleShift, Refusals) {
  ListEngine e(SampleWords());
  u8 count = 0;
  u8 index = 0;
  i32 mode = 0;
  EXPECT_EQ(ListCycleShift(e.ctx(), 0, &count, &index), StatusSymbolBufferLocked) << "no list yet";
  EXPECT_EQ(LingGetCaseMode(e.ctx(), &mode), StatusSymbolBufferLocked);
  EXPECT_EQ(mode, static_cast<i32>(CaseModeNone));
  EXPECT_EQ(LingGetCaseMode(e.ctx(), nullptr), StatusBadParameter);
  e.Letters("the");
  ASSERT_EQ(e.Build(), StatusOk);
  EXPECT_EQ(ListCycleShift(e.ctx(), 5, &count, &index), StatusOutOfRange);
  EXPECT_EQ(ListCycleShift(nullptr, 0, &count, &index), StatusBadParameter);
  e.symbols()->lowerCaseHint = 1;
  e.symbols()->autoCapState = 1;
  EXPECT_EQ(ListCycleShift(e.ctx(), 0, nullptr, &index), StatusBadParameter);
  EXPECT_EQ(e.symbols()->lowerCaseHint, 0) << "the hints are dropped before the argument checks";
  EXPECT_EQ(e.symbols()->autoCapState, 0u);
  index = 200;
  EXPECT_EQ(ListCycleShift(e.ctx(), 0, &count, &index), StatusBadLength) << "a selection outside the list";
  e.Key("n");
  index = 0;
  EXPECT_EQ(ListCycleShift(e.ctx(), 0, &count, &index), StatusSymbolBufferLocked) << "the list is outdated";
  e.symbols()->initSignature = 0;
  EXPECT_EQ(ListCycleShift(e.ctx(), 0, &count, &index), StatusBadParameter);
  EXPECT_EQ(LingGetCaseMode(e.ctx(), &mode), StatusBadParameter);
  e.symbols()->initSignature = InitSignature;
}

TEST(ListFingerprint, SumsTheUnitsInListOrder) {
  CaseList one(Pairs{{u"ab", u""}});
  EXPECT_EQ(ListFingerprint(one.e.ctx()), 97u * 65599u + 98u);
  CaseList split(Pairs{{u"a", u"b"}});
  EXPECT_EQ(ListFingerprint(split.e.ctx()), 97u * 65599u + 98u) << "lengths do not enter the value";
  CaseList swapped({{u"b", u""}, {u"a", u""}});
  EXPECT_NE(ListFingerprint(swapped.e.ctx()), ListFingerprint(one.e.ctx()));
  one.e.build().listCount = 0;
  EXPECT_EQ(ListFingerprint(one.e.ctx()), 0u);
}

// The list for the typed word in the database's language; its entries readable.
EngineStatus BuildForWord(ListEngine& e, u8* defaultIndex) {
  const EngineStatus status = ListBuildForWord(e.ctx(), 0x0109, &e.count, defaultIndex);
  EXPECT_EQ(e.build().builtPosition, e.symbols()->symbolCount);
  return status;
}

TEST(ListBuildForWord, OnePassOverTheWholeWord) {
  ListEngine e(SampleWords());
  ASSERT_EQ(LingSetCorrectionMode(e.ctx(), 1, 0), StatusOk);
  e.Letters("teh");
  u8 def = 9;
  ASSERT_EQ(BuildForWord(e, &def), StatusOk);
  EXPECT_EQ(def, 0);
  const Words words = e.Words();
  EXPECT_NE(std::find(words.begin(), words.end(), u"teh"), words.end()) << "the typed word stays";
  EXPECT_NE(std::find(words.begin(), words.end(), u"the"), words.end()) << "the correction is offered";
  for (const std::u16string& w : words) EXPECT_EQ(w.size(), 3u) << "no completions in the list for one word";

  // Nothing but the typed word: a list of one entry and status 0.
  ListEngine unknown(SampleWords());
  unknown.Letters("qwzx");
  ASSERT_EQ(BuildForWord(unknown, &def), StatusOk);
  EXPECT_EQ(unknown.Words(), (Words{u"qwzx"}));
  EXPECT_EQ(unknown.At(0)->sourceCode & SourceCodeMask, 0);

  // No symbols: an empty list (no empty typed-word entry), status 4.
  ListEngine empty(SampleWords());
  EXPECT_EQ(BuildForWord(empty, &def), StatusNoMoreEntries);
  EXPECT_EQ(empty.count, 0);
}

TEST(ListBuildForWord, AKnownWordLeadsWithItsLanguageSource) {
  ListEngine e(SampleWords());
  e.Letters("cart");
  u8 def = 0;
  ASSERT_EQ(BuildForWord(e, &def), StatusOk);
  ASSERT_GE(e.count, 1);
  EXPECT_EQ(Text(*e.At(0)), u"cart");
  EXPECT_GE(SourceCodeBase(e.At(0)->sourceCode), SourceContextRing);
  EXPECT_NE(e.At(0)->sourceCode & SourceKept, 0) << "the typed word keeps its mark with the source it met";
}

}  // namespace
}  // namespace qwo::test
