// Whether the shell's soft-key bar class is registered, and taking it away, for the tests of
// the shell's start-up call and of the programs that make it.
#pragma once

#include "platform/menus.h"
#include "platform/window.h"

namespace shell_classes {

// Makes an empty soft-key bar for a window of its own and gives the bar (null when the class
// is missing); the caller destroys the window, which takes the bar with it.
inline HWND MakeEmptyBar(HWND* owner) {
  *owner = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = *owner;
  info.dwFlags = SHCMBF_EMPTYBAR;
  return *owner != nullptr && SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
}

inline bool BarClassRegistered() {
  HWND owner = nullptr;
  HWND bar = MakeEmptyBar(&owner);
  if (owner != nullptr) DestroyWindow(owner);
  return bar != nullptr;
}

// Unregisters the bar class under the module the platform made it with.
inline bool RemoveBarClass() {
  HWND owner = nullptr;
  HWND bar = MakeEmptyBar(&owner);
  if (bar == nullptr) return false;
  auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(bar, GWLP_HINSTANCE));
  DestroyWindow(owner);
  return UnregisterClassW(u"menu_worker", module) != FALSE;
}

}  // namespace shell_classes
