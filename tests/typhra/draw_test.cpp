// Off-screen drawing helpers, the layout image store and the language labels, checked at
// the pixel and address level.
#include <gtest/gtest.h>

#include <cstring>

#include "LocId2Lang.h"
#include "TempDC.h"
#include "VMImage.h"
#include "typhra_support.h"

namespace {

// The record starts zeroed, so a failed query yields a null bmBits and zero sizes rather than
// leftover stack values. The pixel helpers below don't test for that, so they need a live bitmap
// with its own pixel memory.
BITMAP Record(HBITMAP bitmap) {
  BITMAP bm{};
  GetObjectW(bitmap, sizeof(bm), &bm);
  return bm;
}
// The address is bmBits + y * bmWidthBytes + x * 4, with no range check. The reference points into
// the bitmap itself, so it ends with the bitmap.
DWORD& Pixel32(HBITMAP bitmap, int x, int y) {
  BITMAP bm = Record(bitmap);
  return *reinterpret_cast<DWORD*>(static_cast<BYTE*>(bm.bmBits) + y * bm.bmWidthBytes + x * 4);
}
// The row step has to come from bmWidthBytes because DIB rows are padded to 4 bytes: a 16-bit row
// of 3 pixels holds 6 bytes but takes 8.
WORD& Pixel16(HBITMAP bitmap, int x, int y) {
  BITMAP bm = Record(bitmap);
  return *reinterpret_cast<WORD*>(static_cast<BYTE*>(bm.bmBits) + y * bm.bmWidthBytes + x * 2);
}

// A bitmap deleted at the end of the test.
struct Dib {
  Dib(int w, int h, int bits) : handle(CreateDib(w, h, bits)) {}
  // Each object owns its handle, so a Dib is not to be copied: both copies would delete the same
  // bitmap. The null test covers a failed creation.
  ~Dib() {
    if (handle != nullptr) DeleteObject(handle);
  }
  HBITMAP handle;
};

TEST(DrawUtilsTest, ColourConversionsTo565AndBack) {
  struct Case {
    COLORREF colour;
    DWORD rgb565;
  };
  // A COLORREF keeps red in the low byte, so 0x000000FF becomes the top field, 0xF800. Low bits
  // are cut off, not rounded: in 0x00070307 red and blue are under 8 and green under 4, giving 0.
  // For 0x00102030, red 0x30 >> 3 = 6, green 0x20 >> 2 = 8 and blue 0x10 >> 3 = 2, which pack to
  // 0x3000 + 0x100 + 2 = 0x3102.
  for (Case c : {Case{0x000000FF, 0xF800}, Case{0x00FF0000, 0x001F}, Case{0x00FFFFFF, 0xFFFF}, Case{0x0000FF00, 0x07E0},
                 Case{0x00070307, 0x0000}, Case{0x00102030, 0x3102}}) {
    // The junk value shows whether the whole DWORD is written; storing only 16 bits would leave
    // 0xDEAD on top.
    DWORD out = 0xDEADBEEF;
    ColorRefToRgb565(c.colour, &out);
    EXPECT_EQ(out, c.rgb565) << std::hex << c.colour;
  }

  Dib src(3, 1, 16), dst(3, 1, 32);
  ASSERT_NE(src.handle, nullptr);
  ASSERT_NE(dst.handle, nullptr);
  Pixel16(src.handle, 0, 0) = 0xFFFF;
  Pixel16(src.handle, 1, 0) = 0;       // black is transparent
  Pixel16(src.handle, 2, 0) = 0x1234;  // the key colour too
  for (int x = 0; x < 3; ++x) Pixel32(dst.handle, x, 0) = 0x11223344;
  EXPECT_EQ(CopyRgb565ToArgb(dst.handle, 0, 0, 3, 1, src.handle, 0, 0, 3, 1, 0x1234), 1);
  // Fields are shifted up with zeros below, so full white gives 31 << 3 = 0xF8 and 63 << 2 = 0xFC,
  // not 0xFF. A copied pixel becomes opaque.
  EXPECT_EQ(Pixel32(dst.handle, 0, 0), 0xFFF8FCF8u);
  EXPECT_EQ(Pixel32(dst.handle, 1, 0), 0x11223344u);
  EXPECT_EQ(Pixel32(dst.handle, 2, 0), 0x11223344u);
  // Red 31, green 1 and blue 1 expand to 0xF8, 0x04 and 0x08, which tells the three shifts apart.
  Pixel16(src.handle, 0, 0) = 0xF800 | 0x0020 | 0x0001;
  EXPECT_EQ(CopyRgb565ToArgb(dst.handle, 0, 0, 1, 1, src.handle, 0, 0, 1, 1, 0), 1);
  EXPECT_EQ(Pixel32(dst.handle, 0, 0), 0xFFF80408u);
  // Wrong depths, unequal sizes and rectangles outside a bitmap change nothing.
  EXPECT_EQ(CopyRgb565ToArgb(src.handle, 0, 0, 1, 1, dst.handle, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(CopyRgb565ToArgb(dst.handle, 0, 0, 2, 1, src.handle, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(CopyRgb565ToArgb(dst.handle, 2, 0, 2, 1, src.handle, 0, 0, 2, 1, 0), 0);
  EXPECT_EQ(CopyRgb565ToArgb(dst.handle, 0, 0, 2, 1, src.handle, -1, 0, 2, 1, 0), 0);
  // If the call with source x -1 clipped instead of refusing, source pixel 0, which is not
  // transparent, would land here.
  EXPECT_EQ(Pixel32(dst.handle, 1, 0), 0x11223344u);
}

TEST(DrawUtilsTest, SetAlphaForColorMarksOnlyThatColour) {
  Dib dib(2, 1, 32);
  Pixel32(dib.handle, 0, 0) = 0x00102030;  // red 0x10, green 0x20, blue 0x30
  Pixel32(dib.handle, 1, 0) = 0x00302010;
  // The two byte orders differ: RGB(0x10, 0x20, 0x30) is the number 0x00302010, while the matching
  // pixel is 0x00102030. A comparison without swapping red and blue would mark the second pixel
  // instead.
  SetAlphaForColor(dib.handle, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(Pixel32(dib.handle, 0, 0), 0xFF102030u);
  EXPECT_EQ(Pixel32(dib.handle, 1, 0), 0x00302010u);
}

TEST(DrawUtilsTest, AlphaBlendMixesByTheSourceAlpha) {
  Dib dst(2, 2, 32), src(2, 2, 32);
  struct Case {
    DWORD dst, src, expected;
  };
  // Alpha 0 keeps the target whole, its own alpha included, and 0xFF replaces it whole. At 0x80
  // over zero, each colour is 0xFF * 0x80 / 0xFF = 0x80, so source colours are not premultiplied.
  // The resulting alpha is 0x80 too; mixing it like a colour would give about 0x40.
  for (Case c : {Case{0x40112233, 0x00FFFFFF, 0x40112233}, Case{0x40112233, 0xFFA0B0C0, 0xFFA0B0C0},
                 Case{0x00000000, 0x80FFFFFF, 0x80808080}}) {
    Pixel32(dst.handle, 0, 0) = c.dst;
    Pixel32(src.handle, 1, 1) = c.src;
    EXPECT_EQ(AlphaBlendArgb(dst.handle, 0, 0, 1, 1, src.handle, 1, 1, 1, 1), 1);
    EXPECT_EQ(Pixel32(dst.handle, 0, 0), c.expected) << std::hex << c.src;
  }
  // One pixel past the right edge, or past the source: refused, nothing changes.
  Pixel32(dst.handle, 1, 0) = 0x01020304;
  // Opaque white makes a stray write visible. Both calls below reach column 1 + 2 = 3 of a bitmap
  // 2 wide, first in the target, then in the source.
  Pixel32(src.handle, 0, 0) = 0xFFFFFFFF;
  EXPECT_EQ(AlphaBlendArgb(dst.handle, 1, 0, 2, 1, src.handle, 0, 0, 2, 1), 0);
  EXPECT_EQ(AlphaBlendArgb(dst.handle, 0, 0, 2, 1, src.handle, 1, 0, 2, 1), 0);
  EXPECT_EQ(Pixel32(dst.handle, 1, 0), 0x01020304u);
  // A negative destination position skips the pixels outside.
  EXPECT_EQ(AlphaBlendArgb(dst.handle, -1, 0, 2, 1, src.handle, 0, 0, 2, 1), 1);
  // Starting at -1 with width 2 covers columns -1 and 0, so column 1 stays as it was.
  EXPECT_EQ(Pixel32(dst.handle, 1, 0), 0x01020304u);
}

TEST(DrawUtilsTest, RotateQuarterTurnsBothWays) {
  for (int bits : {32, 16}) {
    Dib dib(2, 1, bits);
    if (bits == 32) {
      Pixel32(dib.handle, 0, 0) = 0xAA;
      Pixel32(dib.handle, 1, 0) = 0xBB;
    } else {
      Pixel16(dib.handle, 0, 0) = 0xAA;
      Pixel16(dib.handle, 1, 0) = 0xBB;
    }
    for (int direction : {1, 0}) {
      HBITMAP rotated = RotateBitmap90(dib.handle, direction);
      ASSERT_NE(rotated, nullptr);
      BITMAP bm = Record(rotated);
      EXPECT_EQ(bm.bmWidth, 1);
      EXPECT_EQ(bm.bmHeight, 2);
      EXPECT_EQ(bm.bmBitsPixel, bits);
      DWORD top = bits == 32 ? Pixel32(rotated, 0, 0) : Pixel16(rotated, 0, 0);
      // The helper's row step matters here: a 16-bit row of one pixel still takes 4 bytes, so the
      // second row is not at byte 2.
      DWORD bottom = bits == 32 ? Pixel32(rotated, 0, 1) : Pixel16(rotated, 0, 1);
      // Counter-clockwise the left pixel goes to the bottom; clockwise to the top.
      EXPECT_EQ(top, direction ? 0xBBu : 0xAAu) << bits;
      EXPECT_EQ(bottom, direction ? 0xAAu : 0xBBu) << bits;
      // The rotation is a new bitmap that belongs to the caller; the source stays usable for the
      // other direction.
      DeleteObject(rotated);
    }
  }
  EXPECT_EQ(RotateBitmap90(nullptr, 0), nullptr);
}

TEST(DrawUtilsTest, DibInfoDescribesTopDownRowsWithMasks) {
  struct Case {
    int bits;
    DWORD compression;
  };
  for (Case c : {Case{16, BI_BITFIELDS}, Case{32, BI_RGB}, Case{24, BI_RGB}}) {
    DibInfo info;
    // Filling with 0x5A exposes any checked field that BuildDibInfo leaves unset, such as
    // biXPelsPerMeter.
    std::memset(&info, 0x5A, sizeof(info));
    BuildDibInfo(&info, 3, 2, c.bits);
    EXPECT_EQ(info.header.biSize, 40u);
    EXPECT_EQ(info.header.biHeight, -2);
    EXPECT_EQ(info.header.biCompression, c.compression);
    // The size counts pixels without row padding: 3 x 2 at 16 bits gives 12, although two rows
    // padded to 4 bytes would take 16.
    EXPECT_EQ(info.header.biSizeImage, static_cast<DWORD>(3 * 2 * c.bits / 8));
    EXPECT_EQ(info.header.biXPelsPerMeter, 0);
    EXPECT_EQ(info.masks[0], 0xF800u);
    EXPECT_EQ(info.masks[1], 0x07E0u);
    EXPECT_EQ(info.masks[2], 0x001Fu);
  }
}

TEST(DrawUtilsTest, FillAndBlitClipToTheBuffer) {
  DWORD buffer[4 * 3];
  auto reset = [&] { std::fill(std::begin(buffer), std::end(buffer), 0u); };
  reset();
  RECT left{-5, 0, -1, 3};
  FillArgbRect(buffer, 4, 3, &left, 7);
  EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), 7u), 0);
  // Right and bottom are exclusive. Clipped to 4 columns, this leaves columns 2 and 3 of row 1,
  // which are indexes 6 and 7.
  RECT wide{2, 1, 100, 2};
  FillArgbRect(buffer, 4, 3, &wide, 7);
  EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), 7u), 2);
  EXPECT_EQ(buffer[1 * 4 + 2], 7u);
  EXPECT_EQ(buffer[1 * 4 + 3], 7u);

  Dib dib(3, 3, 32);
  for (int y = 0; y < 3; ++y) {
    // Row and column can be read from the value, and the + 1 keeps every pixel apart from the
    // buffer's cleared 0: column 2 of row 1 is 0x103.
    for (int x = 0; x < 3; ++x) Pixel32(dib.handle, x, y) = 0x100u * y + x + 1;
  }
  struct Case {
    int dx, dy, w, h, sx, sy;
    std::vector<std::pair<int, DWORD>> expected;  // buffer index, pixel
  };
  // Cutting the target's left or top moves the source start by the same amount: at -1, -1 buffer
  // index 0 gets source pixel 1, 1, which is 0x102. At 3, 2 only index 2 * 4 + 3 = 11 is left.
  // With source x -1, column 0 stays untouched and column 1 gets source column 0.
  const Case cases[] = {
      {-3, 0, 3, 3, 0, 0, {}},                                                 // wholly left
      {0, -3, 3, 3, 0, 0, {}},                                                 // wholly above
      {-1, -1, 3, 3, 0, 0, {{0, 0x102}, {1, 0x103}, {4, 0x202}, {5, 0x203}}},  // top-left corner cut
      {3, 2, 3, 3, 0, 0, {{11, 0x001}}},                                       // bottom-right corner cut
      {0, 0, 4, 1, -1, 0, {{1, 0x001}, {2, 0x002}, {3, 0x003}}},               // source starts left of the bitmap
      {0, 0, 4, 4, 2, 2, {{0, 0x203}}},                                        // source runs out
  };
  for (const Case& c : cases) {
    reset();
    // A blit clipped away entirely still counts as done and returns 1; the 16-bit source below is
    // what returns 0.
    EXPECT_EQ(BlitDibToArgb(buffer, 4, 3, c.dx, c.dy, c.w, c.h, dib.handle, c.sx, c.sy), 1);
    DWORD expected[4 * 3] = {};
    for (auto [index, pixel] : c.expected) expected[index] = pixel;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(buffer[i], expected[i]) << "case dx " << c.dx << " dy " << c.dy << " at " << i;
  }
  Dib dib16(2, 2, 16);
  EXPECT_EQ(BlitDibToArgb(buffer, 4, 3, 0, 0, 2, 2, dib16.handle, 0, 0), 0);
}

TEST(DrawUtilsTest, TempDcHoldsOneBitmapAndStretchesThreeSlices) {
  typhra_test::Device device;
  CTempDC empty;
  EXPECT_EQ(empty.Create(0, 10), 0);

  CTempDC source;
  ASSERT_EQ(source.CreateDIB(4, 1, 32), 1);
  BITMAP bm{};
  ASSERT_GT(source.GetBitmapInfo(&bm), 0);
  for (int x = 0; x < 4; ++x) Pixel32(source.GetBitmap(), x, 0) = 0xFF000001u + x;
  CTempDC wide;
  ASSERT_EQ(source.StretchThreeSlice(&wide, 1, 6), 1);
  // With edges of 1 the outer columns are copied once, and the 4 columns between them all repeat
  // source column 1. Source column 2, 0xFF000003, does not appear.
  const DWORD expected[] = {0xFF000001u, 0xFF000002u, 0xFF000002u, 0xFF000002u, 0xFF000002u, 0xFF000004u};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Pixel32(wide.GetBitmap(), x, 0), expected[x]) << x;
  CTempDC edges;
  // Width 2 is just the two edges, leaving no middle to fill.
  ASSERT_EQ(source.StretchThreeSlice(&edges, 1, 2), 1);
  EXPECT_EQ(Pixel32(edges.GetBitmap(), 0, 0), 0xFF000001u);
  EXPECT_EQ(Pixel32(edges.GetBitmap(), 1, 0), 0xFF000004u);

  // An attached bitmap stays the caller's.
  HBITMAP mine = CreateDib(2, 2, 32);
  CTempDC borrowed;
  ASSERT_EQ(borrowed.Attach(mine), 1);
  EXPECT_EQ(borrowed.GetBitmap(), mine);
  EXPECT_EQ(borrowed.Detach(), mine);
  EXPECT_EQ(borrowed.GetBitmap(), nullptr);
  // The query succeeds only if detaching left the bitmap alive, so deleting it falls to the test.
  EXPECT_GT(GetObjectW(mine, sizeof(bm), &bm), 0);
  DeleteObject(mine);
}

TEST(VMImageStoreTest, SlotsAreCommittedInOrderAndReusedOldestReleaseFirst) {
  AcShareVLoc store;
  EXPECT_EQ(store.Commit(16), nullptr);  // not initialised
  // 0x180000 bytes hold exactly four slots of 0x60000, so the fifth commit below fails even for
  // one byte.
  ASSERT_EQ(store.Init(0x180000, 0x60000, 0x60000), 1);
  BYTE* base = store.Base();
  EXPECT_EQ(store.Init(0x180000, 0x60000, 0x60000), 0);
  EXPECT_EQ(store.Base(), base);
  void* slots[4];
  for (int i = 0; i < 4; ++i) {
    slots[i] = store.Commit(0x60000);
    EXPECT_EQ(slots[i], base + i * 0x60000);
  }
  EXPECT_EQ(store.Commit(1), nullptr);
  store.Release(slots[1]);
  EXPECT_EQ(store.Commit(0x60000), slots[1]);
  store.Release(slots[2]);
  store.Release(slots[0]);
  // Slot 2 was released before slot 0, so it comes back first. A one-byte request takes a whole
  // slot.
  EXPECT_EQ(store.Commit(1), slots[2]);
  EXPECT_EQ(store.Commit(1), slots[0]);
  // Too large for a waiting slot: refused even while a new one would fit elsewhere.
  AcShareVLoc roomy;
  ASSERT_EQ(roomy.Init(0x30000, 0x10000, 0x10000), 1);
  void* first = roomy.Commit(0x10000);
  roomy.Release(first);
  EXPECT_EQ(roomy.Commit(0x10001), nullptr);
  // The refused request did not use up the waiting slot: it is still handed out to one that fits.
  EXPECT_EQ(roomy.Commit(0x10000), first);
}

// An image file of the device: a 32-bit PNG written through the platform.
void WriteImage(const typhra_test::Device& device, const std::string& name, int w, int h, DWORD colour) {
  HBITMAP dib = CreateDib(w, h, 32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) Pixel32(dib, x, y) = colour + static_cast<DWORD>(x);
  }
  std::filesystem::create_directories(device.path() + "/Windows");
  ASSERT_TRUE(PlatformWriteBitmapPng(dib, (device.path() + "/Windows/" + name).c_str()));
  DeleteObject(dib);
}

TEST(VMImageStoreTest, ImagesFillSlotsUpToTheSlotSizeAndDrawUnscaled) {
  typhra_test::Device device;
  WriteImage(device, "fits.png", 4, 2, 0xFF102030);
  WriteImage(device, "big.png", 4, 3, 0xFF102030);
  CVMImageLoader loader;
  // That is 4 pixels * 4 bytes * 2 rows = 32 bytes plus the header. The third row of big.png needs
  // 16 more, so it is refused.
  const DWORD slotSize = 4 * 4 * 2 + kVMImageHeaderSize;  // exactly the rows of fits.png
  ASSERT_EQ(loader.Init(slotSize * 2, slotSize), 1);
  EXPECT_EQ(loader.LoadImageFile(u"\\windows\\big.png"), nullptr);
  EXPECT_EQ(loader.LoadImageFile(u"\\windows\\missing.png"), nullptr);
  void* slot = loader.LoadImageFile(u"\\windows\\fits.png");
  ASSERT_NE(slot, nullptr);
  const auto* header = static_cast<const VMImageHeader*>(slot);
  EXPECT_EQ(header->size, kVMImageHeaderSize);
  EXPECT_EQ(header->dib.header.biHeight, -2);
  EXPECT_EQ(header->bitmap.bmBits, nullptr);
  EXPECT_EQ(header->pixels, static_cast<const BYTE*>(slot) + kVMImageHeaderSize);

  CTempDC target;
  ASSERT_EQ(target.CreateDIB(3, 3, 32), 1);
  // Source column 2 goes to target column 1, so target 1, 1 shows 0x102032 and target 2, 2 shows
  // 0x102033. The masks below drop the top byte and compare colour alone.
  EXPECT_EQ(loader.Draw(target.GetDC(), 1, 1, 2, 2, slot, 2, 0, SRCCOPY), 2);
  EXPECT_EQ(Pixel32(target.GetBitmap(), 0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel32(target.GetBitmap(), 1, 1) & 0xFFFFFF, 0x102032u);
  EXPECT_EQ(Pixel32(target.GetBitmap(), 2, 2) & 0xFFFFFF, 0x102033u);

  // Memory that is not a slot is neither drawn nor released.
  DWORD notASlot[32] = {83};
  EXPECT_EQ(loader.Draw(target.GetDC(), 0, 0, 1, 1, notASlot, 0, 0, SRCCOPY), 0);
  loader.Unload(notASlot);
  loader.Unload(slot);
  // The released slot is reused before the second one, which has not been filled yet.
  EXPECT_EQ(loader.LoadImageFile(u"\\windows\\fits.png"), slot);
}

TEST(LocId2LangTest, LabelsAndEndingsByLanguageId) {
  typhra_test::StartLogging();
  EXPECT_EQ(g_LocId2Lang.LocId2LangAbbr(9), u"EN");
  EXPECT_EQ(g_LocId2Lang.LocId2LangUrl(9), u".gov");
  EXPECT_EQ(g_LocId2Lang.LocId2LangAbbr(0x19), u"RU");
  EXPECT_EQ(g_LocId2Lang.LocId2LangUrl(0x19), u".ru");
  EXPECT_EQ(g_LocId2Lang.LocId2LangAbbr(7), u"DE");
  // Ids without an entry, between known ones like 13 or beyond them like 200, give empty strings
  // for both lookups.
  for (DWORD id : {4u, 13u, 31u, 32u, 200u}) {
    EXPECT_TRUE(g_LocId2Lang.LocId2LangAbbr(id).empty()) << id;
    EXPECT_TRUE(g_LocId2Lang.LocId2LangUrl(id).empty()) << id;
  }
}

}  // namespace
