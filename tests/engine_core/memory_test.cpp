/*
 * Tests the version text, the byte and 16-bit memory routines, hex conversion and two
 * configuration checks. Most destinations are filled with a marker first, so a write outside the
 * requested range shows up as a changed marker.
 */
#include "core/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qwo {
namespace {

TEST(CoreVersion, WritesReleaseAndBuildTimeWithoutTerminator) {
  std::array<u16, 80> buffer;
  buffer.fill(0xEEEE);
  u16 count = 99;
  // 70 units of room are demanded although 37 are written; the next test shows that 69 is refused.
  // The marker left at index 37 proves that no terminator follows.
  ASSERT_EQ(GetCoreVersion(buffer.data(), 70, &count), StatusOk);
  ASSERT_EQ(count, 37);
  EXPECT_EQ(std::u16string(buffer.begin(), buffer.begin() + count), u"QWO V05.01.00.03 14:14:47 Aug 21 2009");
  EXPECT_EQ(buffer[37], 0xEEEE);
}

TEST(CoreVersion, RefusesShortBufferAndNullPointers) {
  std::array<u16, 80> buffer;
  buffer.fill(0xEEEE);
  u16 count = 99;
  EXPECT_EQ(GetCoreVersion(buffer.data(), 69, &count), StatusBufferTooSmall);
  // A short buffer sets the count to 0, whereas a null buffer, below, leaves it at 99.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buffer[0], 0xEEEE);

  EXPECT_EQ(GetCoreVersion(buffer.data(), 70, nullptr), StatusBadParameter);
  EXPECT_EQ(buffer[0], 0xEEEE);
  count = 99;
  EXPECT_EQ(GetCoreVersion(nullptr, 70, &count), StatusBadParameter);
  EXPECT_EQ(count, 99);
}

// ZeroBytes must touch exactly the bytes asked for, whatever the alignment.
TEST(MemoryRoutines, ZeroBytesWritesExactlyTheRange) {
  alignas(8) std::array<u8, 32> bytes;
  // With the array aligned to 8, the offsets 0 to 7 give each possible alignment within eight
  // bytes. The largest range ends at 7 + 20 = 27, which leaves bytes behind it to check.
  for (u32 offset = 0; offset < 8; ++offset) {
    for (u32 count = 0; count <= 20; ++count) {
      bytes.fill(0xAB);
      ZeroBytes(bytes.data() + offset, count);
      for (u32 i = 0; i < bytes.size(); ++i) {
        const bool inside = i >= offset && i < offset + count;
        ASSERT_EQ(bytes[i], inside ? 0 : 0xAB) << "offset " << offset << " count " << count << " byte " << i;
      }
    }
  }
}

TEST(MemoryRoutines, CopyAndFill) {
  u8 src[5] = {1, 2, 3, 4, 5};
  u8 dst[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(CopyBytes(dst, src, 5), dst);
  EXPECT_EQ(dst[4], 5);
  EXPECT_EQ(dst[5], 9);
  CopyBytes(dst, src, 0);

  u16 units[4] = {7, 7, 7, 7};
  const u16 from[3] = {0x100, 0x200, 0x300};
  EXPECT_EQ(CopyUnits16(units, from, 3), units);
  EXPECT_EQ(units[2], 0x300);
  EXPECT_EQ(units[3], 7);

  // The value is cut to its low byte, 0x1FF to 0xFF. Index 3 still holds the 4 copied earlier, so
  // the fill stopped after three bytes.
  EXPECT_EQ(FillBytes(dst, 3, 0x1FF), dst);
  EXPECT_EQ(dst[0], 0xFF);
  EXPECT_EQ(dst[2], 0xFF);
  EXPECT_EQ(dst[3], 4);
  EXPECT_EQ(FillUnits16(units, 2, 0x12345), units);
  EXPECT_EQ(units[1], 0x2345);
  EXPECT_EQ(units[2], 0x300);
}

// The input is an int, and bits above the low eight are dropped: 0x1C5 gives C5, and -1, with its
// low bits all set, gives FF.
TEST(MemoryRoutines, ByteToHexUsesLowEightBitsUpperCase) {
  struct Case {
    int value;
    char16_t hi, lo;
  } cases[] = {{0x3A, u'3', u'A'}, {0x00, u'0', u'0'}, {0xFF, u'F', u'F'}, {0x1C5, u'C', u'5'}, {-1, u'F', u'F'}};
  for (const Case& c : cases) {
    u16 out[2] = {};
    ByteToHex(c.value, out);
    EXPECT_EQ(out[0], c.hi) << c.value;
    EXPECT_EQ(out[1], c.lo) << c.value;
  }
}

TEST(MemoryRoutines, TypeWidthsHoldAndKanaIsOff) {
  EXPECT_EQ(CheckTypeWidths(), StatusOk);
  EXPECT_EQ(KanaSupportEnabled(), 0);
}

}  // namespace
}  // namespace qwo
