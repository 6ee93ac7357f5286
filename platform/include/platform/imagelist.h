// Image lists: equal-sized images kept together with their masks, as the input panel host
// shows the input method's icon.
#pragma once

#include "platform/gdi.h"
#include "platform/types.h"

struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x0001u
#define ILC_COLOR 0x0000u
#define ILC_COLOR16 0x0010u
#define ILC_COLOR32 0x0020u
#define ILD_NORMAL 0x0000u
#define ILD_TRANSPARENT 0x0001u

// Images of cx × cy pixels; initial and grow are size hints. Null for a size of 0 or less.
PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST list);
PLATFORM_API int ImageList_GetImageCount(HIMAGELIST list);
PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Adds the bitmap cut into images of the list's width, left to right (a bitmap narrower
// than one image adds one image, the rest transparent); gives the index of the first, or
// -1. Add takes the mask from a bitmap whose non-black pixels are transparent (null: none);
// AddMasked makes pixels of the mask colour transparent. The bitmaps stay the caller's and
// are not changed.
PLATFORM_API int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
PLATFORM_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour);
// Index -1 removes every image.
PLATFORM_API BOOL ImageList_Remove(HIMAGELIST list, int index);
// Draws an image at (x, y); transparent pixels are left alone when the list has masks
// (ILC_MASK), else drawn.
PLATFORM_API BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
