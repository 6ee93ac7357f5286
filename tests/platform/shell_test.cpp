// The shell's start-up call, and its handling of a window's activation (the input panel's
// state kept per window) and of setting changes (a full-screen window follows the work area).
#include "controls_support.h"
#include "platform/sip.h"
#include "shell_classes.h"

using namespace controls_support;

namespace {

bool PanelUp() {
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  EXPECT_TRUE(SipGetInfo(&sip));
  return (sip.fdwFlags & SIPF_ON) != 0;
}

void SetPanel(bool up) { ASSERT_TRUE(SipShowIM(up ? SIPF_ON : SIPF_OFF)); }

RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

void ExpectRect(HWND window, RECT expected) {
  RECT r = RectOf(window);
  EXPECT_TRUE(EqualRect(&r, &expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}

TEST_F(ControlsTest, TheStartUpCallRegistersAgainAShellClassThatWasTakenAway) {
  ASSERT_TRUE(shell_classes::RemoveBarClass());
  EXPECT_FALSE(shell_classes::BarClassRegistered());
  EXPECT_TRUE(SHInitExtraControls());
  EXPECT_TRUE(shell_classes::BarClassRegistered());
  EXPECT_TRUE(SHInitExtraControls()) << "with everything registered there is nothing to do";
  EXPECT_TRUE(shell_classes::BarClassRegistered());
}

// Each case: the panel when the window goes inactive, what happens to the panel meanwhile,
// and the panel once the window is active again.
TEST_F(ControlsTest, ActivationGivesTheWindowBackThePanelStateItLeftWith) {
  struct Case {
    bool upWhenLeft, upMeanwhile, upAfter;
  };
  const Case cases[] = {
      {true, false, true},
      {false, true, false},
      {true, true, true},
      {false, false, false},
  };
  HWND window = Parent();
  for (const Case& c : cases) {
    SHACTIVATEINFO record{};
    SetPanel(c.upWhenLeft);
    ASSERT_TRUE(SHHandleWMActivate(window, WA_INACTIVE, 0, &record));
    EXPECT_FALSE(record.fActive);
    SetPanel(c.upMeanwhile);
    ASSERT_TRUE(SHHandleWMActivate(window, WA_ACTIVE, 0, &record));
    EXPECT_TRUE(record.fActive);
    EXPECT_EQ(PanelUp(), c.upAfter) << c.upWhenLeft << c.upMeanwhile;
  }

  // A record that never saw its window go inactive leaves the panel as it is.
  for (bool up : {true, false}) {
    SHACTIVATEINFO fresh{};
    SetPanel(up);
    ASSERT_TRUE(SHHandleWMActivate(window, MAKEWPARAM(WA_CLICKACTIVE, 0), 0, &fresh));
    EXPECT_EQ(PanelUp(), up);
  }
}

TEST_F(ControlsTest, AWindowProcedureKeepsThePanelPerWindowAcrossForegroundChanges) {
  static SHACTIVATEINFO records[2];
  records[0] = records[1] = SHACTIVATEINFO{};
  HWND a = Parent(), b = Parent();
  recorder.handler = [a](HWND w, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_ACTIVATE) return false;
    SHHandleWMActivate(w, wParam, lParam, &records[w == a ? 0 : 1]);
    *result = 0;
    return true;
  };
  SetForegroundWindow(a);
  SetPanel(true);  // typing in a
  SetForegroundWindow(b);
  SetPanel(false);  // reading in b
  SetForegroundWindow(a);
  EXPECT_TRUE(PanelUp()) << "back in a, the panel is up again";
  SetForegroundWindow(b);
  EXPECT_FALSE(PanelUp()) << "and down again in b";
  recorder.handler = nullptr;
}

TEST_F(ControlsTest, ASettingChangeFitsAFullScreenWindowToTheNewWorkAreaOnly) {
  HWND full = Parent(240, 320), small = Parent(100, 100), moved = Parent(240, 320);
  SHACTIVATEINFO fullRecord{}, smallRecord{}, movedRecord{};
  for (auto [w, r] : {std::pair{full, &fullRecord}, {small, &smallRecord}, {moved, &movedRecord}}) {
    ASSERT_TRUE(SHHandleWMActivate(w, WA_ACTIVE, 0, r));
  }
  MoveWindow(moved, 0, 0, 200, 300, FALSE);  // the program sized it itself since

  PlatformSetScreenSize(320, 240);  // turned
  for (auto [w, r] : {std::pair{full, &fullRecord}, {small, &smallRecord}, {moved, &movedRecord}}) {
    ASSERT_TRUE(SHHandleWMSettingChange(w, 0x3002, 0, r));
  }
  ExpectRect(full, RECT{0, 0, 320, 240});
  ExpectRect(small, RECT{0, 0, 100, 100});
  ExpectRect(moved, RECT{0, 0, 200, 300});

  // It keeps following, also to a work area that a taskbar shortened.
  RECT work{0, 26, 320, 240};
  SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0);
  ASSERT_TRUE(SHHandleWMSettingChange(full, 0, 0, &fullRecord));
  ExpectRect(full, work);
  PlatformSetScreenSize(240, 320);
  ASSERT_TRUE(SHHandleWMSettingChange(full, 0x3002, 0, &fullRecord));
  ExpectRect(full, RECT{0, 0, 240, 320});
}

TEST_F(ControlsTest, TheActivationCallsRefuseAMissingWindowOrARecordOfAnotherSize) {
  HWND window = Parent();
  SHACTIVATEINFO record{};
  record.cbSize = sizeof record;
  EXPECT_TRUE(SHHandleWMActivate(window, WA_ACTIVE, 0, &record));
  EXPECT_TRUE(SHHandleWMSettingChange(window, 0, 0, &record));
  record.cbSize = 4;
  SHACTIVATEINFO zero{};
  struct Bad {
    HWND window;
    SHACTIVATEINFO* record;
  };
  for (const Bad& bad : {Bad{window, &record}, Bad{window, nullptr}, Bad{nullptr, &zero},
                         Bad{reinterpret_cast<HWND>(std::uintptr_t{0x7777}), &zero}}) {
    SetLastError(0);
    EXPECT_FALSE(SHHandleWMActivate(bad.window, WA_ACTIVE, 0, bad.record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SHHandleWMSettingChange(bad.window, 0, 0, bad.record));
  }
}

}  // namespace
