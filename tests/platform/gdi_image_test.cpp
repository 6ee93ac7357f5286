// Image files: BMP and PNG loading, PNG writing, damaged files, the image library and the
// bitmap resource library stand-ins, image lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gdi_support.h"
#include "pixmill.h"
#include "platform/gdi.h"
#include "platform/imagelist.h"
#include "platform/kernel.h"
#include "support.h"

using gdi_support::Canvas;
using testing_support::TempDevice;

namespace {

// Appends the low 16 bits, low byte first, as BMP files store numbers; higher bits are dropped.
void Put16(std::string& s, std::uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A BMP file: rows of raw values (palette indexes or packed pixels) packed at `bits`.
struct BmpSpec {
  // The defaults describe a plain 2 x 2 file at 24 bits, so a test sets only what it is about.
  int width = 2;
  int height = 2;  // negative: top-down
  int bits = 24;
  std::uint32_t compression = BI_RGB;
  // Goes into the header as its size and also decides how far MakeBmp pads the header with zeros.
  std::uint32_t headerSize = 40;
  std::vector<std::uint32_t> masks;  // red, green, blue (, alpha)
  // Entries are 0x00RRGGBB, which little-endian storage turns into blue, green, red, zero. Their
  // number is also written to the header as the colour count.
  std::vector<std::uint32_t> palette;
  // Has to be set before MakeBmp is called, as it is asked for each pixel and an empty
  // std::function throws.
  std::function<std::uint32_t(int, int)> raw;  // (x, y from the top)
};

// Builds the info header, masks and palette first and the pixel rows second, since the 14-byte
// file header in front needs the sizes of both.
std::string MakeBmp(const BmpSpec& b) {
  int rows = b.height < 0 ? -b.height : b.height;
  // Rows are rounded up to whole 32-bit units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes.
  int stride = ((b.width * b.bits + 31) / 32) * 4;
  std::string info;
  Put32(info, b.headerSize);
  Put32(info, std::uint32_t(b.width));
  Put32(info, std::uint32_t(b.height));
  Put16(info, 1);
  Put16(info, std::uint32_t(b.bits));
  Put32(info, b.compression);
  Put32(info, std::uint32_t(stride * rows));
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, std::uint32_t(b.palette.size()));
  Put32(info, 0);
  // At this point exactly 40 bytes are written, so the masks start at file offset 54 whatever
  // header size is claimed.
  for (std::uint32_t m : b.masks) Put32(info, m);  // inside a larger header, or after a 40-byte one
  while (info.size() < b.headerSize) info.push_back(0);
  for (std::uint32_t c : b.palette) Put32(info, c);
  std::string data;
  for (int r = 0; r < rows; ++r) {
    // r counts rows in file order, y from the top. With height 2 the first stored row is y = 1;
    // with height -2 it is y = 0.
    int y = b.height < 0 ? r : rows - 1 - r;
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < b.width; ++x) {
      std::uint32_t v = b.raw(x, y);
      int bit = x * b.bits;
      if (b.bits < 8) {
        // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 is shifted by 4
        // and x = 1 by 0. The value isn't masked, so raw must stay within the depth.
        row[size_t(bit / 8)] = char(row[size_t(bit / 8)] | (v << (8 - b.bits - bit % 8)));
      } else {
        // Low byte first, so a 24-bit 0x102030 is stored as 30 20 10: blue, green, red.
        for (int k = 0; k < b.bits / 8; ++k) row[size_t(bit / 8 + k)] = char((v >> (8 * k)) & 0xFF);
      }
    }
    data += row;
  }
  std::string file = "BM";
  Put32(file, std::uint32_t(14 + info.size() + data.size()));
  Put32(file, 0);
  // Where the pixels start: 14 + 40 = 54 for a file with neither masks nor palette.
  Put32(file, std::uint32_t(14 + info.size()));
  return file + info + data;
}

// The 32-bit pixels of a loaded bitmap, top to bottom.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap, int* width = nullptr, int* height = nullptr) {
  // A null or unreadable bitmap gives an empty vector and leaves width and height unset, so
  // callers check the size or the handle before indexing.
  std::vector<std::uint32_t> out;
  BITMAP bm{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(bm), &bm) == 0) return out;
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_NE(bm.bmBits, nullptr);
  if (width) *width = bm.bmWidth;
  if (height) *height = bm.bmHeight;
  for (int y = 0; y < bm.bmHeight; ++y) {
    // Steps by bmWidthBytes, the real row length, and takes the first row in memory as the top
    // one, so it relies on loaded bitmaps being stored top-down.
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(bm.bmBits) +
                                                             size_t(y) * size_t(bm.bmWidthBytes));
    out.insert(out.end(), row, row + bm.bmWidth);
  }
  return out;
}

// IEEE CRC-32 of PNG chunks.
std::uint32_t Crc(const std::string& s, size_t from, size_t to) {
  // Covers the bytes from `from` up to but not including `to`. For a PNG chunk that means its type
  // and data, without the length field.
  std::uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < to; ++i) {
    c ^= std::uint8_t(s[i]);
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Gives each test a fresh device. Two kinds of path are in use: Host builds host paths for the PNG
// writers, while Load goes through a device path like a program would.
class GdiImages : public testing::Test {
 protected:
  // Writing a file creates the Windows folder, which the PNG writers need because they fail when
  // the folder is missing.
  GdiImages() { device_.Write("Windows/.keep", ""); }
  std::string Host(const std::string& relative) const { return device_.path() + "/" + relative; }
  // Writes over any earlier file of that name, then loads it. The caller owns the returned bitmap
  // and has to delete it.
  HBITMAP Load(const std::string& relative, const std::string& bytes) {
    device_.Write(relative, bytes);
    std::u16string path = u"\\";
    // Each byte becomes one UTF-16 unit, which is right only for ASCII names.
    for (char c : relative) path.push_back(c == '/' ? u'\\' : char16_t(c));
    return SHLoadImageFile(path.c_str());
  }
  // A small PNG written by our writer: 5 x 3 pixels of varied colour and alpha.
  std::string SamplePng(bool alpha) {
    // Red peaks at 4 * 50 + 2 * 7 = 214 and alpha at 240, so neither spills into its neighbour.
    Canvas c(5, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        c.Set(x, y, (std::uint32_t(x * 60) << 24) | std::uint32_t(x * 50 + y * 7) << 16 | 0x80u * y | 0x3300u);
    std::string path = Host("sample.png");
    EXPECT_TRUE(alpha ? PlatformWriteBitmapPngAlpha(c.bitmap(), path.c_str())
                      : PlatformWriteBitmapPng(c.bitmap(), path.c_str()));
    return device_.Read("sample.png");
  }
  TempDevice device_;
};

TEST_F(GdiImages, BmpDepthsAndLayouts) {
  // Numbers the pixels 0 to 5 across a 3 x 2 image, so each one picks a different palette entry
  // and a swapped row or column shows.
  auto pattern = [](int x, int y) { return std::uint32_t(x + 3 * y); };
  std::vector<std::uint32_t> grey16;
  for (std::uint32_t i = 0; i < 16; ++i) grey16.push_back(i * 0x111111u);
  struct Case {
    const char* name;
    BmpSpec spec;
    // Answers in 0xAARRGGBB. In the V5 case the masks put red in bits 8-15, green in 16-23, blue
    // in 24-31 and alpha in 0-7, so raw 0x11223380 becomes 0x80332211. The two plain 32-bit cases
    // differ in the top byte: zero in all pixels means opaque, but once some pixel has a value
    // there, the zero at x = 0 is kept as real transparency.
    std::function<std::uint32_t(int, int)> expected;
  } cases[] = {
      {"1-bit",
       {3, 2, 1, BI_RGB, 40, {}, {0x000000, 0xFF8000}, [](int x, int y) { return std::uint32_t((x + y) & 1); }},
       [](int x, int y) { return (x + y) & 1 ? 0xFFFF8000u : 0xFF000000u; }},
      {"4-bit top-down",
       {3, -2, 4, BI_RGB, 40, {}, grey16, pattern},
       [&](int x, int y) { return 0xFF000000u | grey16[size_t(x + 3 * y)]; }},
      {"8-bit",
       {3, 2, 8, BI_RGB, 40, {}, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203}, pattern},
       [](int x, int y) {
         const std::uint32_t c[] = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
         return 0xFF000000u | c[x + 3 * y];
       }},
      {"16-bit 5-5-5",
       {3, 2, 16, BI_RGB, 40, {}, {}, [](int x, int) { return x == 0   ? 0x7C00u
                                                              : x == 1 ? 0x03E0u
                                                                       : 0x7FFFu; }},
       [](int x, int) { return x == 0   ? 0xFFFF0000u
                               : x == 1 ? 0xFF00FF00u
                                        : 0xFFFFFFFFu; }},
      {"16-bit 5-6-5",
       {3,
        2,
        16,
        BI_BITFIELDS,
        40,
        {0xF800, 0x07E0, 0x001F},
        {},
        [](int x, int) { return x == 0   ? 0xF800u
                                : x == 1 ? 0x07E0u
                                         : 0x001Fu; }},
       [](int x, int) { return x == 0   ? 0xFFFF0000u
                               : x == 1 ? 0xFF00FF00u
                                        : 0xFF0000FFu; }},
      {"24-bit",
       {3, 2, 24, BI_RGB, 40, {}, {}, [](int x, int y) { return 0x102030u * std::uint32_t(x + 1) + std::uint32_t(y); }},
       [](int x, int y) { return 0xFF000000u | (0x102030u * std::uint32_t(x + 1) + std::uint32_t(y)); }},
      {"32-bit without alpha",
       {3, 2, 32, BI_RGB, 40, {}, {}, [](int x, int) { return 0x00345678u + std::uint32_t(x); }},
       [](int x, int) { return 0xFF345678u + std::uint32_t(x); }},
      {"32-bit with alpha",
       {3, 2, 32, BI_RGB, 40, {}, {}, [](int x, int) { return std::uint32_t(x * 0x40) << 24 | 0x123456u; }},
       [](int x, int) { return std::uint32_t(x * 0x40) << 24 | 0x123456u; }},
      {"32-bit bit fields in a V5 header",
       {3,
        -2,
        32,
        BI_BITFIELDS,
        124,
        {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
        {},
        [](int, int y) { return y == 0 ? 0x11223380u : 0xAABBCCFFu; }},
       [](int, int y) { return y == 0 ? 0x80332211u : 0xFFCCBBAAu; }},
  };
  for (const auto& k : cases) {
    HBITMAP b = Load("Windows/img.bmp", MakeBmp(k.spec));
    // Must stop the test here: the loop below indexes the pixels without checking how many there
    // are.
    ASSERT_NE(b, nullptr) << k.name;
    int w = 0, h = 0;
    auto pixels = PixelsOf(b, &w, &h);
    EXPECT_EQ(w, 3) << k.name;
    EXPECT_EQ(h, 2) << k.name;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(pixels[size_t(x + 3 * y)], k.expected(x, y)) << k.name << " " << x << "," << y;
    DeleteObject(b);
  }
}

// The column x = 0 has alpha 0 but a colour of its own. The alpha writer and the loader must carry
// that colour through unchanged, so nothing may be premultiplied on the way.
TEST_F(GdiImages, PngRoundTripThroughOurWriter) {
  Canvas c(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      c.Set(x, y, (std::uint32_t(x * 60) << 24) | (std::uint32_t(x * 50 + y * 7) << 16) | 0x3380u);
  ASSERT_TRUE(PlatformWriteBitmapPngAlpha(c.bitmap(), Host("Windows/a.png").c_str()));
  ASSERT_TRUE(PlatformWriteBitmapPng(c.bitmap(), Host("Windows/b.png").c_str()));
  HBITMAP a = SHLoadImageFile(u"\\WINDOWS\\A.PNG");  // device names ignore case
  HBITMAP b = SHLoadImageFile(u"\\windows\\b.png");
  auto pa = PixelsOf(a), pb = PixelsOf(b);
  ASSERT_EQ(pa.size(), 15u);
  ASSERT_EQ(pb.size(), 15u);
  for (int i = 0; i < 15; ++i) {
    std::uint32_t original = c.At(i % 5, i / 5);
    EXPECT_EQ(pa[size_t(i)], original) << i;
    EXPECT_EQ(pb[size_t(i)], original | 0xFF000000u) << i;  // the screen picture is opaque
  }
  DeleteObject(a);
  DeleteObject(b);
  // A 5-6-5 bitmap is written as the colours it shows.
  Canvas narrow(1, 1, 16);
  // 0x5540 holds red 10 and green 42. Repeating the high bits gives 10 * 8 + 2 = 0x52 and 42 * 4 +
  // 2 = 0xAA.
  narrow.Set(0, 0, 0x5540);
  ASSERT_TRUE(PlatformWriteBitmapPng(narrow.bitmap(), Host("n.png").c_str()));
  HBITMAP n = SHLoadImageFile(u"\\n.png");
  EXPECT_EQ(PixelsOf(n), std::vector<std::uint32_t>{0xFF52AA00u});
  DeleteObject(n);
  EXPECT_FALSE(PlatformWriteBitmapPng(narrow.bitmap(), Host("missing/folder/n.png").c_str()));
  EXPECT_FALSE(PlatformWriteBitmapPng(nullptr, Host("x.png").c_str()));
}

// Tries each shorter length of a BMP and a PNG, from the empty file to one byte short. The
// extension is neither .bmp nor .png, so the format has to be told from the content.
TEST_F(GdiImages, TruncatedFilesFailCleanly) {
  BmpSpec spec;
  spec.width = 3;
  spec.height = 3;
  spec.raw = [](int x, int y) { return std::uint32_t(x * 40 + y); };
  const std::string bmp = MakeBmp(spec), png = SamplePng(true);
  HBITMAP whole = Load("t.img", png);
  const std::vector<std::uint32_t> complete = PixelsOf(whole);
  DeleteObject(whole);
  for (const std::string* f : {&bmp, &png}) {
    const std::string& file = *f;
    // A PNG cut only in its closing 12-byte end chunk still holds all of its image.
    size_t mustFail = f == &png ? file.size() - 12 : file.size();
    for (size_t n = 0; n < file.size(); ++n) {
      // Clears the code of the previous round, so that an old ERROR_BAD_FORMAT can't satisfy the
      // check.
      SetLastError(0);
      HBITMAP b = Load("t.img", file.substr(0, n));
      if (n < mustFail) {
        EXPECT_EQ(b, nullptr) << n << " of " << file.size();
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT)) << n;
      } else if (b != nullptr) {
        // A PNG cut inside its end chunk may load or fail, but if it loads the picture must be
        // whole. BMP cuts don't get here, as their limit is the full file size, so comparing with
        // the PNG's pixels is enough.
        EXPECT_EQ(PixelsOf(b), complete) << n;
      }
      if (b != nullptr) DeleteObject(b);
    }
  }
}

TEST_F(GdiImages, DamagedHeadersFailCleanly) {
  BmpSpec good;
  good.raw = [](int, int) { return 0x112233u; };
  const std::string bmp = MakeBmp(good);
  // Works on a copy and writes low byte first, so the good file stays usable for the next case.
  auto patch = [](std::string s, size_t at, std::uint32_t v, int bytes = 4) {
    for (int k = 0; k < bytes; ++k) s[at + size_t(k)] = char((v >> (8 * k)) & 0xFF);
    return s;
  };
  // Each entry spoils one property of the same good file. Offset 10 is the start of the pixels, 14
  // the header size, 18 the width, 22 the height, 26 the planes, 28 the depth and 30 the
  // compression. Height 0x80000000 is the lowest int, which has no positive counterpart to negate
  // to. 16000 x 16000 makes 256 million pixels.
  const std::pair<const char*, std::string> bad[] = {
      {"magic", patch(bmp, 0, 'X', 1)},
      {"offset past the end", patch(bmp, 10, 0x7FFFFFF0u)},
      {"header size", patch(bmp, 14, 200)},
      {"small header", patch(bmp, 14, 12)},
      {"width 0", patch(bmp, 18, 0)},
      {"negative width", patch(bmp, 18, 0xFFFFFFFEu)},
      {"huge width", patch(bmp, 18, 20000)},
      {"lowest height", patch(bmp, 22, 0x80000000u)},
      {"too many pixels", patch(patch(bmp, 18, 16000), 22, 16000)},
      {"planes", patch(bmp, 26, 2, 2)},
      {"7 bits", patch(bmp, 28, 7, 2)},
      {"run-length", patch(bmp, 30, 1)},
      {"bit fields at 24 bits", patch(bmp, 30, BI_BITFIELDS)},
  };
  for (const auto& [name, bytes] : bad) {
    SetLastError(0);
    EXPECT_EQ(Load("d.bmp", bytes), nullptr) << name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT)) << name;
  }
  // Bit-field masks that a 41-51 byte header would cut in two are refused, never read past
  // the file; the smallest such file, found by fuzzing, ends right after its header.
  BmpSpec fields;
  fields.bits = 16;
  fields.compression = BI_BITFIELDS;
  // 52 bytes are the 40 common ones plus three 4-byte masks, so here the masks lie inside the
  // header.
  fields.headerSize = 52;
  fields.masks = {0xF800, 0x07E0, 0x001F};
  fields.raw = [](int, int) { return 0x07E0u; };
  const std::string v2 = MakeBmp(fields);
  HBITMAP loaded = Load("f.bmp", v2);
  // The unpatched file has to load, so that the refusals below can be put down to the changed
  // header size.
  EXPECT_NE(loaded, nullptr);
  DeleteObject(loaded);
  std::string cut;
  const char hex[] =
      "424d9200000000000000420000002c000000070000000500000001001000030000001601000300ffff000000000000e90e3300000000"
      "00002000";
  // Turns two hex digits at a time into one byte.
  for (size_t i = 0; hex[i] != 0; i += 2) cut.push_back(char(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  // The masks start at offset 54. A 44-byte header ends at 14 + 44 = 58, after the first of the
  // three, and 41 and 51 end in the middle of one.
  for (const std::string& file : {patch(v2, 14, 41), patch(v2, 14, 44), patch(v2, 14, 51), cut}) {
    SetLastError(0);
    EXPECT_EQ(Load("f.bmp", file), nullptr) << file.size() << " bytes";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
  }

  BmpSpec palette;
  palette.bits = 8;
  palette.palette = std::vector<std::uint32_t>(300, 0x808080u);  // more colours than 8 bits index
  palette.raw = [](int, int) { return 0u; };
  EXPECT_EQ(Load("p.bmp", MakeBmp(palette)), nullptr);
  // An index past a short palette reads as black, not past the table.
  palette.palette = {0xFFFFFFu};
  // Gives indexes 0 and 200 in each row, while the table holds one colour.
  palette.raw = [](int x, int) { return std::uint32_t(x * 200); };
  HBITMAP b = Load("p.bmp", MakeBmp(palette));
  auto px = PixelsOf(b);
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], 0xFFFFFFFFu);
  EXPECT_EQ(px[1], 0xFF000000u);
  DeleteObject(b);

  // PNG: a damaged checksum, and huge dimensions with a correct one.
  std::string png = SamplePng(false);
  std::string crc = png;
  // The header chunk's type starts at offset 12 and its 13 data bytes at 16, so its checksum sits
  // at 29. One flipped bit there must be enough for a refusal.
  crc[29] = char(crc[29] ^ 1);
  EXPECT_EQ(Load("c.png", crc), nullptr);
  // patch stores the low byte first, so the value is given reversed: the file gets 00 00 4E 20,
  // which is 20000.
  std::string huge = patch(png, 16, 0x204E0000u);  // width 20000, big-endian
  std::uint32_t c = Crc(huge, 12, 29);
  // Swaps the bytes of the new checksum for the same reason. Without a matching checksum the file
  // would be refused for that, and the size limit would go untested.
  huge = patch(huge, 29, ((c & 0xFF) << 24) | ((c & 0xFF00) << 8) | ((c >> 8) & 0xFF00) | (c >> 24));
  SetLastError(0);
  EXPECT_EQ(Load("h.png", huge), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
  // Missing files and paths that leave the device.
  EXPECT_EQ(SHLoadImageFile(u"\\Windows\\none.png"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SHLoadImageFile(u"\\..\\etc\\passwd"), nullptr);
  EXPECT_EQ(SHLoadImageFile(nullptr), nullptr);
}

TEST_F(GdiImages, PixmillLoadsPngStraightOrPremultiplied) {
  HMODULE lib = LoadLibraryW(u"\\windows\\Pixmill.dll");
  ASSERT_NE(lib, nullptr);
  // The empty u"" in front joins with the macro's string literal and makes the whole a UTF-16
  // literal.
  auto load = reinterpret_cast<UTIL_LoadPNG2ARGB_Proc>(GetProcAddressW(lib, u"" PIXMILL_LOAD_PNG_EXPORT));
  ASSERT_NE(load, nullptr);
  Canvas c(2, 1);
  c.Set(0, 0, 0x80FF4020u);
  c.Set(1, 0, 0x00FFFFFFu);
  ASSERT_TRUE(PlatformWriteBitmapPngAlpha(c.bitmap(), Host("Windows/VF_Hint_1.png").c_str()));
  HBITMAP straight = load(u"\\windows\\VF_Hint_1.png", 0);
  HBITMAP premultiplied = load(u"\\windows\\VF_Hint_1.png", 1);
  EXPECT_EQ(PixelsOf(straight), (std::vector<std::uint32_t>{0x80FF4020u, 0x00FFFFFFu}));
  // With alpha 0x80 the channels FF, 40 and 20 shrink to 80, 20 and 10. Fully transparent white
  // becomes zero throughout, whereas the straight load keeps its colour.
  EXPECT_EQ(PixelsOf(premultiplied), (std::vector<std::uint32_t>{0x80802010u, 0x00000000u}));
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(straight, sizeof(ds), &ds), int(sizeof(ds)));
  EXPECT_LT(ds.dsBmih.biHeight, 0);  // top-down
  DeleteObject(straight);
  DeleteObject(premultiplied);
  // Only whole PNG files.
  device_.Write("Windows/short.png", device_.Read("Windows/VF_Hint_1.png").substr(0, 40));
  EXPECT_EQ(load(u"\\windows\\short.png", 0), nullptr);
  BmpSpec spec;
  spec.raw = [](int, int) { return 0u; };
  device_.Write("Windows/x.bmp", MakeBmp(spec));
  // SHLoadImageFile takes BMP files, but this export refuses even an intact one.
  EXPECT_EQ(load(u"\\windows\\x.bmp", 0), nullptr);
  EXPECT_EQ(load(u"\\windows\\none.png", 0), nullptr);
  FreeLibrary(lib);
}

TEST_F(GdiImages, KeyskinHandsOutImagesByResourceId) {
  BmpSpec spec;
  spec.width = 4;
  spec.raw = [](int, int) { return 0x00FF00u; };
  device_.Write("Windows/Keyskin/a.bmp", MakeBmp(spec));
  device_.Write("Windows/Keyskin/LangKeys.png", SamplePng(true));
  HMODULE lib = LoadLibraryW(u"\\windows\\Keyskin.dll");
  ASSERT_NE(lib, nullptr);
  // Ids of names: "a" is 17671, "abc" 13964; the file "a.bmp" answers for "a" and "a.bmp".
  HBITMAP a = LoadBitmapW(lib, MAKEINTRESOURCEW(17671));
  int w = 0;
  // at() throws on the empty vector of a failed load, which fails the test instead of reading past
  // the end.
  EXPECT_EQ(PixelsOf(a, &w).at(0), 0xFF00FF00u);
  EXPECT_EQ(w, 4);
  DeleteObject(a);
  // Repeats the library's numbering: start at 5381, multiply by 33 and add each character, then
  // reduce to 1..32000, so an id is never 0 and fits a WORD. For "a": 5381 * 33 + 97 = 177670, the
  // remainder by 32000 is 17670, plus one is 17671.
  auto id = [](const std::u16string& name) {
    std::uint32_t h = 5381;
    for (char16_t ch : name) h = h * 33u + ch;
    return WORD(h % 32000u + 1u);
  };
  // Checks this copy of the formula against a known id before the lookups below rely on it.
  EXPECT_EQ(id(u"abc"), 13964);
  HBITMAP full = LoadBitmapW(lib, MAKEINTRESOURCEW(id(u"a.bmp")));
  EXPECT_NE(full, nullptr);
  DeleteObject(full);
  HBITMAP strip = LoadBitmapW(lib, MAKEINTRESOURCEW(id(u"LangKeys")));
  // The PNG is found by its name without the extension, and 15 pixels are the whole 5 x 3 sample.
  EXPECT_EQ(PixelsOf(strip, &w).size(), 15u);
  DeleteObject(strip);
  SetLastError(0);
  // 13964 is a valid id, that of "abc", but no file of that name was planted.
  EXPECT_EQ(LoadBitmapW(lib, MAKEINTRESOURCEW(13964)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(LoadBitmapW(lib, u"a"), nullptr);  // resources are named by number
  FreeLibrary(lib);
  // A library without bitmap resources.
  HMODULE probe = LoadLibraryW(u"ProbeModule.dll");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(LoadBitmapW(probe, MAKEINTRESOURCEW(17671)), nullptr);
  FreeLibrary(probe);
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(17671)), nullptr);
}

TEST(GdiImageList, MaskedImagesDrawOnlyTheirPixels) {
  // Room for one image at first, growing by one, so the two images added below also make the list
  // grow.
  HIMAGELIST list = ImageList_Create(4, 4, ILC_MASK | ILC_COLOR32, 1, 1);
  ASSERT_NE(list, nullptr);
  Canvas strip(8, 4);
  strip.FillRaw(0xFF000000u);
  strip.Set(1, 1, 0xFFFF0000u);
  strip.Set(5, 2, 0xFF00FF00u);
  // The 8-pixel strip is cut into two images of 4, and the result is the index of the first, not
  // the count. The mask colour has no alpha, so the 0xFF000000 background must match by colour
  // alone.
  EXPECT_EQ(ImageList_AddMasked(list, strip.bitmap(), RGB(0, 0, 0)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 4);
  Canvas target(20, 20);
  target.FillRaw(0xFFFFFFFFu);
  ASSERT_TRUE(ImageList_Draw(list, 1, target.dc(), 10, 10, ILD_TRANSPARENT));
  RECT box{};
  EXPECT_EQ(target.CountNot(0xFFFFFFFFu, &box), 1);
  // Strip pixel (5, 2) is (1, 2) within image 1, so drawing at (10, 10) puts it at (11, 12). The
  // other 15 pixels are masked out and leave the target white.
  EXPECT_EQ(target.At(11, 12), 0xFF00FF00u);
  EXPECT_EQ(strip.At(0, 0), 0xFF000000u);  // the caller's bitmap is left as it was
  // Indexes start at 0, so with two images 2 is already past the end.
  EXPECT_FALSE(ImageList_Draw(list, 2, target.dc(), 0, 0, ILD_NORMAL));
  // Index -1 removes all images but leaves the list itself usable.
  EXPECT_TRUE(ImageList_Remove(list, -1));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  // An image list is not a GDI object: DeleteObject must refuse the handle and leave it valid for
  // ImageList_Destroy.
  EXPECT_FALSE(DeleteObject(list));
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_Create(0, 4, ILC_MASK, 1, 1), nullptr);
}

}  // namespace
