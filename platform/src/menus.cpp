// Menus and menu templates, the soft-key bars with their popup menus, full-screen dialog
// sizing, the back key for edit boxes, and the taskbar.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "controls_internal.h"
#include "internal.h"
#include "platform/sip.h"

namespace platform {

namespace {

// ---- menus ---------------------------------------------------------------------------------

struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
  // AppendMenuW leaves this 0 for a popup entry, which is reached by position instead.
  UINT id = 0;
  std::u16string text;
  // Counts only while flags has MF_POPUP, which readers test first. DestroyMenu on the outer menu
  // destroys this popup too.
  HMENU popup = nullptr;
};
struct Menu {
  std::vector<MenuItem> items;
};

// The mutex guards the map and also the items of each menu in it. Code that needs items beyond a
// short look-up takes a copy through ItemsOf.
struct MenuTable {
  std::mutex mutex;
  std::map<std::uint32_t, std::shared_ptr<Menu>> menus;
  // NewMenu adds 4 before using the value, so the first handle is 0x00400004, and the value of a
  // destroyed menu does not come back unless the counter wraps.
  std::uint32_t next = 0x00400000u;
};
MenuTable& Menus() {
  static auto* table = new MenuTable;
  return *table;
}

// A handle wider than 32 bits becomes key 0, so it fails the look-up instead of matching some menu
// by its low bits.
std::uint32_t MenuKey(HMENU menu) {
  auto v = reinterpret_cast<std::uintptr_t>(menu);
  return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
}

// The caller must hold the table's mutex, and keep it while using the items: the shared pointer
// keeps the menu alive but does not stop another thread from changing it.
std::shared_ptr<Menu> FindMenuLocked(HMENU menu) {
  auto it = Menus().menus.find(MenuKey(menu));
  return it != Menus().menus.end() ? it->second : nullptr;
}

HMENU NewMenu() {
  std::lock_guard<std::mutex> lock(Menus().mutex);
  std::uint32_t value = Menus().next += 4;
  Menus().menus[value] = std::make_shared<Menu>();
  return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(value));
}

// The item by command (searched through the popups too) or by position, under the lock.
MenuItem* FindItemLocked(HMENU menu, UINT item, bool byPosition, int depth = 0) {
  std::shared_ptr<Menu> m = FindMenuLocked(menu);
  // The depth limit ends the search even when popups refer back to one another. The outermost menu
  // is depth 0, so 17 levels are searched.
  if (!m || depth > 16) return nullptr;
  // A position counts popups and separators too and looks at this level alone.
  if (byPosition) return item < m->items.size() ? &m->items[item] : nullptr;
  // Plain items of this level are tried before any popup is entered, so an id used both here and
  // in a popup finds the item here.
  for (MenuItem& i : m->items) {
    if ((i.flags & MF_POPUP) == 0 && (i.flags & MF_SEPARATOR) == 0 && i.id == item) return &i;
  }
  for (MenuItem& i : m->items) {
    if ((i.flags & MF_POPUP) == 0) continue;
    if (MenuItem* inner = FindItemLocked(i.popup, item, false, depth + 1)) return inner;
  }
  return nullptr;
}

// Highlighting, painting and choosing share this test. An entry with a popup of its own fails it,
// so inside an open popup such a row is drawn grey and can't be picked.
bool Choosable(const MenuItem& item) { return (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP)) == 0; }

// Gives a copy, so that callers can measure, paint and send messages without the lock, which is
// not recursive and which menu functions called by a message handler need. An unknown menu looks
// like an empty one.
std::vector<MenuItem> ItemsOf(HMENU menu) {
  std::lock_guard<std::mutex> lock(Menus().mutex);
  std::shared_ptr<Menu> m = FindMenuLocked(menu);
  return m ? m->items : std::vector<MenuItem>{};
}

// ---- templates -------------------------------------------------------------------------------

struct StoredMenuItem {
  UINT flags = 0;
  UINT id = 0;
  // An own copy, so the template doesn't depend on the caller's arrays once it is registered.
  std::u16string text;
  std::vector<StoredMenuItem> popup;
};
struct StoredBarButton {
  int command = 0;
  std::u16string text;
  BYTE state = 0;
  BYTE style = 0;
  // The position of the button's popup within the bar's menu, turned into a handle when a bar is
  // created.
  int subMenu = NOMENU;
};
struct StoredBar {
  // 0 stands for a bar without a menu; SHCreateMenuBar then loads none.
  int menuId = 0;
  std::vector<StoredBarButton> buttons;
};

// Both maps go by module and id, and registering the same pair again replaces the earlier
// template. Users copy an entry out and release the mutex before they build menus or windows from
// it.
struct Templates {
  std::mutex mutex;
  std::map<std::pair<HINSTANCE, int>, std::vector<StoredMenuItem>> menus;
  std::map<std::pair<HINSTANCE, int>, StoredBar> bars;
};
Templates& TheTemplates() {
  static auto* templates = new Templates;
  return *templates;
}

// Copies a tree of items by recursion. A level with count 0 may have a null array. Depth starts at
// 0, so 17 levels pass and an 18th fails the whole copy; out may then hold the items copied so
// far, so the caller must drop it.
bool CopyItems(const MENURESOURCEITEM* items, int count, int depth, std::vector<StoredMenuItem>* out) {
  if (count < 0 || (count > 0 && items == nullptr) || depth > 16) return false;
  for (int i = 0; i < count; ++i) {
    StoredMenuItem item;
    item.flags = items[i].flags;
    item.id = items[i].id;
    if (items[i].text != nullptr) item.text = items[i].text;
    if ((item.flags & MF_POPUP) != 0 && !CopyItems(items[i].popupItems, items[i].popupCount, depth + 1, &item.popup)) {
      return false;
    }
    out->push_back(std::move(item));
  }
  return true;
}

// Works from the inside out: the inner popup is complete before AppendMenuW is called with it,
// which needs the popup to exist already. Must run without the menu mutex, as each menu call here
// takes it.
HMENU BuildMenu(const std::vector<StoredMenuItem>& items, bool popup) {
  HMENU menu = popup ? CreatePopupMenu() : CreateMenu();
  for (const StoredMenuItem& item : items) {
    if ((item.flags & MF_POPUP) != 0) {
      AppendMenuW(menu, item.flags, reinterpret_cast<UINT_PTR>(BuildMenu(item.popup, true)), item.text.c_str());
    } else {
      AppendMenuW(menu, item.flags, item.id, item.text.c_str());
    }
  }
  return menu;
}

// ---- soft-key bars ---------------------------------------------------------------------------

// Private messages of the bar and the popup: a key the routing gave them (wParam the key,
// lParam 1 for its going up).
constexpr UINT kBarKey = WM_USER + 0x7E00;
constexpr UINT kPopupKey = WM_USER + 0x7E01;

struct BarButton {
  int command = 0;
  std::u16string text;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = 0;
  // Borrowed from the bar's menu, which owns it. Null makes the button send its command instead of
  // opening a popup.
  HMENU popup = nullptr;
  int subMenu = NOMENU;
  // The program's own value, kept for TBIF_LPARAM and not interpreted here.
  ULONG_PTR data = 0;
};
struct BarState {
  HWND owner = nullptr;
  // Owned by the bar: its WM_DESTROY destroys the menu together with the popups the buttons
  // borrow. Null when the bar has no menu.
  HMENU menu = nullptr;
  std::vector<BarButton> buttons;
  std::map<UINT, UINT> overrides;  // key -> SHMBOF_ flags
  int pressed = -1;                // the button under the pen
  unsigned serial = 0;             // creation order
};
ControlStates<BarState> g_bars;
std::mutex g_serialMutex;
unsigned g_nextSerial = 0;

// Index 0 is the left half and any other index the right half, which takes the odd pixel: a bar
// 241 wide splits into 0 to 120 and 120 to 241. A single button still gets just the left half.
RECT ButtonRect(HWND bar, int index) {
  RECT client{};
  GetClientRect(bar, &client);
  int half = client.right / 2;
  return index == 0 ? RECT{0, 0, half, client.bottom} : RECT{half, 0, client.right, client.bottom};
}

// Looks at the first two buttons, the ones that have a half of the bar. Hidden and disabled
// buttons are found as well, so callers check Enabled themselves.
int ButtonAt(HWND bar, const BarState& s, POINT p) {
  for (int i = 0; i < static_cast<int>(s.buttons.size()) && i < 2; ++i) {
    RECT r = ButtonRect(bar, i);
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

// A hidden button counts as disabled whatever its enabled bit says, so neither the pen nor a soft
// key can set it off.
bool Enabled(const BarButton& b) { return (b.state & TBSTATE_ENABLED) != 0 && (b.state & TBSTATE_HIDDEN) == 0; }

// The window's bar that takes its keys: its visible bar made last, else (any) its bar made last.
HWND BarOf(HWND owner, bool visibleOnly) {
  HWND best = nullptr, bestVisible = nullptr;
  unsigned serial = 0, serialVisible = 0;
  g_bars.ForEach([&](HWND bar, const std::shared_ptr<BarState>& s) {
    // Bars whose window is gone are passed over, and a null owner matches no bar.
    if (s->owner != owner || owner == nullptr || !IsWindow(bar)) return;
    // Comparing serials finds the newest bar in whatever order the states are visited.
    if (best == nullptr || s->serial >= serial) {
      best = bar;
      serial = s->serial;
    }
    if (IsWindowVisible(bar) && (bestVisible == nullptr || s->serial >= serialVisible)) {
      bestVisible = bar;
      serialVisible = s->serial;
    }
  });
  if (bestVisible != nullptr) return bestVisible;
  // Key routing asks for a visible bar and gets null here, while SHFindMenuBar also accepts a
  // hidden one.
  return visibleOnly ? nullptr : best;
}

// ---- popup menus -------------------------------------------------------------------------------

struct PopupState {
  HWND bar = nullptr;
  HWND owner = nullptr;
  HMENU menu = nullptr;
  // The row that Return chooses; -1 while no row is lit, which ChooseItem refuses.
  int highlight = -1;
};
ControlStates<PopupState> g_popups;
std::mutex g_openMutex;
HWND g_open = nullptr;  // the open popup of this process

HWND OpenPopup() {
  std::lock_guard<std::mutex> lock(g_openMutex);
  return g_open;
}

// Sizing, painting and hit testing take the row height from here; a different value in one of them
// would put taps on the wrong row.
int PopupRowHeight() { return FontLineHeight(nullptr) + 8; }

// The handle is taken and cleared under the lock, but the window is destroyed after it:
// DestroyWindow brings WM_DESTROY to the popup's procedure, which locks the same mutex. Calling
// this with no popup open does nothing.
void ClosePopup() {
  HWND popup = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_openMutex);
    popup = g_open;
    g_open = nullptr;
  }
  if (popup != nullptr && IsWindow(popup)) DestroyWindow(popup);
}

// The common end of a tap, the Return key and PlatformChooseMenuItem. A row that is out of range
// or not choosable is ignored and the menu stays open.
void ChooseItem(HWND popup, int index) {
  std::shared_ptr<PopupState> s = g_popups.Get(popup);
  if (!s) return;
  std::vector<MenuItem> items = ItemsOf(s->menu);
  if (index < 0 || index >= static_cast<int>(items.size()) || !Choosable(items[index])) return;
  HWND owner = s->owner;
  UINT id = items[index].id;
  // The menu closes before the command is posted, so the owner handles it with no popup in the
  // way, after the current message is done.
  ClosePopup();
  PostMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// Moves to the next choosable row in the direction of step, wrapping at the ends. Grey rows and
// separators are skipped; if no row qualifies, the highlight stays as it was.
void MoveHighlight(HWND popup, PopupState& s, int step) {
  std::vector<MenuItem> items = ItemsOf(s.menu);
  int n = static_cast<int>(items.size());
  for (int k = 1; k <= n; ++k) {
    // With no highlight yet, down starts at the first row and up at the last. Otherwise the
    // remainder is made non-negative: in 4 rows, from row 0 with step -1, (0 - 1) % 4 is -1, then
    // -1 + 4 gives row 3. At k == n the search is back at its starting row.
    int i = s.highlight < 0 ? (step > 0 ? k - 1 : n - k) : ((s.highlight + step * k) % n + n) % n;
    if (Choosable(items[i])) {
      s.highlight = i;
      InvalidateRect(popup, nullptr, FALSE);
      return;
    }
  }
}

void ShowPopup(HWND bar, BarState& bs, int button) {
  BarButton& b = bs.buttons[button];
  HMENU menu = b.popup;
  bool wasOpen = false;
  if (HWND open = OpenPopup()) {
    std::shared_ptr<PopupState> ps = g_popups.Get(open);
    // Tells the same menu being asked for again, which just closes, from another button's menu,
    // which is replaced by the new one.
    wasOpen = ps && ps->menu == menu;
    ClosePopup();
  }
  if (wasOpen) return;  // the key that opened the menu closes it again
  // Sent rather than posted, so the owner can enable, grey or rename items before they are copied
  // and measured below. Its handler may also destroy the bar, hence the IsWindow test that
  // follows.
  SendMessageW(bs.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(b.subMenu, FALSE));
  std::vector<MenuItem> items = ItemsOf(menu);
  if (items.empty() || !IsWindow(bar)) return;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, ControlFont(nullptr));
  int width = 80;
  for (const MenuItem& item : items) {
    SIZE size{};
    GetTextExtentPoint32W(dc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
    // The 24 pixels leave room beside the text: a text 120 wide makes the popup 144. Below, the
    // width is limited to that of the bar, and longer texts are painted with an ellipsis.
    width = std::max(width, static_cast<int>(size.cx) + 24);
  }
  DeleteDC(dc);
  RECT barRect{};
  GetWindowRect(bar, &barRect);
  width = std::min<int>(width, barRect.right - barRect.left);
  // The 2 extra pixels are the frame's top and bottom lines: three rows of 20 make 62.
  int height = static_cast<int>(items.size()) * PopupRowHeight() + 2;
  // The popup lines up with the bar's left end for the first button and with its right end for the
  // second, and sits directly on top of the bar unless that would pass the top of the screen.
  int x = button == 0 ? barRect.left : barRect.right - width;
  int y = std::max<int>(0, barRect.top - height);
  // The popup doesn't take activation, so the program's window keeps the focus; keys reach the
  // popup through MenusTakeKey instead.
  HWND popup = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, PLATFORM_POPUPMENU_CLASS, u"", WS_POPUP, x, y, width,
                               height, bar, nullptr, SystemClassInstance(), nullptr);
  if (popup == nullptr) return;
  // The state exists only from here on, so messages sent during creation get default handling in
  // PopupMenuClassProc.
  std::shared_ptr<PopupState> ps = g_popups.Make(popup);
  ps->bar = bar;
  ps->owner = bs.owner;
  ps->menu = menu;
  // The first choosable row starts lit; if there is none, the highlight remains -1.
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (Choosable(items[i])) {
      ps->highlight = i;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_openMutex);
    g_open = popup;
  }
  ShowWindow(popup, SW_SHOWNA);
  // With the capture, taps outside the popup come to it as well, which is how it knows to close.
  SetCapture(popup);
}

// Runs when the pen or a soft key is released. A button with a popup opens it; any other has its
// command sent to the owner, with the bar as the sender. That handler may destroy the bar, so the
// caller has to hold its own reference to the state during the call.
void Activate(HWND bar, const std::shared_ptr<BarState>& s, int button) {
  if (button < 0 || button >= static_cast<int>(s->buttons.size()) || !Enabled(s->buttons[button])) return;
  if (s->buttons[button].popup != nullptr) {
    ShowPopup(bar, *s, button);
    return;
  }
  ClosePopup();
  SendMessageW(s->owner, WM_COMMAND, MAKEWPARAM(s->buttons[button].command, 0), reinterpret_cast<LPARAM>(bar));
}

// With TBIF_BYINDEX, a value of 1 means the second button; without it, the first button whose
// command is 1. Gives -1 when there is no such button.
int FindButton(const BarState& s, WPARAM which, DWORD mask) {
  if ((mask & TBIF_BYINDEX) != 0) return which < s.buttons.size() ? static_cast<int>(which) : -1;
  for (int i = 0; i < static_cast<int>(s.buttons.size()); ++i) {
    if (s.buttons[i].command == static_cast<int>(which)) return i;
  }
  return -1;
}

void PaintBar(HWND bar, const BarState& s) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(bar, &paint);
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(bar, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(nullptr));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(s.buttons.size()) && i < 2; ++i) {
    const BarButton& b = s.buttons[i];
    if ((b.state & TBSTATE_HIDDEN) != 0) continue;
    RECT r = ButtonRect(bar, i);
    if (s.pressed == i) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Grey wins over the pressed colour, so a button disabled while it is held down is still drawn
    // as disabled.
    SetTextColor(dc, GetSysColor(!Enabled(b) ? COLOR_GRAYTEXT : s.pressed == i ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    DrawTextW(dc, b.text.c_str(), static_cast<int>(b.text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // Drawn after the buttons, since the fill of a pressed one covers the top row of pixels.
  RECT line{client.left, client.top, client.right, client.top + 1};
  FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
  SelectObject(dc, oldFont);
  EndPaint(bar, &paint);
}

void PaintPopup(HWND popup, const PopupState& s) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(popup, &paint);
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(popup, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(nullptr));
  SetBkMode(dc, TRANSPARENT);
  std::vector<MenuItem> items = ItemsOf(s.menu);
  int rowHeight = PopupRowHeight();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    // Rows start below the one-pixel frame: with a height of 20, row 2 covers y from 41 to 61.
    // PopupRowAt reverses this sum.
    RECT r{1, 1 + i * rowHeight, client.right - 1, 1 + (i + 1) * rowHeight};
    if ((items[i].flags & MF_SEPARATOR) != 0) {
      RECT line{r.left + 4, (r.top + r.bottom) / 2, r.right - 4, (r.top + r.bottom) / 2 + 1};
      FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
      // A separator takes a full row, which keeps row numbers equal to item positions.
      continue;
    }
    bool lit = i == s.highlight && Choosable(items[i]);
    if (lit) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(!Choosable(items[i]) ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    RECT t = r;
    t.left += 8;
    DrawTextW(dc, items[i].text.c_str(), static_cast<int>(items[i].text.size()), &t,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // The frame comes last so that no fill paints over it.
  DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
  SelectObject(dc, oldFont);
  EndPaint(popup, &paint);
}

// Gives the row under a point in client coordinates, or -1 outside the rows. With the capture,
// points beyond the window arrive too, so the client area is checked first. For three rows of 20,
// y = 61 is the bottom frame line: (61 - 1) / 20 is 3, past the last row, so -1.
int PopupRowAt(HWND popup, const PopupState& s, POINT p) {
  RECT client{};
  GetClientRect(popup, &client);
  if (!PtInRect(&client, p)) return -1;
  int row = (p.y - 1) / PopupRowHeight();
  return row >= 0 && row < static_cast<int>(ItemsOf(s.menu).size()) ? row : -1;
}

// 26 pixels at 96 dots per inch, scaled and rounded to nearest by the added 48: at 128 dots, (3328
// + 48) / 96 gives 35. The taskbar and the dialog title strip use the same height.
int SoftKeyBarHeight() { return (GetDeviceCaps(nullptr, LOGPIXELSY) * 26 + 48) / 96; }

}  // namespace

// ---- window procedures -------------------------------------------------------------------------

LRESULT MenuBarClassProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  // This reference keeps the state alive until the procedure returns, even when a command sent
  // from Activate destroys the bar and erases its entry. Without a state, before SHCreateMenuBar
  // attaches it or after WM_DESTROY, messages get default handling.
  std::shared_ptr<BarState> sp = g_bars.Get(bar);
  if (!sp) return DefWindowProcW(bar, message, wParam, lParam);
  BarState& s = *sp;
  switch (message) {
    case WM_DESTROY:
      if (s.menu != nullptr) DestroyMenu(s.menu);
      g_bars.Erase(bar);
      return 0;
    case WM_SETTINGCHANGE: {
      // The bar stays along the bottom of the work area as the screen turns.
      RECT work{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      int height = SoftKeyBarHeight();
      SetWindowPos(bar, nullptr, work.left, work.bottom - height, work.right - work.left, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // PaintBar fills the whole client area, so erasing first would just cause flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintBar(bar, s);
      return 0;
    case WM_LBUTTONDOWN: {
      int button = ButtonAt(bar, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (button < 0 || !Enabled(s.buttons[button])) return 0;
      s.pressed = button;
      // The capture brings the release here even when the pen has left the bar, so the button
      // can't stay pressed.
      SetCapture(bar);
      InvalidateRect(bar, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP: {
      int pressed = s.pressed;
      if (pressed < 0) return 0;
      // Cleared before ReleaseCapture, so that the WM_CAPTURECHANGED it causes finds no press to
      // cancel.
      s.pressed = -1;
      ReleaseCapture();
      InvalidateRect(bar, nullptr, FALSE);
      // Lifting the pen over anything but the pressed button cancels. Activate comes last because
      // the owner's handler may destroy the bar.
      if (ButtonAt(bar, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == pressed) Activate(bar, sp, pressed);
      return 0;
    }
    // Losing the capture in the middle of a press drops it without a command.
    case WM_CAPTURECHANGED:
      if (s.pressed >= 0) {
        s.pressed = -1;
        InvalidateRect(bar, nullptr, FALSE);
      }
      return 0;
    case kBarKey: {
      // MenusTakeKey posts just VK_F1 and VK_F2 here, so anything but VK_F1 means the second
      // button.
      int button = wParam == VK_F1 ? 0 : 1;
      if (button >= static_cast<int>(s.buttons.size())) return 0;
      // Going down marks the button as pressed and going up activates it, as with the pen.
      // Repeated key-downs change nothing more, and a release with no press seen by this bar is
      // ignored.
      if (lParam == 0) {
        if (Enabled(s.buttons[button])) s.pressed = button;
      } else if (s.pressed == button) {
        s.pressed = -1;
        Activate(bar, sp, button);
      }
      InvalidateRect(bar, nullptr, FALSE);
      return 0;
    }
    case SHCMBM_GETSUBMENU: {
      // The mask of 0 makes this a search by command, never by index.
      int i = FindButton(s, static_cast<WPARAM>(lParam), 0);
      return i >= 0 ? reinterpret_cast<LRESULT>(s.buttons[i].popup) : 0;
    }
    case SHCMBM_GETMENU:
      return reinterpret_cast<LRESULT>(s.menu);
    case SHCMBM_OVERRIDEKEY: {
      UINT mask = LOWORD(lParam), value = HIWORD(lParam);
      UINT& flags = s.overrides[static_cast<UINT>(wParam)];
      // The low word says which flags to change and the high word gives their new values: with
      // flags 2, mask 3 and value 1 the result is 1. Flags outside the mask keep their value, and
      // a key not seen before starts from 0.
      flags = (flags & ~mask) | (value & mask);
      return TRUE;
    }
    case TB_GETBUTTONINFOW: {
      auto* info = reinterpret_cast<TBBUTTONINFOW*>(lParam);
      if (info == nullptr) return -1;
      int i = FindButton(s, wParam, info->dwMask);
      if (i < 0) return -1;
      const BarButton& b = s.buttons[i];
      if ((info->dwMask & TBIF_COMMAND) != 0) info->idCommand = b.command;
      if ((info->dwMask & TBIF_STATE) != 0) info->fsState = b.state;
      if ((info->dwMask & TBIF_STYLE) != 0) info->fsStyle = b.style;
      if ((info->dwMask & TBIF_LPARAM) != 0) info->lParam = b.data;
      // The width is worked out from the bar's halves rather than stored with the button.
      if ((info->dwMask & TBIF_SIZE) != 0) {
        RECT r = ButtonRect(bar, i);
        info->cx = static_cast<WORD>(r.right - r.left);
      }
      if ((info->dwMask & TBIF_TEXT) != 0 && info->pszText != nullptr && info->cchText > 0) {
        // cchText includes the terminator, so a buffer of 5 receives at most 4 characters and a
        // zero.
        size_t n = std::min(b.text.size(), static_cast<size_t>(info->cchText - 1));
        b.text.copy(info->pszText, n);
        info->pszText[n] = 0;
      }
      return i;
    }
    case TB_SETBUTTONINFOW: {
      const auto* info = reinterpret_cast<const TBBUTTONINFOW*>(lParam);
      if (info == nullptr) return FALSE;
      int i = FindButton(s, wParam, info->dwMask);
      if (i < 0) return FALSE;
      BarButton& b = s.buttons[i];
      // Fields not named in dwMask keep their value. A new command also changes what later
      // searches by command will find, while the index stays the same.
      if ((info->dwMask & TBIF_COMMAND) != 0) b.command = info->idCommand;
      if ((info->dwMask & TBIF_STATE) != 0) b.state = info->fsState;
      if ((info->dwMask & TBIF_STYLE) != 0) b.style = info->fsStyle;
      if ((info->dwMask & TBIF_LPARAM) != 0) b.data = info->lParam;
      // A null text clears the label.
      if ((info->dwMask & TBIF_TEXT) != 0) b.text = info->pszText != nullptr ? info->pszText : u"";
      InvalidateRect(bar, nullptr, FALSE);
      return TRUE;
    }
    default:
      return DefWindowProcW(bar, message, wParam, lParam);
  }
}

LRESULT PopupMenuClassProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<PopupState> sp = g_popups.Get(popup);
  if (!sp) return DefWindowProcW(popup, message, wParam, lParam);
  PopupState& s = *sp;
  switch (message) {
    case WM_DESTROY: {
      std::lock_guard<std::mutex> lock(g_openMutex);
      // After ClosePopup the handle is already cleared, and it may by now name a newer popup, so
      // it is reset only if it is still this window. That covers a popup destroyed in some other
      // way, such as along with its owner window.
      if (g_open == popup) g_open = nullptr;
      g_popups.Erase(popup);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintPopup(popup, s);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int row = PopupRowAt(popup, s, p);
      if (row < 0) {
        if (message == WM_LBUTTONDOWN) ClosePopup();  // a tap outside
        return 0;
      }
      // Redraws just when the row changes. The highlight may land on a grey row or a separator; it
      // is then not painted as lit, and ChooseItem refuses it.
      if (row != s.highlight) {
        s.highlight = row;
        InvalidateRect(popup, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int row = PopupRowAt(popup, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // Releasing on a row that can't be chosen leaves the menu open, and so does releasing
      // outside the rows.
      if (row >= 0) ChooseItem(popup, row);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the pen: the menu goes.
      if (reinterpret_cast<HWND>(lParam) != popup) PostMessageW(popup, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      ClosePopup();
      return 0;
    case kPopupKey:
      // The popup acts when a key goes down, while the bar opens it when a soft key goes up, so
      // one press can't both open and close it.
      if (lParam != 0) return 0;
      switch (wParam) {
        case VK_UP:
          MoveHighlight(popup, s, -1);
          break;
        case VK_DOWN:
          MoveHighlight(popup, s, 1);
          break;
        case VK_RETURN:
          ChooseItem(popup, s.highlight);
          break;
        // The soft keys close the menu here; MenusTakeKey swallows their release, so the bar's
        // buttons don't react to it.
        case VK_ESCAPE:
        case VK_F1:
        case VK_F2:
          ClosePopup();
          break;
        default:
          break;
      }
      return 0;
    default:
      return DefWindowProcW(popup, message, wParam, lParam);
  }
}

namespace {
// A caption-coloured strip: the box's text in its rectangle, and left of it the title of the
// titled window (none: no title).
void PaintCaptionStrip(HWND strip, HWND titled, LPCWSTR boxText, RECT box) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(strip, &paint);
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(strip, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_ACTIVECAPTION));
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(nullptr));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  DrawTextW(dc, boxText, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  WCHAR title[128] = {};
  // Titles longer than 127 characters are cut to fit the buffer with its terminator.
  if (titled != nullptr && GetWindowTextW(titled, title, 128) > 0) {
    RECT text{client.left + 4, 0, box.left - 2, client.bottom};
    DrawTextW(dc, title, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  SelectObject(dc, oldFont);
  EndPaint(strip, &paint);
}
}  // namespace

LRESULT TaskbarClassProc(HWND taskbar, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTINGCHANGE: {
      // Across the top of the turned screen, its height kept out of the work area.
      int height = SoftKeyBarHeight();
      SetWindowPos(taskbar, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), height, SWP_NOZORDER | SWP_NOACTIVATE);
      RECT work{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      // A work area that already starts lower is left alone, so handling this message again
      // doesn't set it a second time.
      if (work.top < height) {
        work.top = height;
        SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      RECT client{};
      GetClientRect(taskbar, &client);
      // A square at the right end, as wide as the taskbar is high.
      int box = std::min<int>(client.bottom, client.right);
      // The title of the window in front, as the shell's title bar shows it.
      HWND front = GetForegroundWindow();
      // When the taskbar itself is in front it shows no title.
      PaintCaptionStrip(taskbar, front != taskbar ? front : nullptr, u"X",
                        RECT{client.right - box, 0, client.right, box});
      return 0;
    }
    default:
      return DefWindowProcW(taskbar, message, wParam, lParam);
  }
}

// The title strip of a shell dialog with a Done button: the dialog's title, and the box at
// the right that confirms the dialog.
namespace {
// Twice as wide as the strip is high, at its right end: a strip of 240 by 26 gives 188 to 240. A
// strip too narrow for that becomes the box entirely. Painting and hit testing share this
// rectangle.
RECT DoneBoxRect(HWND strip) {
  RECT client{};
  GetClientRect(strip, &client);
  return RECT{std::max<LONG>(0, client.right - 2 * client.bottom), 0, client.right, client.bottom};
}
}  // namespace

LRESULT TitleStripClassProc(HWND strip, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintCaptionStrip(strip, GetParent(strip), u"Done", DoneBoxRect(strip));
      return 0;
    case WM_LBUTTONUP: {
      RECT done = DoneBoxRect(strip);
      if (PtInRect(&done, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        // The dialog gets the same command as from an OK button. It is posted, so the strip's
        // handler has returned before the dialog acts and perhaps destroys them both.
        PostMessageW(GetParent(strip), WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      }
      return 0;
    }
    default:
      return DefWindowProcW(strip, message, wParam, lParam);
  }
}

// PlatformKeyEvent asks this first, and true means the key goes no further. The order matters: a
// release still owed to a popup is swallowed, then an open popup takes the key, and after that the
// visible bar of the foreground window has its turn.
bool MenusTakeKey(BYTE virtualKey, bool up, LPARAM) {
  // A key that went down to the popup menu comes up there too, even when the menu closed.
  static std::mutex swallowMutex;
  static std::set<BYTE> swallowUp;
  {
    std::lock_guard<std::mutex> lock(swallowMutex);
    // Erasing the entry makes each swallowed press cost exactly one release. An open popup
    // therefore doesn't see the release of a key whose press it got.
    if (up && swallowUp.erase(virtualKey) != 0) return true;
  }
  if (HWND popup = OpenPopup()) {
    if (IsWindow(popup)) {
      if (!up) {
        std::lock_guard<std::mutex> lock(swallowMutex);
        // A set, because a held key may repeat its key-down many times but comes up once.
        swallowUp.insert(virtualKey);
      }
      PostMessageW(popup, kPopupKey, virtualKey, up ? 1 : 0);
      return true;
    }
  }
  HWND bar = BarOf(GetForegroundWindow(), true);
  std::shared_ptr<BarState> s = bar != nullptr ? g_bars.Get(bar) : nullptr;
  if (!s) return false;
  auto it = s->overrides.find(virtualKey);
  UINT flags = it != s->overrides.end() ? it->second : 0;
  // Independent of the default action: the owner hears of both press and release, with MOD_KEYUP
  // in the low word for a release and the key in the high word. SHSendBackToFocusWindow reads this
  // layout.
  if ((flags & SHMBOF_NOTIFY) != 0) {
    PostMessageW(s->owner, WM_HOTKEY, virtualKey, MAKELPARAM(up ? MOD_KEYUP : 0, virtualKey));
  }
  if (virtualKey == VK_F1 || virtualKey == VK_F2) {
    // SHMBOF_NODEFAULT keeps the bar's button from reacting, but the soft key is taken either way
    // and doesn't reach the focus window.
    if ((flags & SHMBOF_NODEFAULT) == 0) PostMessageW(bar, kBarKey, virtualKey, up ? 1 : 0);
    return true;
  }
  // For other keys SHMBOF_NODEFAULT alone decides. With just SHMBOF_NOTIFY the owner is told and
  // the focus window gets the key as well.
  return (flags & SHMBOF_NODEFAULT) != 0;
}

}  // namespace platform

using namespace platform;

// ---- menus ---------------------------------------------------------------------------------

HMENU CreateMenu() { return NewMenu(); }
// Both kinds of menu are the same object here; it is the MF_POPUP entry in an outer menu that
// makes one a popup.
HMENU CreatePopupMenu() { return NewMenu(); }

// Destroys the menu and, through its MF_POPUP entries, the popups below it. Their handles are
// gathered under the lock and destroyed after it, because the recursion locks the same mutex.
BOOL DestroyMenu(HMENU menu) {
  std::vector<HMENU> popups;
  {
    std::lock_guard<std::mutex> lock(Menus().mutex);
    std::shared_ptr<Menu> m = FindMenuLocked(menu);
    if (!m) return Fail(ERROR_INVALID_HANDLE, FALSE);
    for (const MenuItem& item : m->items) {
      if ((item.flags & MF_POPUP) != 0) popups.push_back(item.popup);
    }
    // Removed before the recursion, so a popup that leads back to this menu meets a failed look-up
    // instead of recursing for ever.
    Menus().menus.erase(MenuKey(menu));
  }
  for (HMENU popup : popups) DestroyMenu(popup);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(Menus().mutex);
  return FindMenuLocked(menu) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text) {
  std::lock_guard<std::mutex> lock(Menus().mutex);
  std::shared_ptr<Menu> m = FindMenuLocked(menu);
  if (!m) return Fail(ERROR_INVALID_HANDLE, FALSE);
  MenuItem entry;
  // Other bits are dropped, so code that reads an item's flags needs to know just these four.
  entry.flags = flags & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR);
  if ((flags & MF_POPUP) != 0) {
    entry.popup = reinterpret_cast<HMENU>(item);
    // The popup has to exist already, and a menu can't be put into itself. From here on it is
    // destroyed along with this menu.
    if (!FindMenuLocked(entry.popup) || entry.popup == menu) return Fail(ERROR_INVALID_HANDLE, FALSE);
  } else {
    entry.id = static_cast<UINT>(item);
  }
  if (text != nullptr && (flags & MF_SEPARATOR) == 0) entry.text = text;
  m->items.push_back(std::move(entry));
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(Menus().mutex);
  std::shared_ptr<Menu> m = FindMenuLocked(menu);
  // An existing menu with no items gives 0, an unknown one -1.
  return m ? static_cast<int>(m->items.size()) : Fail(ERROR_INVALID_HANDLE, -1);
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(Menus().mutex);
  MenuItem* item = position >= 0 ? FindItemLocked(menu, static_cast<UINT>(position), true) : nullptr;
  // A popup entry has no command to give, so it gets the same answer as a position out of range.
  return item != nullptr && (item->flags & MF_POPUP) == 0 ? item->id : 0xFFFFFFFFu;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(Menus().mutex);
  MenuItem* item = position >= 0 ? FindItemLocked(menu, static_cast<UINT>(position), true) : nullptr;
  return item != nullptr && (item->flags & MF_POPUP) != 0 ? item->popup : nullptr;
}

DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  DWORD before = 0;
  {
    std::lock_guard<std::mutex> lock(Menus().mutex);
    // A search by command passes over popup entries, so greying one of them takes MF_BYPOSITION.
    MenuItem* entry = FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
    if (entry == nullptr) return 0xFFFFFFFFu;
    before = entry->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so flags with neither of them enables the item. The caller
    // gets the earlier two bits back.
    entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  }
  // Whichever popup is open is redrawn, without checking that it shows this item. This stands
  // after the locked block, so the menu lock and the popup lock are not held together.
  if (HWND open = OpenPopup()) InvalidateRect(open, nullptr, FALSE);
  return before;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  {
    std::lock_guard<std::mutex> lock(Menus().mutex);
    MenuItem* entry = FindItemLocked(menu, item, byPosition != FALSE);
    if (entry == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Parts not named in fMask are left as they are. Turning an item into a separator drops its
    // text; turning it back takes the new text, or none when dwTypeData is null.
    if ((info->fMask & MIIM_TYPE) != 0) {
      if ((info->fType & MFT_SEPARATOR) != 0) {
        entry->flags |= MF_SEPARATOR;
        entry->text.clear();
      } else {
        entry->flags &= ~MF_SEPARATOR;
        entry->text = info->dwTypeData != nullptr ? info->dwTypeData : u"";
      }
    }
    if ((info->fMask & MIIM_STATE) != 0) {
      entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (info->fState & (MF_GRAYED | MF_DISABLED));
    }
    if ((info->fMask & MIIM_ID) != 0) entry->id = info->wID;
    // A null hSubMenu makes the entry a plain command again. The popup it had before is not
    // destroyed and stays in the table.
    if ((info->fMask & MIIM_SUBMENU) != 0) {
      entry->popup = info->hSubMenu;
      if (info->hSubMenu != nullptr) {
        entry->flags |= MF_POPUP;
      } else {
        entry->flags &= ~MF_POPUP;
      }
    }
  }
  if (HWND open = OpenPopup()) InvalidateRect(open, nullptr, FALSE);
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(Menus().mutex);
  MenuItem* entry = FindItemLocked(menu, item, byPosition != FALSE);
  if (entry == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if ((info->fMask & MIIM_TYPE) != 0) {
    info->fType = (entry->flags & MF_SEPARATOR) != 0 ? MFT_SEPARATOR : MFT_STRING;
    if (info->dwTypeData != nullptr && info->cch > 0) {
      // cch works both ways: on entry the buffer size with terminator, on return the full text
      // length. A text of 10 with cch 5 yields 4 characters and a zero, and cch becomes 10. A null
      // dwTypeData asks for the length alone.
      size_t n = std::min(entry->text.size(), static_cast<size_t>(info->cch - 1));
      entry->text.copy(info->dwTypeData, n);
      info->dwTypeData[n] = 0;
    }
    info->cch = static_cast<UINT>(entry->text.size());
  }
  // A disabled item is reported as greyed too, since either bit gives MFS_GRAYED.
  if ((info->fMask & MIIM_STATE) != 0) info->fState = (entry->flags & (MF_GRAYED | MF_DISABLED)) != 0 ? MFS_GRAYED : 0;
  if ((info->fMask & MIIM_ID) != 0) info->wID = entry->id;
  if ((info->fMask & MIIM_SUBMENU) != 0) info->hSubMenu = (entry->flags & MF_POPUP) != 0 ? entry->popup : nullptr;
  return TRUE;
}

BOOL PlatformAddMenuResource(HINSTANCE module, int id, const MENURESOURCE* menu) {
  if (menu == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::vector<StoredMenuItem> items;
  // Copied into a local list first, so a malformed resource leaves an earlier template of the same
  // id untouched.
  if (!CopyItems(menu->items, menu->itemCount, 0, &items)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(TheTemplates().mutex);
  TheTemplates().menus[{module, id}] = std::move(items);
  return TRUE;
}

HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
  // Templates are stored by number, so the name has to be an integer id carried in the pointer; a
  // real string is refused.
  if (name == nullptr || !IS_INTRESOURCE(name)) return Fail(ERROR_INVALID_PARAMETER, HMENU(nullptr));
  std::vector<StoredMenuItem> items;
  {
    std::lock_guard<std::mutex> lock(TheTemplates().mutex);
    auto it = TheTemplates().menus.find({module, static_cast<int>(reinterpret_cast<ULONG_PTR>(name))});
    if (it == TheTemplates().menus.end()) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, HMENU(nullptr));
    // The copy allows the template lock to be released before BuildMenu takes the menu lock again
    // and again.
    items = it->second;
  }
  return BuildMenu(items, false);
}

// ---- soft-key bars ---------------------------------------------------------------------------

BOOL PlatformAddMenuBarResource(HINSTANCE module, int id, const SHMENUBARRESOURCE* bar) {
  // Two buttons at most, one for each half of the bar and each soft key.
  if (bar == nullptr || bar->buttonCount < 0 || bar->buttonCount > 2 ||
      (bar->buttonCount > 0 && bar->buttons == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  StoredBar stored;
  stored.menuId = bar->menuId;
  for (int i = 0; i < bar->buttonCount; ++i) {
    StoredBarButton b;
    b.command = bar->buttons[i].idCommand;
    if (bar->buttons[i].text != nullptr) b.text = bar->buttons[i].text;
    b.state = bar->buttons[i].fsState;
    b.style = bar->buttons[i].fsStyle;
    b.subMenu = bar->buttons[i].subMenu;
    stored.buttons.push_back(std::move(b));
  }
  std::lock_guard<std::mutex> lock(TheTemplates().mutex);
  TheTemplates().bars[{module, id}] = std::move(stored);
  return TRUE;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (info == nullptr || !IsWindow(info->hwndParent)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  RegisterSystemClasses();
  StoredBar stored;
  // An empty bar needs no template and gets neither buttons nor a menu.
  if ((info->dwFlags & SHCMBF_EMPTYBAR) == 0) {
    std::lock_guard<std::mutex> lock(TheTemplates().mutex);
    auto it = TheTemplates().bars.find({info->hInstRes, static_cast<int>(info->nToolBarId)});
    if (it == TheTemplates().bars.end()) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
    stored = it->second;
  }
  HMENU menu = nullptr;
  if (stored.menuId != 0) {
    // Loaded before the window is made, so a failure here leaves nothing to undo. Until the state
    // below takes the menu over, a failed window means destroying it by hand.
    menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(stored.menuId));
    if (menu == nullptr) return FALSE;
  }
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int height = SoftKeyBarHeight();
  HWND bar = CreateWindowExW(WS_EX_NOACTIVATE, PLATFORM_MENUBAR_CLASS, u"", WS_POPUP, work.left, work.bottom - height,
                             work.right - work.left, height, info->hwndParent, nullptr, SystemClassInstance(), nullptr);
  if (bar == nullptr) {
    if (menu != nullptr) DestroyMenu(menu);
    return FALSE;
  }
  std::shared_ptr<BarState> s = g_bars.Make(bar);
  s->owner = info->hwndParent;
  s->menu = menu;
  {
    std::lock_guard<std::mutex> lock(g_serialMutex);
    // Counting up gives a later bar the higher serial, which BarOf relies on to find the newest.
    s->serial = ++g_nextSerial;
  }
  for (const StoredBarButton& b : stored.buttons) {
    BarButton button;
    button.command = b.command;
    button.text = b.text;
    button.state = b.state;
    button.style = b.style;
    button.subMenu = b.subMenu;
    // A position with no popup in the menu gives null, and the button then sends its command like
    // a plain one.
    if (b.subMenu != NOMENU && menu != nullptr) button.popup = GetSubMenu(menu, b.subMenu);
    s->buttons.push_back(std::move(button));
  }
  // Shown without activation, so the owner keeps the focus. A bar left hidden takes no keys but
  // can still be found by SHFindMenuBar.
  if ((info->dwFlags & SHCMBF_HIDDEN) == 0) ShowWindow(bar, SW_SHOWNA);
  info->hwndMB = bar;
  return TRUE;
}

HWND SHFindMenuBar(HWND window) { return window != nullptr ? BarOf(window, false) : nullptr; }

int PlatformSoftKeyBarHeight() { return SoftKeyBarHeight(); }

BOOL PlatformSoftKeyRect(int n, RECT* rect) {
  // Soft keys count from 1 here, buttons from 0; the result is in screen coordinates.
  if (rect == nullptr || n < 1 || n > 2) return FALSE;
  HWND bar = BarOf(GetForegroundWindow(), true);
  std::shared_ptr<BarState> s = bar != nullptr ? g_bars.Get(bar) : nullptr;
  if (!s || n > static_cast<int>(s->buttons.size())) return FALSE;
  RECT r = ButtonRect(bar, n - 1);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(bar, &a);
  ClientToScreen(bar, &b);
  *rect = RECT{a.x, a.y, b.x, b.y};
  return TRUE;
}

HMENU PlatformOpenPopupMenu() {
  HWND popup = OpenPopup();
  std::shared_ptr<PopupState> s = popup != nullptr ? g_popups.Get(popup) : nullptr;
  // The handle still belongs to the bar's menu, so it lasts no longer than that.
  return s ? s->menu : nullptr;
}

// Acts as a tap on the item would, through ChooseItem. Just the rows of the open popup are
// searched, and one that can't be chosen is passed over in favour of a later row with the same id.
BOOL PlatformChooseMenuItem(UINT id) {
  HWND popup = OpenPopup();
  std::shared_ptr<PopupState> s = popup != nullptr ? g_popups.Get(popup) : nullptr;
  if (!s) return FALSE;
  std::vector<MenuItem> items = ItemsOf(s->menu);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (items[i].id != id || !Choosable(items[i])) continue;
    ChooseItem(popup, i);
    return TRUE;
  }
  return FALSE;
}

// ---- shell dialogs, the back key, the taskbar -------------------------------------------------------

namespace {
constexpr const char16_t* kShellSizedDialog = u"PlatformShellSizedDialog";
// Any one of these asks for sizing; SHIDIF_FULLSCREENNOMENUBAR also gives the dialog the room
// otherwise left for the bar.
constexpr DWORD kSizingFlags = SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR;

// The title strip spans the dialog.
void FitTitleStrip(HWND dialog) {
  HWND strip = GetDlgItem(dialog, PLATFORM_TITLE_STRIP_ID);
  if (strip == nullptr) return;
  RECT client{};
  GetClientRect(dialog, &client);
  SetWindowPos(strip, nullptr, 0, 0, client.right, SoftKeyBarHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void SizeShellDialog(HWND dialog, DWORD flags) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if ((flags & SHIDIF_FULLSCREENNOMENUBAR) == 0) work.bottom -= SoftKeyBarHeight();
  // On a work area lower than the bar the height would be negative, so it stops at 0.
  SetWindowPos(dialog, nullptr, work.left, work.top, work.right - work.left, std::max<LONG>(0, work.bottom - work.top),
               SWP_NOZORDER | SWP_NOACTIVATE);
  FitTitleStrip(dialog);
}
}  // namespace

BOOL SHInitDialog(PSHINITDLGINFO info) {
  if (info == nullptr || !IsWindow(info->hDlg)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  // Without SHIDIM_FLAGS, dwFlags is not read and the call succeeds with nothing done.
  if ((info->dwMask & SHIDIM_FLAGS) == 0) return TRUE;
  HWND dialog = info->hDlg;
  DWORD flags = info->dwFlags;
  if ((flags & kSizingFlags) != 0) {
    SizeShellDialog(dialog, flags);
    // As the shell does, it keeps the dialog sized so when the screen turns.
    SetPropW(dialog, kShellSizedDialog,
             reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>((flags & kSizingFlags) | 0x80000000u)));
  }
  // Checking for the strip first lets a dialog be initialised twice without getting two. It is
  // created with no size and FitTitleStrip then spans it across the dialog.
  if ((flags & SHIDIF_DONEBUTTON) != 0 && GetDlgItem(dialog, PLATFORM_TITLE_STRIP_ID) == nullptr) {
    RegisterSystemClasses();
    HWND strip = CreateWindowExW(0, PLATFORM_TITLESTRIP_CLASS, u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(PLATFORM_TITLE_STRIP_ID)),
                                 SystemClassInstance(), nullptr);
    if (strip == nullptr) return FALSE;
    FitTitleStrip(dialog);
  }
  if ((flags & SHIDIF_SIPDOWN) != 0) SipShowIM(SIPF_OFF);
  // A hidden bar counts as present too, so no second bar is made beside it.
  if ((flags & SHIDIF_EMPTYMENU) != 0 && SHFindMenuBar(dialog) == nullptr) {
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = dialog;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    if (!SHCreateMenuBar(&bar)) return FALSE;
  }
  return TRUE;
}

void platform::ResizeShellSizedDialog(HWND dialog) {
  auto flags = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(GetPropW(dialog, kShellSizedDialog)));
  // A dialog that was never sized by SHInitDialog has no such property, reads as 0 and keeps its
  // size.
  if (flags != 0) SizeShellDialog(dialog, flags);
}

// Takes the WM_HOTKEY that MenusTakeKey posts for an overridden key and turns the back key into a
// backspace character for the focus window. False tells the caller that the message was not
// handled here.
BOOL SHSendBackToFocusWindow(UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_HOTKEY || HIWORD(lParam) != VK_ESCAPE) return FALSE;
  HWND focus = GetFocus();
  if (focus == nullptr) return FALSE;
  // The character goes out on the press alone, giving one deletion for a press and its release;
  // the release still counts as handled.
  if ((LOWORD(lParam) & MOD_KEYUP) == 0) PostMessageW(focus, WM_CHAR, VK_BACK, 1);
  return TRUE;
}

HWND PlatformCreateTaskbar() {
  RegisterSystemClasses();
  // A second call finds the taskbar by its class and returns it without touching the work area.
  if (HWND existing = FindWindowW(TASKBAR_CLASS_NAME, nullptr)) return existing;
  int height = SoftKeyBarHeight();
  HWND taskbar =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, TASKBAR_CLASS_NAME, u"", WS_POPUP | WS_VISIBLE, 0, 0,
                      GetSystemMetrics(SM_CXSCREEN), height, nullptr, nullptr, SystemClassInstance(), nullptr);
  if (taskbar == nullptr) return nullptr;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Keeps the strip at the top out of the work area, by which bars and shell dialogs are placed; a
  // top edge already low enough is kept.
  if (work.top < height) {
    work.top = height;
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0);
  }
  return taskbar;
}
