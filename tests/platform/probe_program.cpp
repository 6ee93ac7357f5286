// A program for the process-start tests: writes its command line to "\probe.txt" on its
// device root and ends with code 7. With "--environment" it writes instead the scene
// script it was given ("script:" and the variable's value, or "script:none") and prints a
// line to each of its standard output and error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/kernel.h"

int main(int argc, char** argv) {
  std::string line = argc > 1 ? argv[1] : "";
  line += argc > 2 ? "|extra" : "";
  if (line == "--environment") {
    const char* script = std::getenv("TYPHRA_SCENE_SCRIPT");
    line = std::string("script:") + (script != nullptr ? script : "none");
    std::printf("probe output\n");
    std::fflush(stdout);
    std::fprintf(stderr, "probe errors\n");
  }
  HANDLE h = CreateFileW(u"\\probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD n = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
  CloseHandle(h);
  return 7;
}
