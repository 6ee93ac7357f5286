// Scenix list view: a vertical list of rows that it owns, scrolled by dragging the pen.
//
// Rows are laid out by whoever adds them: a row's position is in the list's content
// coordinates, (0, 0) being the list's top-left corner when it is scrolled to the top. The
// list draws the rows that show, routes the pen to the row under it (and the release to the
// row that got the press), and scrolls when the pen is dragged more than a few pixels up or
// down, which ends the row's press without a click.
#pragma once

#include <vector>

#include "scenix/SxControl.h"

// The row base: the list asks each row to load its images when it is added and to release
// them when it is removed.
class SxListViewItem : public SxControl {
 public:
  SxListViewItem(IxHostListener* host, IxControlNotifyListener* notify);
  virtual void LoadImages(BOOL load);
};

class SxListView : public SxControl {
 public:
  SxListView(IxHostListener* host, IxControlNotifyListener* notify);
  ~SxListView() override;

  void SetBkgColor(COLORREF colour);
  // The list keeps the row (and deletes it when it is removed); FALSE for null.
  BOOL AddItem(SxListViewItem* row, BOOL redraw);
  // The row at index, null for a negative index or one past the end.
  SxListViewItem* GetItem(int index) const;
  int GetCount() const { return static_cast<int>(m_rows.size()); }
  // Releases and deletes every row.
  void ResetContent();
  // The first row that shows at the top, and scrolling to put a row there (as far as the
  // rows reach).
  int GetTopIndex() const;
  void SetTopIndex(int index, BOOL redraw);
  int GetScrollOffset() const { return m_scroll; }

  // The listeners rows are made with: they lead to the list, which passes capture and
  // repaint on to its own host (capturing the pen for the whole list) and button events on
  // to its own notify listener.
  IxHostListener* AsIxHostListener() { return &m_hostAdapter; }
  IxControlNotifyListener* AsIxControlNotifyListener() { return &m_notifyAdapter; }

  void SetPos(const RECT& rect, BOOL redraw, BOOL resetTextPos) override;
  int OnLButtonDown(POINT point) override;
  int OnLButtonUp(POINT point) override;
  int OnMouseMove(POINT point) override;
  int OnDraw(HDC dc, POINT origin, const RECT* clip) override;
  POINT GetChildOrigin() const override;
  SxControl* FindChild(int id) override;

 private:
  class HostAdapter : public IxHostListener {
   public:
    explicit HostAdapter(SxListView* list) : m_list(list) {}
    void InvalidateScene(const RECT* rect) override;
    void UpdateScene() override;
    void SetCaptureCtrl(SxControl* control) override;
    void ReleaseCaptureCtrl() override;
    void SetFocusCtrl(SxControl* control) override;

   private:
    SxListView* m_list;
  };
  class NotifyAdapter : public IxControlNotifyListener {
   public:
    explicit NotifyAdapter(SxListView* list) : m_list(list) {}
    void OnBnClicked(int id) override;
    void OnBnPushed(int id) override;
    void OnBnReleased(int id) override;

   private:
    SxListView* m_list;
  };

  int ContentHeight() const;
  int MaxScroll() const;
  void ScrollTo(int offset, BOOL redraw);
  POINT ToContent(POINT point) const;

  std::vector<SxListViewItem*> m_rows;
  HostAdapter m_hostAdapter{this};
  NotifyAdapter m_notifyAdapter{this};
  COLORREF m_bkgColor = RGB(255, 255, 255);
  int m_scroll = 0;
  // The pen: the row that got the press, where it went down, and a drag in progress.
  SxListViewItem* m_penRow = nullptr;
  POINT m_penDown{};
  BOOL m_penActive = FALSE;
  BOOL m_dragging = FALSE;
  int m_dragStartScroll = 0;
  // The drawing surface, kept while the list's size stays.
  HBITMAP m_canvas = nullptr;
  HDC m_canvasDc = nullptr;
  HGDIOBJ m_canvasOld = nullptr;
  SIZE m_canvasSize{};
};
