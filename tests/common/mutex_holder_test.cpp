// The named mutex holder: opening, waiting, giving back, and what a holder's end or its
// process's death does to the mutex.
#include <gtest/gtest.h>

#include <signal.h>

#include "store/mutex_holder.h"
#include "support.h"

using testing_support::RunInChild;
using testing_support::TempDevice;

namespace {

constexpr const WCHAR* kApiLock = u"QorLockApi";

// What another process gets when it tries the mutex without waiting: 0 when it could take
// it, 1 when it is held, 2 when the holder could not open.
int OtherProcessTries() {
  return RunInChild([] {
    MutexHolder holder;
    if (!OpenNamedMutex(&holder, kApiLock)) return 2;
    const DWORD result = WaitNamedMutex(&holder, 0);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? 0 : 1;
  });
}

class Mutexes : public ::testing::Test {
 protected:
  TempDevice device_;
};

TEST_F(Mutexes, OpenKeepsTheFirstHandleAndRefusesWithoutHolder) {
  MutexHolder holder;
  EXPECT_EQ(holder.Handle(), nullptr);
  ASSERT_TRUE(OpenNamedMutex(&holder, kApiLock));
  HANDLE first = holder.Handle();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(OpenNamedMutex(&holder, u"QorSharedMemoryLock"));
  EXPECT_EQ(holder.Handle(), first) << "a holder with a handle keeps it";
  EXPECT_FALSE(OpenNamedMutex(nullptr, kApiLock));

  MutexHolder empty;
  EXPECT_EQ(WaitNamedMutex(&empty, 0), WAIT_FAILED);
  ReleaseNamedMutex(&empty);  // nothing to give back
  ReleaseNamedMutex(nullptr);
  holder.Close();
  EXPECT_EQ(holder.Handle(), nullptr);
  holder.Close();
}

TEST_F(Mutexes, TheEndOfAHolderGivesBackWhatItTook) {
  {
    MutexHolder holder;
    ASSERT_TRUE(OpenNamedMutex(&holder, kApiLock));
    ASSERT_EQ(WaitNamedMutex(&holder, INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(WaitNamedMutex(&holder, INFINITE), WAIT_OBJECT_0);  // owned twice
    // Another handle to the same mutex keeps it alive after the holder's end.
    MutexHolder other;
    ASSERT_TRUE(OpenNamedMutex(&other, kApiLock));
    {
      MutexHolder inner;
      ASSERT_TRUE(OpenNamedMutex(&inner, kApiLock));
    }
    EXPECT_EQ(OtherProcessTries(), 1) << "an idle holder's end gives back nothing the thread took elsewhere";
    ReleaseNamedMutex(&other);
    EXPECT_EQ(OtherProcessTries(), 1) << "a holder gives back only its own waits";
  }
  EXPECT_EQ(OtherProcessTries(), 0);
}

TEST_F(Mutexes, ReleaseGivesBackOneWaitAndKeepsTheHandle) {
  MutexHolder holder;
  ASSERT_TRUE(OpenNamedMutex(&holder, kApiLock));
  ASSERT_EQ(WaitNamedMutex(&holder, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitNamedMutex(&holder, INFINITE), WAIT_OBJECT_0);
  ReleaseNamedMutex(&holder);
  EXPECT_EQ(OtherProcessTries(), 1);
  ReleaseNamedMutex(&holder);
  EXPECT_EQ(OtherProcessTries(), 0);
  ReleaseNamedMutex(&holder);  // more releases than waits change nothing
  EXPECT_NE(holder.Handle(), nullptr);
  EXPECT_EQ(WaitNamedMutex(&holder, 0), WAIT_OBJECT_0);
  EXPECT_EQ(OtherProcessTries(), 1);
}

TEST_F(Mutexes, AHolderProcessThatDiesGivesTheMutexUp) {
  MutexHolder holder;
  ASSERT_TRUE(OpenNamedMutex(&holder, kApiLock));
  EXPECT_EQ(RunInChild([] {
              MutexHolder mine;
              if (!OpenNamedMutex(&mine, kApiLock) || WaitNamedMutex(&mine, INFINITE) != WAIT_OBJECT_0) return 1;
              raise(SIGKILL);  // dies holding it, running no destructor
              return 2;
            }),
            -1);
  EXPECT_EQ(WaitNamedMutex(&holder, 0), WAIT_ABANDONED);
  EXPECT_EQ(OtherProcessTries(), 1) << "the abandoned mutex now belongs to this thread";
  ReleaseNamedMutex(&holder);
  EXPECT_EQ(OtherProcessTries(), 0);
}

}  // namespace
