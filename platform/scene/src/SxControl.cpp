// The control base, statics and buttons.
#include "scenix/SxControl.h"

#include "internal.h"
#include "platform/window.h"

using scenix::Intersects;
using scenix::Offset;

// Keeps the place, state, text and background picture of a scene's controls and draws them as
// labels or push buttons. The setters store a value and mostly pass the caller's redraw flag on;
// the painting itself happens in OnDraw, which skips hidden controls and those outside the clip. A
// button turns pen down and up into a pressed look, a flipped check state and calls to its
// listener, whose default methods do nothing, so a listener overrides just what it needs. The
// background is one counted reference into the shared image manager.
void IxControlNotifyListener::OnBnClicked(int) {}
void IxControlNotifyListener::OnBnPushed(int) {}
void IxControlNotifyListener::OnBnReleased(int) {}

// ---- SxControl -------------------------------------------------------------------------------

SxControl::SxControl(IxHostListener* host, IxControlNotifyListener* notify) : m_host(host), m_notify(notify) {}

SxControl::~SxControl() { ResetBkgBmp(FALSE); }

// Stores the values only; no window is made for the control. When parent is not a window it
// returns FALSE with nothing changed.
BOOL SxControl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
  if (!IsWindow(parent)) return FALSE;
  m_style = style;
  m_pos = rect;
  m_parentWnd = parent;
  m_id = id;
  m_visible = TRUE;
  m_enabled = (style & WS_DISABLED) == 0;
  return TRUE;
}

void SxControl::GetPos(RECT* rect) const {
  if (rect != nullptr) *rect = m_pos;
}

void SxControl::SetPos(const RECT& rect, BOOL redraw, BOOL resetTextPos) {
  // Must come before m_pos changes: it marks the old place, where the control's picture would
  // otherwise stay behind.
  if (redraw) InvalidateRect(nullptr);
  m_pos = rect;
  if (resetTextPos) m_textPos = RECT{};
  Redraw(redraw);
}

void SxControl::Show(BOOL show, BOOL redraw) {
  // Brought to exactly TRUE or FALSE first, because the next line compares values: a BOOL of 5 is
  // true but differs from TRUE.
  show = show ? TRUE : FALSE;
  if (m_visible == show) return;
  m_visible = show;
  Redraw(redraw);
}

void SxControl::Enable(BOOL enable, BOOL redraw) {
  m_enabled = enable ? TRUE : FALSE;
  Redraw(redraw);
}

void SxControl::InvalidateRect(const RECT* rect) {
  if (m_host != nullptr) m_host->InvalidateScene(rect != nullptr ? rect : &m_pos);
}

// Takes over the caller's reference without adding one; ResetBkgBmp gives it back later.
void SxControl::SetBkgBmp(IxBitmap* bitmap, BOOL redraw) {
  // The pointer already held is left alone: releasing it first could delete the very bitmap about
  // to be stored.
  if (bitmap != m_bkg) {
    ResetBkgBmp(FALSE);
    m_bkg = bitmap;
  }
  Redraw(redraw);
}

void SxControl::ResetBkgBmp(BOOL redraw) {
  if (m_bkg != nullptr) {
    SxImageManager::s_ImgManager.ReleaseImage(m_bkg);
    m_bkg = nullptr;
  }
  Redraw(redraw);
}

void SxControl::SetText(LPCWSTR text, BOOL redraw) {
  m_text = text != nullptr ? text : u"";
  Redraw(redraw);
}

void SxControl::SetTextPos(const RECT& rect, BOOL redraw) {
  m_textPos = rect;
  Redraw(redraw);
}

void SxControl::SetTextColor(COLORREF colour, int state, BOOL redraw) {
  if (state < 0 || state > 1) return;
  m_textColor[state] = colour;
  Redraw(redraw);
}

// A state other than 1 gives the normal colour, while SetTextColor ignores states outside 0 and 1.
COLORREF SxControl::GetTextColor(int state) const { return state == 1 ? m_textColor[1] : m_textColor[0]; }

void SxControl::ResetTextColor(BOOL redraw) {
  m_textColor[0] = m_defaultTextColor[0];
  m_textColor[1] = m_defaultTextColor[1];
  Redraw(redraw);
}

// Also overwrites the current colours, so a colour set earlier with SetTextColor is lost.
void SxControl::SetDefaultTextColors(COLORREF normal, COLORREF pressed) {
  m_defaultTextColor[0] = m_textColor[0] = normal;
  m_defaultTextColor[1] = m_textColor[1] = pressed;
}

// The handle is only stored, so it must outlive its use here. With null, DrawLabel takes the
// default font.
void SxControl::SetFont(HFONT font, BOOL redraw) {
  m_font = font;
  Redraw(redraw);
}

void SxControl::SetMargin(int left, int top, int right, int bottom, BOOL redraw) {
  m_margin = RECT{left, top, right, bottom};
  Redraw(redraw);
}

int SxControl::OnDestroy() { return 0; }
int SxControl::OnLButtonDown(POINT) { return 0; }
int SxControl::OnLButtonUp(POINT) { return 0; }
int SxControl::OnMouseMove(POINT) { return 0; }
int SxControl::OnSetFocus() { return 0; }
int SxControl::OnKillFocus() { return 0; }

// The point is in the coordinates of m_pos, with no origin added. The right and bottom edges are
// outside, and a disabled control is still hit.
BOOL SxControl::OnHitTest(POINT point) { return m_visible && PtInRect(&m_pos, point); }

int SxControl::OnDraw(HDC dc, POINT origin, const RECT* clip) {
  if (m_visible && Intersects(Offset(m_pos, origin), clip)) DrawBackground(dc, origin, clip, 0);
  return 0;
}

POINT SxControl::GetChildOrigin() const { return POINT{0, 0}; }
SxControl* SxControl::FindChild(int) { return nullptr; }

void SxControl::DrawBackground(HDC dc, POINT origin, const RECT* clip, int frame) const {
  if (m_bkg != nullptr) m_bkg->DrawFrame(dc, frame, Offset(m_pos, origin), clip);
}

void SxControl::DrawLabel(HDC dc, POINT origin, const RECT* clip, COLORREF colour, UINT format) const {
  if (m_text.empty()) return;
  RECT area = m_pos;
  // A text rectangle counts from the control's corner, and an empty one means the whole control.
  // With m_pos 10,20,110,60 and m_textPos 5,5,50,30 the area is 15,25,60,50; margins of 2 cut it
  // to 17,27,58,48 before the origin is added.
  if (m_textPos.right > m_textPos.left && m_textPos.bottom > m_textPos.top) {
    area = RECT{m_pos.left + m_textPos.left, m_pos.top + m_textPos.top, m_pos.left + m_textPos.right,
                m_pos.top + m_textPos.bottom};
  }
  area.left += m_margin.left;
  area.top += m_margin.top;
  area.right -= m_margin.right;
  area.bottom -= m_margin.bottom;
  area = Offset(area, origin);
  if (area.right <= area.left || area.bottom <= area.top || !Intersects(area, clip)) return;
  HGDIOBJ oldFont = SelectObject(dc, m_font != nullptr ? m_font : scenix::DefaultFont());
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour = ::SetTextColor(dc, colour);
  DrawTextW(dc, m_text.c_str(), -1, &area, format | DT_NOPREFIX);
  ::SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont != nullptr) SelectObject(dc, oldFont);
}

// ---- SxStatic --------------------------------------------------------------------------------

SxStatic::SxStatic(IxHostListener* host, IxControlNotifyListener* notify) : SxControl(host, notify) {}

BOOL SxStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id) {
  if (!SxControl::Create(style, rect, parent, id)) return FALSE;
  SetText(text, FALSE);
  return TRUE;
}

// Labels never count as hit, even when visible with the point inside.
BOOL SxStatic::OnHitTest(POINT) { return FALSE; }

int SxStatic::OnDraw(HDC dc, POINT origin, const RECT* clip) {
  if (!m_visible || !Intersects(Offset(m_pos, origin), clip)) return 0;
  DrawBackground(dc, origin, clip, 0);
  UINT format = (m_style & SXSS_CENTERIMAGE) != 0 ? DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS : DT_WORDBREAK;
  if ((m_style & SXSS_CENTER) != 0) format |= DT_CENTER;
  if ((m_style & SXSS_RIGHT) != 0) format |= DT_RIGHT;
  DrawLabel(dc, origin, clip, m_textColor[0], format);
  return 0;
}

// ---- SxButton --------------------------------------------------------------------------------

SxButton::SxButton(IxHostListener* host, IxControlNotifyListener* notify) : SxControl(host, notify) {}

BOOL SxButton::Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id) {
  if (!SxControl::Create(style, rect, parent, id)) return FALSE;
  SetText(text, FALSE);
  return TRUE;
}

void SxButton::SetCheck(int state, BOOL redraw) {
  // Kept to 0 or 1, since OnDraw multiplies it by 3 to choose a frame.
  m_check = state != 0 ? 1 : 0;
  Redraw(redraw);
}

int SxButton::OnLButtonDown(POINT) {
  if (!m_enabled || !m_visible) return 0;
  m_pressed = TRUE;
  if ((m_style & SXBS_NOTIFY) != 0 && m_notify != nullptr) m_notify->OnBnPushed(m_id);
  InvalidateRect(nullptr);
  return 0;
}

// Acts only after a press that OnLButtonDown accepted. The release is reported even when the pen
// lifts outside the button; a click needs it inside.
int SxButton::OnLButtonUp(POINT point) {
  if (!m_pressed) return 0;
  m_pressed = FALSE;
  if ((m_style & SXBS_NOTIFY) != 0 && m_notify != nullptr) m_notify->OnBnReleased(m_id);
  // Worked out after OnBnReleased, so a listener that disables or moves the button there decides
  // whether this is a click.
  bool clicked = m_enabled && PtInRect(&m_pos, point);
  if (clicked) m_check = m_check != 0 ? 0 : 1;
  InvalidateRect(nullptr);
  // Last: the listener may change the scene.
  if (clicked && m_notify != nullptr) m_notify->OnBnClicked(m_id);
  return 0;
}

int SxButton::OnDraw(HDC dc, POINT origin, const RECT* clip) {
  if (!m_visible || !Intersects(Offset(m_pos, origin), clip)) return 0;
  int look = !m_enabled ? 2 : m_pressed ? 1 : 0;
  if (m_bkg != nullptr) {
    int frames = m_bkg->GetFrameCount();
    // With six frames or more, 0 to 2 are normal, pressed and disabled, and 3 to 5 the same when
    // checked: checked and pressed is 1 * 3 + 1 = 4. With fewer, the check state does not show,
    // and a missing look falls back to frame 0, as for a disabled button with two frames.
    int frame = frames >= 6 ? m_check * 3 + look : look < frames ? look : 0;
    DrawBackground(dc, origin, clip, frame);
  }
  DrawLabel(dc, origin, clip, m_pressed ? m_textColor[1] : m_textColor[0],
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS |
                ((m_style & SXSS_CENTER) != 0 ? DT_CENTER : 0u));
  return 0;
}
