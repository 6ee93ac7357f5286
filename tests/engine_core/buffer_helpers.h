// Small helpers shared by the symbol-buffer and history tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/symbuf.h"

namespace qwo::test {

// The record is large; tests keep it on the heap.
inline std::unique_ptr<WordSymbInfo> NewBuffer() {
  auto buffer = std::make_unique<WordSymbInfo>();
  SymbBufInit(buffer.get());
  return buffer;
}

// Appends each character as an explicit symbol.
inline void Type(WordSymbInfo* buffer, std::u16string_view text) {
  for (char16_t c : text) SymbBufAddExplicit(buffer, c, 0, NoListIndex);
}

// The first character of every symbol, in order.
inline std::u16string Spelled(const WordSymbInfo& buffer) {
  std::u16string s;
  for (int i = 0; i < buffer.symbolCount; ++i) s += char16_t(buffer.symbols[i].groups[0].chars[0]);
  return s;
}

inline WordRecord Word(std::u16string_view text, u16 extraLength = 0) {
  WordRecord w{};
  w.length = static_cast<u16>(text.size());
  w.extraLength = extraLength;
  for (size_t i = 0; i < text.size() && i < 64; ++i) w.chars[i] = text[i];
  return w;
}

inline std::u16string Text(const WordRecord& w) { return std::u16string(w.chars, w.chars + w.length); }

}  // namespace qwo::test
