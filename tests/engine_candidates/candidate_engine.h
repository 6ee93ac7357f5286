// An engine set-up for the candidate tests: symbol buffer, linguistic records and
// a host list of exactly the capacity asked for (so an overrun shows under the
// sanitizer), with keys typed from a short notation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/keymatch.h"
#include "candidates/listinsert.h"
#include "stores/linguistic.h"

namespace qwo::test {

// Appends one key to the buffer: its characters in weight order, groups separated
// by '/' ("c/xv": c, then the neighbours x and v, a near-key group). A leading '!'
// makes an explicit (fixed) character, '#' a character fixed by an earlier list
// choice (locked).
inline void AddKey(WordSymbInfo* b, std::string_view key) {
  if (key.empty()) return;
  if (key[0] == '!') {
    ASSERT_EQ(SymbBufAddExplicit(b, static_cast<u16>(key[1]), 0, NoListIndex), StatusOk);
    return;
  }
  const bool locked = key[0] == '#';
  if (locked) key.remove_prefix(1);
  std::vector<u16> chars;
  std::vector<u8> weights;
  u8 weight = 255;
  for (char c : key) {
    if (c == '/') {
      weight = static_cast<u8>(weight / 2);
      continue;
    }
    chars.push_back(static_cast<u16>(c));
    weights.push_back(weight);
  }
  ASSERT_EQ(SymbBufAddAlternatives(b, chars.data(), weights.data(), static_cast<u16>(chars.size()), 0, NoListIndex),
            StatusOk);
  if (locked) {
    SymbolEntry& s = b->symbols[b->symbolCount - 1];
    s.exactLocked = 1;
    s.exactChar = chars[0];
  }
}

class CandidateEngine {
 public:
  explicit CandidateEngine(u8 capacity = 32)
      : symbols_(std::make_unique<WordSymbInfo>()),
        info_(std::make_unique<LinguisticInfo>()),
        list_(std::make_unique<SelectionEntry[]>(capacity)),
        capacity_(capacity) {
    std::memset(static_cast<void*>(symbols_.get()), 0, sizeof(WordSymbInfo));
    std::memset(static_cast<void*>(info_.get()), 0, sizeof(LinguisticInfo));
    EXPECT_EQ(LingInit(&ctx_, info_.get(), symbols_.get(), 1, capacity, list_.get(), 0), StatusOk);
    info_->primaryLanguage = 0x0109;
    Reset();
  }

  LinguisticContext* ctx() { return &ctx_; }
  LinguisticInfo* info() { return info_.get(); }
  WordSymbInfo* symbols() { return symbols_.get(); }
  ListBuildState& build() { return info_->build; }

  // An empty list ready for candidates of any length.
  void Reset() {
    ListReset(&ctx_);
    info_->build.maxWordLength = 64;
    info_->build.insertsSinceSort = 0;
    info_->build.offeredCount = 0;
    info_->build.sawLdbWord = 0;
    info_->build.stemMode = 0;
  }

  // Keys separated by '|', each in the notation of AddKey, into an emptied buffer.
  void Type(std::string_view keys) {
    SymbBufClear(symbols_.get());
    std::size_t at = 0;
    while (at <= keys.size()) {
      const std::size_t bar = keys.find('|', at);
      const std::string_view key = keys.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at);
      TypeKey(key);
      if (bar == std::string_view::npos) break;
      at = bar + 1;
    }
  }

  void TypeKey(std::string_view key) { AddKey(symbols_.get(), key); }

  std::vector<std::u16string> Words() const {
    std::vector<std::u16string> out;
    for (int i = 0; i < info_->build.listCount; ++i) {
      const SelectionEntry& e = list_[info_->listOrder[i]];
      out.emplace_back(reinterpret_cast<const char16_t*>(e.word), e.wordLength);
    }
    return out;
  }
  // Entries in rank order (the order index sorted by the list order).
  std::vector<SelectionEntry> Ranked() const {
    std::vector<SelectionEntry> out(list_.get(), list_.get() + info_->build.listCount);
    std::stable_sort(out.begin(), out.end(), [&](const SelectionEntry& a, const SelectionEntry& b) {
      return ListRankCompare(info_.get(), &a, &b) > 0;
    });
    return out;
  }
  const SelectionEntry* Find(std::u16string_view word) const {
    for (int i = 0; i < info_->build.listCount; ++i) {
      const SelectionEntry& e = list_[i];
      if (std::u16string_view(reinterpret_cast<const char16_t*>(e.word), e.wordLength) == word) return &e;
    }
    return nullptr;
  }
  SelectionEntry* list() { return list_.get(); }
  u8 capacity() const { return capacity_; }

 private:
  LinguisticContext ctx_{};
  std::unique_ptr<WordSymbInfo> symbols_;
  std::unique_ptr<LinguisticInfo> info_;
  std::unique_ptr<SelectionEntry[]> list_;
  u8 capacity_;
};

inline SelectionEntry Candidate(std::u16string_view word, u8 source = SourceLdbWord, u16 frequency = 100) {
  SelectionEntry e{};
  e.wordLength = static_cast<u16>(word.size());
  for (std::size_t i = 0; i < word.size() && i < 64; ++i) e.word[i] = word[i];
  e.wholeWord = EntryWholeFromWord;
  e.sourceCode = source;
  e.frequency = frequency;
  e.keyProbability = 1;
  e.languageSlot = 1;
  return e;
}

inline std::u16string Text(const SelectionEntry& e) {
  return std::u16string(reinterpret_cast<const char16_t*>(e.word), e.wordLength);
}

// A test-case name from a readable description.
inline std::string CaseName(const char* text) {
  std::string name;
  for (const char* p = text; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

inline std::u16string U(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace qwo::test
