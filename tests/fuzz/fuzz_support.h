// What the fuzz targets share: a device root of the target's own under the build folder
// (a fresh folder, or a copy of the build's sample device tree), removed when the program
// ends, and files written into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The root, made and set as the device root on the first call.
const std::string& DeviceRoot(bool sampleTree = false);
// Writes a host file under the root (folders are made).
void WriteFile(const std::string& relative, const std::uint8_t* data, std::size_t size);
void WriteFile(const std::string& relative, const std::string& bytes);
std::string ReadFile(const std::string& relative);

// A database read as the hosts serve one from a file image: a read that starts past the end
// fails (1), one that runs past it delivers what there is; *got the bytes delivered.
int ServeBytes(const std::uint8_t* data, std::size_t size, std::uint32_t offset, std::uint32_t count,
               std::uint8_t* buffer, std::uint32_t* got);

// A store writer's copy of the count bytes that end at lastDestination from those that end
// at lastSource; stops the program when they do not all lie inside [base, base + size).
void StoreWrite(std::uint8_t* base, std::size_t size, std::uint8_t* lastDestination, const std::uint8_t* lastSource,
                std::uint32_t count);

// Stops the program with a message: a broken property of the reader, found by the input.
[[noreturn]] void Broken(const std::string& what);

}  // namespace fuzz
