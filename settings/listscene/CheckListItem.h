// One row of a list-scene dialog: a title, an optional subtitle, an optional mark (delete
// check box, radio button or check box) and a one-pixel divider along its bottom edge,
// over a background with four looks.
#pragma once

#include "scenix/Scenix.h"

// The metrics the row rectangles are made from.
struct CheckListMetrics {
  int leftPadding;
  int rightPadding;
  int contentTopPadding;
  int subContentTopPadding;
  int markRightMargin;
  int markWidth;
  int markHeight;
};

class CCheckListItem : public SxListViewItem {
 public:
  // stateFlags
  static constexpr DWORD kPressed = 4;
  static constexpr DWORD kFocused = 8;
  // Background frames: normal, pressed, disabled, focused.
  static constexpr int kBackgroundFrames = 4;

  CCheckListItem(IxHostListener* host, IxControlNotifyListener* notify);
  ~CCheckListItem() override;

  BOOL CreateRow(LPCWSTR title, LPCWSTR subtitle, const RECT& titleRect, const RECT& subtitleRect,
                 const RECT& markRect, int markType, DWORD style, const RECT& rowRect, HWND parent, int id);

  int GetCheck() const;
  void SetCheck(int state);
  int GetValue() const { return m_value; }
  void SetValue(int value) { m_value = value; }
  int GetMarkType() const { return m_markType; }
  DWORD GetStateFlags() const { return m_stateFlags; }
  // The children (null when not made).
  SxStatic* GetTitle() const { return m_title; }
  SxStatic* GetSubtitle() const { return m_subtitle; }
  SxStatic* GetDivider() const { return m_divider; }
  SxButton* GetMark() const { return m_mark; }

  // The background frame the row shows now.
  int GetDrawState() const;

  virtual void ApplyEnableTextColor(BOOL redraw);
  virtual void ApplyNormalTextColor(BOOL redraw);
  virtual void ApplyPressedTextColor(BOOL redraw);
  virtual void HideDivider(BOOL hide);
  virtual void EnableRow(BOOL enabled);

  void Relayout(int leftPadding, int rightPadding, int contentTopPadding, int subContentTopPadding,
                int markRightMargin, int markWidth, int markHeight);
  // TRUE loads the mark, divider and background images, FALSE releases them.
  void LoadImages(BOOL load) override;
  // The device path of a mark type's image (6 frames), null for type 0.
  static const char16_t* MarkImage(int markType);

  // The style every row of the process shares, from the current scene.
  static void SetSharedStyle(HFONT titleFont, HFONT subtitleFont, COLORREF normal, COLORREF pressed,
                             COLORREF colour2, COLORREF enable);

  // The rectangles of a row's parts; halves round toward zero.
  static RECT TitleOnlyRect(const RECT& row, const CheckListMetrics& m);
  static RECT TitleRect(const RECT& row, const CheckListMetrics& m);
  static RECT SubtitleRect(const RECT& row, const CheckListMetrics& m);
  static RECT MarkRect(const RECT& row, const CheckListMetrics& m);
  static RECT DividerRect(const RECT& row);

  int OnDestroy() override;
  int OnLButtonDown(POINT point) override;
  int OnLButtonUp(POINT point) override;
  int OnSetFocus() override;
  int OnKillFocus() override;
  int OnDraw(HDC dc, POINT origin, const RECT* clip) override;

 private:
  void SetTextColors(COLORREF colour, BOOL redraw);

  SxStatic* m_title = nullptr;
  SxStatic* m_subtitle = nullptr;
  SxStatic* m_divider = nullptr;
  SxButton* m_mark = nullptr;
  int m_backgroundFrames = kBackgroundFrames;
  DWORD m_stateFlags = 0;
  int m_markType = 0;
  int m_markPressed = 0;
  int m_value = 0;
  IxHostListener* m_hostListener;
  IxControlNotifyListener* m_notifyListener;
};
