// The newer engine release as the benchmarks drive it: its records, a language
// database and a keyboard database held in memory, an empty user word database,
// taps or key numbers into its symbol buffer through its keyboard code, and after
// each symbol either the whole list build (List: every source, the shorter inputs'
// lists it continues from, refinement) or only the language database search into
// an emptied list (Search: the source a list build asks once per language).
// Without `indexed` the database's word index is released after the set-up, so
// the search decodes the database's sections as it does when no index is made;
// without `passOver` the indexed search offers every word that fits, also those
// it could pass over as changing nothing.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "candidates/languages.h"
#include "candidates/ldb.h"
#include "candidates/ldbindex.h"
#include "candidates/ldbsearch.h"
#include "candidates/listbuild.h"
#include "candidates/listinsert.h"
#include "core/kdb.h"
#include "stores/linguistic.h"
#include "stores/rudb.h"
#include "thread_clock.h"

namespace bench {

class EngineTyping {
 public:
  // The English language id of the benchmarks' databases.
  static constexpr qwo::u16 Language = 0x0109;

  EngineTyping(std::vector<qwo::u8> ldb, std::vector<qwo::u8> kdb, bool pad, bool indexed = true,
               bool passOver = true)
      : ldbFile_(std::move(ldb)), kdbFile_(std::move(kdb)) {
    using namespace qwo;
    ling_.host = this;
    kdb_.host = this;
    std::memset(static_cast<void*>(info_.get()), 0, sizeof(LinguisticInfo));
    std::memset(static_cast<void*>(symbols_.get()), 0, sizeof(WordSymbInfo));
    ready_ = !ldbFile_.empty() && !kdbFile_.empty() &&
             LingInit(&ling_.ctx, info_.get(), symbols_.get(), 1, ListMaxCapacity, list_.get(), 0) == StatusOk &&
             LdbSetReadCallback(&ling_.ctx, &ReadLdb) == StatusOk &&
             LingSetLanguages(&ling_.ctx, Language, 0) == StatusOk &&
             RudbRegister(&ling_.ctx, rudb_.data(), static_cast<u16>(rudb_.size()), nullptr) == StatusOk &&
             KdbInit(&kdb_.ctx, pad ? 0x0A09 : 0x0D09, 0, 0, 0, &ReadKdb, nullptr, 0) == StatusOk;
    if (!indexed) LdbReleaseIndex(&ling_.ctx);
    LdbSetIndexPassOver(&ling_.ctx, passOver);
  }
  ~EngineTyping() { qwo::LdbReleaseIndex(&ling_.ctx); }
  EngineTyping(const EngineTyping&) = delete;
  EngineTyping& operator=(const EngineTyping&) = delete;

  bool Ready() const { return ready_; }
  void Clear() { qwo::SymbBufClear(symbols_.get()); }
  int SymbolCount() const { return symbols_->symbolCount; }

  // A tap at (x, y) on the full keyboard, or the pad's key `key`; false when no
  // symbol was added.
  bool Tap(double x, double y) {
    const int before = SymbolCount();
    qwo::u16 code = 0;
    return qwo::KdbProcessTap(&kdb_.ctx, symbols_.get(), static_cast<qwo::u16>(x), static_cast<qwo::u16>(y),
                              qwo::NoListIndex, &code) == qwo::StatusOk &&
           SymbolCount() == before + 1;
  }
  bool Key(int key) {
    const int before = SymbolCount();
    qwo::u16 code = 0;
    return qwo::KdbProcessKey(&kdb_.ctx, symbols_.get(), static_cast<qwo::u16>(key), qwo::NoListIndex, &code) ==
               qwo::StatusOk &&
           SymbolCount() == before + 1;
  }

  // Empties the list and searches the database for the symbols typed; the
  // processor time it took in microseconds.
  double Search(qwo::u8 correction) {
    using namespace qwo;
    const double t0 = ThreadMicros();
    ListReset(&ling_.ctx);
    ListBuildState& build = info_->build;
    build.maxWordLength = 64;
    build.offeredCount = 0;
    build.sawLdbWord = 0;
    build.insertsSinceSort = 0;
    u8 offered = 0;
    ListAddLdbCandidates(&ling_.ctx, Language, 0, static_cast<u16>(SymbolCount()), &offered, 0, correction);
    return ThreadMicros() - t0;
  }

  // Builds the list for the symbols typed (correction mode 0..2); the processor
  // time it took in microseconds.
  double List(qwo::u8 correction) {
    using namespace qwo;
    if (info_->correctionMode != correction) LingSetCorrectionMode(&ling_.ctx, correction, 0);
    const double t0 = ThreadMicros();
    u8 count = 0;
    u8 defaultIndex = 0;
    ListBuild(&ling_.ctx, &count, &defaultIndex);
    return ThreadMicros() - t0;
  }

  int Entries() const { return info_->build.listCount; }
  // After List: the default entry.
  std::u16string Default() const {
    const qwo::u8 d = info_->listDefaultIndex;
    if (d >= info_->build.listCount) return std::u16string();
    const qwo::SelectionEntry* e = &list_[info_->listOrder[d]];
    return std::u16string(reinterpret_cast<const char16_t*>(e->word), e->wordLength);
  }
  // The first entry in rank order.
  std::u16string Top() const {
    const qwo::SelectionEntry* top = nullptr;
    for (int i = 0; i < info_->build.listCount; ++i) {
      const qwo::SelectionEntry* e = &list_[i];
      if (top == nullptr || qwo::ListRankCompare(info_.get(), e, top) > 0) top = e;
    }
    return top == nullptr ? std::u16string()
                          : std::u16string(reinterpret_cast<const char16_t*>(top->word), top->wordLength);
  }
  long reads = 0;  // language database read callbacks

 private:
  static int Serve(const std::vector<qwo::u8>& file, qwo::u32 offset, qwo::u32 count, qwo::u8* buffer,
                   qwo::u32* got) {
    *got = 0;
    if (offset > file.size()) return 1;
    const qwo::u32 n = std::min<qwo::u32>(count, static_cast<qwo::u32>(file.size()) - offset);
    std::memcpy(buffer, file.data() + offset, n);
    *got = n;
    return 0;
  }
  // Each context comes first in its record, so a callback finds the host from it.
  struct Ling {
    qwo::LinguisticContext ctx;
    EngineTyping* host;
  };
  struct Kdb {
    qwo::KdbContext ctx;
    EngineTyping* host;
  };
  static int ReadLdb(qwo::LinguisticContext* ctx, qwo::u32 offset, qwo::u32 count, qwo::u8* buffer, qwo::u32* got) {
    EngineTyping* h = reinterpret_cast<Ling*>(ctx)->host;
    ++h->reads;
    return Serve(h->ldbFile_, offset, count, buffer, got);
  }
  static int ReadKdb(qwo::KdbContext* ctx, qwo::u32 offset, qwo::u32 count, qwo::u8* buffer, qwo::u32* got) {
    return Serve(reinterpret_cast<Kdb*>(ctx)->host->kdbFile_, offset, count, buffer, got);
  }

  std::vector<qwo::u8> ldbFile_, kdbFile_;
  std::vector<qwo::u8> rudb_ = std::vector<qwo::u8>(16384, 0);
  bool ready_ = false;
  Ling ling_{};
  Kdb kdb_{};
  std::unique_ptr<qwo::LinguisticInfo> info_ = std::make_unique<qwo::LinguisticInfo>();
  std::unique_ptr<qwo::WordSymbInfo> symbols_ = std::make_unique<qwo::WordSymbInfo>();
  std::unique_ptr<qwo::SelectionEntry[]> list_ = std::make_unique<qwo::SelectionEntry[]>(qwo::ListMaxCapacity);
};

}  // namespace bench
