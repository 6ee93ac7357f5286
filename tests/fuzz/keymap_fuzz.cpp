// The word list program's keyboard layout file (UTF-16 text of "{ ... }" records): any file
// gives a table of at most its capacity, and every key can be looked up in it.
#include <cstdint>

#include "binding/engine_reg_settings.h"
#include "fuzz_support.h"
#include "binding/key_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The sample tree's registry names the 12-key pad's file.
  fuzz::DeviceRoot(true);
  fuzz::WriteFile("Windows/programs/Quenda/Qor/QorKeys0A09.txt", data, size);
  EngineRegSettings settings(1);
  KeyMap map(&settings);
  const KeyMapTable* table = map.Load(0x0A09);
  if (table == nullptr || table->count > KeyMapTable::Capacity) fuzz::Broken("a key map table past its capacity");
  for (DWORD key : {0x30u, 0x32u, 0x39u, 0x23u, 0x2Au, 0x08u, 0xFFu}) {
    KeyMapRecord record;
    map.Lookup(0x0A09, key, static_cast<BYTE>(key), &record);
  }
  return 0;
}
