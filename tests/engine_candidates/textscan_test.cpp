// Scans of a host text: learning its new words, handing out the next new word, and
// the spell check that stops at the first word no language source knows.
#include <gtest/gtest.h>

#include "list_engine.h"
#include "stores/asdb.h"
#include "stores/textscan.h"

namespace qwo::test {
namespace {

using Words = std::vector<std::u16string>;

// The length goes over as a u16, so a sample text must stay below 65536 units. The view needs no
// terminator, since pointer and length travel together.
EngineStatus Learn(ListEngine& e, std::u16string_view text) {
  return RudbLearnFromText(e.ctx(), reinterpret_cast<const u16*>(text.data()), static_cast<u16>(text.size()));
}

// Walks the user store with one buffer and one length, neither reset between calls; length is 0
// only on the first. Any status but StatusOk ends the walk, so a refusal looks like an empty
// store. The result is sorted by code unit, and expected lists must be written in that order:
// "4.5" before "r2d2", "BrB" before "omw".
Words UserWords(ListEngine& e) {
  Words out;
  u16 buffer[64];
  u16 length = 0;
  while (RudbNextWord(e.ctx(), buffer, 64, &length, 1) == StatusOk) {
    out.emplace_back(reinterpret_cast<const char16_t*>(buffer), length);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RudbLearnFromText, AddsTheNewWordsOnceAndALookupCountsNoUse) {
  ListEngine e(SampleWords());
  ASSERT_EQ(Learn(e, u"the qwzx, vbnk"), StatusOk);
  EXPECT_EQ(UserWords(e), (Words{u"qwzx", u"vbnk"})) << "the comma is stripped, the known word left out";
  EXPECT_EQ(e.UserWordFrequency(u"qwzx"), RudbFreqUserWord);
  EXPECT_EQ(e.UserWordFrequency(u"vbnk"), RudbFreqUserWord);
  // The same text again: both words are now found in the store, and neither a second copy nor a
  // higher frequency may come of it.
  ASSERT_EQ(Learn(e, u"the qwzx, vbnk"), StatusOk);
  EXPECT_EQ(UserWords(e), (Words{u"qwzx", u"vbnk"}));
  EXPECT_EQ(e.UserWordFrequency(u"qwzx"), RudbFreqUserWord);
  EXPECT_EQ(e.UserWordFrequency(u"vbnk"), RudbFreqUserWord);
}

TEST(RudbLearnFromText, WhatAWordBecomes) {
  struct Case {
    const char* name;
    std::u16string text;
    Words learned;
  };
  // Learned words are listed in sorted order, not in text order. In the last row 65 units are one
  // above the limit, and "plop" behind them shows that the scan goes on after the word it skips.
  const Case cases[] = {
      {"outer punctuation is stripped", u"(zork).", {u"zork"}},
      // One letter and a full stop is not stripped (punctuation must be outweighed by
      // letters), so it is learned as written.
      {"one letter and a full stop stays whole", u"x.", {u"x."}},
      {"a known word with punctuation is known", u"cart! \"hello\"", {}},
      {"a single character is not judged", u"q z", {}},
      {"digits and punctuation belong to the word", u"r2d2 4.5", {u"4.5", u"r2d2"}},
      {"tabs and line breaks separate words", u"abcd\tefgh\nijkl", {u"abcd", u"efgh", u"ijkl"}},
      {"a word above 64 units is skipped", std::u16string(65, u'k') + u" plop", {u"plop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each row, or a word learned in one row would be known in the next.
    ListEngine e(SampleWords());
    ASSERT_EQ(Learn(e, c.text), StatusOk);
    EXPECT_EQ(UserWords(e), c.learned);
  }
}

TEST(RudbLearnFromText, ATrialWordFoundBecomesAnOrdinaryWord) {
  ListEngine e(SampleWords());
  const std::u16string zork = u"zork";
  // The 4 is the length of "zork" and has to follow it if the word changes.
  ASSERT_EQ(RudbInsertWord(e.ctx(), reinterpret_cast<const u16*>(zork.data()), 4, RudbFreqTrialWord), StatusOk);
  ASSERT_EQ(Learn(e, u"zork"), StatusOk);
  // The entry already stored is promoted: its frequency becomes RudbFreqTrialFound, not the
  // RudbFreqUserWord of a word learned for the first time, and the store still holds a single
  // "zork".
  EXPECT_EQ(e.UserWordFrequency(u"zork"), RudbFreqTrialFound);
  EXPECT_EQ(UserWords(e), (Words{u"zork"}));
}

TEST(RudbLearnFromText, AReorderWordOfTheCurrentLanguagesIsKnown) {
  ListEngine e(SampleWords());
  SelectionEntry reorder = Candidate(u"Wibble");
  ASSERT_EQ(RudbAddReorderWord(e.ctx(), &reorder, RudbFreqReorderWord, 0x09, 1, 0), StatusOk);
  // "wobble" is the control: it is learned from the same text, so the missing "Wibble" is due to
  // the reorder word and not to a scan that did nothing.
  ASSERT_EQ(Learn(e, u"Wibble wobble"), StatusOk);
  EXPECT_EQ(e.UserWordFrequency(u"wobble"), RudbFreqUserWord);
  EXPECT_EQ(e.UserWordFrequency(u"Wibble"), 0) << "no user word beside the reorder word";
  EXPECT_EQ(e.ReorderRecords(), 1);
}

// One word for each source of pairs: "omw" comes from the language database, "BrB" is added as a
// user pair. The text writes both in another case, and the store must end up with the spelling of
// the pair: "brb" gives "BrB", "OMW" gives "omw".
TEST(RudbLearnFromText, ANewWordTakesTheStoredSpellingOfAShortcutOrPairWord) {
  ldbwrite::LdbWriterOptions options;
  options.pairs = {{u"omw", u"on my way"}};
  ListEngine e(SampleWords(), 16, 10240, options);
  std::vector<u8> asdb(AsdbMinImageSize, 0);
  ASSERT_EQ(AsdbRegister(e.ctx(), asdb.data(), AsdbMinImageSize, nullptr), StatusOk);
  // Both kinds of pairs are switched on before the scan, as the text has a word from each.
  ASSERT_EQ(AsdbEnableLdbPairs(e.ctx()), StatusOk);
  ASSERT_EQ(AsdbEnableUserPairs(e.ctx()), StatusOk);
  const std::u16string shortcut = u"BrB";
  const std::u16string expansion = u"be right back";
  // The lengths are counted by hand: 3 units for "BrB", 13 for "be right back".
  ASSERT_EQ(AsdbAddPair(e.ctx(), reinterpret_cast<const u16*>(shortcut.data()),
                        reinterpret_cast<const u16*>(expansion.data()), 3, 13),
            StatusOk);
  ASSERT_EQ(Learn(e, u"brb OMW"), StatusOk);
  EXPECT_EQ(UserWords(e), (Words{u"BrB", u"omw"}));
}

TEST(RudbLearnFromText, Refusals) {
  ListEngine e(SampleWords());
  const u16 text[] = {'a', 'b'};
  EXPECT_EQ(RudbLearnFromText(e.ctx(), nullptr, 2), StatusBadParameter);
  EXPECT_EQ(RudbLearnFromText(e.ctx(), text, 0), StatusOutOfRange);
  EXPECT_EQ(RudbLearnFromText(nullptr, text, 2), StatusBadParameter);
  // Built with 0 in place of the store size, this engine has no user store. The arguments are
  // otherwise good, so the status can come from that alone.
  ListEngine noStore(SampleWords(), 16, 0);
  EXPECT_EQ(RudbLearnFromText(noStore.ctx(), text, 2), StatusNoUserStore);
}

// A text together with the scan position in it. The cursor points into the struct's own string, so
// a copy would still point into the string of the original. text has to stay declared before
// cursor and remaining: members are initialised in that order, and both are computed from the
// string already moved in.
struct NewWords {
  std::u16string text;
  const u16* cursor;
  u16 remaining;
  u16 out[64];
  u16 length = 0;
  explicit NewWords(std::u16string t)
      : text(std::move(t)), cursor(reinterpret_cast<const u16*>(text.data())), remaining(static_cast<u16>(text.size())) {}
  // Cursor and remaining are passed by address and kept, so each call goes on where the last one
  // stopped. The default capacity is the full size of out.
  EngineStatus Next(ListEngine& e, u16 capacity = 64) {
    return RudbNextNewWord(e.ctx(), &cursor, &remaining, out, capacity, &length);
  }
  std::u16string Word() const { return std::u16string(reinterpret_cast<const char16_t*>(out), length); }
  std::size_t At() const { return static_cast<std::size_t>(cursor - reinterpret_cast<const u16*>(text.data())); }
};

TEST(RudbNextNewWord, HandsOutTheNewWordsInTurnAndEndsWithNoMoreEntries) {
  ListEngine e(SampleWords());
  NewWords s(u"the qwzx, cart vbnk");
  ASSERT_EQ(s.Next(e), StatusOk);
  EXPECT_EQ(s.Word(), u"qwzx");
  // "qwzx" takes units 4 to 7 and the comma unit 8. The comma is missing from the word handed out,
  // but the cursor has passed it and stands on the space at 9, with 19 - 9 = 10 units remaining.
  EXPECT_EQ(s.At(), 9u) << "the cursor stands on the separator after the word";
  EXPECT_EQ(s.remaining, s.text.size() - 9);
  ASSERT_EQ(s.Next(e), StatusOk);
  EXPECT_EQ(s.Word(), u"vbnk");
  EXPECT_EQ(s.At(), s.text.size()) << "the word ended the text";
  EXPECT_EQ(s.remaining, 0);
  EXPECT_EQ(s.Next(e), StatusNoMoreEntries);
  EXPECT_TRUE(UserWords(e).empty()) << "handing a word out learns nothing";

  // With known words only, the first call already reports the end, and it still uses up the text.
  NewWords known(u"the cart");
  EXPECT_EQ(known.Next(e), StatusNoMoreEntries);
  EXPECT_EQ(known.remaining, 0);
}

TEST(RudbNextNewWord, Refusals) {
  ListEngine e(SampleWords());
  NewWords s(u"qwzx");
  // 63 is one below the least capacity. "qwzx" would fit easily, so it is the capacity itself that
  // is checked and not the length of the word found.
  EXPECT_EQ(s.Next(e, 63), StatusOutputTooSmall);
  EXPECT_EQ(RudbNextNewWord(e.ctx(), nullptr, &s.remaining, s.out, 64, &s.length), StatusBadParameter);
  EXPECT_EQ(RudbNextNewWord(e.ctx(), &s.cursor, &s.remaining, s.out, 64, nullptr), StatusBadParameter);
  const u16* none = nullptr;
  EXPECT_EQ(RudbNextNewWord(e.ctx(), &none, &s.remaining, s.out, 64, &s.length), StatusBadParameter);
  ListEngine noStore(SampleWords(), 16, 0);
  EXPECT_EQ(s.Next(noStore), StatusNoUserStore);
  // Checked after all the refused calls together: the count is still the 4 units of "qwzx".
  EXPECT_EQ(s.remaining, 4) << "a refusal moves nothing";
}

// One spell check call with its outputs. word and token point into text, so the struct must
// neither be moved nor have its text changed between Run and the reading of the positions.
struct Check {
  std::u16string text;
  u8 count = 0;
  const u16* word = nullptr;
  const u16* token = nullptr;
  u16 tokenLength = 0;
  explicit Check(std::u16string t) : text(std::move(t)) {}
  const u16* Start() const { return reinterpret_cast<const u16*>(text.data()); }
  // `from` moves only the start of the scan and shortens the length to match; the text start is
  // passed unchanged, so that a token may begin before the scanned part. The count is copied to
  // the engine fixture, from which the tests read the list.
  EngineStatus Run(ListEngine& e, std::size_t from = 0) {
    const EngineStatus status = SpellCheckText(e.ctx(), Start(), Start() + from, static_cast<u16>(text.size() - from),
                                               &count, &word, &token, &tokenLength);
    e.count = count;
    return status;
  }
  // Meaningful only after a run that set the pointer; it starts out null.
  std::size_t WordAt() const { return static_cast<std::size_t>(word - Start()); }
  std::size_t TokenAt() const { return static_cast<std::size_t>(token - Start()); }
};

TEST(SpellCheckText, StopsAtTheFirstUnknownWordWithItsCorrections) {
  ListEngine e(SampleWords());
  Check c(u"the cart teh well");
  ASSERT_EQ(c.Run(e), StatusOk);
  // "the" and "cart" with their spaces fill units 0 to 8, so "teh" begins at 9. Its three letters
  // are what the symbol buffer holds afterwards.
  EXPECT_EQ(c.WordAt(), 9u);
  EXPECT_EQ(e.symbols()->symbolCount, 3);
  EXPECT_EQ(c.TokenAt(), 9u);
  EXPECT_EQ(c.tokenLength, 3);
  const Words words = e.Words();
  EXPECT_NE(std::find(words.begin(), words.end(), u"the"), words.end()) << "the correction is in the list";

  // Going on from after the word: the rest is known.
  Check rest(u"the cart teh well");
  // Unit 12 is the space after "teh", so a scan may start on a separator. Only "well" is left to
  // judge.
  EXPECT_EQ(rest.Run(e, 12), StatusNoMoreEntries);
  EXPECT_EQ(e.symbols()->symbolCount, 0);
  EXPECT_EQ(rest.token, nullptr);
}

TEST(SpellCheckText, APunctuatedRunWithoutCandidatesIsExaminedPieceByPiece) {
  ListEngine e(SampleWords());
  Check c(u"hello cart,qwzx");
  ASSERT_EQ(c.Run(e), StatusOk);
  // "hello " fills units 0 to 5, so the run starts at 6: "cart" up to 9, the comma at 10, "qwzx"
  // from 11. The whole run has 4 + 1 + 4 = 9 units.
  EXPECT_EQ(c.WordAt(), 11u) << "cart is known; the piece after the comma is the word";
  EXPECT_EQ(e.symbols()->symbolCount, 4);
  EXPECT_EQ(c.TokenAt(), 6u) << "the token is the whole run";
  EXPECT_EQ(c.tokenLength, 9);
  // The token walk goes back to the text start given, not only to the scanned part.
  Check later(u"cart,qwzx");
  ASSERT_EQ(later.Run(e, 5), StatusOk);
  EXPECT_EQ(later.WordAt(), 5u);
  EXPECT_EQ(later.TokenAt(), 0u);
  EXPECT_EQ(later.tokenLength, 9);
}

TEST(SpellCheckText, NumbersAndPunctuationOnlyFindNothing) {
  ListEngine e(SampleWords());
  // Two symbols typed beforehand, so that the empty buffer expected below proves that the scan
  // cleared it.
  e.Letters("qw");
  Check c(u"123 4,5 -- (7) 8.9.");
  EXPECT_EQ(c.Run(e), StatusNoMoreEntries);
  EXPECT_EQ(e.symbols()->symbolCount, 0) << "the buffer is left empty";
  EXPECT_EQ(c.count, 0);
}

TEST(SpellCheckText, RestoresFlagsAndOptionsOnEveryReturn) {
  // Each text leads to a different return: a word with corrections, a text of known words, and one
  // with no word to judge.
  for (const char16_t* text : {u"teh", u"the cart", u"123"}) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    ListEngine e(SampleWords());
    // Settings that a scan might change get recognisable values first: some flags set,
    // FeatureExactWord cleared, and a limit of 3 corrections. The values to compare with are read
    // after all of this, since the setup calls may touch them too.
    e.info()->featureFlags |= FeatureExactWordLast | FeatureExactWordMode3 | FeatureFlag80000;
    e.info()->featureFlags &= ~FeatureExactWord;
    ASSERT_EQ(LingSetCorrectionMode(e.ctx(), 2, 0), StatusOk);
    e.info()->maxCorrections = 3;
    e.info()->searchMode = 1;
    const u32 flags = e.info()->featureFlags;
    const u32 correction = e.info()->correctionMode;
    Check c(text);
    // The status is left unchecked, as it differs between the three texts; only the state
    // afterwards matters here.
    c.Run(e);
    EXPECT_EQ(e.info()->featureFlags, flags);
    EXPECT_EQ(e.info()->correctionMode, correction);
    EXPECT_EQ(e.info()->maxCorrections, 3);
    EXPECT_EQ(e.info()->searchMode, 1u);
  }
}

TEST(SpellCheckText, Refusals) {
  ListEngine e(SampleWords());
  Check c(u"teh");
  // 7 is a marker: it must survive every refused call below.
  u8 count = 7;
  const u16* word = nullptr;
  EXPECT_EQ(SpellCheckText(e.ctx(), c.Start(), nullptr, 3, &count, &word, nullptr, nullptr), StatusBadParameter);
  EXPECT_EQ(SpellCheckText(e.ctx(), nullptr, c.Start(), 3, &count, &word, nullptr, nullptr), StatusBadParameter);
  EXPECT_EQ(SpellCheckText(e.ctx(), c.Start(), c.Start(), 3, nullptr, &word, nullptr, nullptr), StatusBadParameter);
  EXPECT_EQ(SpellCheckText(e.ctx(), c.Start(), c.Start(), 3, &count, nullptr, nullptr, nullptr), StatusBadParameter);
  EXPECT_EQ(SpellCheckText(e.ctx(), c.Start(), c.Start(), 0, &count, &word, nullptr, nullptr), StatusBadParameter);
  // A text start after the text would send the token walk outside it.
  EXPECT_EQ(SpellCheckText(e.ctx(), c.Start() + 1, c.Start(), 3, &count, &word, nullptr, nullptr), StatusBadParameter);
  EXPECT_EQ(count, 7) << "refused before anything is written";
  // Without the token outputs the word is still found.
  ASSERT_EQ(SpellCheckText(e.ctx(), c.Start(), c.Start(), 3, &count, &word, nullptr, nullptr), StatusOk);
  EXPECT_EQ(word, c.Start());
}

}  // namespace
}  // namespace qwo::test
