// Window classes, windows and their tree, placement, painting state, capture, focus, pen
// input and the screen.
#include <algorithm>
#include <atomic>

#include "platform/text.h"
#include "shared_object.h"
#include "window_directory.h"
#include "window_internal.h"

namespace platform {

namespace {

constexpr std::uint32_t kFirstWindowValue = 0x00100004u;
constexpr std::uint32_t kLastWindowValue = 0x7FFFFFF0u;
// Starting from a multiple of 4 and stepping by 4 keeps the two low bits clear.
// SetForegroundWindow relies on that: it reads the lowest bit as a request flag.
constexpr std::uint32_t kWindowValueStep = 4;

// Window values come from one counter shared by the processes of a device root, so that a
// window can later be named to another process without meeting one of its own. A value
// this process used under an earlier root is never handed out again.
struct WindowNumbers {
  // The root generation the counter was opened under; when it no longer matches,
  // NextWindowValueLocked opens the counter again.
  unsigned generation = ~0u;
  std::shared_ptr<SharedObject> counter;
  // The last value handed out here. It is kept when the root changes, which is what stops old
  // values from coming back.
  std::uint32_t last = 0;
};

// Returns the next free value, or 0 when the range is used up; CreateWindowExW reports 0 as a
// failure. The caller holds the window mutex, which guards numbers within the process.
std::uint32_t NextWindowValueLocked() {
  static WindowNumbers* numbers = new WindowNumbers;
  if (numbers->generation != RootGeneration()) {
    numbers->generation = RootGeneration();
    bool existed = false;
    numbers->counter = SharedObject::Open(
        'w', u"window numbers", sizeof(std::uint32_t), true,
        [](void* payload) { *static_cast<std::uint32_t*>(payload) = 0; }, &existed);
  }
  std::uint32_t value = 0;
  // Without a shared counter the numbering goes on from this process's own last value.
  void* payload = numbers->counter ? numbers->counter->Payload() : nullptr;
  if (payload != nullptr) {
    std::atomic_ref<std::uint32_t> shared(*static_cast<std::uint32_t*>(payload));
    std::uint32_t seen = shared.load();
    do {
      // Goes one step past the larger of the shared and the own value. Both at 0 give 0x00100004;
      // a fresh counter at 0 with last at 0x00100020 gives 0x00100024.
      value = std::max(std::max(seen, numbers->last), kFirstWindowValue - kWindowValueStep) + kWindowValueStep;
      // Checked before the exchange, so a full range leaves the shared counter as it is.
      if (value > kLastWindowValue) return 0;
    } while (!shared.compare_exchange_weak(seen, value));
  } else {
    value = std::max(numbers->last, kFirstWindowValue - kWindowValueStep) + kWindowValueStep;
    if (value > kLastWindowValue) return 0;
  }
  numbers->last = value;
  return value;
}

// A handle wider than 32 bits maps to 0, a value no window gets, so the lookup fails instead of
// matching another window by its low half.
std::uint32_t Key(HWND window) {
  auto v = reinterpret_cast<std::uintptr_t>(window);
  return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
}

bool ClassNamesEqual(std::u16string_view a, std::u16string_view b) { return EqualsNoCase(a, b); }

// A class of the given instance wins; failing that, the first one with the same name is returned,
// unless exactInstance is set. Registering and unregistering ask for the exact instance, creating
// a window does not.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name, HINSTANCE instance, bool exactInstance) {
  if (name == nullptr) return nullptr;
  WindowState& s = Windows();
  std::shared_ptr<WindowClass> any;
  for (auto& c : s.classes) {
    if (!ClassNamesEqual(c->name, name)) continue;
    if (c->info.hInstance == instance) return c;
    if (!any) any = c;
  }
  return exactInstance ? nullptr : any;
}

// The sibling list a window sits in.
std::vector<HWND>* SiblingsLocked(const Window& w) {
  // The pointer leads into the window state or into the parent object, so it is good only while
  // the mutex is held. It is null when a child's parent can no longer be found.
  WindowState& s = Windows();
  if (w.IsChild()) {
    auto parent = FindWindowLocked(w.parent);
    return parent ? &parent->children : nullptr;
  }
  return &s.topLevel;
}

// A null list or a handle that is not in it changes nothing.
void RemoveFromList(std::vector<HWND>* list, HWND h) {
  if (list == nullptr) return;
  list->erase(std::remove(list->begin(), list->end(), h), list->end());
}

// Puts a window at the top of its band: top-level windows keep the topmost ones first.
void InsertAtTopLocked(const Window& w) {
  std::vector<HWND>* list = SiblingsLocked(w);
  if (list == nullptr) return;
  // Removing first lets the same call serve new and already listed windows without duplicates.
  // Positions are taken afterwards, since erasing invalidates iterators.
  RemoveFromList(list, w.handle);
  auto at = list->begin();
  // The front of the list is the top. A window that is not topmost goes behind the leading topmost
  // run: D put into [A topmost, B topmost, C] gives [A, B, D, C].
  if (!w.IsChild() && (w.exStyle & WS_EX_TOPMOST) == 0) {
    while (at != list->end()) {
      auto other = FindWindowLocked(*at);
      if (!other || (other->exStyle & WS_EX_TOPMOST) == 0) break;
      ++at;
    }
  }
  list->insert(at, w.handle);
}

void InsertAtBottomLocked(const Window& w) {
  std::vector<HWND>* list = SiblingsLocked(w);
  if (list == nullptr) return;
  RemoveFromList(list, w.handle);
  auto at = list->end();
  // A topmost window sinks only to the end of the topmost run: D put into [A topmost, C] gives [A,
  // D, C]. Other windows go to the very end.
  if (!w.IsChild() && (w.exStyle & WS_EX_TOPMOST) != 0) {
    at = list->begin();
    while (at != list->end()) {
      auto other = FindWindowLocked(*at);
      if (!other || (other->exStyle & WS_EX_TOPMOST) == 0) break;
      ++at;
    }
  }
  list->insert(at, w.handle);
}

// Places the window directly below after. If after is not in the same list, for example because it
// has another parent, the window goes to the end.
void InsertAfterLocked(const Window& w, HWND after) {
  std::vector<HWND>* list = SiblingsLocked(w);
  if (list == nullptr) return;
  RemoveFromList(list, w.handle);
  auto it = std::find(list->begin(), list->end(), after);
  list->insert(it == list->end() ? list->end() : it + 1, w.handle);
}

void WakeQueueLocked(const std::shared_ptr<Queue>& queue) {
  if (queue) queue->wake.notify_all();
}

// Marks part of a window (client coordinates; null = all) as needing paint, and the part of
// each visible child under it.
void InvalidateLocked(Window& w, const RECT* area, bool erase) {
  RECT client{0, 0, w.Width(), w.Height()};
  RECT r = client;
  // An area that misses the window changes neither its state nor that of its children.
  if (area != nullptr && !IntersectRect(&r, area, &client)) return;
  if (IsRectEmpty(&r)) return;
  if (w.invalid) {
    // The update area is a single bounding rectangle: (0,0,10,10) joined with (20,20,30,30)
    // becomes (0,0,30,30).
    UnionRect(&w.update, &w.update, &r);
  } else {
    w.update = r;
    w.invalid = true;
  }
  // A pending erase request is kept even if this call does not ask for one; it goes when the area
  // is painted or validated.
  w.erase = w.erase || erase;
  // PaintWindow compares this number before and after WM_PAINT to notice areas that were marked in
  // between.
  ++w.invalidSerial;
  WakeQueueLocked(w.queue);
  for (HWND ch : w.children) {
    auto child = FindWindowLocked(ch);
    if (!child || (child->style & WS_VISIBLE) == 0) continue;
    RECT part;
    if (!IntersectRect(&part, &r, &child->rect)) continue;
    // Turns parent coordinates into the child's own. For a child at (10,20,60,70) and an area
    // (0,0,30,30), the overlap (10,20,30,30) becomes (0,0,20,10).
    OffsetRect(&part, -child->rect.left, -child->rect.top);
    InvalidateLocked(*child, &part, erase);
  }
}

// After a visible child moved, was hidden or destroyed: its parent paints the old area.
void InvalidateParentAreaLocked(const Window& w, const RECT& area) {
  // A top-level window has a surface of its own, so moving it away damages no other window's
  // pixels.
  if (!w.IsChild()) return;
  auto parent = FindWindowLocked(w.parent);
  if (parent) InvalidateLocked(*parent, &area, true);
}

// Climbs from a child to the window that owns the surface. If a parent is missing, the last window
// found is returned; an unknown handle gives null.
HWND TopLevelOfLocked(HWND h) {
  auto w = FindWindowLocked(h);
  while (w && w->IsChild()) {
    auto parent = FindWindowLocked(w->parent);
    if (!parent) break;
    w = parent;
  }
  return w ? w->handle : nullptr;
}

// The right and bottom edges lie outside, so windows side by side do not both claim their shared
// edge.
bool ContainsLocked(const Window& w, POINT p) {
  return p.x >= w.rect.left && p.x < w.rect.right && p.y >= w.rect.top && p.y < w.rect.bottom;
}

// Descends from a visible window to its deepest visible child under p (p in the window's
// parent coordinates).
HWND DeepestAtLocked(const Window& w, POINT p) {
  // For a window at (100,50), the point (130,70) becomes (30,20), which is the system its
  // children's rectangles use.
  POINT inner{p.x - w.rect.left, p.y - w.rect.top};
  // The front child is the highest, so the first visible hit is the one the user sees. The search
  // does not come back to lower siblings.
  for (HWND ch : w.children) {
    auto child = FindWindowLocked(ch);
    if (!child || (child->style & WS_VISIBLE) == 0 || !ContainsLocked(*child, inner)) continue;
    return DeepestAtLocked(*child, inner);
  }
  return w.handle;
}

BOOL DestroyTree(HWND window);

// Gives null for an empty size, so callers must expect a window without a surface.
HBITMAP NewSurface(LONG width, LONG height) {
  return width > 0 && height > 0 ? CreateCompatibleBitmap(nullptr, width, height) : nullptr;
}

// A top-level window's surface follows its size; what still fits is kept.
void FitSurfaceLocked(Window& w) {
  // Children draw into the surface of their top-level window and have none themselves.
  if (w.IsChild()) return;
  BITMAP old{};
  // An unchanged size keeps the surface and with it the pixels.
  if (w.surface != nullptr && GetObjectW(w.surface, sizeof old, &old) != 0 && old.bmWidth == w.Width() &&
      old.bmHeight == w.Height()) {
    return;
  }
  HBITMAP fresh = NewSurface(w.Width(), w.Height());
  if (fresh != nullptr && w.surface != nullptr) {
    HDC from = PlatformCreateSurfaceDC(w.surface, 0, 0, nullptr);
    HDC to = PlatformCreateSurfaceDC(fresh, 0, 0, nullptr);
    if (from != nullptr && to != nullptr) {
      // Copies the common part: going from 100x80 to 60x120 keeps 60x80 pixels.
      BitBlt(to, 0, 0, std::min(old.bmWidth, w.Width()), std::min(old.bmHeight, w.Height()), from, 0, 0, SRCCOPY);
    }
    if (from != nullptr) DeleteDC(from);
    if (to != nullptr) DeleteDC(to);
  }
  if (w.surface != nullptr) DeleteObject(w.surface);
  // Null after a change to an empty size; the next change to a real size starts with a new bitmap.
  w.surface = fresh;
}

// A context over a window's part of its top-level surface, clipped to the window, its
// parents and, when given, a client rectangle.
HDC SurfaceDcLocked(const Window& w, const RECT* clientClip) {
  std::shared_ptr<Window> top = FindWindowLocked(TopLevelOfLocked(w.handle));
  if (!top || top->surface == nullptr) return Fail(ERROR_INVALID_WINDOW_HANDLE, HDC(nullptr));
  POINT topOrigin = ScreenOriginLocked(*top), origin = ScreenOriginLocked(w);
  // The window's offset within the shared surface: with the top-level window at (100,50) and a
  // child at screen (130,90), it is (30,40).
  LONG ox = origin.x - topOrigin.x, oy = origin.y - topOrigin.y;
  RECT clip{ox, oy, ox + w.Width(), oy + w.Height()};
  std::shared_ptr<Window> parent = w.IsChild() ? FindWindowLocked(w.parent) : nullptr;
  while (parent) {
    POINT po = ScreenOriginLocked(*parent);
    RECT area{po.x - topOrigin.x, po.y - topOrigin.y, po.x - topOrigin.x + parent->Width(),
              po.y - topOrigin.y + parent->Height()};
    // Each parent can only narrow the clip. Once it is empty, later intersections leave it empty.
    // IntersectRect computes into a local first, so the result may also be an input.
    IntersectRect(&clip, &clip, &area);
    parent = parent->IsChild() ? FindWindowLocked(parent->parent) : nullptr;
  }
  RECT whole{0, 0, top->Width(), top->Height()};
  IntersectRect(&clip, &clip, &whole);
  if (clientClip != nullptr) {
    RECT part = *clientClip;
    // The caller's rectangle is in client coordinates and must be moved to surface coordinates
    // before it can be intersected.
    OffsetRect(&part, ox, oy);
    IntersectRect(&clip, &clip, &part);
  }
  return PlatformCreateSurfaceDC(top->surface, ox, oy, &clip);
}

// What the screen shows of area now: the visible top-level windows, the lowest first, each
// at its place; black where no window is. Null for an empty area.
HBITMAP ComposeScreenLocked(const RECT& area) {
  HBITMAP picture = NewSurface(area.right - area.left, area.bottom - area.top);
  if (picture == nullptr) return nullptr;
  HDC target = PlatformCreateSurfaceDC(picture, 0, 0, nullptr);
  if (target == nullptr) {
    DeleteObject(picture);
    return nullptr;
  }
  WindowState& s = Windows();
  // The list runs from top to bottom, so it is walked backwards to let higher windows cover lower
  // ones.
  for (auto it = s.topLevel.rbegin(); it != s.topLevel.rend(); ++it) {
    std::shared_ptr<Window> w = FindWindowLocked(*it);
    if (!w || (w->style & WS_VISIBLE) == 0 || w->surface == nullptr) continue;
    HDC source = PlatformCreateSurfaceDC(w->surface, 0, 0, nullptr);
    if (source == nullptr) continue;
    // Placed relative to area: with area.left 50, a window at x 80 lands at 30. Its children come
    // along, as they draw into the same surface.
    BitBlt(target, w->rect.left - area.left, w->rect.top - area.top, w->Width(), w->Height(), source, 0, 0, SRCCOPY);
    DeleteDC(source);
  }
  DeleteDC(target);
  return picture;
}

}  // namespace

// Created on first use and never deleted, so late calls during shutdown still find it. Functions
// ending in Locked expect the caller to hold its mutex.
WindowState& Windows() {
  static WindowState* state = new WindowState;
  return *state;
}

// The shared pointer keeps the object alive after the window has left the map, which DestroyTree
// and UpdateWindow count on.
std::shared_ptr<Window> FindWindowLocked(HWND window) {
  WindowState& s = Windows();
  auto it = s.windows.find(Key(window));
  return it == s.windows.end() ? nullptr : it->second;
}

// A child's rectangle is relative to its parent and a top-level one to the screen, so the offsets
// add up on the way to the top.
POINT ScreenOriginLocked(const Window& window) {
  POINT p{window.rect.left, window.rect.top};
  const Window* w = &window;
  while (w->IsChild()) {
    auto parent = FindWindowLocked(w->parent);
    if (!parent) break;
    p.x += parent->rect.left;
    p.y += parent->rect.top;
    // The raw pointer outlives the local shared pointer, but the map still holds the window as
    // long as the mutex is held.
    w = parent.get();
  }
  return p;
}

// The window and all its parents must have WS_VISIBLE. A child whose parent cannot be found counts
// as hidden.
bool VisibleLocked(const Window& window) {
  const Window* w = &window;
  for (;;) {
    if ((w->style & WS_VISIBLE) == 0) return false;
    if (!w->IsChild()) return true;
    auto parent = FindWindowLocked(w->parent);
    if (!parent) return false;
    w = parent.get();
  }
}

// The procedure is read under the mutex but called without it: it will call window functions that
// lock the same mutex, which is not recursive and would deadlock.
LRESULT CallProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = nullptr;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    procedure = window->procedure;
  }
  return procedure != nullptr ? procedure(window->handle, message, wParam, lParam)
                              : DefWindowProcW(window->handle, message, wParam, lParam);
}

// Sends WM_PAINT if the window still needs it. The mark is tested again here because a window
// painted earlier in the same UpdateWindow pass may have validated this one.
void PaintWindow(const std::shared_ptr<Window>& window) {
  unsigned serial = 0;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    if (!window->invalid) return;
    serial = window->invalidSerial;
  }
  CallProcedure(window, WM_PAINT, 0, 0);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  // A procedure that did not call BeginPaint leaves the mark in place; it is cleared so the window
  // does not ask for painting forever. If the serial moved on, something was marked during the
  // painting and must stay.
  if (window->invalid && window->invalidSerial == serial) {
    window->invalid = false;
    window->erase = false;
  }
}

namespace {

// Other processes find top-level windows by class and title.
void PublishIfTopLevel(HWND window) {
  // The strings are copied so that PublishTopLevel runs without the mutex held.
  std::u16string className, title;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    auto w = FindWindowLocked(window);
    if (!w || w->IsChild() || w->destroying) return;
    className = w->windowClass->name;
    title = w->title;
  }
  PublishTopLevel(window, className, title);
}

// Tears a window down in stages: owned windows, WM_DESTROY, children, then its own traces in the
// shared state. Messages and recursive calls go out between the locked sections, since both take
// the mutex again.
BOOL DestroyTree(HWND window) {
  std::shared_ptr<Window> w;
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    w = FindWindowLocked(window);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // A handler that destroys the window again from WM_DESTROY ends here, as does a cycle through
    // owners.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Only collected here: destroying them in the loop would change the map being walked.
    for (auto& [key, other] : Windows().windows) {
      if (other->owner == window && !other->destroying) owned.push_back(other->handle);
    }
  }
  for (HWND h : owned) DestroyTree(h);
  bool wasForeground = false;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    if (Windows().foreground == window) {
      // Cleared before the message is sent, so a handler that asks for the foreground window is
      // not given this one.
      Windows().foreground = nullptr;
      wasForeground = true;
    }
  }
  if (wasForeground) SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  // Sent before the children go, so the handler can still reach them.
  SendMessageW(window, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    // Read after WM_DESTROY, which may have changed the list, and copied because each destroyed
    // child removes itself from the original.
    children = w->children;
  }
  for (HWND h : children) DestroyTree(h);

  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    WindowState& s = Windows();
    // The parent must still be in the map for this. It is, because a parent erases itself only
    // after its children.
    if ((w->style & WS_VISIBLE) != 0) InvalidateParentAreaLocked(*w, w->rect);
    RemoveFromList(SiblingsLocked(*w), window);
    if (s.capture == window) s.capture = nullptr;  // the window is gone: nobody to tell
    if (s.focus == window) s.focus = nullptr;
    // Tested again, since the handlers that ran in between may have made the window the foreground
    // window once more.
    if (s.foreground == window) s.foreground = nullptr;
    ForgetWindowLocked(window, w->queue.get());
    if (w->surface != nullptr) DeleteObject(w->surface);
    w->surface = nullptr;
    // UnregisterClassW refuses while this count is above zero.
    if (w->windowClass) --w->windowClass->windows;
    // The local w keeps the object alive past this point, but the handle can no longer be looked
    // up.
    s.windows.erase(Key(window));
  }
  UnpublishTopLevel(window);
  return TRUE;
}

}  // namespace

}  // namespace platform

using namespace platform;

// ---- classes ---------------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == 0 ||
      windowClass->lpfnWndProc == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, ATOM(0));
  }
  std::lock_guard<std::mutex> lock(Windows().mutex);
  WindowState& s = Windows();
  // The same name may be registered again under another instance.
  if (FindClassLocked(windowClass->lpszClassName, windowClass->hInstance, true)) {
    return Fail(ERROR_CLASS_ALREADY_EXISTS, ATOM(0));
  }
  // Atoms count upwards and are not reused after UnregisterClassW. Stopping here keeps the 16-bit
  // counter from wrapping to 0, the failure value.
  if (s.nextAtom == 0xFFFF) return Fail(ERROR_NOT_ENOUGH_MEMORY, ATOM(0));
  auto c = std::make_shared<WindowClass>();
  c->name = windowClass->lpszClassName;
  c->info = *windowClass;
  // The caller's strings need not outlive the call. The name has been copied into c->name; the
  // menu name is not kept.
  c->info.lpszClassName = nullptr;
  c->info.lpszMenuName = nullptr;
  c->atom = s.nextAtom++;
  s.classes.push_back(c);
  SetLastError(ERROR_SUCCESS);
  return c->atom;
}

// Only the exact instance's class is removed, and only when none of its windows is left, because
// windows go on reading their class.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  WindowState& s = Windows();
  auto c = FindClassLocked(className, instance, true);
  if (!c) return Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
  if (c->windows > 0) return Fail(ERROR_CLASS_HAS_WINDOWS, FALSE);
  s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), c), s.classes.end());
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR className, int maxCount) {
  if (className == nullptr || maxCount <= 0) return Fail(ERROR_INVALID_PARAMETER, 0);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
  const std::u16string& name = w->windowClass->name;
  // Cuts a long name to leave room for the terminator: "Button" with maxCount 5 gives "Butt" and
  // returns 4.
  size_t n = std::min(name.size(), static_cast<size_t>(maxCount - 1));
  name.copy(className, n);
  className[n] = 0;
  return static_cast<int>(n);
}

// ---- windows -------------------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  // The window is filled in and listed under the mutex, then WM_CREATE, showing and publishing
  // follow without it, because the handlers call back into these functions.
  std::shared_ptr<Queue> queue = CurrentQueue();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    WindowState& s = Windows();
    auto c = FindClassLocked(className, instance, false);
    if (!c) return Fail(ERROR_CANNOT_FIND_WND_CLASS, HWND(nullptr));
    std::shared_ptr<Window> parentWindow;
    if (parent != nullptr) {
      parentWindow = FindWindowLocked(parent);
      if (!parentWindow) return Fail(ERROR_INVALID_WINDOW_HANDLE, HWND(nullptr));
    }
    // A parent is optional for a top-level window but required for a child, whose coordinates and
    // surface depend on it.
    if ((style & WS_CHILD) != 0 && !parentWindow) return Fail(ERROR_TLW_WITH_WSCHILD, HWND(nullptr));
    std::uint32_t value = NextWindowValueLocked();
    if (value == 0) return Fail(ERROR_NOT_ENOUGH_MEMORY, HWND(nullptr));
    w->handle = reinterpret_cast<HWND>(UlongToHandle(value));
    w->windowClass = c;
    w->procedure = c->info.lpfnWndProc;
    // Visibility is held back until WM_CREATE has succeeded. ShowWindow below then sees a real
    // change, marks the window for painting and sends WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    if ((style & WS_CHILD) != 0) {
      w->parent = parent;
      // For a child window the menu argument carries its id.
      w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (parentWindow) {
      // Owners are top-level windows: if a button is passed as the parent, the window that
      // contains it becomes the owner.
      w->owner = TopLevelOfLocked(parent);
    }
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    // A default or negative size becomes 0, so such a window has no surface until it is given a
    // size.
    if (width == CW_USEDEFAULT || width < 0) width = 0;
    if (height == CW_USEDEFAULT || height < 0) height = 0;
    w->rect = RECT{x, y, x + width, y + height};
    w->instance = instance;
    w->title = windowName != nullptr ? windowName : u"";
    w->queue = queue;
    ++c->windows;
    // Listed before WM_CREATE, so the procedure can already use its handle.
    s.windows.emplace(value, w);
    InsertAtTopLocked(*w);
    FitSurfaceLocked(*w);
  }
  // Carries the requested style, including WS_VISIBLE, but the position and size after the
  // defaults were replaced.
  CREATESTRUCTW create{parameter, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  // Answering -1 rejects the creation; the window is then destroyed the usual way, so the
  // procedure also gets WM_DESTROY.
  if (SendMessageW(w->handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyTree(w->handle);
    return Fail(ERROR_INVALID_PARAMETER, HWND(nullptr));
  }
  // The procedure may have destroyed the window from within WM_CREATE or a message that followed.
  if (!IsWindow(w->handle)) return Fail(ERROR_INVALID_WINDOW_HANDLE, HWND(nullptr));
  if ((style & WS_VISIBLE) != 0) ShowWindow(w->handle, SW_SHOW);
  PublishIfTopLevel(w->handle);
  SetLastError(ERROR_SUCCESS);
  return w->handle;
}

BOOL DestroyWindow(HWND window) { return DestroyTree(window); }

// False as soon as destruction begins, although the handle can still be looked up while the
// handlers run.
BOOL IsWindow(HWND window) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  return w && !w->destroying ? TRUE : FALSE;
}

namespace {
BOOL StoreTitle(HWND window, LPCWSTR text);
}  // namespace

// Default handling for messages a procedure passes on or a window without a procedure receives.
// Unknown messages give 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // There may be no context, for instance when the window has no surface. The mark is cleared
      // so that it does not keep asking to be painted.
      if (BeginPaint(window, &paint) == nullptr) {
        ValidateRect(window, nullptr);
        return 0;
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      RECT client{};
      {
        // Only the brush and size are read under the mutex; the filling happens after it is
        // released.
        std::lock_guard<std::mutex> lock(Windows().mutex);
        auto w = FindWindowLocked(window);
        if (!w) return 0;
        brush = w->windowClass->info.hbrBackground;
        client = RECT{0, 0, w->Width(), w->Height()};
      }
      // Returning 0 says the background was not erased, which BeginPaint passes on in fErase.
      if (brush == nullptr || wParam == 0) return 0;
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pos == nullptr) return 0;
      // WM_MOVE and WM_SIZE come from here. SetWindowPos sets the two flags for whatever did not
      // change, so a pure move gives no WM_SIZE. A procedure that keeps WM_WINDOWPOSCHANGED to
      // itself gets neither.
      if ((pos->flags & SWP_NOMOVE) == 0) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      if ((pos->flags & SWP_NOSIZE) == 0) SendMessageW(window, WM_SIZE, 0, MAKELPARAM(pos->cx, pos->cy));
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETTEXT:
      // Must not go through SetWindowTextW, which sends WM_SETTEXT and would lead back here
      // without end.
      return StoreTitle(window, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
      return GetWindowTextW(window, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(window);
    default:
      return 0;
  }
}

// Calls the given procedure directly, whichever one the window holds now. This lets a replacement
// pass messages on to the one SetWindowLongPtrW returned.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, LONG_PTR(0));
  switch (index) {
    case GWL_USERDATA:
      return w->userData;
    case GWL_STYLE:
      // Going through LONG extends the sign, so on a 64-bit host style 0x80000000 comes back as
      // 0xFFFFFFFF80000000.
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWL_ID:
      return w->id;
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWL_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    default:
      return Fail(ERROR_INVALID_INDEX, LONG_PTR(0));
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, LONG_PTR(0));
  LONG_PTR old = 0;
  switch (index) {
    case GWL_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      // The child/top-level kind of a window is fixed when it is made.
      w->style = (static_cast<DWORD>(value) & ~WS_CHILD) | (w->style & WS_CHILD);
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      // Stores the bits only. Changing WS_EX_TOPMOST here does not move the window in the list;
      // SetWindowPos does both.
      w->exStyle = static_cast<DWORD>(value);
      break;
    case GWL_ID:
      old = w->id;
      w->id = value;
      break;
    case GWL_WNDPROC:
      if (value == 0) return Fail(ERROR_INVALID_PARAMETER, LONG_PTR(0));
      old = reinterpret_cast<LONG_PTR>(w->procedure);
      w->procedure = reinterpret_cast<WNDPROC>(value);
      break;
    default:
      return Fail(ERROR_INVALID_INDEX, LONG_PTR(0));
  }
  // The old value may itself be 0, so a caller needs the cleared error to tell success from
  // failure.
  SetLastError(ERROR_SUCCESS);
  return old;
}

// The value is cut to 32 bits, so on a 64-bit host pointers such as the procedure need the
// LONG_PTR version.
LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrW(window, index)); }

LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

// ---- scroll bars -----------------------------------------------------------------------------

namespace {

// The window's bar of that kind, or null when the window has no such bar.
ScrollBar* ScrollBarLocked(Window& w, int bar) {
  if (bar == SB_VERT) return (w.style & WS_VSCROLL) != 0 ? &w.scroll[SB_VERT] : nullptr;
  if (bar == SB_HORZ) return (w.style & WS_HSCROLL) != 0 ? &w.scroll[SB_HORZ] : nullptr;
  return nullptr;
}

}  // namespace

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  // Reading needs the matching scroll style, whereas SetScrollInfo stores values for a window
  // without it.
  ScrollBar* b = ScrollBarLocked(*w, bar);
  if (b == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if ((info->fMask & SIF_RANGE) != 0) {
    info->nMin = b->nMin;
    info->nMax = b->nMax;
  }
  if ((info->fMask & SIF_PAGE) != 0) info->nPage = b->nPage;
  if ((info->fMask & SIF_POS) != 0) info->nPos = b->nPos;
  // No separate drag position is kept, so the tracking position is the current one.
  if ((info->fMask & SIF_TRACKPOS) != 0) info->nTrackPos = b->nPos;
  return TRUE;
}

// Stores the fields chosen by the mask, then forces the position into the resulting range and
// returns it. The clamp also runs when only the range or the page changed.
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL) {
  if (info == nullptr || (bar != SB_VERT && bar != SB_HORZ)) return Fail(ERROR_INVALID_PARAMETER, 0);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
  ScrollBar& b = w->scroll[bar];
  if ((info->fMask & SIF_RANGE) != 0) {
    b.nMin = info->nMin;
    // A reversed range collapses to its minimum.
    b.nMax = info->nMax < info->nMin ? info->nMin : info->nMax;
  }
  if ((info->fMask & SIF_PAGE) != 0) b.nPage = info->nPage;
  if ((info->fMask & SIF_POS) != 0) b.nPos = info->nPos;
  // The last position is the one that shows the final page: a range of 0 to 99 with page 10 gives
  // 99 - 9 = 90, so position 95 becomes 90. The wider type leaves room for an unsigned page beyond
  // int.
  long long page = b.nPage > 0 ? static_cast<long long>(b.nPage) - 1 : 0;
  long long top = static_cast<long long>(b.nMax) - page;
  // A page larger than the range leaves the minimum as the only position.
  if (top < b.nMin) top = b.nMin;
  if (b.nPos > top) b.nPos = static_cast<int>(top);
  if (b.nPos < b.nMin) b.nPos = b.nMin;
  return b.nPos;
}

// For a top-level window this is the owner, which may be null.
HWND GetParent(HWND window) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, HWND(nullptr));
  return w->IsChild() ? w->parent : w->owner;
}

HWND GetWindow(HWND window, UINT command) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, HWND(nullptr));
  // Children are kept highest first, so this is the top one.
  if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (command == GW_OWNER) return w->IsChild() ? nullptr : w->owner;
  std::vector<HWND>* list = SiblingsLocked(*w);
  if (list == nullptr || list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), window);
  switch (command) {
    case GW_HWNDFIRST:
      return list->front();
    case GW_HWNDLAST:
      return list->back();
    case GW_HWNDNEXT:
      // Next means one place lower and previous one place higher. Null marks either end of the
      // list.
      return it == list->end() || it + 1 == list->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == list->end() || it == list->begin() ? nullptr : *(it - 1);
    default:
      return Fail(ERROR_INVALID_PARAMETER, HWND(nullptr));
  }
}

// True at any depth below parent. A window is not its own child, and owned windows do not count.
BOOL IsChild(HWND parent, HWND window) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  while (w && w->IsChild()) {
    if (w->parent == parent) return TRUE;
    w = FindWindowLocked(w->parent);
  }
  return FALSE;
}

namespace {
// Searches from the highest window down. A null argument matches anything; the class is compared
// without regard to case, the title exactly.
HWND FindOwnWindow(LPCWSTR className, LPCWSTR windowName) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  for (HWND h : Windows().topLevel) {
    auto w = FindWindowLocked(h);
    if (!w || w->destroying) continue;
    if (className != nullptr && !ClassNamesEqual(w->windowClass->name, className)) continue;
    if (windowName != nullptr && w->title != windowName) continue;
    return h;
  }
  return nullptr;
}
}  // namespace

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  if (HWND own = FindOwnWindow(className, windowName)) return own;
  // With no criteria only this process is searched. PlatformScreenPicture uses that call to get
  // the highest window of its own.
  if (className == nullptr && windowName == nullptr) return nullptr;
  return FindPublishedWindow(className, windowName);
}

HWND WindowFromPoint(POINT point) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  for (HWND h : Windows().topLevel) {
    auto w = FindWindowLocked(h);
    // The first visible window from the top that contains the point decides, even if none of its
    // children is hit.
    if (!w || (w->style & WS_VISIBLE) == 0 || !ContainsLocked(*w, point)) continue;
    return DeepestAtLocked(*w, point);
  }
  return nullptr;
}

namespace {
BOOL StoreTitle(HWND window, LPCWSTR text) {
  std::unique_lock<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  w->title = text != nullptr ? text : u"";
  // PublishIfTopLevel locks the same mutex, so it has to be released first.
  lock.unlock();
  PublishIfTopLevel(window);
  return TRUE;
}
}  // namespace

// The text is stored first, so that a procedure that ignores WM_SETTEXT still gets it;
// controls that show their text learn of it from the message.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!StoreTitle(window, text)) return FALSE;
  // A null text is sent as an empty string, so handlers get a valid pointer. When DefWindowProcW
  // handles the message, the same title is simply stored again.
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u""));
  return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  if (text == nullptr || maxCount <= 0) return 0;
  // Emptied before the lookup, so a failed call still leaves a terminated string.
  text[0] = 0;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
  size_t n = std::min(w->title.size(), static_cast<size_t>(maxCount - 1));
  w->title.copy(text, n);
  text[n] = 0;
  return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND window) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
  // Counted without the terminator; a buffer for GetWindowTextW needs one more.
  return static_cast<int>(w->title.size());
}

// ---- showing and placing -------------------------------------------------------------------

BOOL ShowWindow(HWND window, int command) {
  // Any command other than SW_HIDE shows the window. The result tells whether it was visible
  // before, not whether the call worked.
  bool before = false, changed = false, show = command != SW_HIDE;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    auto w = FindWindowLocked(window);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    before = (w->style & WS_VISIBLE) != 0;
    changed = before != show;
    if (changed) {
      if (show) {
        w->style |= WS_VISIBLE;
        // The whole window is marked with erase, and its visible children with it.
        InvalidateLocked(*w, nullptr, true);
      } else {
        w->style &= ~WS_VISIBLE;
        // A hidden child leaves its old pixels in the shared surface, so the parent has to paint
        // over them.
        InvalidateParentAreaLocked(*w, w->rect);
      }
    }
  }
  // Repeating the current state sends no message.
  if (changed) SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return before ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  return w && VisibleLocked(*w) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Changes order, position, size and visibility in one step under the mutex and sends the messages
// afterwards. pos starts as the request and is rewritten to what took effect.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
  bool notify = false;
  int showCommand = -1;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    auto w = FindWindowLocked(window);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if ((flags & SWP_NOZORDER) == 0) {
      if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        // Topmost applies to top-level windows only; a child just moves to the top of its
        // siblings.
        if (!w->IsChild()) {
          if (insertAfter == HWND_TOPMOST) {
            w->exStyle |= WS_EX_TOPMOST;
          } else {
            w->exStyle &= ~WS_EX_TOPMOST;
          }
        }
        // Comes after the style change, because InsertAtTopLocked reads WS_EX_TOPMOST to choose
        // the band.
        InsertAtTopLocked(*w);
      } else if (insertAfter == HWND_TOP) {
        InsertAtTopLocked(*w);
      } else if (insertAfter == HWND_BOTTOM) {
        InsertAtBottomLocked(*w);
      } else if (insertAfter != window && FindWindowLocked(insertAfter)) {
        // A window cannot follow itself: it would be taken out first and then not be found. An
        // unknown insertAfter leaves the order alone.
        InsertAfterLocked(*w, insertAfter);
      }
    }
    RECT old = w->rect;
    RECT r = old;
    if ((flags & SWP_NOMOVE) == 0) {
      // The move comes first, so the size is laid out from the new corner: (10,10,110,60) moved to
      // (50,20) and sized 200x30 gives (50,20,250,50).
      OffsetRect(&r, x - r.left, y - r.top);
    }
    if ((flags & SWP_NOSIZE) == 0) {
      r.right = r.left + std::max(width, 0);
      r.bottom = r.top + std::max(height, 0);
    }
    bool moved = r.left != old.left || r.top != old.top;
    bool sized = r.right - r.left != old.right - old.left || r.bottom - r.top != old.bottom - old.top;
    w->rect = r;
    if (sized) FitSurfaceLocked(*w);
    pos.x = r.left;
    pos.y = r.top;
    pos.cx = r.right - r.left;
    pos.cy = r.bottom - r.top;
    // Reports what really changed: a request for the present position counts as no move, and
    // DefWindowProcW then sends no WM_MOVE.
    if (!moved) pos.flags |= SWP_NOMOVE;
    if (!sized) pos.flags |= SWP_NOSIZE;
    if ((moved || sized) && (flags & SWP_NOREDRAW) == 0 && (w->style & WS_VISIBLE) != 0) {
      // The parent repaints the area left behind, hence the old rectangle. The line below marks
      // the window at its new place.
      InvalidateParentAreaLocked(*w, old);
      InvalidateLocked(*w, nullptr, true);
    }
    notify = moved || sized;
    if ((flags & SWP_SHOWWINDOW) != 0) showCommand = SW_SHOW;
    // Hiding wins when both flags are given.
    if ((flags & SWP_HIDEWINDOW) != 0) showCommand = SW_HIDE;
  }
  // Runs after the mutex is released, as ShowWindow takes it again. A handler therefore sees
  // WM_SHOWWINDOW before WM_WINDOWPOSCHANGED.
  if (showCommand >= 0) ShowWindow(window, showCommand);
  // Changes of order or visibility alone do not send this message.
  if (notify) SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

// Gives screen coordinates, also for a child, whose stored rectangle is relative to its parent.
BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  POINT origin = ScreenOriginLocked(*w);
  *rect = RECT{origin.x, origin.y, origin.x + w->Width(), origin.y + w->Height()};
  return TRUE;
}

// Windows have no separate frame here: the client area is the full window size, starting at 0,0.
BOOL GetClientRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  *rect = RECT{0, 0, w->Width(), w->Height()};
  return TRUE;
}

// Client and window origin coincide, so adding the screen origin is enough; ScreenToClient is the
// exact reverse.
BOOL ClientToScreen(HWND window, LPPOINT point) {
  if (point == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  POINT origin = ScreenOriginLocked(*w);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (point == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  POINT origin = ScreenOriginLocked(*w);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// ---- painting state ------------------------------------------------------------------------

BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  // A null window marks all top-level windows, and through them their visible children.
  if (window == nullptr) {
    for (HWND h : Windows().topLevel) {
      if (auto w = FindWindowLocked(h)) InvalidateLocked(*w, nullptr, erase != FALSE);
    }
    return TRUE;
  }
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  InvalidateLocked(*w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND window, LPCRECT rect) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  if (!w->invalid) return TRUE;
  // The update area is one rectangle: it goes only when the rectangle covers it.
  RECT covered;
  // The union equals rect only if rect covers the whole update area. With update (10,10,20,20),
  // the rectangle (0,0,15,30) gives (0,0,20,30), so nothing is validated, not even the covered
  // part.
  if (rect == nullptr || (UnionRect(&covered, rect, &w->update) && EqualRect(&covered, rect))) {
    w->invalid = false;
    w->erase = false;
    w->update = RECT{};
  }
  return TRUE;
}

// Only looks: the mark and the area stay for BeginPaint, and no erase message is sent.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  if (rect != nullptr) *rect = w->invalid ? w->update : RECT{};
  return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  std::vector<std::shared_ptr<Window>> order;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    auto w = FindWindowLocked(window);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // A hidden window, or one below a hidden parent, keeps its mark until a later call finds it
    // visible.
    if (!VisibleLocked(*w)) return TRUE;
    // The window first, then its children (which its invalidation may have reached), the
    // lowest sibling first so that a higher one paints over what it covers.
    std::vector<std::shared_ptr<Window>> work{w};
    // A stack walk: children are pushed highest first, so the lowest comes off first and its whole
    // subtree is done before the next sibling. For [A, B] with A on top, B is painted before A.
    while (!work.empty()) {
      auto next = work.back();
      work.pop_back();
      // Skips everything below a hidden window as well.
      if ((next->style & WS_VISIBLE) == 0) continue;
      order.push_back(next);
      for (auto it = next->children.begin(); it != next->children.end(); ++it) {
        if (auto child = FindWindowLocked(*it)) work.push_back(child);
      }
    }
  }
  // Painted without the mutex, from shared pointers, so a handler may destroy a window that is
  // still waiting in the list.
  for (auto& w : order) PaintWindow(w);
  return TRUE;
}

HDC GetDC(HWND window) {
  if (window == nullptr) {
    HBITMAP screen = nullptr;
    {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      // The screen context is a picture composed at this moment; drawing into it does not reach
      // the windows.
      screen = ComposeScreenLocked(RECT{0, 0, Windows().screenWidth, Windows().screenHeight});
    }
    HDC dc = screen != nullptr ? PlatformCreateSurfaceDC(screen, 0, 0, nullptr) : nullptr;
    // The context keeps the picture alive until it is released.
    if (screen != nullptr) DeleteObject(screen);
    return dc;
  }
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, HDC(nullptr));
  return SurfaceDcLocked(*w, nullptr);
}

int ReleaseDC(HWND, HDC dc) { return dc != nullptr && DeleteDC(dc) ? 1 : 0; }

// Takes over the update area, clears the marks and returns a context clipped to that area. Each
// successful call needs an EndPaint, which deletes the context.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (paint == nullptr) return Fail(ERROR_INVALID_PARAMETER, HDC(nullptr));
  *paint = PAINTSTRUCT{};
  bool erase = false;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    auto w = FindWindowLocked(window);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, HDC(nullptr));
    if (w->invalid) paint->rcPaint = w->update;
    erase = w->erase;
    // Cleared before any drawing, so an invalidation made during painting sets a new mark and
    // brings another WM_PAINT.
    w->invalid = false;
    w->erase = false;
    w->update = RECT{};
    paint->hdc = SurfaceDcLocked(*w, &paint->rcPaint);
  }
  if (erase && paint->hdc != nullptr) {
    // Sent without the mutex, because the handler looks up the window. fErase is true when the
    // handler answered 0, which leaves the erasing to the caller.
    paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
  }
  return paint->hdc;
}

// The marks were already cleared in BeginPaint, so only the context is left to give back.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint != nullptr && paint->hdc != nullptr) DeleteDC(paint->hdc);
  return TRUE;
}

// Saves what the window's surface holds now, without asking the window to paint first. Children
// are included where they have drawn.
BOOL PlatformWriteWindowPng(HWND window, const char* hostPath) {
  RECT client{};
  if (!GetClientRect(window, &client)) return FALSE;
  HDC source = GetDC(window);
  HBITMAP picture = NewSurface(client.right, client.bottom);
  HDC target = picture != nullptr ? PlatformCreateSurfaceDC(picture, 0, 0, nullptr) : nullptr;
  // Stops at the first step that fails; the cleanup below tests each object because any of them
  // may be missing.
  BOOL ok = source != nullptr && target != nullptr &&
            BitBlt(target, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY) &&
            PlatformWriteBitmapPng(picture, hostPath);
  if (target != nullptr) DeleteDC(target);
  if (picture != nullptr) DeleteObject(picture);
  if (source != nullptr) ReleaseDC(window, source);
  return ok;
}

// Unlike ComposeScreenLocked, this has each window paint itself first and fills uncovered places
// with the background colour. It sends messages, so it must be called without the window mutex.
HBITMAP PlatformScreenPicture() {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HBITMAP picture = NewSurface(width, height);
  HDC target = picture != nullptr ? PlatformCreateSurfaceDC(picture, 0, 0, nullptr) : nullptr;
  if (target == nullptr) {
    if (picture != nullptr) DeleteObject(picture);
    return nullptr;
  }
  RECT screen{0, 0, width, height};
  FillRect(target, &screen, GetSysColorBrush(COLOR_BACKGROUND));
  // The lowest window first, so that the higher ones cover it.
  std::vector<HWND> order;
  // Listed before any painting, since a handler may reorder the windows during the walk.
  for (HWND h = FindWindowW(nullptr, nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) order.push_back(h);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    HWND window = *it;
    RECT r{};
    // Tested again for each window, because painting an earlier one may have hidden or destroyed
    // it.
    if (!IsWindowVisible(window) || !GetWindowRect(window, &r) || IsRectEmpty(&r)) continue;
    // Painted now, so that what it shows is current (a title bar shows today's title).
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    if (HDC source = GetDC(window)) {
      BitBlt(target, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, SRCCOPY);
      ReleaseDC(window, source);
    }
  }
  DeleteDC(target);
  return picture;
}

BOOL PlatformWriteScreenPng(const char* hostPath) {
  HBITMAP picture = PlatformScreenPicture();
  if (picture == nullptr) return FALSE;
  BOOL ok = PlatformWriteBitmapPng(picture, hostPath);
  DeleteObject(picture);
  return ok;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Only the stock arrow is known, compared as a pointer and not as text. The result is a fixed
  // value with no object behind it.
  if (instance == nullptr && name == IDC_ARROW) return reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(32512));
  return Fail(ERROR_INVALID_PARAMETER, HCURSOR(nullptr));
}

// Shows the surfaces as they are and sends no paint messages. An empty area has no picture and
// therefore fails.
BOOL PlatformWriteScreenAreaPng(const RECT* area, const char* hostPath) {
  if (area == nullptr || hostPath == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  HBITMAP picture = nullptr;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    picture = ComposeScreenLocked(*area);
  }
  if (picture == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  BOOL ok = PlatformWriteBitmapPng(picture, hostPath);
  DeleteObject(picture);
  return ok;
}

// Returns the screen as rows of pixels without gaps, top row first as the bitmap stores them. The
// outputs are written only once the picture is known to be readable.
BOOL PlatformReadScreen(std::vector<DWORD>* pixels, int* width, int* height) {
  if (pixels == nullptr || width == nullptr || height == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  HBITMAP picture = nullptr;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    picture = ComposeScreenLocked(RECT{0, 0, Windows().screenWidth, Windows().screenHeight});
  }
  BITMAP info{};
  if (picture == nullptr || GetObjectW(picture, sizeof info, &info) == 0 || info.bmBits == nullptr) {
    if (picture != nullptr) DeleteObject(picture);
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  pixels->resize(static_cast<size_t>(info.bmWidth) * info.bmHeight);
  const auto* bits = static_cast<const BYTE*>(info.bmBits);
  for (LONG y = 0; y < info.bmHeight; ++y) {
    // Source rows are bmWidthBytes apart, which may exceed the width in pixels, so each row
    // address is computed from that.
    const auto* row = reinterpret_cast<const DWORD*>(bits + static_cast<size_t>(y) * info.bmWidthBytes);
    // The top byte is dropped, so 0xFF336699 is returned as 0x00336699.
    for (LONG x = 0; x < info.bmWidth; ++x) (*pixels)[static_cast<size_t>(y) * info.bmWidth + x] = row[x] & 0xFFFFFFu;
  }
  *width = info.bmWidth;
  *height = info.bmHeight;
  // info.bmBits points into the picture, so it is deleted only after the copy.
  DeleteObject(picture);
  return TRUE;
}

// ---- capture, focus, foreground ------------------------------------------------------------

HWND SetCapture(HWND window) {
  HWND previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    if (window != nullptr && !FindWindowLocked(window)) return Fail(ERROR_INVALID_WINDOW_HANDLE, HWND(nullptr));
    previous = Windows().capture;
    // Stored before the loser is told, so a handler that calls GetCapture sees the new window. A
    // null window gives the capture up.
    Windows().capture = window;
  }
  // Setting the capture to the window that has it sends nothing.
  if (previous != nullptr && previous != window) {
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  }
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    previous = Windows().capture;
    Windows().capture = nullptr;
  }
  if (previous != nullptr) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  // Succeeds even if no window had the capture.
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return Windows().capture;
}

HWND SetFocus(HWND window) {
  HWND previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    if (window != nullptr && !FindWindowLocked(window)) return Fail(ERROR_INVALID_WINDOW_HANDLE, HWND(nullptr));
    previous = Windows().focus;
    // No messages when the focus does not change, which also ends a handler's attempt to set the
    // same focus again.
    if (previous == window) return previous;
    // Both messages follow the change, so GetFocus already names the new window while the old one
    // handles WM_KILLFOCUS.
    Windows().focus = window;
  }
  if (previous != nullptr) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return Windows().focus;
}

BOOL SetForegroundWindow(HWND window) {
  auto value = reinterpret_cast<std::uintptr_t>(window);
  // Strips the request bit: 0x00100005 means window 0x00100004 with its popup wanted.
  HWND base = reinterpret_cast<HWND>(value & ~std::uintptr_t{1});
  HWND previous = nullptr, activated = nullptr;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    WindowState& s = Windows();
    // A child stands for its top-level window. An unknown handle leaves activated null and is
    // passed on to RequestForeground.
    if (HWND top = TopLevelOfLocked(base)) {
      HWND target = top;
      // The lowest bit asks for the window's topmost visible popup (owned at any depth);
      // windows that never activate (soft-key bars, menus) do not count.
      for (HWND h : (value & 1) != 0 ? s.topLevel : std::vector<HWND>{}) {
        auto w = FindWindowLocked(h);
        if (!w || w->destroying || h == top || !VisibleLocked(*w)) continue;
        if ((w->exStyle & WS_EX_NOACTIVATE) != 0) continue;
        // Follows the owners upwards until top is met or the chain ends; a null result means the
        // window belongs to someone else.
        auto owner = FindWindowLocked(w->owner);
        while (owner && owner->handle != top) owner = FindWindowLocked(owner->owner);
        if (owner) {
          target = h;
          break;
        }
      }
      previous = s.foreground;
      s.foreground = target;
      activated = target;
    }
  }
  if (activated != nullptr) {
    // The window losing the foreground hears it first, as WM_ACTIVATE.
    if (previous != activated) {
      // The previous window may be on its way out, in which case it is not told.
      if (previous != nullptr && IsWindow(previous)) {
        SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(activated));
      }
      SendMessageW(activated, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    }
    return TRUE;
  }
  // Another process's window comes forward in that process.
  if (RequestForeground(window)) return TRUE;
  return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
}

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return Windows().foreground;
}

// Turns a pen event on the screen into a posted mouse message. The window with the capture gets it
// wherever the pen is; otherwise the deepest visible window under the pen does.
BOOL PlatformPenInput(UINT message, int screenX, int screenY) {
  if (message != WM_LBUTTONDOWN && message != WM_MOUSEMOVE && message != WM_LBUTTONUP) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  HWND target = GetCapture();
  if (target == nullptr) target = WindowFromPoint(POINT{screenX, screenY});
  WPARAM keys = 0;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    WindowState& s = Windows();
    // Recorded even when no window is hit, so later moves still report the right state.
    if (message == WM_LBUTTONDOWN) s.penDown = true;
    if (message == WM_LBUTTONUP) s.penDown = false;
    // Reflects the state after the event: set for the press and for moves with the pen down, clear
    // for the release.
    keys = s.penDown ? MK_LBUTTON : 0;
  }
  POINT p{screenX, screenY};
  if (target == nullptr || !ScreenToClient(target, &p)) return FALSE;
  // Each coordinate keeps 16 bits. With capture the pen may be left of or above the window, so x =
  // -5 travels as 0xFFFB and the receiver must extend the sign.
  return PostMessageW(target, message, keys, MAKELPARAM(p.x, p.y));
}

// ---- screen --------------------------------------------------------------------------------

int GetSystemMetrics(int index) {
  // Only the screen size is known; other indexes give 0 without setting an error.
  std::lock_guard<std::mutex> lock(Windows().mutex);
  switch (index) {
    case SM_CXSCREEN:
      return Windows().screenWidth;
    case SM_CYSCREEN:
      return Windows().screenHeight;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pvParam, UINT) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  WindowState& s = Windows();
  switch (action) {
    case SPI_GETWORKAREA:
      if (pvParam == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
      *static_cast<RECT*>(pvParam) = s.workArea;
      return TRUE;
    case SPI_SETWORKAREA:
      // A null rectangle resets the work area to the whole screen. No window is told of the
      // change.
      s.workArea = pvParam != nullptr ? *static_cast<const RECT*>(pvParam) : RECT{0, 0, s.screenWidth, s.screenHeight};
      return TRUE;
    default:
      return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
}

void PlatformSetScreenSize(int width, int height) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  WindowState& s = Windows();
  s.screenWidth = std::max(width, 0);
  s.screenHeight = std::max(height, 0);
  // Also replaces a work area set earlier through SystemParametersInfoW, which has to be set again
  // after a size change.
  s.workArea = RECT{0, 0, s.screenWidth, s.screenHeight};
}

// ---- rectangles ----------------------------------------------------------------------------

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

// Null and reversed rectangles count as empty too, which IntersectRect relies on when two areas do
// not meet.
BOOL IsRectEmpty(LPCRECT rect) {
  return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

BOOL EqualRect(LPCRECT a, LPCRECT b) {
  if (a == nullptr || b == nullptr) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? TRUE : FALSE;
}

// Left and top belong to the rectangle, right and bottom do not: in (0,0,10,10) the point (9,9) is
// inside and (10,9) is not.
BOOL PtInRect(LPCRECT rect, POINT point) {
  if (rect == nullptr) return FALSE;
  return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom ? TRUE
                                                                                                         : FALSE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Each side moves, so the size changes by twice the amount: (10,10,20,20) by 2 and 3 gives
// (8,7,22,23). Negative values shrink and can turn the rectangle inside out, which then counts as
// empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT result, LPCRECT a, LPCRECT b) {
  if (result == nullptr || a == nullptr || b == nullptr) return FALSE;
  // Built in a local, so result may be the same rectangle as a or b, as callers here do.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that only touch do not overlap: (0,0,10,10) and (10,0,20,10) give left 10 and right
  // 10. The result is then all zeros.
  if (IsRectEmpty(&r)) {
    *result = RECT{};
    return FALSE;
  }
  *result = r;
  return TRUE;
}

// Gives the smallest rectangle around both, which may include area in neither. result may be one
// of the inputs.
BOOL UnionRect(LPRECT result, LPCRECT a, LPCRECT b) {
  if (result == nullptr || a == nullptr || b == nullptr) return FALSE;
  bool emptyA = IsRectEmpty(a) != FALSE, emptyB = IsRectEmpty(b) != FALSE;
  if (emptyA && emptyB) {
    *result = RECT{};
    return FALSE;
  }
  // An empty rectangle is left out; otherwise (0,0,0,0) joined with (50,50,60,60) would stretch to
  // the origin.
  if (emptyA) {
    *result = *b;
  } else if (emptyB) {
    *result = *a;
  } else {
    *result = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                   std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}

// ---- window properties -----------------------------------------------------------------------

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
  // An existing name, compared without regard to case, has its value replaced, so each name occurs
  // once. The handle is only stored; DestroyTree does not close it.
  if (name == nullptr || name[0] == 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  for (auto& [key, value] : w->props) {
    if (EqualsNoCase(key, name)) {
      value = data;
      return TRUE;
    }
  }
  w->props.emplace_back(name, data);
  return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, HANDLE(nullptr));
  for (const auto& [key, value] : w->props) {
    if (EqualsNoCase(key, name)) return value;
  }
  // Null means not set, but it also comes back for a property stored with null data.
  return nullptr;
}

HANDLE RemovePropW(HWND window, LPCWSTR name) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto w = FindWindowLocked(window);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, HANDLE(nullptr));
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (EqualsNoCase(it->first, name)) {
      // Read before the erase, which invalidates the iterator. The caller gets the handle back and
      // decides what becomes of it.
      HANDLE data = it->second;
      w->props.erase(it);
      return data;
    }
  }
  return nullptr;
}
