/*
 * Pairs a mutex handle with a count of the waits that succeeded through it. A wait raises the
 * count, a release lowers it when the system accepts it, and closing works off the remainder
 * before the handle goes.
 */
#include "store/mutex_holder.h"

MutexHolder::~MutexHolder() { Close(); }

void MutexHolder::Close() {
  if (m_hMutex == nullptr) return;
  // The count drops whatever ReleaseMutex returns, so the loop ends.
  for (; m_taken > 0; --m_taken) ReleaseMutex(m_hMutex);
  CloseHandle(m_hMutex);
  m_hMutex = nullptr;
}

bool OpenNamedMutex(MutexHolder* holder, LPCWSTR name) {
  if (holder == nullptr) return false;
  if (holder->m_hMutex == nullptr) holder->m_hMutex = CreateMutexW(nullptr, FALSE, name);
  return holder->m_hMutex != nullptr;
}

DWORD WaitNamedMutex(MutexHolder* holder, DWORD milliseconds) {
  if (holder == nullptr || holder->m_hMutex == nullptr) return WAIT_FAILED;
  const DWORD result = WaitForSingleObject(holder->m_hMutex, milliseconds);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ++holder->m_taken;
  return result;
}

void ReleaseNamedMutex(MutexHolder* holder) {
  if (holder == nullptr || holder->m_hMutex == nullptr || holder->m_taken == 0) return;
  if (ReleaseMutex(holder->m_hMutex)) --holder->m_taken;
}
