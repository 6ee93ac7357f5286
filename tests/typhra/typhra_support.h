// Helpers for the input method's tests: a device with the sample keyboards or with files a
// test writes, a host window for the keyboard, procedures that record what keys receive,
// and the log lines the input method writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "DebLog/DebLogger.h"
#include "KeyProcs.h"
#include "platform/registry.h"
#include "platform/sip.h"
#include "platform/text.h"
#include "platform/window.h"
#include "support.h"

namespace typhra_test {

// A fresh device root; with sample, the build's device tree (index, layouts, images,
// keyboard databases) is copied into it first.
class Device : public testing_support::TempDevice {
 public:
  explicit Device(bool sample = false) {
    if (sample) {
      std::filesystem::copy(std::filesystem::path(TYPHRA_DEVICE_DIR) / "Windows", std::filesystem::path(path()) / "Windows",
                            std::filesystem::copy_options::recursive);
    }
  }
  // A file under \Windows\.
  void File(const std::string& name, const std::string& text) const { Write("Windows/" + name, text); }
  // The floating display's five images from the build's device tree, without which the
  // input method runs without bubbles; remove takes them away again.
  void FloatingImages(bool present = true) const {
    for (const char* name : {"VF_Hint_1.png", "VF_Hint_2.png", "VF_Acc_Focus.png", "VF_Acc_Bg.png", "VF_Acc_Norm.png"}) {
      const std::filesystem::path to = std::filesystem::path(path()) / "Windows" / name;
      std::error_code ec;
      if (!present) {
        std::filesystem::remove(to, ec);
        continue;
      }
      std::filesystem::create_directories(to.parent_path(), ec);
      std::filesystem::copy_file(std::filesystem::path(TYPHRA_DEVICE_DIR) / "Windows" / name, to,
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
};

// A top-level window of the host, the parent of the keyboard window.
class HostWindow {
 public:
  HostWindow(int x = 0, int y = 220, int width = 240, int height = 100) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TestSipHost";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"TestSipHost", u"", WS_VISIBLE, x, y, width, height, nullptr, nullptr, nullptr,
                              nullptr);
  }
  ~HostWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
    UnregisterClassW(u"TestSipHost", nullptr);
  }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// What a key saw through its sync procedure.
struct KeyEvent {
  AbstractKey* key;
  DWORD kind;
  DWORD param;
};
inline std::vector<KeyEvent>* g_keyEvents = nullptr;
inline void RecordKeyEvent(AbstractKey* key, DWORD kind, DWORD param) {
  if (g_keyEvents != nullptr) g_keyEvents->push_back(KeyEvent{key, kind, param});
}

// Binds a procedure to a name of one of the tables for the test's duration.
template <typename Entry, typename Proc>
class ScopedProc {
 public:
  ScopedProc(const Entry* entry, Proc proc) : entry_(const_cast<Entry*>(entry)), saved_(entry_->proc) {
    entry_->proc = proc;
  }
  ~ScopedProc() { entry_->proc = saved_; }
  ScopedProc(const ScopedProc&) = delete;
  ScopedProc& operator=(const ScopedProc&) = delete;

 private:
  Entry* entry_;
  Proc saved_;
};
inline ScopedProc<SyncProcEntry, SyncProc> RecordingSync(LPCWSTR name) {
  return ScopedProc<SyncProcEntry, SyncProc>(FindSyncProc(name), RecordKeyEvent);
}

// Sets up the process's logger once: warnings and worse of the input method's zone go to
// the debugger output, where a test can capture them.
// The logger's settings under the current device root: where lines go and from which
// severity on.
inline void ConfigureLogging(DWORD severity) {
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DebLogger", u"OutputType", 1);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DebLogger", u"Severity", severity);
  HKEY zones = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DebLogger\\Zone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &zones, nullptr);
  RegCloseKey(zones);
}

inline void StartLogging() {
  static bool started = [] {
    testing_support::TempDevice settings;
    ConfigureLogging(2);
    DebLogStartup();
    DebLogRegisterZone(95, u"Typhra", u".\\typhra", 69);
    return true;
  }();
  (void)started;
}

// A fixture's first member, so logging is set up before its device is made.
struct LogStarter {
  LogStarter() { StartLogging(); }
};

// The host's callback: it keeps what the input method tells it about itself.
struct HostCallback : IIMCallback2 {
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetImInfo(IMINFO* info) override {
    infos.push_back(*info);
    return S_OK;
  }
  HRESULT SendVirtualKey(BYTE, DWORD) override { return S_OK; }
  HRESULT SendCharEvents(UINT, UINT, UINT, UINT*, UINT*) override { return S_OK; }
  HRESULT SendString(LPCWSTR, DWORD) override { return S_OK; }
  std::vector<IMINFO> infos;
};

inline std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }

}  // namespace typhra_test
