// What the settings program saves reaches a running input method: its keyboard manager
// watches Timestamp and re-reads its settings, here while the built settings program runs as
// a process of its own on the same device root.
#include <gtest/gtest.h>

#include <string>

#include "SipMgr.h"
#include "settings_support.h"

using namespace settings_test;

namespace {

class ReadBack : public ::testing::Test {
 protected:
  ReadBack() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ReadBackHost";
    RegisterClassW(&wc);
    host_ = CreateWindowExW(0, u"ReadBackHost", u"", WS_VISIBLE, 0, 220, 240, 100, nullptr, nullptr, nullptr, nullptr);
    device_.Write("Windows/index.xml", "<SipMgr><Layout file=\"Root.xml\"/></SipMgr>");
    device_.Write("Windows/Root.xml",
                  "<Layout id=\"ROOT\" type=\"Root\" w=\"240\" h=\"100\"><Page><FuncKey/></Page></Layout>");
  }
  ~ReadBack() override {
    DestroyWindow(host_);
    UnregisterClassW(u"ReadBackHost", nullptr);
  }
  // The settings program opens the input options page, taps the rows and saves.
  int Save(const std::string& taps) {
    device_.Write("options.script", "tap @10002\n" + taps + "softkey 1\nsoftkey 1\n");
    return RunProgram(TYPHRASETTINGS_PATH, device_.path(), device_.path() + "/options.script");
  }

  SettingsDevice device_;
  HWND host_ = nullptr;
};

TEST_F(ReadBack, ARunningInputMethodTakesUpTheOptionsTheProgramSaved) {
  // Stored as 2, which the page shows ticked and the input method does not count as on.
  SetDword(kTyphraSipKey, u"ClickSoundEnabled", 2);
  SetDword(kTyphraSipKey, u"VibrationEnabled", 0);
  SipMgr mgr(host_);
  EXPECT_FALSE(mgr.m_bClickSound);
  EXPECT_FALSE(mgr.m_bVibration);

  ASSERT_EQ(Save("tap @703\n"), 0);
  PlatformPumpMessages();
  EXPECT_TRUE(mgr.m_bVibration) << "vibration ticked";
  EXPECT_TRUE(mgr.m_bClickSound) << "the page wrote 1 for the 2 it showed ticked";

  ASSERT_EQ(Save("tap @102\ntap @103\n"), 0);
  PlatformPumpMessages();
  EXPECT_FALSE(mgr.m_bClickSound);
  EXPECT_FALSE(mgr.m_bVibration);

  // A Done without a change writes no Timestamp: nothing to re-read.
  SetDword(kTyphraSipKey, u"ClickSoundEnabled", 1);  // behind the input method's back
  ASSERT_EQ(Save(""), 0);
  PlatformPumpMessages();
  EXPECT_FALSE(mgr.m_bClickSound) << "no notice came";
}

}  // namespace
