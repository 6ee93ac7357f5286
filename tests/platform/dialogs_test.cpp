// Dialogs from templates, their procedure's messages, activation and the dialog keyboard.
#include "controls_support.h"

using namespace controls_support;

namespace {

struct DialogLog {
  std::vector<Heard> heard;
  // The procedure's own answers; FALSE lets the dialog's handling run.
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> answer;
  int Count(UINT message) const {
    int n = 0;
    for (const Heard& h : heard) n += h.message == message;
    return n;
  }
  std::vector<WORD> Commands() const { return CommandsOf(heard); }
};
DialogLog* g_log = nullptr;

INT_PTR RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_log == nullptr) return FALSE;
  g_log->heard.push_back(Heard{dialog, message, wParam, lParam});
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
  return g_log->answer ? g_log->answer(dialog, message, wParam, lParam) : FALSE;
}

const DLGITEMRESOURCE kItems[] = {
    {WC_LISTVIEWW, nullptr, WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 0, 100, 100, 4005},
    {WC_EDITW, u"text", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 0, 110, 100, 20, 4004},
    {WC_STATICW, u"caption", WS_VISIBLE, 0, 0, 140, 100, 20, 4006},
};
const DLGRESOURCE kDialog = {WS_VISIBLE, 0x20000000u, 0, 0, 0, 0, nullptr, u"System", 8, kItems, 3};

class DialogTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_log = &log;
    ASSERT_TRUE(PlatformAddDialogResource(nullptr, 3002, &kDialog));
  }
  void TearDown() override {
    ControlsTest::TearDown();
    g_log = nullptr;
  }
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
  EXPECT_EQ(SendMessageW(dialog, WM_USER + 2, 0, 0), 42);
  EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORSTATIC, 0, 0), reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)));
  // WM_CLOSE that the procedure leaves becomes IDCANCEL.
  SendMessageW(dialog, WM_CLOSE, 0, 0);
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
  ASSERT_EQ(log.Count(WM_ACTIVATE), 2);
  EXPECT_EQ(LOWORD(log.heard.back().wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(log.heard.back().lParam), other);
  std::vector<Heard> activations = recorder.Of(WM_ACTIVATE);
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(LOWORD(activations[0].wParam), WA_ACTIVE);

  // The foreground dialog being destroyed hears it first.
  SetForegroundWindow(dialog);
  log.heard.clear();
  DestroyWindow(dialog);
  ASSERT_GE(log.heard.size(), 2u);
  EXPECT_EQ(log.heard[0].message, WM_ACTIVATE);
  EXPECT_EQ(LOWORD(log.heard[0].wParam), WA_INACTIVE);
  EXPECT_EQ(log.heard[1].message, WM_DESTROY);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(DialogTest, TheDialogKeyboardTurnsEnterAndEscapeIntoCommandsUnlessTheControlWantsThem) {
  HWND dialog = Make();
  HWND list = GetDlgItem(dialog, 4005);
  HWND edit = GetDlgItem(dialog, 4004);
  auto feed = [&](HWND target, UINT message, WPARAM key) {
    MSG msg{target, message, key, 1, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(dialog, &msg));
    PlatformPumpMessages();
  };
  SetFocus(list);
  feed(list, WM_KEYDOWN, VK_RETURN);
  feed(list, WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(log.Commands(), (std::vector<WORD>{IDOK, IDCANCEL}));
  // Tab goes to the next control that takes it (the static does not) and round again.
  feed(list, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), edit);
  feed(edit, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), list);
  // A digit on the edit is translated: its character arrives.
  SetFocus(edit);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
  feed(edit, WM_KEYDOWN, '7');
  EXPECT_EQ(TextOf(edit), u"7");
  // Messages of other windows are not the dialog's.
  HWND other = Parent();
  MSG foreign{other, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  EXPECT_FALSE(IsDialogMessageW(dialog, &foreign));
  EXPECT_EQ(log.Commands().size(), 2u);

  // A control that wants every key gets Enter itself.
  static WNDPROC listProc = nullptr;
  auto wantsAll = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    return CallWindowProcW(listProc, window, message, wParam, lParam);
  };
  listProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(list, GWLP_WNDPROC));
  SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(wantsAll)));
  feed(list, WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(log.Commands().size(), 2u);
}

TEST_F(DialogTest, EnablingSendsWmEnableAndReportsTheStateBefore) {
  HWND dialog = Make();
  HWND list = GetDlgItem(dialog, 4005);
  SetFocus(list);
  EXPECT_FALSE(EnableWindow(list, FALSE));
  EXPECT_TRUE(EnableWindow(list, FALSE)) << "no change: still reports it was disabled";
  EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & WS_DISABLED, 0);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(list, TRUE));
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & WS_DISABLED, 0);
  EXPECT_FALSE(EnableWindow(nullptr, TRUE));
  // Disabled controls are skipped by the tab order.
  EnableWindow(list, FALSE);
  EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, FALSE), GetDlgItem(dialog, 4004));
}

}  // namespace
