// Last error, the handle table, the platform clock and the wait domains.
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>

#include "internal.h"
#include "platform/kernel.h"

namespace {

// Holds process-wide services: a table from handle values to shared objects, a millisecond clock
// that can be set by hand, and the domains on which threads wait. Handles are inserted, looked up
// and removed under one lock, while the objects themselves live as long as somebody holds a
// reference. Each change of the manual clock wakes every registered domain, so that waiters can
// look at the time again. The last error is kept separately for each thread.
thread_local DWORD t_lastError = 0;

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, std::shared_ptr<platform::Object>> objects;
  // The next value to give out. It starts above 0, so a null handle never names an object.
  std::uint32_t next = 0x100;
};

void CloseAllAtExit();
void HoldTablesAcrossFork();

// Never destroyed: threads and exit handlers may still reach it during shutdown.
HandleTable& Table() {
  static HandleTable* table = [] {
    // The static's initialiser runs once, at the first use of the table, so the exit and fork
    // handlers are registered once too.
    std::atexit(CloseAllAtExit);
    HoldTablesAcrossFork();
    return new HandleTable;
  }();
  return *table;
}

// Objects left open at exit are closed as the kernel would, so named objects whose last
// user this process is are freed.
void CloseAllAtExit() {
  std::unordered_map<std::uint32_t, std::shared_ptr<platform::Object>> objects;
  {
    std::lock_guard<std::mutex> lock(Table().mutex);
    // The objects are moved out under the lock and destroyed after it is released. A destructor
    // that used the table would otherwise wait on a lock its own thread holds.
    objects.swap(Table().objects);
  }
  objects.clear();
}

// A value that does not fit 32 bits becomes 0, which is never given out. Cutting it instead could
// make it match some other open handle.
std::uint32_t Key(const void* handle) {
  auto v = reinterpret_cast<std::uintptr_t>(handle);
  return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
}

std::atomic<bool> g_manualClock{false};
std::atomic<ULONGLONG> g_manualTicks{0};

struct DomainSet {
  std::mutex mutex;
  std::set<platform::Domain*> domains;
};
DomainSet& Domains() {
  static DomainSet* set = new DomainSet;
  return *set;
}

// A fork copies a lock another thread holds as held, and the child, which has only the
// forking thread, would wait on it for ever. Both tables are leaf locks (nothing else is
// taken while one is held), so taking them in this order around the fork cannot deadlock.
void LockTablesForFork() {
  Domains().mutex.lock();
  Table().mutex.lock();
}
// Runs after the fork in both the parent and the child, so each frees its own copy of the locks.
void UnlockTablesAfterFork() {
  Table().mutex.unlock();
  Domains().mutex.unlock();
}
void HoldTablesAcrossFork() { pthread_atfork(LockTablesForFork, UnlockTablesAfterFork, UnlockTablesAfterFork); }

// The calls here do not use the private futex flag, so the word may lie in memory shared between
// processes. A wait's timeout is relative, and null means no limit.
long Futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace platform {

// Folds one UTF-16 unit at a time, so strings of different length are never equal.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// The FNV-1a step: xor the byte, then multiply. The seed is the starting value, so passing one
// result as the next seed hashes pieces as if they were joined, and a size of 0 returns the seed.
std::uint64_t Hash64(const void* data, size_t size, std::uint64_t seed) {
  auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t h = seed;
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Values go up in fours (0x100, 0x104, 0x108) and are not reused, so a closed handle cannot come
// to name a later object. When they run out the call fails rather than starting again.
HANDLE InsertHandle(std::shared_ptr<Object> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.next >= 0x7FFFFFF0u) return Fail(ERROR_TOO_MANY_OPEN_FILES, HANDLE(nullptr));
  std::uint32_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return UlongToHandle(value);
}

// The caller gets its own reference, so the object stays alive even if another thread closes the
// handle meanwhile.
std::shared_ptr<Object> LookupAnyHandle(const void* handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(Key(handle));
  if (it == t.objects.end()) return Fail(ERROR_INVALID_HANDLE, std::shared_ptr<Object>());
  return it->second;
}

std::shared_ptr<Object> LookupHandle(const void* handle, Kind kind) {
  auto object = LookupAnyHandle(handle);
  if (object && object->kind != kind) return Fail(ERROR_INVALID_HANDLE, std::shared_ptr<Object>());
  return object;
}

// Hands the table's reference to the caller, so the object is destroyed outside the lock if it was
// the last one.
std::shared_ptr<Object> RemoveHandle(const void* handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(Key(handle));
  if (it == t.objects.end()) return Fail(ERROR_INVALID_HANDLE, std::shared_ptr<Object>());
  auto object = std::move(it->second);
  t.objects.erase(it);
  return object;
}

void Domain::Wake() {
  // The number goes up before the wake. A thread that read the old number but is not asleep yet
  // then finds a different value and does not sleep, so the wake is not lost.
  std::atomic_ref<std::uint32_t>(*generation).fetch_add(1);
  Futex(generation, FUTEX_WAKE, INT_MAX, nullptr);
}

// Sleeps only while the generation still equals seen, so the caller reads it before checking what
// it waits for. A negative time waits without limit; 1500 becomes 1 s and 500000000 ns. It can
// return early, on a signal for instance, so the condition must be checked again.
void Domain::Sleep(std::uint32_t seen, long long relMs) {
  timespec ts{};
  if (relMs >= 0) {
    ts.tv_sec = relMs / 1000;
    ts.tv_nsec = (relMs % 1000) * 1000000;
  }
  Futex(generation, FUTEX_WAIT, seen, relMs >= 0 ? &ts : nullptr);
}

Domain* LocalDomain() {
  static std::uint32_t word = 0;
  static Domain* domain = [] {
    auto* d = new Domain{&word};
    RegisterDomain(d);
    return d;
  }();
  return domain;
}

// The set keeps a bare pointer, so a domain must be unregistered before it is destroyed.
void RegisterDomain(Domain* domain) {
  std::lock_guard<std::mutex> lock(Domains().mutex);
  Domains().domains.insert(domain);
}

void UnregisterDomain(Domain* domain) {
  std::lock_guard<std::mutex> lock(Domains().mutex);
  Domains().domains.erase(domain);
}

void WakeAllDomains() {
  // Held over the whole loop, so no domain can be unregistered while it is being woken.
  std::lock_guard<std::mutex> lock(Domains().mutex);
  for (Domain* d : Domains().domains) d->Wake();
}

ULONGLONG Ticks64() {
  if (g_manualClock.load()) return g_manualTicks.load();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

bool ClockIsManual() { return g_manualClock.load(); }

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
  auto object = platform::RemoveHandle(handle);
  if (!object) return FALSE;
  object.reset();
  return TRUE;
}

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days. Differences of unsigned
// values stay right across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(platform::Ticks64()); }

void PlatformClockManual(DWORD startTicks) {
  // The ticks are stored before the flag, so a thread that sees the manual clock also sees its
  // start value.
  g_manualTicks.store(startTicks);
  g_manualClock.store(true);
  platform::WakeAllDomains();
}

void PlatformClockAdvance(DWORD milliseconds) {
  if (!g_manualClock.load()) return;
  g_manualTicks.fetch_add(milliseconds);
  platform::WakeAllDomains();
}

void PlatformClockReal() {
  g_manualClock.store(false);
  platform::WakeAllDomains();
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // With the manual clock, sleeping does not wait: it moves the clock forward for the whole
  // process and wakes the waiters.
  if (g_manualClock.load()) {
    PlatformClockAdvance(milliseconds);
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  // An interrupted nanosleep writes the time left into ts, so the next round sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void GetLocalTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL PlatformProcessExists(DWORD processId) {
  // As a pid, 0 would mean the caller's process group, and values above INT_MAX would turn
  // negative and name groups as well.
  if (processId == 0 || processId > static_cast<DWORD>(INT_MAX)) return FALSE;
  // Signal 0 is not delivered and only checks the target. EPERM means that the process exists but
  // may not be signalled.
  return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}
