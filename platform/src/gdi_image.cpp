// Image files: BMP and PNG decoding for the shell's image loader, PNG pictures of bitmaps,
// and bitmap resources of loaded libraries.
#include <png.h>

#include <cstdio>
#include <string>

#include "gdi_internal.h"
#include "internal.h"
#include "platform/device.h"
#include "platform/kernel.h"

namespace platform::gdi {
namespace {

// More than the largest image we decode, plus headers: anything bigger is refused unread.
constexpr long kMaxFileBytes = 80L << 20;

// Reads a whole file into bytes, reporting the error itself on failure. An empty file succeeds
// with no bytes and is left for the decoders to refuse.
bool ReadHostFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Fail(ErrorFromErrno(errno), false);
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  // A failed seek or tell arrives here as -1, so one test covers both that and a file over the
  // limit, before memory is taken.
  if (size < 0 || size > kMaxFileBytes) {
    std::fclose(f);
    return Fail(ERROR_BAD_FORMAT, false);
  }
  bytes->resize(static_cast<size_t>(size));
  std::rewind(f);
  ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  std::fclose(f);
  return ok ? true : Fail(ERROR_READ_FAULT, false);
}

// Little-endian values are built byte by byte, so p needs no alignment: the bytes 34 12 (hex) give
// 0x1234.
std::uint32_t U16(const std::uint8_t* p) { return p[0] | (std::uint32_t(p[1]) << 8); }
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

// One channel of a bit-field pixel, scaled to 8 bits; a missing mask gives `absent`.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  // Mask 0x07E0 gives shift 5 and max 63. A zero mask must return first, as the loop below would
  // never find a set bit.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (!((mask >> shift) & 1u)) ++shift;
    max = mask >> shift;
  }
  std::uint32_t Get(std::uint32_t pixel, std::uint32_t absent) const {
    if (mask == 0) return absent;
    std::uint32_t v = (pixel & mask) >> shift;
    // Rescales with rounding: 31 of 63 becomes (31 * 255 + 31) / 63 = 125, and 63 becomes 255. The
    // 64-bit product leaves room for wide masks.
    return max == 0xFFu ? v : static_cast<std::uint32_t>((std::uint64_t(v) * 255 + max / 2) / max);
  }
};

// Decodes into top-down ARGB pixels. False means the file is damaged or of a kind not read here;
// the caller reports the error.
bool DecodeBmp(const std::vector<std::uint8_t>& f, Image* image) {
  const size_t n = f.size();
  if (n < 14 + 40 || f[0] != 'B' || f[1] != 'M') return false;
  const std::uint8_t* h = f.data() + 14;
  std::uint32_t headerSize = U32(h);
  if (headerSize < 40 || headerSize > 124 || 14 + size_t(headerSize) > n) return false;
  auto width = static_cast<std::int32_t>(U32(h + 4));
  auto height = static_cast<std::int32_t>(U32(h + 8));
  std::uint32_t planes = U16(h + 12), bits = U16(h + 14), compression = U32(h + 16), colours = U32(h + 32);
  if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) return false;
  bool topDown = height < 0;
  std::int64_t rows = topDown ? -std::int64_t(height) : height;
  // Sizes are limited before the pixel buffer is allocated, and the product is taken in 64 bits.
  if (width > kMaxSide || rows > kMaxSide || width * rows > kMaxPixels) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Masks: inside a header of 52 bytes or more, or following a 40-byte one; a header in
  // between would cut them in two.
  std::uint32_t masks[4] = {0, 0, 0, 0};
  size_t tableStart = 14 + size_t(headerSize);
  if (compression == BI_BITFIELDS) {
    if (bits != 16 && bits != 32) return false;
    if (headerSize != 40 && headerSize < 52) return false;
    const std::uint8_t* m = h + 40;
    // After a 40-byte header the masks are extra bytes, so they must be shown to lie inside the
    // file. In longer headers the earlier size check already covers them.
    if (headerSize == 40) {
      if (tableStart + 12 > n) return false;
      tableStart += 12;
    }
    for (int i = 0; i < 3; ++i) masks[i] = U32(m + 4 * i);
    // Only headers of 56 bytes or more have room for an alpha mask. Otherwise it stays 0 and the
    // pixels come out opaque.
    if (headerSize >= 56) masks[3] = U32(m + 12);
  } else if (compression == BI_RGB) {
    if (bits == 16) masks[0] = 0x7C00u, masks[1] = 0x03E0u, masks[2] = 0x001Fu;
    if (bits == 32) masks[0] = 0xFF0000u, masks[1] = 0xFF00u, masks[2] = 0xFFu, masks[3] = 0xFF000000u;
  } else {
    return false;  // run-length and embedded formats are not read
  }
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    // A colour count of 0 stands for a full table, for example 16 entries at 4 bits.
    std::uint32_t count = colours == 0 ? (1u << bits) : colours;
    if (count > (1u << bits) || tableStart + size_t(count) * 4 > n) return false;
    // All 256 entries start as opaque black, so a pixel index beyond a short table still finds an
    // entry.
    palette.assign(256, 0xFF000000u);
    for (std::uint32_t i = 0; i < count; ++i)
      palette[i] = 0xFF000000u | (U32(f.data() + tableStart + 4 * i) & 0xFFFFFFu);
  }
  std::uint32_t offset = U32(f.data() + 10);
  std::uint64_t stride = ((std::uint64_t(width) * bits + 31) / 32) * 4;
  // This proves that all rows lie inside the file, which is why the pixel loop reads without
  // further checks. The stride is padded to 4 bytes: 10 pixels of 1 bit take 4 bytes.
  if (offset < 14 + headerSize || std::uint64_t(offset) + stride * std::uint64_t(rows) > n) return false;
  Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  image->width = width;
  image->height = static_cast<int>(rows);
  image->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
  bool anyAlpha = false;
  for (std::int64_t y = 0; y < rows; ++y) {
    // Bottom-up files are turned over here: with 3 rows, output row 0 comes from stored row 2.
    const std::uint8_t* row = f.data() + offset + stride * static_cast<std::uint64_t>(topDown ? y : rows - 1 - y);
    std::uint32_t* out = image->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint32_t p;
      switch (bits) {
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1, shifted right by 5.
        case 1:
          p = palette[(row[x >> 3] >> (7 - (x & 7))) & 1u];
          break;
        // Even columns use the high half of the byte, odd ones the low half.
        case 4:
          p = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu];
          break;
        case 8:
          p = palette[row[x]];
          break;
        case 24:
          p = 0xFF000000u | (std::uint32_t(row[3 * x + 2]) << 16) | (std::uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
          break;
        default: {
          std::uint32_t v = bits == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
          std::uint32_t a = alpha.Get(v, 255);
          // Remembers whether any pixel had alpha above zero, which decides after the loop whether
          // the alpha values are kept.
          anyAlpha = anyAlpha || (alpha.mask != 0 && a != 0);
          p = (a << 24) | (red.Get(v, 0) << 16) | (green.Get(v, 0) << 8) | blue.Get(v, 0);
        }
      }
      out[x] = p;
    }
  }
  // A 32-bit file whose fourth bytes are all zero holds no alpha: it is opaque.
  if (alpha.mask != 0 && !anyAlpha) {
    for (auto& p : image->pixels) p |= 0xFF000000u;
  }
  return true;
}

bool DecodePng(const std::vector<std::uint8_t>& f, Image* image) {
  png_image png{};
  // libpng requires the version to be set before the first call on this structure.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, f.data(), f.size())) return false;
  // Only the header has been read so far, so an oversized picture is refused before its pixels are
  // allocated or decoded.
  if (png.width == 0 || png.height == 0 || png.width > unsigned(kMaxSide) || png.height > unsigned(kMaxSide) ||
      std::int64_t(png.width) * png.height > kMaxPixels) {
    png_image_free(&png);
    return false;
  }
  // Bytes in the order B, G, R, A form 0xAARRGGBB when read as a little-endian 32-bit value, the
  // layout DecodeBmp also produces.
  png.format = PNG_FORMAT_BGRA;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
  // On success libpng releases its own state in this call, so no png_image_free follows.
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), static_cast<png_int_32>(png.width * 4), nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

BOOL WritePng(HBITMAP handle, const char* hostPath, bool keepAlpha) {
  auto b = LookupBitmap(handle);
  if (!b || hostPath == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  // Alpha is written only if it was asked for and the bitmap's format is Argb32; otherwise each
  // pixel takes 3 bytes and the picture is opaque.
  bool alpha = keepAlpha && b->format == Format::Argb32;
  int channels = alpha ? 4 : 3;
  std::vector<std::uint8_t> rows(static_cast<size_t>(b->width) * static_cast<size_t>(b->height) * channels);
  size_t k = 0;
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x) {
      std::uint32_t p = b->Get(x, y);
      // Bytes are stored blue first to match the BGR and BGRA formats named to libpng below.
      rows[k++] = static_cast<std::uint8_t>(p);
      rows[k++] = static_cast<std::uint8_t>(p >> 8);
      rows[k++] = static_cast<std::uint8_t>(p >> 16);
      if (alpha) rows[k++] = static_cast<std::uint8_t>(p >> 24);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(b->width);
  png.height = static_cast<png_uint_32>(b->height);
  png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  // A row stride of 0 tells libpng that the rows are packed without padding, as the loop above
  // wrote them.
  if (!png_image_write_to_file(&png, hostPath, 0, rows.data(), 0, nullptr)) {
    png_image_free(&png);
    return Fail(ERROR_WRITE_FAULT, FALSE);
  }
  return TRUE;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;
using platform::Fail;

HBITMAP SHLoadImageFile(LPCWSTR fileName) {
  std::string host;
  if (fileName == nullptr || !PlatformResolvePath(fileName, &host)) return nullptr;
  std::vector<std::uint8_t> bytes;
  if (!ReadHostFile(host, &bytes)) return nullptr;
  Image image;
  static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The content decides the decoder, not the file name: whatever lacks the PNG signature is tried
  // as a BMP. The length test must come before the compare.
  bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
  if (!(png ? DecodePng(bytes, &image) : DecodeBmp(bytes, &image))) return Fail(ERROR_BAD_FORMAT, HBITMAP(nullptr));
  return BitmapFromImage(image);
}

BOOL PlatformWriteBitmapPng(HBITMAP bitmap, const char* hostPath) { return WritePng(bitmap, hostPath, false); }

// For a bitmap that is not Argb32 this gives the same opaque picture as PlatformWriteBitmapPng.
BOOL PlatformWriteBitmapPngAlpha(HBITMAP bitmap, const char* hostPath) { return WritePng(bitmap, hostPath, true); }

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
  if (module == nullptr || name == nullptr) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, HBITMAP(nullptr));
  // The bitmap is obtained by calling a function that the module exports under an agreed name. The
  // empty u"" literal joins with the macro's text to make the name UTF-16.
  auto proc =
      reinterpret_cast<PlatformBitmapResourceProc>(GetProcAddressW(module, u"" PLATFORM_BITMAP_RESOURCE_EXPORT));
  if (proc == nullptr) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, HBITMAP(nullptr));
  HBITMAP bitmap = proc(name);
  // A name the module does not know ends in the same error as a module without the export.
  return bitmap != nullptr ? bitmap : Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, HBITMAP(nullptr));
}
