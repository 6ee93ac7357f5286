/*
 * Checks the device file layer against a temporary host folder that stands for the device's root:
 * first how a device path turns into a host path, then what the Win32-style file calls return,
 * what they put in GetLastError and what they leave on disk. Each test plants files through
 * TempDevice::Write with host-style relative names, then reaches them by backslash paths. Results
 * come back through handles or through TempDevice::Read, so device view and host view check each
 * other. GetLastError is read straight after the call it belongs to, since later calls may
 * overwrite it. ReadAll and List carry expectations of their own, which count against the test
 * that calls them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "support.h"

using testing_support::Narrow;
using testing_support::TempDevice;

namespace {

// Path parts that exist take their spelling from the disk, parts that don't keep the caller's:
// with Windows on disk, \windows\New Folder\new.TXT gives /Windows/New Folder/new.TXT. A path
// containing ".." is refused even when it would end up below the root again, as
// \Windows\..\Windows\Index.xml would.
TEST(DevicePaths, ResolveUnderTheRootWithoutRegardToCase) {
  TempDevice device;
  device.Write("Windows/Index.XML", "<x/>");
  // A neighbour that begins with the same letters, so a lookup that compared only the start of a
  // name could pick the wrong file.
  device.Write("Windows/index.xml.bak", "");
  device.Write("Windows/ZURUDEVA/QorRudb.Rdb", "");
  const std::string& root = device.path();
  struct Case {
    const char16_t* path;
    std::string host;  // empty: refused
  } cases[] = {
      {u"\\Windows\\Index.XML", root + "/Windows/Index.XML"},
      {u"\\WINDOWS\\index.xml", root + "/Windows/Index.XML"},
      {u"\\windows\\zurudeva\\qorrudb.rdb", root + "/Windows/ZURUDEVA/QorRudb.Rdb"},
      {u"windows\\index.xml", root + "/Windows/Index.XML"},
      {u"\\Windows/Index.xml", root + "/Windows/Index.XML"},
      {u"\\windows\\New Folder\\new.TXT", root + "/Windows/New Folder/new.TXT"},
      {u"\\\\Windows\\.\\\\Index.xml", root + "/Windows/Index.XML"},
      {u"\\DebLogger\\", root + "/DebLogger"},
      {u"\\", root},
      {u"\\Windows\\..\\Windows\\Index.xml", ""},
      {u"..", ""},
      {u"\\..\\..\\etc\\passwd", ""},
      {u"\\Windows\\..", ""},
      {u"/etc/passwd", ""},
      {u"C:\\Windows\\Index.xml", ""},
      {u"KBD1:", ""},
      {u"\\Windows\\a\nb", ""},
      {u"", ""},
  };
  for (const Case& c : cases) {
    std::string host;
    BOOL ok = PlatformResolvePath(c.path, &host);
    if (c.host.empty()) {
      // Printing host shows where a path led if it was accepted by mistake.
      EXPECT_FALSE(ok) << Narrow(c.path) << " -> " << host;
    } else {
      EXPECT_TRUE(ok) << Narrow(c.path);
      EXPECT_EQ(host, c.host) << Narrow(c.path);
    }
  }
  // File services refuse the same paths.
  EXPECT_EQ(CreateFileW(u"\\Windows\\..\\..\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // A path of a forbidden form reports ERROR_BAD_PATHNAME; a link in the way, tested further down,
  // reports ERROR_ACCESS_DENIED.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(GetFileAttributesW(u"/etc/passwd"), INVALID_FILE_ATTRIBUTES);
}

// Both spellings must exist side by side, so this needs a host file system that tells upper from
// lower case.
TEST(DevicePaths, AnExactSpellingWinsOverOtherCases) {
  TempDevice device;
  device.Write("a.txt", "lower");
  device.Write("A.txt", "upper");
  std::string host;
  ASSERT_TRUE(PlatformResolvePath(u"\\A.txt", &host));
  EXPECT_EQ(host, device.path() + "/A.txt");
  ASSERT_TRUE(PlatformResolvePath(u"\\a.txt", &host));
  EXPECT_EQ(host, device.path() + "/a.txt");
}

TEST(DevicePaths, LinksBelowTheRootAreRefusedTheRootItselfMayBeOne) {
  // Device paths below resolve in `device`, which is built last; `outside` only holds what the
  // links point to.
  TempDevice outside;
  outside.Write("secret.txt", "host file");
  TempDevice device;
  device.Write("Windows/Index.xml", "<x/>");
  namespace fs = std::filesystem;
  fs::create_directory_symlink(outside.path(), device.path() + "/Windows/Out");
  fs::create_symlink(outside.path() + "/secret.txt", device.path() + "/Windows/Secret.txt");
  // The target doesn't exist. A check that follows links would call this name missing, and
  // CREATE_ALWAYS would then make none.txt in the outer folder.
  fs::create_symlink(outside.path() + "/none.txt", device.path() + "/Windows/Dangling.txt");
  // The paths cover a link as the last part and as a folder on the way, targets that exist and
  // that don't, and spellings that match only without regard to case.
  for (const char16_t* path : {u"\\Windows\\Out\\secret.txt", u"\\windows\\out\\New.txt", u"\\Windows\\Out",
                               u"\\Windows\\Secret.txt", u"\\WINDOWS\\secret.TXT", u"\\Windows\\Dangling.txt"}) {
    std::string host;
    EXPECT_FALSE(PlatformResolvePath(path, &host)) << Narrow(path) << " -> " << host;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << Narrow(path);
  }
  // Neither reading through a link nor creating behind one reaches the host folder.
  EXPECT_EQ(CreateFileW(u"\\Windows\\Secret.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(u"\\Windows\\Out\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(u"\\Windows\\Dangling.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // A refused handle alone doesn't prove that nothing was created, so the host folder is looked at
  // directly.
  EXPECT_FALSE(fs::exists(outside.path() + "/made.txt"));
  EXPECT_FALSE(fs::exists(outside.path() + "/none.txt"));

  // A root reached through a link resolves as before.
  const std::string linkedRoot = outside.path() + "/root";
  fs::create_directory_symlink(device.path(), linkedRoot);
  // Replaces the root in force with the link. The expected host path keeps the link's own name
  // instead of the folder behind it.
  PlatformSetDeviceRoot(linkedRoot);
  std::string host;
  ASSERT_TRUE(PlatformResolvePath(u"\\windows\\index.xml", &host));
  EXPECT_EQ(host, linkedRoot + "/Windows/Index.xml");
  HANDLE file = CreateFileW(u"\\Windows\\Index.xml", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
}

// Makes one read of at most 64 bytes from the current position and moves that position on, so a
// second call after a short file yields "". Longer content would come back cut at 64 bytes.
std::string ReadAll(HANDLE h) {
  std::string s(64, 0);
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, s.data(), 64, &n, nullptr));
  s.resize(n);
  return s;
}

// The steps share one handle and depend on each other's file position, so they can't be reordered
// freely.
TEST(Files, WriteSeekReadTruncateDelete) {
  TempDevice device;
  HANDLE h = CreateFileW(u"\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(ReadAll(h), "hello world");
  EXPECT_EQ(ReadAll(h), "");  // at the end: success, nothing read
  // The file holds 11 bytes, so five back from the end is offset 6, where "world" starts.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(ReadAll(h), "world");
  // The last read left the position at 11; 20 back would be -9, which has to fail.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  // SetEndOfFile cuts at the current position, so seeking to 5 first is what leaves "hello".
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts at a value other than zero so that the check below shows GetFileSize really stores the
  // high half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 0u);
  ASSERT_TRUE(CloseHandle(h));
  // No other handle was opened since the first close, so this value can't name a newer one and
  // must be refused.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(device.Read("data.bin"), "hello");

  // OPEN_ALWAYS on an existing file succeeds and still sets ERROR_ALREADY_EXISTS, so the error
  // code alone doesn't mean failure. The other spelling has to find the same file, not make a
  // second one.
  h = CreateFileW(u"\\DATA.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  ASSERT_TRUE(DeleteFileW(u"\\data.bin"));
  EXPECT_EQ(GetFileAttributesW(u"\\data.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"\\data.bin"));
}

// The rows run in order on one device. CREATE_ALWAYS empties old.txt, so it has to follow the rows
// that still expect "old content". contentAfter is compared only where the open succeeds; that
// CREATE_NEW left the file alone shows in the row after it.
TEST(Files, CreationDispositions) {
  TempDevice device;
  device.Write("old.txt", "old content");
  struct Case {
    const char16_t* path;
    DWORD disposition;
    bool opens;
    DWORD error;
    std::string contentAfter;
  } cases[] = {
      {u"\\old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old content"},
      {u"\\old.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old content"},
      {u"\\old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old content"},
      {u"\\old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {u"\\missing.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, ""},
      {u"\\missing.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, ""},
      {u"\\no\\such\\folder.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, ""},
      {u"\\no\\such\\folder.txt", OPEN_ALWAYS, false, ERROR_PATH_NOT_FOUND, ""},
      {u"\\fresh.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {u"\\old.txt", 9, false, ERROR_INVALID_PARAMETER, ""},
  };
  for (const Case& c : cases) {
    HANDLE h = CreateFileW(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
    // Saved at once, because ReadAll and CloseHandle below may change the last error.
    DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << Narrow(c.path) << " " << c.disposition;
    EXPECT_EQ(error, c.error) << Narrow(c.path) << " " << c.disposition;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(ReadAll(h), c.contentAfter) << Narrow(c.path) << " " << c.disposition;
      CloseHandle(h);
    }
  }
}

TEST(Files, TheReadOnlyAttributeRefusesWritesAndDeletion) {
  TempDevice device;
  device.Write("Windows/ZURUDEVA/QorRudb.Rdb", "image");
  const char16_t* path = u"\\Windows\\ZURUDEVA\\QorRudb.Rdb";
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The refusal has to come before CREATE_ALWAYS empties the file; the later read of "image"
  // proves that it did.
  EXPECT_EQ(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(path));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "image");
  CloseHandle(h);

  // Taking the attribute away must bring back both writing and deletion.
  ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL));
  h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileW(path));

  h = CreateFileW(u"\\made-read-only", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteFile(h, "x", 1, nullptr, nullptr));  // the handle that made it may write
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"\\made-read-only"), FILE_ATTRIBUTE_READONLY);
}

// The first argument is the file to replace, the second the one that takes its place and then no
// longer exists under its old name.
TEST(Files, DeleteAndRenameReplacesInOneStep) {
  TempDevice device;
  device.Write("Windows/ZURUDEVA/QorRudb.Rdb", "old");
  device.Write("Windows/ZURUDEVA/QorRudb.Rdb.tmp", "new");
  ASSERT_TRUE(DeleteAndRenameFile(u"\\Windows\\ZURUDEVA\\QorRudb.Rdb", u"\\Windows\\ZURUDEVA\\QorRudb.Rdb.tmp"));
  EXPECT_EQ(device.Read("Windows/ZURUDEVA/QorRudb.Rdb"), "new");
  EXPECT_EQ(GetFileAttributesW(u"\\Windows\\ZURUDEVA\\QorRudb.Rdb.tmp"), INVALID_FILE_ATTRIBUTES);

  device.Write("Windows/a.tmp", "a");
  EXPECT_TRUE(DeleteAndRenameFile(u"\\Windows\\fresh", u"\\Windows\\a.tmp")) << "no file to replace yet";
  EXPECT_EQ(device.Read("Windows/fresh"), "a");

  device.Write("Windows/b.tmp", "b");
  // A read-only target is protected from replacement as it is from deletion, and must keep its
  // content "a".
  ASSERT_TRUE(SetFileAttributesW(u"\\Windows\\fresh", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteAndRenameFile(u"\\Windows\\fresh", u"\\Windows\\b.tmp"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(device.Read("Windows/fresh"), "a");
  EXPECT_FALSE(DeleteAndRenameFile(u"\\Windows\\x", u"\\Windows\\missing"));
  EXPECT_FALSE(DeleteAndRenameFile(u"\\..\\x", u"\\Windows\\b.tmp")) << "outside the root";
}

TEST(Files, Folders) {
  TempDevice device;
  // The trailing backslash is accepted, and the folder is then found without it.
  ASSERT_TRUE(CreateDirectoryW(u"\\DebLogger\\", nullptr));
  EXPECT_EQ(GetFileAttributesW(u"\\deblogger"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(CreateDirectoryW(u"\\DEBLOGGER", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A folder can't be opened as a file; the error is ERROR_ACCESS_DENIED, not a missing-file code.
  EXPECT_EQ(CreateFileW(u"\\DebLogger", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  device.Write("DebLogger/x.log", "");
  EXPECT_FALSE(RemoveDirectoryW(u"\\DebLogger"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileW(u"\\DebLogger\\X.LOG"));
  EXPECT_TRUE(RemoveDirectoryW(u"\\DebLogger"));
  EXPECT_FALSE(RemoveDirectoryW(u"\\"));
}

// Gives each match as name:size, with a slash after folder names, such as "A.XML:1" or "sub/:0".
// If the search can't start, the list is empty and the reason goes to *error; otherwise *error is
// left untouched.
std::vector<std::string> List(const char16_t* pattern, DWORD* error = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data{};
  HANDLE h = FindFirstFileW(pattern, &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = GetLastError();
    return names;
  }
  // FindFirstFileW has already filled in the first match, so it is recorded before FindNextFileW
  // is asked for more.
  do {
    std::string name = Narrow(data.cFileName);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) name += "/";
    names.push_back(name + ":" + std::to_string(data.nFileSizeLow));
  } while (FindNextFileW(h, &data));
  // Tells a search that ran out of names from one that broke off, and must be read before
  // FindClose.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST(Files, FindListsOneFolderByPatternSortedByName) {
  TempDevice device;
  device.Write("Windows/b.xml", "12");
  device.Write("Windows/A.XML", "1");
  device.Write("Windows/c.png", "123");
  device.Write("Windows/sub/inner.xml", "");
  using V = std::vector<std::string>;
  EXPECT_EQ(List(u"\\windows\\*.xml"), (V{"A.XML:1", "b.xml:2"}));
  // The exact list also shows that "." and ".." are not reported and that inner.xml, one folder
  // down, is not included.
  EXPECT_EQ(List(u"\\Windows\\*"), (V{"A.XML:1", "b.xml:2", "c.png:3", "sub/:0"}));
  // "*.*" must match names without a dot too, here the folder sub.
  EXPECT_EQ(List(u"\\Windows\\*.*"), List(u"\\Windows\\*"));
  EXPECT_EQ(List(u"\\Windows\\?.PNG"), (V{"c.png:3"}));
  EXPECT_EQ(List(u"\\Windows\\sub\\*"), (V{"inner.xml:0"}));
  DWORD error = 0;
  EXPECT_TRUE(List(u"\\Windows\\*.bmp", &error).empty());
  // A folder without a match and a folder that doesn't exist give different errors.
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(List(u"\\Nowhere\\*", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
