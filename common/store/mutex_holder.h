// A holder of one named mutex handle, shared by name with the other processes of the
// system ("QorLockApi", "QorSharedMemoryLock", ...).
#pragma once

#include <platform/kernel.h>

class MutexHolder {
 public:
  MutexHolder() = default;
  // Gives back what was taken through this holder, then closes the handle.
  ~MutexHolder();
  MutexHolder(const MutexHolder&) = delete;
  MutexHolder& operator=(const MutexHolder&) = delete;

  // The mutex handle; null while the holder is empty.
  HANDLE Handle() const { return m_hMutex; }
  // Closes the handle, giving back first what was taken through this holder.
  void Close();

 private:
  friend bool OpenNamedMutex(MutexHolder* holder, LPCWSTR name);
  friend void ReleaseNamedMutex(MutexHolder* holder);
  friend DWORD WaitNamedMutex(MutexHolder* holder, DWORD milliseconds);

  HANDLE m_hMutex = nullptr;
  // Ownership is per thread, not per handle: counting what this holder took keeps a
  // release or a close from giving back what the thread took through another handle.
  DWORD m_taken = 0;
};

// Creates or opens the named mutex (not owned) unless the holder has a handle already;
// true when the holder then has one.
bool OpenNamedMutex(MutexHolder* holder, LPCWSTR name);
// Waits for the mutex; WAIT_OBJECT_0 or WAIT_ABANDONED (a dead holder gave it up) mean the
// calling thread owns it. WAIT_FAILED for an empty holder.
DWORD WaitNamedMutex(MutexHolder* holder, DWORD milliseconds);
// Gives back one wait taken through this holder; the handle stays open.
void ReleaseNamedMutex(MutexHolder* holder);
