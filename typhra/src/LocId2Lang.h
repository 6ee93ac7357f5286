// The two-letter label of the language key and the web-address ending of the web key's
// chooser, by primary language id (the low byte of a layout id).
#pragma once

#include <string>

#include "platform/types.h"

class CLocId2Lang {
 public:
  static constexpr DWORD kCount = 32;
  CLocId2Lang();
  // Empty (with a log line) for a language without a label and an id of 32 or more.
  const std::u16string& LocId2LangAbbr(DWORD id) const;
  const std::u16string& LocId2LangUrl(DWORD id) const;

 private:
  std::u16string m_abbr[kCount];
  std::u16string m_url[kCount];
};

extern const CLocId2Lang g_LocId2Lang;
