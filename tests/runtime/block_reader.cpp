// RuntimeBlockReader: a second process that maps the word symbol buffer another
// process filled and checks what it finds there. Its one argument is the text the
// first lower-case forms of the symbols must spell. Exit 0 when they do, 1 when
// the buffer holds something else, 2 when there is no such block.
#include <cstdio>
#include <string>

#include "common/records.h"
#include "platform/kernel.h"

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  const std::string expected = argv[1];
  // The host convention: the record follows a 4-byte head.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(rt::WordSymbInfo) + 4, rt::WordSymbInfoBlockName);
  if (mapping == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return 2;
  auto* view = static_cast<const rt::u8*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (view == nullptr) return 2;
  const auto* w = reinterpret_cast<const rt::WordSymbInfo*>(view + 4);

  std::string seen;
  for (rt::u32 i = 0; i < rt::SymbolCountOf(*w); ++i) seen += static_cast<char>(w->symbols[i].groups[0].lower[0]);
  const bool addressesClear = w->charFilter == 0 && w->charFilterValue == 0 && w->entries == 0 && w->self == 0 &&
                              w->state == 0;
  int result = 0;
  if (seen != expected || !addressesClear) {
    std::fprintf(stderr, "RuntimeBlockReader: read \"%s\" (address slots %s), expected \"%s\"\n", seen.c_str(),
                 addressesClear ? "clear" : "set", expected.c_str());
    result = 1;
  }
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return result;
}
