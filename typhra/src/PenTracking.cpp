// Pen tracking on a page: the key under the pen, presses and releases as the pen slides,
// smoothing of small moves, long presses held on their key, the action at pen up and the
// tap history; and the pen sizes the screen gives.
#include "Layout.h"
#include "PenState.h"
#include "SipMgr.h"
#include "vornicDevControl.h"
#include "platform/kernel.h"
#include "platform/window.h"

LONG g_nHitMargin = 0;
LONG g_nMoveThreshold = 0;
LONG g_nDragThreshold = 0;
LONG g_nBubbleTextInset = 0;
PenState g_PenState;

void ComputePenSizes() {
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  LONG shorter = width < height ? width : height;
  g_nHitMargin = shorter / 100;
  g_nMoveThreshold = shorter / 20;
  g_nDragThreshold = shorter / 5;
  g_nBubbleTextInset = shorter / 48;
}

namespace {
struct PenSizesAtLoad {
  PenSizesAtLoad() { ComputePenSizes(); }
} g_penSizesAtLoad;

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

// ---- PenState --------------------------------------------------------------------------------

void PenState::RestartSamples(POINT point) {
  samples[0] = point;
  sampleCount = 1;
  sumX = point.x;
  sumY = point.y;
}

void PenState::AddSample(POINT point) {
  if (sampleCount == kMaxSamples) {
    sumX -= samples[0].x;
    sumY -= samples[0].y;
    for (int i = 1; i < kMaxSamples; ++i) samples[i - 1] = samples[i];
    --sampleCount;
  }
  samples[sampleCount++] = point;
  sumX += point.x;
  sumY += point.y;
}

POINT PenState::Average(POINT fallback) const {
  if (sampleCount == 0) return fallback;
  return POINT{sumX / sampleCount, sumY / sampleCount};
}

void PenState::RecordTap(DWORD tick) {
  if (tapCount == kMaxTapTimes) {
    for (int i = 1; i < kMaxTapTimes; ++i) tapTimes[i - 1] = tapTimes[i];
    --tapCount;
  }
  tapTimes[tapCount++] = tick;
}

// ---- hit testing -----------------------------------------------------------------------------

AbstractKey* Page::HitTest() {
  size_t count = m_vKeys.size();
  if (count == 0) {
    m_nCurKey = -1;
    return nullptr;
  }
  // Going round from the key before the last one hit: on overlapping areas the first met
  // wins, which keeps a held key ahead of a neighbour it overlaps.
  size_t start = m_nCurKey > 0 ? static_cast<size_t>(m_nCurKey - 1) : 0;
  LONG nearKey = -1;
  for (size_t i = 0; i < count; ++i) {
    size_t k = (start + i) % count;
    AbstractKey* key = m_vKeys[k].get();
    if (key->IsHitCandidate() && Inside(key->m_rcHA, m_ptCur)) {
      m_nCurKey = static_cast<LONG>(k);
      return key;
    }
    if (nearKey < 0 && AbstractKey::HitTestNear(key, m_ptCur)) nearKey = static_cast<LONG>(k);
  }
  if (nearKey < 0) {
    m_nCurKey = -1;
    return nullptr;
  }
  const RECT& r = m_vKeys[static_cast<size_t>(nearKey)]->m_rcHA;
  m_ptCur.x = m_ptCur.x < r.left ? r.left : m_ptCur.x > r.right ? r.right : m_ptCur.x;
  m_ptCur.y = m_ptCur.y < r.top ? r.top : m_ptCur.y > r.bottom ? r.bottom : m_ptCur.y;
  m_nCurKey = nearKey;
  return m_vKeys[static_cast<size_t>(nearKey)].get();
}

// ---- pen down, move, up ----------------------------------------------------------------------

void Page::OnLButtonDown(HDC dc, POINT point) {
  // A stroke starts without a long press, also when the last one never saw its pen up
  // (the panel was hidden while a key was held): its first tap is not swallowed.
  g_PenState.g_bLongPressed = FALSE;
  g_PenState.bLongPressStay = FALSE;
  g_PenState.RestartSamples(point);
  m_ptCur = point;
  AbstractKey* key = HitTest();
  if (key == nullptr) return;
  key->OnPress(1, 1, dc);
  if (IsShown()) RefreshInfoKey(dc);
  if (SipMgr* mgr = m_pOwner != nullptr ? m_pOwner->GetOwner() : nullptr) {
    mgr->PlayClickSound();
    if (mgr->m_bVibration) Vibrate(static_cast<DWORD>(mgr->m_nVibrationLevel));
  }
}

void Page::OnMouseMove(HDC dc, POINT point) {
  PenState& pen = g_PenState;
  long long still = PenState::Squared(g_nMoveThreshold);
  if (PenState::SquaredDistance(m_ptCur, point) <= still) {
    pen.AddSample(point);
    m_ptCur = pen.Average(point);
  } else {
    pen.RestartSamples(point);
    m_ptCur = point;
  }

  if (pen.g_bLongPressed) {
    // The long press stays on its key; its chooser follows the pen once it leaves the point
    // where the press began.
    if (pen.bLongPressStay) {
      if (PenState::SquaredDistance(m_ptCur, pen.ptLongPressStart) > still) pen.bLongPressStay = FALSE;
      if (pen.bLongPressStay) return;
    }
    AbstractKey* key = GetCurrentKey();
    if (key == nullptr) return;
    key->OnPress(1, 0, dc);
  } else {
    LONG old = m_nCurKey;
    HitTest();
    if (old == m_nCurKey) return;
    AbstractKey* oldKey = old >= 0 && static_cast<size_t>(old) < m_vKeys.size() ? m_vKeys[static_cast<size_t>(old)].get() : nullptr;
    AbstractKey* newKey = GetCurrentKey();
    // Between two keys with feedback the bubble moves instead of closing and opening.
    DWORD fresh = oldKey != nullptr && newKey != nullptr && oldKey->m_pfnFeedback != nullptr &&
                          newKey->m_pfnFeedback != nullptr
                      ? 0
                      : 1;
    if (oldKey != nullptr) oldKey->OnRelease(1, fresh, dc);
    if (newKey != nullptr) newKey->OnPress(1, fresh, dc);
    if (oldKey == nullptr && newKey == nullptr) return;
  }
  if (IsShown()) RefreshInfoKey(dc);
}

void Page::OnLButtonUp(HDC dc, POINT point) {
  PenState& pen = g_PenState;
  m_ptCur = pen.Average(point);
  if (!pen.g_bLongPressed) {
    AbstractKey* key = HitTest();
    if (key == nullptr) return;
    key->OnRelease(1, 1, dc);
    key->DoAction();
    if (IsShown()) RefreshInfoKey(dc);
    pen.RecordTap(GetTickCount());
    return;
  }
  // After a long press the key is released without its action.
  if (AbstractKey* key = GetCurrentKey()) {
    key->OnRelease(1, 0, dc);
    if (IsShown()) RefreshInfoKey(dc);
  }
  pen.g_bLongPressed = FALSE;
  pen.bLongPressStay = FALSE;
}
