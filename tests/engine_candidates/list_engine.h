// A host of the whole list: linguistic records over a language database written
// from a word list, a user word database in memory, a host list of exactly the
// capacity asked for (an overrun shows under the sanitizer) and keys typed from
// the candidate tests' short notation.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "candidate_engine.h"
#include "candidates/languages.h"
#include "candidates/ldbindex.h"
#include "candidates/listbuild.h"
#include "ldb_host.h"
#include "rudbcheck.h"
#include "stores/rudb.h"

namespace qwo::test {

class ListEngine {
 public:
  explicit ListEngine(const std::vector<std::string>& words, u8 capacity = 16, u16 rudbSize = 10240,
                      ldbwrite::LdbWriterOptions options = {})
      : symbols_(std::make_unique<WordSymbInfo>()),
        info_(std::make_unique<LinguisticInfo>()),
        list_(std::make_unique<SelectionEntry[]>(capacity)) {
    rudb_.assign(rudbSize, 0);
    std::memset(static_cast<void*>(symbols_.get()), 0, sizeof(WordSymbInfo));
    std::memset(static_cast<void*>(info_.get()), 0, sizeof(LinguisticInfo));
    options.language = 0x0109;
    ldb_ = WriteLdb(words, options);
    bound_.host = this;
    EXPECT_EQ(LingInit(ctx(), info(), symbols(), 1, capacity, list_.get(), 0), StatusOk);
    EXPECT_EQ(LdbSetReadCallback(ctx(), &Read), StatusOk);
    EXPECT_EQ(LingSetLanguages(ctx(), 0x0109, 0), StatusOk);
    if (rudbSize != 0) {
      EXPECT_EQ(RudbRegister(ctx(), rudb_.data(), rudbSize, nullptr), StatusOk);
    }
  }

  ~ListEngine() { LdbReleaseIndex(ctx()); }
  ListEngine(const ListEngine&) = delete;
  ListEngine& operator=(const ListEngine&) = delete;

  LinguisticContext* ctx() { return &bound_.ctx; }
  LinguisticInfo* info() { return info_.get(); }
  WordSymbInfo* symbols() { return symbols_.get(); }
  ListBuildState& build() { return info_->build; }
  SelectionEntry* list() { return list_.get(); }

  // One key in the notation of AddKey.
  void Key(const std::string& key) { AddKey(symbols(), key); }
  // Keys separated by '|', appended to what is typed.
  void Keys(const std::string& keys) {
    std::size_t at = 0;
    while (at < keys.size()) {
      const std::size_t bar = keys.find('|', at);
      Key(keys.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
  }
  // Each letter its own key.
  void Letters(const std::string& word) {
    for (char c : word) Key(std::string(1, c));
  }

  EngineStatus Build() { return ListBuild(ctx(), &count, &defaultIndex); }
  // The list as the host reads it.
  std::vector<std::u16string> Words() {
    std::vector<std::u16string> out;
    for (u8 p = 0; p < count; ++p) {
      SelectionEntry* e = nullptr;
      EXPECT_EQ(ListGetEntry(ctx(), &e, p), StatusOk);
      if (e != nullptr) out.push_back(Text(*e));
    }
    return out;
  }
  SelectionEntry* At(u8 p) { return ListEntryAt(info(), p); }
  int Position(std::u16string_view word) {
    for (u8 p = 0; p < count; ++p)
      if (Text(*At(p)) == word) return p;
    return -1;
  }
  // The frequency of a user word record (0 = none), and the reorder records, read by
  // the store inspector that shares no code with the engine; a damaged image fails.
  u16 UserWordFrequency(std::u16string_view word) { return RecordFrequency(word, rudbcheck::RecordKind::UserWord); }
  int ReorderRecords() {
    int n = 0;
    for (const auto& r : Inspected().records) n += r.kind == rudbcheck::RecordKind::ReorderWord;
    return n;
  }

  u8 count = 0;
  u8 defaultIndex = NoListPosition;
  std::vector<u8> ldb_;
  std::vector<u8> rudb_;

 private:
  struct Bound {
    LinguisticContext ctx;
    ListEngine* host;
  };
  static int Read(LinguisticContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
    const std::vector<u8>& file = reinterpret_cast<Bound*>(ctx)->host->ldb_;
    *got = 0;
    if (offset > file.size()) return 1;
    const u32 n = std::min<u32>(count, static_cast<u32>(file.size()) - offset);
    std::memcpy(buffer, file.data() + offset, n);
    *got = n;
    return 0;
  }

  rudbcheck::Report Inspected() {
    rudbcheck::Report report = rudbcheck::Inspect(rudb_.data(), rudb_.size());
    EXPECT_TRUE(report.ok()) << report.Describe();
    return report;
  }
  u16 RecordFrequency(std::u16string_view word, rudbcheck::RecordKind kind) {
    for (const auto& r : Inspected().records) {
      if (r.kind == kind && std::u16string(r.text.begin(), r.text.end()) == word) return r.frequency;
    }
    return 0;
  }

  Bound bound_{};
  std::unique_ptr<WordSymbInfo> symbols_;
  std::unique_ptr<LinguisticInfo> info_;
  std::unique_ptr<SelectionEntry[]> list_;
};

inline const std::vector<std::string>& SampleWords() {
  static const std::vector<std::string> words = {
      "the", "of", "and", "to", "in", "is", "it", "that", "he", "was", "for", "on", "are", "with", "this",
      "there", "then", "them", "these", "they", "hello", "help", "held", "hell", "cat", "care", "cart", "cast",
      "Paris", "paris", "we", "well", "went", "world", "word"};
  return words;
}

}  // namespace qwo::test
