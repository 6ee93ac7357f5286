// Word operations on a registered user word database, read from bytes: the part of the
// store fuzz target's input after the image, and what its seed writer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "stores/linguistic.h"

namespace rudbops {

// One engine set-up with an image registered: symbol buffer, linguistic records, a list.
class Engine {
 public:
  Engine(std::uint8_t* image, std::uint16_t size, qwo::StoreWriteCallback write);
  qwo::LinguisticContext* ctx() { return &ctx_; }

 private:
  std::unique_ptr<qwo::WordSymbInfo> symbols_;
  std::unique_ptr<qwo::LinguisticInfo> info_;
  qwo::LinguisticContext ctx_{};
  qwo::SelectionEntry list_[32]{};
};

enum Op : std::uint8_t { Add, AddReorder, Find, Delete, DeleteReorder, Walk, Decay, DeleteAll, OpCount };

// Each operation is an op byte (its value modulo OpCount), then for the word operations a
// length byte (1 + value % 24 units) and one byte per unit ('a' + value % 26, or U+00E9 for
// 255). after(name) runs after each operation.
void Run(qwo::LinguisticContext* ctx, const std::uint8_t* ops, std::size_t size,
         const std::function<void(const char*)>& after);

}  // namespace rudbops
