// The keyboard window and the popup of the extension layout: painting through an
// off-screen bitmap, pen input with the configured offsets, capture and drag re-press,
// the keys' timers, and the commands other processes and the registry send.
#include "ImeCommand.h"
#include "Keys.h"
#include "Log.h"
#include "PenState.h"
#include "SipMgr.h"
#include "platform/registry.h"
#include "platform/window.h"

namespace {

const WCHAR kLayoutProcName[] = u"SipMgr::LayoutWndProc";
const WCHAR kExtLayoutProcName[] = u"SipMgr::ExtLayoutWndProc";

// The rectangle the popup keeps clear of, as commands 107 and 108 last gave it.
RECT g_rcAvoid = {};

RECT AvoidRectFrom(LPARAM lParam) {
  return RECT{0, static_cast<short>(LOWORD(lParam)), 1, static_cast<short>(HIWORD(lParam))};
}

// Runs the layout's pen handling on a transparent device context of the window; without
// one the layout is not called.
template <typename Call>
void WithWindowDC(HWND window, LPCWSTR procName, Call call) {
  HDC dc = GetDC(window);
  if (dc == nullptr) {
    TYPHRA_LOG(2, u"[%s] hDC=%X", procName, 0u);
    return;
  }
  SetBkMode(dc, TRANSPARENT);
  call(dc);
  ReleaseDC(window, dc);
}

}  // namespace

// ---- painting --------------------------------------------------------------------------------

void SipMgr::PaintWindow(HWND window, Layout* layout, LPCWSTR procName) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  if (dc == nullptr) {
    TYPHRA_LOG(2, u"[%s] hDC=%X", procName, 0u);
    return;
  }
  // The whole layout is drawn off screen and copied in one go, so the window never shows
  // a half-painted keyboard.
  if (layout != nullptr) {
    LONG width = layout->m_nWidth, height = layout->m_nHeight;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (memory == nullptr) {
      TYPHRA_LOG(2, u"[%s] hMemDC=%X", procName, 0u);
    } else if (bitmap == nullptr) {
      TYPHRA_LOG(2, u"[%s] hBmp=%X", procName, 0u);
    } else {
      HGDIOBJ old = SelectObject(memory, bitmap);
      SetBkMode(memory, TRANSPARENT);
      layout->OnPaint(memory);
      BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
  }
  EndPaint(window, &paint);
}

// ---- the pen ---------------------------------------------------------------------------------

void SipMgr::OnPen(HWND window, Layout* layout, BOOL* penDown, UINT message, WPARAM wParam, LPARAM lParam,
                   LPCWSTR procName) {
  if (layout == nullptr) return;
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The window's own re-press messages carry points that are already adjusted.
  if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP) {
    point.x += static_cast<short>(LOWORD(m_dwPenAdjX));
    point.y += static_cast<short>(LOWORD(m_dwPenAdjY));
  }
  PenState& pen = g_PenState;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_SIP_LBUTTONDOWN:
      if (wParam == 0) return;
      m_ptLastPen = point;
      WithWindowDC(window, procName, [&](HDC dc) { layout->OnLButtonDown(dc, point); });
      SetCapture(window);
      *penDown = TRUE;
      return;
    case WM_MOUSEMOVE: {
      if (wParam == 0 || !*penDown) return;
      long long d2 = PenState::SquaredDistance(m_ptLastPen, point);
      if (d2 <= PenState::Squared(g_nMoveThreshold)) return;
      if (!pen.bRepressBarred && d2 > PenState::Squared(g_nDragThreshold)) {
        // A fast stroke: the first press ends where the pen last stood and a new one starts
        // here; the up bars a second re-press in this stroke.
        POINT last = m_ptLastPen;
        SendMessageW(window, WM_SIP_LBUTTONUP, 0, MAKELPARAM(last.x, last.y));
        SendMessageW(window, WM_SIP_LBUTTONDOWN, wParam, MAKELPARAM(point.x, point.y));
        return;
      }
      m_ptLastPen = point;
      WithWindowDC(window, procName, [&](HDC dc) { layout->OnMouseMove(dc, point); });
      return;
    }
    case WM_LBUTTONUP:
    case WM_SIP_LBUTTONUP:
      if (wParam != 0 || !*penDown) return;
      if (PenState::SquaredDistance(m_ptLastPen, point) <= PenState::Squared(g_nMoveThreshold)) point = m_ptLastPen;
      WithWindowDC(window, procName, [&](HDC dc) { layout->OnLButtonUp(dc, point); });
      ReleaseCapture();
      *penDown = FALSE;
      pen.bRepressBarred = message == WM_SIP_LBUTTONUP;
      return;
    default:
      return;
  }
}

// ---- timers and commands ---------------------------------------------------------------------

void SipMgr::OnKeyTimer(HWND window, Layout* layout, UINT_PTR id) {
  if (id == kMultitapTimer) {
    Page* page = layout != nullptr ? layout->GetCurrentPage() : nullptr;
    if (page != nullptr && page->GetCurrentKey() != nullptr) {
      layout->OnEvent(KeyEvtMultitap, kMultitapCommit);
      return;
    }
    // No key is current any more (the pen last came down beside every key): the pending
    // cycle still ends on time instead of staying open with the timer ticking on.
    KillTimer(window, kMultitapTimer);
    if (g_pMultitapKey != nullptr) g_pMultitapKey->OnEvent(KeyEvtMultitap, kMultitapCommit);
    return;
  }
  // A held key bars the drag re-press until the pen is lifted.
  g_PenState.bRepressBarred = TRUE;
  if (layout != nullptr) layout->OnEvent(KeyEvtTimer, id == kLockTimer ? kTimerLock : kTimerRepeatTick);
}

void SipMgr::OnLayoutTimer(HWND window, UINT_PTR id) {
  switch (id) {
    case kAvoidPlaceTimer:
      KillTimer(window, kAvoidPlaceTimer);
      AdjustExtLayoutWnd(&g_rcAvoid);
      break;
    case kExtPlaceTimer:
      KillTimer(window, kExtPlaceTimer);
      AdjustExtLayoutWnd(nullptr);
      break;
    case kImmContextTimer:
      Notify(0, ImmContextChanged);
      break;
    case kStyleTimer:
      Notify(0, StyleChanged);
      break;
    default:
      break;
  }
}

void SipMgr::OnCommand(WPARAM command, LPARAM lParam) {
  switch (command) {
    case kSipCmdQwipSet:
    case kSipCmdQwipSetKeep: {
      WORD state = LOWORD(lParam);
      if (state <= 1) BroadcastEventToCurrent(command == kSipCmdQwipSet ? KeyEvtQwipSet : KeyEvtQwipSetKeep, state);
      break;
    }
    case kSipCmdLayoutReload:
      Notify(0, LayoutReload);
      break;
    case kSipCmdHideExt:
    case kSipCmdHideExt2:
      HideExtLayout();
      break;
    case kSipCmdAvoidNow:
      g_rcAvoid = AvoidRectFrom(lParam);
      if (m_hLayout != nullptr) KillTimer(m_hLayout, kExtPlaceTimer);
      AdjustExtLayoutWnd(&g_rcAvoid);
      break;
    case kSipCmdAvoidLater:
      g_rcAvoid = AvoidRectFrom(lParam);
      if (m_hLayout != nullptr) SetTimer(m_hLayout, kAvoidPlaceTimer, 300, nullptr);
      break;
    default:
      break;
  }
}

// ---- the window procedures -------------------------------------------------------------------

LRESULT SipMgr::LayoutWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return WindowMessage(hWnd, uMsg, wParam, lParam, false);
}

LRESULT SipMgr::ExtLayoutWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return WindowMessage(hWnd, uMsg, wParam, lParam, true);
}

LRESULT SipMgr::WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ext) {
  LPCWSTR procName = ext ? kExtLayoutProcName : kLayoutProcName;
  TYPHRA_LOG(1, u"[%s] hWnd=%X, uMsg=%X, wParam=%X, lParam=%X", procName, HandleToUlong(window), message,
             static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
  auto* mgr = reinterpret_cast<SipMgr*>(GetWindowLongPtrW(window, GWL_USERDATA));
  if (mgr == nullptr) {
    TYPHRA_LOG(2, u"[%s] pSipMgr=%X", procName, 0u);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  Layout* layout = ext ? mgr->GetExtLayout() : mgr->GetCurrentLayout();
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_SIP_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_SIP_LBUTTONUP:
      mgr->OnPen(window, layout, ext ? &g_PenState.bPopupPenDown : &g_PenState.bMainPenDown, message, wParam, lParam,
                 procName);
      return 0;
    case WM_PAINT:
      mgr->PaintWindow(window, layout, procName);
      return 0;
    case WM_TIMER:
      if (wParam == kMultitapTimer || wParam == kLockTimer || wParam == kRepeatTimer) {
        mgr->OnKeyTimer(window, layout, wParam);
        return 0;
      }
      break;
    default:
      break;
  }
  // The popup takes nothing else: commands and registry messages come to the keyboard
  // window only.
  if (ext) return DefWindowProcW(window, message, wParam, lParam);
  return mgr->OnLayoutMessage(window, message, wParam, lParam);
}

LRESULT SipMgr::OnLayoutMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTINGCHANGE:
      HideExtLayout();
      Notify(0, SystemSettingChange);
      return 0;
    case WM_TIMER:
      OnLayoutTimer(window, wParam);
      return 0;
    case WM_SIP_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    case WM_SIP_SETSTYLE:
      if (lParam == 0 && !IsBlacklisted(m_hImmTarget, BlacklistDialogEdit)) {
        RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"CurrentQORStyle",
                         static_cast<DWORD>(wParam));
      }
      return 0;
    case WM_SIP_STYLECHANGED:
      SetTimer(window, kStyleTimer, 200, nullptr);
      return 0;
    case WM_SIP_SETTINGSCHANGED:
    case WM_SIP_VIBRATIONCHANGED:
      Notify(0, SettingsChanged);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
