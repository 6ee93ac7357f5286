// Scenix controls: the listener interfaces, the control base, statics, buttons, and the
// image manager with its frame-cut bitmaps.
//
// Controls are not windows. Each one lives in a scene (or in a container control such as a
// list view) and is drawn, hit-tested and fed pen events by it; its position is a rectangle
// in its container's coordinates. A control reaches its container through its host listener
// (capture, repaint) and reports button events to its notify listener. The window given to
// Create is the one the control's own messages (WM_COMMAND) go to.
//
// Every control starts visible once created; WS_DISABLED (0x08000000) in the style makes
// it start disabled. Style bits the stand-in gives a meaning to:
//   statics  SXSS_CENTER 0x0001 (text centred), SXSS_RIGHT 0x0002 (text to the right),
//            SXSS_CENTERIMAGE 0x0200 (one line, centred vertically; otherwise the text
//            starts at the top and breaks at blanks);
//   buttons  SXBS_NOTIFY 0x4000 (reports OnBnPushed / OnBnReleased besides the click).
// Other bits are kept and mean nothing here.
#pragma once

#include <string>

#include "platform/gdi.h"
#include "platform/types.h"

#define SXSS_CENTER 0x0001u
#define SXSS_RIGHT 0x0002u
#define SXSS_CENTERIMAGE 0x0200u
#define SXBS_NOTIFY 0x4000u

// Drawing flag of a bitmap: frames are blended with their per-pixel alpha (otherwise copied).
#define SXBF_ALPHA 32u

class SxControl;

// What a control asks of the scene (or container) that holds it. Rectangles are in the
// asking control's coordinates.
class IxHostListener {
 public:
  virtual void InvalidateScene(const RECT* rect) = 0;  // null: everything
  virtual void UpdateScene() = 0;                      // repaints now
  // Pen moves and the release go to this control until ReleaseCaptureCtrl.
  virtual void SetCaptureCtrl(SxControl* control) = 0;
  virtual void ReleaseCaptureCtrl() = 0;
  virtual void SetFocusCtrl(SxControl* control) = 0;

 protected:
  ~IxHostListener() = default;
};

// Button events, each with the id of the control that reports them.
class IxControlNotifyListener {
 public:
  virtual void OnBnClicked(int id);  // a completed tap
  virtual void OnBnPushed(int id);
  virtual void OnBnReleased(int id);

 protected:
  ~IxControlNotifyListener() = default;
};

// An image cut into frames of equal width, side by side.
class IxBitmap {
 public:
  virtual int GetFrameCount() const = 0;
  virtual int GetWidth() const = 0;  // the whole image
  virtual int GetHeight() const = 0;
  // Draws frame n (clamped to the frames there are) scaled into rect; clip (dc
  // coordinates, may be null) bounds what is touched.
  virtual BOOL DrawFrame(HDC dc, int frame, const RECT& rect, const RECT* clip) const = 0;
  // Sets the flags in set and then clears those in clear.
  virtual void SetDrawFlags(DWORD set, DWORD clear) = 0;
  virtual DWORD GetDrawFlags() const = 0;

 protected:
  ~IxBitmap() = default;
};

// What the loader is told about a picture: the number of frames it holds.
struct SxPictureInfo {
  BYTE frames;
  BYTE reserved[15];
};

// Loads images (BMP, PNG) by device path, shared: a second load of the same path and frame
// count gives the same bitmap, and each load is balanced by one ReleaseImage.
class SxImageManager {
 public:
  static SxImageManager s_ImgManager;

  // displayType must be 1 (32-bit pixels). 0 with the bitmap in *bitmap, else an error
  // (E_INVALIDARG, or the load's failure) and *bitmap null.
  HRESULT LoadImageW(LPCWSTR path, int displayType, const SxPictureInfo* info, IxBitmap** bitmap);
  void ReleaseImage(IxBitmap* bitmap);
  // Images loaded and not yet released (for tests).
  int GetLoadedCount() const;
};

// The base of every control.
class SxControl {
 public:
  SxControl(IxHostListener* host, IxControlNotifyListener* notify);
  virtual ~SxControl();
  SxControl(const SxControl&) = delete;
  SxControl& operator=(const SxControl&) = delete;

  // Non-zero on success; fails when parent is not a window.
  virtual BOOL Create(DWORD style, const RECT& rect, HWND parent, int id);

  void GetPos(RECT* rect) const;
  // resetTextPos: the text area becomes the whole control again (else it is kept,
  // relative to the control's corner).
  virtual void SetPos(const RECT& rect, BOOL redraw, BOOL resetTextPos);
  void Show(BOOL show, BOOL redraw);
  void Enable(BOOL enable, BOOL redraw);
  BOOL IsEnabled() const { return m_enabled; }
  BOOL IsVisible() const { return m_visible; }
  int GetID() const { return m_id; }
  DWORD GetStyle() const { return m_style; }
  HWND GetParentWnd() const { return m_parentWnd; }
  SxControl* GetParentCtrl() const { return m_parentCtrl; }
  void SetParentCtrl(SxControl* parent) { m_parentCtrl = parent; }
  IxHostListener* GetHostListener() const { return m_host; }
  IxControlNotifyListener* GetNotifyListener() const { return m_notify; }
  // Asks the host to repaint the rectangle (the control's coordinates; null: the control).
  void InvalidateRect(const RECT* rect);

  // The background bitmap: the control takes over the reference of a loaded image and
  // releases it when it is reset, replaced or the control is destroyed.
  IxBitmap* GetBkgBmp() const { return m_bkg; }
  void SetBkgBmp(IxBitmap* bitmap, BOOL redraw);
  void ResetBkgBmp(BOOL redraw);

  LPCWSTR GetText() const { return m_text.c_str(); }
  void SetText(LPCWSTR text, BOOL redraw);
  // The text area, relative to the control's top-left corner.
  void SetTextPos(const RECT& rect, BOOL redraw);
  // state 0: the colour at rest; 1: while pressed (buttons).
  void SetTextColor(COLORREF colour, int state, BOOL redraw);
  COLORREF GetTextColor(int state) const;
  // Back to the colours the control was made with.
  void ResetTextColor(BOOL redraw);
  // Sets the colours ResetTextColor returns to (and the current ones).
  void SetDefaultTextColors(COLORREF normal, COLORREF pressed);
  void SetFont(HFONT font, BOOL redraw);  // null: the default font
  HFONT GetFont() const { return m_font; }
  void SetMargin(int left, int top, int right, int bottom, BOOL redraw);

  virtual int OnDestroy();
  // Points are in the control's coordinates (its container's).
  virtual int OnLButtonDown(POINT point);
  virtual int OnLButtonUp(POINT point);
  virtual int OnMouseMove(POINT point);
  virtual int OnSetFocus();
  virtual int OnKillFocus();
  // Whether the pen at this point belongs to the control.
  virtual BOOL OnHitTest(POINT point);
  // origin is added to the control's coordinates to give the context's; clip (context
  // coordinates, may be null) is what needs drawing.
  virtual int OnDraw(HDC dc, POINT origin, const RECT* clip);

  // Containers: the offset that turns a child's coordinates into this control's
  // container's coordinates, and the child with an id.
  virtual POINT GetChildOrigin() const;
  virtual SxControl* FindChild(int id);

 protected:
  // The background's frame n over the control, and the text in the given colour.
  void DrawBackground(HDC dc, POINT origin, const RECT* clip, int frame) const;
  void DrawLabel(HDC dc, POINT origin, const RECT* clip, COLORREF colour, UINT format) const;
  void Redraw(BOOL redraw) {
    if (redraw) InvalidateRect(nullptr);
  }

  IxHostListener* m_host;
  IxControlNotifyListener* m_notify;
  HWND m_parentWnd = nullptr;
  SxControl* m_parentCtrl = nullptr;
  int m_id = 0;
  DWORD m_style = 0;
  RECT m_pos{};
  RECT m_textPos{};  // relative; empty: the whole control
  RECT m_margin{};
  BOOL m_visible = FALSE;
  BOOL m_enabled = TRUE;
  std::u16string m_text;
  HFONT m_font = nullptr;
  COLORREF m_textColor[2] = {0, 0};
  COLORREF m_defaultTextColor[2] = {0, 0};
  IxBitmap* m_bkg = nullptr;
};

// Text (and its background bitmap, stretched over it); never takes the pen.
class SxStatic : public SxControl {
 public:
  SxStatic(IxHostListener* host, IxControlNotifyListener* notify);
  using SxControl::Create;
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id);

  BOOL OnHitTest(POINT point) override;
  int OnDraw(HDC dc, POINT origin, const RECT* clip) override;
};

// A button with a check state. A completed tap (press and release on the button) flips its
// check and reports OnBnClicked to the notify listener. Its background bitmap shows frame
// (checked ? 3 : 0) + (disabled ? 2 : pressed ? 1 : 0) when it has six frames, else frame
// (disabled ? 2 : pressed ? 1 : 0) as far as the frames go.
class SxButton : public SxControl {
 public:
  SxButton(IxHostListener* host, IxControlNotifyListener* notify);
  using SxControl::Create;
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id);

  int GetCheck() const { return m_check; }
  void SetCheck(int state, BOOL redraw = FALSE);
  BOOL IsPressed() const { return m_pressed; }

  int OnLButtonDown(POINT point) override;
  int OnLButtonUp(POINT point) override;
  int OnDraw(HDC dc, POINT origin, const RECT* clip) override;

 private:
  int m_check = 0;
  BOOL m_pressed = FALSE;
};
