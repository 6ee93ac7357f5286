// siphost's report: one line per event on the standard output, written at once so the
// lines of the host, the application and the application-side input method stay in the
// order things happened.
#pragma once

#include <string>

namespace siphost {

// printf-style; a line feed is added.
void Out(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text in double quotes as UTF-8, with \", \\, \r, \n, \t and \xNN for other controls.
std::string Quote(std::u16string_view text);

// "U+0068"
std::string CodePoint(unsigned c);

}  // namespace siphost
