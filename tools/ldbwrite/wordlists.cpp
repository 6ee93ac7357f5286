// Readers of the writer's text inputs: word lists, language-model unigrams, pair lists.
#include <algorithm>
#include <map>
#include <string_view>

#include "core/charprops.h"
#include "ldbwriter.h"
#include "utf8_text.h"

namespace ldbwrite {
namespace {

// Calls f(lineNumber, line) for every line, without the line end (LF or CRLF).
template <typename F>
bool ForEachLine(const std::string& text, F f) {
  // A final line end adds no empty line: "a\n" gives one call, while "a\n\nb" gives three. The
  // views point into text and must not outlive it.
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its line end. Then start becomes size + 1 and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Numbers start at 1 and count blank and comment lines too, so error messages match what an
    // editor shows. The first false from f ends the reading and is passed to the caller.
    if (!f(++number, line)) return false;
    start = end + 1;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits at the first run of blanks.
std::pair<std::string_view, std::string_view> SplitField(std::string_view s) {
  // Expects trimmed input, since a leading blank would give an empty first field. "the  120" gives
  // "the" and "120"; without a blank the second part is empty.
  std::size_t i = 0;
  while (i < s.size() && !IsBlank(s[i])) ++i;
  return {s.substr(0, i), Trim(s.substr(i))};
}

bool ParseCount(std::string_view s, unsigned long long& value) {
  // Nineteen digits at most keep the sum from overflowing: 9999999999999999999 is still below
  // 2^64. Signs and decimal points are refused below.
  if (s.empty() || s.size() > 19) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

struct Counted {
  unsigned long long count;
  std::u16string word;
};

// The word's lower-case form when it is capitalised (an upper-case first letter, the rest
// already lower case), else empty.
std::u16string LowerOfCapitalised(const std::u16string& w) {
  if (w.empty()) return {};
  std::u16string lower = w;
  for (char16_t& c : lower) c = qwo::CharLower(c);
  // "World" gives "world". "world" fails the first test because its first letter does not change,
  // and "NASA" fails the second because "ASA" differs from "asa".
  if (lower[0] == w[0] || lower.compare(1, std::u16string::npos, w, 1) != 0) return {};
  return lower;
}

// A model counts "World" apart from "world" (titles, sentence starts); the engine
// capitalises sentence starts itself, so the capitalised form's count goes to the
// lower-case form where the model has one. Forms without one (names) stay.
void FoldCapitals(std::vector<Counted>& counted) {
  std::map<std::u16string, std::size_t> at;
  // With a repeated word, emplace keeps the first index, so folded counts go to its first entry.
  for (std::size_t i = 0; i < counted.size(); ++i) at.emplace(counted[i].word, i);
  std::vector<bool> folded(counted.size(), false);
  for (std::size_t i = 0; i < counted.size(); ++i) {
    const std::u16string lower = LowerOfCapitalised(counted[i].word);
    if (lower.empty()) continue;
    const auto it = at.find(lower);
    if (it == at.end()) continue;
    // With "World" at 30 and "world" at 100, the latter ends at 130. File order does not matter,
    // because entries are only marked here and the stored indexes stay valid until the loop below
    // moves them.
    counted[it->second].count += counted[i].count;
    folded[i] = true;
  }
  // Closes the gaps in place and keeps the order, which the later stable sort uses for equal
  // counts. The index test avoids moving an entry onto itself.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < counted.size(); ++i) {
    if (folded[i]) continue;
    if (kept != i) counted[kept] = std::move(counted[i]);
    ++kept;
  }
  counted.resize(kept);
}

std::string LineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

bool Utf8ToUtf16(const std::string& text, std::u16string& out) { return tooltext::Utf8ToUnits(text, out); }

std::string Utf16ToUtf8(const std::u16string& text) { return tooltext::UnitsToUtf8(text.data(), text.size()); }

// Counts serve only to check the order and are then dropped; the position in the list is the
// result. After a failure, words holds what was read before the bad line.
bool ParseWordList(const std::string& text, std::vector<std::u16string>& words, std::string& error) {
  words.clear();
  bool haveCount = false;
  unsigned long long lastCount = 0;
  return ForEachLine(text, [&](int line, std::string_view raw) {
    const std::string_view s = Trim(raw);
    if (s.empty() || s.front() == '#') return true;
    const auto [word, rest] = SplitField(s);
    std::u16string w;
    if (!Utf8ToUtf16(std::string(word), w)) {
      error = LineError(line, "the word is not valid UTF-8 of the basic plane");
      return false;
    }
    if (!rest.empty()) {
      unsigned long long count = 0;
      if (!ParseCount(rest, count)) {
        error = LineError(line, "expected a word and an optional count");
        return false;
      }
      // Compares with the last count given, skipping words without one: 50, none, 40 passes and
      // 50, none, 60 fails. Equal counts pass.
      if (haveCount && count > lastCount) {
        error = LineError(line, "the count is higher than the one before: the list must be in frequency order");
        return false;
      }
      haveCount = true;
      lastCount = count;
    }
    words.push_back(std::move(w));
    return true;
  });
}

bool ParseArpaUnigrams(const std::string& text, std::vector<std::u16string>& words, std::string& error,
                       bool foldCapitals) {
  std::vector<Counted> counted;
  bool inUnigrams = false, seen = false;
  const bool ok = ForEachLine(text, [&](int line, std::string_view raw) {
    const std::string_view s = Trim(raw);
    if (!s.empty() && s.front() == '\\') {
      inUnigrams = s == "\\1-grams:";
      seen = seen || inUnigrams;
      return true;
    }
    if (!inUnigrams || s.empty()) return true;
    const auto [countText, rest] = SplitField(s);
    const auto [word, more] = SplitField(rest);
    unsigned long long count = 0;
    // A third field is an error, so lines that carry a backoff weight are not accepted.
    if (!ParseCount(countText, count) || word.empty() || !more.empty()) {
      error = LineError(line, "expected \"count word\"");
      return false;
    }
    if (word == "<unk>" || word == "<s>" || word == "</s>" || word == "<num>") return true;
    std::u16string w;
    if (!Utf8ToUtf16(std::string(word), w)) {
      error = LineError(line, "the word is not valid UTF-8 of the basic plane");
      return false;
    }
    counted.push_back({count, std::move(w)});
    return true;
  });
  // The caller's list is not touched until all checks have passed.
  if (!ok) return false;
  // An absent section is an error, but one that is present and empty gives an empty list.
  if (!seen) {
    error = "no \\1-grams: section";
    return false;
  }
  if (foldCapitals) FoldCapitals(counted);
  // Folding has to come first because it changes the counts sorted here.
  std::stable_sort(counted.begin(), counted.end(),
                   [](const Counted& a, const Counted& b) { return a.count > b.count; });
  words.clear();
  for (auto& c : counted) words.push_back(std::move(c.word));
  return true;
}

bool ParsePairList(const std::string& text, std::vector<LdbPair>& pairs, std::string& error) {
  pairs.clear();
  return ForEachLine(text, [&](int line, std::string_view s) {
    // Only the blank test trims. Spaces next to the tab stay part of the pair, and a '#' marks a
    // comment only in the first column.
    if (Trim(s).empty() || s.front() == '#') return true;
    // The first tab splits the line, so later tabs belong to the substitution.
    const std::size_t tab = s.find('\t');
    LdbPair p;
    if (tab == std::string_view::npos || !Utf8ToUtf16(std::string(s.substr(0, tab)), p.shortcut) ||
        !Utf8ToUtf16(std::string(s.substr(tab + 1)), p.substitution)) {
      error = LineError(line, "expected shortcut, a tab and the substitution in UTF-8");
      return false;
    }
    pairs.push_back(std::move(p));
    return true;
  });
}

}  // namespace ldbwrite
