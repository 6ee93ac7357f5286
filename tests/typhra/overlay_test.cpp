// The floating display in overlay mode, over the stand-in overlay library (on the library
// search path only here): the frame it composes, its surface and frame buffer, and the
// paint thread's hide timer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FloatingOSD.h"
#include "panelux_standin.h"
#include "pen_fixture.h"

namespace {

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() {
    typhra_test::ResetPenWorld(5000);
    device_.FloatingImages();
    setenv("TYPHRA_LIBRARY_PATH", TYPHRA_OVERLAY_DIR, 1);
    library_ = LoadLibraryW(u"Panelux.dll");
    if (library_ != nullptr) {
      lock_ = reinterpret_cast<PaneluxRecordLockProc>(GetProcAddressW(library_, PANELUX_RECORD_LOCK_EXPORT));
      unlock_ = reinterpret_cast<PaneluxRecordUnlockProc>(GetProcAddressW(library_, PANELUX_RECORD_UNLOCK_EXPORT));
      wait_ = reinterpret_cast<PaneluxWaitFramesProc>(GetProcAddressW(library_, PANELUX_WAIT_FRAMES_EXPORT));
    }
  }
  ~OverlayTest() override {
    osd_.reset();
    if (library_ != nullptr) FreeLibrary(library_);
    unsetenv("TYPHRA_LIBRARY_PATH");
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle", 0);
    PlatformClockReal();
  }
  void Build() {
    ASSERT_NE(wait_, nullptr);
    PaneluxRecord* record = lock_();
    *record = PaneluxRecord{};
    unlock_();
    BOOL created = FALSE;
    osd_ = std::make_unique<CFloatingOSD>(nullptr, &created);
    ASSERT_TRUE(created);
    ASSERT_EQ(osd_->Mode(), 1);
  }
  // A copy of what was recorded.
  PaneluxRecord Record() {
    PaneluxRecord copy = *lock_();
    unlock_();
    return copy;
  }
  bool Frames(size_t n) { return wait_(n, 10000); }
  // Moves the clock on in small steps until the paint thread presented n frames: its hide
  // timer starts only once it has taken the release from its queue.
  bool FramesAsTheClockRuns(size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (wait_(n, 10)) return true;
      PlatformAdvanceClock(10);
    }
    return false;
  }
  bool Called(const std::string& call) {
    for (const std::string& c : Record().calls) {
      if (c == call) return true;
    }
    return false;
  }
  // The rectangle that holds every pixel that is not 0 (empty when there is none).
  static RECT Drawn(const PaneluxFrame& frame) {
    RECT r{static_cast<LONG>(frame.width), static_cast<LONG>(frame.height), 0, 0};
    for (std::uint32_t y = 0; y < frame.height; ++y) {
      for (std::uint32_t x = 0; x < frame.width; ++x) {
        if (frame.pixels[y * frame.width + x] == 0) continue;
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
    }
    return r.right > r.left ? r : RECT{};
  }

  typhra_test::LogStarter log_;
  typhra_test::Device device_;
  HMODULE library_ = nullptr;
  PaneluxRecordLockProc lock_ = nullptr;
  PaneluxRecordUnlockProc unlock_ = nullptr;
  PaneluxWaitFramesProc wait_ = nullptr;
  std::unique_ptr<CFloatingOSD> osd_;
};

TEST_F(OverlayTest, ABubbleIsComposedIntoAScreenSizedFrameAndClearedAfterItsRelease) {
  Build();
  EXPECT_TRUE(Called("Initialize"));
  EXPECT_EQ(Record().surfaces, 0);  // made with the first bubble
  const RECT key{96, 220, 120, 240};
  ASSERT_TRUE(osd_->ShowBubble(&key, u"t", nullptr, nullptr));
  EXPECT_TRUE(Called("CreateSurface 240x320 key 4098"));
  // The cleared frame of the new surface, then the bubble (36 x 44 at 90, 171).
  ASSERT_TRUE(Frames(2));
  PaneluxRecord record = Record();
  ASSERT_EQ(record.frames[1].width, 240u);
  ASSERT_EQ(record.frames[1].height, 320u);
  ASSERT_EQ(record.frames[1].pixels.size(), 240u * 320u);
  EXPECT_EQ(Drawn(record.frames[0]).right, 0);
  const RECT drawn = Drawn(record.frames[1]);
  EXPECT_GE(drawn.left, 90);
  EXPECT_GE(drawn.top, 171);
  EXPECT_LE(drawn.right, 90 + 36);
  EXPECT_LE(drawn.bottom, 171 + 44);
  EXPECT_GT(drawn.right - drawn.left, 30);

  // Released: 50 ms later the frame is cleared.
  osd_->Release();
  ASSERT_TRUE(FramesAsTheClockRuns(3));
  EXPECT_EQ(Drawn(Record().frames[2]).right, 0);

  // Hiding the panel gives the surface and the frame buffer back; the next bubble makes
  // them again.
  osd_->Suspend();
  EXPECT_TRUE(Called("ReleaseSurface"));
  EXPECT_EQ(Record().surfaces, 0);
  EXPECT_EQ(osd_->FrameBuffer(), nullptr);
  ASSERT_TRUE(osd_->ShowBubble(&key, u"u", nullptr, nullptr));
  EXPECT_EQ(Record().surfaces, 1);
  EXPECT_NE(osd_->FrameBuffer(), nullptr);
  ASSERT_TRUE(Frames(5));
}

TEST_F(OverlayTest, TheFrameLiesInThePanelsOwnOrientation) {
  // A landscape screen on a panel turned by 270 degrees: the frame is 240 x 320 and the
  // bubble goes in a quarter turn.
  PlatformSetScreenSize(320, 240);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle", 270);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DirectShow", u"ColorKey", 0xFFFFFF);
  Build();
  EXPECT_EQ(CFloatingOSD::GetRotation(), 1);
  const RECT key{96, 140, 120, 160};  // bubble at 90, 91, 36 x 44
  ASSERT_TRUE(osd_->ShowBubble(&key, u"t", nullptr, nullptr));
  EXPECT_TRUE(Called("CreateSurface 240x320 key 65535"));
  ASSERT_TRUE(Frames(2));
  const PaneluxFrame frame = Record().frames[1];
  EXPECT_EQ(frame.width, 240u);
  EXPECT_EQ(frame.height, 320u);
  // (FW - h - y, x), h x w.
  const RECT drawn = Drawn(frame);
  EXPECT_GE(drawn.left, 240 - 44 - 91);
  EXPECT_LE(drawn.right, 240 - 91);
  EXPECT_GE(drawn.top, 90);
  EXPECT_LE(drawn.bottom, 90 + 36);
  EXPECT_GT(drawn.bottom - drawn.top, 30);
}

TEST_F(OverlayTest, AScreenLargerThanTwoMegabytesOfPixelsGetsAWholeFrame) {
  PlatformSetScreenSize(800, 800);
  Build();
  const RECT key{776, 700, 800, 720};  // at the right edge: x = 800 - 36 - 1
  ASSERT_TRUE(osd_->ShowBubble(&key, u"z", nullptr, nullptr));
  ASSERT_TRUE(Frames(2));
  const PaneluxFrame frame = Record().frames[1];
  ASSERT_EQ(frame.pixels.size(), 800u * 800u);
  const RECT drawn = Drawn(frame);
  EXPECT_GE(drawn.left, 763);
  EXPECT_LE(drawn.right, 799);
  EXPECT_GE(drawn.top, 700 - 5 - 44);
}

TEST_F(OverlayTest, TheAccentRowReplacesTheBubbleAndRepaintsAsThePenMoves) {
  Build();
  const RECT key{48, 220, 72, 240};
  ASSERT_TRUE(osd_->ShowBubble(&key, u"e", nullptr, nullptr));
  ASSERT_TRUE(Frames(2));
  osd_->Release();
  ASSERT_TRUE(osd_->ShowAccentChooser(&key, u"3\u00e8\u00e9"));  // 84 x 40 at 42, 175
  ASSERT_TRUE(Frames(4));  // the bubble cleared, then the row
  PaneluxRecord record = Record();
  RECT drawn = Drawn(record.frames.back());
  EXPECT_GE(drawn.left, 42);
  EXPECT_LE(drawn.right, 42 + 84);
  EXPECT_GE(drawn.top, 175);
  EXPECT_LE(drawn.bottom, 175 + 40);
  const std::vector<std::uint32_t> first = record.frames.back().pixels;
  osd_->TrackPen(POINT{42 + 6 + 24 * 2 + 12, 0});
  ASSERT_TRUE(Frames(record.frames.size() + 1));
  EXPECT_NE(Record().frames.back().pixels, first);
  EXPECT_EQ(osd_->GetAccentChoice(), 2);
  osd_->Release();
}

}  // namespace
