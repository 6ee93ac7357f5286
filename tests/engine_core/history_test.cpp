/*
 * Exercises what the symbol buffer does around a word: saving it into a ring of earlier words, and
 * reading the host's text to decide on an automatic capital. The history tests type symbols, save
 * a text and inspect slots, ring text and snapshots directly. The capital tests go through a
 * callback that finds its data in g_host, so that pointer must be set before a check that reaches
 * the host. Outputs are preset to values the code would not produce, which makes an unwritten
 * result visible.
 */
#include "core/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_helpers.h"

namespace qwo {
namespace {

using test::NewBuffer;
using test::Type;

void Save(WordSymbInfo* b, const std::u16string& text) {
  SymbBufSaveHistory(b, reinterpret_cast<const u16*>(text.data()), static_cast<u16>(text.size()));
}

TEST(WordHistory, SavesTextAndSymbolSnapshots) {
  auto b = NewBuffer();
  Type(b.get(), u"hi");
  b->symbols[1].tapX = 17;
  b->symbols[1].tapY = 23;
  b->symbols[1].keyNumber = 4;
  b->symbols[1].runId = 0x1234;
  b->shiftState = 1;
  Save(b.get(), u"hi!");
  const WordHistoryEntry& h = b->history[0];
  EXPECT_EQ(b->historyIndex, 0);
  EXPECT_EQ(b->newWord, 0);
  EXPECT_EQ(h.start, 0);
  EXPECT_EQ(h.textLength, 3);
  EXPECT_EQ(h.symbolCount, 2);
  EXPECT_EQ(h.shiftState, 1);
  EXPECT_EQ(std::u16string(b->historyText, b->historyText + 3), u"hi!");
  const SymbolSnapshot& snap = b->historySymbols[1];
  EXPECT_EQ(snap.kind, SymbKindExplicit);
  EXPECT_EQ(snap.firstChar, 'i');
  EXPECT_EQ(snap.tapX, 17);
  EXPECT_EQ(snap.tapY, 23);
  EXPECT_EQ(snap.keyNumber, 4);
  // The snapshot keeps the low byte of the run id, so 0x1234 comes back as 0x34.
  EXPECT_EQ(snap.runId, 0x34);

  // Saving again without a new word overwrites the same slot.
  b->reselected = 1;
  // With reselected set, the saved shift state is taken from here. shiftState is still 1 at this
  // point, so the 2 expected below can come from no other field.
  b->reselectShift = 2;
  Save(b.get(), u"ho");
  EXPECT_EQ(b->historyIndex, 0);
  EXPECT_EQ(b->history[0].textLength, 2);
  EXPECT_EQ(b->history[0].shiftState, 2);
  EXPECT_EQ(b->history[1].start, HistorySlotFree);

  // The next word takes the next slot, after the previous word's positions.
  SymbBufClear(b.get());
  Type(b.get(), u"abcd");
  Save(b.get(), u"ab");
  EXPECT_EQ(b->historyIndex, 1);
  // Text and snapshots share one start position. The first word occupies positions 0 and 1, so the
  // second begins at 2.
  EXPECT_EQ(b->history[1].start, 2);
  EXPECT_EQ(b->history[0].start, 0);
}

TEST(WordHistory, EmptyBufferSavesNothing) {
  auto b = NewBuffer();
  // The whole record is compared byte by byte, so a refused save may not touch the new-word mark
  // or the slot index either.
  const WordSymbInfo before = *b;
  Save(b.get(), u"word");
  EXPECT_EQ(std::memcmp(&before, b.get(), sizeof before), 0);
  Type(b.get(), u"w");
  Save(b.get(), std::u16string(65, u'x'));  // longer than a word can be
  EXPECT_EQ(b->history[0].start, HistorySlotFree);
}

// The text, 60 units, is longer than the 20 symbols and sets the distance between starts. The
// eighth word covers 420 to 479; the ninth is placed at 0 instead of 480, so a word is kept in one
// piece. Landing on old positions frees the slots that described them.
TEST(WordHistory, WrapsAndFreesTheWordsItLandsOn) {
  auto b = NewBuffer();
  std::vector<int> starts;
  for (int w = 0; w < 10; ++w) {
    SymbBufClear(b.get());
    Type(b.get(), std::u16string(20, char16_t(u'a' + w)));
    Save(b.get(), std::u16string(60, char16_t(u'a' + w)));
    starts.push_back(b->history[b->historyIndex].start);
  }
  EXPECT_EQ(starts, (std::vector<int>{0, 60, 120, 180, 240, 300, 360, 420, 0, 60}));
  EXPECT_EQ(b->historyIndex, 9);
  EXPECT_EQ(b->history[0].start, HistorySlotFree);  // overlapped by the ninth word
  EXPECT_EQ(b->history[1].start, HistorySlotFree);  // overlapped by the tenth
  EXPECT_EQ(b->history[2].start, 120);
  EXPECT_EQ(b->history[7].start, 420);
  EXPECT_EQ(b->historyText[0], 'i');
  EXPECT_EQ(b->historyText[60], 'j');
  EXPECT_EQ(b->historyText[120], 'c');
  // Position 60 now belongs to the tenth word in the snapshots as well as in the text.
  EXPECT_EQ(b->historySymbols[60].firstChar, 'j');
}

TEST(WordHistory, SlotIndexWrapsAfterSixtyFourWords) {
  auto b = NewBuffer();
  for (int w = 0; w < 66; ++w) {
    SymbBufClear(b.get());
    Type(b.get(), u"ab");
    Save(b.get(), u"ab");
  }
  // The 66 words of two units need 132 positions, far fewer than the 480 used in the test above,
  // so here the slot number wraps and not the text. Word 64 takes slot 0 and word 65 takes slot 1.
  EXPECT_EQ(b->historyIndex, 65 % 64);
  for (const WordHistoryEntry& h : b->history) ASSERT_LE(h.start + 2, HistoryRingSize);
}

// The host's text before the cursor for the auto-capitalisation check.
struct Host {
  std::u16string text;
  // When not 0, the callback returns this before it writes the buffer or the count.
  int status = 0;
  int calls = 0;
  u16 claimed = 0;  // count to report instead of the text length, when not 0
};

// Borrowed pointer to a Host on the test's stack. HostText reads it without a null check, and the
// tests clear it at their end so that it does not outlive the object.
Host* g_host = nullptr;
// Hands over the end of the text, the part nearest the cursor. For 25 units and a max of 20, n is
// 20 and from is 5, so units 5 to 24 are copied.
int HostText(u32, u16 max, u16* buffer, u16* count) {
  ++g_host->calls;
  if (g_host->status != 0) return g_host->status;
  const size_t n = std::min<size_t>(g_host->text.size(), max);
  const size_t from = g_host->text.size() - n;
  for (size_t i = 0; i < n; ++i) buffer[i] = g_host->text[from + i];
  *count = g_host->claimed != 0 ? g_host->claimed : static_cast<u16>(n);
  return 0;
}

TEST(AutoCap, PrecedingTexts) {
  struct Case {
    std::u16string text;
    // 8 and 0x0108 both accept a semicolon as a sentence end and 9 does not, so the high byte
    // makes no difference in these rows.
    u16 language;
    // A sentence end needs a blank after it: "end. " gives 1, "end." gives 0. A closing quote
    // before the blank or an opening mark after it is passed over. One opening mark alone gives 1,
    // but two in a row give 0.
    u8 capitalise;
  } cases[] = {
      {u"", 0, 1},
      {u"end. ", 0, 1},
      {u"end ", 0, 0},
      {u"end.", 0, 0},
      {u"end.\" ", 0, 1},
      {u"end. (", 0, 1},
      {u"(", 0, 1},
      {u"  ", 0, 1},
      {u" ", 0, 1},
      {u" (", 0, 1},
      {u"((", 0, 0},
      {u"end? ", 0, 1},
      {u"end! ", 0, 1},
      {u"end, ", 0, 0},
      {u"end; ", 8, 1},
      {u"end; ", 0x0108, 1},
      {u"end; ", 9, 0},
      {u"end\x0F0D ", 0, 1},  // a sentence end without character class
      {u"end\x0964 ", 0, 1},
      {u"end.  ", 0, 1},
      {u"a. b ", 0, 0},
      {u"end. \x00BF", 0, 1},
      {u"word", 0, 0},
  };
  for (const Case& c : cases) {
    auto b = NewBuffer();
    b->language = c.language;
    Host host{c.text};
    g_host = &host;
    u8 capitalise = 9;
    ASSERT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0), StatusOk);
    EXPECT_EQ(capitalise, c.capitalise) << std::string(c.text.begin(), c.text.end()) << " lang " << c.language;
    EXPECT_EQ(b->autoCapState, c.capitalise ? 1u : 0u);
  }
  g_host = nullptr;
}

TEST(AutoCap, AsksTheHostOnlyForAFreshWord) {
  Host host{u"end. "};
  g_host = &host;
  auto b = NewBuffer();
  // Two symbols are already past the start of a word, so the answer is 0 without a call. The
  // one-symbol case further down still asks the host.
  Type(b.get(), u"ab");
  u8 capitalise = 9;
  EXPECT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0), StatusOk);
  EXPECT_EQ(capitalise, 0);
  EXPECT_EQ(host.calls, 0);

  b = NewBuffer();
  SymbBufCapsLock(b.get());
  EXPECT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0), StatusOk);
  EXPECT_EQ(capitalise, 0);
  EXPECT_EQ(host.calls, 0);

  b = NewBuffer();
  Type(b.get(), u"a");
  EXPECT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0), StatusOk);
  EXPECT_EQ(capitalise, 1);
  EXPECT_EQ(host.calls, 1);

  // capitalise still holds 1 from the check before, so the 0 expected below shows that the output
  // is written even when the host fails. The hint, in contrast, keeps its 5.
  host.status = StatusReadFailed;
  b = NewBuffer();
  b->lowerCaseHint = 5;
  EXPECT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0), StatusReadFailed);
  EXPECT_EQ(capitalise, 0);
  EXPECT_EQ(b->lowerCaseHint, 5);

  EXPECT_EQ(SymbBufCheckAutoCap(b.get(), nullptr, HostText, 0), StatusBadParameter);
  EXPECT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, nullptr, 0), StatusBadParameter);
  EXPECT_EQ(SymbBufCheckAutoCap(nullptr, &capitalise, HostText, 0), StatusBadParameter);
  b->initSignature = 0;
  EXPECT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0), StatusBadParameter);
  g_host = nullptr;
}

TEST(AutoCap, LowerCaseHintFollowsTheUnitBeforeTheCursor) {
  struct Case {
    std::u16string text;
    u8 hint;
  } cases[] = {{u"word", 1}, {u"word ", 0}, {u"end,", 1}};
  for (const Case& c : cases) {
    Host host{c.text};
    g_host = &host;
    auto b = NewBuffer();
    b->lowerCaseHint = 7;
    u8 capitalise = 9;
    ASSERT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0), StatusOk);
    EXPECT_EQ(capitalise, 0);
    EXPECT_EQ(b->lowerCaseHint, c.hint) << std::string(c.text.begin(), c.text.end());

    // Not with a pending case change, and not once a symbol is typed.
    b->lowerCaseHint = 7;
    b->pendingCaseMode = CaseModeAllUpper;
    SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0);
    EXPECT_EQ(b->lowerCaseHint, 7);
    // Must be reset before typing, otherwise the waiting case change would still be there to
    // explain an unchanged hint.
    b->pendingCaseMode = CaseModeNone;
    Type(b.get(), u"x");
    b->lowerCaseHint = 7;
    SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0);
    EXPECT_EQ(b->lowerCaseHint, 7);
  }
  g_host = nullptr;
}

TEST(AutoCap, HostClaimingMoreThanTwentyUnitsIsCut) {
  // The text has 17 units but 900 are reported. The count has to be limited before the buffer is
  // read; just the status is compared, not the capital decision.
  Host host{u"this is the end. ", 0, 0, 900};
  g_host = &host;
  auto b = NewBuffer();
  u8 capitalise = 9;
  EXPECT_EQ(SymbBufCheckAutoCap(b.get(), &capitalise, HostText, 0), StatusOk);
  g_host = nullptr;
}

TEST(SentenceMarks, OpeningAndEndingMarks) {
  for (u16 c : {0x0022, 0x0028, 0x005B, 0x007B, 0x00BF, 0x00A1, 0x17D9}) EXPECT_TRUE(IsOpeningMark(c)) << c;
  EXPECT_FALSE(IsOpeningMark(0x0029));
  auto b = NewBuffer();
  for (u16 c : {0x002E, 0x003F, 0x0021, 0x037E, 0x061F, 0x06D4, 0x0964, 0x0965, 0x0DF4, 0x0E5A, 0x0E5B, 0x0F0D,
                0x0F0E, 0x104A, 0x104B, 0x10FB, 0x1362, 0x1366, 0x1367, 0x1368, 0x17D4, 0x17D5, 0x17DA}) {
    EXPECT_TRUE(IsSentenceEnd(b.get(), c)) << c;
  }
  EXPECT_FALSE(IsSentenceEnd(b.get(), 0x003B));
  EXPECT_FALSE(IsSentenceEnd(b.get(), 0x002C));
  // The same semicolon was refused two lines above; the low byte 8 of the language now admits it.
  b->language = 0x0208;
  EXPECT_TRUE(IsSentenceEnd(b.get(), 0x003B));
}

}  // namespace
}  // namespace qwo
