// A test host for the language database code: linguistic records, database
// files held in memory per language, and a read callback with fault injection.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "candidates/ldb.h"
#include "candidates/ldbwords.h"
#include "ldbwriter.h"
#include "stores/linguistic.h"

namespace qwo::test {

using u64 = std::uint64_t;

struct ReadCall {
  u32 offset;
  u32 count;
};

class LdbHost {
 public:
  LdbHost();
  ~LdbHost();
  LdbHost(const LdbHost&) = delete;
  LdbHost& operator=(const LdbHost&) = delete;

  LinguisticContext* ctx() { return &bound_.ctx; }
  LinguisticInfo* info() { return info_.get(); }
  WordSymbInfo* symbols() { return symbols_.get(); }

  // The file served while `language` (as the engine makes it current) is selected.
  void SetFile(u16 language, std::vector<u8> bytes) { files_[language] = std::move(bytes); }
  std::vector<u8>& File(u16 language) { return files_[language]; }
  // Installs the read callback.
  EngineStatus Install();

  // Fault injection and accounting.
  int failAfterCalls = -1;   // calls after this many fail (-1: never)
  u32 maxDelivery = 0xFFFFFFFF;  // a call delivers at most this many bytes
  u32 failReadsAt = 0xFFFFFFFF;  // a call whose bytes cover this offset fails
  u64 readCalls = 0;
  u64 callBudget = 5'000'000;  // more calls than this count as a hang: reads fail from then on
  bool overBudget = false;
  bool logReads = false;
  std::vector<ReadCall> log;

  // Every word of the current database in word order, through the decoder with
  // no position constrained. Stops (and reports) past `limit` words.
  std::vector<std::u16string> Enumerate(std::size_t limit = 1'000'000);
  // LdbFindWord on `word`; with copyCase the entry's word afterwards in *copied.
  EngineStatus Find(u16 language, const std::u16string& word, u8* exact, u8* lower, bool copyCase = false,
                    std::u16string* copied = nullptr);

 private:
  // The context first, so the callback can find its host from the context's address.
  struct Bound {
    LinguisticContext ctx;
    LdbHost* host;
  };
  static int Read(LinguisticContext* ctx, u32 offset, u32 count, u8* buffer, u32* got);

  Bound bound_{};
  std::unique_ptr<LinguisticInfo> info_;
  std::unique_ptr<WordSymbInfo> symbols_;
  std::unique_ptr<SelectionEntry[]> list_;
  std::map<u16, std::vector<u8>> files_;
};

// A candidate list as a search left it: the count offered and every entry in
// list order, the units past each word's and substitution's length cleared (no
// reader looks at them).
struct ListState {
  u8 offered = 0;
  u16 offeredCount = 0;
  std::vector<SelectionEntry> entries;
  std::vector<u8> order;
  bool operator==(const ListState& other) const;
};
ListState SnapshotList(const LinguisticInfo* info, u8 offered);
// Clears the units past each entry's word and substitution length.
void ClearPastLengths(ListState& list);
// An emptied list and the search options a candidate search reads.
void ResetForSearch(LinguisticContext* ctx, u16 maxWordLength, u32 searchMode, bool completions,
                    u16 completionMinInput);
std::ostream& operator<<(std::ostream& out, const ListState& list);

// The writer on `words` (UTF-8 in, so tests read naturally); fails the test on error.
std::vector<u8> WriteLdb(const std::vector<std::string>& words, ldbwrite::LdbWriterOptions options);
std::vector<u8> BuildLdb(const ldbwrite::LdbLayout& layout);
ldbwrite::LdbLayout PlanLdb(const std::vector<std::string>& words, ldbwrite::LdbWriterOptions options);
std::vector<std::u16string> ToUtf16(const std::vector<std::string>& words);
std::string ToUtf8(const std::u16string& word);
std::vector<std::string> ToUtf8(const std::vector<std::u16string>& words);

// A file under tests/data/ldb.
std::string ReadDataFile(const std::string& name);

}  // namespace qwo::test
