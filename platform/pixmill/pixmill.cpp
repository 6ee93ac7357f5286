// The maker's image library stand-in: PNG files to 32-bit ARGB bitmaps with libpng.
#include "pixmill.h"

#include <png.h>

#include <cstdint>
#include <string>

#include "platform/device.h"

namespace {

// Images beyond this are refused as damaged (the platform's bitmaps stop there too).
constexpr png_uint_32 kMaxSide = 16384;
// Both limits apply: 16384 x 1024 is exactly 1 << 24 and passes, while 16384 x 1025 does not.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 24;

// Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
// leaves a channel unchanged and alpha 0 gives 0.
std::uint8_t Scale(std::uint32_t channel, std::uint32_t alpha) { return std::uint8_t((channel * alpha + 127) / 255); }

}  // namespace

extern "C" __attribute__((visibility("default"))) HBITMAP UTIL_LoadPNG2ARGB(LPCWSTR path, BOOL premultiplied) {
  std::string host;
  if (path == nullptr || !PlatformResolvePath(path, &host)) return nullptr;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, host.c_str())) return nullptr;
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide ||
      std::uint64_t(png.width) * png.height > kMaxPixels) {
    png_image_free(&png);
    return nullptr;
  }
  // Set between the two read calls, so that libpng converts any kind of PNG to the byte order of a
  // 32-bit DIB.
  png.format = PNG_FORMAT_BGRA;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(png.width);
  // A negative height makes the rows run from the top, the order in which libpng writes them.
  info.bmiHeader.biHeight = -static_cast<LONG>(png.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) {
    png_image_free(&png);
    return nullptr;
  }
  // Four bytes per pixel leave no row padding, so the loop below can walk the pixels as one run.
  if (!png_image_finish_read(&png, nullptr, bits, static_cast<png_int_32>(png.width * 4), nullptr)) {
    png_image_free(&png);
    DeleteObject(bitmap);
    return nullptr;
  }
  if (premultiplied) {
    auto* p = static_cast<std::uint8_t*>(bits);
    for (std::uint64_t i = 0; i < std::uint64_t(png.width) * png.height; ++i, p += 4) {
      // The alpha byte p[3] is only read, so the three channels scale by the same value.
      p[0] = Scale(p[0], p[3]);
      p[1] = Scale(p[1], p[3]);
      p[2] = Scale(p[2], p[3]);
    }
  }
  return bitmap;
}
