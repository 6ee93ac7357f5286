// Named objects in shared memory: one file under /dev/shm per object, a header page that
// names it, then its payload.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"

namespace platform {

class SharedObject {
 public:
  static constexpr size_t kPayloadOffset = 4096;

  // Opens the object of the given kind and name in the current namespace, or creates it
  // when create is set (init prepares a new payload before any other process can see it).
  // An existing object smaller than payloadSize is refused with ERROR_INVALID_PARAMETER.
  static std::shared_ptr<SharedObject> Open(char kind, std::u16string_view name, std::uint64_t payloadSize,
                                            bool create, const std::function<void(void*)>& init, bool* existed);
  // A process-local object (an unnamed mapping), zero-filled.
  static std::shared_ptr<SharedObject> Anonymous(std::uint64_t payloadSize);

  ~SharedObject();
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;

  std::uint64_t PayloadSize() const { return payloadSize_; }
  // Maps bytes of the payload from its start; null with the last error set on failure.
  void* MapPayload(size_t bytes, bool writable) const;
  // The whole payload, mapped once for the life of the object, so that objects holding
  // locks (mutexes) are seen at one address in this process.
  void* Payload();

  // Lets go of the object as a close would (the name goes when no other process holds
  // it) while this process keeps its mapping for what still runs; once only.
  void ReleaseName();
  // The host files of the current namespace's objects.
  static std::vector<std::string> Files();

 private:
  SharedObject() = default;
  int fd_ = -1;
  pid_t pid_ = 0;
  std::string path_;  // empty for anonymous objects
  std::uint64_t payloadSize_ = 0;
  std::once_flag payloadOnce_;
  void* payload_ = nullptr;
  bool released_ = false;
};

// The wait domain of the current namespace, shared by its named mutexes and events.
class NamedDomain {
 public:
  static std::shared_ptr<NamedDomain> Current();
  ~NamedDomain();
  Domain* Get() { return &domain_; }

 private:
  std::shared_ptr<SharedObject> object_;
  pid_t pid_ = 0;
  void* page_ = nullptr;
  Domain domain_{nullptr};
};

}  // namespace platform
