// Clipview: records that it was started, and with which tutorial file, as one line of
// "\Windows\Clipview.log" (UTF-8; the file is made when missing).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: Clipview FILE\n"
        "Stands in for the tutorial player: appends FILE (a device path) as one line to\n"
        "\\Windows\\Clipview.log under the device root.\n");
    return 0;
  }
  if (argc != 2 || argv[1][0] == 0) return 2;
  HANDLE log = CreateFileW(u"\\Windows\\Clipview.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 1;
  std::string line = std::string(argv[1]) + "\n";
  DWORD written = 0;
  bool ok = SetFilePointer(log, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
            WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
            written == line.size();
  CloseHandle(log);
  return ok ? 0 : 1;
}
