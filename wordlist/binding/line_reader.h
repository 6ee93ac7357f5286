// The reader of a word import file: UTF-16 little-endian text that starts with the mark
// FF FE, of which only the first 4,096 bytes are read, handed out line by line.
#pragma once

#include <memory>

#include <platform/types.h>

class Utf16LineReader {
 public:
  static constexpr DWORD MaxBytes = 4096;

  // Reads the file; true when it could be read and begins with the mark. Anything held
  // before is dropped first.
  bool Load(LPCWSTR path);
  // The next line after skipping line ends: at most count units copied to destination,
  // then a terminating 0 (destination needs count + 1 units). The rest of a longer line
  // comes back in further pieces. 0 at the end of the text; without a text the
  // destination is not touched.
  DWORD ReadLine(LPWSTR destination, DWORD count);
  void Free();

  bool HasText() const { return m_text != nullptr; }
  DWORD Length() const { return m_length; }

 private:
  std::unique_ptr<WCHAR[]> m_text;
  DWORD m_length = 0;    // units, the mark included
  DWORD m_position = 0;  // next unit to read
};
