// One database file held read-only in a shared block named by its path, so that every
// program that maps the same file works on one copy and the file is read once. The input
// method and the word list program both hold their keyboard databases this way.
//
// The block is filled by the process that makes it, and opened by every other one, under
// the named mutex "QorLockForDatabase": a process never maps an image that its maker is
// still filling. A fill that does not read the whole file leaves no image behind.
#pragma once

#include <memory>

#include <platform/types.h>

class MutexHolder;
class SharedMemBlock;

class KdbImage {
 public:
  // How long a load waits for another process's fill, on the platform clock.
  static constexpr DWORD FillWaitMs = 10000;

  KdbImage();
  ~KdbImage();
  KdbImage(const KdbImage&) = delete;
  KdbImage& operator=(const KdbImage&) = delete;

  // Maps the file at path (filled from the file only when this call made the block);
  // true when a non-empty file is held. An existing block too small for the file is
  // refused.
  bool Load(LPCWSTR path);
  // Copies what lies inside the file of count bytes from offset; *got says how much. A
  // read at the end gives 0 bytes and succeeds; an offset beyond the end fails.
  bool ReadRange(DWORD offset, DWORD count, void* destination, DWORD* got) const;
  // Closes the block (kept for the next load); nothing is held afterwards.
  bool Unload();
  // Unload, then frees the block and the lock holder.
  void Destroy();

  const BYTE* Data() const { return m_data; }
  DWORD Size() const { return m_size; }

 private:
  // Opens the block for a file of size bytes and fills it when it is new; the caller
  // holds the fill lock.
  void MapLocked(HANDLE file, DWORD size, LPCWSTR path);

  std::unique_ptr<MutexHolder> m_lock;  // "QorLockForDatabase"
  std::unique_ptr<SharedMemBlock> m_block;
  const BYTE* m_data = nullptr;
  DWORD m_size = 0;
};
