/*
 * Binds the overlay library at run time and prepares the overlay, the surface descriptor and the
 * frame buffer a display draws into. The constructor binds the eight functions or none, and
 * m_bBound records which of the two holds. InitOverlay first drops what an earlier call left, then
 * opens the overlay, fills the descriptor from the screen and the registry, and allocates the
 * frame. ReleaseOverlay has to run while the library is still bound, because the handles go back
 * through the library's own functions.
 */
#include "PaneluxAgent.h"

#include <cstring>
#include <utility>

#include "TempDC.h"
#include "platform/vm.h"
#include "platform/window.h"

namespace {

const WCHAR kRotationKey[] = u"System\\GDI\\Rotation\\";
const WCHAR kDirectShowKey[] = u"SOFTWARE\\Vornic\\DirectShow\\";
// The colour key without a ColorKey value (RGB565).
constexpr DWORD kDefaultColorKey = 0x1002;

template <typename Proc>
bool Bind(HMODULE library, LPCWSTR name, Proc* proc) {
  *proc = reinterpret_cast<Proc>(GetProcAddressW(library, name));
  return *proc != nullptr;
}

// Gives the fallback unless the read succeeds with exactly four bytes, so a value of another size
// under the same name is not taken for a number.
DWORD ReadDwordValue(LPCWSTR key, LPCWSTR name, DWORD fallback) {
  DWORD value = 0;
  DWORD size = sizeof value;
  return ReadRegistryValue(HKEY_LOCAL_MACHINE, key, name, reinterpret_cast<LPBYTE>(&value), &size) != 0 &&
                 size == sizeof value
             ? value
             : fallback;
}

}  // namespace

DWORD ReadScreenAngle() { return ReadDwordValue(kRotationKey, u"Angle", 0); }

CPaneluxAgent::CPaneluxAgent() { LoadOverlayLib(); }

CPaneluxAgent::~CPaneluxAgent() { UnloadOverlayLib(); }

bool CPaneluxAgent::LoadOverlayLib() {
  UnloadOverlayLib();
  // A bare name: the device's library search finds it, wherever it is installed.
  m_hLib = LoadLibraryW(u"Panelux.dll");
  // The chain stops at the first export not found; the pointers after it are still null from the
  // unload above, and the branch below clears the ones before it.
  bool all = m_hLib != nullptr && Bind(m_hLib, u"VORNICDPOLInitialize", &m_pfnInitialize) &&
             Bind(m_hLib, u"VORNICDPOLGetOverlayCapability", &m_pfnGetOverlayCapability) &&
             Bind(m_hLib, u"VORNICDPOLCreateSurface", &m_pfnCreateSurface) &&
             Bind(m_hLib, u"VORNICDPOLGetSurfaceProperty", &m_pfnGetSurfaceProperty) &&
             Bind(m_hLib, u"VORNICDPOLSetSurfaceProperty", &m_pfnSetSurfaceProperty) &&
             Bind(m_hLib, u"VORNICDPOLUpdateOverlay", &m_pfnUpdateOverlay) &&
             Bind(m_hLib, u"VORNICDPOLReleaseSurface", &m_pfnReleaseSurface) &&
             Bind(m_hLib, u"VORNICDPOLDeinitialize", &m_pfnDeinitialize);
  if (!all) {
    UnloadOverlayLib();
    return false;
  }
  m_bBound = TRUE;
  return true;
}

void CPaneluxAgent::UnloadOverlayLib() {
  m_pfnInitialize = nullptr;
  m_pfnGetOverlayCapability = nullptr;
  m_pfnCreateSurface = nullptr;
  m_pfnGetSurfaceProperty = nullptr;
  m_pfnSetSurfaceProperty = nullptr;
  m_pfnUpdateOverlay = nullptr;
  m_pfnReleaseSurface = nullptr;
  m_pfnDeinitialize = nullptr;
  if (m_hLib != nullptr) FreeLibrary(m_hLib);
  m_hLib = nullptr;
  m_bBound = FALSE;
}

bool CPaneluxAgent::InitOverlay() {
  // The old frame has to go before the memset below, which wipes the descriptor holding its
  // pointer.
  ReleaseOverlay();
  if (!m_bBound) return false;
  if (m_pfnInitialize(&m_hOverlay) < 0) {
    ReleaseOverlay();
    return false;
  }
  std::memset(&m_desc, 0, sizeof m_desc);
  std::memset(&m_update, 0, sizeof m_update);
  m_desc.size = sizeof m_desc;
  m_desc.flags = 0x200;
  m_desc.width = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN));
  m_desc.height = static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN));
  m_desc.format = 2;
  m_update.size = sizeof m_update;
  // The frame is in the panel's own orientation.
  if (ReadScreenAngle() != 0) std::swap(m_desc.width, m_desc.height);
  // Taken after the swap: a 480 x 800 screen at a nonzero angle gives a frame 800 wide and 480
  // high.
  m_nFrameWidth = static_cast<int>(m_desc.width);
  m_nFrameHeight = static_cast<int>(m_desc.height);
  const DWORD colour = ReadDwordValue(kDirectShowKey, u"ColorKey", CLR_INVALID);
  if (colour == CLR_INVALID) {
    m_desc.colorKey = kDefaultColorKey;
  } else {
    // The 8-bit channels are cut to 5, 6 and 5 bits: red 255, green 0, blue 255 gives 31 << 11 | 0
    // | 31 = 0xF81F.
    m_desc.colorKey = ((GetRValue(colour) >> 3) << 11) | ((GetGValue(colour) >> 2) << 5) | (GetBValue(colour) >> 3);
  }
  if (InitFrameBuffer() == nullptr) {
    ReleaseOverlay();
    return false;
  }
  return true;
}

void CPaneluxAgent::ReleaseOverlay() {
  // Only what was made is given back.
  if (m_bBound && m_hSurface != nullptr) m_pfnReleaseSurface(m_hOverlay, m_hSurface);
  // Comes after the surface, whose release call still needs the overlay handle.
  if (m_bBound && m_hOverlay != nullptr) m_pfnDeinitialize(m_hOverlay);
  m_hOverlay = nullptr;
  m_hSurface = nullptr;
  FreeFrameBuffer();
}

DWORD* CPaneluxAgent::InitFrameBuffer() {
  if (FrameBuffer() != nullptr) return FrameBuffer();
  // A frame of the screen's own size: a fixed block would be overrun by a larger screen.
  const size_t bytes = static_cast<size_t>(m_nFrameWidth) * static_cast<size_t>(m_nFrameHeight) * 4;
  if (bytes == 0) return nullptr;
  void* reserved = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
  if (reserved == nullptr) return nullptr;
  // The descriptor does not hold the block yet, so a failed commit has to give the reservation
  // back here.
  if (VirtualAlloc(reserved, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    VirtualFree(reserved, 0, MEM_RELEASE);
    return nullptr;
  }
  m_desc.SetFrame(reserved);
  return FrameBuffer();
}

void CPaneluxAgent::FreeFrameBuffer() {
  // MEM_RELEASE wants the base address and size 0, and frees the whole reservation.
  if (FrameBuffer() != nullptr) VirtualFree(FrameBuffer(), 0, MEM_RELEASE);
  m_desc.SetFrame(nullptr);
}
