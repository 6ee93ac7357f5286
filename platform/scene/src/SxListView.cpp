// The list view and the row base.
#include <algorithm>
#include <cstdlib>

#include "internal.h"
#include "platform/window.h"
#include "scenix/SxList.h"

using scenix::Intersects;
using scenix::kDragThreshold;
using scenix::kNowhere;
using scenix::Offset;

// Keeps a scrolling list of rows, paints them through an off-screen bitmap and turns a vertical
// pen drag into scrolling. Row positions are content coordinates; GetChildOrigin and ToContent
// relate them to the list's own position and m_scroll. The row under a press also gets the moves
// and the release, unless the drag passes the threshold: then it is let go at kNowhere and the
// list scrolls instead. Rows reach the outside through two adapters, which pass calls on to the
// list's host and notify listener, shifting rectangles and naming the list where a row asks for
// capture.
SxListViewItem::SxListViewItem(IxHostListener* host, IxControlNotifyListener* notify) : SxControl(host, notify) {}

void SxListViewItem::LoadImages(BOOL) {}

SxListView::SxListView(IxHostListener* host, IxControlNotifyListener* notify) : SxControl(host, notify) {}

SxListView::~SxListView() {
  ResetContent();
  if (m_canvasDc != nullptr) {
    // GDI will not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(m_canvasDc, m_canvasOld);
    DeleteDC(m_canvasDc);
  }
  if (m_canvas != nullptr) DeleteObject(m_canvas);
}

void SxListView::SetBkgColor(COLORREF colour) { m_bkgColor = colour; }

// The list owns the row from here on: ResetContent calls delete on it, so it must come from new
// and be added only once.
BOOL SxListView::AddItem(SxListViewItem* row, BOOL redraw) {
  if (row == nullptr) return FALSE;
  m_rows.push_back(row);
  row->SetParentCtrl(this);
  row->LoadImages(TRUE);
  Redraw(redraw);
  return TRUE;
}

SxListViewItem* SxListView::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_rows[static_cast<size_t>(index)];
}

void SxListView::ResetContent() {
  std::vector<SxListViewItem*> rows;
  // The rows leave m_rows before any is destroyed, so a call that comes back into the list
  // meanwhile finds it empty and not holding deleted rows.
  rows.swap(m_rows);
  if (m_penRow != nullptr && m_host != nullptr) m_host->ReleaseCaptureCtrl();
  m_penRow = nullptr;
  for (SxListViewItem* row : rows) {
    row->LoadImages(FALSE);
    row->OnDestroy();
    delete row;
  }
  m_scroll = 0;
  InvalidateRect(nullptr);
}

int SxListView::ContentHeight() const {
  int bottom = 0;
  for (const SxListViewItem* row : m_rows) {
    RECT r;
    row->GetPos(&r);
    bottom = std::max<int>(bottom, r.bottom);
  }
  return bottom;
}

int SxListView::MaxScroll() const { return std::max<int>(0, ContentHeight() - (m_pos.bottom - m_pos.top)); }

void SxListView::ScrollTo(int offset, BOOL redraw) {
  m_scroll = std::clamp(offset, 0, MaxScroll());
  Redraw(redraw);
}

// Takes the first row whose bottom lies below the scroll offset: with rows 20 high and m_scroll
// 30, row 0 ends at 20 and row 1 at 40, so the answer is 1.
int SxListView::GetTopIndex() const {
  for (int i = 0; i < GetCount(); ++i) {
    RECT r;
    m_rows[static_cast<size_t>(i)]->GetPos(&r);
    if (r.bottom > m_scroll) return i;
  }
  return 0;
}

// The index is held to the existing rows; an empty list gets no row and scrolls to 0. ScrollTo
// clamps as well, so a row near the end may stay below the top edge.
void SxListView::SetTopIndex(int index, BOOL redraw) {
  SxListViewItem* row = GetItem(std::clamp(index, 0, std::max(0, GetCount() - 1)));
  RECT r{};
  if (row != nullptr) row->GetPos(&r);
  ScrollTo(r.top, redraw);
}

void SxListView::SetPos(const RECT& rect, BOOL redraw, BOOL resetTextPos) {
  SxControl::SetPos(rect, redraw, resetTextPos);
  m_scroll = std::clamp(m_scroll, 0, MaxScroll());
}

POINT SxListView::GetChildOrigin() const { return POINT{m_pos.left, m_pos.top - m_scroll}; }

POINT SxListView::ToContent(POINT point) const {
  POINT o = GetChildOrigin();
  return POINT{point.x - o.x, point.y - o.y};
}

SxControl* SxListView::FindChild(int id) {
  for (SxListViewItem* row : m_rows) {
    if (row->GetID() == id) return row;
  }
  return nullptr;
}

int SxListView::OnLButtonDown(POINT point) {
  m_penActive = TRUE;
  m_dragging = FALSE;
  m_penDown = point;
  m_penRow = nullptr;
  POINT c = ToContent(point);
  // Later rows are drawn over earlier ones, so the search runs backwards to find the topmost.
  for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
    if ((*it)->OnHitTest(c)) {
      m_penRow = *it;
      break;
    }
  }
  if (m_penRow != nullptr) m_penRow->OnLButtonDown(c);
  return 0;
}

int SxListView::OnMouseMove(POINT point) {
  if (!m_penActive) return 0;
  if (!m_dragging && std::abs(point.y - m_penDown.y) > kDragThreshold && MaxScroll() > 0) {
    m_dragging = TRUE;
    m_dragStartScroll = m_scroll;
    if (m_penRow != nullptr) {
      // The press becomes a scroll: the row lets go without a click.
      SxListViewItem* row = m_penRow;
      m_penRow = nullptr;
      row->OnLButtonUp(kNowhere);
    }
  }
  if (m_dragging) {
    // A drag from y 150 to 120 with m_dragStartScroll 40 gives 40 - (120 - 150) = 70, which
    // ScrollTo then clamps.
    ScrollTo(m_dragStartScroll - (point.y - m_penDown.y), TRUE);
  } else if (m_penRow != nullptr) {
    m_penRow->OnMouseMove(ToContent(point));
  }
  return 0;
}

int SxListView::OnLButtonUp(POINT point) {
  m_penActive = FALSE;
  m_dragging = FALSE;
  SxListViewItem* row = m_penRow;
  m_penRow = nullptr;
  if (row != nullptr) row->OnLButtonUp(ToContent(point));
  return 0;
}

int SxListView::OnDraw(HDC dc, POINT origin, const RECT* clip) {
  RECT at = Offset(m_pos, origin);
  if (!m_visible || !Intersects(at, clip)) return 0;
  SIZE size{m_pos.right - m_pos.left, m_pos.bottom - m_pos.top};
  if (size.cx <= 0 || size.cy <= 0) return 0;
  if (m_canvas == nullptr || size.cx != m_canvasSize.cx || size.cy != m_canvasSize.cy) {
    if (m_canvasDc != nullptr) {
      SelectObject(m_canvasDc, m_canvasOld);
      DeleteDC(m_canvasDc);
      m_canvasDc = nullptr;
    }
    if (m_canvas != nullptr) DeleteObject(m_canvas);
    m_canvas = CreateCompatibleBitmap(nullptr, size.cx, size.cy);
    // m_canvas stays null here, so the next draw tries again.
    if (m_canvas == nullptr) return 0;
    m_canvasDc = CreateCompatibleDC(nullptr);
    m_canvasOld = SelectObject(m_canvasDc, m_canvas);
    m_canvasSize = size;
  }
  RECT whole{0, 0, size.cx, size.cy};
  HBRUSH brush = CreateSolidBrush(m_bkgColor);
  FillRect(m_canvasDc, &whole, brush);
  DeleteObject(brush);
  // The canvas starts at the list's own corner, so rows are shifted by the scroll alone; BitBlt
  // adds the position.
  POINT rowOrigin{0, -m_scroll};
  for (SxListViewItem* row : m_rows) row->OnDraw(m_canvasDc, rowOrigin, &whole);
  BitBlt(dc, at.left, at.top, size.cx, size.cy, m_canvasDc, 0, 0, SRCCOPY);
  return 0;
}

// ---- the listeners rows are given ------------------------------------------------------------

void SxListView::HostAdapter::InvalidateScene(const RECT* rect) {
  if (m_list->m_host == nullptr) return;
  if (rect == nullptr) {
    m_list->m_host->InvalidateScene(&m_list->m_pos);
    return;
  }
  RECT r = Offset(*rect, m_list->GetChildOrigin());
  // Clipping to the list keeps a row that is scrolled partly out of view from repainting what lies
  // around it.
  if (IntersectRect(&r, &r, &m_list->m_pos)) m_list->m_host->InvalidateScene(&r);
}

void SxListView::HostAdapter::UpdateScene() {
  if (m_list->m_host != nullptr) m_list->m_host->UpdateScene();
}

void SxListView::HostAdapter::SetCaptureCtrl(SxControl*) {
  // The list itself takes the pen, so that it can turn the press into a scroll.
  if (m_list->m_host != nullptr) m_list->m_host->SetCaptureCtrl(m_list);
}

void SxListView::HostAdapter::ReleaseCaptureCtrl() {
  if (m_list->m_host != nullptr) m_list->m_host->ReleaseCaptureCtrl();
}

void SxListView::HostAdapter::SetFocusCtrl(SxControl* control) {
  if (m_list->m_host != nullptr) m_list->m_host->SetFocusCtrl(control);
}

void SxListView::NotifyAdapter::OnBnClicked(int id) {
  if (m_list->m_notify != nullptr) m_list->m_notify->OnBnClicked(id);
}

void SxListView::NotifyAdapter::OnBnPushed(int id) {
  if (m_list->m_notify != nullptr) m_list->m_notify->OnBnPushed(id);
}

void SxListView::NotifyAdapter::OnBnReleased(int id) {
  if (m_list->m_notify != nullptr) m_list->m_notify->OnBnReleased(id);
}
