/*
 * Maps a named block of memory that processes share, with a 4-byte head in front of the data. Open
 * fits the name to the length limit, creates or joins the mapping and records which of the two
 * happened, which tells a caller whether the data still needs filling. The data pointer lies just
 * past the head, so the other methods step back from it to reach the head or the start of the
 * view.
 */
#include "store/shared_mem_block.h"

#include <cstring>

#include <platform/kernel.h>

namespace {

// 64-bit FNV-1a over the name's units, low byte first: the same in every process and build.
std::uint64_t NameHash(LPCWSTR name, size_t length) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < length; ++i) {
    hash = (hash ^ (name[i] & 0xFFu)) * 0x100000001B3ull;
    hash = (hash ^ (static_cast<unsigned>(name[i]) >> 8)) * 0x100000001B3ull;
  }
  return hash;
}

}  // namespace

void SharedMemBlock::MappingName(LPCWSTR name, WCHAR (&out)[NameUnits]) {
  constexpr size_t kLongest = NameUnits - 1;
  constexpr size_t kHashDigits = 16;
  constexpr size_t kKept = kLongest - 1 - kHashDigits;
  size_t length = 0;
  while (name != nullptr && name[length] != 0) ++length;
  // A null name arrives here with length 0 and gives an empty string, which Open refuses.
  if (length <= kLongest) {
    if (length > 0) std::memcpy(out, name, length * sizeof(WCHAR));
    out[length] = 0;
    return;
  }
  // The tail holds the file name, which tells a person what the block is.
  std::memcpy(out, name + (length - kKept), kKept * sizeof(WCHAR));
  out[kKept] = u'|';
  // The hash covers the whole name, so long paths with the same tail still get different names.
  std::uint64_t hash = NameHash(name, length);
  for (size_t i = 0; i < kHashDigits; ++i) {
    // The lowest digit goes last, so the number reads from its highest digit.
    out[kLongest - 1 - i] = u"0123456789ABCDEF"[hash & 0xF];
    hash >>= 4;
  }
  out[kLongest] = 0;
}

DWORD SharedMemBlock::Open(DWORD size, LPCWSTR name) {
  // An open block ignores the new size and name; only after Close can another be mapped.
  if (m_state == StateNew || m_state == StateExisting) return m_state;
  m_state = StateNotOpen;
  MappingName(name, m_name);
  // Keeps size + HeadSize from wrapping: 0xFFFFFFFB still fits, 0xFFFFFFFC does not.
  if (m_name[0] == 0 || size > 0xFFFFFFFFu - HeadSize) return m_state;
  m_hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size + HeadSize, m_name);
  if (m_hMapping == nullptr) return m_state;
  // Must be read before MapViewOfFile, which can overwrite the last error.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  auto* view = static_cast<BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (view == nullptr) {
    Close();
    return m_state;
  }
  m_data = view + HeadSize;
  m_size = size;
  m_state = existed ? StateExisting : StateNew;
  if (m_state == StateNew) std::memset(m_data, 0, m_size);
  return m_state;
}

void SharedMemBlock::Close() {
  if (m_data != nullptr) {
    // Unmapping takes the address the view began at, not that of the data.
    UnmapViewOfFile(m_data - HeadSize);
    m_data = nullptr;
  }
  if (m_hMapping != nullptr) {
    CloseHandle(m_hMapping);
    m_hMapping = nullptr;
  }
  m_size = 0;
  m_state = StateNotOpen;
}

DWORD SharedMemBlock::Head() const {
  if (m_data == nullptr) return 0;
  const BYTE* head = m_data - HeadSize;
  return static_cast<DWORD>(head[0]) | static_cast<DWORD>(head[1]) << 8 | static_cast<DWORD>(head[2]) << 16 |
         static_cast<DWORD>(head[3]) << 24;
}

void SharedMemBlock::SetHead(DWORD value) {
  if (m_data == nullptr) return;
  BYTE* head = m_data - HeadSize;
  // Lowest byte first, as Head reads it: 0x12345678 is stored as 78 56 34 12.
  for (DWORD i = 0; i < HeadSize; ++i) head[i] = static_cast<BYTE>(value >> (8 * i));
}
