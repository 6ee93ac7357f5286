// The shared directory of top-level windows: a fixed table in the device root's namespace.
//
// Each entry belongs to the process whose id it holds, and only that process writes its
// names (a sequence word, odd while it writes, lets readers of other processes skip a torn
// copy). Entries of processes that have ended count as free. A request word per entry and
// a counter for the whole table carry foreground requests to the owning process.
#include "window_directory.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"
#include "shared_object.h"

namespace platform {

namespace {

constexpr int kEntries = 128;
constexpr std::uint32_t kRequestPending = 1;
constexpr std::uint32_t kRequestWithPopup = 2;

struct Entry {
  std::uint32_t pid;       // 0: free
  std::uint32_t sequence;  // odd while the owner writes the entry
  std::uint32_t handle;    // 0: nothing published
  std::uint32_t request;   // kRequestPending, kRequestWithPopup
  char16_t className[kPublishedClassUnits + 1];
  char16_t title[kPublishedTitleUnits + 1];
};

struct Table {
  std::uint32_t requests;  // bumped with every request, so owners look only when it moved
  std::uint32_t reserved;
  Entry entries[kEntries];
};

std::atomic_ref<std::uint32_t> Word(std::uint32_t& w) { return std::atomic_ref<std::uint32_t>(w); }

// A zombie still answers kill(): its state in /proc tells it has ended.
bool ProcessAlive(std::uint32_t pid) {
  if (pid == 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  char state = text[close + 2];
  return state != 'Z' && state != 'X';
}

struct Published {
  std::shared_ptr<SharedObject> table;
  int index = -1;
};

// This process's view: the table of the current root and where its windows stand.
struct Local {
  std::mutex mutex;
  pid_t pid = 0;
  unsigned generation = ~0u;
  std::shared_ptr<SharedObject> current;
  std::uint32_t seenRequests = 0;
  std::map<std::uint32_t, Published> published;
};

Local& TheLocal() {
  static Local* local = new Local;
  return *local;
}

Table* TableOf(const std::shared_ptr<SharedObject>& object) {
  return object ? static_cast<Table*>(object->Payload()) : nullptr;
}

std::uint32_t Value(HWND window) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)); }

// The table of the current root (opened on first use), under the local lock. A forked
// child starts afresh: the entries it inherited belong to its parent.
std::shared_ptr<SharedObject> CurrentLocked(Local& l) {
  if (l.pid != getpid()) {
    l.pid = getpid();
    l.published.clear();
    l.current.reset();
    l.generation = ~0u;
  }
  if (l.generation != RootGeneration()) {
    l.generation = RootGeneration();
    bool existed = false;
    l.current = SharedObject::Open(
        'w', u"top-level windows", sizeof(Table), true, [](void* p) { std::memset(p, 0, sizeof(Table)); }, &existed);
    if (l.current && l.current->Payload() == nullptr) l.current.reset();
    l.seenRequests = 0;
  }
  return l.current;
}

void WriteNames(Entry& e, std::uint32_t handle, std::u16string_view className, std::u16string_view title) {
  auto sequence = Word(e.sequence);
  sequence.fetch_add(1, std::memory_order_acq_rel);
  std::atomic_thread_fence(std::memory_order_release);
  std::memset(e.className, 0, sizeof e.className);
  std::memset(e.title, 0, sizeof e.title);
  std::memcpy(e.className, className.data(), className.size() * sizeof(char16_t));
  std::memcpy(e.title, title.data(), title.size() * sizeof(char16_t));
  Word(e.handle).store(handle, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  sequence.fetch_add(1, std::memory_order_release);
}

void ReleaseEntry(Table* table, int index) {
  Entry& e = table->entries[index];
  if (Word(e.pid).load() != static_cast<std::uint32_t>(getpid())) return;
  WriteNames(e, 0, u"", u"");
  Word(e.request).store(0);
  Word(e.pid).store(0, std::memory_order_release);
}

// A consistent copy of an entry; false while its owner writes it.
bool ReadEntry(Entry& e, Entry* copy) {
  std::uint32_t before = Word(e.sequence).load(std::memory_order_acquire);
  if ((before & 1) != 0) return false;
  copy->pid = Word(e.pid).load(std::memory_order_acquire);
  copy->handle = Word(e.handle).load(std::memory_order_relaxed);
  std::memcpy(copy->className, e.className, sizeof e.className);
  std::memcpy(copy->title, e.title, sizeof e.title);
  std::atomic_thread_fence(std::memory_order_acquire);
  if (Word(e.sequence).load(std::memory_order_relaxed) != before) return false;
  copy->className[kPublishedClassUnits] = 0;
  copy->title[kPublishedTitleUnits] = 0;
  return true;
}

}  // namespace

void PublishTopLevel(HWND window, std::u16string_view className, std::u16string_view title) {
  Local& l = TheLocal();
  std::lock_guard<std::mutex> lock(l.mutex);
  std::shared_ptr<SharedObject> current = CurrentLocked(l);
  auto it = l.published.find(Value(window));
  bool fits = className.size() <= kPublishedClassUnits && title.size() <= kPublishedTitleUnits;
  if (it != l.published.end()) {
    Table* table = TableOf(it->second.table);
    if (fits && Word(table->entries[it->second.index].pid).load() == static_cast<std::uint32_t>(getpid())) {
      WriteNames(table->entries[it->second.index], Value(window), className, title);
      return;
    }
    ReleaseEntry(table, it->second.index);
    l.published.erase(it);
  }
  Table* table = TableOf(current);
  if (!fits || table == nullptr) return;
  // Free entries first; only then those of processes that have ended.
  const std::uint32_t self = static_cast<std::uint32_t>(getpid());
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kEntries; ++i) {
      Entry& e = table->entries[i];
      std::uint32_t owner = Word(e.pid).load(std::memory_order_acquire);
      if (pass == 0 ? owner != 0 : owner == 0 || owner == self || ProcessAlive(owner)) continue;
      if (!Word(e.pid).compare_exchange_strong(owner, self)) continue;
      Word(e.request).store(0);
      WriteNames(e, Value(window), className, title);
      l.published[Value(window)] = Published{current, i};
      return;
    }
  }
}

void UnpublishTopLevel(HWND window) {
  Local& l = TheLocal();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (l.pid != getpid()) return;
  auto it = l.published.find(Value(window));
  if (it == l.published.end()) return;
  ReleaseEntry(TableOf(it->second.table), it->second.index);
  l.published.erase(it);
}

namespace {

// The entry of a live other process that publishes a window matching the test; -1 when none.
template <typename Match>
int FindEntry(Table* table, Match match, Entry* found) {
  const std::uint32_t self = static_cast<std::uint32_t>(getpid());
  for (int i = 0; i < kEntries; ++i) {
    Entry copy{};
    bool read = false;
    for (int attempt = 0; attempt < 8 && !read; ++attempt) read = ReadEntry(table->entries[i], &copy);
    if (!read || copy.pid == 0 || copy.pid == self || copy.handle == 0) continue;
    if (!match(copy) || !ProcessAlive(copy.pid)) continue;
    *found = copy;
    return i;
  }
  return -1;
}

}  // namespace

HWND FindPublishedWindow(LPCWSTR className, LPCWSTR title) {
  Local& l = TheLocal();
  std::shared_ptr<SharedObject> current;
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    current = CurrentLocked(l);
  }
  Table* table = TableOf(current);
  if (table == nullptr) return nullptr;
  Entry found{};
  int index = FindEntry(
      table,
      [&](const Entry& e) {
        return (className == nullptr || EqualsNoCase(e.className, className)) &&
               (title == nullptr || std::u16string_view(e.title) == std::u16string_view(title));
      },
      &found);
  return index < 0 ? nullptr : reinterpret_cast<HWND>(static_cast<std::uintptr_t>(found.handle));
}

bool RequestForeground(HWND window) {
  std::uint32_t value = Value(window);
  std::uint32_t handle = value & ~std::uint32_t{3};
  Local& l = TheLocal();
  std::shared_ptr<SharedObject> current;
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    current = CurrentLocked(l);
  }
  Table* table = TableOf(current);
  if (table == nullptr || handle == 0) return false;
  Entry found{};
  int index = FindEntry(table, [&](const Entry& e) { return e.handle == handle; }, &found);
  if (index < 0) return false;
  Word(table->entries[index].request).fetch_or(kRequestPending | ((value & 1) != 0 ? kRequestWithPopup : 0));
  Word(table->requests).fetch_add(1, std::memory_order_release);
  return true;
}

void ApplyForegroundRequests() {
  std::vector<HWND> forward;
  {
    Local& l = TheLocal();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.pid != getpid() || l.published.empty()) return;
    Table* table = TableOf(l.current);
    if (table == nullptr) return;
    std::uint32_t requests = Word(table->requests).load(std::memory_order_acquire);
    if (requests == l.seenRequests) return;
    l.seenRequests = requests;
    for (const auto& [value, where] : l.published) {
      if (where.table != l.current) continue;
      std::uint32_t request = Word(TableOf(where.table)->entries[where.index].request).exchange(0);
      if ((request & kRequestPending) == 0) continue;
      forward.push_back(
          reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value | ((request & kRequestWithPopup) != 0 ? 1 : 0))));
    }
  }
  for (HWND h : forward) SetForegroundWindow(h);
}

}  // namespace platform
