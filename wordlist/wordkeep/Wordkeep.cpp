/*
 * Starts the program, keeps it to one running instance and runs its message loop. WordkeepMain
 * first lets ActivateRunningInstance decide whether to go on, then reads the import path, makes
 * the main window over the work area and hands both to WordListDialog. The named mutex marks the
 * running process, and the main window's user data carries the dialog's handle. The dialog, menu
 * and bar templates are built in code and registered on the first call of WordkeepInstance. After
 * the loop the dialog is torn down before the main window.
 */
#include "Wordkeep.h"

#include <clocale>
#include <cwctype>
#include <memory>
#include <new>

#include <platform/controls.h>
#include <platform/gdi.h>
#include <platform/kernel.h>
#include <platform/menus.h>
#include <platform/msgbox.h>
#include <platform/sip.h>
#include <platform/text.h>

#include "WordListDialog.h"
#include "scenix/SxScript.h"
#include "texts/ui_texts.h"

namespace {

constexpr int kInstanceAttempts = 5;
constexpr DWORD kInstanceWaitMs = 500;
constexpr WCHAR kPathTooLong[] = u"The path of the word file is too long; no words were imported.";

// Letters and digits as the wide-character classification of the platform sees them.
bool IsLetterOrDigit(WCHAR c) {
  // Made once and kept. When the locale cannot be made, units from 0x80 up fall back to the
  // process locale, as ASCII does.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (c < 0x80 || utf8 == static_cast<locale_t>(nullptr)) return std::iswalnum(static_cast<wint_t>(c)) != 0;
  return iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
}

// The import path ends at the first unit refused here, so a quote or a slash cuts it off. Spaces
// are part of a path.
bool IsPathUnit(WCHAR c) { return IsLetterOrDigit(c) || c == u'\\' || c == u'.' || c == u' '; }

// The one process-wide module tag under which the templates are registered.
const char kModuleTag = 0;

void RegisterResources(HINSTANCE module) {
  static const DLGITEMRESOURCE list[] = {{WC_LISTVIEWW, nullptr,
                                          WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LVS_REPORT |
                                              LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP | LVS_AUTOARRANGE |
                                              LVS_OWNERDRAWFIXED | LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
                                          0, 0, 0, 0, 0, kIdcList}};
  const DLGRESOURCE dialog{WS_POPUP, 0x20000000u, 0, 0, 0, 0, nullptr, u"System", 8, list, 1};
  PlatformAddDialogResource(module, kWordkeepDialog, &dialog);

  static const MENURESOURCEITEM popup[] = {{0, kCmdEdit, u"Edit", nullptr, 0},
                                           {0, kCmdDelete, u"Delete", nullptr, 0},
                                           {0, kCmdAdd, u"Add", nullptr, 0},
                                           {0, kCmdDeleteAll, u"Delete All", nullptr, 0},
                                           {0, kCmdExit, u"Exit", nullptr, 0}};
  // The popup stands at index 1, the number the list bar's right button names as its menu, so the
  // order of these two entries matters.
  static const MENURESOURCEITEM listMenu[] = {{0, kCmdAdd, u"Add", nullptr, 0},
                                              {MF_POPUP, 0, u"Menu", popup, 5}};
  static const MENURESOURCEITEM editMenu[] = {{0, kCmdLeftSoftKey, u"Done", nullptr, 0},
                                              {0, kCmdRightSoftKey, u"Cancel", nullptr, 0}};
  const MENURESOURCE listMenuResource{listMenu, 2};
  const MENURESOURCE editMenuResource{editMenu, 2};
  PlatformAddMenuResource(module, kWordkeepListBar, &listMenuResource);
  PlatformAddMenuResource(module, kWordkeepEditBar, &editMenuResource);

  // The buttons' texts are set by the program for each mode.
  static const SHMENUBARBUTTON listButtons[] = {
      {kCmdLeftSoftKey, nullptr, TBSTATE_ENABLED, TBSTYLE_BUTTON | TBSTYLE_AUTOSIZE, NOMENU},
      {kCmdRightSoftKey, nullptr, TBSTATE_ENABLED, TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE, 1}};
  static const SHMENUBARBUTTON editButtons[] = {
      {kCmdLeftSoftKey, nullptr, TBSTATE_ENABLED, TBSTYLE_BUTTON | TBSTYLE_AUTOSIZE, NOMENU},
      {kCmdRightSoftKey, nullptr, TBSTATE_ENABLED, TBSTYLE_BUTTON | TBSTYLE_AUTOSIZE, NOMENU}};
  const SHMENUBARRESOURCE listBar{kWordkeepListBar, listButtons, 2};
  const SHMENUBARRESOURCE editBar{kWordkeepEditBar, editButtons, 2};
  PlatformAddMenuBarResource(module, kWordkeepListBar, &listBar);
  PlatformAddMenuBarResource(module, kWordkeepEditBar, &editBar);
}

// Destroying the main window posts the quit message that ends the loop in WordkeepMain.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HANDLE g_instanceMutex = nullptr;

}  // namespace

// Accepts the switch only at the very start, and path must have room for kImportPathUnits units.
// "-i\a.txt" gives the 6 units "\a.txt"; "-i \a.txt" gives 7, as the leading space is kept. Path
// stays empty unless the result is Import.
CommandLine ParseCommandLine(LPCWSTR commandLine, LPWSTR path) {
  path[0] = 0;
  if (commandLine == nullptr || commandLine[0] == 0 || commandLine[1] == 0) return CommandLine::NoImport;
  if ((commandLine[0] != u'-' && commandLine[0] != u'/') || (commandLine[1] != u'i' && commandLine[1] != u'I')) {
    return CommandLine::NoImport;
  }
  const LPCWSTR start = commandLine + 2;
  int length = 0;
  while (start[length] != 0 && IsPathUnit(start[length])) ++length;
  if (length == 0) return CommandLine::NoImport;
  // Equal is already too long, because the terminator needs the last unit.
  if (length >= kImportPathUnits) return CommandLine::TooLong;
  for (int i = 0; i < length; ++i) path[i] = start[i];
  path[length] = 0;
  return CommandLine::Import;
}

// The address of kModuleTag serves as a handle unique within the process. The static initialiser
// runs once, so the templates are registered before any caller gets the handle, and not a second
// time.
HINSTANCE WordkeepInstance() {
  static const HINSTANCE module = [] {
    auto instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&kModuleTag));
    RegisterResources(instance);
    return instance;
  }();
  return module;
}

BOOL ActivateRunningInstance(LPCWSTR className, LPCWSTR title, bool* alreadyRunning) {
  *alreadyRunning = false;
  for (int attempt = 0; attempt < kInstanceAttempts; ++attempt) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, className);
    if (mutex == nullptr) return FALSE;
    // Must directly follow CreateMutexW, which returns a valid handle for an existing mutex too;
    // only the last error tells the cases apart.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      // Held for the life of the process: it marks the running instance.
      g_instanceMutex = mutex;
      return TRUE;
    }
    // Keeping this handle would keep the name alive after the other instance ends, and later
    // rounds could not take its place.
    CloseHandle(mutex);
    HWND window = FindWindowW(className, title);
    if (window == nullptr) {
      Sleep(kInstanceWaitMs);
      window = FindWindowW(className, title);
    }
    if (window == nullptr) continue;
    // Another process's window gives no user data; its owned dialog comes forward with it.
    auto dialog = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA));
    HWND target = dialog != nullptr ? dialog : window;
    // The low bit set in the handle is what asks the platform to bring owned windows forward too.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(target) | 1u));
    *alreadyRunning = true;
    return TRUE;
  }
  return FALSE;
}

// Gives -1 without a screen context; WorkAreaFromSip then takes nothing off, since (-26 + 48) / 96
// is 0.
int GetScreenDeviceCaps(int index) {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return -1;
  const int value = GetDeviceCaps(dc, index);
  ReleaseDC(nullptr, dc);
  return value;
}

bool IsPortraitScreen() { return GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN); }

void WorkAreaFromSip(RECT* rect) {
  SIPINFO info{};
  info.cbSize = sizeof info;
  if (!SipGetInfo(&info)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, rect, 0);
    return;
  }
  *rect = info.rcVisibleDesktop;
  if ((info.fdwFlags & SIPF_ON) == 0) {
    static const int dpi = GetScreenDeviceCaps(LOGPIXELSY);
    // Takes 26 units at 96 dpi off the bottom, scaled to the screen; adding 48 rounds to nearest.
    // At 128 dpi, 3328 + 48 over 96 gives 35.
    rect->bottom -= (dpi * 26 + 48) / 96;
  }
}

int WordkeepMain(HINSTANCE instance, HINSTANCE, LPCWSTR commandLine, int showCommand) {
  bool running = false;
  if (!ActivateRunningInstance(kWordkeepClassName, kWordkeepMainTitle, &running) || running) return 0;

  WCHAR importPath[kImportPathUnits] = {};
  // A path that is too long only brings a message; the program goes on with an empty path.
  if (ParseCommandLine(commandLine, importPath) == CommandLine::TooLong) {
    UiTexts texts;
    MessageBoxW(nullptr, kPathTooLong, GetUiText(&texts, kUiTextProgramName), MB_OK | MB_ICONEXCLAMATION);
  }

  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = kWordkeepClassName;
  if (RegisterClassW(&windowClass) == 0) return 0;

  RECT work{};
  WorkAreaFromSip(&work);
  // FindWindowW in ActivateRunningInstance looks for this same class and title, so they must
  // change together.
  HWND mainWindow = CreateWindowExW(0, kWordkeepClassName, kWordkeepMainTitle, WS_CLIPCHILDREN, work.left, work.top,
                                    work.right - work.left, work.bottom - work.top, nullptr, nullptr, instance, nullptr);
  if (mainWindow == nullptr) return 0;
  ShowWindow(mainWindow, showCommand);

  std::unique_ptr<WordListDialog> dialog(
      new (std::nothrow) WordListDialog(instance, mainWindow, kUiTextProgramName, importPath));
  if (dialog == nullptr || !dialog->Create()) {
    // A failed start still goes through the loop and teardown below, with the quit message already
    // waiting.
    PostQuitMessage(0);
  } else {
    SetWindowLongPtrW(mainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog->Window()));
    ShowWindow(dialog->Window(), SW_SHOW);
    UpdateWindow(dialog->Window());
  }

  MSG msg{};
  while (SxGetMessage(&msg)) {
    // Read anew for each message, because Close clears the handle while the loop may still have
    // messages to fetch.
    HWND window = dialog != nullptr ? dialog->Window() : nullptr;
    // IsDialogMessageW has already dispatched what it accepts, so dispatching again would deliver
    // it twice.
    if (window != nullptr && IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Closes the engine: the changed stores reach their files.
  dialog.reset();
  SetWindowLongPtrW(mainWindow, GWLP_USERDATA, 0);
  DestroyWindow(mainWindow);
  return static_cast<int>(msg.wParam);
}
