/*
 * Manages a memory device context with one bitmap selected into it, and reads and writes bitmap
 * pixels directly. The bitmap is either owned, made by Create or CreateDIB and deleted by the
 * object, or attached, in which case it stays the caller's and Detach hands it back. Create,
 * CreateDIB and Attach first drop what the object held before. The free functions need no CTempDC:
 * they build top-down DIBs and convert, blend, rotate or copy pixels through bmBits, so those that
 * touch pixels reject a bitmap without accessible bits.
 */
#include "TempDC.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Log.h"
#include "platform/window.h"

namespace {

bool GetBitmapRecord(HBITMAP bitmap, BITMAP* record) {
  return bitmap != nullptr && GetObjectW(bitmap, sizeof(BITMAP), record) == static_cast<int>(sizeof(BITMAP));
}

// Rows are stepped by bmWidthBytes because DIB rows are padded to four bytes: a 16-bit row of 5
// pixels takes 12 bytes, so pixel (2, 1) lies at 12 + 4 = 16. Coordinates aren't checked here;
// callers keep them in range.
BYTE* PixelAt(const BITMAP& bm, int x, int y) {
  return static_cast<BYTE*>(bm.bmBits) + static_cast<ptrdiff_t>(y) * bm.bmWidthBytes +
         static_cast<ptrdiff_t>(x) * (bm.bmBitsPixel / 8);
}

HBITMAP CreateDibOn(const DibInfo& info) {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  // The pixel pointer isn't requested, since GetObjectW later reports it as bmBits.
  HBITMAP dib = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
  ReleaseDC(nullptr, screen);
  return dib;
}

bool Inside(const BITMAP& bm, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return true;
  // Comparing with the space left, instead of adding x and w, keeps a huge w from overflowing.
  // With a width of 100 and x of 90, w may be at most 10.
  return x >= 0 && y >= 0 && w <= bm.bmWidth - x && h <= bm.bmHeight - y;
}

}  // namespace

CTempDC::~CTempDC() {
  // The bitmap must be out of the context before it is deleted, as GDI doesn't delete a bitmap
  // that is still selected. An attached bitmap is released but not deleted.
  Detach();
  if (m_hOwned != nullptr) DeleteObject(m_hOwned);
}

bool CTempDC::NewContext() {
  Detach();
  if (m_hOwned != nullptr) {
    DeleteObject(m_hOwned);
    m_hOwned = nullptr;
  }
  return true;
}

// The context's initial bitmap is kept so that Detach can put it back before deleting the context.
void CTempDC::Select(HBITMAP bitmap) { m_hPrevious = SelectObject(m_hDC, bitmap); }

// The bitmap is made compatible with the screen, not with the new memory context, whose initial
// bitmap is monochrome and would give a monochrome result. On a zero size the context exists but 0
// is returned; the next creating call or the destructor frees it.
int CTempDC::Create(int width, int height) {
  NewContext();
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return 0;
  int result = 0;
  m_hDC = CreateCompatibleDC(screen);
  if (m_hDC != nullptr) {
    if (width == 0 || height == 0) {
      TYPHRA_LOG(2, u"[CTempDC] Create : nWidth nHeight are not available.\n");
    } else if ((m_hOwned = CreateCompatibleBitmap(screen, width, height)) != nullptr) {
      m_nWidth = width;
      m_nHeight = height;
      Select(m_hOwned);
      TYPHRA_LOG(2, u"[CTempDC] CreateCompatibleBitmap Success \n");
      result = 1;
    }
  }
  ReleaseDC(nullptr, screen);
  return result;
}

int CTempDC::CreateDIB(int width, int height, int bitsPerPixel) {
  NewContext();
  // If a later step fails, the bitmap stays in m_hOwned and is freed by the next creating call or
  // the destructor.
  m_hOwned = CreateDib(width, height, bitsPerPixel);
  if (m_hOwned == nullptr) return 0;
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return 0;
  m_hDC = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (m_hDC == nullptr) return 0;
  m_nWidth = width;
  m_nHeight = height;
  Select(m_hOwned);
  return 1;
}

// The caller keeps ownership and must keep the bitmap alive until Detach. GDI allows a bitmap in
// only one memory context at a time, so it must not be selected elsewhere.
int CTempDC::Attach(HBITMAP bitmap) {
  NewContext();
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return 0;
  m_hDC = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (m_hDC == nullptr || bitmap == nullptr) return 0;
  GetBitmapSize(bitmap, &m_nWidth, &m_nHeight);
  Select(bitmap);
  m_hAttached = bitmap;
  return 1;
}

// Returns the attached bitmap, now free to be selected elsewhere or deleted, or null if there was
// none. An owned bitmap leaves the context too but stays in m_hOwned.
HBITMAP CTempDC::Detach() {
  if (m_hDC != nullptr) {
    if (m_hPrevious != nullptr) SelectObject(m_hDC, m_hPrevious);
    DeleteDC(m_hDC);
  }
  m_hDC = nullptr;
  m_hPrevious = nullptr;
  HBITMAP attached = m_hAttached;
  m_hAttached = nullptr;
  return attached;
}

void CTempDC::DeleteAttached() {
  if (HBITMAP attached = Detach()) DeleteObject(attached);
}

int CTempDC::GetBitmapInfo(BITMAP* info) const {
  HBITMAP bitmap = GetBitmap();
  if (bitmap == nullptr || info == nullptr) return 0;
  return GetObjectW(bitmap, sizeof(BITMAP), info);
}

// The point is in the window's client coordinates; a null window means the whole screen. The area
// copied has the size of this object's bitmap.
int CTempDC::CopyFromWindow(HWND window, POINT from) {
  if (m_hDC == nullptr) return 0;
  HDC source = ::GetDC(window);
  if (source == nullptr) return 0;
  BOOL done = BitBlt(m_hDC, 0, 0, m_nWidth, m_nHeight, source, from.x, from.y, SRCCOPY);
  ReleaseDC(window, source);
  return done ? 1 : 0;
}

// Widens an image without distorting its ends: both edges are copied unscaled and the single
// column at x = edge is stretched between them. With a 9-pixel source, edge 4 and target 100,
// columns 0-3 stay at the left, column 4 fills 4-95 and columns 5-8 land on 96-99.
int CTempDC::StretchThreeSlice(CTempDC* destination, int edge, int target) const {
  if (destination == nullptr || GetBitmap() == nullptr) return 0;
  BITMAP bm{};
  if (GetBitmapInfo(&bm) == 0) return 0;
  const int w = bm.bmWidth;
  const int h = bm.bmHeight;
  destination->CreateDIB(target, h, bm.bmBitsPixel);
  HDC dst = destination->GetDC();
  BitBlt(dst, 0, 0, edge, h, m_hDC, 0, 0, SRCCOPY);
  StretchBlt(dst, edge, 0, target - 2 * edge, h, m_hDC, edge, 0, 1, h, SRCCOPY);
  BitBlt(dst, target - edge, 0, edge, h, m_hDC, w - edge, 0, SRCCOPY);
  return 1;
}

void BuildDibInfo(DibInfo* info, int width, int height, int bitsPerPixel) {
  std::memset(info, 0, sizeof(*info));
  info->header.biSize = sizeof(BITMAPINFOHEADER);
  info->header.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 in memory is the top row, as the pixel
  // loops expect.
  info->header.biHeight = -height;
  info->header.biPlanes = 1;
  info->header.biBitCount = static_cast<WORD>(bitsPerPixel);
  // 16-bit BI_RGB would mean 5-5-5 pixels; BI_BITFIELDS makes GDI read the 5-6-5 masks set below.
  info->header.biCompression = bitsPerPixel == 16 ? BI_BITFIELDS : BI_RGB;
  info->header.biSizeImage = static_cast<DWORD>(width * height * bitsPerPixel / 8);
  info->masks[0] = 0xF800;
  info->masks[1] = 0x07E0;
  info->masks[2] = 0x001F;
}

HBITMAP CreateDib(int width, int height, int bitsPerPixel) {
  DibInfo info;
  BuildDibInfo(&info, width, height, bitsPerPixel);
  return CreateDibOn(info);
}

// When the bitmap can't be read, the outputs keep their values, so callers should initialise them.
void GetBitmapSize(HBITMAP bitmap, int* width, int* height) {
  BITMAP bm{};
  if (!GetBitmapRecord(bitmap, &bm)) return;
  if (width != nullptr) *width = bm.bmWidth;
  if (height != nullptr) *height = bm.bmHeight;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue: RGB(255, 128, 0) gives 0xF800 | 0x0400 =
// 0xFC00.
void ColorRefToRgb565(COLORREF colour, DWORD* result) {
  *result = ((GetRValue(colour) & 0xF8u) << 8) | ((GetGValue(colour) & 0xFCu) << 3) | (GetBValue(colour) >> 3);
}

int CopyRgb565ToArgb(HBITMAP dst, int dx, int dy, int w, int h, HBITMAP src, int sx, int sy, int sw, int sh,
                     WORD key) {
  BITMAP d{};
  BITMAP s{};
  if (!GetBitmapRecord(dst, &d) || !GetBitmapRecord(src, &s) || w != sw || h != sh) return 0;
  if (s.bmBitsPixel != 16 || d.bmBitsPixel != 32 || s.bmBits == nullptr || d.bmBits == nullptr) return 0;
  // Rectangles outside their bitmaps would read or write past the pixels.
  if (!Inside(s, sx, sy, sw, sh) || !Inside(d, dx, dy, w, h)) return 0;
  for (int i = 0; i < sh; ++i) {
    for (int j = 0; j < sw; ++j) {
      WORD p;
      std::memcpy(&p, PixelAt(s, sx + j, sy + i), 2);
      // Black counts as transparent as well as the key colour; the destination pixel stays as it
      // was.
      if (p == 0 || p == key) continue;
      BYTE* out = PixelAt(d, dx + j, dy + i);
      // Bytes are stored blue, green, red, alpha. The low bits are left zero, so white 0xFFFF
      // becomes 248, 252, 248 and not full 255.
      out[0] = static_cast<BYTE>((p & 0x1F) << 3);
      out[1] = static_cast<BYTE>(((p >> 5) & 0x3F) << 2);
      out[2] = static_cast<BYTE>((p >> 11) << 3);
      out[3] = 255;
    }
  }
  return 1;
}

void SetAlphaForColor(HBITMAP bitmap, COLORREF colour) {
  BITMAP bm{};
  if (!GetBitmapRecord(bitmap, &bm) || bm.bmBitsPixel != 32 || bm.bmBits == nullptr) return;
  for (int y = 0; y < bm.bmHeight; ++y) {
    for (int x = 0; x < bm.bmWidth; ++x) {
      BYTE* p = PixelAt(bm, x, y);
      // Alpha isn't compared, only set; pixels of other colours keep theirs.
      if (p[0] == GetBValue(colour) && p[1] == GetGValue(colour) && p[2] == GetRValue(colour)) p[3] = 255;
    }
  }
}

// Blends without scaling, so both sizes must match. A rectangle running past the right or bottom
// edge is refused, while negative starts are clipped pixel by pixel.
int AlphaBlendArgb(HBITMAP dst, int dx, int dy, int w, int h, HBITMAP src, int sx, int sy, int sw, int sh) {
  BITMAP d{};
  BITMAP s{};
  if (!GetBitmapRecord(dst, &d) || !GetBitmapRecord(src, &s) || w != sw || h != sh) return 0;
  if (s.bmBitsPixel != 32 || sx + sw > s.bmWidth || sy + sh > s.bmHeight) return 0;
  if (d.bmBitsPixel != 32 || dx + w > d.bmWidth || dy + h > d.bmHeight) return 0;
  if (s.bmBits == nullptr || d.bmBits == nullptr) return 0;
  for (int i = 0; i < sh; ++i) {
    const int y = dy + i;
    // Negative source rows are skipped as negative destination rows are: neither exists.
    if (y < 0 || sy + i < 0) continue;
    for (int j = 0; j < sw; ++j) {
      const int x = dx + j;
      if (x >= d.bmWidth) break;
      if (x < 0 || sx + j < 0) continue;
      const BYTE* in = PixelAt(s, sx + j, sy + i);
      BYTE* out = PixelAt(d, x, y);
      const unsigned a = in[3];
      // Source colours aren't premultiplied: 200 over 100 with alpha 128 gives (100 * 127 + 200 *
      // 128) / 255 = 150. An opaque destination stays opaque, as 127 + 128 = 255.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<BYTE>((out[c] * (255 - a) + in[c] * a) / 255);
      out[3] = static_cast<BYTE>(out[3] * (255 - a) / 255 + a);
    }
  }
  return 1;
}

// Returns a new bitmap that the caller must delete; the source is unchanged. With row 0 at the
// top, direction 0 turns clockwise and other values counter-clockwise: in a 3 by 2 image, pixel
// (2, 0) goes to column 1, row 2 or to column 0, row 0.
HBITMAP RotateBitmap90(HBITMAP bitmap, int direction) {
  BITMAP bm{};
  if (!GetBitmapRecord(bitmap, &bm) || (bm.bmBitsPixel != 16 && bm.bmBitsPixel != 32) || bm.bmBits == nullptr) {
    return nullptr;
  }
  const int w = std::abs(bm.bmWidth);
  const int h = std::abs(bm.bmHeight);
  const int bytes = bm.bmBitsPixel / 8;
  DibInfo info;
  BuildDibInfo(&info, h, w, bm.bmBitsPixel);
  HBITMAP rotated = CreateDibOn(info);
  BITMAP out{};
  if (!GetBitmapRecord(rotated, &out) || out.bmBits == nullptr) {
    if (rotated != nullptr) DeleteObject(rotated);
    return nullptr;
  }
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int row = direction != 0 ? w - 1 - c : c;
      const int column = direction != 0 ? r : h - 1 - r;
      std::memcpy(PixelAt(out, column, row), PixelAt(bm, c, r), static_cast<size_t>(bytes));
    }
  }
  return rotated;
}

// On entry size holds the buffer's capacity in bytes, on return the value's length. The value type
// isn't checked, so the caller must know what it expects.
int ReadRegistryValue(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPBYTE data, LPDWORD size) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  LONG result = RegQueryValueExW(key, valueName, nullptr, nullptr, data, size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 1 : 0;
}

// Overwrites pixels, alpha included, without blending. Right and bottom are exclusive, and the
// rectangle is clipped: left -5 and right 10 fill columns 0 to 9. Rows are taken as packed,
// bufferWidth pixels each.
void FillArgbRect(DWORD* buffer, int bufferWidth, int bufferHeight, const RECT* rect, DWORD colour) {
  if (buffer == nullptr || rect == nullptr) return;
  const int left = std::max<int>(rect->left, 0);
  const int width = std::min<int>(rect->right, bufferWidth) - left;
  if (width < 0) return;
  const int top = std::max<int>(rect->top, 0);
  const int height = std::min<int>(rect->bottom, bufferHeight) - top;
  if (height < 0) return;
  for (int y = top; y < top + height; ++y) {
    std::fill_n(buffer + static_cast<ptrdiff_t>(y) * bufferWidth + left, width, colour);
  }
}

namespace {
// One axis of BlitDibToArgb's clipping: the destination start, the length and the source
// start end up inside both the buffer and the bitmap.
void ClipSpan(int* d, int* length, int* s, int bufferSize, int dibSize) {
  // For example, d -3, length 10, s 0, a buffer of 100 and a bitmap of 8 give s 3, length 7, d 0,
  // then length 5 because only 5 source pixels remain. A length of zero or less means nothing is
  // left.
  if (*d < 0) {
    *s -= *d;
    *length += *d;
    *d = 0;
  }
  *length = std::min(*length, bufferSize - *d);
  // Moving d up shortens length equally, so the end stays put and the buffer limit applied above
  // still holds.
  if (*s < 0) {
    *d -= *s;
    *length += *s;
    *s = 0;
  }
  *length = std::min(*length, dibSize - *s);
}
}  // namespace

int BlitDibToArgb(DWORD* buffer, int bufferWidth, int bufferHeight, int dx, int dy, int w, int h, HBITMAP dib, int sx,
                  int sy) {
  BITMAP bm{};
  if (buffer == nullptr || !GetBitmapRecord(dib, &bm) || bm.bmBitsPixel != 32 || bm.bmBits == nullptr) return 0;
  ClipSpan(&dx, &w, &sx, bufferWidth, bm.bmWidth);
  ClipSpan(&dy, &h, &sy, bufferHeight, bm.bmHeight);
  // Being clipped away entirely counts as success; 0 is kept for unusable arguments.
  if (w <= 0 || h <= 0) return 1;
  for (int k = 0; k < h; ++k) {
    // Copied row by row because the buffer and the bitmap may differ in row length. Alpha is
    // copied as it is, not blended.
    std::memcpy(buffer + static_cast<ptrdiff_t>(dy + k) * bufferWidth + dx, PixelAt(bm, sx, sy + k),
                static_cast<size_t>(w) * 4);
  }
  return 1;
}
