// A library with an entry point, for the loader's DllMain calls: it remembers the handle it
// was attached with, leaves a file when detached, and refuses to load while the
// environment says so.
#include <cstdlib>

#include "platform/files.h"
#include "platform/kernel.h"

namespace {
HINSTANCE g_attachedWith = nullptr;
}

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (std::getenv("TYPHRA_PROBE_REFUSE") != nullptr) return FALSE;
    g_attachedWith = instance;
  } else if (reason == DLL_PROCESS_DETACH) {
    HANDLE f = CreateFileW(u"\\detached.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) HINSTANCE AttachedWith() { return g_attachedWith; }
