// Windows, modal dialogs with their soft-key bar, and the scene dialog.
#include <algorithm>
#include <map>
#include <vector>

#include "internal.h"
#include "scenix/SxScene.h"
#include "scenix/SxScript.h"

namespace {

// Ties windows to objects, runs modal dialogs and gives them a bar of up to two soft keys. The
// window's user data holds the object, so messages reach its WndProc from WM_CREATE through
// WM_DESTROY. DoModal puts the dialog on a shared stack and handles messages until EndDialog sets
// a flag, the window goes or the program quits. Soft keys are looked up by menu bar id in a shared
// table, and a tap on one is posted as WM_COMMAND. The scene dialog draws scene and bar into one
// back buffer and offers pen messages to the bar first.
constexpr char16_t kWindowClass[] = u"SxWnd";

struct SoftKeyData {
  UINT command;
  std::u16string label;
};

std::map<int, std::vector<SoftKeyData>>& MenuBars() {
  static auto* bars = new std::map<int, std::vector<SoftKeyData>>;
  return *bars;
}

// The innermost dialog is last. The vector is never freed, so the destructor of a static dialog
// can still take itself off at program exit.
std::vector<SxDialog*>& ModalStack() {
  static auto* stack = new std::vector<SxDialog*>;
  return *stack;
}

// Null for an id that was not registered. The pointer leads into the table, and registering the
// same id again replaces the keys behind it, so look it up anew for each use.
const std::vector<SoftKeyData>* KeysOf(int menuBarId) {
  auto it = MenuBars().find(menuBarId);
  return it != MenuBars().end() ? &it->second : nullptr;
}

}  // namespace

// Checks the arguments before the table changes. Labels are copied, a null label becomes empty
// text, and a second call for the same id replaces its keys. A count of 0 is accepted and gives a
// bar without keys.
BOOL SxRegisterMenuBar(int menuBarId, const SxSoftKey* keys, int count) {
  if (count < 0 || count > 2 || (count > 0 && keys == nullptr)) return FALSE;
  std::vector<SoftKeyData> data;
  for (int i = 0; i < count; ++i) data.push_back(SoftKeyData{keys[i].command, keys[i].label != nullptr ? keys[i].label : u""});
  MenuBars()[menuBarId] = std::move(data);
  return TRUE;
}

// ---- SxWnd -----------------------------------------------------------------------------------

SxWnd::SxWnd(HINSTANCE instance, HWND parent) : m_hInstance(instance), m_hParent(parent) {}

SxWnd::~SxWnd() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) {
    // The object is going: its window procedure must not be reached any more.
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
  }
}

LRESULT SxWnd::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SxWnd* self = nullptr;
  // Create passes the object as the creation parameter. m_hWnd is set here, before CreateWindowExW
  // returns, so WndProc can already use it during WM_CREATE. Messages that arrive earlier find no
  // object and go to DefWindowProcW.
  if (message == WM_CREATE) {
    self = static_cast<SxWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self != nullptr) self->m_hWnd = window;
  } else {
    self = reinterpret_cast<SxWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = self->WndProc(message, wParam, lParam);
  // Only after WndProc, which still needs m_hWnd while handling WM_DESTROY. The null m_hWnd also
  // ends the loop in DoModal when the window was destroyed by other means than EndDialog.
  if (message == WM_DESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;
  }
  return result;
}

BOOL SxWnd::Create(HWND owner, const RECT& rect) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &SxWnd::Procedure;
    wc.lpszClassName = kWindowClass;
    // A class that exists already is as good as a new one. On another failure the flag stays false
    // and the next Create tries again.
    registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  // One window at a time for each object; once WM_DESTROY has cleared m_hWnd, Create works again.
  if (m_hWnd != nullptr) return FALSE;
  HWND made = CreateWindowExW(0, kWindowClass, u"", WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, owner, nullptr, m_hInstance, this);
  return made != nullptr;
}

LRESULT SxWnd::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// ---- SxDialog --------------------------------------------------------------------------------

SxDialog::SxDialog(HINSTANCE instance, HWND parent) : SxWnd(instance, parent) {}

SxDialog::~SxDialog() {
  auto& stack = ModalStack();
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void SxDialog::SetMenuBarData(int menuBarId, int flags) {
  m_menuBarId = menuBarId;
  m_menuBarFlags = flags;
  if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

SxDialog* SxDialog::GetTopModal() {
  auto& stack = ModalStack();
  return stack.empty() ? nullptr : stack.back();
}

// Returns what EndDialog was given, or -1 when this dialog is already running or its window cannot
// be made. The window covers the work area.
int SxDialog::DoModal(HWND owner) {
  if (m_running) return -1;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (!Create(owner != nullptr ? owner : m_hParent, work)) return -1;
  m_running = TRUE;
  m_ended = FALSE;
  m_result = 0;
  // Before OnInitDialog, so that GetTopModal already gives this dialog to code run from there.
  ModalStack().push_back(this);
  OnInitDialog();
  // OnInitDialog may have ended the dialog already; then it is never shown and the loop is not
  // entered.
  if (!m_ended && m_hWnd != nullptr) {
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
  }
  MSG msg{};
  while (!m_ended && m_hWnd != nullptr) {
    if (!SxGetMessage(&msg)) {
      // The program is ending: leave the quit for the loops outside.
      PostQuitMessage(static_cast<int>(msg.wParam));
      // A result set by EndDialog is kept; otherwise quitting counts as cancelling.
      if (!m_ended) m_result = IDCANCEL;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  auto& stack = ModalStack();
  // Off the stack before the window is destroyed, so GetTopModal does not give a dialog that is
  // going away.
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
  if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
  m_running = FALSE;
  return m_result;
}

// Sets only the result and a flag. The window lives until the current message is handled and
// DoModal's loop looks at the flag, so code after this call can still use it.
void SxDialog::EndDialog(int result) {
  m_result = result;
  m_ended = TRUE;
}

BOOL SxDialog::OnInitDialog() { return TRUE; }
void SxDialog::OnOK() { EndDialog(IDOK); }
void SxDialog::OnCancel() { EndDialog(IDCANCEL); }

int SxDialog::GetSoftKeyCount() const {
  const auto* keys = KeysOf(m_menuBarId);
  return m_menuBarId != 0 && keys != nullptr ? static_cast<int>(keys->size()) : 0;
}

// Depends on the id alone: an id without registered keys still gets a bar, just an empty one.
int SxDialog::GetSoftKeyBarHeight() const { return m_menuBarId != 0 ? SX_SOFTKEY_BAR_HEIGHT : 0; }

// n counts from 0. In a client area 241 wide, half is 120: key 0 spans 0 to 120 and key 1 spans
// 120 to 241, taking the odd pixel. A single key still gets only the left half.
BOOL SxDialog::GetSoftKeyRect(int n, RECT* rect) const {
  if (n < 0 || n >= GetSoftKeyCount() || m_hWnd == nullptr || rect == nullptr) return FALSE;
  RECT client{};
  GetClientRect(m_hWnd, &client);
  LONG half = client.right / 2;
  *rect = RECT{n * half, client.bottom - GetSoftKeyBarHeight(), n == 0 ? half : client.right, client.bottom};
  return TRUE;
}

void SxDialog::DrawSoftKeyBar(HDC dc, const RECT& client) const {
  int height = GetSoftKeyBarHeight();
  if (height == 0) return;
  RECT bar{client.left, client.bottom - height, client.right, client.bottom};
  HBRUSH dark = CreateSolidBrush(RGB(48, 48, 52));
  FillRect(dc, &bar, dark);
  DeleteObject(dark);
  RECT line{bar.left, bar.top, bar.right, bar.top + 1};
  HBRUSH light = CreateSolidBrush(RGB(110, 110, 118));
  FillRect(dc, &line, light);
  const auto* keys = KeysOf(m_menuBarId);
  int count = GetSoftKeyCount();
  HGDIOBJ oldFont = SelectObject(dc, scenix::CachedFont(u"Tahoma", 12, FW_BOLD, false));
  SetBkMode(dc, TRANSPARENT);
  // For an unknown id keys is null, but count is then 0 and the loop does not run.
  for (int i = 0; i < count; ++i) {
    RECT key{};
    GetSoftKeyRect(i, &key);
    if (i == m_pressedKey) {
      HBRUSH pressed = CreateSolidBrush(RGB(60, 110, 200));
      // Starts one pixel lower, so the light line along the top of the bar stays visible.
      RECT inner{key.left, key.top + 1, key.right, key.bottom};
      FillRect(dc, &inner, pressed);
      DeleteObject(pressed);
    }
    if (i > 0) {
      RECT divider{key.left, key.top + 5, key.left + 1, key.bottom - 5};
      FillRect(dc, &divider, light);
    }
    ::SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, (*keys)[static_cast<size_t>(i)].label.c_str(), -1, &key,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  DeleteObject(light);
  if (oldFont != nullptr) SelectObject(dc, oldFont);
}

// TRUE means the bar has taken the message. After a press in the bar, moves and the pen up belong
// to it wherever the pen goes; after a press elsewhere they give FALSE and are left to the caller.
BOOL SxDialog::SoftKeyPen(UINT message, POINT point) {
  int height = GetSoftKeyBarHeight();
  RECT client{};
  GetClientRect(m_hWnd, &client);
  RECT bar{client.left, client.bottom - height, client.right, client.bottom};
  auto keyAt = [&](POINT p) {
    for (int i = 0; i < GetSoftKeyCount(); ++i) {
      RECT key{};
      if (GetSoftKeyRect(i, &key) && PtInRect(&key, p)) return i;
    }
    return -1;
  };
  if (message == WM_LBUTTONDOWN) {
    if (height == 0 || !PtInRect(&bar, point)) return FALSE;
    m_barPen = TRUE;
    m_pressedKey = keyAt(point);
    // Without the capture, a pen up outside the window would not arrive and the key would stay
    // pressed.
    SetCapture(m_hWnd);
    ::InvalidateRect(m_hWnd, &bar, FALSE);
    return TRUE;
  }
  if (!m_barPen) return FALSE;
  if (message == WM_LBUTTONUP) {
    m_barPen = FALSE;
    ReleaseCapture();
    int key = m_pressedKey;
    m_pressedKey = -1;
    ::InvalidateRect(m_hWnd, &bar, FALSE);
    const auto* keys = KeysOf(m_menuBarId);
    // The pen must lift on the key it went down on: down on key 0 and up on key 1 sends nothing.
    if (key >= 0 && key == keyAt(point) && keys != nullptr) {
      // Posted rather than sent, so the command is handled from the message loop, after this pen
      // message is done.
      PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM((*keys)[static_cast<size_t>(key)].command, 0), 0);
    }
  }
  return TRUE;
}

LRESULT SxDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      RECT client{};
      GetClientRect(m_hWnd, &client);
      if (dc != nullptr) DrawSoftKeyBar(dc, client);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      SoftKeyPen(message, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CLOSE:
      // The default handling would destroy the window at once; this way closing goes through
      // OnCancel, which a dialog can override.
      OnCancel();
      return 0;
    default:
      return SxWnd::WndProc(message, wParam, lParam);
  }
}

// ---- SxSceneDialog ---------------------------------------------------------------------------

SxSceneDialog::SxSceneDialog(HINSTANCE instance, HWND parent) : SxDialog(instance, parent) {}

SxSceneDialog::~SxSceneDialog() {
  if (m_backBuffer != nullptr) DeleteObject(m_backBuffer);
}

BOOL SxSceneDialog::Create(HWND owner, const RECT& rect) {
  if (!SxDialog::Create(owner, rect)) return FALSE;
  // Needs m_hWnd, which is set only once the base Create has succeeded.
  AttachScene(m_hWnd, m_hInstance, this);
  return TRUE;
}

BOOL SxSceneDialog::OnInitDialog() {
  // Held in locals, since the c_str() pointers must stay valid throughout LoadScene.
  std::u16string file = GetSkinFilename(), name = GetSceneName();
  LoadScene(file.c_str(), name.c_str(), TRUE, FALSE);
  return TRUE;
}

void SxSceneDialog::EndDialog(int result) {
  // A press in the scene holds the capture until pen up; a dialog ended in between must let go of
  // it for other windows.
  if (m_hWnd != nullptr && GetCapture() == m_hWnd) ReleaseCapture();
  SxDialog::EndDialog(result);
}

// The scene's view stops above the soft-key bar. The maximum keeps the height from going negative
// when the view is lower than the bar.
void SxSceneDialog::GetViewRect(RECT* rect) const {
  SxScene::GetViewRect(rect);
  rect->bottom = std::max<LONG>(rect->top, rect->bottom - GetSoftKeyBarHeight());
}

void SxSceneDialog::Paint() {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  // Made again when the client size changes, as after a rotation; a failed attempt leaves null and
  // is repeated at the next paint.
  if (m_backBuffer == nullptr || m_backSize.cx != client.right || m_backSize.cy != client.bottom) {
    if (m_backBuffer != nullptr) DeleteObject(m_backBuffer);
    m_backBuffer = CreateCompatibleBitmap(nullptr, client.right, client.bottom);
    m_backSize = SIZE{client.right, client.bottom};
    if (m_backBuffer == nullptr) return;
  }
  DrawScene(m_backBuffer, client);
  HDC bar = PlatformCreateSurfaceDC(m_backBuffer, 0, 0, nullptr);
  if (bar == nullptr) return;
  // After the scene, so the bar lies on top, and in the same buffer, so the window gets the
  // finished picture in one copy without flicker.
  DrawSoftKeyBar(bar, client);
  HDC window = GetDC(m_hWnd);
  if (window != nullptr) {
    BitBlt(window, 0, 0, client.right, client.bottom, bar, 0, 0, SRCCOPY);
    ReleaseDC(m_hWnd, window);
  }
  DeleteDC(bar);
}

LRESULT SxSceneDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair only marks the window as painted; without it WM_PAINT would keep coming. Paint
      // then draws through GetDC, which is not limited to the update region.
      BeginPaint(m_hWnd, &ps);
      EndPaint(m_hWnd, &ps);
      Paint();
      return 0;
    }
    case WM_ERASEBKGND:
      // Says the background is done: Paint covers the whole client area, so erasing first would
      // only flicker.
      return 1;
    case WM_LBUTTONDOWN:
      if (SoftKeyPen(message, point)) return 0;
      SetCapture(m_hWnd);
      ScenePenDown(point);
      return 0;
    case WM_MOUSEMOVE:
      if (SoftKeyPen(message, point)) return 0;
      ScenePenMove(point);
      return 0;
    case WM_LBUTTONUP:
      if (SoftKeyPen(message, point)) return 0;
      if (GetCapture() == m_hWnd) ReleaseCapture();
      ScenePenUp(point);
      return 0;
    case WM_SETTINGCHANGE: {
      // The screen may have turned: the dialog keeps covering the work area.
      RECT work{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      SetWindowPos(m_hWnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateScene(nullptr);
      return 0;
    }
    case WM_SIZE:
      InvalidateScene(nullptr);
      return 0;
    case WM_DESTROY:
      // While m_hWnd is still valid; Procedure clears it as soon as this returns.
      DetachScene();
      return 0;
    default:
      return SxDialog::WndProc(message, wParam, lParam);
  }
}
