// Shared pieces of the platform layer's implementation.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// Case folding for names (files, registry keys and values): ASCII and Latin-1 letters.
inline char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// Sets the thread's last error and gives the value; for one-line failure returns.
template <typename T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

// The last error that matches a host errno.
DWORD ErrorFromErrno(int err);

// Bumped whenever the device root changes, so caches know to start again.
unsigned RootGeneration();
// 16 hexadecimal digits naming the current root's namespace of named objects.
std::string NamespaceId();

// Makes a host folder and its missing parents.
bool MakeFolders(const std::string& path);

// FNV-1a, 64 bits.
std::uint64_t Hash64(const void* data, size_t size, std::uint64_t seed = 1469598103934665603ull);

// ---- handles ----------------------------------------------------------------------------

enum class Kind { File, Find, Mapping, Mutex, Event, Thread, Process, Module, Key, Notify, Accelerators, Device, Database };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
};

// A process-wide table: values are multiples of 4 from 0x100 up, never reused.
HANDLE InsertHandle(std::shared_ptr<Object> object);
// The object of a handle when it has the kind; else null with ERROR_INVALID_HANDLE.
std::shared_ptr<Object> LookupHandle(const void* handle, Kind kind);
std::shared_ptr<Object> LookupAnyHandle(const void* handle);
// Takes the handle out of the table; null with ERROR_INVALID_HANDLE when unknown.
std::shared_ptr<Object> RemoveHandle(const void* handle);

template <typename T>
std::shared_ptr<T> Lookup(const void* handle, Kind kind) {
  return std::static_pointer_cast<T>(LookupHandle(handle, kind));
}

// A device file name ("KBD1:") opens its device stand-in (platform/devices): true with the
// handle, or INVALID_HANDLE_VALUE and the error when no such device is present. False for
// names that are no device names, which are paths.
bool OpenDevice(LPCWSTR name, HANDLE* handle);

// ---- waiting ----------------------------------------------------------------------------

// Waiters of a domain sleep on its generation word (a futex); every change that may
// satisfy one bumps it. Named objects of one namespace share a domain in shared memory;
// the process's own objects (threads, processes, unnamed ones) share a local one.
struct Domain {
  std::uint32_t* generation;
  void Wake();
  // Sleeps while *generation == seen, at most relMs milliseconds (-1: no limit).
  void Sleep(std::uint32_t seen, long long relMs);
};

Domain* LocalDomain();
// Wakes every domain this process uses (the manual clock moved).
void WakeAllDomains();
void RegisterDomain(Domain* domain);
void UnregisterDomain(Domain* domain);

struct Waitable : Object {
  using Object::Object;
  virtual Domain* WaitDomain() = 0;
  // Takes the object when it is signalled; abandoned reports a dead mutex holder.
  virtual bool TryAcquire(bool* abandoned) = 0;
  // Objects whose release may come without a wake (a dead holder) are polled.
  virtual bool NeedsPolling() const { return false; }
};

// ---- clock ------------------------------------------------------------------------------

// Milliseconds of the platform clock, 64 bits (GetTickCount gives the low 32).
ULONGLONG Ticks64();
bool ClockIsManual();

}  // namespace platform
