// Mutexes, events, waits and critical sections.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "shared_object.h"
#include "sync_objects.h"

namespace platform {

namespace {

// For a named event this struct is the shared payload itself, so its layout must agree between all
// processes that open it. The fields are plain words, accessed through atomic_ref once the event
// is in use.
struct EventState {
  std::uint32_t signaled;
  std::uint32_t manualReset;
  std::uint32_t data;
};

// Recursive lets the owner lock again, once per matching unlock. Robust makes the next locker get
// EOWNERDEAD when an owner died, instead of blocking for good. Process sharing is needed only for
// a mutex in a shared payload.
void InitMutex(pthread_mutex_t* m, bool shared) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (shared) pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
}

// Is the thread id a thread of this process? (The owner field of a glibc mutex holds the
// owning thread's id.)
bool IsOwnThread(int tid) {
  struct stat st{};
  return tid > 0 && stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

struct MutexObject : Waitable {
  MutexObject() : Waitable(Kind::Mutex) {}
  ~MutexObject() override {
    // Let go of the mutex if the closing thread holds it; the memory of a mutex that
    // another thread of this process still holds stays mapped, so its end (or its death)
    // still releases it for the other processes.
    bool abandoned = false;
    // Succeeds when the mutex is free, and also when this thread already owns it, since it is
    // recursive.
    if (TryAcquire(&abandoned)) {
      // Unlocks until the call reports that this thread is no longer the owner. A mutex held twice
      // has count three after the try above, so three unlocks succeed and the fourth ends the
      // loop.
      while (pthread_mutex_unlock(mutex) == 0) {
      }
      WaitDomain()->Wake();
    } else if (IsOwnThread(mutex->__data.__owner)) {
      static std::mutex keepMutex;
      // Allocated and not deleted, so the kept mutex memory also outlives static destruction at
      // process exit.
      static auto* kept = new std::vector<std::shared_ptr<void>>;
      std::lock_guard<std::mutex> lock(keepMutex);
      kept->push_back(shared ? std::shared_ptr<void>(shared) : std::shared_ptr<void>(local));
      // With local empty, the destroy below is skipped for a mutex that is still locked.
      local.reset();
    }
    if (local && local.use_count() == 1) pthread_mutex_destroy(local.get());
  }
  Domain* WaitDomain() override { return domain ? domain->Get() : LocalDomain(); }
  bool TryAcquire(bool* abandoned) override {
    int r = pthread_mutex_trylock(mutex);
    // The lock has been obtained here, but its owner died holding it. It must be marked consistent
    // before it is unlocked, or it becomes permanently unusable; the caller learns of the death
    // through abandoned.
    if (r == EOWNERDEAD) {
      pthread_mutex_consistent(mutex);
      *abandoned = true;
      return true;
    }
    return r == 0;
  }
  bool NeedsPolling() const override { return true; }

  // A named mutex fills shared and domain, an unnamed one fills local. The raw mutex pointer
  // refers into whichever backs it and owns nothing.
  std::shared_ptr<SharedObject> shared;
  std::shared_ptr<NamedDomain> domain;
  std::shared_ptr<pthread_mutex_t> local;
  pthread_mutex_t* mutex = nullptr;
};

struct EventObject : Waitable {
  EventObject() : Waitable(Kind::Event) {}
  Domain* WaitDomain() override { return domain ? domain->Get() : LocalDomain(); }
  // A manual-reset event is only read, so every waiter passes until it is reset. An auto-reset
  // event is taken by swapping 1 for 0 in one atomic step, so of several waiters exactly one
  // succeeds per signal.
  bool TryAcquire(bool*) override {
    std::atomic_ref<std::uint32_t> signaled(state->signaled);
    if (state->manualReset) return signaled.load() != 0;
    std::uint32_t expected = 1;
    return signaled.compare_exchange_strong(expected, 0);
  }

  std::shared_ptr<SharedObject> shared;
  std::shared_ptr<NamedDomain> domain;
  std::unique_ptr<EventState> local;
  EventState* state = nullptr;
  std::mutex observerMutex;
  // Held in the wrapper and not in the shared state, so an observer belongs to this process alone.
  std::function<void()> observer;
};

// One wrapper per shared object in a process, shared by all its handles, so the payload is
// seen at one address.
std::mutex g_wrapperMutex;
// Weak pointers keep the map from prolonging a wrapper's life. A live wrapper holds its
// SharedObject, so that key's address cannot be reused meanwhile; an expired entry is simply
// refilled.
std::map<SharedObject*, std::weak_ptr<Object>>& Wrappers() {
  static auto* wrappers = new std::map<SharedObject*, std::weak_ptr<Object>>;
  return *wrappers;
}

template <typename T>
HANDLE OpenNamed(char kind, LPCWSTR name, size_t payloadSize, bool create,
                 const std::function<void(void*)>& init, const std::function<void(T&)>& bind) {
  auto domain = NamedDomain::Current();
  if (!domain) return nullptr;
  bool existed = false;
  auto shared = SharedObject::Open(kind, name, payloadSize, create, init, &existed);
  if (!shared) return nullptr;
  std::shared_ptr<T> wrapper;
  {
    // Lookup, creation and binding happen under one lock, so two threads opening the same object
    // end up with the same wrapper.
    std::lock_guard<std::mutex> lock(g_wrapperMutex);
    auto& slot = Wrappers()[shared.get()];
    // The cast is unchecked. It relies on each kind letter going with one type: 'm' with
    // MutexObject, 'e' with EventObject.
    wrapper = std::static_pointer_cast<T>(slot.lock());
    if (!wrapper) {
      wrapper = std::make_shared<T>();
      wrapper->shared = shared;
      wrapper->domain = domain;
      if (shared->Payload() == nullptr) return nullptr;
      bind(*wrapper);
      slot = wrapper;
    }
  }
  HANDLE h = InsertHandle(wrapper);
  // Set last, after the handle exists, because CreateMutexW reads this value to learn whether the
  // mutex is new.
  if (h != nullptr) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

std::shared_ptr<EventObject> LookupEvent(HANDLE h) { return Lookup<EventObject>(h, Kind::Event); }

}  // namespace

SignalObject::SignalObject(Kind k) : Waitable(k) {}
Domain* SignalObject::WaitDomain() { return LocalDomain(); }
// Nothing is consumed, so once signalled the object satisfies every later wait.
bool SignalObject::TryAcquire(bool*) { return signaled.load(); }
void SignalObject::Signal(DWORD code) {
  // The code is stored before the flag, so a thread that sees the flag set also reads the final
  // exit code.
  exitCode.store(code);
  signaled.store(true);
  LocalDomain()->Wake();
}

// Tries the objects in order and sleeps on the first one's domain between rounds, so the lowest
// index wins when several are ready. The list must not be empty. A time-out of zero gives one
// round of tries without sleeping.
DWORD WaitForAny(const std::vector<std::shared_ptr<Waitable>>& objects, DWORD milliseconds) {
  Domain* domain = objects[0]->WaitDomain();
  bool mixed = false, poll = false;
  for (const auto& o : objects) {
    mixed |= o->WaitDomain() != domain;
    poll |= o->NeedsPolling();
  }
  ULONGLONG start = Ticks64();
  for (;;) {
    // Read before the tries and handed to Sleep afterwards. A signal arriving between a failed try
    // and the sleep then shows as a changed generation instead of being lost.
    std::uint32_t seen = std::atomic_ref<std::uint32_t>(*domain->generation).load();
    for (size_t i = 0; i < objects.size(); ++i) {
      bool abandoned = false;
      if (objects[i]->TryAcquire(&abandoned)) {
        return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
      }
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    long long rel = -1;
    if (milliseconds != INFINITE) {
      ULONGLONG now = Ticks64();
      if (now - start >= milliseconds) return WAIT_TIMEOUT;
      // With start 1000, a time-out of 250 and now 1100, rel becomes 150. Under a manual clock it
      // stays -1, no limit, because real sleeping time says nothing about that clock.
      if (!ClockIsManual()) rel = static_cast<long long>(start + milliseconds - now);
    }
    // A dead mutex holder wakes nobody, and objects of other domains are not watched:
    // look again now and then in those cases.
    long long slice = mixed ? 10 : poll ? 20 : -1;
    // The slice only shortens the sleep: with a mutex in a single domain, 150 ms left becomes 20,
    // and the loop then tries again.
    if (slice >= 0 && (rel < 0 || rel > slice)) rel = slice;
    // Only another thread can end this wait: the thread counts as quiet meanwhile.
    const bool quiet = OnPlatformThread() && (milliseconds == INFINITE || ClockIsManual());
    if (quiet) ThreadBusy(-1);
    domain->Sleep(seen, rel);
    if (quiet) ThreadBusy(+1);
  }
}

std::shared_ptr<Object> EventOf(HANDLE event) { return LookupEvent(event); }

void SignalEvent(const std::shared_ptr<Object>& event, DWORD data) {
  auto e = std::static_pointer_cast<EventObject>(event);
  // The data word goes first, so a waiter released by the signal finds the new value. Unlike
  // SetEvent, this does not call the observer.
  std::atomic_ref<std::uint32_t>(e->state->data).store(data);
  std::atomic_ref<std::uint32_t>(e->state->signaled).store(1);
  e->WaitDomain()->Wake();
}

bool TakeEvent(const std::shared_ptr<Object>& event, DWORD realMs, DWORD* data) {
  auto e = std::static_pointer_cast<EventObject>(event);
  Domain* domain = e->WaitDomain();
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    std::uint32_t seen = std::atomic_ref<std::uint32_t>(*domain->generation).load();
    bool abandoned = false;
    if (e->TryAcquire(&abandoned)) {
      *data = std::atomic_ref<std::uint32_t>(e->state->data).load();
      return true;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still sums correctly: from 1.9 s to 3.1 s gives 2000
    // - 800 = 1200 ms.
    long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    // Tested after the attempt, so realMs of zero still takes an event that is already signalled.
    if (spent >= realMs) return false;
    domain->Sleep(seen, realMs - spent);
  }
}

void ObserveEvent(const std::shared_ptr<Object>& event, std::function<void()> observer) {
  auto e = std::static_pointer_cast<EventObject>(event);
  std::lock_guard<std::mutex> lock(e->observerMutex);
  e->observer = std::move(observer);
}

}  // namespace platform

using namespace platform;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  // With a single handle, waiting for all equals waiting for any, so only larger counts are
  // refused.
  if (waitAll && count > 1) return Fail(ERROR_NOT_SUPPORTED, WAIT_FAILED);
  // Holds a reference to each object for the whole wait, even if its handle is closed meanwhile.
  // All handles are checked before any object is acquired, so a bad one leaves no mutex taken.
  std::vector<std::shared_ptr<Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = LookupAnyHandle(handles[i]);
    if (!object) return WAIT_FAILED;
    switch (object->kind) {
      case Kind::Mutex:
      case Kind::Event:
      case Kind::Thread:
      case Kind::Process:
        objects.push_back(std::static_pointer_cast<Waitable>(object));
        break;
      default:
        return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    }
  }
  return WaitForAny(objects, milliseconds);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  HANDLE h = nullptr;
  if (name != nullptr && name[0] != 0) {
    h = OpenNamed<MutexObject>(
        'm', name, sizeof(pthread_mutex_t), true, [](void* p) { InitMutex(static_cast<pthread_mutex_t*>(p), true); },
        [](MutexObject& m) { m.mutex = static_cast<pthread_mutex_t*>(m.shared->Payload()); });
  } else {
    auto m = std::make_shared<MutexObject>();
    m->local = std::make_shared<pthread_mutex_t>();
    InitMutex(m->local.get(), false);
    m->mutex = m->local.get();
    h = InsertHandle(m);
    if (h != nullptr) SetLastError(ERROR_SUCCESS);
  }
  // Initial ownership applies only to a mutex this call created; one that already existed is
  // returned without being locked, and ERROR_ALREADY_EXISTS stays visible to the caller.
  if (h != nullptr && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
    bool abandoned = false;
    Lookup<MutexObject>(h, Kind::Mutex)->TryAcquire(&abandoned);
    SetLastError(ERROR_SUCCESS);
  }
  return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = Lookup<MutexObject>(mutex, Kind::Mutex);
  if (!m) return FALSE;
  if (pthread_mutex_unlock(m->mutex) != 0) return Fail(ERROR_NOT_OWNER, FALSE);
  // Sent even if a recursive owner still holds the mutex; waiters then just fail their try and
  // sleep again.
  m->WaitDomain()->Wake();
  return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name != nullptr && name[0] != 0) {
    return OpenNamed<EventObject>(
        'e', name, sizeof(EventState), true,
        [&](void* p) {
          auto* s = static_cast<EventState*>(p);
          s->signaled = initialState ? 1 : 0;
          s->manualReset = manualReset ? 1 : 0;
        },
        [](EventObject& e) { e.state = static_cast<EventState*>(e.shared->Payload()); });
  }
  auto e = std::make_shared<EventObject>();
  e->local = std::make_unique<EventState>(EventState{initialState ? 1u : 0u, manualReset ? 1u : 0u, 0});
  e->state = e->local.get();
  HANDLE h = InsertHandle(e);
  if (h != nullptr) SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (name == nullptr || name[0] == 0) return Fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  return OpenNamed<EventObject>('e', name, sizeof(EventState), false, nullptr,
                                [](EventObject& e) { e.state = static_cast<EventState*>(e.shared->Payload()); });
}

BOOL SetEvent(HANDLE event) {
  auto e = LookupEvent(event);
  if (!e) return FALSE;
  std::atomic_ref<std::uint32_t>(e->state->signaled).store(1);
  e->WaitDomain()->Wake();
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> lock(e->observerMutex);
    // Copied under the lock but called outside it, so the observer may itself set this event or
    // replace the observer without deadlocking on observerMutex.
    observer = e->observer;
  }
  if (observer) observer();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = LookupEvent(event);
  if (!e) return FALSE;
  // No wake is needed, since clearing an event cannot satisfy a waiter.
  std::atomic_ref<std::uint32_t>(e->state->signaled).store(0);
  return TRUE;
}

BOOL SetEventData(HANDLE event, DWORD data) {
  auto e = LookupEvent(event);
  if (!e) return FALSE;
  std::atomic_ref<std::uint32_t>(e->state->data).store(data);
  return TRUE;
}

DWORD GetEventData(HANDLE event) {
  auto e = LookupEvent(event);
  if (!e) return 0;
  // Zero is both a legal data word and the failure result, so the last error is cleared for the
  // caller to tell them apart.
  SetLastError(ERROR_SUCCESS);
  return std::atomic_ref<std::uint32_t>(e->state->data).load();
}

// Recursive, so the owning thread may enter again, with one leave for each enter. It is not
// robust, unlike the mutex objects above.
void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->mutex); }
void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(&section->mutex); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(&section->mutex); }
