// The check-list row.
#include "CheckListItem.h"

#include <string>

namespace {

// Builds, draws and runs one check-list row out of up to four child controls. CreateRow makes the
// title and divider, and a subtitle or mark only when asked, so the other methods test each child
// for null. Fonts and colours come from g_style, which all rows share; SetSharedStyle has to fill
// it before CreateRow, which reads the fonts. A press goes either to the mark or to the whole row,
// and OnLButtonUp finishes whichever one OnLButtonDown began. Relayout works from the row's
// current position, so the row must be moved first.
struct RowSharedStyle {
  HFONT titleFont = nullptr;
  HFONT subtitleFont = nullptr;
  COLORREF normal = 0;
  COLORREF pressed = 0;
  COLORREF enable = 0;
};
RowSharedStyle g_style;

// Gives null for a null path or a failed load; the callers then leave the image they had.
IxBitmap* LoadFrames(const char16_t* path, int frames) {
  SxPictureInfo info{};
  info.frames = static_cast<BYTE>(frames);
  IxBitmap* bitmap = nullptr;
  if (path == nullptr || SxImageManager::s_ImgManager.LoadImageW(path, 1, &info, &bitmap) != S_OK) return nullptr;
  return bitmap;
}

// PtInRect leaves out the right and bottom edges, so a point on r.right is outside. The point must
// be in the coordinates that GetPos uses.
bool Inside(const SxControl* control, POINT point) {
  RECT r;
  control->GetPos(&r);
  return PtInRect(&r, point) != FALSE;
}

}  // namespace

// Takes the values of ListMode as mark types. Any value other than 1 to 3 gives null, which
// LoadFrames accepts.
const char16_t* CCheckListItem::MarkImage(int markType) {
  switch (markType) {
    case 1:
      return u"\\windows\\common_btn_checkbox_del.png";
    case 2:
      return u"\\windows\\common_btn_radio.png";
    case 3:
      return u"\\windows\\common_btn_checkbox.png";
    default:
      return nullptr;
  }
}

// The listeners are kept here as well as handed to the base, because CreateRow needs them later to
// make the children.
CCheckListItem::CCheckListItem(IxHostListener* host, IxControlNotifyListener* notify)
    : SxListViewItem(host, notify), m_hostListener(host), m_notifyListener(notify) {}

CCheckListItem::~CCheckListItem() {
  // The row owns the children it made.
  delete m_title;
  delete m_subtitle;
  delete m_mark;
  delete m_divider;
}

// Takes the full row height, since CreateRow centres a title that has no subtitle. With a 240 wide
// row, right padding 4, mark margin 6 and mark width 22, the right edge is 240 - 4 - 6 - 22 = 208.
RECT CCheckListItem::TitleOnlyRect(const RECT& r, const CheckListMetrics& m) {
  return RECT{r.left + m.leftPadding, r.top, r.right - m.rightPadding - m.markRightMargin - m.markWidth, r.bottom};
}

RECT CCheckListItem::TitleRect(const RECT& r, const CheckListMetrics& m) {
  return RECT{r.left + m.leftPadding, r.top + m.contentTopPadding, r.right - m.markRightMargin - m.markWidth, r.bottom};
}

// Starts at the row's middle: a row from 37 to 74 has half height 18, so with a padding of 2 the
// subtitle's top is 37 + 18 + 2 = 57.
RECT CCheckListItem::SubtitleRect(const RECT& r, const CheckListMetrics& m) {
  return RECT{r.left + m.leftPadding, r.top + (r.bottom - r.top) / 2 + m.subContentTopPadding,
              r.right - m.markRightMargin - m.markWidth, r.bottom};
}

// Centres the mark vertically: in a row from 37 to 74, a mark 22 high starts at 37 + 15 / 2 = 44
// and ends at 66.
RECT CCheckListItem::MarkRect(const RECT& r, const CheckListMetrics& m) {
  LONG y = r.top + (r.bottom - r.top - m.markHeight) / 2;
  return RECT{r.right - m.markRightMargin - m.markWidth, y, r.right - m.markRightMargin, y + m.markHeight};
}

RECT CCheckListItem::DividerRect(const RECT& r) { return RECT{r.left, r.bottom - 1, r.right, r.bottom}; }

// The children get the same parent and id as the row. Only the row's own Create decides the
// result; on failure the caller deletes the row, which frees the children.
BOOL CCheckListItem::CreateRow(LPCWSTR title, LPCWSTR subtitle, const RECT& titleRect, const RECT& subtitleRect,
                               const RECT& markRect, int markType, DWORD style, const RECT& rowRect, HWND parent,
                               int id) {
  m_markType = markType;
  // Each child is made only when it is missing, so a repeated call uses the existing ones again.
  if (m_title == nullptr) m_title = new SxStatic(m_hostListener, m_notifyListener);
  if (subtitle != nullptr && m_subtitle == nullptr) m_subtitle = new SxStatic(m_hostListener, m_notifyListener);
  if (markType != 0 && m_mark == nullptr) m_mark = new SxButton(m_hostListener, m_notifyListener);
  if (m_divider == nullptr) m_divider = new SxStatic(m_hostListener, m_notifyListener);

  // The children's text style is the upper half of the row's style: 0x10000000 gives 0x1000.
  DWORD textStyle = style >> 16;
  m_title->Create(title, textStyle | (subtitle == nullptr ? SXSS_CENTERIMAGE : 0u), titleRect, parent, id);
  m_title->SetFont(g_style.titleFont, FALSE);
  if (m_subtitle != nullptr) {
    m_subtitle->Create(subtitle, textStyle, subtitleRect, parent, id);
    m_subtitle->SetFont(g_style.subtitleFont, FALSE);
  }
  if (m_mark != nullptr) m_mark->Create(nullptr, 0x10000002u, markRect, parent, id);
  m_divider->Create(nullptr, 0x10000050u, DividerRect(rowRect), parent, id);
  return SxControl::Create(style, rowRect, parent, id);
}

// A row without a mark counts as unticked, so the dialog's radio rule passes over it.
int CCheckListItem::GetCheck() const { return m_mark != nullptr ? m_mark->GetCheck() : 0; }

void CCheckListItem::SetCheck(int state) {
  if (m_mark != nullptr) m_mark->SetCheck(state, FALSE);
}

// Gives the frame index that OnDraw uses. Focus is tested before press, so flags 12 (pressed and
// focused) give frame 3. A disabled row ignores both flags.
int CCheckListItem::GetDrawState() const {
  if (IsEnabled()) {
    if ((m_stateFlags & kFocused) != 0) return m_backgroundFrames == 4 ? 3 : 0;
    if ((m_stateFlags & kPressed) != 0) return 1;
    return 0;
  }
  return m_backgroundFrames >= 3 ? 2 : 0;
}

void CCheckListItem::SetTextColors(COLORREF colour, BOOL redraw) {
  if (m_title != nullptr) m_title->SetTextColor(colour, 0, redraw);
  if (m_subtitle != nullptr) m_subtitle->SetTextColor(colour, 0, redraw);
}

void CCheckListItem::ApplyEnableTextColor(BOOL redraw) { SetTextColors(g_style.enable, redraw); }
void CCheckListItem::ApplyNormalTextColor(BOOL redraw) { SetTextColors(g_style.normal, redraw); }
void CCheckListItem::ApplyPressedTextColor(BOOL redraw) { SetTextColors(g_style.pressed, redraw); }

void CCheckListItem::HideDivider(BOOL hide) {
  if (m_divider != nullptr) m_divider->Show(!hide, FALSE);
}

void CCheckListItem::EnableRow(BOOL enabled) {
  Enable(enabled, FALSE);
  if (m_mark != nullptr) {
    ApplyEnableTextColor(FALSE);
    m_mark->Enable(enabled, FALSE);
  }
}

// Only stores the values. Existing rows take new fonts at their next Relayout and new colours at
// their next Apply call. The fifth colour argument is not used.
void CCheckListItem::SetSharedStyle(HFONT titleFont, HFONT subtitleFont, COLORREF normal, COLORREF pressed,
                                    COLORREF, COLORREF enable) {
  g_style.titleFont = titleFont;
  g_style.subtitleFont = subtitleFont;
  g_style.normal = normal;
  g_style.pressed = pressed;
  g_style.enable = enable;
}

void CCheckListItem::Relayout(int leftPadding, int rightPadding, int contentTopPadding, int subContentTopPadding,
                              int markRightMargin, int markWidth, int markHeight) {
  // Filled by position, so the order must stay that of the fields in CheckListMetrics.
  CheckListMetrics m{leftPadding,     rightPadding, contentTopPadding, subContentTopPadding,
                     markRightMargin, markWidth,    markHeight};
  RECT row;
  GetPos(&row);
  if (m_title != nullptr) {
    // Makes the same choice as NewRow: a title without a subtitle uses the whole height. The font
    // is set again because a scene change may have replaced the shared one.
    m_title->SetPos(m_subtitle != nullptr ? TitleRect(row, m) : TitleOnlyRect(row, m), FALSE, TRUE);
    m_title->SetFont(g_style.titleFont, FALSE);
  }
  if (m_subtitle != nullptr) {
    m_subtitle->SetPos(SubtitleRect(row, m), FALSE, TRUE);
    m_subtitle->SetFont(g_style.subtitleFont, FALSE);
  }
  if (m_mark != nullptr) m_mark->SetPos(MarkRect(row, m), FALSE, TRUE);
  if (m_divider != nullptr) m_divider->SetPos(DividerRect(row), FALSE, TRUE);
}

void CCheckListItem::LoadImages(BOOL load) {
  if (!load) {
    if (m_mark != nullptr) m_mark->ResetBkgBmp(FALSE);
    if (m_divider != nullptr) m_divider->ResetBkgBmp(FALSE);
    ResetBkgBmp(FALSE);
    return;
  }
  if (m_mark != nullptr) {
    if (IxBitmap* image = LoadFrames(MarkImage(m_markType), 6)) {
      m_mark->SetBkgBmp(image, FALSE);
      image->SetDrawFlags(SXBF_ALPHA, 0);
    }
  }
  if (m_divider != nullptr) {
    if (IxBitmap* image = LoadFrames(u"\\windows\\common_bg_divider_dot.bmp", 1)) {
      m_divider->SetBkgBmp(image, FALSE);
      image->SetDrawFlags(SXBF_ALPHA, 0);
    }
  }
  // The orientation is read at load time; Relayout does not change the picture.
  bool landscape = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
  if (IxBitmap* image = LoadFrames(landscape ? u"\\windows\\common_l_btn_listitem.png" : u"\\windows\\common_btn_listitem.png",
                                   kBackgroundFrames)) {
    SetBkgBmp(image, FALSE);
  }
}

int CCheckListItem::OnLButtonDown(POINT point) {
  if (!IsEnabled()) return 0;
  if (m_mark != nullptr && Inside(m_mark, point)) {
    // The row's kPressed stays clear here, so the release reaches only the mark and the row sends
    // no click of its own.
    m_markPressed = 1;
    m_mark->OnLButtonDown(point);
    return 0;
  }
  if (m_hostListener != nullptr) {
    SxControl* parent = GetParentCtrl();
    m_hostListener->SetCaptureCtrl(parent != nullptr ? parent : this);
    m_stateFlags |= kPressed;
    ApplyPressedTextColor(FALSE);
    HideDivider(TRUE);
    // 1002 is the dialog's kRowPressed; it hides the divider of the row above, so both edges of
    // the pressed row are without a line.
    SendMessageW(GetParentWnd(), WM_COMMAND, 1002, GetID());
    InvalidateRect(nullptr);
  }
  if (m_notifyListener != nullptr) m_notifyListener->OnBnPushed(GetID());
  return 0;
}

int CCheckListItem::OnLButtonUp(POINT point) {
  if (m_markPressed) {
    m_markPressed = 0;
    // A radio row stays ticked when its own mark is tapped again: the button flips itself,
    // so it is unticked just before and the tap ticks it back.
    if (m_markType == 2 && m_mark->GetCheck() != 0 && m_mark->IsEnabled() && Inside(m_mark, point)) {
      m_mark->SetCheck(0, FALSE);
    }
    // No null test is needed, because m_markPressed is set only when m_mark exists.
    m_mark->OnLButtonUp(point);
  }
  // The rest belongs to a press on the row itself; a release after a press on the mark ends here.
  if ((m_stateFlags & kPressed) == 0) return 0;
  if (m_hostListener != nullptr) m_hostListener->ReleaseCaptureCtrl();
  ApplyNormalTextColor(FALSE);
  if (m_divider != nullptr) m_divider->Show(TRUE, TRUE);
  SendMessageW(GetParentWnd(), WM_COMMAND, 1001, GetID());
  RECT row;
  GetPos(&row);
  // A release outside the row ends the press without changing the mark or sending a click.
  if (PtInRect(&row, point) && m_notifyListener != nullptr) {
    if (m_mark != nullptr) {
      // A tap on the row flips a check box, but can only tick a radio button; unticking it is left
      // to the click on another row.
      if (m_markType != 2) {
        m_mark->SetCheck(m_mark->GetCheck() != 0 ? 0 : 1, FALSE);
      } else if (m_mark->GetCheck() == 0) {
        m_mark->SetCheck(1, FALSE);
      }
    }
    // Sent after the mark has changed, because the dialog's radio rule reads GetCheck to decide
    // whether to clear the other rows.
    m_notifyListener->OnBnClicked(GetID());
  }
  // Must come before the redraw, or GetDrawState would still choose the pressed frame.
  m_stateFlags &= ~kPressed;
  if (m_hostListener != nullptr) InvalidateRect(nullptr);
  return 0;
}

int CCheckListItem::OnSetFocus() {
  m_stateFlags |= kFocused;
  if (m_hostListener != nullptr) InvalidateRect(nullptr);
  return 0;
}

int CCheckListItem::OnKillFocus() {
  m_stateFlags &= ~kFocused;
  if (m_hostListener != nullptr) InvalidateRect(nullptr);
  return 0;
}

int CCheckListItem::OnDraw(HDC dc, POINT origin, const RECT* clip) {
  if (!IsVisible()) return 0;
  RECT row;
  GetPos(&row);
  // Moves the row by the origin before the clip test; the children are given the same origin and
  // clip.
  OffsetRect(&row, origin.x, origin.y);
  if (clip != nullptr) {
    RECT visible;
    if (!IntersectRect(&visible, &row, clip)) return 0;
  }
  // The background comes first, or it would cover the texts and the mark.
  if (GetBkgBmp() != nullptr) GetBkgBmp()->DrawFrame(dc, GetDrawState(), row, clip);
  if (m_title != nullptr) m_title->OnDraw(dc, origin, clip);
  if (m_subtitle != nullptr) m_subtitle->OnDraw(dc, origin, clip);
  if (m_mark != nullptr) m_mark->OnDraw(dc, origin, clip);
  if (m_divider != nullptr) m_divider->OnDraw(dc, origin, clip);
  return 0;
}

// Passes the call on but keeps the objects; the destructor deletes them.
int CCheckListItem::OnDestroy() {
  if (m_title != nullptr) m_title->OnDestroy();
  if (m_subtitle != nullptr) m_subtitle->OnDestroy();
  if (m_mark != nullptr) m_mark->OnDestroy();
  if (m_divider != nullptr) m_divider->OnDestroy();
  return 0;
}
