// Operations on a registered context ring, read from bytes: the part of the ring fuzz
// target's input after the image, and what its seed writer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "stores/linguistic.h"

namespace cdbops {

enum Op : std::uint8_t { Note, NoteShortcut, EndContext, SetContext, Reset, ReadLast, OpCount };

// Each operation is an op byte (its value modulo OpCount), then for Note, NoteShortcut and
// SetContext a length byte (1 + value % 80 units) and one byte per unit ('a' + value % 26;
// 254 a blank, 255 U+00C9). after(name) runs after each operation.
void Run(qwo::LinguisticContext* ctx, const std::uint8_t* ops, std::size_t size,
         const std::function<void(const char*)>& after);

}  // namespace cdbops
