// Shared state of the window system: windows, classes, thread queues and timers, all under
// one lock. Window procedures are always called with the lock released.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "platform/window.h"

namespace platform {

struct Queue;

struct WindowClass {
  std::u16string name;
  WNDCLASSW info{};  // lpszClassName and lpszMenuName are not kept
  ATOM atom = 0;
  int windows = 0;
};

// One scroll bar's range, page and position (SetScrollInfo); a bar exists while the window
// has its style bit.
struct ScrollBar {
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC procedure = nullptr;
  DWORD style = 0;  // WS_VISIBLE included
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  std::vector<HWND> children;  // z-order, top first
  RECT rect{};  // parent client coordinates for children, else screen coordinates
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::u16string title;
  std::shared_ptr<Queue> queue;
  // Painting state: one bounding rectangle in client coordinates.
  bool invalid = false;
  bool erase = false;
  RECT update{};
  unsigned invalidSerial = 0;
  bool destroying = false;
  HBITMAP surface = nullptr;  // top-level windows
  std::vector<std::pair<std::u16string, HANDLE>> props;  // SetPropW
  ScrollBar scroll[2];         // SB_HORZ, SB_VERT

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  LONG Width() const { return rect.right - rect.left; }
  LONG Height() const { return rect.bottom - rect.top; }
};

struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> sender;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC procedure = nullptr;
  ULONGLONG due = 0;
};

// One per thread that uses windows or messages.
struct Queue {
  DWORD threadId = 0;
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  std::condition_variable wake;
  // GetKeyState: 0x80 down, 0x01 toggled, by virtual key.
  BYTE keyState[256] = {};
};

struct WindowState {
  std::mutex mutex;
  std::map<std::uint32_t, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // z-order, top first; WS_EX_TOPMOST windows lead
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::map<DWORD, std::shared_ptr<Queue>> queues;
  ATOM nextAtom = 0xC000;
  UINT_PTR nextThreadTimerId = 0x7FFF0000;
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND foreground = nullptr;
  bool penDown = false;
  int screenWidth = 240;
  int screenHeight = 320;
  RECT workArea{0, 0, 240, 320};
};

// Never destroyed: window procedures may still run while the process ends.
WindowState& Windows();

// Under the lock.
std::shared_ptr<Window> FindWindowLocked(HWND window);
// The calling thread's queue, made on first use (takes the lock itself: call unlocked).
std::shared_ptr<Queue> CurrentQueue();
// Screen position of a window's client origin.
POINT ScreenOriginLocked(const Window& window);
bool VisibleLocked(const Window& window);

// Calls a window's procedure on the calling thread.
LRESULT CallProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_PAINT for one window; a procedure that leaves the window as invalid as it found it
// gets it validated, so a loop never spins on one paint.
void PaintWindow(const std::shared_ptr<Window>& window);
// Drops a destroyed window's timers and queued messages (under the lock).
void ForgetWindowLocked(HWND window, Queue* queue);

}  // namespace platform
