// The accent and string choosers of the floating display: a row of cells above the key,
// followed by the pen while it stays down.
#include <algorithm>

#include "FloatingOSD.h"
#include "Log.h"
#include "platform/text.h"

namespace {

// An empty row yields 0, because std::clamp is undefined when its upper bound lies below its lower
// one.
int Clamp(int value, int count) { return count <= 0 ? 0 : std::clamp(value, 0, count - 1); }

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

}  // namespace

// A reversed row is only read backwards; the array stays in its own order. With three accents
// reversed, cell 0 shows entry 2. A cell outside the row gives 0, which CellText turns into an
// empty string.
WCHAR CFloatingOSD::AccentCell(int cell) const {
  if (cell < 0 || cell >= m_nAccCount) return 0;
  return m_szAccents[m_bAccReversed ? m_nAccCount - 1 - cell : cell];
}

std::u16string CFloatingOSD::CellText(int cell) const {
  if (m_nState == StateAccent) {
    WCHAR c = AccentCell(cell);
    return c != 0 ? std::u16string(1, c) : std::u16string();
  }
  if (m_nState == StateString && cell >= 0 && cell < static_cast<int>(m_vCells.size())) return m_vCells[cell].text;
  return {};
}

// String cells keep stored rectangles, while accent cells are computed from the focus picture:
// with ends of 5 and cells 30 wide, accent cell 2 spans 65 to 95. Coordinates count from the
// chooser's own corner, not the screen's, and an accent index is not range-checked here.
RECT CFloatingOSD::CellRect(int cell) const {
  if (m_nState == StateString) {
    if (cell < 0 || cell >= static_cast<int>(m_vCells.size())) return RECT{};
    const StringChooserCell& c = m_vCells[cell];
    return RECT{c.left, c.top, c.right, c.bottom};
  }
  const int fw = m_imageSize[AccFocus].cx, e = EndWidth(), v = Inset();
  return RECT{e + cell * fw, v, e + (cell + 1) * fw, v + m_imageSize[AccFocus].cy};
}

// Lays the row out in reading order, reversed, or with the first entry moved to a pivot cell,
// depending on the room beside the key. In each layout the cell selected at the start shows entry
// 0, so lifting the pen without moving it makes GetAccentChoice return 0, or -1 for an empty list.
bool CFloatingOSD::ShowAccentChooser(const RECT* key, LPCWSTR characters) {
  const RECT k = key != nullptr ? *key : RECT{};
  ++m_nPressCount;
  m_nState = StateAccent;
  m_nAccCount = m_nAccSel = m_nAccPivot = 0;
  m_bPrepared = FALSE;
  // The count is taken from the cut copy, so there are never more cells than stored characters. A
  // null list gives no cells.
  StringCchCopyW(m_szAccents, kTextUnits, characters != nullptr ? characters : u"");
  m_nAccCount = lstrlenW(m_szAccents);
  const int fw = m_imageSize[AccFocus].cx, e = EndWidth(), sw = ScreenWidth();
  m_nWidth = fw * m_nAccCount + 2 * e;
  m_nHeight = m_imageSize[AccBg].cy;
  m_bAccReversed = FALSE;
  TYPHRA_LOG(2, u" CFloatingOSD::ShowAccentChooser before pt %d %d\r\n", static_cast<int>(k.left),
             static_cast<int>(k.top));
  const int centre = k.left + (k.right - k.left) / 2;
  // On a screen 480 wide, with ends of 5 and four cells of 30, the row is 130 wide. A key at 100
  // passes and the row starts at 95, putting the first cell at 100; a key at 400 fails, as 530
  // exceeds 484.
  if (k.left + m_nWidth <= e + sw - 1) {
    // The first cell over the key.
    m_nX = std::max<int>(k.left - e, 1);
  } else if (m_nAccCount <= 1) {
    m_nX = sw - m_nWidth - 1;
  } else {
    // The last cell over the key, the row read from the right.
    if (2 * k.left >= sw) {
      m_nAccSel = m_nAccCount - 1;
      m_bAccReversed = TRUE;
    }
    // For a key from 400 to 440 that row starts at 400 - 5 - 90 - 1 = 304, so its last cell begins
    // at 399.
    m_nX = std::max<int>(k.left - e - (m_nAccCount - 1) * fw - 1, 1);
    if (m_nX + e + fw * m_nAccSel > centre) {
      // Pushed back onto the screen the row no longer ends over the key: the first entry
      // goes to the cell under the key's centre instead.
      m_bAccReversed = FALSE;
      // Sixteen such cells would start at 1 and the last at 456, past the key's centre of 420.
      // With an accent cell width of 30, c becomes (420 - 1 - 5) / 30 = 13.
      const int c = Clamp((centre - m_nX - e) / AccentCellWidth(), m_nAccCount);
      m_nAccSel = m_nAccPivot = c;
      const WCHAR first = m_szAccents[0];
      // With c = 2, ABCD becomes BCAD. The stored array itself changes, so the pivot has to be
      // kept for GetAccentChoice to find the caller's index again.
      for (int i = 0; i < c; ++i) m_szAccents[i] = m_szAccents[i + 1];
      m_szAccents[c] = first;
    }
  }
  TYPHRA_LOG(2, u" CFloatingOSD::ShowAccentChooser after pt %d %d\r\n", m_nX, static_cast<int>(k.top));
  // A single accent is centred over its key instead, replacing the position worked out above.
  if (m_nAccCount == 1) {
    m_nX = std::max<int>(k.left + (k.right - m_nWidth - k.left) / 2, 1);
    if (m_nX + m_nWidth > sw - 1) m_nX = sw - m_nWidth - 1;
  }
  // Leaves a gap of an eighth of the height: a row 64 tall over a key whose top is 400 goes to 400
  // - 8 - 64 = 328.
  m_nY = k.top - m_nHeight / 8 - m_nHeight;
  m_nAccLastPainted = 0;
  return PresentChooser(m_accentQueue, m_nAccSel, 1);
}

// Gives every cell the width of the widest string and stores the rectangles in m_vCells. The press
// is counted before the arguments are tested, so a call refused with false still leaves one count
// for Release to take off.
bool CFloatingOSD::ShowStringChooser(const RECT* key, int count, const LPCWSTR* strings) {
  const RECT k = key != nullptr ? *key : RECT{};
  m_nStrSel = m_nStrPivot = 0;
  m_bPrepared = FALSE;
  ++m_nPressCount;
  m_nState = StateString;
  if (strings == nullptr || count <= 0) return false;
  m_nStrCount = count;
  m_nHeight = m_imageSize[AccBg].cy;
  m_vCells.assign(static_cast<size_t>(count), StringChooserCell{});
  // Measuring needs only a device context, so a surface of one pixel will do until the paint code
  // gives it the real size.
  if (m_work.GetBitmap() == nullptr) m_work.CreateDIB(1, 1, 32);
  m_fonts[0].Select(m_work.GetDC());
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    // Texts are cut to nine characters and a zero before they are measured, so the width matches
    // what will be drawn.
    StringCchCopyW(m_vCells[i].text, 10, strings[i] != nullptr ? strings[i] : u"");
    SIZE extent{};
    GetTextExtentPoint32W(m_work.GetDC(), m_vCells[i].text, lstrlenW(m_vCells[i].text), &extent);
    widest = std::max<int>(widest, extent.cx);
  }
  m_fonts[0].Restore();
  const int e = EndWidth(), v = Inset(), fh = m_imageSize[AccFocus].cy, sw = ScreenWidth();
  // The margin comes from the pictures: a widest text of 40 with pictures 60 and 40 wide gives
  // cells of 45. The minimum of 1 keeps the division by cw below valid.
  const int cw = std::max(widest + (m_imageSize[AccBg].cx - m_imageSize[AccFocus].cx) / 4, 1);
  for (int i = 0; i < count; ++i) {
    m_vCells[i].left = e + i * cw;
    m_vCells[i].top = v;
    m_vCells[i].right = e + (i + 1) * cw;
    m_vCells[i].bottom = v + fh;
  }
  m_nWidth = count * cw + 2 * e;
  const int centre = k.left + (k.right - k.left) / 2;
  if (k.left + m_nWidth <= sw - 1) {
    m_nX = k.left;
  } else if (count > 1) {
    // Four cells of 80 with ends of 5 make 330, so on a 480 wide screen the row starts at 149. For
    // a key centred at 420 the first string moves to cell (420 - 149 - 5) / 80 = 3.
    m_nX = std::max(sw - m_nWidth - 1, 1);
    if (m_nX + e + cw < centre) {
      // The first string goes to the cell under the key's centre.
      const int c = Clamp((centre - m_nX - e) / cw, count);
      m_nStrSel = m_nStrPivot = c;
      StringChooserCell first = m_vCells[0];
      // Only the texts move; the rectangles belong to the places in the row and stay.
      for (int i = 0; i < c; ++i) StringCchCopyW(m_vCells[i].text, 10, m_vCells[i + 1].text);
      StringCchCopyW(m_vCells[c].text, 10, first.text);
    }
  }
  m_nY = k.top - m_nHeight / 8 - m_nHeight;
  if (count == 1) m_nX = k.left + (k.right - m_nWidth - k.left) / 2;
  m_nStrLastPainted = 0;
  return PresentChooser(m_stringQueue, m_nStrSel, 2);
}

// Takes a screen position and looks only at its horizontal part, so the pen may stay on the key
// below the row and still choose.
void CFloatingOSD::TrackPen(POINT point) {
  int rx = point.x - m_nX;
  int cell = -1;
  if (m_nState == StateString) {
    // Over the end pieces no string cell matches, so the last selection is kept.
    rx = std::clamp(rx, 0, std::max(m_nWidth, 0));
    for (int i = 0; i < static_cast<int>(m_vCells.size()); ++i) {
      if (m_vCells[i].left <= rx && rx < m_vCells[i].right) {
        cell = i;
        break;
      }
    }
    if (cell < 0 || cell == m_nStrSel) return;
    m_nStrSel = cell;
  } else if (m_nState == StateAccent) {
    // Here the end pieces count as the first and last cell. With four cells of 30 and ends of 5,
    // rx stops at 100 and (100 - 5) / 30 gives cell 3.
    rx = std::clamp(rx, 0, std::max(m_nWidth - m_imageSize[AccFocus].cx, 0));
    cell = Clamp((rx - EndWidth()) / AccentCellWidth(), m_nAccCount);
    if (cell == m_nAccSel) return;
    m_nAccSel = cell;
  } else {
    return;
  }
  if (m_nMode == 0) {
    if (m_hWnd != nullptr) {
      InvalidateRect(m_hWnd, nullptr, FALSE);
      UpdateWindow(m_hWnd);
    }
    return;
  }
  // The queues are shared with the paint thread, which empties them under the same lock.
  EnterCriticalSection(&m_lock);
  (m_nState == StateString ? m_stringQueue : m_accentQueue).push_back(cell);
  LeaveCriticalSection(&m_lock);
  PostToThread(WM_OSD_PAINT, m_nState == StateString ? 2 : 1);
}

namespace {
// The entry of the caller's list a cell shows, after the first entry was moved to the pivot.
int UnrotatedChoice(int selected, int pivot) { return selected > pivot ? selected : (selected + 1) % (pivot + 1); }
}  // namespace

// Turns the selected cell back into an index of the caller's list. After a move to pivot 3, cells
// 0 to 3 show entries 1, 2, 3, 0, so cell 3 gives (3 + 1) % 4 = 0; cells beyond the pivot keep
// their index. A pivot of 0 changes nothing.
int CFloatingOSD::GetAccentChoice() const {
  if (m_nState != StateAccent || m_nAccSel >= m_nAccCount || m_nAccSel < 0) return -1;
  // Reversal and a pivot never occur together, since the rotated layout clears the flag first.
  if (m_bAccReversed) return m_nAccCount - 1 - m_nAccSel;
  return UnrotatedChoice(m_nAccSel, m_nAccPivot);
}

int CFloatingOSD::GetStringChoice() const {
  if (m_nState != StateString || m_nStrSel >= m_nStrCount || m_nStrSel < 0) return -1;
  return UnrotatedChoice(m_nStrSel, m_nStrPivot);
}

// ---- window mode -------------------------------------------------------------------------------

// Shows a placed chooser: its window in window mode, otherwise a paint request
// (1 accents, 2 strings) for the overlay's thread with the selected cell.
bool CFloatingOSD::PresentChooser(std::deque<int>& queue, int selected, WPARAM kind) {
  if (m_nMode == 0) {
    ShowChooserWindow();
    return true;
  }
  if (m_hThread == nullptr) return false;
  EnterCriticalSection(&m_lock);
  // Takes the bubble off before the chooser is painted. ClearOverlay enters m_lock again, which a
  // critical section allows to the thread that already owns it.
  ClearOverlay();
  queue.push_back(selected);
  LeaveCriticalSection(&m_lock);
  PostToThread(WM_OSD_PAINT, kind);
  return true;
}

// Collects the screen under the chooser and sizes the surfaces that PaintAccentChooser composes
// on, then leaves the drawing to the next paint message.
void CFloatingOSD::ShowChooserWindow() {
  if (m_hWnd == nullptr) return;
  // A window still up from the bubble would otherwise end up in the capture.
  if (IsWindowVisible(m_hWnd)) ShowWindow(m_hWnd, SW_HIDE);
  m_bShown = TRUE;
  m_capture.Create(m_nWidth, m_nHeight);
  m_capture.CopyFromWindow(nullptr, POINT{m_nX, m_nY});
  m_work.Create(m_nWidth, m_nHeight);
  m_normal.CreateDIB(m_nWidth, m_nHeight, 32);
  for (CTempDC* surface : {&m_work, &m_normal}) {
    SetTextColor(surface->GetDC(), m_textColour);
    SetBkMode(surface->GetDC(), TRANSPARENT);
  }
  // Shown without activation, so the window being typed into stays active.
  SetWindowPos(m_hWnd, HWND_TOPMOST, m_nX, m_nY, m_nWidth, m_nHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ShowWindow(m_hWnd, SW_SHOW);
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Draws the whole row twice, unselected into m_normal and selected into m_focus, so showing a
// selection only takes moving one cell from one layer to the other. Both layers must already have
// the chooser's size.
void CFloatingOSD::DrawCells() {
  const int fh = m_imageSize[AccFocus].cy, e = EndWidth();
  for (int i = 0; i < CellCount(); ++i) {
    const RECT r = CellRect(i);
    const int width = r.right - r.left;
    if (m_nState == StateAccent) {
      AlphaBlendArgb(m_normal.GetBitmap(), r.left, r.top, width, fh, m_images[AccNorm].GetBitmap(), 0, 0, width, fh);
      AlphaBlendArgb(m_focus.GetBitmap(), r.left, r.top, width, fh, m_images[AccFocus].GetBitmap(), 0, 0, width, fh);
    } else {
      // String cells are wider or narrower than the picture, so the middle is stretched and the
      // ends keep their width; m_cell is reused for each picture in turn.
      m_images[AccNorm].StretchThreeSlice(&m_cell, e, width);
      AlphaBlendArgb(m_normal.GetBitmap(), r.left, r.top, width, fh, m_cell.GetBitmap(), 0, 0, width, fh);
      m_images[AccFocus].StretchThreeSlice(&m_cell, e, width);
      AlphaBlendArgb(m_focus.GetBitmap(), r.left, r.top, width, fh, m_cell.GetBitmap(), 0, 0, width, fh);
    }
  }
}

void CFloatingOSD::DrawRowTexts(HDC dc, COLORREF colour) {
  m_fonts[0].Select(dc);
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < CellCount(); ++i) {
    RECT r = CellRect(i);
    const std::u16string text = CellText(i);
    // DT_NOPREFIX draws an ampersand as itself instead of underlining the next character.
    DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  }
  m_fonts[0].Restore();
}

// Paints accent and string rows alike in window mode, since CellRect and CellText hide the
// difference. While m_bShown is set it composes the row; once Release has cleared it, the same
// paint path fades the row out.
void CFloatingOSD::PaintAccentChooser(HDC dc) {
  const int e = EndWidth();
  if (m_bShown) {
    // The stretched background is kept in m_frame while the pen moves and is only rebuilt for a
    // new chooser.
    if (!m_bPrepared) {
      m_images[AccBg].StretchThreeSlice(&m_frame, e, m_nWidth);
      m_bPrepared = TRUE;
    }
    BitBlt(m_normal.GetDC(), 0, 0, m_nWidth, m_nHeight, m_frame.GetDC(), 0, 0, SRCCOPY);
    m_focus.CreateDIB(m_nWidth, m_nHeight, 32);
    DrawCells();
    DrawRowTexts(m_normal.GetDC(), m_normTextColour);
    DrawRowTexts(m_focus.GetDC(), m_hintTextColour);
    // GDI text does not write a usable alpha into a 32-bit bitmap, so the text's colour is used to
    // set it before the layers are blended.
    SetAlphaForColor(m_normal.GetBitmap(), m_normTextColour);
    SetAlphaForColor(m_focus.GetBitmap(), m_hintTextColour);
    const RECT s = CellRect(SelectedCell());
    AlphaBlendArgb(m_normal.GetBitmap(), s.left, s.top, s.right - s.left, s.bottom - s.top, m_focus.GetBitmap(), s.left,
                   s.top, s.right - s.left, s.bottom - s.top);
    // Everything is put together off screen over the captured background and copied to the window
    // in one step, which avoids flicker.
    BitBlt(m_work.GetDC(), 0, 0, m_nWidth, m_nHeight, m_capture.GetDC(), 0, 0, SRCCOPY);
    AlphaBlend(m_work.GetDC(), 0, 0, m_nWidth, m_nHeight, m_normal.GetDC(), 0, 0, m_nWidth, m_nHeight, m_blend);
    BitBlt(dc, 0, 0, m_nWidth, m_nHeight, m_work.GetDC(), 0, 0, SRCCOPY);
    return;
  }
  // m_normal still holds the last row painted, which serves as the picture to fade.
  FadeOut(dc, &m_work, &m_normal, m_nWidth, m_nHeight, 5);
  m_bPrepared = FALSE;
}

// ---- overlay mode, on the paint thread ---------------------------------------------------------

void CFloatingOSD::PrepareOverlayLayers() {
  m_work.CreateDIB(m_nWidth, m_nHeight, 32);
  m_focus.CreateDIB(m_nWidth, m_nHeight, 32);
  m_mask.CreateDIB(m_nWidth, m_nHeight, 16);
  m_images[AccBg].StretchThreeSlice(&m_normal, EndWidth(), m_nWidth);
  BitBlt(m_focus.GetDC(), 0, 0, m_nWidth, m_nHeight, m_normal.GetDC(), 0, 0, SRCCOPY);
  DrawCells();
  RECT whole{0, 0, m_nWidth, m_nHeight};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(m_mask.GetDC(), &whole, black);
  DrawRowTexts(m_mask.GetDC(), m_normTextColour);
  CopyRgb565ToArgb(m_normal.GetBitmap(), 0, 0, m_nWidth, m_nHeight, m_mask.GetBitmap(), 0, 0, m_nWidth, m_nHeight,
                   m_normBack16);
  HBRUSH hint = CreateSolidBrush(m_hintBackColour);
  FillRect(m_mask.GetDC(), &whole, hint);
  // This brush was created here and must be deleted; the stock black brush above must not be.
  DeleteObject(hint);
  DrawRowTexts(m_mask.GetDC(), m_hintTextColour);
  CopyRgb565ToArgb(m_focus.GetBitmap(), 0, 0, m_nWidth, m_nHeight, m_mask.GetBitmap(), 0, 0, m_nWidth, m_nHeight,
                   m_hintBack16);
  // The work surface starts with no cell selected; the painters then exchange single cells on it.
  BitBlt(m_work.GetDC(), 0, 0, m_nWidth, m_nHeight, m_normal.GetDC(), 0, 0, SRCCOPY);
  m_bPrepared = TRUE;
}

// Runs on the paint thread with m_lock held by OsdThreadProc. Only the newest queued cell is
// painted: with 1, 2, 3 waiting, the first message paints 3 and the other two find the queue
// empty.
void CFloatingOSD::PaintAccentOverlay() {
  m_bShown = TRUE;
  if (m_accentQueue.empty()) return;
  const int s = m_accentQueue.back();
  m_accentQueue.clear();
  if (!m_bPrepared) PrepareOverlayLayers();
  const int fw = m_imageSize[AccFocus].cx, bh = m_imageSize[AccBg].cy, e = EndWidth();
  // The old cell is restored before the new one is drawn; in the other order a repaint of the same
  // cell would lose its highlight.
  BitBlt(m_work.GetDC(), e + m_nAccLastPainted * fw, 0, fw, bh, m_normal.GetDC(), e + m_nAccLastPainted * fw, 0, SRCCOPY);
  BitBlt(m_work.GetDC(), e + s * fw, 0, fw, bh, m_focus.GetDC(), e + s * fw, 0, SRCCOPY);
  m_nAccLastPainted = s;
  PlaceInFrame(&m_work, m_nX, m_nY, m_nWidth, m_nHeight);
}

// Unlike the accent painter it takes the cell from m_nStrSel, so the queue is merely emptied and
// every message repaints.
void CFloatingOSD::PaintStringOverlay() {
  m_bShown = TRUE;
  m_stringQueue.clear();
  if (!m_bPrepared) PrepareOverlayLayers();
  const RECT last = CellRect(m_nStrLastPainted), now = CellRect(m_nStrSel);
  BitBlt(m_work.GetDC(), last.left, last.top, last.right - last.left, last.bottom - last.top, m_normal.GetDC(), last.left,
         last.top, SRCCOPY);
  BitBlt(m_work.GetDC(), now.left, now.top, now.right - now.left, now.bottom - now.top, m_focus.GetDC(), now.left,
         now.top, SRCCOPY);
  m_nStrLastPainted = m_nStrSel;
  PlaceInFrame(&m_work, m_nX, m_nY, m_nWidth, m_nHeight);
}
