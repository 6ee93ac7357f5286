// Writes seed inputs of the user phrase block fuzz target into a folder: blocks the
// module itself filled (a fresh one, one with a few phrases, one evicting), each
// followed by a few operations.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cudb_ops.h"

namespace {

std::vector<std::uint8_t> Adds(int count) {
  std::vector<std::uint8_t> ops;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t n = static_cast<std::uint8_t>(1 + i % 4);
    ops.insert(ops.end(), {0, static_cast<std::uint8_t>(i % 4 == 3 ? 1 : 0), static_cast<std::uint8_t>(i % 3), 0,
                           static_cast<std::uint8_t>(i % 2 ? 0 : 90), n});
    for (int k = 0; k < n; ++k) ops.push_back(static_cast<std::uint8_t>((i * 7 + k * 5) % 13));
  }
  return ops;
}

std::vector<std::uint8_t> Written(const std::vector<std::uint8_t>& ops) {
  cudbops::Engine engine;
  engine.Activate();
  cudbops::Run(engine, ops.data(), ops.size(), [](const char*) {});
  return engine.block();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: cudb_seeds FOLDER\n", stderr);
    return 2;
  }
  const std::vector<std::uint8_t> tail = {0, 0, 2, 0, 0, 2, 0, 1, 3, 1, 2, 0, 1, 2, 1, 4, 2, 0, 1, 7, 0, 1,
                                          2, 3, 4, 5, 6, 2, 3, 1, 5, 0, 6, 2, 0, 1, 1, 7, 4, 2, 0, 1, 7};
  const std::pair<const char*, std::vector<std::uint8_t>> seeds[] = {
      {"fresh", Written({})}, {"phrases", Written(Adds(40))}, {"evicting", Written(Adds(1500))}};
  for (const auto& [name, block] : seeds) {
    std::vector<std::uint8_t> input = block;
    input.insert(input.end(), tail.begin(), tail.end());
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    if (!out) return 1;
  }
  return 0;
}
