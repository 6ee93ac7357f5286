// Start-up, main window and About box of the settings program.
#include "TyphraSettings.h"

#include <cstdint>

#include "SettingsDialog.h"
#include "SettingsStrings.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "scenix/Scenix.h"

#ifndef WM_ACTIVATE
#define WM_ACTIVATE 0x0006u
#endif
#ifndef WM_INITDIALOG
#define WM_INITDIALOG 0x0110u
#endif

// Ctrl+A: the About box; Ctrl+Q: close the main window.
const ACCEL kSettingsAccelerators[kAcceleratorCount] = {
    {FVIRTKEY | FCONTROL | FNOINVERT, 'A', kCommandAbout},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'Q', kCommandDone},
};

namespace {

HINSTANCE g_hInstance = nullptr;
HWND g_hMainWindow = nullptr;

HANDLE Flag(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

// ---- About box -------------------------------------------------------------------------------

constexpr int kAboutCaptionHeight = 26;
constexpr int kAboutDoneWidth = 56;

// Dialog 105.
struct AboutResource {
  const char16_t* caption;
  const char16_t* version;   // control 202
  const char16_t* thirdLine;  // control 203
};
const AboutResource kAboutResource = {u"About TyphraSettings", u"TyphraSettings Version 1.0",
                                      u"Keyboard type, languages and input options"};

struct AboutState {
  bool ended = false;
  INT_PTR result = 0;
};

RECT AboutDoneRect(HWND box) {
  RECT client{};
  GetClientRect(box, &client);
  return RECT{client.right - kAboutDoneWidth, 0, client.right, kAboutCaptionHeight};
}

void PaintAboutBox(HWND box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(box, &ps);
  if (dc != nullptr) {
    RECT client{};
    GetClientRect(box, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT caption{0, 0, client.right, kAboutCaptionHeight};
    HBRUSH bar = CreateSolidBrush(RGB(40, 70, 130));
    FillRect(dc, &caption, bar);
    DeleteObject(bar);
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    RECT text = caption;
    text.left += 6;
    DrawTextW(dc, kAboutResource.caption, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    RECT done = AboutDoneRect(box);
    DrawTextW(dc, u"Done", -1, &done, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // Icon 101 (control 201): the program has no icon resources; a tile stands for it.
    RECT icon{8, kAboutCaptionHeight + 10, 40, kAboutCaptionHeight + 42};
    HBRUSH tile = CreateSolidBrush(RGB(60, 110, 200));
    FillRect(dc, &icon, tile);
    DeleteObject(tile);
    ::SetTextColor(dc, RGB(30, 30, 36));
    RECT line{48, kAboutCaptionHeight + 10, client.right - 8, kAboutCaptionHeight + 26};
    DrawTextW(dc, kAboutResource.version, -1, &line, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    OffsetRect(&line, 0, 18);
    DrawTextW(dc, kAboutResource.thirdLine, -1, &line, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  EndPaint(box, &ps);
}

// The box's window: its procedure goes first, as a dialog's does.
LRESULT AboutWndProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  if (AboutDlgProc(box, message, wParam, lParam)) return 0;
  switch (message) {
    case WM_PAINT:
      PaintAboutBox(box);
      return 0;
    case WM_LBUTTONUP: {
      RECT done = AboutDoneRect(box);
      if (PtInRect(&done, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      }
      return 0;
    }
    case WM_CLOSE:
      return 0;  // a dialog closes only through its procedure
    default:
      return DefWindowProcW(box, message, wParam, lParam);
  }
}

void EndAboutBox(HWND box, INT_PTR result) {
  if (auto* state = reinterpret_cast<AboutState*>(GetWindowLongPtrW(box, GWLP_USERDATA))) {
    state->ended = true;
    state->result = result;
  }
}

}  // namespace

HWND SettingsMainWindow() { return g_hMainWindow; }

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // The box covers the work area with a Done button in its caption (RunAboutBox).
      return TRUE;
    case WM_CLOSE:
      EndAboutBox(dialog, kAboutClosed);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndAboutBox(dialog, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR RunAboutBox(HINSTANCE instance, HWND owner) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &AboutWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kAboutBoxClass;
    registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HWND box = CreateWindowExW(0, kAboutBoxClass, kAboutResource.caption, WS_POPUP, work.left, work.top,
                             work.right - work.left, work.bottom - work.top, owner, nullptr, instance, nullptr);
  if (box == nullptr) return -1;
  AboutState state;
  SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  SendMessageW(box, WM_INITDIALOG, 0, 0);
  ShowWindow(box, SW_SHOW);
  UpdateWindow(box);
  MSG msg{};
  while (!state.ended && IsWindow(box)) {
    if (!SxGetMessage(&msg)) {
      // The program is ending: the quit is for the loops outside.
      PostQuitMessage(static_cast<int>(msg.wParam));
      state.result = kAboutClosed;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (IsWindow(box)) {
    SetWindowLongPtrW(box, GWLP_USERDATA, 0);
    DestroyWindow(box);
  }
  return state.result;
}

void RegisterSettingsMenuBars(HINSTANCE instance) {
  const SxSoftKey close{kCommandCloseList, nullptr};
  SxRegisterMenuBar(CSettingsDialog::kMenuBar, &close, 1);
  WCHAR done[32] = {}, cancel[32] = {};
  LoadSettingsString(instance, settings_strings::kDone, done, 32);
  LoadSettingsString(instance, settings_strings::kCancel, cancel, 32);
  const SxSoftKey page[2] = {{kCommandDone, done}, {kCommandCancel, cancel}};
  SxRegisterMenuBar(108, page, 2);
}

ATOM RegisterSettingsClass(HINSTANCE instance, LPCWSTR className) {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &SettingsWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = nullptr;  // icon 101: the platform has no icon resources
  wc.hCursor = nullptr;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = className;
  return RegisterClassW(&wc);
}

LRESULT SettingsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
    case WM_SETTINGCHANGE:
      // The shell keeps the input panel's state per window here; the stand-in has none.
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kCommandDone:
          SendMessageW(window, WM_CLOSE, 0, 0);
          return 0;
        case kCommandAbout:
          RunAboutBox(g_hInstance, window);
          return 0;
        default:
          return DefWindowProcW(window, message, wParam, lParam);
      }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool SettingsInitInstance(HINSTANCE instance) {
  g_hInstance = instance;
  WCHAR title[kTitleChars + 1] = {}, className[kTitleChars + 1] = {};
  LoadSettingsString(instance, settings_strings::kTitle, title, kTitleChars + 1);
  LoadSettingsString(instance, settings_strings::kClassName, className, kTitleChars + 1);

  // One instance: the running one comes forward with the page it shows.
  if (HWND running = FindWindowW(className, title)) {
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(running) | 1));
    return false;
  }
  if (RegisterSettingsClass(instance, className) == 0) return false;
  HWND window = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return false;
  SetPropW(window, u"DisableMagnifier", Flag(1));
  g_hMainWindow = window;

  SxSetStringLoader(&LoadSettingsString);
  RegisterSettingsMenuBars(instance);
  {
    CSettingsDialog dialog(instance, window, ListModeNone);
    dialog.SetSceneFiles(u"TextInputSettings.xml", u"Scene_P", u"Scene_L");
    dialog.DoModal(nullptr);
    PostQuitMessage(0);
  }
  return true;
}

int SettingsMain(HINSTANCE instance) {
  if (!SettingsInitInstance(instance)) return 0;
  // The accelerators belong to this loop, which runs once the main list has closed.
  HACCEL accelerators = CreateAcceleratorTableW(kSettingsAccelerators, static_cast<int>(kAcceleratorCount));
  MSG msg{};
  while (SxGetMessage(&msg)) {
    if (!TranslateAcceleratorW(g_hMainWindow, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  DestroyAcceleratorTable(accelerators);
  return static_cast<int>(msg.wParam);
}
