// Drawing: memory bitmaps (32-bit ARGB and 16-bit 5-6-5 or 5-5-5 pixels), display contexts
// over them, blits, fills and blends, text drawn with FreeType from the DejaVu fonts, image
// files (BMP, PNG) and PNG pictures of any bitmap.
//
// Pixels: a 32-bit pixel lies in memory as blue, green, red, alpha (0xAARRGGBB read as a
// little-endian word); a 5-6-5 pixel has red in bits 11-15, green in 5-10, blue in 0-4.
// A COLORREF is 0x00BBGGRR. Colours go to 5-6-5 by dropping low bits (RGB(0x50,0xA8,0) is
// 0x5540) and come back with the high bits repeated in the low ones (0xFFFF is white).
// Painting (fills, text) is opaque: it writes alpha 255. Copies keep the source's alpha.
//
// Handles of drawing objects are pointer types with values below 2^31, like kernel handles,
// but from a table of their own; a handle is never reused after its object is deleted.
// A bitmap is selected into at most one memory context at a time; deleting a bitmap that a
// context still holds fails, as on the device. Contexts and bitmaps may be used from any
// thread, one thread at a time for each context.
#pragma once

#include "platform/types.h"

// ---- handles and basic records -----------------------------------------------------------
struct HDC__;
typedef HDC__* HDC;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HFONT__;
typedef HFONT__* HFONT;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HPEN__;
typedef HPEN__* HPEN;
typedef void* HGDIOBJ;

typedef DWORD COLORREF;
#define RGB(r, g, b)                                                                               \
  (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFFu

// ---- bitmaps -------------------------------------------------------------------------------
struct BITMAP {
  LONG bmType;  // 0
  LONG bmWidth;
  LONG bmHeight;      // always positive
  LONG bmWidthBytes;  // bytes per row
  WORD bmPlanes;      // 1
  WORD bmBitsPixel;   // 16 or 32
  LPVOID bmBits;      // first row in memory (the bottom row of a bottom-up bitmap)
};
typedef BITMAP* LPBITMAP;

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows from the top
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// With BI_BITFIELDS the three colour masks (red, green, blue) follow the header in
// bmiColors, read as DWORDs.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;  // biHeight keeps its sign
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

#define BI_RGB 0u
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u

// 32 bits (BI_RGB, or BI_BITFIELDS with masks 0xFF0000, 0xFF00, 0xFF) and 16 bits (BI_RGB is
// 5-5-5; BI_BITFIELDS with masks 0xF800, 0x07E0, 0x001F is 5-6-5, with 0x7C00, 0x03E0, 0x001F
// 5-5-5). Rows are padded to 4 bytes; pixels start zero. The section must be null. The
// pixel address goes to *bits when bits is not null. Other formats, a width or height of 0,
// more than 16384 on a side or more than 2^24 pixels: null with ERROR_INVALID_PARAMETER.
PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                      DWORD offset);
// A 32-bit top-down bitmap (the screen's format, whatever the context holds), black.
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// ---- contexts and objects ------------------------------------------------------------------
// A memory context (the argument may be null or any context) holding a 1 x 1 stock bitmap
// until a bitmap is selected (drawing into it fails), the stock font, a white brush, black
// text on an opaque white background.
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
PLATFORM_API BOOL DeleteDC(HDC dc);

// Selects a bitmap, font, brush or pen and gives the one it replaced; null on failure (a
// bitmap into a context that draws into a window surface, or one already held by another
// context).
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Stock objects always succeed and stay; a bitmap still selected gives FALSE.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
// BITMAP or DIBSECTION of a bitmap, LOGFONTW of a font; a null buffer gives the size.
PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
#define GetObject GetObjectW
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10
// The object of that kind the context holds.
PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
PLATFORM_API HGDIOBJ GetStockObject(int object);

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour);

// System colours carry the index flag, as on the device. A brush value of a colour index
// plus 1 (the form window classes use) fills with that system colour.
#define SYS_COLOR_INDEX_FLAG 0x40000000
#define COLOR_SCROLLBAR (0 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BACKGROUND (1 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVECAPTION (2 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTION (3 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENU (4 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOW (5 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWFRAME (6 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENUTEXT (7 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWTEXT (8 | SYS_COLOR_INDEX_FLAG)
#define COLOR_CAPTIONTEXT (9 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVEBORDER (10 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVEBORDER (11 | SYS_COLOR_INDEX_FLAG)
#define COLOR_APPWORKSPACE (12 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHT (13 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHTTEXT (14 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNFACE (15 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNSHADOW (16 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRAYTEXT (17 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNTEXT (18 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTIONTEXT (19 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNHIGHLIGHT (20 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DDKSHADOW (21 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DLIGHT (22 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOTEXT (23 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOBK (24 | SYS_COLOR_INDEX_FLAG)
#define COLOR_STATIC (25 | SYS_COLOR_INDEX_FLAG)
#define COLOR_STATICTEXT (26 | SYS_COLOR_INDEX_FLAG)
// The index with or without the flag; an unknown index gives 0.
PLATFORM_API DWORD GetSysColor(int index);
// A stock brush of that colour; null for an unknown index.
PLATFORM_API HBRUSH GetSysColorBrush(int index);

// ---- drawing -------------------------------------------------------------------------------
// Coordinates are the context's: a memory context draws at (0, 0) of its bitmap; a surface
// context (below) adds its origin. Everything is clipped to the target bitmap and the
// context's clip rectangle.
#define SRCCOPY 0x00CC0020u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
// Copies the part of the source rectangle that lies inside the source bitmap; other raster
// operations than these three give FALSE with ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Nearest-pixel scaling (each target pixel takes the source pixel under its centre); sizes
// must be positive.
#define COLORONCOLOR 3
#define STRETCH_DELETESCANS COLORONCOLOR
PLATFORM_API BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                             int srcHeight, DWORD rop);
PLATFORM_API int SetStretchBltMode(HDC dc, int mode);  // kept, nearest pixel always

// Pixels of a device-independent bitmap in memory (32, 24 or 16 bits as for
// CreateDIBSection, 24-bit BI_RGB too) to the context. Source rows count from the top for
// a top-down bitmap and from the bottom for a bottom-up one. SetDIBitsToDevice takes lines
// startScan .. startScan + lines - 1 of the bitmap as present; StretchDIBits scales. Both
// give the number of lines given (0 on failure).
PLATFORM_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                                   UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
PLATFORM_API int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                               int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Source-over blending. Without AC_SRC_ALPHA every channel is mixed by the constant alpha.
// With it the source is taken as premultiplied (colour already scaled by its alpha):
// target = source × constant / 255 + target × (255 − source alpha × constant / 255) / 255.
// Both rectangles must lie inside their bitmaps; the source is scaled to the target
// rectangle.
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
PLATFORM_API BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                             int srcHeight, BLENDFUNCTION blend);

// Fills with the brush's colour (a null-brush fill does nothing); the rectangle excludes
// its right and bottom edges.
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);                   // CLR_INVALID outside
PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);  // the colour set, or CLR_INVALID

// ---- fonts and text ------------------------------------------------------------------------
#define LF_FACESIZE 32
struct LOGFONTW {
  LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: the default
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;
#define LOGFONT LOGFONTW

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0

// Every face name maps to a DejaVu face: names with "Mono" or "Courier" to DejaVu Sans
// Mono, with "Serif" or "Times" to DejaVu Serif, with "Condensed" or "Narrow" to DejaVu
// Sans Condensed (when installed), all others ("Tahoma", "Arial", "Segoe UI", ...) to
// DejaVu Sans; weights from 600 take the bold face, lfItalic the oblique one when
// installed. NONANTIALIASED_QUALITY draws without anti-aliasing. Without the DejaVu fonts
// the call fails with ERROR_FILE_NOT_FOUND and says so once on the standard error stream.
PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
#define CreateFontIndirect CreateFontIndirectW

#define TRANSPARENT 1
#define OPAQUE 2
PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF colour);  // gives the previous one
PLATFORM_API COLORREF GetTextColor(HDC dc);
PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF colour);
PLATFORM_API COLORREF GetBkColor(HDC dc);
PLATFORM_API int SetBkMode(HDC dc, int mode);  // gives the previous mode, 0 on failure
PLATFORM_API int GetBkMode(HDC dc);

#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_END_ELLIPSIS 0x00008000u
// Draws text in the rectangle with the context's font, text colour and background mode
// (an opaque background fills each line's box). count -1: text is zero-terminated.
// Without DT_SINGLELINE the text breaks at line feeds, and with DT_WORDBREAK also at
// blanks where a line would pass the right edge. DT_VCENTER and DT_BOTTOM place the block
// of lines with or without DT_SINGLELINE; a single line DT_VCENTER centres by the height its
// letters really reach (ascenders to descenders), not by the font's line box. Without DT_NOPREFIX "&&" shows "&" and a single
// "&" is dropped. DT_END_ELLIPSIS cuts a line that does not fit and ends it with "...".
// Clipped to the rectangle unless DT_NOCLIP. DT_CALCRECT draws nothing and sets the
// rectangle's right (unless DT_WORDBREAK) and bottom to the text's extent. Gives the text's
// height (with DT_VCENTER or DT_BOTTOM the offset of its bottom from the rectangle's top),
// 0 on failure.
PLATFORM_API int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
#define DrawText DrawTextW

// The advance width of the characters and the line height of the context's font.
PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
#define GetTextExtentPoint32 GetTextExtentPoint32W

struct TEXTMETRICW {
  LONG tmHeight;  // ascent + descent: the line height
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
PLATFORM_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
#define GetTextMetrics GetTextMetricsW

// ---- images --------------------------------------------------------------------------------
// The shell's image loader: a BMP (1, 4, 8, 16, 24 or 32 bits, uncompressed or bit fields)
// or PNG file, told apart by its first bytes, named by a device path, as a 32-bit top-down
// bitmap with a pixel address (BMP pixels get alpha 255 unless a 32-bit file carries
// alpha; PNG alpha is kept as stored, not premultiplied). Null on failure:
// ERROR_FILE_NOT_FOUND (or the file error) when it cannot be read, ERROR_BAD_FORMAT for a
// damaged, truncated or unsupported file and for images of more than 16384 pixels on a
// side or 2^24 pixels.
#define ERROR_BAD_FORMAT 11L
PLATFORM_API HBITMAP SHLoadImageFile(LPCWSTR fileName);

// Resource names: an integer id in the low 16 bits of a pointer value.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
// A bitmap resource of a loaded library, which the caller deletes. Our libraries carry
// their bitmaps behind the export PLATFORM_BITMAP_RESOURCE_EXPORT (a
// PlatformBitmapResourceProc); a library without it, or a name it does not know, gives
// null with ERROR_RESOURCE_TYPE_NOT_FOUND.
typedef HBITMAP (*PlatformBitmapResourceProc)(LPCWSTR name);
#define PLATFORM_BITMAP_RESOURCE_EXPORT "PlatformBitmapResource"
PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);
#define LoadBitmap LoadBitmapW

// ---- device capabilities ---------------------------------------------------------------------
// Every context tells the screen's: its size, 32 bits per pixel, 96 pixels per inch.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90
PLATFORM_API int GetDeviceCaps(HDC dc, int index);

// ---- platform extensions -------------------------------------------------------------------
// A context that draws into a bitmap it does not select (a window's surface): logical (0, 0)
// is (originX, originY) of the bitmap and drawing is clipped to clip (bitmap coordinates;
// null: the whole bitmap). It can be a blit source. No bitmap can be selected into it.
// Deleted with DeleteDC; the bitmap must outlive it.
PLATFORM_API HDC PlatformCreateSurfaceDC(HBITMAP surface, int originX, int originY, const RECT* clip);
// Writes a bitmap as an opaque 8-bit RGB PNG to a host file: what a screen would show.
PLATFORM_API BOOL PlatformWriteBitmapPng(HBITMAP bitmap, const char* hostPath);
// The same with the alpha channel of a 32-bit bitmap kept (RGBA).
PLATFORM_API BOOL PlatformWriteBitmapPngAlpha(HBITMAP bitmap, const char* hostPath);
