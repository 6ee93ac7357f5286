// The script runner: its text form, driving scene dialogs (nested ones too), and ending
// headless runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "scene_support.h"

using namespace scene_support;

namespace {

// Button 703 lies at y = 900, far below the 320 pixel screen, so that a tap by id finds nothing
// showing. Button 701 starts checked and 702 opens the nested dialog.
const char kScene[] = R"(<SceneFile>
  <Scene name="Main">
    <TitleBar image="common_bg_titlebar_v1.png" text="Script"/>
    <Button id="701" x="200" y="10" w="22" h="22" image="common_btn_checkbox.png" frames="6" checked="1"/>
    <Button id="702" x="10" y="10" w="100" h="30" text="Open"/>
    <Button id="703" x="10" y="900" w="100" h="30" text="Far below"/>
  </Scene>
</SceneFile>
)";

// A scene dialog that records what reaches it; a tap on 702 runs a second one.
class RecordingDialog : public SxSceneDialog {
 public:
  explicit RecordingDialog(HWND parent, bool closes = true) : SxSceneDialog(nullptr, parent), m_closes(closes) {
    SetSkinFilename(u"Script.xml");
    SetSceneName(u"Main");
    SetMenuBarData(5, 1);
  }
  // The message is noted before anything acts on it, so the command that closes the dialog is
  // recorded too. Command 41 is the first soft key and ends the dialog with OK, while 42 is only
  // recorded.
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
    if (message == WM_KEYDOWN) keys.push_back(static_cast<UINT>(wParam));
    if (message == WM_COMMAND && LOWORD(wParam) == 41) OnOK();
    return SxSceneDialog::WndProc(message, wParam, lParam);
  }
  void OnBnClicked(int id) override {
    clicks.push_back(id);
    // DoModal runs inside the click handler, so the outer dialog's click does not return until the
    // inner one has closed. Meanwhile the inner loop takes the script's next steps.
    if (id == 702 && inner != nullptr) innerResult = inner->DoModal(GetGlueWnd());
  }
  void OnCancel() override {
    // With m_closes false the dialog ignores a cancel, which stands for one that refuses to close
    // when the script runs out.
    if (m_closes) SxSceneDialog::OnCancel();
  }
  std::vector<UINT> commands, keys;
  std::vector<int> clicks;
  RecordingDialog* inner = nullptr;
  int innerResult = 0;

 private:
  bool m_closes;
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.Write("Windows/Scenes/Script.xml", kScene);
    // The order matters: softkey 1 in a script sends 41 and softkey 2 sends 42. Menu bar 5 is the
    // one RecordingDialog asks for.
    const SxSoftKey keys[] = {{41, u"OK"}, {42, u"Other"}};
    SxRegisterMenuBar(5, keys, 2);
  }
  SceneDevice device;
  CommandWindow owner;
};

TEST_F(ScriptTest, TextThatCannotBeReadNamesItsLineAndAddsNothing) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"tap 1 2\nbogus 3", "line 2: unknown command bogus"},
      {"tap 10", "line 1: a position is X Y or @ID"},
      {"down @x", "line 1: a position is X Y or @ID"},
      {"key 256", "line 1: key takes a virtual key 0-255"},
      {"softkey 3", "line 1: softkey takes 1 or 2"},
      {"wait -5", "line 1: wait takes milliseconds"},
      {"screen 0 10", "line 1: screen takes a width and a height"},
      {"rotate now", "line 1: rotate takes nothing"},
      {"# fine\n\nsnap", "line 3: snap takes a file name"},
  };
  for (const Case& c : cases) {
    SxScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(script.StepCount(), 0u) << c.text;
  }
  SxScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("# a comment\ntap 1 2   # taps\nDOWN @701\nkey 0x26\nsoftkey 2\nrotate\nscreen 320 240\n"
                           "wait 500\nsnap out.png\n",
                           &error))
      << error;
  // The tap gives a down and an up, and the other seven commands give one step each, so 2 + 7 = 9.
  // Upper-case command names and hexadecimal numbers are accepted.
  EXPECT_EQ(script.StepCount(), 9u) << "a tap is two steps";
}

TEST_F(ScriptTest, AScriptFileDrivesTheDialogAndItsUseEndsTheRun) {
  std::string folder = device.path() + "/run";
  device.Write("run/steps.txt",
               "tap @701        # the box unticks\n"
               "key 0x26\n"
               "softkey 2\n"
               "tap @703        # below the window: nothing shows there\n"
               "wait 250\n"
               "snap shot.png   # beside the script\n");
  SxScript script;
  std::string error;
  ASSERT_TRUE(script.LoadFile(folder + "/steps.txt", &error)) << error;
  RecordingDialog dialog(owner.hwnd());
  DWORD start = GetTickCount();
  // The script is a local object, so it is uninstalled right after the dialog ends.
  SxScriptInstall(&script);
  int result = dialog.DoModal(nullptr);
  SxScriptInstall(nullptr);
  EXPECT_EQ(result, IDCANCEL) << "the used-up script closes the dialog";
  EXPECT_EQ(dialog.clicks, (std::vector<int>{701}));
  EXPECT_EQ(dialog.keys, (std::vector<UINT>{0x26}));
  EXPECT_EQ(dialog.commands, (std::vector<UINT>{42}));
  // The device runs on the manual clock, so the difference is exactly the script's wait of 250 and
  // no real time enters into it.
  EXPECT_EQ(GetTickCount() - start, 250u);
  // The failed tap reports its down and its up separately. Neither stops the run, as the wait and
  // the snapshot after it still take effect.
  ASSERT_EQ(script.Errors().size(), 2u);
  EXPECT_EQ(script.Errors()[0], "down @703: no control 703 shows");
  EXPECT_EQ(script.Errors()[1], "up @703: no control 703 shows");
  // The script gives a bare file name, which is resolved against the script's own folder and not
  // the working directory.
  EXPECT_TRUE(std::filesystem::exists(folder + "/shot.png"));
}

TEST_F(ScriptTest, ANestedDialogGoesOnWithTheScriptAndRotationsReachBoth) {
  RecordingDialog outer(owner.hwnd()), inner(owner.hwnd());
  outer.inner = &inner;
  SxScript script;
  // This tap opens the inner dialog, and the steps after it run in the inner dialog's loop until
  // the first soft key closes it. The calls capture locals by reference, which is fine because
  // RunScripted returns before they go out of scope.
  script.TapAt(702);
  script.Call([&] { EXPECT_EQ(SxDialog::GetTopModal(), &inner); });
  script.Rotate();
  script.Call([&] {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    RECT r{};
    GetWindowRect(inner.GetGlueWnd(), &r);
    EXPECT_EQ(r.right, 320);
    GetWindowRect(outer.GetGlueWnd(), &r);
    EXPECT_EQ(r.right, 320) << "every top-level window hears of the rotation";
  });
  script.SoftKey(1);
  script.Call([&] { EXPECT_EQ(SxDialog::GetTopModal(), &outer); });
  script.Screen(240, 320);
  script.SoftKey(1);
  EXPECT_EQ(RunScripted(outer, script), IDOK);
  EXPECT_EQ(outer.innerResult, IDOK);
  // One 41 in each dialog shows that a soft key reaches only the topmost one: the first closed the
  // inner dialog, the second the outer.
  EXPECT_EQ(outer.commands, (std::vector<UINT>{41}));
  EXPECT_EQ(inner.commands, (std::vector<UINT>{41}));
}

TEST_F(ScriptTest, ADialogThatWillNotCloseStillEndsTheRun) {
  RecordingDialog stubborn(owner.hwnd(), false);
  SxScript script;
  script.Wait(10);
  // The dialog ignored the cancel, yet DoModal still returns IDCANCEL, so a script that runs out
  // can't leave a headless run hanging.
  EXPECT_EQ(RunScripted(stubborn, script), IDCANCEL);
  MSG msg{};
  // Taking the message out also matters for later tests, since a WM_QUIT left in the queue would
  // end the next message loop. The second peek shows that just one was posted.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT) << "left for the program's own loop";
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // Outside any dialog a used-up script ends a program's loop at once.
  SxScript empty;
  SxScriptInstall(&empty);
  EXPECT_FALSE(SxGetMessage(&msg));
  EXPECT_EQ(msg.message, WM_QUIT);
  SxScriptInstall(nullptr);
}

TEST_F(ScriptTest, TheEnvironmentNamesTheScriptOfAHeadlessRun) {
  device.Write("good.txt", "wait 5\n");
  device.Write("bad.txt", "jump\n");
  setenv("TYPHRA_SCENE_SCRIPT", (device.path() + "/bad.txt").c_str(), 1);
  testing_support::StderrCapture capture;
  EXPECT_FALSE(SxScriptInstallFromEnvironment());
  EXPECT_NE(capture.Stop().find("line 1: unknown command jump"), std::string::npos);
  // A script that can't be parsed is not installed, not even in part.
  EXPECT_EQ(SxScriptInstalled(), nullptr);
  setenv("TYPHRA_SCENE_SCRIPT", (device.path() + "/good.txt").c_str(), 1);
  EXPECT_TRUE(SxScriptInstallFromEnvironment());
  ASSERT_NE(SxScriptInstalled(), nullptr);
  EXPECT_EQ(SxScriptInstalled()->StepCount(), 1u);
  // Both the installed script and the variable are process-wide, so they are cleared here before
  // they can affect another test.
  SxScriptInstall(nullptr);
  unsetenv("TYPHRA_SCENE_SCRIPT");
  EXPECT_TRUE(SxScriptInstallFromEnvironment()) << "no script named: nothing to do";
  EXPECT_EQ(SxScriptInstalled(), nullptr);
}

}  // namespace
