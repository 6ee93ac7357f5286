// The readable source format and the converters from the Debian word data.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "chnwriter.h"
#include "utf8_text.h"

namespace chnwrite {
namespace {

// The line is split at white space, and a word that begins with '#' ends it, so "char 0 X yi1 200
// # note" gives five words. A '#' inside a word is kept.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  std::string s;
  while (in >> s) {
    if (s[0] == '#') break;
    w.push_back(s);
  }
  return w;
}

// A character as written in a source: itself, or U+XXXX.
bool CharOf(const std::string& s, char16_t& ch) {
  // The length test leaves a plain "U" to the literal path below. For "U+4E00" the four digits
  // after the prefix are read as hexadecimal, so used is 4, which equals 6 - 2.
  if (s.size() > 2 && s[0] == 'U' && s[1] == '+') {
    std::size_t used = 0;
    unsigned long v = 0;
    try {
      v = std::stoul(s.substr(2), &used, 16);
    } catch (...) {
      return false;
    }
    // All the digits must be consumed, so "U+4E00x" fails, and the value must lie in 1 to 0xFFFE.
    if (used != s.size() - 2 || v == 0 || v >= 0xFFFF) return false;
    ch = static_cast<char16_t>(v);
    return true;
  }
  std::u16string u;
  // Exactly one unit is accepted, so a character that needs a surrogate pair cannot be written in
  // a source, and neither can a longer string.
  if (!tooltext::Utf8ToUnits(s, u) || u.size() != 1) return false;
  ch = u[0];
  return true;
}

// Base 0 lets a source use decimal, 0x hexadecimal or, after a leading zero, octal: "010" is 8. v
// is assigned before the range check, so its value means something only when the result is true.
// Text that is not a number, or is too large for the type, throws and ends as false.
bool Number(const std::string& s, unsigned long max, unsigned long& v) {
  try {
    std::size_t used = 0;
    v = std::stoul(s, &used, 0);
    return used == s.size() && v <= max;
  } catch (...) {
    return false;
  }
}

// "zhong1" -> "zhong" and tone bit 0.
bool Reading(const std::string& s, std::string& letters, u8& tones) {
  // Digits must follow the letters, and each sets its own bit: "zhong14" gives bits 0 and 3, that
  // is 0x09. Without a digit tones stays 0, which is still accepted.
  letters.clear();
  tones = 0;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') {
      if (tones != 0) return false;
      letters.push_back(c);
    } else if (c >= '1' && c <= '5') {
      tones |= static_cast<u8>(1u << (c - '1'));
    } else {
      return false;
    }
  }
  return !letters.empty();
}

// The first index of a character among those listed so far, -1 when none.
int FirstIndexOf(const ChnDbSource& src, char16_t ch) {
  // The three lists share one numbering: chars first, then specials, then extras. With 100 chars
  // and 7 specials, the second special is index 101 and the first extra 107. A character listed
  // under several readings yields the earliest one.
  int base = 0;
  for (const std::vector<ChnChar>* list : {&src.chars, &src.specials, &src.extras}) {
    for (std::size_t k = 0; k < list->size(); ++k)
      if ((*list)[k].ch == ch) return base + static_cast<int>(k);
    base += static_cast<int>(list->size());
  }
  return -1;
}

}  // namespace

// Lines are applied to src as they are read, and src is not cleared first. A repeated single value
// such as the id replaces the earlier one, while lists grow. On failure src keeps what the lines
// before the error put there, so a caller must not use it as a complete database.
bool ParseChnSource(const std::string& text, ChnDbSource& src, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Returning false lets each branch report and leave in one statement. The line counter is
  // captured by reference, so the message names the line being read.
  auto fail = [&](const std::string& m) {
    error = "line " + std::to_string(number) + ": " + m;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string& key = w[0];
    // Scratch for the numbers of one line. A branch must store or compare it before the next call
    // of Number overwrites it.
    unsigned long v = 0;
    if (key == "database") {
      if (w.size() != 2 || !Number(w[1], 0xFFFF, v)) return fail("database <id>");
      src.id = static_cast<u16>(v);
    } else if (key == "version") {
      unsigned long e = 0;
      if (w.size() != 3 || !Number(w[1], 255, v) || !Number(w[2], 255, e)) return fail("version <byte 32> <byte 47>");
      src.versionByte = static_cast<u8>(v);
      src.editionByte = static_cast<u8>(e);
    } else if (key == "content") {
      unsigned a, b, c, d;
      char dot1, dot2, dot3;
      // A wrong word count gives an empty stream, so the first extraction fails and one message
      // covers both mistakes.
      std::istringstream cv(w.size() == 2 ? w[1] : "");
      if (!(cv >> a >> dot1 >> b >> dot2 >> c >> dot3 >> d) || a > 255 || b > 255 || c > 255 || d > 255)
        return fail("content <a.b.c.d>");
      src.content[0] = static_cast<u8>(a);
      src.content[1] = static_cast<u8>(b);
      src.content[2] = static_cast<u8>(c);
      src.content[3] = static_cast<u8>(d);
    } else if (key == "header-size") {
      if (w.size() != 2 || !Number(w[1], 0xFFFF, v)) return fail("header-size <bytes>");
      src.headerSize = static_cast<u32>(v);
    } else if (key == "tables") {
      for (std::size_t i = 1; i < w.size(); ++i) {
        // Names only switch tables on, so several lines add up and none can take a table away.
        if (w[i] == "pinyin") src.pinyin = true;
        else if (w[i] == "bopomofo") src.bopomofo = true;
        else if (w[i] == "stroke") src.stroke = true;
        else if (w[i] == "codes") src.codes = true;
        else return fail("unknown table \"" + w[i] + "\"");
      }
    } else if (key == "char" || key == "special" || key == "extra") {
      // char <index> <character> <reading or -> <weight>; special/extra <index> <character> [weight]
      ChnChar c;
      if (w.size() < 3 || !Number(w[1], 0x7FFF, v) || !CharOf(w[2], c.ch)) return fail(key + " <index> <character> ...");
      // The written index is redundant on purpose: it must equal the number of entries so far.
      // After three chars and two specials the next entry must say 5. A line added or removed in
      // the middle is thus reported instead of silently shifting the indexes that phrases use.
      const u32 expected = static_cast<u32>(src.chars.size() + src.specials.size() + src.extras.size());
      if (v != expected) return fail("index " + w[1] + " should be " + std::to_string(expected));
      std::size_t next = 3;
      if (key == "char") {
        if (w.size() < 4) return fail("char <index> <character> <reading or -> [weight]");
        if (w[3] != "-" && !Reading(w[3], c.reading, c.tones)) return fail("bad reading \"" + w[3] + "\"");
        next = 4;
      }
      // The index in v has already been checked, so v can be reused here. Without a weight, the
      // entry keeps the default of ChnChar.
      if (w.size() > next) {
        if (!Number(w[next], 255, v)) return fail("weight 0-255");
        c.weight = static_cast<u8>(v);
      }
      if (key == "char") {
        // A char added after a special would be stored before it and shift the special's index,
        // although the line itself carried the expected number. The order rule keeps written
        // indexes and stored positions equal.
        if (!src.specials.empty() || !src.extras.empty()) return fail("ordinary characters come first");
        src.chars.push_back(c);
      } else if (key == "special") {
        if (!src.extras.empty()) return fail("special characters come before the extra ones");
        src.specials.push_back(c);
      } else {
        src.extras.push_back(c);
      }
    } else if (key == "direct") {
      if (w.size() != 3 || !CharOf(w[1], src.directFirst) || !CharOf(w[2], src.directLast))
        return fail("direct <first> <last>");
    } else if (key == "stroke" || key == "cangjie") {
      char16_t ch;
      if (w.size() < 3 || !CharOf(w[1], ch)) return fail(key + " <character> <code>...");
      auto& m = key == "stroke" ? src.strokes : src.cangjie;
      // Codes are appended, so a character may have several on one line or spread over several
      // lines. Their letters are not checked here.
      for (std::size_t i = 2; i < w.size(); ++i) m[ch].push_back(w[i]);
    } else if (key == "component") {
      // component <component> <character>... [related <component>...] [follow <character>...]
      char16_t comp;
      if (w.size() < 3 || !CharOf(w[1], comp)) return fail("component <component> <character>... [related ...] [follow ...]");
      ChnComponentSource& c = src.components[comp];
      // This points at the list that receives the next character; "related" and "follow" redirect
      // it, and it starts at the characters the component stands for.
      std::vector<char16_t>* to = &c.chars;
      for (std::size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "related") {
          to = &c.related;
          continue;
        }
        if (w[i] == "follow") {
          to = &c.followers;
          continue;
        }
        char16_t ch;
        if (!CharOf(w[i], ch)) return fail("component items are characters");
        to->push_back(ch);
      }
      // The test sees what all lines for this component have gathered so far. A later line may
      // therefore begin with "related", but the first one may not.
      if (c.chars.empty()) return fail("a component stands for at least one character");
    } else if (key == "groups") {
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (!Number(w[i], 0xFFFE, v)) return fail("groups <start>...");
        src.groupStarts.push_back(static_cast<u16>(v));
      }
    } else if (key == "phrase") {
      // phrase <weight> <item>...: an item is an index, or characters that stand for
      // their first (lowest) index among those listed so far
      ChnPhraseSource ph;
      if (w.size() < 3 || !Number(w[1], 255, v)) return fail("phrase <weight> <index or characters>...");
      ph.weight = static_cast<u8>(v);
      for (std::size_t i = 2; i < w.size(); ++i) {
        // The number is tried first, so "12" means index 12 and not the characters 1 and 2.
        if (Number(w[i], 0x7FFF, v)) {
          ph.indexes.push_back(static_cast<u16>(v));
          continue;
        }
        std::u16string chars;
        if (!tooltext::Utf8ToUnits(w[i], chars) || chars.empty()) return fail("phrase items are indexes or characters");
        for (char16_t ch : chars) {
          // The lookup ignores readings. To use a later reading of a character, the source must
          // give its index.
          const int found = FirstIndexOf(src, ch);
          if (found < 0) return fail("a phrase character is not listed before the phrase");
          ph.indexes.push_back(static_cast<u16>(found));
        }
      }
      src.phrases.push_back(ph);
    } else if (key == "single") {
      // single <index or character> <weight>: an entry of the single-character table
      ChnSingleSource e;
      // The weight has its own variable because v receives the index below.
      unsigned long weight = 0;
      if (w.size() != 3 || !Number(w[2], 255, weight)) return fail("single <index or character> <weight 0-255>");
      char16_t ch = 0;
      if (Number(w[1], 0x7FFF, v)) {
        e.index = static_cast<u16>(v);
      } else if (CharOf(w[1], ch) && FirstIndexOf(src, ch) >= 0) {
        e.index = static_cast<u16>(FirstIndexOf(src, ch));
      } else {
        return fail("a single character is an index or a character listed before it");
      }
      e.weight = static_cast<u8>(weight);
      src.singles.push_back(e);
    } else if (key == "frequent" || key == "frequent-after") {
      auto& list = key == "frequent" ? src.frequentAlone : src.frequentAfter;
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (!Number(w[i], 0x7FFF, v)) return fail(key + " <index>...");
        list.push_back(static_cast<u16>(v));
      }
    } else if (key == "follow") {
      // follow <key code> <offset>:<weight>...
      if (w.size() < 3 || !Number(w[1], 0xFFFF, v)) return fail("follow <key> <offset>:<weight>...");
      // The reference creates the list for this key code, or extends it when an earlier line named
      // the same key.
      auto& list = src.followers[static_cast<u16>(v)];
      for (std::size_t i = 2; i < w.size(); ++i) {
        const std::size_t colon = w[i].find(':');
        unsigned long offset = 0, weight = 0;
        // The missing colon is tested first, since the substrings depend on its position. "3:200"
        // gives offset 3 and weight 200.
        if (colon == std::string::npos || !Number(w[i].substr(0, colon), 14, offset) ||
            !Number(w[i].substr(colon + 1), 255, weight))
          return fail("a follower is <offset 0-14>:<weight 0-255>");
        list.push_back({static_cast<u8>(offset), static_cast<u8>(weight)});
      }
    } else if (key == "key") {
      // key <n> <letters>: the sub-database group of key n, Bopomofo letters or Latin
      // ones (stored as their syllable-start forms)
      std::u16string letters;
      if (w.size() != 3 || !Number(w[1], 12, v) || v == 0 || !tooltext::Utf8ToUnits(w[2], letters))
        return fail("key <1-12> <Bopomofo or Latin letters>");
      src.subDatabase = true;
      // Keys count from 1 and slots from 0. The list only grows, so lines may come in any order,
      // and a key that is skipped keeps an empty group: starting with key 3 makes three slots.
      if (src.sub.groupCodes.size() < v) src.sub.groupCodes.resize(v);
      if (letters.size() > kMaxKeyLetters) return fail("a key holds at most 8 letters");
      for (char16_t l : letters) {
        // U+3105 becomes 0xC0 and U+3129 becomes 0xE4; 'a' becomes 'A'. TrieSyllablesOf gives the
        // first letter of a syllable the same forms.
        if (l >= 0x3105 && l <= 0x3129) {
          src.sub.groupCodes[v - 1].push_back(static_cast<u16>(0xC0 + (l - 0x3105)));
        } else if (l >= u'a' && l <= u'z') {
          src.sub.groupCodes[v - 1].push_back(static_cast<u16>(l - 32));
        } else {
          return fail("key letters are Bopomofo U+3105..U+3129 or a-z");
        }
      }
    } else if (key == "subdb-kind") {
      if (w.size() != 2 || !Number(w[1], 255, v)) return fail("subdb-kind <byte>");
      src.subDatabase = true;
      src.sub.kind = static_cast<u8>(v);
    } else {
      return fail("unknown line \"" + key + "\"");
    }
  }
  return true;
}

// --- Debian word data --------------------------------------------------------------------

namespace {

// The entries after the "..." line of a dictionary: text, code, optional weight.
template <typename F>
void ForEachLine(const std::string& text, F f) {
  // Nothing is delivered until a line is exactly "...", so text without that marker gives no
  // entries. Afterwards blank lines, '#' lines, lines without a tab and unreadable text are passed
  // over without an error.
  std::istringstream in(text);
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (!body) {
      body = line == "...";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::size_t tab2 = line.find('\t', tab + 1);
    std::u16string chars;
    if (!tooltext::Utf8ToUnits(line.substr(0, tab), chars) || chars.empty()) continue;
    // The code runs from the first tab to the second, or to the end of the line. The weight is all
    // that follows the second tab, and is empty when there is none.
    f(chars, line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1),
      tab2 == std::string::npos ? std::string() : line.substr(tab2 + 1));
  }
}

// The single-character entries.
template <typename F>
void ForEachEntry(const std::string& text, F f) {
  ForEachLine(text, [&](const std::u16string& chars, const std::string& code, const std::string& weight) {
    if (chars.size() == 1) f(chars[0], code, weight);
  });
}

// Both ranges lie within one UTF-16 unit, so punctuation, Latin letters and the halves of
// surrogate pairs are refused.
bool IsHan(char16_t c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF); }

}  // namespace

namespace {

// The phrases of the essay that are not held out, as phrases of the database, most
// frequent first until the phrase index is full. A phrase's reading is the one the
// Pinyin dictionary gives it, else each character's most frequent reading; a phrase
// whose characters the database lacks with that reading is left out.
void ConvertPhrases(const RimeData& data, std::vector<EssayPhrase>& essay, double top, ChnDbSource& src,
                    std::vector<EssayPhrase>* heldOut) {
  // Keyed by character and reading, because one character may have several entries. emplace keeps
  // the first index if a pair occurs twice.
  std::map<std::pair<char16_t, std::string>, u16> indexOf;
  std::map<char16_t, std::pair<std::string, u8>> mainReading;  // the reading of the highest weight
  for (u32 i = 0; i < src.chars.size(); ++i) {
    const ChnChar& c = src.chars[i];
    indexOf.emplace(std::pair{c.ch, c.reading}, static_cast<u16>(i));
    auto [it, fresh] = mainReading.emplace(c.ch, std::pair{c.reading, c.weight});
    if (!fresh && c.weight > it->second.second) it->second = {c.reading, c.weight};
  }
  std::map<std::u16string, std::pair<std::string, double>> listed;  // phrase: reading, weight
  ForEachLine(data.pinyinDict, [&](const std::u16string& text, const std::string& code, const std::string& weight) {
    // Spaces separate syllables, so two characters need a code with one space, such as "zhong
    // guo". Entries where the counts differ are dropped.
    if (text.size() < 2 || static_cast<std::size_t>(std::count(code.begin(), code.end(), ' ')) + 1 != text.size())
      return;
    const double w = weight.empty() ? 0 : std::atof(weight.c_str());
    auto [it, fresh] = listed.emplace(text, std::pair{code, w});
    if (!fresh && w > it->second.second) it->second = {code, w};
  });
  // Fills out and p.reading together, and gives up at the first character whose reading has no
  // entry. A reading from the dictionary is not retried with the main readings. After false, both
  // may be half filled, so the caller skips the phrase.
  auto indexesOf = [&](EssayPhrase& p, std::vector<u16>& out) {
    out.clear();
    std::vector<std::string> syllables;
    if (auto it = listed.find(p.text); it != listed.end()) {
      std::istringstream in(it->second.first);
      for (std::string syl; in >> syl;) syllables.push_back(syl);
    } else {
      for (char16_t ch : p.text) {
        auto m = mainReading.find(ch);
        if (m == mainReading.end()) return false;
        syllables.push_back(m->second.first);
      }
    }
    p.reading.clear();
    for (std::size_t k = 0; k < p.text.size(); ++k) {
      auto at = indexOf.find({p.text[k], syllables[k]});
      if (at == indexOf.end()) return false;
      out.push_back(at->second);
      p.reading += (k ? " " : "") + syllables[k];
    }
    return true;
  };
  // The budget below is spent in this order, so the sort must come first. It is stable, so equal
  // counts keep the order of the essay.
  std::stable_sort(essay.begin(), essay.end(), [](const EssayPhrase& a, const EssayPhrase& b) { return a.count > b.count; });
  // The bytes each group of a first and second character takes in the phrase index.
  struct Group {
    bool pair = false;
    u32 longer = 0;  // bytes of its longer phrases
  };
  auto bytes = [](const Group& g) -> u32 {
    // A lone pair takes 3 bytes. Otherwise the body is split into pieces of up to 124 bytes with 3
    // more for each: a pair with one three-character phrase is 1 + 3 + 3 = 7 bytes, and a body of
    // 125 takes two pieces, 131 bytes.
    if (g.longer == 0) return g.pair ? 3 : 0;
    const u32 body = (g.pair ? 1 : 0) + g.longer;
    return body + 3 * ((body + 123) / 124);  // a group holds at most 127 bytes
  };
  std::map<std::pair<u16, u16>, Group> groups;
  u32 used = 0;
  std::vector<u16> indexes;
  for (EssayPhrase& p : essay) {
    if (!indexesOf(p, indexes)) continue;
    // This comes after indexesOf, so held-out phrases are ones the database can spell and carry
    // their reading. It comes before the budget test, so they cost nothing.
    if (EssayHeldOut(p.text)) {
      if (heldOut != nullptr) heldOut->push_back(p);
      continue;
    }
    // The loop goes on instead of stopping, because later phrases may still belong in heldOut.
    if (used >= kPhraseBudget) continue;
    Group& g = groups[{indexes[0], indexes[1]}];
    const u32 before = bytes(g);
    // The change is tried on a copy, and the group is replaced only if the phrase fits.
    Group grown = g;
    if (indexes.size() == 2) {
      grown.pair = true;
    } else {
      // Each character past the second takes two bytes, plus one for the phrase: four characters
      // add 5.
      grown.longer += 2 * static_cast<u32>(indexes.size() - 2) + 1;
    }
    const u32 after = bytes(grown);
    // Growing a group never makes it cheaper, so the unsigned difference cannot wrap. Setting used
    // to the limit closes the index, so a shorter but rarer phrase cannot slip in later.
    if (used + after - before > kPhraseBudget) {
      used = kPhraseBudget;  // full: the rest is less frequent
      continue;
    }
    used += after - before;
    g = grown;
    ChnPhraseSource ph;
    ph.indexes = indexes;
    // The characters' scale, so that phrases and characters rank against each other.
    ph.weight = static_cast<u8>(std::clamp(255.0 * std::log1p(p.count) / std::log1p(top), 0.0, 255.0));
    src.phrases.push_back(ph);
  }
}

}  // namespace

bool EssayHeldOut(const std::u16string& phrase) {
  if (phrase.size() < 2) return false;
  u32 h = 2166136261u;  // FNV-1a over the UTF-16 units
  for (char16_t c : phrase) {
    // Each unit is hashed low byte first by arithmetic, so the choice is the same on every machine
    // and in every run. About one phrase in ten is held out.
    h = (h ^ (c & 0xFF)) * 16777619u;
    h = (h ^ (c >> 8)) * 16777619u;
  }
  return h % 10 == 0;
}

// The table flags in src must be set before the call, since they decide which data is read. The
// steps depend on each other: essay counts weigh the readings, the readings fix the character
// indexes, and singles, specials and phrases are built on those indexes.
bool ConvertRime(const RimeData& data, ChnDbSource& src, std::string& error, unsigned maxChars,
                 std::vector<EssayPhrase>* heldOut) {
  // The essay: frequencies of single characters, and the phrases with their counts.
  std::map<char16_t, double> freq;
  std::vector<EssayPhrase> essayPhrases;
  {
    std::istringstream in(data.essay);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::u16string w;
      if (!tooltext::Utf8ToUnits(line.substr(0, tab), w) || w.empty()) continue;
      const double count = std::atof(line.c_str() + tab + 1);
      if (w.size() == 1) {
        // A character listed more than once gets the sum of its counts.
        freq[w[0]] += count;
      } else if (w.size() <= kMaxPhraseChars && std::all_of(w.begin(), w.end(), IsHan)) {
        essayPhrases.push_back({w, std::string(), count});
      }
    }
  }
  if (freq.empty()) {
    error = "the essay holds no single-character frequencies";
    return false;
  }
  // Readings; a weight given as a percentage shares the character's frequency.
  struct Reading {
    char16_t ch;
    std::string pinyin;
    double weight;
  };
  std::vector<Reading> readings;
  double top = 1.0;  // the weight that maps to 255
  if (src.pinyin || src.bopomofo) {
    std::map<char16_t, int> readingCount;
    ForEachEntry(data.pinyinDict, [&](char16_t ch, const std::string& code, const std::string& weight) {
      if (!IsHan(ch) || code.find(' ') != std::string::npos) return;
      if (PackPinyin(code) == 0xFFFFFF) return;
      if (src.bopomofo && PinyinToBopomofo(code).empty()) return;
      // With a frequency of 1000, a weight of "60%" gives 600. A missing weight, or one without a
      // percent sign, gives the full 1000, and "0%" drops the reading.
      double share = 1.0;
      if (!weight.empty() && weight.back() == '%') share = std::atof(weight.c_str()) / 100.0;
      if (share <= 0) return;
      auto f = freq.find(ch);
      if (f == freq.end() || f->second <= 0) return;
      // The limit applies in dictionary order, so later readings of a character are dropped even
      // if they are more frequent.
      if (readingCount[ch] == static_cast<int>(kMaxIndexesPerChar)) return;
      ++readingCount[ch];
      readings.push_back({ch, code, f->second * share});
    });
    // The most frequent readings, then in syllable order, most frequent first within one.
    std::stable_sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) { return a.weight > b.weight; });
    // The cut must happen while the list is still in order of frequency; after the next sort it
    // would remove whole syllables from the end.
    if (readings.size() > maxChars) readings.resize(maxChars);
    const bool bopo = src.bopomofo;
    auto code = [bopo](const std::string& p) {
      if (!bopo) return PackPinyin(p);
      const std::u16string b = PinyinToBopomofo(p);
      u32 packed = 0;
      // Six bits per letter, counted from 1 so that 0 marks a missing one and a shorter syllable
      // sorts before its extensions. U+3105 alone gives 4096; followed by U+311A (22) it gives
      // 4096 + 1408 = 5504.
      for (std::size_t i = 0; i < 3; ++i) packed = (packed << 6) | (i < b.size() ? static_cast<u32>(b[i] - 0x3105 + 1) : 0);
      return packed;
    };
    // Equal codes are ordered by spelling, which keeps each spelling together. Within one spelling
    // the stable sort preserves the earlier order by frequency.
    std::stable_sort(readings.begin(), readings.end(), [&](const Reading& a, const Reading& b) {
      const u32 ca = code(a.pinyin), cb = code(b.pinyin);
      if (ca != cb) return ca < cb;
      return a.pinyin < b.pinyin;
    });
    // Two Pinyin spellings of one Bopomofo syllable cannot both be listed: keep the first.
    std::map<u32, std::string> spellingOf;
    // The heaviest reading gets weight 255, and ConvertPhrases later uses the same scale. With a
    // top of 999999, a weight of 999 is ln 1000 / ln 1000000, one half, and is stored as 127.
    if (!readings.empty())
      top = std::max_element(readings.begin(), readings.end(), [](auto& a, auto& b) { return a.weight < b.weight; })
                ->weight;
    for (const Reading& r : readings) {
      auto [it, fresh] = spellingOf.emplace(code(r.pinyin), r.pinyin);
      if (!fresh && it->second != r.pinyin) continue;
      ChnChar c;
      c.ch = r.ch;
      c.reading = r.pinyin;
      // Log-scaled so that rare characters keep distinct weights.
      c.weight = static_cast<u8>(std::clamp(255.0 * std::log1p(r.weight) / std::log1p(top), 0.0, 255.0));
      src.chars.push_back(c);
    }
  } else {
    // A stroke-only database: the most frequent characters that have strokes.
    std::vector<std::pair<double, char16_t>> byFreq;
    std::map<char16_t, bool> hasStrokes;
    ForEachEntry(data.strokeDict, [&](char16_t ch, const std::string&, const std::string&) { hasStrokes[ch] = true; });
    for (const auto& [ch, f] : freq)
      if (IsHan(ch) && hasStrokes.count(ch)) byFreq.push_back({f, ch});
    std::sort(byFreq.begin(), byFreq.end(), [](auto& a, auto& b) { return a.first > b.first; });
    if (byFreq.size() > maxChars) byFreq.resize(maxChars);
    // This local top hides the outer one, which is used only for phrases, and those are not made
    // in this branch.
    const double top = byFreq.empty() ? 1.0 : byFreq.front().first;
    for (const auto& [f, ch] : byFreq) {
      // The reading stays empty, so TrieSyllablesOf skips these characters.
      ChnChar c;
      c.ch = ch;
      c.weight = static_cast<u8>(std::clamp(255.0 * std::log1p(f) / std::log1p(top), 0.0, 255.0));
      src.chars.push_back(c);
    }
  }
  // Every ordinary character is offered alone with the weight of its reading.
  for (std::size_t i = 0; i < src.chars.size(); ++i) src.singles.push_back({static_cast<u16>(i), src.chars[i].weight});
  // Strokes and codes are kept only for the characters chosen above. The symbols added next are
  // not in this map.
  std::map<char16_t, bool> present;
  for (const ChnChar& c : src.chars) present[c.ch] = true;
  // The symbols of the "1" key.
  for (char16_t s : std::u16string(u"，。？！、：；")) {
    // The symbols are numbered straight after the characters: with 5000 characters the first one
    // is index 5000. No more characters may be added after this point.
    ChnChar c;
    c.ch = s;
    src.specials.push_back(c);
  }
  if (src.stroke || src.codes) {
    // rime's stroke letters h s p n z are the classes 1-5 (horizontal, vertical, left, dot, turning).
    ForEachEntry(data.strokeDict, [&](char16_t ch, const std::string& code, const std::string&) {
      if (!present.count(ch)) return;
      std::string digits;
      for (char l : code) {
        // The position in this string is the class, so "hs" becomes "12". strchr also finds the
        // terminating zero, hence the extra test on l. One unknown letter drops the whole entry.
        const char* classes = "hspnz";
        const char* at = std::strchr(classes, l);
        if (at == nullptr || l == 0) return;
        digits.push_back(static_cast<char>('1' + (at - classes)));
      }
      // The list is created only once the whole code has been converted, so a rejected entry
      // leaves no empty list behind.
      auto& list = src.strokes[ch];
      if (list.size() < kMaxIndexesPerChar && std::find(list.begin(), list.end(), digits) == list.end())
        list.push_back(digits);
    });
  }
  if (src.codes) {
    // Both dictionaries hold whole Cangjie codes; a code listed twice is kept once.
    auto add = [&](char16_t ch, const std::string& code, const std::string&) {
      if (!present.count(ch) || code.empty() || code.size() > kMaxCodeLetters) return;
      if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return;
      auto& list = src.cangjie[ch];
      if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
    };
    // The order matters for the result: codes from the first dictionary stand before those that
    // only the second one adds.
    ForEachEntry(data.cangjieDict, add);
    ForEachEntry(data.quickDict, add);
  }
  // Phrases come last because they refer to finished character indexes and need top. A stroke-only
  // database gets none, and heldOut is then left untouched.
  if (src.pinyin || src.bopomofo) ConvertPhrases(data, essayPhrases, top, src, heldOut);
  return true;
}

}  // namespace chnwrite
