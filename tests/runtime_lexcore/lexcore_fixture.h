// Test support for the dictionary library: language databases built by the
// writer from small word lists, a host reader serving them from memory with
// fault injection, and an engine state over its own buffer and list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/records.h"
#include "ldbwriter.h"
#include "lexcore/lexcore.h"
#include "lexcore/state.h"

namespace lxt {

using rt::EngineStatus;
using rt::i32;
using rt::u16;
using rt::u32;
using rt::u8;

std::u16string U(const std::string& utf8);
std::string Utf8(const std::u16string& text);
std::u16string WordOf(const rt::SelectionEntry& e);
std::u16string SubstitutionOf(const rt::SelectionEntry& e);

// Writer options for language 9, changed by `edit`.
template <typename Edit>
ldbwrite::LdbWriterOptions Options(Edit edit) {
  ldbwrite::LdbWriterOptions o;
  o.language = 9;
  edit(o);
  return o;
}

// Writer output for `words` (most frequent first); language 9 unless the options say otherwise.
std::vector<u8> WriteLdb(const std::vector<std::string>& words, ldbwrite::LdbWriterOptions options = {});
ldbwrite::LdbLayout PlanLdb(const std::vector<std::string>& words, ldbwrite::LdbWriterOptions options = {});
std::vector<u8> BuildLdb(const ldbwrite::LdbLayout& layout);
// A file of tests/data/ldb.
std::string ReadDataFile(const std::string& name);

// Serves databases by the language the engine asks for (9 is asked as 0x109),
// as the word list program does from its files: min(count, size - offset)
// bytes, and 1 with nothing delivered past the end or for an unknown language.
class MemoryLdb : public rt::ILdbDataCallback {
 public:
  void Set(u16 language, std::vector<u8> bytes) { files_[language] = std::move(bytes); }
  std::vector<u8>& File(u16 language) { return files_[language]; }
  int Read(u16 language, u32 offset, u32 count, u8* buffer, u32* got) override;
  // The engine's read callback when the state's user value is this reader.
  static int ReadFor(rt::LinguisticState* state, u32 offset, u32 count, u8* buffer, u32* got);

  long failAfter = -1;          // calls after this many fail (-1 never)
  u32 maxDelivery = 0xFFFFFFFF;  // a call delivers at most this many bytes
  std::uint64_t calls = 0;
  bool logReads = false;
  std::vector<std::pair<u32, u32>> reads;  // (offset, count)
  std::vector<u16> languages;              // languages asked for, when logging
  void* userData = nullptr;                // for a test's own callbacks

 private:
  std::map<u16, std::vector<u8>> files_;
};

// An initialised engine state over its own word symbol buffer and list.
class Engine {
 public:
  Engine();
  rt::LinguisticState* s() { return state_.get(); }
  rt::WordSymbInfo* w() { return symbols_.get(); }
  rt::SelectionList* list() { return list_.get(); }
  MemoryLdb& ldb() { return ldb_; }

  // Serves `bytes` for language id and selects it.
  EngineStatus Load(std::vector<u8> bytes, u16 language = 9);

  // Symbols: an explicit character each; one ambiguous key holding every
  // character (16 to a group); host alternatives with weights.
  void Type(const std::u16string& chars);
  void Key(const std::u16string& chars, u8 caseFlag = 0);
  void Alternatives(const std::u16string& chars, const std::vector<u8>& weights);
  // A tap: one character per group, in falling order of preference.
  void Tap(const std::u16string& chars, const std::vector<u8>& weights);
  void Clear();

  // Every word the decoder finds for the current search, in word order.
  std::vector<std::u16string> Decode();
  // Every word of the database: a search with nothing typed.
  std::vector<std::u16string> Enumerate();
  // The words of the list's slots, in slot order.
  std::vector<std::u16string> Slots();
  const rt::SelectionEntry* Slot(const std::u16string& word);

 private:
  std::unique_ptr<rt::LinguisticState> state_;
  std::unique_ptr<rt::WordSymbInfo> symbols_;
  std::unique_ptr<rt::SelectionList> list_;
  MemoryLdb ldb_;
};

// A selection entry holding `word`.
rt::SelectionEntry Entry(const std::u16string& word, u8 code = 9, u32 score = 100, u8 errors = 0, u8 alt = 0,
                         bool exact = true);

}  // namespace lxt
