/*
 * Stores a word list by columns: section s holds the character at position s of every word, in
 * list order, as runs of equal characters. PlanLdb checks the input, fixes the alphabet, splits
 * the columns into runs, gives the commonest runs one-byte codes and has SectionCoder turn each
 * column into bytes. BuildLdb then writes header, tables, sections and blocks, filling in offsets
 * once the positions are known, and signs last because the hash covers the other bytes. Alphabet
 * indices link the stages: runs, code table and escape entries all name characters by index, so
 * the alphabet must be final before runs are made.
 */
#include "ldbwriter.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "core/charprops.h"

namespace ldbwrite {
namespace {

// A stretch of consecutive words that share the character at one position.
struct Run {
  std::uint8_t index;  // alphabet index
  // At least 1, and at most the maxEntryRun given to MakeRuns.
  std::uint32_t count;
};

// One coded entry of a section and the words it covers.
struct Entry {
  std::vector<std::uint8_t> bytes;
  // Zero for inserted zero-length entries; skip records add these up to tell how many words their
  // block covers.
  std::uint32_t words;
};

// High byte first; bits above the low 16 are dropped, so callers must keep v in range.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutU24(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Overwrites three bytes reserved earlier, for offsets and lengths known only after later data is
// written; at + 2 must lie inside out.
void SetU24(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 16);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  out[at + 2] = static_cast<std::uint8_t>(v);
}

// These values share the alphabet with real characters, so a word holding one could not be told
// from the file's own structure.
bool IsMarker(char16_t c) {
  return c == kEndOfWord || c == kEndOfSection || c == kSkipRecord || c == kRunExtension;
}

std::string Hex(unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
  return s;
}

// Stops at the first fault and names the word by its 1-based place in the list.
bool CheckWords(const std::vector<std::u16string>& words, std::string& error) {
  if (words.empty()) {
    error = "the word list is empty";
    return false;
  }
  std::set<std::u16string> seen;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::u16string& w = words[i];
    const std::string where = "word " + std::to_string(i + 1) + " (\"" + Utf16ToUtf8(w) + "\")";
    if (w.empty()) {
      error = where + " is empty";
      return false;
    }
    // Every character position needs its own section, so the section limit also bounds the word
    // length.
    if (w.size() > kMaxSections) {
      error = where + " is longer than " + std::to_string(kMaxSections) + " units";
      return false;
    }
    for (char16_t c : w) {
      qwo::u8 cls = 0;
      qwo::CharClassify(c, &cls);
      if (IsMarker(c) || cls == qwo::CharClassUnknown) {
        error = where + " holds " + Hex(c) + ", which a language database cannot hold";
        return false;
      }
    }
    if (!seen.insert(w).second) {
      error = where + " occurs twice";
      return false;
    }
  }
  return true;
}

// BuildLdb writes each text length as a single byte, which the limit on units keeps in range.
bool CheckPairs(const std::vector<LdbPair>& pairs, std::string& error) {
  if (pairs.size() > kMaxPairs) {
    error = "more than " + std::to_string(kMaxPairs) + " substitution pairs";
    return false;
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const LdbPair& p = pairs[i];
    if (p.shortcut.empty() || p.shortcut.size() > kMaxPairText || p.substitution.empty() ||
        p.substitution.size() > kMaxPairText) {
      error = "pair " + std::to_string(i + 1) + ": shortcut and substitution need 1.." +
              std::to_string(kMaxPairText) + " units each";
      return false;
    }
  }
  return true;
}

// A character's place in the result is the index that coded entries use for it. Only the Shuffled
// order draws from random.
std::vector<std::uint16_t> MakeAlphabet(const std::vector<std::u16string>& words,
                                        const LdbWriterOptions& options, std::mt19937& random) {
  std::map<char16_t, std::size_t> uses;
  for (const auto& w : words)
    for (char16_t c : w) ++uses[c];
  std::vector<std::uint16_t> alphabet;
  switch (options.alphabetOrder) {
    case AlphabetOrder::Frequency: {
      std::vector<std::pair<char16_t, std::size_t>> byUse(uses.begin(), uses.end());
      // The map yields characters by code point and the sort is stable, so equal counts stay in
      // code point order and the output is reproducible. For the words "ab" and "b" the alphabet
      // is end-of-word, b, a, then the other three markers: b has index 1 and a has index 2.
      std::stable_sort(byUse.begin(), byUse.end(),
                       [](const auto& a, const auto& b) { return a.second > b.second; });
      alphabet.push_back(kEndOfWord);
      for (const auto& [c, n] : byUse) alphabet.push_back(c);
      alphabet.push_back(kEndOfSection);
      alphabet.push_back(kSkipRecord);
      alphabet.push_back(kRunExtension);
      break;
    }
    case AlphabetOrder::CodePoint:
    case AlphabetOrder::Shuffled: {
      // The markers are sorted in among the characters by value, so their indices depend on the
      // words; look them up instead of assuming a place.
      std::set<char16_t> all{kEndOfWord, kEndOfSection, kSkipRecord, kRunExtension};
      for (const auto& [c, n] : uses) all.insert(c);
      alphabet.assign(all.begin(), all.end());
      if (options.alphabetOrder == AlphabetOrder::Shuffled)
        std::shuffle(alphabet.begin(), alphabet.end(), random);
      break;
    }
  }
  return alphabet;
}

// Returns a permutation of 0..n-1. It is only recorded in the file's table; PlanLdb still stores
// the coded sections by character position.
std::vector<std::uint8_t> MakeSectionOrder(unsigned n, const LdbWriterOptions& options,
                                           std::mt19937& random) {
  std::vector<std::uint8_t> order(n);
  std::iota(order.begin(), order.end(), std::uint8_t{0});
  if (options.sectionOrder == SectionOrder::Descending) std::reverse(order.begin(), order.end());
  if (options.sectionOrder == SectionOrder::Shuffled) std::shuffle(order.begin(), order.end(), random);
  return order;
}

// Runs of each section, split so that no run covers more than maxEntryRun words.
std::vector<std::vector<Run>> MakeRuns(const std::vector<std::u16string>& words, unsigned sections,
                                       const std::map<char16_t, std::uint8_t>& indexOf,
                                       std::uint32_t maxEntryRun) {
  // The words "ab", "ac", "b" give section 0 the runs a x 2, b x 1, and section 1 the runs b, c,
  // end-of-word. The counts of each section add up to the number of words.
  std::vector<std::vector<Run>> runs(sections);
  const std::uint8_t endOfWord = indexOf.at(kEndOfWord);
  for (unsigned s = 0; s < sections; ++s) {
    std::vector<Run>& out = runs[s];
    for (const auto& w : words) {
      // A word that is too short for this section still takes a place in it as end-of-word, which
      // keeps all sections aligned on the same word numbers.
      const std::uint8_t x = s < w.size() ? indexOf.at(w[s]) : endOfWord;
      // A full run is followed by a new one of the same character: five equal characters with a
      // limit of 2 become 2, 2, 1.
      if (!out.empty() && out.back().index == x && out.back().count < maxEntryRun)
        ++out.back().count;
      else
        out.push_back({x, 1});
    }
  }
  return runs;
}

// Code table: the most frequent (character, length) runs of at most 255 words.
// codeFor[index][length]: the code byte of that run, or -1.
using CodeFor = std::vector<std::array<int, 256>>;

// Fills both directions of the table: layout maps code byte to run for the file, codeFor maps run
// to code byte for the coder. codeFor must already have one row per alphabet index, filled with
// -1.
void MakeCodes(const std::vector<std::vector<Run>>& runs, unsigned codeCount, LdbLayout& layout,
               CodeFor& codeFor) {
  std::map<std::pair<std::uint8_t, std::uint32_t>, std::size_t> uses;
  // Longer runs are left out because a table count is one byte and a codeFor row ends at length
  // 255.
  for (const auto& section : runs)
    for (const Run& r : section)
      if (r.count <= 255) ++uses[{r.index, r.count}];
  std::vector<std::pair<std::pair<std::uint8_t, std::uint32_t>, std::size_t>> byUse(uses.begin(),
                                                                                  uses.end());
  std::stable_sort(byUse.begin(), byUse.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // Unused entries point outside the alphabet: nothing ever reads them.
  layout.codeChar.fill(0xFE);
  layout.codeCount.fill(0);
  // codeCount is at most 255, so the highest code byte is 254 and none collides with the escape
  // byte 0xFF.
  const std::size_t used = std::min<std::size_t>(codeCount, byUse.size());
  for (std::size_t b = 0; b < used; ++b) {
    const auto key = byUse[b].first;
    layout.codeChar[b] = key.first;
    layout.codeCount[b] = static_cast<std::uint8_t>(key.second);
    codeFor[key.first][key.second] = static_cast<int>(b);
  }
}

// Keeps references to the options and the code table, so both must outlive the coder. Its own
// state does not change between sections; only the caller's stats accumulate.
class SectionCoder {
 public:
  SectionCoder(const LdbWriterOptions& options, const CodeFor& codeFor, std::uint8_t endOfWord,
               std::uint8_t endCode, std::uint8_t skipCode, std::uint8_t extendCode)
      : options_(options),
        codeFor_(codeFor),
        endOfWord_(endOfWord),
        endCode_(endCode),
        skipCode_(skipCode),
        extendCode_(extendCode) {}

  // Entries are collected before any bytes are written, so that skip blocks are cut between
  // entries and not inside one.
  std::vector<std::uint8_t> Code(const std::vector<Run>& runs, LdbStats& stats) const {
    std::vector<Entry> entries;
    std::size_t coded = 0;
    for (const Run& r : runs) {
      entries.push_back(CodeRun(r, stats));
      // Counts coded runs only, not the inserted entries, and starts afresh in each section: with
      // zeroRunEvery 2, one follows the 2nd, 4th and 6th run.
      if (options_.zeroRunEvery != 0 && ++coded % options_.zeroRunEvery == 0) {
        entries.push_back({{kEscape, endOfWord_, 0}, 0});
        ++stats.zeroRuns;
      }
    }
    std::vector<std::uint8_t> out;
    if (options_.skipStride == 0) {
      for (const Entry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    } else {
      // Blocks of about skipStride bytes, each led by a skip record that points
      // past it (to the next block's record, or to the end code).
      std::size_t i = 0;
      while (i < entries.size()) {
        std::size_t bytes = 0;
        std::uint32_t words = 0;
        std::size_t j = i;
        while (j < entries.size()) {
          const Entry& e = entries[j];
          // The j > i test lets a block take its first entry even if that alone exceeds the
          // stride; without it the loop would not advance. The word limit keeps the total within
          // the record's 16-bit field.
          if (j > i && (bytes + e.bytes.size() > options_.skipStride || words + e.words > 0xFFFF)) break;
          bytes += e.bytes.size();
          words += e.words;
          ++j;
        }
        out.push_back(kEscape);
        out.push_back(skipCode_);
        PutU16(out, words);
        // The length includes the record's own 6 bytes (escape, skip index, two words of 16 bits):
        // 64 coded bytes give 70.
        PutU16(out, static_cast<std::uint32_t>(6 + bytes));
        ++stats.skipRecords;
        for (; i < j; ++i) out.insert(out.end(), entries[i].bytes.begin(), entries[i].bytes.end());
      }
    }
    out.push_back(kEscape);
    out.push_back(endCode_);
    return out;
  }

 private:
  // Tries the forms from shortest to longest: one code byte, two code bytes, a three-byte escape,
  // a six-byte extended escape.
  Entry CodeRun(const Run& r, LdbStats& stats) const {
    const std::array<int, 256>& codes = codeFor_[r.index];
    // The length test must come first, since a codes row has only 256 elements.
    if (r.count <= 255 && codes[r.count] >= 0) {
      ++stats.codeRuns;
      return {{static_cast<std::uint8_t>(codes[r.count])}, r.count};
    }
    if (options_.pairedCodes && r.count <= 510) {
      // Tries splits with the larger part first, down to equal halves, so no pair is tried twice.
      // A run of 300 starts at 255 + 45 and ends at 150 + 150; a run of 1 starts at 0 and skips
      // the loop.
      for (std::uint32_t first = std::min<std::uint32_t>(255, r.count - 1); first >= r.count - first; --first) {
        if (codes[first] >= 0 && codes[r.count - first] >= 0) {
          ++stats.pairedCodeRuns;
          return {{static_cast<std::uint8_t>(codes[first]), static_cast<std::uint8_t>(codes[r.count - first])},
                  r.count};
        }
      }
    }
    if (r.count <= 255) {
      ++stats.escapeRuns;
      return {{kEscape, r.index, static_cast<std::uint8_t>(r.count)}, r.count};
    }
    ++stats.extendedRuns;
    // The count is split into low and high byte: 1000 is 0x3E8, so 0xE8 goes in the first half and
    // 0x03 after the extension index. The first half may hold 0, as for 512, so the two halves
    // must stay together.
    return {{kEscape, r.index, static_cast<std::uint8_t>(r.count & 0xFF), kEscape, extendCode_,
             static_cast<std::uint8_t>(r.count >> 8)},
            r.count};
  }

  const LdbWriterOptions& options_;
  const CodeFor& codeFor_;
  std::uint8_t endOfWord_, endCode_, skipCode_, extendCode_;
};

}  // namespace

bool PlanLdb(const std::vector<std::u16string>& words, const LdbWriterOptions& options,
             LdbLayout& layout, std::string& error) {
  // Clears sections and statistics left from an earlier plan; after a failure the layout may be
  // partly filled.
  layout = LdbLayout{};
  if ((options.language & 0xFF) == 0) {
    error = "the language id needs a non-zero low byte";
    return false;
  }
  // These bounds keep later fields in range: code bytes below the escape, run lengths in 16 bits,
  // and stride plus 6 in a skip record's length.
  if (options.codeCount > kCodeCount || options.maxEntryRun < 1 || options.maxEntryRun > 0xFFFF ||
      options.skipStride > 0xFFFF - 6) {
    error = "writer options out of range";
    return false;
  }
  if (!CheckWords(words, error) || !CheckPairs(options.pairs, error)) return false;

  std::size_t longest = 0;
  for (const auto& w : words) longest = std::max(longest, w.size());
  const unsigned sections = options.sectionCount != 0 ? options.sectionCount : static_cast<unsigned>(longest);
  // More sections than the longest word needs are allowed; the extra ones hold nothing but
  // end-of-word.
  if (sections < longest || sections > kMaxSections) {
    error = "the section count must lie between the longest word (" + std::to_string(longest) + ") and " +
            std::to_string(kMaxSections);
    return false;
  }

  // One generator serves the alphabet first and the section order second, so swapping those calls
  // changes the output for a given seed.
  std::mt19937 random(options.seed);
  layout.alphabet = MakeAlphabet(words, options, random);
  if (layout.alphabet.size() > kMaxAlphabet) {
    error = "the words use " + std::to_string(layout.alphabet.size() - 4) + " characters; at most " +
            std::to_string(kMaxAlphabet - 4) + " fit";
    return false;
  }
  std::map<char16_t, std::uint8_t> indexOf;
  for (std::size_t i = 0; i < layout.alphabet.size(); ++i)
    indexOf[layout.alphabet[i]] = static_cast<std::uint8_t>(i);

  layout.contentVersion = options.contentVersion;
  // For example, 0x09 is stored as 0x0109, while 0x0409 stays as it is.
  layout.language = (options.language & 0xFF00) == 0 ? static_cast<std::uint16_t>(options.language + 0x100)
                                                    : options.language;
  layout.sectionOrder = MakeSectionOrder(sections, options, random);
  layout.extraBlocks = options.extraBlocks;
  layout.pairs = options.pairs;

  const auto runs = MakeRuns(words, sections, indexOf, options.maxEntryRun);
  CodeFor codeFor(layout.alphabet.size());
  for (auto& row : codeFor) row.fill(-1);
  MakeCodes(runs, options.codeCount, layout, codeFor);
  const SectionCoder coder(options, codeFor, indexOf.at(kEndOfWord), indexOf.at(kEndOfSection),
                           indexOf.at(kSkipRecord), indexOf.at(kRunExtension));
  for (const auto& section : runs) layout.sections.push_back(coder.Code(section, layout.stats));
  return true;
}

bool BuildLdb(const LdbLayout& layout, std::vector<std::uint8_t>& out, std::string& error) {
  const std::size_t n = layout.sections.size();
  const std::size_t blockCount = layout.extraBlocks.size() + (layout.pairs.empty() ? 0 : 1);
  // Checked here as well because a layout can be edited after planning. The block count has six
  // bits, hence 63.
  if (n > 255 || layout.sectionOrder.size() != n || layout.alphabet.size() > 0xFFFF || blockCount > 63) {
    error = "layout counts do not fit their fields";
    return false;
  }
  // Header bytes not set below stay zero.
  out.assign(kOffTables, 0);
  out[kOffDbType] = layout.dbType;
  out[kOffLayoutVersion] = layout.layoutVersion;
  out[kOffBlockCount] = static_cast<std::uint8_t>(blockCount << 2);
  out[kOffFormat] = static_cast<std::uint8_t>(layout.format >> 8);
  out[kOffFormat + 1] = static_cast<std::uint8_t>(layout.format);
  std::copy(layout.contentVersion.begin(), layout.contentVersion.end(), out.begin() + kOffContentVersion);
  // Low byte first, unlike the format field above and the values written by PutU16.
  out[kOffLanguage] = static_cast<std::uint8_t>(layout.language);
  out[kOffLanguage + 1] = static_cast<std::uint8_t>(layout.language >> 8);

  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), layout.sectionOrder.begin(), layout.sectionOrder.end());
  out.insert(out.end(), 3 * n, 0);
  PutU16(out, static_cast<std::uint32_t>(layout.alphabet.size()));
  for (std::uint16_t c : layout.alphabet) PutU16(out, c);
  out.insert(out.end(), layout.codeChar.begin(), layout.codeChar.end());
  out.insert(out.end(), layout.codeCount.begin(), layout.codeCount.end());
  const std::size_t offsets = out.size();
  // One offset more than there are sections: the last marks the end of the final section, so each
  // length is the difference of two neighbours.
  out.insert(out.end(), 3 * (n + 1), 0);
  for (std::size_t i = 0; i < n; ++i) {
    SetU24(out, offsets + 3 * i, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), layout.sections[i].begin(), layout.sections[i].end());
  }
  SetU24(out, offsets + 3 * n, static_cast<std::uint32_t>(out.size()));

  for (const LdbBlock& b : layout.extraBlocks) {
    out.push_back(b.kind);
    // The length counts the kind byte and its own three bytes, so a payload of 10 is written as
    // 14.
    PutU24(out, static_cast<std::uint32_t>(4 + b.payload.size()));
    out.insert(out.end(), b.payload.begin(), b.payload.end());
  }
  if (!layout.pairs.empty()) {
    const std::size_t start = out.size();
    out.push_back(kPairBlockKind);
    PutU24(out, 0);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(layout.language));
    // The block's header takes 14 bytes: kind 1, length 3, a zero, language 1, first and last
    // offset 3 each, pair count 2. Both offsets count from the start of the file, not of the
    // block.
    const std::size_t first = start + 14;
    std::size_t last = first;
    PutU24(out, static_cast<std::uint32_t>(first));
    PutU24(out, 0);
    PutU16(out, static_cast<std::uint32_t>(layout.pairs.size()));
    for (const LdbPair& p : layout.pairs) {
      // Overwritten for every pair, so it ends as the start of the final record.
      last = out.size();
      out.push_back(static_cast<std::uint8_t>(p.shortcut.size()));
      for (char16_t c : p.shortcut) PutU16(out, c);
      out.push_back(static_cast<std::uint8_t>(p.substitution.size()));
      for (char16_t c : p.substitution) PutU16(out, c);
    }
    SetU24(out, start + 1, static_cast<std::uint32_t>(out.size() - start));
    // The end offset is where the last record starts: no record starts beyond it.
    SetU24(out, start + 9, static_cast<std::uint32_t>(last));
  }
  // Offsets were already cut to 24 bits while writing, so an oversized result has to be rejected
  // here; out keeps its bytes.
  if (out.size() > kMaxFileSize) {
    error = "the database would be larger than 24-bit offsets reach";
    return false;
  }
  SignLdb(out);
  return true;
}

bool WriteLdb(const std::vector<std::u16string>& words, const LdbWriterOptions& options,
              std::vector<std::uint8_t>& out, std::string& error) {
  LdbLayout layout;
  return PlanLdb(words, options, layout, error) && BuildLdb(layout, out, error);
}

std::uint32_t LdbHash(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t h = 0;
  // Arithmetic wraps at 32 bits. The hash's own bytes are passed over without a multiplication, so
  // signing does not change the value and a signed file can be hashed again for comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (i != kOffHash && i != kOffHash + 1) h = h * 65599u + bytes[i];
  return h;
}

void SignLdb(std::vector<std::uint8_t>& bytes) {
  // Data too short to hold a full header is left unchanged, which also keeps the two writes below
  // in bounds.
  if (bytes.size() < kOffTables) return;
  const std::uint32_t h = LdbHash(bytes);
  bytes[kOffHash] = static_cast<std::uint8_t>(h >> 8);
  bytes[kOffHash + 1] = static_cast<std::uint8_t>(h);
}

}  // namespace ldbwrite
