// The Chinese user phrase block: a block from outside (the input's first 8,192 bytes) is
// activated over the Pinyin test database, then the rest of the input adds, deletes,
// reads, counts and searches phrases and activates the block again. Every write stays
// inside the block, and the block is sound (by the inspector and the module's own walk
// check) after activation and after every operation.
#include <cstdint>
#include <cstring>
#include <string>

#include "cudb_ops.h"
#include "cudbcheck.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cudbops::Engine* engine = new cudbops::Engine;  // the database attaches once
  std::vector<std::uint8_t>& block = engine->block();
  const std::size_t blockBytes = size < block.size() ? size : block.size();
  std::fill(block.begin(), block.end(), 0);
  std::memcpy(block.data(), data, blockBytes);
  auto check = [&](const char* op) {
    if (engine->ctx()->userDb == nullptr) return;  // another database's block, left alone
    const cudbcheck::Report report = cudbcheck::Inspect(block.data(), block.size());
    if (!report.ok()) fuzz::Broken(std::string("an unsound block after ") + op + ":\n" + report.Describe());
    if (!qwo::CudbWalkCheck(reinterpret_cast<const qwo::CudbHeader*>(block.data()), static_cast<qwo::u16>(block.size())))
      fuzz::Broken(std::string("the walk check fails after ") + op);
  };
  engine->Activate();
  check("activation");
  cudbops::Run(*engine, data + blockBytes, size - blockBytes, check);
  return 0;
}
