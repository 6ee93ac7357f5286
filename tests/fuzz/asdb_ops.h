// Pair operations on a registered substitution store, read from bytes: the part of the
// store fuzz target's input after the image, and what its seed writer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "stores/linguistic.h"

namespace asdbops {

// One engine set-up over a small language database with built-in pairs (brb, im, omw,
// ty), selected as English, with an image registered.
class Engine {
 public:
  Engine(std::uint8_t* image, std::uint16_t size, qwo::StoreWriteCallback write);
  qwo::LinguisticContext* ctx() { return &bound_.ctx; }

 private:
  struct Bound {
    qwo::LinguisticContext ctx;
    const std::vector<std::uint8_t>* ldb;
  };
  static int Read(qwo::LinguisticContext* ctx, std::uint32_t offset, std::uint32_t count, std::uint8_t* buffer,
                  std::uint32_t* got);
  std::unique_ptr<qwo::WordSymbInfo> symbols_;
  std::unique_ptr<qwo::LinguisticInfo> info_;
  Bound bound_{};
  qwo::SelectionEntry list_[32]{};
};

enum Op : std::uint8_t {
  Add, Delete, Lookup, Walk, Count, Select, UserOff, LdbOff, Reset, OpCount
};

// Each operation is an op byte (its value modulo OpCount), then for Add, Delete and Lookup
// a length byte (1 + value % 12 units) and one byte per unit ('a' + value % 26, 'A' for
// 254, a blank for 255); Add then a substitution length byte (1 + value % 64) filled
// with 'x'. after(name) runs after each operation.
void Run(qwo::LinguisticContext* ctx, const std::uint8_t* ops, std::size_t size,
         const std::function<void(const char*)>& after);

}  // namespace asdbops
