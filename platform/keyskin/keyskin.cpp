// The maker's bitmap resource library stand-in: the key images of cyclic keys, by resource
// id. Each image is a BMP or PNG file in "\Windows\Keyskin\"; its id is the one the input
// method derives from the name a layout file gives the image, and that name may be the
// file's name with or without its extension ("LangKeys" or "LangKeys.png").
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

const char16_t kFolder[] = u"\\Windows\\Keyskin\\";

// The resource id of an image name: the input method's name-to-id rule.
unsigned ResourceId(std::u16string_view name) {
  if (name.empty()) return 0;
  std::uint32_t h = 5381;
  for (char16_t c : name) h = h * 33u + c;
  return h % 32000u + 1u;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HBITMAP PlatformBitmapResource(LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  unsigned id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((std::u16string(kFolder) + u"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return nullptr;
  std::u16string match;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::u16string_view file(found.cFileName);
    size_t dot = file.rfind(u'.');
    if (ResourceId(file) == id || (dot != std::u16string_view::npos && ResourceId(file.substr(0, dot)) == id)) {
      match = file;  // files come sorted, so the first match is the same on every run
      break;
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return match.empty() ? nullptr : SHLoadImageFile((std::u16string(kFolder) + match).c_str());
}
