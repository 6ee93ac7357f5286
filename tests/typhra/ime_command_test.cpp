// The command channel to the keyboard target and the policies about target windows: the
// command key messages, the blacklist (also where the keyboard manager consults it), the
// named events other processes wait on, and the scrolling that brings the focused field
// out from under the keyboard, driven on its own thread against windows of the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "platform/kernel.h"

using binding_test::CommandKey;
using binding_test::CommandNumbers;

namespace {

// Plays the application side of the command channel. Windows of the registered classes add the
// command keys they receive to keys_ through the global pointer set in the constructor; a test
// makes its windows, gives one the focus and reads keys_ after pumping messages. The destructor
// body takes down the windows, the shared input-method state and that pointer while classes_ and
// keys_ still exist.
class CommandTest : public ::testing::Test {
 protected:
  CommandTest()
      : classes_({u"TestApp", u"CameraTest", u"Edit", u"FBAR", u"BOOKWIN", u"Dialog", u"PIEHTML", u"WELCOME",
                  u"Contacts", u"Static"}) {
    typhra_test::ResetPenWorld(100000);
    ResetImeState();
    ResetImeCommandState();
    binding_test::g_commandKeys = &keys_;
  }
  ~CommandTest() override {
    // Newest first, so children go before their parents; IsWindow skips handles that are already
    // gone.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (IsWindow(*it)) DestroyWindow(*it);
    }
    // Done while g_commandKeys still points at keys_, so anything the focus change or the pump
    // delivers has a valid place to go.
    SetFocus(nullptr);
    PlatformPumpMessages();
    ResetImeState();
    ResetImeCommandState();
    binding_test::g_commandKeys = nullptr;
    PlatformClockReal();
  }

  HWND Make(LPCWSTR cls, HWND parent = nullptr, LPCWSTR title = u"", DWORD style = WS_VISIBLE, int id = 0) {
    // For a child window the menu argument is its control id, which the blacklist test uses to
    // tell 1048 from 1049.
    HWND w = CreateWindowExW(0, cls, title, style | (parent != nullptr ? WS_CHILD : 0), 0, 0, 100, 20, parent,
                             reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    windows_.push_back(w);
    return w;
  }
  // The commands the window with the focus received.
  std::vector<DWORD> SendTo(HWND target, DWORD command) {
    SetFocus(target);
    // Cleared after the focus change, so keys caused by it do not count; the pump below delivers
    // what is still queued before the log is read.
    keys_.clear();
    SendImeCommand(command);
    PlatformPumpMessages();
    return CommandNumbers(keys_);
  }

  typhra_test::LogStarter logStarter_;
  typhra_test::Device device_;
  binding_test::AppClasses classes_;
  std::vector<HWND> windows_;
  std::vector<CommandKey> keys_;
};

TEST_F(CommandTest, ACommandIsAKeyDownAndAKeyUpWithTheNumberInTheScanCodeBits) {
  HWND app = Make(u"TestApp");
  SetFocus(app);
  for (DWORD command : {41u, 112u, 113u, 114u, 115u, 116u, 117u, 119u, 120u, 122u, 123u, 125u, 126u}) {
    SCOPED_TRACE(command);
    keys_.clear();
    EXPECT_TRUE(SendImeCommand(command));
    PlatformPumpMessages();
    ASSERT_EQ(keys_.size(), 2u);
    EXPECT_EQ(keys_[0].message, WM_KEYDOWN);
    // Bits 16 to 23, where a key message carries its scan code, hold the number: 41 is 0x29 and
    // gives 0x00290000. A command above 255 would spill into the flag bits.
    EXPECT_EQ(keys_[0].lParam, command << 16);
    EXPECT_EQ(keys_[1].message, WM_KEYUP);
    // Bit 31 marks the release, so 41 gives 0x80290000. Bit 30, which Windows also sets on a real
    // key-up, stays clear.
    EXPECT_EQ(keys_[1].lParam, (command << 16) | 0x80000000u);
  }
  keys_.clear();
  SendImeCommand(ImeCmdMultitapCommit);
  PlatformPumpMessages();
  ASSERT_EQ(keys_.size(), 2u);
  EXPECT_EQ(keys_[0].lParam, 0x00750000u);
  EXPECT_EQ(keys_[1].lParam, 0x80750000u);
}

TEST_F(CommandTest, TheBlacklistKeepsCommandsFromTheCameraOnly) {
  HWND camera = Make(u"CameraTest");
  HWND book = Make(u"BOOKWIN");
  HWND bar = Make(u"FBAR", book);
  HWND bookEdit = Make(u"Edit", bar);
  HWND dialog = Make(u"Dialog");
  // This edit has both the id 1049 and a Dialog parent. otherEdit differs from it in the id and
  // plainEdit in the parent, so the table below shows that condition 1 needs both.
  HWND dialogEdit = Make(u"Edit", dialog, u"", WS_VISIBLE, 1049);
  HWND otherEdit = Make(u"Edit", dialog, u"", WS_VISIBLE, 1048);
  HWND plainEdit = Make(u"Edit", bar, u"", WS_VISIBLE, 1049);

  EXPECT_TRUE(SendTo(camera, ImeCmdInput).empty());
  // The two edits are listed under conditions 0 and 1 yet still get the command: sending is held
  // back by the camera's condition, not by being on the list at all.
  EXPECT_EQ(SendTo(bookEdit, ImeCmdInput), std::vector<DWORD>{ImeCmdInput});
  EXPECT_EQ(SendTo(dialogEdit, ImeCmdInput), std::vector<DWORD>{ImeCmdInput});

  // Condition 0 lists the edit inside FBAR inside BOOKWIN but not FBAR itself, condition 1 the
  // edit 1049 in a Dialog, condition 2 the camera window. A null window is not listed under 2 but
  // is under 7, so 7 is answered without a valid window.
  struct Case {
    HWND window;
    DWORD condition;
    BOOL listed;
  } cases[] = {
      {bookEdit, 0, TRUE},    {bar, 0, FALSE},        {dialogEdit, 0, FALSE}, {dialogEdit, 1, TRUE},
      {otherEdit, 1, FALSE},  {plainEdit, 1, FALSE},  {bookEdit, 1, FALSE},   {camera, 2, TRUE},
      {bookEdit, 2, FALSE},   {camera, 0, FALSE},     {nullptr, 2, FALSE},    {camera, 3, TRUE},
      {nullptr, 7, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << HandleToUlong(c.window) << " condition " << c.condition);
    EXPECT_EQ(IsBlacklisted(c.window, c.condition), c.listed);
  }
}

TEST_F(CommandTest, TheKeyboardManagerConsultsTheBlacklistForStylesAndContexts) {
  // A root key whose sync procedure records what the manager tells it.
  device_.File("index.xml",
               "<SipMgr><Layout type=\"Root\" w=\"10\" h=\"10\"><Page>"
               "<FuncKey id=\"s\" sync=\"SyncSipStateProc\"/></Page></Layout></SipMgr>");
  std::vector<typhra_test::KeyEvent> events;
  // The pointer refers to a local vector, so it is set back to null at the end of the test, before
  // the vector goes away.
  typhra_test::g_keyEvents = &events;
  auto recording = typhra_test::RecordingSync(u"SyncSipStateProc");
  // Declared before the manager and so destroyed after it, which keeps the host window alive as
  // long as the manager uses it.
  typhra_test::HostWindow host;
  SipMgr mgr(host.get());
  HWND book = Make(u"BOOKWIN");
  HWND bookEdit = Make(u"Edit", Make(u"FBAR", book));
  HWND dialogEdit = Make(u"Edit", Make(u"Dialog"), u"", WS_VISIBLE, 1049);
  HWND app = Make(u"TestApp");

  // Counts the context-changed events one window causes. The manager reports the change from a
  // timer, hence the 250 ms step of the manual clock; the timer is killed afterwards so that
  // nothing left of it is counted for the next window.
  auto contextChanges = [&](HWND window) {
    events.clear();
    mgr.SetIMMActiveContext(window);
    PlatformAdvanceClock(250);
    size_t n = 0;
    for (const auto& e : events) n += e.kind == KeyEvtSip && e.param == ImmContextChanged;
    KillTimer(mgr.m_hLayout, kImmContextTimer);
    return n;
  };
  // bookEdit is listed under condition 0, so the change of context is kept from the keys; the
  // unlisted window brings exactly one event.
  EXPECT_EQ(contextChanges(bookEdit), 0u);
  EXPECT_EQ(contextChanges(app), 1u);

  const WCHAR* key = u"Software\\Quenda\\Qor\\Ime";
  // Sets the target directly, without a context change, and returns the style found in the
  // registry after the message. The 0xFFFF shows up if no value could be read.
  auto styleWritten = [&](HWND target, DWORD style) {
    mgr.m_hImmTarget = target;
    SendMessageW(mgr.m_hLayout, WM_SIP_SETSTYLE, style, 0);
    DWORD value = 0xFFFF;
    RegistryGetDWORD(HKEY_LOCAL_MACHINE, key, u"CurrentQORStyle", &value);
    return value;
  };
  EXPECT_EQ(styleWritten(app, 5), 5u);
  // dialogEdit is listed under condition 1, so the 7 is dropped and the 5 of the previous call is
  // still there. bookEdit is listed under condition 0 but not 1, and its 7 is written.
  EXPECT_EQ(styleWritten(dialogEdit, 7), 5u);
  EXPECT_EQ(styleWritten(bookEdit, 7), 7u);
  typhra_test::g_keyEvents = nullptr;
}

TEST_F(CommandTest, TheTouchEventsTellOtherProcessesWhenTheKeyboardShowsAndHides) {
  // Gives -1 if no event of that name exists, otherwise 1 or 0 for set or not set, without
  // waiting. The handle is closed at once because an open one would keep the event alive and hide
  // that its owner has closed it.
  auto signalled = [](LPCWSTR name) {
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    if (event == nullptr) return -1;
    const int set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? 1 : 0;
    CloseHandle(event);
    return set;
  };
  EXPECT_EQ(signalled(u"_KeyPressDone"), -1);

  // The first input method of the process says the keypad is not in use.
  auto* im = new CInputMethod;
  im->AddRef();
  HANDLE swoopa = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EventForSwoopa");
  ASSERT_NE(swoopa, nullptr);
  EXPECT_EQ(signalled(u"_KeyPressDone"), 1);
  EXPECT_EQ(signalled(u"_KeyPress"), 0);
  EXPECT_EQ(WaitForSingleObject(swoopa, 0), WAIT_TIMEOUT);

  im->Showing();
  // Showing attaches the value 2 to the event besides setting it, so a waiting process can read
  // what happened. It also clears _KeyPressDone, as the check below shows.
  EXPECT_EQ(GetEventData(swoopa), 2u);
  EXPECT_EQ(WaitForSingleObject(swoopa, 0), WAIT_OBJECT_0);
  EXPECT_EQ(signalled(u"_KeyPressDone"), 0);

  // Hiding chooses its event by this value: with 1 it sets _KeyPress and leaves _KeyPressDone
  // clear, with 0, as further below, it sets _KeyPressDone.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Keypad", u"IsSlideOut", 1);
  im->Hiding();
  EXPECT_EQ(WaitForSingleObject(swoopa, 0), WAIT_OBJECT_0);
  EXPECT_EQ(signalled(u"_KeyPress"), 1);
  EXPECT_EQ(signalled(u"_KeyPressDone"), 0);

  // The last reference closes them; a later input method makes them again without the
  // start-up signal.
  im->Release();
  // The test's own handle keeps the event object alive after the input method has closed its
  // handles, so the timeout shows that SignalTouchEvent no longer reaches it.
  SignalTouchEvent();
  EXPECT_EQ(WaitForSingleObject(swoopa, 0), WAIT_TIMEOUT);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Keypad", u"IsSlideOut", 0);
  im = new CInputMethod;
  im->AddRef();
  // 0 and not -1: the event exists again but is not set, unlike the 1 seen after the first input
  // method was made.
  EXPECT_EQ(signalled(u"_KeyPressDone"), 0);
  im->Hiding();
  EXPECT_EQ(signalled(u"_KeyPressDone"), 1);
  im->Release();
  CloseHandle(swoopa);
}

TEST(SpecialWindows, AreKnownByStyleClassParentAndTitles) {
  typhra_test::Device device;
  binding_test::AppClasses classes({u"TestApp", u"PIEHTML", u"WELCOME", u"Ppc_WndCls_ComposerFrame",
                                    u"VornicAlbumClass", u"Other"});
  std::vector<HWND> made;
  // A nested call makes and records the parent before its child, which lets the loop at the end
  // destroy them in reverse, child first.
  auto make = [&](LPCWSTR cls, HWND parent, LPCWSTR title, DWORD exStyle = 0) {
    HWND w = CreateWindowExW(exStyle, cls, title, parent != nullptr ? WS_CHILD : 0, 0, 0, 10, 10, parent, nullptr,
                             nullptr, nullptr);
    made.push_back(w);
    return w;
  };
  // The class of the parent is enough for WELCOME, the composer and the album. The title rule
  // needs the window's and the parent's title from the same language pair, compared with case, and
  // the extended style counts only for a window without parent.
  struct Case {
    const char* name;
    HWND window;
    BOOL special;
  } cases[] = {
      {"extended style 0x20000000 without parent", make(u"TestApp", nullptr, u"", 0x20000000), TRUE},
      {"extended style 0x20000000 with parent", make(u"TestApp", make(u"Other", nullptr, u""), u"", 0x20000000),
       FALSE},
      {"PIEHTML", make(u"PIEHTML", nullptr, u""), TRUE},
      {"in WELCOME", make(u"TestApp", make(u"WELCOME", nullptr, u""), u""), TRUE},
      {"in the composer", make(u"TestApp", make(u"Ppc_WndCls_ComposerFrame", nullptr, u""), u""), TRUE},
      {"in the album", make(u"TestApp", make(u"VornicAlbumClass", nullptr, u""), u""), TRUE},
      {"Summary in Contacts", make(u"TestApp", make(u"Other", nullptr, u"Contacts"), u"Summary"), TRUE},
      {"Japanese titles", make(u"TestApp", make(u"Other", nullptr, u"連絡先"), u"概要"), TRUE},
      {"Chinese titles", make(u"TestApp", make(u"Other", nullptr, u"連絡人"), u"摘要"), TRUE},
      {"titles of two pairs", make(u"TestApp", make(u"Other", nullptr, u"連絡人"), u"概要"), FALSE},
      {"summary in lower case", make(u"TestApp", make(u"Other", nullptr, u"Contacts"), u"summary"), FALSE},
      {"an ordinary window", make(u"TestApp", make(u"Other", nullptr, u""), u""), FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSpecialWindow(c.window), c.special);
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (IsWindow(*it)) DestroyWindow(*it);
  }
}

// ---- automatic scrolling ---------------------------------------------------------------------

// What the scroll container received, and how far each line step moves its children.
struct ScrollLog {
  std::vector<std::pair<WPARAM, LPARAM>> messages;
  // In pixels. With 0 the container accepts the steps while its children stay where they are.
  int step = 10;
};
ScrollLog* g_scroll = nullptr;

// Stands in for a scrolling application. A line step moves the direct children by step pixels and
// the bar by one position; other codes, such as the closing SB_ENDSCROLL, are only recorded. The
// windows of every class in AutoScrollTest share it, so a scroll message sent to the wrong window
// shows up in the log too.
LRESULT ScrollerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VSCROLL && g_scroll != nullptr) {
    g_scroll->messages.emplace_back(wParam, lParam);
    const int code = LOWORD(wParam);
    if (code == SB_LINEUP || code == SB_LINEDOWN) {
      // A line down moves the content up, so the children's y gets smaller.
      const int move = code == SB_LINEUP ? g_scroll->step : -g_scroll->step;
      for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        POINT origin{r.left, r.top};
        // GetWindowRect gives screen coordinates, but MoveWindow places a child in its parent's
        // client coordinates.
        ScreenToClient(window, &origin);
        MoveWindow(child, origin.x, origin.y + move, r.right - r.left, r.bottom - r.top, FALSE);
      }
      // SIF_POS alone leaves the range as it is. The position changes even when step is 0, so the
      // bar can advance although no child has moved.
      SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
      GetScrollInfo(window, SB_VERT, &info);
      info.nPos += code == SB_LINEUP ? -1 : 1;
      SetScrollInfo(window, SB_VERT, &info, FALSE);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Runs the scroll thread against windows of the test's own thread. Messages the scroll thread
// sends to them are handled only while the test pumps, so each start is followed by Wait; a plain
// blocking wait could leave both threads waiting for each other.
class AutoScrollTest : public ::testing::Test {
 protected:
  AutoScrollTest() {
    typhra_test::ResetPenWorld(100000);
    ResetImeCommandState();
    for (LPCWSTR name : {u"TestScrollDialog", u"TestDialogPane", u"SysListView32", u"Edit", u"ComboBox", u"Button",
                         u"SysDateTimePick32", u"ListBox", u"msctls_trackbar32", u"RichEdit20W", u"Static"}) {
      WNDCLASSW wc{};
      // The control names are registered with this one procedure, so the windows share nothing
      // with the real controls but the class name.
      wc.lpfnWndProc = ScrollerProc;
      wc.lpszClassName = name;
      RegisterClassW(&wc);
      classes_.push_back(name);
    }
    g_scroll = &log_;
    SipIsOn(true, 0);
  }
  ~AutoScrollTest() override {
    // The thread may still use the windows and log_, so it has to end before either is taken down.
    Wait();
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (IsWindow(*it)) DestroyWindow(*it);
    }
    // A class cannot be unregistered while a window of it exists, so this follows the destroy
    // loop.
    for (LPCWSTR name : classes_) UnregisterClassW(name, nullptr);
    // The panel state is shared with later tests: zero flags mean off, and the visible desktop
    // goes back to the whole work area.
    SIPINFO off{};
    off.cbSize = sizeof off;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &off.rcVisibleDesktop, 0);
    SipSetInfo(&off);
    ResetImeCommandState();
    g_scroll = nullptr;
    PlatformClockReal();
  }

  // The panel covers the screen below y 220; the visible desktop starts at top.
  static void SipIsOn(bool on, LONG top) {
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    sip.fdwFlags = on ? SIPF_ON : SIPF_OFF;
    sip.rcVisibleDesktop = RECT{0, top, 240, 220};
    // Both rectangles are filled in even when the panel is off; only the flag tells the two states
    // apart.
    sip.rcSipRect = RECT{0, 220, 240, 320};
    SipSetInfo(&sip);
  }
  HWND Make(LPCWSTR cls, HWND parent, RECT r, DWORD style = WS_VISIBLE) {
    HWND w = CreateWindowExW(0, cls, u"", style | (parent != nullptr ? WS_CHILD : 0), r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    windows_.push_back(w);
    return w;
  }
  // A full-screen dialog with a vertical scroll bar, in front.
  HWND Dialog(DWORD style = WS_VISIBLE | WS_VSCROLL, LPCWSTR cls = u"TestScrollDialog") {
    HWND dialog = Make(cls, nullptr, RECT{0, 0, 240, 320}, style);
    // The bar starts at 0 of 0 to 100, so the positions in the scroll messages count the steps
    // from 0.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_POS, 0, 100, 0, 0, 0};
    SetScrollInfo(dialog, SB_VERT, &info, FALSE);
    // Needed for any scrolling: a field whose top window is not in front is left alone.
    SetForegroundWindow(dialog);
    return dialog;
  }
  // Answers the scroll thread's messages until it has ended.
  void Wait() {
    while (IsAutoScrollRunning()) PlatformPumpMessages();
    // Takes what the thread posted just before it ended, after the last pump of the loop.
    PlatformPumpMessages();
  }
  void Scroll(BOOL setFocus, HWND window) {
    StartAutoScroll(setFocus, window);
    Wait();
  }
  std::vector<WPARAM> Codes() const {
    std::vector<WPARAM> codes;
    for (const auto& m : log_.messages) codes.push_back(m.first);
    return codes;
  }
  static LONG Top(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r.top;
  }

  typhra_test::LogStarter logStarter_;
  typhra_test::Device device_;
  std::vector<LPCWSTR> classes_;
  std::vector<HWND> windows_;
  ScrollLog log_;
};

TEST_F(AutoScrollTest, AFieldUnderTheKeyboardIsScrolledUpLineByLine) {
  HWND dialog = Dialog();
  HWND field = Make(u"Edit", dialog, RECT{0, 250, 200, 270});
  Scroll(TRUE, field);
  // Down until the field's bottom is 20 above the keyboard: eight lines of 10.
  std::vector<WPARAM> expected;
  // The high word is the bar's position before the step, 0 to 7, and the end message carries the
  // final 8. Seven lines would put the field's bottom at exactly 200, 20 above the keyboard's edge
  // at 220, which is not yet enough; the eighth brings it to 190 and the top from 250 to 170.
  for (int pos = 0; pos < 8; ++pos) expected.push_back(static_cast<WPARAM>(pos << 16 | SB_LINEDOWN));
  expected.push_back(static_cast<WPARAM>(8 << 16 | SB_ENDSCROLL));
  EXPECT_EQ(Codes(), expected);
  for (const auto& m : log_.messages) EXPECT_EQ(m.second, reinterpret_cast<LPARAM>(dialog));
  EXPECT_EQ(Top(field), 170);
}

TEST_F(AutoScrollTest, AFieldAboveTheVisibleAreaIsScrolledDown) {
  SipIsOn(true, 40);
  HWND dialog = Dialog();
  HWND field = Make(u"Edit", dialog, RECT{0, 10, 200, 30});
  Scroll(TRUE, field);
  // Six lines up and the end message. The visible area starts at 40; five lines would put the
  // field's top at exactly 60, and the sixth brings it to 70, so the margin of 20 has to be
  // exceeded here as well.
  ASSERT_EQ(log_.messages.size(), 7u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(LOWORD(log_.messages[i].first), SB_LINEUP);
  EXPECT_EQ(LOWORD(log_.messages[6].first), SB_ENDSCROLL);
  EXPECT_EQ(Top(field), 70);
}

TEST_F(AutoScrollTest, AContainerThatDoesNotMoveStopsAfterOneStep) {
  log_.step = 0;
  HWND dialog = Dialog();
  HWND field = Make(u"Edit", dialog, RECT{0, 250, 200, 270});
  Scroll(TRUE, field);
  // The field has not moved after the first step, so the thread gives up instead of scrolling on
  // without end. The position in the end message is 1 because the bar itself did advance.
  EXPECT_EQ(Codes(), (std::vector<WPARAM>{SB_LINEDOWN, 1 << 16 | SB_ENDSCROLL}));
}

TEST_F(AutoScrollTest, TheEditFieldOfAComboBoxBringsTheComboBoxIntoView) {
  HWND dialog = Dialog();
  HWND combo = Make(u"ComboBox", dialog, RECT{0, 240, 200, 260});
  HWND edit = Make(u"Edit", combo, RECT{0, 0, 180, 20});
  Scroll(TRUE, edit);
  // The parent takes the edit field's place as the remembered window. Seven lines bring its bottom
  // from 260 to 190, and the edit moves along as its child.
  EXPECT_EQ(AutoScrollFocusWindow(), combo);
  EXPECT_EQ(Top(combo), 170);
}

TEST_F(AutoScrollTest, NothingIsScrolledWhereItCannotOrMustNotBe) {
  struct Case {
    const char* name;
    std::function<HWND()> setUp;  // gives the focus window
    BOOL setFocus = TRUE;
  };
  // The windows are made by functions and not in the table, because each Dialog call comes to the
  // front: made in advance, they would all but the last be in the back, and that alone would stop
  // the scrolling.
  const std::vector<Case> cases = {
      {"a field taller than the visible area",
       [this] { return Make(u"Edit", Dialog(), RECT{0, -10, 200, 300}); }},
      {"not an input control",
       [this] { return Make(u"Static", Dialog(), RECT{0, 250, 200, 270}); }},
      {"a hidden field",
       [this] { return Make(u"Edit", Dialog(), RECT{0, 250, 200, 270}, 0); }},
      {"a field of a window in the back",
       [this] {
         HWND field = Make(u"Edit", Dialog(), RECT{0, 250, 200, 270});
         // The small window takes the foreground after the dialog, so the field is otherwise one
         // that would be scrolled.
         SetForegroundWindow(Make(u"Static", nullptr, RECT{0, 0, 10, 10}));
         return field;
       }},
      {"a container inside a list view",
       [this] {
         // Here the list view has the scroll bar and the dialog has none, so the nearest container
         // able to scroll is the list view.
         HWND list = Make(u"SysListView32", Dialog(WS_VISIBLE), RECT{0, 0, 240, 320}, WS_VISIBLE | WS_VSCROLL);
         return Make(u"Edit", list, RECT{0, 250, 200, 270});
       }},
      {"a container that is no dialog",
       [this] {
         return Make(u"Edit", Dialog(WS_VISIBLE | WS_VSCROLL, u"Static"), RECT{0, 250, 200, 270});
       }},
      {"a wide container without a scroll bar",
       [this] { return Make(u"Edit", Dialog(WS_VISIBLE), RECT{0, 250, 200, 270}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.messages.clear();
    HWND focus = c.setUp();
    Scroll(c.setFocus, focus);
    EXPECT_TRUE(log_.messages.empty());
    SipIsOn(true, 0);
  }
}

TEST_F(AutoScrollTest, EveryKindOfInputControlCountsAndShowingUsesTheRememberedField) {
  for (LPCWSTR cls : {u"Button", u"SysDateTimePick32", u"ListBox", u"msctls_trackbar32", u"RichEdit20W"}) {
    SCOPED_TRACE(typhra_test::Narrow(cls));
    log_.messages.clear();
    HWND field = Make(cls, Dialog(), RECT{0, 250, 200, 270});
    Scroll(TRUE, field);
    EXPECT_FALSE(log_.messages.empty());
  }

  // A new field while the panel is off is only remembered; showing then scrolls it.
  log_.messages.clear();
  HWND field = Make(u"Edit", Dialog(), RECT{0, 250, 200, 270});
  SipIsOn(false, 0);
  Scroll(TRUE, field);
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_EQ(AutoScrollFocusWindow(), field);
  // The panel flag is still off: with FALSE the call itself stands for the keyboard being shown,
  // and the null window makes it use the remembered field.
  Scroll(FALSE, nullptr);
  EXPECT_FALSE(log_.messages.empty());
}

TEST_F(AutoScrollTest, AWelcomeMarkerFileStopsAllScrolling) {
  device_.Write("Welcome.not", "");
  HWND field = Make(u"Edit", Dialog(), RECT{0, 250, 200, 270});
  Scroll(TRUE, field);
  EXPECT_TRUE(log_.messages.empty());
  // Found once, it is not looked for again.
  std::filesystem::remove(std::filesystem::path(device_.path()) / "Welcome.not");
  Scroll(TRUE, field);
  EXPECT_TRUE(log_.messages.empty());
}

}  // namespace
