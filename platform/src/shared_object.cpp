// Lifetime of a named object: every process that has it open holds a shared lock on its
// file; a closer that can take the lock exclusively is the last one and removes the name.
// A new object is made complete under a private name and then linked to its public name,
// so no process ever sees a half-made object.
#include "shared_object.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/device.h"

namespace platform {

namespace {

constexpr std::uint32_t kMagic = 0x54595048;  // "TYPH"

struct Header {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint64_t payloadSize;
  std::uint32_t nameLength;
  char16_t name[MAX_PATH];
};
static_assert(sizeof(Header) <= SharedObject::kPayloadOffset);

struct Cache {
  std::mutex mutex;  // held across a whole open, so one process maps each object once
  std::map<std::string, std::weak_ptr<SharedObject>> objects;
  std::map<std::string, std::weak_ptr<NamedDomain>> domains;
  std::set<std::string> swept;  // namespaces this process has cleared of dead objects
};
Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

constexpr const char* kFolder = "/dev/shm/";

int LockShared(int fd) {
  while (flock(fd, LOCK_SH) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

bool SameFile(int fd, const std::string& path) {
  struct stat a{}, b{};
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

std::string Prefix(const std::string& ns) { return "typhra." + ns + "."; }

std::string ObjectPath(const std::string& ns, char kind, std::u16string_view name) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(Hash64(name.data(), name.size() * sizeof(char16_t))));
  return kFolder + Prefix(ns) + kind + "." + hash;
}

// The object files of a namespace, with the staging files of objects being made.
std::vector<std::string> ObjectFiles(const std::string& ns) {
  std::vector<std::string> files;
  const std::string prefix = Prefix(ns);
  if (DIR* dir = opendir(kFolder)) {
    while (dirent* e = readdir(dir)) {
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) files.push_back(kFolder + std::string(e->d_name));
    }
    closedir(dir);
  }
  return files;
}

// Removes the objects of a namespace that no process holds (their holders were killed
// before they could close them), and the staging files of makers that have ended.
void SweepLocked(const std::string& ns) {
  for (const std::string& path : ObjectFiles(ns)) {
    size_t staging = path.find(".new.");
    if (staging != std::string::npos) {
      long maker = std::strtol(path.c_str() + staging + 5, nullptr, 10);
      if (maker > 0 && kill(static_cast<pid_t>(maker), 0) != 0 && errno == ESRCH) unlink(path.c_str());
      continue;
    }
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) unlink(path.c_str());
    close(fd);
  }
}

// At exit, the last holder of each object this process opened removes its name, as its
// close would: objects held for the life of the process (the window table, say) are never
// closed otherwise. The objects stay mapped for what still runs after this.
void ReleaseAtExit() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto& [path, weak] : cache.objects) {
    if (auto object = weak.lock()) object->ReleaseName();
  }
}

}  // namespace

void SharedObject::ReleaseName() {
  if (fd_ < 0 || path_.empty() || pid_ != getpid() || released_) return;
  released_ = true;
  // A refused upgrade gives up the shared lock, and it is not taken again: of two holders
  // letting go at once, the second then finds itself the last.
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && SameFile(fd_, path_)) unlink(path_.c_str());
}

std::vector<std::string> SharedObject::Files() { return ObjectFiles(NamespaceId()); }

std::shared_ptr<SharedObject> SharedObject::Open(char kind, std::u16string_view name, std::uint64_t payloadSize,
                                                 bool create, const std::function<void(void*)>& init,
                                                 bool* existed) {
  if (name.empty() || name.size() >= MAX_PATH) {
    return Fail(name.empty() ? ERROR_INVALID_NAME : ERROR_FILENAME_EXCED_RANGE, std::shared_ptr<SharedObject>());
  }
  const std::string ns = NamespaceId();
  std::string path = ObjectPath(ns, kind, name);
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (cache.swept.insert(ns).second) {
    if (cache.swept.size() == 1) std::atexit(ReleaseAtExit);
    SweepLocked(ns);
  }
  if (auto it = cache.objects.find(path); it != cache.objects.end()) {
    if (auto object = it->second.lock(); object && object->pid_ == getpid()) {
      if (object->payloadSize_ < payloadSize) return Fail(ERROR_INVALID_PARAMETER, std::shared_ptr<SharedObject>());
      *existed = true;
      return object;
    }
  }
  std::shared_ptr<SharedObject> object(new SharedObject);
  object->pid_ = getpid();
  object->path_ = path;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      // Every live holder keeps a shared lock, so an exclusive lock here means all of them
      // died without closing: the object is gone, not "already existing".
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (SameFile(fd, path)) unlink(path.c_str());
        close(fd);
        continue;
      }
      if (LockShared(fd) != 0 || !SameFile(fd, path)) {
        close(fd);  // removed by its last closer meanwhile: start again
        continue;
      }
      Header header{};
      struct stat st{};
      if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kPayloadOffset) ||
          pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) || header.magic != kMagic ||
          header.kind != static_cast<std::uint32_t>(kind) || header.nameLength != name.size() ||
          std::memcmp(header.name, name.data(), name.size() * sizeof(char16_t)) != 0) {
        close(fd);
        return Fail(ERROR_INVALID_HANDLE, std::shared_ptr<SharedObject>());
      }
      if (header.payloadSize < payloadSize) {
        close(fd);
        return Fail(ERROR_INVALID_PARAMETER, std::shared_ptr<SharedObject>());
      }
      object->fd_ = fd;
      object->payloadSize_ = header.payloadSize;
      *existed = true;
      cache.objects[path] = object;
      return object;
    }
    if (errno != ENOENT) return Fail(ErrorFromErrno(errno), std::shared_ptr<SharedObject>());
    if (!create) return Fail(ERROR_FILE_NOT_FOUND, std::shared_ptr<SharedObject>());

    static std::atomic<unsigned> counter{0};
    std::string temp = path + ".new." + std::to_string(getpid()) + "." + std::to_string(counter++);
    fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(ErrorFromErrno(errno), std::shared_ptr<SharedObject>());
    Header header{};
    header.magic = kMagic;
    header.kind = static_cast<std::uint32_t>(kind);
    header.payloadSize = payloadSize;
    header.nameLength = static_cast<std::uint32_t>(name.size());
    std::memcpy(header.name, name.data(), name.size() * sizeof(char16_t));
    bool made = ftruncate(fd, static_cast<off_t>(kPayloadOffset + payloadSize)) == 0 &&
                pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && LockShared(fd) == 0;
    if (made && init) {
      object->fd_ = fd;
      object->payloadSize_ = payloadSize;
      void* payload = object->MapPayload(static_cast<size_t>(payloadSize), true);
      object->fd_ = -1;
      if (payload == nullptr) {
        made = false;
      } else {
        init(payload);
        munmap(payload, static_cast<size_t>(payloadSize));
      }
    }
    int err = errno;
    if (!made) {
      unlink(temp.c_str());
      close(fd);
      return Fail(err == 0 ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(err), std::shared_ptr<SharedObject>());
    }
    int linked = link(temp.c_str(), path.c_str());
    err = errno;
    unlink(temp.c_str());
    if (linked != 0) {
      close(fd);
      if (err == EEXIST) continue;  // another process made it first: open that one
      return Fail(ErrorFromErrno(err), std::shared_ptr<SharedObject>());
    }
    object->fd_ = fd;
    object->payloadSize_ = payloadSize;
    *existed = false;
    cache.objects[path] = object;
    return object;
  }
  return Fail(ERROR_INVALID_HANDLE, std::shared_ptr<SharedObject>());
}

std::shared_ptr<SharedObject> SharedObject::Anonymous(std::uint64_t payloadSize) {
  int fd = memfd_create("typhra-mapping", MFD_CLOEXEC);
  if (fd < 0) return Fail(ErrorFromErrno(errno), std::shared_ptr<SharedObject>());
  if (ftruncate(fd, static_cast<off_t>(kPayloadOffset + payloadSize)) != 0) {
    close(fd);
    return Fail(ERROR_NOT_ENOUGH_MEMORY, std::shared_ptr<SharedObject>());
  }
  std::shared_ptr<SharedObject> object(new SharedObject);
  object->fd_ = fd;
  object->pid_ = getpid();
  object->payloadSize_ = payloadSize;
  return object;
}

SharedObject::~SharedObject() {
  if (payload_ != nullptr) munmap(payload_, static_cast<size_t>(payloadSize_));
  if (fd_ < 0) return;
  // A forked child shares its parent's lock: only the opening process may judge the end.
  if (!path_.empty() && pid_ == getpid() && !released_ && flock(fd_, LOCK_EX | LOCK_NB) == 0 && SameFile(fd_, path_)) {
    unlink(path_.c_str());
  }
  close(fd_);
}

void* SharedObject::MapPayload(size_t bytes, bool writable) const {
  if (bytes == 0 || bytes > payloadSize_) return Fail(ERROR_INVALID_PARAMETER, static_cast<void*>(nullptr));
  void* p = mmap(nullptr, bytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_,
                 static_cast<off_t>(kPayloadOffset));
  if (p == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<void*>(nullptr));
  return p;
}

void* SharedObject::Payload() {
  std::call_once(payloadOnce_, [this] { payload_ = MapPayload(static_cast<size_t>(payloadSize_), true); });
  return payload_;
}

std::shared_ptr<NamedDomain> NamedDomain::Current() {
  std::string ns = NamespaceId();
  {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto it = cache.domains.find(ns); it != cache.domains.end()) {
      if (auto domain = it->second.lock(); domain && domain->pid_ == getpid()) return domain;
    }
  }
  bool existed = false;
  auto object = SharedObject::Open('d', u"wait domain", sizeof(std::uint32_t), true, nullptr, &existed);
  if (!object) return nullptr;
  auto domain = std::shared_ptr<NamedDomain>(new NamedDomain);
  domain->object_ = object;
  domain->pid_ = getpid();
  domain->page_ = object->Payload();
  if (domain->page_ == nullptr) return nullptr;
  domain->domain_.generation = static_cast<std::uint32_t*>(domain->page_);
  RegisterDomain(&domain->domain_);
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (auto it = cache.domains.find(ns); it != cache.domains.end()) {
    if (auto other = it->second.lock(); other && other->pid_ == getpid()) return other;  // another thread was first
  }
  cache.domains[ns] = domain;
  return domain;
}

NamedDomain::~NamedDomain() {
  if (page_ != nullptr) UnregisterDomain(&domain_);
}

}  // namespace platform

std::vector<std::string> PlatformNamedObjectFiles() { return platform::SharedObject::Files(); }
