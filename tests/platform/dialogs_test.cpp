// Dialogs from templates, their procedure's messages, activation and the dialog keyboard,
// modal dialogs and their message loop, and the shell's set-up of a full-screen dialog.
#include "controls_support.h"
#include "platform/sip.h"
#include "scenix/SxScript.h"

using namespace controls_support;

namespace {

// Holds what the dialog procedure hears, in order of arrival and including messages sent during
// creation, together with the hook by which a test answers them.
struct DialogLog {
  std::vector<Heard> heard;
  // The procedure's own answers; FALSE lets the dialog's handling run.
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> answer;
  int Count(UINT message) const {
    int n = 0;
    // Each comparison counts as 0 or 1.
    for (const Heard& h : heard) n += h.message == message;
    return n;
  }
  std::vector<WORD> Commands() const { return CommandsOf(heard); }
};
// A dialog procedure is a plain function with no access to the fixture, so it finds the current
// test's log here. It is null outside a test.
DialogLog* g_log = nullptr;

// The message is logged before the answer runs, so it is on record even when the answer destroys
// the dialog or causes further messages. Without an answer the result is FALSE and the dialog's
// default handling follows.
INT_PTR RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_log == nullptr) return FALSE;
  g_log->heard.push_back(Heard{dialog, message, wParam, lParam});
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
  return g_log->answer ? g_log->answer(dialog, message, wParam, lParam) : FALSE;
}

// The order matters: it is the tab order, so the list comes first and the edit second. The static
// has no WS_TABSTOP and is passed over.
const DLGITEMRESOURCE kItems[] = {
    {WC_LISTVIEWW, nullptr, WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 0, 100, 100, 4005},
    {WC_EDITW, u"text", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 0, 110, 100, 20, 4004},
    {WC_STATICW, u"caption", WS_VISIBLE, 0, 0, 140, 100, 20, 4006},
};
// The style lacks WS_POPUP on purpose of the first test, which expects the created dialog to have
// it. The closing 3 is the length of kItems and must change with it.
const DLGRESOURCE kDialog = {WS_VISIBLE, 0x20000000u, 0, 0, 0, 0, nullptr, u"System", 8, kItems, 3};

class DialogTest : public ControlsTest {
 protected:
  // The log is in place before any dialog can be made, since creation already sends messages.
  void SetUp() override {
    ControlsTest::SetUp();
    g_log = &log;
    ASSERT_TRUE(PlatformAddDialogResource(nullptr, 3002, &kDialog));
  }
  void TearDown() override {
    // The base cleans up first, while g_log still points to a live log, so messages sent during
    // the clean-up have somewhere to go. Only then is the pointer cleared, as the log ends with
    // the fixture.
    ControlsTest::TearDown();
    g_log = nullptr;
  }
  // The parameter arrives as the lParam of WM_INITDIALOG. If creation fails, the null handle is
  // both remembered in made and returned.
  HWND Make(LPARAM parameter = 77, HWND parent = nullptr) {
    HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(3002), parent, RecordingDialogProc, parameter);
    made.push_back(d);
    return d;
  }
  DialogLog log;
};

TEST_F(DialogTest, ATemplateMakesTheDialogAndItsControlsBeforeWmInitDialog) {
  HWND dialog = Make();
  ASSERT_NE(dialog, nullptr);
  WCHAR name[32] = {};
  GetClassNameW(dialog, name, 32);
  EXPECT_EQ(std::u16string(name), u"Dialog");
  EXPECT_EQ(GetWindowLongW(dialog, GWL_EXSTYLE), 0x20000000);
  EXPECT_NE(GetWindowLongW(dialog, GWL_STYLE) & WS_POPUP, 0);
  HWND list = GetDlgItem(dialog, 4005);
  HWND edit = GetDlgItem(dialog, 4004);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetDlgCtrlID(edit), 4004);
  EXPECT_EQ(GetDlgItem(dialog, 1234), nullptr);
  EXPECT_EQ(TextOf(edit), u"text");
  EXPECT_NE(SendMessageW(edit, WM_GETFONT, 0, 0), 0) << "the template's font went to the controls";
  EXPECT_EQ(SendMessageW(dialog, WM_GETFONT, 0, 0), SendMessageW(edit, WM_GETFONT, 0, 0));

  ASSERT_GE(log.heard.size(), 1u);
  // This points into the log's vector, so it must not be used once another message has been
  // recorded.
  const Heard* init = nullptr;
  for (const Heard& h : log.heard) {
    if (h.message == WM_INITDIALOG) init = &h;
  }
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->lParam, 77) << "the creation parameter";
  EXPECT_EQ(reinterpret_cast<HWND>(init->wParam), list) << "the first control that takes the tab key";
  EXPECT_EQ(GetWindowLongPtrW(dialog, GWLP_USERDATA), 77);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(GetFocus(), list) << "the activated dialog gives the focus to its first control";

  // Unknown templates, and a procedure that gives up on the dialog while it initialises.
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(3003), nullptr, RecordingDialogProc, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // The dialog destroys itself inside WM_INITDIALOG, and the creator must then return null instead
  // of a dead handle, even though the procedure answered TRUE.
  log.answer = [](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) DestroyWindow(d);
    return TRUE;
  };
  EXPECT_EQ(Make(), nullptr);
}

TEST_F(DialogTest, TheProceduresResultIsTheMessagesResultAndFalseGivesTheDefault) {
  log.answer = [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_CTLCOLORSTATIC) return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    if (message == WM_USER + 2) return 42;
    return FALSE;
  };
  HWND dialog = Make();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 4005)) << "TRUE from WM_INITDIALOG focuses the first control";
  // The 42 comes straight back from the procedure's return value, just like the brush below;
  // nothing has to be stored in the window first.
  EXPECT_EQ(SendMessageW(dialog, WM_USER + 2, 0, 0), 42);
  EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORSTATIC, 0, 0), reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)));
  // WM_CLOSE that the procedure leaves becomes IDCANCEL.
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  // The default handling only sends the command. Ending the dialog is left to the procedure, which
  // here does nothing, so the window survives.
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_EQ(log.Commands(), std::vector<WORD>{IDCANCEL});
}

TEST_F(DialogTest, AShownDialogIsActivatedAndHearsWhenItIsNoLonger) {
  HWND dialog = Make();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetForegroundWindow(), dialog);
  ASSERT_EQ(log.Count(WM_ACTIVATE), 1);
  HWND other = Parent();
  SetForegroundWindow(other);
  // The count runs on from the creation: one message for becoming active and a second for losing
  // it, whose lParam names the window that takes over.
  ASSERT_EQ(log.Count(WM_ACTIVATE), 2);
  EXPECT_EQ(LOWORD(log.heard.back().wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(log.heard.back().lParam), other);
  std::vector<Heard> activations = recorder.Of(WM_ACTIVATE);
  // Just one activation means that the other window was not activated when it was made, only by
  // SetForegroundWindow.
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(LOWORD(activations[0].wParam), WA_ACTIVE);

  // The foreground dialog being destroyed hears it first.
  SetForegroundWindow(dialog);
  // Cleared so that the indexes below count from the start of the destruction.
  log.heard.clear();
  DestroyWindow(dialog);
  ASSERT_GE(log.heard.size(), 2u);
  EXPECT_EQ(log.heard[0].message, WM_ACTIVATE);
  EXPECT_EQ(LOWORD(log.heard[0].wParam), WA_INACTIVE);
  EXPECT_EQ(log.heard[1].message, WM_DESTROY);
  // The other window still exists, but the foreground is not handed to it.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(DialogTest, TheDialogKeyboardTurnsEnterAndEscapeIntoCommandsUnlessTheControlWantsThem) {
  HWND dialog = Make();
  HWND list = GetDlgItem(dialog, 4005);
  HWND edit = GetDlgItem(dialog, 4004);
  // Plays the part of a message loop: it offers the message to the dialog, then pumps, so that
  // anything posted as a result, such as a translated character, has arrived before the test
  // looks.
  auto feed = [&](HWND target, UINT message, WPARAM key) {
    MSG msg{target, message, key, 1, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(dialog, &msg));
    PlatformPumpMessages();
  };
  SetFocus(list);
  feed(list, WM_KEYDOWN, VK_RETURN);
  feed(list, WM_KEYDOWN, VK_ESCAPE);
  // The template has no button with either id, so the commands come from the keys alone.
  EXPECT_EQ(log.Commands(), (std::vector<WORD>{IDOK, IDCANCEL}));
  // Tab goes to the next control that takes it (the static does not) and round again.
  feed(list, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), edit);
  feed(edit, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), list);
  // A digit on the edit is translated: its character arrives.
  SetFocus(edit);
  // The edit starts with the template's text, which would otherwise mix with the typed digit.
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
  feed(edit, WM_KEYDOWN, '7');
  EXPECT_EQ(TextOf(edit), u"7");
  // Messages of other windows are not the dialog's.
  HWND other = Parent();
  MSG foreign{other, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  // FALSE tells the caller to dispatch the message itself, and the Enter adds no command to the
  // two already logged.
  EXPECT_FALSE(IsDialogMessageW(dialog, &foreign));
  EXPECT_EQ(log.Commands().size(), 2u);

  // A control that wants every key gets Enter itself.
  static WNDPROC listProc = nullptr;
  auto wantsAll = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    return CallWindowProcW(listProc, window, message, wParam, lParam);
  };
  // The old procedure is saved before the new one goes in, since the new one passes nearly
  // everything on to it.
  listProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(list, GWLP_WNDPROC));
  SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(wantsAll)));
  feed(list, WM_KEYDOWN, VK_RETURN);
  // The feed still expects TRUE, as the dialog has dealt with the message, but Enter went to the
  // list and made no third IDOK or IDCANCEL.
  EXPECT_EQ(log.Commands().size(), 2u);
}

TEST_F(DialogTest, EnablingSendsWmEnableAndReportsTheStateBefore) {
  HWND dialog = Make();
  HWND list = GetDlgItem(dialog, 4005);
  SetFocus(list);
  // The result is whether the window was disabled before the call: FALSE the first time, TRUE the
  // second.
  EXPECT_FALSE(EnableWindow(list, FALSE));
  EXPECT_TRUE(EnableWindow(list, FALSE)) << "no change: still reports it was disabled";
  EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & WS_DISABLED, 0);
  // A disabled window cannot keep the focus, and the focus is not passed to another control.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(list, TRUE));
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & WS_DISABLED, 0);
  EXPECT_FALSE(EnableWindow(nullptr, TRUE));
  // Disabled controls are skipped by the tab order.
  EnableWindow(list, FALSE);
  // Starting from null asks for the first tab stop. That would be the list, so getting the edit
  // shows the skip.
  EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, FALSE), GetDlgItem(dialog, 4004));
}

// ---- modal dialogs ------------------------------------------------------------------------------

constexpr UINT kEndNow = WM_USER + 5;

TEST_F(DialogTest, AModalDialogRunsItsLoopUntilEndDialogWithItsOwnerDisabled) {
  HWND owner = Parent();
  // Noted while the dialog is up, because the owner is enabled again by the time DialogBoxParamW
  // returns.
  bool ownerDisabledMeanwhile = false;
  HWND shown = nullptr;
  // Each step sets off the next through the modal loop: the posted Enter becomes IDOK, IDOK posts
  // kEndNow, and kEndNow ends the dialog with 42.
  log.answer = [&](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      // What the user does once the dialog is up: Enter on its list, then a message that ends it.
      PostMessageW(GetDlgItem(d, 4005), WM_KEYDOWN, VK_RETURN, 1);
      return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      ownerDisabledMeanwhile = !IsWindowEnabled(owner);
      // DialogBoxParamW returns only the result, so the handle is kept here to check later that
      // the window is gone.
      shown = IsWindowVisible(d) ? d : nullptr;
      // Posted and not ended on the spot, so the loop has to go round again after the command.
      PostMessageW(d, kEndNow, 0, 0);
      return TRUE;
    }
    if (message == kEndNow) {
      EndDialog(d, 42);
      return TRUE;
    }
    return FALSE;
  };
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3002), owner, RecordingDialogProc, 9), 42);
  EXPECT_EQ(log.Commands(), std::vector<WORD>{IDOK}) << "the loop runs the dialog keyboard";
  EXPECT_TRUE(ownerDisabledMeanwhile);
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(IsWindow(shown));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetForegroundWindow(), owner);
}

TEST_F(DialogTest, AModalDialogEndedWhileItInitialisesIsNeverShownAndAQuitEndsTheLoop) {
  log.answer = [](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) EndDialog(d, 5);
    return FALSE;
  };
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3002), nullptr, RecordingDialogProc, 0), 5);
  // The template has WS_VISIBLE, so showing must wait until WM_INITDIALOG is over and be dropped
  // if the dialog has already ended.
  EXPECT_EQ(log.Count(WM_SHOWWINDOW), 0);

  // The program ends while the dialog is up: the quit is left for the loops outside.
  log.heard.clear();
  log.answer = [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) PostQuitMessage(7);
    return FALSE;
  };
  // A quit gives 0, not the exit code 7, which stays in the WM_QUIT message.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3002), nullptr, RecordingDialogProc, 0), 0);
  EXPECT_EQ(log.Count(WM_DESTROY), 1);
  MSG msg{};
  // Besides checking the message, PM_REMOVE takes it out of the queue, where it would end the next
  // loop to run on this thread.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(DialogTest, AModalDialogNeedsItsTemplateAndAnOwnerThatExistsAndEndDialogADialog) {
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3003), nullptr, RecordingDialogProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // A made-up value that is no window. Both refusals give -1, which differs from the 0 of a quit.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3002), reinterpret_cast<HWND>(std::uintptr_t{0x7777}),
                            RecordingDialogProc, 0),
            -1);
  // Both calls fail before a dialog exists, so the procedure is never asked to initialise one.
  EXPECT_EQ(log.Count(WM_INITDIALOG), 0);
  // A real window that is not a dialog is refused just like null.
  EXPECT_FALSE(EndDialog(Parent(), 1));
  EXPECT_FALSE(EndDialog(nullptr, 1));
}

// ---- the shell's full-screen dialogs -------------------------------------------------------------

constexpr DWORD kShellFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;

// A modal dialog the shell sets up, confirmed by a script's tap on its Done box.
TEST_F(DialogTest, AShellDialogHasADoneBoxAnEmptyBarAndThePanelDownAndAScriptDrivesItsLoop) {
  // The panel has to be up first, or finding it down later would prove nothing.
  ASSERT_TRUE(SipShowIM(SIPF_ON));
  log.answer = [](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SHINITDLGINFO init{SHIDIM_FLAGS, d, kShellFlags};
      EXPECT_TRUE(SHInitDialog(&init));
      EXPECT_TRUE(SHInitDialog(&init)) << "a second set-up adds nothing";
      return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(d, IDOK);
    return message == WM_COMMAND;
  };
  const int barHeight = PlatformSoftKeyBarHeight();
  SxScript script;
  HWND dialog = nullptr;
  // The steps are only queued here. They run in order inside the modal loop further down, so the
  // first one can look up the dialog and store it for the later ones.
  script.Call([&] {
    dialog = GetForegroundWindow();
    RECT r{};
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.top, 0);
    // The screen is 240 by 320, and the dialog leaves the bar's height free at the bottom.
    EXPECT_EQ(r.bottom, 320 - barHeight);
    EXPECT_EQ(r.right, 240);
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    SipGetInfo(&sip);
    EXPECT_EQ(sip.fdwFlags & SIPF_ON, 0u) << "the panel went down";
    HWND bar = SHFindMenuBar(dialog);
    ASSERT_NE(bar, nullptr);
    GetWindowRect(bar, &r);
    EXPECT_EQ(r.top, 320 - barHeight) << "the empty bar sits under the dialog";
    // Bars are top-level windows owned by the dialog, while strips are its children with the
    // strip's id. One of each shows that the second SHInitDialog made no duplicates.
    int bars = 0, strips = 0;
    for (HWND h = FindWindowW(nullptr, nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
      bars += GetWindow(h, GW_OWNER) == dialog;
    }
    for (HWND h = GetWindow(dialog, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
      strips += GetDlgCtrlID(h) == PLATFORM_TITLE_STRIP_ID;
    }
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(strips, 1);
  });
  script.Tap(60, barHeight / 2);  // the title, not the box: nothing
  script.Call([&] { EXPECT_TRUE(log.Commands().empty()); });
  script.Rotate();
  script.Call([&] {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, PLATFORM_TITLE_STRIP_ID), &r);
    EXPECT_EQ(r.right, 320) << "the strip spans the turned dialog";
  });
  // This runs after the turn, when the screen is 320 wide: x is 310, ten pixels in from the right
  // edge, where the Done box now sits. On the upright screen that point would lie outside.
  script.Tap(320 - 10, barHeight / 2);
  SxScript* before = SxScriptInstall(&script);
  INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3002), nullptr, RecordingDialogProc, 0);
  // The script is a local object, so the previous one goes back before this one is destroyed.
  SxScriptInstall(before);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(script.Errors().empty()) << script.Errors().front();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(log.Commands(), std::vector<WORD>{IDOK});
  EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
