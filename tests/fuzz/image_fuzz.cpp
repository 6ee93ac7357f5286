// BMP and PNG files through the shell's image loader: a file loads as a bitmap whose
// pixels can all be read, or fails; it never reads outside the file.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DeviceRoot();
  fuzz::WriteFile("Windows/fuzz.img", data, size);
  HBITMAP bitmap = SHLoadImageFile(u"\\Windows\\fuzz.img");
  if (bitmap == nullptr) return 0;
  BITMAP bm{};
  if (GetObjectW(bitmap, sizeof bm, &bm) == 0 || bm.bmBits == nullptr || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
    fuzz::Broken("a loaded image has no pixels");
  }
  std::uint32_t sum = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(bm.bmBits);
  for (long y = 0; y < bm.bmHeight; ++y) {
    for (long x = 0; x < bm.bmWidthBytes; ++x) sum += bytes[y * bm.bmWidthBytes + x];
  }
  volatile std::uint32_t keep = sum;
  (void)keep;
  DeleteObject(bitmap);
  return 0;
}
