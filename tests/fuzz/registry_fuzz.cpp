// registry.txt as found under a device root: any text loads, and a registry that was saved
// reads back as it was: save, reload, save gives the same bytes.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/device.h"
#include "platform/registry.h"

namespace {

// Drops what this process holds, so the next call reads the file afresh.
void Reload() { PlatformSetDeviceRoot(fuzz::DeviceRoot()); }

std::string SaveAndRead() {
  if (FAILED(RegistrySetDWORD(HKEY_CURRENT_USER, u"FuzzProbe", u"Saved", 1))) fuzz::Broken("a registry write failed");
  return fuzz::ReadFile("registry.txt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteFile("registry.txt", data, size);
  Reload();
  DWORD value = 0;
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Timestamp", &value);
  WCHAR text[64];
  RegistryGetString(HKEY_CURRENT_USER, u"MUI", u"CurLang", text, 64);
  const std::string first = SaveAndRead();
  Reload();
  const std::string second = SaveAndRead();
  if (first != second) fuzz::Broken("a saved registry reads back differently");
  return 0;
}
