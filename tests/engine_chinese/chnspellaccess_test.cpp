// The host's view of the spelling list: codes as units and back, tone symbols,
// features and the option mask, the default choice, extra entries and covering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chinese/chnspelling.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

SpellingEntry EntryOf(std::vector<u8> codes, u8 type, u8 kind = SpellKindPrimary) {
  SpellingEntry e{};
  for (u8 c : codes) e.codes[e.length++] = c;
  e.type = type;
  e.kind = kind;
  return e;
}

std::vector<u16> Units(const ChnSpelling& s) { return std::vector<u16>(s.units, s.units + s.count); }

void Type(ChnHost& host, const char* letters) {
  for (; *letters; ++letters)
    ASSERT_EQ(SymbBufAddExplicit(host.symbols(), static_cast<u8>(*letters), 0, 255), StatusOk);
}

// A key symbol offering the given forms, in key order.
void Key(ChnHost& host, std::u16string forms) {
  std::vector<u8> weights(forms.size(), 2);
  ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), reinterpret_cast<const u16*>(forms.data()), weights.data(),
                                   static_cast<u16>(forms.size()), 0, 255),
            StatusOk);
}

TEST(ChnSpellAccess, CodesAndUnitsBothWays) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("stroke"), 224), StatusOk);
  ChineseContext* ctx = host.ctx();
  struct Case {
    const char* what;
    SpellingEntry entry;
    std::vector<u16> units;
    bool readsBack;
  };
  const Case cases[] = {
      {"Bopomofo syllable start and letter", EntryOf({0xC1, 0x85}, SpellTypeBopomofo), {0xF206, 0x310A}, true},
      {"Bopomofo edges", EntryOf({0xC0, 0xA4, 0xE4, 0x80}, SpellTypeBopomofo), {0xF205, 0x3129, 0xF229, 0x3105}, true},
      {"Pinyin letters, delimiter and tone", EntryOf({'Z', 'h', 26, 'G', 28}, SpellTypePinyin),
       {'Z', 'h', 26, 'G', 28}, true},
      {"the alphabetic choice", EntryOf({0, 8}, SpellTypeAlphaLower), {0, 8}, true},
      {"the initials entry", EntryOf({'Z', 'G'}, SpellTypeInitials), {0, 3}, false},
      {"a stroke entry with a component first", EntryOf({2, 0x01, 0x2F, 0, 1, 2, 3, 4}, SpellTypeStroke),
       {0x2F01, 3, 4}, false},
      {"a stroke entry without a component", EntryOf({0, 0, 0, 0, 2, 5, 26, 1}, SpellTypeStroke), {2, 5, 26, 1},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChnSpelling s{};
    SpellEntryToChnSpelling(ctx, &c.entry, &s);
    EXPECT_EQ(Units(s), c.units);
    if (!c.readsBack) continue;
    SpellingEntry back{};
    ChnSpellingToEntry(ctx, &s, &back);
    EXPECT_EQ(std::vector<u8>(back.codes, back.codes + back.length),
              std::vector<u8>(c.entry.codes, c.entry.codes + c.entry.length));
    EXPECT_EQ(back.type, 0);
  }
  // The component held aside reads as the code that stands for it.
  ctx->strokeSearch.heldChar = 0x2F02;
  EXPECT_EQ(SpellCodeToUnit(ctx, SpellHeldComponent), 0x2F02);
  EXPECT_EQ(UnitToSpellCode(ctx, 0x2F02), SpellHeldComponent);
  EXPECT_EQ(UnitToSpellCode(ctx, u'中'), 0x2D);  // not a component: its low byte
}

TEST(ChnSpellAccess, ToneSymbolRefusalsLeaveTheSymbols) {
  ChnHost host;
  ASSERT_EQ(ChnInit(host.ctx(), host.symbols(), 0), StatusOk);
  WordSymbInfo* b = host.symbols();
  Key(host, u"ab");
  Key(host, u"\u3105\u3106");
  struct Case {
    const char* what;
    std::u16string spelling;
    u16 tone;
    EngineStatus status;
  };
  const Case cases[] = {
      {"tone 26 is the delimiter", u"a\u3105", 26, StatusNoMatch},
      {"tone 32 is no tone", u"a\u3105", 32, StatusNoMatch},
      {"a spelling that ends in a tone", u"a\x1b", 28, StatusNoMatch},
      {"a spelling that ends in a delimiter", u"a\x1a", 28, StatusNoMatch},
      {"fewer units than symbols", u"a", 28, StatusNoMatch},
      {"a unit the symbol does not offer", u"c\u3105", 28, StatusNoMatch},
      {"an empty spelling", u"", 28, StatusNoMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChnSpelling s{};
    for (char16_t u : c.spelling) s.units[s.count++] = u;
    EXPECT_EQ(ChnAddToneSymbol(b, &s, c.tone), c.status);
    EXPECT_EQ(b->symbolCount, 2);
  }
  EXPECT_EQ(ChnAddToneSymbol(nullptr, nullptr, 27), StatusBadParameter);

  // The private-use syllable-start form compares as the plain letter; upper forms count.
  ChnSpelling s{};
  s.units[s.count++] = u'B';
  s.units[s.count++] = 0xF205;
  ASSERT_EQ(ChnAddToneSymbol(b, &s, 29), StatusOk);
  ASSERT_EQ(b->symbolCount, 3);
  EXPECT_EQ(b->symbols[2].groups[0].chars[0], 29);
  EXPECT_EQ(b->symbols[0].exactChar, u'B');
  EXPECT_EQ(b->symbols[1].exactChar, 0xF205);
  EXPECT_EQ(b->symbols[2].exactLocked, 1);
}

TEST(ChnSpellAccess, ToneSymbolGoesAgainWhenTheWordIsRefused) {
  ChnHost host;
  ASSERT_EQ(ChnInit(host.ctx(), host.symbols(), 0), StatusOk);
  WordSymbInfo* b = host.symbols();
  b->refuseSpace = 0;
  Key(host, u"a ");
  b->refuseSpace = 1;  // the word holds a space, which the buffer now refuses
  ChnSpelling s{};
  s.units[s.count++] = u' ';
  EXPECT_EQ(ChnAddToneSymbol(b, &s, 27), StatusCharNotAllowed);
  EXPECT_EQ(b->symbolCount, 1);
  b->refuseSpace = 0;
  b->locked = 1;
  s.units[0] = u'a';
  EXPECT_EQ(ChnAddToneSymbol(b, &s, 27), StatusSymbolBufferLocked);
  EXPECT_EQ(b->symbolCount, 1);
}

TEST(ChnSpellAccess, FeaturesAndOptionMask) {
  ChnHost host;
  EXPECT_EQ(ChnEnableFeature(host.ctx(), 6), StatusNotInitialised);
  ASSERT_EQ(host.Attach(WrittenDb("bopomofo"), 224), StatusOk);
  ChineseContext* ctx = host.ctx();
  EXPECT_EQ(ctx->featureWord, 62);
  struct Case {
    bool enable;
    u32 n;
    EngineStatus status;
  };
  const Case cases[] = {{false, 1, StatusOutOfRange}, {false, 2, StatusOutOfRange}, {false, 5, StatusOutOfRange},
                        {false, 11, StatusOutOfRange}, {true, 0, StatusOutOfRange}, {true, 11, StatusOutOfRange},
                        {true, 2, StatusOk},           {false, 3, StatusOk},        {true, 10, StatusOk},
                        {false, 10, StatusOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ctx->listsStale = 0;
    EXPECT_EQ(c.enable ? ChnEnableFeature(ctx, c.n) : ChnDisableFeature(ctx, c.n), c.status);
    EXPECT_EQ(ctx->listsStale, c.status == StatusOk ? 1 : 0);
  }
  EXPECT_EQ(ctx->featureWord, 62 & ~(1 << 3));

  EXPECT_EQ(ChnSetDbOptionMask(ctx, 0x1FF), StatusIllegalMode);
  for (u8 n = 0; n < 40; ++n) EXPECT_EQ(ChnTestDbOption(ctx, n), 0);

  ChnHost fuzzy;
  ASSERT_EQ(fuzzy.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ctx = fuzzy.ctx();
  ctx->listsStale = 0;
  EXPECT_EQ(ChnSetDbOptionMask(ctx, 0), StatusOk);  // unchanged: no reset
  EXPECT_EQ(ctx->listsStale, 0);
  EXPECT_EQ(ChnSetDbOptionMask(ctx, 0x41), StatusOk);
  EXPECT_EQ(ctx->listsStale, 1);
  EXPECT_EQ(ChnTestDbOption(ctx, 0), 1);
  EXPECT_EQ(ChnTestDbOption(ctx, 6), 1);
  EXPECT_EQ(ChnTestDbOption(ctx, 1), 0);
  EXPECT_EQ(ChnTestDbOption(ctx, 33), 0);
  EXPECT_EQ(ctx->savedDbOptionMask, 0x41);
}

TEST(ChnSpellAccess, CoveringTable) {
  struct Case {
    std::vector<u8> entry;
    std::vector<u8> spelling;
    u8 result;
  };
  const Case cases[] = {
      {{'Z', 'h'}, {'Z', 'h'}, 1},
      {{'Z', 'h', 'G'}, {'Z', 'h'}, 0},
      {{'Z', 'h', 25, 'G'}, {'Z', 'h'}, 1},        // the entry goes on after a separator
      {{'Z', 'h', 27}, {'Z', 'h'}, 1},             // a final tone
      {{'Z', 'h', 26, 25}, {'Z', 'h'}, 1},         // a delimiter before a separator
      {{'Z', 'h', 26, 'G'}, {'Z', 'h'}, 0},        // a delimiter inside the entry
      {{'Z', 'h'}, {'Z', 'h', 'G'}, 0},            // the spelling is longer
      {{'Z', 25, 'G'}, {'Z', 'h', 'G'}, 0},        // separator against a small letter
      {{'Z', 25, 'G'}, {'Z', 'G', 'o'}, 2},        // separator against a syllable start: give way
      {{'Z', 'G', 'o'}, {'Z', 25, 'o'}, 1},        // the spelling's separator meets a syllable start
      {{'Z', 'G', 'o'}, {'Z', 25, 'G'}, 0},
      {{'Z', 'h', 'o'}, {'Z', 25, 'o'}, 0},        // ... and not a small letter
      {{'Z', 'G'}, {'Z', 25}, 1},
      {{0xC1, 0x85}, {0xC1, 0x85}, 1},
  };
  for (const Case& c : cases) {
    const SpellingEntry e = EntryOf(c.entry, SpellTypePinyin);
    EXPECT_EQ(SpellEntryCovers(&e, c.spelling.data(), static_cast<u8>(c.spelling.size())), c.result)
        << std::string(c.entry.begin(), c.entry.end()) << " / " << std::string(c.spelling.begin(), c.spelling.end());
  }
  // A result of 2 removes the entry that must give way.
  SpellingList list{};
  SpellListInit(&list);
  const SpellingEntry a = EntryOf({'X', 'i'}, SpellTypePinyin), b = EntryOf({'Z', 25, 'G'}, SpellTypePinyin);
  ASSERT_EQ(SpellListInsert(&list, &a, 2, 10, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(SpellListInsert(&list, &b, 2, 5, 0, 0, 0, 0, 0, 0), 0);
  const u8 zgo[] = {'Z', 'G', 'o'};
  EXPECT_EQ(SpellListFindCovering(&list, zgo, 3), 0);
  EXPECT_EQ(list.count, 1);
  const u8 xi[] = {'X', 'i'};
  EXPECT_EQ(SpellListFindCovering(&list, xi, 2), 1);
}

class BuiltPinyin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
    ctx = host.ctx();
    // The syllable matcher reads the keys' letters and digits too (with entries of its
    // own, tested with it); these cases are about the extra entries alone.
    ASSERT_EQ(ChnClearOption(ctx, ChnOptionSyllableTrie), StatusOk);
  }
  EngineStatus Build() {
    u32 count = 0;
    return ChnBuildCandidates(ctx, &count);
  }
  ChnHost host;
  ChineseContext* ctx = nullptr;
};

TEST_F(BuiltPinyin, ExtraEntriesNeedKeysAndTheirFeatures) {
  Key(host, u"1.,");
  EXPECT_EQ(Build(), StatusNoMatch);  // features 6 and 7 are off
  ASSERT_EQ(ChnEnableFeature(ctx, 7), StatusOk);
  ASSERT_EQ(ChnEnableFeature(ctx, 6), StatusOk);
  ASSERT_EQ(Build(), StatusOk);
  ASSERT_EQ(ctx->spellingList.count, 2);
  ChnSpelling s{};
  std::vector<u8> types;
  for (u8 i = 0; i < 2; ++i) types.push_back(ChnGetSpellingType(ctx, i));
  EXPECT_NE(std::find(types.begin(), types.end(), SpellTypeKeyOneSymbols), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), SpellTypeDigits), types.end());
  const u8 keyOne = types[0] == SpellTypeKeyOneSymbols ? 0 : 1;
  ASSERT_EQ(ChnGetSpelling(ctx, keyOne, &s), StatusOk);
  EXPECT_EQ(Units(s), (std::vector<u16>{0, 7}));
  EXPECT_EQ(ChnGetSpelling(ctx, 2, &s), StatusBadLength);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(ChnGetSpelling(ctx, 0, nullptr), StatusOutOfRange);
  EXPECT_EQ(ChnGetSpellingType(ctx, 2), 0);
  // Neither entry is an analysis of the mode: the last one is chosen.
  u8 selected = 9;
  ASSERT_EQ(ChnGetSelectedSpellingIndex(ctx, &selected), StatusOk);
  EXPECT_EQ(selected, 1);

  // Choosing an entry changes the candidate list only when it is another entry.
  ChnPhrase p;
  ASSERT_EQ(ChnGetCandidate(ctx, 0, &p), StatusOk);
  EXPECT_EQ(ChnSelectSpelling(ctx, 1), StatusOk);
  EXPECT_EQ(ctx->candidateList.stale, 0);
  EXPECT_EQ(ChnSelectSpelling(ctx, 0), StatusOk);
  EXPECT_EQ(ctx->candidateList.stale, 1);
  EXPECT_EQ(ChnSelectSpelling(ctx, 2), StatusBadLength);

  // A second key: the "1" entry needs exactly one symbol.
  Key(host, u"a2");
  ASSERT_EQ(Build(), StatusOk);
  ASSERT_EQ(ctx->spellingList.count, 1);
  EXPECT_EQ(ChnGetSpellingType(ctx, 0), SpellTypeDigits);
  ASSERT_EQ(ChnGetSpelling(ctx, 0, &s), StatusOk);
  EXPECT_EQ(Units(s), (std::vector<u16>{'1', '2'}));
  // A key without a digit: no digits entry.
  Key(host, u"xy");
  EXPECT_EQ(Build(), StatusNoMatch);
}

TEST_F(BuiltPinyin, ExtraEntriesNotForLongOrTypedInput) {
  ASSERT_EQ(ChnEnableFeature(ctx, 6), StatusOk);
  for (int k = 0; k < 32; ++k) Key(host, u"a5");
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(ChnGetSpellingType(ctx, 0), SpellTypeDigits);
  Key(host, u"a5");  // the 33rd symbol
  EXPECT_EQ(Build(), StatusNoMatch);
  ASSERT_EQ(SymbBufClear(host.symbols()), StatusOk);
  Type(host, "5");  // typed, not from a key
  EXPECT_EQ(Build(), StatusNoMatch);
}

TEST_F(BuiltPinyin, DefaultChoicePrefersTheModesAnalysis) {
  SpellingList& list = ctx->spellingList;
  struct Case {
    const char* what;
    std::vector<SpellingEntry> entries;  // in list order
    u8 option;
    u8 chosen;
  };
  const Case cases[] = {
      {"a Pinyin entry after special ones",
       {EntryOf({0, 7}, SpellTypeKeyOneSymbols), EntryOf({'Z'}, SpellTypePinyin)}, 6, 1},
      {"none qualifies: the last", {EntryOf({'1'}, SpellTypeDigits), EntryOf({0, 7}, SpellTypeKeyOneSymbols)}, 6, 1},
      {"a matcher entry with option 4",
       {EntryOf({'z', 'g'}, SpellTypeLetters, SpellKindAlternative), EntryOf({'Z'}, SpellTypePinyin)}, 6, 0},
      {"a matcher entry without option 4",
       {EntryOf({'z', 'g'}, SpellTypeLetters, SpellKindAlternative), EntryOf({'1'}, SpellTypeDigits)}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpellListInit(&list);
    // Packed in the given order, as the insert operation would have left them.
    for (const SpellingEntry& e : c.entries) {
      u8* p = list.area + list.used;
      p[0] = e.length;
      p[1] = e.type;
      p[2] = e.kind;
      p[3] = p[4] = 0;
      for (u8 k = 0; k < e.length; ++k) p[5 + k] = e.codes[k];
      list.used = static_cast<u16>(list.used + 5 + e.length);
      ++list.count;
    }
    ctx->optionByte = c.option;
    ctx->candidateList.stale = 0;
    list.selected = SpellNoneSelected;
    SpellListSelectDefault(ctx);
    EXPECT_EQ(list.selected, c.chosen);
    EXPECT_EQ(ctx->candidateList.stale, 0);  // nothing was selected before
    list.selected = static_cast<u8>(1 - c.chosen);
    SpellListSelectDefault(ctx);
    EXPECT_EQ(ctx->candidateList.stale, 1);
  }
  list.stale = 1;
  SpellListSelectDefault(ctx);
  EXPECT_EQ(list.selected, SpellNoneSelected);
}

}  // namespace
}  // namespace qwo::test
