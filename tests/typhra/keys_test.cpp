// Keys under the pen and the clock: multi-tap cycles and their commit, auto-repeat, the
// press delay, long press, the leave event, properties, keys without states, the popup
// rule; and the keyboard windows' painting, timers and commands.
#include <gtest/gtest.h>

#include "pen_fixture.h"
#include "platform/registry.h"

using typhra_test::Lines;
using typhra_test::PenTest;

namespace {

TEST_F(PenTest, AMultitapKeyStaysPendingWhileTappedAndCommitsWhenItsTimeRunsOut) {
  Make();
  Tap(20, 90);
  EXPECT_EQ(g_pMultitapKey, Key(u"m1"));
  Advance(400);
  Tap(20, 90);  // within 600 ms: the cycle goes on and the timer starts again
  Advance(599);
  EXPECT_EQ(Take("sync"), Lines{});
  Advance(1);
  // The commit reaches m1 as the pending key and as the timer's receiver.
  EXPECT_EQ(Take(), (Lines{"sync m1 4 1", "sync m1 4 1"}));
  EXPECT_EQ(g_pMultitapKey, nullptr);
  Advance(3000);
  EXPECT_EQ(Take(), Lines{});  // the timer is gone

  // A, A, B: B interrupts A's cycle and becomes the pending key.
  Tap(20, 90);
  Tap(20, 90);
  Tap(60, 90);
  EXPECT_EQ(Take("act").size(), 3u);
  EXPECT_EQ(g_pMultitapKey, Key(u"m2"));
  Advance(600);
  EXPECT_EQ(Take(), (Lines{"sync m2 4 1", "sync m2 4 1"}));
}

TEST_F(PenTest, AnotherKeysActionOrALeaveCommitsThePendingKey) {
  Make();
  Tap(20, 90);
  Take();
  Tap(20, 10);  // a single-tap key acts
  EXPECT_EQ(Take(), (Lines{"fb a 1", "fb a 3", "sync m1 4 0", "sync m1 4 1", "sync m1 4 1", "act a"}));
  Advance(1000);
  EXPECT_EQ(Take(), Lines{});

  Tap(20, 90);
  Take();
  mgr_->GetCurrentLayout()->GotoPage(u"1");  // the current key m1 is left
  EXPECT_EQ(Take(), (Lines{"fb m1 3", "sync m1 4 1", "sync m1 0 13", "sync root 0 8"}));
  EXPECT_EQ(g_pMultitapKey, nullptr);
  Advance(1000);
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(PenTest, ThePendingCycleEndsOnTimeAlsoWhenThePenLastCameDownBesideTheKeys) {
  Make();
  Tap(20, 90);
  Tap(200, 50);  // no key: the page has no current key when the time runs out
  Take();
  Advance(600);
  EXPECT_EQ(Take(), (Lines{"sync m1 4 1", "sync m1 4 1"}));
  EXPECT_EQ(g_pMultitapKey, nullptr);
  Advance(3000);
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(PenTest, APendingKeyDeletedWithItsLayoutIsForgotten) {
  Make();
  Tap(20, 90);
  ASSERT_EQ(g_pMultitapKey, Key(u"m1"));
  mgr_.reset();
  EXPECT_EQ(g_pMultitapKey, nullptr);
  Make();
  Tap(20, 10);
  EXPECT_EQ(Take(), (Lines{"fb a 1", "fb a 3", "act a"}));
}

TEST_F(PenTest, HidingDuringALongPressDoesNotSwallowTheNextTap) {
  Make();
  Down(140, 90);
  Advance(600);
  ASSERT_TRUE(g_PenState.g_bLongPressed);
  mgr_->OnHiding();  // the pen up never reaches the page
  EXPECT_EQ(GetCapture(), nullptr);
  Take();
  Tap(20, 10);
  EXPECT_EQ(Take(), (Lines{"fb a 1", "fb a 3", "act a"}));
}

TEST_F(PenTest, ARepeatKeyActsOnTheRepeatScheduleWhileHeld) {
  Make();
  Down(100, 90);
  DWORD start = GetTickCount();
  Advance(2000);
  std::vector<DWORD> expected = {600, 890, 1070};
  for (DWORD t = 1140; t <= 2000; t += 70) expected.push_back(t);
  std::vector<DWORD> got;
  for (DWORD tick : ticks_) got.push_back(tick - start);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(g_uRepeatStep, 2u);
  Up(100, 90);  // the pen up still acts once
  EXPECT_EQ(ticks_.size(), expected.size() + 1);
  EXPECT_EQ(g_uRepeatStep, 0u);
  Advance(1000);
  EXPECT_EQ(ticks_.size(), expected.size() + 1);

  // A leave stops the repeat and starts the schedule over.
  ticks_.clear();
  Down(100, 90);
  Advance(1000);
  EXPECT_EQ(ticks_.size(), 2u);
  mgr_->GetCurrentLayout()->GotoPage(u"1");
  EXPECT_EQ(g_uRepeatStep, 0u);
  Advance(1000);
  EXPECT_EQ(ticks_.size(), 2u);
}

TEST_F(PenTest, ThePressDelayFollowsTheLastFiveTapTimes) {
  struct Case {
    std::vector<DWORD> taps;
    DWORD delay;
  } cases[] = {{{}, 600},
               {{0, 100, 200, 300}, 600},
               {{0, 100, 200, 300, 2499}, 400},
               {{0, 100, 200, 300, 2500}, 600},
               {{0, 3000, 3100, 3200, 3300, 3400}, 400},  // the sixth pushes the first out
               {{0xFFFFFF00u, 0xFFFFFF80u, 0, 100, 200}, 400}};  // across the wrap of the tick count
  for (const Case& c : cases) {
    g_PenState = PenState{};
    for (DWORD t : c.taps) g_PenState.RecordTap(t);
    EXPECT_EQ(GetPressDelay(), c.delay) << c.taps.size();
  }
  g_PenState = PenState{};

  // Through the pen: five quick taps make the lock come after 400 ms.
  Make();
  for (int i = 0; i < 5; ++i) {
    Tap(20, 10);
    Advance(100);
  }
  EXPECT_EQ(g_PenState.tapCount, 5);
  // The lock key held: its lock event comes after exactly the delay.
  auto expectLockAfter = [&](DWORD delay) {
    Take();
    Down(140, 90);
    Advance(delay - 1);
    EXPECT_EQ(Take("sync"), Lines{}) << delay;
    Advance(1);
    EXPECT_EQ(Take("sync"), Lines{"sync lock 5 2"}) << delay;
    Up(140, 90);
  };
  expectLockAfter(400);
  EXPECT_EQ(g_PenState.tapCount, 5);  // a long press is no tap
  // After a pause one slow tap brings the delay back to 600 ms.
  Advance(3000);
  Tap(20, 10);
  EXPECT_EQ(GetPressDelay(), 600u);
  expectLockAfter(600);
}

TEST_F(PenTest, ALockKeyReleasedBeforeItsDelayActsAndItsTimerIsGone) {
  Make();
  Down(140, 90);
  Advance(300);
  Up(140, 90);
  EXPECT_EQ(Take(), (Lines{"fb lock 1", "fb lock 3", "act lock"}));
  Advance(1000);
  EXPECT_EQ(Take(), Lines{});
  EXPECT_FALSE(g_PenState.g_bLongPressed);
}

TEST_F(PenTest, KeysWithoutStatesOrOutsideTheirStatesDrawNothingButStillWork) {
  std::vector<std::string> painted;
  static std::vector<std::string>* s_painted;
  s_painted = &painted;
  typhra_test::ScopedProc<PaintProcEntry, PaintProc> cyclic(
      FindPaintProc(u"PaintCyclicProc"), [](AbstractKey* key, HDC, const RECT*, HBITMAP, int x) {
        s_painted->push_back(typhra_test::KeyName(key) + " " + std::to_string(x));
      });
  Make();
  painted.clear();
  Tap(220, 90);  // cy has no state at all: only ext is drawn by the repaint its release asks for
  EXPECT_EQ(Take(), (Lines{"fb cy 1", "fb cy 3", "act cy"}));
  EXPECT_EQ(painted, Lines{"ext 40"});
  painted.clear();
  Down(180, 90);  // ext's pressed look is cell 2 of its strip
  EXPECT_EQ(painted, Lines{"ext 80"});
  painted.clear();
  Up(180, 90);  // the repaint after the release: cell 1
  EXPECT_EQ(painted, Lines{"ext 40"});

  auto* ext = dynamic_cast<CyclicKey*>(Key(u"ext"));
  ASSERT_NE(ext, nullptr);
  ext->m_uState = 5;
  painted.clear();
  Take();
  Tap(180, 90);
  InvalidateRect(mgr_->m_hLayout, nullptr, FALSE);
  UpdateWindow(mgr_->m_hLayout);
  EXPECT_EQ(painted, Lines{});
  EXPECT_EQ(Take("act"), Lines{"act ext"});
}

TEST_F(PenTest, TheInfoKeyIsRedrawnAfterEveryTouchAndNeverHit) {
  static int s_drawn;
  s_drawn = 0;
  typhra_test::ScopedProc<PaintProcEntry, PaintProc> info(FindPaintProc(u"PaintPageInfoProc"),
                                                          [](AbstractKey*, HDC, const RECT*, HBITMAP, int) { ++s_drawn; });
  Make();
  s_drawn = 0;
  Tap(200, 10);  // on the info key: it cannot be hit
  EXPECT_EQ(Take(), Lines{});
  EXPECT_EQ(s_drawn, 0);
  Down(20, 10);
  EXPECT_EQ(s_drawn, 1);
  Move(46, 10);  // onto another key
  EXPECT_EQ(s_drawn, 2);
  Move(59, 10);  // no change of key: no redraw
  EXPECT_EQ(s_drawn, 2);
  Up(59, 10);
  EXPECT_EQ(s_drawn, 3);
  EXPECT_EQ(CurrentPage()->m_nInfoKey, 13);
  // The paint pass draws it as a key and once more as the info key.
  InvalidateRect(mgr_->m_hLayout, nullptr, FALSE);
  UpdateWindow(mgr_->m_hLayout);
  EXPECT_EQ(s_drawn, 5);
  // A page without one looks once and then no more.
  mgr_->GetCurrentLayout()->GotoPage(u"1");
  Tap(20, 10);
  EXPECT_EQ(CurrentPage()->m_nInfoKey, -1);
  EXPECT_EQ(s_drawn, 5);
}

TEST_F(PenTest, PropertiesAreNameColonValueWords) {
  CharKey key(nullptr);
  key.m_wsProp = u"ch:41  pg:1 xpg:2 empty: url:a:b";
  struct Case {
    const char16_t* name;
    const char16_t* value;
  } cases[] = {{u"ch", u"41"}, {u"pg", u"1"}, {u"PG", u""}, {u"xpg", u"2"}, {u"p", u""},
               {u"empty", u""}, {u"url", u"a:b"}, {u"missing", u""}};
  for (const Case& c : cases) EXPECT_EQ(key.GetProp(c.name), c.value) << typhra_test::Narrow(c.name);
}

TEST_F(PenTest, OnlyKeysOfTheExtensionLayoutLeaveThePopupOpen) {
  Make();
  mgr_->GotoExtLayout(u"EEEE");
  HWND popup = mgr_->m_hExtLayout;
  ShowWindow(popup, SW_SHOWNA);
  Tap(180, 90);  // type "Ext"
  EXPECT_TRUE(IsWindowVisible(popup));
  Tap(220, 90);  // type "ext" is not "Ext"
  EXPECT_FALSE(IsWindowVisible(popup));
  ShowWindow(popup, SW_SHOWNA);
  Tap(20, 10);
  EXPECT_FALSE(IsWindowVisible(popup));
}

TEST_F(PenTest, ThePopupTracksThePenAndServesTheTimersOfItsKeys) {
  Make();
  mgr_->GotoExtLayout(u"EEEE");
  HWND popup = mgr_->m_hExtLayout;
  RECT r{};
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.top, 180);  // just above the keyboard
  ShowWindow(popup, SW_SHOWNA);
  Take();
  PlatformPenInput(WM_LBUTTONDOWN, 100, 190);
  PlatformPumpMessages();
  EXPECT_TRUE(g_PenState.bPopupPenDown);
  EXPECT_EQ(GetCapture(), popup);
  PlatformPenInput(WM_LBUTTONUP, 100, 190);
  PlatformPumpMessages();
  EXPECT_FALSE(g_PenState.bPopupPenDown);
  EXPECT_EQ(Take(), (Lines{"fb e1 1", "fb e1 3", "act e1"}));
  EXPECT_TRUE(IsWindowVisible(popup));
  Advance(600);
  EXPECT_EQ(Take(), (Lines{"sync e1 4 1", "sync e1 4 1"}));
}

// ---- the keyboard window ---------------------------------------------------------------------

TEST_F(PenTest, TheKeyboardIsPaintedOffScreenAndCopiedWhole) {
  static std::vector<std::string>* s_painted;
  std::vector<std::string> painted;
  s_painted = &painted;
  typhra_test::ScopedProc<PaintProcEntry, PaintProc> paint(
      FindPaintProc(u"PaintCharProc"), [](AbstractKey* key, HDC dc, const RECT* rect, HBITMAP, int x) {
        s_painted->push_back(typhra_test::KeyName(key) + " " + std::to_string(x));
        HBRUSH brush = CreateSolidBrush(RGB(200, 10, 10));
        FillRect(dc, rect, brush);
        DeleteObject(brush);
      });
  Make();
  Key(u"b")->m_bVisible = FALSE;
  painted.clear();
  HWND window = mgr_->m_hLayout;
  HDC dc = GetDC(window);
  RECT all{0, 0, 240, 100};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  ReleaseDC(window, dc);

  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  // Every visible key once, in key order (the cyclic keys have their own procedure).
  EXPECT_EQ(painted, (Lines{"a 0", "nf 0", "o1 0", "o2 0", "n 0", "dead 0", "m1 0", "m2 0", "rep 0", "lock 0"}));
  dc = GetDC(window);
  EXPECT_EQ(GetPixel(dc, 20, 10), RGB(200, 10, 10));
  // Beside the keys the off-screen bitmap covered what the window held.
  EXPECT_NE(GetPixel(dc, 200, 50), RGB(255, 255, 255));
  EXPECT_NE(GetPixel(dc, 60, 10), RGB(200, 10, 10));  // b is hidden
  ReleaseDC(window, dc);

  // A press draws the key at once, hidden or not; its release draws it again.
  painted.clear();
  Down(60, 10);
  EXPECT_EQ(painted, Lines{"b 0"});
  Up(60, 10);
  EXPECT_EQ(painted, Lines{"b 0"});
  Key(u"b")->m_bVisible = TRUE;
  Tap(60, 10);
  EXPECT_EQ(painted, (Lines{"b 0", "b 0", "b 0"}));
}

TEST_F(PenTest, WindowCommandsAndRegistryMessagesReachTheKeys) {
  Make();
  HWND window = mgr_->m_hLayout;
  SendMessageW(window, WM_SIP_COMMAND, 100, 2);  // only 0 and 1 are states
  SendMessageW(window, WM_SIP_COMMAND, 999, 0);
  EXPECT_EQ(Take(), Lines{});
  SendMessageW(window, WM_SIP_COMMAND, 100, 0x10001);
  Lines all = Take();
  ASSERT_EQ(all.size(), 15u);  // every key of both pages of the current layout
  EXPECT_EQ(all.front(), "sync a 6 1");
  EXPECT_EQ(all.back(), "sync p1 6 1");
  SendMessageW(window, WM_SIP_COMMAND, 104, 0);
  EXPECT_EQ(Take().front(), "sync a 7 0");

  SendMessageW(window, WM_SIP_COMMAND, 101, 0);
  EXPECT_EQ(Take(), Lines{"sync root 0 12"});
  SendMessageW(window, WM_SIP_SETTINGSCHANGED, 0, 0);
  SendMessageW(window, WM_SIP_VIBRATIONCHANGED, 0, 0);
  EXPECT_EQ(Take(), (Lines{"sync root 0 11", "sync root 0 11"}));

  mgr_->GotoExtLayout(u"EEEE");
  ShowWindow(mgr_->m_hExtLayout, SW_SHOWNA);
  Take();
  SendMessageW(window, WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(Take(), Lines{"sync root 0 10"});
  EXPECT_FALSE(IsWindowVisible(mgr_->m_hExtLayout));
  ShowWindow(mgr_->m_hExtLayout, SW_SHOWNA);
  SendMessageW(window, WM_SIP_COMMAND, 105, 0);
  EXPECT_FALSE(IsWindowVisible(mgr_->m_hExtLayout));

  // The style: a change is noticed 200 ms later, once.
  SendMessageW(window, WM_SIP_STYLECHANGED, 0, 0);
  Advance(199);
  EXPECT_EQ(Take(), Lines{});
  Advance(1);
  EXPECT_EQ(Take(), Lines{"sync root 0 9"});
  Advance(1000);
  EXPECT_EQ(Take(), Lines{});
  mgr_->SetIMMActiveContext(host_.get());
  Advance(1000);
  EXPECT_EQ(Take(), Lines{"sync root 0 6"});

  SendMessageW(window, WM_SIP_SETSTYLE, 5, 0);
  SendMessageW(window, WM_SIP_SETSTYLE, 7, 1);  // with an lParam nothing is written
  DWORD style = 0;
  ASSERT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"CurrentQORStyle", &style), S_OK);
  EXPECT_EQ(style, 5u);
}

TEST_F(PenTest, TheAvoidCommandsPlaceThePopupNowOrLater) {
  Make();
  mgr_->GotoExtLayout(u"EEEE");
  HWND window = mgr_->m_hLayout, popup = mgr_->m_hExtLayout;
  auto top = [&] {
    RECT r{};
    GetWindowRect(popup, &r);
    return r.top;
  };
  EXPECT_EQ(top(), 180);
  // Rows 190-200 meet the popup (180-220): it moves to 190 - 40 - 2 x 10.
  SendMessageW(window, WM_SIP_COMMAND, 107, MAKELPARAM(190, 200));
  EXPECT_EQ(top(), 130);
  SendMessageW(window, WM_SIP_COMMAND, 107, MAKELPARAM(10, 20));  // does not meet it
  EXPECT_EQ(top(), 180);
  SendMessageW(window, WM_SIP_COMMAND, 107, MAKELPARAM(70, 200));  // the other place would leave the screen
  EXPECT_EQ(top(), 180);

  SendMessageW(window, WM_SIP_COMMAND, 108, MAKELPARAM(190, 200));
  EXPECT_EQ(top(), 180);
  Advance(100);
  SendMessageW(window, WM_SIP_COMMAND, 107, MAKELPARAM(200, 210));  // at once
  EXPECT_EQ(top(), 140);
  MoveWindow(popup, 0, 0, 240, 40, FALSE);
  Advance(200);  // timer 1 still places it, by the later rectangle
  EXPECT_EQ(top(), 140);
  MoveWindow(popup, 0, 0, 240, 40, FALSE);
  Advance(1000);
  EXPECT_EQ(top(), 0);  // and only once
}

}  // namespace
