// Dialogs, the child controls programs put in them (list view, edit, static), enabling
// windows, keyboard input and the input method's composition.
//
// Dialogs: a dialog is a window of the class "Dialog" whose messages go to a dialog
// procedure; the procedure's result is the message's result (there is no DWL_MSGRESULT),
// and FALSE lets the dialog's own handling run (the default procedure, with the background
// from WM_CTLCOLORDLG and WM_CLOSE turned into IDCANCEL). Dialog templates are records in
// pixels, registered as resources of a module; a dialog becomes the foreground window
// when it is shown.
//
// Controls notify their parent with WM_COMMAND (edit) or WM_NOTIFY (list view) sent at
// once; before painting they ask the parent for colours (WM_CTLCOLOREDIT,
// WM_CTLCOLORSTATIC). Controls draw with the font WM_SETFONT gave them, else the stock
// font. Borders and scroll bars are drawn inside the window (windows have no frame), so a
// control's client rectangle is its whole window.
//
// Keys: PlatformKeyEvent plays a hardware key. An open popup menu takes every key; else
// the visible soft-key bar of the foreground window takes its soft keys (VK_F1, VK_F2) and
// the keys overridden on it; else WM_KEYDOWN / WM_KEYUP are posted to the focus window
// (the foreground window when nothing has the focus). TranslateMessage turns key-downs of
// character keys into WM_CHAR.
#pragma once

#include "platform/gdi.h"
#include "platform/msgbox.h"
#include "platform/types.h"
#include "platform/window.h"

// ---- messages --------------------------------------------------------------------------------
#define WM_ENABLE 0x000Au
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_DRAWITEM 0x002Bu
#define WM_NOTIFY 0x004Eu
#define WM_INITDIALOG 0x0110u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_HOTKEY 0x0312u

// WM_HOTKEY modifiers (low word of lParam; the virtual key in the high word).
#define MOD_ALT 0x0001u
#define MOD_CONTROL 0x0002u
#define MOD_SHIFT 0x0004u
#define MOD_WIN 0x0008u
#define MOD_KEYUP 0x1000u

// WM_VSCROLL codes (SB_LINEUP ...) come with window.h, IDOK and IDCANCEL with msgbox.h.

// ---- enabling --------------------------------------------------------------------------------
// Sets or clears WS_DISABLED, sends WM_ENABLE when it changes and takes the focus away from a
// window being disabled (or its children). Gives whether the window was disabled before.
// Disabled controls take no pen or key input.
PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
PLATFORM_API BOOL IsWindowEnabled(HWND window);

// ---- dialogs -------------------------------------------------------------------------------
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// One control of a dialog template: made as a child (WS_CHILD is added) with the id.
struct DLGITEMRESOURCE {
  LPCWSTR className;
  LPCWSTR text;  // may be null
  DWORD style;
  DWORD exStyle;
  int x, y, cx, cy;  // pixels, dialog client coordinates
  int id;
};
// A dialog template. The font (face and points at 96 pixels per inch) goes to the controls
// with WM_SETFONT; no face means the stock font.
struct DLGRESOURCE {
  DWORD style;  // WS_POPUP is added when WS_CHILD is not given
  DWORD exStyle;
  int x, y, cx, cy;  // pixels
  LPCWSTR title;     // may be null
  LPCWSTR fontFace;  // may be null
  WORD pointSize;
  const DLGITEMRESOURCE* items;
  int itemCount;
};
// Registers (or replaces) a dialog template of a module under an integer id; the record and
// its texts are copied.
PLATFORM_API BOOL PlatformAddDialogResource(HINSTANCE module, int id, const DLGRESOURCE* dialog);

// A modeless dialog from a template of the module (an integer resource id): the window is
// made hidden, its controls are made, WM_INITDIALOG goes to the procedure with the first
// control that takes the tab key in wParam and the parameter in lParam (a TRUE result gives
// that control the focus), and the dialog is shown when the template has WS_VISIBLE. The
// parent of a popup dialog becomes its owner. Null (ERROR_RESOURCE_TYPE_NOT_FOUND) for an
// unknown template.
PLATFORM_API HWND CreateDialogParamW(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                     LPARAM parameter);
PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE module, const DLGRESOURCE* dialog, HWND parent,
                                             DLGPROC procedure, LPARAM parameter);
// A modal dialog from a template of the module: made hidden as CreateDialogParamW makes it,
// then, unless its WM_INITDIALOG ended it, the owner is disabled, the dialog shown, and its own message loop runs (the dialog keyboard included) until the
// procedure calls EndDialog. Then the owner is enabled and comes forward, the dialog is
// destroyed, and the call gives EndDialog's result. A WM_QUIT that reaches the loop ends it
// too: the quit is posted again for the loops outside and the call gives 0. -1 when the
// dialog cannot be made.
PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                                     LPARAM parameter);
// Ends a dialog that DialogBoxParamW runs, with the result it gives; the dialog goes once the
// procedure returns. FALSE (ERROR_INVALID_WINDOW_HANDLE) for a window that is not a dialog.
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
// Where the modal loops of the platform take their messages from: GetMessageW unless a
// source is set (a script runner sets its own, which plays the script when the queue is
// empty). The source gives FALSE for WM_QUIT. Null goes back to GetMessageW; gives the one
// before.
typedef BOOL (*PLATFORMMESSAGESOURCE)(MSG* msg);
PLATFORM_API PLATFORMMESSAGESOURCE PlatformSetModalMessageSource(PLATFORMMESSAGESOURCE source);

// The dialog keyboard: for a message of the dialog or one of its controls, handles it and
// gives TRUE; else FALSE. Key-downs ask the target control with WM_GETDLGCODE (lParam: the
// message) and, unless it wants them, Tab and the arrows move the focus among the controls
// with WS_TABSTOP, Enter sends WM_COMMAND IDOK and Escape WM_COMMAND IDCANCEL to the
// dialog. Everything else is translated (TranslateMessage) and dispatched.
PLATFORM_API BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
// A direct child by control id, null when none.
PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
PLATFORM_API int GetDlgCtrlID(HWND control);
// The next (or previous) visible, enabled control with WS_TABSTOP after control, wrapping.
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

#define WS_TABSTOP 0x00010000u
#define WS_GROUP 0x00020000u

// WM_GETDLGCODE results.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// ---- notifications -------------------------------------------------------------------------
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
typedef NMHDR* LPNMHDR;

// Owner drawing (WM_DRAWITEM: wParam the control id, lParam this record).
#define ODT_LISTVIEW 102
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u
#define ODS_SELECTED 0x0001u
#define ODS_GRAYED 0x0002u
#define ODS_DISABLED 0x0004u
#define ODS_FOCUS 0x0010u
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// ---- list view -------------------------------------------------------------------------------
// "SysListView32": report view over owner data only (LVS_OWNERDATA; the control holds no
// items, only their count and their selection and focus states), one row per item, no
// column header. Rows are drawn for the visible rows only: with LVS_OWNERDRAWFIXED through
// WM_DRAWITEM to the parent, otherwise with the text the parent gives for LVN_GETDISPINFOW.
// A pen tap selects and focuses a row; Up, Down, Home, End, Page Up and Page Down move the
// selection; WS_VSCROLL shows a scroll bar when the rows do not fit.
#define WC_LISTVIEWW u"SysListView32"

#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_NOLABELWRAP 0x0080u
#define LVS_AUTOARRANGE 0x0100u
#define LVS_EDITLABELS 0x0200u
#define LVS_OWNERDRAWFIXED 0x0400u
#define LVS_OWNERDATA 0x1000u
#define LVS_NOSCROLL 0x2000u
#define LVS_NOCOLUMNHEADER 0x4000u
#define LVS_NOSORTHEADER 0x8000u

#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_FULLROWSELECT 0x00000020u

#define LVM_FIRST 0x1000u
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)

// Notification codes (NMHDR::code).
#define NM_FIRST 0u
#define NM_CLICK (NM_FIRST - 2u)
#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGING (LVN_FIRST - 0u)
#define LVN_ITEMCHANGED (LVN_FIRST - 1u)
#define LVN_DELETEITEM (LVN_FIRST - 3u)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14u)
#define LVN_ODSTATECHANGED (LVN_FIRST - 15u)
#define LVN_BEGINLABELEDITW (LVN_FIRST - 75u)
#define LVN_GETDISPINFOW (LVN_FIRST - 77u)
#define LVN_ODFINDITEMW (LVN_FIRST - 79u)

#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVIR_BOUNDS 0
#define LVSICF_NOINVALIDATEALL 0x0001u
#define LVSICF_NOSCROLL 0x0002u
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0
#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEM 0x000Eu

struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEMW* LPLVITEMW;

struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
};
typedef LVCOLUMNW* LPLVCOLUMNW;

struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};

// LVN_ITEMCHANGED: one item's states changed (iItem -1: all items); uChanged is LVIF_STATE.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;

// LVN_GETDISPINFOW: item.mask LVIF_TEXT, item.iItem the row, item.pszText a buffer of
// item.cchTextMax units that the parent fills (or points at its own text).
struct NMLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
};

// The usual message wrappers.
inline int ListView_GetItemCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
// LVM_SETITEMCOUNT: selection, focus and mark beyond the new count are dropped, the others
// kept; the top row comes back into range.
inline void ListView_SetItemCountEx(HWND list, int count, DWORD flags) {
  SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), static_cast<LPARAM>(flags));
}
inline void ListView_SetItemCount(HWND list, int count) { ListView_SetItemCountEx(list, count, 0); }
// Item -1: every item. With LVS_SINGLESEL selecting an item deselects the others.
inline BOOL ListView_SetItemState(HWND list, int item, UINT state, UINT mask) {
  LVITEMW lv{};
  lv.mask = LVIF_STATE;
  lv.state = state;
  lv.stateMask = mask;
  return static_cast<BOOL>(
      SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv)));
}
inline UINT ListView_GetItemState(HWND list, int item, UINT mask) {
  return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}
inline int ListView_GetSelectionMark(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
}
inline int ListView_SetSelectionMark(HWND list, int item) {
  return static_cast<int>(SendMessageW(list, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(item)));
}
inline BOOL ListView_EnsureVisible(HWND list, int item, BOOL partialOk) {
  return static_cast<BOOL>(SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk));
}
// Owner data: the count goes down by one and the states of the rows after it move up.
inline BOOL ListView_DeleteItem(HWND list, int item) {
  return static_cast<BOOL>(SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(item), 0));
}
inline int ListView_GetNextItem(HWND list, int start, UINT flags) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(start), static_cast<LPARAM>(flags)));
}
inline BOOL ListView_GetItemRect(HWND list, int item, RECT* rect, int code) {
  if (rect != nullptr) rect->left = code;
  return static_cast<BOOL>(
      SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}
inline int ListView_GetTopIndex(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0)); }
inline int ListView_GetCountPerPage(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
}
inline int ListView_InsertColumn(HWND list, int index, const LVCOLUMNW* column) {
  return static_cast<int>(
      SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(column)));
}
inline BOOL ListView_SetColumnWidth(HWND list, int column, int width) {
  return static_cast<BOOL>(SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)));
}
inline int ListView_GetColumnWidth(HWND list, int column) {
  return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}
inline DWORD ListView_SetExtendedListViewStyle(HWND list, DWORD style) {
  return static_cast<DWORD>(SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}
inline BOOL ListView_Scroll(HWND list, int dx, int dy) {
  return static_cast<BOOL>(SendMessageW(list, LVM_SCROLL, static_cast<WPARAM>(dx), static_cast<LPARAM>(dy)));
}

// ---- edit ------------------------------------------------------------------------------------
// "Edit": one line of text (the window text), a selection with the caret at its end, a text
// limit for what the user types, horizontal scrolling that keeps the caret in view.
// Characters from WM_CHAR replace the selection (backspace deletes); Left, Right, Home, End
// and Delete work on key-down. WM_SETTEXT ignores the limit and puts the caret at the start.
// Notifications (WM_COMMAND to the parent, the code in the high word of wParam): EN_CHANGE
// after every change of the text, EN_MAXTEXT when typed text does not fit the limit,
// EN_SETFOCUS, EN_KILLFOCUS.
#define WC_EDITW u"Edit"
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_AUTOHSCROLL 0x0080u

#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_LIMITTEXT 0x00C5u
// A one-line edit gives the first character that shows.
#define EM_GETFIRSTVISIBLELINE 0x00CEu
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5u

#define EN_SETFOCUS 0x0100u
#define EN_KILLFOCUS 0x0200u
#define EN_CHANGE 0x0300u
#define EN_MAXTEXT 0x0501u

// The limit when none is set (and for EM_LIMITTEXT 0).
#define EDIT_DEFAULT_LIMIT 30000

// ---- static ------------------------------------------------------------------------------------
// "Static": its window text, left (wrapped at blanks), centred or right; WS_BORDER draws a
// frame.
#define WC_STATICW u"Static"
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_NOPREFIX 0x0080u

// ---- keys (VK_SHIFT, VK_CONTROL and VK_MENU come with window.h) ----------------------------
#ifndef VK_BACK
#define VK_BACK 0x08
#endif
#ifndef VK_TAB
#define VK_TAB 0x09
#endif
#ifndef VK_RETURN
#define VK_RETURN 0x0D
#endif
#ifndef VK_ESCAPE
#define VK_ESCAPE 0x1B
#endif
#ifndef VK_SPACE
#define VK_SPACE 0x20
#endif
#ifndef VK_PRIOR
#define VK_PRIOR 0x21
#endif
#ifndef VK_NEXT
#define VK_NEXT 0x22
#endif
#ifndef VK_END
#define VK_END 0x23
#endif
#ifndef VK_HOME
#define VK_HOME 0x24
#endif
#ifndef VK_LEFT
#define VK_LEFT 0x25
#endif
#ifndef VK_UP
#define VK_UP 0x26
#endif
#ifndef VK_RIGHT
#define VK_RIGHT 0x27
#endif
#ifndef VK_DOWN
#define VK_DOWN 0x28
#endif
#ifndef VK_DELETE
#define VK_DELETE 0x2E
#endif
#ifndef VK_NUMPAD0
#define VK_NUMPAD0 0x60
#endif
#ifndef VK_NUMPAD9
#define VK_NUMPAD9 0x69
#endif
#ifndef VK_MULTIPLY
#define VK_MULTIPLY 0x6A
#endif
#ifndef VK_ADD
#define VK_ADD 0x6B
#endif
#ifndef VK_SUBTRACT
#define VK_SUBTRACT 0x6D
#endif
#ifndef VK_DECIMAL
#define VK_DECIMAL 0x6E
#endif
#ifndef VK_DIVIDE
#define VK_DIVIDE 0x6F
#endif
#ifndef VK_F1
#define VK_F1 0x70
#endif
#ifndef VK_F2
#define VK_F2 0x71
#endif
#ifndef VK_F3
#define VK_F3 0x72
#endif
#ifndef VK_F4
#define VK_F4 0x73
#endif
#ifndef VK_F8
#define VK_F8 0x77
#endif
#ifndef VK_F9
#define VK_F9 0x78
#endif
// The phone's names for its keys.
#ifndef VK_TSOFT1
#define VK_TSOFT1 VK_F1
#endif
#ifndef VK_TSOFT2
#define VK_TSOFT2 VK_F2
#endif
#ifndef VK_TTALK
#define VK_TTALK VK_F3
#endif
#ifndef VK_TEND
#define VK_TEND VK_F4
#endif
#ifndef VK_TBACK
#define VK_TBACK VK_ESCAPE
#endif
#ifndef VK_TACTION
#define VK_TACTION VK_RETURN
#endif
#ifndef VK_TSTAR
#define VK_TSTAR VK_F8
#endif
#ifndef VK_TPOUND
#define VK_TPOUND VK_F9
#endif

#ifndef KEYEVENTF_KEYUP
#define KEYEVENTF_KEYUP 0x0002u
#endif

// Plays a hardware key going down or up (flags KEYEVENTF_KEYUP). keyData is the lParam of
// the key message; 0 gives the usual one (repeat count 1, the scan code in bits 16-23, and
// for a key-up the previous-state and transition bits). Messages are posted, not handled at
// once. FALSE when nothing takes the key.
PLATFORM_API BOOL PlatformKeyEvent(BYTE virtualKey, DWORD flags, LPARAM keyData);
// The same as a program calls it.
PLATFORM_API void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR extraInfo);
// Posts WM_CHAR for each unit of the text to the focus window (the foreground window when
// nothing has the focus), as an input panel would type it. FALSE when there is no window.
PLATFORM_API BOOL PlatformTypeText(LPCWSTR text);

// ---- input method composition ------------------------------------------------------------------
// The application-side input method is not part of this platform: there is never a pending
// composition, so completing one succeeds and changes nothing.
struct HIMC__;
typedef HIMC__* HIMC;
#define NI_COMPOSITIONSTR 0x0015u
#define CPS_COMPLETE 0x0001u
#define CPS_CANCEL 0x0004u
PLATFORM_API HIMC ImmGetContext(HWND window);
PLATFORM_API BOOL ImmReleaseContext(HWND window, HIMC context);
PLATFORM_API BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
