// Virtual memory: reserve, commit, decommit and release.
#include "platform/vm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "support.h"

namespace {

constexpr size_t kSlot = 0x60000;

// Writes one byte in a child; its exit code (0 when the write went through). The child's
// error output is dropped: a sanitizer reports the expected fault there.
int TouchInChild(volatile std::uint8_t* p) {
  return testing_support::RunInChild([p] {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    *p = 1;
    return 0;
  });
}

TEST(VirtualMemory, ReservedSpaceIsUsableOnlyWhereCommitted) {
  auto* base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4 * kSlot, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  // Slots committed one after another inside the reservation, zero at first.
  for (int i = 0; i < 4; ++i) {
    void* slot = VirtualAlloc(base + i * kSlot, kSlot, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_EQ(slot, base + i * kSlot);
    EXPECT_EQ(static_cast<std::uint8_t*>(slot)[kSlot - 1], 0);
    std::memset(slot, 0x40 + i, kSlot);
  }
  // Committing again keeps the contents; decommitting loses them.
  ASSERT_EQ(VirtualAlloc(base + kSlot, kSlot, MEM_COMMIT, PAGE_READWRITE), base + kSlot);
  EXPECT_EQ(base[kSlot + 5], 0x41);
  ASSERT_TRUE(VirtualFree(base + kSlot, kSlot, MEM_DECOMMIT));
  ASSERT_NE(VirtualAlloc(base + kSlot, kSlot, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(base[kSlot + 5], 0);
  EXPECT_EQ(base[2 * kSlot], 0x42);  // the neighbour is untouched
  // Addresses outside any reservation.
  SetLastError(0);
  EXPECT_EQ(VirtualAlloc(base + 4 * kSlot - 4096, 8192, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
  EXPECT_FALSE(VirtualFree(base + 4 * kSlot, 4096, MEM_DECOMMIT));
  // Release takes the base and size 0 only.
  EXPECT_FALSE(VirtualFree(base, 4 * kSlot, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(VirtualFree(base + kSlot, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_EQ(VirtualAlloc(base, kSlot, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

TEST(VirtualMemory, UncommittedAndDecommittedPagesCannotBeTouched) {
  auto* base = static_cast<volatile std::uint8_t*>(VirtualAlloc(nullptr, 2 * kSlot, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(VirtualAlloc(const_cast<std::uint8_t*>(base), kSlot, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(TouchInChild(base), 0);
  EXPECT_NE(TouchInChild(base + kSlot), 0);                                    // reserved, never committed
  ASSERT_TRUE(VirtualFree(const_cast<std::uint8_t*>(base), 0, MEM_DECOMMIT));  // the whole reservation
  EXPECT_NE(TouchInChild(base), 0);
  EXPECT_TRUE(VirtualFree(const_cast<std::uint8_t*>(base), 0, MEM_RELEASE));
}

TEST(VirtualMemory, ReserveAndCommitAtOnceAndBadArguments) {
  auto* p = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 0x200000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  p[0x1FFFFF] = 7;
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  auto* q = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(q, nullptr);  // a commit without an address reserves too
  q[99] = 1;
  EXPECT_TRUE(VirtualFree(q, 0, MEM_RELEASE));
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_NOACCESS), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, 0x40), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_DECOMMIT, PAGE_NOACCESS), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_RELEASE));
}

}  // namespace
