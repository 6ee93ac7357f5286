// The user's interface language from the registry.
#include "platform/locale.h"

#include "platform/registry.h"

namespace {

bool ReadLanguage(HKEY root, LPCWSTR value, LANGID* out) {
  DWORD data = 0;
  // A LANGID has 16 bits, so 0x10000 is refused here rather than cut down to 0.
  if (FAILED(RegistryGetDWORD(root, u"MUI", value, &data)) || data == 0 || data > 0xFFFF) return false;
  *out = static_cast<LANGID>(data);
  return true;
}

}  // namespace

// The user's own value wins over the machine's; 0x0409 is the answer when neither is usable.
LANGID GetUserDefaultUILanguage() {
  LANGID language = 0;
  if (ReadLanguage(HKEY_CURRENT_USER, u"CurLang", &language)) return language;
  if (ReadLanguage(HKEY_LOCAL_MACHINE, u"SysLang", &language)) return language;
  return 0x0409;
}
