// The English database the build writes from the onboard-data unigram counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "candidates/languages.h"
#include "core/charprops.h"
#include "ldb_host.h"

namespace qwo::test {
namespace {

#if defined(TYPHRA_ENGLISH_LDB) && defined(TYPHRA_ENGLISH_MODEL)
const char* const kLdb = TYPHRA_ENGLISH_LDB;
const char* const kModel = TYPHRA_ENGLISH_MODEL;
#else
const char* const kLdb = "";
const char* const kModel = "";
#endif

// A file that cannot be opened yields an empty vector rather than an error.
std::vector<u8> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The source list, read here without the writer's parser: the "\1-grams:"
// lines are "count word" in alphabetical order; most frequent first, ties in
// file order, the model's own markers left out.
std::vector<std::u16string> SourceWords() {
  std::ifstream in(kModel);
  std::string line;
  bool unigrams = false;
  std::vector<std::pair<long long, std::string>> counted;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '\\') {
      // Each line starting with a backslash switches the section, so the header after the unigrams
      // turns collecting off again.
      unigrams = line == "\\1-grams:";
      continue;
    }
    std::istringstream fields(line);
    long long count;
    std::string word;
    // Blank lines, and lines that do not start with a number followed by a word, are passed over.
    if (!unigrams || !(fields >> count >> word)) continue;
    if (word == "<unk>" || word == "<s>" || word == "</s>" || word == "<num>") continue;
    counted.emplace_back(count, word);
  }
  // The build folds a capitalised form into its lower-case form where the model has both.
  std::vector<std::string> names;
  for (auto& c : counted) names.push_back(c.second);
  // Keeps the order of counted, so one index serves units, counts and gone alike.
  const std::vector<std::u16string> units = ToUtf16(names);
  std::map<std::u16string, std::size_t> at;
  // If a word occurs twice, emplace keeps the index of its first occurrence.
  for (std::size_t i = 0; i < units.size(); ++i) at.emplace(units[i], i);
  std::vector<std::pair<long long, std::u16string>> folded;
  std::vector<long long> counts;
  std::vector<bool> gone(units.size(), false);
  for (auto& c : counted) counts.push_back(c.first);
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::u16string lower = units[i];
    for (char16_t& ch : lower) ch = CharLower(ch);
    // Only the first unit may differ from its lower-case form: "World" qualifies, while "NASA"
    // does not, because "ASA" differs from "asa".
    const bool capitalised = lower[0] != units[i][0] && lower.substr(1) == units[i].substr(1);
    const auto twin = capitalised ? at.find(lower) : at.end();
    if (twin == at.end()) continue;
    // With counts of 50 for "world" and 30 for "World", "world" ends at 80 and "World" is dropped.
    counts[twin->second] += counts[i];
    gone[i] = true;
  }
  for (std::size_t i = 0; i < units.size(); ++i)
    if (!gone[i]) folded.emplace_back(counts[i], units[i]);
  // Sorting has to follow the folding, which changes counts. The stable sort keeps words of equal
  // count in file order.
  std::stable_sort(folded.begin(), folded.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::u16string> words;
  for (auto& [count, word] : folded) words.push_back(word);
  return words;
}

class EnglishLdbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the body can rely on both files
    // existing.
    if (kLdb[0] == '\0' || !std::filesystem::exists(kLdb) || !std::filesystem::exists(kModel))
      GTEST_SKIP() << "the English database was not generated (onboard-data missing)";
  }
};

TEST_F(EnglishLdbTest, LoadsVerifiesAndHoldsEveryWordOfItsSource) {
  const std::vector<u8> file = ReadBytes(kLdb);
  const std::vector<std::u16string> source = SourceWords();
  ASSERT_GT(source.size(), 39000u);
  // A word that is not in the list gets the rank source.size(), which is how absence is tested
  // below.
  const auto rank = [&](const std::u16string& w) { return std::find(source.begin(), source.end(), w) - source.begin(); };
  EXPECT_EQ(rank(u"World"), static_cast<std::ptrdiff_t>(source.size())) << "folded into world";
  EXPECT_LT(rank(u"world"), rank(u"London"));  // a name without a lower-case form stays
  EXPECT_LT(rank(u"London"), static_cast<std::ptrdiff_t>(source.size()));

  LdbHost host;
  host.SetFile(0x0109, file);
  ASSERT_EQ(host.Install(), StatusOk);
  // Asks for 0x0009 although the file was installed as 0x0109; the next check expects the request
  // to resolve to the installed language.
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0009, 0), StatusOk);
  EXPECT_EQ(host.info()->primaryLanguage, 0x0109);
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0109, host.ctx()->ldbRead), StatusOk);
  u16 text[70];
  u16 count = 0;
  ASSERT_EQ(LdbFormatVersion(host.ctx(), text, 70, &count), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text), count), u"QWO LDB T02.03 L09.01 V01.00.00.00");
  EXPECT_EQ(host.info()->ldb.tables.ldbSectionCount, 20);
  EXPECT_EQ(host.info()->ldb.tables.ldbAlphabetSize, 67);  // 63 characters and the four markers

  // Compares content and order at once; the lookups below then test the other way into the same
  // data.
  ASSERT_TRUE(host.Enumerate(100'000) == source) << "the words, in frequency order";

  // Every word by exact lookup, spread over threads (each host is independent).
  const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  // The workers only count failures here, and the main thread checks the totals once they have
  // finished.
  std::atomic<std::size_t> next{0}, missing{0}, inexact{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      LdbHost h;
      h.callBudget = ~u64{0};  // tens of millions of reads in all
      h.SetFile(0x0109, file);
      if (h.Install() != StatusOk || LingSetLanguages(h.ctx(), 0x0109, 0) != StatusOk) {
        // A host that fails to set up counts the whole list as missing, so the test fails even if
        // other threads look up every word.
        missing += source.size();
        return;
      }
      // The atomic increment gives each index to exactly one thread, and a thread stops at the
      // first index past the end.
      for (std::size_t i; (i = next++) < source.size();) {
        u8 exact = 0, lower = 0;
        if (h.Find(0x0109, source[i], &exact, &lower) != StatusWordFound) ++missing;
        else if (!exact) ++inexact;
      }
    });
  }
  // The workers hold references to locals of this test, so they must be joined before the totals
  // are read and those locals go away.
  for (auto& t : pool) t.join();
  EXPECT_EQ(missing.load(), 0u);
  EXPECT_EQ(inexact.load(), 0u);
}

}  // namespace
}  // namespace qwo::test
