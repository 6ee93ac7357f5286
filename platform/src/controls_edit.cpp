// The one-line edit control and the static text control.
#include <algorithm>
#include <string>

#include "controls_internal.h"

namespace platform {

namespace {

constexpr int kEditMargin = 2;

// The window holds the only copy of the text, so it is read afresh for each use. The buffer has
// one more place for the terminator, and is then cut to what was really copied.
std::u16string TextOf(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// Stores the text without the edit's own WM_SETTEXT handling.
void StoreText(HWND window, const std::u16string& text) {
  // Sent through EditClassProc, the message would set the caret back to 0 and notify EN_CHANGE
  // once more.
  DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Width in pixels, measured on a memory DC so that it also works outside WM_PAINT. It is 0 for a
// count of 0 or less, or when no DC can be had.
int TextWidth(HFONT font, const char16_t* text, int count) {
  if (count <= 0) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 0;
  SelectObject(dc, ControlFont(font));
  SIZE size{};
  GetTextExtentPoint32W(dc, text, count, &size);
  DeleteDC(dc);
  return static_cast<int>(size.cx);
}

// Positions are indexes into the UTF-16 text held by the window. Equal anchor and caret mean no
// selection, and either one may be the larger, so users of the pair sort it first.
struct EditState {
  int anchor = 0;  // selection start
  int caret = 0;   // selection end, where the caret is
  int limit = EDIT_DEFAULT_LIMIT;
  int first = 0;  // first character that shows
  HFONT font = nullptr;
};
ControlStates<EditState> g_edits;

// The border takes 1 pixel and the margin 2: a client area of 100 by 20 with a border gives 3 to
// 97 across and 3 to 17 down. An edit too small for that gets an empty area, not an inverted one.
RECT TextArea(HWND edit) {
  RECT r{};
  GetClientRect(edit, &r);
  int inset = ((GetWindowLongW(edit, GWL_STYLE) & WS_BORDER) != 0 ? 1 : 0) + kEditMargin;
  InflateRect(&r, -inset, -inset);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Scrolls so that the caret shows.
void KeepCaretInView(HWND edit, EditState& s, const std::u16string& text) {
  int length = static_cast<int>(text.size());
  s.first = std::clamp(s.first, 0, length);
  if (s.caret < s.first) s.first = s.caret;
  RECT area = TextArea(edit);
  // One pixel is kept back for the caret, which PaintEdit draws to the right of its position and
  // only inside the area.
  int room = std::max(0, static_cast<int>(area.right - area.left) - 1);
  while (s.first < s.caret && TextWidth(s.font, text.c_str() + s.first, s.caret - s.first) > room) ++s.first;
}

// The text is stored and the view adjusted before EN_CHANGE goes out, so a parent that reads the
// edit in its handler finds the new text.
void Changed(HWND edit, EditState& s, const std::u16string& text) {
  StoreText(edit, text);
  KeepCaretInView(edit, s, text);
  InvalidateRect(edit, nullptr, FALSE);
  NotifyCommand(edit, EN_CHANGE);
}

// Drops any selection by moving both ends. The clamp lets KeyDown ask for one before the start or
// one past the end without testing.
void MoveCaret(HWND edit, EditState& s, int to, const std::u16string& text) {
  s.caret = s.anchor = std::clamp(to, 0, static_cast<int>(text.size()));
  KeepCaretInView(edit, s, text);
  InvalidateRect(edit, nullptr, FALSE);
}

// Removes the selection from the text; true when there was one.
bool EraseSelection(EditState& s, std::u16string* text) {
  // With the anchor at 5 and the caret at 2, three characters go and both ends finish at 2.
  int from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  if (from == to) return false;
  text->erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  s.anchor = s.caret = from;
  return true;
}

void TypeCharacter(HWND edit, EditState& s, WCHAR c) {
  std::u16string text = TextOf(edit);
  s.anchor = std::clamp(s.anchor, 0, static_cast<int>(text.size()));
  s.caret = std::clamp(s.caret, 0, static_cast<int>(text.size()));
  // Backspace arrives as character 8 and is handled here, while Delete comes as a key in KeyDown.
  // A selection is removed as a whole; otherwise the one character before the caret goes.
  if (c == 8) {
    if (!EraseSelection(s, &text)) {
      if (s.caret == 0) return;
      text.erase(static_cast<size_t>(s.caret - 1), 1);
      s.anchor = --s.caret;
    }
    Changed(edit, s, text);
    return;
  }
  // Other control characters, such as Tab (9) and Enter (13), are dropped without a notification.
  if (c < 0x20 || c == 0x7F) return;
  int selected = std::abs(s.caret - s.anchor);
  // The new character replaces the selection, so that is taken off first. With a limit of 5 and 5
  // characters, 2 of them selected, the result is 4 and fits; with none selected it is 6, and the
  // parent gets EN_MAXTEXT.
  if (static_cast<long long>(text.size()) - selected + 1 > s.limit) {
    NotifyCommand(edit, EN_MAXTEXT);
    return;
  }
  EraseSelection(s, &text);
  text.insert(text.begin() + s.caret, c);
  s.anchor = ++s.caret;
  Changed(edit, s, text);
}

void KeyDown(HWND edit, EditState& s, WPARAM key) {
  std::u16string text = TextOf(edit);
  int from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  switch (key) {
    case VK_LEFT:
      // A selection collapses to its own edge instead of moving by one: with 2 to 5 selected, Left
      // goes to 2 and Right to 5, whichever end has the caret.
      MoveCaret(edit, s, from != to ? from : s.caret - 1, text);
      break;
    case VK_RIGHT:
      MoveCaret(edit, s, from != to ? to : s.caret + 1, text);
      break;
    case VK_HOME:
      MoveCaret(edit, s, 0, text);
      break;
    case VK_END:
      MoveCaret(edit, s, static_cast<int>(text.size()), text);
      break;
    case VK_DELETE:
      if (!EraseSelection(s, &text)) {
        // With nothing after the caret the text stays as it is, so no EN_CHANGE is sent.
        if (s.caret >= static_cast<int>(text.size())) return;
        text.erase(static_cast<size_t>(s.caret), 1);
      }
      Changed(edit, s, text);
      break;
    default:
      break;
  }
}

// Finds the gap between characters nearest to x. With gaps at 3, 13 and 23, an x of 15 lies 12, 2
// and 8 away, so the second wins; on a tie the earlier one stays.
int CharacterAt(HWND edit, const EditState& s, const std::u16string& text, int x) {
  RECT area = TextArea(edit);
  int best = s.first, bestDistance = 1 << 30;
  for (int i = s.first; i <= static_cast<int>(text.size()); ++i) {
    int at = area.left + TextWidth(s.font, text.c_str() + s.first, i - s.first);
    int distance = std::abs(at - x);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
    // Gaps further right can only be further away once one has passed x.
    if (at > x) break;
  }
  return best;
}

void PaintEdit(HWND edit, EditState& s) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(edit, &paint);
  if (dc == nullptr) return;
  HBRUSH background = ControlColours(edit, IsDisabled(edit) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc);
  RECT client{};
  GetClientRect(edit, &client);
  FillRect(dc, &client, background);
  if ((GetWindowLongW(edit, GWL_STYLE) & WS_BORDER) != 0) DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(s.font));
  std::u16string text = TextOf(edit);
  int length = static_cast<int>(text.size());
  s.first = std::clamp(s.first, 0, length);
  RECT area = TextArea(edit);
  const char16_t* shown = text.c_str() + s.first;
  int shownCount = length - s.first;
  int left = area.left;
  DWORD style = static_cast<DWORD>(GetWindowLongW(edit, GWL_STYLE));
  int width = TextWidth(s.font, shown, shownCount);
  // Alignment applies only while the text is unscrolled and fits. In an area from 3 to 97, a text
  // 40 wide starts at 30 when centred and at 56 when right-aligned, which leaves the last pixel
  // for the caret.
  if (s.first == 0 && width < area.right - area.left) {
    if ((style & ES_CENTER) != 0) left += (area.right - area.left - width) / 2;
    if ((style & ES_RIGHT) != 0) left = area.right - width - 1;
  }
  // An index left of the first visible character is clamped to it, so a selection that begins out
  // of view is drawn from the left edge.
  auto xOf = [&](int index) { return left + TextWidth(s.font, shown, std::clamp(index, s.first, length) - s.first); };
  SetBkMode(dc, TRANSPARENT);
  RECT line{left, area.top, area.right, area.bottom};
  DrawTextW(dc, shown, shownCount, &line, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  bool focused = GetFocus() == edit;
  int from = std::clamp(std::min(s.anchor, s.caret), 0, length),
      to = std::clamp(std::max(s.anchor, s.caret), 0, length);
  // The selection shows only with the focus. Its visible part is filled and its text drawn again
  // in the highlight colour over the first drawing.
  if (focused && from < to && to > s.first) {
    int a = std::max(from, s.first);
    RECT selection{xOf(a), area.top, std::min<int>(xOf(to), area.right), area.bottom};
    FillRect(dc, &selection, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    DrawTextW(dc, text.c_str() + a, to - a, &selection, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  // The caret is a bar one pixel wide painted with the rest, which is why each caret or focus
  // change invalidates the edit.
  if (focused) {
    int x = xOf(s.caret);
    int height = std::min<int>(FontLineHeight(s.font), area.bottom - area.top);
    int top = area.top + (area.bottom - area.top - height) / 2;
    RECT caret{x, top, x + 1, top + height};
    if (x < area.right) FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
  SelectObject(dc, oldFont);
  EndPaint(edit, &paint);
  RepaintCoveringSiblings(edit, paint.rcPaint);
}

struct StaticState {
  HFONT font = nullptr;
};
ControlStates<StaticState> g_statics;

void PaintStatic(HWND control, const StaticState& s) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(control, &paint);
  if (dc == nullptr) return;
  HBRUSH background = ControlColours(control, WM_CTLCOLORSTATIC, dc);
  RECT client{};
  GetClientRect(control, &client);
  FillRect(dc, &client, background);
  DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  RECT inside = client;
  if ((style & WS_BORDER) != 0) {
    DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
    InflateRect(&inside, -1, -1);
  }
  std::u16string text = TextOf(control);
  if (!text.empty()) {
    UINT format = DT_WORDBREAK;
    if ((style & SS_CENTER) != 0) format |= DT_CENTER;
    if ((style & SS_RIGHT) != 0) format |= DT_RIGHT;
    // Without this flag DrawTextW takes '&' as the mark of an underlined letter, and "A&B" shows
    // as AB.
    if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(s.font));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, format);
    SelectObject(dc, oldFont);
  }
  EndPaint(control, &paint);
  RepaintCoveringSiblings(control, paint.rcPaint);
}

}  // namespace

LRESULT EditClassProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  // The local shared_ptr holds the state until this call returns, even if a notified parent
  // destroys the edit meanwhile and WM_DESTROY erases the entry.
  std::shared_ptr<EditState> sp = g_edits.Get(edit);
  if (!sp) {
    // Messages that come before WM_CREATE or after WM_DESTROY find no state and get the default
    // handling.
    if (message != WM_CREATE) return DefWindowProcW(edit, message, wParam, lParam);
    g_edits.Make(edit);
    return 0;
  }
  EditState& s = *sp;
  switch (message) {
    case WM_DESTROY:
      g_edits.Erase(edit);
      return 0;
    case WM_SETTEXT:
      DefWindowProcW(edit, WM_SETTEXT, wParam, lParam);
      // The old positions mean nothing in the new text, so caret, selection and scroll all start
      // at 0.
      s.anchor = s.caret = s.first = 0;
      InvalidateRect(edit, nullptr, FALSE);
      NotifyCommand(edit, EN_CHANGE);
      return TRUE;
    case WM_CHAR:
      if (!IsDisabled(edit)) TypeCharacter(edit, s, static_cast<WCHAR>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (!IsDisabled(edit)) KeyDown(edit, s, wParam);
      return 0;
    case EM_GETSEL: {
      int from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
      // The two pointers are optional and get the full positions; the packed result has 16 bits
      // for each, so larger positions are capped at 65535.
      return MAKELONG(std::min(from, 0xFFFF), std::min(to, 0xFFFF));
    }
    case EM_SETSEL: {
      std::u16string text = TextOf(edit);
      int length = static_cast<int>(text.size());
      int from = static_cast<int>(static_cast<LONG>(wParam)), to = static_cast<int>(static_cast<LONG>(lParam));
      if (from == -1) {
        s.anchor = s.caret;  // no selection any more
      } else {
        s.anchor = std::clamp(from, 0, length);
        // A negative end means the end of the text, so 0 and -1 select everything with the caret
        // last.
        s.caret = to < 0 ? length : std::clamp(to, 0, length);
      }
      KeepCaretInView(edit, s, text);
      InvalidateRect(edit, nullptr, FALSE);
      return 0;
    }
    case EM_LIMITTEXT:
      // 0 or a value too large for the int arithmetic restores the default. Text already longer
      // than the new limit is not cut; the limit is checked only when a character is typed.
      s.limit = wParam == 0 || wParam > 0x7FFFFFFEu ? EDIT_DEFAULT_LIMIT : static_cast<int>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return s.limit;
    case EM_GETFIRSTVISIBLELINE:
      // A one-line edit has no line to report, so this answers with the index of the first visible
      // character.
      return s.first;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
      InvalidateRect(edit, nullptr, FALSE);
      NotifyCommand(edit, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(edit, nullptr, FALSE);
      NotifyCommand(edit, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (IsDisabled(edit)) return 0;
      // The focus comes first because its EN_SETFOCUS can make the parent change the text, which
      // is read only afterwards.
      SetFocus(edit);
      std::u16string text = TextOf(edit);
      MoveCaret(edit, s, CharacterAt(edit, s, text, GET_X_LPARAM(lParam)), text);
      return 0;
    }
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      if (lParam != 0) InvalidateRect(edit, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_ENABLE:
    case WM_SIZE:
      InvalidateRect(edit, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      // PaintEdit fills the whole client area itself, so erasing it beforehand would only add
      // flicker.
      return 1;
    case WM_PAINT:
      PaintEdit(edit, s);
      return 0;
    default:
      return DefWindowProcW(edit, message, wParam, lParam);
  }
}

// Keeps its state in the same way as EditClassProc, but holds just the font: the text stays with
// the window, and a new text repaints without notifying the parent.
LRESULT StaticClassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<StaticState> sp = g_statics.Get(control);
  if (!sp) {
    if (message != WM_CREATE) return DefWindowProcW(control, message, wParam, lParam);
    g_statics.Make(control);
    return 0;
  }
  switch (message) {
    case WM_DESTROY:
      g_statics.Erase(control);
      return 0;
    case WM_SETTEXT:
      DefWindowProcW(control, WM_SETTEXT, wParam, lParam);
      InvalidateRect(control, nullptr, FALSE);
      return TRUE;
    case WM_SETFONT:
      sp->font = reinterpret_cast<HFONT>(wParam);
      if (lParam != 0) InvalidateRect(control, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(sp->font);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ENABLE:
    case WM_SIZE:
      InvalidateRect(control, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintStatic(control, *sp);
      return 0;
    default:
      return DefWindowProcW(control, message, wParam, lParam);
  }
}

}  // namespace platform
