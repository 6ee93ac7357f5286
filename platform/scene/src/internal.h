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

// How far the pen moves before a press on a scrolling list or scene becomes a drag, and
// where a pressed control is told the pen went up when the press became a drag (no click).
constexpr int kDragThreshold = 8;
constexpr POINT kNowhere{-100000, -100000};

// The scroll indicator along the right edge of a view: a thin thumb as long as the view's
// share of the content, at the scroll position. Nothing when everything shows.
void DrawScrollIndicator(HDC dc, const RECT& view, int viewLength, int contentLength, int offset);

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
