/*
 * Sends commands to the window that receives keyboard input, signals named events about the keypad
 * and touch state, and scrolls a dialog so that its focused field is not left behind the input
 * panel. Commands travel as a posted key down and key up. Scrolling starts on the window thread,
 * which filters the focus window and its container and then hands both to a short-lived worker
 * thread. The remembered focus window and the running flag link these steps, and the flag keeps a
 * second worker from starting.
 */
#include "ImeCommand.h"

#include <atomic>
#include <new>
#include <string>

#include "Log.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/sip.h"
#include "platform/text.h"

namespace {

// Class names and titles are read up to this many characters.
constexpr int kNameUnits = 255;

// Named events are shared across processes, so both sides must use exactly these spellings.
const WCHAR kKeyPressEventName[] = u"_KeyPress";
const WCHAR kKeyPressDoneEventName[] = u"_KeyPressDone";
const WCHAR kTouchEventName[] = u"EventForSwoopa";
// The touch event's data: the keyboard was shown or hidden.
constexpr DWORD kTouchEventData = 2;

HANDLE g_hKeyPressEvent = nullptr;
HANDLE g_hKeyPressDoneEvent = nullptr;
HANDLE g_hTouchEvent = nullptr;
// Makes CreateTouchEvents announce the keypad state on its first call only. Closing the events
// does not set it again; ResetImeCommandState does.
bool g_bFirstTouchEvents = true;

// Written by StartAutoScroll, and replaced by IsInputControl when the focus lies inside a combo
// box.
HWND g_hFocusWindow = nullptr;
// Set by the window thread when it starts the scroll thread, cleared by that thread.
std::atomic<bool> g_bScrollThreadRunning{false};
// Only a successful search is remembered; while the file is absent, each call looks again.
bool g_bWelcomeFound = false;

// Scrolling stops once the field is this far inside the visible area.
constexpr LONG kScrollMargin = 20;
// Five rounds of 100 ms give the windows up to half a second to settle.
constexpr int kScrollRounds = 5;
constexpr DWORD kScrollRoundDelay = 100;
// The other codes are 0 for a field above the visible area and 1 for one below it.
constexpr int kNoScroll = -1;

// Allocated by StartAutoScroll and deleted by the thread, or by StartAutoScroll itself when the
// thread cannot be created.
struct AutoScrollRecord {
  HWND hwnd[2];  // the focus window, its scroll container
};

// A null window gives an empty name, which lets callers compare parents and grandparents without
// checking each handle.
std::u16string ClassOf(HWND window) {
  WCHAR name[kNameUnits + 1] = {0};
  if (window != nullptr) GetClassNameW(window, name, kNameUnits + 1);
  return name;
}

std::u16string TitleOf(HWND window) {
  WCHAR title[kNameUnits + 1] = {0};
  if (window != nullptr) GetWindowTextW(window, title, kNameUnits + 1);
  return title;
}

// Folds only A to Z, so the result does not depend on the locale.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

bool Contains(const std::u16string& text, std::u16string_view part) { return text.find(part) != std::u16string::npos; }

LONG Width(const RECT& r) { return r.right - r.left; }

RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The vertical scroll position; 0 when the window gives none.
int ScrollPosition(HWND window) {
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, SB_VERT, &info) ? info.nPos : 0;
}

bool HasVerticalScrollInfo(HWND window) {
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, SB_VERT, &info) != FALSE;
}

// The position fills the high word and the code the low one: position 300 with code 1 gives
// 0x012C0001. Position bits above the low 16 are lost.
WPARAM ScrollParam(int position, WORD code) {
  return static_cast<WPARAM>((static_cast<DWORD>(position) << 16) | code);
}

bool WelcomeFileExists() {
  if (g_bWelcomeFound) return true;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(u"\\Welcome.not", &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  g_bWelcomeFound = true;
  return true;
}

// The container to scroll for the focus window: the first ancestor with a vertical scroll
// bar, else the first ancestor about as wide as the screen (at least as wide as the field).
HWND FindScrollContainer(HWND focus) {
  const LONG screen = GetSystemMetrics(SM_CXSCREEN);
  const LONG focusWidth = Width(RectOf(focus));
  HWND wide = nullptr;
  // GetParent can return an owner instead of a parent; the IsChild test ends the walk there. A
  // wide candidate does not end it, because a scroll bar further up takes precedence.
  for (HWND a = GetParent(focus); a != nullptr; a = GetParent(a)) {
    if (!IsChild(a, focus)) break;
    if (HasVerticalScrollInfo(a)) return a;
    const LONG width = Width(RectOf(a));
    // On a screen 240 wide the gap must be under 48, so a width of 193 qualifies and 192 does not.
    // A window wider than the screen passes too.
    if (wide == nullptr && screen - width < screen / 5 && width >= focusWidth) wide = a;
  }
  return wide;
}

}  // namespace

// ---- commands --------------------------------------------------------------------------------

BOOL SendImeCommand(DWORD command) {
  HWND target = GetForegroundKeyboardTarget();
  if (IsBlacklisted(target, BlacklistCommands)) return FALSE;
  PostMessageW(target, WM_KEYDOWN, kImeCommandKey, ImeCommandKeyDownParam(command));
  return PostMessageW(target, WM_KEYUP, kImeCommandKey, ImeCommandKeyUpParam(command));
}

BOOL IsBlacklisted(HWND window, DWORD condition) {
  BOOL listed = FALSE;
  switch (condition) {
    case BlacklistBookEdit: {
      HWND parent = window != nullptr ? GetParent(window) : nullptr;
      HWND grandparent = parent != nullptr ? GetParent(parent) : nullptr;
      // The whole chain of three exact, case-sensitive class names must match; an Edit elsewhere
      // is not listed.
      listed = ClassOf(window) == u"Edit" && ClassOf(parent) == u"FBAR" && ClassOf(grandparent) == u"BOOKWIN";
      break;
    }
    case BlacklistDialogEdit: {
      HWND parent = window != nullptr ? GetParent(window) : nullptr;
      listed = window != nullptr && GetWindowLongW(window, GWL_ID) == 1049 && ClassOf(window) == u"Edit" &&
               ClassOf(parent) == u"Dialog";
      break;
    }
    case BlacklistCommands:
      listed = ClassOf(window) == u"CameraTest";
      break;
    default:
      // An unknown condition counts as listed, so a caller that tests for it holds back.
      listed = TRUE;
      break;
  }
  if (listed) TYPHRA_LOG(1, u"[Blacklisted] hWnd=%X, nCond=%d", HandleToUlong(window), static_cast<int>(condition));
  return listed;
}

// ---- touch events ----------------------------------------------------------------------------

void CreateTouchEvents() {
  // These are auto-reset events, initially unsignalled. If the name already exists, CreateEventW
  // opens that event; handles already held are kept, so repeated calls are harmless.
  if (g_hKeyPressEvent == nullptr) g_hKeyPressEvent = CreateEventW(nullptr, FALSE, FALSE, kKeyPressEventName);
  if (g_hKeyPressDoneEvent == nullptr) {
    g_hKeyPressDoneEvent = CreateEventW(nullptr, FALSE, FALSE, kKeyPressDoneEventName);
  }
  if (g_hTouchEvent == nullptr) g_hTouchEvent = CreateEventW(nullptr, FALSE, FALSE, kTouchEventName);
  if (g_bFirstTouchEvents) {
    g_bFirstTouchEvents = false;
    SignalKeyPressEvent();
  }
}

void SignalKeyPressEvent() {
  if (g_hKeyPressEvent == nullptr || g_hKeyPressDoneEvent == nullptr) return;
  // Starts at 0, so the done event is the one set unless the registry supplies a nonzero value.
  DWORD slideOut = 0;
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Keypad", u"IsSlideOut", &slideOut);
  SetEvent(slideOut != 0 ? g_hKeyPressEvent : g_hKeyPressDoneEvent);
}

void SignalTouchEvent() {
  if (g_hTouchEvent == nullptr) return;
  // The data is attached before the event is set; a waiter woken first could read the old value.
  SetEventData(g_hTouchEvent, kTouchEventData);
  SetEvent(g_hTouchEvent);
}

void CloseTouchEvents() {
  // Nulling each handle lets CreateTouchEvents run again and turns the signalling functions into
  // no-ops meanwhile.
  for (HANDLE* event : {&g_hKeyPressEvent, &g_hKeyPressDoneEvent, &g_hTouchEvent}) {
    if (*event != nullptr) CloseHandle(*event);
    *event = nullptr;
  }
}

// ---- automatic scrolling ---------------------------------------------------------------------

BOOL IsInputControl() {
  HWND focus = g_hFocusWindow;
  if (focus == nullptr || !IsWindowVisible(focus) || !IsChild(GetForegroundWindow(), focus)) return FALSE;
  const std::u16string name = Lower(ClassOf(focus));
  for (std::u16string_view kind : {u"button", u"combobox", u"datetimepick", u"listbox", u"trackbar"}) {
    if (Contains(name, kind)) return TRUE;
  }
  if (!Contains(name, u"edit")) return FALSE;
  // The edit field of a combo box: the combo box is what must be seen.
  HWND parent = GetParent(focus);
  if (parent != nullptr && Contains(Lower(ClassOf(parent)), u"combobox")) g_hFocusWindow = parent;
  return TRUE;
}

BOOL IsDialogScroller(HWND window) {
  if (window == nullptr || !IsWindowVisible(window)) return FALSE;
  bool dialog = false;
  // The walk continues to the top even after a dialog is found, because a combo box, list view or
  // tree view at any level rules the window out.
  for (HWND w = window; w != nullptr; w = GetParent(w)) {
    const std::u16string name = Lower(ClassOf(w));
    if (Contains(name, u"combobox") || Contains(name, u"listview") || Contains(name, u"treeview")) return FALSE;
    if (Contains(name, u"dialog")) dialog = true;
  }
  return dialog ? TRUE : FALSE;
}

BOOL IsSpecialWindow(HWND window) {
  HWND parent = GetParent(window);
  if ((static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & 0x20000000u) != 0 && parent == nullptr) return TRUE;
  if (ClassOf(window) == u"PIEHTML") return TRUE;
  const std::u16string parentClass = ClassOf(parent);
  if (parentClass == u"Ppc_WndCls_ComposerFrame" || parentClass == u"WELCOME" || parentClass == u"VornicAlbumClass") {
    return TRUE;
  }
  const std::u16string title = TitleOf(window), parentTitle = TitleOf(parent);
  // Title and parent title must match as a pair in one language; a mixed pair does not count.
  return (title == u"Summary" && parentTitle == u"Contacts") || (title == u"概要" && parentTitle == u"連絡先") ||
                 (title == u"摘要" && parentTitle == u"連絡人")
             ? TRUE
             : FALSE;
}

// With setFocus the window is remembered even if a scroll is running or the panel is hidden, so a
// later call without setFocus can act on it. That later call does not check whether the panel is
// shown.
void StartAutoScroll(BOOL setFocus, HWND window) {
  if (WelcomeFileExists()) return;
  if (setFocus) g_hFocusWindow = window;
  if (g_bScrollThreadRunning.load() || g_hFocusWindow == nullptr) return;
  if (setFocus) {
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    if (!SipGetInfo(&sip) || (sip.fdwFlags & SIPF_ON) == 0) return;
  }
  // Must come before the container search, since it can replace g_hFocusWindow with the combo box,
  // and both the search and the record use the new value.
  if (!IsInputControl()) return;
  HWND container = FindScrollContainer(g_hFocusWindow);
  if (container == nullptr) return;
  if (!IsDialogScroller(container) || IsSpecialWindow(container)) return;
  auto* record = new (std::nothrow) AutoScrollRecord{{g_hFocusWindow, container}};
  if (record == nullptr) return;
  // Set before the thread exists: a fast thread could clear the flag before CreateThread returns,
  // and setting it afterwards would block all later scrolls.
  g_bScrollThreadRunning = true;
  HANDLE thread = CreateThread(nullptr, 0, AutoScrollThreadProc, record, 0, nullptr);
  if (thread == nullptr) {
    delete record;
    g_bScrollThreadRunning = false;
    return;
  }
  // Only the handle is released; the thread runs on by itself.
  CloseHandle(thread);
}

DWORD AutoScrollThreadProc(LPVOID parameter) {
  auto* record = static_cast<AutoScrollRecord*>(parameter);
  // The thread works on its own copies, so a focus change during the scroll does not redirect it.
  HWND focus = record->hwnd[0], container = record->hwnd[1];
  TYPHRA_LOG(1, u"[AutoScrollThreadProc] hwnd[0]=%X, hwnd[1]=%X", HandleToUlong(focus), HandleToUlong(container));

  DWORD scrollable = 0;
  int code = kNoScroll;
  LONG topLimit = 0, bottomLimit = 0;
  for (int round = 0; round < kScrollRounds; ++round) {
    // Each round waits and then measures everything afresh, since the panel and the dialog may
    // still be moving. If no round breaks out, the values of the last one are used.
    Sleep(kScrollRoundDelay);
    scrollable = static_cast<DWORD>(GetWindowLongW(container, GWL_STYLE)) & WS_VSCROLL;
    RECT field = RectOf(focus), box = RectOf(container);
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    SipGetInfo(&sip);
    // The visible area is the overlap of the container and the desktop left free by the panel. A
    // container at 0 to 320 and a desktop at 26 to 240 give 26 to 240, so a field at 250 to 270
    // gets code 1.
    topLimit = box.top > sip.rcVisibleDesktop.top ? box.top : sip.rcVisibleDesktop.top;
    bottomLimit = box.bottom < sip.rcVisibleDesktop.bottom ? box.bottom : sip.rcVisibleDesktop.bottom;
    code = field.top < topLimit ? 0 : kNoScroll;
    // A field both above and below the visible area cannot be helped by scrolling.
    if (field.bottom > bottomLimit) code = code == kNoScroll ? 1 : kNoScroll;
    if (scrollable != 0 && code != kNoScroll) break;
  }
  TYPHRA_LOG(1, u"[AutoScrollThreadProc] bScrollable=%d, nScrollCode=%d", static_cast<int>(scrollable), code);

  if (scrollable != 0) {
    // Line up while the field is above the area (watching its top), line down while it is
    // below (watching its bottom), until it is 20 pixels inside or stops moving.
    const WORD line = code == 0 ? SB_LINEUP : SB_LINEDOWN;
    LONG RECT::*edge = code == 0 ? &RECT::top : &RECT::bottom;
    auto outside = [&](const RECT& f) {
      if (code == 0) return f.top <= topLimit + kScrollMargin;
      // With limits 26 and 240, a field at 250 to 270 moving 10 pixels per line stops after six
      // steps, at bottom 210. The top test ends the scroll early for a tall field: one at 60 to
      // 260 stops at top 40, before its upper part leaves the area.
      return f.top >= topLimit + kScrollMargin && f.bottom >= bottomLimit - kScrollMargin;
    };
    bool stepped = false;
    RECT field = RectOf(focus);
    while (code != kNoScroll && outside(field)) {
      // Sent, not posted, so the container has handled the step before the field is measured
      // again.
      SendMessageW(container, WM_VSCROLL, ScrollParam(ScrollPosition(container), line),
                   reinterpret_cast<LPARAM>(container));
      stepped = true;
      const LONG before = field.*edge;
      field = RectOf(focus);
      // An edge that did not move means the container has reached its end or ignores the message;
      // without this exit the loop might never finish.
      if (field.*edge == before) break;
    }
    if (stepped) {
      // Ends the series as a scroll bar would, and only if at least one line step was sent.
      PostMessageW(container, WM_VSCROLL, ScrollParam(ScrollPosition(container), SB_ENDSCROLL),
                   reinterpret_cast<LPARAM>(container));
    }
  }

  delete record;
  // Cleared last, because from here on a new scroll thread may start.
  g_bScrollThreadRunning = false;
  return 0;
}

bool IsAutoScrollRunning() { return g_bScrollThreadRunning.load(); }

HWND AutoScrollFocusWindow() { return g_hFocusWindow; }

// Leaves the running flag alone, since a live scroll thread clears it itself.
void ResetImeCommandState() {
  CloseTouchEvents();
  g_bFirstTouchEvents = true;
  g_hFocusWindow = nullptr;
  g_bWelcomeFound = false;
}
