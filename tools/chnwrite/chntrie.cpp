// The syllable trie the engine's syllable matcher walks: one sub-trie per phonetic
// script, made from the syllables of the database's readings.
//
// Layout choices of this writer (the reader takes any that follow the format):
// children are written in the order of their letter codes; a chain of two or more
// letters that ends one syllable and nothing else becomes a tail node; a letter
// node's coarse score is the best score below it divided by 16, and every syllable
// score is a multiple of 16 plus 15 (its best character's weight x 16 + 15), so the score the matcher gives a partial
// syllable (coarse x 16 + 15) is the best syllable it can still become.
#include <algorithm>
#include <map>

#include "chnwriter.h"

namespace chnwrite {
namespace {

constexpr u32 kNoSibling = 0x7FFF;
constexpr u32 kMaxStringArea = 0x4000;  // 14-bit offsets
constexpr unsigned kMinTail = 2, kMaxTail = 17;
constexpr u8 kBopoInner = 33, kBopoStart = 81;  // trie codes of 0x80 + j and 0xC0 + j

struct Node {
  std::map<u8, Node> children;  // by trie letter code
  bool ends = false;
  u16 score = 0;
  u16 best = 0;  // best score of the syllables at and below this node
};

u16 Best(Node& n) {
  n.best = n.ends ? n.score : 0;
  for (auto& [c, child] : n.children) n.best = std::max(n.best, Best(child));
  return n.best;
}

// The letters of a tail that starts at `n` (its own letter first), or empty.
std::vector<u8> TailFrom(u8 code, const Node& n) {
  std::vector<u8> letters{code};
  const Node* at = &n;
  while (!at->ends && at->children.size() == 1) {
    letters.push_back(at->children.begin()->first);
    at = &at->children.begin()->second;
  }
  if (!at->ends || !at->children.empty() || letters.size() < kMinTail || letters.size() > kMaxTail) return {};
  return letters;
}

struct Encoder {
  std::vector<u8> strings;
  std::string error;

  // The node with letter `code` and everything below it.
  bool Encode(u8 code, const Node& n, bool sibling, std::vector<u8>& out) {
    if (code != 0) {
      const std::vector<u8> tail = TailFrom(code, n);
      if (!tail.empty()) {
        const u32 at = static_cast<u32>(strings.size());
        if (at + tail.size() > kMaxStringArea) {
          error = "the syllable trie's tail letters pass 16 KiB";
          return false;
        }
        strings.insert(strings.end(), tail.begin(), tail.end());
        const Node* end = &n;
        while (!end->ends) end = &end->children.begin()->second;
        out.push_back(static_cast<u8>(0x80 | (sibling ? 0x40 : 0) | (at >> 8)));
        out.push_back(static_cast<u8>(at));
        out.push_back(static_cast<u8>(((tail.size() - kMinTail) << 4) | (end->score >> 8)));
        out.push_back(static_cast<u8>(end->score));
        return true;
      }
    }
    std::vector<u8> below;
    for (auto it = n.children.begin(); it != n.children.end(); ++it) {
      if (!Encode(it->first, it->second, std::next(it) != n.children.end(), below)) return false;
    }
    const u32 size = n.ends ? 6 : 4;
    u32 distance = 0;
    if (sibling) {
      distance = size + static_cast<u32>(below.size());
    } else if (!below.empty()) {
      distance = kNoSibling;
    }
    if (distance >= kNoSibling && sibling) {
      error = "a syllable trie node's subtree passes 32 KiB";
      return false;
    }
    out.push_back(code);
    out.push_back(static_cast<u8>((n.ends ? 0x80 : 0) | (distance >> 8)));
    out.push_back(static_cast<u8>(distance));
    out.push_back(static_cast<u8>(n.best >> 4));
    if (n.ends) {
      out.push_back(static_cast<u8>(n.score >> 8));
      out.push_back(static_cast<u8>(n.score));
    }
    out.insert(out.end(), below.begin(), below.end());
    return true;
  }
};

void Put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

u8 TrieCode(u8 spellingCode) {
  if (spellingCode >= 0xC0) return static_cast<u8>(kBopoStart + (spellingCode - 0xC0));
  if (spellingCode >= 0x80) return static_cast<u8>(kBopoInner + (spellingCode - 0x80));
  return spellingCode;
}

}  // namespace

bool EncodeSubTrie(const std::vector<TrieSyllable>& syllables, const TrieParameters& p, std::vector<u8>& out,
                   std::string& error) {
  Node root;
  for (const TrieSyllable& s : syllables) {
    if (s.codes.empty() || s.score > 0xFFF) {
      error = "a trie syllable needs letters and a 12-bit score";
      return false;
    }
    Node* at = &root;
    for (u8 c : s.codes) {
      const u8 code = TrieCode(c);
      if (code == 0 || code >= 0x80) {
        error = "a trie letter must be a Pinyin or Bopomofo spelling code";
        return false;
      }
      at = &at->children[code];
    }
    at->ends = true;
    at->score = std::max(at->score, s.score);
  }
  Best(root);
  Encoder enc;
  std::vector<u8> nodes;
  if (!enc.Encode(0, root, false, nodes)) {
    error = enc.error;
    return false;
  }
  out.clear();
  out.push_back(0);
  out.push_back(0);  // kept
  out.push_back(p.sorted);
  out.push_back(p.lookBack);
  Put32(out, 0);  // kept
  Put32(out, static_cast<u32>(nodes.size()));
  Put32(out, 0);  // kept
  Put32(out, p.joinPenalty);
  out.insert(out.end(), nodes.begin(), nodes.end());
  out.insert(out.end(), enc.strings.begin(), enc.strings.end());
  return true;
}

void EncodeTrieTable(const std::vector<std::pair<u8, std::vector<u8>>>& subTries, std::vector<u8>& out) {
  out.clear();
  out.push_back(static_cast<u8>(subTries.size()));
  u32 offset = 1 + 5 * static_cast<u32>(subTries.size());
  for (const auto& [kind, bytes] : subTries) {
    out.push_back(kind);
    Put32(out, offset);
    offset += static_cast<u32>(bytes.size());
  }
  for (const auto& [kind, bytes] : subTries) out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<TrieSyllable> TrieSyllablesOf(const ChnDbSource& src, bool bopomofo) {
  // Character weights are log-scaled frequencies: a syllable weighs what its most
  // frequent character does. Scores are 1 to 256 steps of 16.
  std::map<std::vector<u8>, unsigned> weights;
  for (const ChnChar& c : src.chars) {
    if (c.reading.empty()) continue;
    std::vector<u8> codes;
    if (bopomofo) {
      for (char16_t b : PinyinToBopomofo(c.reading)) codes.push_back(static_cast<u8>(0x80 + (b - 0x3105)));
      if (codes.empty()) continue;
      codes[0] = static_cast<u8>(codes[0] + 0x40);
    } else {
      for (char ch : c.reading) codes.push_back(static_cast<u8>(ch));
      codes[0] = static_cast<u8>(codes[0] - 'a' + 'A');
    }
    unsigned& w = weights[codes];
    w = std::max(w, static_cast<unsigned>(c.weight));
  }
  std::vector<TrieSyllable> out;
  for (const auto& [codes, w] : weights) out.push_back({codes, static_cast<u16>(w * 16 + 15)});
  return out;
}

}  // namespace chnwrite
