// The resource manager: image file names and font descriptions are registered once and
// known from then on by a resource key (one counter from 1 for all kinds; 0 means none).
#pragma once

#include <list>
#include <map>
#include <string>
#include <utility>

#include "VMImage.h"
#include "platform/kernel.h"
#include "pixmill.h"

#include "platform/gdi.h"
#include "platform/types.h"

class ResMgr {
 public:
  ResMgr();
  virtual ~ResMgr();
  ResMgr(const ResMgr&) = delete;
  ResMgr& operator=(const ResMgr&) = delete;

  // Empty names give 0; a name registered before gives its key again. Bitmaps and VM images
  // have separate name maps, so one name can have a key of each kind.
  DWORD RegisterBmp(const std::u16string& name);
  DWORD RegisterVMBmp(const std::u16string& name);
  // The font key text is "height+weight+face"; an empty face gives 0.
  DWORD RegisterFont(LONG height, LONG weight, const std::u16string& face);

  // The resource id of a cyclic key's image name: 1 to 32000, 0 for an empty name.
  static DWORD NameToResId(const std::u16string& name);

  // The images keys and layouts draw with, owned by the manager; null while no image of
  // that key can be had.
  HBITMAP GetBmp(DWORD key);
  HBITMAP GetVMBmp(DWORD key, HWND window, LONG width, LONG height);
  // The decoded layout image of a key, valid until the image cache evicts it.
  void* LoadVMBmp(DWORD key);
  HFONT GetFont(DWORD key);
  // Only the low 16 bits of the id count; the bitmap is valid until the next call.
  HBITMAP LoadResBitmap(DWORD resId);

  // The name a key was registered under (empty when none), for readers and tests.
  std::u16string BmpName(DWORD key) const;
  std::u16string VMBmpName(DWORD key) const;
  std::u16string FontText(DWORD key) const;

  DWORD m_nNextKey = 1;
  DWORD m_nCacheSize = 2;
  DWORD m_nVMReserveSize = 0x180000;
  DWORD m_nVMSlotSize = 0x60000;
  DWORD m_nQualityForWestern = 5;
  std::map<std::u16string, DWORD> m_mapFontNames;
  std::map<std::u16string, DWORD> m_mapBmpNames;
  std::map<std::u16string, DWORD> m_mapVMBmpNames;
  // Made on first use; a registered key starts without one.
  std::map<DWORD, HFONT> m_mapFonts;
  std::map<DWORD, HBITMAP> m_mapBmps;
  // Bitmaps made from layout images and the decoded images, most recently used first.
  std::list<std::pair<DWORD, HBITMAP>> m_lGdiCache;
  std::list<std::pair<DWORD, void*>> m_lVMCache;

 private:
  DWORD Register(std::map<std::u16string, DWORD>* names, const std::u16string& name);
  HBITMAP LoadBmp(const std::u16string& name) const;
  static HFONT CreateFontFromText(const std::u16string& text, DWORD quality);

  HBITMAP m_hResBmp = nullptr;
  HMODULE m_hBmpDll = nullptr;
  HMODULE m_hUtilDll = nullptr;
  std::pair<DWORD, HFONT> m_lastFont{0, nullptr};
  std::pair<DWORD, HBITMAP> m_lastBmp{0, nullptr};
  CVMImageLoader m_VMLoader;
  UTIL_LoadPNG2ARGB_Proc m_pfnLoadPng = nullptr;
};
