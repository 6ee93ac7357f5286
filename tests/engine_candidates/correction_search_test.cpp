// The candidate search's decoder passes over whole runs of words; this checks
// that the skipping loses nothing: over random databases and random typed keys,
// the decoder plus the matcher accept exactly the words the matcher accepts when
// it is shown every word of the database in turn. The word index made when a
// database is attached must then build the very lists the decoder builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include "candidates/keymatch.h"
#include "candidates/languages.h"
#include "candidates/ldbindex.h"
#include "candidates/ldbsearch.h"
#include "ldb_host.h"

namespace qwo::test {
namespace {

using ldbwrite::LdbWriterOptions;

constexpr char kLetters[] = "abcdef'";

struct Accepted {
  u32 number;
  u8 errors, nearKeys, source;
  u16 probability;
  bool operator==(const Accepted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Accepted& a) {
  return out << "#" << a.number << " e" << int(a.errors) << " n" << int(a.nearKeys) << " p" << a.probability << " s"
             << int(a.source);
}

char RandomLetter(std::mt19937& random, bool apostrophe = true) {
  return kLetters[random() % (apostrophe ? 7 : 6)];
}

std::vector<std::string> RandomWords(std::mt19937& random, unsigned longest) {
  std::set<std::string> seen;
  std::vector<std::string> words;
  const unsigned count = 20 + random() % 280;
  while (words.size() < count) {
    const unsigned length = 1 + random() % longest;
    std::string w;
    for (unsigned i = 0; i < length; ++i) w += RandomLetter(random, i != 0);
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// Keys that spell a database word with a few edits, so many words lie near them.
std::string Typed(std::mt19937& random, const std::vector<std::string>& words, unsigned n) {
  std::string t = words[random() % words.size()];
  for (int edits = random() % 3; edits > 0 && !t.empty(); --edits) {
    const std::size_t at = random() % t.size();
    switch (random() % 4) {
      case 0: t.erase(at, 1); break;
      case 1: t.insert(at, 1, RandomLetter(random)); break;
      case 2: t[at] = RandomLetter(random); break;
      default:
        if (at + 1 < t.size()) std::swap(t[at], t[at + 1]);
        break;
    }
  }
  while (t.size() < n) t += RandomLetter(random);
  t.resize(n);
  return t;
}

void TypeRandomKeys(std::mt19937& random, WordSymbInfo* b, const std::string& typed) {
  SymbBufClear(b);
  for (char ch : typed) {
    const u16 c = static_cast<u8>(ch);
    const unsigned kind = random() % 10;
    if (kind == 0) {
      SymbBufAddExplicit(b, c, 0, NoListIndex);
      continue;
    }
    std::vector<u16> chars{c};
    std::vector<u8> weights{static_cast<u8>(128 + random() % 128)};
    // Neighbours, sometimes a letter the database does not have.
    for (int k = random() % 3; k > 0; --k) {
      chars.push_back(random() % 8 == 0 ? u16{'z'} : static_cast<u16>(static_cast<u8>(RandomLetter(random))));
      weights.push_back(static_cast<u8>(1 + random() % 127));
    }
    ASSERT_EQ(SymbBufAddAlternatives(b, chars.data(), weights.data(), static_cast<u16>(chars.size()), 0, NoListIndex),
              StatusOk);
    if (kind == 1) {
      SymbolEntry& s = b->symbols[b->symbolCount - 1];
      s.exactLocked = 1;
      s.exactChar = c;
    }
  }
}

// Random writer options: every coding the section cursors read.
LdbWriterOptions RandomCoding(std::mt19937& random, std::uint32_t seed) {
  LdbWriterOptions o;
  o.language = 0x0109;
  o.seed = seed;
  o.skipStride = std::vector<unsigned>{0, 1, 4, 64}[random() % 4];
  o.pairedCodes = random() % 2;
  o.maxEntryRun = std::vector<unsigned>{1, 3, 65535}[random() % 3];
  o.zeroRunEvery = random() % 3 == 0 ? 3 : 0;
  o.codeCount = random() % 4 == 0 ? 8 : ldbwrite::kCodeCount;
  o.alphabetOrder = static_cast<ldbwrite::AlphabetOrder>(random() % 3);
  o.sectionOrder = static_cast<ldbwrite::SectionOrder>(random() % 3);
  return o;
}

TEST(CorrectionSearchProperty, DecoderLosesNoWordTheMatcherAccepts) {
  // Limits of the property: inputs of at most 32 symbols (the search state has
  // rows for 32 positions), candidates longer than one character (maxWordLength
  // above 1, so no single-character rule), and a database with at least n
  // sections (a longer input makes the decoder deliver nothing at all).
  constexpr unsigned MaxInput = 32;
  std::size_t accepted = 0, corrected = 0, searches = 0;
  for (std::uint32_t seed = 1; seed <= 160; ++seed) {
    std::mt19937 random(seed);
    const bool longInput = seed % 8 == 0;
    const unsigned longest = longInput ? 32 : 4 + random() % 10;
    const std::vector<std::string> words = RandomWords(random, longest);
    const std::vector<std::u16string> words16 = ToUtf16(words);

    const LdbWriterOptions o = RandomCoding(random, seed);
    std::size_t maxLength = 0;
    for (const auto& w : words16) maxLength = std::max(maxLength, w.size());

    for (int round = 0; round < 12; ++round) {
      const unsigned n = longInput ? 9 + random() % (MaxInput - 8) : 1 + random() % 12;
      LdbWriterOptions options = o;
      options.sectionCount = static_cast<unsigned>(std::max<std::size_t>(maxLength, n));
      LdbHost host;
      host.SetFile(0x0109, WriteLdb(words, options));
      ASSERT_EQ(host.Install(), StatusOk);
      ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
      LinguisticContext* ctx = host.ctx();
      LinguisticInfo* info = host.info();

      const std::string typed = Typed(random, words, n);
      TypeRandomKeys(random, host.symbols(), typed);
      u8 mode = static_cast<u8>(random() % 4);
      if (MatchAllowance(n) == 0) mode = 0;  // as the search does
      info->searchMode = std::vector<u32>{0, 0, 1, 2, 3, 4, 5}[random() % 7];
      if (random() % 2) {
        info->featureFlags |= FeatureCompletions;
      } else {
        info->featureFlags &= ~FeatureCompletions;
      }
      info->completionMinInput = static_cast<u16>(random() % 5);
      info->build.maxWordLength = 64;
      SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round << ": keys \"" << typed << "\" mode "
                                      << int(mode) << " searchMode " << info->searchMode << ", " << words.size()
                                      << " words, " << options.sectionCount << " sections");

      LdbPrepareCandidateSearch(ctx, 0, static_cast<u16>(n), mode);
      const LdbSearchState prepared = info->ldb.search;

      // Through the decoder.
      std::vector<Accepted> found;
      SelectionEntry entry{};
      LdbStartDecoder(ctx, entry.word, &entry.wordLength, EntryMaxLength);
      while (!info->ldb.decoder.decodeExhausted) {
        const u32 number = info->ldb.decoder.decodeWordNumber;
        ASSERT_LT(number, words16.size());
        ASSERT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entry.word), entry.wordLength), words16[number])
            << "the decoder delivered another word than the one of its number";
        if (!found.empty()) {
          ASSERT_GT(number, found.back().number);
        }
        entry.sourceCode = SourceLdbWord;
        if (LdbMatchCandidates(ctx, &entry, 0, static_cast<u16>(n), mode) == StatusOk)
          found.push_back({number, entry.errorCount, entry.nearKeyCount, entry.sourceCode, entry.keyProbability});
        LdbDecodeStream(ctx);
      }

      // Every word shown to the matcher.
      info->ldb.search = prepared;
      std::vector<Accepted> naive;
      for (u32 number = 0; number < words16.size(); ++number) {
        const std::u16string& w = words16[number];
        SelectionEntry e{};
        e.wordLength = static_cast<u16>(w.size());
        for (std::size_t j = 0; j < w.size(); ++j) {
          e.word[j] = w[j];
          info->ldb.sectionCursor[j].runChar = LdbCharIndex(ctx, w[j]);
        }
        e.sourceCode = SourceLdbWord;
        if (LdbMatchCandidates(ctx, &e, 0, static_cast<u16>(n), mode) == StatusOk)
          naive.push_back({number, e.errorCount, e.nearKeyCount, e.sourceCode, e.keyProbability});
      }
      ASSERT_EQ(found, naive);
      ++searches;
      accepted += naive.size();
      for (const Accepted& a : naive) corrected += a.errors != 0;
    }
  }
  // The cases reached corrections, not only exact matches.
  EXPECT_GT(accepted, searches);
  EXPECT_GT(corrected, searches / 4);
}

TEST(CorrectionSearchProperty, TheWordIndexBuildsTheListsOfTheDecoder) {
  // One search: its keys come from their own seed, so the same search runs twice.
  struct Search {
    std::uint32_t keySeed;
    unsigned n;
    u8 mode;
    u32 searchMode;
    bool completions;
    u16 completionMinInput;
    u16 maxWordLength;
  };
  std::size_t listed = 0, corrected = 0;
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    std::mt19937 random(seed);
    const unsigned longest = seed % 8 == 0 ? 32 : 3 + random() % 12;
    const std::vector<std::string> words = RandomWords(random, longest);
    LdbWriterOptions o = RandomCoding(random, seed);
    std::size_t maxLength = 0;
    for (const auto& w : words) maxLength = std::max(maxLength, w.size());
    // Sometimes more sections than the longest word needs; inputs may be longer than either.
    o.sectionCount = static_cast<unsigned>(std::min<std::size_t>(32, maxLength + random() % 3));

    LdbHost host;
    host.SetFile(0x0109, WriteLdb(words, o));
    ASSERT_EQ(host.Install(), StatusOk);
    ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
    LinguisticContext* ctx = host.ctx();
    LinguisticInfo* info = host.info();
    ASSERT_NE(LdbCurrentIndex(ctx), nullptr) << "seed " << seed << ": the writer's database is indexed";

    std::vector<Search> searches;
    for (int round = 0; round < 16; ++round) {
      Search s;
      s.keySeed = static_cast<std::uint32_t>(random());
      s.n = 1 + random() % (seed % 8 == 0 ? 34 : 12);
      s.mode = static_cast<u8>(random() % 4);
      s.searchMode = std::vector<u32>{0, 0, 1, 2, 3, 4, 5}[random() % 7];
      s.completions = random() % 2;
      s.completionMinInput = static_cast<u16>(random() % 5);
      s.maxWordLength = random() % 6 == 0 ? 1 : 64;
      searches.push_back(s);
    }
    auto run = [&](const Search& s) {
      std::mt19937 keys(s.keySeed);
      TypeRandomKeys(keys, host.symbols(), Typed(keys, words, s.n));
      ResetForSearch(ctx, s.maxWordLength, s.searchMode, s.completions, s.completionMinInput);
      u8 offered = 0;
      ListAddLdbCandidates(ctx, 0x0109, 0, static_cast<u16>(s.n), &offered, PassPrimary, s.mode);
      return SnapshotList(info, offered);
    };
    std::vector<ListState> indexed;
    for (const Search& s : searches) indexed.push_back(run(s));
    LdbReleaseIndex(ctx);
    ASSERT_EQ(LdbCurrentIndex(ctx), nullptr);
    for (std::size_t i = 0; i < searches.size(); ++i) {
      const Search& s = searches[i];
      const ListState decoded = run(s);
      ASSERT_EQ(indexed[i], decoded) << "seed " << seed << " search " << i << ": " << s.n << " keys, mode "
                                     << int(s.mode) << ", searchMode " << s.searchMode << ", longest "
                                     << s.maxWordLength << ", " << o.sectionCount << " sections";
      listed += decoded.entries.size();
      for (const SelectionEntry& e : decoded.entries) corrected += e.errorCount != 0;
    }
  }
  // The searches found words, corrections among them.
  EXPECT_GT(listed, 1000u);
  EXPECT_GT(corrected, 100u);
}

}  // namespace
}  // namespace qwo::test
