// The syllable trie matcher against a plain enumeration over the syllable list the
// writer put in the trie: random ambiguous keys (with delimiters and tones), one at
// a time and after backspaces, in Pinyin and Bopomofo; the alternatives, the
// explicit spelling, pushing a phrase and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <cstring>
#include <set>

#include "chinese/chnalternatives.h"
#include "chinese/chnmatcher.h"
#include "chinese/chnsegments.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

using chnwrite::TrieSyllable;
using Codes = std::vector<u8>;

// Read from the writer's defaults, so the model follows if they change. Model::Spans and
// ExpectValid subtract it once for each join between two syllables.
const i32 JoinPenalty = static_cast<i32>(chnwrite::TrieParameters{}.joinPenalty);
constexpr u16 Tone = 28;

// Every syllable the writer knows, with weights from a seed, as a source.
chnwrite::ChnDbSource SyllableSource(bool bopomofo, unsigned seed) {
  // The empty initial lets a final stand as a syllable of its own. Crossing both lists also gives
  // many strings that are no syllables; the check in the loop drops those.
  static const char* initials[] = {"", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h", "j", "q",
                                   "x", "zh", "ch", "sh", "r", "z", "c", "s", "y", "w"};
  static const char* finals[] = {"a",   "o",   "e",   "ai",  "ei",  "ao",   "ou",  "an",  "en",  "ang",
                                 "eng", "er",  "ong", "i",   "ia",  "ie",   "iao", "iu",  "ian", "in",
                                 "iang", "ing", "iong", "u",  "ua",  "uo",  "uai", "ui",  "uan", "un",
                                 "uang", "v",  "ve",  "van", "vn",  "ue"};
  std::map<std::u16string, std::string> seen;  // one reading per Bopomofo spelling
  std::vector<std::string> readings;
  for (const char* i : initials)
    for (const char* f : finals) {
      const std::string r = std::string(i) + f;
      const std::u16string b = chnwrite::PinyinToBopomofo(r);
      // Both checks run for both scripts, so the two databases start from the same set of readings
      // before the Bopomofo duplicates go.
      if (b.empty() || chnwrite::PackPinyin(r) == 0xFFFFFF) continue;
      if (bopomofo && !seen.emplace(b, r).second) continue;
      readings.push_back(r);
    }
  // Ordered by the encoded key of the script in use, not by the Latin letters. Characters are then
  // numbered from 0x4E00 in this order, one for each reading.
  std::sort(readings.begin(), readings.end(), [&](const std::string& a, const std::string& b) {
    return bopomofo ? chnwrite::PinyinToBopomofo(a) < chnwrite::PinyinToBopomofo(b)
                    : chnwrite::PackPinyin(a) < chnwrite::PackPinyin(b);
  });
  readings.erase(std::unique(readings.begin(), readings.end()), readings.end());
  std::mt19937 rng(seed);
  chnwrite::ChnDbSource src;
  // The same numbers that Matcher passes to Attach for the two scripts.
  src.id = bopomofo ? 224 : 225;
  src.pinyin = !bopomofo;
  src.bopomofo = bopomofo;
  char16_t ch = 0x4E00;
  for (const std::string& r : readings) {
    chnwrite::ChnChar c;
    c.ch = ch++;
    c.reading = r;
    c.tones = 1;
    // The whole byte range, so zero weights occur too. The output of mt19937 is fixed by the
    // standard, so a seed gives the same weights on every platform.
    c.weight = static_cast<u8>(rng() % 256);
    src.chars.push_back(c);
  }
  return src;
}

// The plain model: a symbol is its set of letters (Pinyin lower case, Bopomofo as
// 0x80 + n) or a delimiter or tone.
struct Sym {
  std::set<u8> letters;
  // A marker carries no letters. Fits refuses it, so no syllable can run across one.
  bool delimiter = false, tone = false;
  bool Marker() const { return delimiter || tone; }
};

// Brings a trie code to the form Sym::letters uses. 'Z' (0x5A) becomes 'z' (0x7A), and 0xC3
// becomes 0x83 because bit 0x40 is dropped. The high range has to be tested first: or-ing 0x20
// into 0x83 would give 0xA3, another letter.
u8 Plain(u8 code) { return code >= 0x80 ? static_cast<u8>(0x80 | (code & 0x3F)) : static_cast<u8>(code | 0x20); }

struct Spell {
  i32 score;
  Codes letters;
};

// Keeps three maps: words_ has each syllable's own score, best_ gives each proper beginning the
// highest score of the syllables that start with it, and altScore_ gives each syllable the higher
// of the two. With Zhe at 50 and Zhen at 90, Zhe scores 50 as a word and 90 as an alternative.
// Spans and Alternatives then try every entry against the input, with no trie walk.
class Model {
 public:
  explicit Model(const std::vector<TrieSyllable>& syllables) {
    for (const TrieSyllable& s : syllables) {
      words_[s.codes] = s.score;
      // Stops one short of the full length, so a syllable is not counted as its own beginning.
      for (std::size_t n = 1; n < s.codes.size(); ++n) {
        const Codes p(s.codes.begin(), s.codes.begin() + static_cast<long>(n));
        // A beginning seen for the first time starts at 0, so this relies on scores that are not
        // negative.
        best_[p] = std::max<i32>(best_[p], s.score);
      }
    }
    for (const auto& [w, score] : words_) {
      i32 b = score;
      auto it = best_.find(w);
      if (it != best_.end()) b = std::max(b, it->second);
      altScore_[w] = b;
    }
  }
  bool Fits(const Codes& w, const std::vector<Sym>& in, std::size_t k) const {
    // Has to come before the loop: it keeps in[k + i] inside the input.
    if (k + w.size() > in.size()) return false;
    for (std::size_t i = 0; i < w.size(); ++i)
      if (in[k + i].Marker() || !in[k + i].letters.count(Plain(w[i]))) return false;
    return true;
  }
  bool IsWord(const Codes& w) const { return words_.count(w) != 0; }
  // Throws when the codes are no syllable, so check IsWord first. PartialScore needs IsPartial in
  // the same way.
  i32 WordScore(const Codes& w) const { return words_.at(w); }
  // Codes that are both a syllable and the beginning of a longer one count as the syllable, not as
  // a partial.
  bool IsPartial(const Codes& w) const { return !IsWord(w) && best_.count(w) != 0; }
  i32 PartialScore(const Codes& w) const { return best_.at(w); }

  struct Entry {
    // 0: the symbols up to here have no reading; 1: they split into whole syllables; 2: the last
    // syllable is unfinished in every reading. CheckAgainstModel compares the number with the
    // matcher's state directly, so the values must agree with the SyllState constants.
    int state = 0;
    std::vector<Spell> complete, partial;
  };
  // Entries for every symbol, all spellings kept (the best 16 per list: enough for
  // the matcher's 4).
  std::vector<Entry> Spans(const std::vector<Sym>& in) const {
    // e[p] describes symbols 0 to p and is built from earlier entries: a last syllable covering k
    // to p is joined to the complete spellings of e[k - 1]. The entries must therefore be filled
    // from left to right.
    std::vector<Entry> e(in.size());
    for (std::size_t p = 0; p < in.size(); ++p) {
      if (in[p].Marker()) {
        // A marker takes over the entry before it only if that one is complete. First in the
        // input, after another marker or after an unfinished syllable, it stays at state 0.
        if (p > 0 && !in[p - 1].Marker() && e[p - 1].state == 1) e[p] = e[p - 1];
        continue;
      }
      // Once a symbol has no reading, the ones after it have none either; state 0 runs on to the
      // end of the input.
      if (p > 0 && e[p - 1].state == 0) continue;
      for (std::size_t k = 0; k <= p; ++k) {
        // A new syllable may begin only where the symbols before it are whole syllables. After a
        // marker, e[k - 1] is the copied entry, which is how syllables join over a delimiter.
        if (k > 0 && e[k - 1].state != 1) continue;
        if (in[k].Marker()) continue;
        const std::size_t len = p - k + 1;
        auto join = [&](std::vector<Spell>& into, const Codes& w, i32 score) {
          // The first syllable has nothing before it: no separator and no penalty.
          if (k == 0) {
            into.push_back({score, w});
            return;
          }
          for (const Spell& h : e[k - 1].complete) {
            Codes l = h.letters;
            l.push_back(SpellSegmentSeparator);
            l.insert(l.end(), w.begin(), w.end());
            // A joined spelling that is too long for the matcher's fixed letter array is left out,
            // so the model does not expect it. The separators count towards the length.
            if (l.size() <= SyllSpellingLetters) into.push_back({h.score + score - JoinPenalty, l});
          }
        };
        for (const auto& [w, score] : words_)
          if (w.size() == len && Fits(w, in, k)) join(e[p].complete, w, score);
        // Skips beginnings that are syllables themselves, since the loop above has already added
        // them as complete.
        for (const auto& [w, score] : best_)
          if (w.size() == len && !IsWord(w) && Fits(w, in, k)) join(e[p].partial, w, score);
      }
      // Trimmed before the next symbol is looked at, because later entries extend this list.
      // Without the cut the number of joined spellings would multiply with each syllable.
      Keep(e[p].complete);
      Keep(e[p].partial);
      // One complete spelling is enough for state 1, even when partial ones score higher. Both
      // lists stay, and Expected merges them.
      e[p].state = !e[p].complete.empty() ? 1 : !e[p].partial.empty() ? 2 : 0;
    }
    return e;
  }
  // Syllables the input begins with, in letter order, as far as 512 bytes hold them.
  std::vector<std::pair<Codes, u32>> Alternatives(const std::vector<Sym>& in) const {
    // Each alternative costs its letters plus 5 bytes. One that does not fit is skipped and the
    // walk goes on, so a shorter one may still get in: at 503 bytes used, four letters reach 512
    // and are left out, while three reach 511 and are taken.
    std::vector<std::pair<Codes, u32>> out;
    u32 used = 0;
    for (const auto& [w, score] : altScore_) {
      if (!Fits(w, in, 0)) continue;
      if (used + w.size() + 5 >= SyllAltAreaSize) continue;
      used += static_cast<u32>(w.size()) + 5;
      out.push_back({w, static_cast<u32>(score)});
    }
    return out;
  }

 private:
  static void Keep(std::vector<Spell>& v) {
    std::stable_sort(v.begin(), v.end(), [](const Spell& a, const Spell& b) { return a.score > b.score; });
    if (v.size() > 16) v.resize(16);
  }
  std::map<Codes, i32> words_, best_, altScore_;
};

// The spelling the matcher reports is one of the input: its syllables fit their
// symbols and its score is theirs less the joins.
void ExpectValid(const Model& model, const std::vector<Sym>& in, const SyllSpelling& s, bool partial) {
  // Begins with one empty part, so a spelling without separators is a single syllable. A separator
  // opens the next part.
  std::vector<Codes> parts(1);
  for (u8 i = 0; i < s.length; ++i) {
    if (s.letters[i] == SpellSegmentSeparator) {
      parts.emplace_back();
    } else {
      parts.back().push_back(s.letters[i]);
    }
  }
  // Steps over markers between syllables only. A marker inside a part still fails in Fits.
  std::size_t k = 0;
  // Starts at the cost of the joins, one fewer than the parts: three syllables begin at minus two
  // penalties.
  i32 score = -JoinPenalty * static_cast<i32>(parts.size() - 1);
  for (std::size_t j = 0; j < parts.size(); ++j) {
    while (k < in.size() && in[k].Marker()) ++k;
    ASSERT_TRUE(model.Fits(parts[j], in, k)) << "part " << j;
    // Only the final syllable may be unfinished, and then it scores as the best syllable that
    // begins with it.
    const bool last = j + 1 == parts.size();
    if (last && partial) {
      ASSERT_TRUE(model.IsPartial(parts[j]));
      score += model.PartialScore(parts[j]);
    } else {
      ASSERT_TRUE(model.IsWord(parts[j]));
      score += model.WordScore(parts[j]);
    }
    k += parts[j].size();
  }
  EXPECT_EQ(s.score, score);
}

struct Result {
  i32 score;
  bool partial;
};

// The whole-input results the matcher should give: the best of each list up to the
// entry's capacity, merged so that a partial spelling wins only by 1000.
std::vector<Result> Expected(const Model::Entry& e, u8 capacity, bool endsWithDelimiter) {
  std::vector<Result> out;
  auto top = [&](const std::vector<Spell>& v) {
    std::vector<i32> s;
    // The lists come sorted from Keep, so the first ones are the best.
    for (std::size_t i = 0; i < v.size() && i < capacity; ++i) s.push_back(v[i].score);
    return s;
  };
  const std::vector<i32> c = top(e.complete), p = top(e.partial);
  // A delimiter closes the last syllable. The entry copied from the symbol before it may still
  // hold partial spellings, and they no longer count.
  if (endsWithDelimiter) {
    if (e.state == 1)
      for (i32 x : c) out.push_back({x, false});
    return out;
  }
  if (e.state == 2) {
    for (i32 x : p) out.push_back({x, true});
    return out;
  }
  if (e.state == 0) return out;
  std::size_t ci = 0, pi = 0;
  while (out.size() < capacity && (ci < c.size() || pi < p.size())) {
    // Against a complete score of 500, a partial one goes first at 1500 but not at 1499. When the
    // complete ones run out the loop condition guarantees that a partial is left, so p[pi] stays
    // in range.
    const bool takePartial = ci >= c.size() || (pi < p.size() && p[pi] - 1000 >= c[ci]);
    if (takePartial) {
      out.push_back({p[pi++], true});
    } else {
      out.push_back({c[ci++], false});
    }
  }
  return out;
}

// Keeps the engine's symbol buffer and the model's copy of it, in, side by side. Add and Backspace
// change both; a test that clears one must clear the other and then call Update. ctx and m are
// pointers obtained through host, so they are good only as long as it lives.
struct Matcher {
  ChnHost host;
  ChineseContext* ctx;
  SyllableMatcher* m;
  bool bopomofo;
  std::vector<Sym> in;
  Matcher(std::vector<u8> db, bool bopo) : bopomofo(bopo) {
    ctx = host.ctx();
    EXPECT_EQ(host.Attach(std::move(db), bopo ? 224 : 225), StatusOk);
    EXPECT_EQ(ChnSetInputMode(ctx, bopo ? ChnModeBopomofo : ChnModePinyin), StatusOk);
    m = &ctx->syllableMatcher;
    EXPECT_EQ(m->signature, InitSignature);
  }
  void Add(const Sym& s) {
    std::u16string chars;
    if (s.delimiter) {
      chars = u"\x1A";
    } else if (s.tone) {
      chars = std::u16string(1, Tone);
    } else {
      // 0x83 is sent as BopomofoBase + 3. Pinyin letters go in lower case as they are.
      for (u8 c : s.letters) chars.push_back(c >= 0x80 ? static_cast<char16_t>(BopomofoBase + (c & 0x3F)) : c);
    }
    if (s.Marker()) {
      ASSERT_EQ(SymbBufAddExplicit(host.symbols(), chars[0], 0, 0), StatusOk);
    } else {
      // Equal weights, so the input itself prefers none of a key's letters.
      std::vector<u8> weights(chars.size(), 1);
      ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), reinterpret_cast<const u16*>(chars.data()), weights.data(),
                                       static_cast<u16>(chars.size()), 0, 0),
                StatusOk);
    }
    // ASSERT_EQ leaves the function when it fails, so the model's copy grows only after the engine
    // has taken the symbol.
    in.push_back(s);
  }
  void Backspace() {
    ASSERT_EQ(SymbBufDeleteLast(host.symbols()), StatusOk);
    in.pop_back();
  }
  u32 Update() {
    // The marks are cleared after the matcher has run. The other way round, it would miss the
    // edits made since the last update.
    const u32 state = SyllMatcherUpdate(m);
    ChnClearChangeMarks(ctx);
    return state;
  }
  std::vector<std::pair<Codes, u32>> Alternatives() {
    // Fills the list that the count and the getter read, so it has to come first.
    SyllMatcherListAlternatives(m);
    std::vector<std::pair<Codes, u32>> out;
    for (u8 i = 0; i < SyllAltCount(m); ++i) {
      SyllAlternative a;
      EXPECT_EQ(SyllAltGet(m, i, &a), StatusOk);
      out.push_back({Codes(a.letters, a.letters + a.length), a.score});
    }
    return out;
  }
};

Sym RandomSym(std::mt19937& rng, bool bopomofo, bool wide) {
  Sym s;
  const unsigned r = rng() % 100;
  // Of 100 draws, 8 give a delimiter and the next 3 a tone. The rest are letter keys.
  if (r < 8) {
    s.delimiter = true;
    return s;
  }
  if (r < 11) {
    s.tone = true;
    return s;
  }
  const unsigned letters = bopomofo ? 37 : 26;
  // Mostly keys of a phone pad (3-5 letters), sometimes one letter, sometimes many.
  unsigned n = wide ? 10 + rng() % 17 : r < 20 ? 1 : r < 90 ? 3 + rng() % 3 : 8 + rng() % 19;
  // A wide key draws 10 to 26 letters. Otherwise r from 11 to 19 gives one letter, 20 to 89 three
  // to five, and 90 upwards 8 to 26.
  const unsigned start = rng() % letters;
  for (unsigned i = 0; i < n && i < letters; ++i) {
    // A small key is a run of neighbouring letters that wraps at the end: start 24 with three
    // letters gives y, z, a. A large one draws at random, and since the set drops repeats it may
    // hold fewer than n.
    const unsigned k = n <= 5 ? (start + i) % letters : static_cast<unsigned>(rng() % letters);
    s.letters.insert(bopomofo ? static_cast<u8>(0x80 + k) : static_cast<u8>('a' + k));
  }
  return s;
}

// The model works from the whole input every time while the matcher goes on from its last update,
// so anything left over from earlier symbols shows up as a difference. The input must not be
// empty, because the last entry is read.
void CheckAgainstModel(Matcher& t, const Model& model, u32 state) {
  const std::vector<Model::Entry> spans = model.Spans(t.in);
  const Model::Entry& last = spans.back();
  EXPECT_EQ(state, static_cast<u32>(last.state));
  const u8 p = static_cast<u8>(t.in.size() - 1);
  // The matcher keeps four spellings per list for the first symbols and one after that. With
  // sortedFlag at 1 the first two positions have four, otherwise the first three.
  const u8 capacity = p < (t.m->sortedFlag == 1 ? 2 : 3) ? 4 : 1;
  // Only a delimiter is reported here. After a tone, partial spellings are still expected among
  // the results.
  const std::vector<Result> want = Expected(last, capacity, t.in.back().delimiter);
  // Fatal, because the loop below asks for results by index and would go past those that exist.
  ASSERT_EQ(SyllMatcherResultCount(t.m), want.size());
  for (u8 i = 0; i < want.size(); ++i) {
    SyllSpelling s;
    const u8 kind = SyllMatcherGetResult(t.m, i, &s);
    EXPECT_EQ(s.score, want[i].score) << "result " << int(i);
    EXPECT_EQ(kind, want[i].partial ? SyllResultPartial : SyllResultComplete) << "result " << int(i);
    // Different spellings can share a score, so the letters are checked against the input instead
    // of being compared with one spelling of the model.
    ExpectValid(model, t.in, s, kind == SyllResultPartial);
  }
  EXPECT_EQ(t.Alternatives(), model.Alternatives(t.in));
}

class ChnMatcherModel : public ::testing::TestWithParam<bool> {};

TEST_P(ChnMatcherModel, RandomKeysMatchThePlainEnumeration) {
  const bool bopomofo = GetParam();
  chnwrite::ChnDbLayout layout;
  std::vector<u8> db;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(SyllableSource(bopomofo, 7), db, error, &layout)) << error;
  // Built from the syllables the writer reports for the trie, not from the source, so both sides
  // work on the same scores.
  const Model model(layout.trieSyllables[bopomofo ? 1 : 0]);
  Matcher t(db, bopomofo);
  std::mt19937 rng(bopomofo ? 11 : 5);
  bool sawPartial = false, sawJoin = false, sawFull = false;
  for (int round = 0; round < 150; ++round) {
    // The update on an empty buffer makes the matcher drop the previous round before new symbols
    // arrive.
    SymbBufClear(t.host.symbols());
    t.in.clear();
    t.Update();
    const int length = 1 + static_cast<int>(rng() % 9);
    for (int i = 0; i < length; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + " symbol " + std::to_string(i));
      t.Add(RandomSym(rng, bopomofo, round % 10 == 0));
      // The deletion comes before the update, so the matcher meets both edits at once and finds
      // the buffer shorter than what was typed. At least one symbol stays, as CheckAgainstModel
      // needs.
      if (rng() % 6 == 0 && t.in.size() > 1) t.Backspace();
      CheckAgainstModel(t, model, t.Update());
      // A fatal assertion in a helper ends only the helper; without this line the rounds would go
      // on with mismatched state.
      if (HasFatalFailure()) return;
      const u32 st = t.m->spans[t.m->processed - 1].state;
      sawPartial |= st == SyllStatePartial;
      SyllSpelling s;
      if (SyllMatcherGetResult(t.m, 0, &s) != 0) sawJoin |= std::count(s.letters, s.letters + s.length, 25) > 0;
      // True from 501 bytes on, where a syllable of six letters no longer fits: 501 + 6 + 5 is
      // 512.
      sawFull |= t.m->alternatives.used + 12 > SyllAltAreaSize;
    }
  }
  // The random input reached the cases that matter.
  EXPECT_TRUE(sawPartial);
  EXPECT_TRUE(sawJoin);
  EXPECT_TRUE(sawFull);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ChnMatcherModel, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "bopomofo" : "pinyin"; });

// The whole string is one key: "cz" is a single symbol that may be c or z, not two symbols.
Sym Key(const char* letters) {
  Sym s;
  for (; *letters; ++letters) s.letters.insert(static_cast<u8>(*letters));
  return s;
}

Sym Delimiter() {
  Sym s;
  s.delimiter = true;
  return s;
}

// Shows the separator code 25 as an apostrophe, so expected texts read like Zhong'Le.
std::string Text(const SyllSpelling& s) {
  std::string out;
  for (u8 i = 0; i < s.length; ++i) out += s.letters[i] == 25 ? '\'' : static_cast<char>(s.letters[i]);
  return out;
}

std::vector<std::string> Results(Matcher& t) {
  std::vector<std::string> out;
  for (u8 i = 0; i < SyllMatcherResultCount(t.m); ++i) {
    SyllSpelling s;
    SyllMatcherGetResult(t.m, i, &s);
    out.push_back(Text(s));
  }
  return out;
}

TEST(ChnMatcher, ExplicitSpellingKeepsOnlyWhatBeginsWithIt) {
  Matcher t(WrittenDb("pinyin"), false);
  // 长 chang / 重 chong / 中 zhong... "zh" "o" "n" "g" "l" "e": one key each way.
  for (const char* k : {"cz", "h", "ao", "n", "g", "l", "e"}) t.Add(Key(k));
  ASSERT_EQ(t.Update(), SyllStateComplete);
  const std::vector<std::string> before = Results(t);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(SyllMatcherBuild(t.m, reinterpret_cast<const u8*>("Zhong"), 5), StatusOk);
  // The apostrophe belongs to the test: the fixed spelling must end a syllable, not merely begin a
  // longer one.
  for (const std::string& r : Results(t)) EXPECT_EQ(r.rfind("Zhong'", 0), 0u) << r;
  EXPECT_FALSE(Results(t).empty());
  // Not a syllable, a syllable's beginning or not the input: 48, nothing changes.
  const std::vector<std::string> fixed = Results(t);
  // Zhongl runs on past a syllable, Zho is just the beginning of one, and Lhong starts with a
  // letter the first key does not have.
  for (const char* bad : {"Zhongl", "Zho", "Zhan", "Lhong"})
    EXPECT_EQ(SyllMatcherBuild(t.m, reinterpret_cast<const u8*>(bad), static_cast<u8>(std::strlen(bad))),
              StatusNoMatch)
        << bad;
  EXPECT_EQ(Results(t), fixed);
  // Dropping the spelling again: the restart gives the old results.
  EXPECT_EQ(SyllMatcherBuild(t.m, nullptr, 0), StatusOk);
  EXPECT_EQ(Results(t), before);
  EXPECT_EQ(SyllMatcherBuild(t.m, nullptr, 0), StatusNothingToUndo);
  // Typing on keeps the spelling fixed; editing a symbol under it drops it.
  EXPECT_EQ(SyllMatcherBuild(t.m, reinterpret_cast<const u8*>("Chang"), 5), StatusOk);
  // Added behind the five fixed symbols, so it does not touch them.
  t.Add(Key("z"));
  t.Update();
  EXPECT_EQ(t.m->explicitPrefix, 5);
  // Stands in for an edit of the third symbol, which lies under the fixed five.
  t.ctx->symbolChanged[2] = 1;
  t.Update();
  EXPECT_EQ(t.m->explicitPrefix, 0);
}

TEST(ChnMatcher, DelimitersAndPartialSyllables) {
  Matcher t(WrittenDb("pinyin"), false);
  const struct {
    const char* what;
    std::vector<Sym> keys;
    u32 state;
    std::vector<std::string> results;
  } cases[] = {
      {"a delimiter first", {Delimiter(), Key("z")}, SyllStateNone, {}},
      {"two delimiters in a row", {Key("a"), Delimiter(), Delimiter()}, SyllStateNone, {}},
      {"a delimiter after a syllable's beginning", {Key("z"), Delimiter()}, SyllStateNone, {}},
      {"a delimiter after a syllable", {Key("a"), Delimiter()}, SyllStateComplete, {"A"}},
      {"syllables joined over a delimiter", {Key("a"), Delimiter(), Key("a")}, SyllStateComplete, {"A'A"}},
      {"input that ends inside every syllable", {Key("z"), Key("h")}, SyllStatePartial, {"Zh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SymbBufClear(t.host.symbols());
    t.in.clear();
    t.Update();
    for (const Sym& k : c.keys) t.Add(k);
    EXPECT_EQ(t.Update(), c.state);
    EXPECT_EQ(Results(t), c.results);
    // The text alone does not tell a finished syllable from a beginning, so the kind is checked as
    // well.
    if (c.state == SyllStatePartial) {
      SyllSpelling s;
      EXPECT_EQ(SyllMatcherGetResult(t.m, 0, &s), SyllResultPartial);
    }
  }
}

TEST(ChnMatcher, LimitsOfTheInput) {
  Matcher t(WrittenDb("pinyin"), false);
  for (int i = 0; i < 32; ++i) t.Add(Key("a"));
  EXPECT_EQ(t.Update(), SyllStateComplete);
  EXPECT_EQ(t.m->processed, 32);
  EXPECT_EQ(SyllMatcherResultCount(t.m), 1);
  // 32 syllables "A" joined: 31 separators, within the 67 letters of a spelling.
  SyllSpelling s;
  SyllMatcherGetResult(t.m, 0, &s);
  EXPECT_EQ(s.length, 63);
  t.Add(Key("a"));
  EXPECT_EQ(t.Update(), SyllStateNone);  // 33 symbols: the matcher stays out
  u32 count = 0;
  ChnBuildCandidates(t.ctx, &count);  // no key of the database: nothing else reads them either
  EXPECT_EQ(t.ctx->matcherActive, 0);
  EXPECT_EQ(SyllAltCount(t.m), 0);
}

TEST(ChnMatcher, PushingAChosenPhrase) {
  Matcher t(WrittenDb("pinyin"), false);
  for (const char* k : {"z", "h", "o", "n", "g", "l", "e"}) t.Add(Key(k));
  t.Add(Delimiter());
  t.Add(Key("a"));
  t.Update();
  // The codes that read back as 中了 below.
  const u16 zhongle[] = {11, 8};
  // The seventh key is e, so a spelling that ends in a does not fit and the phrase is refused.
  EXPECT_EQ(SyllMatcherPushSegment(t.m, zhongle, 2, reinterpret_cast<const u8*>("ZhongLa"), 7), StatusNoMatch);
  EXPECT_EQ(SyllMatcherPushSegment(t.m, zhongle, 2, reinterpret_cast<const u8*>("ZhongLe"), 7), StatusOk);
  // The delimiter after the letters goes with them.
  EXPECT_EQ(SegStackConsumed(&t.ctx->segmentStack), 8);
  ChnPhrase chars;
  ASSERT_EQ(SegStackGetPhrase(&t.ctx->segmentStack, &chars, nullptr), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(chars.chars), chars.count), u"中了");
  // The push restarts the matcher. Eight of the nine symbols are consumed, so the next update
  // reads one.
  EXPECT_EQ(t.m->processed, 0);
  EXPECT_EQ(t.Update(), SyllStateComplete);  // the rest: "A"
  EXPECT_EQ(Results(t), (std::vector<std::string>{"A"}));
}

TEST(ChnMatcher, DamagedTrieEndsTheWalk) {
  // Every byte of the trie flipped in turn: the matcher loads or refuses, and its
  // walks end with what they found.
  chnwrite::ChnDbLayout layout;
  const std::vector<u8> db = WrittenDb("pinyin", &layout);
  const u32 at = layout.tables.at("trie");
  for (u32 i = at; i < db.size(); ++i) {
    std::vector<u8> bad = db;
    // The mask depends on the position, so the damage differs from byte to byte.
    bad[i] ^= static_cast<u8>(0x5A + i);
    // Signed again after the change; otherwise the signature alone could get the data refused and
    // the damage would not reach the matcher.
    chnwrite::SignChnDb(bad);
    // A new host for each damaged byte, so nothing carries over from the one before.
    ChnHost host;
    if (host.Attach(bad, 225) != StatusOk) continue;
    ChnSetInputMode(host.ctx(), ChnModePinyin);
    for (const char* k : {"z", "h", "o", "n", "g"}) {
      const u16 c[] = {static_cast<u16>(k[0])};
      const u8 w[] = {1};
      SymbBufAddAlternatives(host.symbols(), c, w, 1, 0, 0);
    }
    SyllMatcherUpdate(&host.ctx()->syllableMatcher);
    SyllMatcherListAlternatives(&host.ctx()->syllableMatcher);
    // Four is the largest number of results an entry holds. The message gives the offset of the
    // changed byte.
    EXPECT_LE(SyllMatcherResultCount(&host.ctx()->syllableMatcher), 4) << i;
  }
}

}  // namespace
}  // namespace qwo::test

// --- Choosing through the matcher: its spellings, its alternatives pinned or applied --------------

namespace qwo::test {
namespace {

// Works through the engine's own calls instead of the matcher's. Keys puts symbols in, Build makes
// the spellings and candidates, and Page, Find and Alternatives read them, so Build has to follow
// every change of the input.
struct Composer {
  ChnHost host;
  ChineseContext* ctx;
  explicit Composer(const char* name = "pinyin", u16 id = 225, u32 mode = ChnModePinyin) {
    ctx = host.ctx();
    EXPECT_EQ(host.Attach(WrittenDb(name), id), StatusOk);
    EXPECT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
  }
  // Keys whose letters are no key of the database: only the matcher reads them.
  void Keys(std::initializer_list<const char16_t*> keys) {
    for (const char16_t* k : keys) {
      const std::u16string s(k);
      std::vector<u8> w(s.size(), 1);
      ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), reinterpret_cast<const u16*>(s.data()), w.data(),
                                       static_cast<u16>(s.size()), 0, 0),
                StatusOk);
    }
  }
  EngineStatus Build() {
    u32 count = 0;
    return ChnBuildCandidates(ctx, &count);
  }
  std::vector<std::u16string> Page() {
    std::vector<std::u16string> v;
    ChnPhrase p{};
    for (u16 i = 0; i < 9 && ChnGetCandidate(ctx, i, &p) == StatusOk; ++i)
      v.emplace_back(reinterpret_cast<const char16_t*>(p.chars), p.count);
    return v;
  }
  // Returns the page's size when the text is not there, so the result is an index to use only for
  // a text that is on the page.
  u16 Find(const std::u16string& text) {
    const std::vector<std::u16string> page = Page();
    return static_cast<u16>(std::find(page.begin(), page.end(), text) - page.begin());
  }
  std::vector<std::u16string> Alternatives() {
    std::vector<std::u16string> out;
    for (u8 i = 0; i < ChnGetAlternativeCount(ctx); ++i) {
      u16 units[16];
      // Goes in as the room in units and comes back as the length, so it must be set again for
      // every alternative.
      u16 n = 16;
      EXPECT_EQ(ChnGetAlternative(ctx, i, units, &n), StatusOk);
      out.emplace_back(reinterpret_cast<const char16_t*>(units), n);
    }
    return out;
  }
  // Returns the characters chosen so far and writes the spelling they were typed with to the
  // pointer, which must not be null.
  std::u16string Composed(std::u16string* spelling) {
    ChnPhrase phrase{};
    ChnSpelling s{};
    EXPECT_EQ(ChnGetComposedPhrase(ctx, &phrase, &s, nullptr), StatusOk);
    *spelling = std::u16string(reinterpret_cast<const char16_t*>(s.units), s.count);
    return std::u16string(reinterpret_cast<const char16_t*>(phrase.chars), phrase.count);
  }
};

TEST(ChnMatcherChoice, CommitPaths) {
  // Keys only the matcher reads: its spelling is the interpretation.
  const struct {
    const char* what;
    // The arrays behind these lists live as long as cases because it is initialized as an
    // aggregate. Passing the lists through a constructor would leave them dangling.
    std::initializer_list<const char16_t*> keys;
    bool pin;  // choose by the pinned first-syllable alternative
    std::u16string first, text, spelling;
  } cases[] = {
      {"the matcher's spelling, one syllable at a time",
       {u"zx", u"h", u"o", u"n", u"g", u"l", u"e"}, false, u"中", u"中了", u"ZhongLe"},
      // Zhong'Le is listed, so Zhong is no alternative: Chang is the best one left.
      {"the pinned alternative, one syllable at a time",
       {u"cz", u"h", u"ao", u"n", u"g", u"l", u"e"}, true, u"长", u"长了", u"ChangLe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Composer t;
    t.Keys(c.keys);
    ASSERT_EQ(t.Build(), StatusOk);
    EXPECT_EQ(t.ctx->matcherActive, 1);
    SpellingEntry e{};
    ASSERT_EQ(SpellListCopyEntry(&t.ctx->spellingList, &e, t.ctx->spellingList.selected), StatusOk);
    EXPECT_EQ(e.kind, SpellKindAlternative);
    // \x19 is the separator code 25. The escape ends at L because that is no hex digit; a letter
    // from A to F there would be read as part of it.
    EXPECT_EQ(std::string(e.codes, e.codes + e.length), "Zhong\x19Le");
    if (c.pin) {
      ASSERT_EQ(t.Alternatives(), (std::vector<std::u16string>{u"Chang", u"Zhang", u"Chong"}));
      EXPECT_EQ(ChnSetAlternativePinned(t.ctx, 1), StatusOk);
      EXPECT_TRUE(ChnIsAlternativePinned(t.ctx));
    }
    // The first syllable's characters only: no phrase runs past the separator.
    const std::vector<std::u16string> page = t.Page();
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page[0], c.first);
    EXPECT_EQ(std::find(page.begin(), page.end(), c.text), page.end());
    ChnSpelling spelling{};
    u8 consumed = 0;
    ASSERT_EQ(ChnSelectCandidate(t.ctx, 0, &spelling, &consumed), StatusOk);
    // The five symbols of the first syllable. The two of the second come with the next selection,
    // and together they make up all seven.
    EXPECT_EQ(consumed, 5);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(spelling.units), spelling.count),
              c.spelling.substr(0, 5));
    EXPECT_FALSE(ChnIsAlternativePinned(t.ctx));  // a selection resets the pin
    // The selection used up symbols, so the candidates must be built again for the rest before 了
    // can be found.
    ASSERT_EQ(t.Build(), StatusOk);
    ASSERT_EQ(ChnSelectCandidate(t.ctx, t.Find(u"了"), nullptr, &consumed), StatusSelectionComplete);
    EXPECT_EQ(consumed, 2);
    std::u16string typed;
    EXPECT_EQ(t.Composed(&typed), c.text);
    EXPECT_EQ(typed, c.spelling);
    ASSERT_EQ(ChnCommitPhrase(t.ctx), StatusOk);
    EXPECT_EQ(t.ctx->segmentStack.segmentCount, 0);
  }
}

TEST(ChnMatcherChoice, TheComposedCandidateTakesEachSyllablesBest) {
  Composer t;
  t.ctx->queryFlag = 1;  // a host that asks for the composed candidate
  t.Keys({u"zx", u"h", u"o", u"n", u"g", u"l", u"e"});
  ASSERT_EQ(t.Build(), StatusOk);
  std::vector<std::u16string> page = t.Page();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0], u"中了");
  EXPECT_EQ(ChnQueryState(t.ctx), 1u);
  // Chosen, it covers both syllables' symbols.
  u8 consumed = 0;
  ChnSpelling spelling{};
  // One selection finishes the input here, where CommitPaths needs two.
  ASSERT_EQ(ChnSelectCandidate(t.ctx, 0, &spelling, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 7);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(spelling.units), spelling.count), u"ZhongLe");
  // Input that ends inside a syllable: the first result is partial, nothing composed.
  ASSERT_EQ(ChnCommitPhrase(t.ctx), StatusOk);
  ASSERT_EQ(SymbBufClear(t.host.symbols()), StatusOk);
  t.Keys({u"zx", u"h"});
  ASSERT_EQ(t.Build(), StatusOk);
  page = t.Page();
  EXPECT_EQ(t.ctx->queryWord, SyllResultPartial);
  EXPECT_EQ(ChnQueryState(t.ctx), 0u);
}

TEST(ChnMatcherChoice, AnAppliedAlternativeFixesTheFirstSyllable) {
  Composer t;
  t.Keys({u"cz", u"h", u"ao", u"n", u"g"});
  ASSERT_EQ(t.Build(), StatusOk);
  ASSERT_EQ(t.ctx->matcherActive, 1);
  // The best spelling is listed; the other syllables are the alternatives.
  const std::vector<std::u16string> alternatives = t.Alternatives();
  ASSERT_EQ(alternatives.size(), 3u);
  u8 zhang = 255;
  // Looks the syllable up by its text, so the test does not depend on the order of the
  // alternatives. 255 means not found.
  for (u8 i = 0; i < alternatives.size(); ++i)
    if (alternatives[i] == u"Zhang") zhang = i;
  ASSERT_NE(zhang, 255);
  // Three alternatives have the indexes 0 to 2, so 3 is the first one refused.
  EXPECT_EQ(ChnApplyAlternative(t.ctx, 3), StatusBadLength);
  ASSERT_EQ(ChnApplyAlternative(t.ctx, zhang), StatusOk);
  SpellingEntry e{};
  ASSERT_EQ(SpellListCopyEntry(&t.ctx->spellingList, &e, t.ctx->spellingList.selected), StatusOk);
  EXPECT_EQ(std::string(e.codes, e.codes + e.length), "Zhang");
  EXPECT_EQ(t.Page(), (std::vector<std::u16string>{u"长"}));
  // Rebuilding drops the fixed spelling: the best one again, its syllable active.
  ASSERT_EQ(ChnRebuildSpellings(t.ctx), StatusOk);
  ASSERT_EQ(SpellListCopyEntry(&t.ctx->spellingList, &e, t.ctx->spellingList.selected), StatusOk);
  EXPECT_NE(std::string(e.codes, e.codes + e.length), "Zhang");
  EXPECT_EQ(ChnRebuildSpellings(t.ctx), StatusOk);  // nothing fixed: the list again
  EXPECT_EQ(t.Alternatives().size(), 3u);
}

TEST(ChnMatcherChoice, AlternativesThroughTheApi) {
  Composer t("bopomofo", 224, ChnModeBopomofo);
  // ㄓ or ㄔ, then ㄨ: the syllables ㄓㄨ? none in the small database, ㄓㄨㄥ and
  // ㄔㄨㄥ are whole spellings, so their beginnings come as alternatives only when
  // nothing covers them.
  t.Keys({u"ㄓㄔ", u"ㄨ", u"ㄥ", u"ㄌ"});
  ASSERT_EQ(t.Build(), StatusOk);
  const u8 n = ChnGetAlternativeCount(t.ctx);
  ASSERT_GT(n, 0);
  u16 units[8];
  // Room for two units while the alternative has three. The refusal reports the length needed, so
  // a caller can try again with enough room.
  u16 length = 2;
  EXPECT_EQ(ChnGetAlternative(t.ctx, 0, units, &length), StatusOutputTooSmall);
  EXPECT_EQ(length, 3);
  length = 8;
  ASSERT_EQ(ChnGetAlternative(t.ctx, 0, units, &length), StatusOk);
  // The first letter in its syllable-start form, the others plain.
  EXPECT_TRUE(units[0] == 0xF205 + 14 || units[0] == 0xF205 + 15) << std::hex << units[0];
  // Counted from ㄅ at 0x3105, ㄓ is 14 and ㄔ is 15, which gives the two values allowed for the
  // first unit. 0x3128 is the ordinary code of ㄨ.
  EXPECT_EQ(units[1], 0x3128);
  // An index past the end also sets the length to 0, so the old 3 does not survive.
  EXPECT_EQ(ChnGetAlternative(t.ctx, n, units, &length), StatusBadLength);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(ChnGetAlternative(t.ctx, 0, nullptr, &length), StatusOutOfRange);
  u8 active = 9;
  EXPECT_EQ(ChnGetActiveAlternative(t.ctx, &active), StatusOk);
  EXPECT_LT(active, n);
  // Stale lists and other modes refuse.
  t.Keys({u"ㄜ"});
  EXPECT_EQ(ChnGetAlternative(t.ctx, 0, units, &length), StatusSymbolBufferLocked);
  EXPECT_EQ(ChnRebuildSpellings(t.ctx), StatusSymbolBufferLocked);
  Composer s("stroke", 224, ChnModeStroke);
  EXPECT_EQ(ChnGetAlternativeCount(s.ctx), 0);
  EXPECT_EQ(ChnGetAlternative(s.ctx, 0, units, &length), StatusSymbolBufferLocked);
}

}  // namespace
}  // namespace qwo::test
