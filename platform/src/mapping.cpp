// File mappings backed by the paging store, and their views.
#include <sys/mman.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/kernel.h"
#include "shared_object.h"

namespace platform {
namespace {

struct MappingObject : Object {
  MappingObject() : Object(Kind::Mapping) {}
  std::shared_ptr<SharedObject> shared;
  // Fixed when the mapping is created; MapViewOfFile then refuses FILE_MAP_WRITE.
  bool readOnly = false;
};

struct View {
  std::shared_ptr<SharedObject> shared;  // a view keeps its mapping's memory alive
  size_t length;
};

struct Views {
  std::mutex mutex;
  // Keyed by the view's start address, which is what UnmapViewOfFile is given; munmap also needs
  // the length kept beside it.
  std::map<std::uintptr_t, View> views;
};

void UnmapAllAtExit();

// The table is made on first use and not deleted, so its mutex and map still exist when the exit
// handler runs, whatever the order of static destruction.
Views& TheViews() {
  static Views* views = [] {
    std::atexit(UnmapAllAtExit);
    return new Views;
  }();
  return *views;
}

void UnmapAllAtExit() {
  std::map<std::uintptr_t, View> views;
  {
    std::lock_guard<std::mutex> lock(TheViews().mutex);
    // Emptying the table under the lock means that a concurrent UnmapViewOfFile can't find, and
    // unmap again, an address the loop below releases.
    views.swap(TheViews().views);
  }
  for (auto& [address, view] : views) munmap(reinterpret_cast<void*>(address), view.length);
}

}  // namespace
}  // namespace platform

using namespace platform;

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  if (file != INVALID_HANDLE_VALUE) return Fail(ERROR_NOT_SUPPORTED, HANDLE(nullptr));
  DWORD pageProtect = protect & 0xFF;
  if ((pageProtect != PAGE_READWRITE && pageProtect != PAGE_READONLY) || maximumSizeLow == 0) {
    return Fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  }
  if (maximumSizeHigh != 0) return Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE(nullptr));
  auto mapping = std::make_shared<MappingObject>();
  mapping->readOnly = pageProtect == PAGE_READONLY;
  bool existed = false;
  if (name != nullptr && name[0] != 0) {
    mapping->shared = SharedObject::Open('f', name, maximumSizeLow, true, nullptr, &existed);
  } else {
    mapping->shared = SharedObject::Anonymous(maximumSizeLow);
  }
  if (!mapping->shared) return nullptr;
  HANDLE h = InsertHandle(mapping);
  // The last error is set on success too: a named mapping that was already there gives a valid
  // handle together with ERROR_ALREADY_EXISTS.
  if (h != nullptr) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  auto m = Lookup<MappingObject>(mapping, Kind::Mapping);
  if (!m) return nullptr;
  if (offsetHigh != 0 || offsetLow != 0) return Fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  bool writable = (desiredAccess & FILE_MAP_WRITE) != 0;
  if (writable && m->readOnly) return Fail(ERROR_ACCESS_DENIED, LPVOID(nullptr));
  // A size of 0 asks for the whole payload.
  size_t length = bytes == 0 ? static_cast<size_t>(m->shared->PayloadSize()) : bytes;
  void* p = m->shared->MapPayload(length, writable);
  if (p == nullptr) return nullptr;
  Views& v = TheViews();
  std::lock_guard<std::mutex> lock(v.mutex);
  v.views[reinterpret_cast<std::uintptr_t>(p)] = View{m->shared, length};
  return p;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  // Declared outside the locked block, so munmap and the drop of the shared memory reference
  // happen after the table is unlocked.
  View view;
  {
    Views& v = TheViews();
    std::lock_guard<std::mutex> lock(v.mutex);
    // The address must be the exact start of a view; one inside it is not found.
    auto it = v.views.find(reinterpret_cast<std::uintptr_t>(baseAddress));
    if (it == v.views.end()) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    view = std::move(it->second);
    v.views.erase(it);
  }
  munmap(const_cast<void*>(baseAddress), view.length);
  return TRUE;
}
