// Writes the seeds of fuzz_asdb: store images the engine itself filled (empty, some pairs,
// nearly full), each followed by a few operations.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "asdb_ops.h"
#include "stores/asdb.h"

namespace {

using namespace qwo;

// Both pointers name the last byte of their ranges, so the copy runs from the end downwards: a
// count of 2 writes lastDestination, then the byte before it.
int Write(LinguisticContext*, u8* lastDestination, const u8* lastSource, u32 count) {
  for (u32 i = 0; i < count; ++i) *(lastDestination - i) = *(lastSource - i);
  return 0;
}

std::vector<u8> Filled(const std::vector<std::uint8_t>& ops) {
  std::vector<u8> image(AsdbMinImageSize, 0);
  asdbops::Engine engine(image.data(), static_cast<u16>(image.size()), Write);
  asdbops::Run(engine.ctx(), ops.data(), ops.size(), [](const char*) {});
  return image;
}

// Adds count pairs with shortcuts of 1 + i % 9 units and substitutions of 1 + i % 64.
std::vector<std::uint8_t> Pairs(int count) {
  std::vector<std::uint8_t> ops;
  for (int i = 0; i < count; ++i) {
    const int length = 1 + i % 9;
    ops.push_back(asdbops::Add);
    // Run reads a length byte as 1 + value % 12, so length - 1 gives length back: i = 10 gives
    // length 2, byte 1 and the units 18 and 21, which spell "sv".
    ops.push_back(static_cast<std::uint8_t>(length - 1));
    for (int k = 0; k < length; ++k) ops.push_back(static_cast<std::uint8_t>((i * 7 + k * 3) % 26));
    ops.push_back(static_cast<std::uint8_t>(i % 64));
  }
  return ops;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: asdb_seeds FOLDER\n", stderr);
    return 2;
  }
  // The bytes 1, 8, 12 stand for two units, 'a' + 8 and 'a' + 12, the built-in shortcut "im"; it
  // is looked up, deleted, then added again with 1 + 2 units of 'x'.
  const std::vector<std::uint8_t> tail = {asdbops::Lookup, 1, 8, 12, asdbops::Delete, 1, 8, 12, asdbops::Walk,
                                          asdbops::Add,    1, 8, 12, 2, asdbops::Select, asdbops::Count};
  const std::pair<const char*, std::vector<u8>> seeds[] = {
      {"empty", Filled({})}, {"pairs", Filled(Pairs(60))}, {"full", Filled(Pairs(600))}};
  for (const auto& [name, image] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    // The folder has to exist, as ofstream makes none; a failed open or write leaves the stream
    // failed, so this test covers both.
    if (!out.flush()) return 1;
  }
  return 0;
}
