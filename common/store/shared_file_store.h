// An engine store image held in a shared block named by its file's path, so every process
// that opens the same path works on one image. The process that creates the block loads
// it from the file (only a file of exactly the data size is loaded); the head holds the
// checksum of the image as last loaded or written, and any process whose store closes
// while the image's checksum differs writes it back and records the new checksum there.
// Nothing here takes a lock.
//
// A write-back goes to a temporary file beside the original, which then replaces the
// original by rename, so a write cut short leaves the previous file whole. A file of
// another size than the image, which the image is to replace, is copied beside it first.
#pragma once

#include <memory>
#include <string>

#include "store/shared_mem_block.h"

class SharedFileStore {
 public:
  // Which read-only files Open makes writable before it opens them. The word list
  // program clears the attribute of the user word and auto-substitution files; the
  // editor leaves every file as it is, so a read-only file does not open there.
  enum class ReadOnlyFiles { Refuse, MakeUserStoresWritable };

  explicit SharedFileStore(ReadOnlyFiles readOnly = ReadOnlyFiles::Refuse);
  // Closes (and so writes back) a store that is still open.
  ~SharedFileStore();
  SharedFileStore(const SharedFileStore&) = delete;
  SharedFileStore& operator=(const SharedFileStore&) = delete;

  // Maps the image of size bytes for the file at path (created when missing) and gives
  // its data, or null when the block, the file, the copy of a file of another size or the
  // first load fails, or the store is open already.
  BYTE* Open(DWORD size, LPCWSTR path);
  // Writes the image back when its checksum differs from the head, then closes the block
  // and the file. A failed write-back leaves the file and the head as they were, so a
  // later closer tries again.
  void Close();

  // The sum of the data's little-endian 32-bit words and then of its 0-3 last bytes,
  // wrapping; 0 without data.
  DWORD Checksum() const;
  // The file's size, read once (0 without a file or when the size cannot be read).
  DWORD GetFileSize();
  // Reads count bytes from the file's start: bytes read, or -1.
  LONG ReadAll(void* buffer, DWORD count);
  // Makes the file hold exactly these count bytes: count, or -1 (the file is unchanged).
  LONG WriteAll(const void* buffer, DWORD count);

  // Where Open keeps the bytes of a file of another size than the image before the image
  // replaces them (one name per file: a later such file replaces the copy).
  static std::u16string BackupPath(LPCWSTR path);
  // Where a write-back of the file at path stages the image: beside it, named for the
  // writing process so that two processes writing back at once never share one.
  static std::u16string TempPath(LPCWSTR path);

 private:
  static constexpr DWORD SizeUnread = 0xFFFFFFFFu;

  void Release();

  std::unique_ptr<SharedMemBlock> m_block;
  HANDLE m_hFile = nullptr;
  DWORD m_fileSize = SizeUnread;
  std::u16string m_path;  // a write-back goes by path, to whatever file is there now
  ReadOnlyFiles m_readOnly;
};
