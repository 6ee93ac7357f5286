// The settings program as a whole: one instance (in this process and across processes), the
// version box, the programs it starts, the accelerators that only its last message loop
// sees, the About box, and the built program run from a script that changes the keyboard
// type, the languages and the options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "SettingsDialog.h"
#include "engine_host.h"
#include "platform/kernel.h"
#include "platform/controls.h"
#include "platform/sip.h"
#include "settings_support.h"
#include "shell_classes.h"
#include "typhra_version.h"
#include "vinfodex/Vinfodex.h"

using namespace settings_test;

namespace {

namespace fs = std::filesystem;

constexpr size_t kUserWordsSize = 20480;

class SettingsProgram : public ::testing::Test {
 protected:
  ~SettingsProgram() override { Reset(); }
  // Another start may follow: no main window, no class, and no quit left in the queue.
  static void Reset() {
    if (HWND main = SettingsMainWindow(); main != nullptr && IsWindow(main)) DestroyWindow(main);
    UnregisterClassW(u"TYPHRASETTINGS", nullptr);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Runs the program's start-up with the script; gives SettingsInitInstance's result.
  bool Start(SxScript& script) {
    SxScript* before = SxScriptInstall(&script);
    bool started = SettingsInitInstance(nullptr);
    SxScriptInstall(before);
    EXPECT_TRUE(script.Errors().empty()) << script.Errors().front();
    return started;
  }
  CSettingsDialog* List() { return dynamic_cast<CSettingsDialog*>(SxDialog::GetTopModal()); }
  void WriteFile(const std::string& name, const std::string& text) { device_.Write(name, text); }

  SettingsDevice device_;
};

TEST_F(SettingsProgram, ASecondStartInTheSameProcessBringsTheListForwardAndOpensNothing) {
  SxScript script;
  bool second = true;
  HWND list = nullptr, foreground = nullptr;
  script.Call([&] {
    list = List()->GetSafeHwnd();
    SetForegroundWindow(SettingsMainWindow());
    second = SettingsInitInstance(nullptr);
    foreground = GetForegroundWindow();
  });
  EXPECT_TRUE(Start(script));
  EXPECT_FALSE(second);
  EXPECT_EQ(foreground, list) << "the running main window comes forward with its list";
  EXPECT_TRUE(IsWindow(SettingsMainWindow()));
  MSG msg{};
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT)) << "the first instance's quit is left for its loop";
  EXPECT_EQ(GetPropW(SettingsMainWindow(), u"DisableMagnifier"), reinterpret_cast<HANDLE>(std::uintptr_t{1}));
}

TEST_F(SettingsProgram, ASecondStartInAnotherProcessBringsTheRunningOneForwardThere) {
  // The second program's script would save the keyboard type page if it ran.
  WriteFile("second.script", "tap @10000\nsoftkey 1\nsoftkey 1\n");
  SxScript script;
  int exitCode = -1;
  HWND list = nullptr, foreground = nullptr;
  script.Call([&] {
    list = List()->GetSafeHwnd();
    SetForegroundWindow(SettingsMainWindow());
    exitCode = RunProgram(TYPHRASETTINGS_PATH, device_.path(), device_.path() + "/second.script");
    PlatformPumpMessages();
    foreground = GetForegroundWindow();
  });
  EXPECT_TRUE(Start(script));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(foreground, list);
  EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt) << "the second program opened nothing";
}

// The box shows the input method's version resource, the build's version: the file
// version's high word as two numbers, its low word's halves joined by a point.
TEST_F(SettingsProgram, TheVersionBoxShowsTheInputMethodsVersionAndHasNoOwnerWhenLocked) {
  for (DWORD locked : {0u, 1u}) {
    SetDword(u"System\\State", u"Lock", locked);
    VinfodexClearShownBoxes();
    SxScript script;
    HWND list = nullptr;
    script.Call([&] { list = List()->GetSafeHwnd(); });
    script.TapAt(CListSceneDialog::kFirstRowId + 5);
    script.Call([&] { EXPECT_EQ(VinfodexOutstandingObjects(), 1) << "the box is up"; });
    script.SoftKey(1);  // its OK
    EXPECT_TRUE(Start(script));
    ASSERT_EQ(VinfodexShownBoxes().size(), 1u) << locked;
    const VinfodexShownBox& box = VinfodexShownBoxes().front();
    EXPECT_EQ(box.title, u"Text Input");
    EXPECT_EQ(box.major, TYPHRA_VERSION_MAJOR);
    EXPECT_EQ(box.minor, TYPHRA_VERSION_MINOR);
    EXPECT_EQ(Narrow(box.versionText),
              std::to_string(TYPHRA_VERSION_PATCH) + "." + std::to_string(TYPHRA_VERSION_TWEAK));
    EXPECT_EQ(box.firstYear, 2003);
    EXPECT_EQ(box.lastYear, 2009);
    EXPECT_EQ(box.owner, locked == 0 ? list : nullptr) << locked;
    EXPECT_EQ(VinfodexOutstandingObjects(), 0) << "handed back (and freed by the program)";
    Reset();
  }
  WORD high = 0, low = 0;
  EXPECT_TRUE(GetFileVersionWords(2, &high, &low));
  EXPECT_EQ(high, TYPHRA_VERSION_PATCH);
  EXPECT_EQ(low, TYPHRA_VERSION_TWEAK);
  high = low = 1;
  EXPECT_FALSE(GetFileVersionWords(3, &high, &low));
  EXPECT_EQ(high, 1) << "words that cannot be read are left alone";
}

// A scripted run of the settings program starts the editor on the user's word file. The
// script is the settings program's: were the editor to replay it, its taps would tick rows
// and its soft key would delete the ticked words.
TEST_F(SettingsProgram, TheEditorAndTheTutorialStartWithoutBeingWaitedForAndTheUserWordsStay) {
  std::vector<BYTE> image(kUserWordsSize, 0);
  store_test::Engine engine;
  ASSERT_EQ(engine.Attach(image.data()), qwo::StatusOk);
  for (const char16_t* w : {u"alpha", u"bravo", u"charlie", u"delta", u"echo"}) ASSERT_EQ(engine.Add(w), qwo::StatusOk);
  const std::string words(image.begin(), image.end());
  WriteFile("Windows/ZURUDEVA/QorRudb.Rdb", words);
  WriteFile("settings.script", "tap @10000\ntap @10001\ntap @10003\nsnap editor.png\nsoftkey 1\n");
  setenv("TYPHRA_SCENE_SCRIPT", (device_.path() + "/settings.script").c_str(), 1);
  SxScript script;
  script.TapAt(CListSceneDialog::kFirstRowId + 3);
  script.TapAt(CListSceneDialog::kFirstRowId + 4);
  EXPECT_TRUE(Start(script));
  EXPECT_TRUE(PlatformWaitForStartedPrograms(120000));
  unsetenv("TYPHRA_SCENE_SCRIPT");
  EXPECT_EQ(device_.Read("Windows/Clipview.log"), "\\windows\\Guidereel.swf\n");
  EXPECT_TRUE(fs::exists(fs::path(device_.path()) / "Temp/Lexipad.out")) << "the editor was started";
  EXPECT_FALSE(fs::exists(fs::path(device_.path()) / "editor.png")) << "and ran no script";
  EXPECT_TRUE(device_.Read("Windows/ZURUDEVA/QorRudb.Rdb") == words) << "every user word is in place";
}

TEST_F(SettingsProgram, TheTutorialRowOfTheOptionsPageStartsTheTutorialToo) {
  SxScript script;
  script.TapAt(CListSceneDialog::kFirstRowId + 2);
  script.Call([] {
    auto* page = SxDialog::GetTopModal();
    RECT r{};
    static_cast<SxSceneDialog*>(page)->GetControl(115)->GetPos(&r);
    static_cast<SxSceneDialog*>(page)->SetScrollPos(POINT{0, r.top}, TRUE);
  });
  script.TapAt(115);
  EXPECT_TRUE(Start(script));
  EXPECT_TRUE(PlatformWaitForStartedPrograms(120000));
  EXPECT_EQ(device_.Read("Windows/Clipview.log"), "\\windows\\Guidereel.swf\n");
}

TEST_F(SettingsProgram, TheAcceleratorsAreReachedOnlyOnceTheListHasClosedSoNever) {
  SxScript script;
  script.Call([] {
    for (WPARAM key : {WPARAM{VK_CONTROL}, WPARAM{'Q'}, WPARAM{'A'}}) {
      PostMessageW(SettingsMainWindow(), WM_KEYDOWN, key, 1);
    }
  });
  script.SoftKey(1);  // the list's one soft key closes it
  SxScript* before = SxScriptInstall(&script);
  int code = SettingsMain(nullptr);
  SxScriptInstall(before);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(IsWindow(SettingsMainWindow())) << "Ctrl+Q did not close the main window";
  EXPECT_EQ(FindWindowW(nullptr, kAboutCaption), nullptr);

  // The table itself is sound: in a loop that reaches it, Ctrl+Q closes the main window.
  HACCEL table = CreateAcceleratorTableW(kSettingsAccelerators, static_cast<int>(kAcceleratorCount));
  for (WPARAM key : {WPARAM{VK_CONTROL}, WPARAM{'Q'}}) PostMessageW(SettingsMainWindow(), WM_KEYDOWN, key, 1);
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!TranslateAcceleratorW(SettingsMainWindow(), table, &msg)) DispatchMessageW(&msg);
  }
  DestroyAcceleratorTable(table);
  EXPECT_FALSE(IsWindow(SettingsMainWindow()));
}

// The box is a shell dialog over its owner: full screen above an empty soft-key bar, the
// input panel down, the owner disabled while it is up, and a Done box in its title strip.
TEST_F(SettingsProgram, TheAboutBoxIsAShellDialogThatEndsWithDoneOrWhenClosed) {
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  for (bool done : {true, false}) {
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    SxScript script;
    HWND box = nullptr;
    script.Call([&] {
      box = FindWindowW(nullptr, kAboutCaption);
      ASSERT_NE(box, nullptr);
      RECT r{}, work{};
      GetWindowRect(box, &r);
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      EXPECT_EQ(r.top, work.top);
      EXPECT_EQ(r.right, work.right);
      EXPECT_EQ(r.bottom, work.bottom - PlatformSoftKeyBarHeight());
      EXPECT_NE(SHFindMenuBar(box), nullptr) << "the empty menu bar";
      SIPINFO sip{};
      sip.cbSize = sizeof sip;
      SipGetInfo(&sip);
      EXPECT_EQ(sip.fdwFlags & SIPF_ON, 0u) << "the input panel went down";
      EXPECT_FALSE(IsWindowEnabled(owner));
      WCHAR version[64] = {};
      GetWindowTextW(GetDlgItem(box, kAboutVersionControl), version, 64);
      EXPECT_EQ(Narrow(version), "TyphraSettings Version 1.0");
      EXPECT_NE(GetDlgItem(box, kAboutIconControl), nullptr);
      EXPECT_NE(GetDlgItem(box, kAboutThirdLineControl), nullptr);
    });
    if (done) {
      script.Tap(240 - 20, 12);
    } else {
      script.Call([&] { PostMessageW(box, WM_CLOSE, 0, 0); });
    }
    SxScript* before = SxScriptInstall(&script);
    INT_PTR result = RunAboutBox(nullptr, owner);
    SxScriptInstall(before);
    EXPECT_TRUE(script.Errors().empty()) << script.Errors().front();
    EXPECT_NE(box, nullptr);
    EXPECT_EQ(result, done ? IDOK : kAboutClosed);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
  DestroyWindow(owner);
}

// The main window keeps the input panel as it left it and follows the turned screen when it
// covers the work area; the program also registers the shell's controls at start.
TEST_F(SettingsProgram, TheMainWindowKeepsItsPanelStateAndFollowsTheTurnedScreen) {
  ASSERT_TRUE(shell_classes::RemoveBarClass());
  auto panelUp = [] {
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    SipGetInfo(&sip);
    return (sip.fdwFlags & SIPF_ON) != 0;
  };
  SxScript script;
  bool barClass = false;
  std::vector<bool> panel;
  script.Call([&] {
    barClass = shell_classes::BarClassRegistered();
    HWND main = SettingsMainWindow(), list = List()->GetSafeHwnd();
    SetForegroundWindow(main);
    SipShowIM(SIPF_ON);
    SetForegroundWindow(list);
    SipShowIM(SIPF_OFF);
    SetForegroundWindow(main);
    panel.push_back(panelUp());  // up again: it was up when the main window was left
    SipShowIM(SIPF_OFF);
    SetForegroundWindow(list);
    SipShowIM(SIPF_ON);
    SetForegroundWindow(main);
    panel.push_back(panelUp());  // and down again
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    MoveWindow(main, work.left, work.top, work.right - work.left, work.bottom - work.top, FALSE);
    SetForegroundWindow(list);
    SetForegroundWindow(main);
  });
  script.Rotate();
  RECT turned{};
  script.Call([&] {
    GetWindowRect(SettingsMainWindow(), &turned);
    SetForegroundWindow(List()->GetSafeHwnd());
  });
  EXPECT_TRUE(Start(script));
  EXPECT_TRUE(barClass) << "the shell's controls are registered at start";
  EXPECT_EQ(panel, (std::vector<bool>{true, false}));
  EXPECT_EQ(turned.right - turned.left, 320);
  EXPECT_EQ(turned.bottom - turned.top, 240);
  PlatformSetScreenSize(240, 320);
}

// ---- the built program, from a script --------------------------------------------------------

TEST_F(SettingsProgram, AUserChangesTypeLanguagesAndOptionsAndTheRegistryHoldsExactlyThat) {
  SetDword(kTyphraSipKey, u"CurrentSIP", 0x0D00);
  SetString(kTyphraSipKey, u"AvailableLanguages", u"409 407");
  SetString(kTyphraSipKey, u"SelectedLanguages", u"409");
  SetDword(kTyphraSipKey, u"DefaultLanguage", 0x409);
  SetDword(kTyphraSipKey, u"ClickSoundEnabled", 1);
  SetDword(kQorKey, u"PredictionMode", 0);
  WriteFile("user.script",
            "tap @10000     # keyboard type\n"
            "tap @10001     # compact QWERTY\n"
            "softkey 1      # Done\n"
            "wait 100\n"
            "tap @10001     # keyboard languages\n"
            "tap @10001     # German as well\n"
            "snap languages.png\n"
            "softkey 1\n"
            "wait 100\n"
            "tap @10002     # input options\n"
            "tap @702       # typing sound off\n"
            "tap @103       # vibrate\n"
            "tap @709       # prediction\n"
            "snap options.png\n"
            "softkey 1\n"
            "wait 100\n"
            "tap @10002     # again, and Done without a change\n"
            "softkey 1\n"
            "softkey 1      # the list closes\n");
  const std::vector<std::string> namedObjects = PlatformNamedObjectFiles();
  EXPECT_EQ(RunProgram(TYPHRASETTINGS_PATH, device_.path(), device_.path() + "/user.script"), 0);
  EXPECT_EQ(PlatformNamedObjectFiles(), namedObjects) << "the run left no shared memory behind";
  RegistryText registry = ReadRegistryFile(device_.Read("registry.txt"));
  auto& typhra = registry["software\\vornic\\typhrasip"];
  ASSERT_EQ(typhra.count("Timestamp"), 1u);
  EXPECT_EQ(typhra["Timestamp"].rfind("dword:", 0), 0u);
  typhra.erase("Timestamp");
  EXPECT_EQ(typhra, (std::map<std::string, std::string>{{"CurrentSIP", "dword:00000b00"},
                                                         {"AvailableLanguages", "\"409 407\""},
                                                         {"SelectedLanguages", "\"409 407\""},
                                                         {"DefaultLanguage", "dword:00000000"},
                                                         {"ClickSoundEnabled", "dword:00000000"},
                                                         {"VibrationEnabled", "dword:00000001"}}));
  EXPECT_EQ(registry["software\\quenda\\qor"],
            (std::map<std::string, std::string>{{"PredictionMode", "dword:00000001"}}));
  EXPECT_EQ(registry.count("software\\quenda\\qor\\ime"), 0u);
  for (const char* snap : {"languages.png", "options.png"}) {
    fs::path from = fs::path(device_.path()) / snap;
    EXPECT_TRUE(fs::exists(from)) << snap;
    if (fs::exists(from)) fs::copy_file(from, fs::path(SETTINGS_SNAP_DIR) / snap, fs::copy_options::overwrite_existing);
  }
}

// A scripted run cannot pass while doing nothing: a step that fails makes the exit code 1.
TEST_F(SettingsProgram, AScriptStepThatFailsEndsTheRunWithAnError) {
  const struct {
    const char* script;
    int exitCode;
  } cases[] = {
      {"tap @10001\nsoftkey 1\n", 0},
      {"tap @10001\ntap @4242\nsoftkey 1\n", 1},  // no such row
      {"snap no-such-folder/list.png\n", 1},
      {"menu 3103\n", 1},  // no popup menu is open
  };
  for (const auto& c : cases) {
    WriteFile("steps.script", c.script);
    EXPECT_EQ(RunProgram(TYPHRASETTINGS_PATH, device_.path(), device_.path() + "/steps.script"), c.exitCode)
        << c.script;
  }
  EXPECT_NE(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt) << "the steps before a failure still ran";
}

TEST_F(SettingsProgram, WithoutAScriptTheProgramOpensAndClosesAndSavesNothing) {
  EXPECT_EQ(RunProgram(TYPHRASETTINGS_PATH, device_.path(), ""), 0);
  EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
}

}  // namespace
