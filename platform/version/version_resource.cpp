// The version resource of the program or library this is built into: the build's version
// as file and product version, in the section where the platform's version functions find
// it in the file.
#include <cstddef>

#include "platform/kernel.h"
#include "typhra_version.h"

namespace {

constexpr DWORD kMostSignificant = (DWORD{TYPHRA_VERSION_MAJOR} << 16) | DWORD{TYPHRA_VERSION_MINOR};
constexpr DWORD kLeastSignificant = (DWORD{TYPHRA_VERSION_PATCH} << 16) | DWORD{TYPHRA_VERSION_TWEAK};
constexpr DWORD kFileOsWindowsCe = 0x00050004u;  // the platform's own operating system, 32-bit
constexpr DWORD kFileTypeApplication = 1;

[[gnu::used, gnu::retain, gnu::section(PLATFORM_VERSION_SECTION)]] const PlatformVersionBlock kVersionResource = {
    sizeof(PlatformVersionBlock),
    sizeof(VS_FIXEDFILEINFO),
    0,
    u"VS_VERSION_INFO",
    0,
    {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, kMostSignificant, kLeastSignificant, kMostSignificant, kLeastSignificant,
     0x3F, 0, kFileOsWindowsCe, kFileTypeApplication, 0, 0, 0},
};

}  // namespace
