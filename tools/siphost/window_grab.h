// A picture of a window as the display shows it, read back from the X server. Kept apart
// from the rest of the window code, since the X headers' macros meet the platform's names.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace siphost {

// The window's pixels as 0x00RRGGBB, rows from the top. False when the window is not on an
// X display or cannot be read.
bool GrabX11Window(SDL_Window* window, std::vector<std::uint32_t>* pixels, int* width, int* height);

}  // namespace siphost
