#include "platform/nls.h"

#include <vector>

namespace {

// Key layout: the primary weights of the characters (their folded letter, written as
// UTF-8 so that every byte is at least 0x20 and byte order follows code order), 0x01, one
// accent weight per character, 0x01, one case weight per character, 0x00. Trailing
// default weights (2) of the two later sections are left out, which keeps the order
// because the separator is below every weight and keeps most 32-letter words within 100
// bytes.
constexpr BYTE kSeparator = 0x01;
constexpr BYTE kDefaultWeight = 0x02;
constexpr BYTE kUpperWeight = 0x03;

struct Weights {
  WCHAR primary;
  BYTE accent;  // 0: none; else one more than the lower-case form's distance from U+00C0
  bool upper;
};

// Base letters of U+00C0-U+00DF; the lower-case forms at U+00E0-U+00FF share them (with
// U+00FF y in the place of U+00DF ss). '*' marks the two signs among them.
constexpr char kLatin1Base[] = "aaaaaaaceeeeiiiidnooooo*ouuuuyts";
// Base letters of U+0100-U+017F.
constexpr char kLatinExtABase[] =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrsssssssstttttt"
    "uuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(sizeof kLatin1Base == 33);
static_assert(sizeof kLatinExtABase == 129);

BYTE AccentOf(WCHAR lower) { return static_cast<BYTE>(lower - 0xC0 + 1); }

// The lower-case form of a Latin Extended-A letter; *upper when c is the capital.
WCHAR LatinExtALower(WCHAR c, bool* upper) {
  *upper = false;
  if (c == 0x0130) {  // capital I with dot: its small form is plain i, so it keeps its own
    *upper = true;
    return c;
  }
  if (c == 0x0131 || c == 0x0138 || c == 0x0149 || c == 0x017F) return c;  // no capital
  if (c == 0x0178) {                                                        // capital of U+00FF
    *upper = true;
    return 0x00FF;
  }
  const bool evenIsUpper = c < 0x0138 || (c >= 0x014A && c < 0x0178);
  *upper = (c % 2 == 0) == evenIsUpper;
  return *upper ? static_cast<WCHAR>(c + 1) : c;
}

Weights WeightsOf(WCHAR c) {
  if (c >= u'A' && c <= u'Z') return {static_cast<WCHAR>(c + 0x20), 0, true};
  if (c >= 0x00C0 && c <= 0x00FF && c != 0x00D7 && c != 0x00F7) {
    const bool upper = c <= 0x00DE;
    const WCHAR lower = upper ? static_cast<WCHAR>(c + 0x20) : c;
    const WCHAR base = c == 0x00FF ? u'y' : static_cast<WCHAR>(kLatin1Base[c & 0x1F]);
    return {base, AccentOf(lower), upper};
  }
  if (c >= 0x0100 && c <= 0x017F) {
    bool upper = false;
    const WCHAR lower = LatinExtALower(c, &upper);
    return {static_cast<WCHAR>(kLatinExtABase[c - 0x0100]), AccentOf(lower), upper};
  }
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return {static_cast<WCHAR>(c + 0x20), 0, true};
  if (c >= 0x0410 && c <= 0x042F) return {static_cast<WCHAR>(c + 0x20), 0, true};
  if (c >= 0x0400 && c <= 0x040F) return {static_cast<WCHAR>(c + 0x50), 0, true};
  return {c, 0, false};
}

bool Ignorable(WCHAR c) { return c < 0x20 || c == 0x7F; }

void PutPrimary(std::vector<BYTE>* key, WCHAR w) {
  if (w < 0x80) {
    key->push_back(static_cast<BYTE>(w));
  } else if (w < 0x800) {
    key->push_back(static_cast<BYTE>(0xC0 | w >> 6));
    key->push_back(static_cast<BYTE>(0x80 | (w & 0x3F)));
  } else {
    key->push_back(static_cast<BYTE>(0xE0 | w >> 12));
    key->push_back(static_cast<BYTE>(0x80 | (w >> 6 & 0x3F)));
    key->push_back(static_cast<BYTE>(0x80 | (w & 0x3F)));
  }
}

// Appends a section of per-character weights without its trailing default weights.
void PutSection(std::vector<BYTE>* key, const std::vector<BYTE>& weights) {
  size_t n = weights.size();
  while (n > 0 && weights[n - 1] == kDefaultWeight) --n;
  key->insert(key->end(), weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

int LCMapStringW(LCID, DWORD mapFlags, LPCWSTR src, int cchSrc, LPWSTR dest, int cchDest) {
  if (mapFlags != LCMAP_SORTKEY) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (src == nullptr || cchSrc < -1 || cchDest < 0 || (cchDest > 0 && dest == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  if (cchSrc == -1) {
    while (src[length] != 0) ++length;
  } else {
    length = static_cast<size_t>(cchSrc);
  }

  std::vector<BYTE> key, accents, cases;
  for (size_t i = 0; i < length; ++i) {
    if (Ignorable(src[i])) continue;
    const Weights w = WeightsOf(src[i]);
    PutPrimary(&key, w.primary);
    accents.push_back(static_cast<BYTE>(kDefaultWeight + w.accent));
    cases.push_back(w.upper ? kUpperWeight : kDefaultWeight);
  }
  key.push_back(kSeparator);
  PutSection(&key, accents);
  key.push_back(kSeparator);
  PutSection(&key, cases);
  key.push_back(0);

  const int size = static_cast<int>(key.size());
  if (cchDest == 0) return size;
  if (size > cchDest) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  auto* out = reinterpret_cast<BYTE*>(dest);
  for (int i = 0; i < size; ++i) out[i] = key[static_cast<size_t>(i)];
  return size;
}
