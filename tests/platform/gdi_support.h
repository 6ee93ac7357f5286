// Helpers for the drawing tests: bitmaps with a memory context, raw pixel access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/gdi.h"

namespace gdi_support {

// A DIB section of 32 bits, or 16 bits in 5-6-5, selected into its own memory context.
class Canvas {
 public:
  Canvas(int width, int height, int bits = 32, bool topDown = true) : width_(width), height_(height) {
    struct {
      BITMAPINFOHEADER header;
      DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = topDown ? -height : height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = bits == 16 ? BI_BITFIELDS : BI_RGB;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* pixels = nullptr;
    bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    bits_ = static_cast<std::uint8_t*>(pixels);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
    BITMAP bm{};
    GetObjectW(bitmap_, sizeof(bm), &bm);
    stride_ = bm.bmWidthBytes;
    bytesPerPixel_ = bits / 8;
    topDown_ = topDown;
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The raw pixel at (x, y) counted from the top, whatever the row order.
  std::uint32_t At(int x, int y) const {
    const std::uint8_t* p = Address(x, y);
    std::uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytesPerPixel_));
    return v;
  }
  void Set(int x, int y, std::uint32_t v) { std::memcpy(Address(x, y), &v, static_cast<size_t>(bytesPerPixel_)); }
  void FillRaw(std::uint32_t v) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) Set(x, y, v);
  }
  // Pixels that differ from v, and the box holding them (left, top, right, bottom).
  int CountNot(std::uint32_t v, RECT* box = nullptr) const {
    int n = 0;
    RECT b{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) != v) {
          ++n;
          b.left = std::min<LONG>(b.left, x), b.top = std::min<LONG>(b.top, y);
          b.right = std::max<LONG>(b.right, x + 1), b.bottom = std::max<LONG>(b.bottom, y + 1);
        }
    if (box != nullptr) *box = b;
    return n;
  }

 private:
  std::uint8_t* Address(int x, int y) const {
    int row = topDown_ ? y : height_ - 1 - y;
    return bits_ + static_cast<size_t>(row) * static_cast<size_t>(stride_) + static_cast<size_t>(x * bytesPerPixel_);
  }
  int width_, height_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  int stride_ = 0;
  int bytesPerPixel_ = 4;
  bool topDown_ = true;
};

}  // namespace gdi_support
