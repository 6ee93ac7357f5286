// The device root and the resolution of device paths under it.
#include "platform/device.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "internal.h"
#include "platform/text.h"

#ifndef TYPHRA_DEFAULT_DEVICE_ROOT
#error "TYPHRA_DEFAULT_DEVICE_ROOT must name the build's device tree"
#endif

namespace {

// Keeps one process-wide device root and turns device paths into host paths below it. The root,
// its id and its generation live in a single mutex-guarded state, filled from the environment or
// the build default when first asked for, or replaced by an explicit set. Each set also recomputes
// the id and raises the generation. Path resolution copies the root, then walks the components one
// by one, matching existing names without regard to case and refusing parent steps and links.
struct RootState {
  std::mutex mutex;
  std::string root;       // empty until first asked
  std::string namespaceId;
  unsigned generation = 1;
};

RootState& State() {
  // Not deleted, so the state stays usable while static objects are being destroyed.
  static RootState* state = new RootState;
  return *state;
}

// Works on the text alone: dev/ asked for in /home becomes /home/dev, and a lone / is kept.
std::string Absolute(std::string path) {
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Called with the state locked.
void SetRootLocked(RootState& s, const std::string& path) {
  s.root = Absolute(path);
  char real[PATH_MAX];
  // realpath fails for a folder that does not exist; the id is then hashed from the absolute
  // spelling.
  std::string canonical = realpath(s.root.c_str(), real) != nullptr ? std::string(real) : s.root;
  char id[17];
  std::snprintf(id, sizeof id, "%016llx",
                static_cast<unsigned long long>(platform::Hash64(canonical.data(), canonical.size())));
  s.namespaceId = id;
  // The count starts at 1, so the first root a caller can see has generation 2.
  ++s.generation;
}

void EnsureRootLocked(RootState& s) {
  if (!s.root.empty()) return;
  const char* env = getenv("TYPHRA_DEVICE_ROOT");
  SetRootLocked(s, env != nullptr && *env != 0 ? env : TYPHRA_DEFAULT_DEVICE_ROOT);
}

// The entry of folder whose name equals name ignoring case; an exact match wins.
bool FindEntry(const std::string& folder, const std::string& name, std::string* found) {
  struct stat st{};
  // lstat also finds a link whose target is missing, so the caller's link check still sees it.
  if (lstat((folder + "/" + name).c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::u16string wanted = Utf8ToUtf16(name);
  bool ok = false;
  while (dirent* e = readdir(dir)) {
    if (platform::EqualsNoCase(Utf8ToUtf16(e->d_name), wanted)) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(dir);
  return ok;
}

}  // namespace

namespace platform {

bool MakeFolders(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // EEXIST covers a folder made by another thread or process since the stat above.
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

unsigned RootGeneration() {
  RootState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureRootLocked(s);
  return s.generation;
}

std::string NamespaceId() {
  RootState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureRootLocked(s);
  return s.namespaceId;
}

}  // namespace platform

std::string PlatformDeviceRoot() {
  RootState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  EnsureRootLocked(s);
  return s.root;
}

BOOL PlatformSetDeviceRoot(const std::string& hostFolder) {
  if (hostFolder.empty()) return platform::Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::string path = Absolute(hostFolder);
  if (!platform::MakeFolders(path)) return platform::Fail(platform::ErrorFromErrno(errno), FALSE);
  RootState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The folder exists by now, so realpath can resolve it; a failure above leaves the old root in
  // place.
  SetRootLocked(s, path);
  return TRUE;
}

BOOL PlatformResolvePath(LPCWSTR devicePath, std::string* hostPath) {
  if (devicePath == nullptr || devicePath[0] == 0 || hostPath == nullptr) {
    return platform::Fail(ERROR_INVALID_NAME, FALSE);
  }
  if (devicePath[0] == u'/') return platform::Fail(ERROR_BAD_PATHNAME, FALSE);
  std::vector<std::u16string> parts;
  std::u16string part;
  for (const WCHAR* p = devicePath;; ++p) {
    // The terminator counts as a separator, so the last component is stored too: \a\.\b gives a
    // and b.
    if (*p == 0 || *p == u'\\' || *p == u'/') {
      if (part == u"..") return platform::Fail(ERROR_BAD_PATHNAME, FALSE);
      if (!part.empty() && part != u".") parts.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else if (*p == u':' || *p < 0x20) {
      return platform::Fail(ERROR_INVALID_NAME, FALSE);
    } else {
      part += *p;
    }
  }
  // The root may itself be a link; a link below it could lead anywhere on the host, so a
  // path through one is refused.
  std::string host = PlatformDeviceRoot();
  bool exists = true;
  for (const auto& component : parts) {
    std::string name = Utf16ToUtf8(component);
    std::string found;
    if (exists && FindEntry(host, name, &found)) {
      name = found;
    } else {
      // From the first missing name on, components keep the caller's spelling, so the path of a
      // file yet to be created still resolves.
      exists = false;
    }
    host += "/" + name;
    struct stat st{};
    if (exists && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return platform::Fail(ERROR_ACCESS_DENIED, FALSE);
    }
  }
  *hostPath = host;
  return TRUE;
}

std::string PlatformProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminator, so the length n sets the end of the string.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}
