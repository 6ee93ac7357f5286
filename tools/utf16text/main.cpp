// utf16text: writes a UTF-8 text file as UTF-16 little-endian text with the mark FF FE.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "read_file.h"
#include "utf8_text.h"

namespace {

const char Help[] = R"(usage: utf16text INPUT OUTPUT
       utf16text --help

Writes the UTF-8 text file INPUT to OUTPUT as UTF-16 little-endian text that begins
with the byte-order mark FF FE; line ends are kept as they are. Only the basic plane
is written: malformed UTF-8 or a character beyond U+FFFF is an error. Exit status 0
on success, 1 on any error.
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(Help, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs("usage: utf16text INPUT OUTPUT (utf16text --help)\n", stderr);
    return 1;
  }
  std::string text, why;
  if (!tooltext::ReadWholeFile(argv[1], &text, &why)) {
    std::fprintf(stderr, "utf16text: cannot read %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  std::u16string units;
  // Decoding comes before the output is opened, so bad input leaves an existing OUTPUT file
  // untouched.
  if (!tooltext::Utf8ToUnits(text, units)) {
    std::fprintf(stderr, "utf16text: %s is not UTF-8 text of the basic plane\n", argv[1]);
    return 1;
  }
  std::string bytes("\xFF\xFE", 2);
  // Low byte first, to match the mark: U+20AC goes out as AC 20, whatever the byte order of the
  // host.
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  // Binary mode keeps a platform that translates line ends from widening the byte 0A to 0D 0A,
  // which would shift the two-byte units after it.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One test covers open, write and flush, since a failed stream stays failed.
  if (!out.flush()) {
    std::fprintf(stderr, "utf16text: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
