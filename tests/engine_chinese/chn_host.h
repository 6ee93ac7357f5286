// A test host for the Chinese module: a context and a symbol buffer, databases
// written from the readable sources, and a read callback with fault injection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chinese/chinese.h"
#include "chnwriter.h"

namespace qwo::test {

using u64 = std::uint64_t;

// The database written from tests/data/chinese/<name>.chnsrc (fails the test when it cannot be).
std::vector<u8> WrittenDb(const std::string& name, chnwrite::ChnDbLayout* layout = nullptr);
chnwrite::ChnDbSource SourceOf(const std::string& name);

class ChnHost {
 public:
  ChnHost();
  ChnHost(const ChnHost&) = delete;
  ChnHost& operator=(const ChnHost&) = delete;
  ~ChnHost();

  ChineseContext* ctx() { return &bound_->ctx; }
  WordSymbInfo* symbols() { return symbols_.get(); }
  std::vector<u8> file;

  // Fault injection.
  u32 maxDelivery = 0xFFFFFFFF;  // a call delivers at most this many bytes
  bool successAtEnd = false;     // past the end: status 0 with nothing (a careless host)
  bool nullWindow = false;       // hands out no window at all
  u64 calls = 0;
  u64 callBudget = 2'000'000;  // more calls than this count as a hang: reads fail from then on
  bool overBudget = false;

  static int Read(void* arg, u16 dbId, u32 offset, const u8** window, u32* windowStart, u32 wanted, u32* got,
                  u8 slot);
  // ChnInit and ChnAttachDb with `bytes`.
  EngineStatus Attach(std::vector<u8> bytes, u16 id);

 private:
  struct Bound {
    ChineseContext ctx;
    ChnHost* host;
  };
  std::unique_ptr<Bound> bound_;
  std::unique_ptr<WordSymbInfo> symbols_;
};

}  // namespace qwo::test
