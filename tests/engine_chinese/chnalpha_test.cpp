// Latin words of an attached alphabetic context among the Chinese interpretations:
// the list in three cases as spelling entries, its words as candidates, and the word
// chosen there learned by the alphabetic engine.
#include <gtest/gtest.h>


#include "chinese/chnsegments.h"
#include "chinese/chnspelling.h"
#include "chn_host.h"
#include "list_engine.h"

namespace qwo::test {
namespace {

std::u16string Text(const ChnPhrase& p) { return std::u16string(reinterpret_cast<const char16_t*>(p.chars), p.count); }

// A Chinese context over the symbol buffer of an alphabetic one: the Pinyin test
// database and a small English word list (most frequent first).
class Alpha {
 public:
  explicit Alpha(bool attach = true) : words({"good", "home", "gone", "hood", "hoof", "the", "tie"}) {
    ctx = host.ctx();
    host.file = WrittenDb("pinyin");
    EXPECT_EQ(ChnInit(ctx, symbols(), 7), StatusOk);
    EXPECT_EQ(ChnAttachDb(ctx, 225, &ChnHost::Read), StatusOk);
    EXPECT_EQ(ChnSetInputMode(ctx, ChnModePinyin), StatusOk);
    if (attach) {
      EXPECT_EQ(ChnAttachLinguisticContext(ctx, lc()), StatusOk);
    }
    for (u32 f : {8, 9, 10}) EXPECT_EQ(ChnEnableFeature(ctx, f), StatusOk);
    // Without the syllable matcher, whose typed-letters entry would be chosen first
    // where it finds no syllable: these cases are about the alphabetic entries.
    EXPECT_EQ(ChnClearOption(ctx, ChnOptionSyllableTrie), StatusOk);
  }
  ~Alpha() { SymbBufSetObserver(symbols(), 1, nullptr, nullptr); }
  Alpha(const Alpha&) = delete;
  Alpha& operator=(const Alpha&) = delete;

  LinguisticContext* lc() { return words.ctx(); }
  LinguisticInfo* info() { return words.info(); }
  WordSymbInfo* symbols() { return words.symbols(); }

  // Keys of a phone pad: 4 ghi, 6 mno, 3 def.
  void Keys(const char* digits) {
    static const char* letters[10] = {"", "", "abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
    for (; *digits; ++digits) words.Key(letters[*digits - '0']);
  }
  // The spelling list as the host reads it: the type of each entry.
  std::vector<u8> Types() {
    std::vector<u8> out;
    for (u8 i = 0; ChnGetSpellingType(ctx, i) != 0; ++i) out.push_back(ChnGetSpellingType(ctx, i));
    return out;
  }
  u8 IndexOfType(u8 type) {
    const std::vector<u8> t = Types();
    for (u8 i = 0; i < t.size(); ++i)
      if (t[i] == type) return i;
    ADD_FAILURE() << "no entry of type " << int(type);
    return 0;
  }
  // The alphabetic engine's own list, as it stands.
  std::vector<std::u16string> WordList() {
    std::vector<std::u16string> out;
    SelectionEntry* e = nullptr;
    for (u8 p = 0; ListGetEntry(lc(), &e, p) == StatusOk; ++p) out.push_back(qwo::test::Text(*e));
    return out;
  }
  std::vector<std::u16string> Candidates() {
    std::vector<std::u16string> out;
    ChnPhrase p{};
    for (u16 i = 0; ChnGetCandidate(ctx, i, &p) == StatusOk; ++i) out.push_back(Text(p));
    return out;
  }

  ListEngine words;  // first: the Chinese context observes its symbol buffer
  ChnHost host;
  ChineseContext* ctx = nullptr;
};

TEST(ChnAlphabetic, TheListInThreeCasesAsInterpretations) {
  Alpha a;
  a.Keys("4663");
  u32 count = 0;
  ASSERT_EQ(ChnBuildCandidates(a.ctx, &count), StatusOk);
  // All upper case first, then first letter upper case, then lower case; each stands
  // for a choice, not a spelling.
  EXPECT_EQ(a.Types(), (std::vector<u8>{SpellTypeAlphaUpper, SpellTypeAlphaFirstUpper, SpellTypeAlphaLower}));
  ChnSpelling s{};
  ASSERT_EQ(ChnGetSpelling(a.ctx, 0, &s), StatusOk);
  EXPECT_EQ(std::vector<u16>(s.units, s.units + s.count), (std::vector<u16>{0, SpellTypeAlphaUpper}));
  u8 selected = 9;
  ASSERT_EQ(ChnGetSelectedSpellingIndex(a.ctx, &selected), StatusOk);
  EXPECT_EQ(selected, a.IndexOfType(SpellTypeAlphaLower)) << "with no phonetic entry the last one";
  // The candidates are the list's entries from its default one on: the letters as
  // typed stand before it.
  const std::vector<std::u16string> list = a.WordList();
  ASSERT_EQ(a.info()->listDefaultIndex, 1);
  ASSERT_GE(list.size(), 6u);
  EXPECT_EQ(list[0], u"gmmd");
  const std::vector<std::u16string> lower(list.begin() + 1, list.end());
  EXPECT_EQ(std::vector<std::u16string>(lower.begin(), lower.begin() + 5),
            (std::vector<std::u16string>{u"good", u"home", u"gone", u"hood", u"hoof"}));
  EXPECT_EQ(a.Candidates(), lower);
  // Every entry of the list in the case of the type chosen, in the list's order.
  auto cased = [&](u8 type) {
    std::vector<std::u16string> out = lower;
    for (std::u16string& w : out) {
      for (std::size_t k = 0; k < w.size(); ++k)
        if (type == SpellTypeAlphaUpper || (type == SpellTypeAlphaFirstUpper && k == 0)) w[k] = static_cast<char16_t>(w[k] - 32);
    }
    return out;
  };
  for (u8 type : {SpellTypeAlphaUpper, SpellTypeAlphaFirstUpper, SpellTypeAlphaLower}) {
    ASSERT_EQ(ChnSelectSpelling(a.ctx, a.IndexOfType(type)), StatusOk);
    EXPECT_EQ(a.Candidates(), cased(type)) << int(type);
    const std::vector<std::u16string> recased = a.WordList();
    EXPECT_EQ(std::vector<std::u16string>(recased.begin() + 1, recased.end()), cased(type))
        << "the alphabetic list itself is re-cased";
  }
  // The alphabetic side saw the buffer change: the list is built again, in the case chosen.
  ASSERT_EQ(ChnSelectSpelling(a.ctx, a.IndexOfType(SpellTypeAlphaFirstUpper)), StatusOk);
  a.info()->listOutdated = 1;
  EXPECT_EQ(a.Candidates(), cased(SpellTypeAlphaFirstUpper));
}

TEST(ChnAlphabetic, TheWordChosenIsLearnedByTheAlphabeticEngine) {
  Alpha a;
  a.Keys("4663");
  u32 count = 0;
  ASSERT_EQ(ChnBuildCandidates(a.ctx, &count), StatusOk);
  ASSERT_EQ(ChnSelectSpelling(a.ctx, a.IndexOfType(SpellTypeAlphaFirstUpper)), StatusOk);
  const std::vector<std::u16string> before = a.Candidates();
  ASSERT_EQ(before[3], u"Hood");
  u8 consumed = 0;
  ASSERT_EQ(ChnSelectCandidate(a.ctx, 3, nullptr, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 4);
  ChnPhrase phrase{};
  ASSERT_EQ(ChnGetComposedPhrase(a.ctx, &phrase, nullptr, nullptr), StatusOk);
  EXPECT_EQ(Text(phrase), u"Hood");
  ASSERT_EQ(ChnCommitPhrase(a.ctx), StatusOk);
  ASSERT_EQ(SymbBufClear(a.symbols()), StatusOk);
  a.Keys("4663");
  ASSERT_EQ(ChnBuildCandidates(a.ctx, &count), StatusOk);
  const std::vector<std::u16string> after = a.Candidates();
  EXPECT_LT(std::find(after.begin(), after.end(), u"hood") - after.begin(), 3) << "hood ranks higher now";
}

TEST(ChnAlphabetic, WithoutAWordListTheTypedLettersStand) {
  // No alphabetic context attached: no alphabetic entry is offered.
  Alpha none(false);
  none.Keys("4663");
  u32 count = 0;
  ChnBuildCandidates(none.ctx, &count);
  for (u8 t : none.Types()) EXPECT_TRUE(t < SpellTypeAlphaLower || t > SpellTypeAlphaUpper);
  // An alphabetic entry whose list gives nothing shows the letters as typed.
  SpellingList& list = none.ctx->spellingList;
  SpellListInit(&list);
  SpellingEntry e{};
  SpellEntryMakeSpecial(SpellTypeAlphaLower, &e);
  ASSERT_EQ(SpellListInsert(&list, &e, SpellKindPrimary, 0, 0, 0, 0, 0, 0, 0), 0);
  list.selected = 0;
  CandListSetStale(&none.ctx->candidateList);
  ChnClearChangeMarks(none.ctx);
  none.ctx->builtSymbolCount = 4;
  EXPECT_EQ(none.Candidates(), (std::vector<std::u16string>{u"gmmd"}));
  EXPECT_EQ(ChnSelectCandidate(none.ctx, 0, nullptr, nullptr), StatusSelectionComplete);
}

}  // namespace
}  // namespace qwo::test
