#include "window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "output.h"
#include "platform/devices.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "script.h"
#include "window_grab.h"

namespace siphost {

namespace {

// The mouse that the steps' events name, so a person's mouse over the window does not
// mix into a run of steps.
constexpr Uint32 kStepsMouse = 0x7E57;
// How long the loop waits for an event before it runs the device's timers and shows the
// screen again.
constexpr int kFrameMs = 10;

// The device's virtual-key code of a key of this keyboard, or 0.
BYTE HardwareKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<BYTE>(0x41 + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<BYTE>(0x30 + (key - SDLK_0));
  switch (key) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_LGUI: return 0x5B;
    // The device's keyboard key; desktops often keep the GUI keys for themselves, so F1
    // plays it too.
    case SDLK_RGUI:
    case SDLK_F1: return 0x5C;
    default: return 0;
  }
}

HBITMAP BitmapOf(const std::vector<DWORD>& pixels, int width, int height) {
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, width, height);
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0 || info.bmBits == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(info.bmBits) + static_cast<size_t>(y) * info.bmWidthBytes);
    std::copy_n(pixels.data() + static_cast<size_t>(y) * width, width, row);
  }
  return bitmap;
}

}  // namespace

ScreenWindow::~ScreenWindow() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool ScreenWindow::Open(std::string* error) {
  // SDL would try every video driver it has; without a desktop to show the window on there is
  // nothing to try, unless a driver is asked for by name.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("SDL_VIDEODRIVER") == nullptr) {
    *error = "--window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("--window cannot reach the display: ") + SDL_GetError();
    return false;
  }
  videoStarted_ = true;
  screenWidth_ = GetSystemMetrics(SM_CXSCREEN);
  screenHeight_ = GetSystemMetrics(SM_CYSCREEN);
  window_ = SDL_CreateWindow("siphost", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth_ * scale_,
                             screenHeight_ * scale_, SDL_WINDOW_SHOWN);
  if (window_ == nullptr) {
    *error = std::string("--window cannot open a window: ") + SDL_GetError();
    return false;
  }
  Out("host window %dx%d (screen %dx%d, scale %d)", screenWidth_ * scale_, screenHeight_ * scale_, screenWidth_,
      screenHeight_, scale_);
  return true;
}

void ScreenWindow::Show() {
  if (window_ == nullptr) return;
  std::vector<DWORD> pixels;
  int width = 0, height = 0;
  if (!PlatformReadScreen(&pixels, &width, &height)) return;
  const bool resized = width != screenWidth_ || height != screenHeight_;
  if (resized) {
    screenWidth_ = width;
    screenHeight_ = height;
    SDL_SetWindowSize(window_, width * scale_, height * scale_);
    Out("host window %dx%d (screen %dx%d, scale %d)", width * scale_, height * scale_, width, height, scale_);
  }
  if (!resized && pixels == shown_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  // Each screen pixel becomes a square of the scale's size.
  const int w = width * scale_, h = height * scale_;
  std::vector<Uint32> scaled(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const DWORD* row = pixels.data() + static_cast<size_t>(y / scale_) * width;
    Uint32* out = scaled.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) out[x] = row[x / scale_];
  }
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(scaled.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_XRGB8888);
  if (source == nullptr) return;
  SDL_BlitSurface(source, nullptr, surface, nullptr);
  SDL_FreeSurface(source);
  if (SDL_UpdateWindowSurface(window_) == 0) shown_ = std::move(pixels);
}

void ScreenWindow::PenEvent(UINT message, int windowX, int windowY) {
  // The pen cannot leave the screen: a drag past the window's edge stays on it.
  const int x = std::clamp(windowX / scale_, 0, std::max(screenWidth_ - 1, 0));
  const int y = std::clamp(windowY / scale_, 0, std::max(screenHeight_ - 1, 0));
  lastPen_ = POINT{x, y};
  lastTaken_ = PlatformPenInput(message, x, y) != FALSE;
  PlatformPumpMessages();
}

void ScreenWindow::HandleKey(const SDL_Event& event, Runner* runner) {
  const bool down = event.type == SDL_KEYDOWN;
  if (event.key.repeat != 0) return;
  if ((event.key.keysym.mod & KMOD_CTRL) != 0) {
    if (!down) return;
    if (event.key.keysym.sym == SDLK_q) quit_ = true;
    if (event.key.keysym.sym == SDLK_r && runner != nullptr && !penDown_) {
      Out("> rotate");
      runner->Rotate();
    }
    return;
  }
  const BYTE code = HardwareKeyOf(event.key.keysym.sym);
  if (code == 0) return;
  Out("> hwkey %s %s", HexCode(code).c_str(), down ? "down" : "up");
  PlatformPressHardwareKey(code, down ? TRUE : FALSE);
  PlatformPumpMessages();
}

void ScreenWindow::Handle(const SDL_Event& event, Runner* runner) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      // Shown again whole after the desktop covered it.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) shown_.clear();
      // The pen cannot stay down on a window the mouse has left for another program.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && penDown_ && !steps_) {
        penDown_ = false;
        PenEvent(WM_LBUTTONUP, lastPen_.x * scale_, lastPen_.y * scale_);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT || (steps_ && event.button.which != kStepsMouse)) break;
      if (event.type == SDL_MOUSEBUTTONDOWN && !penDown_) {
        penDown_ = true;
        PenEvent(WM_LBUTTONDOWN, event.button.x, event.button.y);
      } else if (event.type == SDL_MOUSEBUTTONUP && penDown_) {
        penDown_ = false;
        PenEvent(WM_LBUTTONUP, event.button.x, event.button.y);
      }
      break;
    case SDL_MOUSEMOTION:
      if (!penDown_ || (steps_ && event.motion.which != kStepsMouse)) break;
      PenEvent(WM_MOUSEMOVE, event.motion.x, event.motion.y);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!steps_) HandleKey(event, runner);
      break;
    default:
      break;
  }
}

void ScreenWindow::Drain(Runner* runner) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event, runner);
}

bool ScreenWindow::Pen(UINT message, POINT point) {
  if (window_ == nullptr) return false;
  SDL_Event event{};
  // The middle of the pixel's square, which maps back to the pixel at any scale.
  const int x = point.x * scale_ + scale_ / 2, y = point.y * scale_ + scale_ / 2;
  if (message == WM_MOUSEMOVE) {
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(window_);
    event.motion.which = kStepsMouse;
    event.motion.state = SDL_BUTTON_LMASK;
    event.motion.x = x;
    event.motion.y = y;
  } else {
    event.type = message == WM_LBUTTONDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(window_);
    event.button.which = kStepsMouse;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = message == WM_LBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
  }
  // A pen event the window would not pass on (an up without a down) reaches no window.
  lastTaken_ = false;
  if (SDL_PushEvent(&event) != 1) return false;
  Drain(nullptr);
  Show();
  return lastTaken_;
}

bool ScreenWindow::ReadWindow(std::vector<DWORD>* pixels, int* width, int* height) {
  std::vector<std::uint32_t> grabbed;
  if (GrabX11Window(window_, &grabbed, width, height)) {
    pixels->assign(grabbed.begin(), grabbed.end());
    return true;
  }
  // Not on an X display: what SDL last handed to the display.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  SDL_Surface* copy = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_XRGB8888, 0);
  if (copy == nullptr) return false;
  *width = copy->w;
  *height = copy->h;
  pixels->resize(static_cast<size_t>(copy->w) * copy->h);
  for (int y = 0; y < copy->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(copy->pixels) + y * copy->pitch);
    for (int x = 0; x < copy->w; ++x) (*pixels)[static_cast<size_t>(y) * copy->w + x] = row[x] & 0xFFFFFFu;
  }
  SDL_FreeSurface(copy);
  return true;
}

bool ScreenWindow::Picture(const std::string& file, int* width, int* height, std::string* error) {
  PlatformPumpMessages();
  Show();
  std::vector<DWORD> pixels;
  if (window_ == nullptr || !ReadWindow(&pixels, width, height)) {
    *error = "cannot read the window back from the display";
    return false;
  }
  HBITMAP bitmap = BitmapOf(pixels, *width, *height);
  const bool written = bitmap != nullptr && PlatformWriteBitmapPng(bitmap, file.c_str());
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (!written) *error = "cannot write " + file;
  return written;
}

void ScreenWindow::Interact(Runner* runner) {
  steps_ = false;
  Out("host window: the mouse is the pen; keys play the device's hardware keys (F1 the keyboard key 0x5C); "
      "Ctrl+R rotates; Ctrl+Q or closing the window ends");
  shown_.clear();
  while (!quit_) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kFrameMs)) {
      Handle(event, runner);
      Drain(runner);
    }
    PlatformPumpMessages();
    Runner::ShowDeviceRecords();
    Show();
  }
  if (penDown_) {
    penDown_ = false;
    PenEvent(WM_LBUTTONUP, lastPen_.x * scale_, lastPen_.y * scale_);
  }
  steps_ = true;
}

}  // namespace siphost
