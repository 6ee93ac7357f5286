// The clock the benchmarks time keystrokes with: the processor time the
// calling thread has used, in microseconds. On a shared machine the time a
// keystroke waits for a processor is not the search's.
#pragma once

#include <time.h>

namespace bench {

inline double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

}  // namespace bench
