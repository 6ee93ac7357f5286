// Window properties, the key state and accelerator tables, bringing a window forward with
// its popup, and finding another process's top-level window and bringing it forward there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support.h"

using testing_support::Child;
using testing_support::Pipe;
using testing_support::TempDevice;

namespace {

// The window procedure is a plain function without access to the fixture, so it reaches the
// running test's list through this pointer. It is null while no fixture exists.
std::vector<std::pair<WPARAM, LPARAM>>* g_commands = nullptr;

// Records a command and still hands it on, so the windows otherwise behave in the default way.
LRESULT RecordCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && g_commands != nullptr) g_commands->emplace_back(wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

class Windows : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the device root is already set when the class
  // is registered.
  Windows() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordCommands;
    wc.lpszClassName = u"ShareTest";
    RegisterClassW(&wc);
    g_commands = &commands_;
  }
  // Windows go first and their class after them, because a class still in use cannot be
  // unregistered. A test may already have destroyed some of them, hence the IsWindow check. The
  // list is detached before it is destroyed.
  ~Windows() override {
    for (HWND h : made_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    g_commands = nullptr;
    UnregisterClassW(u"ShareTest", nullptr);
  }
  // Notes the window for the destructor. A forked child works on its own copy of the list and ends
  // through exit(), which does not run the fixture's destructor, so its windows stay open until
  // the test destroys them or the process ends.
  HWND Make(LPCWSTR title, DWORD style, HWND owner = nullptr) {
    HWND h = CreateWindowExW(0, u"ShareTest", title, style, 0, 0, 100, 100, owner, nullptr, nullptr, nullptr);
    made_.push_back(h);
    return h;
  }

  TempDevice device_;
  std::vector<std::pair<WPARAM, LPARAM>> commands_;
  std::vector<HWND> made_;
};

HANDLE Data(std::uintptr_t v) { return reinterpret_cast<HANDLE>(v); }
// Sets the lowest bit of the handle, which asks SetForegroundWindow to bring a popup of the window
// forward. For example, 0x1000 becomes 0x1001.
HWND WithPopup(HWND h) { return reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(h) | 1); }

TEST_F(Windows, PropertiesAreNamedWithoutRegardToCaseAndGoWithTheWindow) {
  HWND w = Make(u"props", WS_VISIBLE);
  EXPECT_TRUE(SetPropW(w, u"DisableMagnifier", Data(1)));
  EXPECT_TRUE(SetPropW(w, u"Other", Data(7)));
  EXPECT_EQ(GetPropW(w, u"disablemagnifier"), Data(1));
  EXPECT_TRUE(SetPropW(w, u"DISABLEMAGNIFIER", Data(2)));  // replaces
  EXPECT_EQ(GetPropW(w, u"DisableMagnifier"), Data(2));
  // Removing gives back the stored value; a second removal finds nothing and gives null.
  EXPECT_EQ(RemovePropW(w, u"DisableMagnifier"), Data(2));
  EXPECT_EQ(GetPropW(w, u"DisableMagnifier"), nullptr);
  EXPECT_EQ(RemovePropW(w, u"DisableMagnifier"), nullptr);
  EXPECT_EQ(GetPropW(w, u"Other"), Data(7));
  EXPECT_FALSE(SetPropW(w, u"", Data(1)));
  DestroyWindow(w);
  // The properties went with the window, so the handle finds none and accepts no new ones.
  EXPECT_EQ(GetPropW(w, u"Other"), nullptr);
  EXPECT_FALSE(SetPropW(w, u"Other", Data(1)));
}

TEST_F(Windows, AcceleratorsFollowTheKeyStateTheLoopTakesFromTheQueue) {
  HWND w = Make(u"keys", WS_VISIBLE);
  // Entries with FVIRTKEY match key messages and the required modifiers; the last entry matches a
  // character message instead. Two entries share the A key and differ in Shift, so the modifiers
  // decide which command is sent.
  const ACCEL table[] = {
      {FVIRTKEY | FCONTROL | FNOINVERT, 'A', 40002},
      {FVIRTKEY | FCONTROL | FSHIFT, 'A', 40005},
      {FVIRTKEY, 0x70, 40006},
      {0, 'q', 40007},
  };
  HACCEL accelerators = CreateAcceleratorTableW(table, 4);
  ASSERT_NE(accelerators, nullptr);
  // Posts a key message, takes it as a message loop would and offers it to the table.
  auto key = [&](UINT message, WPARAM vk) {
    PostMessageW(w, message, vk, 1);
    MSG msg{};
    // Taking the message from the queue is what updates the key state, so this must come before
    // the translation that reads it.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    return TranslateAcceleratorW(w, accelerators, &msg);
  };
  EXPECT_EQ(key(WM_KEYDOWN, 'A'), 0) << "Ctrl is not down";
  EXPECT_EQ(key(WM_KEYDOWN, VK_CONTROL), 0);
  EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_EQ(key(WM_KEYDOWN, 'A'), 1);
  EXPECT_EQ(key(WM_KEYDOWN, VK_SHIFT), 0);
  EXPECT_EQ(key(WM_KEYDOWN, 'A'), 1);  // Ctrl+Shift+A: the other entry
  EXPECT_EQ(key(WM_KEYUP, VK_SHIFT), 0);
  // Shift is up again but Ctrl is still down, and the entry for this key asks for no modifier.
  // Once Ctrl is released the same key matches.
  EXPECT_EQ(key(WM_KEYDOWN, 0x70), 0) << "modifiers must match exactly";
  EXPECT_EQ(key(WM_KEYUP, VK_CONTROL), 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_EQ(key(WM_KEYDOWN, 0x70), 1);
  EXPECT_EQ(key(WM_CHAR, 'q'), 1);
  EXPECT_EQ(key(WM_KEYDOWN, 'Q'), 0) << "a character entry is not a key";
  // The four calls that returned 1 sent one command each, and the others sent none.
  ASSERT_EQ(commands_.size(), 4u);
  // The high word 1 marks a command that came from an accelerator.
  EXPECT_EQ(commands_[0].first, MAKEWPARAM(40002, 1));
  EXPECT_EQ(commands_[1].first, MAKEWPARAM(40005, 1));
  EXPECT_EQ(commands_[2].first, MAKEWPARAM(40006, 1));
  EXPECT_EQ(commands_[3].first, MAKEWPARAM(40007, 1));
  EXPECT_EQ(TranslateAcceleratorW(nullptr, accelerators, nullptr), 0);
  EXPECT_TRUE(DestroyAcceleratorTable(accelerators));
  EXPECT_FALSE(DestroyAcceleratorTable(accelerators));
  // This key matched while the table existed and no modifier is down, so the 0 below comes from
  // the destroyed table.
  MSG msg{w, WM_KEYDOWN, 0x70, 1, 0, {}};
  EXPECT_EQ(TranslateAcceleratorW(w, accelerators, &msg), 0);
}

TEST_F(Windows, TheLowestBitBringsTheTopmostVisiblePopupForward) {
  HWND main = Make(u"main", WS_VISIBLE);
  HWND popup = Make(u"popup", WS_POPUP | WS_VISIBLE, main);
  HWND inner = Make(u"inner", WS_POPUP | WS_VISIBLE, popup);  // owned through the popup
  // Neither of these two may be chosen: this one is owned but not visible, the next is visible but
  // not owned by main.
  HWND hidden = Make(u"hidden", WS_POPUP, main);
  HWND stranger = Make(u"stranger", WS_VISIBLE);
  (void)hidden;
  (void)stranger;
  // Without the bit the window itself comes forward, although it has visible popups.
  EXPECT_TRUE(SetForegroundWindow(main));
  EXPECT_EQ(GetForegroundWindow(), main);
  EXPECT_TRUE(SetForegroundWindow(WithPopup(main)));
  EXPECT_EQ(GetForegroundWindow(), inner);
  DestroyWindow(inner);
  EXPECT_TRUE(SetForegroundWindow(WithPopup(main)));
  EXPECT_EQ(GetForegroundWindow(), popup);
  // With no visible popup left the request falls back to the window itself.
  ShowWindow(popup, SW_HIDE);
  EXPECT_TRUE(SetForegroundWindow(WithPopup(main)));
  EXPECT_EQ(GetForegroundWindow(), main);
}

TEST_F(Windows, AnotherProcesssWindowIsFoundAndComesForwardInThatProcess) {
  const std::u16string longTitle(128, u'x');
  Pipe toChild, toParent;
  // The child answers each letter from the parent with one of its own, so both sides move in step.
  // Exit codes 10 to 13 tell at which letter the exchange broke.
  Child child([&] {
    HWND main = Make(u"Probe one", WS_VISIBLE);
    HWND popup = Make(u"page", WS_POPUP | WS_VISIBLE, main);
    Make(longTitle.c_str(), WS_VISIBLE);
    // Main is put in front first, so the popup can come forward later only through the parent's
    // request.
    SetForegroundWindow(main);
    toParent.Send('r');
    if (toChild.Receive() != 'g') return 10;
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the message loop carries out the request
    toParent.Send(GetForegroundWindow() == popup ? 'p' : 'x');
    if (toChild.Receive() != 't') return 11;
    SetWindowTextW(main, u"Probe two");
    toParent.Send('t');
    if (toChild.Receive() != 'd') return 12;
    DestroyWindow(main);
    toParent.Send('d');
    // Stays alive until the parent has finished looking, so the window is missing because it was
    // destroyed and not because its process ended.
    return toChild.Receive() == 'e' ? 0 : 13;
  });
  ASSERT_EQ(toParent.Receive(), 'r');
  HWND found = FindWindowW(u"ShareTest", u"Probe one");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(IsWindow(found)) << "not a window of this process";
  EXPECT_EQ(FindWindowW(u"sharetest", u"Probe one"), found) << "classes match without regard to case";
  EXPECT_EQ(FindWindowW(nullptr, u"Probe one"), found);
  EXPECT_EQ(FindWindowW(nullptr, u"probe one"), nullptr) << "titles match exactly";
  EXPECT_EQ(FindWindowW(nullptr, nullptr), nullptr) << "the z-order walk stays in this process";
  EXPECT_EQ(FindWindowW(u"ShareTest", longTitle.c_str()), nullptr) << "a title too long to publish";
  // A window of this process wins over the other process's.
  HWND own = Make(u"Probe one", WS_VISIBLE);
  EXPECT_EQ(FindWindowW(u"ShareTest", u"Probe one"), own);
  DestroyWindow(own);

  // The call succeeds before the child has acted on it. The letter follows the request, so the
  // request is already waiting when the child looks at its queue.
  EXPECT_TRUE(SetForegroundWindow(WithPopup(found)));
  toChild.Send('g');
  EXPECT_EQ(toParent.Receive(), 'p') << "the child's popup is its foreground window";

  toChild.Send('t');
  ASSERT_EQ(toParent.Receive(), 't');
  EXPECT_EQ(FindWindowW(u"ShareTest", u"Probe one"), nullptr);
  // The new title is visible to this process, and the handle stays the same across the change.
  EXPECT_EQ(FindWindowW(u"ShareTest", u"Probe two"), found);
  toChild.Send('d');
  ASSERT_EQ(toParent.Receive(), 'd');
  EXPECT_EQ(FindWindowW(u"ShareTest", u"Probe two"), nullptr) << "destroyed";
  // A handle to another process's destroyed window is refused.
  EXPECT_FALSE(SetForegroundWindow(found));
  toChild.Send('e');
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(Windows, PlacesOfDestroyedWindowsAndEndedProcessesAreTakenAgain) {
  // More windows than the directory holds at once, each destroyed again, then a process
  // that ends with as many left open: a later process's window is still found.
  Pipe toParent;
  Child churn([&] {
    // Destroying each window at once means this loop gets through only if places are given back.
    for (int i = 0; i < 300; ++i) DestroyWindow(Make(u"brief", WS_VISIBLE));
    for (int i = 0; i < 150; ++i) Make(u"left open", WS_VISIBLE);
    toParent.Send('r');
    return 0;  // ends without destroying them
  });
  ASSERT_EQ(toParent.Receive(), 'r');
  // The process must have ended before the search, since its windows count as gone from then on.
  EXPECT_EQ(churn.Join(), 0);
  EXPECT_EQ(FindWindowW(u"ShareTest", u"left open"), nullptr) << "their process has ended";
  Pipe toLater, fromLater;
  // This process needs a free place for its window, which it gets only if those of the ended
  // process can be reused. It stays alive during the search, or its own window would be gone too.
  Child later([&] {
    Make(u"Later", WS_VISIBLE);
    fromLater.Send('r');
    return toLater.Receive() == 'e' ? 0 : 1;
  });
  ASSERT_EQ(fromLater.Receive(), 'r');
  EXPECT_NE(FindWindowW(u"ShareTest", u"Later"), nullptr);
  toLater.Send('e');
  EXPECT_EQ(later.Join(), 0);
}

}  // namespace
