// Runs siphost's steps against the loaded input method: pen events on the keyboard window
// at key centres or points, waits on the platform clock, words typed key by key, pictures
// of the keyboard and layout switches through the registry.
#pragma once

#include <string>
#include <vector>

#include "keymap.h"
#include "platform/types.h"
#include "script.h"

namespace siphost {

class Application;
class SipHost;

// Where the steps' pen events go and what pictures the whole screen: the platform itself
// when siphost runs headless, a window on the desktop with --window.
class Screen {
 public:
  virtual ~Screen() = default;
  // A pen event (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP) at a screen point, handled
  // when it returns. True when a window took it.
  virtual bool Pen(UINT message, POINT point) = 0;
  // Shows what the steps changed, the screen's size included.
  virtual void Show() {}
  // The screen as shown now, as a PNG file of *width x *height pixels. False with a reason.
  virtual bool Picture(const std::string& file, int* width, int* height, std::string* error) = 0;
};

// The screen of a headless run: pen events straight to the platform, pictures of its frame
// buffer.
class PlatformScreen final : public Screen {
 public:
  bool Pen(UINT message, POINT point) override;
  bool Picture(const std::string& file, int* width, int* height, std::string* error) override;
};

// The user's layout as the registry holds it: CurrentSIP's type and DefaultLanguage's
// language, "0D09" for the English full keyboard.
std::u16string RegistryLayoutId();
// Makes id the user's layout in the registry.
void WriteRegistryLayout(WORD id);

class Runner {
 public:
  // Taps last this long; typed keys are this far apart.
  static constexpr DWORD kTapMs = 50;
  static constexpr DWORD kKeyGapMs = 150;
  // Longer than the multi-tap timeout, so the next letter on the same key starts a new cycle.
  static constexpr DWORD kMultitapCommitMs = 700;

  Runner(SipHost* host, Application* app, bool registered, Screen* screen)
      : host_(host), app_(app), registered_(registered), screen_(screen) {}

  // False with a message at the first step that cannot be done.
  bool Run(const std::vector<Step>& steps, std::string* error);
  // Lifts a pen left down by the steps.
  void Finish();
  // Lets the threads the input method started settle and runs what they posted.
  static void Settle();
  // Settles, then shows what the device's drivers and services were asked meanwhile.
  static void ShowDevices();
  // Shows what the devices were asked so far, without waiting for anything.
  static void ShowDeviceRecords();
  // Makes the screen width x height and tells the input method and the application.
  void SetScreen(int width, int height);
  // Portrait becomes landscape and back.
  void Rotate();

 private:
  bool Execute(const Step& step, std::string* error);
  // The page a window of the input method shows, from its text ("0D09 0"); a keyboard
  // window without one shows the registry's layout's first page.
  const PageInfo* Page(HWND window, LayoutKeys* keys, std::string* error);
  bool Resolve(const Target& target, POINT* point, std::string* describe, std::string* error);
  bool PenAt(UINT message, POINT point, std::string* error);
  bool TapAt(POINT point, const std::string& what, std::string* error);
  bool Type(const std::string& word, std::string* error);
  bool Snap(const std::string& file, std::string* error);
  bool ScreenPicture(const std::string& file, std::string* error);
  // Taps candidate n in the application's list where it is shown, else commits it as the
  // tap would.
  bool Pick(int n, std::string* error);
  void HardwareKey(BYTE code, bool down);
  // A 12-key pad whose keys go to the engine with prediction off cycles through letters;
  // the prediction state is the one the keyboard announced last, else the setting.
  bool MultiTap() const;

  SipHost* host_;
  Application* app_;
  bool registered_;
  Screen* screen_;
  bool penDown_ = false;
  POINT last_{};
  LayoutKeys keys_;
  LayoutKeys popupKeys_;
};

}  // namespace siphost
