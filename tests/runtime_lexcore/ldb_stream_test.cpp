// The word streams: the decoder on writer output and on hand-made and damaged
// streams, the search preparation, the exact and the correction search
// against a word-by-word reference, and the look-ups built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "common/charprops.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/ling.h"
#include "lexcore/stores.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::U;
using u64 = std::uint64_t;

std::vector<std::string> Utf8Words(const std::vector<std::u16string>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(lxt::Utf8(w));
  return out;
}

// Distinct words over a small alphabet, mostly short, so that columns hold
// long runs as well as short ones; the last is the only one of 12 characters,
// so its last column holds a run of more than 255 words.
std::vector<std::u16string> RandomWords(std::size_t n, u32 seed, const std::u16string& letters = u"abcdefgh") {
  std::mt19937 random(seed);
  std::set<std::u16string> seen;
  std::vector<std::u16string> out;
  while (out.size() + 1 < n) {
    const u32 length = 1 + (random() % 7 == 0 ? random() % 11 : random() % 4);
    std::u16string w;
    for (u32 i = 0; i < length; ++i) w += letters[random() % letters.size()];
    if (seen.insert(w).second) out.push_back(w);
  }
  out.push_back(std::u16string(12, letters[0]));
  return out;
}

std::vector<std::u16string> SmallTxt() {
  std::vector<std::u16string> words;
  std::string error;
  EXPECT_TRUE(ldbwrite::ParseWordList(lxt::ReadDataFile("small.txt"), words, error)) << error;
  return words;
}

struct Variant {
  const char* name;
  ldbwrite::LdbWriterOptions options;
};

std::vector<Variant> Variants() {
  std::vector<Variant> v;
  auto add = [&](const char* name, auto edit) {
    ldbwrite::LdbWriterOptions o;
    o.language = 9;
    edit(o);
    v.push_back({name, o});
  };
  add("default", [](auto&) {});
  add("no jump records", [](auto& o) { o.skipStride = 0; });
  add("jump records every 8 bytes", [](auto& o) { o.skipStride = 8; });
  add("runs of at most 3 words", [](auto& o) { o.maxEntryRun = 3; });
  add("zero-length runs", [](auto& o) { o.zeroRunEvery = 2; });
  add("escape runs only", [](auto& o) { o.codeCount = 0; });
  add("three code bytes", [](auto& o) { o.codeCount = 3; });
  add("no paired codes", [](auto& o) { o.pairedCodes = false; });
  add("alphabet by code point", [](auto& o) { o.alphabetOrder = ldbwrite::AlphabetOrder::CodePoint; });
  add("shuffled alphabet and columns", [](auto& o) {
    o.alphabetOrder = ldbwrite::AlphabetOrder::Shuffled;
    o.sectionOrder = ldbwrite::SectionOrder::Shuffled;
  });
  add("columns descending, spare columns", [](auto& o) {
    o.sectionOrder = ldbwrite::SectionOrder::Descending;
    o.sectionCount = 24;
  });
  return v;
}

// --- The decoder over whole databases -----------------------------------------------------

TEST(LexcoreLdbStreams, EveryWordOfWriterOutputInOrder) {
  const std::vector<std::u16string> lists[] = {SmallTxt(), RandomWords(700, 1)};
  for (const auto& words : lists) {
    for (const Variant& v : Variants()) {
      SCOPED_TRACE(v.name);
      Engine e;
      ldbwrite::LdbLayout layout = lxt::PlanLdb(Utf8Words(words), v.options);
      ASSERT_EQ(e.Load(lxt::BuildLdb(layout)), StatusOk);
      e.ldb().logReads = true;
      EXPECT_EQ(e.Enumerate(), words);
      // The last section ends at the end of the file: no chunk reaches past it.
      const u32 size = static_cast<u32>(e.ldb().File(0x109).size());
      for (const auto& [offset, count] : e.ldb().reads) EXPECT_LE(offset + count, size);
    }
  }
}

TEST(LexcoreLdbStreams, RunsLongerThan255WordsAndJumps) {
  const auto words = RandomWords(700, 2);
  ldbwrite::LdbWriterOptions o;
  o.sectionOrder = ldbwrite::SectionOrder::Descending;
  const ldbwrite::LdbLayout layout = lxt::PlanLdb(Utf8Words(words), o);
  EXPECT_GT(layout.stats.extendedRuns, 0u);
  EXPECT_GT(layout.stats.skipRecords, 10u);

  // The last column is tested first and rules out every word but the last:
  // the other columns then follow their jump records to it, so far fewer
  // bytes are read than the streams hold.
  Engine e;
  ASSERT_EQ(e.Load(lxt::BuildLdb(layout)), StatusOk);
  std::u16string last = words.back();
  e.Type(last);
  LdbPrepareSearch(e.s(), e.w(), 0, static_cast<u16>(last.size()), 0);
  e.ldb().logReads = true;
  const auto found = e.Decode();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back(), last);
  u64 bytes = 0;
  for (const auto& [offset, count] : e.ldb().reads) bytes += count;
  EXPECT_LT(bytes, (e.ldb().File(0x109).size() - e.s()->tables.sectionOffsets[0]) / 2);
}

// The decoder on a hand-made layout: one column over the alphabet a, b, c.
ldbwrite::LdbLayout HandMade(std::vector<u8> section) {
  ldbwrite::LdbLayout l;
  l.language = 0x109;
  l.alphabet = {0x0000, u'a', u'b', u'c', 0x16FD, 0x16FE, 0x16FF};
  l.codeChar.fill(0xFE);
  l.codeChar[0] = 1, l.codeCount[0] = 2;  // a a
  l.codeChar[1] = 2, l.codeCount[1] = 1;  // b
  l.codeChar[2] = 3, l.codeCount[2] = 0;  // an empty run of c
  l.codeChar[3] = 9;                      // a class outside the alphabet
  l.sectionOrder = {0};
  l.sections = {std::move(section)};
  return l;
}

std::u16string Repeat(char16_t c, u32 n) { return std::u16string(n, c); }

TEST(LexcoreLdbStreams, HandMadeRecords) {
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    std::u16string words;  // one character per word
  };
  const Case cases[] = {
      {"code bytes", {0, 1, 0, 0xFF, 4}, u"aabaa"},
      {"escape run", {0xFF, 3, 4, 1, 0xFF, 4}, u"ccccb"},
      {"extended run", {0xFF, 2, 0x2C, 0xFF, 6, 1, 0, 0xFF, 4}, Repeat(u'b', 300) + u"aa"},
      {"escape run followed by an escape that is no extension", {0xFF, 1, 3, 0xFF, 2, 1, 0xFF, 4}, u"aaab"},
      {"empty runs", {2, 1, 2, 2, 0xFF, 3, 0, 0, 0xFF, 4}, u"baa"},
      {"jump records between runs", {0xFF, 5, 0, 3, 0, 9, 0, 1, 0, 0xFF, 4}, u"aabaa"},
      {"jump into itself", {0, 0xFF, 5, 0, 9, 0, 2, 1, 0, 0xFF, 4}, u"aabaa"},
      {"jump past the section", {0, 0xFF, 5, 0, 3, 0, 200, 1, 0, 0xFF, 4}, u"aabaa"},
      {"class outside the alphabet ends the stream", {0, 1, 3, 0, 0xFF, 4}, u"aab"},
      {"escape class outside the alphabet", {0, 0xFF, 7, 3, 1, 0xFF, 4}, u"aa"},
      {"no end code", {0, 1}, u"aab"},
      {"escape cut short", {0, 0xFF}, u"aa"},
      {"extension cut short", {0xFF, 1, 2, 0xFF, 6}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    ASSERT_EQ(e.Load(lxt::BuildLdb(HandMade(c.bytes))), StatusOk);
    std::u16string got;
    for (const auto& w : e.Enumerate()) {
      ASSERT_EQ(w.size(), 1u);
      got += w;
    }
    EXPECT_EQ(got, c.words);
  }
}

// Jump records that point into themselves or past their section are read past:
// the search then reads on run by run and finds the same words.
TEST(LexcoreLdbStreams, DamagedJumpRecordsAreReadPast) {
  const auto words = RandomWords(500, 6);
  ldbwrite::LdbWriterOptions o;
  o.skipStride = 8;
  o.sectionOrder = ldbwrite::SectionOrder::Descending;
  const ldbwrite::LdbLayout good = lxt::PlanLdb(Utf8Words(words), o);
  const u8 jump = static_cast<u8>(
      std::find(good.alphabet.begin(), good.alphabet.end(), u16{0x16FE}) - good.alphabet.begin());
  for (const u16 delta : {u16{2}, u16{0xFFFF}}) {
    ldbwrite::LdbLayout layout = good;
    u32 damaged = 0;
    for (auto& section : layout.sections) {
      // The writer leads every block with a jump record to the next one.
      for (u32 at = 0, k = 0; at + 6 <= section.size() && section[at] == 0xFF && section[at + 1] == jump; ++k) {
        const u32 next = at + ((section[at + 4] << 8) | section[at + 5]);
        if (k % 2 == 1) {
          section[at + 4] = static_cast<u8>(delta >> 8);
          section[at + 5] = static_cast<u8>(delta);
          ++damaged;
        }
        at = next;
      }
    }
    ASSERT_GT(damaged, 10u);
    Engine e;
    ASSERT_EQ(e.Load(lxt::BuildLdb(layout)), StatusOk);
    EXPECT_EQ(e.Enumerate(), words);
    e.Type(words.back());
    LdbPrepareSearch(e.s(), e.w(), 0, static_cast<u16>(words.back().size()), 0);
    EXPECT_EQ(e.Decode(), std::vector<std::u16string>{words.back()});
  }
}

TEST(LexcoreLdbStreams, WordNumbersThatWouldWrapEndTheStream) {
  // 0xFFFF words a run, over and over: the sum of run ends cannot pass the range.
  std::vector<u8> bytes;
  for (int i = 0; i < 70000; ++i) {
    const u8 run[] = {0xFF, 1, 0xFF, 0xFF, 6, 0xFF};
    bytes.insert(bytes.end(), run, run + 6);
  }
  bytes.insert(bytes.end(), {0xFF, 4});
  Engine e;
  ASSERT_EQ(e.Load(lxt::BuildLdb(HandMade(bytes))), StatusOk);
  // Only column 0 is tested, and no word of class a is allowed: the decoder
  // reads the whole stream and stops at the range's end without wrapping.
  e.Type(u"b");
  LdbPrepareSearch(e.s(), e.w(), 0, 1, 0);
  EXPECT_TRUE(e.Decode().empty());
  EXPECT_EQ(e.s()->decoder.ended, 1);
}

TEST(LexcoreLdbStreams, FailedReadsEndTheSearchWithoutGarbage) {
  const auto words = RandomWords(300, 3);
  const std::vector<u8> file = lxt::WriteLdb(Utf8Words(words), lxt::Options([](auto& o) { o.skipStride = 16; }));
  u64 total = 0;
  {
    Engine e;
    ASSERT_EQ(e.Load(file), StatusOk);
    const u64 before = e.ldb().calls;
    ASSERT_EQ(e.Enumerate(), words);
    total = e.ldb().calls - before;
  }
  for (u64 n = 0; n < total; n += 3) {
    Engine e;
    ASSERT_EQ(e.Load(file), StatusOk);
    e.ldb().failAfter = static_cast<long>(e.ldb().calls + n);
    const auto got = e.Enumerate();
    ASSERT_LE(got.size(), words.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), words.begin())) << "failing after " << n << " reads";
    EXPECT_EQ(e.s()->decoder.ended, 1);
  }
  // Short deliveries are failures too.
  Engine e;
  ASSERT_EQ(e.Load(file), StatusOk);
  e.ldb().maxDelivery = 19;
  const auto got = e.Enumerate();
  EXPECT_TRUE(std::equal(got.begin(), got.end(), words.begin()));
  EXPECT_LT(got.size(), words.size());
}

TEST(LexcoreLdbStreams, SectionsPastTheEndOfTheFile) {
  const auto words = RandomWords(200, 4);
  std::vector<u8> file = lxt::WriteLdb(Utf8Words(words));
  file.resize(file.size() - 30);  // the last column loses its end
  Engine e;
  ASSERT_EQ(e.Load(file), StatusOk);
  const auto got = e.Enumerate();
  EXPECT_TRUE(std::equal(got.begin(), got.end(), words.begin()));
  EXPECT_LT(got.size(), words.size());
}

// --- Search preparation ------------------------------------------------------------------

class LexcorePrepared : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(e.Load(lxt::WriteLdb({"abcdefgh", "xyz", "ABC", "ijklmnop"})), StatusOk); }
  u8 Allowed(u32 p, char16_t c) { return e.s()->search.allowed[p][LdbCharClass(e.s(), c)]; }
  u8 Exact(u32 p, char16_t c) { return e.s()->search.exact[p][LdbCharClass(e.s(), c)]; }
  u8 Merged(u32 p, char16_t c) { return e.s()->search.merged[p][LdbCharClass(e.s(), c)]; }
  // A tap symbol: two groups, the first preferred.
  void Tap(char16_t first, char16_t second) { e.Tap(std::u16string{first, second}, {200, 60}); }
  Engine e;
};

TEST_F(LexcorePrepared, GroupsWeightsAndPositions) {
  Tap(u'a', u'b');           // 0: a tap, the second group not exact
  e.Key(u"cd");              // 1: an ambiguous key, every group exact
  e.Alternatives(u"ef", {9, 4});  // 2: host alternatives
  e.Type(u"g");              // 3: an explicit character
  e.Type(u"q");              // 4: a character the database lacks
  LdbPrepareSearch(e.s(), e.w(), 0, 5, 0);
  const LdbSearch& q = e.s()->search;
  EXPECT_EQ(Allowed(0, u'a'), 200);
  EXPECT_EQ(Allowed(0, u'b'), 60);
  EXPECT_EQ(Exact(0, u'a'), 1);
  EXPECT_EQ(Exact(0, u'b'), 0);
  EXPECT_EQ(Allowed(0, u'A'), 200);  // the upper-case forms too
  EXPECT_EQ(Allowed(1, u'c'), 1);
  EXPECT_EQ(Exact(1, u'd'), 1);
  EXPECT_EQ(Allowed(2, u'e'), 9);
  EXPECT_EQ(Allowed(2, u'f'), 4);
  EXPECT_EQ(Exact(2, u'f'), 1);
  EXPECT_EQ(Allowed(3, u'g'), 3);
  EXPECT_EQ(Allowed(0, u'c'), 0);
  EXPECT_EQ(q.position[0], 0);
  EXPECT_EQ(q.position[1], 0);
  EXPECT_EQ(q.position[2], 0);
  EXPECT_EQ(q.position[3], 1);  // explicit: one definite choice
  EXPECT_EQ(q.columns, 5);
  EXPECT_EQ(q.correction, 0);
  EXPECT_EQ(q.differs, 0);
  // Characters the database lacks mark nothing.
  for (u32 c = 0; c < LdbMaxAlphabet; ++c) EXPECT_EQ(q.allowed[4][c], 0) << c;
}

TEST_F(LexcorePrepared, LockedSymbolFixesItAndEveryEarlierPosition) {
  e.Key(u"abc");
  e.Key(u"def");
  e.Key(u"ghi");
  e.w()->symbols[0].exactChar = u'c';
  e.w()->symbols[1].exactChar = u'B';
  e.w()->symbols[1].locked = 1;
  LdbPrepareSearch(e.s(), e.w(), 0, 3, 0);
  const LdbSearch& q = e.s()->search;
  EXPECT_EQ(q.position[0], 2);
  EXPECT_EQ(q.position[1], 2);
  EXPECT_EQ(q.position[2], 0);
  EXPECT_EQ(Allowed(0, u'c'), 1);
  EXPECT_EQ(Allowed(0, u'C'), 1);
  EXPECT_EQ(Allowed(0, u'a'), 0);
  EXPECT_EQ(Allowed(1, u'b'), 1);
  EXPECT_EQ(Exact(1, u'B'), 1);
  EXPECT_EQ(Allowed(1, u'd'), 0);
  EXPECT_EQ(Allowed(2, u'h'), 1);
}

TEST_F(LexcorePrepared, CorrectionWindow) {
  const std::u16string keys[] = {u"ab", u"cd", u"ef", u"gh", u"ij", u"kl"};
  for (const auto& k : keys) Tap(k[0], k[1]);
  // L = 6, a = 2: column 3 merges positions 1..5.
  LdbPrepareSearch(e.s(), e.w(), 0, 6, 2);
  for (char16_t c : std::u16string(u"cdefghijkl")) EXPECT_NE(Merged(3, c), 0) << char(c);
  EXPECT_EQ(Merged(3, u'a'), 0);
  EXPECT_EQ(Merged(3, u'b'), 0);
  EXPECT_NE(Merged(7, u'k'), 0);  // the window reaches L + a columns
  EXPECT_EQ(Merged(8, u'k'), 0);
  EXPECT_EQ(e.s()->search.differs, 0);
  // Correction bits 1: the first groups only, and the weights make them differ.
  LdbPrepareSearch(e.s(), e.w(), 0, 6, 1);
  EXPECT_NE(Merged(3, u'c'), 0);
  EXPECT_EQ(Merged(3, u'd'), 0);
  EXPECT_EQ(e.s()->search.differs, 1);
  // A locked position keeps only its own classes.
  e.w()->symbols[3].locked = 1;
  e.w()->symbols[3].exactChar = u'g';
  LdbPrepareSearch(e.s(), e.w(), 0, 6, 2);
  EXPECT_NE(Merged(3, u'g'), 0);
  EXPECT_EQ(Merged(3, u'i'), 0);
  EXPECT_NE(Merged(4, u'g'), 0);
}

TEST(LexcoreLdbSearch, OneCharacterSearchOffersEachFirstCharacterOnce) {
  Engine e;
  ASSERT_EQ(e.Load(lxt::WriteLdb({"as", "a", "be", "an", "b", "at", "c"})), StatusOk);
  e.Key(u"abc");
  e.w()->maxCandidateLength = 1;
  LdbPrepareSearch(e.s(), e.w(), 0, 1, 0);
  // After a one-character word its character is not offered again; a longer
  // word ahead of it still is (the list cuts it to its first character).
  EXPECT_EQ(e.Decode(), (std::vector<std::u16string>{u"as", u"a", u"be", u"b", u"c"}));
}

// --- Exact and correction search against a word-by-word reference ------------------------------

// Whether the search as prepared lets `word` through, judged word by word.
bool Lets(const LinguisticState& s, const std::u16string& word) {
  const LdbSearch& q = s.search;
  const LdbTables& t = s.tables;
  const u32 n = t.sectionCount, L = q.length, a = Allowance(L);
  if (L > n) return false;
  std::vector<u16> cls(n);
  for (u32 p = 0; p < n; ++p) cls[p] = p < word.size() ? LdbCharClass(&s, word[p]) : t.indexNul;
  auto prefix = [&] {
    for (u32 p = 0; p < L; ++p)
      if (q.allowed[p][cls[p]] == 0) return false;
    return true;
  };
  if (q.correction == 0) return prefix();
  const u32 high = L + a >= n ? 0 : L + a;
  const u32 low = L > a ? L - a - 1 : 0;
  if (high != 0 && cls[high] != t.indexNul) return prefix();
  if (low != 0 && cls[low] == t.indexNul) return false;
  if (q.modeBit2 && q.allowed[0][cls[0]] == 0) return false;
  if (q.modeBit4 && L > 1 && q.allowed[0][cls[0]] == 0 && q.allowed[1][cls[0]] == 0) return false;
  if (q.modeNonZero) return true;
  std::vector<u32> order;
  if (low != 0) order.push_back(low);
  for (u32 c = 0; c < n; ++c)
    if (c != low || low == 0) order.push_back(c);
  u32 allowance = a;
  for (u32 i = 0; i < std::min(L + a, n); ++i) {
    const u32 c = order[i];
    if (cls[c] == t.indexNul) return true;
    if (q.merged[c][cls[c]] != 0) continue;
    if (allowance > 0) {
      --allowance;
    } else if (!(q.differs && (c >= L || q.allowed[c][cls[c]] != 0))) {
      return false;
    }
  }
  return true;
}

// Random symbols over the letters: keys, taps, alternatives and explicit characters.
void RandomSymbols(Engine& e, std::mt19937& random, u32 L, const std::u16string& letters) {
  e.Clear();
  for (u32 p = 0; p < L; ++p) {
    auto letter = [&] { return letters[random() % letters.size()]; };
    switch (random() % 4) {
      case 0: {
        std::u16string k;
        for (u32 i = 0, n = 1 + random() % 3; i < n; ++i) k += letter();
        e.Key(k);
        break;
      }
      case 1: {
        std::u16string chars(1, letter());
        std::vector<u8> weights{static_cast<u8>(100 + random() % 156)};
        for (u32 g = 1, n = 1 + random() % 3; g < n; ++g) {
          chars += letter();
          weights.push_back(static_cast<u8>(1 + random() % 99));
        }
        e.Tap(chars, weights);
        break;
      }
      case 2:
        e.Alternatives(std::u16string{letter(), letter()}, {static_cast<u8>(1 + random() % 255), 1});
        break;
      default:
        e.Type(std::u16string(1, letter()));
        break;
    }
  }
}

TEST(LexcoreLdbSearch, ExactAndCorrectionSearchMatchTheReference) {
  const std::u16string letters = u"abcdef";
  const auto words = RandomWords(600, 5, letters);
  const ldbwrite::LdbWriterOptions variants[] = {
      lxt::Options([](auto&) {}), lxt::Options([](auto& o) { o.skipStride = 8; }),
      lxt::Options([](auto& o) { o.skipStride = 0, o.maxEntryRun = 2; })};
  for (const ldbwrite::LdbWriterOptions& options : variants) {
    Engine e;
    ASSERT_EQ(e.Load(lxt::WriteLdb(Utf8Words(words), options)), StatusOk);
    e.w()->maxCandidateLength = 32;
    std::mt19937 random(11);
    for (int round = 0; round < 150; ++round) {
      const u32 L = 1 + random() % 9;
      const u8 correction = static_cast<u8>(random() % 3);
      const i32 modes[] = {0, 2, 3, 4, 5};
      ASSERT_EQ(LingSetSearchMode(e.s(), modes[random() % 5]), StatusOk);
      RandomSymbols(e, random, L, letters);
      if (round % 10 == 0) {
        e.w()->symbols[random() % L].locked = 1;
        for (u32 p = 0; p < L; ++p) e.w()->symbols[p].exactChar = letters[random() % letters.size()];
      }
      LdbPrepareSearch(e.s(), e.w(), 0, static_cast<u16>(L), correction);
      std::vector<std::u16string> expected;
      for (const auto& w : words)
        if (Lets(*e.s(), w)) expected.push_back(w);
      ASSERT_EQ(e.Decode(), expected) << "round " << round << " L " << L << " correction " << int(correction)
                                      << " mode " << e.s()->searchMode;
    }
  }
}

TEST(LexcoreLdbSearch, CorrectionsLetShorterAndDifferingWordsThrough) {
  // L = 6, a = 2, 12 columns: words of 9 or more characters need their first 6
  // allowed; words of 4 to 8 may miss the merged sets in 2 columns.
  Engine e;
  ASSERT_EQ(e.Load(lxt::WriteLdb({"abcdefxyzabc", "abcdefghi", "abzzzzghi", "abcdef", "abxdyf", "abxxxf", "abcd", "abc",
                                  "zbcdef"})),
            StatusOk);
  e.Type(u"abcdef");
  LdbPrepareSearch(e.s(), e.w(), 0, 6, 2);
  EXPECT_EQ(e.Decode(), (std::vector<std::u16string>{u"abcdefxyzabc", u"abcdefghi", u"abcdef", u"abxdyf", u"abcd",
                                                     u"zbcdef"}));
  // Search mode 2: the first character must be allowed at the first position.
  ASSERT_EQ(LingSetSearchMode(e.s(), 2), StatusOk);
  LdbPrepareSearch(e.s(), e.w(), 0, 6, 2);
  EXPECT_EQ(e.Decode(), (std::vector<std::u16string>{u"abcdefxyzabc", u"abcdefghi", u"abcdef", u"abxdyf", u"abxxxf",
                                                     u"abcd"}));
}

// --- Look-ups ------------------------------------------------------------------------

TEST(LexcoreLdbLookups, FindWord) {
  Engine e;
  const auto words = SmallTxt();
  ASSERT_EQ(e.Load(lxt::WriteLdb(Utf8Words(words), lxt::Options([](auto& o) { o.skipStride = 16; }))), StatusOk);
  auto find = [&](const std::u16string& w, u16 completion = 0) {
    SelectionEntry entry = lxt::Entry(w);
    entry.completionLength = completion;
    return LdbFindWord(e.s(), entry);
  };
  for (const auto& w : words) EXPECT_EQ(find(w), StatusWordFound) << lxt::Utf8(w);
  EXPECT_EQ(find(u"The"), StatusWordFound);  // case partners
  // A word that only begins a database word is not the word.
  for (const char* w : {"th", "interna", "caf", "o", "thei"}) EXPECT_EQ(find(U(w)), StatusNoMoreEntries) << w;
  EXPECT_EQ(find(u"internationalizations"), StatusNoMoreEntries);
  EXPECT_EQ(find(u"zebra"), StatusNoMoreEntries);
  EXPECT_EQ(find(u"the", 1), StatusNoMoreEntries);  // a word with a completion part is not searched
  EXPECT_EQ(find(std::u16string(33, u'a')), StatusNoMoreEntries);

  // The host's filter decides which database characters stand for a typed one.
  e.s()->local.charFilter = [](void*, u16* c) {
    if (*c == 0xE9) *c = u'e';
    return 0;
  };
  EXPECT_EQ(find(u"cafe"), StatusWordFound);
  e.s()->local.charFilter = nullptr;
  EXPECT_EQ(find(u"cafe"), StatusNoMoreEntries);

  EXPECT_EQ(LdbSelectLanguage(e.s(), 0), StatusNotLoaded);
  EXPECT_EQ(find(u"the"), StatusNoMoreEntries);
}

TEST(LexcoreLdbLookups, FormatVersion) {
  Engine e;
  u16 text[64];
  u16 length = 7;
  EXPECT_EQ(LdbFormatVersion(e.s(), text, 43, &length), StatusNotLoaded);
  ASSERT_EQ(e.Load(lxt::WriteLdb({"a"}, lxt::Options([](auto& o) { o.contentVersion = {1, 0x2A, 3, 0xFF}; }))), StatusOk);
  EXPECT_EQ(LdbFormatVersion(e.s(), text, 42, &length), StatusBufferTooSmall);
  EXPECT_EQ(LdbFormatVersion(e.s(), nullptr, 43, &length), StatusBadParameter);
  ASSERT_EQ(LdbFormatVersion(e.s(), text, 43, &length), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text), length), u"QWO LDB T02.03 L09.01 V01.2A.03.FF");
  e.ldb().failAfter = static_cast<long>(e.ldb().calls);
  EXPECT_EQ(LdbFormatVersion(e.s(), text, 43, &length), StatusReadFailed);
  EXPECT_EQ(LdbFormatVersion(nullptr, text, 43, &length), StatusBadParameter);
}

TEST(LexcoreLdbLookups, BuiltInPairWords) {
  Engine e;
  std::vector<u8> image(10240, 0);
  ldbwrite::LdbWriterOptions o;
  o.pairs = {{u"brb", u"be right back"}, {u"Ty", u"thank you"}, {u"x", std::u16string(40, u'y')}};
  const std::vector<u8> file = lxt::WriteLdb({"be", "back"}, o);
  ASSERT_EQ(e.Load(file), StatusOk);
  u16 word[32] = {u't', u'y'};
  EXPECT_EQ(LdbHasPairWord(e.s(), word, 2, false, false), 0);  // no substitution store image
  EXPECT_EQ(LdbFindPair(e.s(), word, 2, nullptr, nullptr, nullptr), StatusNoMoreEntries);  // no block

  e.s()->asdb = image.data();
  ASSERT_EQ(e.Load(file), StatusOk);
  ASSERT_EQ(e.s()->pairs.present, 1);
  u16 substitution[32], n = 0, index = 99;
  ASSERT_EQ(LdbFindPair(e.s(), word, 2, substitution, &n, &index), StatusOk);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(substitution), n), u"thank you");
  const u16 brb[] = {u'B', u'R', u'B'};
  EXPECT_EQ(LdbFindPair(e.s(), brb, 3, nullptr, nullptr, &index), StatusOk);
  EXPECT_EQ(index, 0);
  const u16 x[] = {u'x'};
  EXPECT_EQ(LdbFindPair(e.s(), x, 1, nullptr, nullptr, &index), StatusNoMoreEntries);  // too long to hold
  EXPECT_EQ(LdbFindPair(e.s(), word, 1, nullptr, nullptr, &index), StatusNoMoreEntries);

  EXPECT_EQ(LdbHasPairWord(e.s(), word, 2, true, false), 0);  // "ty" is not "Ty" exactly
  EXPECT_EQ(LdbHasPairWord(e.s(), word, 2, false, true), 2);
  EXPECT_EQ(word[0], u'T');  // the database's characters were copied over
  EXPECT_EQ(LdbHasPairWord(e.s(), word, 2, true, false), 2);
  EXPECT_EQ(LdbHasPairWord(e.s(), word, 0, false, false), 0);
  EXPECT_EQ(LdbHasPairWord(e.s(), word, 33, false, false), 0);

  // Without a language there is no pair block, and no pair holds the word.
  EXPECT_EQ(LdbSelectLanguage(e.s(), 0), StatusNotLoaded);
  EXPECT_EQ(LdbHasPairWord(e.s(), word, 2, false, false), 0);
  EXPECT_EQ(LdbFindPair(e.s(), word, 2, nullptr, nullptr, &index), StatusNoMoreEntries);
}

}  // namespace
