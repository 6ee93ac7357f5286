// A buffered reader of UTF-16 little-endian text files (the keyboard layout files), with
// or without the byte-order mark FF FE.
#pragma once

#include <platform/types.h>

class TextFile {
 public:
  static constexpr DWORD ModeRead = 1;
  static constexpr DWORD BufferBytes = 1024;

  TextFile() = default;
  virtual ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens the file for reading (flags ModeRead) and skips a leading FF FE mark; a file
  // without one, shorter ones included, is read from its first byte.
  bool OpenText(LPCWSTR path, DWORD flags);
  // Closes a file still open and empties the buffer; with ModeRead opens path for
  // reading as bytes. True when a file is open.
  bool Open(LPCWSTR path, DWORD flags);
  void Close();
  // Up to bytes bytes from the current position; fewer at the end of the file.
  DWORD Read(void* buffer, DWORD bytes);
  // The file's length in bytes (0 without a file); the read position does not move.
  DWORD GetSize();
  // The next line without its CR/LF ending, at most capacity - 1 units, terminated; the
  // rest of a longer line comes back as a line of its own. Line endings before a line are
  // skipped, so empty lines never come back. 0 at the end of the file.
  DWORD ReadLine(LPWSTR buffer, DWORD capacity);

  bool IsOpen() const { return m_file != nullptr; }
  bool HasMark() const { return m_hasMark; }

 private:
  // The next 16-bit unit; false at the end of the file (an odd last byte included).
  bool NextUnit(WCHAR* unit);

  HANDLE m_file = nullptr;
  DWORD m_position = 0;  // read position in the buffer
  DWORD m_filled = 0;    // bytes in the buffer
  DWORD m_flags = 0;
  BYTE m_buffer[BufferBytes] = {};
  bool m_hasMark = false;
};
