/*
 * Gives each process its own device folder, file access inside it, and checked byte copies for
 * database reads and store writes. WriteFile and ReadFile reach the folder through DeviceRoot()
 * with its default argument, so a target that wants the sample tree has to call DeviceRoot(true)
 * before either of them. Broken ends the process by abort, which skips the exit handler, so the
 * folder stays behind after a failure.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/device.h"

namespace fuzz {
namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

}  // namespace

const std::string& DeviceRoot(bool sampleTree) {
  // The first call settles the content: a later call with sampleTree true returns the existing
  // root without copying.
  if (!g_root.empty()) return g_root;
  namespace fs = std::filesystem;
  g_root = std::string(TYPHRA_FUZZ_WORK) + "/" + std::to_string(getpid());
  std::error_code ec;
  fs::remove_all(g_root, ec);
  fs::create_directories(g_root);
  if (sampleTree) {
    fs::copy(fs::path(TYPHRA_DEVICE_DIR), g_root, fs::copy_options::recursive);
  }
  std::atexit(RemoveRoot);
  PlatformSetDeviceRoot(g_root);
  return g_root;
}

void WriteFile(const std::string& relative, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = std::filesystem::path(DeviceRoot()) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
}

void WriteFile(const std::string& relative, const std::string& bytes) {
  WriteFile(relative, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(DeviceRoot()) / relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int ServeBytes(const std::uint8_t* data, std::size_t size, std::uint32_t offset, std::uint32_t count,
               std::uint8_t* buffer, std::uint32_t* got) {
  *got = 0;
  if (offset > size) return 1;
  // With size 100, offset 90 and count 20 this gives 10 bytes and success; offset 100 gives 0
  // bytes, also success.
  const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(count, size - offset));
  if (n != 0) std::memcpy(buffer, data + offset, n);
  *got = n;
  return 0;
}

void StoreWrite(std::uint8_t* base, std::size_t size, std::uint8_t* lastDestination, const std::uint8_t* lastSource,
                std::uint32_t count) {
  // Both pointers name the last byte of their range. A last destination at base + 3 has room for 4
  // bytes, so a count of 5 stops the program, as does a count of 0.
  if (count == 0 || lastDestination < base || lastDestination >= base + size ||
      static_cast<std::size_t>(lastDestination - base) + 1 < count) {
    Broken("a store write outside the image");
  }
  for (std::uint32_t i = 0; i < count; ++i) *(lastDestination - i) = *(lastSource - i);
}

void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz
