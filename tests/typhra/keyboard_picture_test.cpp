// Pictures of the sample keyboards as the keyboard window shows them, written as PNG files
// under the build tree for a person to look at, with a key held down.
#include <gtest/gtest.h>

#include <filesystem>

#include "Layout.h"
#include "pen_fixture.h"

namespace {

class KeyboardPictureTest : public ::testing::TestWithParam<const char16_t*> {
 protected:
  KeyboardPictureTest() : device_(true) {
    typhra_test::ResetPenWorld(1000);
    mgr_ = std::make_unique<SipMgr>(host_.get());
    std::filesystem::create_directories(TYPHRA_PICTURE_DIR);
  }
  ~KeyboardPictureTest() override {
    mgr_.reset();
    PlatformClockReal();
  }
  std::string PicturePath(const std::string& suffix) const {
    return std::string(TYPHRA_PICTURE_DIR) + "/keyboard_" + typhra_test::Narrow(GetParam()) + suffix + ".png";
  }
  typhra_test::Device device_;
  typhra_test::HostWindow host_;
  std::unique_ptr<SipMgr> mgr_;
};

TEST_P(KeyboardPictureTest, PaintsTheKeyboardAndAPressedKey) {
  ASSERT_EQ(mgr_->GotoLayout(GetParam()), 1);
  mgr_->ReceiveSipInfo();
  PlatformPumpMessages();
  ASSERT_NE(mgr_->GetCurrentLayout()->GetImgBmp(), nullptr);
  InvalidateRect(mgr_->m_hLayout, nullptr, FALSE);
  UpdateWindow(mgr_->m_hLayout);
  ASSERT_TRUE(PlatformWriteWindowPng(mgr_->m_hLayout, PicturePath("").c_str()));

  // The pen down on a character key in the second row: that key is drawn pressed.
  const AbstractKey* pressed = nullptr;
  for (const auto& key : mgr_->GetCurrentLayout()->GetCurrentPage()->m_vKeys) {
    if (dynamic_cast<const CharKey*>(key.get()) != nullptr && key->m_rcPA.top > 0) {
      pressed = key.get();
      break;
    }
  }
  ASSERT_NE(pressed, nullptr);
  HDC dc = GetDC(mgr_->m_hLayout);
  const RECT r = pressed->m_rcPA;
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  const COLORREF corner = GetPixel(dc, r.left + 1, r.top + 1);
  ReleaseDC(mgr_->m_hLayout, dc);
  PlatformPenInput(WM_LBUTTONDOWN, centre.x, 220 + centre.y);
  PlatformPumpMessages();
  ASSERT_TRUE(PlatformWriteWindowPng(mgr_->m_hLayout, PicturePath("_pressed").c_str()));
  dc = GetDC(mgr_->m_hLayout);
  // The pressed background differs from the normal one.
  EXPECT_NE(GetPixel(dc, r.left + 1, r.top + 1), corner);
  ReleaseDC(mgr_->m_hLayout, dc);
  PlatformPenInput(WM_LBUTTONUP, centre.x, 220 + centre.y);
  PlatformPumpMessages();
}

INSTANTIATE_TEST_SUITE_P(Samples, KeyboardPictureTest, ::testing::Values(u"0D09", u"0A09"),
                         [](const auto& info) { return typhra_test::Narrow(info.param); });

}  // namespace
