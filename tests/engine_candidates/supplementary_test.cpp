// Candidates besides the word search (the context ring's next words, digits and
// the key's letter) and a chosen entry written into the symbol buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "candidates/keymatch.h"
#include "list_engine.h"
#include "stores/cdb.h"
#include "stores/supplementary.h"

namespace qwo::test {
namespace {

// A context ring image laid out by hand: its 12-byte header (size, change count,
// write position) and little-endian units, blanks after the text, the write
// position after the text.
std::vector<u8> Ring(const std::u16string& text, u16 size = 1600) {
  std::vector<u8> image(size, 0);
  // The default size of 1600 leaves 1588 bytes after the header, which is 794 units. The text has
  // to fit in them, because the write position below is taken from its full length.
  const u16 units = static_cast<u16>((size - 12) / 2);
  for (u16 i = 0; i < units; ++i) {
    const char16_t c = i < text.size() ? text[i] : u' ';
    // The low byte comes first, so unit 0 fills bytes 12 and 13.
    image[12 + 2 * i] = static_cast<u8>(c & 0xFF);
    image[13 + 2 * i] = static_cast<u8>(c >> 8);
  }
  // Counts units, not bytes: "on the cat sat on the mat on the " gives 33.
  const u16 writePos = static_cast<u16>(text.size());
  std::memcpy(image.data(), &size, 2);
  std::memcpy(image.data() + 4, &writePos, 2);
  return image;
}

// Both words share one array, the previous one starting at ContextWordMax. A current word longer
// than that would be partly overwritten by the second copy, and neither length is checked here.
void SetContext(LinguisticInfo* info, std::u16string_view current, std::u16string_view previous) {
  ContextWords& c = info->context;
  c.contextWordCount = static_cast<u8>(current.size());
  c.contextPrevCount = static_cast<u8>(previous.size());
  std::copy(current.begin(), current.end(), c.contextText);
  std::copy(previous.begin(), previous.end(), c.contextText + ContextWordMax);
}

// The ring image is a member so that the registered bytes outlive the call to Use.
class ContextRingCandidates : public ::testing::Test {
 protected:
  void Use(const std::u16string& text) {
    ring = Ring(text);
    ASSERT_EQ(CdbRegister(engine.ctx(), ring.data(), static_cast<u16>(ring.size()), nullptr), StatusOk);
  }
  ListEngine engine{SampleWords()};
  std::vector<u8> ring;
};

TEST_F(ContextRingCandidates, NextWordsAfterTheContextWordNewestFirst) {
  // "on the" occurs three times: followed by "cat", then by "mat", and last by nothing. The open
  // end gives no candidate, so two entries remain, with the later "mat" first.
  Use(u"on the cat sat on the mat on the ");
  SetContext(engine.info(), u"the", u"on");
  ASSERT_EQ(engine.Build(), StatusOk);
  const std::vector<std::u16string> words = engine.Words();
  ASSERT_EQ(words.size(), 2u) << ToUtf8(words.empty() ? u"" : words[0]);
  EXPECT_EQ(words[0], u"mat");
  EXPECT_EQ(words[1], u"cat");
  for (u8 p = 0; p < 2; ++p) {
    EXPECT_EQ(engine.At(p)->contextFlag, 1);
    EXPECT_EQ(engine.At(p)->sourceCode & SourceCodeMask, SourceContextRing);
    EXPECT_EQ(engine.At(p)->entryKind, 4);
  }
}

// Committed text goes into the ring; with nothing typed the list offers what
// followed the last word before, a sentence's full stop cut off.
TEST_F(ContextRingCandidates, NextWordsFromCommittedSentences) {
  std::vector<u8> image(1600, 0);
  ASSERT_EQ(CdbRegister(engine.ctx(), image.data(), 1600, nullptr), StatusOk);
  // The final "the" is the context, with nothing after it yet. Its two earlier uses lead to "dog."
  // and "cat.", which are offered newest first without their stops.
  const std::u16string text = u"see the dog. see the cat. see the";
  ASSERT_EQ(ListNoteText(engine.ctx(), reinterpret_cast<const u16*>(text.data()), static_cast<u16>(text.size())),
            StatusOk);
  ASSERT_EQ(engine.Build(), StatusOk);
  EXPECT_EQ(engine.Words(), (std::vector<std::u16string>{u"cat", u"dog"}));
}

TEST_F(ContextRingCandidates, WithInputOnlyWordsThatFitTheKeys) {
  Use(u"on the cat sat on the mat on the ");
  SetContext(engine.info(), u"the", u"on");
  engine.Letters("c");
  ASSERT_EQ(LingDisableWordCompletion(engine.ctx()), StatusOk);
  ASSERT_EQ(engine.Build(), StatusOk);
  EXPECT_EQ(engine.Position(u"cat"), -1) << "without completions only one-letter context words";
  ASSERT_EQ(LingEnableWordCompletion(engine.ctx()), StatusOk);
  // Only one letter is typed, so the minimum input for completions has to come down to 1 for "cat"
  // to qualify.
  engine.info()->completionMinInput = 1;
  // Clears the first "c", or the input would become "cc" and "cat" would no longer fit.
  SymbBufClear(engine.symbols());
  engine.Letters("c");
  ASSERT_EQ(engine.Build(), StatusOk);
  EXPECT_GE(engine.Position(u"cat"), 0);
}

TEST_F(ContextRingCandidates, ShapesOfTheFollowingWord) {
  // Each row pairs a ring text with its context word. A mark is cut from the following word, and a
  // mark alone leaves no word to offer. A context word ending a sentence ("end.") offers nothing,
  // while a number with a stop ("3.") still does.
  struct Case {
    const char16_t* ring;
    const char16_t* context;
    const char16_t* expected;  // null: no candidate
  } cases[] = {
      {u"say hello! say ", u"say", u"hello"},
      {u"say ! say ", u"say", nullptr},
      {u"end. then ", u"end.", nullptr},
      {u"3. then ", u"3.", u"then"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.ring));
    // A new engine for each row keeps one row's ring and context out of the next.
    ListEngine e(SampleWords());
    std::vector<u8> image = Ring(c.ring);
    ASSERT_EQ(CdbRegister(e.ctx(), image.data(), static_cast<u16>(image.size()), nullptr), StatusOk);
    SetContext(e.info(), c.context, u"");
    ASSERT_EQ(e.Build(), c.expected ? StatusOk : StatusNoMoreEntries);
    if (c.expected) {
      ASSERT_GE(e.count, 1);
      EXPECT_EQ(Text(*e.At(0)), c.expected);
    } else {
      EXPECT_EQ(e.count, 0);
    }
  }
}

TEST_F(ContextRingCandidates, LanguageSeventeenHasNoContextOrCharacterCandidates) {
  Use(u"on the cat sat on the mat on the ");
  SetContext(engine.info(), u"the", u"on");
  // The low byte 0x11 is 17. Ring and context are the same as in the first test, where they gave
  // two words, so the empty list comes from the language alone.
  engine.info()->ldbLanguage = 0x0111;
  ListReset(engine.ctx());
  u8 offered = 0;
  ListAddSupplementaryCandidates(engine.ctx(), 0, 0, &offered, 0, SupplementaryWords, 0);
  EXPECT_EQ(engine.build().listCount, 0);
}

TEST(CharCandidates, TheKeysDigitAndLetter) {
  ListEngine e(SampleWords());
  const u16 chars[] = {'a', 'b', 'c', '2'};
  const u8 weights[] = {255, 200, 200, 100};
  // One symbol with four alternatives, as from a key that carries three letters and a digit.
  ASSERT_EQ(SymbBufAddAlternatives(e.symbols(), chars, weights, 4, 0, NoListIndex), StatusOk);
  e.symbols()->symbols[0].kind = 1;
  // The candidate function is called directly and not through Build, so the list and the word
  // length limit have to be prepared by hand.
  ListReset(e.ctx());
  e.build().maxWordLength = 64;
  ListAddCharCandidates(e.ctx(), 0, 1, 0, 0);
  const SelectionEntry* digit = nullptr;
  const SelectionEntry* letter = nullptr;
  // Walks the storage slots, since the test asks only whether the entries exist and not where they
  // stand.
  for (int i = 0; i < e.build().listCount; ++i) {
    const SelectionEntry& x = e.list()[i];
    if (Text(x) == u"2") digit = &x;
    if (Text(x) == u"a") letter = &x;
  }
  ASSERT_NE(digit, nullptr);
  EXPECT_EQ(digit->sourceCode & SourceCodeMask, SourceSingleChar);
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ(letter->sourceCode & SourceCodeMask, SourceLdbWord);
  EXPECT_EQ(letter->wordIndex, 0xEEEE);
}

class EntryIntoSymbols : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.Letters("th");
    ASSERT_EQ(engine.Build(), StatusOk);
    other = engine.Position(u"this");
    ASSERT_GE(other, 0);
    // The commit tests need an entry that differs from the default, because highlighting the
    // default commits nothing.
    ASSERT_NE(other, engine.defaultIndex);
  }
  // Spells out what the buffer now holds, which shows whether an entry replaced the typed symbols.
  std::u16string Exact() {
    WordRecord w{};
    SymbBufGetExactWord(engine.symbols(), &w, nullptr, 0);
    return std::u16string(reinterpret_cast<const char16_t*>(w.chars), w.length);
  }
  ListEngine engine{SampleWords()};
  int other = -1;
};

// After a punctuation key's symbol the next edit commits a highlighted entry
// other than the default.
TEST_F(EntryIntoSymbols, AfterPunctuationTheNextEditCommitsAHighlightedEntry) {
  for (bool highlightDefault : {false, true}) {
    SCOPED_TRACE(highlightDefault);
    SymbBufClear(engine.symbols());
    engine.Keys("t|h|.?!");
    // The third symbol is the punctuation key with its three alternatives; its class is set by
    // hand before the list is built.
    engine.symbols()->symbols[2].symbolClass = SymbClassAllExact;
    ASSERT_EQ(engine.Build(), StatusOk);
    ASSERT_GE(engine.count, 2);
    // Position 1 if the default is 0, otherwise 0, which is why at least two entries are required
    // above.
    const u8 pick = highlightDefault ? engine.defaultIndex : static_cast<u8>(engine.defaultIndex == 0 ? 1 : 0);
    const std::u16string picked = Text(*engine.At(pick));
    const u16 x = 'x';
    const u8 w = 255;
    ASSERT_EQ(SymbBufAddAlternatives(engine.symbols(), &x, &w, 1, 0, pick), StatusOk);
    // A committed entry replaces all three symbols, the full stop included, before "x" is added.
    // With the default highlighted the symbols stay and the result is "th.x".
    EXPECT_EQ(Exact(), (highlightDefault ? std::u16string(u"th.") : picked) + u"x");
  }
}

TEST_F(EntryIntoSymbols, ALetterDoesNotCommitUnlessTheBufferAlwaysCommits) {
  engine.Key("e");
  EXPECT_EQ(Exact(), u"the");
  SymbBufClear(engine.symbols());
  engine.Letters("th");
  ASSERT_EQ(engine.Build(), StatusOk);
  // With the flag set, even a letter commits the highlighted "this" first, so "e" gives "thise"
  // where it gave "the" above.
  ASSERT_EQ(SymbBufSetFlag(engine.symbols()), StatusOk);
  const u16 e = 'e';
  const u8 w = 255;
  ASSERT_EQ(SymbBufAddAlternatives(engine.symbols(), &e, &w, 1, 0, static_cast<u8>(engine.Position(u"this"))),
            StatusOk);
  EXPECT_EQ(Exact(), u"thise");
}

TEST_F(EntryIntoSymbols, CopyRefusalsAndTheTypedMark) {
  // The count is the first position past the end, so it is the smallest one refused.
  EXPECT_EQ(ListCopyEntryToSymbols(engine.info(), engine.count), StatusBadLength);
  ASSERT_EQ(LingSelectListEntry(engine.ctx(), static_cast<u8>(engine.info()->listTypedIndex)), StatusOk);
  const WordSymbInfo* b = engine.symbols();
  EXPECT_EQ(b->symbols[b->symbolCount - 1].exactLocked, 2);
  engine.Key("e");
  // Position 0 is valid in itself; the key typed after the build has outdated the list, and that
  // is what refuses the copy.
  EXPECT_EQ(ListCopyEntryToSymbols(engine.info(), 0), StatusSymbolBufferLocked);
}

}  // namespace
}  // namespace qwo::test
