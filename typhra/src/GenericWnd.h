// A window class whose messages reach virtual handlers of a C++ object, and a holder of one
// font that selects it into a drawing context and out again.
#pragma once

#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/window.h"

class CGenericWnd {
 public:
  static constexpr int kClassNameUnits = 260;

  CGenericWnd();
  // Destroys the window when there is one and unregisters the class by its stored name.
  virtual ~CGenericWnd();
  CGenericWnd(const CGenericWnd&) = delete;
  CGenericWnd& operator=(const CGenericWnd&) = delete;

  // The procedure registered for the class: the object given as creation parameter is
  // attached at WM_CREATE and detached at WM_DESTROY; messages without an object give 0.
  static LRESULT StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Arrow cursor, the window colour as background, redraw on any size change.
  static ATOM fnRegisterClass(HINSTANCE instance, LPCWSTR className);

  // Hands each message to its handler; a zero result (and every other message) goes to the
  // default procedure, WM_ERASEBKGND is answered with 0.
  virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual int OnCreate(HWND window, LPARAM lParam);
  virtual int OnSize(WPARAM type, int width, int height);
  virtual int OnPaint(HWND window);
  virtual int OnVScroll(int code, int position);
  virtual int OnHScroll(int code, int position);
  virtual int OnLButtonDown(WORD keys, int x, int y);
  virtual int OnLButtonUp(WORD keys, int x, int y);
  virtual int OnMouseMove(WORD keys, int x, int y);
  virtual int OnWindowPosChanged(LPARAM lParam);
  virtual int OnTimer(WORD timerId);
  virtual int OnLButtonDblClk(WORD x, WORD y);
  virtual int OnKeyDown(WPARAM key, LPARAM lParam);
  virtual int OnKeyUp(WPARAM key, LPARAM lParam);
  virtual int OnCommand(WORD id, WORD code, LPARAM lParam);
  virtual int OnUnused();
  virtual int OnGetDlgCode(WPARAM wParam, LPARAM lParam);
  virtual int OnSettingChange(WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  WCHAR m_szClassName[kClassNameUnits] = {0};
};

class CHelpFont {
 public:
  static constexpr WCHAR kDefaultFace[] = u"Helvetica Neue OTS";

  CHelpFont() = default;
  virtual ~CHelpFont();
  CHelpFont(const CHelpFont&) = delete;
  CHelpFont& operator=(const CHelpFont&) = delete;

  // Replaces the font (ClearType quality); a null or empty face takes the default one.
  bool Create(LONG height, LONG weight, LPCWSTR face);
  // Restores any earlier context first; without a font the context keeps its own.
  void Select(HDC dc);
  void Restore();
  HFONT GetFont() const { return m_hFont; }

 private:
  HDC m_hDC = nullptr;
  HGDIOBJ m_hPrevious = nullptr;
  HFONT m_hFont = nullptr;
};
