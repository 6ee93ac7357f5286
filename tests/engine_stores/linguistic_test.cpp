// Linguistic context and info: initialisation, checks, options, punctuation.
#include <functional>

#include "stores_fixture.h"

namespace qwo::test {
namespace {

TEST(LingInit, SetsDefaultsAndObservesTheBuffer) {
  Engine e;
  const LinguisticInfo& info = *e.info;
  // Of the switches tested in FlagSwitches, 0x2, 0x4, 0x100 and 0x4000 start on, while 0x1, 0x40
  // and 0x8000 start off.
  EXPECT_EQ(info.featureFlags, 0x2418Eu);
  EXPECT_EQ(info.listCapacity, 32);
  // Half the list capacity, 32 / 2.
  EXPECT_EQ(info.maxCompletions, 16);
  EXPECT_EQ(info.stemMinInput, 2);
  EXPECT_EQ(info.completionMinInput, 2);
  EXPECT_EQ(info.correctionMode, 1u);
  EXPECT_EQ(info.maxCorrections, 5);
  EXPECT_EQ(info.listDefaultMode, 1u);
  EXPECT_EQ(info.scanLimit1, 2);
  EXPECT_EQ(info.scanLimit2, 2);
  EXPECT_EQ(info.build.stemResetPending, 1);
  EXPECT_EQ(info.listDefaultIndex, 255);
  // The order starts as the identity, each position naming the entry of the same number.
  EXPECT_EQ(info.listOrder[31], 31);
  EXPECT_EQ(info.build.stemEntry.wholeWord, 12);
  EXPECT_EQ(info.initSignature, InitSignature);
  EXPECT_EQ(e.ctx.initSignature, InitSignature);
  // Initialising does not make a language database ready; this signature stays clear until later.
  EXPECT_EQ(e.ctx.ldbReadySignature, 0);
  EXPECT_EQ(e.symbols->initSignature, InitSignature);
  // The info is registered as the buffer's first observer, which is how a buffer change can mark
  // the list outdated.
  EXPECT_EQ(SymbBufGetObserver(e.symbols.get(), 0), e.info.get());
}

TEST(LingInit, CapacityLimits) {
  struct Case {
    u8 capacity;
    EngineStatus status;
    // Half the capacity rounded down: 64 gives 32, and 1 gives 0, a value that
    // LingSetMaxCompletions itself would refuse.
    u16 maxCompletions;
  } cases[] = {{64, StatusOk, 32}, {1, StatusOk, 0}, {65, StatusOutOfRange, 0}, {0, StatusOutOfRange, 0}};
  for (const Case& c : cases) {
    auto symbols = std::make_unique<WordSymbInfo>();
    auto info = std::make_unique<LinguisticInfo>();
    std::memset(info.get(), 0, sizeof(LinguisticInfo));
    // Sized for the largest capacity that is accepted.
    std::vector<SelectionEntry> list(64);
    LinguisticContext ctx{};
    // A marker that differs from the 5 passed to LingInit, so a write to the context by a failing
    // call would show.
    ctx.userValue = 77;
    EXPECT_EQ(LingInit(&ctx, info.get(), symbols.get(), 1, c.capacity, list.data(), 5), c.status) << int{c.capacity};
    if (c.status == StatusOk) {
      EXPECT_EQ(info->maxCompletions, c.maxCompletions);
      EXPECT_EQ(ctx.userValue, 5u);
    } else {
      EXPECT_EQ(ctx.userValue, 77u) << "a failed init leaves the context alone";
      EXPECT_NE(ctx.initSignature, InitSignature);
    }
  }
}

TEST(LingInit, NullArguments) {
  auto symbols = std::make_unique<WordSymbInfo>();
  auto info = std::make_unique<LinguisticInfo>();
  std::memset(info.get(), 0, sizeof(LinguisticInfo));
  SelectionEntry list[4]{};
  LinguisticContext ctx{};
  // Each call has one null pointer and is otherwise valid, so the status can come from that
  // argument alone.
  EXPECT_EQ(LingInit(nullptr, info.get(), symbols.get(), 1, 4, list, 0), StatusBadParameter);
  EXPECT_EQ(LingInit(&ctx, nullptr, symbols.get(), 1, 4, list, 0), StatusBadParameter);
  EXPECT_EQ(LingInit(&ctx, info.get(), nullptr, 1, 4, list, 0), StatusBadParameter);
  EXPECT_EQ(LingInit(&ctx, info.get(), symbols.get(), 1, 4, nullptr, 0), StatusBadParameter);
}

TEST(LingInit, WithoutForceKeepsTheInfoButResetsContextAndList) {
  Engine e;
  std::vector<u8> image(20480, 0);
  // The info keeps the pointer to this image, not a copy of the bytes, so the vector has to
  // outlive its use by the engine.
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), 20480, nullptr), StatusOk);
  LingEnableStems(&e.ctx);
  // State is planted in the info, the context and the list, so that the checks can tell which of
  // them a second init clears.
  e.info->secondaryLanguage = 0x0107;
  e.ctx.charFilter = [](u32, u16*) { return 0; };
  e.list[3].wordLength = 5;
  e.info->build.listCount = 4;

  ASSERT_EQ(LingInit(&e.ctx, e.info.get(), e.symbols.get(), 0, 32, e.list, 9), StatusOk);
  EXPECT_EQ(e.info->rudbImage, image.data());
  EXPECT_EQ(e.info->featureFlags & (FeatureStems | FeatureRudbRegistered), FeatureStems | FeatureRudbRegistered);
  EXPECT_EQ(e.info->secondaryLanguage, 0x0107);
  EXPECT_EQ(e.ctx.charFilter, nullptr);
  EXPECT_EQ(e.ctx.userValue, 9u);
  EXPECT_EQ(e.list[3].wordLength, 0);
  // The exception: the count is stored in the info but is reset along with the entries. A count of
  // 4 left over cleared entries would present empty words as candidates.
  EXPECT_EQ(e.info->build.listCount, 0);
}

TEST(LingCheck, ChecksInOrder) {
  Engine e;
  EXPECT_EQ(LingCheck(&e.ctx), StatusOk);
  EXPECT_EQ(LingCheck(nullptr), StatusBadParameter);
  // The faults are piled up from the last check to the first, and each new one must hide those
  // before it. The order is therefore null context, context signature, null info, info signature.
  e.info->initSignature = 0;
  EXPECT_EQ(LingCheck(&e.ctx), StatusNotInitialised);
  EXPECT_EQ(LingInfoCheck(e.info.get()), StatusNotInitialised);
  e.ctx.info = nullptr;
  EXPECT_EQ(LingCheck(&e.ctx), StatusBadParameter);
  // The info pointer is still null, which alone gave StatusBadParameter; the changed status shows
  // that the context's signature is tested before the pointer is followed.
  e.ctx.initSignature = 0;
  EXPECT_EQ(LingCheck(&e.ctx), StatusNotInitialised);
  EXPECT_EQ(LingInfoCheck(nullptr), StatusBadParameter);
  // Every option reports the check's failure unchanged.
  EXPECT_EQ(LingSetStemMinInput(&e.ctx, 3), StatusNotInitialised);
  EXPECT_EQ(LingEnableStems(nullptr), StatusBadParameter);
}

TEST(LingOptions, RangedSetters) {
  Engine e;
  using Setter = std::function<EngineStatus(u16)>;
  struct Case {
    const char* name;
    // The lambdas capture the engine and each has its own type, so std::function gives them a
    // common one; the member pointer beside it lets the loop read back the field that the setter
    // wrote.
    Setter set;
    u16 LinguisticInfo::*field;
  } cases[] = {
      {"stemMinInput", [&](u16 n) { return LingSetStemMinInput(&e.ctx, n); }, &LinguisticInfo::stemMinInput},
      {"completionMinInput", [&](u16 n) { return LingSetCompletionMinInput(&e.ctx, n); },
       &LinguisticInfo::completionMinInput},
      {"maxCompletions", [&](u16 n) { return LingSetMaxCompletions(&e.ctx, n); }, &LinguisticInfo::maxCompletions},
      {"maxCorrections", [&](u16 n) { return LingSetMaxCorrections(&e.ctx, n); }, &LinguisticInfo::maxCorrections},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(1), StatusOk) << c.name;
    // 1 and 64 are the ends of the accepted range. 64 is set last so that the refusals of 0 and 65
    // have a known value to leave in place.
    EXPECT_EQ(c.set(64), StatusOk) << c.name;
    // get() is needed because unique_ptr has no ->* operator.
    EXPECT_EQ(e.info.get()->*c.field, 64) << c.name;
    EXPECT_EQ(c.set(0), StatusOutOfRange) << c.name;
    EXPECT_EQ(c.set(65), StatusOutOfRange) << c.name;
    EXPECT_EQ(e.info.get()->*c.field, 64) << c.name << " unchanged by a refused value";
  }
}

TEST(LingOptions, ModeSetters) {
  Engine e;
  // Mode 0 is valid, but not together with the option, so the pair gets a status of its own; mode
  // 3 is refused as out of range. Neither call changes the mode of 1 set by init.
  EXPECT_EQ(LingSetCorrectionMode(&e.ctx, 0, 1), StatusIllegalMode);
  EXPECT_EQ(LingSetCorrectionMode(&e.ctx, 3, 0), StatusOutOfRange);
  EXPECT_EQ(e.info->correctionMode, 1u);
  EXPECT_EQ(LingSetCorrectionMode(&e.ctx, 2, 1), StatusOk);
  EXPECT_EQ(e.info->correctionMode, 2u);
  EXPECT_TRUE(e.info->featureFlags & FeatureCorrectionOption);
  // The flag follows the second argument at every accepted call, so passing 0 clears what the
  // previous call set.
  EXPECT_EQ(LingSetCorrectionMode(&e.ctx, 0, 0), StatusOk);
  EXPECT_FALSE(e.info->featureFlags & FeatureCorrectionOption);

  // The accepted modes have a gap: 0 and 2 to 5 are valid, 1 is not. The loop ends on 5, the value
  // that must survive the two refusals.
  for (u32 mode : {0u, 2u, 3u, 4u, 5u}) EXPECT_EQ(LingSetSearchMode(&e.ctx, mode), StatusOk) << mode;
  EXPECT_EQ(LingSetSearchMode(&e.ctx, 1), StatusOutOfRange);
  EXPECT_EQ(LingSetSearchMode(&e.ctx, 6), StatusOutOfRange);
  EXPECT_EQ(e.info->searchMode, 5u);

  EXPECT_EQ(LingSetListDefaultMode(&e.ctx, 0), StatusOk);
  EXPECT_EQ(LingSetListDefaultMode(&e.ctx, 2), StatusOutOfRange);
  EXPECT_EQ(e.info->listDefaultMode, 0u);
}

TEST(LingOptions, FlagSwitches) {
  Engine e;
  using Switch = EngineStatus (*)(LinguisticContext*);
  struct Case {
    Switch on, off;
    u32 bit;
  } cases[] = {
      {LingEnableStems, LingDisableStems, 0x1},
      {LingEnableWordCompletion, LingDisableWordCompletion, 0x2},
      {LingEnableNextWordPrediction, LingDisableNextWordPrediction, 0x4},
      {LingEnableProvisionalLearning, LingDisableProvisionalLearning, 0x100},
      {LingSetFlag4000, LingClearFlag4000, 0x4000},
      {LingSetFlag8000, LingClearFlag8000, 0x8000},
      {AsdbEnableLdbPairs, AsdbDisableLdbPairs, 0x40},
  };
  for (const Case& c : cases) {
    // Taken afresh without the tested bit, so comparing the whole word proves that a switch
    // touches no other bit, whether its own started on or off.
    const u32 others = e.info->featureFlags & ~c.bit;
    ASSERT_EQ(c.on(&e.ctx), StatusOk);
    EXPECT_EQ(e.info->featureFlags, others | c.bit);
    ASSERT_EQ(c.off(&e.ctx), StatusOk);
    EXPECT_EQ(e.info->featureFlags, others);
  }
  e.info->featureFlags = 0;
  EXPECT_EQ(LingEnableSources(&e.ctx, 0xFFFFFFFF), StatusOk);
  // Only bits 0x200 to 0x2000 belong to the sources; the rest of the mask is ignored. Taking 0x800
  // out of 0x3E00 then leaves 0x3600.
  EXPECT_EQ(e.info->featureFlags, 0x3E00u);
  EXPECT_EQ(LingDisableSources(&e.ctx, 0x0800), StatusOk);
  EXPECT_EQ(e.info->featureFlags, 0x3600u);
}

TEST(LingOptions, UserPairsNeedAnAsdb) {
  Engine e;
  // A marker: a refused enable must leave the cursor alone, while the disable below resets it to
  // 0.
  e.info->asdbCursor = 7;
  EXPECT_EQ(AsdbEnableUserPairs(&e.ctx), StatusNoAsdb);
  EXPECT_EQ(e.info->asdbCursor, 7u);
  // Set directly, because the enable call refuses to set it as long as there is no ASDB.
  e.info->featureFlags |= FeatureUserPairs;
  EXPECT_EQ(AsdbDisableUserPairs(&e.ctx), StatusNoAsdb);
  EXPECT_FALSE(e.info->featureFlags & FeatureUserPairs) << "cleared although the status reports no ASDB";
  EXPECT_EQ(e.info->asdbCursor, 0u);
  u8 asdb[4] = {};
  e.info->asdbImage = asdb;
  // Enabling must also put the cursor back to the start; a leftover part would let the next search
  // begin midway.
  e.info->asdbCursorPart = 3;
  EXPECT_EQ(AsdbEnableUserPairs(&e.ctx), StatusOk);
  EXPECT_TRUE(e.info->featureFlags & FeatureUserPairs);
  EXPECT_EQ(e.info->asdbCursorPart, 0);
}

TEST(LingOptions, GroupingFlagRefusedWhileALockedBufferHoldsSymbols) {
  Engine e;
  e.symbols->locked = 1;
  EXPECT_EQ(LingSetFlag80000(&e.ctx), StatusOk) << "an empty buffer does not block";
  EXPECT_EQ(e.info->listOutdated, 1) << "the change is announced to the observers";
  ASSERT_EQ(SymbBufAddExplicit(e.symbols.get(), u'a', 0, NoListIndex), StatusOk);
  // Set again after the add, so that the refusal below does not depend on what adding a symbol
  // does to the lock.
  e.symbols->locked = 1;
  EXPECT_EQ(LingClearFlag80000(&e.ctx), StatusSymbolBufferLocked);
  // The refusal comes before any change: the flag set at the start is still on. Lock and content
  // are both needed for it, since the same call succeeds once the lock is released with the symbol
  // still there.
  EXPECT_TRUE(e.info->featureFlags & FeatureFlag80000);
  e.symbols->locked = 0;
  EXPECT_EQ(LingClearFlag80000(&e.ctx), StatusOk);
  EXPECT_FALSE(e.info->featureFlags & FeatureFlag80000);
}

TEST(LingOptions, LanguagesAndScanLimits) {
  Engine e;
  e.info->ldbLanguage = 0x0109;
  u16 primary = 0, secondary = 0xFFFF, current = 0;
  EXPECT_EQ(LingGetLanguages(&e.ctx, &primary, nullptr), StatusOk) << "no secondary set: pointer may be null";
  EXPECT_EQ(primary, 0x0109);
  // From here both pointers are required, because there is now a secondary language to report; a
  // caller that passes null for it works only while none is set.
  e.info->secondaryLanguage = 0x0107;
  EXPECT_EQ(LingGetLanguages(&e.ctx, &primary, nullptr), StatusBadParameter);
  EXPECT_EQ(LingGetLanguages(&e.ctx, nullptr, &secondary), StatusBadParameter);
  EXPECT_EQ(LingGetLanguages(&e.ctx, &primary, &secondary), StatusOk);
  EXPECT_EQ(secondary, 0x0107);
  EXPECT_EQ(LingGetCurrentLanguage(&e.ctx, nullptr), StatusBadParameter);
  EXPECT_EQ(LingGetCurrentLanguage(&e.ctx, &current), StatusOk);
  EXPECT_EQ(current, 0x0109);
  EXPECT_EQ(LingSetScanLimit1(&e.ctx, 0), StatusOk);
  // The scan limits take 0 and 200 as they are, unlike the options held to 1..64.
  EXPECT_EQ(LingSetScanLimit2(&e.ctx, 200), StatusOk);
  EXPECT_EQ(e.info->scanLimit1, 0);
  EXPECT_EQ(e.info->scanLimit2, 200);
}

TEST(LingPunctuation, BuiltInLists) {
  Engine e;
  u16 out[16];
  u8 count = 0, builtIn = 0;
  ASSERT_EQ(LingGetPunctuationList(&e.ctx, 0x2B, out, 16, &count, &builtIn), StatusOk);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(out[0], 0x20);
  EXPECT_EQ(builtIn, 1);
  ASSERT_EQ(LingGetPunctuationList(&e.ctx, 0x40, out, 16, &count, &builtIn), StatusOk);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(std::u16string(out, out + 9), u".?!,-'@:/");
  ASSERT_EQ(LingGetPunctuationList(&e.ctx, 0x03, out, 16, &count, &builtIn), StatusOk);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(out[11], 0xB7);
  // The list for 0x44 has eight characters at 0..7. Index 8 is answered with the character at 0,
  // so a caller cannot use the result to detect the end and needs LingPunctuationCount for that.
  EXPECT_EQ(LingPunctuationAt(&e.ctx, 0x44, 8), 0x1362) << "past the end gives the first character";
  EXPECT_EQ(LingPunctuationAt(&e.ctx, 0x44, 7), 0x1366);
  EXPECT_EQ(LingPunctuationCount(&e.ctx, 0x75), 6);
  EXPECT_EQ(LingPunctuationAt(&e.ctx, 0x20, 1), 0x61F) << "0x20 shares the Arabic list";
  // Refused although the ten characters of this list would fit into 15, so the room demanded is
  // not the length of the list asked for.
  EXPECT_EQ(LingGetPunctuationList(&e.ctx, 0x2B, out, 15, &count, &builtIn), StatusOutputTooSmall);
  EXPECT_EQ(LingGetPunctuationList(&e.ctx, 0x2B, nullptr, 16, &count, &builtIn), StatusBadParameter);
  EXPECT_EQ(LingGetPunctuationList(&e.ctx, 0x2B, out, 16, &count, nullptr), StatusBadParameter);
}

TEST(LingPunctuation, CustomList) {
  Engine e;
  const u16 three[3] = {u'!', u'#', u'%'};
  const u16 many[17] = {};
  // Too many and none at all give the same status, and neither installs a list.
  EXPECT_EQ(LingSetCustomPunctuation(&e.ctx, many, 17), StatusStoreTooSmall);
  EXPECT_EQ(LingSetCustomPunctuation(&e.ctx, many, 0), StatusStoreTooSmall);
  EXPECT_EQ(LingSetCustomPunctuation(&e.ctx, nullptr, 3), StatusBadParameter);
  ASSERT_EQ(LingSetCustomPunctuation(&e.ctx, three, 3), StatusOk);
  u16 out[16];
  // builtIn starts at 1 so that the 0 expected below must have been written by the call.
  u8 count = 0, builtIn = 1;
  // The custom list takes the place of the language's own: 0x2B has ten built-in characters but
  // now reports three.
  ASSERT_EQ(LingGetPunctuationList(&e.ctx, 0x2B, out, 16, &count, &builtIn), StatusOk);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::u16string(out, out + 3), u"!#%");
  EXPECT_EQ(builtIn, 0);
  // With three characters, index 3 is past the end and gives the first one, as in the built-in
  // lists.
  EXPECT_EQ(LingPunctuationAt(&e.ctx, 0x2B, 3), u'!');
  ASSERT_EQ(LingClearCustomPunctuation(&e.ctx), StatusOk);
  EXPECT_EQ(LingPunctuationCount(&e.ctx, 0x2B), 10);
}

TEST(LingPunctuation, DefaultCharacter) {
  Engine e;
  struct Case {
    u8 language;
    u16 c;
  } cases[] = {{0x03, 0x2D}, {0x89, 0x2D}, {0x4B, 0x964}, {0x44, 0x20}, {0x5A, 0x55E}, {0x09, 0x2E}, {0x00, 0x2E}};
  // Asked before a custom character is set, since one would replace the answer for the language.
  for (const Case& c : cases) EXPECT_EQ(LingDefaultChar(&e.ctx, c.language), c.c) << int{c.language};
  u16 out = 0;
  u8 builtIn = 0;
  // Zero is not accepted as a custom character; LingClearCustomDefaultChar is the way back to the
  // built-in ones.
  EXPECT_EQ(LingSetCustomDefaultChar(&e.ctx, 0), StatusBadParameter);
  ASSERT_EQ(LingGetDefaultChar(&e.ctx, 0x4B, &out, &builtIn), StatusOk);
  EXPECT_EQ(out, 0x964);
  EXPECT_EQ(builtIn, 1);
  ASSERT_EQ(LingSetCustomDefaultChar(&e.ctx, u'_'), StatusOk);
  ASSERT_EQ(LingGetDefaultChar(&e.ctx, 0x4B, &out, &builtIn), StatusOk);
  EXPECT_EQ(out, u'_');
  EXPECT_EQ(builtIn, 0);
  EXPECT_EQ(LingGetDefaultChar(&e.ctx, 0x4B, nullptr, &builtIn), StatusBadParameter);
  ASSERT_EQ(LingClearCustomDefaultChar(&e.ctx), StatusOk);
  EXPECT_EQ(LingDefaultChar(&e.ctx, 0x4B), 0x964);
}

TEST(LingWords, EntryAndWordRecordRoundTrip) {
  WordRecord word{};
  word.length = 5;
  // The extra units are part of the length, not added to it: the entry gets wordLength 5 and
  // completionLength 2, not 7.
  word.extraLength = 2;
  for (int i = 0; i < 5; ++i) word.chars[i] = static_cast<u16>(u"house"[i]);
  SelectionEntry entry{};
  // Stale content that has to disappear when the entry is filled.
  entry.score = 99;
  ListEntryFromWord(&word, &entry);
  EXPECT_EQ(entry.wordLength, 5);
  EXPECT_EQ(entry.completionLength, 2);
  EXPECT_EQ(entry.wholeWord, 12);
  EXPECT_EQ(entry.score, 0u) << "the entry is zeroed first";
  EXPECT_EQ(std::u16string(entry.word, entry.word + 5), u"house");
  WordRecord back{};
  // The source comes first and the destination second, as in ListEntryFromWord.
  WordRecordCopy(&entry, &back);
  EXPECT_EQ(back.length, 5);
  EXPECT_EQ(back.extraLength, 2);
  EXPECT_EQ(std::u16string(back.chars, back.chars + 5), u"house");
}

TEST(LingWords, FilterStopsAtTheFirstRefusal) {
  Engine e;
  SelectionEntry entry = Entry(u"abc");
  entry.substitutionLength = 2;
  entry.substitution[0] = u'x';
  entry.substitution[1] = u'y';
  // 0 means that nothing was refused, so having no filter counts as accepting every unit.
  EXPECT_EQ(ListEntryFilterChars(&e.ctx, &entry), 0) << "no filter";
  // Upper-cases what it sees and refuses 'x'.
  ASSERT_EQ(LingSetCharFilter(&e.ctx,
                              [](u32 value, u16* c) {
                                // The filter has no captures and is passed as a plain function;
                                // its only state is the value registered with it, 45, which it
                                // returns as its refusal code.
                                if (*c == u'x') return static_cast<int>(value);
                                *c = static_cast<u16>(*c - 32);
                                return 0;
                              },
                              45),
            StatusOk);
  // The word is filtered before the substitution: 'a' (97) becomes 'A' (65), likewise 'b' and 'c',
  // then 'x' is refused and its code becomes the result. Units already changed stay changed, so a
  // refused entry is left partly filtered.
  EXPECT_EQ(ListEntryFilterChars(&e.ctx, &entry), 45);
  EXPECT_EQ(std::u16string(entry.word, entry.word + 3), u"ABC");
  EXPECT_EQ(entry.substitution[1], u'y') << "units after the refusal are not filtered";
}

}  // namespace
}  // namespace qwo::test
