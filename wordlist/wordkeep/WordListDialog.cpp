/*
 * Runs a full-screen word list window: an owner-drawn list of the stored words, a key filter that
 * narrows it, and an add/edit panel laid over its lower part. Window messages reach a static
 * procedure, which finds the object in the window's user data and passes them to HandleMessage;
 * the subclassed list posts its keys back to the dialog, where they change the filter. The word
 * store reads its rows through the filter it was given by address, so a change to that filter
 * needs a Reload and then a RefreshList before the screen agrees. The mode decides which soft key
 * bar shows and what the soft keys do. While the dialog is active the taskbar is subclassed too,
 * so that a tap in its right corner closes the dialog.
 */
#include "WordListDialog.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <platform/gdi.h>
#include <platform/menus.h>
#include <platform/msgbox.h>
#include <platform/text.h>

#include "Wordkeep.h"
#include "texts/ui_texts.h"

namespace {

// Process-wide, as there is one dialog per process.
WordListDialog* g_current = nullptr;
// The window procedures that were in place before subclassing. The static procedures here forward
// to them, so each is stored before its replacement is installed.
WNDPROC g_listProc = nullptr;
WNDPROC g_editProc = nullptr;
WNDPROC g_taskbarProc = nullptr;
HWND g_taskbar = nullptr;

constexpr UINT kSimpleBeep = 0xFFFFFFFFu;
constexpr int kEditReadUnits = 64;

// Queues a press and release as if the user had made them, so the soft key bar reacts with its own
// menu or command. The call returns before that happens. Without the release the key would stay
// down for the system.
void PressKey(BYTE key) {
  keybd_event(key, 0, 0, 0);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

// The row becomes selected and focused, carries the selection mark and is scrolled into
// full view.
void SelectListRow(HWND list, int row) {
  // A negative row leaves the selection alone. Callers pass the selection mark on unchecked, and
  // it is -1 when there is none.
  if (list == nullptr || row < 0) return;
  ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetSelectionMark(list, row);
  ListView_EnsureVisible(list, row, FALSE);
}

// The width inside the borders and scroll bar, which is what the single column has to fill.
int ClientWidth(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r.right - r.left;
}

// Catches the pen-up on the taskbar's close corner and hands everything else to the taskbar's own
// procedure.
LRESULT TaskbarSubclassProc(HWND taskbar, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONUP) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // PtInRect leaves out the right and bottom edges. With a work area ending at 240, the box
    // takes x from 215 to 240 and y from 0 to 25.
    const RECT closeBox{work.right - 25, 0, work.right + 1, 26};
    // The coordinates are signed 16-bit values. Without the casts a point left of or above the
    // window would turn into a large positive one.
    const POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    if (PtInRect(&closeBox, point)) {
      // Closing the dialog unhooks the taskbar, so its procedure is taken first.
      const WNDPROC previous = g_taskbarProc;
      if (g_current != nullptr) g_current->Close();
      // The taskbar must not take the pen-up as a tap of its own.
      return CallWindowProcW(previous, taskbar, WM_MOUSEMOVE, 0, MAKELPARAM(200, 0));
    }
  }
  return CallWindowProcW(g_taskbarProc, taskbar, message, wParam, lParam);
}

}  // namespace

// Called at each activation, so it must bear repetition. Hooking twice would store
// TaskbarSubclassProc as its own predecessor, and forwarding a message would then never end.
// Returns false when there is no taskbar or its procedure can't be read; nothing is changed in
// that case.
bool HookTaskbar() {
  if (g_taskbar != nullptr) return true;
  HWND taskbar = FindWindowW(TASKBAR_CLASS_NAME, nullptr);
  if (taskbar == nullptr) return false;
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(taskbar, GWLP_WNDPROC));
  if (previous == nullptr) return false;
  g_taskbarProc = previous;
  g_taskbar = taskbar;
  SetWindowLongPtrW(taskbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TaskbarSubclassProc));
  return true;
}

// Puts the taskbar's procedure back, if the window still exists, and forgets both values so that
// the next activation can hook again. Returns false when nothing was hooked. It must run before
// this code goes away, or the taskbar would call into a procedure that no longer exists.
bool UnhookTaskbar() {
  if (g_taskbar == nullptr) return false;
  if (IsWindow(g_taskbar)) SetWindowLongPtrW(g_taskbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_taskbarProc));
  g_taskbar = nullptr;
  g_taskbarProc = nullptr;
  return true;
}

// The store gets the address of m_filter and follows later changes to it, so the filter has to
// outlive the store. If the allocation fails m_words stays null, which is why the other methods
// test it. The title is kept as a bare pointer, which works because the texts live as long as the
// program.
WordListDialog::WordListDialog(HINSTANCE instance, HWND mainWindow, int programTitleId, LPCWSTR importPath)
    : m_instance(instance),
      m_resources(instance),
      m_programTitle(GetUiText(nullptr, programTitleId)),
      m_importPath(importPath != nullptr ? importPath : u""),
      m_mainWindow(mainWindow),
      m_words(new (std::nothrow) UserWordList(&m_filter)) {}

// The window goes first, because destroying it still sends messages to this object. The store is
// released in the body, before any member is destroyed, so m_filter still exists at that point.
WordListDialog::~WordListDialog() {
  if (m_dialog != nullptr && IsWindow(m_dialog)) DestroyWindow(m_dialog);
  m_dialog = nullptr;
  if (g_current == this) g_current = nullptr;
  m_words.reset();
}

// WM_INITDIALOG arrives inside this call, before the handle is returned. HandleMessage therefore
// sets m_dialog itself, so that OnInitDialog can already use it.
bool WordListDialog::Create() {
  // Owned by the main window, so that a second start brings the dialog forward with it.
  m_dialog = CreateDialogParamW(m_resources, MAKEINTRESOURCEW(kWordkeepDialog), m_mainWindow, &DialogProc,
                                reinterpret_cast<LPARAM>(this));
  return m_dialog != nullptr;
}

HWND WordListDialog::List() const { return m_dialog != nullptr ? GetDlgItem(m_dialog, kIdcList) : nullptr; }

// m_dialog is cleared before the window is destroyed. Messages sent during destruction then find
// no list to refresh, and a nested or second call does nothing. The WM_DESTROY handler does the
// rest of the cleanup and ends the message loop.
void WordListDialog::Close() {
  HWND dialog = m_dialog;
  m_dialog = nullptr;
  if (dialog != nullptr && IsWindow(dialog)) DestroyWindow(dialog);
}

// Create passes the object as the dialog parameter; it is stored in the window at WM_INITDIALOG
// and read back for each message. Messages that come earlier find null there and get the default
// handling.
INT_PTR WordListDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
  auto* self = reinterpret_cast<WordListDialog*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  g_current = self;
  if (self == nullptr) return FALSE;
  return self->HandleMessage(dialog, message, wParam, lParam);
}

// Works for direct children of the dialog, since the object is looked up in the parent window. The
// result is null until WM_INITDIALOG has stored it.
WordListDialog* WordListDialog::FromControl(HWND control) {
  return reinterpret_cast<WordListDialog*>(GetWindowLongPtrW(GetParent(control), GWLP_USERDATA));
}

INT_PTR WordListDialog::HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // The taskbar hook and the two bars lie outside the dialog's own child windows, so they are
      // undone here by hand. The bar handles are cleared so that they are not used or destroyed
      // again.
      UnhookTaskbar();
      if (m_listBar != nullptr && IsWindow(m_listBar)) DestroyWindow(m_listBar);
      if (m_editBar != nullptr && IsWindow(m_editBar)) DestroyWindow(m_editBar);
      m_listBar = m_editBar = nullptr;
      PostQuitMessage(0);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        // The mark is read before the layout work and given back through FitList, so the user
        // returns to the same row. A mark of -1 passes through and selects nothing.
        const int mark = ListView_GetSelectionMark(List());
        LayoutEditControls();
        FitList(mark);
        HookTaskbar();
        // Focus goes to the control that takes keys in the current mode; in add and edit mode the
        // list is disabled.
        SetFocus(m_mode == kModeAdd || m_mode == kModeEdit ? m_edit : List());
      } else {
        UnhookTaskbar();
      }
      return TRUE;
    case WM_CLOSE:
      Close();
      return TRUE;
    // The work area may have changed, for instance because the input panel opened or closed, so
    // the panel and the list are placed anew.
    case WM_SETTINGCHANGE: {
      const int mark = ListView_GetSelectionMark(List());
      LayoutEditControls();
      FitList(mark);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item == nullptr || item->CtlType != ODT_LISTVIEW) return FALSE;
      DrawRow(item);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header == nullptr || header->idFrom != static_cast<UINT_PTR>(kIdcList)) return FALSE;
      return OnNotify(header);
    }
    case WM_INITDIALOG:
      m_dialog = dialog;
      OnInitDialog();
      return TRUE;
    case WM_COMMAND:
      return OnCommand(wParam);
    case WM_INITMENUPOPUP: {
      auto popup = reinterpret_cast<HMENU>(wParam);
      // Count() is the number of rows the filter lets through. With words in the store but no
      // match, all three commands are grey, Delete All included.
      const UINT state = m_words != nullptr && m_words->Count() > 0 ? MF_ENABLED : MF_GRAYED;
      for (UINT id : {kCmdEdit, kCmdDelete, kCmdDeleteAll}) EnableMenuItem(popup, id, MF_BYCOMMAND | state);
      return TRUE;
    }
    // The colour messages are an exception among dialog messages: the brush itself is the return
    // value, not TRUE. Stock and system colour brushes belong to the system and must not be
    // deleted.
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_CTLCOLORSTATIC: {
      auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    }
    // The overridden back key arrives as a hot key, with the key code in the high word and the
    // modifier flags in the low word of lParam.
    case WM_HOTKEY:
      if (HIWORD(lParam) != VK_ESCAPE) return FALSE;
      OnBackKey(message, wParam, lParam);
      return TRUE;
    case kKeyFilterMessage:
      OnKeyFilterMessage(wParam, lParam);
      return TRUE;
    default:
      return FALSE;
  }
}

// Builds the window in a fixed order: the store is filled first so that the list has a count to
// show, the bars come before the edit panel, and EnterListMode is last because it switches bars
// and hides the panel controls, which must exist by then.
void WordListDialog::OnInitDialog() {
  StringCchCopyW(m_title, kTitleUnits, m_programTitle);
  if (m_words == nullptr) return;
  // The window opens also without an engine.
  m_words->OpenEngineAndImport(m_importPath.c_str());

  SHINITDLGINFO init{SHIDIM_FLAGS, m_dialog, SHIDIF_SIZEDLGFULLSCREEN};
  if (!SHInitDialog(&init)) return;

  // Without its soft keys the program cannot be used: it ends.
  m_listBar = CreateBar(kWordkeepListBar);
  if (m_listBar == nullptr) {
    Close();
    return;
  }
  // The texts go into the popup menu behind the right soft key of the list bar.
  SetMenuTexts(reinterpret_cast<HMENU>(SendMessageW(m_listBar, SHCMBM_GETSUBMENU, 0, kCmdRightSoftKey)));
  m_editBar = CreateBar(kWordkeepEditBar);
  if (m_editBar == nullptr) {
    Close();
    return;
  }

  HWND list = List();
  RECT client{};
  GetClientRect(m_dialog, &client);
  MoveWindow(list, client.left, client.top, client.right - client.left, client.bottom - client.top, FALSE);
  ListView_SetItemCount(list, m_words->Count());
  // The original procedure is read before it is replaced and kept for the process, as
  // ListSubclassProc has no object of its own to hold it. If it can't be read the list stays as it
  // is.
  if (g_listProc == nullptr) g_listProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(list, GWLP_WNDPROC));
  if (g_listProc != nullptr) SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListSubclassProc));
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
  if (m_words->Count() > 0) SelectListRow(list, 0);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = ClientWidth(list);
  ListView_InsertColumn(list, 0, &column);

  RefreshList(0);

  // The back key comes to the dialog, going down and up, and does nothing else by itself.
  const UINT flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
  // Both bars get the override, because which of them is showing depends on the mode.
  SendMessageW(m_listBar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, flags));
  SendMessageW(m_editBar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, flags));

  CreateEditControls();
  EnterListMode();
}

HWND WordListDialog::CreateBar(int resource) {
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  bar.hwndParent = m_dialog;
  bar.nToolBarId = static_cast<UINT>(resource);
  bar.hInstRes = m_resources;
  return SHCreateMenuBar(&bar) ? bar.hwndMB : nullptr;
}

// The control holds no texts of its own: DrawRow paints from the store, so a request for display
// data is accepted without filling anything in. A changed item only means that the position in the
// title may be out of date.
LRESULT WordListDialog::OnNotify(const NMHDR* header) {
  switch (header->code) {
    case LVN_ITEMCHANGED:
      UpdateTitle();
      return TRUE;
    case LVN_ODFINDITEMW:
    case LVN_GETDISPINFOW:
    case LVN_BEGINLABELEDITW:
    case LVN_ITEMACTIVATE:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL WordListDialog::OnCommand(WPARAM wParam) {
  const WORD command = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  const bool editing = m_mode == kModeAdd || m_mode == kModeEdit;
  switch (command) {
    case IDOK:
      // Enter in the list opens the menu by way of the right soft key. In add and edit mode it
      // commits any text that is not empty and beeps otherwise.
      if (m_mode == kModeList) {
        PressKey(VK_TSOFT2);
      } else if (editing) {
        if (GetWindowTextLengthW(m_edit) > 0) {
          m_mode == kModeAdd ? CommitAdd() : CommitEdit();
        } else {
          MessageBeep(kSimpleBeep);
        }
      }
      return TRUE;
    // Both bars use the same two button ids, so the mode tells Add from Done here and, below, Menu
    // from Cancel. In list mode the right key has nothing to do here, since the bar opens its menu
    // by itself.
    case kCmdLeftSoftKey:
      if (m_mode == kModeList) {
        EnterAddMode();
      } else if (m_mode == kModeAdd) {
        CommitAdd();
      } else if (m_mode == kModeEdit) {
        CommitEdit();
      }
      return TRUE;
    case kCmdRightSoftKey:
      if (m_mode == kModeAdd) {
        CancelAdd();
      } else if (m_mode == kModeEdit) {
        CancelEdit();
      }
      return TRUE;
    case kCmdAdd:
      EnterAddMode();
      return TRUE;
    case kCmdEdit:
      EnterEditMode();
      return TRUE;
    case kCmdDelete:
      DeleteSelected();
      return TRUE;
    case kCmdDeleteAll:
      ConfirmDeleteAll();
      return TRUE;
    case kCmdExit:
      Close();
      return TRUE;
    case kIdcEdit:
      if (code == EN_CHANGE) {
        // The Done key follows the text as it changes: grey for none or one character, enabled
        // from the second on.
        EnableSoftKey(m_editBar, kCmdLeftSoftKey, GetWindowTextLengthW(m_edit) > 1);
        return TRUE;
      }
      return code == EN_SETFOCUS || code == EN_KILLFOCUS ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

// ---- key filter ------------------------------------------------------------------------------

void WordListDialog::OnKeyFilterMessage(WPARAM wParam, LPARAM lParam) {
  // One message carries two kinds of input. A key-down keeps its original lParam, which is not 0
  // because it holds a repeat count of at least 1; a character is posted with 0. The list handles
  // a key-down before the character it produces, so the posted messages keep that order.
  if (lParam != 0) {
    if (m_keys.OnKeyDown(m_words.get(), static_cast<DWORD>(wParam), lParam) == KeyFilterInput::KeyDown::Beep) {
      MessageBeep(MB_ICONHAND);
    }
    return;
  }
  if (m_keys.OnChar(m_words.get(), static_cast<DWORD>(wParam))) RefreshList(0);
}

void WordListDialog::OnBackKey(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND list = List();
  if (GetFocus() != list) {
    // The edit takes the back key as a backspace.
    SHSendBackToFocusWindow(message, wParam, lParam);
    return;
  }
  // The key is reported going down and going up. The list acts on the release only, or one press
  // would count twice.
  if ((LOWORD(lParam) & MOD_KEYUP) == 0) return;
  // When OnBack reports a change the list is shown again from its first row; otherwise the back
  // key closes the dialog.
  if (m_keys.OnBack(m_words.get())) {
    RefreshList(0);
  } else {
    Close();
  }
}

// ---- rows and title --------------------------------------------------------------------------

void WordListDialog::DrawRow(const DRAWITEMSTRUCT* item) {
  // Paints one row completely: background, text and the part matched by the filter. Drawing
  // settings changed along the way are put back at the end, as the device context belongs to the
  // list view.
  HDC dc = item->hDC;
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  const COLORREF oldText = GetTextColor(dc);
  const COLORREF oldBack = GetBkColor(dc);
  HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  HBRUSH highlight = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  RECT rect = item->rcItem;
  if (selected) {
    FillRect(dc, &rect, highlight);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  } else {
    FillRect(dc, &rect, window);
  }
  const int oldMode = SetBkMode(dc, TRANSPARENT);

  if (m_words != nullptr && m_words->Count() == 0) {
    UiTexts texts;
    // The list is empty either because the filter lets nothing through or because there are no
    // words at all; the total count tells which text belongs in the placeholder row.
    const int id = m_words->TotalCount() > 0 ? kUiTextNoMatches : kUiTextNoEntries;
    DrawTextW(dc, GetUiText(&texts, id), -1, &rect, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  } else if (const UserWordRecord* record = m_words != nullptr ? m_words->GetAt(static_cast<int>(item->itemID))
                                                                : nullptr) {
    RECT text = rect;
    text.left += 2;
    const LPCWSTR word = record->word.get();
    const int length = static_cast<int>(record->length);
    DrawTextW(dc, word, length, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    const int n = static_cast<int>(std::min<DWORD>(m_filter.count, KeyFilter::Capacity));
    // Something is marked only when the filter holds characters, the word is at least that long
    // and its match copy fits. With two filter characters and the word "hello", "he" is painted a
    // second time over the first drawing.
    if (n > 0 && n <= length && KeyFilterMatch(m_filter, record->matchCopy.get(), record->length) == 0) {
      // The matched characters (a match always starts at the first one) show in the inverse
      // colours of their row.
      SIZE matched{};
      GetTextExtentPoint32W(dc, word, n, &matched);
      // The mark leaves one pixel of the row's own colour above and below. The text rectangle
      // after it keeps the full row height, so that vertical centring puts the second drawing
      // exactly on the first.
      RECT mark{text.left, rect.top + 1, text.left + matched.cx, rect.bottom - 1};
      FillRect(dc, &mark, selected ? window : highlight);
      SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_HIGHLIGHTTEXT));
      RECT again{mark.left, rect.top, text.right, rect.bottom};
      DrawTextW(dc, word, n, &again, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
  }

  SetBkMode(dc, oldMode);
  // The brushes were handed to FillRect and never selected into the device context, so they can be
  // deleted here. Leaving them would leak two per painted row.
  DeleteObject(window);
  DeleteObject(highlight);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}

// Shows the position counted from 1: mark 2 among 14 words gives 3/14. With no words it gives 0/0,
// although the placeholder row is selected then; with no selection the position is 0.
void WordListDialog::UpdateTitle() {
  const int count = m_words != nullptr ? m_words->Count() : 0;
  const int position = count > 0 ? ListView_GetSelectionMark(List()) + 1 : 0;
  StringCchPrintfW(m_title, kTitleUnits, u"QWO %s %d/%d", m_programTitle, position, count);
  if (m_dialog != nullptr) SetWindowTextW(m_dialog, m_title);
}

// Brings the control in line with the store; call it after a change to the words, the filter or
// the size. A row past the end falls back to the last one, so row 7 of 3 selects row 2, and a
// negative row leaves the selection alone. The whole list is repainted because the marked
// characters may differ in each row.
void WordListDialog::RefreshList(int row) {
  HWND list = List();
  if (list == nullptr) return;
  const int count = m_words != nullptr ? m_words->Count() : 0;
  // One placeholder row carries the text of an empty list.
  const int rows = count > 0 ? count : 1;
  ListView_SetItemCount(list, rows);
  ListView_SetColumnWidth(list, 0, ClientWidth(list));
  SelectListRow(list, std::min(row, rows - 1));
  InvalidateRect(list, nullptr, TRUE);
  UpdateTitle();
}

// The list is moved first, since RefreshList sets the column to the width the list has at that
// moment.
void WordListDialog::FitList(int row) {
  RECT client{};
  GetClientRect(m_dialog, &client);
  MoveWindow(List(), client.left, client.top, client.right - client.left, client.bottom - client.top, FALSE);
  RefreshList(row);
}

// ---- edit-mode controls -----------------------------------------------------------------------

void WordListDialog::EditLayout(RECT* box, RECT* caption, RECT* edit) {
  HDC dc = GetDC(m_dialog);
  HGDIOBJ old = nullptr;
  if (auto font = reinterpret_cast<HFONT>(SendMessageW(m_dialog, WM_GETFONT, 0, 0))) old = SelectObject(dc, font);
  SIZE ag{};
  GetTextExtentPoint32W(dc, u"Ag", 2, &ag);
  // The dialog's font must not stay selected when the device context is released.
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(m_dialog, dc);
  const int h = ag.cy;

  RECT work{};
  WorkAreaFromSip(&work);
  const int w = work.right - work.left;
  const int height = work.bottom - work.top;
  const int b = 2 * h - static_cast<int>(std::trunc(-0.75 * static_cast<double>(h)));
  *box = RECT{0, height - b, w, height};
  *caption = RECT{2, height - b + 4, 2 + (w - 4), height - b + 4 + h};
  *edit = RECT{4, height - b + 4 + h, 4 + (w - 8), height - b + 4 + h + (h + 8)};
}

void WordListDialog::LayoutEditControls() {
  // Activation and setting changes can come before the panel is created; there is nothing to place
  // then.
  if (m_borderBox == nullptr) return;
  RECT box{}, caption{}, edit{};
  EditLayout(&box, &caption, &edit);
  const auto place = [](HWND control, const RECT& r) {
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  };
  place(m_borderBox, box);
  place(m_caption, caption);
  place(m_edit, edit);
}

// Creates the controls without WS_VISIBLE, so they stay hidden until ShowEditControls. A control
// that already exists is kept.
void WordListDialog::CreateEditControls() {
  RECT box{}, caption{}, edit{};
  EditLayout(&box, &caption, &edit);
  const auto make = [this](LPCWSTR className, LPCWSTR text, DWORD style, const RECT& r, int id) {
    HWND control = CreateWindowExW(0, className, text, WS_CHILD | style, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, m_dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   m_instance, nullptr);
    // Controls created by hand start with the system font. They need the dialog's font, which
    // EditLayout has measured.
    if (control != nullptr) SendMessageW(control, WM_SETFONT, SendMessageW(m_dialog, WM_GETFONT, 0, 0), FALSE);
    return control;
  };
  UiTexts texts;
  if (m_borderBox == nullptr) m_borderBox = make(WC_STATICW, u"", WS_BORDER, box, -1);
  if (m_caption == nullptr) m_caption = make(WC_STATICW, GetUiText(&texts, kUiTextAddEditWord), SS_CENTER, caption, kIdcCaption);
  if (m_edit == nullptr) {
    m_edit = make(WC_EDITW, u"", WS_BORDER | ES_AUTOHSCROLL, edit, kIdcEdit);
    if (m_edit != nullptr) {
      // Limits what the user can type to the length the store keeps. The limit does not apply to
      // text set by the program.
      SendMessageW(m_edit, EM_LIMITTEXT, UserWordRecord::MaxLength, 0);
      if (g_editProc == nullptr) g_editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_edit, GWLP_WNDPROC));
      if (g_editProc != nullptr) {
        SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclassProc));
      }
    }
  }
}

void WordListDialog::ShowEditControls() {
  for (HWND control : {m_borderBox, m_caption, m_edit}) {
    ShowWindow(control, SW_SHOW);
    SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  HWND list = List();
  // The list lies under the panel. Disabled and at the bottom, it neither takes taps and keys nor
  // covers the controls.
  EnableWindow(list, FALSE);
  SetWindowPos(list, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void WordListDialog::HideEditControls() {
  for (HWND control : {m_borderBox, m_caption, m_edit}) ShowWindow(control, SW_HIDE);
  HWND list = List();
  // The list is enabled before it gets the focus, because a disabled window takes no keyboard
  // input.
  EnableWindow(list, TRUE);
  SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetFocus(list);
}

// ---- soft keys and menus -----------------------------------------------------------------------

void WordListDialog::ShowModeBar() {
  if (m_mode == kModeList) {
    ShowWindow(m_editBar, SW_HIDE);
    ShowWindow(m_listBar, SW_SHOW);
    SetSoftKeyText(kUiTextAdd, kCmdLeftSoftKey);
    SetSoftKeyText(kUiTextMenu, kCmdRightSoftKey);
  } else if (m_mode == kModeAdd || m_mode == kModeEdit) {
    ShowWindow(m_listBar, SW_HIDE);
    ShowWindow(m_editBar, SW_SHOW);
    SetSoftKeyText(kUiTextDone, kCmdLeftSoftKey);
    SetSoftKeyText(kUiTextCancel, kCmdRightSoftKey);
  }
}

void WordListDialog::SetSoftKeyText(int textId, int button) {
  HWND bar = SHFindMenuBar(m_dialog);
  if (bar == nullptr) return;
  UiTexts texts;
  WCHAR text[64] = {};
  // The text goes through a buffer of its own, as the button structure wants a writable pointer.
  // Texts longer than 63 units are cut.
  StringCchCopyW(text, 64, GetUiText(&texts, textId));
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = text;
  info.cchText = lstrlenW(text);
  SendMessageW(bar, TB_SETBUTTONINFOW, static_cast<WPARAM>(button), reinterpret_cast<LPARAM>(&info));
}

void WordListDialog::EnableSoftKey(HWND bar, int button, bool on) {
  if (bar == nullptr) return;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_STATE;
  // The state is read first so that only the enabled bit changes and the button's other flags
  // survive.
  SendMessageW(bar, TB_GETBUTTONINFOW, static_cast<WPARAM>(button), reinterpret_cast<LPARAM>(&info));
  info.fsState = static_cast<BYTE>(on ? info.fsState | TBSTATE_ENABLED : info.fsState & ~TBSTATE_ENABLED);
  SendMessageW(bar, TB_SETBUTTONINFOW, static_cast<WPARAM>(button), reinterpret_cast<LPARAM>(&info));
}

void WordListDialog::SetMenuTexts(HMENU popup) {
  if (popup == nullptr) return;
  static constexpr struct {
    UINT command;
    int text;
  } kItems[] = {{kCmdAdd, kUiTextAdd},
                {kCmdEdit, kUiTextEdit},
                {kCmdDelete, kUiTextDelete},
                {kCmdDeleteAll, kUiTextDeleteAll},
                {kCmdExit, kUiTextExit}};
  UiTexts texts;
  // Items are found by command id, not by position, so the order in the menu resource doesn't
  // matter.
  for (const auto& item : kItems) {
    WCHAR text[64] = {};
    StringCchCopyW(text, 64, GetUiText(&texts, item.text));
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = text;
    info.cch = static_cast<UINT>(lstrlenW(text));
    SetMenuItemInfoW(popup, item.command, FALSE, &info);
  }
}

void WordListDialog::SetEditText(HWND control, LPCWSTR text) {
  SetWindowTextW(control, text);
  const int length = GetWindowTextLengthW(control);
  // An empty selection at the end puts the caret behind the last character, ready for typing on.
  SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(length), length);
}

void WordListDialog::SetItemUiText(HWND control, int textId) {
  UiTexts texts;
  SetWindowTextW(control, GetUiText(&texts, textId));
}

// ---- modes ------------------------------------------------------------------------------------

void WordListDialog::EnterListMode() {
  // Nothing is done when list mode is already on, so the first call at startup has an effect only
  // if m_mode starts out as another value.
  if (m_mode == kModeList) return;
  m_mode = kModeList;
  ShowModeBar();
  HideEditControls();
  SetFocus(List());
}

// The ways out of add and edit mode leave the edit box empty, so adding starts without text and
// with Done disabled.
void WordListDialog::EnterAddMode() {
  m_mode = kModeAdd;
  ShowModeBar();
  ShowEditControls();
  SetItemUiText(m_caption, kUiTextAddEditWord);
  SetFocus(m_edit);
  EnableSoftKey(m_editBar, kCmdLeftSoftKey, GetWindowTextLengthW(m_edit) > 1);
}

void WordListDialog::EnterEditMode() {
  if (m_words == nullptr || m_words->Count() == 0) return;
  m_mode = kModeEdit;
  // m_editWord keeps the word as it was before editing; CommitEdit compares against it and deletes
  // it. It stays empty when there is no record at the mark, and a commit then only adds.
  m_editWord.clear();
  if (const UserWordRecord* record = m_words->GetAt(ListView_GetSelectionMark(List()))) {
    m_editWord.assign(record->word.get(), record->length);
    SetEditText(m_edit, m_editWord.c_str());
  }
  ShowModeBar();
  ShowEditControls();
  SetItemUiText(m_caption, kUiTextAddEditWord);
  SetFocus(m_edit);
  EnableSoftKey(m_editBar, kCmdLeftSoftKey, GetWindowTextLengthW(m_edit) > 1);
}

std::u16string WordListDialog::ReadEdit() {
  // Text still being composed by the input method is not yet in the edit box. Completing it first
  // keeps the word from losing its last part.
  if (HIMC context = ImmGetContext(m_edit)) {
    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(m_edit, context);
  }
  WCHAR text[kEditReadUnits + 1] = {};
  // The size passed includes the terminating null, so at most 64 units are read.
  const int length = GetWindowTextW(m_edit, text, kEditReadUnits + 1);
  return std::u16string(text, static_cast<size_t>(std::max(length, 0)));
}

// An empty box just ends add mode. Otherwise the word is added and the box is emptied for the next
// time.
void WordListDialog::CommitAdd() {
  const std::u16string word = ReadEdit();
  if (word.empty()) {
    EnterListMode();
    return;
  }
  AddWordAndShow(word.c_str(), static_cast<DWORD>(word.size()));
  SetWindowTextW(m_edit, u"");
  EnterListMode();
  UpdateTitle();
}

void WordListDialog::CancelAdd() {
  SetWindowTextW(m_edit, u"");
  EnterListMode();
  // The rows are read anew from the store, and the list returns to the row it was on.
  if (m_words != nullptr) m_words->Reload();
  RefreshList(ListView_GetSelectionMark(List()));
}

void WordListDialog::CommitEdit() {
  const std::u16string word = ReadEdit();
  if (!word.empty()) {
    // The store keeps at most the first 32 units: that is what "changed" means.
    const std::u16string stored = word.substr(0, UserWordRecord::MaxLength);
    if (stored != m_editWord) {
      // The new word first: a word the store refuses must not cost the old one.
      const int row = AddWordAndShow(word.c_str(), static_cast<DWORD>(word.size()));
      // The old word goes only after the new one has found a row, and only if there was one.
      if (row != -1 && !m_editWord.empty() && m_words != nullptr) {
        m_words->DeleteWord(m_editWord.c_str(), static_cast<DWORD>(m_editWord.size()));
        // Deleting may shift the new word, so its row is looked up again: added at row 5, it moves
        // to row 4 when the old word stood at row 2. The lookup uses the shortened form, and a
        // word not found gives row 0.
        RefreshList(std::max(m_words->RowOf(stored.c_str(), static_cast<DWORD>(stored.size())), 0));
      }
    }
    SetWindowTextW(m_edit, u"");
  }
  m_editWord.clear();
  EnterListMode();
  UpdateTitle();
}

void WordListDialog::CancelEdit() {
  SetWindowTextW(m_edit, u"");
  m_editWord.clear();
  EnterListMode();
}

// Returns the row of the added word, or -1 when there is no store, no text or the store refuses.
// On success the filter stays cleared and the list shows all words with the new one selected.
int WordListDialog::AddWordAndShow(LPCWSTR word, DWORD length) {
  if (length == 0 || m_words == nullptr) return -1;
  // The word must show whatever the filter holds; a refused word leaves the list as it was.
  const KeyFilter before = m_filter;
  const int mark = ListView_GetSelectionMark(List());
  m_filter.Clear();
  m_words->Reload();
  const int row = m_words->Add(word, length);
  if (row != -1) {
    RefreshList(row);
  } else {
    // The store's rows depend on the filter, so restoring it takes effect only with the Reload
    // that follows.
    m_filter = before;
    m_words->Reload();
    RefreshList(mark);
  }
  return row;
}

void WordListDialog::DeleteSelected() {
  HWND list = List();
  int mark = ListView_GetSelectionMark(list);
  // The mark counts rows as the filter shows them, which is also how DeleteAt is addressed. A
  // result of 0 means nothing was deleted, and the list is left alone.
  if (mark == -1 || m_words == nullptr || m_words->DeleteAt(mark) == 0) return;
  ListView_DeleteItem(list, mark);
  const int remaining = m_words->Count();
  if (remaining == 0) {
    mark = 0;
  } else if (mark >= remaining) {
    // The selection stays at the same position, where the next word has moved up. After deleting
    // row 4 of 5 there are 4 rows left, so it goes to row 3.
    mark = remaining - 1;
  }
  RefreshList(mark);
}

// No is the default button, so pressing Enter by habit deletes nothing.
void WordListDialog::ConfirmDeleteAll() {
  UiTexts texts;
  const int answer = MessageBoxW(m_dialog, GetUiText(&texts, kUiTextDeleteAllQuestion), m_programTitle,
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDYES || m_words == nullptr) return;
  m_words->DeleteAll();
  ListView_SetItemCount(List(), m_words->Count());
  EnableSoftKey(m_listBar, kCmdLeftSoftKey, true);
  RefreshList(0);
}

// ---- subclassed controls -----------------------------------------------------------------------

LRESULT WordListDialog::ListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  WordListDialog* self = FromControl(list);
  HWND dialog = GetParent(list);
  // Only for keys: the list view's own messages come through here too.
  const bool upOrDown = (message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_UP || wParam == VK_DOWN);
  // The count and mark are asked of the original procedure directly, which avoids running through
  // this one again.
  const int count = upOrDown ? static_cast<int>(CallWindowProcW(g_listProc, list, LVM_GETITEMCOUNT, 0, 0)) : 0;
  const int mark = upOrDown ? static_cast<int>(CallWindowProcW(g_listProc, list, LVM_GETSELECTIONMARK, 0, 0)) : 0;
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        PressKey(VK_TSOFT2);
        return 0;
      }
      if (wParam == VK_UP || wParam == VK_DOWN) {
        int row = 0;
        if (wParam == VK_UP) {
          // Nothing selected yet: the first row, not one before it.
          row = mark < 0 ? 0 : (mark == 0 ? count : mark) - 1;
        } else {
          row = mark < 0 || mark >= count - 1 ? 0 : mark + 1;
        }
        if (count > 0) SelectListRow(list, row);
        if (self != nullptr) self->UpdateTitle();
        // The key stops here. The list view would otherwise move the selection by another step.
        return 0;
      }
      PostMessageW(dialog, kKeyFilterMessage, wParam, lParam);
      // These two keys also post a character message with code 0, so the filter's OnChar runs for
      // them right after OnKeyDown.
      if (wParam == VK_TSTAR || wParam == VK_TPOUND) PostMessageW(dialog, kKeyFilterMessage, 0, 0);
      break;
    case WM_KEYUP:
      if ((wParam == VK_UP || wParam == VK_DOWN) && (mark == 0 || mark == count - 1)) return 0;
      break;
    case WM_CHAR:
      PostMessageW(dialog, kKeyFilterMessage, wParam, 0);
      // The character is not passed on, or the list view would start its own search by typed
      // letters.
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = CallWindowProcW(g_listProc, list, message, wParam, lParam);
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
          (msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
        // Asks the dialog manager to leave the arrows to the list, where the wrapping is done,
        // instead of using them to move the focus. The question is answered per key, by the
        // message in lParam.
        code |= DLGC_WANTARROWS | DLGC_WANTTAB;
      }
      return code;
    }
    default:
      break;
  }
  return CallWindowProcW(g_listProc, list, message, wParam, lParam);
}

LRESULT WordListDialog::EditSubclassProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        // Enter works through the Done soft key, so it takes the same path as pressing that key.
        PressKey(VK_TSOFT1);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == u' ') {
        // Words hold no blanks.
        MessageBeep(kSimpleBeep);
        return 0;
      }
      break;
    case WM_GETDLGCODE: {
      LRESULT code = CallWindowProcW(g_editProc, edit, message, wParam, lParam);
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
          (msg->wParam == VK_LEFT || msg->wParam == VK_UP || msg->wParam == VK_RIGHT || msg->wParam == VK_DOWN)) {
        // All four arrows stay with the edit box, which needs them to move the caret; the dialog
        // manager would use them to change the focus.
        code |= DLGC_WANTARROWS;
      }
      return code;
    }
    default:
      break;
  }
  return CallWindowProcW(g_editProc, edit, message, wParam, lParam);
}
