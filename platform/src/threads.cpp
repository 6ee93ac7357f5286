// Threads, debugger output and system error texts.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <limits.h>
#include <mutex>
#include <time.h>

#include "platform/kernel.h"
#include "platform/text.h"
#include "sync_objects.h"

namespace platform {
namespace {

// CreateThread raises the count before a thread exists and Trampoline lowers it after the start
// routine has returned, so a thread is counted for its whole run. PlatformWaitThreadsQuiet polls
// the value.
std::atomic<int> g_busyThreads{0};
// Set by Trampoline just before the start routine runs; threads that did not come through
// CreateThread keep false.
thread_local bool t_platformThread = false;

// Hands the start data to the new thread. It lives on the creator's stack in CreateThread, so the
// new thread may use it only until it has set tid and released the mutex.
struct ThreadStart {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  std::shared_ptr<SignalObject> object;
  std::mutex mutex;
  std::condition_variable started;
  DWORD tid = 0;
};

// Takes its own copies of the routine, parameter and object first, because s may vanish as soon as
// the creator sees a nonzero tid.
void* Trampoline(void* p) {
  auto* s = static_cast<ThreadStart*>(p);
  LPTHREAD_START_ROUTINE start = s->start;
  LPVOID parameter = s->parameter;
  std::shared_ptr<SignalObject> object = s->object;
  {
    // The notification is sent with the mutex held: the creator cannot leave its wait and destroy
    // the condition variable while notify_one is still using it.
    std::lock_guard<std::mutex> lock(s->mutex);
    s->tid = GetCurrentThreadId();
    s->started.notify_one();
  }  // s belongs to the creator from here on
  t_platformThread = true;
  DWORD code = start(parameter);
  // The exit code is signalled before the busy count drops, so a quiet wait that succeeds does not
  // run ahead of a thread that has yet to signal.
  object->Signal(code);
  ThreadBusy(-1);
  return nullptr;
}

}  // namespace

void ThreadBusy(int delta) { g_busyThreads.fetch_add(delta); }
bool OnPlatformThread() { return t_platformThread; }

}  // namespace platform

using namespace platform;

// Accepted but without effect: stackSize is treated the same way with or without this flag.
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

// Registers a handle, starts a detached thread through Trampoline and waits until that thread has
// reported its id. The returned handle and the thread share one SignalObject, which carries the
// exit code.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  if (start == nullptr) return Fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  // Flags such as CREATE_SUSPENDED fail here, so a caller that asked for a suspended thread does
  // not get a running one.
  if ((flags & ~STACK_SIZE_PARAM_IS_A_RESERVATION) != 0) return Fail(ERROR_NOT_SUPPORTED, HANDLE(nullptr));
  auto object = std::make_shared<SignalObject>(Kind::Thread);
  HANDLE h = InsertHandle(object);
  if (h == nullptr) return nullptr;
  ThreadStart s{start, parameter, object, {}, {}, 0};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins the pthread; its end is seen through the SignalObject instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = stackSize < minimum ? minimum : stackSize;
    // Sizes are raised to the host minimum and then rounded up to a multiple of 4096: 200000
    // becomes 200704. Zero skips this block and keeps the default.
    pthread_attr_setstacksize(&attr, (size + 4095) & ~size_t{4095});
  }
  pthread_t thread;
  // Counted before the thread exists, so a quiet wait elsewhere cannot see zero while the start is
  // under way.
  ThreadBusy(+1);
  int r = pthread_create(&thread, &attr, Trampoline, &s);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    // Trampoline did not run, so its decrement is made here and the handle is withdrawn.
    ThreadBusy(-1);
    RemoveHandle(h);
    return Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE(nullptr));
  }
  std::unique_lock<std::mutex> lock(s.mutex);
  // Testing tid covers both a spurious wakeup and a thread that reported before this wait began.
  // Returning earlier would pull s from under the new thread.
  s.started.wait(lock, [&] { return s.tid != 0; });
  if (threadId != nullptr) *threadId = s.tid;
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = Lookup<SignalObject>(thread, Kind::Thread);
  if (!t || exitCode == nullptr) return t ? Fail(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
  *exitCode = t->exitCode.load();
  return TRUE;
}

// The count is tested before the time, so a limit of 0 makes exactly one check.
BOOL PlatformWaitThreadsQuiet(DWORD milliseconds) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (g_busyThreads.load() <= 0) return TRUE;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 5 s 900 ms to 6 s 100 ms gives
    // 1000 - 800 = 200.
    long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    if (spent >= milliseconds) return FALSE;
    usleep(200);
  }
}

void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  std::string bytes = Utf16ToUtf8(text);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, p, left);
    // An interrupted write is tried again; any other failure drops the rest of the text, since
    // there is no one to report it to.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

namespace {

struct ErrorText {
  DWORD code;
  const char16_t* text;
};

constexpr ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The file was not found."},
    {ERROR_PATH_NOT_FOUND, u"The path was not found."},
    {ERROR_TOO_MANY_OPEN_FILES, u"Too many files are open."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory is available."},
    {ERROR_OUTOFMEMORY, u"Not enough memory is available."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_WRITE_FAULT, u"The device cannot be written."},
    {ERROR_READ_FAULT, u"The device cannot be read."},
    {ERROR_SHARING_VIOLATION, u"The file is in use by another process."},
    {ERROR_HANDLE_EOF, u"The end of the file was reached."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed is too small."},
    {ERROR_INVALID_NAME, u"The name is not valid."},
    {ERROR_MOD_NOT_FOUND, u"The module was not found."},
    {ERROR_PROC_NOT_FOUND, u"The procedure was not found."},
    {ERROR_NEGATIVE_SEEK, u"The file pointer cannot be set before the start of the file."},
    {ERROR_DIR_NOT_EMPTY, u"The folder is not empty."},
    {ERROR_BAD_PATHNAME, u"The path is not valid."},
    {ERROR_ALREADY_EXISTS, u"The object already exists."},
    {ERROR_FILENAME_EXCED_RANGE, u"The name is too long."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"There are no more items."},
    {ERROR_DIRECTORY, u"The name is not a folder."},
    {ERROR_NOT_OWNER, u"The caller does not own the mutex."},
    {ERROR_BADDB, u"The registry is damaged."},
    {ERROR_BADKEY, u"The registry key is not valid."},
    {ERROR_CANTOPEN, u"The registry key cannot be opened."},
    {ERROR_CANTREAD, u"The registry key cannot be read."},
    {ERROR_CANTWRITE, u"The registry key cannot be written."},
    {ERROR_KEY_DELETED, u"The registry key has been deleted."},
    {ERROR_TIMEOUT, u"The wait timed out."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, u"The resource type was not found."},
};

}  // namespace

// Looks up one system message. Only FORMAT_MESSAGE_FROM_SYSTEM is served, with or without
// IGNORE_INSERTS; the source, language and argument parameters are not used.
DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*) {
  if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || buffer == nullptr || size == 0) {
    return Fail(ERROR_INVALID_PARAMETER, DWORD(0));
  }
  for (const ErrorText& e : kErrorTexts) {
    if (e.code != messageId) continue;
    std::u16string text = std::u16string(e.text) + u"\r\n";
    // size counts characters and must include the terminator, while the result leaves it out.
    // "Access is denied." has 17, with the line end 19, so the buffer needs 20 and the call
    // returns 19.
    if (text.size() + 1 > size) return Fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }
  return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, DWORD(0));
}
