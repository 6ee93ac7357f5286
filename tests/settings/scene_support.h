// Helpers for the scene framework and list-scene tests: a device root with the build's skin
// images and scene files, the shared list metrics, a recording host, notify listener and
// command window, and a canvas to draw controls into.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/window.h"
#include "scenix/Scenix.h"
#include "support.h"

namespace scene_support {

// The list metrics the tests' device carries.
constexpr int kSelectorHeight = 35;  // rows of 36
constexpr int kLeftPadding = 8;
constexpr int kRightPadding = 6;
constexpr int kCheckboxRightMargin = 10;
constexpr int kRadioRightMargin = 12;
constexpr int kContentTopPadding = 3;
constexpr int kSubContentTopPadding = 1;

inline void SetListMetric(LPCWSTR name, DWORD value) {
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\SharedResource\\ListView", name, value);
}

inline void WriteListMetrics() {
  SetListMetric(u"list_SelectorColumnHeight", kSelectorHeight);
  SetListMetric(u"list_left_padding", kLeftPadding);
  SetListMetric(u"list_right_padding", kRightPadding);
  SetListMetric(u"list_checkbox_right_margin", kCheckboxRightMargin);
  SetListMetric(u"list_radiobtn_right_margin", kRadioRightMargin);
  SetListMetric(u"list_content_top_padding", kContentTopPadding);
  SetListMetric(u"list_sub_content_top_padding", kSubContentTopPadding);
}

// A device root of its own with the build's \Windows skin images and scene files, a
// 240 x 320 screen and the manual clock.
class SceneDevice : public testing_support::TempDevice {
 public:
  SceneDevice() {
    namespace fs = std::filesystem;
    fs::path from = fs::path(TYPHRA_BUILD_DEVICE) / "Windows", to = fs::path(path()) / "Windows";
    fs::create_directories(to / "Scenes");
    for (const auto& entry : fs::directory_iterator(from)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("common_", 0) == 0) fs::copy_file(entry.path(), to / name);
    }
    for (const auto& entry : fs::directory_iterator(from / "Scenes")) {
      fs::copy_file(entry.path(), to / "Scenes" / entry.path().filename());
    }
    PlatformSetScreenSize(240, 320);
    PlatformClockManual(1000);
  }
  ~SceneDevice() {
    PlatformSetScreenSize(240, 320);
    PlatformClockReal();
  }
  std::string WindowsFile(const std::string& name) const { return path() + "/Windows/" + name; }
};

// What a control reported to its listeners.
struct Recorder : IxHostListener, IxControlNotifyListener {
  std::vector<std::pair<std::string, int>> events;
  SxControl* capture = nullptr;
  int invalidations = 0;

  void InvalidateScene(const RECT*) override { ++invalidations; }
  void UpdateScene() override {}
  void SetCaptureCtrl(SxControl* control) override {
    capture = control;
    events.emplace_back("capture", control != nullptr ? control->GetID() : 0);
  }
  void ReleaseCaptureCtrl() override {
    capture = nullptr;
    events.emplace_back("release", 0);
  }
  void SetFocusCtrl(SxControl*) override {}
  void OnBnClicked(int id) override { events.emplace_back("clicked", id); }
  void OnBnPushed(int id) override { events.emplace_back("pushed", id); }
  void OnBnReleased(int id) override { events.emplace_back("released", id); }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& e : events) n += e.first == what;
    return n;
  }
};

// A window that records the WM_COMMAND messages controls send it.
class CommandWindow {
 public:
  CommandWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CommandWindow::Procedure;
    wc.lpszClassName = u"SceneTestCommands";
    RegisterClassW(&wc);
    m_window = CreateWindowExW(0, u"SceneTestCommands", u"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~CommandWindow() { DestroyWindow(m_window); }
  HWND hwnd() const { return m_window; }
  std::vector<std::pair<WPARAM, LPARAM>> commands;

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CommandWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COMMAND && self != nullptr) self->commands.emplace_back(wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND m_window;
};

// A 32-bit bitmap with a context, to draw controls into and read pixels back.
class Canvas {
 public:
  Canvas(int width, int height) : m_width(width) {
    m_bitmap = CreateCompatibleBitmap(nullptr, width, height);
    m_dc = CreateCompatibleDC(nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    RECT all{0, 0, width, height};
    FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ~Canvas() {
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
  }
  HDC dc() const { return m_dc; }
  COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }

 private:
  int m_width;
  HBITMAP m_bitmap;
  HDC m_dc;
  HGDIOBJ m_old;
};

// The top-left pixel's colour of frame n of an image file on the device.
inline COLORREF FramePixel(LPCWSTR path, int frames, int n, int x, int y) {
  HBITMAP image = SHLoadImageFile(path);
  BITMAP bm{};
  GetObjectW(image, sizeof bm, &bm);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  COLORREF c = GetPixel(dc, n * (bm.bmWidth / frames) + x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(image);
  return c;
}

// Runs the script while the dialog runs modally; gives DoModal's result.
inline int RunScripted(SxDialog& dialog, SxScript& script) {
  SxScript* before = SxScriptInstall(&script);
  int result = dialog.DoModal(nullptr);
  SxScriptInstall(before);
  EXPECT_TRUE(script.Errors().empty()) << script.Errors().front();
  return result;
}

}  // namespace scene_support
