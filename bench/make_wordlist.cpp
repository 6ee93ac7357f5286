// bench_wordlist: a large word list for the benchmark's second language
// database: the language model's words by falling count, then the words of a
// dictionary word list that the model lacks, in a fixed shuffled order (a
// frequency list's rare tail has no alphabetical order either), up to a count.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "ldbwriter.h"

namespace {

const char kUsage[] =
    "usage: bench_wordlist --arpa FILE --dictionary FILE --count N --output FILE\n"
    "\n"
    "Writes a UTF-8 word list (one word per line, most frequent first) of N words:\n"
    "the unigrams of the ARPA model by falling count, then words of the dictionary\n"
    "file (one per line) that the model lacks, shuffled with a fixed seed. Words\n"
    "longer than 32 characters or with blanks are left out.\n";

// Replaces text with the file's bytes unchanged; false means the file could not be opened, while
// an empty file gives true and empty text.
bool Read(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// The length counts UTF-16 units, so a character outside the basic plane takes two of the 32. The
// empty test must come first because w[0] is read last.
bool Usable(const std::u16string& w) {
  return !w.empty() && w.size() <= 32 && w.find(u' ') == std::u16string::npos && w[0] != u'#';
}

}  // namespace

int main(int argc, char** argv) {
  std::string arpa, dictionary, output;
  unsigned long count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, falls through to the usage text and exit code 1.
    const bool more = i + 1 < argc;
    if (arg == "--arpa" && more) {
      arpa = argv[++i];
    } else if (arg == "--dictionary" && more) {
      dictionary = argv[++i];
    } else if (arg == "--output" && more) {
      output = argv[++i];
    } else if (arg == "--count" && more) {
      count = std::strtoul(argv[++i], nullptr, 10);
    } else {
      std::cerr << kUsage;
      return arg == "--help" ? 0 : 1;
    }
  }
  // strtoul gives 0 for text that is not a number, so such a count is turned away here too.
  if (arpa.empty() || dictionary.empty() || output.empty() || count == 0) {
    std::cerr << kUsage;
    return 1;
  }

  std::string text, error;
  std::vector<std::u16string> model;
  // If Read fails the parser never runs and error stays empty, which selects "cannot read" below.
  if (!Read(arpa, text) || !ldbwrite::ParseArpaUnigrams(text, model, error)) {
    std::cerr << "bench_wordlist: " << arpa << ": " << (error.empty() ? "cannot read" : error) << "\n";
    return 1;
  }
  std::vector<std::u16string> words;
  // Shared by both loops: it drops repeats within each source and dictionary words the model
  // already gave.
  std::unordered_set<std::u16string> seen;
  for (const auto& w : model)
    if (Usable(w) && seen.insert(w).second) words.push_back(w);

  if (!Read(dictionary, text)) {
    std::cerr << "bench_wordlist: " << dictionary << ": cannot read\n";
    return 1;
  }
  std::vector<std::u16string> rest;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The binary read keeps CRLF endings; a leftover '\r' would make a known word look new.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::u16string w;
    if (ldbwrite::Utf8ToUtf16(line, w) && Usable(w) && seen.insert(w).second) rest.push_back(w);
  }
  // The seed repeats the order only with the same standard library, as std::shuffle's use of the
  // generator is not standardised.
  std::shuffle(rest.begin(), rest.end(), std::mt19937(20240601));
  for (std::size_t i = 0; i < rest.size() && words.size() < count; ++i) words.push_back(rest[i]);
  if (words.size() < count) {
    std::cerr << "bench_wordlist: only " << words.size() << " words\n";
    return 1;
  }
  // Only ever cuts: with 50 model words and a count of 40, the loop above adds none and the first
  // 40 stay.
  words.resize(count);

  std::ofstream out(output, std::ios::binary);
  for (const auto& w : words) out << ldbwrite::Utf16ToUtf8(w) << "\n";
  return out ? 0 : 1;
}
