/*
 * Runs the typing window: queued host events and posted command keys change its state, while
 * painting and pen input work from one shared candidate layout. Host deliveries wait in pending_
 * with one posted message per entry, and OnEvent takes one entry per message, then has ShowText
 * copy text_ to the window title and ask for a repaint. CandidateRects measures the list afresh
 * for Paint, OnPen and CandidatePoint, so what is drawn, tapped and reported agrees while list and
 * panel stay the same. ime_ may be null, and characters then go straight into the text.
 */
#include "app.h"

#include <algorithm>

#include "ime.h"
#include "output.h"
#include "platform/sip.h"

namespace siphost {

namespace {

// The virtual key that carries input-method commands, and the message that tells the
// window a host event is queued for it.
constexpr WPARAM kImeCommandKey = 0x18;
constexpr UINT kHostEventMessage = WM_USER + 0x50;

// Key-state bits of the host's character events.
constexpr UINT kStateShift = 0x20000000u;

// The look of the window: text at the top, the candidate rows above the panel.
constexpr int kTextMargin = 4;
// Added on both sides of a word, so an entry is 10 pixels wider than its text.
constexpr int kEntryPadding = 5;
// Added above and below, so a row is 6 pixels taller than the font.
constexpr int kRowPadding = 3;
// An entry that would open a fourth row is left out of the layout, so it can be neither drawn nor
// tapped.
constexpr size_t kMaxRows = 3;
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kListPaper = RGB(232, 232, 232);
constexpr COLORREF kListRule = RGB(160, 160, 160);
constexpr COLORREF kDefaultPaper = RGB(40, 90, 170);
constexpr COLORREF kDefaultInk = RGB(255, 255, 255);

// A negative lfHeight asks for the character height without internal leading. The copy includes
// the terminating null, which sizeof counts. The caller owns the font and has to delete it.
HFONT MakeFont(LONG height, LONG weight) {
  LOGFONTW font{};
  font.lfHeight = -height;
  font.lfWeight = weight;
  const char16_t face[] = u"Tahoma";
  std::copy(face, face + sizeof face / sizeof face[0], font.lfFaceName);
  return CreateFontIndirectW(&font);
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The bottom of the area the panel leaves free, in screen coordinates.
LONG VisibleBottom() {
  // The visible desktop counts only while the panel is on and the rectangle is not empty.
  // Otherwise, a failed query included, the full screen height is used.
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  if (SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON) != 0 && !IsRectEmpty(&sip.rcVisibleDesktop)) {
    return sip.rcVisibleDesktop.bottom;
  }
  return GetSystemMetrics(SM_CYSCREEN);
}

// A failed query counts as hidden.
bool PanelShown() {
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  return SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON) != 0;
}

// The names serve the log only. A number outside the table is logged as unknown, and OnKey still
// passes it to the input method.
const char* CommandName(DWORD command) {
  switch (command) {
    case 41: return "ImeCmdBeforeString";
    case 112: return "ImeCmdInput";
    case 113: return "ImeCmdModuleReady";
    case 114: return "ImeCmdSelect";
    case 115: return "ImeCmdDeselect";
    case 116: return "ImeCmdMultitapInput";
    case 117: return "ImeCmdMultitapCommit";
    case 119: return "ImeCmdQwipOff";
    case 120: return "ImeCmdQwipOn";
    case 122: return "ImeCmdExtOpen";
    case 123: return "ImeCmdLayoutRefresh";
    case 125: return "ImeCmdQwipOffByUser";
    case 126: return "ImeCmdQwipOnByUser";
    default: return "unknown";
  }
}

}  // namespace

Application::~Application() {
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  // IsWindow covers a window that was destroyed by other means.
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  if (!className_.empty()) UnregisterClassW(className_.c_str(), nullptr);
  if (textFont_ != nullptr) DeleteObject(textFont_);
  if (listFont_ != nullptr) DeleteObject(listFont_);
}

bool Application::Create(const std::u16string& className, const RECT& area) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = className.c_str();
  if (RegisterClassW(&wc) == 0) return false;
  // Set only after registration succeeds, so the destructor unregisters no class that this object
  // did not register. Later failures return without undoing anything; the destructor does that.
  className_ = className;
  window_ = CreateWindowExW(0, className.c_str(), u"", WS_VISIBLE, area.left, area.top, area.right - area.left,
                            area.bottom - area.top, nullptr, nullptr, nullptr, nullptr);
  if (window_ == nullptr) return false;
  // Messages sent during window creation find no pointer and get default handling. From here on
  // WindowProc reaches this object, even before the fonts exist, which is why the drawing code
  // checks them for null.
  SetWindowLongPtrW(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  textFont_ = MakeFont(14, FW_NORMAL);
  listFont_ = MakeFont(13, FW_NORMAL);
  SetForegroundWindow(window_);
  SetFocus(window_);
  Refresh();
  return true;
}

bool Application::Typing() const { return ime_ != nullptr && ime_->SymbolCount() > 0; }

void Application::Refresh() {
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

// Works in two passes, since the top is known only once the rows are counted. The first pass fills
// rows at y 0, the second moves them down so that the last row ends at the bottom. With a bottom
// of 220, rows 20 high and two rows, the top is 180 and the second row starts at 200.
std::vector<RECT> Application::CandidateRects(HDC dc, LONG* top) {
  RECT client{};
  GetClientRect(window_, &client);
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  // VisibleBottom is a screen coordinate. With the client area starting at screen y 20, a bottom
  // of 220 becomes 200 here.
  const LONG bottom = VisibleBottom() - origin.y;
  *top = bottom;
  std::vector<RECT> rects;
  if (ime_ == nullptr || ime_->Shown().empty() || listFont_ == nullptr) return rects;
  HGDIOBJ old = SelectObject(dc, listFont_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const LONG rowHeight = metrics.tmHeight + 2 * kRowPadding;
  // Entries go left to right and onto the next row when one does not fit; rows beyond
  // the last that may be shown leave the rest of the list out.
  std::vector<std::vector<RECT>> rows(1);
  LONG x = 0;
  for (const std::u16string& word : ime_->Shown()) {
    SIZE size{};
    GetTextExtentPoint32W(dc, word.c_str(), static_cast<int>(word.size()), &size);
    // The cap keeps an overlong word inside one row; Paint then shortens it with an ellipsis.
    const LONG width = std::min<LONG>(size.cx + 2 * kEntryPadding, client.right);
    if (x > 0 && x + width > client.right) {
      // Ends the whole list instead of skipping one entry. That keeps rectangle i paired with
      // entry i of Shown(), which Paint and OnPen rely on.
      if (rows.size() == kMaxRows) break;
      rows.emplace_back();
      x = 0;
    }
    rows.back().push_back(RECT{x, 0, x + width, rowHeight});
    x += width;
  }
  SelectObject(dc, old);
  *top = bottom - static_cast<LONG>(rows.size()) * rowHeight;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (RECT rect : rows[r]) {
      OffsetRect(&rect, 0, *top + static_cast<LONG>(r) * rowHeight);
      rects.push_back(rect);
    }
  }
  return rects;
}

bool Application::CandidatePoint(int n, POINT* point) {
  HDC dc = GetDC(window_);
  if (dc == nullptr) return false;
  LONG top = 0;
  const std::vector<RECT> rects = CandidateRects(dc, &top);
  ReleaseDC(window_, dc);
  // Checked against the rectangles laid out, not the length of the list, so an entry that found no
  // room gives false as well.
  if (n < 1 || static_cast<size_t>(n) > rects.size()) return false;
  const RECT& r = rects[n - 1];
  *point = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(window_, point);
  return true;
}

void Application::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window_, &paint);
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(window_, &client);
  Fill(dc, client, kPaper);
  SetBkMode(dc, TRANSPARENT);
  LONG top = 0;
  const std::vector<RECT> rects = CandidateRects(dc, &top);
  if (!rects.empty()) {
    // The strip spans the full client width, so the space after the last entry of a row has the
    // list's colour too.
    Fill(dc, RECT{0, top, client.right, rects.back().bottom}, kListPaper);
    Fill(dc, RECT{0, top, client.right, top + 1}, kListRule);
    HGDIOBJ old = SelectObject(dc, listFont_);
    for (size_t i = 0; i < rects.size(); ++i) {
      RECT r = rects[i];
      const bool isDefault = static_cast<int>(i) == ime_->ShownDefault();
      // Starting one pixel lower leaves the rule along the top of the list visible.
      if (isDefault) Fill(dc, RECT{r.left, r.top + 1, r.right, r.bottom}, kDefaultPaper);
      Fill(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom}, kListRule);
      SetTextColor(dc, isDefault ? kDefaultInk : kInk);
      const std::u16string& word = ime_->Shown()[i];
      DrawTextW(dc, word.c_str(), static_cast<int>(word.size()), &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(dc, old);
  }
  // The text with the word being typed (the default candidate) at its end; when it is
  // taller than the room above the list, its first characters give way.
  std::u16string shown = text_;
  // A negative ShownDefault means there is no default entry. `shown` is a copy, so neither the
  // added word nor the trimming below touches text_.
  if (ime_ != nullptr && ime_->ShownDefault() >= 0) shown += ime_->Shown()[ime_->ShownDefault()];
  RECT area{kTextMargin, kTextMargin, client.right - kTextMargin, top - kTextMargin};
  if (textFont_ != nullptr && area.bottom > area.top) {
    HGDIOBJ old = SelectObject(dc, textFont_);
    SetTextColor(dc, kInk);
    const UINT format = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;
    // DT_CALCRECT changes the rectangle to the size needed without drawing, so each pass starts
    // from a fresh copy of the area. Eight units go at a time: 20 that do not fit become 12, then
    // 4, then none, and the empty string ends the loop.
    for (;;) {
      RECT measure = area;
      DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &measure, format | DT_CALCRECT);
      if (measure.bottom <= area.bottom || shown.empty()) break;
      shown.erase(0, std::min<size_t>(shown.size(), 8));
    }
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &area, format);
    SelectObject(dc, old);
  }
  EndPaint(window_, &paint);
}

// A pick needs the pen to go down and come up on the same entry; sliding to another entry or off
// the list cancels it. Asking for the panel needs both ends outside the list.
void Application::OnPen(UINT message, POINT point) {
  HDC dc = GetDC(window_);
  LONG top = 0;
  const std::vector<RECT> rects = dc != nullptr ? CandidateRects(dc, &top) : std::vector<RECT>();
  if (dc != nullptr) ReleaseDC(window_, dc);
  int at = -1;
  for (size_t i = 0; i < rects.size(); ++i) {
    if (PtInRect(&rects[i], point)) at = static_cast<int>(i);
  }
  if (message == WM_LBUTTONDOWN) {
    pressed_ = at;
    // Capture brings the button-up here even when the pen is lifted outside the window. Without it
    // pressed_ could stay set.
    SetCapture(window_);
    return;
  }
  if (message != WM_LBUTTONUP) return;
  ReleaseCapture();
  const int pressed = pressed_;
  // Cleared before acting, so a button-up without its own button-down cannot pick an entry.
  pressed_ = -1;
  if (pressed >= 0 && pressed == at) {
    std::string error;
    // Rectangles count from 0, Pick counts from 1.
    if (!Pick(at + 1, &error)) Out("app %s", error.c_str());
  } else if (pressed < 0 && at < 0 && !PanelShown()) {
    Out("app asks for the panel");
    SipShowIM(SIPF_ON);
  }
}

// The message carries no data. The event and its string stay in pending_ until OnEvent moves them
// out.
void Application::Post(Event event) {
  pending_.push_back(std::move(event));
  PostMessageW(window_, kHostEventMessage, 0, 0);
}

void Application::DeliverChar(UINT virtualKey, UINT keyState, char16_t c) {
  // The string holds exactly one unit, which OnEvent depends on when it reads text[0].
  Post(Event{Event::Char, virtualKey, keyState, std::u16string(1, c)});
}

void Application::DeliverString(const std::u16string& text) { Post(Event{Event::String, 0, 0, text}); }

void Application::DeliverVirtualKey(BYTE virtualKey, DWORD flags) {
  Post(Event{Event::VirtualKey, virtualKey, flags, std::u16string()});
}

LRESULT Application::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* app = reinterpret_cast<Application*>(GetWindowLongPtrW(window, GWL_USERDATA));
  if (app == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kHostEventMessage:
      app->OnEvent();
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      app->OnKey(message, wParam, lParam);
      return 0;
    case WM_PAINT:
      app->Paint();
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing is reported as done to avoid a flash of
      // background.
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // These macros keep the sign, so a captured pen left of or above the window gives negative
      // coordinates, not large positive ones.
      app->OnPen(message, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A backspace on empty text does nothing. Return is stored as a line feed, which breaks the line
// when painted.
void Application::Insert(char16_t c) {
  if (c == 0x08) {
    if (!text_.empty()) text_.pop_back();
  } else {
    text_ += c == u'\r' ? u'\n' : c;
  }
}

void Application::ShowText() {
  SetWindowTextW(window_, text_.c_str());
  Refresh();
}

bool Application::Pick(int n, std::string* error) {
  if (ime_ == nullptr) {
    *error = "pick: the application has no input method";
    return false;
  }
  std::u16string word;
  // On failure text_ stays as it was and the reason comes from the input method, so `error` must
  // not be null.
  if (!ime_->Pick(n, &word, error)) return false;
  text_ += word;
  ShowText();
  return true;
}

void Application::OnEvent() {
  if (pending_.empty()) return;
  // The event leaves the queue before it is handled, so nothing that runs during handling can meet
  // it again.
  Event event = std::move(pending_.front());
  pending_.pop_front();
  switch (event.kind) {
    case Event::Char: {
      char16_t c = event.text[0];
      Out("app char %s %s vk 0x%02X%s", Quote(event.text).c_str(), CodePoint(c).c_str(), event.virtualKey & 0xFF,
          (event.flags & kStateShift) != 0 ? " shift" : "");
      std::u16string word;
      bool taken = ime_ != nullptr && ime_->OnChar(c, &word);
      // Whatever OnChar put in word goes in ahead of the character, so a word ended by an untaken
      // space stands before that space.
      text_ += word;
      if (!taken) Insert(c);
      break;
    }
    case Event::String: {
      Out("app string %s", Quote(event.text).c_str());
      std::u16string word;
      // The word being typed is committed first, so it stands before the delivered string.
      if (ime_ != nullptr) ime_->Commit(&word);
      text_ += word + event.text;
      break;
    }
    case Event::VirtualKey:
      // Virtual keys are only logged; they do not change the text.
      Out("app vkey 0x%02X %s%s", event.virtualKey & 0xFF, (event.flags & 0x2u) != 0 ? "up" : "down",
          (event.flags & 0x4u) != 0 ? " silent" : "");
      break;
  }
  ShowText();
}

void Application::OnKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD bits = static_cast<DWORD>(lParam);
  if (wParam == kImeCommandKey && message == WM_KEYDOWN) {
    // Bits 16-23 hold the command: 0x00770000 gives 0x77, which is 119, ImeCmdQwipOff.
    const DWORD command = (bits >> 16) & 0xFF;
    if ((bits & ~0x00FF0000u) != 0) {
      Out("app command %lu %s (key-down lParam 0x%08lX)", static_cast<unsigned long>(command), CommandName(command),
          static_cast<unsigned long>(bits));
    } else {
      Out("app command %lu %s", static_cast<unsigned long>(command), CommandName(command));
    }
    // A missing key-up is only reported. The new command still takes over as the open one and is
    // carried out.
    if (openCommand_ >= 0) Out("app command %ld had no key-up", openCommand_);
    openCommand_ = static_cast<long>(command);
    if (command == 119 || command == 125) prediction_ = 0;
    if (command == 120 || command == 126) prediction_ = 1;
    if (ime_ != nullptr) ime_->OnCommand(command);
    Refresh();
    return;
  }
  if (wParam == kImeCommandKey && message == WM_KEYUP) {
    const DWORD command = (bits >> 16) & 0xFF;
    // For command 112 (0x70) the key-up has to be exactly 0x80700000: the number in bits 16-23,
    // bit 31 for the release, and nothing else.
    const DWORD expected = (command << 16) | 0x80000000u;
    if (bits != expected || openCommand_ != static_cast<long>(command)) {
      Out("app command key-up lParam 0x%08lX without its key-down", static_cast<unsigned long>(bits));
    }
    // Cleared after a mismatch too, so the next key-down does not report the same trouble again.
    openCommand_ = -1;
    return;
  }
  Out("app %s 0x%02lX lParam 0x%08lX", message == WM_CHAR ? "WM_CHAR" : message == WM_KEYDOWN ? "WM_KEYDOWN" : "WM_KEYUP",
      static_cast<unsigned long>(wParam & 0xFFFF), static_cast<unsigned long>(bits));
}

void Application::Finish() {
  std::u16string word;
  if (ime_ != nullptr && ime_->Commit(&word)) text_ += word;
  ShowText();
  Out("app text %s", Quote(text_).c_str());
}

}  // namespace siphost
