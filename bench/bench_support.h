// What the list-build benchmarks share: every operator new of the process is
// counted while g_counting is set (the engine itself allocates nothing while it
// builds lists), and a host's readers over files held in memory. Included by
// one source file of each benchmark program, which so replaces operator new
// and delete.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "lexcore/lexcore.h"

namespace bench {

inline std::atomic<long> g_allocations{0};
inline std::atomic<bool> g_counting{false};

}  // namespace bench

void* operator new(std::size_t n) {
  if (bench::g_counting.load(std::memory_order_relaxed)) bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (bench::g_counting.load(std::memory_order_relaxed)) bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace bench {

// f() with the allocation counter on; what it allocated is added to *allocations.
template <typename F>
auto Counted(long* allocations, F f) {
  const long before = g_allocations.load();
  g_counting = true;
  auto result = f();
  g_counting = false;
  *allocations += g_allocations.load() - before;
  return result;
}

inline std::vector<rt::u8> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

// Google Benchmark's run of what is registered; false when an argument was not understood.
inline bool RunRegistered(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

// One case that types on the databases: timed by hand, in milliseconds.
inline benchmark::internal::Benchmark* Typing(benchmark::internal::Benchmark* b) {
  return b->UseManualTime()->Unit(benchmark::kMillisecond);
}

class NoRequests final : public rt::IRequestCallback {
 public:
  rt::i32 OnRequest(void*, const rt::i32*) override { return 0; }
};

}  // namespace bench
