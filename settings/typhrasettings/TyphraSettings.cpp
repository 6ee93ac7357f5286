// Start-up, main window and About box of the settings program.
#include "TyphraSettings.h"

#include <cstdint>

#include "SettingsDialog.h"
#include "SettingsStrings.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/menus.h"
#include "platform/text.h"
#include "scenix/Scenix.h"


// Ctrl+A: the About box; Ctrl+Q: close the main window.
const ACCEL kSettingsAccelerators[kAcceleratorCount] = {
    {FVIRTKEY | FCONTROL | FNOINVERT, 'A', kCommandAbout},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'Q', kCommandDone},
};

namespace {

// Set first thing in SettingsInitInstance; the window procedure needs it to open the About box.
HINSTANCE g_hInstance = nullptr;
// Null until CreateWindowExW has returned, so messages sent during creation arrive before it is
// set. It is not cleared when the window goes.
HWND g_hMainWindow = nullptr;

// Window properties are stored as handles; this passes a plain number as one.
HANDLE Flag(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

// ---- About box -------------------------------------------------------------------------------

constexpr int kAboutDialog = 105;

// Dialog 105: below the title strip the shell gives it, the icon (control 201; the program has
// no icon resources, so it stays blank), the version line and a third line.
const DLGITEMRESOURCE kAboutItems[] = {
    {WC_STATICW, nullptr, WS_VISIBLE, 0, 8, 36, 32, 32, kAboutIconControl},
    {WC_STATICW, u"TyphraSettings Version 1.0", WS_VISIBLE | SS_NOPREFIX, 0, 48, 36, 184, 16, kAboutVersionControl},
    {WC_STATICW, u"Keyboard type, languages and input options", WS_VISIBLE | SS_NOPREFIX, 0, 48, 54, 184, 16,
     kAboutThirdLineControl},
};
// The item count is computed from the array, so a control added to kAboutItems is picked up here.
const DLGRESOURCE kAboutResource = {WS_POPUP, 0, 0, 0, 240, 240, kAboutCaption, u"MS Shell Dlg", 8, kAboutItems,
                                    static_cast<int>(sizeof kAboutItems / sizeof kAboutItems[0])};

// The activation record of the main window, for the program's life.
SHACTIVATEINFO g_activation{};

}  // namespace

HWND SettingsMainWindow() { return g_hMainWindow; }

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // A Done button, full-screen size, the input panel down and an empty menu bar.
      SHINITDLGINFO init{};
      // Tells the shell that dwFlags is the member to read.
      init.dwMask = SHIDIM_FLAGS;
      init.hDlg = dialog;
      init.dwFlags = kAboutDialogFlags;
      SHInitDialog(&init);
      return TRUE;
    }
    case WM_CLOSE:
      // A result other than IDOK lets RunAboutBox's caller tell closing from confirming.
      EndDialog(dialog, kAboutClosed);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The template has to be registered under its number before DialogBoxParamW looks that number up.
// Registration is repeated at each call.
INT_PTR RunAboutBox(HINSTANCE instance, HWND owner) {
  PlatformAddDialogResource(instance, kAboutDialog, &kAboutResource);
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(kAboutDialog), owner, &AboutDlgProc, 0);
}

// Must run before a dialog that uses bar 102 or 108 is shown. The labels come from the string
// table, so they are loaded before the page keys are built.
void RegisterSettingsMenuBars(HINSTANCE instance) {
  // The main list's single key is registered without a label text.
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
  // A stock brush belongs to the system and needs no deleting.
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
      // The shell keeps its state in g_activation between calls, so this and the WM_SETTINGCHANGE
      // case must share the same record.
      SHHandleWMActivate(window, wParam, lParam, &g_activation);
      return 0;
    case WM_SETTINGCHANGE:
      SHHandleWMSettingChange(window, wParam, lParam, &g_activation);
      return 0;
    case WM_PAINT: {
      // Nothing is drawn, but the pair is needed: it marks the window as painted, and without it
      // WM_PAINT would keep coming back.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kCommandDone:
          // Closing goes the usual way: DefWindowProcW destroys the window on WM_CLOSE, and
          // WM_DESTROY then posts the quit message.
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

// The order matters: look for a running instance, register the class, create the window, install
// the string loader and menu bars, and only then run the list, which relies on them all. The call
// returns only after the list has closed.
bool SettingsInitInstance(HINSTANCE instance) {
  g_hInstance = instance;
  SHInitExtraControls();
  WCHAR title[kTitleChars + 1] = {}, className[kTitleChars + 1] = {};
  LoadSettingsString(instance, settings_strings::kTitle, title, kTitleChars + 1);
  LoadSettingsString(instance, settings_strings::kClassName, className, kTitleChars + 1);

  // One instance: the running one comes forward with the page it shows.
  if (HWND running = FindWindowW(className, title)) {
    // Setting the handle's low bit asks SetForegroundWindow to bring up the windows owned by this
    // one too, so an open dialog is not left behind.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(running) | 1));
    return false;
  }
  if (RegisterSettingsClass(instance, className) == 0) return false;
  HWND window = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return false;
  SetPropW(window, u"DisableMagnifier", Flag(1));
  g_hMainWindow = window;

  // Installed before any scene is loaded, since scene files refer to their texts by id.
  SxSetStringLoader(&LoadSettingsString);
  RegisterSettingsMenuBars(instance);
  {
    CSettingsDialog dialog(instance, window, ListModeNone);
    dialog.SetSceneFiles(u"TextInputSettings.xml", u"Scene_P", u"Scene_L");
    dialog.DoModal(nullptr);
    // Closing the list does not destroy the main window, so the quit message is posted here to end
    // the loop in SettingsMain.
    PostQuitMessage(0);
  }
  return true;
}

// A false start-up gives 0 whether another instance was found or the window could not be made.
int SettingsMain(HINSTANCE instance) {
  if (!SettingsInitInstance(instance)) return 0;
  // The accelerators belong to this loop, which runs once the main list has closed.
  HACCEL accelerators = CreateAcceleratorTableW(kSettingsAccelerators, static_cast<int>(kAcceleratorCount));
  MSG msg{};
  while (SxGetMessage(&msg)) {
    // A key that matches becomes a WM_COMMAND to the main window, handled in SettingsWndProc, and
    // must not be dispatched again as an ordinary key.
    if (!TranslateAcceleratorW(g_hMainWindow, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  DestroyAcceleratorTable(accelerators);
  // The loop ends on the quit message, whose wParam is the code given to PostQuitMessage, here 0.
  return static_cast<int>(msg.wParam);
}
