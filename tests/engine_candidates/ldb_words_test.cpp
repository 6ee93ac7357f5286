// Word sections: the section coding read through hand-made sections, the
// decoder over writer output of every variant, and exact word lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "candidates/languages.h"
#include "ldb_host.h"

namespace qwo::test {
namespace {

using ldbwrite::LdbLayout;
using ldbwrite::LdbWriterOptions;

// --- Hand-made sections ---------------------------------------------------------
// Alphabet in this order: U+0000, a, b, c, U+16FD, U+16FE, U+16FF.
constexpr u8 kA = 1, kB = 2, kC = 3, kEnd = 4, kSkip = 5, kExt = 6;
// The escape byte. An alphabet index and a one-byte count follow it for a plain run; the indexes
// kEnd, kSkip and kExt turn it into an end code, a skip record or an extension of the count before
// it.
constexpr u8 FF = 0xFF;

// Builds one section and the words it stands for, entry by entry.
struct SectionBuilder {
  std::vector<u8> bytes;
  std::u16string chars;  // one character per word

  // Valid for indexes 0 to 3 only. The special indexes have no character here and must not be
  // passed.
  static char16_t Char(u8 index) { return static_cast<char16_t>(u"\0abc"[index]); }
  // Nothing ties the arguments to the layout: index and count have to equal codeChar[b] and
  // codeCount[b] of the layout the bytes go into, or Words() will expect something the section
  // does not say.
  SectionBuilder& Code(u8 b, u8 index, u32 count) {
    bytes.push_back(b);
    chars.append(count, Char(index));
    return *this;
  }
  SectionBuilder& Escape(u8 index, u8 count) {
    bytes.insert(bytes.end(), {FF, index, count});
    chars.append(count, Char(index));
    return *this;
  }
  // Writes a run too long for one count byte: the low byte in the escape, the high byte in an
  // extension right behind it. low 44 and high 1 give 44 + 256 = 300 words.
  SectionBuilder& Extended(u8 index, u8 low, u8 high) {
    bytes.insert(bytes.end(), {FF, index, low, FF, kExt, high});
    chars.append(low + 256u * high, Char(index));
    return *this;
  }
  SectionBuilder& End() {
    bytes.insert(bytes.end(), {FF, kEnd});
    return *this;
  }
  // One-character words (a database of a single section).
  std::vector<std::u16string> Words() const {
    std::vector<std::u16string> out;
    for (char16_t c : chars) out.emplace_back(1, c);
    return out;
  }
};

LdbLayout Crafted(std::vector<std::vector<u8>> sections) {
  LdbLayout l;
  l.language = 0x0109;
  l.alphabet = {0x0000, u'a', u'b', u'c', 0x16FD, 0x16FE, 0x16FF};
  // No code byte means anything yet: the index lies outside the seven-character alphabet and the
  // count is 0. A test that uses code bytes has to fill in codeChar and codeCount for them.
  l.codeChar.fill(0xFE);
  l.codeCount.fill(0);
  // Has to run before the sections are moved out below. A test that passes no sections and assigns
  // them later must assign sectionOrder too, since it is left empty here.
  for (std::size_t i = 0; i < sections.size(); ++i) l.sectionOrder.push_back(static_cast<u8>(i));
  l.sections = std::move(sections);
  return l;
}

// A host with `bytes` loaded as English.
void Load(LdbHost& host, std::vector<u8> bytes) {
  host.SetFile(0x0109, std::move(bytes));
  // A failed ASSERT in a helper returns from the helper only; the calling test is marked as failed
  // but carries on with a host that is not ready.
  ASSERT_EQ(host.Install(), StatusOk);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
}

// A file offset taken from the loaded tables, so it is meaningful after Load and for the database
// that is current.
u32 SectionStart(LdbHost& host, int section) { return host.info()->ldb.tables.ldbSectionOffset[section]; }

// Matches reads that start exactly at the offset. A read that starts earlier and runs across it
// does not count, which is what lets the tests tell a jump from reading straight on. Needs
// logReads.
bool Fetched(const LdbHost& host, u32 offset) {
  return std::any_of(host.log.begin(), host.log.end(), [&](const ReadCall& r) { return r.offset == offset; });
}

TEST(LdbSections, EscapedRunWithExtensionCoversOverAByteOfWords) {
  SectionBuilder s;
  s.Extended(kA, 44, 1).Escape(kB, 1).End();
  LdbHost host;
  Load(host, BuildLdb(Crafted({s.bytes})));
  const auto words = host.Enumerate();
  // 44 + 256 * 1 = 300 words from the extended run and one from the escape after it.
  ASSERT_EQ(words.size(), 301u);
  EXPECT_EQ(std::count(words.begin(), words.end(), u"a"), 300);
  EXPECT_EQ(words.back(), u"b");
}

TEST(LdbSections, TwoCodeBytesOfOneCharacterMakeOneRunAThirdStartsAnother) {
  LdbLayout l = Crafted({});
  // Codes 0 and 1 stand for the same character with counts 2 and 3, so the bytes 0, 1 can be read
  // as a single run of 5.
  l.codeChar[0] = kA, l.codeCount[0] = 2;
  l.codeChar[1] = kA, l.codeCount[1] = 3;
  l.codeChar[2] = kB, l.codeCount[2] = 1;
  const std::vector<u8> first = {0, 1, 0, 2, FF, kEnd};  // a x (2+3), a x 2, b
  std::vector<u8> second;
  // The second section changes at every word, which makes a miscounted run in the first one show
  // up in the word list.
  for (int i = 0; i < 4; ++i) second.insert(second.end(), {FF, kB, 1, FF, kC, 1});
  second.insert(second.end(), {FF, kEnd});
  l.sections = {first, second};
  l.sectionOrder = {0, 1};
  LdbHost host;
  Load(host, BuildLdb(l));
  EXPECT_EQ(host.Enumerate(),
            (std::vector<std::u16string>{u"ab", u"ac", u"ab", u"ac", u"ab", u"ac", u"ab", u"bc"}));

  // Where section 0's runs begin and end, word by word.
  SelectionEntry any{};
  // An empty entry puts no condition on the words, so the decoder stops at every one of them.
  ASSERT_EQ(LdbPrepareSearch(host.ctx(), &any), StatusOk);
  u16 out[64];
  u16 length = 0;
  LdbStartDecoder(host.ctx(), out, &length, 64);
  const SectionCursor& c = host.info()->ldb.sectionCursor[0];
  // Half-open word ranges: the bytes 0, 1 cover words 0 to 4, the third byte opens a new run for
  // words 5 and 6 although the character is the same, and b has word 7.
  const std::pair<u32, u32> runs[] = {{0, 5}, {0, 5}, {0, 5}, {0, 5}, {0, 5}, {5, 7}, {5, 7}, {7, 8}};
  for (u32 w = 0; w < 8; ++w) {
    ASSERT_FALSE(host.info()->ldb.decoder.decodeExhausted);
    ASSERT_EQ(host.info()->ldb.decoder.decodeWordNumber, w);
    EXPECT_EQ(std::make_pair(c.runStart, c.runEnd), runs[w]) << "word " << w;
    // LdbStartDecoder has already delivered word 0, so each call moves to the next word and the
    // eighth call, made at word 7, finds the end.
    LdbDecodeStream(host.ctx());
  }
  EXPECT_TRUE(host.info()->ldb.decoder.decodeExhausted);
}

TEST(LdbSections, ZeroLengthEntriesArePassedOver) {
  LdbLayout l = Crafted({});
  l.codeChar[0] = kA, l.codeCount[0] = 1;
  // Read in order: no a, two b, no a, one a by code byte 0, no c, end. Empty runs stand before,
  // between and after real ones, and the one in front of the code byte is for the same character.
  l.sections = {{FF, kA, 0, FF, kB, 2, FF, kA, 0, 0, FF, kC, 0, FF, kEnd}};
  l.sectionOrder = {0};
  LdbHost host;
  Load(host, BuildLdb(l));
  EXPECT_EQ(host.Enumerate(), (std::vector<std::u16string>{u"b", u"b", u"a"}));
}

// Section 0 after a skip record (`dw` words ahead, to the last a) holds a, b, c, a.
// Section 1 (a, a, a, b) is tested first and only allows 'b', so the decoder
// goes from word 0 straight to word 3, where section 0 may follow its record.
std::vector<u8> SkipFixture(u8 dw) {
  // Bytes 0 to 5 are the skip record, with the word distance and then the offset, high byte first.
  // The runs start at 6, 9, 12 and 15, so offset 15 is the last a, which is word 3. With dw = 3
  // the record is true; another value makes its word count disagree with its target.
  const std::vector<u8> first = {FF, kSkip, 0, dw, 0, 15, FF, kA, 1, FF, kB, 1, FF, kC, 1, FF, kA, 1, FF, kEnd};
  const std::vector<u8> second = {FF, kA, 3, FF, kB, 1, FF, kEnd};
  LdbLayout l = Crafted({first, second});
  l.sectionOrder = {1, 0};
  return BuildLdb(l);
}

// Sets up the search by hand to accept any first character and only b as the second. The second
// section's first b is at word 3 in each database used with it, so the decoder can pass over words
// 1 and 2. Returns the words delivered and checks that each is word 3.
std::vector<std::u16string> SearchSecondSectionForB(LdbHost& host) {
  LdbSearchState& s = host.info()->ldb.search;
  SelectionEntry any{};
  EXPECT_EQ(LdbPrepareSearch(host.ctx(), &any), StatusOk);
  // The columns and bitmaps are written after LdbPrepareSearch, since preparing is what sets up
  // the search state from the entry.
  s.searchColumns = 2;
  std::fill(&s.searchBitmap[0][0], &s.searchBitmap[0][0] + 17, 0xFF);
  std::fill(&s.searchBitmap[1][0], &s.searchBitmap[1][0] + 17, 0);
  LdbBitmapSet(s.searchBitmap[1], kB);
  u16 out[64];
  u16 length = 0;
  std::vector<std::u16string> words;
  // The start call already looks for the first match, so the loop tests for exhaustion before it
  // uses out, and decodes again only after keeping the word.
  for (LdbStartDecoder(host.ctx(), out, &length, 64); !host.info()->ldb.decoder.decodeExhausted;
       LdbDecodeStream(host.ctx())) {
    EXPECT_EQ(host.info()->ldb.decoder.decodeWordNumber, 3u);
    words.emplace_back(reinterpret_cast<char16_t*>(out), length);
  }
  return words;
}

TEST(LdbSections, SkipRecordIsFollowedWhenItPassesOverMoreThanOneWord) {
  LdbHost host;
  Load(host, SkipFixture(3));
  // Switched on after Load, so the log holds the search's reads and not those made while loading.
  host.logReads = true;
  EXPECT_EQ(SearchSecondSectionForB(host), std::vector<std::u16string>{u"ab"});
  EXPECT_TRUE(Fetched(host, SectionStart(host, 0) + 15)) << "read on from the skip target";
}

TEST(LdbSections, SkipRecordOverOneWordIsNotFollowed) {
  // The record claims one word: the cursor reads on entry by entry instead.
  LdbHost host;
  Load(host, SkipFixture(1));
  host.logReads = true;
  // The word is the same as with the record followed; only the reads tell the two paths apart.
  EXPECT_EQ(SearchSecondSectionForB(host), std::vector<std::u16string>{u"ab"});
  EXPECT_FALSE(Fetched(host, SectionStart(host, 0) + 15));
}

TEST(LdbSections, SkipRecordPointingBackIsNotFollowed) {
  // The record claims word 3 starts at the record itself: following it would
  // read the record again and again. Section 0 holds a, b, c, c.
  const std::vector<u8> first = {FF, kSkip, 0, 3, 0, 0, FF, kA, 1, FF, kB, 1, FF, kC, 2, FF, kEnd};
  LdbLayout l = Crafted({first, {FF, kA, 3, FF, kB, 1, FF, kEnd}});
  l.sectionOrder = {1, 0};
  LdbHost host;
  Load(host, BuildLdb(l));
  // Section 0 has c at word 3 and section 1 has b there. Getting the word at all also shows that
  // the search comes to an end.
  EXPECT_EQ(SearchSecondSectionForB(host), std::vector<std::u16string>{u"cb"});
}

TEST(LdbSections, DamagedSectionOrderStillTestsEveryPosition) {
  struct Case {
    std::vector<u8> order;
    std::u16string word;
    EngineStatus expected;
  };
  // "aa" fits "ab" and "ax" at position 0, and "xx" fits "ax" at position 1, so leaving out the
  // unlisted position would report a match. The last two rows show that words which are present
  // are still found.
  const Case cases[] = {
      {{0, 0}, u"aa", StatusNoMoreEntries},  // position 1 is listed nowhere
      {{1, 1}, u"xx", StatusNoMoreEntries},  // position 0 is listed nowhere
      {{0, 0}, u"ax", StatusWordFound},
      {{1, 1}, u"xb", StatusWordFound},
  };
  for (const Case& c : cases) {
    LdbWriterOptions o;
    o.language = 0x0109;
    LdbLayout l = PlanLdb({"ab", "ax", "xb"}, o);
    // Replaced between planning and building, so the rest of the database stays as the writer
    // planned it.
    l.sectionOrder = c.order;
    LdbHost host;
    Load(host, BuildLdb(l));
    u8 exact = 0, lower = 0;
    EXPECT_EQ(host.Find(0x0109, c.word, &exact, &lower), c.expected)
        << int(c.order[0]) << int(c.order[1]) << " " << ToUtf8(c.word);
  }
}

TEST(LdbSections, EscapesAcrossWindowEdges) {
  LdbLayout l = Crafted({});
  l.codeChar[0] = kA, l.codeCount[0] = 1;
  SectionBuilder s;
  s.Code(0, kA, 1);
  // One code byte and six 3-byte escapes make 19 bytes, leaving just one byte of a 20-byte window.
  // The characters alternate so that no two neighbouring runs join.
  for (int i = 0; i < 6; ++i) s.Escape(i % 2 ? kA : kB, 1);
  ASSERT_EQ(s.bytes.size(), 19u);
  s.Escape(kB, 1);  // its 0xFF ends the first window; the next byte is no extension
  s.Code(0, kA, 1);
  // The escape and code byte above bring the section to 23 bytes, and four more escapes to 35. The
  // extended run then has its first 0xFF at 35 and its second at 38, the last byte of the window
  // that starts at 19.
  for (int i = 0; i < 4; ++i) s.Escape(i % 2 ? kA : kC, 1);
  ASSERT_EQ(s.bytes.size(), 35u);
  // Windows now start at 19, 39, ...: this extension's 0xFF ends one, its index begins the next.
  s.Extended(kB, 7, 2);
  // 255 is the largest count without an extension, and the byte after it is again 0xFF, so the
  // reader must look one byte further to see that this is a new escape.
  s.Escape(kC, 255).Escape(kA, 1).End();
  l.sections = {s.bytes};
  l.sectionOrder = {0};
  LdbHost host;
  host.logReads = true;
  Load(host, BuildLdb(l));
  // Drops the reads made while loading, so the two fetches checked below must come from the
  // enumeration.
  host.log.clear();
  EXPECT_EQ(host.Enumerate(), s.Words());
  EXPECT_TRUE(Fetched(host, SectionStart(host, 0) + 19)) << "window fetched again one byte earlier";
  EXPECT_TRUE(Fetched(host, SectionStart(host, 0) + 39));
}

TEST(LdbSections, ReadsStopAtTheSectionEnd) {
  // Section 0 has no end code: its window must not take section 1's bytes as its own.
  LdbHost host;
  Load(host, BuildLdb(Crafted({{FF, kA, 3}, {FF, kB, 5, FF, kEnd}})));
  // If section 0 read on, it would take the five b of section 1 and the list would go on with
  // "bb". Instead the words stop with the shorter section.
  EXPECT_EQ(host.Enumerate(), (std::vector<std::u16string>{u"ab", u"ab", u"ab"}));
}

TEST(LdbSections, BytesTheHostDoesNotDeliverEndTheWords) {
  std::vector<u8> file = BuildLdb(Crafted({{FF, kA, 3, FF, kB, 2, FF, kEnd}}));
  file.erase(file.end() - 4, file.end());  // the file ends after "FF a 3 FF"
  LdbHost host;
  // Loading still succeeds: the missing bytes are noticed only when the decoder reaches them.
  Load(host, file);
  EXPECT_EQ(host.Enumerate(), (std::vector<std::u16string>{u"a", u"a", u"a"}));
}

TEST(LdbSections, AlphabetIndexesOutsideTheAlphabetEndTheWords) {
  LdbLayout l = Crafted({{FF, kA, 2, 0, FF, kEnd}});
  // The alphabet has seven characters, so index 100 names none. The two words before it are kept.
  l.codeChar[0] = 100, l.codeCount[0] = 1;
  l.codeChar[1] = 200;  // unused entries may point anywhere
  LdbHost host;
  Load(host, BuildLdb(l));
  EXPECT_EQ(host.Enumerate(), (std::vector<std::u16string>{u"a", u"a"}));

  LdbHost escaped;
  Load(escaped, BuildLdb(Crafted({{FF, kB, 1, FF, 50, 1, FF, kA, 1, FF, kEnd}})));
  // The same rule for an index inside an escape: the list ends at the bad entry, and the sound a
  // run after it is not reached.
  EXPECT_EQ(escaped.Enumerate(), (std::vector<std::u16string>{u"b"}));
}

// --- Writer output, every variant ---------------------------------------------------

std::vector<std::string> RandomWords(std::mt19937& random) {
  // Each item is one character in UTF-8, some of them two bytes long. z is left out on purpose of
  // the lookups: "zzz" can then serve as a word that is never in the list.
  static const std::vector<std::string> pool = {"a", "b", "c", "d", "e", "i", "n", "o", "r", "s", "t",
                                                "A", "B", "T", "\xC3\xA9", "\xC3\xBC", "\xD0\xB6", "q"};
  std::uniform_int_distribution<int> count(1, 700), pick(0, static_cast<int>(pool.size()) - 1);
  // Mostly short words with a thin tail, cut at 20 characters. The later sections are therefore
  // largely filler, which gives long runs beside the short ones of the first sections.
  std::geometric_distribution<int> extra(0.35);
  const int n = count(random);
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (static_cast<int>(words.size()) < n) {
    const int length = std::min(1 + extra(random), 20);
    std::string w;
    for (int i = 0; i < length; ++i) w += pool[static_cast<std::size_t>(pick(random))];
    // Duplicates are dropped, but the order of generation is kept, because the tests compare the
    // enumeration with this list position by position.
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// A named change to the writer's options. apply is a plain function pointer, so the lambdas in the
// table must not capture; what they need to know about the words comes in as longest.
struct Variant {
  const char* name;
  void (*apply)(LdbWriterOptions&, std::size_t longest);
};

const Variant kVariants[] = {
    {"defaults", [](LdbWriterOptions&, std::size_t) {}},
    {"escapes only, no skips",
     [](LdbWriterOptions& o, std::size_t) {
       o.codeCount = 0;
       o.skipStride = 0;
     }},
    {"few codes, paired, dense skips, shuffled orders",
     [](LdbWriterOptions& o, std::size_t) {
       o.codeCount = 8;
       o.skipStride = 8;
       o.alphabetOrder = ldbwrite::AlphabetOrder::Shuffled;
       o.sectionOrder = ldbwrite::SectionOrder::Shuffled;
     }},
    {"short runs, zero runs, spare sections",
     [](LdbWriterOptions& o, std::size_t longest) {
       o.maxEntryRun = 3;
       o.zeroRunEvery = 4;
       o.sectionOrder = ldbwrite::SectionOrder::Descending;
       // Three sections more than the longest word needs, so the reader meets sections in which no
       // word has a character. A longest word of 20 gives 23.
       o.sectionCount = static_cast<unsigned>(std::min<std::size_t>(longest + 3, 32));
     }},
    {"32 sections, long strides",
     [](LdbWriterOptions& o, std::size_t) {
       o.sectionCount = 32;
       o.skipStride = 200;
       o.alphabetOrder = ldbwrite::AlphabetOrder::CodePoint;
     }},
    {"a skip record before every entry, no paired codes",
     [](LdbWriterOptions& o, std::size_t) {
       o.skipStride = 1;
       o.pairedCodes = false;
     }},
};

TEST(LdbWordsProperty, EnumerationGivesTheWordListInOrder) {
  ldbwrite::LdbStats total;
  // The generator's numbers are fixed by the C++ standard, but the distributions are not, so the
  // same seed may give different words with another standard library.
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    std::mt19937 random(seed);
    const std::vector<std::string> words = RandomWords(random);
    std::size_t longest = 0;
    // Counted in UTF-16 units, one per section: an accented letter of two UTF-8 bytes takes one
    // section.
    for (const auto& w : ToUtf16(words)) longest = std::max(longest, w.size());
    for (const Variant& v : kVariants) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << v.name << ", " << words.size() << " words");
      LdbWriterOptions o;
      o.language = 0x0109;
      o.seed = seed;
      v.apply(o, longest);
      const LdbLayout layout = PlanLdb(words, o);
      // Summed over all seeds and variants, because a single small list need not use every coding.
      // The checks at the end fail if the generator or writer stops producing one of them.
      total.codeRuns += layout.stats.codeRuns;
      total.pairedCodeRuns += layout.stats.pairedCodeRuns;
      total.escapeRuns += layout.stats.escapeRuns;
      total.extendedRuns += layout.stats.extendedRuns;
      total.zeroRuns += layout.stats.zeroRuns;
      total.skipRecords += layout.stats.skipRecords;
      LdbHost host;
      Load(host, BuildLdb(layout));
      ASSERT_EQ(ToUtf8(host.Enumerate()), words);

      // A few exact lookups: found, the word itself, and one that is not there.
      for (std::size_t i : {std::size_t{0}, words.size() / 2, words.size() - 1}) {
        u8 exact = 0, lower = 0;
        std::u16string w;
        ASSERT_TRUE(ldbwrite::Utf8ToUtf16(words[i], w));
        EXPECT_EQ(host.Find(0x0109, w, &exact, &lower), StatusWordFound) << words[i];
        EXPECT_EQ(exact, 1) << words[i];
      }
      u8 exact = 0, lower = 0;
      EXPECT_EQ(host.Find(0x0109, u"zzz", &exact, &lower), StatusNoMoreEntries);
    }
  }
  // Every coding the format has was read.
  EXPECT_GT(total.codeRuns, 0u);
  EXPECT_GT(total.pairedCodeRuns, 0u);
  EXPECT_GT(total.escapeRuns, 0u);
  EXPECT_GT(total.extendedRuns, 0u);
  EXPECT_GT(total.zeroRuns, 0u);
  EXPECT_GT(total.skipRecords, 0u);
}

// --- Exact lookup -----------------------------------------------------------------

class FindWordTest : public ::testing::Test {
 protected:
  void Use(const std::vector<std::string>& words) {
    LdbWriterOptions o;
    o.language = 0x0109;
    Load(host, WriteLdb(words, o));
  }
  EngineStatus Find(const std::u16string& w, bool copyCase = false, std::u16string* copied = nullptr) {
    // 9 is neither 0 nor 1, so an expected 0 proves that the lookup wrote the flag and did not
    // just leave it alone.
    exact = lower = 9;
    return host.Find(0x0109, w, &exact, &lower, copyCase, copied);
  }
  LdbHost host;
  u8 exact = 0, lower = 0;
};

TEST_F(FindWordTest, MatchesUpToCase) {
  Use({"abc", "ABC", "abd", "ab", "polish", "Polish", "the", "ob"});
  struct Case {
    std::u16string word;
    EngineStatus status;
    u8 exact, lower;
  };
  // exact needs the word in precisely this spelling, while lower is set by any match up to case.
  // "ABC" is stored beside "abc", yet "aBc" still gets exact 0.
  const Case cases[] = {
      {u"abc", StatusWordFound, 1, 1},
      {u"aBc", StatusWordFound, 0, 1},
      {u"ABD", StatusWordFound, 0, 1},
      {u"ab", StatusWordFound, 1, 1},
      {u"AB", StatusWordFound, 0, 1},
      {u"polish", StatusWordFound, 1, 1},
      {u"POLISH", StatusWordFound, 0, 1},
      {u"THE", StatusWordFound, 0, 1},
      {u"o", StatusNoMoreEntries, 0, 0},  // only a prefix of "ob"
      {u"abx", StatusNoMoreEntries, 0, 0},
      {u"", StatusWordFound, 1, 1},  // constrains nothing: every word is visited
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.word), c.status) << ToUtf8(c.word);
    EXPECT_EQ(exact, c.exact) << ToUtf8(c.word);
    EXPECT_EQ(lower, c.lower) << ToUtf8(c.word);
  }
  std::u16string copied;
  EXPECT_EQ(Find(u"THE", true, &copied), StatusWordFound);
  EXPECT_EQ(copied, u"the");
  // Both "polish" and "Polish" match and neither is exact. Each match overwrites the copy, so the
  // one later in the list remains.
  EXPECT_EQ(Find(u"pOLISH", true, &copied), StatusWordFound);
  EXPECT_EQ(copied, u"Polish") << "the last match";
}

TEST_F(FindWordTest, WordsThatCannotBeLookedUp) {
  Use({"abc", "de"});
  EXPECT_EQ(Find(u"abcd"), StatusNotDone) << "longer than the sections";
  // Too long in general gives a different status from too long for this database: 33 characters
  // are reported as not found, while four against sections for three are reported as not done.
  EXPECT_EQ(Find(std::u16string(33, u'a')), StatusNoMoreEntries);
  SelectionEntry entry{};
  entry.wordLength = 3;
  // The word itself is in the list; the completion length alone makes the lookup decline.
  entry.completionLength = 1;
  std::copy_n(u"abc", 3, entry.word);
  EXPECT_EQ(LdbFindWord(host.ctx(), 0x0109, &entry, &exact, &lower, 0), StatusNotDone);
  EXPECT_EQ(LdbFindWord(host.ctx(), 0x0100, &entry, &exact, &lower, 0), StatusNoMoreEntries);
  EXPECT_EQ(LdbFindWord(host.ctx(), 0x0109, nullptr, &exact, &lower, 0), StatusBadParameter);
}

TEST_F(FindWordTest, AnotherLanguageIsSelectedForTheLookupAndBack) {
  Use({"the", "and"});
  LdbWriterOptions o;
  o.language = 0x0107;
  // Added after the languages were set and never named in LingSetLanguages, so the lookup has to
  // load it by itself.
  host.SetFile(0x0107, WriteLdb({"und", "die"}, o));
  EXPECT_EQ(host.Find(0x0107, u"und", &exact, &lower), StatusWordFound);
  EXPECT_EQ(host.info()->ldbLanguage, 0x0109);
  EXPECT_EQ(host.Find(0x0107, u"the", &exact, &lower), StatusNoMoreEntries);
  EXPECT_EQ(Find(u"the"), StatusWordFound);
}

// Changes the character in place and leaves others as they are, returning 0 in either case.
int FoldAccents(u32, u16* c) {
  if (*c == 0x00E9) *c = u'e';
  return 0;
}

TEST_F(FindWordTest, CharacterFilterMapsAlphabetCharacters) {
  Use({"caf\xC3\xA9", "tea"});
  EXPECT_EQ(Find(u"cafe"), StatusNoMoreEntries);
  ASSERT_EQ(LingSetCharFilter(host.ctx(), &FoldAccents, 0), StatusOk);
  std::u16string copied;
  EXPECT_EQ(Find(u"cafe", true, &copied), StatusWordFound);
  // The match exists only through the filter: the stored letter differs from the typed one, so it
  // is not exact, and the copy has the stored spelling with its accent.
  EXPECT_EQ(exact, 0);
  EXPECT_EQ(copied, u"caf\u00e9");
}

TEST_F(FindWordTest, SingleCharacterRuleOffersEachFirstCharacterOnce) {
  Use({"a", "and", "b", "about", "by", "c"});
  SelectionEntry any{};
  ASSERT_EQ(LdbPrepareSearch(host.ctx(), &any), StatusOk);
  LdbSearchState& s = host.info()->ldb.search;
  s.searchColumns = 1;
  // Set by hand together with one column that allows every character. "and", "about" and "by"
  // begin with characters already offered, so they are passed over.
  s.searchSingleChar = 1;
  std::fill(&s.searchBitmap[0][0], &s.searchBitmap[0][0] + 17, 0xFF);
  u16 out[64];
  u16 length = 0;
  std::vector<std::u16string> words;
  for (LdbStartDecoder(host.ctx(), out, &length, 64); !host.info()->ldb.decoder.decodeExhausted;
       LdbDecodeStream(host.ctx()))
    words.emplace_back(reinterpret_cast<char16_t*>(out), length);
  EXPECT_EQ(words, (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST_F(FindWordTest, TooSmallOutputOrTooLongInputDeliversNothing) {
  Use({"abc", "de"});
  SelectionEntry any{};
  ASSERT_EQ(LdbPrepareSearch(host.ctx(), &any), StatusOk);
  u16 out[64] = {};
  u16 length = 77;
  // Room for 2 characters against a longest word of 3. The decoder gives up before writing: the 77
  // in length and the zero in out are markers for that.
  LdbStartDecoder(host.ctx(), out, &length, 2);
  EXPECT_TRUE(host.info()->ldb.decoder.decodeExhausted);
  EXPECT_EQ(length, 77);
  EXPECT_EQ(out[0], 0);
  ASSERT_EQ(LdbPrepareSearch(host.ctx(), &any), StatusOk);
  // One more than the three sections, set after preparing, so that it is LdbStartDecoder's own
  // check that refuses it.
  host.info()->ldb.search.searchLength = 4;
  LdbStartDecoder(host.ctx(), out, &length, 64);
  EXPECT_TRUE(host.info()->ldb.decoder.decodeExhausted);
}

}  // namespace
}  // namespace qwo::test
