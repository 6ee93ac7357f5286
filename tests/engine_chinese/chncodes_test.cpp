// Cangjie and Quick input: the codes of characters read back from the code table,
// the characters typed letters offer (exact codes first, then longer ones; Quick by the
// first and last letter), the limits of the input, the candidate set's sort and
// capacity, and a choice committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chinese/chncodes.h"
#include "chinese/chnsegments.h"
#include "chn_host.h"
#include "chn_userdb.h"

namespace qwo::test {
namespace {

class Codes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.Attach(WrittenDb("cangjie"), 224), StatusOk);
    ctx = host.ctx();
    ASSERT_EQ(ChnSetInputMode(ctx, ChnModeCangjie), StatusOk);
  }
  EngineStatus TypeAndBuild(u32 mode, const char* letters) {
    EXPECT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
    SymbBufClear(host.symbols());
    for (; *letters; ++letters) EXPECT_EQ(SymbBufAddExplicit(host.symbols(), static_cast<u8>(*letters), 0, 255), StatusOk);
    u32 count = 0;
    return ChnBuildCandidates(ctx, &count);
  }
  // The candidates with their flag words.
  std::vector<std::pair<std::u16string, u16>> Candidates() {
    std::vector<std::pair<std::u16string, u16>> out;
    ChnPhrase p;
    for (u16 i = 0; i < 40 && ChnGetCandidate(ctx, i, &p) == StatusOk; ++i)
      out.push_back({Text(p), ctx->candidateList.pageFlags[i % ctx->candidateList.pageSize]});
    return out;
  }
  std::u16string Chars() {
    std::u16string s;
    for (const auto& c : Candidates()) s += c.first;
    return s;
  }
  ChnHost host;
  ChineseContext* ctx = nullptr;
};

TEST_F(Codes, CodesOfCharacters) {
  struct Case {
    char16_t ch;
    u8 n;
    const char* code;
  };
  const Case cases[] = {{u'日', 0, "A"},    {u'曰', 0, "A"},   {u'曰', 1, "XA"}, {u'明', 0, "AB"},
                        {u'易', 0, "APHH"}, {u'的', 0, "HAPI"}, {u'的', 1, "X"}, {u'我', 1, "Z"},
                        {u'閒', 0, "ANB"},  {u'電', 0, "MBWU"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    u8 code[8] = {};
    u8 length = 8;
    ASSERT_EQ(ChnGetCodeOfChar(ctx, c.ch, code, &length, c.n), StatusOk);
    EXPECT_EQ(std::string(code, code + length), c.code);
  }
  struct Refusal {
    char16_t ch;
    u8 n, capacity;
    EngineStatus status;
  };
  const Refusal refusals[] = {
      {u'的', 2, 8, StatusNotFound},        // two codes only
      {u'啊', 0, 8, StatusNotFound},        // not in the table
      {u'電', 0, 2, StatusOutputTooSmall},  // four letters into two
      {u'電', 0, 4, StatusOk},
  };
  for (const Refusal& r : refusals) {
    u8 code[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    u8 length = r.capacity;
    EXPECT_EQ(ChnGetCodeOfChar(ctx, r.ch, code, &length, r.n), r.status);
    if (r.status != StatusOk) {
      EXPECT_EQ(length, r.capacity);
      EXPECT_EQ(code[0], 9);
    }
  }
  u8 code[8], length = 8;
  EXPECT_EQ(ChnGetCodeOfChar(ctx, u'日', nullptr, &length, 0), StatusOutOfRange);
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  EXPECT_EQ(ChnGetCodeOfChar(ctx, u'日', code, &length, 0), StatusIllegalMode);
  ChnHost other;  // a database without a code table
  ASSERT_EQ(other.Attach(WrittenDb("strokes"), 224), StatusOk);
  EXPECT_EQ(ChnGetCodeOfChar(other.ctx(), u'日', code, &length, 0), StatusBadDbVersion);
  u16 first = 0, count = 9;
  ASSERT_EQ(CodeTableFind(ctx, u'啊', &first, &count), StatusOk);
  EXPECT_EQ(first, 0xFFFF);
  EXPECT_EQ(count, 0);
}

TEST_F(Codes, CangjieExactCodesFirstThenLongerOnes) {
  ASSERT_EQ(TypeAndBuild(ChnModeCangjie, "a"), StatusOk);
  const auto c = Candidates();
  ASSERT_EQ(c.size(), 9u);
  // 日 and 曰 have the code A itself: marked and first, by weight.
  EXPECT_EQ(c[0].first, u"日");
  EXPECT_EQ(c[1].first, u"曰");
  EXPECT_TRUE(c[0].second & 0x8000);
  EXPECT_TRUE(c[1].second & 0x8000);
  std::u16string rest;
  for (std::size_t k = 2; k < c.size(); ++k) {
    rest += c[k].first;
    EXPECT_FALSE(c[k].second & 0x8000);
  }
  EXPECT_EQ(rest, u"明早易昌晶旦閒");  // every code beginning with A, by weight
  struct Case {
    const char* letters;
    std::u16string chars;
  };
  const Case cases[] = {
      {"aa", u"昌晶"}, {"ab", u"明"},    {"ap", u"易"}, {"aphh", u"易"},
      {"x", u"的曰"},  {"hapi", u"的"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.letters);
    ASSERT_EQ(TypeAndBuild(ChnModeCangjie, k.letters), StatusOk);
    EXPECT_EQ(Chars(), k.chars);
  }
}

TEST_F(Codes, QuickByFirstAndLastLetter) {
  struct Case {
    const char* letters;
    std::u16string chars;
  };
  const Case cases[] = {
      {"ab", u"明閒"},               // A..B: AB and ANB, not the one-letter A
      {"ah", u"易"},                 // APHH ends with H
      {"a", u"日曰明早易昌晶旦閒"},  // A itself first, then every code beginning with A
      {"hi", u"的我"},               // HAPI and HQI
      {"xa", u"曰"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.letters);
    ASSERT_EQ(TypeAndBuild(ChnModeQuick, k.letters), StatusOk);
    EXPECT_EQ(Chars(), k.chars);
  }
  ASSERT_EQ(TypeAndBuild(ChnModeQuick, "ab"), StatusOk);
  for (const auto& c : Candidates()) EXPECT_TRUE(c.second & 0x8000) << "two letters match exactly";
}

TEST_F(Codes, InputThatOffersNothing) {
  struct Case {
    u32 mode;
    const char* letters;
  };
  const Case cases[] = {
      {ChnModeCangjie, "aaaaa"},   // five letters, no code and no code beginning
      {ChnModeCangjie, "aaaaaa"},  // six letters: more than a code holds
      {ChnModeCangjie, "q"},       // a first letter without records
      {ChnModeQuick, "abc"},       // Quick takes two letters at most
      {ChnModeQuick, "q"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.letters);
    EXPECT_EQ(TypeAndBuild(k.mode, k.letters), StatusNoMatch);
    EXPECT_EQ(ctx->spellingList.stale ? 0 : ctx->spellingList.count, 0);
  }
  // Five letters that are a code are taken: the limit is five.
  EXPECT_EQ(TypeAndBuild(ChnModeCangjie, "aphh"), StatusOk);
  // A key symbol that is no explicit letter is refused.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeCangjie), StatusOk);
  SymbBufClear(host.symbols());
  const u16 forms[] = {'a', 'b', 'c'};
  const u8 weights[] = {2, 2, 2};
  ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), forms, weights, 3, 0, 255), StatusOk);
  u32 count = 0;
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusNoMatch);
}

TEST_F(Codes, ChoosingCommitsTheCharacter) {
  ASSERT_EQ(TypeAndBuild(ChnModeCangjie, "ab"), StatusOk);
  ASSERT_EQ(Chars(), u"明");
  u8 consumed = 0;
  EXPECT_EQ(ChnSelectCandidate(ctx, 0, nullptr, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 2);
  ChnPhrase phrase;
  ASSERT_EQ(ChnGetComposedPhrase(ctx, &phrase, nullptr, nullptr), StatusOk);
  EXPECT_EQ(Text(phrase), u"明");
  EXPECT_EQ(ChnCommitPhrase(ctx), StatusOk);
  // Nothing typed after the commit: the frequent characters (none here) and no failure.
  SymbBufClear(host.symbols());
  u32 count = 0;
  EXPECT_EQ(ChnBuildCandidates(ctx, &count), StatusOk);
}

TEST_F(Codes, UserCharactersScoreAboveTheLongerCodes) {
  UserBlock user;
  ASSERT_EQ(user.Activate(ctx), StatusOk);
  // 旦 (AM) committed twice: learned as a one-character stroke-index phrase.
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(TypeAndBuild(ChnModeCangjie, "am"), StatusOk);
    ASSERT_EQ(Chars(), u"旦");
    ASSERT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusSelectionComplete);
    ASSERT_EQ(ChnCommitPhrase(ctx), StatusOk);
  }
  user.Check("after the commits");
  ASSERT_EQ(TypeAndBuild(ChnModeCangjie, "a"), StatusOk);
  const auto c = Candidates();
  ASSERT_GE(c.size(), 3u);
  EXPECT_EQ(c[0].first, u"日");  // the exact codes stay first
  EXPECT_EQ(c[1].first, u"曰");
  EXPECT_EQ(c[2].first, u"旦");  // the lightest character, lifted by the user's frequency
  EXPECT_EQ(c[2].second & 0xE000, 0x2000);
  EXPECT_EQ(Chars().substr(3), u"明早易昌晶閒");
}

TEST(StrokeSet, SortAndCapacity) {
  std::mt19937 random(5);
  for (u32 n : {0u, 1u, 2u, 8u, 9u, 10u, 31u, 200u, 1500u}) {
    for (int spread : {3, 60000, 65536}) {
      // Each entry's score is its place, so equal codes show their order.
      std::vector<StrokeCandidate> v(n);
      for (u32 k = 0; k < n; ++k) v[k] = {static_cast<u16>(random() % spread), static_cast<u16>(k)};
      std::vector<StrokeCandidate> sorted = v;
      ASSERT_EQ(StrokeSetSort(sorted.data(), n), StatusOk);
      std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.code < b.code; });
      std::vector<std::pair<u16, u16>> got, want;
      for (const auto& e : sorted) got.push_back({e.code, e.score});
      for (const auto& e : v) want.push_back({e.code, e.score});
      EXPECT_EQ(got, want) << n << " entries over " << spread;
    }
  }
  // Already sorted and reversed runs too.
  std::vector<StrokeCandidate> desc(1500);
  for (u16 k = 0; k < 1500; ++k) desc[k] = {static_cast<u16>(1500 - k), 0};
  ASSERT_EQ(StrokeSetSort(desc.data(), 1500), StatusOk);
  EXPECT_TRUE(std::is_sorted(desc.begin(), desc.end(), [](auto& a, auto& b) { return a.code < b.code; }));
  // More entries than a set holds are refused and left as they were.
  std::vector<StrokeCandidate> over(StrokeSetCapacity + 1);
  for (u32 k = 0; k < over.size(); ++k) over[k] = {static_cast<u16>(over.size() - k), 0};
  EXPECT_EQ(StrokeSetSort(over.data(), static_cast<u32>(over.size())), StatusOutOfRange);
  EXPECT_EQ(over[0].code, over.size());
  // The set keeps exact entries before the prefix ones and drops codes past 1500.
  auto set = std::make_unique<StrokeCandidateSet>();
  StrokeSetClear(set.get());
  ASSERT_EQ(StrokeSetAdd(set.get(), 7, false), StatusOk);
  ASSERT_EQ(StrokeSetAdd(set.get(), 3, true), StatusOk);
  ASSERT_EQ(StrokeSetAdd(set.get(), 9, false), StatusOk);
  ASSERT_EQ(StrokeSetAdd(set.get(), 4, true), StatusOk);
  EXPECT_EQ(set->exactCount, 2);
  EXPECT_EQ(set->entries[0].code, 3);
  EXPECT_EQ(set->entries[1].code, 4);
  EXPECT_EQ(set->entries[2].code, 7);
  EXPECT_EQ(set->entries[3].code, 9);
  EXPECT_EQ(StrokeSetFind(set.get(), 9), 3);
  EXPECT_EQ(StrokeSetFind(set.get(), 3), -1);  // exact entries are not searched
  while (set->count < StrokeSetCapacity) ASSERT_EQ(StrokeSetAdd(set.get(), 1, false), StatusOk);
  EXPECT_EQ(StrokeSetAdd(set.get(), 2, true), StatusSymbolBufferFull);
  EXPECT_EQ(set->count, StrokeSetCapacity);
  EXPECT_EQ(set->exactCount, 2);
}

TEST(CodesDebian, CodesOfATableOfCharacters) {
#ifndef TYPHRA_CHINESE_BOPOMOFO_DB
  GTEST_SKIP() << "the Debian word data is not unpacked";
#else
  std::vector<u8> bytes;
  {
    std::FILE* f = std::fopen(TYPHRA_CHINESE_BOPOMOFO_DB, "rb");
    ASSERT_NE(f, nullptr);
    u8 buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
  }
  ChnHost debian;
  ASSERT_EQ(debian.Attach(bytes, 224), StatusOk);
  ChineseContext* ctx = debian.ctx();
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeCangjie), StatusOk);
  struct Case {
    char16_t ch;
    const char* code;
  };
  // cangjie5's first code of each; 國 wirm, 明 ab, 中 l.
  const Case cases[] = {{u'中', "L"}, {u'國', "WIRM"}, {u'明', "AB"}, {u'的', "HAPI"}, {u'電', "MBWU"}};
  for (const Case& c : cases) {
    u8 code[8];
    u8 length = 8;
    ASSERT_EQ(ChnGetCodeOfChar(ctx, c.ch, code, &length, 0), StatusOk) << c.code;
    EXPECT_EQ(std::string(code, code + length), c.code);
  }
  // Typed on the code letters, each character is offered among its code's exact ones.
  for (const Case& c : cases) {
    SymbBufClear(debian.symbols());
    for (const char* l = c.code; *l; ++l) SymbBufAddExplicit(debian.symbols(), static_cast<u8>(*l + 32), 0, 255);
    u32 count = 0;
    ASSERT_EQ(ChnBuildCandidates(ctx, &count), StatusOk) << c.code;
    bool found = false;
    ChnPhrase p;
    for (u16 i = 0; i < 20 && !found && ChnGetCandidate(ctx, i, &p) == StatusOk; ++i)
      found = p.count == 1 && p.chars[0] == c.ch;
    EXPECT_TRUE(found) << c.code;
  }
#endif
}

}  // namespace
}  // namespace qwo::test
