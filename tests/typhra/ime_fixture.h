// A keyboard manager with the application side played by the test: a focused window that
// records the input-method commands it receives, and a host callback that records the
// characters the input method sends. The platform clock is manual and the screen 240 x 320.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineBinding.h"
#include "ImeCommand.h"
#include "LayoutSelect.h"
#include "pen_fixture.h"

namespace typhra_test {

// The commands the focused window received (key-downs of the command key).
inline std::vector<DWORD>* g_commands = nullptr;

// Records key-downs of the command key alone, so a command that arrives as a down and an up counts
// once. Every message still goes on to the default procedure.
inline LRESULT CommandTargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == kImeCommandKey && g_commands != nullptr) {
    // The number sits in bits 16 to 23 and the mask drops the flags above it: 0x00750000 gives
    // 0x75, which is 117.
    g_commands->push_back(static_cast<DWORD>(lParam >> 16) & 0xFF);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The application window that has the keyboard focus.
class CommandTarget {
 public:
  CommandTarget() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CommandTargetProc;
    wc.lpszClassName = u"TestImeTarget";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"TestImeTarget", u"", WS_VISIBLE, 0, 0, 240, 200, nullptr, nullptr, nullptr,
                              nullptr);
    // Commands go to the window with the focus, so the target is ready to receive them once it is
    // constructed.
    SetFocus(window_);
  }
  ~CommandTarget() {
    // The focus is given up first, and the window goes before its class, which cannot be
    // unregistered while the window exists.
    SetFocus(nullptr);
    if (IsWindow(window_)) DestroyWindow(window_);
    UnregisterClassW(u"TestImeTarget", nullptr);
  }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// The host's callback, recording the characters of key-downs.
struct CharRecorder : HostCallback {
  HRESULT SendCharEvents(UINT, UINT keyStates, UINT count, UINT* shiftStates, UINT* chars) override {
    for (UINT i = 0; i < count; ++i) {
      (void)shiftStates;
      // The 0x80 bit marks a key-down; releases are accepted but leave no text. One call may carry
      // several characters.
      if ((keyStates & 0x80) != 0 && chars != nullptr) text.push_back(static_cast<char16_t>(chars[i]));
    }
    return S_OK;
  }
  HRESULT SendString(LPCWSTR string, DWORD length) override {
    // Copies by length, so the text need not end in a null.
    strings.emplace_back(string, length);
    return S_OK;
  }
  std::u16string text;
  std::vector<std::u16string> strings;
};

class ImeFixture : public ::testing::Test {
 protected:
  explicit ImeFixture(bool sample) : device_(sample) {
    ResetPenWorld(100000);
    ResetImeState();
    DWORD portrait = 0x0D00;
    RememberLayoutType(TRUE, &portrait);
    g_commands = &commands_;
  }
  ~ImeFixture() override {
    // The manager goes first, while the host window and the callback it was given still exist and
    // before the shared state is reset.
    mgr_.reset();
    ResetImeState();
    g_commands = nullptr;
    PlatformSetScreenSize(240, 320);
    PlatformClockReal();
  }

  SipMgr* Make() {
    // Without this, make_unique would build the new manager while the old one still exists, as the
    // assignment destroys the old one last.
    mgr_.reset();
    mgr_ = std::make_unique<SipMgr>(host_.get());
    mgr_->RegisterCallback2(&callback_);
    PlatformPumpMessages();
    // Commands sent during start-up are pumped and then dropped, so Commands gives only what the
    // test itself causes.
    commands_.clear();
    return mgr_.get();
  }
  std::u16string Current() const {
    Layout* layout = mgr_ != nullptr ? mgr_->GetCurrentLayout() : nullptr;
    return layout != nullptr ? layout->GetID() : u"";
  }
  // The commands received since the last call.
  std::vector<DWORD> Commands() {
    PlatformPumpMessages();
    std::vector<DWORD> taken;
    taken.swap(commands_);
    return taken;
  }
  // Searches every page of the current layout, not just the one shown, and gives the first match.
  // Make must have been called; an unknown id records a failure and gives null.
  AbstractKey* Key(const std::u16string& id) const {
    for (const auto& page : mgr_->GetCurrentLayout()->m_vPages) {
      for (const auto& key : page->m_vKeys) {
        if (key->m_wsID == id) return key.get();
      }
    }
    ADD_FAILURE() << "no key " << Narrow(id);
    return nullptr;
  }
  void SetDword(LPCWSTR key, LPCWSTR value, DWORD data) {
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, key, value, data);
  }
  DWORD GetDword(LPCWSTR key, LPCWSTR value) {
    // Comes back unchanged when the value cannot be read, so a missing value is not mistaken for
    // 0.
    DWORD data = 0xDEADBEEF;
    RegistryGetDWORD(HKEY_LOCAL_MACHINE, key, value, &data);
    return data;
  }
  void DeleteValue(LPCWSTR key, LPCWSTR value) {
    HKEY opened = nullptr;
    // A key that cannot be opened is passed over silently, so a test may delete a value that was
    // never written.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return;
    RegDeleteValueW(opened, value);
    RegCloseKey(opened);
  }
  void Landscape() { PlatformSetScreenSize(320, 240); }
  void Portrait() { PlatformSetScreenSize(240, 320); }

  LogStarter log_;
  Device device_;
  HostWindow host_;
  CommandTarget target_;
  CharRecorder callback_;
  std::vector<DWORD> commands_;
  std::unique_ptr<SipMgr> mgr_;
};

inline const WCHAR kTyphraKey[] = u"Software\\Vornic\\typhrasip";
inline const WCHAR kQorKey[] = u"Software\\Quenda\\Qor";
inline const WCHAR kQorImeKey[] = u"Software\\Quenda\\Qor\\Ime";

}  // namespace typhra_test
