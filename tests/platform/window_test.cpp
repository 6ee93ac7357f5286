// The window system: classes and the window tree, messages and their order, threads,
// timers on the manual clock, painting state and surfaces, capture and pen input, the
// screen, registry notifications through the loop, and window handle values.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "support.h"

using testing_support::Pipe;
using testing_support::RunInChild;
using testing_support::TempDevice;

namespace {

// One message as the window procedure received it. RecordingProc appends these in arrival order,
// so the tests can check which messages came, to which window and in what sequence.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A window procedure that records what it gets and lets a test add behaviour per window.
std::vector<Seen>* g_seen = nullptr;
// Points at the running test's handler_, and is null outside a test. A window procedure is a plain
// function with no room for captured state, so it reaches the fixture through this pointer and
// g_seen.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>* g_handler = nullptr;

// Records first and then acts, so a message that triggers another message stands before it in the
// list. The test's handler gets the next say, and DefWindowProcW answers whatever the handler
// passes on.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_seen != nullptr) g_seen->push_back(Seen{window, message, wParam, lParam});
  if (g_handler != nullptr && *g_handler) {
    LRESULT r = (*g_handler)(window, message, wParam, lParam);
    // -2 is the handler's way of saying "not mine" and sends the message on to DefWindowProcW. A
    // handler therefore cannot give -2 as a real result.
    if (r != -2) return r;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Fixture for the window tests. Each test starts with a fresh record, a manual clock at 1000, a
// 240 by 320 screen and two classes that share RecordingProc, one of them with a blue background
// brush.
class WindowTest : public ::testing::Test {
 protected:
  // The two pointers are set before a class is registered, so that the first message of the first
  // window is already recorded. handler_ is empty at this point, and RecordingProc then skips it.
  void SetUp() override {
    PlatformClockManual(1000);
    PlatformSetScreenSize(240, 320);
    g_seen = &seen_;
    g_handler = &handler_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"TestWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    wc.lpszClassName = u"BrushWindow";
    wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  // The order matters. Windows go first, because a class that still has windows cannot be
  // unregistered; the pump then empties the queue so that nothing is left for the next test. The
  // pointers are cleared after that, since destroying and pumping still call RecordingProc.
  void TearDown() override {
    for (HWND w : made_) {
      // A test may have destroyed the window itself or through its parent, and made_ also holds
      // the null of a creation that failed, so each handle is tested first.
      if (IsWindow(w)) DestroyWindow(w);
    }
    PlatformPumpMessages();
    UnregisterClassW(u"TestWindow", nullptr);
    UnregisterClassW(u"BrushWindow", nullptr);
    g_seen = nullptr;
    g_handler = nullptr;
    PlatformClockReal();
  }

  // Creates a window without extended styles and notes it for TearDown. The result may be null,
  // which callers check where it matters. A window that needs WS_EX_TOPMOST has to be created
  // directly and added to made_ by hand.
  HWND Make(DWORD style, HWND parent, int x, int y, int w, int h, LPCWSTR cls = u"TestWindow") {
    HWND window = CreateWindowExW(0, cls, u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    made_.push_back(window);
    return window;
  }

  std::vector<UINT> MessagesOf(HWND window) const {
    std::vector<UINT> out;
    for (const Seen& s : seen_) {
      if (s.window == window) out.push_back(s.message);
    }
    return out;
  }
  // Counts since the last seen_.clear(), or since the start of the test when there was none. Each
  // comparison adds 0 or 1.
  int Count(HWND window, UINT message) const {
    int n = 0;
    for (const Seen& s : seen_) n += s.window == window && s.message == message;
    return n;
  }

  // Declared first, so it is set up before the other members and outlives them. Tests also use its
  // directory for the pictures they write.
  TempDevice device_;
  std::vector<Seen> seen_;
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> handler_;
  std::vector<HWND> made_;
};

// Registering "testwindow" must fail because "TestWindow" from SetUp is the same name in another
// case. The last error is read right after the failing call, before another call can replace it.
TEST_F(WindowTest, ClassesAreNamedWithoutCaseAndHeldByTheirWindows) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = u"testwindow";
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);

  HWND w = Make(0, nullptr, 0, 0, 10, 10);
  ASSERT_NE(w, nullptr);
  WCHAR name[32];
  // The result is the length without the terminating zero: "TestWindow" has 10 characters.
  EXPECT_EQ(GetClassNameW(w, name, 32), 10);
  EXPECT_EQ(std::u16string(name), u"TestWindow");
  EXPECT_FALSE(UnregisterClassW(u"TESTWINDOW", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  // WM_CREATE is delivered while CreateWindowExW is still running, so it is on record although no
  // message loop has run.
  EXPECT_EQ(MessagesOf(w).front(), WM_CREATE);
}

// Builds top > child > grandchild plus a popup created with grandchild as its parent. The popup is
// owned by top and is not part of the child tree, which is why GetParent finds top while IsChild
// says no.
TEST_F(WindowTest, ChildrenAndPopupsFormATreeThatIsDestroyedWhole) {
  // A child window needs a parent, so this creation is refused.
  EXPECT_EQ(Make(WS_CHILD, nullptr, 0, 0, 5, 5), nullptr);
  HWND top = Make(WS_VISIBLE, nullptr, 10, 20, 200, 100);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 5, 6, 50, 40);
  HWND grandchild = Make(WS_CHILD | WS_VISIBLE, child, 1, 2, 10, 10);
  HWND popup = Make(WS_POPUP, grandchild, 0, 0, 30, 30);
  ASSERT_TRUE(top && child && grandchild && popup);

  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(popup), top);  // a popup's owner is the top-level window
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), child);
  EXPECT_TRUE(IsChild(top, grandchild));
  EXPECT_FALSE(IsChild(top, popup));

  RECT r{};
  // Positions are relative to the parent, and screen positions add up along the chain: left is 10
  // + 5 + 1 = 16, top is 20 + 6 + 2 = 28, and right is 16 + 10 = 26.
  ASSERT_TRUE(GetWindowRect(grandchild, &r));
  EXPECT_EQ(r.left, 16);
  EXPECT_EQ(r.top, 28);
  EXPECT_EQ(r.right, 26);
  POINT p{3, 4};
  // The grandchild's origin is (16, 28), so (3, 4) becomes (19, 32). The child's origin is (15,
  // 26), which turns the same screen point into (4, 6) below.
  ClientToScreen(grandchild, &p);
  EXPECT_EQ(p.x, 19);
  EXPECT_EQ(p.y, 32);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, 6);
  // The point lies in top, child and grandchild alike, and the innermost one is found. The popup's
  // rectangle covers it too, but the popup was made without WS_VISIBLE and does not count.
  POINT inside{17, 29};
  EXPECT_EQ(WindowFromPoint(inside), grandchild);

  // The user data slot has to hold a whole pointer, so the value is compared at full pointer
  // width.
  SetWindowLongPtrW(child, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  EXPECT_EQ(GetWindowLongPtrW(child, GWL_USERDATA), reinterpret_cast<LONG_PTR>(this));

  // Cleared so that the scan below sees just the messages of this destruction. Destroying top
  // alone must take the other three with it.
  seen_.clear();
  EXPECT_TRUE(DestroyWindow(top));
  for (HWND w : {top, child, grandchild, popup}) EXPECT_FALSE(IsWindow(w));
  // Owned windows first, then the window before its children.
  std::vector<HWND> order;
  for (const Seen& s : seen_) {
    if (s.message == WM_DESTROY) order.push_back(s.window);
  }
  EXPECT_EQ(order, (std::vector<HWND>{popup, top, child, grandchild}));
}

// A child keeps its own visible style while its parent is hidden, but IsWindowVisible also asks
// the parents. Showing top is therefore enough to make the child visible.
TEST_F(WindowTest, VisibilityFollowsTheParents) {
  HWND top = Make(0, nullptr, 0, 0, 100, 100);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 0, 0, 10, 10);
  EXPECT_FALSE(IsWindowVisible(child));
  // ShowWindow returns whether the window was visible before the call, not whether it succeeded:
  // FALSE for the first show, TRUE for the second.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(ShowWindow(child, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(child));
  // The record was not cleared, so this count covers everything since the child was created.
  EXPECT_EQ(Count(child, WM_SHOWWINDOW), 2);
}

// Sending to a window of the same thread calls its procedure directly, even from inside that
// procedure, while posting just queues.
TEST_F(WindowTest, SendIsReentrantAndPostsKeepTheirOrder) {
  HWND w = Make(0, nullptr, 0, 0, 10, 10);
  int depth = 0, deepest = 0;
  handler_ = [&](HWND window, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message != WM_USER) return -2;
    ++depth;
    deepest = std::max(deepest, depth);
    // Each level sends the next lower number and adds one to the answer. From 3 the calls go 3, 2,
    // 1, 0 and return 100, 101, 102, 103, with four procedures active at the deepest point.
    LRESULT r = wParam == 0 ? 100 : SendMessageW(window, WM_USER, wParam - 1, 0) + 1;
    --depth;
    return r;
  };
  EXPECT_EQ(SendMessageW(w, WM_USER, 3, 0), 103);
  EXPECT_EQ(deepest, 4);

  seen_.clear();
  for (WPARAM i = 0; i < 3; ++i) EXPECT_TRUE(PostMessageW(w, WM_USER + 1, i, 0));
  EXPECT_TRUE(seen_.empty());  // posts wait for the loop
  EXPECT_EQ(PlatformPumpMessages(), 3u);
  ASSERT_EQ(seen_.size(), 3u);
  for (WPARAM i = 0; i < 3; ++i) EXPECT_EQ(seen_[i].wParam, i);
  // The value names no window, so the post must report failure and not queue something that could
  // never be delivered.
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(UlongToHandle(0x1234)), WM_USER, 0, 0));
}

// PostQuitMessage does not take a place in the queue: the message posted after it is still handled
// before the quit. The pump stops at the quit without consuming it, which leaves it for
// GetMessageW to return.
TEST_F(WindowTest, QuitStopsThePumpAndEndsGetMessage) {
  HWND w = Make(0, nullptr, 0, 0, 10, 10);
  PostMessageW(w, WM_USER, 1, 0);
  PostQuitMessage(7);
  PostMessageW(w, WM_USER, 2, 0);
  EXPECT_EQ(PlatformPumpMessages(), 2u);  // the quit waits behind the posted messages
  MSG m{};
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  // GetMessageW took the quit, so one quit ends one loop and nothing remains.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));

  // A quit another thread posts ends a loop the same way.
  DWORD self = GetCurrentThreadId();
  // The thread id is taken beforehand, because inside the new thread GetCurrentThreadId would name
  // that thread. Joining at once makes sure the quit is queued before the next post.
  std::thread([self] { PostThreadMessageW(self, WM_QUIT, 3, 0); }).join();
  PostMessageW(w, WM_USER, 3, 0);
  // This quit keeps its place in the queue, ahead of the window message. The pump handles nothing
  // until GetMessageW has taken the quit, and then handles the one message behind it.
  EXPECT_EQ(PlatformPumpMessages(), 0u);
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(PlatformPumpMessages(), 1u);
}

// A send from another thread waits until the thread that owns the window runs its procedure. The
// answer is 21 * 2 = 42, computed on the owner's thread.
TEST_F(WindowTest, AnotherThreadsSendIsAnsweredByTheOwnersLoop) {
  HWND w = Make(0, nullptr, 0, 0, 10, 10);
  // Atomic, like result below, because the test touches these values from two threads.
  std::atomic<DWORD> answeredOn{0};
  handler_ = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message != WM_USER) return -2;
    answeredOn = GetCurrentThreadId();
    return static_cast<LRESULT>(wParam * 2);
  };
  std::atomic<LRESULT> result{0};
  std::thread sender([&] {
    result = SendMessageW(w, WM_USER, 21, 0);
    // Posted after the send has returned, so once the loop sees this message the result is already
    // stored. It serves as the signal to stop.
    PostMessageW(w, WM_USER + 5, 0, 0);
  });
  // The owner's loop answers the send, then sees the post that follows it.
  MSG m{};
  // The send is answered inside GetMessageW and does not come out as a message. The loop must run
  // before the join, as the sender cannot finish until its send is answered.
  while (GetMessageW(&m, nullptr, 0, 0)) {
    if (m.message == WM_USER + 5) break;
    DispatchMessageW(&m);
  }
  sender.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(answeredOn.load(), GetCurrentThreadId());
}

// PlatformAdvanceClock stops at each due time on the way, so a tick handler reads the time its
// timer was due and not the end of the advance.
TEST_F(WindowTest, TimersFireOnTheManualClockAtTheirDueTimes) {
  HWND w = Make(0, nullptr, 0, 0, 10, 10);
  std::vector<std::pair<UINT_PTR, DWORD>> ticks;
  handler_ = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message != WM_TIMER) return -2;
    ticks.emplace_back(wParam, GetTickCount());
    return 0;
  };
  EXPECT_EQ(SetTimer(w, 5, 30, nullptr), 5u);
  EXPECT_EQ(SetTimer(w, 7, 70, nullptr), 7u);
  // The clock starts at 1000, so this reaches 1029, one short of the first tick at 1030.
  PlatformAdvanceClock(29);
  EXPECT_TRUE(ticks.empty());
  // Timer 5 ticks seven times at steps of 30 and timer 7 three times at steps of 70. Both are due
  // at 1210, where timer 5 comes first.
  PlatformAdvanceClock(181);  // up to 1210
  std::vector<std::pair<UINT_PTR, DWORD>> expected{{5, 1030}, {5, 1060}, {7, 1070}, {5, 1090},
                                                   {5, 1120}, {7, 1140}, {5, 1150}, {5, 1180},
                                                   {5, 1210}, {7, 1210}};
  EXPECT_EQ(ticks, expected);

  // Setting a running timer again restarts it; a killed one stays quiet.
  ticks.clear();
  // Restarted at 1210 with a period of 100, the timer is next due at 1310. Had the old period of
  // 30 survived, a tick would show up within the next 99.
  SetTimer(w, 5, 100, nullptr);
  KillTimer(w, 7);
  EXPECT_FALSE(KillTimer(w, 7));
  PlatformAdvanceClock(99);
  EXPECT_TRUE(ticks.empty());
  PlatformAdvanceClock(1);
  EXPECT_EQ(ticks.size(), 1u);
  // A jump of many periods gives one tick.
  ticks.clear();
  // PlatformClockAdvance moves the clock without running the loop. The pump then finds a timer
  // that is ten periods late and delivers a single tick, not ten.
  PlatformClockAdvance(1000);
  PlatformPumpMessages();
  EXPECT_EQ(ticks.size(), 1u);
}

// Where RecordTimerProc puts its ids. It points at a vector local to the test, so the test resets
// it to null before it ends.
std::vector<UINT_PTR>* g_timerProcTicks = nullptr;
void RecordTimerProc(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER && g_timerProcTicks != nullptr) g_timerProcTicks->push_back(id);
}

// A timer that has a procedure calls it in place of sending WM_TIMER to the window, so the
// window's own count stays 0.
TEST_F(WindowTest, TimerProceduresAndThreadTimersBypassTheWindow) {
  HWND w = Make(0, nullptr, 0, 0, 10, 10);
  std::vector<UINT_PTR> procTicks;
  g_timerProcTicks = &procTicks;
  SetTimer(w, 1, 300, RecordTimerProc);
  // Without a window the id passed in is not used as the timer's name; the returned value is, both
  // in the procedure's id argument and for KillTimer.
  UINT_PTR threadTimer = SetTimer(nullptr, 0, 50, RecordTimerProc);
  EXPECT_NE(threadTimer, 0u);
  PlatformAdvanceClock(300);
  EXPECT_EQ(Count(w, WM_TIMER), 0);
  // In 300 the window's timer of 300 ticks once and the thread timer of 50 ticks six times.
  EXPECT_EQ(std::count(procTicks.begin(), procTicks.end(), UINT_PTR{1}), 1);
  EXPECT_EQ(std::count(procTicks.begin(), procTicks.end(), threadTimer), 6);
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
  // A destroyed window's timers go with it.
  DestroyWindow(w);
  procTicks.clear();
  // Two full periods of the destroyed window's timer, so a timer left behind would be noticed.
  PlatformAdvanceClock(600);
  EXPECT_TRUE(procTicks.empty());
  g_timerProcTicks = nullptr;
}

// The child covers the bottom 80 rows of top. The first pump takes care of the initial painting,
// so the update areas below come from this test's own calls.
TEST_F(WindowTest, InvalidationReachesChildrenAndPaintsParentsFirst) {
  HWND top = Make(WS_VISIBLE, nullptr, 0, 0, 240, 320);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 0, 240, 240, 80);
  HWND hidden = Make(WS_CHILD, top, 0, 0, 10, 10);
  PlatformPumpMessages();
  seen_.clear();

  RECT area{100, 200, 140, 260};
  InvalidateRect(top, &area, FALSE);
  RECT update{};
  // The child gets the part of the area that falls on it, in its own coordinates: rows 240 to 260
  // of top are rows 0 to 20 of the child.
  EXPECT_TRUE(GetUpdateRect(child, &update, FALSE));
  EXPECT_EQ(update.left, 100);
  EXPECT_EQ(update.top, 0);
  EXPECT_EQ(update.bottom, 20);
  RECT more{0, 0, 10, 10};
  // An update area is a single rectangle, so a second invalidation grows it to the bounds of both:
  // (0, 0) to (140, 260), including parts neither one named.
  InvalidateRect(top, &more, FALSE);
  GetUpdateRect(top, &update, FALSE);
  EXPECT_EQ(update.left, 0);
  EXPECT_EQ(update.right, 140);
  EXPECT_EQ(update.bottom, 260);

  PlatformPumpMessages();
  std::vector<HWND> painted;
  for (const Seen& s : seen_) {
    if (s.message == WM_PAINT) painted.push_back(s.window);
  }
  EXPECT_EQ(painted, (std::vector<HWND>{top, child}));
  EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));
  // The hidden window lies exactly on the second area, so it would have been painted had it been
  // visible.
  EXPECT_EQ(Count(hidden, WM_PAINT), 0);

  // A procedure that does not validate is validated after it; it is not painted again.
  handler_ = [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_PAINT ? 0 : -2; };
  seen_.clear();
  InvalidateRect(child, nullptr, FALSE);
  PlatformPumpMessages();
  PlatformPumpMessages();
  EXPECT_EQ(Count(child, WM_PAINT), 1);
  // UpdateWindow paints at once.
  InvalidateRect(child, nullptr, FALSE);
  UpdateWindow(child);
  EXPECT_EQ(Count(child, WM_PAINT), 2);
}

// The windows of one top-level tree share a surface. A child's DC shifts the origin to the child
// and cuts off what falls outside it.
TEST_F(WindowTest, ChildrenDrawIntoTheirTopLevelSurfaceClippedToThemselves) {
  HWND top = Make(WS_VISIBLE, nullptr, 0, 0, 100, 100, u"BrushWindow");
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 20, 30, 40, 20);
  PlatformPumpMessages();  // the top window erases with its blue brush
  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Far larger than the child on every side, so the clipping alone decides what turns red.
  RECT all{-50, -50, 500, 500};
  FillRect(dc, &all, red);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  ReleaseDC(child, dc);
  DeleteObject(red);

  HDC whole = GetDC(top);
  // The child covers columns 20 to 59 and rows 30 to 49 of top. The first two points are its
  // corners, the next two lie one pixel outside and stay blue.
  EXPECT_EQ(GetPixel(whole, 20, 30), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(whole, 59, 49), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(whole, 60, 49), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(whole, 19, 30), RGB(0, 0, 255));
  ReleaseDC(top, whole);

  // BeginPaint is clipped to the update area and erases first when asked to.
  InvalidateRect(top, nullptr, TRUE);
  PAINTSTRUCT ps{};
  HDC paint = BeginPaint(top, &ps);
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(ps.rcPaint.right, 100);
  // FALSE means the background is already done: BeginPaint had it erased with the class brush, so
  // the painter need not do it.
  EXPECT_FALSE(ps.fErase);
  EndPaint(top, &ps);
  whole = GetDC(top);
  // The child's red is gone because erasing top went over the shared surface, child area included.
  EXPECT_EQ(GetPixel(whole, 20, 30), RGB(0, 0, 255));
  ReleaseDC(top, whole);

  std::string png = device_.path() + "/window.png";
  EXPECT_TRUE(PlatformWriteWindowPng(child, png.c_str()));
  // A PNG file starts with one byte that is not text, followed by the letters PNG, hence the
  // offset of 1.
  EXPECT_EQ(device_.Read("window.png").substr(1, 3), "PNG");
}

// The screen is put together from the surfaces of the visible windows. Low covers (0, 0) to (100,
// 100), high covers (50, 50) to (90, 90), and the hidden one would cover everything if it counted.
TEST_F(WindowTest, TheScreenShowsTheVisibleWindowsTopmostLast) {
  // A blue window at the bottom, a red topmost popup over part of it, a hidden one on top.
  HWND low = Make(WS_VISIBLE, nullptr, 0, 0, 100, 100, u"BrushWindow");
  HWND high = CreateWindowExW(WS_EX_TOPMOST, u"TestWindow", u"", WS_POPUP | WS_VISIBLE, 50, 50, 40, 40, nullptr,
                              nullptr, nullptr, nullptr);
  made_.push_back(high);
  HWND hidden = CreateWindowExW(WS_EX_TOPMOST, u"TestWindow", u"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                                nullptr);
  made_.push_back(hidden);
  PlatformPumpMessages();
  HDC dc = GetDC(high);
  RECT all{0, 0, 40, 40};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(high, dc);

  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetPixel(screen, 10, 10), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(screen, 60, 60), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(screen, 150, 150), RGB(0, 0, 0));  // no window there
  // Drawing into the picture changes no window.
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RECT some{0, 0, 20, 20};
  FillRect(screen, &some, green);
  DeleteObject(green);
  ReleaseDC(nullptr, screen);
  HDC window = GetDC(low);
  // The green went into a picture of the screen, so the window underneath still has its blue.
  EXPECT_EQ(GetPixel(window, 10, 10), RGB(0, 0, 255));
  ReleaseDC(low, window);

  // The same picture as the frame buffer a display outside reads: 0x00RRGGBB, row by row,
  // at the screen's size as it is now.
  std::vector<DWORD> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(PlatformReadScreen(&pixels, &width, &height));
  ASSERT_EQ(width, 240);
  ASSERT_EQ(height, 320);
  ASSERT_EQ(pixels.size(), 240u * 320u);
  EXPECT_EQ(pixels[10 * 240 + 10], 0x0000FFu);
  // RGB() keeps red in the lowest byte, while these pixels keep it in the third, so red reads
  // 0xFF0000 and blue 0x0000FF.
  EXPECT_EQ(pixels[60 * 240 + 60], 0xFF0000u);
  // Row 89 is the last row of the red popup. One row further down the blue window shows again.
  EXPECT_EQ(pixels[89 * 240 + 89], 0xFF0000u);
  EXPECT_EQ(pixels[90 * 240 + 89], 0x0000FFu);
  EXPECT_EQ(pixels[150 * 240 + 150], 0u);
  PlatformSetScreenSize(320, 240);
  ASSERT_TRUE(PlatformReadScreen(&pixels, &width, &height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(pixels.size(), 320u * 240u);
  // A row is now 320 pixels long, so the same point has another index. The windows themselves did
  // not move.
  EXPECT_EQ(pixels[60 * 320 + 60], 0xFF0000u);
  // A screen without size has no picture to read, and neither does a call without a place for the
  // pixels. The normal size is put back in between, so the second failure is due to the null
  // alone.
  PlatformSetScreenSize(0, 0);
  EXPECT_FALSE(PlatformReadScreen(&pixels, &width, &height));
  PlatformSetScreenSize(240, 320);
  EXPECT_FALSE(PlatformReadScreen(nullptr, &width, &height));

  // A picture of part of the screen.
  RECT area{40, 40, 100, 100};
  const std::string png = device_.path() + "/screen.png";
  ASSERT_TRUE(PlatformWriteScreenAreaPng(&area, png.c_str()));
  EXPECT_EQ(device_.Read("screen.png").substr(1, 3), "PNG");
  // Left and right are equal, so the area has no width and no picture is written.
  RECT empty{10, 10, 10, 20};
  EXPECT_FALSE(PlatformWriteScreenAreaPng(&empty, png.c_str()));
}

// A move that changes both place and size sends three messages in a fixed order, and WM_SIZE
// carries the width in the low word and the height in the high word.
TEST_F(WindowTest, PlacingSendsPositionMessagesAndKeepsTheSurface) {
  HWND top = Make(WS_VISIBLE, nullptr, 0, 0, 50, 50, u"BrushWindow");
  PlatformPumpMessages();
  seen_.clear();
  EXPECT_TRUE(MoveWindow(top, 5, 6, 80, 60, FALSE));
  std::vector<UINT> got = MessagesOf(top);
  EXPECT_EQ(got, (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(seen_.back().lParam, MAKELPARAM(80, 60));
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));  // no repaint asked for
  HDC dc = GetDC(top);
  // Growing from 50 by 50 to 80 by 60 keeps the old pixels at the top left. The added part is
  // black until something paints it.
  EXPECT_EQ(GetPixel(dc, 49, 49), RGB(0, 0, 255));  // the old picture stays
  EXPECT_EQ(GetPixel(dc, 79, 59), RGB(0, 0, 0));
  ReleaseDC(top, dc);

  seen_.clear();
  // With both flags the zeros for place and size are ignored. Just the stacking changes, which
  // sends no message but sets the topmost style bit.
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(seen_.empty());
  EXPECT_NE(GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  MoveWindow(top, 5, 6, 80, 70, TRUE);
  EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
}

// Pen positions are given on the screen and arrive in the coordinates of the window that receives
// them. The keyboard starts at row 240, so (30, 250) arrives as (30, 10).
TEST_F(WindowTest, PenInputGoesToTheCaptureOrTheWindowUnderThePen) {
  HWND top = Make(WS_VISIBLE, nullptr, 0, 0, 240, 320);
  HWND keyboard = Make(WS_CHILD | WS_VISIBLE, top, 0, 240, 240, 80);
  PlatformPumpMessages();
  seen_.clear();
  EXPECT_TRUE(PlatformPenInput(WM_LBUTTONDOWN, 30, 250));
  PlatformPumpMessages();
  ASSERT_EQ(Count(keyboard, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(seen_.back().lParam, MAKELPARAM(30, 10));
  EXPECT_EQ(seen_.back().wParam, MK_LBUTTON);

  EXPECT_EQ(SetCapture(keyboard), nullptr);
  PlatformPenInput(WM_MOUSEMOVE, 30, 100);  // above the keyboard, still captured
  PlatformPenInput(WM_LBUTTONUP, 30, 100);
  PlatformPumpMessages();
  ASSERT_EQ(Count(keyboard, WM_MOUSEMOVE), 1);
  // 100 - 240 = -140. A captured pen can be above or left of the window, so the coordinate must be
  // read as signed; as an unsigned word it would be 65396.
  EXPECT_EQ(GET_Y_LPARAM(seen_[seen_.size() - 2].lParam), -140);
  EXPECT_EQ(seen_[seen_.size() - 2].wParam, MK_LBUTTON);
  // wParam tells which buttons are down after the event: still pressed during the move, none once
  // the pen is lifted.
  EXPECT_EQ(seen_.back().wParam, 0u);
  // SetCapture returns the window that had the capture before, and that window hears of its loss.
  // Releasing tells the last holder as well.
  EXPECT_EQ(SetCapture(top), keyboard);
  EXPECT_EQ(Count(keyboard, WM_CAPTURECHANGED), 1);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Count(top, WM_CAPTURECHANGED), 1);

  // SetFocus also returns the previous holder, which is null here as no window had the focus yet.
  EXPECT_EQ(SetFocus(keyboard), nullptr);
  EXPECT_EQ(SetFocus(top), keyboard);
  EXPECT_EQ(Count(keyboard, WM_KILLFOCUS), 1);
  EXPECT_EQ(GetFocus(), top);
}

// Starts from the size set in SetUp, where the work area is the whole screen.
TEST_F(WindowTest, TheScreenAndWorkAreaCanBeSet) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 320);
  RECT smaller{0, 26, 240, 294};
  SystemParametersInfoW(SPI_SETWORKAREA, 0, &smaller, 0);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_TRUE(EqualRect(&work, &smaller));
  // A new screen size replaces the work area set by hand with the full new screen, so a caller
  // that needs a smaller one has to set it again.
  PlatformSetScreenSize(320, 240);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.right, 320);
  EXPECT_EQ(work.bottom, 240);
}

// A window has a vertical bar through WS_VSCROLL alone, so the other direction, a window without
// the style and a null window all fail.
TEST_F(WindowTest, ScrollBarsExistWithTheirStyleAndKeepThePositionInRange) {
  HWND plain = Make(0, nullptr, 0, 0, 10, 10);
  HWND scrolled = Make(WS_VSCROLL, nullptr, 0, 0, 10, 10);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &info));
  EXPECT_FALSE(GetScrollInfo(scrolled, SB_HORZ, &info));
  EXPECT_FALSE(GetScrollInfo(nullptr, SB_VERT, &info));
  ASSERT_TRUE(GetScrollInfo(scrolled, SB_VERT, &info));
  EXPECT_EQ(info.nPos, 0);

  // Range 0..100 with a page of 11: the last position is 90.
  SCROLLINFO set{sizeof set, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 11, 500, 0};
  // The result is the position after limiting, not the one asked for. The last position is 100 -
  // 11 + 1 = 90, so 500 becomes 90.
  EXPECT_EQ(SetScrollInfo(scrolled, SB_VERT, &set, TRUE), 90);
  // With just SIF_POS the range and page from the first call stay in force and go on limiting the
  // position.
  set.fMask = SIF_POS;
  set.nPos = -3;
  EXPECT_EQ(SetScrollInfo(scrolled, SB_VERT, &set, TRUE), 0);
  set.nPos = 42;
  EXPECT_EQ(SetScrollInfo(scrolled, SB_VERT, &set, TRUE), 42);
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(scrolled, SB_VERT, &got));
  EXPECT_EQ(got.nMin, 0);
  EXPECT_EQ(got.nMax, 100);
  EXPECT_EQ(got.nPage, 11u);
  EXPECT_EQ(got.nPos, 42);
  EXPECT_EQ(got.nTrackPos, 42);
  // Only the fields the mask names are written.
  SCROLLINFO posOnly{sizeof posOnly, SIF_POS, -1, -1, 7, 0, -1};
  ASSERT_TRUE(GetScrollInfo(scrolled, SB_VERT, &posOnly));
  EXPECT_EQ(posOnly.nPos, 42);
  EXPECT_EQ(posOnly.nMin, -1);
  EXPECT_EQ(posOnly.nPage, 7u);
  // The bar goes with the style and comes back with its values.
  SetWindowLongW(scrolled, GWL_STYLE, 0);
  EXPECT_FALSE(GetScrollInfo(scrolled, SB_VERT, &got));
  SetWindowLongW(scrolled, GWL_STYLE, static_cast<LONG>(WS_VSCROLL));
  ASSERT_TRUE(GetScrollInfo(scrolled, SB_VERT, &got));
  EXPECT_EQ(got.nPos, 42);
}

// The 3 given at registration comes back as wParam, and the new DWORD value arrives as lParam.
// Delivery takes a run of the loop.
TEST_F(WindowTest, RegistryChangesArriveThroughTheLoop) {
  HWND w = Make(0, nullptr, 0, 0, 10, 10);
  HREGNOTIFY notify = nullptr;
  ASSERT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Value", w, WM_USER + 9, 3, nullptr, &notify),
            S_OK);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Value", 17);
  PlatformPumpMessages();
  ASSERT_EQ(Count(w, WM_USER + 9), 1);
  EXPECT_EQ(seen_.back().wParam, 3u);
  EXPECT_EQ(seen_.back().lParam, 17);
  // A change by another process is seen by polling from the loop.
  EXPECT_EQ(RunInChild([] { return SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Value", 18)) ? 0 : 1; }),
            0);
  PlatformPumpMessages();
  EXPECT_EQ(Count(w, WM_USER + 9), 2);
  RegistryCloseNotification(notify);
}

// Two processes on the same device each hold a window at the same time. Both must be alive when
// compared, since a value might be reused once its window is gone.
TEST_F(WindowTest, WindowValuesAreUniqueAmongTheProcessesOfADevice) {
  Pipe toParent, toChild;
  testing_support::Child child([&] {
    HWND w = CreateWindowExW(0, u"TestWindow", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DWORD v = HandleToUlong(w);
    // The value crosses the pipe as four bytes, lowest first, and the parent puts them together in
    // the same order.
    for (int i = 0; i < 4; ++i) toParent.Send(static_cast<char>((v >> (8 * i)) & 0xFF));
    toChild.Receive();  // the window lives until the parent has made its own
    return w != nullptr ? 0 : 1;
  });
  DWORD theirs = 0;
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended, which would
  // set all the higher bits too.
  for (int i = 0; i < 4; ++i) theirs |= static_cast<DWORD>(static_cast<unsigned char>(toParent.Receive())) << (8 * i);
  HWND mine = Make(0, nullptr, 0, 0, 1, 1);
  toChild.Send('x');
  EXPECT_EQ(child.Join(), 0);
  EXPECT_NE(HandleToUlong(mine), theirs);
  // The top bit stays clear, so a handle value is not negative when taken as a signed 32-bit
  // number.
  EXPECT_LT(HandleToUlong(mine), 0x80000000u);
  EXPECT_LT(theirs, 0x80000000u);
}

// Left and top belong to a rectangle, right and bottom do not. Rectangles that merely touch at
// column 10 therefore do not meet, and the intersection is written as all zeros.
TEST(Rectangles, IntersectAndUnion) {
  struct Case {
    RECT a, b;
    BOOL meet;
    RECT intersection, both;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, TRUE, {5, 5, 10, 10}, {0, 0, 20, 20}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}, {0, 0, 20, 10}},  // right edges are outside
      {{0, 0, 0, 0}, {3, 4, 5, 6}, FALSE, {0, 0, 0, 0}, {3, 4, 5, 6}},         // an empty one does not count
  };
  for (const Case& c : cases) {
    RECT r{};
    EXPECT_EQ(IntersectRect(&r, &c.a, &c.b), c.meet);
    EXPECT_TRUE(EqualRect(&r, &c.intersection));
    UnionRect(&r, &c.a, &c.b);
    EXPECT_TRUE(EqualRect(&r, &c.both));
  }
  RECT r{0, 0, 10, 10};
  EXPECT_TRUE(PtInRect(&r, POINT{0, 9}));
  EXPECT_FALSE(PtInRect(&r, POINT{10, 5}));
}

}  // namespace

namespace {

// The probe library shows through its exported function which handle it was loaded with, and
// through a file on the device that it was told of the unloading. The file must be absent before
// FreeLibrary for its presence afterwards to mean anything.
TEST(LibraryEntryPoint, HearsOfLoadingWithItsHandleAndOfUnloading) {
  TempDevice device;
  HMODULE module = LoadLibraryW(u"\\windows\\DllMainProbe.dll");
  ASSERT_NE(module, nullptr);
  auto attachedWith = reinterpret_cast<HINSTANCE (*)()>(GetProcAddressW(module, u"AttachedWith"));
  ASSERT_NE(attachedWith, nullptr);
  EXPECT_EQ(attachedWith(), module);
  EXPECT_EQ(GetFileAttributesW(u"\\detached.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_NE(GetFileAttributesW(u"\\detached.txt"), INVALID_FILE_ATTRIBUTES);

  // Makes the probe refuse to start, which must fail the whole load with its own error code. The
  // variable belongs to the process, so it is removed again for whatever loads the library later.
  setenv("TYPHRA_PROBE_REFUSE", "1", 1);
  EXPECT_EQ(LoadLibraryW(u"\\windows\\DllMainProbe.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  unsetenv("TYPHRA_PROBE_REFUSE");
}

}  // namespace
