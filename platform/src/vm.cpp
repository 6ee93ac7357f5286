// Virtual memory reservations over anonymous host mappings.
#include "platform/vm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "internal.h"

namespace {

// The mutex covers the map and also the mapping calls made with it, so the two stay in step.
struct Reservations {
  std::mutex mutex;
  std::map<std::uintptr_t, size_t> regions;  // base -> bytes
};

// Never deleted, so calls made while the process is shutting down still find it.
Reservations& TheReservations() {
  static Reservations* r = new Reservations;
  return *r;
}

std::uintptr_t PageSize() {
  static const std::uintptr_t size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The reservation holding [start, end), or regions.end() (the caller holds the lock).
std::map<std::uintptr_t, size_t>::iterator Holding(Reservations& r, std::uintptr_t start, std::uintptr_t end) {
  // upper_bound gives the first region that begins after start, so only the one before it can hold
  // start.
  auto it = r.regions.upper_bound(start);
  if (it == r.regions.begin()) return r.regions.end();
  --it;
  // The range must fit in one region, though it may end exactly at its end. With a region of
  // 0x4000 bytes at 0x10000, a range up to 0x14000 fits and one up to 0x15000 does not.
  if (start < it->first || end > it->first + it->second || end < start) return r.regions.end();
  return it;
}

// Gives -1 for any other protection, which VirtualAlloc turns into an invalid parameter error.
int Protection(DWORD protect) {
  switch (protect) {
    case PAGE_NOACCESS:
      return PROT_NONE;
    case PAGE_READONLY:
      return PROT_READ;
    case PAGE_READWRITE:
      return PROT_READ | PROT_WRITE;
    default:
      return -1;
  }
}

}  // namespace

using platform::Fail;

// With MEM_RESERVE or a null address this makes a new mapping; otherwise it commits pages inside a
// reservation made earlier.
LPVOID VirtualAlloc(LPVOID address, size_t size, DWORD type, DWORD protect) {
  int prot = Protection(protect);
  if (size == 0 || prot < 0 || (type & ~(MEM_COMMIT | MEM_RESERVE)) != 0 || type == 0) {
    return Fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  }
  const std::uintptr_t page = PageSize();
  auto start = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
  std::uintptr_t last = reinterpret_cast<std::uintptr_t>(address) + size;
  // The sum wrapped past the top of the address space; the check on end below catches a wrap
  // caused by the rounding.
  if (last < size) return Fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  // The range grows to whole pages. With 4096-byte pages, address 0x10010 and size 0x1000 give
  // 0x10000 to 0x12000, two pages.
  std::uintptr_t end = (last + page - 1) & ~(page - 1);
  if (end < last) return Fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  Reservations& r = TheReservations();
  std::lock_guard<std::mutex> lock(r.mutex);
  if ((type & MEM_RESERVE) || address == nullptr) {
    // MAP_FIXED_NOREPLACE makes a taken address fail instead of replacing what is mapped there.
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (address != nullptr ? MAP_FIXED_NOREPLACE : 0);
    void* base =
        mmap(address != nullptr ? reinterpret_cast<void*>(start) : nullptr, end - start, PROT_NONE, flags, -1, 0);
    if (base == MAP_FAILED) {
      return Fail(address != nullptr ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
    }
    // Kernels that do not know MAP_FIXED_NOREPLACE treat the address as a hint and may map
    // elsewhere.
    if (address != nullptr && base != reinterpret_cast<void*>(start)) {
      munmap(base, end - start);
      return Fail(ERROR_INVALID_ADDRESS, LPVOID(nullptr));
    }
    if ((type & MEM_COMMIT) && mprotect(base, end - start, prot) != 0) {
      // A reservation whose commit fails is taken back whole, before it enters the map.
      munmap(base, end - start);
      return Fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
    }
    r.regions[reinterpret_cast<std::uintptr_t>(base)] = end - start;
    return base;
  }
  if (Holding(r, start, end) == r.regions.end()) return Fail(ERROR_INVALID_ADDRESS, LPVOID(nullptr));
  if (mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  }
  return reinterpret_cast<void*>(start);
}

BOOL VirtualFree(LPVOID address, size_t size, DWORD type) {
  if (address == nullptr || (type != MEM_DECOMMIT && type != MEM_RELEASE)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  Reservations& r = TheReservations();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto base = reinterpret_cast<std::uintptr_t>(address);
  if (type == MEM_RELEASE) {
    // A release covers the whole reservation and needs its exact base, so a size is refused.
    if (size != 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto it = r.regions.find(base);
    if (it == r.regions.end()) return Fail(ERROR_INVALID_ADDRESS, FALSE);
    munmap(address, it->second);
    r.regions.erase(it);
    return TRUE;
  }
  const std::uintptr_t page = PageSize();
  std::uintptr_t start = base & ~(page - 1), end;
  // Decommitting with size 0 means the whole reservation, and then the address must be its base.
  // With a size, any range within one reservation will do.
  if (size == 0) {
    auto it = r.regions.find(base);
    if (it == r.regions.end()) return Fail(ERROR_INVALID_ADDRESS, FALSE);
    end = base + it->second;
  } else {
    std::uintptr_t last = base + size;
    if (last < base) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    end = (last + page - 1) & ~(page - 1);
    if (Holding(r, start, end) == r.regions.end()) return Fail(ERROR_INVALID_ADDRESS, FALSE);
  }
  // The pages lose their contents and access; committing them again gives zeros.
  if (madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) != 0 ||
      mprotect(reinterpret_cast<void*>(start), end - start, PROT_NONE) != 0) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  return TRUE;
}
