// The input method's device services: hardware-key notification through the keyboard
// driver, vibration through the "LED1:" driver or the vibration service with its levels
// from the registry, and the click sound of a key press.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KeyNotify.h"
#include "pen_fixture.h"
#include "platform/devices.h"
#include "platform/registry.h"
#include "platform/sip.h"
#include "vornicDevControl.h"

namespace typhra_test {
namespace {

using Records = std::vector<std::string>;

const WCHAR kKeyState[] = u"Software\\OEM\\KeyState";

// What the panel was asked: one entry per SipShowIM, from whichever thread.
struct ShowRequests {
  std::atomic<int> off{0};
  std::atomic<int> on{0};
  static BOOL Record(DWORD flags, void* context) {
    auto* self = static_cast<ShowRequests*>(context);
    ((flags & SIPF_ON) != 0 ? self->on : self->off)++;
    return TRUE;
  }
};

class KeyNotifyTest : public ::testing::Test {
 protected:
  KeyNotifyTest() {
    PlatformSipSetShowHandler(ShowRequests::Record, &requests_);
    PlatformTakeDeviceRecords();
  }
  ~KeyNotifyTest() override {
    EnableKeyNotify(FALSE);
    PlatformSipSetShowHandler(nullptr, nullptr);
  }

  Device device_;
  ShowRequests requests_;
};

TEST_F(KeyNotifyTest, TheKeyboardKeyOrBackDownHidesThePanelAndEveryKeyIsAnswered) {
  struct Case {
    BYTE key;
    BOOL down;
    int hides;
  } cases[] = {{0x5C, TRUE, 1}, {0x5C, FALSE, 0}, {0x08, TRUE, 1}, {0x08, FALSE, 0}, {0x41, TRUE, 0}};
  for (const Case& c : cases) {
    requests_.off = 0;
    ASSERT_EQ(EnableKeyNotify(TRUE), 1u);
    EXPECT_EQ(EnableKeyNotify(TRUE), 0u);  // registered once
    EXPECT_TRUE(PlatformPressHardwareKey(c.key, c.down));
    // Turning off waits for the worker: whatever the key made it do is done.
    EXPECT_EQ(EnableKeyNotify(FALSE), 1u);
    EXPECT_EQ(EnableKeyNotify(FALSE), 0u);
    EXPECT_EQ(requests_.off.load(), c.hides) << static_cast<int>(c.key) << " " << c.down;
    EXPECT_EQ(g_KeyNotifyRecord.hGetFromEvent, 0u);
    EXPECT_EQ(g_KeyNotifyRecord.hStopEvent, 0u);
  }
  EXPECT_EQ(requests_.on.load(), 0);
  Records records = PlatformTakeDeviceRecords();
  ASSERT_EQ(records.size(), 15u);
  EXPECT_EQ(records[0], "KBD1: client 46 registered for key 0x5C");
  EXPECT_EQ(records[1], "KBD1: key 0x5C down, answered 1");
  EXPECT_EQ(records[2], "KBD1: client 46 unregistered");
  EXPECT_EQ(records[4], "KBD1: key 0x5C up, answered 1");
}

TEST_F(KeyNotifyTest, AfterAHidingKeyTheWorkerHasEndedButTheRegistrationStays) {
  ASSERT_EQ(EnableKeyNotify(TRUE), 1u);
  EXPECT_TRUE(PlatformPressHardwareKey(0x5C, TRUE));
  EXPECT_TRUE(PlatformWaitThreadsQuiet(5000));
  EXPECT_EQ(requests_.off.load(), 1);
  // Nobody answers the next key until notification is turned on again.
  PlatformClockManual(1000);
  {
    testing_support::ClockDriver driver;
    EXPECT_FALSE(PlatformPressHardwareKey(0x41, TRUE));
  }
  PlatformClockReal();
  EXPECT_EQ(EnableKeyNotify(FALSE), 1u);
  ASSERT_EQ(EnableKeyNotify(TRUE), 1u);
  EXPECT_TRUE(PlatformPressHardwareKey(0x41, TRUE));
}

TEST_F(KeyNotifyTest, StartAndStopUnderAStreamOfKeysLeaveNoWorkerBehind) {
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::thread keys([&] {
    for (BYTE k = 0x30; !done.load(); k = static_cast<BYTE>(k == 0x39 ? 0x30 : k + 1)) {
      if (PlatformPressHardwareKey(k, k % 2)) ++answered;
    }
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(EnableKeyNotify(i % 2 == 0), 1u);
  }
  done = true;
  keys.join();
  EXPECT_FALSE(g_bKeyNotifyOn);
  EXPECT_EQ(g_KeyNotifyRecord.hSendBackEvent, 0u);
  EXPECT_TRUE(PlatformWaitThreadsQuiet(5000));
  EXPECT_EQ(requests_.off.load(), 0);  // digits never hide
  PlatformTakeDeviceRecords();
}

TEST_F(KeyNotifyTest, WithoutTheDriverTheWorkerStillStopsAtTheStopEvent) {
  PlatformSetDevicePresent(u"KBD1:", FALSE);
  EXPECT_EQ(EnableKeyNotify(TRUE), 1u);
  EXPECT_EQ(EnableKeyNotify(FALSE), 1u);
  PlatformSetDevicePresent(u"KBD1:", TRUE);
  EXPECT_TRUE(PlatformTakeDeviceRecords().empty());
}

// ---- vibration ----------------------------------------------------------------------------------

class VibrationTest : public ::testing::Test {
 protected:
  VibrationTest() {
    PlatformClockManual(1000);  // the service route gives a started service 200 ms
    PlatformTakeDeviceRecords();
  }
  ~VibrationTest() override { PlatformClockReal(); }
  void Set(LPCWSTR name, DWORD value) { RegistrySetDWORD(HKEY_LOCAL_MACHINE, kKeyState, name, value); }

  Device device_;
};

TEST_F(VibrationTest, TheMotorRunsWithEachLevelsDurationAndVoltageFromTheRegistry) {
  Set(u"UseService", 0);
  Set(u"APPLICATION_BTN_VIBRATE1", 40);
  Set(u"APPLICATION_BTN_MILLIVOLT1", 2900);
  Set(u"APPLICATION_BTN_VIBRATE6", 0x10064);  // read as 16 bits: 100
  Set(u"APPLICATION_BTN_MILLIVOLT4", 2500);
  RegistrySetString(HKEY_LOCAL_MACHINE, kKeyState, u"APPLICATION_BTN_VIBRATE5", u"90");  // not a DWORD
  struct Case {
    DWORD level;
    DWORD result;
    const char* record;  // null: the motor is not asked
  } cases[] = {
      {1, kVibrateOk, "LED1: vibrate 40 ms at 2900 mV"},
      {2, kVibrateOk, "LED1: vibrate 50 ms at 3000 mV"},  // the defaults
      {5, kVibrateOk, "LED1: vibrate 50 ms at 3000 mV"},
      {6, kVibrateOk, "LED1: vibrate 100 ms at 3000 mV"},
      {4, kVibrateInvalid, nullptr},  // 2500 mV is below what the motor takes
      {0, kVibrateInvalid, nullptr},
      {7, kVibrateInvalid, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Vibrate(c.level), c.result) << c.level;
    Records want;
    if (c.record != nullptr) want.push_back(c.record);
    EXPECT_EQ(PlatformTakeDeviceRecords(), want) << c.level;
  }
  EXPECT_EQ(VibrateEx(50, 3401), kVibrateInvalid);
  EXPECT_EQ(VibrateEx(50, 2599), kVibrateInvalid);
  EXPECT_EQ(VibrateEx(50, 2600), kVibrateOk);
  EXPECT_EQ(VibrateEx(60, 3400), kVibrateOk);
  EXPECT_EQ(PlatformTakeDeviceRecords(), (Records{"LED1: vibrate 50 ms at 2600 mV", "LED1: vibrate 60 ms at 3400 mV"}));

  PlatformSetDevicePresent(u"LED1:", FALSE);
  EXPECT_EQ(Vibrate(1), kVibrateUnreachable);
  PlatformSetDevicePresent(u"LED1:", TRUE);

  WORD duration = 7, millivolts = 8;
  EXPECT_EQ(ReadVibrationSetting(6, &duration, &millivolts), 1u);
  EXPECT_EQ(duration, 7);
  EXPECT_EQ(millivolts, 8);
}

TEST_F(VibrationTest, TheServiceRouteStartsTheServiceOnceAndSignalsTheLevel) {
  // UseService is missing: the service is the default.
  EXPECT_EQ(Vibrate(2), kVibrateOk);
  EXPECT_EQ(GetTickCount(), 1200u);  // waited for the service it started
  EXPECT_EQ(Vibrate(2), kVibrateOk);
  EXPECT_EQ(VibrateEx(10, 9999), kVibrateOk);  // with the service, always level 3
  EXPECT_EQ(GetTickCount(), 1200u);
  EXPECT_EQ(PlatformTakeDeviceRecords(),
            (Records{"vornicDevService: started", "vornicDevService: vibrate level 2", "vornicDevService: vibrate level 2",
                     "vornicDevService: vibrate level 3"}));
  Set(u"UseService", 1);
  PlatformSetDevicePresent(u"vornicDevService", FALSE);
  EXPECT_EQ(Vibrate(9), kVibrateUnreachable);  // no level 9 event, and no service to make one
  PlatformSetDevicePresent(u"vornicDevService", TRUE);
  EXPECT_TRUE(PlatformTakeDeviceRecords().empty());
}

// ---- a key press: click and vibration --------------------------------------------------------------

const char kWave[] = "RIFF\x24\0\0\0WAVEfmt ";

class PressFeedbackTest : public PenTest {
 protected:
  PressFeedbackTest() {
    device_.File("click.wav", std::string(kWave, sizeof kWave - 1));
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, kKeyState, u"UseService", 0);
    PlatformTakeDeviceRecords();
  }
  ~PressFeedbackTest() override { PlatformHoldSounds(FALSE); }
  Records Settled() {
    EXPECT_TRUE(PlatformWaitThreadsQuiet(5000));
    return PlatformTakeDeviceRecords();
  }
};

TEST_F(PressFeedbackTest, APressClicksAndVibratesWhenTheyAreOn) {
  SipMgr* mgr = Make();
  mgr->m_wsClickSound = u"click.wav";
  mgr->m_nVibrationLevel = 2;
  struct Case {
    BOOL click;
    BOOL vibration;
    Records want;
  } cases[] = {
      {TRUE, FALSE, {"sound: \\windows\\click.wav"}},
      {FALSE, TRUE, {"LED1: vibrate 50 ms at 3000 mV"}},
      {TRUE, TRUE, {"LED1: vibrate 50 ms at 3000 mV", "sound: \\windows\\click.wav"}},
      {FALSE, FALSE, {}},
  };
  for (const Case& c : cases) {
    mgr->m_bClickSound = c.click;
    mgr->m_bVibration = c.vibration;
    Down(10, 10);
    Records pressed = Settled();
    Up(10, 10);
    Move(60, 10);
    EXPECT_TRUE(Settled().empty());  // only the press
    std::sort(pressed.begin(), pressed.end());
    EXPECT_EQ(pressed, c.want) << c.click << c.vibration;
  }
  // A press beside every key asks for nothing.
  mgr->m_bClickSound = TRUE;
  mgr->m_bVibration = TRUE;
  Tap(230, 60);
  EXPECT_TRUE(Settled().empty());
}

TEST_F(PressFeedbackTest, AClickWhileTheLastOneIsStillStartingIsDropped) {
  SipMgr* mgr = Make();
  mgr->m_wsClickSound = u"click.wav";
  mgr->m_bClickSound = TRUE;
  PlatformHoldSounds(TRUE);
  Tap(10, 10);
  Advance(10);
  Tap(50, 10);
  PlatformHoldSounds(FALSE);
  EXPECT_EQ(Settled(), (Records{"sound: \\windows\\click.wav"}));
  Tap(50, 10);
  EXPECT_EQ(Settled(), (Records{"sound: \\windows\\click.wav"}));
  // A sound file that is not there fails in the sound thread, and the next click plays.
  mgr->m_wsClickSound = u"gone.wav";
  Tap(10, 10);
  EXPECT_EQ(Settled(), (Records{"sound: cannot play \\windows\\gone.wav"}));
}

}  // namespace
}  // namespace typhra_test
