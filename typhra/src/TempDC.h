// Off-screen drawing: a memory context that owns or borrows one bitmap, and the DIB and
// pixel helpers the bubbles, choosers and image slots are built from. 32-bit pixels are
// ARGB (bytes blue, green, red, alpha); 16-bit pixels are 5-6-5.
#pragma once

#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/types.h"

// A 40-byte DIB header followed by the three 5-6-5 colour masks.
struct DibInfo {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};
static_assert(sizeof(DibInfo) == 52);

class CTempDC {
 public:
  CTempDC() = default;
  virtual ~CTempDC();
  CTempDC(const CTempDC&) = delete;
  CTempDC& operator=(const CTempDC&) = delete;

  // 1 on success, 0 on failure.
  int Create(int width, int height);
  int CreateDIB(int width, int height, int bitsPerPixel);
  int Attach(HBITMAP bitmap);
  HBITMAP Detach();
  void DeleteAttached();
  HDC GetDC() const { return m_hDC; }
  HBITMAP GetBitmap() const { return m_hOwned != nullptr ? m_hOwned : m_hAttached; }
  // Bytes written, 0 when no bitmap is held.
  int GetBitmapInfo(BITMAP* info) const;
  int CopyFromWindow(HWND window, POINT from);
  // The destination becomes this bitmap widened to target with both edges unscaled.
  int StretchThreeSlice(CTempDC* destination, int edge, int target) const;

 private:
  // Drops whatever bitmap is held and makes a memory context like the screen's.
  bool NewContext();
  void Select(HBITMAP bitmap);

  HDC m_hDC = nullptr;
  HGDIOBJ m_hPrevious = nullptr;
  HBITMAP m_hOwned = nullptr;
  HBITMAP m_hAttached = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

void BuildDibInfo(DibInfo* info, int width, int height, int bitsPerPixel);
HBITMAP CreateDib(int width, int height, int bitsPerPixel);
void GetBitmapSize(HBITMAP bitmap, int* width, int* height);
void ColorRefToRgb565(COLORREF colour, DWORD* result);
int CopyRgb565ToArgb(HBITMAP dst, int dx, int dy, int w, int h, HBITMAP src, int sx, int sy, int sw, int sh,
                     WORD key);
void SetAlphaForColor(HBITMAP bitmap, COLORREF colour);
int AlphaBlendArgb(HBITMAP dst, int dx, int dy, int w, int h, HBITMAP src, int sx, int sy, int sw, int sh);
// direction non-zero: a quarter turn counter-clockwise; 0: clockwise.
HBITMAP RotateBitmap90(HBITMAP bitmap, int direction);
int ReadRegistryValue(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPBYTE data, LPDWORD size);
void FillArgbRect(DWORD* buffer, int bufferWidth, int bufferHeight, const RECT* rect, DWORD colour);
int BlitDibToArgb(DWORD* buffer, int bufferWidth, int bufferHeight, int dx, int dy, int w, int h, HBITMAP dib, int sx,
                  int sy);
