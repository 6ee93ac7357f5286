// ldbwrite: writes a signed language database from a word list.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ldbwriter.h"
#include "read_file.h"

namespace {

// Turns command-line arguments into writer options, loads the words from a plain list or an ARPA
// model, and has the library plan and build the database in memory before the target is touched.
// Options that depend on each other are checked after the argument loop, so they may come in any
// order. Planning hands a layout to building, and the statistics at the end are read from that
// same layout. A failing step prints one message and ends the run with status 1.
const char kUsage[] =
    "usage: ldbwrite --language ID (--words FILE | --arpa FILE) --output FILE [options]\n"
    "\n"
    "Writes a signed language database (LDB) holding the words in the order given.\n"
    "\n"
    "  --language ID         language id, decimal or 0x hex (0x09 is written as 0x0109)\n"
    "  --words FILE          UTF-8 word list, most frequent first: one word per line,\n"
    "                        optionally followed by its count; '#' starts a comment line\n"
    "  --arpa FILE           ARPA language model: its unigrams, sorted by count (words longer\n"
    "                        than 32 units are left out)\n"
    "  --fold-capitals       with --arpa: a capitalised word whose lower-case form is in the\n"
    "                        model adds its count to that form (names without one stay)\n"
    "  --pairs FILE          built-in substitution pairs: shortcut TAB substitution per line\n"
    "  --output FILE         the database to write\n"
    "  --content-version V   four numbers a.b.c.d (default 1.0.0.0)\n"
    "  --sections N          word sections, from the longest word's length to 32\n"
    "\n"
    "Coding variants (the defaults give the smallest file):\n"
    "  --codes N             code-table entries to use, 0..255 (default 255)\n"
    "  --no-paired-codes     never code a run as two code bytes\n"
    "  --skip-stride N       bytes between skip records, 0 for none (default 64)\n"
    "  --max-run N           most words one entry covers, 1..65535 (default 65535)\n"
    "  --zero-runs N         a zero-length entry after every N runs (default 0: none)\n"
    "  --alphabet ORDER      frequency, codepoint or shuffled (default frequency)\n"
    "  --section-order ORDER ascending, descending or shuffled (default ascending)\n"
    "  --seed N              seed of the shuffled orders (default 1)\n"
    "  --stats               print how the sections were coded\n"
    "  --help                this text\n";

// Base 0 lets strtoul choose the base from the prefix: 0x1F is 31, 31 is 31, and 010 is 8. The
// whole text must be used up, so 12x is refused. A leading minus is refused because strtoul would
// accept it and return a wrapped value. The output may have been overwritten even when the result
// is false.
bool ParseNumber(const std::string& s, unsigned long max, unsigned long& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtoul(s.c_str(), &end, 0);
  return *end == '\0' && s[0] != '-' && value <= max;
}

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << "ldbwrite: " << message << "\n";
  return 1;
}

}  // namespace

// Options that are not given keep the defaults of LdbWriterOptions. A later repeat of an option
// overwrites the earlier value.
int main(int argc, char** argv) {
  ldbwrite::LdbWriterOptions options;
  std::string wordsPath, arpaPath, pairsPath, outputPath;
  bool haveLanguage = false, stats = false, foldCapitals = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves i onto it, so the loop does not read
    // it again as an option. When the option is the last argument, it returns false and leaves the
    // output alone.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // Fetches and parses in one step. The argument is consumed even when it is no valid number,
    // which does no harm because the callers then stop.
    auto number = [&](unsigned long max, unsigned long& out) {
      std::string s;
      return value(s) && ParseNumber(s, max, out);
    };
    unsigned long n = 0;
    std::string s;
    // Acts as soon as it is met: a bad argument before it still fails, and arguments after it are
    // not looked at.
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--language") {
      if (!number(0xFFFF, n)) return Fail("--language needs an id of 16 bits");
      options.language = static_cast<std::uint16_t>(n);
      haveLanguage = true;
    } else if (arg == "--words") {
      if (!value(wordsPath)) return Fail("--words needs a file");
    } else if (arg == "--arpa") {
      if (!value(arpaPath)) return Fail("--arpa needs a file");
    } else if (arg == "--fold-capitals") {
      foldCapitals = true;
    } else if (arg == "--pairs") {
      if (!value(pairsPath)) return Fail("--pairs needs a file");
    } else if (arg == "--output" || arg == "-o") {
      if (!value(outputPath)) return Fail("--output needs a file");
    } else if (arg == "--content-version") {
      unsigned v[4];
      char tail;
      if (!value(s) || std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4 ||
          v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] > 255)
        return Fail("--content-version needs four numbers 0..255, as 1.2.3.4");
      for (int k = 0; k < 4; ++k) options.contentVersion[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v[k]);
    } else if (arg == "--sections") {
      // Only the upper bound can be tested here, as no word has been read yet and the longest
      // length is unknown.
      if (!number(ldbwrite::kMaxSections, n)) return Fail("--sections needs a number up to 32");
      options.sectionCount = static_cast<unsigned>(n);
    } else if (arg == "--codes") {
      if (!number(255, n)) return Fail("--codes needs a number 0..255");
      options.codeCount = static_cast<unsigned>(n);
    } else if (arg == "--no-paired-codes") {
      options.pairedCodes = false;
    } else if (arg == "--skip-stride") {
      if (!number(0xFFFF - 6, n)) return Fail("--skip-stride needs a number up to 65529");
      options.skipStride = static_cast<unsigned>(n);
    } else if (arg == "--max-run") {
      // Zero needs its own test because ParseNumber checks only an upper bound.
      if (!number(0xFFFF, n) || n == 0) return Fail("--max-run needs a number 1..65535");
      options.maxEntryRun = static_cast<unsigned>(n);
    } else if (arg == "--zero-runs") {
      if (!number(0xFFFFFFFF, n)) return Fail("--zero-runs needs a number");
      options.zeroRunEvery = static_cast<unsigned>(n);
    } else if (arg == "--alphabet") {
      if (!value(s)) return Fail("--alphabet needs an order");
      if (s == "frequency") options.alphabetOrder = ldbwrite::AlphabetOrder::Frequency;
      else if (s == "codepoint") options.alphabetOrder = ldbwrite::AlphabetOrder::CodePoint;
      else if (s == "shuffled") options.alphabetOrder = ldbwrite::AlphabetOrder::Shuffled;
      else return Fail("--alphabet takes frequency, codepoint or shuffled");
    } else if (arg == "--section-order") {
      if (!value(s)) return Fail("--section-order needs an order");
      if (s == "ascending") options.sectionOrder = ldbwrite::SectionOrder::Ascending;
      else if (s == "descending") options.sectionOrder = ldbwrite::SectionOrder::Descending;
      else if (s == "shuffled") options.sectionOrder = ldbwrite::SectionOrder::Shuffled;
      else return Fail("--section-order takes ascending, descending or shuffled");
    } else if (arg == "--seed") {
      if (!number(0xFFFFFFFF, n)) return Fail("--seed needs a number");
      options.seed = static_cast<std::uint32_t>(n);
    } else if (arg == "--stats") {
      stats = true;
    } else {
      return Fail("unknown argument " + arg + " (see --help)");
    }
  }
  // The two empty() results are equal when neither or both inputs were given, so this demands
  // exactly one of them. The code below relies on that when it takes an empty wordsPath to mean a
  // model.
  if (!haveLanguage || outputPath.empty() || wordsPath.empty() == arpaPath.empty())
    return Fail("needs --language, --output and one of --words and --arpa (see --help)");
  if (foldCapitals && arpaPath.empty()) return Fail("--fold-capitals goes with --arpa");
  // 0x0100 is refused here, while 0x0009 and 0x0109 pass.
  if ((options.language & 0xFF) == 0) return Fail("--language needs an id with a non-zero low byte");

  std::string text, error;
  std::vector<std::u16string> words;
  // Also serves as the prefix of planning and building errors further down.
  const std::string& inputPath = wordsPath.empty() ? arpaPath : wordsPath;
  if (!tooltext::ReadWholeFile(inputPath, &text, &error)) return Fail("cannot read " + inputPath + ": " + error);
  const bool parsed = wordsPath.empty() ? ldbwrite::ParseArpaUnigrams(text, words, error, foldCapitals)
                                        : ldbwrite::ParseWordList(text, words, error);
  if (!parsed) return Fail(inputPath + ": " + error);
  if (!arpaPath.empty()) {
    // A model counts whatever its corpus held; words the database cannot hold are left out.
    const std::size_t before = words.size();
    // Length is counted in UTF-16 units: 32 stays, 33 goes. Removal keeps the order of the
    // remaining words, so they stay sorted by count. A list given with --words is passed on whole
    // instead.
    std::erase_if(words, [](const std::u16string& w) { return w.size() > ldbwrite::kMaxSections; });
    if (words.size() != before)
      std::cout << "ldbwrite: " << before - words.size() << " model words longer than " << ldbwrite::kMaxSections
                << " units left out\n";
  }
  if (!pairsPath.empty()) {
    // The buffer can be used again because the words were already converted into strings of their
    // own.
    if (!tooltext::ReadWholeFile(pairsPath, &text, &error)) return Fail("cannot read " + pairsPath + ": " + error);
    // The pairs travel inside the options, so they must be parsed before PlanLdb is called.
    if (!ldbwrite::ParsePairList(text, options.pairs, error)) return Fail(pairsPath + ": " + error);
  }

  ldbwrite::LdbLayout layout;
  std::vector<std::uint8_t> bytes;
  // BuildLdb works from the layout that PlanLdb fills, and the short circuit keeps it from running
  // after a failed plan.
  if (!ldbwrite::PlanLdb(words, options, layout, error) || !ldbwrite::BuildLdb(layout, bytes, error))
    return Fail(inputPath + ": " + error);

  // Write beside the target and rename, so a failed run leaves no half-written database.
  const std::string temporary = outputPath + ".part";
  {
    // The stream lives only in this block, so the file is closed before it is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This also catches a file that could not be opened, since the stream keeps its error state
    // through the write.
    if (!out) {
      std::remove(temporary.c_str());
      return Fail("cannot write " + outputPath);
    }
  }
  // The temporary name only adds a suffix, so both names lie in the same directory and the rename
  // does not have to cross file systems.
  if (std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Fail("cannot write " + outputPath);
  }
  // Printed only once the database is in place. The word count is the one after overlong model
  // words were dropped.
  if (stats) {
    const ldbwrite::LdbStats& st = layout.stats;
    std::cout << words.size() << " words, " << layout.sections.size() << " sections, "
              << layout.alphabet.size() << " alphabet entries, " << bytes.size() << " bytes\n"
              << "runs: " << st.codeRuns << " code, " << st.pairedCodeRuns << " paired code, " << st.escapeRuns
              << " escape, " << st.extendedRuns << " extended, " << st.zeroRuns << " zero-length; "
              << st.skipRecords << " skip records\n";
  }
  return 0;
}
