// Bitmaps, contexts, blits, scaling, blending and fills, checked pixel by pixel.
#include <gtest/gtest.h>

#include "gdi_support.h"
#include "platform/gdi.h"

using gdi_support::Canvas;

namespace {

const BLENDFUNCTION kPerPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

TEST(GdiPixels, FiveSixFiveExpandsWithRepeatedHighBits) {
  struct Case {
    std::uint16_t in;
    std::uint32_t argb;
  } cases[] = {
      {0xFFFF, 0xFFFFFFFFu}, {0x0000, 0xFF000000u}, {0xF800, 0xFFFF0000u}, {0x07E0, 0xFF00FF00u},
      {0x001F, 0xFF0000FFu}, {0x8410, 0xFF848284u}, {0x0821, 0xFF080408u}, {0x5540, 0xFF52AA00u},
  };
  Canvas src(8, 1, 16), dst(8, 1, 32);
  for (int i = 0; i < 8; ++i) src.Set(i, 0, cases[i].in);
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 8, 1, src.dc(), 0, 0, SRCCOPY));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst.At(i, 0), cases[i].argb) << std::hex << cases[i].in;
}

TEST(GdiPixels, ColoursGoToFiveSixFiveByDroppingLowBits) {
  struct Case {
    COLORREF colour;
    std::uint16_t rgb565;
  } cases[] = {
      {RGB(255, 0, 0), 0xF800},     {RGB(0, 0, 255), 0x001F},     {RGB(255, 255, 255), 0xFFFF},
      {RGB(0x50, 0xA8, 0), 0x5540}, {RGB(0x10, 0, 0x10), 0x1002}, {RGB(0xFE, 0xFF, 0xFF), 0xFFFF},
      {RGB(7, 3, 7), 0x0000},
  };
  Canvas c(1, 1, 16);
  for (const auto& k : cases) {
    HBRUSH brush = CreateSolidBrush(k.colour);
    RECT r{0, 0, 1, 1};
    ASSERT_EQ(FillRect(c.dc(), &r, brush), 1);
    EXPECT_EQ(c.At(0, 0), k.rgb565) << std::hex << k.colour;
    EXPECT_EQ(SetPixel(c.dc(), 0, 0, k.colour), GetPixel(c.dc(), 0, 0));
    EXPECT_EQ(c.At(0, 0), k.rgb565);
    DeleteObject(brush);
  }
}

TEST(GdiPixels, PaintIsOpaqueAndCopiesKeepAlpha) {
  Canvas a(2, 1), b(2, 1);
  RECT r{0, 0, 1, 1};
  FillRect(a.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  a.Set(1, 0, 0x40102030u);
  EXPECT_EQ(a.At(0, 0), 0xFF000000u);
  BitBlt(b.dc(), 0, 0, 2, 1, a.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(b.At(0, 0), 0xFF000000u);
  EXPECT_EQ(b.At(1, 0), 0x40102030u);
}

TEST(GdiBlend, PerPixelAlphaTakesPremultipliedSources) {
  struct Case {
    std::uint32_t dst, src;
    BYTE constant;
    BYTE format;
    std::uint32_t out;
  } cases[] = {
      {0xFF336699u, 0x00000000u, 255, AC_SRC_ALPHA, 0xFF336699u},  // transparent source changes nothing
      {0xFF336699u, 0xFF102030u, 255, AC_SRC_ALPHA, 0xFF102030u},  // opaque source replaces
      {0xFF000000u, 0x80808080u, 255, AC_SRC_ALPHA, 0xFF808080u},  // half white over black
      {0xFFFFFFFFu, 0x80000000u, 255, AC_SRC_ALPHA, 0xFF7F7F7Fu},  // half black over white
      {0xFF000000u, 0xFFFFFFFFu, 85, AC_SRC_ALPHA, 0xFF555555u},   // constant alpha fades the source
      {0x00000000u, 0x00FF0000u, 128, 0, 0x00800000u},             // constant alpha alone mixes every channel
  };
  for (const auto& k : cases) {
    Canvas dst(1, 1), src(1, 1);
    dst.Set(0, 0, k.dst);
    src.Set(0, 0, k.src);
    BLENDFUNCTION f{AC_SRC_OVER, 0, k.constant, k.format};
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, f));
    EXPECT_EQ(dst.At(0, 0), k.out) << std::hex << k.dst << " " << k.src;
  }
}

TEST(GdiBlend, StretchesAndRefusesSourcesOutsideTheBitmap) {
  Canvas dst(4, 4), src(2, 2);
  dst.FillRaw(0xFF000000u);
  src.Set(0, 0, 0xFFFF0000u);
  src.Set(1, 0, 0xFF00FF00u);
  src.Set(0, 1, 0xFF0000FFu);
  src.Set(1, 1, 0xFFFFFFFFu);
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, kPerPixel));
  EXPECT_EQ(dst.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(dst.At(2, 1), 0xFF00FF00u);
  EXPECT_EQ(dst.At(3, 3), 0xFFFFFFFFu);
  dst.FillRaw(0xFF000000u);
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 1, 0, 2, 2, kPerPixel));
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), -1, 0, 2, 2, kPerPixel));
  EXPECT_EQ(dst.CountNot(0xFF000000u), 0);
}

TEST(GdiBlit, ClipsToTargetAndSource) {
  Canvas dst(6, 6), src(4, 4);
  dst.FillRaw(0x11111111u);
  src.FillRaw(0xFFAABBCCu);
  // Target rectangle hanging over the top-left corner, source over its right edge.
  ASSERT_TRUE(BitBlt(dst.dc(), -2, -1, 5, 4, src.dc(), 1, 0, SRCCOPY));
  RECT box{};
  // Only target column 0 (source column 3) and rows 0..2 (source rows 1..3) are inside both.
  EXPECT_EQ(dst.CountNot(0x11111111u, &box), 3);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 1);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 3);
  // Wholly outside: nothing changes, and that is no failure.
  dst.FillRaw(0x11111111u);
  EXPECT_TRUE(BitBlt(dst.dc(), 6, 0, 2, 2, src.dc(), 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 4, 4, SRCCOPY));
  EXPECT_EQ(dst.CountNot(0x11111111u), 0);
}

TEST(GdiBlit, OverlappingCopyWithinOneBitmap) {
  Canvas c(1, 5);
  for (int y = 0; y < 5; ++y) c.Set(0, y, 0xFF000000u | y);
  ASSERT_TRUE(BitBlt(c.dc(), 0, 1, 1, 4, c.dc(), 0, 0, SRCCOPY));  // scroll down by one
  for (int y = 1; y < 5; ++y) EXPECT_EQ(c.At(0, y), 0xFF000000u | (y - 1));
}

TEST(GdiBlit, FormatsConvertBothWays) {
  Canvas wide(2, 1), narrow(2, 1, 16), back(2, 1);
  wide.Set(0, 0, 0xFF123456u);
  wide.Set(1, 0, 0x00FFFFFFu);
  BitBlt(narrow.dc(), 0, 0, 2, 1, wide.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(narrow.At(0, 0), 0x11AAu);
  EXPECT_EQ(narrow.At(1, 0), 0xFFFFu);
  BitBlt(back.dc(), 0, 0, 2, 1, narrow.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(back.At(0, 0), 0xFF103452u);
  EXPECT_EQ(back.At(1, 0), 0xFFFFFFFFu);  // 16-bit pixels are opaque
}

TEST(GdiSurface, OriginAndClipPlaceAChildsDrawing) {
  Canvas surface(10, 10);
  surface.FillRaw(0u);
  RECT clip{2, 3, 6, 7};  // the child window's area in the surface
  HDC dc = PlatformCreateSurfaceDC(surface.bitmap(), 2, 3, &clip);
  ASSERT_NE(dc, nullptr);
  RECT all{-5, -5, 50, 50};
  ASSERT_EQ(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  RECT box{};
  EXPECT_EQ(surface.CountNot(0u, &box), 16);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 6);
  EXPECT_EQ(box.bottom, 7);
  // Logical (0, 0) is the child's corner; a blit from a memory context lands there.
  Canvas dot(1, 1);
  dot.Set(0, 0, 0xFFFF0000u);
  ASSERT_TRUE(BitBlt(dc, 1, 1, 1, 1, dot.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(surface.At(3, 4), 0xFFFF0000u);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 4, 4), CLR_INVALID);  // outside the clip
  // As a source it reads from its origin.
  Canvas copy(1, 1);
  ASSERT_TRUE(BitBlt(copy.dc(), 0, 0, 1, 1, dc, 1, 1, SRCCOPY));
  EXPECT_EQ(copy.At(0, 0), 0xFFFF0000u);
  // No bitmap can be selected into it.
  EXPECT_EQ(SelectObject(dc, dot.bitmap()), nullptr);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiStretch, NearestPixelScaling) {
  Canvas src(2, 1), up(4, 2), down(3, 1), strip(3, 3);
  src.Set(0, 0, 0xFF0000FFu);
  src.Set(1, 0, 0xFFFF0000u);
  ASSERT_TRUE(StretchBlt(up.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
  const std::uint32_t row[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(up.At(x, y), row[x]);
  // A one-column source stretched to a width, as three-slice stretching does.
  strip.FillRaw(0u);
  ASSERT_TRUE(StretchBlt(strip.dc(), 1, 0, 2, 3, src.dc(), 1, 0, 1, 1, SRCCOPY));
  EXPECT_EQ(strip.CountNot(0u), 6);
  EXPECT_EQ(strip.At(0, 1), 0u);
  EXPECT_EQ(strip.At(2, 2), 0xFFFF0000u);
  // Shrinking picks the pixel under each target pixel's centre.
  Canvas wide(6, 1);
  for (int x = 0; x < 6; ++x) wide.Set(x, 0, 0xFF000000u | x);
  ASSERT_TRUE(StretchBlt(down.dc(), 0, 0, 3, 1, wide.dc(), 0, 0, 6, 1, SRCCOPY));
  EXPECT_EQ(down.At(0, 0), 0xFF000001u);
  EXPECT_EQ(down.At(1, 0), 0xFF000003u);
  EXPECT_EQ(down.At(2, 0), 0xFF000005u);
  EXPECT_FALSE(StretchBlt(down.dc(), 0, 0, -3, 1, wide.dc(), 0, 0, 6, 1, SRCCOPY));
}

TEST(GdiDib, RowOrderAndPixelAddress) {
  for (bool topDown : {true, false}) {
    for (int bits : {16, 32}) {
      Canvas c(3, 2, bits, topDown);
      DIBSECTION ds{};
      ASSERT_EQ(GetObjectW(c.bitmap(), sizeof(ds), &ds), int(sizeof(ds)));
      EXPECT_EQ(ds.dsBm.bmHeight, 2);
      EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -2 : 2);
      EXPECT_EQ(ds.dsBm.bmWidthBytes, bits == 16 ? 8 : 12);  // rows padded to 4 bytes
      EXPECT_EQ(ds.dsBm.bmBitsPixel, bits);
      SetPixel(c.dc(), 0, 0, RGB(255, 255, 255));  // the top row
      auto* first = static_cast<std::uint8_t*>(ds.dsBm.bmBits);
      std::uint8_t* top = topDown ? first : first + ds.dsBm.bmWidthBytes;
      EXPECT_EQ(top[0], 0xFF) << bits << " " << topDown;
      EXPECT_EQ((topDown ? first + ds.dsBm.bmWidthBytes : first)[0], 0);
    }
  }
  BITMAPINFO odd{};
  odd.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &odd, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  odd.bmiHeader.biBitCount = 32;
  odd.bmiHeader.biWidth = 20000;
  EXPECT_EQ(CreateDIBSection(nullptr, &odd, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(GdiDib, DrawsCallerPixelsTopDownAndBottomUp) {
  // A 2 x 2 image in 5-6-5 with its masks, as an image slot describes it.
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{{sizeof(BITMAPINFOHEADER), 2, -2, 1, 16, BI_BITFIELDS, 8, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}};
  const std::uint16_t pixels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};  // rows of 4 bytes
  Canvas c(4, 4);
  c.FillRaw(0u);
  auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 1, 1, 2, 2, 0, 0, 0, 2, pixels, bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(c.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(c.At(2, 1), 0xFF00FF00u);
  EXPECT_EQ(c.At(1, 2), 0xFF0000FFu);
  EXPECT_EQ(c.CountNot(0u), 4);
  // Part of the image at a source offset, unscaled through StretchDIBits.
  c.FillRaw(0u);
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 1, 1, 1, 1, 1, 1, pixels, bmi, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(c.At(0, 0), 0xFFFFFFFFu);
  // Bottom-up: the first row in memory is the bottom one.
  info.header.biHeight = 2;
  c.FillRaw(0u);
  SetDIBitsToDevice(c.dc(), 0, 0, 2, 2, 0, 0, 0, 2, pixels, bmi, DIB_RGB_COLORS);
  EXPECT_EQ(c.At(0, 1), 0xFFFF0000u);
  EXPECT_EQ(c.At(0, 0), 0xFF0000FFu);
  // 32 bits as stored, alpha included.
  const std::uint32_t argb[1] = {0x80102030u};
  BITMAPINFO plain{};
  plain.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 4, 0, 0, 0, 0};
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 3, 3, 1, 1, 0, 0, 0, 1, argb, &plain, DIB_RGB_COLORS), 1);
  EXPECT_EQ(c.At(3, 3), 0x80102030u);
  plain.bmiHeader.biCompression = 1;  // run-length: not drawn
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 1, 1, 0, 0, 0, 1, argb, &plain, DIB_RGB_COLORS), 0);
}

TEST(GdiObjects, SelectionRules) {
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 4, 4);
  ASSERT_NE(bitmap, nullptr);
  HDC one = CreateCompatibleDC(nullptr), two = CreateCompatibleDC(one);
  RECT r{0, 0, 1, 1};
  EXPECT_EQ(FillRect(one, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);  // no bitmap yet
  HGDIOBJ stock = SelectObject(one, bitmap);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(SelectObject(two, bitmap), nullptr);  // held by the first context
  EXPECT_FALSE(DeleteObject(bitmap));             // still selected
  EXPECT_EQ(SelectObject(one, stock), bitmap);
  EXPECT_NE(SelectObject(two, bitmap), nullptr);
  DeleteDC(two);  // deleting the context lets the bitmap go
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));  // the handle is gone for good
  EXPECT_EQ(GetObjectW(bitmap, 0, nullptr), 0);
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
  DeleteDC(one);
  // Handles fit in 31 bits, like the kernel's.
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(one), 0x80000000u);
}

TEST(GdiObjects, SystemColourBrushValues) {
  Canvas c(2, 1);
  c.FillRaw(0u);
  RECT r{0, 0, 1, 1};
  // A window class's background brush is the colour index plus one.
  ASSERT_EQ(FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1))), 1);
  EXPECT_EQ(c.At(0, 0), 0xFF000000u | GetSysColor(COLOR_WINDOW));
  r = RECT{1, 0, 2, 1};
  ASSERT_EQ(FillRect(c.dc(), &r, GetSysColorBrush(COLOR_HIGHLIGHT)), 1);
  EXPECT_EQ(GetPixel(c.dc(), 1, 0), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 1);
  EXPECT_EQ(GetPixel(c.dc(), 1, 0), GetSysColor(COLOR_HIGHLIGHT));
}

}  // namespace
