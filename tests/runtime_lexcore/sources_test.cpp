// The candidate sources: which the builder's dispatchers ask and with what,
// and the frequencies, codes and probabilities each source gives.
#include <gtest/gtest.h>

#include <cstring>

#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/sources.h"
#include "lexcore/stores.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::U;

// The expected values for L = 1 fit 255 + 65280 / (word + 1) in whole numbers, so word 9 gives
// 6528 + 255 = 6783 and a huge index still gives 255. For longer L they fit 65535 / (word + 1).
TEST(LexcoreLdbSource, FrequencyFormula) {
  struct Case {
    // `word` is the zero-based place in the database, so a smaller index gives a higher frequency.
    // The bound is read and written back only for one-character words with L = 1: word 5 would
    // give 11135, but a bound of 10000 holds it to 9999, which becomes the next bound. A bound of
    // 0 does not limit the result.
    u32 word, L;
    bool oneCharacter;
    u16 boundBefore, frequency, boundAfter;
  };
  const Case cases[] = {
      {0, 1, false, 0xFFFF, 65535, 0xFFFF}, {1, 1, false, 0xFFFF, 32895, 0xFFFF},
      {2, 1, false, 0xFFFF, 22015, 0xFFFF}, {0, 1, true, 0xFFFF, 65534, 65534},
      {1, 1, true, 65534, 32895, 32895},    {5, 1, true, 10000, 9999, 9999},
      {9, 1, true, 0, 6783, 6783},          {0, 2, false, 0xFFFF, 65535, 0xFFFF},
      {1, 3, true, 0xFFFF, 32767, 0xFFFF},  {65534, 5, false, 0xFFFF, 1, 0xFFFF},
      {0xFFFFFFF0u, 1, false, 0xFFFF, 255, 0xFFFF},
  };
  for (const Case& c : cases) {
    u16 bound = c.boundBefore;
    EXPECT_EQ(LdbWordFrequency(c.word, c.L, c.oneCharacter, &bound), c.frequency) << c.word << " " << c.L;
    EXPECT_EQ(bound, c.boundAfter);
  }
}

class LexcoreSources : public testing::Test {
 protected:
  // The limit of 32 is what later tests measure against: it is the capacity a host word source
  // sees, and a 33-character substitution does not fit it.
  void SetUp() override { e.w()->maxCandidateLength = 32; }
  const SelectionEntry& At(const std::u16string& word) {
    const SelectionEntry* entry = e.Slot(word);
    EXPECT_NE(entry, nullptr) << lxt::Utf8(word);
    // A missing word fails the expectation above and then yields this zeroed entry, so the
    // caller's further checks fail as well instead of reading through a null pointer.
    static const SelectionEntry none{};
    return entry != nullptr ? *entry : none;
  }
  Engine e;
};

TEST_F(LexcoreSources, LdbWordsOfOneSymbol) {
  ASSERT_EQ(e.Load(lxt::WriteLdb({"ab", "a", "ac", "b", "ad"})), StatusOk);
  e.Key(u"ab");
  ListAddLdbCandidates(e.s(), 0, 1, PassMain, 0);
  // Both letters of the one symbol match, and longer words come in as completions, all in database
  // order.
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"ab", u"a", u"ac", u"b", u"ad"}));
  EXPECT_EQ(At(u"ab").frequency, 65535);
  EXPECT_EQ(At(u"a").frequency, 32895);  // the first one-character word: below 65535
  EXPECT_EQ(At(u"ac").frequency, 22015);
  EXPECT_EQ(At(u"b").frequency, 16575);
  EXPECT_EQ(At(u"ad").frequency, 13311);
  for (const auto& w : e.Slots()) {
    const SelectionEntry& x = At(w);
    EXPECT_EQ(x.sourceCode, SourceLdb);
    EXPECT_EQ(x.keyProbability, 1);
    EXPECT_EQ(x.score, x.frequency);
    // One symbol was typed, so every character after the first is completion: 1 for "ab", 0 for
    // "a".
    EXPECT_EQ(x.completionLength, x.wordLength - 1);
  }

  // Here the word at index 0 is itself one character long, so it gets 65534, where "ab" above kept
  // the full 65535. "b" at 32895 is already under that bound and stays as computed.
  Engine f;
  f.w()->maxCandidateLength = 32;
  ASSERT_EQ(f.Load(lxt::WriteLdb({"a", "b"})), StatusOk);
  f.Key(u"ab");
  ListAddLdbCandidates(f.s(), 0, 1, PassMain, 0);
  EXPECT_EQ(f.Slot(u"a")->frequency, 65534);
  EXPECT_EQ(f.Slot(u"b")->frequency, 32895);
}

TEST_F(LexcoreSources, LdbWordsOfLongerInputs) {
  ASSERT_EQ(e.Load(lxt::WriteLdb({"the", "to", "tie", "toe", "then"})), StatusOk);
  e.Key(u"t");
  e.Key(u"hio");
  ListAddLdbCandidates(e.s(), 0, 2, PassMain, 0);
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"the", u"to", u"tie", u"toe", u"then"}));
  const u16 expected[] = {65535, 32767, 21845, 16383, 13107};
  // The slots are read by index because the order matters here: the word at place i has 65535 / (i
  // + 1), for example 65535 / 3 = 21845 for "tie".
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(e.list()->slots[i].frequency, expected[i]);
  // Segment passes raise the code.
  e.w()->buildCount = 0;
  ListAddLdbCandidates(e.s(), 0, 2, PassSegment1, 0);
  EXPECT_EQ(e.list()->slots[0].sourceCode, 27);
  // Starting the list again puts this pass's first word in slot 0, where the code is read.
  e.w()->buildCount = 0;
  ListAddLdbCandidates(e.s(), 0, 2, PassSegment2, 0);
  EXPECT_EQ(e.list()->slots[0].sourceCode, 37);
}

TEST_F(LexcoreSources, LdbWordsTakeTheTypedCaseAndWeights) {
  ASSERT_EQ(e.Load(lxt::WriteLdb({"hello", "help", "world"})), StatusOk);
  // Shift on the first symbol turns the stored "hello" into "Hello". The symbol has no "w", which
  // leaves "world" out.
  e.Key(u"gh", CaseShift);
  e.Alternatives(u"ew", {255, 120});
  e.Key(u"l");
  ListAddLdbCandidates(e.s(), 0, 3, PassMain, 0);
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"Hello", u"Help"}));
  // Factors max(1, weight * 15 / 255): 1, 15, 1.
  EXPECT_EQ(At(u"Hello").keyProbability, 15);
  // The score is frequency times key probability, 983025 here, which no longer fits in 16 bits.
  EXPECT_EQ(At(u"Hello").score, 65535u * 15);
  EXPECT_EQ(At(u"Help").completionLength, 1);
}

TEST_F(LexcoreSources, OnlyLoadedDatabasesAreAsked) {
  e.Key(u"ab");
  // The odd starting value shows that the call writes the count even when it adds nothing.
  u8 added = 99;
  ListGatherLdbCandidates(e.s(), 0, 1, &added, PassMain, 0);
  EXPECT_EQ(added, 0);
  ASSERT_EQ(e.Load(lxt::WriteLdb({"a", "b", "ab"})), StatusOk);
  ListGatherLdbCandidates(e.s(), 0, 1, &added, PassMain, 0);
  EXPECT_EQ(added, 3);
  // The count is set anew by each call: an empty range brings it from 3 back to 0.
  ListGatherLdbCandidates(e.s(), 0, 0, &added, PassMain, 0);
  EXPECT_EQ(added, 0);
}

TEST_F(LexcoreSources, CorrectionsNeedThreeSymbols) {
  ASSERT_EQ(e.Load(lxt::WriteLdb({"abc", "abd"})), StatusOk);
  e.Type(u"abc");
  // The last argument asks for two corrections, but a range of two symbols leaves the search at 0.
  // The same request over three symbols takes effect.
  ListAddLdbCandidates(e.s(), 0, 2, PassMain, 2);
  EXPECT_EQ(e.s()->search.correction, 0);
  ListAddLdbCandidates(e.s(), 0, 3, PassMain, 2);
  EXPECT_EQ(e.s()->search.correction, 2);
}

// A host word source that hands out its words in turn and notes what it was asked.
struct HostWords {
  std::vector<std::u16string> words;
  u32 calls = 0;
  u32 request = 0;
  u16 minimum = 0, capacity = 0;
  std::vector<u32> cursors;
  // A plain function pointer is registered, so the object is reached through the engine's user
  // value. A test must therefore set `userData` on the database before a query can run. Returning
  // 0 hands over a word and 1 ends the list.
  static int Query(LinguisticState* s, u32 request, u16 minimum, u16 capacity, u16* word, u16* length, u32* cursor) {
    auto* self = static_cast<HostWords*>(static_cast<lxt::MemoryLdb*>(s->userValue)->userData);
    ++self->calls;
    self->request = request;
    self->minimum = minimum;
    self->capacity = capacity;
    // The cursor is noted before it moves, so five words leave 0 to 5: the last call is the one
    // that finds the end.
    self->cursors.push_back(*cursor);
    if (*cursor >= self->words.size()) return 1;
    const std::u16string& w = self->words[(*cursor)++];
    // Only `capacity` characters are copied, yet the full length is reported. The 40-character
    // word thus writes 32 characters and says 40, which lets the caller see that it does not fit.
    std::copy(w.begin(), w.begin() + std::min<std::size_t>(w.size(), capacity), word);
    *length = static_cast<u16>(w.size());
    return 0;
  }
};

TEST_F(LexcoreSources, HostWordSource) {
  HostWords host;
  host.words = {u"hat", u"ha", u"hot", std::u16string(40, u'h'), u"hit"};
  e.ldb().userData = &host;
  EXPECT_EQ(WordSourceAddCandidates(e.s(), 0, 3, PassMain, 0), StatusOk);
  EXPECT_EQ(host.calls, 0u);  // nothing registered
  EXPECT_EQ(WordSourceRegister(e.s(), nullptr), StatusBadParameter);
  ASSERT_EQ(WordSourceRegister(e.s(), &HostWords::Query), StatusOk);
  EXPECT_EQ(e.s()->wordSourceMarker, 3);

  e.Key(u"h");
  e.Key(u"aoi");
  e.Key(u"t");
  EXPECT_EQ(WordSourceAddCandidates(e.s(), 0, 3, PassMain, 0), StatusOk);
  EXPECT_EQ(host.request, 2u);
  EXPECT_EQ(host.minimum, 3);
  EXPECT_EQ(host.capacity, 32);
  EXPECT_EQ(host.cursors, (std::vector<u32>{0, 1, 2, 3, 4, 5}));  // the host advances it
  // Too short and too long words are left out; each word's frequency is the room left.
  EXPECT_EQ(e.Slots(), (std::vector<std::u16string>{u"hat", u"hot", u"hit"}));
  EXPECT_EQ(At(u"hat").frequency, 32);
  // Only accepted words use up room: "ha" was turned down between "hat" and this one, and the
  // frequency still drops by just 1.
  EXPECT_EQ(At(u"hot").frequency, 31);
  EXPECT_EQ(At(u"hit").frequency, 30);
  EXPECT_EQ(At(u"hit").sourceCode, SourceHost);

  // The cursor starts again at 0; with corrections a shorter word is tried.
  host.cursors.clear();
  e.Clear();
  for (int i = 0; i < 9; ++i) e.Key(u"abc");
  // The count pointer may be null. With one correction allowed, nine symbols ask the host for
  // words from six characters up instead of nine.
  EXPECT_EQ(ListAddSupplementaryCandidates(e.s(), 0, 9, nullptr, PassMain, SourcesStores, 1), StatusOk);
  EXPECT_EQ(host.minimum, 6);
  EXPECT_EQ(host.cursors.front(), 0u);

  EXPECT_EQ(WordSourceUnregister(e.s()), StatusOk);
  EXPECT_EQ(e.s()->wordSourceMarker, 0);
  host.calls = 0;
  EXPECT_EQ(WordSourceAddCandidates(e.s(), 0, 3, PassMain, 0), StatusOk);
  EXPECT_EQ(host.calls, 0u);
}

TEST_F(LexcoreSources, DispatcherAsksBySymbolsAndMask) {
  HostWords host;
  host.words = {u"ab"};
  e.ldb().userData = &host;
  ASSERT_EQ(WordSourceRegister(e.s(), &HostWords::Query), StatusOk);
  u8 added = 99;
  // Prediction with no symbols: only the context ring, and only with a context word.
  EXPECT_EQ(ListAddSupplementaryCandidates(e.s(), 0, 0, &added, PassMain, SourcesStores, 0), StatusOk);
  EXPECT_EQ(added, 0);
  const u16 context[] = {u'w', u'e'};
  ASSERT_EQ(CdbSetContextWords(e.s(), context, 2), StatusOk);
  EXPECT_EQ(ListAddSupplementaryCandidates(e.s(), 0, 0, &added, PassMain, SourcesStores, 0), StatusOk);
  EXPECT_EQ(host.calls, 0u);

  e.Type(u"ab");
  EXPECT_EQ(ListAddSupplementaryCandidates(e.s(), 0, 2, &added, PassMain, SourcesPairs, 0), StatusOk);
  EXPECT_EQ(host.calls, 0u);  // the pair mask does not ask the word source
  EXPECT_EQ(ListAddSupplementaryCandidates(e.s(), 0, 2, &added, PassMain, SourcesStores, 0), StatusOk);
  // One word takes two calls, the first returning "ab" and the second reporting the end.
  EXPECT_EQ(host.calls, 2u);
  EXPECT_EQ(added, 1);
}

class LexcorePairSource : public LexcoreSources {
 protected:
  void SetUp() override {
    LexcoreSources::SetUp();
    image.assign(10240, 0);
    // The substitution store's entry for English enables pairs 0 and 2 of 4.
    u8* entry = image.data() + AsdbLanguageEntries;
    const u16 language = 0x109, pairs = 4;
    std::memcpy(entry, &language, 2);
    std::memcpy(entry + 2, &pairs, 2);
    // Bits count from the lowest, in the order of the pairs listed below. Bits 0, 2 and 3 are set,
    // so "omw" is off, while "tyvm" is on and drops out only because its substitution has 33
    // characters.
    entry[6] = 0b1101;
    // The engine state points into the vector's own storage, so `image` must not be resized or
    // reassigned after this.
    e.s()->asdb = image.data();
    ldbwrite::LdbWriterOptions o;
    o.pairs = {{u"brb", u"be right back"}, {u"omw", u"on my way"}, {u"ty", u"thank you"},
               {u"tyvm", std::u16string(33, u'v')}};
    ASSERT_EQ(e.Load(lxt::WriteLdb({"be", "on", "thank"}, o)), StatusOk);
    ASSERT_EQ(e.s()->pairs.present, 1);
    // The dispatcher asks for pairs only while this flag is set, even when the database has a pair
    // block.
    e.s()->flags |= FlagLdbPairs;
  }
  std::vector<u8> image;
};

TEST_F(LexcorePairSource, EnabledPairsThatFit) {
  e.Type(u"ty");
  EXPECT_EQ(LdbAddPairCandidates(e.s(), 0, 2, PassMain, 0), StatusOk);
  EXPECT_EQ(e.Slots(), std::vector<std::u16string>{u"ty"});  // "tyvm" has no room for its substitution
  const SelectionEntry& ty = At(u"ty");
  EXPECT_EQ(ty.sourceCode, SourceLdbPair);
  EXPECT_EQ(ty.frequency, 16383);
  EXPECT_EQ(ty.keyProbability, 1);
  EXPECT_EQ(ty.score, 16383u);
  EXPECT_EQ(ty.confirmLevel, 2);
  EXPECT_EQ(lxt::SubstitutionOf(ty), u"thank you");

  e.Clear();
  e.w()->buildCount = 0;
  e.Type(u"omw");
  EXPECT_EQ(LdbAddPairCandidates(e.s(), 0, 3, PassMain, 0), StatusOk);
  // A pair that is switched off is no error: the call still returns StatusOk and just adds
  // nothing.
  EXPECT_TRUE(e.Slots().empty());  // switched off for this language
}

TEST_F(LexcorePairSource, OnlyForARangeFromTheFirstSymbol) {
  e.Type(u"xbrb");
  u8 added = 0;
  // Symbols 1 to 3 spell the enabled "brb", so only the start of the range keeps the pair out.
  EXPECT_EQ(ListAddSupplementaryCandidates(e.s(), 1, 3, &added, PassSegment1, SourcesPairs, 0), StatusOk);
  EXPECT_EQ(added, 0);
  e.Clear();
  e.Type(u"brb");
  EXPECT_EQ(ListAddSupplementaryCandidates(e.s(), 0, 3, &added, PassMain, SourcesPairs, 0), StatusOk);
  EXPECT_EQ(added, 1);
  e.s()->flags &= ~FlagLdbPairs;  // switched off
  e.w()->buildCount = 0;
  EXPECT_EQ(ListAddSupplementaryCandidates(e.s(), 0, 3, &added, PassMain, SourcesPairs, 0), StatusOk);
  EXPECT_EQ(added, 0);
}

TEST_F(LexcorePairSource, WithoutABlockThereAreNoPairs) {
  e.Type(u"brb");
  // Once the language selection fails, the pair source reports StatusNoMoreEntries, although "brb"
  // was a match under the language loaded in SetUp.
  EXPECT_EQ(LdbSelectLanguage(e.s(), 0), StatusNotLoaded);
  EXPECT_EQ(LdbAddPairCandidates(e.s(), 0, 3, PassMain, 0), StatusNoMoreEntries);
}

}  // namespace
