/*
 * Checks the platform layer's mutexes, events, threads, critical sections and timed waits, within
 * one process and between processes. The cross-process cases fork a child that opens the same
 * object by name, and where order matters one-byte pipes hold one side back until the other has
 * reached a known state. A wait with timeout 0 serves as a probe of an object's state, but a
 * successful probe also takes the mutex or uses up an auto-reset signal, so the order of the
 * checks matters. The fixture gives a test its own device root, which is also the namespace of the
 * object names.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/kernel.h"
#include "support.h"

using testing_support::Child;
using testing_support::ClockDriver;
using testing_support::Pipe;
using testing_support::RunInChild;
using testing_support::TempDevice;

namespace {

class Sync : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a test that switched to the manual clock cannot leave
  // later tests waiting on a clock that nobody moves.
  void TearDown() override { PlatformClockReal(); }
  TempDevice device_;
};

TEST_F(Sync, NamedMutexCreateOrOpenAndOwnership) {
  // Success in the last error, not just a handle, is what tells a created mutex from an opened
  // one.
  HANDLE a = CreateMutexW(nullptr, FALSE, u"QorLockApi");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateMutexW(nullptr, TRUE, u"QorLockApi");  // existing: the owner flag is ignored
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(a, b);

  EXPECT_FALSE(ReleaseMutex(a));  // nobody owns it
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  // Ownership counts waits, whichever handle they came through: this wait and the next make two,
  // so the two releases below free the mutex and the third one fails.
  EXPECT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // the same mutex, owned recursively
  // Ownership belongs to a thread. The probe has to run on another one, because on this thread it
  // would succeed as a further recursive wait.
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  }).join();
  EXPECT_TRUE(ReleaseMutex(b));
  EXPECT_TRUE(ReleaseMutex(a));
  EXPECT_FALSE(ReleaseMutex(a));
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // the handle stayed usable
    EXPECT_TRUE(ReleaseMutex(a));
  }).join();
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  // A wait on a closed handle fails at once with an error instead of blocking or reporting a
  // timeout.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Sync, NamedMutexIsSharedWithAnotherProcess) {
  HANDLE m = CreateMutexW(nullptr, TRUE, u"QorSharedMemoryLock");
  ASSERT_NE(m, nullptr);
  // The different exit codes tell which step in the child went wrong; a failed expectation inside
  // the child would not reach the parent's results.
  int code = RunInChild([] {
    HANDLE h = CreateMutexW(nullptr, FALSE, u"QorSharedMemoryLock");
    if (h == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    if (WaitForSingleObject(h, 0) != WAIT_TIMEOUT) return 2;  // the parent holds it
    return 0;
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(ReleaseMutex(m));
  // The second child can take the mutex only because the parent has released it. It releases the
  // mutex before ending, so its exit leaves nothing abandoned.
  code = RunInChild([] {
    HANDLE h = CreateMutexW(nullptr, FALSE, u"QorSharedMemoryLock");
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return 1;
    return ReleaseMutex(h) ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  CloseHandle(m);
}

TEST_F(Sync, AMutexWhoseHolderProcessDiedIsAbandonedToTheNextWaiter) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"QorLockForDatabase");
  ASSERT_NE(m, nullptr);
  // The first pipe reports that the child owns the mutex. The second keeps the child alive until
  // the parent has seen the mutex busy, so the later result can only come from the death.
  Pipe held, die;
  Child child([&] {
    HANDLE h = CreateMutexW(nullptr, FALSE, u"QorLockForDatabase");
    if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return 1;
    held.Send('h');
    die.Receive();
    // Returning from the body would go through exit(), which closes the platform objects in an
    // orderly way. _exit() skips that, so the mutex is still owned when the process disappears.
    _exit(0);  // dies holding it
  });
  ASSERT_EQ(held.Receive(), 'h');
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  die.Send('d');
  // The child may still be running when this wait begins, so the death must also wake a waiter
  // that is already blocked.
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);  // waits for the death
  // The child is collected after the wait has returned, so abandonment has to be noticed while the
  // ended process is still unreaped.
  EXPECT_EQ(child.Join(), 0);
  EXPECT_TRUE(ReleaseMutex(m));  // the waiter owns it now
  // Abandonment is reported once. After the new owner's release the mutex is an ordinary free one
  // again.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ReleaseMutex(m);
  CloseHandle(m);
}

TEST_F(Sync, AMutexWhoseHolderThreadEndedIsAbandoned) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  // The join makes sure the owning thread has ended without a release before this thread starts to
  // wait.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST_F(Sync, ClosingTheLastHandleOfAnOwnedMutexReleasesIt) {
  HANDLE m = CreateMutexW(nullptr, TRUE, u"QWOLockForSipWnd");
  ASSERT_NE(m, nullptr);
  // The child must hold its own handle before the parent closes, or the mutex could vanish and be
  // created anew, and the test would show nothing about the release.
  Pipe opened, closed;
  Child child([&] {
    HANDLE h = CreateMutexW(nullptr, FALSE, u"QWOLockForSipWnd");
    opened.Send('o');
    closed.Receive();
    // The parent process is still alive here, so the mutex became free through the close. The
    // expected result is a plain acquisition, not an abandoned one.
    return WaitForSingleObject(h, 0) == WAIT_OBJECT_0 ? 0 : 1;
  });
  ASSERT_EQ(opened.Receive(), 'o');
  CloseHandle(m);
  closed.Send('c');
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(Sync, AutoAndManualResetEvents) {
  // The event starts signalled and resets itself: the first probe uses up the signal and the
  // second finds none.
  HANDLE autoEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  // Signals do not add up. Two sets before a wait leave one signal, so the second probe below
  // times out.
  SetEvent(autoEvent);
  SetEvent(autoEvent);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);

  // With manual reset a successful wait leaves the signal in place, so repeated probes succeed
  // until ResetEvent.
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, u"EventForSwoopa");
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  // Opening an existing event keeps its own reset mode and state.
  SetEvent(manual);
  // The call asks for an auto-reset, unsignalled event, and both wishes are ignored for an
  // existing name. Two successful probes in a row prove it: the first shows the kept signal, the
  // second the kept manual mode.
  HANDLE again = CreateEventW(nullptr, FALSE, FALSE, u"EventForSwoopa");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(SetEvent(nullptr));
  // A valid handle of another kind is refused just like a null one.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(mutex);
  CloseHandle(autoEvent);
  CloseHandle(manual);
  CloseHandle(again);
}

TEST_F(Sync, OpenEventFindsOnlyExistingNames) {
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"APPLICATION_BTN_VIBRATE3"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE made = CreateEventW(nullptr, FALSE, FALSE, u"APPLICATION_BTN_VIBRATE3");
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"APPLICATION_BTN_VIBRATE3");
  ASSERT_NE(opened, nullptr);
  // The signal is set through one handle and seen through the other, so both stand for the same
  // event.
  SetEvent(opened);
  EXPECT_EQ(WaitForSingleObject(made, 0), WAIT_OBJECT_0);
  CloseHandle(made);
  CloseHandle(opened);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"APPLICATION_BTN_VIBRATE3"), nullptr);  // gone with its last handle
}

TEST_F(Sync, EventDataAndSignalsCrossProcesses) {
  // Both events exist before the fork, so the child finds them by name however the two processes
  // are scheduled.
  HANDLE get = CreateEventW(nullptr, FALSE, FALSE, u"GetFromKeyEvent_46");
  HANDLE back = CreateEventW(nullptr, FALSE, FALSE, u"SendBackToKeyEvent_46");
  Child child([] {
    HANDLE g = CreateEventW(nullptr, FALSE, FALSE, u"GetFromKeyEvent_46");
    HANDLE s = CreateEventW(nullptr, FALSE, FALSE, u"SendBackToKeyEvent_46");
    if (WaitForSingleObject(g, INFINITE) != WAIT_OBJECT_0) return 1;
    // The exit codes separate a failed wait (1) from data that did not arrive (2).
    if (GetEventData(g) != 0x5C1) return 2;
    SetEventData(s, 1);
    SetEvent(s);
    return 0;
  });
  // The data goes in before the signal, since the child reads it as soon as it wakes. The signal
  // stays pending until a wait takes it, so the child need not be waiting yet.
  SetEventData(get, 0x5C1);
  SetEvent(get);
  EXPECT_EQ(WaitForSingleObject(back, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(GetEventData(back), 1u);
  EXPECT_EQ(child.Join(), 0);
  CloseHandle(get);
  CloseHandle(back);
}

TEST_F(Sync, WaitForAnyOfSeveral) {
  HANDLE get = CreateEventW(nullptr, FALSE, FALSE, u"GetFromKeyEvent_46");
  HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, u"StopKeyNotifyThreadEvent");
  HANDLE both[2] = {get, stop};
  SetEvent(stop);
  // The result carries the index of the signalled handle: stop is at index 1, so it is
  // WAIT_OBJECT_0 + 1. The wait also resets that event, which is why the repeat times out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  // Waiting for all handles together is not supported and is reported as an error, not treated as
  // a wait for any of them.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

  std::atomic<DWORD> result{0};
  // The signal may come before or after the thread starts to wait; in both cases the result is
  // index 0. The result is read after the join.
  std::thread waiter([&] { result = WaitForMultipleObjects(2, both, FALSE, INFINITE); });
  SetEvent(get);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);

  Child child([] {
    HANDLE s = CreateEventW(nullptr, FALSE, FALSE, u"StopKeyNotifyThreadEvent");
    return SetEvent(s) ? 0 : 1;
  });
  // A signal set by another process must wake a wait on several handles as well.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(child.Join(), 0);
  // One bad handle fails the whole call, even though the other one is valid.
  HANDLE bad[2] = {get, nullptr};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  CloseHandle(get);
  CloseHandle(stop);
}

TEST_F(Sync, TimedWaitsRunOnThePlatformClock) {
  PlatformClockManual(1000);
  EXPECT_EQ(GetTickCount(), 1000u);
  PlatformClockAdvance(250);
  EXPECT_EQ(GetTickCount(), 1250u);
  Sleep(200);  // moves the manual clock instead of sleeping
  EXPECT_EQ(GetTickCount(), 1450u);

  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE held = CreateMutexW(nullptr, FALSE, u"held");
  Pipe ready, done;
  // The mutex must be held by someone else for the timed wait to run out. The child keeps it until
  // both waits below are done.
  Child holder([&] {
    HANDLE h = CreateMutexW(nullptr, FALSE, u"held");
    WaitForSingleObject(h, INFINITE);
    ready.Send('r');
    done.Receive();
    return 0;
  });
  ASSERT_EQ(ready.Receive(), 'r');
  for (HANDLE h : {event, held}) {
    DWORD start = GetTickCount();
    DWORD result;
    {
      // The wait needs 500 clock units to pass, and this thread is blocked meanwhile, so another
      // thread moves the clock in steps of 10. The inner block ends that thread before the clock
      // is read.
      ClockDriver driver;
      result = WaitForSingleObject(h, 500);
    }
    EXPECT_EQ(result, WAIT_TIMEOUT);
    // The driver can step on after the wait has ended, so the elapsed time may be more than 500,
    // for instance 510, but not less.
    EXPECT_GE(GetTickCount() - start, 500u);
  }
  done.Send('d');
  EXPECT_EQ(holder.Join(), 0);

  // A signal ends a timed wait without the clock moving.
  std::thread setter([&] { SetEvent(event); });
  EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
  CloseHandle(held);
}

TEST_F(Sync, NamesLiveInTheNamespaceOfTheDeviceRoot) {
  HANDLE here = CreateEventW(nullptr, TRUE, TRUE, u"_KeyPress");
  ASSERT_NE(here, nullptr);
  {
    // Constructing the second device switches the device root of the whole process. The event
    // opened before stays open under the first root.
    TempDevice other;
    HANDLE there = CreateEventW(nullptr, TRUE, FALSE, u"_KeyPress");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(there, 0), WAIT_TIMEOUT);
    // The child inherits the current root through the fork and so looks the name up in the second
    // namespace.
    EXPECT_EQ(RunInChild([] { return OpenEventW(SYNCHRONIZE, FALSE, u"_KeyPress") != nullptr ? 0 : 1; }), 0);
    CloseHandle(there);
    // The handle just closed was the last one in this namespace, so the name is gone here although
    // the first root still has an event of that name.
    EXPECT_EQ(RunInChild([] { return OpenEventW(SYNCHRONIZE, FALSE, u"_KeyPress") != nullptr ? 0 : 1; }), 1);
  }
  // The inner device removes its folder when it goes but does not restore the previous root, so
  // the test sets it back itself.
  PlatformSetDeviceRoot(device_.path());
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, u"_KeyPress");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The signalled state comes from the first event, as the call above asked for an unsignalled
  // one.
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  CloseHandle(here);
  CloseHandle(again);
}

// Thread body that blocks on the event handed in as its parameter, so the test decides when it
// ends. The value 77 is only there to be recognised as the exit code.
DWORD WaitThenReturn(LPVOID parameter) {
  WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
  return 77;
}

TEST_F(Sync, ThreadsCanBeWaitedOnAndGiveTheirExitCode) {
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitThenReturn, go, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  // The thread cannot have ended yet, because its event is still unsignalled, so these checks do
  // not depend on timing.
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 77u);
  // Creation flag 4 is not supported: the call returns null instead of starting the thread at
  // once.
  EXPECT_EQ(CreateThread(nullptr, 0, WaitThenReturn, go, 4 /* suspended */, nullptr), nullptr);
  CloseHandle(thread);
  CloseHandle(go);
}

TEST_F(Sync, CriticalSectionsAreRecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The owner may enter again, and each entry needs its own leave, hence the two calls below.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // The attempt is made on another thread, as the owner would simply enter once more.
  std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
  }).join();
  DeleteCriticalSection(&cs);
}


// A child forked while another thread is inside the handle table must still be able to make
// and close handles: a lock copied held into the child would hang it for good. The child's
// alarm turns such a hang into a failure instead of a stuck test.
TEST_F(Sync, AChildForkedWhileAnotherThreadUsesHandlesCanUseThemToo) {
  std::atomic<bool> stop{false};
  // Creates, probes and closes without pause, so that many of the forks below fall into the middle
  // of a handle operation.
  std::thread worker([&] {
    while (!stop.load()) {
      HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      WaitForSingleObject(e, 0);
      CloseHandle(e);
    }
  });
  // Whether a single fork meets a held lock is a matter of timing, so the test tries many times.
  for (int round = 0; round < 200; ++round) {
    int code = RunInChild([] {
      // If the child hangs, the alarm signal ends it after 20 seconds and RunInChild gives -1.
      alarm(20);
      HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (e == nullptr || WaitForSingleObject(e, 0) != WAIT_TIMEOUT) return 1;
      return CloseHandle(e) ? 0 : 2;
    });
    if (code != 0) {
      ADD_FAILURE() << "the child of round " << round << " gave " << code;
      // Leaves the loop instead of the test, since the worker must still be stopped and joined;
      // destroying a joinable std::thread ends the program.
      break;
    }
  }
  stop = true;
  worker.join();
}

}  // namespace
