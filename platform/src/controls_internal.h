// What the dialog manager, the controls, the menus and the key routing share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/controls.h"
#include "platform/menus.h"

namespace platform {

// Per-window state of a control class, looked up by handle. The lock is held only for the
// lookup: a control's procedure runs on its window's thread and may be re-entered by the
// messages it sends.
template <class State>
class ControlStates {
 public:
  std::shared_ptr<State> Get(HWND window) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_states.find(window);
    return it != m_states.end() ? it->second : nullptr;
  }
  std::shared_ptr<State> Make(HWND window) {
    auto state = std::make_shared<State>();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states[window] = state;
    return state;
  }
  void Erase(HWND window) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states.erase(window);
  }
  template <class F>
  void ForEach(F f) {
    std::map<HWND, std::shared_ptr<State>> copy;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      copy = m_states;
    }
    for (auto& [window, state] : copy) f(window, state);
  }

 private:
  std::mutex m_mutex;
  std::map<HWND, std::shared_ptr<State>> m_states;
};

// The class procedures of the built-in controls; RegisterSystemClasses registers them (and
// the dialog, menu and taskbar classes) once per process.
LRESULT DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListViewClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT MenuBarClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT PopupMenuClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TaskbarClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TitleStripClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterSystemClasses();
// Registers each built-in class that is not registered; false when one cannot be.
bool RegisterMissingSystemClasses();
// A dialog that SHInitDialog sized to the screen is sized so again (as the screen turns).
void ResizeShellSizedDialog(HWND dialog);
// The module the built-in classes belong to: no module handle has this value, so a class a
// program registers under the same name (without a module, as tests do) is its own, and the
// platform makes its own windows with this module to find its own classes.
inline HINSTANCE SystemClassInstance() { return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xFFFFFFF0u)); }

#define PLATFORM_DIALOG_CLASS u"Dialog"
#define PLATFORM_MENUBAR_CLASS u"menu_worker"
#define PLATFORM_POPUPMENU_CLASS u"PopupMenu"
#define PLATFORM_TITLESTRIP_CLASS u"PlatformTitleStrip"

// The font a control draws with: the one WM_SETFONT gave it, else the stock font.
HFONT ControlFont(HFONT given);
// Sends WM_COMMAND (control id, code) to the control's parent.
void NotifyCommand(HWND control, WORD code);
// Sends WM_NOTIFY with the header filled in (from, id, code) to the control's parent.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header);
// Sets the default colours on the context, asks the parent with the WM_CTLCOLOR... message
// and gives the background brush it answered (the window colour's brush when it answered
// none).
HBRUSH ControlColours(HWND control, UINT message, HDC dc);
// A one-pixel frame just inside the rectangle.
void DrawFrame(HDC dc, const RECT& rect, COLORREF colour);
bool IsDisabled(HWND window);
// Siblings do not clip each other: after a control painted part of itself (client
// coordinates), the higher siblings over that part paint it again.
void RepaintCoveringSiblings(HWND control, const RECT& painted);
// The line height of a font.
int FontLineHeight(HFONT font);

// Key routing: the open popup menu, then the foreground window's visible soft-key bar.
// True when one of them took the key.
bool MenusTakeKey(BYTE virtualKey, bool up, LPARAM keyData);

}  // namespace platform
