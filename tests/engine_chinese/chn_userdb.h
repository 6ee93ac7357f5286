// A user phrase block for the tests: the host's memory, a mirror of its file kept
// only from the write callback's calls, and the inspector over both.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chinese/chnuserdb.h"
#include "chn_host.h"
#include "cudbcheck.h"

namespace qwo::test {

class UserBlock {
 public:
  explicit UserBlock(u16 size = 8192) : block_(size, 0), file_(size, 0) {}
  // A block from a cudbcheck source; the file starts as the same bytes.
  static UserBlock FromSource(const std::string& source);

  CudbHeader* header() { return reinterpret_cast<CudbHeader*>(block_.data()); }
  u16 size() const { return static_cast<u16>(block_.size()); }
  std::vector<u8>& bytes() { return block_; }
  // After the test changed bytes(): the host's file holds them too.
  void SyncFile() { file_ = block_; }
  const std::vector<u8>& file() const { return file_; }
  u64 writes = 0;

  // CudbActivate with the mirroring callback.
  EngineStatus Activate(ChineseContext* ctx);
  // The inspector's view; a problem fails the test, and so does a file that differs
  // from the block.
  cudbcheck::Report Check(const char* when = "") const;

 private:
  static int Write(u32 userValue, u8* destination, const u8* source, u32 length);
  std::vector<u8> block_;
  std::vector<u8> file_;
};

ChnPhrase Codes(std::initializer_list<u16> codes);
std::u16string Text(const ChnPhrase& p);

}  // namespace qwo::test
