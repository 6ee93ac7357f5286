// What the stand-in overlay library recorded, for the tests that put it on the library
// search path: every call by name and every frame it was asked to present.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PaneluxFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // rows from the top, blue-green-red-alpha words
};

struct PaneluxRecord {
  std::vector<std::string> calls;  // "Initialize", "CreateSurface 240x320", ...
  std::vector<PaneluxFrame> frames;
  int surfaces = 0;  // alive now
};

// The export that hands out the record; lock and unlock around reading it, since the
// display presents from its paint thread. Wait blocks until at least frames frames were
// presented or (real) milliseconds passed, and gives whether they were.
typedef PaneluxRecord* (*PaneluxRecordLockProc)();
typedef void (*PaneluxRecordUnlockProc)();
typedef bool (*PaneluxWaitFramesProc)(std::size_t frames, unsigned milliseconds);
#define PANELUX_RECORD_LOCK_EXPORT u"PaneluxRecordLock"
#define PANELUX_RECORD_UNLOCK_EXPORT u"PaneluxRecordUnlock"
#define PANELUX_WAIT_FRAMES_EXPORT u"PaneluxWaitFrames"
