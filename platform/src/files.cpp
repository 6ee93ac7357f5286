// Files and folders under the device root.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "internal.h"
#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform {

namespace {

// Implements the Win32 file and folder calls on POSIX ones. Calls that take a path resolve it
// under the device root, check the state of the file and then make the system call, turning
// failures into Win32 error codes. Opening yields a handle to an object that holds the descriptor
// and the access granted; later calls look it up by kind and test that access themselves. The
// descriptor is closed when the last reference to the object goes. A search reads its whole folder
// at the start, and its handle then steps through that sorted list.
struct FileObject : Object {
  FileObject() : Object(Kind::File) {}
  ~FileObject() override {
    if (fd >= 0) close(fd);
  }
  // -1 until open succeeds, so the destructor closes nothing after a failed open.
  int fd = -1;
  // Set from the access requested, not from the descriptor: a file opened with neither read nor
  // write access has a readable descriptor, yet ReadFile refuses it.
  bool canRead = false;
  bool canWrite = false;
};

// A snapshot: files added or removed after the search began do not change it. The handle is made
// only when there is at least one entry.
struct FindObject : Object {
  FindObject() : Object(Kind::Find) {}
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

bool Resolve(LPCWSTR path, std::string* host) { return PlatformResolvePath(path, host) != FALSE; }

// The owner's write bit stands for the read-only attribute; folders do not report it.
bool IsReadOnly(const struct stat& st) { return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

// The error for a missing file: the file's own, or its folder's.
DWORD MissingError(const std::string& host) {
  // For /r/a/b.txt the folder is /r/a: if it exists the file is what is missing, otherwise the
  // path is.
  std::string folder = host.substr(0, host.find_last_of('/'));
  struct stat st{};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

FILETIME ToFileTime(const timespec& t) {
  // FILETIME counts units of 100 ns from 1601, and 11644473600 is the number of seconds from then
  // to 1970. One second and 500 ns after 1970 adds 10000000 + 5 to that base.
  ULONGLONG v = (static_cast<ULONGLONG>(t.tv_sec) + 11644473600ull) * 10000000ull + static_cast<ULONGLONG>(t.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

DWORD Attributes(const struct stat& st) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsReadOnly(st)) a |= FILE_ATTRIBUTE_READONLY;
  // The normal attribute is valid only on its own, so it is used when no other bit is set.
  return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

// Matches without recursion by remembering the last star and letting it take one more character
// after each mismatch. For a*c and abcc, the star first takes nothing, then b, then bc, after
// which the final c matches.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++, starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace
}  // namespace platform

using namespace platform;

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
  HANDLE device = nullptr;
  // Device names are tried first, so they do not reach the file system.
  if (OpenDevice(fileName, &device)) return device;
  std::string host;
  if (!Resolve(fileName, &host)) return INVALID_HANDLE_VALUE;
  bool wantRead = (desiredAccess & GENERIC_READ) != 0;
  bool wantWrite = (desiredAccess & GENERIC_WRITE) != 0;
  struct stat st{};
  bool exists = stat(host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  int flags = O_CLOEXEC | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (creationDisposition) {
    case CREATE_NEW:
      if (exists) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      // O_EXCL makes the open fail if the file has appeared since the stat above.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      // Checked even without write access, because this mode empties the file.
      if (exists && IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      if (!exists) return Fail(MissingError(host), INVALID_HANDLE_VALUE);
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!exists) return Fail(MissingError(host), INVALID_HANDLE_VALUE);
      if (!wantWrite) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
      flags |= O_TRUNC;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  // Checked here because a process running as root could open the file for writing despite its
  // mode.
  if (exists && wantWrite && IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  auto file = std::make_shared<FileObject>();
  file->fd = open(host.c_str(), flags, 0666);
  if (file->fd < 0) {
    return Fail(errno == ENOENT ? MissingError(host) : ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  }
  // Applies to a new file only. The mode changes after the open, so this handle can still write to
  // the file.
  if (!exists && (flagsAndAttributes & FILE_ATTRIBUTE_READONLY)) fchmod(file->fd, 0444);
  file->canRead = wantRead;
  file->canWrite = wantWrite;
  HANDLE h = InsertHandle(file);
  // Without a handle, file holds the descriptor and closes it on return.
  if (h == nullptr) return INVALID_HANDLE_VALUE;
  bool reportExisting = exists && (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS);
  // The last error is set on success too: it tells the caller whether OPEN_ALWAYS or CREATE_ALWAYS
  // found an existing file.
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  auto f = Lookup<FileObject>(file, Kind::File);
  if (!f) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && bytesToRead > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!f->canRead) return Fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD done = 0;
  // read may deliver less than asked, so it is repeated until the count is reached or the file
  // ends. Reaching the end is a success with a smaller count, possibly 0.
  while (done < bytesToRead) {
    ssize_t n = read(f->fd, static_cast<char*>(buffer) + done, bytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ERROR_READ_FAULT, FALSE);
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (bytesRead != nullptr) *bytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  auto f = Lookup<FileObject>(file, Kind::File);
  if (!f) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && bytesToWrite > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD done = 0;
  while (done < bytesToWrite) {
    ssize_t n = write(f->fd, static_cast<const char*>(buffer) + done, bytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // What was written before the failure is still reported, so the caller knows how far the
      // data got.
      if (bytesWritten != nullptr) *bytesWritten = done;
      return Fail(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, FALSE);
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten != nullptr) *bytesWritten = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  auto f = Lookup<FileObject>(file, Kind::File);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high half, both halves are joined as unsigned values, so the low one is not
  // sign-extended: high -1 and low 0xFFFFFFF6 make -10. Without it, distance is itself a signed
  // 32-bit move.
  long long move = distanceHigh != nullptr
                       ? static_cast<long long>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                static_cast<DWORD>(distance))
                       : distance;
  int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR : moveMethod == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  off_t base = whence == SEEK_SET ? 0 : lseek(f->fd, 0, whence);
  // The target is worked out as an absolute offset so that one before the start gets its own
  // error: base 100 and move -150 give -50.
  if (base < 0 || base + move < 0) return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  off_t pos = lseek(f->fd, static_cast<off_t>(base + move), SEEK_SET);
  if (pos < 0) return Fail(ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<ULONGLONG>(pos) >> 32);
  // 0xFFFFFFFF can be the low half of a valid position as well as the failure value. The cleared
  // error lets the caller tell them apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos);
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  auto f = Lookup<FileObject>(file, Kind::File);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st{};
  if (fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno), INVALID_FILE_SIZE);
  // A size of 4 GiB + 5 is returned as high 1 and low 5. The error is cleared below because the
  // low half alone may equal INVALID_FILE_SIZE.
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(st.st_size);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = Lookup<FileObject>(file, Kind::File);
  if (!f) return FALSE;
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  // Cuts the file at the current position, or extends it with zeros if that lies past the end. The
  // position itself does not move.
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = Lookup<FileObject>(file, Kind::File);
  if (!f) return FALSE;
  fsync(f->fd);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  std::string host;
  if (!Resolve(fileName, &host)) return FALSE;
  struct stat st{};
  if (stat(host.c_str(), &st) != 0) return Fail(MissingError(host), FALSE);
  // unlink goes by the folder's permissions and not the file's, so the read-only attribute has to
  // be enforced here.
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (unlink(host.c_str()) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  return TRUE;
}

// Moves the source over the destination, which need not exist. rename replaces an existing file in
// one step, whatever its mode, so a read-only destination is refused beforehand.
BOOL DeleteAndRenameFile(LPCWSTR destFile, LPCWSTR sourceFile) {
  std::string dest;
  std::string source;
  if (!Resolve(destFile, &dest) || !Resolve(sourceFile, &source)) return FALSE;
  struct stat st{};
  if (stat(dest.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnly(st))) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (stat(source.c_str(), &st) != 0) return Fail(MissingError(source), FALSE);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (rename(source.c_str(), dest.c_str()) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!Resolve(pathName, &host)) return FALSE;
  // Makes one level only; a missing parent is reported as a missing path.
  if (mkdir(host.c_str(), 0777) != 0) {
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno), FALSE);
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
  std::string host;
  if (!Resolve(pathName, &host)) return FALSE;
  if (host == PlatformDeviceRoot()) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (rmdir(host.c_str()) != 0) {
    return Fail(errno == ENOENT ? MissingError(host) : errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno),
                FALSE);
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  std::string host;
  if (!Resolve(fileName, &host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st{};
  if (stat(host.c_str(), &st) != 0) return Fail(MissingError(host), INVALID_FILE_ATTRIBUTES);
  return Attributes(st);
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
  std::string host;
  if (!Resolve(fileName, &host)) return FALSE;
  struct stat st{};
  if (stat(host.c_str(), &st) != 0) return Fail(MissingError(host), FALSE);
  // Accepted without effect for folders.
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  // Setting read-only clears the write bits for everyone, while clearing it gives back the owner's
  // alone: 0664 becomes 0444 and then 0644. Other attributes are ignored.
  mode = (fileAttributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t{0222} : mode | S_IWUSR;
  if (chmod(host.c_str(), mode) != 0) return Fail(ErrorFromErrno(errno), FALSE);
  return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (fileName == nullptr || findData == nullptr) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::u16string path(fileName);
  size_t cut = path.find_last_of(u"\\/");
  std::u16string folderPath = cut == std::u16string::npos ? u"\\" : path.substr(0, cut + 1);
  std::u16string pattern = cut == std::u16string::npos ? path : path.substr(cut + 1);
  // Replaced because *.* is meant to match names without a dot as well.
  if (pattern == u"*.*") pattern = u"*";
  std::string folder;
  if (pattern.empty() || pattern == u"." || pattern == u"..") return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  if (!Resolve(folderPath.c_str(), &folder)) return INVALID_HANDLE_VALUE;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  auto find = std::make_shared<FindObject>();
  std::vector<std::u16string> names;
  while (dirent* e = readdir(dir)) {
    std::u16string name = Utf8ToUtf16(e->d_name);
    // A name must leave room for the terminator in cFileName, which the zeroed structure supplies.
    if (name == u"." || name == u".." || name.size() >= MAX_PATH || !WildcardMatch(pattern, name)) continue;
    struct stat st{};
    // An entry that has vanished since readdir, or a link without a target, is left out.
    if (stat((folder + "/" + e->d_name).c_str(), &st) != 0) continue;
    WIN32_FIND_DATAW data{};
    data.dwFileAttributes = Attributes(st);
    data.ftCreationTime = ToFileTime(st.st_ctim);
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    if (!S_ISDIR(st.st_mode)) {
      data.nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
      data.nFileSizeLow = static_cast<DWORD>(st.st_size);
    }
    name.copy(data.cFileName, name.size());
    find->entries.push_back(data);
  }
  closedir(dir);
  // readdir returns entries in no particular order, so sorting gives callers a repeatable one.
  std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    return lstrcmpiW(a.cFileName, b.cFileName) < 0;
  });
  if (find->entries.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  *findData = find->entries[0];
  // Entry 0 has just been handed out, so FindNextFileW goes on with entry 1.
  find->next = 1;
  HANDLE h = InsertHandle(find);
  if (h == nullptr) return INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData) {
  auto find = Lookup<FindObject>(findFile, Kind::Find);
  if (!find) return FALSE;
  if (findData == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
  *findData = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  // The lookup by kind keeps this call from closing a handle that does not belong to a search.
  if (!Lookup<FindObject>(findFile, Kind::Find)) return FALSE;
  return CloseHandle(findFile);
}
