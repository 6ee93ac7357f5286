// The context ring: registration, writing words round the end of the ring,
// separators, learning with the context word, and next-word candidates.
#include <gtest/gtest.h>

#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "store_support.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::N;
using lxt::P;

class LexcoreCdb : public testing::Test {
 protected:
  void SetUp() override {
    e.w()->maxCandidateLength = 32;
    ASSERT_EQ(CdbRegister(e.s(), image.data(), 1600, nullptr), StatusOk);
  }
  u32 Length() const { return (1600 - 12) / 2; }
  u16 Position() const { return lxt::HeaderWord(image, CdbPositionAt); }
  u16 Count() const { return lxt::HeaderWord(image, CdbCountAt); }
  char16_t At(u32 i) const { return static_cast<char16_t>(lxt::HeaderWord(image, 12 + 2 * i)); }
  // The ring's text from position `from` for n characters.
  std::u16string Text(u32 from, u32 n) const {
    std::u16string out;
    for (u32 i = 0; i < n; ++i) out += At((from + i) % Length());
    return out;
  }
  void Write(const std::u16string& text) { CdbWriteChars(e.s(), P(text), N(text)); }
  void Learn(const std::u16string& word) {
    SelectionEntry r = lxt::Record(word);
    CdbLearnWord(e.s(), &r);
    CdbSetContextWord(e.s(), r);
  }
  std::u16string Context() {
    return std::u16string(reinterpret_cast<const char16_t*>(e.s()->contextWord), e.s()->contextLength);
  }
  void SetContext(const std::u16string& text) { ASSERT_EQ(CdbSetContextWords(e.s(), P(text), N(text)), StatusOk); }
  // Next-word candidates for nothing typed (prediction), or for the typed keys.
  std::vector<std::u16string> Offered(const std::vector<std::u16string>& keys = {}) {
    e.Clear();
    e.w()->buildCount = 0;
    for (const auto& k : keys) e.Key(k);
    EXPECT_EQ(CdbAddCandidates(e.s(), 0, static_cast<u16>(keys.size()), PassMain, 0), StatusOk);
    return e.Slots();
  }

  Engine e;
  std::vector<u8> image = std::vector<u8>(1600, 0);
};

TEST_F(LexcoreCdb, Registration) {
  EXPECT_EQ(lxt::HeaderWord(image, 0), 1600);
  EXPECT_EQ(Position(), 0);
  for (u32 i = 0; i < Length(); ++i) ASSERT_EQ(At(i), u' ') << i;  // 794 characters, all blank
  Engine other;
  std::vector<u8> odd(1601), small(1598);
  EXPECT_EQ(CdbRegister(other.s(), odd.data(), 1601, nullptr), StatusStoreTooSmall);
  EXPECT_EQ(CdbRegister(other.s(), small.data(), 1598, nullptr), StatusStoreTooSmall);
  EXPECT_EQ(CdbRegister(other.s(), small.data(), 0, nullptr), StatusBadParameter);
  EXPECT_EQ(CdbRegister(other.s(), nullptr, 1600, nullptr), StatusBadParameter);
  EXPECT_EQ(CdbReset(other.s()), StatusNoCdb);

  // A ring whose size word and position hold is kept; a bad position resets it.
  Write(u"kept words ");
  std::vector<u8> saved = image;
  ASSERT_EQ(CdbRegister(other.s(), saved.data(), 1600, nullptr), StatusOk);
  EXPECT_EQ(saved, image);
  std::vector<u8> bad = image;
  lxt::SetHeaderWord(bad, CdbPositionAt, 794);
  Engine third;
  ASSERT_EQ(CdbRegister(third.s(), bad.data(), 1600, nullptr), StatusOk);
  EXPECT_EQ(lxt::HeaderWord(bad, CdbPositionAt), 0);
  EXPECT_EQ(bad[12], u' ');
  std::vector<u8> resized = image;
  ASSERT_EQ(CdbRegister(third.s(), resized.data(), 1600, nullptr), StatusStoreInUse);
  lxt::SetHeaderWord(resized, 0, 3200);
  ASSERT_EQ(CdbRegister(third.s(), resized.data(), 1600, nullptr), StatusStoreInUse);  // size word differs
  EXPECT_EQ(lxt::HeaderWord(resized, 0), 1600);
  EXPECT_EQ(lxt::HeaderWord(resized, CdbPositionAt), 0);
}

TEST_F(LexcoreCdb, WritingRoundTheEndBlanksTheCutWord) {
  // The ring holds "oldword" at its start; a write at its end runs into it.
  const std::u16string old = u"oldword";
  for (u32 i = 0; i < old.size(); ++i) lxt::SetHeaderWord(image, 12 + 2 * i, old[i]);
  lxt::SetHeaderWord(image, CdbPositionAt, static_cast<u16>(Length() - 4));
  const u16 before = Count();
  Write(u"hello");
  EXPECT_EQ(Text(Length() - 4, 4), u"hell");
  EXPECT_EQ(At(0), u'o');
  EXPECT_EQ(Text(1, 7), u"       ");  // what was left of "oldword"
  EXPECT_EQ(Position(), 1);
  EXPECT_EQ(Count(), before + 2);
  EXPECT_EQ(CdbCountTrailingBlanks(e.s()), 0u);
  CdbEnsureSeparator(e.s());
  EXPECT_EQ(Position(), 3);
  EXPECT_EQ(CdbCountTrailingBlanks(e.s()), 2u);
  CdbEnsureSeparator(e.s());
  EXPECT_EQ(Position(), 3);
}

TEST_F(LexcoreCdb, LearningWritesTheContextWordOnce) {
  Learn(u"Hello");
  Learn(u"world");
  EXPECT_EQ(Text(0, 12), u"Hello world ");
  EXPECT_EQ(Context(), u"world");
  // A context word the ring does not end with is written before the next word.
  SetContext(u"Good Morning");
  EXPECT_EQ(Context(), u"morning");
  Learn(u"Sunshine");
  EXPECT_EQ(Text(12, 17), u"morning Sunshine ");
  // Closing the word ends the context; the next word starts without one.
  ASSERT_EQ(CdbCloseWord(e.s()), StatusOk);
  EXPECT_EQ(Context(), u"");
  EXPECT_EQ(Text(28, 2), u"  ");
  Learn(u"again");
  EXPECT_EQ(Text(29, 7), u" again ");
}

TEST_F(LexcoreCdb, LearningKeepsShortcutsAsStored) {
  std::vector<u8> asdb(10240);
  ldbwrite::LdbWriterOptions o;
  o.pairs = {{u"omw", u"on my way"}};
  ASSERT_EQ(e.Load(lxt::WriteLdb({"on", "my", "way"}, o)), StatusOk);
  ASSERT_EQ(AsdbRegister(e.s(), asdb.data(), 10240, nullptr), StatusOk);
  ASSERT_EQ(AsdbAddPair(e.s(), P(u"Brb"), P(u"be right back"), 3, 13), StatusOk);
  Learn(u"BRB");
  Learn(u"OMW");
  EXPECT_EQ(Text(0, 8), u"Brb omw ");
}

TEST_F(LexcoreCdb, AContextWordBringsItsFollower) {
  Write(u"good morning good night  ");
  SetContext(u"Good");
  // Newer occurrences come first and get the higher frequency.
  EXPECT_EQ(Offered(), (std::vector<std::u16string>{u"night", u"morning"}));
  const SelectionEntry* night = e.Slot(u"night");
  ASSERT_NE(night, nullptr);
  EXPECT_EQ(night->sourceCode, 3);
  EXPECT_EQ(night->frequency, 32);
  EXPECT_EQ(e.Slot(u"morning")->frequency, 31);
  // With typed keys the follower must fit them.
  EXPECT_EQ(Offered({u"mno", u"mno"}), std::vector<std::u16string>{u"morning"});
  // Only a range that starts at the first symbol, and only with prediction on or keys typed.
  EXPECT_EQ(CdbAddCandidates(e.s(), 1, 1, PassMain, 0), StatusOk);
  e.s()->flags &= ~FlagPrediction;
  EXPECT_TRUE(Offered().empty());
  e.s()->flags |= FlagPrediction;
  SetContext(u"");
  EXPECT_TRUE(Offered().empty());
}

TEST_F(LexcoreCdb, OnlyAWordFollowedByOneBlank) {
  struct Case {
    std::u16string ring, context;
    std::vector<std::u16string> offered;
  };
  const Case cases[] = {
      {u"alpha beta  ", u"alpha", {u"beta"}},
      {u"alpha  beta  ", u"alpha", {}},         // two blanks: another context
      {u"alpha beta", u"alpha", {}},            // beta is still being written
      {u"Alpha Beta  ", u"alpha", {u"Beta"}},   // the ring's case is compared lower-cased
      {u"alphas beta  ", u"alpha", {}},         // whole words only
      {u"end. next  ", u"end.", {}},            // a word ending in a full stop ends a sentence
      {u"... next  ", u"...", {u"next"}},       // not when it is mostly punctuation
      {u"x ok?!?  ", u"x", {u"ok"}},            // trailing punctuation goes when it weighs much
      {u"x wow!  ", u"x", {u"wow!"}},
      {u"x --  ", u"x", {}},                    // leading punctuation drops the word
      {u"x !  ", u"x", {}},
      {u"x 2024  ", u"x", {u"2024"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(lxt::Utf8(c.ring));
    ASSERT_EQ(CdbReset(e.s()), StatusOk);
    Write(c.ring);
    SetContext(c.context);
    EXPECT_EQ(Offered(), c.offered);
  }
}

TEST_F(LexcoreCdb, CompletionsOnlyWhenSwitchedOn) {
  Write(u"good morning  ");
  SetContext(u"good");
  const std::vector<std::u16string> keys = {u"mno", u"mno", u"pqrs"};
  EXPECT_EQ(Offered(keys), std::vector<std::u16string>{u"morning"});
  e.s()->flags &= ~FlagCompletion;
  EXPECT_TRUE(Offered(keys).empty());
  ASSERT_EQ(CdbReset(e.s()), StatusOk);
  Write(u"good mor  ");
  EXPECT_EQ(Offered(keys), std::vector<std::u16string>{u"mor"});
}

TEST(LexcoreCdbDamage, ARingOfAnySizeWordAndPosition) {
  // Whatever another process wrote into the header, the ring stays inside the image.
  for (const u16 size : {u16{0}, u16{1600}, u16{1602}, u16{3200}, u16{0xFFFF}}) {
    for (const u16 position : {u16{0}, u16{793}, u16{794}, u16{0xFFFF}}) {
      Engine e;
      std::vector<u8> image(1600, 0x41);
      ASSERT_EQ(CdbRegister(e.s(), image.data(), 1600, nullptr), StatusOk);
      lxt::SetHeaderWord(image, 0, size);
      lxt::SetHeaderWord(image, CdbPositionAt, position);
      SelectionEntry r = lxt::Record(u"word");
      CdbLearnWord(e.s(), &r);
      CdbSetContextWord(e.s(), r);
      CdbEnsureSeparator(e.s());
      e.w()->maxCandidateLength = 32;
      CdbAddCandidates(e.s(), 0, 0, PassMain, 0);
      EXPECT_LT(lxt::HeaderWord(image, CdbPositionAt), 794);
    }
  }
}

}  // namespace
