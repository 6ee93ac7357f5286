// Fixed-width integer names of the runtime engine libraries.
#pragma once

#include <cstdint>

namespace rt {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;

// Every engine record holds this once initialised; records that load a database
// hold a second copy meaning "loaded".
inline constexpr u16 InitSignature = 5160;

// Status as the engine operations return it.
using EngineStatus = int;

}  // namespace rt
