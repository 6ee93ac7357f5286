// Waitable objects of this process that are signalled once: threads and processes.
#pragma once

#include <atomic>
#include <vector>

#include "internal.h"

namespace platform {

struct SignalObject : Waitable {
  explicit SignalObject(Kind k);
  Domain* WaitDomain() override;
  bool TryAcquire(bool* abandoned) override;
  void Signal(DWORD code);

  std::atomic<bool> signaled{false};
  std::atomic<DWORD> exitCode{259};  // STILL_ACTIVE
};

DWORD WaitForAny(const std::vector<std::shared_ptr<Waitable>>& objects, DWORD milliseconds);

}  // namespace platform
