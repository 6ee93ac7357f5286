// kdbwrite: builds a signed keyboard database (KDB) from a keyboard source text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "kdb_writer.h"
#include "read_file.h"

namespace {

// The command reads the whole source into memory, parses it into a Keyboard, builds the signed
// bytes and writes them in one go. A step runs only if the one before it succeeded, and the output
// file is opened after the build, so a faulty source leaves an existing output untouched. Messages
// about failures go to stderr with exit status 1, while the help text goes to stdout with status
// 0.
const char Help[] = R"(usage: kdbwrite SOURCE OUTPUT
       kdbwrite --help

Builds the keyboard database OUTPUT from the keyboard source SOURCE and signs it
with its integrity checksum. Exit status 0 on success, 1 on any error (the message
names the source line).

Source format: one statement per line; '#' starts a comment; numbers are decimal
or 0x-hexadecimal; characters are a quoted UTF-8 text ("abc", with \\, \" and
\uXXXX escapes). Rectangles are L T R B, inclusive at all four edges, in the
keyboard's own units (the pixels of the keyboard panel).

  keyboard ID            keyboard id, e.g. 0x0D09 (high byte layout type, low byte language)
  name "TEXT"            up to 32 bytes kept in the file's leading bytes (optional)
  content MAJOR MINOR    content version shown in the version text (default 1 0)
  variant N              keyboard variant shown in the version text (default 0)
  words A B              the two header words readers keep (default 0 0)
  type N / layout N / format N
                         header bytes; defaults 2 / 3 / 1 are what the readers accept

  page L T R B           a new page (pages are numbered from 0 in file order)
  region L T R B         a new region of the current page; regions are searched in order
  keys L T R B rows R cols C cellw W cellh H
                         a key-list block: free key rectangles, the R x C grid of
                         W x H cells only narrows the search
    key L T R B [kind K] [label I] "CHARS"
                         a character key (kind default 1; label: index of the key's own
                         character); more than 16 characters need kind 6
    string L T R B "CHARS"
                         a string key (kind 4): each character becomes a symbol
    func L T R B code N  a function key (kind 5): a tap reports code N (not 0), adds no symbol
  grid L T R B rows R cols C cellw W cellh H [kind K]
                         a grid block (kind default 1): every cell offers its own key
                         and weighted neighbours
    list NAME [kind K] [at L T R B] "CHARS"
                         one grid key: at most 16 characters, the first its own
    cell COLUMN ROW NAME [NAME:WEIGHT ...]
                         the keys a tap in that cell offers: its own key first (weight
                         255 unless given), then neighbours with weights 0-255
    auto [reach D] [max N]
                         cells without a cell line are worked out from the lists' at
                         rectangles: the key under the cell's centre, then up to N
                         (default 4) other keys within distance D (default 16), the
                         nearer the heavier

Key numbers count the keys of a page in region order, block order and key (or
list) order, from 0.
)";

}  // namespace

int main(int argc, char** argv) {
  // Help is recognised only as the sole argument; another single argument falls through to the
  // usage error below.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(Help, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs("usage: kdbwrite SOURCE OUTPUT (kdbwrite --help for the source format)\n", stderr);
    return 1;
  }
  std::string text, why;
  if (!tooltext::ReadWholeFile(argv[1], &text, &why)) {
    std::fprintf(stderr, "kdbwrite: cannot read %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  kdbwrite::Keyboard keyboard;
  std::string error;
  std::vector<uint8_t> file;
  // The short circuit keeps Build from seeing a half-parsed keyboard, and whichever call fails has
  // filled error. Build is called without its last argument, so the strict checks apply.
  if (!kdbwrite::ParseSource(text, &keyboard, &error) || !kdbwrite::Build(keyboard, &file, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Binary mode matters because newline translation on some platforms would insert bytes, shifting
  // the stored offsets and spoiling the checksum. An existing file is replaced, not extended.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // Flushing pushes buffered bytes out while an error can still be reported; the destructor would
  // swallow it. A failed open or write has already set the stream's error state, so this one test
  // covers those cases too.
  if (!out.flush()) {
    std::fprintf(stderr, "kdbwrite: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
