// The application side of the input method, played by the test: an application window
// with the keyboard focus that records the command keys it receives, and a host callback
// that records every character event, string and virtual key the input method sends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EngineBinding.h"
#include "ImeCommand.h"
#include "InputMethod.h"
#include "kbdsentry/exports.h"
#include "SipMgr.h"
#include "pen_fixture.h"
#include "typhra_support.h"

namespace binding_test {

// One command as the application window received it.
struct CommandKey {
  UINT message;  // WM_KEYDOWN or WM_KEYUP
  DWORD lParam;
};

inline std::vector<CommandKey>* g_commandKeys = nullptr;

inline LRESULT AppProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && wParam == kImeCommandKey && g_commandKeys != nullptr) {
    g_commandKeys->push_back(CommandKey{message, static_cast<DWORD>(lParam)});
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Window classes of applications; each records the commands its windows receive.
class AppClasses {
 public:
  explicit AppClasses(std::vector<std::u16string> names) : names_(std::move(names)) {
    for (const std::u16string& name : names_) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = AppProc;
      wc.lpszClassName = name.c_str();
      RegisterClassW(&wc);
    }
  }
  ~AppClasses() {
    for (const std::u16string& name : names_) UnregisterClassW(name.c_str(), nullptr);
  }

 private:
  std::vector<std::u16string> names_;
};

// The command numbers of the key-downs received (each checked to have its key-up).
inline std::vector<DWORD> CommandNumbers(const std::vector<CommandKey>& keys) {
  std::vector<DWORD> numbers;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].message != WM_KEYDOWN) {
      ADD_FAILURE() << "a key-up without its key-down";
      continue;
    }
    numbers.push_back(keys[i].lParam >> 16 & 0xFF);
    const bool paired = i + 1 < keys.size() && keys[i + 1].message == WM_KEYUP &&
                        keys[i + 1].lParam == (keys[i].lParam | 0x80000000u);
    if (!paired) {
      ADD_FAILURE() << "command " << (keys[i].lParam >> 16) << " without its key-up";
    } else {
      ++i;
    }
  }
  return numbers;
}

// The application window with the keyboard focus, in front, recording the commands it
// receives; it can put itself on Kbdsentry's list of windows that take engine input.
class App {
 public:
  App() : classes_({u"TestApp"}) {
    g_commandKeys = &keys_;
    window_ = CreateWindowExW(0, u"TestApp", u"", WS_VISIBLE, 0, 0, 240, 200, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(window_);
    SetFocus(window_);
  }
  ~App() {
    SetFocus(nullptr);
    DestroyWindow(window_);
    PlatformPumpMessages();
    if (kbdsentry_ != nullptr) FreeLibrary(kbdsentry_);
    g_commandKeys = nullptr;
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  HWND get() const { return window_; }
  // The commands received since the last call.
  std::vector<DWORD> Commands() {
    PlatformPumpMessages();
    std::vector<DWORD> numbers = CommandNumbers(keys_);
    keys_.clear();
    return numbers;
  }
  void Activate() {
    if (kbdsentry_ == nullptr) kbdsentry_ = LoadLibraryW(u"\\windows\\Kbdsentry.dll");
    ASSERT_NE(kbdsentry_, nullptr);
    auto add = reinterpret_cast<kbdsentry::AddToActivatedListFn>(
        GetProcAddressW(kbdsentry_, kbdsentry::AddToActivatedListExport));
    ASSERT_NE(add, nullptr);
    add(window_);
  }

 private:
  AppClasses classes_;
  HWND window_ = nullptr;
  HMODULE kbdsentry_ = nullptr;
  std::vector<CommandKey> keys_;
};

// One SendCharEvents call.
struct CharEvent {
  UINT vk;
  UINT flags;
  UINT count;
  UINT state;
  UINT ch;
  bool operator==(const CharEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CharEvent& e) {
  return out << std::hex << "{vk " << e.vk << ", flags " << e.flags << ", count " << e.count << ", state " << e.state
             << ", ch " << e.ch << "}";
}

struct VirtualKey {
  BYTE vk;
  DWORD flags;
  bool operator==(const VirtualKey&) const = default;
};

struct HostRecorder : typhra_test::HostCallback {
  HRESULT SendCharEvents(UINT vk, UINT flags, UINT count, UINT* states, UINT* chars) override {
    events.push_back(CharEvent{vk, flags, count, states != nullptr ? states[0] : 0, chars != nullptr ? chars[0] : 0});
    return S_OK;
  }
  HRESULT SendString(LPCWSTR text, DWORD length) override {
    strings.emplace_back(text, length);
    return S_OK;
  }
  HRESULT SendVirtualKey(BYTE vk, DWORD flags) override {
    keys.push_back(VirtualKey{vk, flags});
    return S_OK;
  }
  // The characters of the key-downs.
  std::u16string Text() const {
    std::u16string text;
    for (const CharEvent& e : events) {
      if ((e.flags & 0x80) != 0) text.push_back(static_cast<char16_t>(e.ch));
    }
    return text;
  }
  std::vector<CharEvent> events;
  std::vector<std::u16string> strings;
  std::vector<VirtualKey> keys;
};

// The two events SendCharToHost gives for one character.
inline std::vector<CharEvent> CharPair(UINT vk, UINT c, bool shifted = false) {
  const UINT s = shifted ? 0x20000000u : 0;
  return {CharEvent{vk, 0x80u | s, 1, 0x80u | s, c}, CharEvent{vk, 0x10040u | s, 1, 0x10040u | s, c}};
}

// A device whose registry and files are the sample device's (keyboards, layouts, keyboard
// databases and the engine's registry).
inline void CopySampleRegistry(const typhra_test::Device& device) {
  std::filesystem::copy_file(std::filesystem::path(TYPHRA_DEVICE_DIR) / "registry.txt",
                             std::filesystem::path(device.path()) / "registry.txt",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace binding_test
