// Shared pieces of the drawing services: the objects behind drawing handles, pixel formats
// and the clipped view of a bitmap that every drawing call works through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi.h"

namespace platform::gdi {

// Largest bitmap made or decoded: more would be a damaged file or a wrong argument.
constexpr int kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 24;
// The last error of a deletion refused because a context still holds the bitmap.
constexpr DWORD kErrorBusy = 170;

enum class Format { Argb32, Rgb565, Rgb555 };

inline int BitsOf(Format f) { return f == Format::Argb32 ? 32 : 16; }

// ---- colour conversions --------------------------------------------------------------------
inline std::uint32_t ArgbFromColorRef(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF ColorRefFromArgb(std::uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }
// 5-6-5 and 5-5-5 keep the high bits; expansion repeats them in the low bits.
inline std::uint16_t Rgb565FromArgb(std::uint32_t p) {
  return static_cast<std::uint16_t>(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu));
}
inline std::uint16_t Rgb555FromArgb(std::uint32_t p) {
  return static_cast<std::uint16_t>(((p >> 9) & 0x7C00u) | ((p >> 6) & 0x03E0u) | ((p >> 3) & 0x001Fu));
}
inline std::uint32_t Expand5(std::uint32_t v) { return (v << 3) | (v >> 2); }
inline std::uint32_t Expand6(std::uint32_t v) { return (v << 2) | (v >> 4); }
inline std::uint32_t ArgbFromRgb565(std::uint16_t v) {
  return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 0x3Fu) << 8) | Expand5(v & 0x1Fu);
}
inline std::uint32_t ArgbFromRgb555(std::uint16_t v) {
  return 0xFF000000u | (Expand5((v >> 10) & 0x1Fu) << 16) | (Expand5((v >> 5) & 0x1Fu) << 8) | Expand5(v & 0x1Fu);
}

// x × y / 255 rounded, for 8-bit channels.
inline std::uint32_t Mul255(std::uint32_t x, std::uint32_t y) {
  std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Opaque paint of colour over p with coverage 0..255 (text edges).
inline std::uint32_t PaintOver(std::uint32_t p, std::uint32_t colour, std::uint32_t coverage) {
  if (coverage >= 255) return colour | 0xFF000000u;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    std::uint32_t d = (p >> shift) & 0xFFu, s = (colour >> shift) & 0xFFu;
    std::uint32_t v = s >= d ? d + Mul255(s - d, coverage) : d - Mul255(d - s, coverage);
    out |= v << shift;
  }
  std::uint32_t a = p >> 24;
  return out | ((a + Mul255(255 - a, coverage)) << 24);
}

// ---- objects -------------------------------------------------------------------------------
enum class Kind { Bitmap, Dc, Font, Brush, Pen, ImageList };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  bool stock = false;
};

struct Dc;

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  Format format = Format::Argb32;
  int stride = 0;
  bool topDown = true;
  bool dibSection = false;
  std::vector<std::uint8_t> pixels;
  Dc* selectedIn = nullptr;  // guarded by the table's lock

  std::uint8_t* Row(int y) {
    return pixels.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * static_cast<size_t>(stride);
  }
  std::uint32_t Get(int x, int y) {
    std::uint8_t* r = Row(y);
    switch (format) {
      case Format::Argb32: {
        std::uint32_t v;
        std::memcpy(&v, r + x * 4, 4);
        return v;
      }
      case Format::Rgb565: {
        std::uint16_t v;
        std::memcpy(&v, r + x * 2, 2);
        return ArgbFromRgb565(v);
      }
      case Format::Rgb555: {
        std::uint16_t v;
        std::memcpy(&v, r + x * 2, 2);
        return ArgbFromRgb555(v);
      }
    }
    return 0;
  }
  void Put(int x, int y, std::uint32_t p) {
    std::uint8_t* r = Row(y);
    switch (format) {
      case Format::Argb32:
        std::memcpy(r + x * 4, &p, 4);
        break;
      case Format::Rgb565: {
        std::uint16_t v = Rgb565FromArgb(p);
        std::memcpy(r + x * 2, &v, 2);
        break;
      }
      case Format::Rgb555: {
        std::uint16_t v = Rgb555FromArgb(p);
        std::memcpy(r + x * 2, &v, 2);
        break;
      }
    }
  }
};

// Makes a zeroed bitmap; null (with the last error set) for a bad size or no memory.
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, Format format, bool topDown, bool dibSection);

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  bool null = false;
  COLORREF colour = 0;
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
};

// A font as asked for; the face file and size are resolved when text is drawn (gdi_text.cpp).
struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW logfont{};
  std::string file;  // host path of the DejaVu face
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  bool memory = true;
  std::shared_ptr<Bitmap> bitmap;  // selected (memory) or drawn into (surface)
  HGDIOBJ bitmapHandle = nullptr;
  std::shared_ptr<Font> font;
  HGDIOBJ fontHandle = nullptr;
  std::shared_ptr<Brush> brush;
  HGDIOBJ brushHandle = nullptr;
  HGDIOBJ penHandle = nullptr;
  COLORREF textColour = 0;
  COLORREF bkColour = 0xFFFFFF;
  int bkMode = OPAQUE;
  int stretchMode = COLORONCOLOR;
  int originX = 0;
  int originY = 0;
  bool clipped = false;
  RECT clip{};  // bitmap coordinates, when clipped
};

// ---- handle table ----------------------------------------------------------------------------
HGDIOBJ Insert(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(const void* handle);
// Takes an object of that kind out of the table; false when the handle is not one.
bool Remove(const void* handle, Kind kind);
template <typename T>
std::shared_ptr<T> LookupAs(const void* handle, Kind kind) {
  auto object = Lookup(handle);
  if (!object || object->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<Dc> LookupDc(HDC dc) { return LookupAs<Dc>(dc, Kind::Dc); }
inline std::shared_ptr<Bitmap> LookupBitmap(const void* b) { return LookupAs<Bitmap>(b, Kind::Bitmap); }

// The system colour of a brush value "index + 1" (with or without the index flag).
bool SysColourBrush(const void* brush, COLORREF* colour);

// ---- clipped drawing target ----------------------------------------------------------------
// A context's bitmap with the rectangle it may draw into (bitmap coordinates) and its origin;
// empty while a memory context holds no bitmap of its own.
struct Target {
  Bitmap* bitmap = nullptr;
  int originX = 0;
  int originY = 0;
  RECT clip{};
  explicit operator bool() const { return bitmap != nullptr; }
};
Target TargetOf(const Dc& dc);

inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}
inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The decoded pixels of an image file: 32-bit, top-down, width × height words.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
// A 32-bit top-down DIB section holding the image.
HBITMAP BitmapFromImage(const Image& image);

}  // namespace platform::gdi
