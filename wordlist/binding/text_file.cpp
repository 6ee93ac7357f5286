#include "binding/text_file.h"

#include <cstring>

#include <platform/files.h>
#include <platform/kernel.h>

namespace {

constexpr WCHAR kCr = 13;
constexpr WCHAR kLf = 10;

}  // namespace

TextFile::~TextFile() { Close(); }

void TextFile::Close() {
  if (m_file != nullptr) {
    CloseHandle(m_file);
    m_file = nullptr;
  }
  m_position = 0;
  m_filled = 0;
  m_flags = 0;
}

bool TextFile::Open(LPCWSTR path, DWORD flags) {
  Close();
  if ((flags & ModeRead) != 0 && path != nullptr && path[0] != 0) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      m_file = file;
      m_flags = flags;
    }
  }
  return m_file != nullptr;
}

bool TextFile::OpenText(LPCWSTR path, DWORD flags) {
  m_hasMark = false;
  if (!Open(path, flags | ModeRead)) return false;
  BYTE mark[2] = {0, 0};
  // The first read fills the buffer from the file's start, so a missing mark only needs
  // the position set back; a file of 0 or 1 bytes has no mark.
  if (Read(mark, 2) == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    m_hasMark = true;
  } else {
    m_position = 0;
  }
  return true;
}

DWORD TextFile::Read(void* buffer, DWORD bytes) {
  if (m_file == nullptr || (m_flags & ModeRead) == 0 || buffer == nullptr) return 0;
  auto* out = static_cast<BYTE*>(buffer);
  DWORD copied = 0;
  while (copied < bytes) {
    if (m_position >= m_filled) {
      DWORD got = 0;
      if (!ReadFile(m_file, m_buffer, BufferBytes, &got, nullptr) || got == 0) break;
      m_position = 0;
      m_filled = got;
    }
    DWORD n = m_filled - m_position;
    if (n > bytes - copied) n = bytes - copied;
    std::memcpy(out + copied, m_buffer + m_position, n);
    m_position += n;
    copied += n;
  }
  return copied;
}

DWORD TextFile::GetSize() {
  if (m_file == nullptr) return 0;
  const DWORD size = GetFileSize(m_file, nullptr);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

bool TextFile::NextUnit(WCHAR* unit) {
  BYTE bytes[2];
  if (Read(bytes, 2) != 2) return false;
  *unit = static_cast<WCHAR>(bytes[0] | bytes[1] << 8);
  return true;
}

DWORD TextFile::ReadLine(LPWSTR buffer, DWORD capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = 0;
  if (capacity < 2) return 0;  // no room for a unit: nothing is taken from the file
  WCHAR unit = 0;
  do {
    if (!NextUnit(&unit)) return 0;
  } while (unit == kCr || unit == kLf);
  DWORD count = 0;
  buffer[count++] = unit;
  // The unit after a full buffer stays in the file for the next line.
  while (count < capacity - 1 && NextUnit(&unit) && unit != kCr && unit != kLf) buffer[count++] = unit;
  buffer[count] = 0;
  return count;
}
