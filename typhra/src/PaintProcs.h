// The paint procedures: a key's face drawn into its paint rectangle on the context of the
// layout window's off-screen bitmap.
#pragma once

#include <string>
#include <vector>

#include "KeyProcs.h"

// Percentages of the key height for the main characters and the long-press character.
extern DWORD g_uCharAreaPctg;
extern DWORD g_uLongPressCharAreaPctg;

void PaintCharProc(AbstractKey* key, HDC dc, const RECT* paintRect, HBITMAP bitmap, int sourceX);
void PaintFuncProc(AbstractKey* key, HDC dc, const RECT* paintRect, HBITMAP bitmap, int sourceX);
void PaintCyclicProc(AbstractKey* key, HDC dc, const RECT* paintRect, HBITMAP bitmap, int sourceX);
void PaintP12SpcProc(AbstractKey* key, HDC dc, const RECT* paintRect, HBITMAP bitmap, int sourceX);
void PaintLangProc(AbstractKey* key, HDC dc, const RECT* paintRect, HBITMAP bitmap, int sourceX);
void PaintPageInfoProc(AbstractKey* key, HDC dc, const RECT* paintRect, HBITMAP bitmap, int sourceX);

// The first count characters of a key's list as text, one unit each (the keys hold
// characters of the first plane).
std::u16string CharUnits(const std::vector<DWORD>& chars, size_t count);
