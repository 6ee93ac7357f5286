// A headless script driving a dialog with an edit box and soft-key bars: typed text,
// hardware keys, soft keys, popup menu items and message-box answers.
#include "controls_support.h"
#include "platform/text.h"
#include "scenix/SxScript.h"

using namespace controls_support;

namespace {

// Runs a scripted session against a small dialog and checks what the dialog procedure saw. The
// tables describe one edit and a two-button bar whose second button opens a popup. The script
// supplies the input through the message loop, while the dialog procedure records commands and
// message-box answers through g_seen. The resources must be registered before the dialog is
// created, since WM_INITDIALOG builds the bar from them. A second test checks only the parsing of
// script lines.
const MENURESOURCEITEM kPopupItems[] = {{0, 3106, u"Delete", nullptr, 0}, {0, 3105, u"Delete All", nullptr, 0}};
const MENURESOURCEITEM kMenu[] = {{0, 3102, u"Add", nullptr, 0}, {MF_POPUP, 0, u"Menu", kPopupItems, 2}};
// The last value of a button picks the entry of kMenu whose popup it opens: 1 is "Menu". The first
// button has none and sends its own command.
const SHMENUBARBUTTON kButtons[] = {{3100, u"Add", TBSTATE_ENABLED, 0, NOMENU},
                                    {3101, u"Menu", TBSTATE_ENABLED, TBSTYLE_DROPDOWN, 1}};
const DLGITEMRESOURCE kItems[] = {{WC_EDITW, u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 4, 4, 200, 24, 4004}};
const DLGRESOURCE kDialog = {0, 0, 0, 0, 240, 294, u"Script", nullptr, 0, kItems, 1};

struct Seen {
  std::vector<WORD> commands;
  std::vector<int> answers;
};
Seen* g_seen = nullptr;

INT_PTR ScriptDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      SHMENUBARINFO bar{};
      bar.cbSize = sizeof bar;
      bar.hwndParent = dialog;
      bar.nToolBarId = 3055;
      SHCreateMenuBar(&bar);
      return TRUE;
    }
    case WM_COMMAND:
      // A notification carries its code in the high word. Recording those would mix the edit's
      // changes with the commands under test.
      if (HIWORD(wParam) != 0) return TRUE;  // the edit's notifications
      g_seen->commands.push_back(LOWORD(wParam));
      if (LOWORD(wParam) == 3105) {
        // The box runs inside the command handler, so its answer must already be queued or it
        // falls back to the default button, here the second one, No.
        g_seen->answers.push_back(MessageBoxW(dialog, u"Permanently delete ALL items?", u"Script",
                                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
      }
      return TRUE;
    default:
      return FALSE;
  }
}

TEST_F(ControlsTest, AScriptTypesPressesKeysChoosesItemsAndAnswersMessageBoxes) {
  const MENURESOURCE menu{kMenu, 2};
  const SHMENUBARRESOURCE bar{3055, kButtons, 2};
  ASSERT_TRUE(PlatformAddMenuResource(nullptr, 3055, &menu));
  ASSERT_TRUE(PlatformAddMenuBarResource(nullptr, 3055, &bar));
  Seen seen;
  // Set before the dialog exists, because its procedure writes through this pointer on any
  // command.
  g_seen = &seen;
  HWND dialog = CreateDialogIndirectParamW(nullptr, &kDialog, nullptr, ScriptDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  made.push_back(dialog);
  ShowWindow(dialog, SW_SHOW);
  HWND edit = GetDlgItem(dialog, 4004);
  EXPECT_EQ(GetFocus(), edit);

  SxScript script;
  std::string error;
  ASSERT_TRUE(
      script.Parse("text hi there  # a comment\n"
                   "key 0x33\n"
                   "char 0x21\n"
                   "softkey 1\n"
                   "answer yes\n"
                   "softkey 2\n"
                   "menu 3105\n"
                   "softkey 2\n"
                   "key 0x28\n"
                   "key 0x0D\n"
                   "menu 3104\n",
                   &error))
      << error;
  // The previously installed script is kept and put back after the loop, so this local one is not
  // left installed.
  SxScript* before = SxScriptInstall(&script);
  MSG msg{};
  while (SxGetMessage(&msg)) {
    // Dialog keys are offered to the dialog first, and only what it declines is translated and
    // dispatched.
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  SxScriptInstall(before);
  g_seen = nullptr;

  // "hi there" was typed as text, key 0x33 gave the "3" through translation, and char 0x21 gave
  // the "!".
  EXPECT_EQ(TextOf(edit), u"hi there3!");
  // The first soft key sends 3100. The popup is opened twice: "menu 3105" picks the item by its
  // id, then Down and Return reach the same item as the second row.
  EXPECT_EQ(seen.commands, (std::vector<WORD>{3100, 3105, 3105}));
  EXPECT_EQ(seen.answers, (std::vector<int>{IDYES, IDNO})) << "the second box had no answer queued";
  // By the time "menu 3104" runs the popup has closed. The step is recorded as an error and does
  // not stop the script.
  ASSERT_EQ(script.Errors().size(), 1u);
  EXPECT_NE(script.Errors()[0].find("no popup menu is open"), std::string::npos) << script.Errors()[0];
}

TEST(ControlScriptText, NewCommandsCheckTheirArguments) {
  const char* bad[] = {"answer maybe", "answer", "key 300", "key 5 0", "char 0",
                       "char",         "text",   "text   ", "menu",    "menu x"};
  for (const char* line : bad) {
    SxScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(line, &error)) << line;
    // Searching backwards from position 0 is a test for "starts with".
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << line << ": " << error;
    // A refused script keeps no steps, so nothing of it can run by accident.
    EXPECT_EQ(script.StepCount(), 0u) << line;
  }
  SxScript script;
  std::string error;
  // An answer may be a word in either case or a button's number, and a key may bring its own key
  // data.
  EXPECT_TRUE(script.Parse("answer NO\nanswer 7\nkey 0x32 0x2A0001\nchar 65\ntext a b\nmenu 3105\n", &error)) << error;
  EXPECT_EQ(script.StepCount(), 6u);
}

}  // namespace
