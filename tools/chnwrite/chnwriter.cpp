#include "chnwriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

namespace chnwrite {
namespace {

constexpr char16_t kBopoFirst = 0x3105;  // ㄅ
constexpr char16_t kBopoLast = 0x3129;   // ㄩ
constexpr unsigned kBopoLetters = kBopoLast - kBopoFirst + 1;
constexpr u32 kNoCode = 0xFFFFFF;
constexpr u32 kSubDbBias = 64;  // the phonetic table stores the sub-database offset plus this

// --- Image ------------------------------------------------------------------------------

struct Image {
  std::vector<u8> b;
  u32 size() const { return static_cast<u32>(b.size()); }
  void u8At(u32 at, u32 v) {
    if (b.size() < at + 1) b.resize(at + 1);
    b[at] = static_cast<u8>(v);
  }
  void u16At(u32 at, u32 v) {
    u8At(at, v);
    u8At(at + 1, v >> 8);
  }
  void u32At(u32 at, u32 v) {
    u16At(at, v);
    u16At(at + 2, v >> 16);
  }
  void put8(u32 v) { u8At(size(), v); }
  void put16(u32 v) { u16At(size(), v); }
  void put32(u32 v) { u32At(size(), v); }
};

// --- Syllables ----------------------------------------------------------------------------

int Letter(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 1 : 0; }

struct Final {
  const char* pinyin;
  const char16_t* bopomofo;
};

// Finals after the initial, with y/w spellings and the contracted forms written out.
constexpr Final kFinals[] = {
    {"a", u"ㄚ"},      {"o", u"ㄛ"},      {"e", u"ㄜ"},      {"ai", u"ㄞ"},     {"ei", u"ㄟ"},
    {"ao", u"ㄠ"},     {"ou", u"ㄡ"},     {"an", u"ㄢ"},     {"en", u"ㄣ"},     {"ang", u"ㄤ"},
    {"eng", u"ㄥ"},    {"er", u"ㄦ"},     {"ong", u"ㄨㄥ"},  {"i", u"ㄧ"},      {"ia", u"ㄧㄚ"},
    {"ie", u"ㄧㄝ"},   {"iao", u"ㄧㄠ"},  {"iou", u"ㄧㄡ"},  {"iu", u"ㄧㄡ"},   {"ian", u"ㄧㄢ"},
    {"in", u"ㄧㄣ"},   {"iang", u"ㄧㄤ"}, {"ing", u"ㄧㄥ"},  {"iong", u"ㄩㄥ"}, {"io", u"ㄧㄛ"},
    {"u", u"ㄨ"},      {"ua", u"ㄨㄚ"},   {"uo", u"ㄨㄛ"},   {"uai", u"ㄨㄞ"},  {"uei", u"ㄨㄟ"},
    {"ui", u"ㄨㄟ"},   {"uan", u"ㄨㄢ"},  {"uen", u"ㄨㄣ"},  {"un", u"ㄨㄣ"},   {"uang", u"ㄨㄤ"},
    {"ueng", u"ㄨㄥ"}, {"v", u"ㄩ"},      {"ve", u"ㄩㄝ"},   {"van", u"ㄩㄢ"},  {"vn", u"ㄩㄣ"},
};

constexpr const char* kInitials[] = {"b", "p", "m", "f", "d", "t", "n",  "l",  "g",  "k", "h",
                                     "j", "q", "x", "zh", "ch", "sh", "r", "z", "c", "s"};

u32 BopoCode(char16_t letter) { return static_cast<u32>(letter - kBopoFirst) + 1; }

u32 PackBopomofo(const std::u16string& letters) {
  if (letters.empty() || letters.size() > 3) return kNoCode;
  u32 packed = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    packed <<= 6;
    if (i < letters.size()) packed |= BopoCode(letters[i]);
  }
  return packed;
}

bool ValidStrokes(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '1' && c <= '5'; });
}

bool ValidCode(const std::string& s) {
  return !s.empty() && s.size() <= kMaxCodeLetters &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// --- Index lists -------------------------------------------------------------------------------
// A list holds per index either one value (bit 15 clear) or 0x8000 | k pointing at
// a run after the direct entries whose last value has bit 15 set.

bool WriteCodeList(Image& img, const std::vector<std::vector<u16>>& values, std::string& error) {
  const u32 n = static_cast<u32>(values.size());
  std::vector<u16> runs;
  std::vector<u16> direct;
  for (const auto& v : values) {
    for (u16 x : v) {
      if (x & 0x8000) {
        error = "an index list value needs more than 15 bits";
        return false;
      }
    }
    if (v.size() == 1) {
      direct.push_back(v[0]);
    } else {
      if (runs.size() > 0x7FFF) {
        error = "the index list overflow area is full";
        return false;
      }
      direct.push_back(static_cast<u16>(0x8000 | runs.size()));
      for (std::size_t i = 0; i < v.size(); ++i) runs.push_back(static_cast<u16>(v[i] | (i + 1 == v.size() ? 0x8000 : 0)));
    }
  }
  img.put16(n);
  for (u16 d : direct) img.put16(d);
  for (u16 r : runs) img.put16(r);
  return true;
}


// --- Key index ------------------------------------------------------------------------------
// A tree with one level per key of a phone pad. A level block holds a mask of the
// keys that continue (bit k-1 for key k), then per continuing key the run of codes
// of the spellings that end on it and the offset of the next level. A code is
// {link: the spelling of the previous level it extends, choice: the letter on the
// key (syllable-start forms first), flag: its last syllable is complete}.
//
// When every spelling of every key path fits in a sixteenth of the room, the index
// holds them all, each run in the order found (continuations, then new syllables).
// Otherwise room is short, and since the engine offers a run's spellings in run
// order, a run lists them likeliest first, keeps at most 32 and drops those far
// below its best. Likelihood is that of a syllable stream made of the database's
// words: inside a phrase a syllable follows the one before as often as the phrases
// have them together, after a word's end the next word starts afresh (a single
// character is a one-syllable word). A spelling scores the log probability of its
// finished syllables and of the syllables its unfinished last one can still become.
//
// A state holds per spelling its unfinished syllable, the finished one before it
// and how far its score lies below the run's best; the continuations and their
// order follow from it. Key paths whose spellings have the same unfinished
// syllables in the same order share one block, ordered by the scores of the first
// (likeliest) of them. The index is filled likeliest key path first (every path of
// up to four keys, with all their spellings, before any longer one); when it is
// full, the least likely end.
struct KeyIndex {
  std::vector<u8> nibbles;
  u32 states = 0;
  bool complete = true;
};

constexpr unsigned kMaxRun = 32;  // links are below 32
// Offsets reach 240 level entries of 64 Ki nibbles (7.5 MiB), and the index may use
// all of them.
constexpr u32 kLevelEntries = 240;
constexpr u32 kMaxIndexNibbles = kLevelEntries << 16;
// Weights are log-scaled counts, 255 for the most frequent character (some e^15 of
// the essay's counts): a weight step is 15/255 nats.
constexpr double kNatsPerWeight = 15.0 / 255.0;
// When room is short, a spelling 4.5 nats (some 90 times) less likely than the best
// of its run is dropped: such splits fill runs and blocks that likelier key paths
// need. Whether all fit is tried in a sixteenth of the room: a larger trial would
// cost as much time as the index itself, and a test database stays small.
constexpr double kDropNats = 4.5;
constexpr u32 kTrialNibbles = kMaxIndexNibbles / 16;
constexpr double kScoreStep = 0.25;  // nats of the scores a state keeps
constexpr unsigned kShortPath = 4;   // keys of the paths that all come first

struct SyllableStats {
  std::vector<std::vector<u8>> letters;      // plain letters of each syllable
  std::vector<double> starts, ends, uses;     // counts of words starting, ending with it; of all its uses
  std::map<std::pair<u32, u32>, double> pairs;  // a syllable followed by one inside a phrase
};

// ranked: runs likeliest first, unlikely spellings dropped; else every spelling in
// the order found. room: nibbles.
bool BuildKeyIndex(const SyllableStats& model, const std::vector<std::vector<u16>>& keys, bool bopomofo,
                   unsigned maxStates, bool ranked, u32 room, KeyIndex& out, std::string& error) {
  out = KeyIndex{};
  const std::size_t keyCount = keys.size();
  std::vector<std::vector<u8>> plain(keyCount);
  for (std::size_t k = 0; k < keyCount; ++k) {
    if (keys[k].size() > kMaxKeyLetters) {
      error = "a key holds at most 8 letters";
      return false;
    }
    for (u16 c : keys[k]) plain[k].push_back(static_cast<u8>(bopomofo ? c - 0x40 : c + 32));
  }
  // Prefixes of the syllables (0 the empty one) and their letter transitions.
  const u32 sylCount = static_cast<u32>(model.letters.size());
  std::vector<std::array<int, 256>> grow(1);
  grow[0].fill(-1);
  std::vector<int> syllableOf{-1};  // the syllable a prefix spells, or -1
  for (u32 s = 0; s < sylCount; ++s) {
    u32 p = 0;
    for (u8 l : model.letters[s]) {
      if (grow[p][l] < 0) {
        grow[p][l] = static_cast<int>(grow.size());
        grow.emplace_back().fill(-1);
        syllableOf.push_back(-1);
      }
      p = static_cast<u32>(grow[p][l]);
    }
    if (p > 0) syllableOf[p] = static_cast<int>(s);
  }
  const u32 prefixCount = static_cast<u32>(grow.size());
  // Log probabilities of the next syllable after "before" (0: the start, s + 1:
  // syllable s), and of the syllables that begin with a prefix.
  double words = 0;
  for (double v : model.starts) words += v;
  std::vector<std::vector<double>> next(sylCount + 1, std::vector<double>(sylCount));
  std::vector<std::vector<double>> reach(sylCount + 1, std::vector<double>(prefixCount, 0.0));
  for (u32 b = 0; b <= sylCount; ++b) {
    for (u32 t = 0; t < sylCount; ++t) {
      double p = model.starts[t] / words;
      if (b > 0) {
        auto it = model.pairs.find({b - 1, t});
        p = ((it == model.pairs.end() ? 0.0 : it->second) + model.ends[b - 1] * p) / model.uses[b - 1];
      }
      next[b][t] = std::log(p);
      u32 at = 0;
      reach[b][0] += p;
      for (u8 l : model.letters[t]) {
        at = static_cast<u32>(grow[at][l]);
        reach[b][at] += p;
      }
    }
    for (double& r : reach[b]) r = r > 0 ? std::log(r) : -1e9;
  }

  struct Code {
    u8 link, choice, flag;
  };
  struct Entry {
    u16 before, prefix, steps;  // steps of kScoreStep below the run's best
  };
  // A state as bytes, for hashing.
  auto encode = [](const std::vector<Entry>& entries) {
    std::string s;
    for (const Entry& e : entries)
      for (u16 v : {e.before, e.prefix, e.steps}) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
      }
    return s;
  };
  auto decode = [](const std::string& s) {
    std::vector<Entry> entries(s.size() / 6);
    auto at = [&](std::size_t i) { return static_cast<u16>(static_cast<u8>(s[i]) | static_cast<u8>(s[i + 1]) << 8); };
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {at(6 * i), at(6 * i + 2), at(6 * i + 4)};
    return entries;
  };
  struct Candidate {
    double score;
    Entry entry;
    Code code;
  };
  std::vector<Candidate> cand;
  // The run of key k after a state and the state it leads to; the result is the
  // score of the run's best spelling against the state's best.
  auto step = [&](const std::vector<Entry>& s, std::size_t k, std::vector<Code>& run, std::vector<Entry>& to,
                  bool keepAll) {
    cand.clear();
    const std::size_t n = plain[k].size();
    for (int pass = 0; pass < 2; ++pass) {  // on a tie: continuations, then new syllables
      for (std::size_t i = 0; i < s.size(); ++i) {
        const Entry& e = s[i];
        const int done = syllableOf[e.prefix];
        if (pass == 0 ? e.prefix == 0 : (e.prefix != 0 && done < 0)) continue;
        const double base = -kScoreStep * e.steps - reach[e.before][e.prefix];
        for (std::size_t c = 0; c < n; ++c) {
          const int p = grow[pass == 0 ? e.prefix : 0][plain[k][c]];
          if (p < 0) continue;
          const u16 to16 = static_cast<u16>(p);
          const u8 flag = syllableOf[to16] >= 0 ? 1 : 0;
          if (pass == 0) {
            cand.push_back({base + reach[e.before][to16], {e.before, to16, 0}, {static_cast<u8>(i), static_cast<u8>(n + c), flag}});
          } else if (e.prefix == 0) {  // the first syllable
            cand.push_back({base + reach[e.before][to16], {e.before, to16, 0}, {static_cast<u8>(i), static_cast<u8>(c), flag}});
          } else {
            const u16 before = static_cast<u16>(done + 1);
            cand.push_back({base + next[e.before][static_cast<u32>(done)] + reach[before][to16],
                            {before, to16, 0},
                            {static_cast<u8>(i), static_cast<u8>(c), flag}});
          }
        }
      }
    }
    if (ranked)
      std::stable_sort(cand.begin(), cand.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    run.clear();
    to.clear();
    if (cand.empty()) return 0.0;
    const double best = cand[0].score;
    for (const Candidate& c : cand) {
      if (run.size() == kMaxRun || (ranked && !keepAll && c.score < best - kDropNats)) break;
      Entry e = c.entry;
      e.steps = static_cast<u16>(std::lround((best - c.score) / kScoreStep));
      run.push_back(c.code);
      to.push_back(e);
    }
    return best;
  };

  // What makes two states one: their unfinished syllables in order (what their
  // continuations may be). The scores are those of the first, likeliest, path.
  auto identity = [](const std::vector<Entry>& entries) {
    std::string s;
    for (const Entry& e : entries) {
      s.push_back(static_cast<char>(e.prefix & 0xFF));
      s.push_back(static_cast<char>(e.prefix >> 8));
    }
    return s;
  };
  std::unordered_map<std::string, u32> id;
  std::vector<std::string> states{encode({Entry{0, 0, 0}})};
  id.emplace(identity({Entry{0, 0, 0}}), 0);
  struct Block {
    u32 mask = 0;
    std::vector<std::pair<std::vector<Code>, u32>> children;  // run, next state
  };
  std::vector<Block> blocks(1);
  std::vector<bool> expanded(1, false);
  // The queue holds {short path, score, keys, state}. A path's score only falls as
  // keys are added, so a state leaves the queue with its best path's score.
  using Queued = std::tuple<bool, double, u32, u32>;
  std::priority_queue<Queued> queue;
  queue.push({true, 0.0, 0, 0});
  const u32 maskNibbles = 1 + static_cast<u32>((keyCount + 3) / 4);
  std::uint64_t used = maskNibbles;  // blocks expanded, plus a mask for every state still to expand
  u32 expansions = 0;
  std::vector<Code> run;
  std::vector<Entry> to;
  struct Child {
    std::size_t key;
    std::vector<Code> run;
    std::string state, full;
    double score;
  };
  std::vector<Child> children;
  while (!queue.empty()) {
    const auto [shortPath, score, depth, q] = queue.top();
    queue.pop();
    if (expanded[q]) continue;
    expanded[q] = true;
    if (expansions >= maxStates) {
      out.complete = false;
      continue;
    }
    const std::vector<Entry> s = decode(states[q]);
    children.clear();
    std::uint64_t more = 0;
    u32 fresh = 0;
    std::set<std::string> seenHere;
    for (std::size_t k = 0; k < keyCount; ++k) {
      const double best = step(s, k, run, to, depth + 1 <= kShortPath);
      if (run.empty()) continue;
      more += 4 * run.size() + 6;
      std::string state = identity(to);
      if (!id.count(state) && seenHere.insert(state).second) ++fresh;
      children.push_back({k, run, std::move(state), encode(to), score + best});
    }
    if (used + more + fresh * maskNibbles > room) {
      out.complete = false;
      continue;
    }
    ++expansions;
    used += more + fresh * maskNibbles;
    Block b;
    for (Child& c : children) {
      auto [it, isNew] = id.emplace(c.state, static_cast<u32>(states.size()));
      if (isNew) {
        states.push_back(std::move(c.full));
        blocks.emplace_back();
        expanded.push_back(false);
      }
      if (!expanded[it->second]) queue.push({depth + 1 < kShortPath, c.score, depth + 1, it->second});
      b.mask |= 1u << c.key;
      b.children.push_back({std::move(c.run), it->second});
    }
    blocks[q] = std::move(b);
  }
  std::vector<u32> at(blocks.size());
  u32 pos = 0;
  for (u32 q = 0; q < blocks.size(); ++q) {
    at[q] = pos;
    pos += maskNibbles;
    for (const auto& [r, child] : blocks[q].children) pos += 4 * static_cast<u32>(r.size()) + 6;
  }
  if (pos > kMaxIndexNibbles) {
    error = "the key index passes what its offsets reach";
    return false;
  }
  std::vector<u8>& o = out.nibbles;
  for (u32 q = 0; q < blocks.size(); ++q) {
    o.push_back(0);
    for (int shift = 4 * (static_cast<int>(maskNibbles) - 2); shift >= 0; shift -= 4)
      o.push_back(static_cast<u8>((blocks[q].mask >> shift) & 15));
    for (const auto& [r, child] : blocks[q].children) {
      for (std::size_t i = 0; i < r.size(); ++i) {
        o.push_back(static_cast<u8>((i + 1 == r.size() ? 8 : 0) | (r[i].flag << 2)));
        o.push_back(r[i].link >> 4);
        o.push_back(r[i].link & 15);
        o.push_back(r[i].choice);
      }
      const u32 off = at[child];
      const u32 entry = off >> 16;
      o.push_back(static_cast<u8>(1 + entry / 16));
      o.push_back(static_cast<u8>(entry % 16));
      for (int shift = 12; shift >= 0; shift -= 4) o.push_back(static_cast<u8>((off >> shift) & 15));
    }
  }
  out.states = static_cast<u32>(blocks.size());
  return true;
}

}  // namespace

u32 PackPinyin(const std::string& p) {
  if (p.empty() || std::any_of(p.begin(), p.end(), [](char c) { return Letter(c) == 0; })) return kNoCode;
  u32 code = static_cast<u32>(Letter(p[0])) << 19;
  std::size_t i = 1;
  if (i < p.size()) {
    if (p[i] == 'h') {
      code |= 1u << 17;
      ++i;
    } else if (p[i] > 'h') {
      code |= 1u << 18;
    }
  }
  static constexpr int shifts[] = {12, 7, 2};
  for (int f = 0; f < 3 && i < p.size(); ++f, ++i) code |= static_cast<u32>(Letter(p[i])) << shifts[f];
  if (i < p.size()) {
    if (p[i] != 'g' || i + 1 != p.size()) return kNoCode;
    code |= 2;
  }
  return code;
}

std::u16string PinyinToBopomofo(const std::string& pinyin) {
  const std::string& p = pinyin;
  if (p.empty()) return {};
  std::u16string initial;
  std::string rest;
  if (p[0] == 'y') {
    rest = p.substr(1);
    if (!rest.empty() && rest[0] == 'u') {
      rest = "v" + rest.substr(1);  // yu, yue, yuan, yun
    } else if (rest != "i" && rest != "in" && rest != "ing") {
      rest = "i" + rest;  // ya, ye, yao, you, yan, yang, yong
    }
  } else if (p[0] == 'w') {
    rest = p.substr(1);
    if (rest != "u") rest = "u" + rest;
  } else {
    for (int k = 0; k < 21 && initial.empty(); ++k) {
      const std::string ini = kInitials[k];
      if (p.rfind(ini, 0) != 0) continue;
      // z, c, s do not take the h of zh, ch, sh
      if (ini.size() == 1 && (ini[0] == 'z' || ini[0] == 'c' || ini[0] == 's') && p.size() > 1 && p[1] == 'h')
        continue;
      initial.push_back(static_cast<char16_t>(kBopoFirst + k));
      rest = p.substr(ini.size());
    }
    if (initial.empty()) {
      rest = p;
      if (rest[0] == 'i' || rest[0] == 'u' || rest[0] == 'v') return {};  // written with y or w
    } else {
      const char i0 = p[0];
      if ((i0 == 'j' || i0 == 'q' || i0 == 'x') && !rest.empty() && rest[0] == 'u') rest = "v" + rest.substr(1);
      // zhi, chi, shi, ri, zi, ci, si: the initial alone
      if (initial[0] >= 0x3113 && initial[0] <= 0x3119 && rest == "i") return initial;
      if (rest.empty()) return {};
    }
  }
  for (const Final& f : kFinals) {
    if (rest == f.pinyin) return initial + f.bopomofo;
  }
  return {};
}

u16 ChnDbHash(const std::vector<u8>& bytes) {
  u32 h = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 38 || i == 39) continue;
    h = h * 65599u + bytes[i];
  }
  return static_cast<u16>(h & 0xFFFF);
}

void SignChnDb(std::vector<u8>& bytes) {
  if (bytes.size() < 40) return;
  const u16 h = ChnDbHash(bytes);
  bytes[38] = static_cast<u8>(h);
  bytes[39] = static_cast<u8>(h >> 8);
}

namespace {

// --- Stroke table ----------------------------------------------------------------------------
// A stream of 4-bit units and the variable-length numbers the reader takes apart
// with three thresholds: values below t0 take one unit, the next t1 two, the next
// t2 three, the rest four.
struct Nibbles {
  std::vector<u8> n;
  u32 size() const { return static_cast<u32>(n.size()); }
  void put(u32 v) { n.push_back(static_cast<u8>(v & 15)); }
  void byte(u32 v) {
    put(v >> 4);
    put(v);
  }
  void u16v(u32 v) {
    byte(v & 0xFF);
    byte(v >> 8);
  }
  void append(const Nibbles& o) { n.insert(n.end(), o.n.begin(), o.n.end()); }
};

struct Thresholds {
  u32 t[3];
};
// From the most compact for small values to plain 16-bit numbers.
constexpr Thresholds kThresholdSets[] = {{{8, 64, 512}}, {{4, 32, 256}}, {{2, 16, 128}}, {{1, 1, 1}}, {{0, 0, 0}}};
constexpr unsigned kThresholdSetCount = sizeof kThresholdSets / sizeof kThresholdSets[0];

// False when v does not fit under these thresholds.
bool PutNumber(Nibbles& out, const Thresholds& th, u32 v) {
  u32 x = v;
  int k = 0;
  while (k < 3 && x >= th.t[k]) {
    x -= th.t[k];
    ++k;
  }
  // x is the raw value after k extensions; undo them from the last.
  std::vector<u8> digits;
  for (int j = k; j >= 1; --j) {
    digits.push_back(static_cast<u8>(x & 15));
    x = th.t[j - 1] + (x >> 4);
  }
  if (x > 15) return false;
  out.put(x);
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.put(*it);
  return true;
}

struct StrokeTree {
  const std::vector<StrokeRow>* rows;
  Thresholds a, b;
  bool fitsA = true, fitsB = true;

  void numA(Nibbles& o, u32 v) { fitsA = PutNumber(o, a, v) && fitsA; }
  void numB(Nibbles& o, u32 v) { fitsB = PutNumber(o, b, v) && fitsB; }

  // Rows [from, to) share their first `level` strokes.
  Nibbles Node(u32 from, u32 to, u32 level) {
    const auto& r = *rows;
    Nibbles o;
    u32 exact = from;
    while (exact < to && r[exact].strokes.size() == level) ++exact;
    if (level == 4) {
      o.byte(0);
      numA(o, exact - from);
      Nibbles counts, packed;
      for (u32 i = exact; i < to; ++i) {
        const std::string& s = r[i].strokes;
        const u32 n = static_cast<u32>(s.size()) - 4;
        numA(counts, n);
        u32 bits = 0, used = 0;
        for (u32 k = 4; k < s.size(); ++k) {
          bits = (bits << 3) | static_cast<u32>(s[k] - '0');
          used += 3;
          while (used >= 4) {
            packed.put(bits >> (used - 4));
            used -= 4;
          }
        }
        if (used > 0) packed.put(bits << (4 - used));
      }
      numA(o, counts.size());
      o.append(counts);
      o.append(packed);
      return o;
    }
    u32 mask = 0;
    std::vector<std::pair<u32, Nibbles>> children;
    for (u32 i = exact; i < to;) {
      const char s = r[i].strokes[level];
      u32 j = i;
      while (j < to && r[j].strokes[level] == s) ++j;
      mask |= 1u << (s - '1');
      children.push_back({j - i, Node(i, j, level + 1)});
      i = j;
    }
    o.byte(mask);
    numA(o, exact - from);
    for (const auto& [count, sub] : children) {
      numA(o, count);
      if (sub.size() > 0xFFFF) fitsB = false;
      numB(o, sub.size());
    }
    for (const auto& c : children) o.append(c.second);
    return o;
  }
};

bool WriteStrokeTable(const ChnDbSource& src, const std::vector<StrokeRow>& rows, u32 limit, u32 directCount,
                      std::vector<u8>& out, std::string& error) {
  auto fail = [&](const std::string& m) {
    error = m;
    return false;
  };
  // The first stroke-table index of each character.
  std::map<char16_t, u32> rowOf;
  for (u32 i = 0; i < rows.size(); ++i) rowOf.emplace(rows[i].ch, i);
  const char16_t first = directCount ? src.directFirst : 0;
  const char16_t last = directCount ? src.directLast : 0;
  // Component area: exception list, offsets table, the entries.
  StrokeTree tree{&rows, kThresholdSets[0], kThresholdSets[0]};
  Nibbles tableNibbles;
  for (unsigned ai = 0, bi = 0; ai < kThresholdSetCount && bi < kThresholdSetCount;) {
    tree.a = kThresholdSets[ai];
    tree.b = kThresholdSets[bi];
    tree.fitsA = tree.fitsB = true;
    Nibbles area;  // from X
    area.u16v(0);
    area.u16v(first);
    area.u16v(last);
    const u32 fields = area.size();
    area.u16v(0);  // exception list
    area.u16v(0);  // offsets table
    area.u16v(0);  // the area nothing reads
    std::vector<u16> exceptions;
    for (u32 c = first; directCount && c <= last; ++c)
      if (!src.components.count(static_cast<char16_t>(c))) exceptions.push_back(static_cast<u16>(c));
    auto setField = [&](u32 at, u32 v) {
      area.n[at] = static_cast<u8>((v >> 4) & 15);
      area.n[at + 1] = static_cast<u8>(v & 15);
      area.n[at + 2] = static_cast<u8>((v >> 12) & 15);
      area.n[at + 3] = static_cast<u8>((v >> 8) & 15);
    };
    setField(fields, area.size());
    area.u16v(static_cast<u32>(exceptions.size()));
    for (u16 e : exceptions) area.u16v(e);
    setField(fields + 4, area.size());
    const u32 entries = static_cast<u32>(src.components.size());
    const u32 offsetsAt = area.size();
    for (u32 k = 0; k <= entries; ++k) area.u16v(0);
    setField(fields + 8, area.size());
    u32 k = 0;
    for (const auto& [code, comp] : src.components) {
      if (!directCount || code < first || code > last)
        return fail("a component must be a character of the direct range");
      if (comp.chars.empty()) return fail("a component stands for at least one character");
      setField(offsetsAt + 4 * k, area.size());
      std::vector<u32> list;
      for (char16_t ch : comp.chars) {
        auto it = rowOf.find(ch);
        if (it == rowOf.end()) return fail("a component's character has no stroke-table entry");
        list.push_back(it->second);
      }
      for (std::size_t i = 0; i < list.size(); ++i) area.u16v(list[i] | (i + 1 < list.size() ? 0x8000u : 0u));
      tree.numA(area, static_cast<u32>(comp.related.size()));
      for (char16_t rc : comp.related) {
        if (rc < first || rc > last) return fail("a related component must be a character of the direct range");
        tree.numA(area, static_cast<u32>(rc - first));
      }
      const u32 base = list[0];
      std::vector<u32> followers;
      for (char16_t ch : comp.followers) {
        auto it = rowOf.find(ch);
        if (it == rowOf.end() || it->second < base)
          return fail("a follower needs a stroke-table entry after the component's first character");
        followers.push_back(it->second - base);
      }
      std::sort(followers.begin(), followers.end());
      followers.erase(std::unique(followers.begin(), followers.end()), followers.end());
      // Neighbouring followers become runs, the others single followers.
      std::vector<u32> singles;
      std::vector<std::pair<u32, u32>> runs;  // length, offset
      for (std::size_t i = 0; i < followers.size();) {
        std::size_t j = i + 1;
        while (j < followers.size() && followers[j] == followers[j - 1] + 1) ++j;
        if (j - i >= 2) runs.push_back({static_cast<u32>(j - i), followers[i]});
        else singles.push_back(followers[i]);
        i = j;
      }
      tree.numA(area, static_cast<u32>(singles.size()));
      for (u32 s : singles) tree.numA(area, s);
      for (const auto& [len, off] : runs) {
        tree.numA(area, len);
        tree.numA(area, off);
      }
      ++k;
    }
    setField(offsetsAt + 4 * entries, area.size());
    if (area.size() > 0xFFFF) return fail("the component area is larger than its offsets reach");
    const Nibbles root = tree.Node(0, static_cast<u32>(rows.size()), 0);
    if (!tree.fitsA || !tree.fitsB) {
      if (!tree.fitsA) ++ai;
      if (!tree.fitsB) ++bi;
      continue;
    }
    Nibbles head;
    head.byte(0);
    for (const Thresholds* th : {&tree.a, &tree.b}) {
      head.byte(th->t[0]);
      head.byte(th->t[1]);
      head.u16v(th->t[2]);
    }
    head.u16v(0);
    head.u16v(0);
    head.u16v(static_cast<u32>(rows.size()));
    const u32 x = head.size() + 8;
    head.u16v(x);
    if (x + area.size() > 0xFFFF) return fail("the component area is larger than its offsets reach");
    head.u16v(x + area.size());
    tableNibbles = head;
    tableNibbles.append(area);
    tableNibbles.append(root);
    break;
  }
  if (tableNibbles.size() == 0) return fail("a stroke subtree is larger than 65535 4-bit units");
  (void)limit;
  if (tableNibbles.size() % 2) tableNibbles.put(0);
  out.clear();
  for (u32 i = 0; i < tableNibbles.size(); i += 2)
    out.push_back(static_cast<u8>(tableNibbles.n[i] << 4 | tableNibbles.n[i + 1]));
  return true;
}

}  // namespace

bool WriteChnDb(const ChnDbSource& src, std::vector<u8>& out, std::string& error, ChnDbLayout* layout) {
  auto fail = [&](const std::string& m) {
    error = m;
    return false;
  };
  if (src.headerSize < 105 || src.headerSize > 0xFFFF) return fail("the header size must be 105 to 65535");
  if (!src.pinyin && !src.bopomofo && !src.stroke) return fail("a database needs a Pinyin, Bopomofo or stroke table");
  if (src.groupStarts.size() + 1 > kMaxGroups) return fail("at most 4 phrase banks");
  if (src.specials.size() > 255) return fail("at most 255 special characters");
  const bool phonetic = src.pinyin || src.bopomofo;
  const bool combined = src.pinyin && src.bopomofo;

  // Index space.
  std::vector<ChnChar> all = src.chars;
  all.insert(all.end(), src.specials.begin(), src.specials.end());
  all.insert(all.end(), src.extras.begin(), src.extras.end());
  const u32 limit = static_cast<u32>(all.size());
  const u32 directCount = src.directFirst != 0 ? static_cast<u32>(src.directLast - src.directFirst + 1) : 0;
  if (src.directFirst != 0 && src.directLast < src.directFirst) return fail("the direct range ends before it starts");
  if (limit + directCount > 0x7FFF) return fail("more than 32767 character indexes");
  std::map<char16_t, std::vector<u16>> indexesOf;
  for (u32 i = 0; i < limit; ++i) {
    if (all[i].ch == 0 || all[i].ch == 0xFFFF) return fail("character U+0000 and U+FFFF cannot be stored");
    if (src.directFirst != 0 && all[i].ch >= src.directFirst && all[i].ch <= src.directLast)
      return fail("a character of the direct range cannot have an index below the limit");
    indexesOf[all[i].ch].push_back(static_cast<u16>(i));
  }
  for (const auto& [ch, idx] : indexesOf) {
    if (idx.size() > kMaxIndexesPerChar) return fail("a character has more than 8 indexes");
  }

  // Readings: in a phonetic database the ordinary characters are numbered in syllable order.
  struct Syllable {
    u32 code;           // packed code of the primary table
    std::string pinyin;
    u16 first;          // first character index
  };
  std::vector<Syllable> syllables;
  if (phonetic) {
    u32 last = 0;
    for (u32 i = 0; i < src.chars.size(); ++i) {
      const std::string& r = src.chars[i].reading;
      const u32 pc = PackPinyin(r);
      if (pc == kNoCode) return fail("index " + std::to_string(i) + ": \"" + r + "\" is not a Pinyin syllable");
      u32 code = pc;
      if (src.bopomofo) {
        code = PackBopomofo(PinyinToBopomofo(r));
        if (code == kNoCode) return fail("index " + std::to_string(i) + ": \"" + r + "\" has no Bopomofo spelling");
      }
      if (i > 0 && code < last) return fail("index " + std::to_string(i) + ": characters are not in reading order");
      if (syllables.empty() || syllables.back().code != code) {
        syllables.push_back({code, r, static_cast<u16>(i)});
      } else if (syllables.back().pinyin != r) {
        return fail("index " + std::to_string(i) + ": two readings share one Bopomofo syllable");
      }
      last = code;
    }
    // Pinyin records name their Bopomofo syllable in 9 bits; 448 is the escape.
    if (syllables.size() > 448 && combined) return fail("a combined database holds at most 448 syllables");
  }

  // Stroke-table index space: every character once per stroke sequence, in stroke order.
  const bool codeSpace = src.stroke || src.codes;
  std::vector<StrokeRow> rows;
  if (codeSpace) {
    std::set<char16_t> chars;
    for (const ChnChar& c : all) chars.insert(c.ch);
    for (u32 d = 0; d < directCount; ++d) chars.insert(static_cast<char16_t>(src.directFirst + d));
    for (char16_t ch : chars) {
      auto it = src.strokes.find(ch);
      if (it == src.strokes.end() || it->second.empty()) {
        rows.push_back({ch, ""});
        continue;
      }
      for (const std::string& s : it->second) {
        if (!ValidStrokes(s)) return fail("strokes of a character are digits 1-5");
        rows.push_back({ch, s});
      }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const StrokeRow& a, const StrokeRow& b) {
      return a.strokes != b.strokes ? a.strokes < b.strokes : a.ch < b.ch;
    });
    if (rows.size() > 0x7FFF) return fail("more than 32767 stroke-table entries");
  }
  std::map<char16_t, std::vector<u16>> rowsOf;
  for (u32 r = 0; r < rows.size(); ++r) rowsOf[rows[r].ch].push_back(static_cast<u16>(r));
  for (const auto& [ch, r] : rowsOf) {
    if (r.size() > kMaxIndexesPerChar) return fail("a character has more than 8 stroke sequences");
  }

  Image img;
  img.b.assign(src.headerSize, 0);
  const char tag[] = "Typhra Chinese language database";
  for (u32 i = 0; i < 32 && tag[i] != 0; ++i) img.b[i] = static_cast<u8>(tag[i]);
  img.u8At(32, src.versionByte);
  img.u8At(33, 10);
  img.u16At(34, 2);
  img.u16At(40, src.id);
  for (int i = 0; i < 4; ++i) img.u8At(42 + static_cast<u32>(i), src.content[i]);
  img.u8At(46, 2);
  img.u8At(47, src.editionByte);
  img.u16At(48, src.headerSize);
  img.u8At(102, static_cast<u32>(src.specials.size()));
  img.u16At(103, static_cast<u32>(src.extras.size()));
  std::map<std::string, u32> tables;
  auto place = [&](const char* name, u32 headerByte) {
    const u32 at = img.size();
    tables[name] = at;
    if (headerByte != 0) img.u32At(headerByte, 2 * at);
    return at;
  };

  // Phrase lists, one per ordinary first character, groups sorted by the second.
  std::vector<std::vector<u8>> lists(limit);
  std::vector<u16> starts = src.groupStarts;
  if (!src.phrases.empty()) {
    if (!src.groupStarts.empty()) return fail("phrase banks follow from the phrases: drop the groups line");
    struct Later {
      std::vector<u16> rest;  // from the third character
      u8 weight;
    };
    struct Group {
      bool hasPair = false;
      u8 pairWeight = 0;
      std::vector<Later> longer;
    };
    std::vector<std::map<u16, Group>> byFirst(limit);
    std::set<std::vector<u16>> seen;
    for (const ChnPhraseSource& ph : src.phrases) {
      if (ph.indexes.size() < 2 || ph.indexes.size() > kMaxPhraseChars) return fail("a phrase has 2 to 62 characters");
      for (u16 i : ph.indexes)
        if (i >= limit + directCount) return fail("a phrase character is not an index of the database");
      if (ph.indexes[0] >= src.chars.size()) return fail("a phrase starts with an ordinary character");
      if (!seen.insert(ph.indexes).second) return fail("a phrase is listed twice");
      Group& g = byFirst[ph.indexes[0]][ph.indexes[1]];
      if (ph.indexes.size() == 2) {
        g.hasPair = true;
        g.pairWeight = ph.weight;
      } else {
        g.longer.push_back({std::vector<u16>(ph.indexes.begin() + 2, ph.indexes.end()), ph.weight});
      }
    }
    for (u32 c = 0; c < limit; ++c) {
      std::vector<u8>& out = lists[c];
      for (const auto& [c2, g] : byFirst[c]) {
        if (g.longer.empty()) {
          out.push_back(static_cast<u8>(c2));
          out.push_back(static_cast<u8>(c2 >> 8));
          out.push_back(g.pairWeight);
          continue;
        }
        // Long groups of at most 127 bytes; a group that would grow past that goes on
        // in a second group of the same second character.
        std::size_t next = 0;
        bool pair = g.hasPair;
        while (next < g.longer.size()) {
          std::vector<u8> body;
          if (pair) body.push_back(g.pairWeight);
          while (next < g.longer.size()) {
            const Later& l = g.longer[next];
            const std::size_t bytes = 2 * l.rest.size() + 1;
            if (3 + body.size() + bytes > 127) break;
            for (std::size_t k = 0; k < l.rest.size(); ++k) {
              const u16 v = static_cast<u16>(l.rest[k] | (k + 1 == l.rest.size() ? 0x8000 : 0));
              body.push_back(static_cast<u8>(v));
              body.push_back(static_cast<u8>(v >> 8));
            }
            body.push_back(l.weight);
            ++next;
          }
          const u16 head = static_cast<u16>(c2 | 0x8000);
          out.push_back(static_cast<u8>(head));
          out.push_back(static_cast<u8>(head >> 8));
          out.push_back(static_cast<u8>((3 + body.size()) | (pair ? 0x80 : 0)));
          out.insert(out.end(), body.begin(), body.end());
          pair = false;
        }
      }
    }
    // Banks of 64 KiB: bank k holds the lists that start up to starts[k].
    starts.clear();
    u32 at = 0;
    for (u32 c = 0; c < limit; ++c) {
      const u32 bank = at >> 16;
      if (bank > starts.size()) {
        if (bank > starts.size() + 1 || c == 0) return fail("a phrase list passes more than one end of a bank of 64 KiB");
        starts.push_back(static_cast<u16>(c - 1));
      }
      at += static_cast<u32>(lists[c].size());
    }
    if (starts.size() + 1 > kMaxGroups) return fail("the phrases need more than 4 banks of 64 KiB");
  }

  // Group table: the phrase banks, the offset of each character's list, the lists.
  {
    const u32 g = place("groups", 58);
    const u32 count = static_cast<u32>(starts.size() + 1);
    img.put32(0);
    const u32 size = 9 + 2 * (count - 1);
    img.put16(size);
    img.put16(size + 2 * (limit + 1));
    img.put8(count);
    for (u16 s : starts) img.put16(static_cast<u32>(s) + 1);
    u32 at = 0;
    for (u32 c = 0; c <= limit; ++c) {
      img.put16(at & 0xFFFF);
      if (c < limit) at += static_cast<u32>(lists[c].size());
    }
    tables["phrases"] = img.size();
    for (const auto& l : lists) img.b.insert(img.b.end(), l.begin(), l.end());
    if (img.size() != g + size + 2 * (limit + 1) + at) return fail("group table size");
  }

  // Character table.
  {
    place("chars", 74);
    img.put16(directCount ? src.directFirst : 0xFFFF);
    img.put16(directCount ? src.directLast : 0);
    img.put16(limit);
    for (const ChnChar& c : all) img.put16(c.ch);
    for (u32 d = 0; d < directCount; ++d) img.put16(src.directFirst + d);
  }

  // Sorted index table: every index but the special ones, by character.
  {
    place("sorted", 78);
    std::vector<std::pair<char16_t, u16>> sorted;
    const u32 specialStart = static_cast<u32>(src.chars.size());
    const u32 extraStart = specialStart + static_cast<u32>(src.specials.size());
    for (u32 i = 0; i < limit; ++i) {
      if (i >= specialStart && i < extraStart) continue;
      sorted.push_back({all[i].ch, static_cast<u16>(i)});
    }
    std::sort(sorted.begin(), sorted.end());
    for (const auto& s : sorted) img.put16(s.second);
  }

  // Character byte table.
  {
    place("charbytes", 82);
    img.put16(limit + directCount);
    for (const ChnChar& c : all) img.put8(c.weight);
    for (u32 d = 0; d < directCount; ++d) img.put8(0);
  }

  // Frequent characters: a count, then character-table indexes, most frequent first.
  auto frequent = [&](const char* name, u32 headerByte, const std::vector<u16>& list) {
    if (list.empty()) return true;
    if (list.size() > 0xFFFF) return fail("a frequent-character list holds at most 65535 indexes");
    for (u16 i : list) {
      if (i >= limit + directCount) return fail("a frequent character is not an index of the database");
    }
    place(name, headerByte);
    img.put16(static_cast<u32>(list.size()));
    for (u16 i : list) img.put16(i);
    return true;
  };
  if (!frequent("frequentAfter", 86, src.frequentAfter) || !frequent("frequentAlone", 90, src.frequentAlone))
    return false;
  // Followers: the keys, then per key four 4-bit follower numbers (15 = none, highest
  // nibble first) and their four weights.
  if (!src.followers.empty()) {
    place("followers", 94);
    img.put16(static_cast<u32>(src.followers.size()));
    for (const auto& [key, list] : src.followers) img.put16(key);
    for (const auto& [key, list] : src.followers) {
      if (list.empty() || list.size() > 4) return fail("a follower key has one to four followers");
      u32 w = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        const u32 n = i < list.size() ? list[i].first : 15;
        if (i < list.size() && n > 14) return fail("a follower is 0-14 places after the first special character");
        w = (w << 4) | n;
      }
      img.put16(w);
      for (std::size_t i = 0; i < 4; ++i) img.put8(i < list.size() ? list[i].second : 0);
    }
  }

  // Single-character table: a count, the character indexes in ascending order, then
  // their weights; with a stroke-table index space a second section the same way, of
  // the first stroke-table index of each entry's character (a character listed under
  // two readings is there twice). A stroke-only database has only that section, and
  // a phonetic one without the index space only the first: nothing there asks for
  // stroke-table indexes.
  if (!src.singles.empty()) {
    if (src.singles.size() > 0xFFFF) return fail("the single-character table holds at most 65535 entries");
    using Entry = std::pair<u16, u8>;
    std::vector<Entry> byIndex;
    std::set<u16> listed;
    for (const ChnSingleSource& s : src.singles) {
      if (s.index >= limit) return fail("a single character is not a character index of the database");
      if (!listed.insert(s.index).second) return fail("a single character is listed twice");
      byIndex.push_back({s.index, s.weight});
    }
    std::sort(byIndex.begin(), byIndex.end());
    std::vector<Entry> byRow;
    if (codeSpace) {
      for (const Entry& e : byIndex) byRow.push_back({rowsOf.at(all[e.first].ch).front(), e.second});
      std::stable_sort(byRow.begin(), byRow.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    }
    place("singles", 98);
    img.put16(static_cast<u32>(byIndex.size()));
    auto section = [&](const std::vector<Entry>& list) {
      for (const Entry& e : list) img.put16(e.first);
      for (const Entry& e : list) img.put8(e.second);
    };
    if (phonetic) section(byIndex);
    if (codeSpace) section(byRow);
  }

  // Code lists: A from character index to stroke-table indexes, B back.
  if (codeSpace) {
    place("listA", 66);
    std::vector<std::vector<u16>> a;
    for (u32 i = 0; i < limit + directCount; ++i) {
      const char16_t ch = i < limit ? all[i].ch : static_cast<char16_t>(src.directFirst + (i - limit));
      a.push_back(rowsOf[ch]);
    }
    if (!WriteCodeList(img, a, error)) return false;
    place("listB", 70);
    std::vector<std::vector<u16>> b;
    for (const StrokeRow& r : rows) {
      auto it = indexesOf.find(r.ch);
      if (it != indexesOf.end()) {
        b.push_back(it->second);
      } else {
        b.push_back({static_cast<u16>(limit + (r.ch - src.directFirst))});
      }
    }
    if (!WriteCodeList(img, b, error)) return false;
  }

  // Phonetic tables.
  auto phoneticTable = [&](const char* name, u32 headerByte, bool isBopomofo) -> bool {
    const u32 p = place(name, headerByte);
    const bool primary = isBopomofo || !src.bopomofo;
    img.put16(0);  // sub-database offset, set below
    img.put16(0);  // syllable table
    img.put16(0);  // tone table
    img.put16(0);  // letter-to-code
    img.put16(0);  // code-to-letter
    img.u16At(p + 2, 2 * (img.size() - p));
    // The Pinyin table of a combined database lists its syllables in Pinyin order;
    // the Bopomofo records name them by number.
    std::vector<Syllable> order = syllables;
    if (!primary || !isBopomofo) {
      std::stable_sort(order.begin(), order.end(),
                       [](const Syllable& x, const Syllable& y) { return PackPinyin(x.pinyin) < PackPinyin(y.pinyin); });
    }
    img.put16(static_cast<u32>(order.size()));
    std::vector<std::string> pinyinOrder;
    for (const Syllable& s : order) pinyinOrder.push_back(s.pinyin);
    std::vector<std::string> byPinyin = pinyinOrder;
    std::sort(byPinyin.begin(), byPinyin.end(),
              [](const std::string& x, const std::string& y) { return PackPinyin(x) < PackPinyin(y); });
    for (const Syllable& s : order) {
      if (isBopomofo) {
        const u32 packed = PackBopomofo(PinyinToBopomofo(s.pinyin));
        if (combined) {
          const u32 number = static_cast<u32>(std::find(byPinyin.begin(), byPinyin.end(), s.pinyin) - byPinyin.begin());
          const u32 rec = (packed << 14) | number;
          img.put8(rec >> 24);
          img.put8(rec >> 16);
          img.put8(rec >> 8);
          img.put8(rec);
        } else {
          const u32 rec = packed << 6;
          img.put8(rec >> 16);
          img.put8(rec >> 8);
          img.put8(rec);
        }
      } else {
        const u32 code = PackPinyin(s.pinyin);
        if (combined) {
          // The Bopomofo syllable this one stands for, by its record number.
          u32 item = 0;
          while (item < syllables.size() && syllables[item].pinyin != s.pinyin) ++item;
          img.put8(code >> 16);
          img.put8(code >> 8);
          img.put8((code & 0xFE) | (item >> 8));
          img.put8(item);
        } else {
          img.put8(code >> 16);
          img.put8(code >> 8);
          img.put8(code);
        }
      }
    }
    for (const Syllable& s : order) img.put16(s.first);
    img.put16(static_cast<u32>(src.chars.size()));
    if (isBopomofo || !src.bopomofo) {
      img.u16At(p + 4, 2 * (img.size() - p));
      img.put16(limit);
      for (const ChnChar& c : all) img.put8(c.tones);
    }
    if (isBopomofo) {
      img.u16At(p + 6, 2 * (img.size() - p));
      for (u32 n = 0; n < 64; ++n) img.put8(n < kBopoLetters ? n + 1 : 0);
      img.u16At(p + 8, 2 * (img.size() - p));
      for (u32 n = 0; n < kBopoLetters; ++n) img.put8(0xC0 + n);
    }
    if (src.subDatabase && primary) {
      const ChnSubHeader& sh = src.sub;
      if (sh.codeCounts.size() > 12 || sh.groupCodes.size() > kMaxSubGroups)
        return fail("a sub-database holds at most 12 codes and 12 groups");
      const u32 s = img.size();
      img.u16At(p, 2 * (s - p) + kSubDbBias);
      tables["subdb"] = s;
      // With keys, the codes are the keys and the key index follows the groups.
      KeyIndex index;
      const bool withIndex = !sh.groupCodes.empty();
      if (withIndex) {
        SyllableStats model;
        std::vector<u32> syllableOfChar(src.chars.size());
        for (u32 k = 0; k < syllables.size(); ++k) {
          const Syllable& sy = syllables[k];
          std::vector<u8> plain;
          if (isBopomofo) {
            for (char16_t l : PinyinToBopomofo(sy.pinyin)) plain.push_back(static_cast<u8>(0x80 + (l - kBopoFirst)));
          } else {
            plain.assign(sy.pinyin.begin(), sy.pinyin.end());
          }
          model.letters.push_back(plain);
          const u32 end = k + 1 < syllables.size() ? syllables[k + 1].first : static_cast<u32>(src.chars.size());
          for (u32 i = sy.first; i < end; ++i) syllableOfChar[i] = k;
        }
        model.starts.assign(syllables.size(), 0.0);
        model.ends = model.uses = model.starts;
        auto count = [](u8 weight) { return std::exp(kNatsPerWeight * weight); };
        for (u32 i = 0; i < src.chars.size(); ++i) {
          const u32 k = syllableOfChar[i];
          const double f = count(src.chars[i].weight);
          model.starts[k] += f;
          model.ends[k] += f;
          model.uses[k] += f;
        }
        for (const ChnPhraseSource& ph : src.phrases) {
          if (ph.indexes.size() < 2 || std::any_of(ph.indexes.begin(), ph.indexes.end(),
                                                   [&](u16 i) { return i >= src.chars.size(); }))
            continue;
          const double f = count(ph.weight);
          model.starts[syllableOfChar[ph.indexes.front()]] += f;
          model.ends[syllableOfChar[ph.indexes.back()]] += f;
          for (std::size_t i = 0; i < ph.indexes.size(); ++i) {
            model.uses[syllableOfChar[ph.indexes[i]]] += f;
            if (i > 0) model.pairs[{syllableOfChar[ph.indexes[i - 1]], syllableOfChar[ph.indexes[i]]}] += f;
          }
        }
        if (!BuildKeyIndex(model, sh.groupCodes, isBopomofo, sh.keyIndexStates, false, kTrialNibbles, index, error))
          return false;
        if (!index.complete &&
            !BuildKeyIndex(model, sh.groupCodes, isBopomofo, sh.keyIndexStates, true, kMaxIndexNibbles, index, error))
          return false;
        if (layout != nullptr) {
          layout->keyIndexStates = index.states;
          layout->keyIndexComplete = index.complete;
        }
      }
      std::vector<u8> codeCounts = sh.codeCounts;
      if (withIndex) {
        codeCounts.clear();
        for (const auto& k : sh.groupCodes) codeCounts.push_back(static_cast<u8>(2 * k.size()));
      }
      Image h;
      h.b.assign(73, 0);
      h.u8At(32, sh.version);
      h.u8At(34, withIndex ? (sh.flags | 0x10) : sh.flags);
      h.u8At(37, static_cast<u32>(codeCounts.size()));
      h.u8At(38, static_cast<u32>(sh.groupCodes.size()));
      h.u8At(39, 1);
      h.u8At(40, 0);
      h.u8At(57, sh.kind);
      // Every key bit set: letter choices need no pair adjustment.
      h.u16At(63, withIndex ? 0xFFFF : sh.groupMask);
      const u32 levelTablesAt = h.size() + 2;
      h.put16(0);  // direct offsets of level 0
      h.put16(0);  // level entries of level 0, set below
      h.put16(0);  // character code table
      h.put16(0);  // pair table
      h.put8(0);
      h.put16(0);
      h.put8(0);
      h.put16(0);  // code table
      const u32 levelBaseAt = h.size();
      if (sh.version > 2) {
        h.put32(0);
      } else {
        h.put16(0);
      }
      h.put16(0);
      h.put16(0);
      for (int i = 0; i < 2; ++i) {
        const u16* lv = i == 0 ? sh.charLevels : sh.codeLevels;
        if (withIndex) {
          // Key masks and codes are written escaped: a 0 nibble, then their value.
          h.put8(i == 0 ? 16 : 4);
          h.put8(0);
          h.put16(0);
          h.put16(0);
        } else {
          h.put8(lv[0]);
          h.put8(lv[1]);
          h.put16(lv[2]);
          h.put16(i == 0 ? sh.charEscape : sh.codeEscape);
        }
      }
      h.put16(0);
      h.put8(0);  // no direct offsets
      // Offsets: two nibbles give 16 x (n - 1) + m, the level entry of offset >> 16, and
      // four nibbles add offset & 0xFFFF.
      h.put8(withIndex ? 0 : 16);
      h.put8(withIndex ? 255 : 0);
      h.put16(0);
      for (int i = 0; i < 2; ++i) h.put8(withIndex ? 0 : 16);
      h.put16(0);
      const u32 g = h.size();
      h.u16At(69, g);
      for (u8 c : codeCounts) h.put8(c);
      if (withIndex) {
        // The letters of every key and choice: syllable-start forms, then the others.
        for (const auto& k : sh.groupCodes) {
          for (int form = 0; form < 2; ++form) {
            for (u16 c : k) {
              h.put8(form == 0 ? c : (isBopomofo ? c - 0x40 : c + 32));
              h.put8(0);
            }
          }
        }
      }
      const u32 hpos = h.size();
      h.u16At(71, hpos);
      u32 running = 0;
      for (const auto& codes : sh.groupCodes) {
        running += static_cast<u32>(codes.size());
        if (running > 255) return fail("a sub-database's groups hold at most 255 codes");
        h.put8(static_cast<u32>(codes.size()));
      }
      if ((sh.flags & 0x02) == 0)
        for (std::size_t i = 0; i < sh.groupCodes.size(); ++i) h.put8(0);
      for (const auto& codes : sh.groupCodes)
        for (u16 c : codes) h.put16(c);
      if (withIndex) {
        h.u16At(levelTablesAt, h.size());
        for (u32 e = 0; e < kLevelEntries; ++e) {
          h.put16(1);
          h.put32(e << 16);
        }
        const u32 root = h.size();
        if (root > 0xFFFF) return fail("the sub-database's tables pass 64 KiB");
        h.u32At(levelBaseAt, 2 * root);
        if (index.nibbles.size() % 2) index.nibbles.push_back(0);
        for (std::size_t i = 0; i < index.nibbles.size(); i += 2)
          h.put8(static_cast<u32>(index.nibbles[i] << 4 | index.nibbles[i + 1]));
      }
      img.b.insert(img.b.end(), h.b.begin(), h.b.end());
    }
    return true;
  };
  if (src.bopomofo && !phoneticTable("bopomofo", 50, true)) return false;
  if (src.pinyin && !phoneticTable("pinyin", 54, false)) return false;

  // Stroke table: header, component area, then the prefix tree.
  if (src.stroke) {
    const u32 t = place("stroke", 62);
    std::vector<u8> table;
    if (!WriteStrokeTable(src, rows, limit, directCount, table, error)) return false;
    img.b.insert(img.b.end(), table.begin(), table.end());
    (void)t;
  }

  // Cangjie/Quick code table: one record per code, sorted by its letters.
  if (src.codes) {
    const u32 t = place("codes", 109);
    if (src.headerSize < 110) return fail("a code table needs a header of at least 110 bytes");
    struct Rec {
      std::string letters;
      u16 row;
      char16_t ch;
    };
    std::vector<Rec> recs;
    for (const auto& [ch, codes] : src.cangjie) {
      auto it = rowsOf.find(ch);
      if (it == rowsOf.end()) continue;  // not a character of this database
      for (const std::string& c : codes) {
        if (!ValidCode(c)) return fail("a Cangjie code is 1-5 letters a-z");
        recs.push_back({c, it->second[0], ch});
      }
    }
    std::stable_sort(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) {
      return a.letters != b.letters ? a.letters < b.letters : a.row < b.row;
    });
    img.put8(0);
    img.put8(0);
    img.put16(0);
    img.put32(static_cast<u32>(recs.size()));
    for (int k = 0; k <= 26; ++k) {
      u32 first = 0;
      while (first < recs.size() && recs[first].letters[0] - 'a' < k) ++first;
      img.put16(k == 26 ? static_cast<u32>(recs.size()) : first);
    }
    for (const Rec& r : recs) {
      for (u32 i = 0; i < 5; ++i) img.put8(i < r.letters.size() ? static_cast<u32>(r.letters[i] - 'a' + 'A') : 0);
      img.put16(r.row);
    }
    std::vector<u32> byChar(recs.size());
    for (u32 i = 0; i < recs.size(); ++i) byChar[i] = i;
    std::stable_sort(byChar.begin(), byChar.end(), [&](u32 a, u32 b) { return recs[a].ch < recs[b].ch; });
    for (u32 i : byChar) img.put16(i);
    (void)t;
  }

  // Syllable trie: a sub-trie for each phonetic script, when the header has room.
  std::map<u8, std::vector<TrieSyllable>> trieSyllables;
  if (phonetic && src.headerSize >= 109) {
    std::vector<std::pair<u8, std::vector<u8>>> subTries;
    for (const u8 kind : {kTriePinyin, kTrieBopomofo}) {
      if (kind == kTriePinyin ? !src.pinyin : !src.bopomofo) continue;
      std::vector<TrieSyllable> syl = TrieSyllablesOf(src, kind == kTrieBopomofo);
      TrieParameters p;
      p.sorted = kind == kTrieBopomofo ? 1 : 0;
      p.lookBack = 1;
      for (const TrieSyllable& t : syl) p.lookBack = std::max<u8>(p.lookBack, static_cast<u8>(t.codes.size()));
      std::vector<u8> bytes;
      if (!EncodeSubTrie(syl, p, bytes, error)) return false;
      subTries.push_back({kind, std::move(bytes)});
      trieSyllables[kind] = std::move(syl);
    }
    std::vector<u8> table;
    EncodeTrieTable(subTries, table);
    place("trie", 105);
    img.b.insert(img.b.end(), table.begin(), table.end());
  }

  if (img.size() > 0x7FFFFFFF) return fail("the database is larger than positions can address");
  out = std::move(img.b);
  SignChnDb(out);
  if (layout != nullptr) {
    layout->tables = tables;
    layout->strokeRows = rows;
    layout->limit = limit;
    layout->trieSyllables = std::move(trieSyllables);
  }
  return true;
}

}  // namespace chnwrite
