// The word list program's import file (UTF-16 text with the mark FF FE): any file is read
// line by line in pieces of every size the program asks for, or refused.
#include <cstdint>

#include "fuzz_support.h"
#include "binding/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DeviceRoot();
  fuzz::WriteFile("Windows/import.txt", data, size);
  Utf16LineReader reader;
  for (DWORD piece : {DWORD{65}, DWORD{1}, DWORD{7}}) {
    if (!reader.Load(u"\\Windows\\import.txt")) return 0;
    WCHAR line[66];
    DWORD lines = 0;
    while (DWORD n = reader.ReadLine(line, piece)) {
      if (n > piece || line[n] != 0) fuzz::Broken("a line piece longer than asked or unterminated");
      if (++lines > Utf16LineReader::MaxBytes) fuzz::Broken("more pieces than the file holds units");
    }
    reader.Free();
  }
  return 0;
}
