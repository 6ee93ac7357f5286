// Where the sample keyboards put the letters: the key numbers of the 12-key
// pad (QorKdb0A09) and the key centres of the full keyboard (QorKdb0D09), for
// the tests, the benchmarks and the list demo that type words on them.
#pragma once

#include <string>
#include <utility>

namespace lxt {

// The pad's key of a lower-case letter: 1 "abc2" .. 8 "wxyz9"; 0 for anything else.
inline int PadKey(char16_t c) {
  const char16_t* keys[] = {u"abc", u"def", u"ghi", u"jkl", u"mno", u"pqrs", u"tuv", u"wxyz"};
  for (int k = 0; k < 8; ++k)
    if (std::u16string(keys[k]).find(c) != std::u16string::npos) return k + 1;
  return 0;
}

// The centre of a lower-case letter's key on the full keyboard (24 x 20
// keys, rows at 0, 20, 40); (0, 0) for anything else.
inline std::pair<double, double> KeyCentre(char16_t c) {
  const std::u16string rows[] = {u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};
  const double left[] = {0, 12, 36};
  for (int r = 0; r < 3; ++r) {
    const auto i = rows[r].find(c);
    if (i != std::u16string::npos) return {left[r] + 24.0 * static_cast<double>(i) + 11.5, 20.0 * r + 9.5};
  }
  return {0, 0};
}

}  // namespace lxt
