// siphost's window: the device screen on the desktop through SDL2, each screen pixel a
// square of scale x scale. The left mouse button is the pen; the keyboard's keys are the
// device's hardware keys, played through its keyboard driver. Steps reach it as mouse
// events through SDL's event queue, so they take the path a person's mouse takes.
#pragma once

#include <string>
#include <vector>

#include "runner.h"

struct SDL_Window;
union SDL_Event;

namespace siphost {

class ScreenWindow final : public Screen {
 public:
  static constexpr int kMaxScale = 8;

  explicit ScreenWindow(int scale) : scale_(scale) {}
  ~ScreenWindow() override;
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  // Opens the window at the screen's size. False with a one-line reason when there is no
  // display to open it on.
  bool Open(std::string* error);
  // Hands the mouse and the keys to the device, on the real clock, until the window is
  // closed (or Ctrl+Q). Ctrl+R rotates the screen through the runner.
  void Interact(Runner* runner);

  // Screen
  bool Pen(UINT message, POINT point) override;
  void Show() override;
  bool Picture(const std::string& file, int* width, int* height, std::string* error) override;

 private:
  // What one event does; steps_ set: only the events the steps pushed count.
  void Handle(const SDL_Event& event, Runner* runner);
  void HandleKey(const SDL_Event& event, Runner* runner);
  void PenEvent(UINT message, int windowX, int windowY);
  // Takes every queued event.
  void Drain(Runner* runner);
  // What the window shows, read back from the display (or SDL's copy of it).
  bool ReadWindow(std::vector<DWORD>* pixels, int* width, int* height);

  int scale_;
  SDL_Window* window_ = nullptr;
  bool videoStarted_ = false;
  bool quit_ = false;
  bool penDown_ = false;
  bool steps_ = true;
  bool lastTaken_ = false;
  POINT lastPen_{};
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::vector<DWORD> shown_;
};

}  // namespace siphost
