/*
 * Turns image names and font descriptions into small numeric keys and makes the GDI objects behind
 * them on first use. Registering only records a name; the Get methods look the name up again by
 * key, load the object and keep it. Plain bitmaps and fonts stay until the destructor, while
 * layout images pass through two bounded lists: LoadVMBmp keeps decoded images in the slots of
 * m_VMLoader, and GetVMBmp keeps the bitmaps drawn from them. Both lists have the latest used
 * entry in front and drop the last one when full, so handles from them are only borrowed for a
 * short time.
 */
#include "ResMgr.h"

#include <algorithm>

#include "Log.h"
#include "XmlText.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {
constexpr LPCWSTR kSipKey = u"Software\\Vornic\\typhrasip";
constexpr LPCWSTR kCommonKey = u"Software\\Vornic\\SharedResource\\Common";

// The maps run from name to key, so finding a name by key walks the whole map; the callers that
// load objects do it only when nothing is cached.
std::u16string NameOf(const std::map<std::u16string, DWORD>& names, DWORD key) {
  for (const auto& [name, k] : names) {
    if (k == key) return name;
  }
  return {};
}
}  // namespace

ResMgr::ResMgr() {
  WCHAR skin[256] = {};
  if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, kSipKey, u"KeyskinFile", skin, 256)) || skin[0] == 0) {
    StringCchCopyW(skin, 256, u"Keyskin.dll");
  }
  m_hBmpDll = LoadLibraryW((std::u16string(u"\\windows\\") + skin).c_str());
  TYPHRA_LOG(1, u"[ResMgr::ResMgr] m_hBmpDll=%X", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(m_hBmpDll)));
  m_hUtilDll = LoadLibraryW(u"\\windows\\Pixmill.dll");
  TYPHRA_LOG(1, u"[ResMgr::ResMgr] m_hUtilDll=%X", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(m_hUtilDll)));
  if (m_hUtilDll != nullptr) {
    m_pfnLoadPng = reinterpret_cast<UTIL_LoadPNG2ARGB_Proc>(GetProcAddressW(m_hUtilDll, u"" PIXMILL_LOAD_PNG_EXPORT));
  }
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, kSipKey, u"CacheSize", &m_nCacheSize);
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, kSipKey, u"VMReserveSize", &m_nVMReserveSize);
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, kSipKey, u"VMSlotSize", &m_nVMSlotSize);
  // A cache without room, a slot of no bytes or a region smaller than one slot would leave
  // no image that can ever be drawn: the least sizes that hold one image each.
  m_nCacheSize = std::max<DWORD>(m_nCacheSize, 1);
  m_nVMSlotSize = std::max<DWORD>(m_nVMSlotSize, kVMImageHeaderSize + 1);
  // The slot size has to be final before this line, which raises the region to at least one slot.
  // The defaults 0x180000 and 0x60000 give room for 4 images.
  m_nVMReserveSize = std::max(m_nVMReserveSize, m_nVMSlotSize);
  m_VMLoader.Init(m_nVMReserveSize, m_nVMSlotSize);
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, kCommonKey, u"QualityForWestern", &m_nQualityForWestern);
}

ResMgr::~ResMgr() {
  for (auto& [key, font] : m_mapFonts) {
    if (font != nullptr) DeleteObject(font);
  }
  for (auto& [key, bitmap] : m_mapBmps) {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  for (auto& [key, bitmap] : m_lGdiCache) {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  // The slots go back before Deinit ends the loader that holds them. m_lastFont and m_lastBmp only
  // repeat handles from the maps, so they are not deleted a second time.
  for (auto& [key, slot] : m_lVMCache) m_VMLoader.Unload(slot);
  m_VMLoader.Deinit();
  if (m_hResBmp != nullptr) DeleteObject(m_hResBmp);
  if (m_hBmpDll != nullptr) FreeLibrary(m_hBmpDll);
  if (m_hUtilDll != nullptr) FreeLibrary(m_hUtilDll);
}

// All kinds draw from one counter: a first bitmap gets 1, a font after it 2, and the same bitmap
// name again 1. A key is therefore unique across the three name maps.
DWORD ResMgr::Register(std::map<std::u16string, DWORD>* names, const std::u16string& name) {
  if (name.empty()) return 0;
  auto it = names->find(name);
  if (it != names->end()) return it->second;
  DWORD key = m_nNextKey++;
  names->emplace(name, key);
  return key;
}

DWORD ResMgr::RegisterBmp(const std::u16string& name) {
  // Has to be asked before Register, which adds the name and would make it look known.
  bool known = m_mapBmpNames.count(name) != 0;
  DWORD key = Register(&m_mapBmpNames, name);
  if (key != 0 && !known) m_mapBmps.emplace(key, nullptr);
  return key;
}

DWORD ResMgr::RegisterVMBmp(const std::u16string& name) { return Register(&m_mapVMBmpNames, name); }

DWORD ResMgr::RegisterFont(LONG height, LONG weight, const std::u16string& face) {
  if (face.empty()) return 0;
  // Two 32-bit numbers with signs and the two plus signs need at most 24 characters, so the text
  // is not cut. Height -16, weight 400 and face "Sans" become "-16+400+Sans", which
  // CreateFontFromText takes apart again.
  WCHAR numbers[32];
  StringCchPrintfW(numbers, 32, u"%d+%d+", static_cast<int>(height), static_cast<int>(weight));
  std::u16string key = numbers + face;
  bool known = m_mapFontNames.count(key) != 0;
  DWORD result = Register(&m_mapFontNames, key);
  if (!known) m_mapFonts.emplace(result, nullptr);
  return result;
}

// Multiplies by 33 and adds each character, wrapping at 32 bits. For "a": 5381 * 33 + 97 = 177670,
// the remainder by 32000 is 17670, and the id is 17671. Upper and lower case give different ids.
DWORD ResMgr::NameToResId(const std::u16string& name) {
  if (name.empty()) return 0;
  DWORD h = 5381;
  for (char16_t c : name) h = h * 33 + c;
  return h % 32000 + 1;
}

HBITMAP ResMgr::LoadBmp(const std::u16string& name) const {
  // A leading '+' marks a name for the PNG function and is cut off before the path is built.
  if (m_pfnLoadPng != nullptr && !name.empty() && name[0] == u'+') {
    return m_pfnLoadPng(typhra::WindowsFile(name.substr(1)).c_str(), 0);
  }
  return SHLoadImageFile(typhra::WindowsFile(name).c_str());
}

HBITMAP ResMgr::GetBmp(DWORD key) {
  // The pair starts as {0, nullptr}, so key 0 ends here with null. The shortcut stays valid
  // because bitmaps in the map are not deleted before the destructor.
  if (key == m_lastBmp.first) return m_lastBmp.second;
  auto it = m_mapBmps.find(key);
  if (it == m_mapBmps.end()) return nullptr;
  if (it->second == nullptr) {
    std::u16string name = NameOf(m_mapBmpNames, key);
    if (name.empty()) return nullptr;
    it->second = LoadBmp(name);
    TYPHRA_LOG(1, u"[ResMgr::GetBmp] itBmpName->first=%s, itBmpKey->second=%X", name.c_str(),
               static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(it->second)));
    // A failed load leaves null in the map and m_lastBmp as it was, so the next call tries the
    // file again.
    if (it->second == nullptr) return nullptr;
  }
  m_lastBmp = {key, it->second};
  return it->second;
}

HFONT ResMgr::CreateFontFromText(const std::u16string& text, DWORD quality) {
  // height+weight+face; the face ends at a further '+' or a line feed.
  size_t first = text.find(u'+');
  // In "-16+400+Sans" first is 3 and second is 7, which leaves "-16", "400" and "Sans". Without a
  // second '+' the weight runs to the end and the face is empty.
  size_t second = first == std::u16string::npos ? first : text.find(u'+', first + 1);
  std::u16string height = text.substr(0, first);
  std::u16string weight = first == std::u16string::npos ? u"" : text.substr(first + 1, second - first - 1);
  std::u16string face = second == std::u16string::npos ? u"" : text.substr(second + 1);
  face = face.substr(0, face.find(u'+'));
  face = face.substr(0, face.find(u'\n'));
  LOGFONTW lf{};
  lf.lfHeight = typhra::DecimalOrZero(height.c_str());
  lf.lfWeight = typhra::DecimalOrZero(weight.c_str());
  lf.lfQuality = static_cast<BYTE>(quality & 0xFF);
  // Cut to 31 characters so that the name and its terminator fit the LOGFONT field.
  face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
  StringCchCopyW(lf.lfFaceName, LF_FACESIZE, face.c_str());
  HFONT font = CreateFontIndirectW(&lf);
  TYPHRA_LOG(1, u"[ResMgr::GetFont] lf.lfHeight=%d, lf.lfWeight=%d, lf.lfFaceName=%s, itFontKey->second=%X",
             static_cast<int>(lf.lfHeight), static_cast<int>(lf.lfWeight), lf.lfFaceName,
             static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(font)));
  return font;
}

HFONT ResMgr::GetFont(DWORD key) {
  if (key == m_lastFont.first) return m_lastFont.second;
  auto it = m_mapFonts.find(key);
  if (it == m_mapFonts.end()) return nullptr;
  if (it->second == nullptr) {
    std::u16string text = NameOf(m_mapFontNames, key);
    if (text.empty()) return nullptr;
    // The quality counts only at this moment; a font already made keeps the one it was created
    // with.
    it->second = CreateFontFromText(text, m_nQualityForWestern);
    if (it->second == nullptr) return nullptr;
  }
  m_lastFont = {key, it->second};
  return it->second;
}

void* ResMgr::LoadVMBmp(DWORD key) {
  for (auto it = m_lVMCache.begin(); it != m_lVMCache.end(); ++it) {
    if (it->first == key) {
      // splice relinks the node without copying it, so the iterator still points at the entry
      // afterwards.
      m_lVMCache.splice(m_lVMCache.begin(), m_lVMCache, it);
      return it->second;
    }
  }
  // Room first, so a miss never holds more images than the region has slots.
  if (m_lVMCache.size() >= m_nVMReserveSize / m_nVMSlotSize && !m_lVMCache.empty()) {
    if (m_lVMCache.back().second != nullptr) m_VMLoader.Unload(m_lVMCache.back().second);
    m_lVMCache.pop_back();
  }
  std::u16string name = NameOf(m_mapVMBmpNames, key);
  if (name.empty()) return nullptr;
  void* slot = m_VMLoader.LoadImageFile(typhra::WindowsFile(name).c_str());
  TYPHRA_LOG(1, u"[ResMgr::LoadVMBmp] itVMBmpName->first=%s, hVMBmp=%X", name.c_str(),
             static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(slot)));
  // Failures are not cached, so a later call tries the file again.
  if (slot != nullptr) m_lVMCache.emplace_front(key, slot);
  return slot;
}

// The bitmap is found by key alone; width and height are used only when it is made.
HBITMAP ResMgr::GetVMBmp(DWORD key, HWND window, LONG width, LONG height) {
  for (auto it = m_lGdiCache.begin(); it != m_lGdiCache.end(); ++it) {
    if (it->first == key) {
      m_lGdiCache.splice(m_lGdiCache.begin(), m_lGdiCache, it);
      return it->second;
    }
  }
  if (m_lGdiCache.size() >= m_nCacheSize && !m_lGdiCache.empty()) {
    // The evicted bitmap is deleted at once, so a caller must not keep a handle across calls for
    // other keys.
    if (m_lGdiCache.back().second != nullptr) DeleteObject(m_lGdiCache.back().second);
    m_lGdiCache.pop_back();
  }
  void* slot = LoadVMBmp(key);
  if (slot == nullptr) {
    TYPHRA_LOG(2, u"[ResMgr::GetVMBmp] hVMBmp=%X", 0u);
    return nullptr;
  }
  HDC dc = GetDC(window);
  if (dc == nullptr) {
    TYPHRA_LOG(2, u"[ResMgr::GetVMBmp] hDC=%X", 0u);
    return nullptr;
  }
  HBITMAP bitmap = nullptr;
  if (HDC memory = CreateCompatibleDC(dc); memory == nullptr) {
    TYPHRA_LOG(2, u"[ResMgr::GetVMBmp] hMemDC=%X", 0u);
  } else {
    // Made from the window's context: a fresh memory context holds a monochrome bitmap, and one
    // compatible with it would be monochrome too.
    bitmap = CreateCompatibleBitmap(dc, width, height);
    if (bitmap == nullptr) {
      TYPHRA_LOG(2, u"[ResMgr::GetVMBmp] hBmp=%X", 0u);
    } else {
      HGDIOBJ old = SelectObject(memory, bitmap);
      m_VMLoader.Draw(memory, 0, 0, width, height, slot, 0, 0, SRCCOPY);
      // The bitmap has to leave the memory context before it is handed out, since it can be
      // selected into only one context at a time.
      SelectObject(memory, old);
    }
    DeleteDC(memory);
  }
  ReleaseDC(window, dc);
  if (bitmap != nullptr) m_lGdiCache.emplace_front(key, bitmap);
  return bitmap;
}

HBITMAP ResMgr::LoadResBitmap(DWORD resId) {
  if (m_hResBmp != nullptr) {
    DeleteObject(m_hResBmp);
    m_hResBmp = nullptr;
  }
  if (m_hBmpDll == nullptr) return nullptr;
  m_hResBmp = LoadBitmapW(m_hBmpDll, MAKEINTRESOURCEW(resId & 0xFFFF));
  return m_hResBmp;
}

std::u16string ResMgr::BmpName(DWORD key) const { return NameOf(m_mapBmpNames, key); }
std::u16string ResMgr::VMBmpName(DWORD key) const { return NameOf(m_mapVMBmpNames, key); }
std::u16string ResMgr::FontText(DWORD key) const { return NameOf(m_mapFontNames, key); }
