// A device root with the user word folder, and the files of the store tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <platform/files.h>

#include "support.h"

namespace store_test {

// Gives the store tests a temporary device root with the word folder already made, plus helpers to
// put, read and compare whole store images. kPath and kHostPath name the same file, the first as
// the store opens it and the second relative to the root on the host, so both must change
// together.
inline constexpr DWORD kSize = 20480;
inline constexpr const WCHAR* kPath = u"\\Windows\\ZURUDEVA\\QorRudb.Rdb";
inline constexpr const char* kHostPath = "Windows/ZURUDEVA/QorRudb.Rdb";

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() { std::filesystem::create_directories(std::filesystem::path(device_.path()) / "Windows/ZURUDEVA"); }

  bool FileExists(const std::string& relative = kHostPath) const {
    return std::filesystem::exists(std::filesystem::path(device_.path()) / relative);
  }
  std::string FileBytes(const std::string& relative = kHostPath) const { return device_.Read(relative); }
  void PutFile(const std::string& bytes, const std::string& relative = kHostPath) const {
    // Removing a file that is not there is no error, so this also serves the first write.
    std::filesystem::remove(std::filesystem::path(device_.path()) / relative);  // also a read-only one
    device_.Write(relative, bytes);
  }

  testing_support::TempDevice device_;
};

// Compares images without printing kilobytes: the sizes, or the first differing offset.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size();
  }
  // Needs no bound: the sizes are equal and the strings differ, so a differing byte is met before
  // the end.
  size_t at = 0;
  while (actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "byte " << at << " is " << int(static_cast<unsigned char>(actual[at]))
                                       << " instead of " << int(static_cast<unsigned char>(expected[at]));
}

// The explicit size keeps zero bytes, and the result is a copy that later changes to the image do
// not reach.
inline std::string Image(const BYTE* data, DWORD size = kSize) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace store_test
