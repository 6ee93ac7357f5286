/*
 * Connects window messages to virtual methods of a C++ object and manages one GDI font at a time.
 * The object's pointer travels as the creation parameter, is stored in the window's user data at
 * WM_CREATE, and is looked up for each later message until WM_DESTROY clears it. Handlers answer
 * nonzero to finish a message and zero to pass it to the default procedure. The font holder
 * remembers the context it selected into, so that the previous font is put back before its own is
 * deleted.
 */
#include "GenericWnd.h"

#include "platform/text.h"

CGenericWnd::CGenericWnd() = default;

// The window must go before its class, since a class with live windows cannot be unregistered. By
// now the derived part is gone, so messages sent during DestroyWindow reach only the base
// handlers; a derived class that needs its own teardown must do it in its own destructor.
CGenericWnd::~CGenericWnd() {
  if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  if (m_szClassName[0] != 0) UnregisterClassW(m_szClassName, GetModuleHandleW(nullptr));
}

LRESULT CGenericWnd::StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (create != nullptr && create->lpCreateParams != nullptr) {
      auto* object = static_cast<CGenericWnd*>(create->lpCreateParams);
      // The pointer is stored before WindowProc runs, so messages sent to the window from inside
      // OnCreate already find their object.
      SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(object));
      return object->WindowProc(window, message, wParam, lParam);
    }
  }
  auto* object = reinterpret_cast<CGenericWnd*>(GetWindowLongPtrW(window, GWL_USERDATA));
  if (object == nullptr) return 0;
  // Detaching here means that messages arriving after WM_DESTROY find no object and cannot touch
  // one that is being deleted. WindowProc does not see WM_DESTROY.
  if (message == WM_DESTROY) {
    SetWindowLongPtrW(window, GWL_USERDATA, 0);
    return 0;
  }
  return object->WindowProc(window, message, wParam, lParam);
}

// Returns 0 when registration fails. The name is not stored in the object; the destructor
// unregisters only what m_szClassName holds.
ATOM CGenericWnd::fnRegisterClass(HINSTANCE instance, LPCWSTR className) {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = StaticWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index serves as a brush only with 1 added, which keeps index 0 distinct from a
  // null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = className;
  return RegisterClassW(&wc);
}

LRESULT CGenericWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Taken from lParam for every message but meaningful only for the mouse ones. The signed macros
  // keep negative coordinates, which occur while the mouse is captured outside the window.
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  const WORD keys = LOWORD(wParam);
  int result = 0;
  switch (message) {
    case WM_CREATE: result = OnCreate(window, lParam); break;
    case WM_SIZE: result = OnSize(wParam, LOWORD(lParam), HIWORD(lParam)); break;
    case WM_PAINT: result = OnPaint(window); break;
    // Returning here skips the default procedure, which would fill the background with the class
    // brush before each paint; OnPaint has to cover the whole area.
    case WM_ERASEBKGND: return 0;
    case WM_SETTINGCHANGE: result = OnSettingChange(wParam, lParam); break;
    case WM_WINDOWPOSCHANGED: result = OnWindowPosChanged(lParam); break;
    case WM_GETDLGCODE: result = OnGetDlgCode(wParam, lParam); break;
    case WM_KEYDOWN: result = OnKeyDown(wParam, lParam); break;
    case WM_KEYUP: result = OnKeyUp(wParam, lParam); break;
    case WM_COMMAND: result = OnCommand(LOWORD(wParam), HIWORD(wParam), lParam); break;
    case WM_TIMER: result = OnTimer(LOWORD(wParam)); break;
    case WM_HSCROLL: result = OnHScroll(LOWORD(wParam), HIWORD(wParam)); break;
    case WM_VSCROLL: result = OnVScroll(LOWORD(wParam), HIWORD(wParam)); break;
    case WM_MOUSEMOVE: result = OnMouseMove(keys, x, y); break;
    case WM_LBUTTONDOWN: result = OnLButtonDown(keys, x, y); break;
    case WM_LBUTTONUP: result = OnLButtonUp(keys, x, y); break;
    case WM_LBUTTONDBLCLK: result = OnLButtonDblClk(LOWORD(lParam), HIWORD(lParam)); break;
    default: break;
  }
  // A nonzero answer becomes the message's result, so OnCreate returning -1 makes window creation
  // fail.
  if (result != 0) return result;
  return DefWindowProcW(window, message, wParam, lParam);
}

int CGenericWnd::OnCreate(HWND, LPARAM) { return 0; }
int CGenericWnd::OnSize(WPARAM, int, int) { return 0; }
int CGenericWnd::OnPaint(HWND) { return 0; }
int CGenericWnd::OnVScroll(int, int) { return 0; }
int CGenericWnd::OnHScroll(int, int) { return 0; }
int CGenericWnd::OnLButtonDown(WORD, int, int) { return 0; }
int CGenericWnd::OnLButtonUp(WORD, int, int) { return 0; }
int CGenericWnd::OnMouseMove(WORD, int, int) { return 0; }
int CGenericWnd::OnWindowPosChanged(LPARAM) { return 0; }
int CGenericWnd::OnTimer(WORD) { return 0; }
int CGenericWnd::OnLButtonDblClk(WORD, WORD) { return 0; }
int CGenericWnd::OnKeyDown(WPARAM, LPARAM) { return 0; }
int CGenericWnd::OnKeyUp(WPARAM, LPARAM) { return 0; }
int CGenericWnd::OnCommand(WORD, WORD, LPARAM) { return 0; }
int CGenericWnd::OnUnused() { return 0; }
int CGenericWnd::OnGetDlgCode(WPARAM, LPARAM) { return 0; }
int CGenericWnd::OnSettingChange(WPARAM, LPARAM) { return 0; }

// ---- CHelpFont -----------------------------------------------------------------------------

CHelpFont::~CHelpFont() {
  Restore();
  if (m_hFont != nullptr) DeleteObject(m_hFont);
}

bool CHelpFont::Create(LONG height, LONG weight, LPCWSTR face) {
  // A font still selected into a context must not be deleted, so the context gets its old font
  // back first. If creation then fails, m_hFont stays null and Select changes nothing.
  Restore();
  if (m_hFont != nullptr) DeleteObject(m_hFont);
  m_hFont = nullptr;
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = CLEARTYPE_QUALITY;
  font.lfPitchAndFamily = 0;
  StringCchCopyW(font.lfFaceName, LF_FACESIZE, face != nullptr && face[0] != 0 ? face : kDefaultFace);
  m_hFont = CreateFontIndirectW(&font);
  return m_hFont != nullptr;
}

// The context must stay valid until Restore, the next Select or Create, or the destructor, as each
// of them selects the previous font back into it.
void CHelpFont::Select(HDC dc) {
  Restore();
  m_hDC = dc;
  if (m_hFont != nullptr && dc != nullptr) m_hPrevious = SelectObject(dc, m_hFont);
}

void CHelpFont::Restore() {
  if (m_hDC != nullptr && m_hPrevious != nullptr) SelectObject(m_hDC, m_hPrevious);
  m_hDC = nullptr;
  m_hPrevious = nullptr;
}
