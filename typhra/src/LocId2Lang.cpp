/*
 * Spreads one table of languages over two arrays indexed by language id when the global object is
 * constructed, so that each lookup is a bounds check and an index.
 */
#include "LocId2Lang.h"

#include "Log.h"

namespace {
const std::u16string kEmpty;

struct LangEntry {
  DWORD id;
  const char16_t* abbr;
  const char16_t* url;
};
constexpr LangEntry kLanguages[] = {
    {5, u"CZ", u".cz"},  {6, u"DK", u".dk"},  {7, u"DE", u".de"},  {8, u"GR", u".gr"},  {9, u"EN", u".gov"},
    {10, u"ES", u".es"}, {11, u"FI", u".fi"}, {12, u"FR", u".fr"}, {14, u"HU", u".hu"}, {16, u"IT", u".it"},
    {19, u"NL", u".nl"}, {20, u"NO", u".no"}, {21, u"PL", u".pl"}, {22, u"PT", u".pt"}, {24, u"RO", u".ro"},
    {25, u"RU", u".ru"}, {27, u"SK", u".sk"}, {29, u"SE", u".se"},
};
}  // namespace

const CLocId2Lang g_LocId2Lang;

CLocId2Lang::CLocId2Lang() {
  // Table ids must stay below kCount, as they index the arrays unchecked; ids not listed, such as
  // 13, keep empty strings.
  for (const LangEntry& entry : kLanguages) {
    m_abbr[entry.id] = entry.abbr;
    m_url[entry.id] = entry.url;
  }
}

const std::u16string& CLocId2Lang::LocId2LangAbbr(DWORD id) const {
  // The range test comes before the index. The reference stays valid because both kEmpty and the
  // array outlive the call.
  const std::u16string& result = id < kCount ? m_abbr[id] : kEmpty;
  if (result.empty()) TYPHRA_LOG(2, u"[CLocId2Lang::LocId2LangAbbr] uLocId=%04X", static_cast<unsigned>(id));
  return result;
}

const std::u16string& CLocId2Lang::LocId2LangUrl(DWORD id) const {
  const std::u16string& result = id < kCount ? m_url[id] : kEmpty;
  if (result.empty()) TYPHRA_LOG(2, u"[CLocId2Lang::LocId2LangUrl] uLocId=%04X", static_cast<unsigned>(id));
  return result;
}
