/*
 * Copies, clears and fills raw byte and 16-bit ranges, turns a byte into hex digits, and checks
 * the integer types at compile time. The routines keep no state, so they can be called in any
 * order. Callers own the ranges and must pass valid ones; only the version writer tests its
 * pointers and length.
 */
#include "core/memory.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace qwo {

u8* CopyBytes(u8* destination, const u8* source, int count) {
  for (int i = 0; i < count; ++i) destination[i] = source[i];
  return destination;
}

u16* CopyUnits16(u16* destination, const u16* source, int count) {
  for (int i = 0; i < count; ++i) destination[i] = source[i];
  return destination;
}

// A range that starts 3 bytes past a word boundary, with count 10, clears 1 byte to reach the next
// boundary, then 2 words, then 1 tail byte.
void ZeroBytes(void* p, u32 count) {
  auto* bytes = static_cast<u8*>(p);
  // Single bytes up to the next word boundary, then words, then the tail.
  while (count > 0 && (reinterpret_cast<std::uintptr_t>(bytes) & 3u) != 0) {
    *bytes++ = 0;
    --count;
  }
  const u32 zero = 0;
  for (u32 words = count / 4; words > 0; --words) {
    // memcpy writes the word without treating the caller's storage as a u32 object, which would
    // break the aliasing rules.
    std::memcpy(bytes, &zero, sizeof zero);
    bytes += 4;
  }
  for (u32 rest = count % 4; rest > 0; --rest) *bytes++ = 0;
}

u8* FillBytes(u8* p, int count, int value) {
  // The cast keeps the low 8 bits, so 0x1FF fills with 0xFF.
  for (int i = 0; i < count; ++i) p[i] = static_cast<u8>(value);
  return p;
}

u16* FillUnits16(u16* p, int count, int value) {
  for (int i = 0; i < count; ++i) p[i] = static_cast<u16>(value);
  return p;
}

void ByteToHex(int value, u16 out[2]) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Bits above the low eight are masked off: 0x1A3 gives 'A' and '3'.
  out[0] = static_cast<u16>(digits[(value >> 4) & 0xF]);
  out[1] = static_cast<u16>(digits[value & 0xF]);
}

namespace {

template <typename T, long long Max, long long Min>
constexpr bool Holds() {
  return std::numeric_limits<T>::max() >= Max && std::numeric_limits<T>::min() <= Min;
}

}  // namespace

// The engine's records assume these widths and signedness; the checks are settled
// when the engine is compiled.
EngineStatus CheckTypeWidths() {
  static_assert(std::numeric_limits<u8>::max() == 0xFF && !std::numeric_limits<u8>::is_signed);
  static_assert(std::numeric_limits<u16>::max() == 0xFFFF && !std::numeric_limits<u16>::is_signed);
  static_assert(std::numeric_limits<u32>::max() == 0xFFFFFFFFu && !std::numeric_limits<u32>::is_signed);
  static_assert(std::numeric_limits<unsigned>::max() >= 0xFFFFu && !std::numeric_limits<unsigned>::is_signed);
  static_assert(Holds<i8, 127, -127>() && std::numeric_limits<i8>::is_signed && sizeof(i8) == 1);
  static_assert(Holds<i16, 32767, -32767>() && std::numeric_limits<i16>::is_signed && sizeof(i16) == 2);
  static_assert(Holds<i32, 2147483647, -2147483647>() && std::numeric_limits<i32>::is_signed &&
                sizeof(i32) == 4);
  static_assert(Holds<int, 32767, -32767>() && std::numeric_limits<int>::is_signed);
  return StatusOk;
}

u8 KanaSupportEnabled() { return 0; }

EngineStatus GetCoreVersion(u16* buffer, u16 length, u16* count) {
  if (buffer == nullptr || count == nullptr) return StatusBadParameter;
  *count = 0;
  // The count is already 0 here, so a caller that gets this error reads an empty text.
  if (length < 70) return StatusBufferTooSmall;
  static constexpr const char* parts[] = {"QWO V05.01.00.03", " 14:14:47 Aug 21 2009"};
  for (const char* part : parts) {
    for (const char* s = part; *s != '\0'; ++s) buffer[(*count)++] = static_cast<u8>(*s);
  }
  return StatusOk;
}

}  // namespace qwo
