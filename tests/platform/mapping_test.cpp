/*
 * Exercises shared memory made with CreateFileMappingW, within one process and between several.
 * Most tests create or open a mapping through Map and tell the two apart by the last error:
 * ERROR_SUCCESS for new memory, ERROR_ALREADY_EXISTS for memory that something still holds. They
 * then write through one view and read through another, or look for zeros to show that old content
 * is gone. Child processes report through their exit code, where 0 means that their checks held.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include "platform/kernel.h"
#include "support.h"

using testing_support::Child;
using testing_support::Pipe;
using testing_support::RunInChild;
using testing_support::TempDevice;

namespace {

// INVALID_HANDLE_VALUE asks for memory with no file behind it. The error is read right after the
// call, before another one can change it, since a valid handle alone doesn't say whether the
// memory is new.
HANDLE Map(const char16_t* name, DWORD size, DWORD* error = nullptr) {
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
  if (error != nullptr) *error = GetLastError();
  return h;
}

// GoogleTest builds a new fixture for each test, so each gets its own device, and tests can reuse
// a name without meeting one another's mappings.
class Mappings : public ::testing::Test {
 protected:
  TempDevice device_;
};

TEST_F(Mappings, ANewMappingIsZeroAndASecondOpenSharesIt) {
  DWORD error = 0;
  HANDLE a = Map(u"QORAWPrivWordInfo", 4868, &error);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
  auto* view = static_cast<unsigned char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 4868; ++i) ASSERT_EQ(view[i], 0) << i;
  // Seven letters and the terminator fill bytes 4860 to 4867, the very end of the mapping, so the
  // second view is checked up to its last byte.
  std::memcpy(view + 4860, "shared!", 8);

  HANDLE b = Map(u"QORAWPrivWordInfo", 4868, &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* other = static_cast<char*>(MapViewOfFile(b, FILE_MAP_WRITE, 0, 0, 4868));
  ASSERT_NE(other, nullptr);
  // Two separate views: what shows up in both has to come from shared memory, not from one pointer
  // returned twice.
  EXPECT_NE(static_cast<void*>(other), static_cast<void*>(view));
  EXPECT_STREQ(other + 4860, "shared!");
  other[0] = 'x';
  EXPECT_EQ(view[0], 'x');
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address stopped being a view with the first call, so unmapping it again fails.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_TRUE(UnmapViewOfFile(other));
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(Mappings, AMappingWhoseHoldersAllDiedIsMadeAnew) {
  int code = RunInChild([] {
    HANDLE c = Map(u"QORAWPrivWordInfo", 64);
    auto* v = static_cast<char*>(c == nullptr ? nullptr : MapViewOfFile(c, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (v == nullptr) return 1;
    std::strcpy(v, "stale");
    _exit(0);  // dies without closing anything
  });
  ASSERT_EQ(code, 0);
  DWORD error = 0;
  HANDLE h = Map(u"QORAWPrivWordInfo", 64, &error);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
  auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // Memory left over from the child would show the "s" of "stale" here.
  EXPECT_EQ(view[0], 0);
  UnmapViewOfFile(view);
  CloseHandle(h);
}

TEST_F(Mappings, AnotherProcessSeesTheSameMemory) {
  HANDLE h = Map(u"QORAWWordSymbInfo", 36444);
  auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  std::strcpy(view + 100, "from the parent");
  // The child opens the mapping by name instead of using the parent's view. Exit code 1 means it
  // did not find the mapping, 2 that it did not see the parent's text. The two strings lie at 100
  // and 200, so neither overwrites the other.
  int code = RunInChild([] {
    DWORD error = 0;
    HANDLE c = Map(u"QORAWWordSymbInfo", 36444, &error);
    if (c == nullptr || error != ERROR_ALREADY_EXISTS) return 1;
    auto* v = static_cast<char*>(MapViewOfFile(c, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (v == nullptr || std::strcmp(v + 100, "from the parent") != 0) return 2;
    std::strcpy(v + 200, "from the child");
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(view + 200, "from the child");
  UnmapViewOfFile(view);
  CloseHandle(h);
}

TEST_F(Mappings, ALargerSizeThanTheMappingWasMadeWithIsRefused) {
  HANDLE h = Map(u"\\Windows\\ZURUDEVA\\QorRudb.Rdb", 100);
  ASSERT_NE(h, nullptr);
  DWORD error = 0;
  // One byte too many is refused: the limit is the 100 bytes asked for at creation. The child
  // below meets the same limit, so it holds across processes.
  EXPECT_EQ(Map(u"\\Windows\\ZURUDEVA\\QorRudb.Rdb", 101, &error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RunInChild([] {
              HANDLE c = Map(u"\\Windows\\ZURUDEVA\\QorRudb.Rdb", 4096);
              return c == nullptr && GetLastError() == ERROR_INVALID_PARAMETER ? 0 : 1;
            }),
            0);
  // A smaller request opens it, and its whole view is the size it was made with.
  HANDLE small = Map(u"\\Windows\\ZURUDEVA\\QorRudb.Rdb", 10, &error);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* view = static_cast<char*>(MapViewOfFile(small, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // Byte 99 is the last of the original 100, although this handle asked for 10. A view of 101
  // bytes then fails.
  view[99] = 'z';
  EXPECT_EQ(MapViewOfFile(small, FILE_MAP_ALL_ACCESS, 0, 0, 101), nullptr);
  UnmapViewOfFile(view);
  CloseHandle(h);
  CloseHandle(small);
}

TEST_F(Mappings, TheMemoryGoesWithTheLastHandleAndView) {
  HANDLE h = Map(u"QWOImeSipData", 16);
  auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  view[0] = 12;
  CloseHandle(h);  // the view keeps it
  DWORD error = 0;
  h = Map(u"QWOImeSipData", 16, &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(h);
  UnmapViewOfFile(view);
  // Handle and view are both gone by now, so the name yields new memory, and the 12 written above
  // must not reappear.
  h = Map(u"QWOImeSipData", 16, &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
  view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  EXPECT_EQ(view[0], 0);
  UnmapViewOfFile(view);
  CloseHandle(h);

  // A process that made a mapping and ended took it with it; one that still has it keeps it.
  EXPECT_EQ(RunInChild([] { return Map(u"made by a child", 8) != nullptr ? 0 : 1; }), 0);
  CloseHandle(Map(u"made by a child", 8, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
  // The pipes fix the order of events: the parent opens the name only after 'm', and the child
  // keeps its handle until 'd'. Without them the parent could come too early or too late and get a
  // new mapping.
  Pipe made, done;
  Child holder([&] {
    HANDLE c = Map(u"held by a child", 8);
    made.Send('m');
    done.Receive();
    return c != nullptr ? 0 : 1;
  });
  ASSERT_EQ(made.Receive(), 'm');
  HANDLE seen = Map(u"held by a child", 8, &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(seen);
  done.Send('d');
  EXPECT_EQ(holder.Join(), 0);
}

TEST_F(Mappings, UnnamedAndReadOnlyMappingsAndBadRequests) {
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, nullptr);
  ASSERT_NE(h, nullptr);
  auto* a = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // With no name to open, the second view comes from the same handle. Being read-only, it still
  // shows what is written through the first.
  auto* b = static_cast<char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
  a[5] = 'q';
  EXPECT_EQ(b[5], 'q');
  UnmapViewOfFile(a);
  UnmapViewOfFile(b);
  CloseHandle(h);

  h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 64, u"read only");
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  void* r = MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0);
  EXPECT_NE(r, nullptr);
  UnmapViewOfFile(r);
  // An offset of 4096 lies beyond the 64 bytes of the mapping.
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 4096, 0), nullptr);
  CloseHandle(h);

  EXPECT_EQ(Map(u"empty", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, 0x40, 0, 8, u"exec"), nullptr);
  // Any file handle other than INVALID_HANDLE_VALUE would ask for a mapping backed by a file,
  // which is reported as not supported.
  EXPECT_EQ(CreateFileMappingW(reinterpret_cast<HANDLE>(0x100), nullptr, PAGE_READWRITE, 0, 8, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // MAX_PATH characters leave no room for the terminator within MAX_PATH, so the name is too long.
  std::u16string longName(MAX_PATH, u'n');
  EXPECT_EQ(Map(longName.c_str(), 8), nullptr);
}

TEST_F(Mappings, NamesOfOneRootAreNotSeenFromAnother) {
  HANDLE here = Map(u"QWOImeSipData", 12);
  // Created while the first mapping is still open, so ERROR_SUCCESS below comes from the change of
  // root and not from the name having been freed.
  TempDevice other;
  DWORD error = 0;
  HANDLE there = Map(u"QWOImeSipData", 12, &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(here);
  CloseHandle(there);
}

}  // namespace
