// The shell's start-up call and its handling of a window's activation and setting changes.
#include "controls_internal.h"
#include "internal.h"
#include "platform/sip.h"

namespace {

// A cbSize of zero passes as well as the exact size, so a record that was merely zeroed can be
// used. A null record, a dead window or another size is refused before either handler touches a
// field.
bool RecordFits(HWND window, const SHACTIVATEINFO* info) {
  return window != nullptr && IsWindow(window) && info != nullptr &&
         (info->cbSize == 0 || info->cbSize == sizeof(SHACTIVATEINFO));
}

RECT WorkArea() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// A top-level window covering the work area is remembered as fitted to it.
void NoteFit(HWND window, SHACTIVATEINFO* info) {
  if ((GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0) return;
  RECT r{}, work = WorkArea();
  GetWindowRect(window, &r);
  if (!IsRectEmpty(&work) && EqualRect(&r, &work)) info->rcFitted = work;
}

}  // namespace

BOOL SHInitExtraControls() { return platform::RegisterMissingSystemClasses() ? TRUE : FALSE; }

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM, PSHACTIVATEINFO info) {
  if (!RecordFits(window, info)) return platform::Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (LOWORD(wParam) == WA_INACTIVE) {
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    // Records whether the input panel was up at the moment of losing activation; the next
    // activation reads it to bring the panel back to that state.
    info->fSipUp = SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON) != 0 ? 1 : 0;
    info->fDeactivated = 1;
    info->fActive = 0;
  } else {
    if (info->fDeactivated) SipShowIM(info->fSipUp ? SIPF_ON : SIPF_OFF);
    info->fActive = 1;
  }
  NoteFit(window, info);
  return TRUE;
}

BOOL SHHandleWMSettingChange(HWND window, WPARAM, LPARAM, PSHACTIVATEINFO info) {
  if (!RecordFits(window, info)) return platform::Fail(ERROR_INVALID_PARAMETER, FALSE);
  RECT r{}, work = WorkArea();
  GetWindowRect(window, &r);
  // Only a window that still covers exactly the area recorded earlier follows the change. One
  // recorded at 240x294 is resized when the work area shrinks to 240x214, while one moved or sized
  // since then stays put.
  if (!IsRectEmpty(&info->rcFitted) && EqualRect(&r, &info->rcFitted) && !EqualRect(&r, &work) &&
      (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0) {
    SetWindowPos(window, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Cleared first because NoteFit writes only on a match; otherwise an outdated rectangle would
  // survive.
  info->rcFitted = RECT{};
  NoteFit(window, info);
  return TRUE;
}
