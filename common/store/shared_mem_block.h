// One named mapping of the paging store: a 4-byte head, then the data. Every process that
// opens the same name sees the same bytes; whoever creates it finds the data zeroed.
//
//   offset 0  4 bytes  head: a little-endian 32-bit word that only the file-bound store
//                      uses (its stored checksum); a block used alone leaves it alone
//   offset 4  size     data
#pragma once

#include <platform/types.h>

class MutexHolder;

class SharedMemBlock {
 public:
  // Open's results.
  static constexpr DWORD StateNew = 0;       // created by this Open, data zero-filled
  static constexpr DWORD StateExisting = 1;  // the mapping existed: another process's memory
  static constexpr DWORD StateNotOpen = 2;   // initial, failed or closed
  static constexpr DWORD HeadSize = 4;
  // Room for a mapping name with its terminator.
  static constexpr int NameUnits = 100;

  // The lock is the holder of the mutex its owner pairs with the block; the block itself
  // never uses it.
  explicit SharedMemBlock(MutexHolder* lock = nullptr) : m_lock(lock) {}
  ~SharedMemBlock() { Close(); }
  SharedMemBlock(const SharedMemBlock&) = delete;
  SharedMemBlock& operator=(const SharedMemBlock&) = delete;

  // Maps size + 4 bytes under the name and gives the state; an open block keeps its
  // mapping and gives its state unchanged. A name longer than the mapping name's room is
  // replaced by its bounded form (MappingName), so long file paths can name blocks.
  DWORD Open(DWORD size, LPCWSTR name);
  // Unmaps and closes; safe when not open.
  void Close();

  BYTE* Data() const { return m_data; }
  DWORD Size() const { return m_size; }
  DWORD State() const { return m_state; }
  // The mapping name used by the last Open (empty before any).
  LPCWSTR Name() const { return m_name; }
  MutexHolder* Lock() const { return m_lock; }
  // The head word; 0 when not open.
  DWORD Head() const;
  void SetHead(DWORD value);

  // The name a block opened with this name maps: the name itself when it fits, else the
  // last units of the name, '|' and 16 hexadecimal digits of a hash of the whole name.
  // Every process computes the same one; file names may not hold '|', so a bounded name
  // never meets a path that fits as it is.
  static void MappingName(LPCWSTR name, WCHAR (&out)[NameUnits]);

 private:
  WCHAR m_name[NameUnits] = {};
  DWORD m_state = StateNotOpen;
  MutexHolder* m_lock;
  HANDLE m_hMapping = nullptr;
  BYTE* m_data = nullptr;
  DWORD m_size = 0;
};
