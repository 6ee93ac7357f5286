// Pen tracking: hit testing (exact, near, overlapping), smoothing of small moves, sliding
// between keys, the keyboard window's thresholds, offsets and drag re-press.
#include <gtest/gtest.h>

#include "pen_fixture.h"
#include "platform/registry.h"

using typhra_test::Lines;
using typhra_test::PenTest;

namespace {

TEST_F(PenTest, TheScreenGivesThePenSizes) {
  EXPECT_EQ(g_nHitMargin, 2);
  EXPECT_EQ(g_nMoveThreshold, 12);
  EXPECT_EQ(g_nDragThreshold, 48);
  EXPECT_EQ(g_nBubbleTextInset, 5);
  // The shorter side counts, whichever it is.
  PlatformSetScreenSize(640, 480);
  ComputePenSizes();
  EXPECT_EQ(g_nHitMargin, 4);
  EXPECT_EQ(g_nMoveThreshold, 24);
  EXPECT_EQ(g_nDragThreshold, 96);
  EXPECT_EQ(g_nBubbleTextInset, 10);
}

TEST_F(PenTest, HitTestFindsExactThenNearKeysAndPullsThePointIntoANearOne) {
  Make();
  Page* page = CurrentPage();
  struct Case {
    POINT point;
    const char* key;  // null: none
    POINT moved;      // the current point afterwards
  } cases[] = {
      {{139, 59}, "n", {139, 59}},   // last pixel inside
      {{100, 40}, "n", {100, 40}},   // left and top edges are inside
      {{140, 50}, "n", {140, 50}},   // the right edge is outside: a near hit, at that edge
      {{141, 50}, "n", {140, 50}},   // inside the margin of 2
      {{142, 50}, nullptr, {142, 50}},
      {{120, 38}, "n", {120, 40}},
      {{120, 37}, nullptr, {120, 37}},
      {{98, 61}, "n", {100, 60}},    // a corner of the margin
      {{10, 50}, nullptr, {10, 50}},  // tap mode NULL: never hit, not even exactly
      {{41, 50}, nullptr, {41, 50}},  // nor near
      {{200, 50}, nullptr, {200, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    page->m_nCurKey = 0;
    page->m_ptCur = c.point;
    AbstractKey* key = page->HitTest();
    if (c.key == nullptr) {
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(page->m_nCurKey, -1);
    } else {
      ASSERT_NE(key, nullptr);
      EXPECT_EQ(typhra_test::KeyName(key), c.key);
      EXPECT_EQ(page->GetCurrentKey(), key);
    }
    EXPECT_EQ(page->m_ptCur.x, c.moved.x);
    EXPECT_EQ(page->m_ptCur.y, c.moved.y);
  }
}

TEST_F(PenTest, OverlappingKeysGoToTheFirstMetFromTheKeyBeforeTheLastHit) {
  Make();
  Page* page = CurrentPage();
  // o1 (index 3) and o2 (index 4) share x 140-159.
  struct Case {
    LONG current;
    const char* key;
  } cases[] = {{-1, "o1"}, {0, "o1"}, {3, "o1"}, {4, "o1"}, {5, "o2"}, {6, "o1"}, {12, "o1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    page->m_nCurKey = c.current;
    page->m_ptCur = POINT{150, 10};
    AbstractKey* key = page->HitTest();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(typhra_test::KeyName(key), c.key);
  }
  // An exact hit further round beats a near one met first.
  page->m_nCurKey = 0;
  page->m_ptCur = POINT{81, 19};  // exactly nf; near b (b's grown area reaches x 81)
  EXPECT_EQ(typhra_test::KeyName(page->HitTest()), "nf");
}

TEST_F(PenTest, SmallMovesAreAveragedOverTheLastSixPoints) {
  Make();
  Page* page = CurrentPage();
  page->OnLButtonDown(nullptr, POINT{50, 10});
  // 12 pixels from the current point: still, averaged in.
  page->OnMouseMove(nullptr, POINT{62, 10});
  EXPECT_EQ(page->m_ptCur.x, 56);
  // 13 pixels: a jump, the samples start again there.
  page->OnMouseMove(nullptr, POINT{69, 10});
  EXPECT_EQ(page->m_ptCur.x, 69);
  EXPECT_EQ(g_PenState.sampleCount, 1);

  page->OnLButtonDown(nullptr, POINT{50, 10});
  const LONG xs[] = {62, 50, 62, 50, 62};
  const LONG averages[] = {56, 54, 56, 54, 56};
  for (size_t i = 0; i < 5; ++i) {
    page->OnMouseMove(nullptr, POINT{xs[i], 10});
    EXPECT_EQ(page->m_ptCur.x, averages[i]) << i;
  }
  // The seventh still point pushes out the first: (62+50+62+50+62+62)/6, not 398/7.
  page->OnMouseMove(nullptr, POINT{62, 10});
  EXPECT_EQ(page->m_ptCur.x, 58);
  EXPECT_EQ(g_PenState.sampleCount, 6);
  Take();
  // Pen up uses the average, not the up point (which lies on nf).
  page->OnLButtonUp(nullptr, POINT{90, 10});
  EXPECT_EQ(Take("act"), Lines{"act b"});
}

TEST_F(PenTest, ATapPressesReleasesAndActsOnTheKeyUnderThePen) {
  Make();
  Tap(20, 10);
  EXPECT_EQ(Take(), (Lines{"fb a 1", "fb a 3", "act a"}));
  // Near a key, inside the margin.
  Tap(141, 50);
  EXPECT_EQ(Take(), (Lines{"fb n 1", "fb n 3", "act n"}));
  // Beside every key, and on a key whose tap mode is NULL: nothing.
  Tap(200, 50);
  Tap(20, 50);
  EXPECT_EQ(Take(), Lines{});
  EXPECT_EQ(GetCapture(), nullptr);  // each pen up released the capture
}

TEST_F(PenTest, SlidingBetweenKeysMovesTheFeedbackOrClosesIt) {
  Make();
  Down(20, 10);
  Move(33, 10);  // still on a
  Move(46, 10);  // onto b: both have feedback, the bubble moves
  EXPECT_EQ(Take(), (Lines{"fb a 1", "fb b 5"}));
  Move(85, 10);  // onto nf, which has none: b's feedback closes
  EXPECT_EQ(Take(), Lines{"fb b 3"});
  Move(98, 10);
  Move(70, 10);  // back onto b from a key without feedback: a fresh press
  EXPECT_EQ(Take(), Lines{"fb b 1"});
  Move(70, 50);  // off every key
  EXPECT_EQ(Take(), Lines{"fb b 3"});
  Up(70, 50);
  EXPECT_EQ(Take(), Lines{});  // released beside the keys: no action
}

TEST_F(PenTest, TheWindowPassesOnlyMovesBeyondTheStillRadiusAndAddsThePenOffsets) {
  Make();
  Page* page = CurrentPage();
  Down(20, 10);
  Move(32, 10);  // exactly 12 pixels from the last pen point: ignored
  EXPECT_EQ(page->m_ptCur.x, 20);
  Move(33, 10);
  EXPECT_EQ(page->m_ptCur.x, 33);
  Up(33, 10);
  Take();

  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"MouseCoordAdjX", 0xFFFE);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"MouseCoordAdjY", 0x10003);
  Make();
  Tap(41, 7);  // 2 pixels left and 3 down: (39, 10) on a
  EXPECT_EQ(Take("act"), Lines{"act a"});
  EXPECT_EQ(mgr_->m_ptLastPen.x, 39);
  EXPECT_EQ(mgr_->m_ptLastPen.y, 10);
  // The window's own pen messages carry adjusted points already.
  SendMessageW(mgr_->m_hLayout, WM_SIP_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(41, 10));
  SendMessageW(mgr_->m_hLayout, WM_SIP_LBUTTONUP, 0, MAKELPARAM(41, 10));
  EXPECT_EQ(Take("act"), Lines{"act b"});
}

TEST_F(PenTest, AFastStrokeRepressesOnceAtTheNewPoint) {
  Make();
  Down(10, 10);
  Move(59, 10);  // 49 pixels: a ends where the pen stood, b is pressed afresh
  EXPECT_EQ(Take(), (Lines{"fb a 1", "fb a 3", "act a", "fb b 1"}));
  EXPECT_TRUE(g_PenState.bRepressBarred);
  EXPECT_EQ(GetCapture(), mgr_->m_hLayout);
  Move(108, 10);  // another 49: only a move (onto nf, without feedback)
  EXPECT_EQ(Take(), Lines{"fb b 3"});
  Up(108, 10);
  EXPECT_EQ(Take(), Lines{"act nf"});
  EXPECT_FALSE(g_PenState.bRepressBarred);  // a real pen up allows it again

  // A jump of exactly 48 pixels is a slide, not a re-press.
  Down(10, 10);
  Move(58, 10);
  EXPECT_EQ(Take(), (Lines{"fb a 1", "fb b 5"}));
  Up(58, 10);
  EXPECT_EQ(Take(), (Lines{"fb b 3", "act b"}));
}

TEST_F(PenTest, AfterTheLockEventTheKeyKeepsThePenAndJumpsDoNotRepress) {
  Make();
  Down(140, 90);
  Advance(599);
  EXPECT_EQ(Take(), Lines{"fb lock 1"});
  Advance(1);
  EXPECT_EQ(Take(), (Lines{"fb lock 2", "sync lock 5 2"}));
  EXPECT_TRUE(g_PenState.g_bLongPressed);
  EXPECT_TRUE(g_PenState.bRepressBarred);
  // Still moves near the start of the long press tell nobody.
  CurrentPage()->OnMouseMove(nullptr, POINT{145, 92});
  Move(153, 90);  // averaged with the still points: (146, 90)
  EXPECT_EQ(Take(), Lines{});
  Move(166, 90);  // leaves the start point (onto ext): the chooser on lock follows
  EXPECT_EQ(Take(), Lines{"fb lock 6"});
  Move(215, 90);  // 49 pixels: neither a re-press nor a slide
  EXPECT_EQ(Take(), Lines{"fb lock 6"});
  Up(215, 90);
  EXPECT_EQ(Take(), Lines{"fb lock 4"});  // no action after a long press
  EXPECT_FALSE(g_PenState.g_bLongPressed);
  EXPECT_FALSE(g_PenState.bLongPressStay);
  EXPECT_EQ(g_PenState.tapCount, 0);  // nor a tap time
  Tap(20, 10);
  EXPECT_EQ(Take("act"), Lines{"act a"});
}

}  // namespace
