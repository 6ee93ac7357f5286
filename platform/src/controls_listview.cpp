// The list view: report view over owner data, drawn row by row for the visible rows only.
#include <algorithm>
#include <set>
#include <vector>

#include "controls_internal.h"

namespace platform {

namespace {

// Keeps the view state of each list window and serves its messages, while the rows' text or
// drawing comes from the parent during painting. ListViewClassProc finds the window's state, then
// input and list messages change it through helpers that measure the window afresh, keep the top
// row in range and invalidate what changed. Painting later reads the same state and asks the
// parent about the rows that need drawing. Sending to the parent can re-enter the procedure, so
// selection and focus are stored before the parent hears of them.
constexpr int kScrollBarWidth = 13;
constexpr int kRowPadding = 4;
constexpr int kTextMargin = 2;
// The thumb keeps at least this height in a long list, unless the track itself is shorter.
constexpr int kMinThumb = 8;

// What one list remembers between messages. Rows are known only by index, so an index held here
// must be adjusted when the count shrinks or a row is deleted. For focused and mark, -1 means no
// row.
struct ListState {
  int count = 0;
  std::set<int> selected;
  int focused = -1;
  // The selection mark is kept apart from the focus. NextRow falls back on it when no row has the
  // focus.
  int mark = -1;
  // The first row shown. SetTop keeps it between 0 and MaxTop.
  int top = 0;
  DWORD exStyle = 0;
  std::vector<int> columns;  // widths
  HFONT font = nullptr;
  bool dragging = false;  // the scroll bar's thumb
  // Kept for the whole drag, so the thumb stays under the point where the pen took it instead of
  // jumping its top edge to the pen.
  int dragGrip = 0;       // pen offset inside the thumb
};
ControlStates<ListState> g_lists;

// A snapshot worked out from the window's size, style, font and row count. It is not stored in
// ListState, so it goes out of date as soon as one of these changes.
struct Geometry {
  RECT area{};  // where rows show
  int rowHeight = 1;
  int perPage = 0;  // rows that show whole
  bool scrollBar = false;
  RECT track{};
};

DWORD StyleOf(HWND list) { return static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE)); }

// Takes the border off the client area first, then the scroll bar. With a 14-pixel font line a row
// is 18 pixels, so a bordered client 100 pixels high leaves 98, which holds 5 whole rows and 8
// pixels of a sixth.
Geometry Measure(HWND list, const ListState& s) {
  Geometry g;
  RECT client{};
  GetClientRect(list, &client);
  DWORD style = StyleOf(list);
  int border = (style & WS_BORDER) != 0 ? 1 : 0;
  g.rowHeight = FontLineHeight(s.font) + kRowPadding;
  g.area = RECT{border, border, client.right - border, client.bottom - border};
  // A window smaller than its own border would give an inverted rectangle. It is made empty
  // instead, so perPage cannot go negative.
  if (g.area.right < g.area.left) g.area.right = g.area.left;
  if (g.area.bottom < g.area.top) g.area.bottom = g.area.top;
  g.perPage = (g.area.bottom - g.area.top) / g.rowHeight;
  // The bar needs the style, more rows than fit whole, and an area wider than the bar, so some
  // width is left for the rows.
  if ((style & WS_VSCROLL) != 0 && s.count > g.perPage && g.area.right - g.area.left > kScrollBarWidth) {
    g.scrollBar = true;
    g.track = RECT{g.area.right - kScrollBarWidth, g.area.top, g.area.right, g.area.bottom};
    g.area.right -= kScrollBarWidth;
  }
  return g;
}

// The highest top row that still fills the page: 20 rows with 6 per page give 14. A window too low
// for one whole row counts as a page of 1, so the last row can still be reached.
int MaxTop(const ListState& s, const Geometry& g) { return std::max(0, s.count - std::max(g.perPage, 1)); }

// The row's place relative to the top row, which may lie above or below the area, so callers
// intersect it with the area. Without columns a row spans the area; with columns it ends at their
// total width. Columns of total width 0 give an empty rectangle, and such a row is neither drawn
// nor hit.
RECT RowRect(const ListState& s, const Geometry& g, int row) {
  int width = 0;
  for (int w : s.columns) width += std::max(w, 0);
  int right = s.columns.empty() ? g.area.right : std::min<int>(g.area.left + width, g.area.right);
  int top = g.area.top + (row - s.top) * g.rowHeight;
  return RECT{g.area.left, top, right, top + g.rowHeight};
}

// The thumb's height is the page's share of the rows, and its offset is the top row's share of the
// scroll range. With a track of 100, 10 rows per page, 50 rows and top 20, the thumb is 20 high
// and sits at 80 * 20 / 40 = 40.
RECT Thumb(const ListState& s, const Geometry& g) {
  int trackHeight = g.track.bottom - g.track.top;
  int thumb = s.count > 0 ? std::max(kMinThumb, trackHeight * std::max(g.perPage, 1) / s.count) : trackHeight;
  thumb = std::min(thumb, trackHeight);
  int range = MaxTop(s, g);
  // A range of 0 means that everything fits, and the test also keeps the division from having a
  // zero divisor.
  int offset = range > 0 ? (trackHeight - thumb) * s.top / range : 0;
  return RECT{g.track.left, g.track.top + offset, g.track.right, g.track.top + offset + thumb};
}

// Accepts -1 for no row, so callers can pass the focused row unchecked. A row scrolled out of the
// area invalidates nothing.
void InvalidateRow(HWND list, const ListState& s, int row) {
  if (row < 0) return;
  Geometry g = Measure(list, s);
  RECT r = RowRect(s, g, row);
  RECT visible{};
  if (IntersectRect(&visible, &r, &g.area)) InvalidateRect(list, &visible, FALSE);
}

// Clamps the wanted row, so callers may pass values past either end. Passing the current top is a
// way to clamp it again after the count or the size changed. When the top stays the same nothing
// is invalidated, so a caller that changed the contents must invalidate the list itself.
void SetTop(HWND list, ListState& s, int top) {
  Geometry g = Measure(list, s);
  top = std::clamp(top, 0, MaxTop(s, g));
  if (top == s.top) return;
  s.top = top;
  InvalidateRect(list, nullptr, FALSE);
}

// Scrolls as little as possible: a row above the page becomes the top row, a row below it becomes
// the last whole one. With 5 rows per page and top 0, row 7 gives top 3, which shows rows 3 to 7.
// The result tells whether the row exists, not whether the list scrolled.
BOOL EnsureVisible(HWND list, ListState& s, int row, bool partialOk) {
  if (row < 0 || row >= s.count) return FALSE;
  Geometry g = Measure(list, s);
  int whole = std::max(g.perPage, 1);
  if (row < s.top) {
    SetTop(list, s, row);
  } else if (row >= s.top + whole) {
    // A row under the last whole one still shows in part.
    bool showsInPart = row == s.top + g.perPage && g.perPage * g.rowHeight < g.area.bottom - g.area.top;
    if (!(partialOk && showsInPart)) SetTop(list, s, row - whole + 1);
  }
  return TRUE;
}

UINT StateOf(const ListState& s, int row) {
  UINT state = 0;
  if (s.selected.count(row) != 0) state |= LVIS_SELECTED;
  if (s.focused == row) state |= LVIS_FOCUSED;
  return state;
}

void NotifyChanged(HWND list, int row, UINT oldState, UINT newState) {
  NMLISTVIEW change{};
  change.iItem = row;
  change.uOldState = oldState;
  change.uNewState = newState;
  change.uChanged = LVIF_STATE;
  NotifyParent(list, LVN_ITEMCHANGED, &change.hdr);
}

// Sets the masked state bits of one row (row -1: every row), with the single-selection rule,
// and tells the parent about every row that changed.
BOOL SetItemState(HWND list, const std::shared_ptr<ListState>& sp, int row, UINT state, UINT mask) {
  ListState& s = *sp;
  // Other state bits are not kept by the list, so a mask without these two changes nothing and the
  // call still succeeds.
  mask &= LVIS_SELECTED | LVIS_FOCUSED;
  bool single = (StyleOf(list) & LVS_SINGLESEL) != 0;
  if (row < -1 || row >= s.count) return FALSE;
  struct Change {
    int row;
    UINT before, after;
  };
  // Changes are collected first and told at the end, so the parent's handler sees the finished
  // state and not a step halfway.
  std::vector<Change> changes;
  auto apply = [&](int r, UINT bits) {
    UINT before = StateOf(s, r);
    // Bits outside the mask keep their value. A selected row (2) given the focus bit (1) under
    // mask 1 becomes 3 and stays selected.
    UINT after = (before & ~mask) | (bits & mask);
    if (before == after) return;
    if ((after & LVIS_SELECTED) != 0) {
      s.selected.insert(r);
    } else {
      s.selected.erase(r);
    }
    if ((after & LVIS_FOCUSED) != 0) {
      s.focused = r;
    } else if (s.focused == r) {
      s.focused = -1;
    }
    changes.push_back(Change{r, before, after});
  };
  if (row == -1) {
    // For every row: only clearing makes sense for the focus, and for a single selection.
    UINT bits = state;
    // The mask still holds the bit, so asking a single-selection list to select every row ends in
    // clearing its selection.
    if (single) bits &= ~LVIS_SELECTED;
    bits &= ~LVIS_FOCUSED;
    std::vector<int> touched;
    // Selecting has to visit every row. Clearing needs only the rows that hold a state now, which
    // keeps it cheap in a long list.
    if ((mask & LVIS_SELECTED) != 0 && (bits & LVIS_SELECTED) != 0) {
      for (int r = 0; r < s.count; ++r) touched.push_back(r);
    } else {
      touched.assign(s.selected.begin(), s.selected.end());
      if (s.focused >= 0) touched.push_back(s.focused);
    }
    // The focused row is often a selected one too and would then be listed twice.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (int r : touched) apply(r, bits);
  } else {
    // The other rows lose what only one row can have: the selection of a single-selection
    // list and the focus; each of them is told once.
    bool takesSelection = single && (mask & state & LVIS_SELECTED) != 0;
    bool takesFocus = (mask & state & LVIS_FOCUSED) != 0;
    std::set<int> others;
    if (takesSelection) others.insert(s.selected.begin(), s.selected.end());
    if (takesFocus && s.focused >= 0) others.insert(s.focused);
    // The target row goes through apply below, which compares its old and new state in one step.
    // Left in this set, it would be reported as losing a state and then gaining it again.
    others.erase(row);
    for (int r : others) {
      UINT before = StateOf(s, r);
      if (takesSelection) s.selected.erase(r);
      if (takesFocus && s.focused == r) s.focused = -1;
      // One record carries both losses. In a single-selection list, moving selection and focus
      // from row 2 to row 5 records row 2 from 3 to 0, then row 5 from 0 to 3.
      changes.push_back(Change{r, before, StateOf(s, r)});
    }
    apply(row, state);
  }
  // Every changed row is invalidated before the first notification, because the parent's handler
  // may scroll or change the list. The records are local, so such a change does not disturb the
  // loops.
  for (const Change& c : changes) InvalidateRow(list, s, c.row);
  for (const Change& c : changes) NotifyChanged(list, c.row, c.before, c.after);
  return TRUE;
}

// A row chosen by the pen or a key: it becomes the one selected, focused and marked row.
void ChooseRow(HWND list, const std::shared_ptr<ListState>& sp, int row) {
  if (row < 0 || row >= sp->count) return;
  // The mark and the scroll position are set before SetItemState tells the parent, so a handler
  // that asks for them gets the new values.
  sp->mark = row;
  EnsureVisible(list, *sp, row, false);
  SetItemState(list, sp, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// The rows' states after the count changed or a row went away: those beyond the count go.
void DropBeyond(ListState& s) {
  for (auto it = s.selected.begin(); it != s.selected.end();) {
    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    it = *it >= s.count ? s.selected.erase(it) : std::next(it);
  }
  if (s.focused >= s.count) s.focused = -1;
  if (s.mark >= s.count) s.mark = -1;
}

// Rows after the deleted one move up by one, and so do the indexes that name them: with rows 2, 5
// and 7 selected, deleting row 5 leaves 2 and 6. The caller checks the range first and clamps the
// top row afterwards. The parent is not notified.
void DeleteRow(ListState& s, int row) {
  std::set<int> moved;
  for (int r : s.selected) {
    if (r < row) moved.insert(r);
    if (r > row) moved.insert(r - 1);
  }
  s.selected = moved;
  auto shift = [row](int& index) {
    if (index == row) {
      index = -1;
    } else if (index > row) {
      --index;
    }
  };
  shift(s.focused);
  shift(s.mark);
  --s.count;
}

// Turns a scroll code into a new top row and leaves the limits to SetTop. The thumb value is a row
// index and is read only for the two thumb codes.
void Scroll(HWND list, ListState& s, int code, int thumb) {
  Geometry g = Measure(list, s);
  int page = std::max(g.perPage, 1);
  switch (code) {
    case SB_LINEUP:
      SetTop(list, s, s.top - 1);
      break;
    case SB_LINEDOWN:
      SetTop(list, s, s.top + 1);
      break;
    case SB_PAGEUP:
      SetTop(list, s, s.top - page);
      break;
    case SB_PAGEDOWN:
      SetTop(list, s, s.top + page);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      SetTop(list, s, thumb);
      break;
    case SB_TOP:
      SetTop(list, s, 0);
      break;
    case SB_BOTTOM:
      // The count lies past the last possible top row, and SetTop brings it down to MaxTop.
      SetTop(list, s, s.count);
      break;
    default:
      break;
  }
}

// Asks the parent for the row's text each time the row is drawn. The parent may fill the buffer or
// point pszText at text of its own. The buffer starts zeroed, so a row it leaves unanswered is
// drawn blank.
void DrawRowText(HWND list, HDC dc, int row, const RECT& r, bool selected) {
  WCHAR buffer[260] = {};
  NMLVDISPINFOW info{};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = row;
  info.item.pszText = buffer;
  info.item.cchTextMax = 260;
  NotifyParent(list, LVN_GETDISPINFOW, &info.hdr);
  LPCWSTR text = info.item.pszText != nullptr ? info.item.pszText : buffer;
  HBRUSH fill = GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  FillRect(dc, &r, fill);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT t = r;
  t.left += kTextMargin;
  // DT_NOPREFIX shows an ampersand in the text as it is, instead of underlining the letter after
  // it.
  DrawTextW(dc, text, -1, &t, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Draws the rows first, then the scroll bar and the border over them. The parent's code runs for
// each row drawn and may destroy the window; the shared pointer keeps the state alive until this
// returns.
void Paint(HWND list, const std::shared_ptr<ListState>& sp) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(list, &paint);
  if (dc == nullptr) return;
  ListState& s = *sp;
  Geometry g = Measure(list, s);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(s.font));
  RECT dirty{};
  if (IntersectRect(&dirty, &paint.rcPaint, &g.area)) FillRect(dc, &dirty, GetSysColorBrush(COLOR_WINDOW));
  bool ownerDraw = (StyleOf(list) & LVS_OWNERDRAWFIXED) != 0;
  bool hasFocus = GetFocus() == list;
  // One row more than the whole ones, for the row that shows in part at the bottom. With top 3, 5
  // rows per page and 20 rows, rows 3 to 8 are drawn.
  int last = std::min(s.count, s.top + g.perPage + 1);
  for (int row = s.top; row < last; ++row) {
    RECT r = RowRect(s, g, row);
    RECT shown{};
    // Rows outside the area or the part to be repainted are skipped, so the parent is not asked
    // about them.
    if (!IntersectRect(&shown, &r, &g.area) || !IntersectRect(&shown, &shown, &paint.rcPaint)) continue;
    bool selected = s.selected.count(row) != 0;
    if (ownerDraw) {
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_LISTVIEW;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(list));
      item.itemID = static_cast<UINT>(row);
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState = (selected ? ODS_SELECTED : 0u) | (hasFocus && s.focused == row ? ODS_FOCUS : 0u) |
                       (IsDisabled(list) ? ODS_DISABLED : 0u);
      item.hwndItem = list;
      item.hDC = dc;
      // The whole row is passed even when only part of it shows.
      item.rcItem = r;
      HWND parent = GetParent(list);
      if (parent != nullptr) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    } else {
      DrawRowText(list, dc, row, r, selected);
    }
    if (!IsWindow(list)) break;
  }
  // Rows that reach past the area are covered again by the bar and the frame.
  if (g.scrollBar) {
    FillRect(dc, &g.track, GetSysColorBrush(COLOR_SCROLLBAR));
    RECT thumb = Thumb(s, g);
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawFrame(dc, thumb, GetSysColor(COLOR_BTNSHADOW));
  }
  RECT client{};
  GetClientRect(list, &client);
  if ((StyleOf(list) & WS_BORDER) != 0) DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
  SelectObject(dc, oldFont);
  EndPaint(list, &paint);
  RepaintCoveringSiblings(list, paint.rcPaint);
}

// The row under a client point, or -1 on the border, the scroll bar, below the last row or to the
// right of the columns. With top 3, rows of 18 pixels and the area starting at 1, y 40 gives 3 +
// 39 / 18 = row 5.
int RowAt(HWND list, const ListState& s, POINT p) {
  Geometry g = Measure(list, s);
  if (!PtInRect(&g.area, p)) return -1;
  int row = s.top + (p.y - g.area.top) / g.rowHeight;
  if (row >= s.count) return -1;
  RECT r = RowRect(s, g, row);
  return PtInRect(&r, p) ? row : -1;
}

// Above or below the thumb the list moves by a page. On the thumb a drag starts, and the capture
// keeps the pen's moves coming when it leaves the window.
void PenOnScrollBar(HWND list, ListState& s, const Geometry& g, POINT p) {
  RECT thumb = Thumb(s, g);
  if (p.y < thumb.top) {
    Scroll(list, s, SB_PAGEUP, 0);
  } else if (p.y >= thumb.bottom) {
    Scroll(list, s, SB_PAGEDOWN, 0);
  } else {
    s.dragging = true;
    s.dragGrip = p.y - thumb.top;
    SetCapture(list);
  }
}

// The reverse of Thumb: turns the pen's offset in the track back into a top row, rounded to the
// nearest. With 80 pixels of room and a range of 40, offset 41 gives (1640 + 40) / 80 = row 21.
void DragThumb(HWND list, ListState& s, POINT p) {
  Geometry g = Measure(list, s);
  // The bar can disappear during a drag, for example when the count is lowered.
  if (!g.scrollBar) return;
  RECT thumb = Thumb(s, g);
  int room = (g.track.bottom - g.track.top) - (thumb.bottom - thumb.top);
  int range = MaxTop(s, g);
  if (room <= 0 || range <= 0) return;
  int offset = std::clamp(static_cast<int>(p.y - g.track.top - s.dragGrip), 0, room);
  SetTop(list, s, (offset * range + room / 2) / room);
}

// May return a row outside the list, such as -1 for up on row 0 or the count for down on the last
// row. The caller drops those, so the choice stays where it is. Without focus or mark, down gives
// row 0.
int NextRow(const ListState& s, const Geometry& g, WPARAM key) {
  int page = std::max(g.perPage, 1);
  int from = s.focused >= 0 ? s.focused : (s.mark >= 0 ? s.mark : -1);
  switch (key) {
    case VK_UP:
      return from < 0 ? 0 : from - 1;
    case VK_DOWN:
      return from + 1;
    case VK_HOME:
      return 0;
    case VK_END:
      return s.count - 1;
    case VK_PRIOR:
      return from < 0 ? 0 : std::max(0, from - page);
    case VK_NEXT:
      return std::min(s.count - 1, from + page);
    default:
      return -1;
  }
}

}  // namespace

// A list has state from WM_CREATE until WM_DESTROY; other messages outside that span go to the
// default procedure. The local shared pointer keeps the state valid to the end of a message even
// if a nested one destroys the window and erases the entry.
LRESULT ListViewClassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ListState> sp = g_lists.Get(list);
  if (!sp) {
    if (message != WM_CREATE) return DefWindowProcW(list, message, wParam, lParam);
    g_lists.Make(list);
    return 0;
  }
  ListState& s = *sp;
  switch (message) {
    case WM_DESTROY:
      g_lists.Erase(list);
      return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      if (lParam != 0) InvalidateRect(list, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE:
      // A taller window fits more rows and lowers the highest top row, so the present one is
      // clamped again.
      SetTop(list, s, s.top);
      InvalidateRect(list, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRow(list, s, s.focused);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint fills it and a separate erase would flicker.
      return 1;
    case WM_PAINT:
      Paint(list, sp);
      return 0;
    case WM_KEYDOWN: {
      if (IsDisabled(list) || s.count == 0) return 0;
      int row = NextRow(s, Measure(list, s), wParam);
      if (row >= 0 && row < s.count) ChooseRow(list, sp, row);
      return 0;
    }
    case WM_CHAR:
      return 0;
    case WM_LBUTTONDOWN: {
      if (IsDisabled(list)) return 0;
      SetFocus(list);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      Geometry g = Measure(list, s);
      if (g.scrollBar && PtInRect(&g.track, p)) {
        PenOnScrollBar(list, s, g, p);
        return 0;
      }
      int row = RowAt(list, s, p);
      if (row >= 0) ChooseRow(list, sp, row);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.dragging) DragThumb(list, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      if (s.dragging) {
        // Cleared before the release, which sends WM_CAPTURECHANGED back into this procedure.
        s.dragging = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s.dragging = false;
      return 0;
    case WM_VSCROLL:
      Scroll(list, s, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;

    case LVM_GETITEMCOUNT:
      return s.count;
    case LVM_SETITEMCOUNT:
      s.count = std::max(0, static_cast<int>(wParam));
      DropBeyond(s);
      SetTop(list, s, s.top);
      InvalidateRect(list, nullptr, FALSE);
      return TRUE;
    case LVM_DELETEITEM: {
      int row = static_cast<int>(wParam);
      if (row < 0 || row >= s.count) return FALSE;
      DeleteRow(s, row);
      SetTop(list, s, s.top);
      InvalidateRect(list, nullptr, FALSE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS:
      s.count = 0;
      DropBeyond(s);
      s.top = 0;
      InvalidateRect(list, nullptr, FALSE);
      return TRUE;
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr) return FALSE;
      return SetItemState(list, sp, static_cast<int>(wParam), item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE: {
      int row = static_cast<int>(wParam);
      if (row < 0 || row >= s.count) return 0;
      return StateOf(s, row) & static_cast<UINT>(lParam);
    }
    case LVM_GETSELECTEDCOUNT:
      return static_cast<LRESULT>(s.selected.size());
    case LVM_GETSELECTIONMARK:
      return s.mark;
    case LVM_SETSELECTIONMARK: {
      int old = s.mark;
      int row = static_cast<int>(lParam);
      s.mark = row >= 0 && row < s.count ? row : -1;
      return old;
    }
    case LVM_GETNEXTITEM: {
      int start = static_cast<int>(wParam);
      UINT flags = static_cast<UINT>(lParam);
      // The search starts after the given row, so -1 begins at row 0. With both flags a row must
      // be selected and focused; with neither, the next row is returned.
      for (int row = std::max(start + 1, 0); row < s.count; ++row) {
        UINT state = StateOf(s, row);
        if ((flags & LVNI_SELECTED) != 0 && (state & LVIS_SELECTED) == 0) continue;
        if ((flags & LVNI_FOCUSED) != 0 && (state & LVIS_FOCUSED) == 0) continue;
        return row;
      }
      return -1;
    }
    case LVM_ENSUREVISIBLE:
      return EnsureVisible(list, s, static_cast<int>(wParam), lParam != 0);
    case LVM_SCROLL: {
      Geometry g = Measure(list, s);
      // The distance comes in pixels and is cut to whole rows: with rows of 18 pixels, 40 scrolls
      // by 2 rows and 17 by none.
      SetTop(list, s, s.top + static_cast<int>(lParam) / g.rowHeight);
      return TRUE;
    }
    case LVM_REDRAWITEMS:
      for (int row = std::max(0, static_cast<int>(wParam)); row <= static_cast<int>(lParam) && row < s.count; ++row) {
        InvalidateRow(list, s, row);
      }
      return TRUE;
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      int row = static_cast<int>(wParam);
      if (rect == nullptr || row < 0 || row >= s.count) return FALSE;
      *rect = RowRect(s, Measure(list, s), row);
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (hit == nullptr) return -1;
      hit->iItem = RowAt(list, s, hit->pt);
      hit->iSubItem = 0;
      hit->flags = hit->iItem >= 0 ? LVHT_ONITEM : LVHT_NOWHERE;
      return hit->iItem;
    }
    case LVM_GETTOPINDEX:
      return s.top;
    case LVM_GETCOUNTPERPAGE:
      return Measure(list, s).perPage;
    case LVM_INSERTCOLUMNW: {
      const auto* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (column == nullptr) return -1;
      // An index past the end appends the column. The index really used is returned.
      int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(s.columns.size()));
      s.columns.insert(s.columns.begin() + at, (column->mask & LVCF_WIDTH) != 0 ? std::max(column->cx, 0) : 0);
      InvalidateRect(list, nullptr, FALSE);
      return at;
    }
    case LVM_SETCOLUMNWIDTH: {
      int column = static_cast<int>(wParam);
      if (column < 0 || column >= static_cast<int>(s.columns.size())) return FALSE;
      // The width is read as a signed 16-bit value, and negative ones become 0.
      s.columns[column] = std::max(0, static_cast<int>(static_cast<short>(LOWORD(lParam))));
      InvalidateRect(list, nullptr, FALSE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      int column = static_cast<int>(wParam);
      if (column < 0 || column >= static_cast<int>(s.columns.size())) return 0;
      return s.columns[column];
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s.exStyle;
      // A mask of 0 means that all style bits are replaced.
      DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s.exStyle;
    default:
      return DefWindowProcW(list, message, wParam, lParam);
  }
}

}  // namespace platform
