// Key input of the symbol buffer: the script, the key codes with their folded marks,
// the fixed spelling, and the spellings ChnBuildCandidates lists for phone-pad keys.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "chinese/chnpinyin.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

// Feeds symbols into the buffer of a host with an attached database and checks what the key
// analysis makes of them. A Keys object ties one database to one input mode; its helpers append
// symbols, run the candidate builder and collect the spellings left in the context's list. Symbols
// pile up for the life of the object, so a later build reads the earlier keys too. Other tests
// skip the builder and call a single step, such as folding marks or fixing a spelling, after
// setting the symbol or context fields that step reads.
struct Keys {
  ChnHost host;
  ChineseContext* ctx;
  Keys(const std::string& name, u16 id, u32 mode) {
    ctx = host.ctx();
    EXPECT_EQ(host.Attach(WrittenDb(name), id), StatusOk);
    EXPECT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
  }
  // A key symbol offering `letters` (in key order, one group).
  void Key(const std::u16string& letters) {
    // All letters get the same weight, so the input itself prefers none of them.
    std::vector<u8> weights(letters.size(), 1);
    ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), reinterpret_cast<const u16*>(letters.data()), weights.data(),
                                     static_cast<u16>(letters.size()), 0, 0),
              StatusOk);
  }
  void Explicit(char16_t c) { ASSERT_EQ(SymbBufAddExplicit(host.symbols(), c, 0, 0), StatusOk); }
  // The builder's status is dropped here, so a failed build shows up as an empty or unexpected
  // set. Being a set, the result also hides list order and repeats; tests that care about the
  // status call ChnBuildCandidates themselves.
  std::set<std::vector<u8>> Build() {
    u32 count = 0;
    ChnBuildCandidates(ctx, &count);
    std::set<std::vector<u8>> out;
    SpellingEntry e{};
    for (u8 n = 0; SpellListCopyEntry(&ctx->spellingList, &e, n) == StatusOk; ++n)
      out.insert(std::vector<u8>(e.codes, e.codes + e.length));
    return out;
  }
};

std::vector<u8> V(const char* s) { return std::vector<u8>(s, s + std::strlen(s)); }

// The index is the digit on the key, and the digit is also the last form the key offers: Pad[2]
// gives a, b, c and 2. Keys 0 and 1 have no letters.
const std::u16string Pad[10] = {u"", u"", u"abc2", u"def3", u"ghi4", u"jkl5", u"mno6", u"pqrs7", u"tuv8", u"wxyz9"};

TEST(ChnKeyInput, PinyinOnTheTwelveKeyPad) {
  Keys k("pinyin", 225, ChnModePinyin);
  for (int key : {9, 4, 6, 6, 4}) k.Key(Pad[key]);
  EXPECT_EQ(k.Build(), (std::set<std::vector<u8>>{V("Zhong")}));
  EXPECT_EQ(std::vector<u8>(k.ctx->inputCodes, k.ctx->inputCodes + k.ctx->inputCodeCount),
            (std::vector<u8>{9, 4, 6, 6, 4}));
  EXPECT_EQ(k.ctx->flagByte & ChnFlagExplicitLetters, 0);
  // These two keys join the five already in the buffer, so the build reads 9 4 6 6 4 5 3 and the
  // spelling gains a second syllable, with its own capital.
  for (int key : {5, 3}) k.Key(Pad[key]);
  EXPECT_EQ(k.Build(), (std::set<std::vector<u8>>{V("ZhongLe")}));
  // A key whose letters are not those of a key of the database: the key analysis
  // finds nothing, so only the syllable matcher reads the letters.
  k.Key(u"ab2");
  u32 count = 0;
  EXPECT_EQ(ChnBuildCandidates(k.ctx, &count), StatusOk);
  SpellingEntry e{};
  for (u8 n = 0; SpellListCopyEntry(&k.ctx->spellingList, &e, n) == StatusOk; ++n)
    EXPECT_EQ(e.kind, SpellKindAlternative) << int(n);
  // The same eight symbols fail once the syllable matcher is off, which shows that it was the
  // source of the entries accepted above.
  ASSERT_EQ(ChnClearOption(k.ctx, ChnOptionSyllableTrie), StatusOk);
  EXPECT_EQ(ChnBuildCandidates(k.ctx, &count), StatusNoMatch);
}

// A letter's code is 0x80 plus its distance from U+3105, with 0x40 added on the first letter of a
// syllable. ㄓ is U+3113, so 14 away: 0x8E, or 0xCE as an initial. ㄨ is 35 away and gives 0xA3; ㄥ
// is 32 away and gives 0xA0.
TEST(ChnKeyInput, BopomofoOnTheTwelveKeyPad) {
  Keys k("bopomofo", 224, ChnModeBopomofo);
  k.Key(u"ㄓㄔㄕㄖ");
  k.Key(u"ㄧㄨㄩ");
  k.Key(u"ㄢㄣㄤㄥㄦ");
  // 中 and 重 ㄓㄨㄥ, 重 ㄔㄨㄥ.
  EXPECT_EQ(k.Build(), (std::set<std::vector<u8>>{{0xCE, 0xA3, 0xA0}, {0xCF, 0xA3, 0xA0}}));
  // The input codes are key numbers of the database, not positions in the input: the vowel key
  // pressed second has number 10 and the one pressed third has number 9.
  EXPECT_EQ(std::vector<u8>(k.ctx->inputCodes, k.ctx->inputCodes + 3), (std::vector<u8>{5, 10, 9}));
}

TEST(ChnKeyInput, AnalysisRefusals) {
  const struct {
    const char* what;
    std::vector<std::u16string> keys;  // a one-letter entry is an explicit character
    std::vector<int> locked;
  } cases[] = {
      {"keys then an explicit letter", {Pad[2], Pad[6], u"a"}, {}},
      {"an explicit letter then keys", {u"a", Pad[6]}, {}},
      {"a delimiter first", {u"\x1A", Pad[2]}, {}},
      {"a tone that is not locked", {Pad[2], Pad[6], u"\x1E"}, {}},
      {"two delimiters in a row", {Pad[9], u"\x1A", u"\x1A"}, {}},
      {"a key without letters of the mode", {u"123"}, {}},
  };
  // A fresh object for each case keeps the symbols of one refusal out of the next.
  for (const auto& c : cases) {
    Keys k("pinyin", 225, ChnModePinyin);
    for (const auto& key : c.keys) {
      // The string length picks the kind of symbol, so a key in this table must offer at least two
      // letters.
      if (key.size() == 1) {
        k.Explicit(key[0]);
      } else {
        k.Key(key);
      }
    }
    KeyAnalysis a{};
    EXPECT_EQ(KeyAnalyseSymbols(k.ctx, k.host.symbols(), &a), StatusNoMatch) << c.what;
    // A refusal leaves no partial result: the case that starts with the valid keys 2 and 6 also
    // reports zero codes.
    EXPECT_EQ(a.keyCodeCount, 0) << c.what;
  }
}

TEST(ChnKeyInput, MarksFoldIntoTheKeyBefore) {
  u8 codes[] = {2, 6, 30, 9, 26, 4};
  EXPECT_EQ(KeyCodesMarksValid(codes, 6), 1);
  // Folding works in place and returns the shorter count. The key stays in the low five bits and
  // the mark goes into the top three: 30 becomes 4, so key 6 turns into 6 + 128 = 134, and the
  // delimiter 26 becomes 7, so key 9 turns into 9 + 224 = 233.
  EXPECT_EQ(KeyCodesFoldMarks(codes, 6), 4);
  EXPECT_EQ(std::vector<u8>(codes, codes + 4), (std::vector<u8>{2, 6 | (4 << 5), 9 | (7 << 5), 4}));
  // A mark needs a key directly before it to fold into, so a leading mark and a second mark in a
  // row are both invalid. Code 25 does not count as such a mark.
  const u8 first[] = {27, 2};
  const u8 twice[] = {2, 28, 26};
  const u8 separator[] = {2, 25, 3};
  EXPECT_EQ(KeyCodesMarksValid(first, 2), 0);
  EXPECT_EQ(KeyCodesMarksValid(twice, 3), 0);
  EXPECT_EQ(KeyCodesMarksValid(separator, 3), 1);
  // Keys 2 and 6 and a tone-4 symbol: two codes, the tone on the second.
  Keys k("pinyin", 225, ChnModePinyin);
  k.Key(Pad[2]);
  k.Key(Pad[6]);
  k.Explicit(30);
  u8 out[ChnInputCodes];
  u8 n = 0;
  EXPECT_EQ(InputScript(k.host.symbols()), 1);
  ASSERT_EQ(KeyCodesFromSymbols(k.ctx, k.host.symbols(), out, &n, 1), StatusOk);
  EXPECT_EQ(KeyCodesFoldMarks(out, n), 2);
  EXPECT_EQ(std::vector<u8>(out, out + 2), (std::vector<u8>{2, 6 | (4 << 5)}));
}

// The comparison works on the set of letters: case, order and the digit make no difference, while
// a missing or an extra letter does.
TEST(ChnKeyInput, AKeySymbolMustOfferExactlyTheLettersOfItsKey) {
  Keys k("pinyin", 225, ChnModePinyin);
  const struct {
    std::u16string forms;
    u8 matches;
  } cases[] = {
      {u"abc2", 1}, {u"ABC", 1}, {u"cba", 1}, {u"ab2", 0}, {u"abcd", 0}, {u"2abc", 1},
  };
  for (const auto& c : cases) {
    k.Key(c.forms);
    // The loop keeps adding to one buffer, so the symbol under test is the last one.
    const SymbolEntry* s = &k.host.symbols()->symbols[k.host.symbols()->symbolCount - 1];
    EXPECT_EQ(SymbolMatchesKey(k.ctx, s, 2), c.matches);
  }
  Keys b("bopomofo", 224, ChnModeBopomofo);
  b.Key(u"ㄅㄆㄇㄈ");
  b.Key(u"ㄅㄆㄇ");
  b.Key(u"ㄅㄆㄇㄈㄉ");
  const SymbolEntry* s = b.host.symbols()->symbols;
  EXPECT_EQ(SymbolMatchesKey(b.ctx, &s[0], 1), 1);
  EXPECT_EQ(SymbolMatchesKey(b.ctx, &s[1], 1), 0);
  EXPECT_EQ(SymbolMatchesKey(b.ctx, &s[2], 1), 0);
}

TEST(ChnKeyInput, FixedSpellingOfLockedSymbols) {
  Keys k("pinyin", 225, ChnModePinyin);
  WordSymbInfo* w = k.host.symbols();
  for (int key : {9, 4, 6, 6, 4}) k.Key(Pad[key]);
  k.Explicit(27);
  const char16_t exact[] = {'Z', 'h', 'o', 'n', 'g', 27};
  for (int i = 0; i < 6; ++i) {
    // A lock settles which of its letters a symbol stands for. The first key offers w, x, y, z and
    // 9; the lock picks Z, whose capital marks the start of a syllable.
    w->symbols[i].exactChar = exact[i];
    w->symbols[i].exactLocked = 1;
  }
  SpellingEntry fixed{};
  ASSERT_EQ(FixedSpellingFromSymbols(k.ctx, w, &fixed), StatusOk);
  EXPECT_EQ(std::vector<u8>(fixed.codes, fixed.codes + fixed.length), (std::vector<u8>{'Z', 'h', 'o', 'n', 'g', 27}));
  w->symbols[3].exactChar = 'N';  // a second syllable initial in the locked part
  EXPECT_EQ(FixedSpellingFromSymbols(k.ctx, w, &fixed), StatusNoMatch);
  w->symbols[3].exactChar = 'q';  // not among the symbol's letters
  EXPECT_EQ(FixedSpellingFromSymbols(k.ctx, w, &fixed), StatusNoMatch);
  // The valid letter goes back in first, so that the lower-case start is the one thing left to
  // refuse.
  w->symbols[3].exactChar = 'n';
  w->symbols[0].exactChar = 'z';  // the locked part must start a syllable
  EXPECT_EQ(FixedSpellingFromSymbols(k.ctx, w, &fixed), StatusNoMatch);
}

TEST(ChnKeyInput, AFailedLengthIsNotAnalysedAgain) {
  Keys k("pinyin", 225, ChnModePinyin);
  for (int key : {9, 4, 6, 6, 4, 9}) k.Key(Pad[key]);
  KeyAnalysis a{};
  ASSERT_EQ(KeyAnalyseSymbols(k.ctx, k.host.symbols(), &a), StatusOk);
  KeyAnalysisPublish(k.ctx, &a);
  SpellListInit(&k.ctx->spellingList);
  // The buffer holds six symbols, one more than the length recorded as failed, so the analysis is
  // skipped and the freshly emptied list stays empty.
  k.ctx->failedSymbolCount = 5;
  PhoneticAnalyse(k.ctx);
  EXPECT_EQ(k.ctx->spellingList.count, 0);
  EXPECT_EQ(k.ctx->failedSymbolCount, 5);
  k.ctx->failedSymbolCount = ChnNoFailedCount;
  PhoneticAnalyse(k.ctx);
  EXPECT_GT(k.ctx->spellingList.count, 0);  // ZhongZ...: zhang and zhong begin with it
}

TEST(ChnKeyInput, Flag3ResetsTheAnalysisWhenItChanges) {
  ChnHost bare;
  EXPECT_EQ(ChnSetFlag3(bare.ctx()), StatusNotInitialised);
  Keys k("pinyin", 225, ChnModePinyin);
  // Both fields get values that a reset would overwrite, so the checks can tell a call that resets
  // from one that does nothing.
  k.ctx->failedSymbolCount = 3;
  k.ctx->listsStale = 0;
  ASSERT_EQ(ChnSetFlag3(k.ctx), StatusOk);
  EXPECT_EQ(k.ctx->flagByte & ChnFlag3, ChnFlag3);
  EXPECT_EQ(k.ctx->listsStale, 1);
  EXPECT_EQ(k.ctx->failedSymbolCount, ChnNoFailedCount);
  k.ctx->failedSymbolCount = 3;
  k.ctx->listsStale = 0;
  ASSERT_EQ(ChnSetFlag3(k.ctx), StatusOk);  // unchanged: nothing happens
  EXPECT_EQ(k.ctx->failedSymbolCount, 3);
  EXPECT_EQ(k.ctx->listsStale, 0);
  ASSERT_EQ(ChnClearFlag3(k.ctx), StatusOk);
  EXPECT_EQ(k.ctx->flagByte & ChnFlag3, 0);
  EXPECT_EQ(k.ctx->listsStale, 1);
}

TEST(ChnKeyInput, BopomofoKeyTableTakesOnlyBopomofoLetters) {
  chnwrite::ChnDbSource src = SourceOf("bopomofo");
  // Codes beyond the letters: ㄩ + 1 in both forms and codes of no letter at all.
  src.sub.groupCodes[10 - 1].push_back(0xA5);
  // Key numbers start at 1 and the vector at 0, hence 10 - 1. The writer accepts these extra
  // codes, so it is the loading of the table that has to leave them out.
  src.sub.groupCodes[10 - 1].push_back(0xE5);
  src.sub.groupCodes[10 - 1].push_back(0xFF);
  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(src, bytes, error)) << error;
  ChnHost host;
  ASSERT_EQ(host.Attach(bytes, 224), StatusOk);
  const ChineseContext* ctx = host.ctx();
  // The table is indexed by distance from U+3105. ㄩ is the last letter at 36, and slot 37 just
  // behind it must stay 0, the value for no key.
  EXPECT_EQ(ctx->bopomofoKeyTable[0x3129 - 0x3105], 10);  // ㄩ
  EXPECT_EQ(ctx->bopomofoKeyTable[37], 0);
  EXPECT_EQ(BopoKeyOfCode(ctx->bopomofoKeyTable, 0xA5), 0);
  // 0xC0 is the initial form of ㄅ, at distance 0, so both forms of a letter lead to the same slot.
  EXPECT_EQ(BopoKeyOfCode(ctx->bopomofoKeyTable, 0xC0), 1);
}

}  // namespace
}  // namespace qwo::test
