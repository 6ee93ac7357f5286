// The entry points' lifecycle: checks in their order, modes and options, change
// tracking through the symbol buffer, and the build's status rules.
#include <gtest/gtest.h>

#include "chn_host.h"

namespace qwo::test {
namespace {

// Each letter goes in as one explicit symbol. A refused one records a fatal failure, but ASSERT_EQ
// returns from this helper alone, so the calling test runs on with fewer symbols.
void Type(ChnHost& host, const char* letters) {
  for (; *letters; ++letters) ASSERT_EQ(SymbBufAddExplicit(host.symbols(), static_cast<u8>(*letters), 0, 255), StatusOk);
}

// ChnInit needs both a context and a symbol buffer. After it, and until a database is attached,
// the mode, option, build and read calls answer StatusNotInitialised, while the state query, the
// linguistic context and the special character check still reply.
TEST(ChnApi, NothingWorksBeforeInitAndAttach) {
  ChnHost host;
  EXPECT_EQ(ChnInit(host.ctx(), nullptr, 0), StatusOutOfRange);
  EXPECT_EQ(ChnInit(nullptr, host.symbols(), 0), StatusOutOfRange);
  ASSERT_EQ(ChnInit(host.ctx(), host.symbols(), 0), StatusOk);
  u32 count = 9;
  ChnPhrase phrase;
  u8 index;
  EXPECT_EQ(ChnSetInputMode(host.ctx(), 0), StatusNotInitialised);
  EXPECT_EQ(ChnBuildCandidates(host.ctx(), &count), StatusNotInitialised);
  EXPECT_EQ(ChnGetCandidate(host.ctx(), 0, &phrase), StatusNotInitialised);
  EXPECT_EQ(ChnGetSelectedSpellingIndex(host.ctx(), &index), StatusNotInitialised);
  EXPECT_EQ(ChnSetOption(host.ctx(), 2), StatusNotInitialised);
  EXPECT_EQ(ChnClearContext(host.ctx()), StatusNotInitialised);
  EXPECT_EQ(ChnQueryState(host.ctx()), 0u);
  EXPECT_EQ(ChnAttachLinguisticContext(host.ctx(), nullptr), StatusOk);
  EXPECT_EQ(ChnIsSpecialChar(host.ctx(), u'中'), 0);
}

TEST(ChnApi, ModesOptionsAndFlags) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  EXPECT_EQ(ChnSetInputMode(ctx, 5), StatusOutOfRange);
  // A segment and a spelling are planted by hand, so the zeros checked below can only come from
  // the refused mode change.
  ctx->segmentStack.segmentCount = 1;
  ctx->segmentStack.consumed[0] = 1;
  ctx->spellingList.count = 1;
  EXPECT_EQ(ChnSetInputMode(ctx, ChnModeCangjie), StatusIllegalMode);
  EXPECT_EQ(ctx->inputMode, ChnModePinyin);  // unchanged, but the lists and segments are gone
  EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
  EXPECT_EQ(ctx->spellingList.count, 0);
  EXPECT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  EXPECT_EQ(ChnSetInputMode(ctx, ChnModeBopomofo), StatusIllegalMode);

  // Zeroed by hand before the option calls, so that a 1 read later shows which call asked for a
  // rebuild.
  ctx->listsStale = 0;
  EXPECT_EQ(ChnSetOption(ctx, 2), StatusOk);  // already set: no reset
  EXPECT_EQ(ctx->listsStale, 0);
  EXPECT_EQ(ChnSetOption(ctx, 3), StatusOutOfRange);
  // The byte held 2 and 4, that is 6. Taking out 4 leaves 2 and, being a real change, marks the
  // lists stale.
  EXPECT_EQ(ChnClearOption(ctx, 4), StatusOk);
  EXPECT_EQ(ctx->listsStale, 1);
  EXPECT_EQ(ctx->optionByte, 2);
  // 6 names both options in one call, and it is accepted although 4 is already clear.
  EXPECT_EQ(ChnClearOption(ctx, 6), StatusOk);
  u32 count = 0;
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusIllegalMode);
  EXPECT_EQ(ChnSetOption(ctx, 6), StatusOk);

  ctx->listsStale = 0;
  EXPECT_EQ(ChnSetFlag1(ctx), StatusOk);  // bit 1 is set from the start
  EXPECT_EQ(ctx->listsStale, 0);
  EXPECT_EQ(ChnClearFlag1(ctx), StatusOk);
  // Bit 1 is worth 2, so the 1 that remains is bit 0, which this call must leave alone.
  EXPECT_EQ(ctx->flagByte, 1);
  EXPECT_EQ(ctx->listsStale, 1);
  EXPECT_EQ(ChnQueryState(ctx), 0u);
}

TEST(ChnApi, TheSymbolBufferMarksTheContext) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  // Starts at 5 so that the 0 below must have been written by the build.
  u32 count = 5;
  ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);  // empty input: current, nothing listed
  EXPECT_EQ(count, 0u);
  u8 index;
  EXPECT_EQ(ChnGetSelectedSpellingIndex(ctx, &index), StatusNotFound);
  ChnPhrase phrase;
  EXPECT_EQ(ChnGetCandidate(ctx, 0, nullptr), StatusOutOfRange);
  ASSERT_EQ(ChnGetCandidate(ctx, 0, &phrase), StatusOk);  // nothing typed: the frequent characters
  EXPECT_EQ(phrase.chars[0], u'的');
  Type(host, "#");
  // Adding a symbol sets these marks directly, with no ChnApi call in between. From here the
  // getters answer StatusSymbolBufferLocked until a build succeeds.
  EXPECT_EQ(ctx->inputChanged, 1);
  EXPECT_EQ(ctx->symbolChanged[0], 1);
  EXPECT_EQ(ChnGetCandidate(ctx, 0, &phrase), StatusSymbolBufferLocked);
  EXPECT_EQ(ChnGetSelectedSpellingIndex(ctx, &index), StatusSymbolBufferLocked);
  // No analysis reads the symbol: 48, and the lists stay out of date.
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusNoMatch);
  EXPECT_EQ(ChnGetCandidate(ctx, 0, &phrase), StatusSymbolBufferLocked);
}

TEST(ChnApi, BuildStatusRules) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  u32 count = 0;
  // Segments that cover the whole input: 101, nothing else changes.
  Type(host, "ni");
  // Typing marked both letters as changed. Left in place, those marks would count as edits under
  // the planted segment and drop it, as the next case shows.
  ChnClearChangeMarks(ctx);
  ctx->segmentStack.segmentCount = 1;
  // Two symbols consumed out of the two typed, so nothing is left to analyse.
  ctx->segmentStack.consumed[0] = 2;
  ctx->listsStale = 1;
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusSelectionComplete);
  EXPECT_EQ(ctx->listsStale, 1);
  // Editing a symbol under a chosen segment drops the segments.
  SymbBufDeleteLast(host.symbols());
  // The input goes from "ni" to "n#". The segment consumed two symbols, so the changed second one
  // lies under it.
  Type(host, "#");
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusNoMatch);
  EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
  // An empty input clears the segments and is current.
  ctx->segmentStack.segmentCount = 1;
  ctx->segmentStack.consumed[0] = 1;
  SymbBufClear(host.symbols());
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
  EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
  EXPECT_EQ(ctx->listsStale, 0);
  // 56 symbols are refused before any analysis, 55 are analysed.
  for (int i = 0; i < 56; ++i) Type(host, "a");
  ChnResetState(ctx);
  // Both lengths end in StatusNoMatch, so the status cannot tell them apart. The spelling list
  // can: its stale mark stays 0 when 56 symbols are turned away early and becomes 1 once 55 have
  // been analysed.
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusNoMatch);
  EXPECT_EQ(ctx->spellingList.stale, 0);
  SymbBufDeleteLast(host.symbols());
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusNoMatch);
  EXPECT_EQ(ctx->spellingList.stale, 1);
}

TEST(ChnApi, AttachingAgainReplacesTheDatabase) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  host.file = WrittenDb("stroke");
  ASSERT_EQ(ChnAttachDb(host.ctx(), 224, &ChnHost::Read), StatusOk);
  // No mode was set here: attaching the stroke database moved the context out of pinyin by itself.
  EXPECT_EQ(host.ctx()->inputMode, ChnModeStroke);
  EXPECT_EQ(ChnCharOfIndex(host.ctx(), 0), u'中');
  // Cut to 20 bytes, the file fails while it is read. The database attached before does not
  // survive the failure, so later calls are back to StatusNotInitialised.
  host.file.resize(20);
  EXPECT_EQ(ChnAttachDb(host.ctx(), 224, &ChnHost::Read), StatusReadFailed);
  EXPECT_EQ(ChnSetInputMode(host.ctx(), ChnModeStroke), StatusNotInitialised);
  EXPECT_EQ(host.ctx()->syllableMatcher.signature, 0);
}

TEST(ChnApi, FuzzyMaskFollowsTheDatabaseId) {
  ChnHost host;
  ASSERT_EQ(ChnInit(host.ctx(), host.symbols(), 0), StatusOk);
  // Init and attach are called separately here because the saved mask has to be in place before
  // the database is attached.
  host.ctx()->savedDbOptionMask = 0x0F;
  host.file = WrittenDb("pinyin");
  ASSERT_EQ(ChnAttachDb(host.ctx(), 225, &ChnHost::Read), StatusOk);
  EXPECT_EQ(host.ctx()->dbOptionMask, 0x0F);
  host.file = WrittenDb("stroke");
  ASSERT_EQ(ChnAttachDb(host.ctx(), 224, &ChnHost::Read), StatusOk);
  // The saved mask was not touched in between. Id 225 takes it over as 0x0F, and id 224 gets 0.
  EXPECT_EQ(host.ctx()->dbOptionMask, 0);
}

}  // namespace
}  // namespace qwo::test
