// What the host tests share: one named shared block (its data follows a
// 4-byte head) and a library loaded by name with its exports bound by name.
#pragma once

#include "common/types.h"
#include "platform/files.h"
#include "platform/kernel.h"

namespace lxt {

struct SharedBlock {
  HANDLE mapping = nullptr;
  rt::u8* view = nullptr;
  SharedBlock(const char16_t* name, rt::u32 size) {
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size + 4, name);
    if (mapping != nullptr) view = static_cast<rt::u8*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~SharedBlock() {
    if (view != nullptr) UnmapViewOfFile(view);
    if (mapping != nullptr) CloseHandle(mapping);
  }
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  void* Data() const { return view + 4; }
};

struct Library {
  HMODULE module = nullptr;
  explicit Library(const char16_t* path) : module(LoadLibraryW(path)) {}
  ~Library() {
    if (module != nullptr) FreeLibrary(module);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  template <typename Fn>
  Fn Bind(const char16_t* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
  }
};

}  // namespace lxt
