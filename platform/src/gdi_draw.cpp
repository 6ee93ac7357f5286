// Blits, scaling, alpha blending, fills and single pixels.
#include "gdi_internal.h"
#include "internal.h"

namespace platform::gdi {
namespace {

// Pixels of a bitmap, read by top-down coordinates.
struct BitmapSource {
  Bitmap* bitmap;
  int Width() const { return bitmap->width; }
  int Height() const { return bitmap->height; }
  bool Has(int, int) const { return true; }
  std::uint32_t Get(int x, int y) const { return bitmap->Get(x, y); }
};

// Pixels of a device-independent bitmap in caller memory: lines first .. first + lines - 1
// (memory order) are present.
struct DibSource {
  // Points at memory row first, not at row 0 of the whole picture, so row offsets are counted from
  // first.
  const std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int bitCount = 0;
  bool topDown = false;
  bool rgb565 = false;
  int first = 0;
  int lines = 0;

  int Width() const { return width; }
  int Height() const { return height; }
  // Finds a pixel by top-down coordinates, or gives null when its row is outside the band in
  // memory. In a bottom-up picture of height 10, y = 3 is memory row 6; with first = 4 it starts
  // two strides past bits. Only the row is checked, so x must already be within the width.
  const std::uint8_t* Address(int x, int y) const {
    int memoryRow = topDown ? y : height - 1 - y;
    if (memoryRow < first || memoryRow >= first + lines) return nullptr;
    return bits + static_cast<size_t>(memoryRow - first) * static_cast<size_t>(stride) +
           static_cast<size_t>(x) * static_cast<size_t>(bitCount / 8);
  }
  bool Has(int x, int y) const { return Address(x, y) != nullptr; }
  // Has(x, y) must be true before this call, because the address is read without another test.
  // Transfer asks in that order.
  std::uint32_t Get(int x, int y) const {
    const std::uint8_t* p = Address(x, y);
    switch (bitCount) {
      case 32: {
        std::uint32_t v;
        // Caller memory need not be aligned for a 32-bit read, hence memcpy. The fourth byte
        // passes through unchanged as alpha.
        std::memcpy(&v, p, 4);
        return v;
      }
      case 24:
        return 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
      // Only 16-bit pixels get here, since ParseDib refuses the other depths.
      default: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return rgb565 ? ArgbFromRgb565(v) : ArgbFromRgb555(v);
      }
    }
  }
};

// Reads a DIB description for the two DIB drawing calls; false for what they cannot draw.
bool ParseDib(const void* bits, const BITMAPINFO* info, UINT usage, DibSource* dib) {
  if (bits == nullptr || info == nullptr || usage != DIB_RGB_COLORS) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // INT32_MIN has no positive int counterpart, so it must be ruled out before std::abs sees the
  // height.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      h.biWidth > kMaxSide || std::abs(h.biHeight) > kMaxSide) {
    return false;
  }
  DWORD masks[3] = {0, 0, 0};
  // The three masks lie right after the first sizeof(BITMAPINFOHEADER) bytes, whether they follow
  // a short header or are part of a longer one.
  if (h.biCompression == BI_BITFIELDS) {
    std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER), sizeof(masks));
  }
  dib->bitCount = h.biBitCount;
  switch (h.biBitCount) {
    case 32:
      if (h.biCompression != BI_RGB &&
          !(h.biCompression == BI_BITFIELDS && masks[0] == 0xFF0000u && masks[1] == 0xFF00u && masks[2] == 0xFFu)) {
        return false;
      }
      break;
    case 24:
      if (h.biCompression != BI_RGB) return false;
      break;
    // Without bit fields rgb565 stays false and pixels are read as 5-5-5. With them, the masks
    // must match one of the two layouts exactly.
    case 16:
      if (h.biCompression == BI_BITFIELDS) {
        dib->rgb565 = masks[0] == 0xF800u && masks[1] == 0x07E0u && masks[2] == 0x001Fu;
        if (!dib->rgb565 && !(masks[0] == 0x7C00u && masks[1] == 0x03E0u && masks[2] == 0x001Fu)) return false;
      } else if (h.biCompression != BI_RGB) {
        return false;
      }
      break;
    default:
      return false;
  }
  dib->bits = static_cast<const std::uint8_t*>(bits);
  dib->width = h.biWidth;
  dib->height = std::abs(h.biHeight);
  dib->topDown = h.biHeight < 0;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits need 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes for 15 bytes of pixels.
  dib->stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  // The whole picture counts as present at first; SetDIBitsToDevice narrows this to the band it
  // was given.
  dib->first = 0;
  dib->lines = dib->height;
  return true;
}

// Mixes source s over target d, channel by channel, alpha included. With AC_SRC_ALPHA the source
// colours are scaled by the constant alpha alone, so they must already be multiplied by their own
// alpha; the target is weighted by what the scaled source alpha leaves. Without the flag the
// constant alpha sets both weights.
std::uint32_t Blend(std::uint32_t d, std::uint32_t s, const BLENDFUNCTION& f) {
  std::uint32_t k = f.SourceConstantAlpha;
  std::uint32_t out = 0;
  if (f.AlphaFormat & AC_SRC_ALPHA) {
    std::uint32_t sa = Mul255(s >> 24, k);
    for (int shift = 0; shift < 32; shift += 8) {
      // A source colour larger than its alpha can push the sum past 255. The cap keeps it from
      // spilling into the next channel's bits.
      std::uint32_t v = Mul255((s >> shift) & 0xFFu, k) + Mul255((d >> shift) & 0xFFu, 255 - sa);
      out |= std::min<std::uint32_t>(v, 255) << shift;
    }
  } else {
    for (int shift = 0; shift < 32; shift += 8) {
      std::uint32_t v = Mul255((s >> shift) & 0xFFu, k) + Mul255((d >> shift) & 0xFFu, 255 - k);
      out |= std::min<std::uint32_t>(v, 255) << shift;
    }
  }
  return out;
}

// Moves source pixels to the target rectangle (target context coordinates), scaling by
// the nearest pixel when the sizes differ, blending when blend is given. Only target
// pixels inside the clip whose source pixel exists change.
template <typename Source>
void Transfer(const Target& t, int x, int y, int w, int h, const Source& src, std::int64_t sx, std::int64_t sy, int sw,
              int sh, const BLENDFUNCTION* blend) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  std::int64_t bx = std::int64_t(x) + t.originX, by = std::int64_t(y) + t.originY;
  // Cutting the loops to the clip here means Put needs no test per pixel. With bx = -5, w = 20 and
  // a clip from 0 to 100, i runs from 5 to 19. The sums are 64-bit so that extreme coordinates do
  // not wrap.
  std::int64_t i0 = std::max<std::int64_t>(0, t.clip.left - bx), i1 = std::min<std::int64_t>(w, t.clip.right - bx);
  std::int64_t j0 = std::max<std::int64_t>(0, t.clip.top - by), j1 = std::min<std::int64_t>(h, t.clip.bottom - by);
  Bitmap* b = t.bitmap;
  for (std::int64_t j = j0; j < j1; ++j) {
    // When scaling, the source row under the centre of the target row is taken. Shrinking 4 rows
    // to 2 reads rows 1 and 3; enlarging 2 rows to 4 reads 0, 0, 1, 1. The result stays below sh.
    std::int64_t ys = sy + (h == sh ? j : (2 * j + 1) * sh / (2 * std::int64_t(h)));
    if (ys < 0 || ys >= src.Height()) continue;
    int row = static_cast<int>(by + j);
    for (std::int64_t i = i0; i < i1; ++i) {
      std::int64_t xs = sx + (w == sw ? i : (2 * i + 1) * sw / (2 * std::int64_t(w)));
      // Has comes after the range tests and before Get. It skips rows of a partial DIB that were
      // not supplied, leaving those target pixels as they were.
      if (xs < 0 || xs >= src.Width() || !src.Has(int(xs), int(ys))) continue;
      int col = static_cast<int>(bx + i);
      std::uint32_t p = src.Get(int(xs), int(ys));
      b->Put(col, row, blend != nullptr ? Blend(b->Get(col, row), p, *blend) : p);
    }
  }
}

// Unscaled copy between bitmaps of one format, a row at a time.
bool CopyRows(const Target& t, int x, int y, int w, int h, Bitmap* src, std::int64_t sx, std::int64_t sy) {
  // False means nothing was copied and the caller has to convert pixel by pixel; BitBlt then turns
  // to Transfer.
  if (src->format != t.bitmap->format) return false;
  std::int64_t bx = std::int64_t(x) + t.originX, by = std::int64_t(y) + t.originY;
  // Besides the clip, the range is cut to the source bitmap. With sx = -3, i starts at 3 or later,
  // so the first column read is 0 or higher.
  std::int64_t i0 = std::max<std::int64_t>({0, t.clip.left - bx, -sx});
  std::int64_t i1 = std::min<std::int64_t>({w, t.clip.right - bx, src->width - sx});
  std::int64_t j0 = std::max<std::int64_t>({0, t.clip.top - by, -sy});
  std::int64_t j1 = std::min<std::int64_t>({h, t.clip.bottom - by, src->height - sy});
  // Nothing visible still counts as done. Leaving here also keeps a negative width out of the
  // unsigned sizes below; an empty row range just skips the loop.
  if (i1 <= i0) return true;
  size_t bytes = static_cast<size_t>(i1 - i0) * static_cast<size_t>(BitsOf(src->format) / 8);
  size_t dstOffset = static_cast<size_t>(bx + i0) * static_cast<size_t>(BitsOf(src->format) / 8);
  size_t srcOffset = static_cast<size_t>(sx + i0) * static_cast<size_t>(BitsOf(src->format) / 8);
  // Within one bitmap rows move in the order that reads each source row before it is
  // overwritten.
  bool upward = src == t.bitmap && by > sy;
  for (std::int64_t k = j0; k < j1; ++k) {
    // For j0 = 0 and j1 = 3 the upward order is 2, 1, 0.
    std::int64_t j = upward ? j1 - 1 - (k - j0) : k;
    // When a bitmap is shifted sideways onto itself, source and target overlap within one row,
    // which memmove allows and memcpy does not.
    std::memmove(t.bitmap->Row(int(by + j)) + dstOffset, src->Row(int(sy + j)) + srcOffset, bytes);
  }
  return true;
}

// Sharing ownership of both contexts keeps them alive until the blit that filled the pair returns.
struct DcPair {
  std::shared_ptr<Dc> dst;
  std::shared_ptr<Dc> src;
  Target target;
};

// Fills a rectangle given in context coordinates, cut to the clip. An empty rectangle is a
// success, so the result is true in every case.
bool Solid(const Target& t, int x, int y, int w, int h, std::uint32_t colour) {
  if (w <= 0 || h <= 0) return true;
  // The origin is added in 64 bits and the result brought back into LONG range before Intersect.
  // With x = 10, originX = 5 and w = 20 the columns are 15 to 34, less whatever the clip removes.
  RECT r{static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t(x) + t.originX, INT32_MIN, INT32_MAX)),
         static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t(y) + t.originY, INT32_MIN, INT32_MAX)), 0, 0};
  r.right = static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t(r.left) + w, INT32_MIN, INT32_MAX));
  r.bottom = static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t(r.top) + h, INT32_MIN, INT32_MAX));
  r = Intersect(r, t.clip);
  for (int row = r.top; row < r.bottom; ++row) {
    for (int col = r.left; col < r.right; ++col) t.bitmap->Put(col, row, colour);
  }
  return true;
}

// A copy of a bitmap, for blits whose source and target are one bitmap.
std::shared_ptr<Bitmap> Snapshot(const Bitmap& b) {
  auto copy = std::make_shared<Bitmap>();
  copy->width = b.width;
  copy->height = b.height;
  copy->format = b.format;
  copy->stride = b.stride;
  copy->topDown = b.topDown;
  copy->pixels = b.pixels;
  return copy;
}

// Looks up both contexts for a blit. An unknown handle is reported as an error; a context with no
// target or no source bitmap gives false without an error being set here.
bool Pair(HDC dst, HDC src, DcPair* pair) {
  pair->dst = LookupDc(dst);
  pair->src = LookupDc(src);
  if (!pair->dst || !pair->src) return Fail(ERROR_INVALID_HANDLE, false);
  pair->target = TargetOf(*pair->dst);
  return pair->target && pair->src->bitmap;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;
using platform::Fail;

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  // These two operations need no source, so src is not looked up and may be null. Both colours are
  // written with full alpha.
  if (rop == BLACKNESS || rop == WHITENESS) {
    auto dc = LookupDc(dst);
    if (!dc) return Fail(ERROR_INVALID_HANDLE, FALSE);
    Target t = TargetOf(*dc);
    return t && Solid(t, x, y, width, height, rop == BLACKNESS ? 0xFF000000u : 0xFFFFFFFFu);
  }
  if (rop != SRCCOPY) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  DcPair p;
  if (!Pair(dst, src, &p)) return FALSE;
  // An empty size succeeds, but only after both handles have been checked.
  if (width <= 0 || height <= 0) return TRUE;
  Bitmap* source = p.src->bitmap.get();
  std::int64_t sx = std::int64_t(srcX) + p.src->originX, sy = std::int64_t(srcY) + p.src->originY;
  if (CopyRows(p.target, x, y, width, height, source, sx, sy)) return TRUE;
  // Reached only when the formats differ, so source and target cannot be the same bitmap and no
  // snapshot is needed.
  Transfer(p.target, x, y, width, height, BitmapSource{source}, sx, sy, width, height, nullptr);
  return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop) {
  if (rop != SRCCOPY) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  // Negative sizes are refused, so mirrored copies are not available.
  if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  // At equal sizes BitBlt can move whole rows, and it handles overlap by row order instead of a
  // snapshot.
  if (width == srcWidth && height == srcHeight) return BitBlt(dst, x, y, width, height, src, srcX, srcY, rop);
  DcPair p;
  if (!Pair(dst, src, &p)) return FALSE;
  std::shared_ptr<Bitmap> source = p.src->bitmap;
  // Transfer writes while it reads, so scaling a bitmap onto itself would pick up pixels already
  // changed.
  if (source.get() == p.target.bitmap) source = Snapshot(*source);
  Transfer(p.target, x, y, width, height, BitmapSource{source.get()}, std::int64_t(srcX) + p.src->originX,
           std::int64_t(srcY) + p.src->originY, srcWidth, srcHeight, nullptr);
  return TRUE;
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 || width <= 0 ||
      height <= 0 || srcWidth <= 0 || srcHeight <= 0) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  DcPair p;
  if (!Pair(dst, src, &p)) return FALSE;
  std::shared_ptr<Bitmap> source = p.src->bitmap;
  std::int64_t sx = std::int64_t(srcX) + p.src->originX, sy = std::int64_t(srcY) + p.src->originY;
  // Unlike StretchBlt, which skips source pixels outside the bitmap, this call refuses them: srcX
  // = 90 with srcWidth = 20 fails on a bitmap 100 wide.
  if (sx < 0 || sy < 0 || sx + srcWidth > source->width || sy + srcHeight > source->height) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  if (source.get() == p.target.bitmap) source = Snapshot(*source);
  Transfer(p.target, x, y, width, height, BitmapSource{source.get()}, sx, sy, srcWidth, srcHeight, &blend);
  return TRUE;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  auto d = LookupDc(dc);
  if (!d) return Fail(ERROR_INVALID_HANDLE, 0);
  DibSource dib;
  // Sizes above INT32_MAX are refused here because they are converted to int further down.
  if (!ParseDib(bits, info, usage, &dib) || width > UINT32_C(0x7FFFFFFF) || height > UINT32_C(0x7FFFFFFF)) {
    return Fail(ERROR_INVALID_PARAMETER, 0);
  }
  if (startScan >= UINT(dib.height) || lines == 0) return 0;
  dib.first = int(startScan);
  // The band ends with the picture: of 20 lines from startScan 90 in a picture of height 100, 10
  // are used.
  dib.lines = int(std::min<UINT>(lines, UINT(dib.height) - startScan));
  Target t = TargetOf(*d);
  if (!t) return 0;
  int w = int(width), h = int(height);
  // In a bottom-up picture srcY counts from the bottom, while Transfer wants the top row. Height
  // 100, srcY 10 and h 30 give 100 - 10 - 30 = 60.
  std::int64_t top = dib.topDown ? srcY : std::int64_t(dib.height) - srcY - h;
  Transfer(t, x, y, w, h, dib, srcX, top, w, h, nullptr);
  // The number of lines accepted is returned, even if the clip or the source rectangle left some
  // of them undrawn.
  return dib.lines;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  auto d = LookupDc(dc);
  if (!d) return Fail(ERROR_INVALID_HANDLE, 0);
  DibSource dib;
  if (rop != SRCCOPY || !ParseDib(bits, info, usage, &dib) || width <= 0 || height <= 0 || srcWidth <= 0 ||
      srcHeight <= 0) {
    return Fail(ERROR_INVALID_PARAMETER, 0);
  }
  Target t = TargetOf(*d);
  if (!t) return 0;
  // The same change from a bottom-based srcY to a top row as in SetDIBitsToDevice, using the
  // source height because the target may be scaled.
  std::int64_t top = dib.topDown ? srcY : std::int64_t(dib.height) - srcY - srcHeight;
  Transfer(t, x, y, width, height, dib, srcX, top, srcWidth, srcHeight, nullptr);
  return srcHeight;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto d = LookupDc(dc);
  if (!d || rect == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0);
  COLORREF colour = 0;
  // A handle that SysColourBrush does not resolve to a colour must be a Brush object.
  if (!SysColourBrush(brush, &colour)) {
    auto b = LookupAs<Brush>(brush, Kind::Brush);
    if (!b) return Fail(ERROR_INVALID_HANDLE, 0);
    // A null brush paints nothing, yet the call succeeds.
    if (b->null) return 1;
    colour = b->colour;
  }
  Target t = TargetOf(*d);
  if (!t) return 0;
  // A reversed rectangle becomes an empty one: left 20 and right 5 give -15, clamped to 0, and
  // Solid then draws nothing.
  Solid(t, rect->left, rect->top, int(std::clamp<std::int64_t>(std::int64_t(rect->right) - rect->left, 0, INT32_MAX)),
        int(std::clamp<std::int64_t>(std::int64_t(rect->bottom) - rect->top, 0, INT32_MAX)), ArgbFromColorRef(colour));
  return 1;
}

namespace {
// The bitmap point of a context point inside its clip, or false.
bool PixelAt(HDC dc, int x, int y, Target* t, int* col, int* row) {
  auto d = LookupDc(dc);
  if (!d) return Fail(ERROR_INVALID_HANDLE, false);
  *t = TargetOf(*d);
  if (!*t) return false;
  std::int64_t cx = std::int64_t(x) + t->originX, cy = std::int64_t(y) + t->originY;
  // Right and bottom edges are outside the clip. The caller's col and row are set only past this
  // test, so they are valid only when the result is true.
  if (cx < t->clip.left || cx >= t->clip.right || cy < t->clip.top || cy >= t->clip.bottom) return false;
  *col = int(cx);
  *row = int(cy);
  return true;
}
}  // namespace

COLORREF GetPixel(HDC dc, int x, int y) {
  Target t;
  int col = 0, row = 0;
  if (!PixelAt(dc, x, y, &t, &col, &row)) return CLR_INVALID;
  return ColorRefFromArgb(t.bitmap->Get(col, row));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  Target t;
  int col = 0, row = 0;
  if (!PixelAt(dc, x, y, &t, &col, &row)) return CLR_INVALID;
  t.bitmap->Put(col, row, ArgbFromColorRef(colour));
  // Reading the pixel back returns the colour the bitmap really holds, which can differ from the
  // one asked for if its format keeps fewer bits.
  return ColorRefFromArgb(t.bitmap->Get(col, row));
}
