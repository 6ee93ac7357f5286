// The window system: window classes and procedures, child and popup windows, messages
// with one queue per thread, timers on the platform clock, painting state, capture and
// focus, and the screen.
//
// Windows belong to the thread that creates them; PostMessageW queues a message for that
// thread, SendMessageW calls the procedure at once on the same thread (re-entrantly) and
// waits for the owning thread otherwise (answering messages sent to the waiting thread
// meanwhile). A thread reads its queue with GetMessageW (blocking) or PeekMessageW; order:
// messages sent from other threads, posted messages, WM_QUIT, WM_PAINT for windows that
// need painting (parents before their children, lower siblings before higher ones), WM_TIMER
// for due timers. The message loop also delivers the registry's value-change notifications
// (RegistryCheckNotifications).
//
// Headless programs and tests drive the loop with PlatformPumpMessages (everything pending
// and due, without blocking) and, on the manual clock, PlatformAdvanceClock, which moves the
// clock to each timer's due time in turn.
//
// Window handles are 32-bit values, unique among the processes of one device root, so a
// handle can be stored in shared blocks and named to another process.
//
// Coordinates: a child window's rectangle is in its parent's client coordinates, a top-level
// or popup window's in screen coordinates; windows have no frame, so the client area is the
// whole window.
//
// Painting: every top-level or popup window owns a 32-bit surface bitmap of its size (kept
// across resizes as far as it still fits); child windows draw into their top-level window's
// surface at their place, clipped to themselves and their parents. A window's picture is its
// part of its surface (PlatformWriteWindowPng); the screen's is composed from them on
// request (PlatformScreenPicture).
#pragma once

#include <vector>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/types.h"

struct HICON__;
typedef HICON__* HICON;
struct HCURSOR__;
typedef HCURSOR__* HCURSOR;
struct HMENU__;
typedef HMENU__* HMENU;

typedef WORD ATOM;
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR timerId, DWORD time);

#define LOWORD(l) (static_cast<WORD>(static_cast<ULONG_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<ULONG_PTR>(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) \
  (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(lo))) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define MAKELPARAM(lo, hi) (static_cast<LPARAM>(MAKELONG(lo, hi)))
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
// Points in lParam: x in the low and y in the high 16 bits, each signed.
#define GET_X_LPARAM(l) (static_cast<int>(static_cast<short>(LOWORD(l))))
#define GET_Y_LPARAM(l) (static_cast<int>(static_cast<short>(HIWORD(l))))

// ---- messages ------------------------------------------------------------------------------
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETTINGCHANGE 0x001Au
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_GETDLGCODE 0x0087u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_COMMAND 0x0111u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_CAPTURECHANGED 0x0215u
#define WM_USER 0x0400u

// wParam of WM_ACTIVATE (low word); lParam is the window losing or gaining the activation.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// wParam of the pen messages
#define MK_LBUTTON 0x0001u

// ---- styles ----------------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_BORDER 0x00800000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_NOACTIVATE 0x08000000u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

// GetWindowLong / SetWindowLong indexes; the Ptr forms carry pointers (user data).
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)  // the window's module (read only)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_ID GWL_ID
#define GWLP_USERDATA GWL_USERDATA

// ShowWindow (SW_HIDE, SW_SHOWNORMAL and SW_SHOW come with kernel.h)
#define SW_SHOWNOACTIVATE 4
#define SW_SHOWNA 8

// SetWindowPos
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOOWNERZORDER 0x0200u

// GetWindow
#define GW_HWNDFIRST 0u
#define GW_HWNDLAST 1u
#define GW_HWNDNEXT 2u
#define GW_HWNDPREV 3u
#define GW_OWNER 4u
#define GW_CHILD 5u

// PeekMessage
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// GetSystemMetrics / SystemParametersInfo
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SPI_SETWORKAREA 47u
#define SPI_GETWORKAREA 48u

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_INVALID_THREAD_ID 1444L

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

// lParam of WM_CREATE.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// lParam of WM_WINDOWPOSCHANGED (the default procedure turns it into WM_MOVE and WM_SIZE).
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

// ---- scroll bars -----------------------------------------------------------------------------
// A window has a vertical (horizontal) scroll bar while its style has WS_VSCROLL
// (WS_HSCROLL); the bar keeps a range, a page size and a position that the window's owner
// sets. GetScrollInfo fails for a window without that bar.
#define SB_HORZ 0
#define SB_VERT 1
// wParam (low word) of WM_VSCROLL / WM_HSCROLL
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;  // the position (no thumb is dragged here)
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
// Reads the fields fMask names; FALSE for another bar, a bad window or one without the bar.
PLATFORM_API BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
// Sets the fields fMask names (the position kept within min .. max - max(page - 1, 0)) and
// gives the new position; 0 for another bar or a bad window.
PLATFORM_API int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);

// ---- cursors -------------------------------------------------------------------------------
// Only the arrow is known: a fixed handle for it, null for any other cursor.
#define IDC_ARROW MAKEINTRESOURCEW(32512)
PLATFORM_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);

// ---- classes -------------------------------------------------------------------------------
// Class names match without regard to case. A class is one (name, instance) pair; creating
// a window looks for the name with the given instance first, then with any instance. A class
// cannot be unregistered while windows of it exist.
PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* windowClass);
PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLATFORM_API int GetClassNameW(HWND window, LPWSTR className, int maxCount);

// ---- windows -------------------------------------------------------------------------------
// WS_CHILD needs a parent; a WS_POPUP (or other top-level) window takes the given window's
// top-level window as its owner. WM_CREATE carries a CREATESTRUCTW; a result of -1 destroys
// the window and CreateWindowExW gives null. CW_USEDEFAULT counts as 0.
PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                  LPVOID parameter);
// Destroys the windows it owns, sends WM_DESTROY to the window and then to its children,
// and drops their timers, capture, focus and queued messages.
PLATFORM_API BOOL DestroyWindow(HWND window);
PLATFORM_API BOOL IsWindow(HWND window);
// The default procedure: WM_PAINT paints nothing but validates (erasing when asked),
// WM_ERASEBKGND fills the window with its class's background brush (1; 0 without a brush),
// WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE, WM_CLOSE destroys the window, WM_SETTEXT,
// WM_GETTEXT and WM_GETTEXTLENGTH store and read the window text; everything else gives 0.
PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

PLATFORM_API LONG GetWindowLongW(HWND window, int index);
PLATFORM_API LONG SetWindowLongW(HWND window, int index, LONG value);
PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// A child's parent, a popup's owner, else null.
PLATFORM_API HWND GetParent(HWND window);
PLATFORM_API HWND GetWindow(HWND window, UINT command);
PLATFORM_API BOOL IsChild(HWND parent, HWND window);
// A top-level window by class and/or title (null matches any), topmost in the z-order first.
// When no window of this process matches and a class or a title is given, the top-level
// windows of the other live processes on the device root are searched as well (those with a
// class name of at most 63 and a title of at most 127 units); such a handle serves only
// SetForegroundWindow.
PLATFORM_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// The deepest visible window under a screen point, or null.
PLATFORM_API HWND WindowFromPoint(POINT point);

// Stores the text, then sends WM_SETTEXT, so that a control showing its text hears of it.
PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
PLATFORM_API int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
PLATFORM_API int GetWindowTextLengthW(HWND window);

// ---- showing and placing -------------------------------------------------------------------
// ShowWindow gives whether the window was visible before. A window is visible when it and,
// for child windows, every parent has WS_VISIBLE.
PLATFORM_API BOOL ShowWindow(HWND window, int command);
PLATFORM_API BOOL IsWindowVisible(HWND window);
PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
PLATFORM_API BOOL GetWindowRect(HWND window, LPRECT rect);
PLATFORM_API BOOL GetClientRect(HWND window, LPRECT rect);
PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point);
PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point);

// ---- painting state ------------------------------------------------------------------------
// A window's update area is one rectangle (the union of what was invalidated), in client
// coordinates; invalidating a window also invalidates the part of each visible child under
// the area, so children paint again after their parent. A null rectangle means the whole
// client area. Windows that are not visible are not painted.
PLATFORM_API BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND window, LPCRECT rect);
PLATFORM_API BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Sends WM_PAINT at once when the window is visible and needs painting (then to its
// children that need it).
PLATFORM_API BOOL UpdateWindow(HWND window);

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // the background still needs erasing (WM_ERASEBKGND answered 0)
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;
// A context over the window's part of its surface (client coordinates), clipped to the
// window; released with ReleaseDC. Null for a window without a surface (no size). A null
// window gives a context over a picture of the whole screen as it is at the call (the
// visible top-level windows, the lowest first, black where none is); drawing into it
// changes no window.
PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API int ReleaseDC(HWND window, HDC dc);
// As GetDC, clipped to the update area, which becomes valid; WM_ERASEBKGND goes first when
// an invalidation asked for erasing. EndPaint releases the context.
PLATFORM_API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// Writes what the window's part of its surface holds as a PNG file (host path).
PLATFORM_API BOOL PlatformWriteWindowPng(HWND window, const char* hostPath);
// The screen as a person sees it: a bitmap of the screen's size with every visible
// top-level and popup window of this process painted afresh and laid over one another in
// their order (the taskbar, a dialog, its soft-key bar, an open menu). The caller deletes it.
PLATFORM_API HBITMAP PlatformScreenPicture();
// The same, as a PNG file (host path).
PLATFORM_API BOOL PlatformWriteScreenPng(const char* hostPath);
// What the screen shows of an area (screen coordinates) as it is, without painting
// anything again: the picture GetDC(null) gives.
PLATFORM_API BOOL PlatformWriteScreenAreaPng(const RECT* area, const char* hostPath);
// The screen's frame buffer as it is now, without painting anything again (the picture
// GetDC(null) gives): width x height pixels 0x00RRGGBB, rows from the top. A display outside
// the device reads it to show the screen. False when the screen has no size.
PLATFORM_API BOOL PlatformReadScreen(std::vector<DWORD>* pixels, int* width, int* height);

// ---- messages ------------------------------------------------------------------------------
PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A null window posts to the calling thread.
PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API void PostQuitMessage(int exitCode);
// 0 for WM_QUIT (its wParam the exit code), -1 on a bad filter window, else non-zero.
PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
// WM_TIMER with a timer procedure in lParam calls the procedure instead of the window's.
PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);

// Handles everything pending for the calling thread (sent and posted messages, paints,
// registry notifications and due timers) without waiting; stops before WM_QUIT, which stays
// pending. Gives the number of messages handled.
PLATFORM_API DWORD PlatformPumpMessages();
// Manual clock only: moves the clock forward by milliseconds, stopping at each due time of
// the calling thread's timers on the way to pump, and pumps at the end. With the real clock
// it only pumps. Gives the number of messages handled.
PLATFORM_API DWORD PlatformAdvanceClock(DWORD milliseconds);

// ---- timers --------------------------------------------------------------------------------
// Timers run on the platform clock (GetTickCount) and belong to the window's thread. Setting
// an existing (window, id) restarts it; with a null window a new id is made. A due timer
// gives one WM_TIMER and is due again elapse milliseconds after that.
PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC timerProc);
PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR timerId);

// ---- capture, focus, foreground ------------------------------------------------------------
// One of each per process. Capture sends WM_CAPTURECHANGED to the window that loses it;
// focus sends WM_KILLFOCUS and WM_SETFOCUS.
PLATFORM_API HWND SetCapture(HWND window);
PLATFORM_API BOOL ReleaseCapture();
PLATFORM_API HWND GetCapture();
PLATFORM_API HWND SetFocus(HWND window);
PLATFORM_API HWND GetFocus();
// The window's top-level window becomes the foreground window; with the handle's lowest bit
// set, its topmost visible popup (owned at any depth) does instead. A window another process
// on the device root published (FindWindowW) comes forward in that process the next time
// its message loop runs. Windows with WS_EX_NOACTIVATE never count as the popup. When the
// foreground window changes, the one losing it gets WM_ACTIVATE WA_INACTIVE, then the new
// one WA_ACTIVE (lParam: the other window); a foreground window being destroyed gets
// WA_INACTIVE before WM_DESTROY.
PLATFORM_API BOOL SetForegroundWindow(HWND window);
PLATFORM_API HWND GetForegroundWindow();

// Pen input as the touch screen gives it: WM_LBUTTONDOWN, WM_MOUSEMOVE or WM_LBUTTONUP at a
// screen point, posted in client coordinates to the capture window, else to the window under
// the point. Moves carry MK_LBUTTON while the pen is down. False when no window takes it.
PLATFORM_API BOOL PlatformPenInput(UINT message, int screenX, int screenY);

// ---- window properties ---------------------------------------------------------------------
// Named handles kept with a window until removed or the window is destroyed; names match
// without regard to case. GetPropW and RemovePropW give null for a name the window lacks.
PLATFORM_API BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
PLATFORM_API HANDLE GetPropW(HWND window, LPCWSTR name);
PLATFORM_API HANDLE RemovePropW(HWND window, LPCWSTR name);

// ---- key state and accelerators -----------------------------------------------------------
#ifndef VK_SHIFT
#define VK_SHIFT 0x10
#endif
#ifndef VK_CONTROL
#define VK_CONTROL 0x11
#endif
#ifndef VK_MENU
#define VK_MENU 0x12
#endif
// The calling thread's view of a key, following the WM_KEYDOWN / WM_KEYUP messages as its
// message loop takes them from the queue: 0x8000 while down, bit 0 toggled by each press.
PLATFORM_API SHORT GetKeyState(int virtualKey);

struct HACCEL__;
typedef HACCEL__* HACCEL;
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
typedef ACCEL* LPACCEL;
PLATFORM_API HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
PLATFORM_API BOOL DestroyAcceleratorTable(HACCEL table);
// A WM_KEYDOWN of an FVIRTKEY entry's key with exactly its modifiers (GetKeyState), or a
// WM_CHAR of another entry's character, sends WM_COMMAND (the entry's command, 1) to the
// window and gives 1; anything else gives 0.
PLATFORM_API int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg);

// ---- screen --------------------------------------------------------------------------------
// 240 x 320 with the whole screen as work area until a program or test sets them.
PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
// Sets the screen size and makes the whole screen the work area.
PLATFORM_API void PlatformSetScreenSize(int width, int height);

// ---- rectangles ----------------------------------------------------------------------------
PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
PLATFORM_API BOOL SetRectEmpty(LPRECT rect);
PLATFORM_API BOOL IsRectEmpty(LPCRECT rect);
PLATFORM_API BOOL EqualRect(LPCRECT a, LPCRECT b);
PLATFORM_API BOOL PtInRect(LPCRECT rect, POINT point);
PLATFORM_API BOOL OffsetRect(LPRECT rect, int dx, int dy);
PLATFORM_API BOOL InflateRect(LPRECT rect, int dx, int dy);
// False (and an empty result) when the rectangles do not meet.
PLATFORM_API BOOL IntersectRect(LPRECT result, LPCRECT a, LPCRECT b);
// The bounding rectangle; an empty input does not count.
PLATFORM_API BOOL UnionRect(LPRECT result, LPCRECT a, LPCRECT b);
