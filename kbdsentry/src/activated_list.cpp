/*
 * Keeps a short list of 32-bit window handles in a named mapping that other processes write too.
 * SharedList finds or makes the mapping, and the list functions then work on the reference it
 * yields. No lock spans processes, so each function takes the count once through ListedCount and
 * keeps its indexes inside the array whatever the count field holds. The mutex in Section guards
 * only this process's mapping state, not the list's contents.
 */
#include "activated_list.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include <platform/device.h>
#include <platform/kernel.h>

namespace kbdsentry {
namespace {

// A relaxed atomic load keeps each word whole, but promises nothing about the order in which
// another process sees the count and the handles change.
std::int32_t Get(std::int32_t& field) { return std::atomic_ref<std::int32_t>(field).load(std::memory_order_relaxed); }

void Put(std::int32_t& field, std::int32_t value) {
  std::atomic_ref<std::int32_t>(field).store(value, std::memory_order_relaxed);
}

// The mapping of the list, made for one device root: a process that moves to another root
// meets that root's list.
class Section {
 public:
  ~Section() { Release(); }

  ActivatedList* Get() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string root = PlatformDeviceRoot();
    // The mapping is reused only while the device root is unchanged; after a change the old view
    // is released, so pointers from earlier calls no longer hold.
    if (m_list != nullptr && root == m_root) return m_list;
    Release();
    m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ActivatedList),
                                   ActivatedListSection);
    if (m_mapping == nullptr) return nullptr;
    m_list = static_cast<ActivatedList*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ActivatedList)));
    if (m_list == nullptr) {
      Release();
      return nullptr;
    }
    m_root = std::move(root);
    return m_list;
  }

 private:
  void Release() {
    if (m_list != nullptr) UnmapViewOfFile(m_list);
    if (m_mapping != nullptr) CloseHandle(m_mapping);
    m_list = nullptr;
    m_mapping = nullptr;
    m_root.clear();
  }

  std::mutex m_mutex;
  std::string m_root;
  HANDLE m_mapping = nullptr;
  ActivatedList* m_list = nullptr;
};

Section g_section;

}  // namespace

std::int32_t ListedCount(ActivatedList& list) { return std::clamp(Get(list.count), 0, ActivatedListMax); }

std::int32_t AddWindow(ActivatedList& list, std::int32_t handle) {
  const std::int32_t count = ListedCount(list);
  for (std::int32_t i = 0; i < count; ++i) {
    if (Get(list.handles[i]) == handle) return count;
  }
  if (count < ActivatedListMax) {
    Put(list.handles[count], handle);
    Put(list.count, count + 1);
    return count + 1;
  }
  // Handles 1..31 move down to 0..30, which drops the oldest and frees index 31 for the new one.
  for (std::int32_t i = 1; i < ActivatedListMax; ++i) Put(list.handles[i - 1], Get(list.handles[i]));
  Put(list.handles[ActivatedListMax - 1], handle);
  Put(list.count, ActivatedListMax);
  return ActivatedListMax;
}

std::int32_t RemoveWindow(ActivatedList& list, std::int32_t handle) {
  const std::int32_t count = ListedCount(list);
  if (count == 0) return 0;
  std::int32_t copy[ActivatedListMax];
  // Compaction works from a local copy. Removing 5 from {5, 7, 5} writes 7 to index 0 and sets the
  // count to 1; words past the count keep their old values.
  for (std::int32_t i = 0; i < ActivatedListMax; ++i) copy[i] = Get(list.handles[i]);
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (copy[i] != handle) Put(list.handles[kept++], copy[i]);
  }
  Put(list.count, kept);
  return kept;
}

bool IsListed(ActivatedList& list, std::int32_t handle) {
  const std::int32_t count = ListedCount(list);
  for (std::int32_t i = 0; i < count; ++i) {
    if (Get(list.handles[i]) == handle) return true;
  }
  return false;
}

ActivatedList* SharedList() { return g_section.Get(); }

}  // namespace kbdsentry
