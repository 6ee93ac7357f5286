// Thread queues: sent and posted messages, the message loop, timers, and the registry's
// value-change notifications delivered through it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>

#include "platform/registry.h"
#include "window_directory.h"
#include "window_internal.h"

namespace platform {

namespace {

// SetTimer raises shorter periods to this, so a period of zero cannot make a timer that is due all
// the time.
constexpr UINT kTimerMinimum = 10;  // milliseconds
// The longest a waiting thread sleeps before it looks again, and the least time between two
// registry polls that are not forced.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

// Marks unanswered sent messages as done with their initial result of 0; otherwise their senders
// would wait in SendMessageW forever. Clearing alive under the same lock keeps new messages from
// slipping in afterwards.
void EndQueue(const std::shared_ptr<Queue>& queue) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  WindowState& s = Windows();
  queue->alive = false;
  // The slot is erased only while it holds this very queue, so another queue registered under the
  // same thread id stays.
  if (auto it = s.queues.find(queue->threadId); it != s.queues.end() && it->second == queue) s.queues.erase(it);
  for (auto& sent : queue->sent) {
    sent->done = true;
    if (sent->sender) sent->sender->wake.notify_all();
  }
  queue->sent.clear();
  queue->posted.clear();
  queue->timers.clear();
}

// A thread's queue ends with the thread: messages other threads send or post to it fail from
// then on. The plain pointer and flag outlive the holder, so windows the thread still owns
// while it ends (destroyed by static objects at exit) are still called directly.
thread_local Queue* t_current = nullptr;
thread_local bool t_ended = false;
struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    t_ended = true;
    if (queue) EndQueue(queue);
  }
};
thread_local QueueHolder t_queue;

// Only compares addresses and never creates a queue, so it also works after the thread's holder is
// gone.
bool IsCurrentQueue(const std::shared_ptr<Queue>& queue) { return queue && queue.get() == t_current; }

// Polling for changes other processes made to the registry; this process's own writes
// notify at once.
void PollRegistry(bool now) {
  // Shared by all threads, so one thread's poll spares the others. With last at 1000, a call at
  // 1015 returns and one at 1020 checks. Two threads passing at once only cost an extra check.
  static std::atomic<long long> last{0};
  long long t = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  if (!now && t - last.load() < kWaitSlice.count()) return;
  last.store(t);
  RegistryCheckNotifications();
}

// Answers the messages other threads sent to this thread's windows.
DWORD AnswerSent(const std::shared_ptr<Queue>& queue) {
  DWORD answered = 0;
  // Takes one message per round and runs the procedure unlocked, because it may itself send, post
  // or set timers, all of which take the lock.
  for (;;) {
    std::shared_ptr<SentMessage> m;
    std::shared_ptr<Window> w;
    {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      if (queue->sent.empty()) break;
      m = queue->sent.front();
      queue->sent.pop_front();
      w = FindWindowLocked(m->window);
    }
    // The window may have gone since the message was sent; its sender then gets 0 rather than
    // waiting on.
    LRESULT result = w ? CallProcedure(w, m->message, m->wParam, m->lParam) : 0;
    {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      // Result and done change under the lock the sender holds when it reads them, so it never
      // sees done without the result.
      m->result = result;
      m->done = true;
      if (m->sender) m->sender->wake.notify_all();
    }
    ++answered;
  }
  return answered;
}

// Two zeros mean no filter; otherwise both ends count, so 0 and 5 accept 0 through 5.
bool InRange(UINT message, UINT low, UINT high) { return (low == 0 && high == 0) || (message >= low && message <= high); }

// Whether h is the filter window or one of its descendants (null filter: any window).
bool WindowMatchesLocked(HWND filter, HWND h) {
  if (filter == nullptr || h == filter) return true;
  auto w = FindWindowLocked(h);
  // Climbs through parents only; owners of top-level windows are not followed, so a dialog does
  // not match its owner as filter.
  while (w && w->IsChild()) {
    if (w->parent == filter) return true;
    w = FindWindowLocked(w->parent);
  }
  return false;
}

// The first window of the queue that needs painting, parents before their children.
HWND NextPaintLocked(const Queue& queue, HWND filter, const std::set<HWND>* skip) {
  // Used as a stack: reversing the z-order puts the topmost window at the back, where it is taken
  // first.
  std::vector<HWND> work(Windows().topLevel.rbegin(), Windows().topLevel.rend());
  while (!work.empty()) {
    HWND h = work.back();
    work.pop_back();
    auto w = FindWindowLocked(h);
    // A hidden window is dropped before its children are pushed, so nothing below it is painted
    // either.
    if (!w || (w->style & WS_VISIBLE) == 0) continue;
    // A window of another thread is not returned, but the search still goes on into its children,
    // which may belong to this queue.
    if (w->invalid && w->queue.get() == &queue && !w->destroying && WindowMatchesLocked(filter, h) &&
        (skip == nullptr || skip->count(h) == 0)) {
      return h;
    }
    // Children are taken lowest sibling first: a higher one paints over what it covers.
    for (auto it = w->children.begin(); it != w->children.end(); ++it) work.push_back(*it);
  }
  return nullptr;
}

// QuitPending comes back only when stopAtQuit is set, and then nothing has been written to the
// caller's message.
enum class Next { None, Message, QuitPending };

// The next message of the queue, in the order sent (answered before), posted, quit, paint,
// timer. With stopAtQuit a pending quit ends the search and stays pending.
Next NextMessageLocked(Queue& queue, MSG* out, HWND filter, UINT low, UINT high, bool remove, bool stopAtQuit,
                       const std::set<HWND>* skipPaint) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!InRange(it->message, low, high)) continue;
    // Messages without a window are passed over when a window filter is given. They keep their
    // place in the queue for a later unfiltered call.
    if (filter != nullptr && (it->hwnd == nullptr || !WindowMatchesLocked(filter, it->hwnd))) continue;
    if (stopAtQuit && it->message == WM_QUIT) return Next::QuitPending;  // posted by another thread
    *out = *it;
    if (remove) {
      // The thread's key state follows the key messages as they are taken from the queue.
      if ((it->message == WM_KEYDOWN || it->message == WM_KEYUP) && it->wParam < 256) {
        BYTE& state = queue.keyState[it->wParam];
        if (it->message == WM_KEYDOWN) {
          // The toggle flips only when the key was up, so auto-repeat leaves it alone. Starting
          // from 0x00, press, release, press, release gives 0x81, 0x01, 0x80, 0x00.
          if ((state & 0x80) == 0) state ^= 0x01;
          state |= 0x80;
        } else {
          state &= 0x01;
        }
      }
      queue.posted.erase(it);
    }
    return Next::Message;
  }
  // Reached only when no posted message matches, so PostQuitMessage never overtakes posted work.
  // The window filter does not apply here, only the message range.
  if (queue.quit && InRange(WM_QUIT, low, high)) {
    if (stopAtQuit) return Next::QuitPending;
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, static_cast<DWORD>(Ticks64()), {}};
    if (remove) queue.quit = false;
    return Next::Message;
  }
  // Paint messages are never stored: they follow from the window's invalid flag. Taking one
  // removes nothing, and it comes up again until the window is valid.
  if (InRange(WM_PAINT, low, high)) {
    if (HWND h = NextPaintLocked(queue, filter, skipPaint)) {
      *out = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(Ticks64()), {}};
      return Next::Message;
    }
  }
  if (InRange(WM_TIMER, low, high)) {
    ULONGLONG now = Ticks64();
    Timer* due = nullptr;
    for (Timer& t : queue.timers) {
      if (t.due > now) continue;
      if (filter != nullptr && (t.window == nullptr || !WindowMatchesLocked(filter, t.window))) continue;
      // The timer longest overdue wins; of two due at the same time, the one set first.
      if (due == nullptr || t.due < due->due) due = &t;
    }
    if (due != nullptr) {
      *out = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure), static_cast<DWORD>(now),
                 {}};
      // Counts from now and not from the old due time, so missed periods do not pile up. A 100 ms
      // timer due at 1000 but taken at 1350 gives one message and is next due at 1450.
      if (remove) due->due = now + due->elapse;
      return Next::Message;
    }
  }
  return Next::None;
}

// Everything pending and due for the calling thread; quitPending tells whether it stopped
// before a pending WM_QUIT.
DWORD Pump(bool* quitPending) {
  std::shared_ptr<Queue> queue = CurrentQueue();
  PollRegistry(true);
  ApplyForegroundRequests();
  // Each window is painted at most once per pump; a procedure that keeps invalidating its own
  // window would otherwise hold the loop here for good.
  std::set<HWND> painted;
  DWORD handled = 0;
  *quitPending = false;
  for (;;) {
    // Sent messages are answered before every fetch, since the procedure just dispatched may have
    // given other threads time to send more. They count as handled too.
    handled += AnswerSent(queue);
    MSG m{};
    Next next;
    {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      next = NextMessageLocked(*queue, &m, nullptr, 0, 0, true, true, &painted);
    }
    if (next == Next::QuitPending) *quitPending = true;
    if (next != Next::Message) break;
    if (m.message == WM_PAINT) painted.insert(m.hwnd);
    DispatchMessageW(&m);
    ++handled;
  }
  return handled;
}

}  // namespace

std::shared_ptr<Queue> CurrentQueue() {
  // Tested before t_queue is touched, because the holder may already be destroyed by then.
  if (t_ended) {
    // The thread is ending: a queue that takes nothing.
    auto dead = std::make_shared<Queue>();
    dead->threadId = GetCurrentThreadId();
    dead->alive = false;
    return dead;
  }
  if (t_queue.queue) return t_queue.queue;
  auto queue = std::make_shared<Queue>();
  queue->threadId = GetCurrentThreadId();
  t_current = queue.get();
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    // From here on PostThreadMessageW can find the thread; before its first call to CurrentQueue,
    // posting by thread id fails.
    Windows().queues[queue->threadId] = queue;
  }
  t_queue.queue = queue;
  return queue;
}

// Leaves the sent messages in place: their senders are waiting, and AnswerSent still completes
// each one, with 0 when the window is no longer found.
void ForgetWindowLocked(HWND window, Queue* queue) {
  if (queue == nullptr) return;
  queue->timers.erase(std::remove_if(queue->timers.begin(), queue->timers.end(),
                                     [window](const Timer& t) { return t.window == window; }),
                      queue->timers.end());
  queue->posted.erase(std::remove_if(queue->posted.begin(), queue->posted.end(),
                                     [window](const MSG& m) { return m.hwnd == window; }),
                      queue->posted.end());
}

// The registry's notifications arrive as posted messages.
[[maybe_unused]] const bool g_registryPoster = (RegistrySetNotifyPoster(&PostMessageW), true);

}  // namespace platform

using namespace platform;

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> target;
  std::shared_ptr<Queue> owner;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    target = FindWindowLocked(window);
    if (!target) return Fail(ERROR_INVALID_WINDOW_HANDLE, LRESULT(0));
    owner = target->queue;
  }
  // A window of this thread is called directly, ahead of anything posted and with the lock
  // released.
  if (IsCurrentQueue(owner)) return CallProcedure(target, message, wParam, lParam);

  // Another thread's window: its thread answers from its message loop; meanwhile this thread
  // answers what is sent to it, so two threads sending to each other do not lock up.
  std::shared_ptr<Queue> self = CurrentQueue();
  auto m = std::make_shared<SentMessage>();
  m->window = window;
  m->message = message;
  m->wParam = wParam;
  m->lParam = lParam;
  m->sender = self;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    // EndQueue clears alive under this same lock, so a message either gets in before the end and
    // is marked done there, or fails here.
    if (!owner->alive) return Fail(ERROR_INVALID_THREAD_ID, LRESULT(0));
    owner->sent.push_back(m);
    owner->wake.notify_all();
  }
  for (;;) {
    AnswerSent(self);
    std::unique_lock<std::mutex> lock(Windows().mutex);
    if (m->done) return m->result;
    // A message that arrived after AnswerSent has already given its notification; sleeping now
    // would delay its answer, so go round again.
    if (!self->sent.empty()) continue;
    // The wait gives up the lock. The queue is also woken for posts and timers, so a wake-up
    // proves nothing and done is tested again.
    self->wake.wait_for(lock, kWaitSlice);
    if (m->done) return m->result;
  }
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // CurrentQueue takes the lock itself and the mutex is not recursive, so this has to come before
  // the guard. SetTimer and KillTimer keep the same order.
  std::shared_ptr<Queue> queue = window == nullptr ? CurrentQueue() : nullptr;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  if (window != nullptr) {
    auto target = FindWindowLocked(window);
    if (!target || target->destroying) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    queue = target->queue;
  }
  if (!queue->alive) return Fail(ERROR_INVALID_THREAD_ID, FALSE);
  queue->posted.push_back(MSG{window, message, wParam, lParam, static_cast<DWORD>(Ticks64()), {}});
  queue->wake.notify_all();
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto it = Windows().queues.find(threadId);
  if (it == Windows().queues.end() || !it->second->alive) return Fail(ERROR_INVALID_THREAD_ID, FALSE);
  it->second->posted.push_back(MSG{nullptr, message, wParam, lParam, static_cast<DWORD>(Ticks64()), {}});
  it->second->wake.notify_all();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  std::shared_ptr<Queue> queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(Windows().mutex);
  // Quit is a flag and not a queued message, so even messages posted after this call are delivered
  // first. A second call before it is taken replaces the exit code.
  queue->quit = true;
  queue->quitCode = exitCode;
  queue->wake.notify_all();
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  // The error is -1 because FALSE already means quit; a loop that tests only for nonzero carries
  // on after it.
  if (msg == nullptr || (window != nullptr && !IsWindow(window))) return Fail(ERROR_INVALID_PARAMETER, -1);
  std::shared_ptr<Queue> queue = CurrentQueue();
  for (;;) {
    AnswerSent(queue);
    // Both polls run before the lock is taken: registry notifications are posted through
    // PostMessageW, which locks the same mutex.
    PollRegistry(false);
    ApplyForegroundRequests();
    std::unique_lock<std::mutex> lock(Windows().mutex);
    if (!queue->sent.empty()) continue;
    if (NextMessageLocked(*queue, msg, window, filterMin, filterMax, true, false, nullptr) == Next::Message) {
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    // Wake for the next timer on the real clock; the manual clock and other processes'
    // registry changes are polled.
    auto wait = kWaitSlice;
    if (!ClockIsManual()) {
      ULONGLONG now = Ticks64();
      for (const Timer& t : queue->timers) {
        // A timer due in 7 ms cuts the wait from 20 to 7. Timers already due but held back by the
        // filter are left out, as they would turn the wait into a busy loop.
        if (t.due > now) wait = std::min(wait, std::chrono::milliseconds(t.due - now));
      }
    }
    // The lock is held from the search up to the wait, so a message posted in between cannot go
    // unnoticed.
    queue->wake.wait_for(lock, wait);
  }
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
  if (msg == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::shared_ptr<Queue> queue = CurrentQueue();
  AnswerSent(queue);
  PollRegistry(false);
  ApplyForegroundRequests();
  std::lock_guard<std::mutex> lock(Windows().mutex);
  // Without PM_REMOVE the message stays queued, the key state does not change and a due timer
  // stays due.
  return NextMessageLocked(*queue, msg, window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0, false,
                           nullptr) == Next::Message
             ? TRUE
             : FALSE;
}

// TranslateMessage lives with the key routing (keys.cpp).

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  // A timer procedure is called without looking up the window, so it also serves thread timers,
  // whose window is null. A thread timer without a procedure does nothing.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(Ticks64()));
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  std::shared_ptr<Window> w;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    w = FindWindowLocked(msg->hwnd);
  }
  if (!w) return 0;
  if (msg->message == WM_PAINT) {
    PaintWindow(w);
    return 0;
  }
  return CallProcedure(w, msg->message, msg->wParam, msg->lParam);
}

DWORD PlatformPumpMessages() {
  bool quitPending = false;
  // A pending quit ends the pump but is not taken; a later GetMessageW or PeekMessageW still
  // receives it.
  return Pump(&quitPending);
}

DWORD PlatformAdvanceClock(DWORD milliseconds) {
  bool quitPending = false;
  // Work already due is handled at the current time, before the clock moves. On the real clock
  // this is all that happens and milliseconds is ignored.
  DWORD handled = Pump(&quitPending);
  if (!ClockIsManual()) return handled;
  std::shared_ptr<Queue> queue = CurrentQueue();
  ULONGLONG end = Ticks64() + milliseconds;
  // A fired timer is due again at least kTimerMinimum later, so every round moves on.
  while (!quitPending) {
    // With no timers this stays above end, which leaves the loop.
    ULONGLONG next = ~0ull;
    {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      for (const Timer& t : queue->timers) next = std::min(next, t.due);
    }
    if (next > end) break;
    ULONGLONG now = Ticks64();
    // Moves only as far as the next due timer, so each fires at its own time. From 1000, advancing
    // 250 with a 100 ms timer due at 1100 fires it at 1100 and 1200; the last 50 follow after the
    // loop.
    if (next > now) PlatformClockAdvance(static_cast<DWORD>(next - now));
    handled += Pump(&quitPending);
  }
  ULONGLONG now = Ticks64();
  // Procedures may have moved the clock themselves; the test keeps the unsigned difference from
  // wrapping. The clock reaches end even when a pending quit stopped the loop.
  if (end > now) PlatformClockAdvance(static_cast<DWORD>(end - now));
  return handled + Pump(&quitPending);
}

UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC timerProc) {
  std::shared_ptr<Queue> queue = window == nullptr ? CurrentQueue() : nullptr;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  if (window != nullptr) {
    auto w = FindWindowLocked(window);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, UINT_PTR(0));
    queue = w->queue;
  }
  elapse = std::max(elapse, kTimerMinimum);
  ULONGLONG due = Ticks64() + elapse;
  for (Timer& t : queue->timers) {
    // Setting a known timer again restarts it in place. Id 0 is an ordinary id for a window's
    // timer, but without a window it asks for a new one.
    if (t.window == window && t.id == timerId && (window != nullptr || timerId != 0)) {
      t.elapse = elapse;
      t.procedure = timerProc;
      t.due = due;
      // Wakes a GetMessageW that is already waiting, so it works out its wait again with the new
      // due time.
      queue->wake.notify_all();
      return window != nullptr ? timerId : t.id;
    }
  }
  // A new timer without a window gets its id from the shared counter, whatever id was passed;
  // KillTimer needs the returned one.
  if (window == nullptr) timerId = Windows().nextThreadTimerId++;
  queue->timers.push_back(Timer{window, timerId, elapse, timerProc, due});
  queue->wake.notify_all();
  return timerId;
}

BOOL KillTimer(HWND window, UINT_PTR timerId) {
  std::shared_ptr<Queue> queue = window == nullptr ? CurrentQueue() : nullptr;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  if (window != nullptr) {
    auto w = FindWindowLocked(window);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    queue = w->queue;
  }
  auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                         [&](const Timer& t) { return t.window == window && t.id == timerId; });
  if (it == queue->timers.end()) return FALSE;
  // Timer messages are made from this list on demand, so once the entry is gone no queued WM_TIMER
  // is left over from it.
  queue->timers.erase(it);
  return TRUE;
}

// ---- keyboard state and accelerators -------------------------------------------------------

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey >= 256) return 0;
  std::shared_ptr<Queue> queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(Windows().mutex);
  BYTE state = queue->keyState[virtualKey];
  // The down bit becomes the sign bit, so a pressed key reads as negative: 0x81 becomes 0x8001.
  return static_cast<SHORT>(((state & 0x80) != 0 ? 0x8000 : 0) | (state & 0x01));
}

namespace platform {
namespace {
struct AcceleratorTable : Object {
  AcceleratorTable() : Object(Kind::Accelerators) {}
  std::vector<ACCEL> entries;
};
bool KeyDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }
}  // namespace
}  // namespace platform

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
  if (entries == nullptr || count <= 0) return Fail(ERROR_INVALID_PARAMETER, HACCEL(nullptr));
  auto table = std::make_shared<AcceleratorTable>();
  // Copies the entries, so the caller's array need not outlive the call.
  table->entries.assign(entries, entries + count);
  return static_cast<HACCEL>(InsertHandle(table));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  if (!Lookup<AcceleratorTable>(table, Kind::Accelerators)) return FALSE;
  RemoveHandle(table);
  return TRUE;
}

int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg) {
  auto accelerators = Lookup<AcceleratorTable>(table, Kind::Accelerators);
  if (!accelerators || msg == nullptr || window == nullptr) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return 0;
  // These states follow the messages this thread has taken from its queue, so they fit the moment
  // of the key message and not that of the call.
  bool control = KeyDown(VK_CONTROL), shift = KeyDown(VK_SHIFT), alt = KeyDown(VK_MENU);
  for (const ACCEL& a : accelerators->entries) {
    bool virtualKey = (a.fVirt & FVIRTKEY) != 0;
    // Key codes and characters overlap: 0x70 is both VK_F1 and the letter "p". Key entries
    // therefore match only WM_KEYDOWN, character entries only WM_CHAR.
    if (virtualKey != (msg->message == WM_KEYDOWN) || msg->wParam != a.key) continue;
    // Character entries match the character alone; key entries the modifiers exactly.
    if (virtualKey && (control != ((a.fVirt & FCONTROL) != 0) || shift != ((a.fVirt & FSHIFT) != 0) ||
                       alt != ((a.fVirt & FALT) != 0))) {
      continue;
    }
    // Sent and not posted, so the command has been handled when this returns. The 1 in the high
    // word marks an accelerator: command 0x0123 arrives as 0x00010123. The first matching entry
    // wins.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
