// The pen record that both keyboard windows, every page and the keys share, and the pen
// sizes derived from the screen.
#pragma once

#include "platform/types.h"

// Sizes from the shorter screen side S: the near-hit margin (S / 100), the largest move
// that counts as the pen standing still (S / 20), the jump after which a window presses
// again at the new point (S / 5), and the bubble's text inset (S / 48).
extern LONG g_nHitMargin;
extern LONG g_nMoveThreshold;
extern LONG g_nDragThreshold;
extern LONG g_nBubbleTextInset;
// Computes them from the current screen size; done once when the library is loaded.
void ComputePenSizes();

struct PenState {
  static constexpr int kMaxSamples = 6;
  static constexpr int kMaxTapTimes = 5;

  // The pen points of the current still phase, oldest first, and their sums.
  POINT samples[kMaxSamples] = {};
  int sampleCount = 0;
  LONG sumX = 0;
  LONG sumY = 0;
  // Set when the lock timer of the held key fires, cleared at pen up; stay holds while
  // the pen has not left the point where the long press began.
  BOOL g_bLongPressed = FALSE;
  BOOL bLongPressStay = FALSE;
  POINT ptLongPressStart = {};
  // Tick counts of the latest pen ups that ran a key's action, oldest first.
  DWORD tapTimes[kMaxTapTimes] = {};
  int tapCount = 0;
  // The pen is captured by the keyboard window / the popup.
  BOOL bMainPenDown = FALSE;
  BOOL bPopupPenDown = FALSE;
  // No drag re-press until the next real pen up.
  BOOL bRepressBarred = FALSE;

  // The point becomes the only sample.
  void RestartSamples(POINT point);
  // Appends the point, dropping the oldest of six.
  void AddSample(POINT point);
  // The average of the samples (truncating toward zero); fallback when there are none.
  POINT Average(POINT fallback) const;
  void RecordTap(DWORD tick);

  // Pen distances are compared squared, in 64 bits.
  static long long SquaredDistance(POINT a, POINT b) {
    long long dx = static_cast<long long>(a.x) - b.x, dy = static_cast<long long>(a.y) - b.y;
    return dx * dx + dy * dy;
  }
  static long long Squared(LONG v) { return static_cast<long long>(v) * v; }
};

extern PenState g_PenState;
