// Menus and templates, soft-key bars and their popup menus, the back key, full-screen
// dialogs, the taskbar, and message boxes answered without a screen.
#include "controls_support.h"

using namespace controls_support;

namespace {

// Entries here and in the two menus below give flags, command id, text, popup items and their
// count. Order matters to the tests: position 0 is Edit (3103), position 1 is Delete (3106) and
// position 4 is Exit (3104), and the key and tap checks rely on it.
const MENURESOURCEITEM kPopupItems[] = {
    {0, 3103, u"Edit", nullptr, 0},       {0, 3106, u"Delete", nullptr, 0}, {0, 3102, u"Add", nullptr, 0},
    {0, 3105, u"Delete All", nullptr, 0}, {0, 3104, u"Exit", nullptr, 0},
};
// The MF_POPUP entry carries no id and points at its items; its count of 5 must change with
// kPopupItems.
const MENURESOURCEITEM kListMenu[] = {
    {0, 3102, u"Add", nullptr, 0},
    {MF_POPUP, 0, u"Menu", kPopupItems, 5},
};
const MENURESOURCEITEM kEditMenu[] = {{0, 3100, u"Done", nullptr, 0}, {0, 3101, u"Cancel", nullptr, 0}};
// These buttons have no text, so a test that needs a caption sets one. The last field ties a
// button to the menu: NOMENU makes it send its command, while 1 opens the popup at position 1 of
// kListMenu.
const SHMENUBARBUTTON kListButtons[] = {
    {3100, nullptr, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, NOMENU},
    {3101, nullptr, TBSTATE_ENABLED, TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE, 1},
};
// Both buttons are NOMENU, so here the right key sends 3101, where on the list bar it opens a
// popup.
const SHMENUBARBUTTON kEditButtons[] = {
    {3100, u"Done", TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, NOMENU},
    {3101, u"Cancel", TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, NOMENU},
};

// Fixture for soft-key bars: it registers a list template with a popup and an edit template
// without one, and makes a foreground owner for them. Bar builds a bar from either template, and
// Tap, TapSoftKey and Key then drive it through simulated pen and key input, pumping messages so
// that the results are recorded by the time they return.
class MenuBarTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    const MENURESOURCE list{kListMenu, 2}, edit{kEditMenu, 2};
    ASSERT_TRUE(PlatformAddMenuResource(nullptr, 3055, &list));
    ASSERT_TRUE(PlatformAddMenuResource(nullptr, 3050, &edit));
    const SHMENUBARRESOURCE listBar{3055, kListButtons, 2}, editBar{3050, kEditButtons, 2};
    ASSERT_TRUE(PlatformAddMenuBarResource(nullptr, 3055, &listBar));
    ASSERT_TRUE(PlatformAddMenuBarResource(nullptr, 3050, &editBar));
    // The work area leaves 26 rows free at the top and ends at 320. The expected positions of bars
    // and full-screen dialogs in these tests come from this rectangle.
    RECT work{0, 26, 240, 320};
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0);
    owner = Parent();
    // Soft keys go to the bar of the foreground window, so without this call the taps and keys
    // would not reach the owner's bar.
    SetForegroundWindow(owner);
  }
  // Creates a bar for the owner from the template with this id. The expectation does not stop the
  // test on failure, so callers that need the window check the result themselves.
  HWND Bar(UINT id, DWORD flags = 0) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = owner;
    info.dwFlags = flags;
    info.nToolBarId = id;
    EXPECT_TRUE(SHCreateMenuBar(&info));
    made.push_back(info.hwndMB);
    return info.hwndMB;
  }
  // A button's text (when given) or state.
  void SetButton(HWND bar, int command, LPCWSTR text, BYTE state = 0) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    // Just one of the two is changed per call. When text is given, the state field is not in the
    // mask, so its default of 0 does not disable the button; a null text with state 0 does disable
    // it.
    info.dwMask = text != nullptr ? TBIF_TEXT : TBIF_STATE;
    info.pszText = const_cast<LPWSTR>(text);
    info.fsState = state;
    EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info)));
  }
  // Coordinates are screen coordinates. Pumping between down and up lets the press be handled
  // before the release arrives, and the second pump delivers any command that the release posted.
  void Tap(int x, int y) {
    PlatformPenInput(WM_LBUTTONDOWN, x, y);
    PlatformPumpMessages();
    PlatformPenInput(WM_LBUTTONUP, x, y);
    PlatformPumpMessages();
  }
  // Keys count from 1, the left one. The tap lands in the middle of the key's rectangle. A failed
  // assertion here leaves just this helper, not the calling test.
  void TapSoftKey(int n) {
    RECT r{};
    ASSERT_TRUE(PlatformSoftKeyRect(n, &r));
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Down and up are both queued before a single pump, so a test that expects one command also
  // shows that the release does not send a second.
  void Key(BYTE key) {
    PlatformKeyEvent(key, 0, 0);
    PlatformKeyEvent(key, KEYEVENTF_KEYUP, 0);
    PlatformPumpMessages();
  }
  HWND owner = nullptr;
};

TEST_F(ControlsTest, MenusHoldItemsByCommandAndByPosition) {
  HMENU popup = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(popup, MF_STRING, 3103, u"Edit"));
  // The separator takes position 1, which puts Delete All at position 2.
  ASSERT_TRUE(AppendMenuW(popup, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(popup, MF_STRING | MF_GRAYED, 3105, u"Delete All"));
  HMENU menu = CreateMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 3102, u"Add"));
  // With MF_POPUP the id parameter carries the popup's handle instead of a command.
  ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"Menu"));
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(GetMenuItemID(menu, 0), 3102u);
  EXPECT_EQ(GetMenuItemID(menu, 1), 0xFFFFFFFFu) << "a popup has no id";
  EXPECT_EQ(GetSubMenu(menu, 1), popup);
  EXPECT_EQ(GetSubMenu(menu, 0), nullptr);

  // By command the popups are searched too; the result is the state before.
  EXPECT_EQ(EnableMenuItem(menu, 3105, MF_BYCOMMAND | MF_ENABLED), static_cast<DWORD>(MF_GRAYED));
  // The call before this one enabled the item, so the previous state reported here is MF_ENABLED.
  EXPECT_EQ(EnableMenuItem(menu, 3105, MF_BYCOMMAND | MF_GRAYED), static_cast<DWORD>(MF_ENABLED));
  // Position 0 of the popup is Edit. It stays grey from here on, which the item query further down
  // checks.
  EXPECT_EQ(EnableMenuItem(popup, 0, MF_BYPOSITION | MF_GRAYED), static_cast<DWORD>(MF_ENABLED));
  // MF_BYCOMMAND is zero, so leaving it out still searches by command; an unknown command gives
  // all bits set.
  EXPECT_EQ(EnableMenuItem(menu, 9999, MF_GRAYED), 0xFFFFFFFFu);

  MENUITEMINFOW set{};
  set.cbSize = sizeof set;
  set.fMask = MIIM_TYPE;
  set.fType = MFT_STRING;
  set.dwTypeData = const_cast<LPWSTR>(u"Bearbeiten");
  // FALSE means by command, so the call finds Edit inside the popup although it is given the outer
  // menu.
  EXPECT_TRUE(SetMenuItemInfoW(menu, 3103, FALSE, &set));
  // Room for four characters and the terminator: the ten letters of Bearbeiten are cut to Bear,
  // while cch comes back as 10.
  WCHAR text[5] = {};
  MENUITEMINFOW get{};
  get.cbSize = sizeof get;
  get.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID;
  get.dwTypeData = text;
  get.cch = 5;
  EXPECT_TRUE(GetMenuItemInfoW(popup, 0, TRUE, &get));
  EXPECT_EQ(std::u16string(text), u"Bear") << "cut to the buffer";
  EXPECT_EQ(get.cch, 10u) << "the whole length";
  // The grey state set by position has survived the change of text.
  EXPECT_EQ(get.fState, static_cast<UINT>(MFS_GRAYED));
  EXPECT_EQ(get.wID, 3103u);
  EXPECT_FALSE(SetMenuItemInfoW(menu, 4242, FALSE, &set));

  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(IsMenu(popup)) << "the menu's popups go with it";

  // From a template.
  const MENURESOURCE resource{kListMenu, 2};
  ASSERT_TRUE(PlatformAddMenuResource(nullptr, 3055, &resource));
  HMENU loaded = LoadMenuW(nullptr, MAKEINTRESOURCEW(3055));
  ASSERT_NE(loaded, nullptr);
  HMENU inner = GetSubMenu(loaded, 1);
  ASSERT_EQ(GetMenuItemCount(inner), 5);
  EXPECT_EQ(GetMenuItemID(inner, 4), 3104u);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(3056)), nullptr);
  DestroyMenu(loaded);
}

TEST_F(MenuBarTest, ABarSitsAtTheBottomOfTheWorkAreaAndItsKeysSendCommands) {
  HWND bar = Bar(3055);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SHFindMenuBar(owner), bar);
  EXPECT_EQ(GetParent(bar), owner) << "owned by the window it serves";
  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.bottom, 320);
  // With a bar height of 26 the top edge is at 320 - 26 = 294.
  EXPECT_EQ(r.top, 320 - PlatformSoftKeyBarHeight());
  EXPECT_EQ(PlatformSoftKeyBarHeight(), 26);
  EXPECT_TRUE(IsWindowVisible(bar));

  SetButton(bar, 3100, u"Add");
  SetButton(bar, 3101, u"Menu");
  WCHAR text[16] = {};
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | TBIF_STATE | TBIF_COMMAND;
  info.pszText = text;
  info.cchText = 16;
  // The result is the button's index, 1 for the second button, and -1 for an unknown command. The
  // message is addressed by command id, not by position.
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 3101, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(std::u16string(text), u"Menu");
  EXPECT_EQ(info.fsState, TBSTATE_ENABLED);
  EXPECT_EQ(info.idCommand, 3101);
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 9999, reinterpret_cast<LPARAM>(&info)), -1);

  TapSoftKey(1);
  ASSERT_EQ(recorder.Commands(), std::vector<WORD>{3100});
  EXPECT_EQ(reinterpret_cast<HWND>(recorder.Of(WM_COMMAND)[0].lParam), bar);
  // VK_F1 stands for the left soft key and VK_F2 for the right one.
  Key(VK_F1);
  EXPECT_EQ(recorder.Commands(), (std::vector<WORD>{3100, 3100})) << "the hardware soft key, once";

  // A disabled key does nothing.
  SetButton(bar, 3100, nullptr, 0);
  TapSoftKey(1);
  Key(VK_F1);
  EXPECT_EQ(recorder.Commands().size(), 2u);
}

TEST_F(MenuBarTest, TheRightKeyOpensItsPopupAfterAskingTheOwnerAndAnItemPostsItsCommand) {
  HWND bar = Bar(3055);
  HMENU popup = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 3101));
  ASSERT_NE(popup, nullptr);
  // The left button is NOMENU, so it has no popup to give.
  EXPECT_EQ(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 3100), 0);
  // The owner greys Delete All as it hears the menu open.
  recorder.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    // The owner changes the popup while it is opening, so the item is already grey when a choice
    // is tried. The handler stays in place, so this happens again at each later opening.
    if (message == WM_INITMENUPOPUP) EnableMenuItem(reinterpret_cast<HMENU>(wParam), 3105, MF_GRAYED);
    return false;
  };
  TapSoftKey(2);
  ASSERT_EQ(recorder.Count(WM_INITMENUPOPUP), 1);
  EXPECT_EQ(recorder.Of(WM_INITMENUPOPUP)[0].wParam, reinterpret_cast<WPARAM>(popup));
  EXPECT_EQ(PlatformOpenPopupMenu(), popup);
  EXPECT_TRUE(recorder.Commands().empty());
  // A refused choice leaves the popup open, which is why Exit can still be chosen two lines on.
  EXPECT_FALSE(PlatformChooseMenuItem(3105)) << "greyed";
  EXPECT_FALSE(PlatformChooseMenuItem(4242));
  EXPECT_TRUE(PlatformChooseMenuItem(3104));
  EXPECT_EQ(PlatformOpenPopupMenu(), nullptr);
  // The command is posted, so it is read after a pump, though the popup has already closed.
  PlatformPumpMessages();
  EXPECT_EQ(recorder.Commands(), std::vector<WORD>{3104});

  // By keys: the first item is lit, Down moves on, Enter chooses.
  Key(VK_F2);
  ASSERT_EQ(PlatformOpenPopupMenu(), popup);
  // Edit is lit on opening, so one step down lands on Delete, and Enter sends 3106.
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(PlatformOpenPopupMenu(), nullptr);
  EXPECT_EQ(recorder.Commands(), (std::vector<WORD>{3104, 3106}));
  // Escape, the same soft key again and a tap outside close it without a command.
  Key(VK_F2);
  Key(VK_ESCAPE);
  EXPECT_EQ(PlatformOpenPopupMenu(), nullptr);
  Key(VK_F2);
  Key(VK_F2);
  EXPECT_EQ(PlatformOpenPopupMenu(), nullptr);
  TapSoftKey(2);
  ASSERT_EQ(PlatformOpenPopupMenu(), popup);
  // This point is near the top left of the work area, well away from the popup that sits above the
  // bar.
  Tap(5, 40);
  EXPECT_EQ(PlatformOpenPopupMenu(), nullptr);
  // A tap on an item chooses it.
  TapSoftKey(2);
  HWND menuWindow = FindWindowW(u"PopupMenu", nullptr);
  ASSERT_NE(menuWindow, nullptr);
  RECT m{};
  GetWindowRect(menuWindow, &m);
  EXPECT_EQ(m.bottom, 320 - PlatformSoftKeyBarHeight()) << "above the bar";
  // Three pixels below the top edge falls on the first item, Edit, hence 3103.
  Tap((m.left + m.right) / 2, m.top + 3);
  EXPECT_EQ(recorder.Commands(), (std::vector<WORD>{3104, 3106, 3103}));
  // The popup opened six times: by tap, by key for the Enter, Escape and same-key cases, then by
  // tap twice more. The second VK_F2 of the same-key case closes it and asks nothing.
  EXPECT_EQ(recorder.Count(WM_INITMENUPOPUP), 6);
}

TEST_F(MenuBarTest, AnOverriddenBackKeyReachesTheOwnerAsHotKeysAndNotTheFocus) {
  HWND bar = Bar(3055);
  HWND focus = Child(u"RecordingParent", 0, owner, 7, 0, 0, 10, 10);
  SetFocus(focus);
  Key(VK_ESCAPE);
  ASSERT_EQ(recorder.Of(WM_KEYDOWN).size(), 1u) << "without an override the key reaches the focus";
  EXPECT_EQ(recorder.Of(WM_KEYDOWN)[0].window, focus);
  // Drops the key messages heard so far, so that the counts below cover just the overridden key.
  recorder.heard.clear();

  EXPECT_TRUE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_ESCAPE, 0x30003));
  Key(VK_ESCAPE);
  EXPECT_EQ(recorder.Count(WM_KEYDOWN), 0);
  std::vector<Heard> hot = recorder.Of(WM_HOTKEY);
  // One hot key for the press and one for the release. The low word of lParam holds the modifiers,
  // where MOD_KEYUP marks the release, and the high word holds the key.
  ASSERT_EQ(hot.size(), 2u);
  EXPECT_EQ(hot[0].window, owner);
  EXPECT_EQ(hot[0].lParam, MAKELPARAM(0, VK_ESCAPE));
  EXPECT_EQ(hot[1].lParam, MAKELPARAM(MOD_KEYUP, VK_ESCAPE));

  // The back key handed on to an edit is a backspace.
  HWND edit = Child(WC_EDITW, WS_BORDER, owner, 4004, 0, 20, 100, 20, u"abc");
  SetFocus(edit);
  // The caret goes behind the last letter, so a backspace turns abc into ab.
  SendMessageW(edit, EM_SETSEL, 3, 3);
  // Both recorded messages are handed on with their own parameters; the release must not delete a
  // second letter.
  EXPECT_TRUE(SHSendBackToFocusWindow(WM_HOTKEY, hot[0].wParam, hot[0].lParam));
  EXPECT_TRUE(SHSendBackToFocusWindow(WM_HOTKEY, hot[1].wParam, hot[1].lParam));
  PlatformPumpMessages();
  EXPECT_EQ(TextOf(edit), u"ab") << "once, for the key going down";
  // A message other than WM_HOTKEY is refused.
  EXPECT_FALSE(SHSendBackToFocusWindow(WM_KEYDOWN, VK_ESCAPE, 0));

  // Overriding a soft key without a default drops its command.
  SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_F1, MAKELPARAM(SHMBOF_NODEFAULT, SHMBOF_NODEFAULT));
  Key(VK_F1);
  EXPECT_TRUE(recorder.Commands().empty());
}

TEST_F(MenuBarTest, KeysGoToTheVisibleBarOfTheForegroundWindow) {
  HWND listBar = Bar(3055);
  // Both bars belong to the same owner, so visibility alone decides which of them gets the keys.
  HWND editBar = Bar(3050, SHCMBF_HIDDEN);
  EXPECT_FALSE(IsWindowVisible(editBar));
  EXPECT_EQ(SHFindMenuBar(owner), listBar) << "the visible one";
  ShowWindow(listBar, SW_HIDE);
  // SW_SHOWNA shows the bar without activating it, so the owner remains the foreground window.
  ShowWindow(editBar, SW_SHOWNA);
  EXPECT_EQ(SHFindMenuBar(owner), editBar);
  Key(VK_F2);
  ASSERT_EQ(recorder.Commands(), std::vector<WORD>{3101});
  EXPECT_EQ(reinterpret_cast<HWND>(recorder.Of(WM_COMMAND)[0].lParam), editBar);
  EXPECT_EQ(PlatformOpenPopupMenu(), nullptr);

  // Another foreground window: the soft key is an ordinary key of the focus.
  HWND other = Parent();
  SetForegroundWindow(other);
  recorder.heard.clear();
  Key(VK_F1);
  EXPECT_TRUE(recorder.Commands().empty());
  ASSERT_EQ(recorder.Of(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(recorder.Of(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>(VK_F1));
  RECT r{};
  // The new foreground window has no bar, so there is no key rectangle to give.
  EXPECT_FALSE(PlatformSoftKeyRect(1, &r));
}

TEST_F(MenuBarTest, AProgramPressesItsOwnSoftKeyWithKeybdEvent) {
  Bar(3055);
  recorder.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      // The key events come from inside a command handler. They are queued, so the popup is still
      // closed when SendMessageW returns and opens in the next pump.
      keybd_event(VK_F2, 0, 0, 0);
      keybd_event(VK_F2, 0, KEYEVENTF_KEYUP, 0);
    }
    return false;
  };
  SendMessageW(owner, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(PlatformOpenPopupMenu(), nullptr) << "the key events are posted";
  PlatformPumpMessages();
  EXPECT_NE(PlatformOpenPopupMenu(), nullptr);
}

TEST_F(MenuBarTest, ABarNeedsItsTemplateAndSitsUnderAFullScreenDialog) {
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = owner;
  // No template was registered under this id, so creation fails with a resource error.
  info.nToolBarId = 4444;
  EXPECT_FALSE(SHCreateMenuBar(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  info.hwndParent = nullptr;
  EXPECT_FALSE(SHCreateMenuBar(&info));

  // This flag leaves room for the bar: the owner spans 26 to 294 in a work area that ends at 320.
  // SHIDIF_FULLSCREENNOMENUBAR below takes the full height to 320.
  SHINITDLGINFO init{SHIDIM_FLAGS, owner, SHIDIF_SIZEDLGFULLSCREEN};
  ASSERT_TRUE(SHInitDialog(&init));
  RECT r{};
  GetWindowRect(owner, &r);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.bottom, 320 - PlatformSoftKeyBarHeight());
  EXPECT_EQ(r.right, 240);
  init.dwFlags = SHIDIF_FULLSCREENNOMENUBAR;
  ASSERT_TRUE(SHInitDialog(&init));
  GetWindowRect(owner, &r);
  EXPECT_EQ(r.bottom, 320);
  init.hDlg = nullptr;
  EXPECT_FALSE(SHInitDialog(&init));
}

TEST_F(ControlsTest, TheTaskbarSpansTheTopAndMovesTheWorkAreaUnderIt) {
  // Set first, because the taskbar is expected to be as wide as the screen.
  PlatformSetScreenSize(240, 320);
  HWND taskbar = PlatformCreateTaskbar();
  ASSERT_NE(taskbar, nullptr);
  made.push_back(taskbar);
  EXPECT_EQ(FindWindowW(TASKBAR_CLASS_NAME, nullptr), taskbar);
  // A second call returns the existing taskbar rather than making another.
  EXPECT_EQ(PlatformCreateTaskbar(), taskbar);
  RECT r{};
  GetWindowRect(taskbar, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, PlatformSoftKeyBarHeight());
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.top, r.bottom);
  EXPECT_EQ(work.bottom, 320);
  // A tap on its top-right corner reaches its window procedure.
  PlatformPenInput(WM_LBUTTONUP, 230, 5);
  MSG msg{};
  // The message is taken straight from the queue, not pumped, so its target and position can be
  // checked.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, taskbar);
  EXPECT_EQ(msg.message, WM_LBUTTONUP);
  // The taskbar starts at 0, 0, so its client coordinates equal the screen coordinates of the tap.
  EXPECT_EQ(msg.lParam, MAKELPARAM(230, 5));
}

TEST_F(ControlsTest, AMessageBoxGivesTheQueuedAnswerElseItsDefaultButtonAndIsLogged) {
  // The flags combine to 0x4 + 0x20 + 0x100 = 0x124, the value expected in the log, and make No
  // the default button.
  UINT question = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
  PlatformMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"Permanently delete ALL items in Wordkeep?", u"Wordkeep", question), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Wordkeep", question), IDNO) << "nothing queued: the default button";
  // Without MB_DEFBUTTON2 the first button, Yes, is the default.
  EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"T", MB_YESNO), IDYES);
  PlatformMessageBoxAnswer(IDCANCEL);  // not a button of a yes/no box
  // The unsuitable answer is used up here. Had it stayed queued, the second OK/Cancel box below
  // would get IDCANCEL instead of IDOK.
  EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"T", question), IDNO);
  PlatformMessageBoxAnswer(IDCANCEL);
  PlatformMessageBoxAnswer(IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"T", MB_OKCANCEL), IDCANCEL) << "answers in the order queued";
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"T", MB_OKCANCEL), IDOK);
  // An unknown button set gives 0, but the call still takes a place in the log.
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"T", 0x0000000Fu), 0);
  EXPECT_TRUE(MessageBeep(MB_ICONHAND));
  EXPECT_TRUE(MessageBeep(0xFFFFFFFFu));

  std::vector<std::string> log = PlatformFeedbackLog();
  // Seven message boxes and two beeps, so the beeps are entries 7 and 8.
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[0], "messagebox 0x00000124 \"Wordkeep\" \"Permanently delete ALL items in Wordkeep?\" -> 6");
  EXPECT_EQ(log[1], "messagebox 0x00000124 \"Wordkeep\" \"Again?\" -> 7 (default)");
  EXPECT_EQ(log[3], "messagebox 0x00000124 \"T\" \"Sure?\" -> 7 (default)");
  EXPECT_EQ(log[7], "beep 0x00000010");
  EXPECT_EQ(log[8], "beep 0xFFFFFFFF");
  PlatformClearFeedbackLog();
  EXPECT_TRUE(PlatformFeedbackLog().empty());
}

}  // namespace
