// User phrase block operations driven by bytes, shared by the fuzz target and its seed
// writer: a Chinese module over the Pinyin test database with a block of 8,192 bytes
// attached through a write callback that refuses writes outside the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chinese/chnuserdb.h"

namespace cudbops {

inline constexpr std::size_t kBlockSize = 8192;

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  qwo::ChineseContext* ctx();
  std::vector<std::uint8_t>& block() { return block_; }
  // CudbActivate over the block as it is.
  qwo::EngineStatus Activate();

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::vector<std::uint8_t> block_;
};

// Runs the operations the bytes describe; `after` gets each operation's name.
void Run(Engine& engine, const std::uint8_t* ops, std::size_t size, const std::function<void(const char*)>& after);

}  // namespace cudbops
