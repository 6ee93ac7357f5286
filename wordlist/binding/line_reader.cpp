/*
 * Copies the start of a file into memory with one read, then serves lines from that copy. Load has
 * to succeed before ReadLine yields text, and m_position carries the place from one call to the
 * next.
 */
#include "binding/line_reader.h"

#include <new>

#include <platform/files.h>
#include <platform/kernel.h>

namespace {

constexpr WCHAR kMark = 0xFEFF;
constexpr WCHAR kCr = 13;
constexpr WCHAR kLf = 10;

}  // namespace

void Utf16LineReader::Free() {
  m_text.reset();
  m_length = 0;
}

bool Utf16LineReader::Load(LPCWSTR path) {
  Free();
  m_position = 1;  // after the mark
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE) {
    CloseHandle(file);
    return false;
  }
  // 4,096 bytes are 2,048 units, the mark among them, so at most 2,047 units of text are served.
  if (size > MaxBytes) size = MaxBytes;
  const DWORD units = size / sizeof(WCHAR);  // an odd last byte is left out
  // A file of 0 or 1 bytes holds no unit, so it cannot start with the mark.
  if (units > 0) {
    std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[units]);
    DWORD got = 0;
    if (text != nullptr && ReadFile(file, text.get(), units * sizeof(WCHAR), &got, nullptr) &&
        got >= sizeof(WCHAR) && text[0] == kMark) {
      m_text = std::move(text);
      m_length = got / sizeof(WCHAR);
    }
  }
  CloseHandle(file);
  return m_text != nullptr;
}

DWORD Utf16LineReader::ReadLine(LPWSTR destination, DWORD count) {
  if (m_text == nullptr || destination == nullptr) return 0;
  while (m_position < m_length && (m_text[m_position] == kCr || m_text[m_position] == kLf)) ++m_position;
  DWORD copied = 0;
  // Stopping at count leaves m_position on the first uncopied unit: with count 4, "abcdef" comes
  // back as "abcd", then "ef".
  while (copied < count && m_position < m_length && m_text[m_position] != kCr && m_text[m_position] != kLf) {
    destination[copied++] = m_text[m_position++];
  }
  destination[copied] = 0;
  return copied;
}
