// The stand-in for the maker's display-overlay library: it takes what the input method
// hands it and records the calls and each presented frame; nothing reaches a screen.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "panelux.h"
#include "panelux_standin.h"

// Initialize gives out the handle that CreateSurface and UpdateOverlay insist on. An accepted
// update copies the surface's pixels into one shared record and wakes PaneluxWaitFrames, and a
// reader brackets its access with PaneluxRecordLock and PaneluxRecordUnlock. One mutex guards the
// record.
#define PANELUX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Holds a copy of the descriptor but not of the pixels: the caller's frame buffer must stay alive
// for as long as updates are sent.
struct Surface {
  PaneluxSurfaceDesc desc;
};

std::mutex g_mutex;
std::condition_variable g_presented;
PaneluxRecord g_record;
int g_overlay = 0;  // the one overlay's handle value is its address

// The caller must already hold g_mutex; locking here again would deadlock, as the mutex is not
// recursive.
void Call(const std::string& what) { g_record.calls.push_back(what); }

}  // namespace

PANELUX_EXPORT int VORNICDPOLInitialize(HANDLE* overlay) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Call("Initialize");
  if (overlay == nullptr) return -1;
  *overlay = &g_overlay;
  return 0;
}

PANELUX_EXPORT int VORNICDPOLGetOverlayCapability(HANDLE, void*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Call("GetOverlayCapability");
  return 0;
}

PANELUX_EXPORT int VORNICDPOLCreateSurface(HANDLE overlay, PaneluxSurfaceDesc* desc, HANDLE* surface) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (overlay != &g_overlay || desc == nullptr || surface == nullptr || desc->size != sizeof *desc ||
      desc->Frame() == nullptr) {
    Call("CreateSurface refused");
    return -1;
  }
  Call("CreateSurface " + std::to_string(desc->width) + "x" + std::to_string(desc->height) + " key " +
       std::to_string(desc->colorKey));
  *surface = new Surface{*desc};
  // Counts live surfaces: a release takes one off, so balanced calls end at 0.
  ++g_record.surfaces;
  return 0;
}

PANELUX_EXPORT int VORNICDPOLGetSurfaceProperty(HANDLE, HANDLE, void*) { return 0; }
PANELUX_EXPORT int VORNICDPOLSetSurfaceProperty(HANDLE, HANDLE, void*) { return 0; }

PANELUX_EXPORT int VORNICDPOLUpdateOverlay(HANDLE overlay, HANDLE surface, PaneluxUpdate* update) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (overlay != &g_overlay || surface == nullptr || update == nullptr || update->size != sizeof *update) {
    Call("UpdateOverlay refused");
    return -1;
  }
  const PaneluxSurfaceDesc& desc = static_cast<Surface*>(surface)->desc;
  PaneluxFrame frame;
  frame.width = desc.width;
  frame.height = desc.height;
  const auto* pixels = static_cast<const std::uint32_t*>(desc.Frame());
  // Rows are taken as tightly packed 32-bit pixels: 240 x 320 copies 76,800. The cast widens the
  // product before it can wrap at 32 bits.
  frame.pixels.assign(pixels, pixels + static_cast<std::size_t>(desc.width) * desc.height);
  g_record.frames.push_back(std::move(frame));
  Call("UpdateOverlay");
  g_presented.notify_all();
  return 0;
}

PANELUX_EXPORT int VORNICDPOLReleaseSurface(HANDLE, HANDLE surface) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Call("ReleaseSurface");
  if (surface != nullptr) {
    delete static_cast<Surface*>(surface);
    --g_record.surfaces;
  }
  return 0;
}

PANELUX_EXPORT int VORNICDPOLDeinitialize(HANDLE) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Call("Deinitialize");
  return 0;
}

// Returns with the mutex held, so the same thread must unlock, and must not call PaneluxWaitFrames
// or a recording function before that.
PANELUX_EXPORT PaneluxRecord* PaneluxRecordLock() {
  g_mutex.lock();
  return &g_record;
}

PANELUX_EXPORT void PaneluxRecordUnlock() { g_mutex.unlock(); }

// Counts all frames in the record, not new ones: with 3 held, waiting for 3 returns at once. False
// means the time ran out.
PANELUX_EXPORT bool PaneluxWaitFrames(std::size_t frames, unsigned milliseconds) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_presented.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [frames] { return g_record.frames.size() >= frames; });
}
