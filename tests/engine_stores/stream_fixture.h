// Building user-data streams by hand and exporting a whole store, for the
// stream tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "stores/userdata.h"

namespace qwo::test {

using Bytes = std::vector<u8>;

// "03 00 0F · 01 ..." -> bytes; spaces and middle dots are ignored.
inline Bytes Hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<u8>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A record or field: tag, u16 length, value.
inline Bytes Framed(u8 tag, const Bytes& value) {
  Bytes out = {tag, static_cast<u8>(value.size() >> 8), static_cast<u8>(value.size() & 0xFF)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}
inline Bytes U16(u16 v) { return {static_cast<u8>(v >> 8), static_cast<u8>(v & 0xFF)}; }
inline Bytes Ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Whole export in calls of `capacity` bytes; every call must make progress.
inline Bytes ExportAll(LinguisticContext* ctx, u32 capacity, std::vector<UserDataExportState>* resumes = nullptr) {
  u32 totalBytes = 0, totalRecords = 0;
  EXPECT_EQ(UserDataExportSize(ctx, &totalBytes, &totalRecords), StatusOk);
  Bytes out;
  UserDataExportState state{};
  u32 records = 0;
  Bytes buffer(capacity);
  for (int calls = 0; records < totalRecords || calls == 0; ++calls) {
    u32 written = 0;
    u16 n = 0;
    EXPECT_EQ(UserDataExport(ctx, buffer.data(), capacity, &written, nullptr, &state, &n), StatusOk);
    if (n == 0 && totalRecords != 0) {
      ADD_FAILURE() << "no progress after " << records << " of " << totalRecords << " records";
      break;
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    records += n;
    if (resumes && records < totalRecords) resumes->push_back(state);
  }
  EXPECT_EQ(records, totalRecords);
  return out;
}

}  // namespace qwo::test
