// Waitable objects of this process that are signalled once: threads and processes.
#pragma once

#include <atomic>
#include <functional>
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

// ---- quiet threads ---------------------------------------------------------------------
// The threads CreateThread started that are running and not waiting for another thread
// (a wait without time-out, or any timed wait while the clock is manual, since then only
// the thread that moves the clock can end it). Counted from CreateThread until the
// thread's routine returns.
void ThreadBusy(int delta);
bool OnPlatformThread();

// ---- events for the device stand-ins -----------------------------------------------------
// The event object of a handle (null when it is not an event).
std::shared_ptr<Object> EventOf(HANDLE event);
// Sets the event's data word and signals it.
void SignalEvent(const std::shared_ptr<Object>& event, DWORD data);
// Takes the signalled event within realMs milliseconds of real time, whatever the platform
// clock; its data word in *data. False when it was not signalled in time.
bool TakeEvent(const std::shared_ptr<Object>& event, DWORD realMs, DWORD* data);
// Calls observer in the thread that sets the event, after setting it (each SetEvent of a
// handle of this process); one observer per event, null removes it.
void ObserveEvent(const std::shared_ptr<Object>& event, std::function<void()> observer);

}  // namespace platform
