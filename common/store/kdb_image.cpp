#include "store/kdb_image.h"

#include <cstring>
#include <new>

#include <platform/files.h>
#include <platform/kernel.h>

#include "store/mutex_holder.h"
#include "store/shared_mem_block.h"

KdbImage::KdbImage() = default;

KdbImage::~KdbImage() { Destroy(); }

bool KdbImage::Load(LPCWSTR path) {
  if (m_block == nullptr) {
    m_lock.reset(new (std::nothrow) MutexHolder);
    if (m_lock != nullptr) OpenNamedMutex(m_lock.get(), u"QorLockForDatabase");
    m_block.reset(new (std::nothrow) SharedMemBlock(m_lock.get()));
    if (m_block == nullptr) return false;
  }
  Unload();  // a block still open would keep the earlier file's mapping
  if (path == nullptr || path[0] == 0) return false;

  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE) size = 0;
  if (size != 0) {
    // Without the lock no image is taken: it might be one that is still being filled.
    const DWORD waited = WaitNamedMutex(m_lock.get(), FillWaitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      MapLocked(file, size, path);
      ReleaseNamedMutex(m_lock.get());
    }
  }
  CloseHandle(file);
  return m_data != nullptr && m_size != 0;
}

void KdbImage::MapLocked(HANDLE file, DWORD size, LPCWSTR path) {
  const DWORD state = m_block->Open(size, path);
  if (state == SharedMemBlock::StateNotOpen) return;
  if (state == SharedMemBlock::StateNew) {
    DWORD got = 0;
    if (!ReadFile(file, m_block->Data(), size, &got, nullptr) || got != size) {
      // A copy that could not be read whole is no database. No other process has mapped
      // it yet, so closing it here takes it away.
      m_block->Close();
      return;
    }
  }
  m_data = m_block->Data();
  m_size = size;
}

bool KdbImage::ReadRange(DWORD offset, DWORD count, void* destination, DWORD* got) const {
  if (got != nullptr) *got = 0;
  if (m_size == 0 || m_data == nullptr || offset > m_size) return false;
  // Cut to what lies inside the file; size - offset cannot wrap once offset <= size.
  if (count > m_size - offset) count = m_size - offset;
  if (count > 0) {
    if (destination == nullptr) return false;
    std::memcpy(destination, m_data + offset, count);
  }
  if (got != nullptr) *got = count;
  return true;
}

bool KdbImage::Unload() {
  if (m_block != nullptr) m_block->Close();
  m_data = nullptr;
  m_size = 0;
  return true;
}

void KdbImage::Destroy() {
  Unload();
  m_block.reset();
  if (m_lock != nullptr) m_lock->Close();
  m_lock.reset();
}
