// The binding of the display-overlay library "Panelux.dll" and what the floating display
// needs to draw on an overlay plane: the overlay, one surface and the frame buffer it
// composes into. Without the library (or any of its eight functions) nothing is bound and
// the display uses a window.
#pragma once

#include "panelux.h"
#include "platform/types.h"

class CPaneluxAgent {
 public:
  CPaneluxAgent();
  // Unloads the library only: the owner releases the overlay first.
  virtual ~CPaneluxAgent();
  CPaneluxAgent(const CPaneluxAgent&) = delete;
  CPaneluxAgent& operator=(const CPaneluxAgent&) = delete;

  bool LoadOverlayLib();
  void UnloadOverlayLib();
  // The overlay, the descriptor of a screen-sized frame in the panel's own orientation and
  // the frame buffer; false (everything released) when one of them cannot be had.
  bool InitOverlay();
  void ReleaseOverlay();
  // width x height 32-bit pixels reserved and committed in one block (once); null when the
  // memory cannot be had.
  DWORD* InitFrameBuffer();
  void FreeFrameBuffer();

  DWORD* FrameBuffer() const { return static_cast<DWORD*>(m_desc.Frame()); }

  BOOL m_bBound = FALSE;
  HMODULE m_hLib = nullptr;
  VORNICDPOLInitializeProc m_pfnInitialize = nullptr;
  VORNICDPOLGetOverlayCapabilityProc m_pfnGetOverlayCapability = nullptr;
  VORNICDPOLCreateSurfaceProc m_pfnCreateSurface = nullptr;
  VORNICDPOLGetSurfacePropertyProc m_pfnGetSurfaceProperty = nullptr;
  VORNICDPOLSetSurfacePropertyProc m_pfnSetSurfaceProperty = nullptr;
  VORNICDPOLUpdateOverlayProc m_pfnUpdateOverlay = nullptr;
  VORNICDPOLReleaseSurfaceProc m_pfnReleaseSurface = nullptr;
  VORNICDPOLDeinitializeProc m_pfnDeinitialize = nullptr;
  PaneluxSurfaceDesc m_desc{};
  PaneluxUpdate m_update{};
  HANDLE m_hOverlay = nullptr;
  HANDLE m_hSurface = nullptr;
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
};

// HKLM "System\GDI\Rotation" Angle, 0 when missing.
DWORD ReadScreenAngle();
