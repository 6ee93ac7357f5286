// A parent window that records what its controls tell it, for the tests of the dialogs,
// controls, menus and soft-key bars.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/kernel.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "support.h"

namespace controls_support {

struct Heard {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // WM_NOTIFY: the code and, for list notifications, the row and states.
  UINT code = 0;
  int item = -1;
  UINT oldState = 0, newState = 0;
};

// The commands among what was heard, without the controls' notifications (which carry a
// code in the high word).
inline std::vector<WORD> CommandsOf(const std::vector<Heard>& heard) {
  std::vector<WORD> out;
  for (const Heard& h : heard) {
    if (h.message == WM_COMMAND && HIWORD(h.wParam) == 0) out.push_back(LOWORD(h.wParam));
  }
  return out;
}

class Recorder {
 public:
  static Recorder*& Current() {
    static Recorder* current = nullptr;
    return current;
  }
  std::vector<Heard> heard;
  // Answers a message before the recording default (return true and set *result).
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
  // What the parent draws for WM_DRAWITEM and answers for LVN_GETDISPINFOW.
  std::vector<int> drawn;
  std::vector<int> asked;

  int Count(UINT message, UINT code = 0) const {
    int n = 0;
    for (const Heard& h : heard) n += h.message == message && (code == 0 || h.code == code);
    return n;
  }
  std::vector<WORD> Commands() const { return CommandsOf(heard); }
  std::vector<Heard> Of(UINT message, UINT code = 0) const {
    std::vector<Heard> out;
    for (const Heard& h : heard) {
      if (h.message == message && (code == 0 || h.code == code)) out.push_back(h);
    }
    return out;
  }
};

inline LRESULT RecordingParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Recorder* r = Recorder::Current();
  if (r == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  Heard h{window, message, wParam, lParam};
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    h.code = header->code;
    if (header->code == LVN_ITEMCHANGED) {
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      h.item = change->iItem;
      h.oldState = change->uOldState;
      h.newState = change->uNewState;
    }
    if (header->code == LVN_GETDISPINFOW) {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
      h.item = info->item.iItem;
      r->asked.push_back(info->item.iItem);
      std::u16string text = u"row " + std::u16string(1, static_cast<char16_t>(u'0' + info->item.iItem % 10));
      if (info->item.pszText != nullptr && info->item.cchTextMax > static_cast<int>(text.size())) {
        text.copy(info->item.pszText, text.size());
        info->item.pszText[text.size()] = 0;
      }
    }
  }
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    h.item = static_cast<int>(item->itemID);
    h.newState = item->itemState;
    r->drawn.push_back(static_cast<int>(item->itemID));
  }
  r->heard.push_back(h);
  LRESULT result = 0;
  if (r->handler && r->handler(window, message, wParam, lParam, &result)) return result;
  if (message == WM_DRAWITEM || message == WM_NOTIFY || message == WM_COMMAND) return TRUE;
  return DefWindowProcW(window, message, wParam, lParam);
}

// A device root, the manual clock, a 240 x 320 screen and a registered recording parent
// class for each test.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformClockManual(1000);
    PlatformSetScreenSize(240, 320);
    Recorder::Current() = &recorder;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingParent;
    wc.lpszClassName = u"RecordingParent";
    ASSERT_NE(RegisterClassW(&wc), 0);
    PlatformClearFeedbackLog();
    PlatformClearMessageBoxAnswers();
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (IsWindow(*it)) DestroyWindow(*it);
    }
    PlatformPumpMessages();
    UnregisterClassW(u"RecordingParent", nullptr);
    Recorder::Current() = nullptr;
    PlatformClockReal();
  }

  HWND Parent(int width = 240, int height = 294, DWORD style = WS_VISIBLE) {
    HWND w =
        CreateWindowExW(0, u"RecordingParent", u"", style, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    made.push_back(w);
    return w;
  }
  HWND Child(LPCWSTR className, DWORD style, HWND parent, int id, int x, int y, int w, int h, LPCWSTR text = u"") {
    HWND c = CreateWindowExW(0, className, text, style | WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    made.push_back(c);
    return c;
  }
  std::u16string TextOf(HWND window) {
    WCHAR buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
  }

  testing_support::TempDevice device;
  Recorder recorder;
  std::vector<HWND> made;
};

}  // namespace controls_support
