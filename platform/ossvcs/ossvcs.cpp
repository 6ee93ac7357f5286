// "\windows\ossvcs.dll": the OS-services library, of which only the text matcher (ordinal
// 123) is here. A text matches a query when the query, without regard to case, occurs in
// it; blanks, hyphens and parentheses count in neither, so "5550 1" finds "(555) 01-23".
#include <string>

#include "platform/types.h"

namespace {

char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

std::u16string Comparable(const WCHAR* text) {
  std::u16string s;
  for (; *text != 0; ++text) {
    if (*text == u' ' || *text == u'-' || *text == u'(' || *text == u')') continue;
    s += Fold(*text);
  }
  return s;
}

}  // namespace

// (query, candidate, mode, work area of 1,028 bytes) -> non-zero for a match. The mode and
// the work area are the caller's; this matcher needs neither.
extern "C" PLATFORM_API BOOL Ordinal123(const WCHAR* query, const WCHAR* candidate, INT, void*) {
  if (query == nullptr || candidate == nullptr) return FALSE;
  const std::u16string q = Comparable(query);
  if (q.empty()) return FALSE;
  return Comparable(candidate).find(q) != std::u16string::npos ? TRUE : FALSE;
}
