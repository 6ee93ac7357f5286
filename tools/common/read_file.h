// Reading a whole input file for the command-line tools: a folder, a missing file or one
// that cannot be read is an error with the reason, never an empty input.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tooltext {

// Reads path into bytes; on failure why holds the reason ("it is a folder", the system's
// text for the error).
inline bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* why) {
  auto fail = [&](const char* reason) {
    *why = reason;
    return false;
  };
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return fail(std::strerror(errno));
  struct stat st{};
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return fail("it is a folder");
  }
  bytes->clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  std::fclose(f);
  if (failed) return fail(std::strerror(error));
  return true;
}

}  // namespace tooltext
