// Writes seed inputs of the context ring fuzz target into a folder: rings the engine
// itself wrote (an empty one, one with a few words, one that has wrapped), each followed
// by a few ring operations.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cdb_ops.h"
#include "rudb_ops.h"
#include "stores/cdb.h"

namespace {

using namespace qwo;

// Notes count words of 1 + i % 9 units.
std::vector<std::uint8_t> Words(int count) {
  std::vector<std::uint8_t> ops;
  for (int i = 0; i < count; ++i) {
    const int length = 1 + i % 9;
    ops.push_back(cdbops::Note);
    ops.push_back(static_cast<std::uint8_t>(length - 1));
    for (int k = 0; k < length; ++k) ops.push_back(static_cast<std::uint8_t>((i * 5 + k * 3) % 26));
  }
  return ops;
}

std::vector<u8> Written(const std::vector<std::uint8_t>& ops) {
  std::vector<u8> image(CdbMinImageSize, 0);
  rudbops::Engine engine(nullptr, 0, nullptr);
  CdbRegister(engine.ctx(), image.data(), CdbMinImageSize, nullptr);
  cdbops::Run(engine.ctx(), ops.data(), ops.size(), [](const char*) {});
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: cdb_seeds FOLDER\n", stderr);
    return 2;
  }
  const std::vector<std::uint8_t> tail = {cdbops::Note,       4,   0,  1,   2, 3, 4, cdbops::NoteShortcut, 2, 7, 8, 9,
                                          cdbops::SetContext, 6,   0,  254, 1, 2, 254, 3, cdbops::EndContext,
                                          cdbops::ReadLast,   cdbops::Note, 70, 5};
  const std::pair<const char*, std::vector<u8>> seeds[] = {
      {"empty", Written({})}, {"words", Written(Words(12))}, {"wrapped", Written(Words(200))}};
  for (const auto& [name, image] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    if (!out.flush()) return 1;
  }
  return 0;
}
