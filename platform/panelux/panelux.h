// The display-overlay library's interface, as the input method binds it by name from
// "Panelux.dll": the functions, the surface descriptor and the update record it passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/types.h"

// 556 bytes: size, 512, frame width and height, the colour key as 5-6-5 in the low 16
// bits, 0, 2, then the frame buffer's address and zeros. The address takes a pointer's
// width (8 bytes in this build), so the zeros after it start at 28 + sizeof(void*).
struct PaneluxSurfaceDesc {
  std::uint32_t size;
  std::uint32_t flags;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t colorKey;
  std::uint32_t reserved20;
  std::uint32_t format;
  unsigned char frame[sizeof(void*)];
  unsigned char rest[556 - 28 - sizeof(void*)];

  void SetFrame(void* buffer) { std::memcpy(frame, &buffer, sizeof buffer); }
  void* Frame() const {
    void* buffer = nullptr;
    std::memcpy(&buffer, frame, sizeof buffer);
    return buffer;
  }
};
static_assert(sizeof(PaneluxSurfaceDesc) == 556);
static_assert(offsetof(PaneluxSurfaceDesc, colorKey) == 16);
static_assert(offsetof(PaneluxSurfaceDesc, format) == 24);
static_assert(offsetof(PaneluxSurfaceDesc, frame) == 28);

struct PaneluxUpdate {
  std::uint32_t size;  // 12
  std::uint32_t a;
  std::uint32_t b;
};
static_assert(sizeof(PaneluxUpdate) == 12);

typedef int (*VORNICDPOLInitializeProc)(HANDLE* overlay);
typedef int (*VORNICDPOLGetOverlayCapabilityProc)(HANDLE overlay, void* capability);
typedef int (*VORNICDPOLCreateSurfaceProc)(HANDLE overlay, PaneluxSurfaceDesc* desc, HANDLE* surface);
typedef int (*VORNICDPOLGetSurfacePropertyProc)(HANDLE overlay, HANDLE surface, void* property);
typedef int (*VORNICDPOLSetSurfacePropertyProc)(HANDLE overlay, HANDLE surface, void* property);
typedef int (*VORNICDPOLUpdateOverlayProc)(HANDLE overlay, HANDLE surface, PaneluxUpdate* update);
typedef int (*VORNICDPOLReleaseSurfaceProc)(HANDLE overlay, HANDLE surface);
typedef int (*VORNICDPOLDeinitializeProc)(HANDLE overlay);
