// Writes seed inputs of the user word database fuzz target into a folder: images the engine
// itself filled (an empty one, one with user and reorder words, one nearly full), each
// followed by a few word operations.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "rudb_ops.h"
#include "stores/linguistic.h"
#include "stores/rudb.h"

namespace {

using namespace qwo;

int Write(LinguisticContext*, u8* lastDestination, const u8* lastSource, u32 count) {
  for (u32 i = 0; i < count; ++i) *(lastDestination - i) = *(lastSource - i);
  return 0;
}

// The image after registering an empty one and running ops.
std::vector<u8> Filled(const std::vector<std::uint8_t>& ops) {
  std::vector<u8> image(RudbMinImageSize, 0);
  rudbops::Engine engine(image.data(), static_cast<u16>(image.size()), Write);
  rudbops::Run(engine.ctx(), ops.data(), ops.size(), [](const char*) {});
  return image;
}

// Adds (or reorder-adds) count words of length 1 + i % 12.
std::vector<std::uint8_t> Words(int count, rudbops::Op op) {
  std::vector<std::uint8_t> ops;
  for (int i = 0; i < count; ++i) {
    const int length = 1 + i % 12;
    ops.push_back(op);
    ops.push_back(static_cast<std::uint8_t>(length - 1));
    for (int k = 0; k < length; ++k) ops.push_back(static_cast<std::uint8_t>((i * 7 + k * 3) % 26));
  }
  return ops;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: rudb_seeds FOLDER\n", stderr);
    return 2;
  }
  std::vector<std::uint8_t> some = Words(40, rudbops::Add), reorder = Words(30, rudbops::AddReorder);
  some.insert(some.end(), reorder.begin(), reorder.end());
  const std::vector<std::uint8_t> tail = {rudbops::Find, 3, 0, 3, 6, 9, rudbops::Delete, 0, 0,
                                          rudbops::Walk, rudbops::Decay, rudbops::Add, 4, 1, 2, 3, 4, 255};
  const std::pair<const char*, std::vector<u8>> seeds[] = {
      {"empty", Filled({})}, {"words", Filled(some)}, {"full", Filled(Words(1200, rudbops::Add))}};
  for (const auto& [name, image] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    if (!out.flush()) return 1;
  }
  return 0;
}
