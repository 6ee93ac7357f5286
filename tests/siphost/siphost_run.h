// Runs the siphost program on its own copy of the sample device tree and reads what it
// printed and the pictures it wrote.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "support.h"

namespace siphost_test {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string out;
  std::string err;
  // How often a line holding text was printed.
  int Count(const std::string& text) const {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
  bool Has(const std::string& text) const { return out.find(text) != std::string::npos; }
  // The output lines that start with prefix.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SiphostRun : public ::testing::Test {
 protected:
  SiphostRun() {
    root_ = device_.path();
    fs::copy(fs::path(TYPHRA_DEVICE_DIR) / "Windows", root_ / "Windows", fs::copy_options::recursive);
    fs::copy_file(fs::path(TYPHRA_DEVICE_DIR) / "registry.txt", root_ / "registry.txt");
  }

  // Runs siphost on the device copy from inside it, so relative files land there. env
  // entries "NAME=value" set a variable for it, "NAME" takes one away.
  Result Run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), {SIPHOST_PATH, "--device", root_.string()});
    const fs::path out = root_ / "siphost.out", err = root_ / "siphost.err";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      if (chdir(root_.c_str()) != 0) _exit(126);
      for (const std::string& v : env) {
        const size_t equals = v.find('=');
        if (equals == std::string::npos) {
          unsetenv(v.c_str());
        } else {
          setenv(v.substr(0, equals).c_str(), v.substr(equals + 1).c_str(), 1);
        }
      }
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    Result r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  // The pixels of a picture siphost wrote under the device root.
  std::vector<DWORD> Pixels(const std::string& name, int* width, int* height) {
    std::u16string path = u"\\" + std::u16string(name.begin(), name.end());
    HBITMAP bitmap = SHLoadImageFile(path.c_str());
    std::vector<DWORD> pixels;
    if (bitmap == nullptr) return pixels;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    *width = info.bmWidth;
    *height = info.bmHeight;
    for (LONG y = 0; y < info.bmHeight; ++y) {
      const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(info.bmBits) + y * info.bmWidthBytes);
      pixels.insert(pixels.end(), row, row + info.bmWidth);
    }
    DeleteObject(bitmap);
    return pixels;
  }

  testing_support::TempDevice device_;
  fs::path root_;
};

}  // namespace siphost_test
