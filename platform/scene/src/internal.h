// Helpers shared by the framework's sources.
#pragma once

#include <string>

#include "platform/gdi.h"
#include "platform/types.h"

namespace scenix {

// A font of the process-wide cache (fonts live as long as the process, so controls may keep
// them across scene reloads). height: character height in pixels.
HFONT CachedFont(const std::u16string& face, int height, int weight, bool italic);
// The font of controls that were given none.
HFONT DefaultFont();

// A device path for a name: as given when it starts with '\' or '/', else under folder
// (which ends with '\').
std::u16string DevicePath(LPCWSTR name, const char16_t* folder);

// A line on the debugger output, prefixed with "[Scenix] ".
void Debug(const std::string& text);

inline bool Intersects(const RECT& a, const RECT* b) {
  return b == nullptr || (a.left < b->right && b->left < a.right && a.top < b->bottom && b->top < a.bottom);
}
inline RECT Offset(RECT r, POINT by) {
  r.left += by.x;
  r.right += by.x;
  r.top += by.y;
  r.bottom += by.y;
  return r;
}

}  // namespace scenix
