#include "window_grab.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace siphost {

namespace {

bool g_failed = false;

int NoteError(Display*, XErrorEvent*) {
  g_failed = true;
  return 0;
}

// The value of a pixel's channel under its mask, as 8 bits.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
  return static_cast<std::uint32_t>(value * 255 / top);
}

}  // namespace

bool GrabX11Window(SDL_Window* window, std::vector<std::uint32_t>* pixels, int* width, int* height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const ::Window handle = info.info.x11.window;
  XSync(display, False);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, handle, &attributes) || attributes.map_state != IsViewable) return false;
  // A window that is not wholly on the screen cannot be read: the X server answers with an
  // error, which must not end the program.
  g_failed = false;
  XErrorHandler previous = XSetErrorHandler(NoteError);
  XImage* image = XGetImage(display, handle, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image == nullptr || g_failed) {
    if (image != nullptr) XDestroyImage(image);
    return false;
  }
  *width = attributes.width;
  *height = attributes.height;
  pixels->resize(static_cast<size_t>(*width) * *height);
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      (*pixels)[static_cast<size_t>(y) * *width + x] =
          Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 | Channel(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace siphost
