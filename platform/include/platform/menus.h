// Menus, the shell's soft-key bars, full-screen dialogs, the back key and the taskbar.
//
// Menus are lists of items (text, command id, state, or a popup menu) held by handle in
// the process. Popup menus open from a soft key: the bar sends WM_INITMENUPOPUP to its
// owner, then shows the popup above itself; the popup takes the pen and every key while it
// is open, and choosing an enabled item closes it and posts WM_COMMAND (the item's id) to
// the bar's owner. A tap outside it, Escape or a soft key closes it without a command.
//
// A soft-key bar ("menu_worker") is a top-level window owned by its dialog, at the bottom
// of the work area, with up to two buttons side by side. A tap on an enabled button, or
// its hardware key (VK_F1 left, VK_F2 right) going up, sends WM_COMMAND with the button's
// command to the owner, or opens the button's popup menu. Hardware keys reach the visible
// bar of the foreground window.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

#define WM_INITMENUPOPUP 0x0117u

// ---- menus -----------------------------------------------------------------------------------
#define MF_BYCOMMAND 0x0000u
#define MF_BYPOSITION 0x0400u
#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_POPUP 0x0010u
#define MF_SEPARATOR 0x0800u

#define MIIM_STATE 0x0001u
#define MIIM_ID 0x0002u
#define MIIM_SUBMENU 0x0004u
#define MIIM_TYPE 0x0010u
#define MFT_STRING 0x0000u
#define MFT_SEPARATOR 0x0800u
#define MFS_ENABLED 0x0000u
#define MFS_GRAYED 0x0003u
#define MFS_DISABLED MFS_GRAYED

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;  // the text (MIIM_TYPE with MFT_STRING)
  UINT cch;           // GetMenuItemInfoW: buffer size in, text length out
};
typedef MENUITEMINFOW* LPMENUITEMINFOW;
typedef const MENUITEMINFOW* LPCMENUITEMINFOW;

PLATFORM_API HMENU CreateMenu();
PLATFORM_API HMENU CreatePopupMenu();
// Destroys the menu and the popup menus it holds.
PLATFORM_API BOOL DestroyMenu(HMENU menu);
PLATFORM_API BOOL IsMenu(HMENU menu);
// With MF_POPUP, item is the popup's handle (which the menu then holds).
PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text);
PLATFORM_API int GetMenuItemCount(HMENU menu);
PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a popup or none
PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
// By command (also inside the popups the menu holds) or by position. Gives the state before
// (MF_GRAYED, MF_DISABLED bits), 0xFFFFFFFF when there is no such item.
PLATFORM_API DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
PLATFORM_API BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
PLATFORM_API BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);

// Menu templates: items in order; a popup item holds its own list.
struct MENURESOURCEITEM {
  UINT flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED
  UINT id;
  LPCWSTR text;
  const MENURESOURCEITEM* popupItems;
  int popupCount;
};
struct MENURESOURCE {
  const MENURESOURCEITEM* items;
  int itemCount;
};
// Registers (or replaces) a menu template of a module; the records are copied.
PLATFORM_API BOOL PlatformAddMenuResource(HINSTANCE module, int id, const MENURESOURCE* menu);
// A new menu made from a template (an integer resource id); the caller destroys it.
PLATFORM_API HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);

// ---- soft-key bars ---------------------------------------------------------------------------
#define NOMENU 0xFFFF
// Button states and styles (TBBUTTONINFOW).
#define TBSTATE_CHECKED 0x01u
#define TBSTATE_PRESSED 0x02u
#define TBSTATE_ENABLED 0x04u
#define TBSTATE_HIDDEN 0x08u
#define TBSTYLE_BUTTON 0x00u
#define TBSTYLE_DROPDOWN 0x08u
#define TBSTYLE_AUTOSIZE 0x10u

// One button of a soft-key bar template. subMenu: the position of a popup among the
// top-level items of the bar's menu, or NOMENU.
struct SHMENUBARBUTTON {
  int idCommand;
  LPCWSTR text;  // may be null: the program sets the text later
  BYTE fsState;
  BYTE fsStyle;
  int subMenu;
};
// A soft-key bar template: the menu template it takes its popups from (0: none) and up to
// two buttons.
struct SHMENUBARRESOURCE {
  int menuId;
  const SHMENUBARBUTTON* buttons;
  int buttonCount;
};
PLATFORM_API BOOL PlatformAddMenuBarResource(HINSTANCE module, int id, const SHMENUBARRESOURCE* bar);

#define SHCMBF_EMPTYBAR 0x0001u
#define SHCMBF_HIDDEN 0x0002u
#define SHCMBF_HIDESIPBUTTON 0x0004u

struct SHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;  // out: the bar
  COLORREF clrBk;
};
typedef SHMENUBARINFO* PSHMENUBARINFO;

// Makes the bar of template nToolBarId of hInstRes for hwndParent, shown unless
// SHCMBF_HIDDEN (SHCMBF_EMPTYBAR: a bar without buttons and no template). FALSE
// (ERROR_RESOURCE_TYPE_NOT_FOUND) for an unknown template.
PLATFORM_API BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// The window's bar: its visible bar, else the one it got last; null when it has none.
PLATFORM_API HWND SHFindMenuBar(HWND window);

// Messages of a bar.
// lParam: a button's command; gives the button's popup menu (null when it has none).
#define SHCMBM_GETSUBMENU (WM_USER + 401)
// Gives the bar's menu.
#define SHCMBM_GETMENU (WM_USER + 402)
// wParam: a key (VK_TBACK, VK_TSOFT1, VK_TSOFT2, ...); lParam: MAKELPARAM(mask, value) of
// the SHMBOF_ flags. SHMBOF_NODEFAULT drops the key's own action (soft keys do nothing; the
// back key no longer reaches the focus window); SHMBOF_NOTIFY posts WM_HOTKEY to the owner
// for the key going down and up (lParam MAKELPARAM(modifiers, key), MOD_KEYUP on the way
// up; wParam the key).
#define SHCMBM_OVERRIDEKEY (WM_USER + 403)
#define SHMBOF_NODEFAULT 0x00000001u
#define SHMBOF_NOTIFY 0x00000002u

// Button information, by command (or by position with TBIF_BYINDEX in dwMask).
#define TB_GETBUTTONINFOW (WM_USER + 63)
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TBIF_IMAGE 0x00000001u
#define TBIF_TEXT 0x00000002u
#define TBIF_STATE 0x00000004u
#define TBIF_STYLE 0x00000008u
#define TBIF_LPARAM 0x00000010u
#define TBIF_COMMAND 0x00000020u
#define TBIF_SIZE 0x00000040u
#define TBIF_BYINDEX 0x80000000u
struct TBBUTTONINFOW {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  ULONG_PTR lParam;
  LPWSTR pszText;
  int cchText;
};
typedef TBBUTTONINFOW* LPTBBUTTONINFOW;

// The height of a bar (and of the taskbar) at the screen's pixel density.
PLATFORM_API int PlatformSoftKeyBarHeight();
// Where soft key n (1 left, 2 right) of the foreground window's visible bar is, in screen
// coordinates; FALSE when there is no such key.
PLATFORM_API BOOL PlatformSoftKeyRect(int n, RECT* rect);

// The open popup menu (null when none), and choosing an item of it as a tap would; FALSE
// when no popup is open or the item is not an enabled item of it.
PLATFORM_API HMENU PlatformOpenPopupMenu();
PLATFORM_API BOOL PlatformChooseMenuItem(UINT id);

// ---- shell dialogs and the back key -------------------------------------------------------------
#define SHIDIM_FLAGS 0x0001u
#define SHIDIF_DONEBUTTON 0x0001u
#define SHIDIF_SIZEDLG 0x0002u
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004u
#define SHIDIF_SIPDOWN 0x0008u
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010u
#define SHIDIF_EMPTYMENU 0x0020u
struct SHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
};
typedef SHINITDLGINFO* PSHINITDLGINFO;
// SHIDIF_SIZEDLG and SHIDIF_SIZEDLGFULLSCREEN size the dialog to the work area above a
// soft-key bar, SHIDIF_FULLSCREENNOMENUBAR to the whole work area; the dialog is sized so
// again on every WM_SETTINGCHANGE. SHIDIF_DONEBUTTON gives it a title strip across its top
// (PlatformSoftKeyBarHeight() high, child PLATFORM_TITLE_STRIP_ID) with its title and a
// "Done" box at the right: a tap on the box posts WM_COMMAND IDOK to the dialog.
// SHIDIF_SIPDOWN hides the input panel (SipShowIM SIPF_OFF); SHIDIF_EMPTYMENU gives the
// dialog an empty soft-key bar (SHCMBF_EMPTYBAR). A dialog gets one strip and one bar however
// often it is set up.
PLATFORM_API BOOL SHInitDialog(PSHINITDLGINFO info);
#define PLATFORM_TITLE_STRIP_ID 0xFFF0
// Gives a WM_HOTKEY of the back key to the focus window as the edit boxes take it: the key
// going down becomes a backspace character (WM_CHAR 8, posted); its going up is dropped.
// FALSE for other messages or without a focus window.
PLATFORM_API BOOL SHSendBackToFocusWindow(UINT message, WPARAM wParam, LPARAM lParam);

// ---- start-up, activation and setting changes ---------------------------------------------------
// Makes sure the shell's own window classes (dialog, soft-key bar, popup menu, taskbar, title
// strip, list view, edit, static) are registered in the process, registering again any that
// was removed. The platform registers them when it loads, so a program's call at start
// normally finds nothing to do. TRUE when all of them are registered.
PLATFORM_API BOOL SHInitExtraControls();

// A window's activation record: zero-filled by its program before first use and kept for the
// window's life; SHHandleWMActivate and SHHandleWMSettingChange keep it.
struct SHACTIVATEINFO {
  DWORD cbSize;          // 0 (a zero-filled record) or sizeof(SHACTIVATEINFO)
  RECT rcFitted;         // the work area the window covered when last seen doing so; empty: none
  UINT fActive : 1;      // the window is active
  UINT fDeactivated : 1; // it has been deactivated since the record was zero-filled
  UINT fSipUp : 1;       // the input panel was up at that deactivation
  UINT fReserved : 29;
};
typedef SHACTIVATEINFO* PSHACTIVATEINFO;
// For WM_ACTIVATE (wParam, lParam as the message gives them). Going inactive, the record
// keeps whether the input panel is up; becoming active again, the panel is shown or hidden
// as it was then (a window never deactivated leaves the panel alone). A window that covers
// the work area has that rectangle kept in rcFitted. FALSE (ERROR_INVALID_PARAMETER) for no
// window, no record or a record of another size.
PLATFORM_API BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, PSHACTIVATEINFO info);
// For WM_SETTINGCHANGE: a top-level window that still has the rectangle of rcFitted (it
// covered the work area when last seen and nobody moved it since) is fitted to the work
// area as it is now, which rcFitted then holds; other windows are left where they are.
// FALSE as SHHandleWMActivate.
PLATFORM_API BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, PSHACTIVATEINFO info);

// ---- taskbar ---------------------------------------------------------------------------------------
// The shell's taskbar: a topmost window of class "HHTaskBar" across the top of the screen,
// PlatformSoftKeyBarHeight() high, with a close box drawn in its top-right corner. Making it
// moves the work area's top under it. Gives the existing one when there is one.
#define TASKBAR_CLASS_NAME u"HHTaskBar"
PLATFORM_API HWND PlatformCreateTaskbar();
