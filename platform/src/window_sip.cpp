// The soft-input-panel state the host keeps, and the keyboard target.
#include <mutex>

#include "platform/sip.h"
#include "window_internal.h"

namespace {

struct SipState {
  std::mutex mutex;
  bool set = false;  // the host has given its state
  SIPINFO info{};
  SIPSHOWIMPROC handler = nullptr;
  void* context = nullptr;
};

SipState& Sip() {
  // The state is allocated once and never deleted, so the mutex stays usable for calls made while
  // static objects are destroyed at exit.
  static SipState* state = new SipState;
  return *state;
}

}  // namespace

BOOL SipGetInfo(SIPINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(SIPINFO)) return platform::Fail(ERROR_INVALID_PARAMETER, FALSE);
  RECT workArea{};
  // The work area is fetched before the lock, so this call runs without the mutex held.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  std::lock_guard<std::mutex> lock(Sip().mutex);
  SIPINFO result = Sip().info;
  // Until SipSetInfo has run, both rectangles are filled in here; the flags SipShowIM may have
  // stored still come through.
  if (!Sip().set) {
    result.rcVisibleDesktop = workArea;
    result.rcSipRect = RECT{};
  }
  result.cbSize = sizeof(SIPINFO);
  *info = result;
  return TRUE;
}

BOOL SipSetInfo(const SIPINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(SIPINFO)) return platform::Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(Sip().mutex);
  Sip().info = *info;
  Sip().set = true;
  return TRUE;
}

BOOL SipShowIM(DWORD flags) {
  SIPSHOWIMPROC handler = nullptr;
  void* context = nullptr;
  {
    // Handler and context are copied as a pair under the lock and called after it is released, so
    // a handler may call SipSetInfo without deadlocking.
    std::lock_guard<std::mutex> lock(Sip().mutex);
    handler = Sip().handler;
    context = Sip().context;
    if (handler == nullptr) {
      // Without a handler, only the SIPF_ON bit follows flags; the other stored bits stay.
      Sip().info.fdwFlags = (Sip().info.fdwFlags & ~SIPF_ON) | (flags & SIPF_ON);
      return TRUE;
    }
  }
  return handler(flags, context);
}

void PlatformSipSetShowHandler(SIPSHOWIMPROC handler, void* context) {
  std::lock_guard<std::mutex> lock(Sip().mutex);
  Sip().handler = handler;
  Sip().context = context;
}

HWND GetForegroundKeyboardTarget() {
  HWND focus = GetFocus();
  return focus != nullptr ? focus : GetForegroundWindow();
}
