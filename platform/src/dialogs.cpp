// The dialog manager: dialog templates, the dialog class and its procedure, the dialog
// keyboard, enabling windows, and what the controls share (fonts, colours, notifications).
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "controls_internal.h"
#include "internal.h"

namespace platform {

namespace {

// ---- templates ----------------------------------------------------------------------------

struct StoredItem {
  // These own the characters that item.className and item.text point to once the template is
  // stored.
  std::u16string className, text;
  DLGITEMRESOURCE item{};
};
struct StoredDialog {
  std::u16string title, face;
  DLGRESOURCE dialog{};
  std::vector<StoredItem> items;
};

// Guards the map itself; the templates in it are shared through their pointers.
std::mutex g_templatesMutex;
std::map<std::pair<HINSTANCE, int>, std::shared_ptr<StoredDialog>>& Templates() {
  static auto* templates = new std::map<std::pair<HINSTANCE, int>, std::shared_ptr<StoredDialog>>;
  return *templates;
}

// The returned pointer keeps the template alive even if another thread replaces it under the same
// key meanwhile.
std::shared_ptr<StoredDialog> FindTemplate(HINSTANCE module, int id) {
  std::lock_guard<std::mutex> lock(g_templatesMutex);
  auto it = Templates().find({module, id});
  return it != Templates().end() ? it->second : nullptr;
}

// ---- dialog windows -------------------------------------------------------------------------

struct DialogState {
  DLGPROC procedure = nullptr;
  HFONT font = nullptr;
  // True when font was made for this dialog, which makes WM_DESTROY delete it.
  bool ownFont = false;
  // Noted when the dialog is deactivated. The control may be gone by the time the focus returns,
  // so it is checked with IsChild before use.
  HWND lastFocus = nullptr;
  // EndDialog's call.
  bool ended = false;
  // Read by DialogBoxParamW after the loop, possibly when the window no longer exists.
  INT_PTR result = 0;
};

// Null means that modal loops read the thread's queue with GetMessageW.
std::atomic<PLATFORMMESSAGESOURCE> g_modalSource{nullptr};

BOOL NextModalMessage(MSG* msg) {
  PLATFORMMESSAGESOURCE source = g_modalSource.load();
  if (source != nullptr) return source(msg);
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; both become FALSE and end the modal loop.
  return GetMessageW(msg, nullptr, 0, 0) > 0 ? TRUE : FALSE;
}
// An entry is made on WM_CREATE and erased on WM_DESTROY, so a dialog without one is not yet
// created or already going away.
ControlStates<DialogState> g_dialogs;

// What CreateDialog hands to the dialog window's WM_CREATE.
struct DialogCreate {
  // Lives on the creator's stack, so WM_CREATE copies the pointer into the dialog's state instead
  // of keeping the structure.
  DLGPROC procedure;
};

bool IsDialogDescendant(HWND dialog, HWND window) {
  return window != nullptr && (window == dialog || IsChild(dialog, window));
}

// The dialog's direct children in the order they were made (the tab order).
std::vector<HWND> ControlsInOrder(HWND dialog) {
  std::vector<HWND> controls;
  for (HWND h = GetWindow(dialog, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) controls.push_back(h);
  // The walk runs from the top of the z-order down, so it is reversed: C, B, A comes back as A, B,
  // C. Changing the z-order of the controls therefore changes the tab order.
  return std::vector<HWND>(controls.rbegin(), controls.rend());
}

bool TakesTab(HWND control) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  // One masked compare asks for tab stop and visible set and disabled clear. It reads the
  // control's own bits, not those of its parents.
  return (style & (WS_TABSTOP | WS_DISABLED | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE);
}

HFONT MakeDialogFont(const DLGRESOURCE& dialog) {
  if (dialog.fontFace == nullptr || dialog.fontFace[0] == 0 || dialog.pointSize == 0) return nullptr;
  LOGFONTW font{};
  // Adding 36, half of 72, rounds to the nearest pixel: 8 points give 768 + 36 = 804, and 804 / 72
  // = 11, where plain division would give 10. The minus sign asks for a character height rather
  // than a cell height.
  font.lfHeight = -((static_cast<LONG>(dialog.pointSize) * 96 + 36) / 72);
  font.lfWeight = FW_NORMAL;
  // Stops one short of the array's end; the zeroed structure supplies the terminator.
  for (int i = 0; i < LF_FACESIZE - 1 && dialog.fontFace[i] != 0; ++i) font.lfFaceName[i] = dialog.fontFace[i];
  return CreateFontIndirectW(&font);
}

}  // namespace

// Once a window has state, its own procedure is called first, and the class defaults follow where
// that returned FALSE. The local shared pointer keeps the state valid when the procedure destroys
// the window in the middle of a message.
LRESULT DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<DialogState> state = g_dialogs.Get(window);
  if (!state && message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    const auto* params = create != nullptr ? static_cast<const DialogCreate*>(create->lpCreateParams) : nullptr;
    state = g_dialogs.Make(window);
    state->procedure = params != nullptr ? params->procedure : nullptr;
  }
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  // The shell sizes its full-screen dialogs to the turned screen before they hear of it.
  if (message == WM_SETTINGCHANGE) ResizeShellSizedDialog(window);

  INT_PTR result = state->procedure != nullptr ? state->procedure(window, message, wParam, lParam) : FALSE;
  switch (message) {
    // Cleanup comes after the procedure's own WM_DESTROY handling, which can still use the font
    // and the state.
    case WM_DESTROY:
      if (state->ownFont && state->font != nullptr) DeleteObject(state->font);
      g_dialogs.Erase(window);
      return result;
    case WM_SHOWWINDOW:
      // A top-level dialog that shows becomes the foreground window.
      if (wParam != FALSE && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0) SetForegroundWindow(window);
      return result;
    // For these messages FALSE is an answer too: WM_INITDIALOG uses it to leave the focus alone,
    // and a null brush tells the asking control to use its default. The result goes back as it is.
    case WM_INITDIALOG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return result;
    default:
      break;
  }
  if (result != FALSE) return result;

  switch (message) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (dc == nullptr) return 0;
      // The procedure is asked directly for a background brush; null selects the window colour.
      // The brush is not deleted here, since it belongs to the procedure or the system.
      HBRUSH brush = state->procedure != nullptr
                         ? reinterpret_cast<HBRUSH>(
                               state->procedure(window, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(window)))
                         : nullptr;
      if (brush == nullptr) brush = GetSysColorBrush(COLOR_WINDOW);
      RECT client{};
      GetClientRect(window, &client);
      FillRect(dc, &client, brush);
      return 1;
    }
    case WM_CLOSE:
      // Closing is passed on as a Cancel command. Nothing is destroyed here; the procedure decides
      // whether the dialog ends.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->font);
    case WM_SETFOCUS: {
      // The focus goes on to the control that had it last, else the first one.
      HWND target = state->lastFocus;
      if (target == nullptr || !IsChild(window, target)) target = GetNextDlgTabItem(window, nullptr, FALSE);
      if (target != nullptr) SetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      // On deactivation the focused child is remembered. On activation the focus is moved only if
      // it lies outside the dialog, and then through the WM_SETFOCUS case above, so that the
      // procedure hears of it first.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (IsChild(window, focus)) state->lastFocus = focus;
      } else if (!IsDialogDescendant(window, GetFocus())) {
        SendMessageW(window, WM_SETFOCUS, 0, 0);
      }
      return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- shared control helpers --------------------------------------------------------------------

HFONT ControlFont(HFONT given) {
  return given != nullptr ? given : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Measures on a temporary memory DC, so no window is needed. 14 stands in when there is no DC, no
// metrics or no positive height.
int FontLineHeight(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 14;
  SelectObject(dc, ControlFont(font));
  TEXTMETRICW metrics{};
  int height = GetTextMetricsW(dc, &metrics) ? static_cast<int>(metrics.tmHeight) : 14;
  DeleteDC(dc);
  return height > 0 ? height : 14;
}

void NotifyCommand(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  // The low word carries the control's id and the high word the code. The parent's handler runs
  // before this returns and may destroy the control, so callers must not assume it still exists.
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// Fills the common header and leaves whatever follows it in the caller's structure alone. The
// parent's reply is returned, and 0 also when there is no parent or header.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header) {
  HWND parent = GetParent(control);
  if (parent == nullptr || header == nullptr) return 0;
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = code;
  return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

HBRUSH ControlColours(HWND control, UINT message, HDC dc) {
  // The defaults go into the DC before the parent is asked, so the parent's handler can override
  // the text and background colours as well as supply a brush.
  SetTextColor(dc, GetSysColor(IsDisabled(control) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  HWND parent = GetParent(control);
  auto brush = parent != nullptr ? reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                                         reinterpret_cast<LPARAM>(control)))
                                 : nullptr;
  return brush != nullptr ? brush : GetSysColorBrush(COLOR_WINDOW);
}

void DrawFrame(HDC dc, const RECT& r, COLORREF colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  // Right and bottom are exclusive: for {0, 0, 10, 5} the bottom edge is row 4 and the right edge
  // is column 9.
  RECT edges[4] = {{r.left, r.top, r.right, r.top + 1},
                   {r.left, r.bottom - 1, r.right, r.bottom},
                   {r.left, r.top, r.left + 1, r.bottom},
                   {r.right - 1, r.top, r.right, r.bottom}};
  for (const RECT& e : edges) FillRect(dc, &e, brush);
  DeleteObject(brush);
}

bool IsDisabled(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_DISABLED) != 0; }

// Invalidates the parts of higher siblings that lie over what the control has just painted. With
// the control at (10, 10), painted {0, 0, 50, 20} becomes {10, 10, 60, 30} in the parent; a
// sibling at {40, 0, 100, 100} overlaps it in {40, 10, 60, 30} and is told to repaint {0, 10, 20,
// 30} of its own area.
void RepaintCoveringSiblings(HWND control, const RECT& painted) {
  HWND parent = GetParent(control);
  if (parent == nullptr || (GetWindowLongW(control, GWL_STYLE) & WS_CHILD) == 0 || IsRectEmpty(&painted)) return;
  // GetWindowRect answers in screen coordinates, so both corners are converted to the parent's
  // before rectangles are compared.
  auto inParent = [parent](HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(parent, &a);
    ScreenToClient(parent, &b);
    return RECT{a.x, a.y, b.x, b.y};
  };
  RECT mine = inParent(control);
  RECT area = painted;
  OffsetRect(&area, mine.left, mine.top);
  // GW_HWNDPREV walks up the z-order.
  for (HWND h = GetWindow(control, GW_HWNDPREV); h != nullptr; h = GetWindow(h, GW_HWNDPREV)) {
    if (!IsWindowVisible(h)) continue;
    RECT theirs = inParent(h);
    RECT overlap{};
    if (!IntersectRect(&overlap, &area, &theirs)) continue;
    OffsetRect(&overlap, -theirs.left, -theirs.top);
    InvalidateRect(h, &overlap, FALSE);
  }
}

bool RegisterMissingSystemClasses() {
  struct Builtin {
    LPCWSTR name;
    WNDPROC procedure;
  };
  const Builtin classes[] = {
      {PLATFORM_DIALOG_CLASS, &DialogClassProc},
      {WC_LISTVIEWW, &ListViewClassProc},
      {WC_EDITW, &EditClassProc},
      {WC_STATICW, &StaticClassProc},
      {PLATFORM_MENUBAR_CLASS, &MenuBarClassProc},
      {PLATFORM_POPUPMENU_CLASS, &PopupMenuClassProc},
      {TASKBAR_CLASS_NAME, &TaskbarClassProc},
      {PLATFORM_TITLESTRIP_CLASS, &TitleStripClassProc},
  };
  bool all = true;
  for (const Builtin& c : classes) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = c.procedure;
    wc.hInstance = SystemClassInstance();
    wc.lpszClassName = c.name;
    // A class that exists already counts as success, so repeated calls do no harm. After a real
    // failure the loop goes on, so the remaining classes still get registered.
    if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) all = false;
  }
  return all;
}

void RegisterSystemClasses() {
  static std::once_flag once;
  // Runs once per process and drops the result; RegisterMissingSystemClasses can be called
  // directly to try again.
  std::call_once(once, [] { RegisterMissingSystemClasses(); });
}

namespace {
// The built-in classes exist before a program makes its first window.
struct SystemClassRegistrar {
  // Runs during static initialisation. Dialog creation makes the same call, and the once flag lets
  // either come first.
  SystemClassRegistrar() { RegisterSystemClasses(); }
} g_registrar;
}  // namespace

}  // namespace platform

using namespace platform;

// ---- enabling --------------------------------------------------------------------------------

BOOL EnableWindow(HWND window, BOOL enable) {
  if (!IsWindow(window)) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  bool wasDisabled = (style & WS_DISABLED) != 0;
  // Already in the wanted state: no style change and no WM_ENABLE. As on the other path, the
  // return value says whether the window was disabled before the call.
  if (wasDisabled == (enable == FALSE)) return wasDisabled ? TRUE : FALSE;
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(enable ? style & ~WS_DISABLED : style | WS_DISABLED));
  // A window being disabled must not keep the keyboard, whether it has the focus itself or one of
  // its children does. The focus is dropped before WM_ENABLE is sent.
  if (!enable) {
    HWND focus = GetFocus();
    if (focus != nullptr && (focus == window || IsChild(window, focus))) SetFocus(nullptr);
  }
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) { return IsWindow(window) && !IsDisabled(window) ? TRUE : FALSE; }

// ---- dialogs ---------------------------------------------------------------------------------

BOOL PlatformAddDialogResource(HINSTANCE module, int id, const DLGRESOURCE* dialog) {
  if (dialog == nullptr || dialog->itemCount < 0 || (dialog->itemCount > 0 && dialog->items == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  // Everything is copied, so the caller's resource and its strings may go away after the call.
  auto stored = std::make_shared<StoredDialog>();
  stored->dialog = *dialog;
  if (dialog->title != nullptr) stored->title = dialog->title;
  if (dialog->fontFace != nullptr) stored->face = dialog->fontFace;
  for (int i = 0; i < dialog->itemCount; ++i) {
    StoredItem item;
    item.item = dialog->items[i];
    if (dialog->items[i].className != nullptr) item.className = dialog->items[i].className;
    if (dialog->items[i].text != nullptr) item.text = dialog->items[i].text;
    stored->items.push_back(std::move(item));
  }
  // The copies' pointers point into the copy.
  stored->dialog.title = dialog->title != nullptr ? stored->title.c_str() : nullptr;
  stored->dialog.fontFace = dialog->fontFace != nullptr ? stored->face.c_str() : nullptr;
  // Done once the vector has stopped growing: push_back may move the items, and the characters of
  // a short string move with it. Null names and texts become empty strings here, while a null
  // title stays null.
  for (StoredItem& item : stored->items) {
    item.item.className = item.className.c_str();
    item.item.text = item.text.c_str();
  }
  stored->dialog.items = nullptr;
  std::lock_guard<std::mutex> lock(g_templatesMutex);
  // Replaces a template of the same module and id; a creation in progress keeps the old one.
  Templates()[{module, id}] = stored;
  return TRUE;
}

namespace {
// A dialog from a stored template; hidden: made without showing whatever the template says.
HWND CreateDialogFromTemplate(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC procedure, LPARAM parameter,
                              bool hidden) {
  // Templates are found by integer id alone, so a name given as a string is refused.
  if (templateName == nullptr || !IS_INTRESOURCE(templateName)) return Fail(ERROR_INVALID_PARAMETER, HWND(nullptr));
  auto stored = FindTemplate(module, static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName)));
  if (!stored) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, HWND(nullptr));
  std::vector<DLGITEMRESOURCE> items;
  // A shallow copy: the strings still belong to stored, which this function holds until creation
  // is over.
  for (const StoredItem& item : stored->items) items.push_back(item.item);
  DLGRESOURCE dialog = stored->dialog;
  dialog.items = items.data();
  dialog.itemCount = static_cast<int>(items.size());
  if (hidden) dialog.style &= ~WS_VISIBLE;
  return CreateDialogIndirectParamW(module, &dialog, parent, procedure, parameter);
}
}  // namespace

// Makes a modeless dialog, shown or not as the template says. The caller's own message loop has to
// serve it.
HWND CreateDialogParamW(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC procedure, LPARAM parameter) {
  return CreateDialogFromTemplate(module, templateName, parent, procedure, parameter, false);
}

// Works in a fixed order: hidden window, font, controls, WM_INITDIALOG, focus, then showing. The
// procedure can therefore reach every control of the template while it initialises.
HWND CreateDialogIndirectParamW(HINSTANCE module, const DLGRESOURCE* dialog, HWND parent, DLGPROC procedure,
                                LPARAM parameter) {
  if (dialog == nullptr || procedure == nullptr || dialog->itemCount < 0 ||
      (dialog->itemCount > 0 && dialog->items == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER, HWND(nullptr));
  }
  RegisterSystemClasses();
  DWORD style = dialog->style;
  if ((style & WS_CHILD) == 0) style |= WS_POPUP;
  DialogCreate create{procedure};
  // WS_VISIBLE is held back so that the dialog does not appear half built; it is honoured at the
  // end.
  HWND window = CreateWindowExW(dialog->exStyle, PLATFORM_DIALOG_CLASS, dialog->title, style & ~WS_VISIBLE, dialog->x,
                                dialog->y, dialog->cx, dialog->cy, parent, nullptr, SystemClassInstance(), &create);
  if (window == nullptr) return nullptr;
  HFONT font = MakeDialogFont(*dialog);
  // From here the state owns the font, so destroying the window also frees it, including when a
  // control below cannot be made.
  if (auto state = g_dialogs.Get(window)) {
    state->font = font;
    state->ownFont = font != nullptr;
  }
  for (int i = 0; i < dialog->itemCount; ++i) {
    const DLGITEMRESOURCE& item = dialog->items[i];
    HWND control =
        CreateWindowExW(item.exStyle, item.className, item.text, item.style | WS_CHILD, item.x, item.y, item.cx,
                        item.cy, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), module, nullptr);
    // One missing control gives up the whole dialog; the controls made so far go with it.
    if (control == nullptr) {
      DestroyWindow(window);
      return Fail(ERROR_CANNOT_FIND_WND_CLASS, HWND(nullptr));
    }
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
  LRESULT focusFirst = SendMessageW(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter);
  // The procedure may have given up on the dialog while it initialised.
  if (!IsWindow(window)) return Fail(ERROR_INVALID_WINDOW_HANDLE, HWND(nullptr));
  // A nonzero reply asks for the default focus. The procedure may have destroyed that control, so
  // it is checked again.
  if (focusFirst != 0 && first != nullptr && IsWindow(first)) SetFocus(first);
  if ((dialog->style & WS_VISIBLE) != 0) ShowWindow(window, SW_SHOW);
  return window;
}

// Runs its own message loop until the dialog ends, then returns EndDialog's value. -1 reports that
// the dialog could not be made.
INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC procedure, LPARAM parameter) {
  if (owner != nullptr && !IsWindow(owner)) return Fail(ERROR_INVALID_WINDOW_HANDLE, INT_PTR(-1));
  // Shown once it has initialised, unless it ended meanwhile.
  HWND dialog = CreateDialogFromTemplate(module, templateName, owner, procedure, parameter, true);
  if (dialog == nullptr) return -1;
  // Held across the loop so that ended and result can still be read after WM_DESTROY has erased
  // the entry.
  std::shared_ptr<DialogState> state = g_dialogs.Get(dialog);
  if (!state) return -1;
  // An owner that was disabled already, for instance by an outer modal dialog, is not enabled
  // again afterwards. A dialog that ended while initialising leaves the owner untouched and is not
  // shown.
  bool ownerWasEnabled = !state->ended && owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  if (!state->ended) {
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
  }
  MSG msg{};
  while (!state->ended && IsWindow(dialog)) {
    if (!NextModalMessage(&msg)) {
      // The quit message is posted again with its exit code so that the enclosing loop sees it
      // too; this dialog returns 0.
      PostQuitMessage(static_cast<int>(msg.wParam));
      state->result = 0;
      break;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The owner is enabled while the dialog still exists, so it can take the foreground back first.
  // It does so only if the dialog holds the foreground, so that no other window loses it.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (owner != nullptr && IsWindow(owner) && IsWindow(dialog) && GetForegroundWindow() == dialog) {
    SetForegroundWindow(owner);
  }
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return state->result;
}

// Only marks the dialog as ended. DialogBoxParamW sees the flag after the current message and
// destroys the window; a modeless dialog stays until its owner destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<DialogState> state = g_dialogs.Get(dialog);
  if (!state) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  state->ended = true;
  state->result = result;
  return TRUE;
}

// Returns the former source, which lets the caller put it back later.
PLATFORMMESSAGESOURCE PlatformSetModalMessageSource(PLATFORMMESSAGESOURCE source) {
  return g_modalSource.exchange(source);
}

// TRUE means the message has been dealt with, dispatched or used as a dialog key, so the caller
// must not dispatch it again.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (dialog == nullptr || msg == nullptr || !IsDialogDescendant(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // The focused control is asked about this very key, so its answer can differ from key to key.
    // A claimed key leaves the switch and is dispatched below like other input.
    auto code = static_cast<UINT>(SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
    bool wantsAll = (code & DLGC_WANTMESSAGE) != 0;
    switch (msg->wParam) {
      case VK_TAB:
        if (wantsAll || (code & DLGC_WANTTAB) != 0) break;
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), FALSE)) SetFocus(next);
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (wantsAll || (code & DLGC_WANTARROWS) != 0) break;
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), msg->wParam == VK_LEFT || msg->wParam == VK_UP)) {
          SetFocus(next);
        }
        return TRUE;
      case VK_RETURN:
        if (wantsAll) break;
        // Sent to the dialog whichever control has the focus; the zero lParam means that no
        // control is the sender.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        return TRUE;
      case VK_ESCAPE:
        if (wantsAll) break;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return TRUE;
      default:
        break;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// Looks at direct children only. If an id occurs twice, the one higher in the z-order is found.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND h = GetWindow(dialog, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(h) == id) return h;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND control) { return static_cast<int>(GetWindowLongPtrW(control, GWL_ID)); }

// Searches in a circle, and the starting control comes last, so it is returned itself when it is
// the only stop. With a null control the search starts at the first control, or at the last when
// going back.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> controls = ControlsInOrder(dialog);
  if (controls.empty()) return nullptr;
  // The direct child of the dialog that holds the control.
  while (control != nullptr && GetParent(control) != dialog) control = GetParent(control);
  auto n = controls.size();
  size_t start = previous ? n - 1 : 0;
  for (size_t i = 0; i < n; ++i) {
    if (controls[i] == control) {
      start = previous ? (i + n - 1) % n : (i + 1) % n;
      break;
    }
  }
  for (size_t k = 0; k < n; ++k) {
    // Adding n keeps the unsigned difference from wrapping: with four controls, going back from
    // index 0 starts at 3, and the next step gives (3 + 4 - 1) % 4 = 2.
    size_t i = previous ? (start + n - k) % n : (start + k) % n;
    if (TakesTab(controls[i])) return controls[i];
  }
  return nullptr;
}
