// What the list-build benchmarks share beyond bench_common.h: a host's readers
// over files held in memory and a host that answers no request.
#pragma once

#include <algorithm>
#include <vector>

#include "bench_common.h"
#include "lexcore/lexcore.h"

namespace bench {

// A host's reader over a file held in memory, counting its calls.
class MemoryReader final : public rt::ILdbDataCallback, public rt::IKdbDataCallback {
 public:
  explicit MemoryReader(std::vector<rt::u8> bytes) : bytes_(std::move(bytes)) {}
  int Read(rt::u16, rt::u32 offset, rt::u32 count, rt::u8* buffer, rt::u32* got) override {
    ++calls;
    *got = 0;
    if (offset > bytes_.size()) return 1;
    const rt::u32 n = std::min<rt::u32>(count, static_cast<rt::u32>(bytes_.size()) - offset);
    std::copy_n(bytes_.data() + offset, n, buffer);
    *got = n;
    return 0;
  }
  bool Empty() const { return bytes_.empty(); }
  long calls = 0;

 private:
  std::vector<rt::u8> bytes_;
};

class NoRequests final : public rt::IRequestCallback {
 public:
  rt::i32 OnRequest(void*, const rt::i32*) override { return 0; }
};

}  // namespace bench
