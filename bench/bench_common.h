// What the benchmark programs share: every operator new of the process is
// counted while g_counting is set (the engines allocate nothing while they build
// lists), the percentiles of keystroke times, files read whole and Google
// Benchmark's run. Included by one source file of each benchmark program, which
// so replaces operator new and delete.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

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

// Percentile p (0..100) of sorted values.
inline double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p / 100.0 * sorted.size()));
  return sorted[i];
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

}  // namespace bench
