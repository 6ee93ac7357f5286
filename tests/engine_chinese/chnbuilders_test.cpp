// Candidates of the selected interpretation and their selection: phrases along the
// match path with the single characters of the first syllable behind them, what
// follows a commit when nothing is typed, and phrases composed segment by segment.
// The input analysis that makes the interpretations is stood in for by placing the
// spelling it would give in the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chinese/chnphonetic.h"
#include "chinese/chnsegments.h"
#include "chinese/chnspelling.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

std::u16string Text(const ChnPhrase& p) { return std::u16string(reinterpret_cast<const char16_t*>(p.chars), p.count); }

class Phonetic : public ::testing::Test {
 protected:
  void Attach(const std::string& name, u16 id, u32 mode) {
    ASSERT_EQ(host.Attach(WrittenDb(name), id), StatusOk);
    ctx = host.ctx();
    ASSERT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
  }
  void Type(const char* letters) {
    for (; *letters; ++letters)
      ASSERT_EQ(SymbBufAddExplicit(host.symbols(), static_cast<u8>(*letters), 0, 255), StatusOk);
  }
  // The interpretation the analysis would give the uncovered symbols, as the only entry.
  void Offer(const std::vector<u8>& codes, u8 type = SpellTypePinyin) {
    SpellingList& list = ctx->spellingList;
    SpellListInit(&list);
    SpellingEntry e{};
    for (u8 c : codes) e.codes[e.length++] = c;
    e.type = type;
    e.kind = SpellKindPrimary;
    ASSERT_EQ(SpellListInsert(&list, &e, SpellKindPrimary, 100, 0, 0, 0, 0, 0, 0), 0);
    list.selected = 0;
    CandListReset(&ctx->candidateList);
    CandListSetStale(&ctx->candidateList);
    ChnClearChangeMarks(ctx);
    ctx->builtSymbolCount = host.symbols()->symbolCount;
  }
  void Offer(const std::string& codes) { Offer(std::vector<u8>(codes.begin(), codes.end())); }
  std::vector<std::u16string> Page() {
    std::vector<std::u16string> v;
    ChnPhrase p{};
    for (u16 i = 0; ChnGetCandidate(ctx, i, &p) == StatusOk && i < 40; ++i) v.push_back(Text(p));
    return v;
  }
  // Pinyin input typed as `letters` that the analysis would read as `codes`.
  void StartPinyin(const char* letters, const std::string& codes) {
    Attach("pinyin", 225, ChnModePinyin);
    Type(letters);
    Offer(codes);
  }
  // Position of a candidate on the page (the page's size when it is not there).
  u16 Find(const std::u16string& text) {
    const std::vector<std::u16string> page = Page();
    return static_cast<u16>(std::find(page.begin(), page.end(), text) - page.begin());
  }
  ChnHost host;
  ChineseContext* ctx = nullptr;
};

TEST_F(Phonetic, WholePhraseThenItsFirstSyllable) {
  StartPinyin("zhongle", "ZhongLe");
  const std::vector<std::u16string> page = Page();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0], u"中了");
  // Behind the phrase the characters of zhong, on the same page.
  EXPECT_NE(std::find(page.begin(), page.end(), u"中"), page.end());
  EXPECT_NE(std::find(page.begin(), page.end(), u"重"), page.end());

  ChnSpelling spelling{};
  u8 consumed = 0;
  ASSERT_EQ(ChnSelectCandidate(ctx, 0, &spelling, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 7);
  ChnPhrase phrase{};
  ASSERT_EQ(ChnGetComposedPhrase(ctx, &phrase, &spelling, &consumed), StatusOk);
  EXPECT_EQ(Text(phrase), u"中了");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(spelling.units), spelling.count), u"ZhongLe");
  ASSERT_EQ(ChnCommitPhrase(ctx), StatusOk);
  EXPECT_EQ(ctx->contextLengths[0], 2);
  EXPECT_EQ(ctx->contextCodes[0], 11);
  EXPECT_EQ(ctx->contextCodes[1], 8);
}

TEST_F(Phonetic, SingleCharactersOnlyWithOptionFour) {
  StartPinyin("zhongle", "ZhongLe");
  ASSERT_EQ(ChnClearOption(ctx, 4), StatusOk);
  Offer("ZhongLe");
  EXPECT_EQ(Page(), (std::vector<std::u16string>{u"中了"}));
}

TEST_F(Phonetic, TrailingDelimiterWantsAContinuation) {
  Attach("pinyin", 225, ChnModePinyin);
  Type("zhong'");
  Offer(std::vector<u8>{'Z', 'h', 'o', 'n', 'g', 26});
  std::vector<std::u16string> page = Page();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0], u"中了");
  EXPECT_EQ(std::find(page.begin(), page.end(), u"中"), page.end());
  // Nothing goes on after 八: the page is filled without the delimiter.
  ASSERT_EQ(SymbBufClear(host.symbols()), StatusOk);
  Type("ba'");
  Offer(std::vector<u8>{'B', 'a', 26});
  page = Page();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0], u"八");
}

TEST_F(Phonetic, SegmentBySegmentComposesTheSameText) {
  StartPinyin("zhongle", "ZhongLe");
  ChnSpelling spelling{};
  u8 consumed = 0;
  ASSERT_EQ(ChnSelectCandidate(ctx, Find(u"中"), &spelling, &consumed), StatusOk);
  EXPECT_EQ(consumed, 5);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(spelling.units), spelling.count), u"Zhong");
  u32 count = 0;
  ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);  // the rest, "le", analysed
  EXPECT_EQ(ctx->segmentStack.segmentCount, 1);
  ASSERT_EQ(ChnSelectCandidate(ctx, Find(u"了"), nullptr, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 2);
  ChnPhrase phrase{};
  ASSERT_EQ(ChnGetComposedPhrase(ctx, &phrase, &spelling, &consumed), StatusOk);
  EXPECT_EQ(Text(phrase), u"中了");
  EXPECT_EQ(consumed, 7);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(spelling.units), spelling.count), u"ZhongLe");
  // Two segments of one character: learned as one phrase, one context phrase.
  ASSERT_EQ(ChnCommitPhrase(ctx), StatusOk);
  EXPECT_EQ(ctx->contextLengths[0], 2);
  EXPECT_EQ(ctx->contextLengths[1], 0);
}

TEST_F(Phonetic, ATonePicksTheReading) {
  StartPinyin("zhong", "Zhong");
  ChnSpelling typed{};
  for (char16_t u : std::u16string(u"zhong")) typed.units[typed.count++] = u;
  ASSERT_EQ(ChnAddToneSymbol(host.symbols(), &typed, 30), StatusOk);  // tone 4
  Offer(std::vector<u8>{'Z', 'h', 'o', 'n', 'g', 30});
  const std::vector<std::u16string> page = Page();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0], u"重");
  EXPECT_EQ(std::find(page.begin(), page.end(), u"中"), page.end());
  u8 consumed = 0;
  ASSERT_EQ(ChnSelectCandidate(ctx, 0, nullptr, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 6);  // the tone symbol with its syllable
}

TEST_F(Phonetic, UndoTakesTheSegmentBack) {
  StartPinyin("zhongle", "ZhongLe");
  ASSERT_EQ(ChnSelectCandidate(ctx, Find(u"中"), nullptr, nullptr), StatusOk);
  ASSERT_EQ(ChnUndoSegment(ctx), StatusOk);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(ctx->symbolChanged[j], 1) << j;
  EXPECT_EQ(ctx->symbolChanged[5], 0);
  ChnPhrase phrase{};
  EXPECT_EQ(ChnGetComposedPhrase(ctx, &phrase, nullptr, nullptr), StatusSymbolBufferEmpty);
}

TEST_F(Phonetic, AfterACommitTheContinuationsComeFirst) {
  StartPinyin("zhong", "Zhong");
  const std::vector<std::u16string> page = Page();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0], u"中");
  ASSERT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusSelectionComplete);
  ASSERT_EQ(ChnCommitPhrase(ctx), StatusOk);
  ASSERT_EQ(SymbBufClear(host.symbols()), StatusOk);
  u32 count = 9;
  ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
  EXPECT_EQ(count, 0u);
  const std::vector<std::u16string> next = Page();
  // Phrases that begin with 中 give their rest; the followers of 中 and the
  // characters frequent after a commit come behind them.
  ASSERT_GE(next.size(), 3u);
  EXPECT_NE(std::find(next.begin(), next.end(), u"了"), next.end());
  EXPECT_NE(std::find(next.begin(), next.end(), u"重"), next.end());
  EXPECT_NE(std::find(next.begin(), next.end(), u"，"), next.end());
  // Choosing a continuation covers no symbol and joins the context.
  ChnPhrase phrase{};
  u8 consumed = 9;
  ASSERT_EQ(ChnSelectCandidate(ctx, Find(u"了"), nullptr, &consumed), StatusOk);
  EXPECT_EQ(consumed, 0);
  ASSERT_EQ(ChnGetComposedPhrase(ctx, &phrase, nullptr, nullptr), StatusOk);
  EXPECT_EQ(Text(phrase), u"了");
  ASSERT_EQ(ChnCommitPhrase(ctx), StatusOk);
  EXPECT_EQ(ctx->contextLengths[0], 1);
  EXPECT_EQ(ctx->contextLengths[1], 1);
  EXPECT_EQ(ctx->contextCodes[1], 8);
  // With nothing committed, the frequent characters alone.
  ASSERT_EQ(ChnClearContext(ctx), StatusOk);
  ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
  EXPECT_EQ(Page(), (std::vector<std::u16string>{u"的", u"不", u"中", u"了"}));
}

TEST_F(Phonetic, BopomofoPhraseAndItsSpelling) {
  Attach("bopomofo", 224, ChnModeBopomofo);
  // ㄓㄨㄥ: 0xC0 + 14 (ㄓ), 0x80 + 35 (ㄨ), 0x80 + 33 (ㄥ) in the letter order ㄅ..ㄩ.
  const u16 keys[] = {0x3113, 0x3128, 0x3125};
  for (u16 k : keys) ASSERT_EQ(SymbBufAddExplicit(host.symbols(), k, 0, 255), StatusOk);
  Offer({static_cast<u8>(0xC0 + 14), static_cast<u8>(0x80 + 35), static_cast<u8>(0x80 + 32)}, SpellTypeBopomofo);
  ChnSpelling spelling{};
  ASSERT_EQ(ChnSelectCandidate(ctx, Find(u"中"), &spelling, nullptr), StatusSelectionComplete);
  ChnPhrase phrase{};
  ASSERT_EQ(ChnGetComposedPhrase(ctx, &phrase, &spelling, nullptr), StatusOk);
  EXPECT_EQ(Text(phrase), u"中");
  ASSERT_EQ(spelling.count, 3);
  EXPECT_EQ(spelling.units[0], 0xF205 + 14);  // the syllable start in its private-use form
  EXPECT_EQ(spelling.units[1], 0x3105 + 35);
}

TEST_F(Phonetic, DelimitedInputSplitsIntoSyllablesWithPhrases) {
  Attach("pinyin", 225, ChnModePinyin);
  struct Case {
    const char* what;
    std::vector<u8> codes;
    std::vector<u8> entry;  // empty: no entry
  };
  const Case cases[] = {
      {"two syllables of a phrase", {'z', 'h', 'o', 'n', 'g', 'l', 'e'}, {'Z', 'h', 'o', 'n', 'g', 'L', 'e'}},
      {"the longest first syllable that has phrases", {'b', 'u', 'l', 'i', 'a', 'o'}, {'B', 'u', 'L', 'i', 'a', 'o'}},
      {"a delimiter stays with its syllable", {'z', 'h', 'o', 'n', 'g', 26, 'l', 'e'},
       {'Z', 'h', 'o', 'n', 'g', 26, 'L', 'e'}},
      {"a tone stays with its syllable", {'z', 'h', 'o', 'n', 'g', 27}, {'Z', 'h', 'o', 'n', 'g', 27}},
      {"a last letter that begins no syllable", {'z', 'h', 'o', 'n', 'g', 'x'}, {}},
      {"syllables without a phrase of them all", {'b', 'a', 'z', 'h', 'o', 'n', 'g'}, {}},
      {"56 syllables are more than a phrase holds", std::vector<u8>(56, 'a'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t k = 0; k < c.codes.size(); ++k) ctx->inputCodes[k] = c.codes[k];
    ctx->inputCodeCount = static_cast<u8>(c.codes.size());
    ctx->flagByte |= ChnFlagExplicitLetters;
    SpellListInit(&ctx->spellingList);
    EXPECT_EQ(SpellListAddDelimited(ctx, ctx->inputCodes, ctx->inputCodeCount), 1);
    // The tone that stood in the input for a test is gone again.
    EXPECT_EQ(std::vector<u8>(ctx->inputCodes, ctx->inputCodes + ctx->inputCodeCount), c.codes);
    const SpellingList& list = ctx->spellingList;
    if (c.entry.empty()) {
      EXPECT_TRUE(list.stale || list.count == 0);
      continue;
    }
    ASSERT_FALSE(list.stale);
    ASSERT_EQ(list.count, 1);
    SpellingEntry e{};
    ASSERT_EQ(SpellListCopyEntry(&list, &e, 0), StatusOk);
    EXPECT_EQ(std::vector<u8>(e.codes, e.codes + e.length), c.entry);
    EXPECT_EQ(e.type, SpellTypePinyin);
  }
}

TEST_F(Phonetic, CharacterSpellingsAndTones) {
  Attach("pinyin", 225, ChnModePinyin);
  ChnSpelling s{};
  ASSERT_EQ(ChnGetCharSpelling(ctx, u'中', 0, 0, &s), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s.units), s.count), u"Zhong");
  ASSERT_EQ(ChnGetCharSpelling(ctx, u'中', 0, 1, &s), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s.units), s.count), u"Zhong\x1b");
  ASSERT_EQ(ChnGetCharSpelling(ctx, u'了', 1, 0, &s), StatusOk);  // the second reading
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s.units), s.count), u"Liao");
  EXPECT_EQ(ChnGetCharSpelling(ctx, u'，', 0, 0, &s), StatusNotFound);
  EXPECT_EQ(ChnGetCharSpelling(ctx, u'x', 0, 0, &s), StatusNotFound);
  EXPECT_EQ(ChnGetCharSpelling(ctx, u'中', 0, 0, nullptr), StatusOutOfRange);
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  EXPECT_EQ(ChnGetCharSpelling(ctx, u'中', 0, 0, &s), StatusIllegalMode);
}

TEST_F(Phonetic, TonesOfTheSelectedSyllable) {
  Attach("pinyin", 225, ChnModePinyin);
  u8 tones = 9;
  EXPECT_EQ(ChnGetSpellingTones(ctx, &tones), StatusSymbolBufferLocked);
  Type("zhong");
  Offer("Zhong");
  ASSERT_EQ(ChnGetSpellingTones(ctx, &tones), StatusOk);
  EXPECT_EQ(tones, (1 << 0) | (1 << 3));  // 中 zhong1, 重 zhong4
  Offer("ZhongLe");
  ASSERT_EQ(ChnGetSpellingTones(ctx, &tones), StatusOk);
  EXPECT_EQ(tones, 0);  // two syllables
  EXPECT_EQ(ChnGetSpellingTones(ctx, nullptr), StatusOutOfRange);
}

}  // namespace
}  // namespace qwo::test
