#include "ResMgr.h"

#include "platform/text.h"

ResMgr::ResMgr() = default;
ResMgr::~ResMgr() = default;

DWORD ResMgr::Register(std::map<std::u16string, DWORD>* names, const std::u16string& name) {
  if (name.empty()) return 0;
  auto it = names->find(name);
  if (it != names->end()) return it->second;
  DWORD key = m_nNextKey++;
  names->emplace(name, key);
  return key;
}

DWORD ResMgr::RegisterBmp(const std::u16string& name) {
  bool known = m_mapBmpNames.count(name) != 0;
  DWORD key = Register(&m_mapBmpNames, name);
  if (key != 0 && !known) m_mapBmps.emplace(key, nullptr);
  return key;
}

DWORD ResMgr::RegisterVMBmp(const std::u16string& name) { return Register(&m_mapVMBmpNames, name); }

DWORD ResMgr::RegisterFont(LONG height, LONG weight, const std::u16string& face) {
  if (face.empty()) return 0;
  WCHAR numbers[32];
  StringCchPrintfW(numbers, 32, u"%d+%d+", static_cast<int>(height), static_cast<int>(weight));
  std::u16string key = numbers + face;
  bool known = m_mapFontNames.count(key) != 0;
  DWORD result = Register(&m_mapFontNames, key);
  if (!known) m_mapFonts.emplace(result, nullptr);
  return result;
}

DWORD ResMgr::NameToResId(const std::u16string& name) {
  if (name.empty()) return 0;
  DWORD h = 5381;
  for (char16_t c : name) h = h * 33 + c;
  return h % 32000 + 1;
}

// Images are not loaded yet: every key draws without its bitmap.
HBITMAP ResMgr::GetBmp(DWORD) { return nullptr; }
HBITMAP ResMgr::GetVMBmp(DWORD, HWND, LONG, LONG) { return nullptr; }
HBITMAP ResMgr::LoadResBitmap(DWORD) { return nullptr; }

namespace {
std::u16string NameOf(const std::map<std::u16string, DWORD>& names, DWORD key) {
  for (const auto& [name, k] : names) {
    if (k == key) return name;
  }
  return {};
}
}  // namespace

std::u16string ResMgr::BmpName(DWORD key) const { return NameOf(m_mapBmpNames, key); }
std::u16string ResMgr::VMBmpName(DWORD key) const { return NameOf(m_mapVMBmpNames, key); }
std::u16string ResMgr::FontText(DWORD key) const { return NameOf(m_mapFontNames, key); }
