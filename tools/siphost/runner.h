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

  Runner(SipHost* host, Application* app, bool registered) : host_(host), app_(app), registered_(registered) {}

  // False with a message at the first step that cannot be done.
  bool Run(const std::vector<Step>& steps, std::string* error);
  // Lifts a pen left down by the steps.
  void Finish();
  // Lets the threads the input method started settle and runs what they posted.
  static void Settle();
  // Settles, then shows what the device's drivers and services were asked meanwhile.
  static void ShowDevices();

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
  // Makes the screen width x height and tells the input method and the application.
  void SetScreen(int width, int height);
  void HardwareKey(BYTE code, bool down);
  // A 12-key pad whose keys go to the engine with prediction off cycles through letters;
  // the prediction state is the one the keyboard announced last, else the setting.
  bool MultiTap() const;

  SipHost* host_;
  Application* app_;
  bool registered_;
  bool penDown_ = false;
  POINT last_{};
  LayoutKeys keys_;
  LayoutKeys popupKeys_;
};

}  // namespace siphost
