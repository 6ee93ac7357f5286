// The scene framework stand-in: scene files, controls, images, the list view.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/text.h"
#include "scene_support.h"

using namespace scene_support;

namespace {

// A scene on a window of its own, reporting to a recorder.
class TestScene : public SxScene {
 public:
  // The window and recorder are members, so both exist before AttachScene receives them. They also
  // outlive the DetachScene call, because the destructor body runs before members are destroyed.
  TestScene() { AttachScene(window.hwnd(), nullptr, &notify); }
  ~TestScene() override { DetachScene(); }
  CommandWindow window;
  Recorder notify;
};

// Several tests depend on the exact text here. The damaged-file cases search for fragments of it,
// down to line breaks and indentation, and the control counts rest on three controls in Scene_P
// and one in Scene_L. Colour 4 is given twice so that the scene's value can be seen to win over
// the file's.
const char kSceneFile[] = R"(<?xml version="1.0"?>
<SceneFile>
  <Font index="5" face="Tahoma" height="14"/>
  <Color index="0" value="#102030"/>
  <Color index="4" value="#FFFFFF"/>
  <Scene name="Scene_P" height="500">
    <Color index="4" value="#EEEEEE"/>
    <TitleBar image="common_bg_titlebar_v1.png" text="Title" font="5" color="0"/>
    <Static id="601" x="8" y="4" w="200" h="20" text="Label" font="5" color="0" margin="4,1,2,0"/>
    <Button id="701" x="200" y="4" w="22" h="22" image="common_btn_checkbox.png" frames="6" style="0x4002" checked="1"/>
    <Static id="99" x="0" y="0" w="240" h="30" visible="0"/>
  </Scene>
  <Scene name="Scene_L">
    <Static id="602" x="8" y="4" w="300" h="20" text="Wide"/>
  </Scene>
</SceneFile>
)";

class SceneFileTest : public ::testing::Test {
 protected:
  void SetUp() override { device.Write("Windows/Scenes/Test.xml", kSceneFile); }
  SceneDevice device;
};

TEST_F(SceneFileTest, GivesFontsColoursAndControlsByIndexAndId) {
  TestScene scene;
  // The scene is asked for in lower case although the file spells it Scene_P, so the lookup must
  // ignore case.
  ASSERT_TRUE(scene.LoadScene(u"Test.xml", u"scene_p", TRUE, FALSE));
  COLORREF c = 0x123456;
  EXPECT_TRUE(scene.GetColor(0, &c));
  EXPECT_EQ(c, RGB(0x10, 0x20, 0x30));
  EXPECT_TRUE(scene.GetColor(4, &c));
  EXPECT_EQ(c, RGB(0xEE, 0xEE, 0xEE)) << "the scene's own colour replaces the file's";
  c = 0x123456;
  EXPECT_FALSE(scene.GetColor(2, &c));
  EXPECT_EQ(c, 0x123456u) << "a missing colour leaves the output";
  HFONT font = nullptr;
  EXPECT_TRUE(scene.GetFont(5, &font));
  EXPECT_NE(font, nullptr);
  EXPECT_FALSE(scene.GetFont(3, &font));

  auto* box = dynamic_cast<SxButton*>(scene.GetControl(701));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetCheck(), 1);
  EXPECT_NE(box->GetBkgBmp(), nullptr);
  EXPECT_EQ(box->GetBkgBmp()->GetFrameCount(), 6);
  EXPECT_FALSE(scene.GetControl(99)->IsVisible());
  EXPECT_EQ(Utf16ToUtf8(scene.GetControl(601)->GetText()), "Label");
  EXPECT_EQ(scene.GetControl(12345), nullptr);
  EXPECT_EQ(scene.GetTitleBarHeight(), 24);

  // The scene's coordinates start under the title bar; its size is at least the room.
  RECT r{};
  ASSERT_TRUE(scene.GetControlWindowRect(box, &r));
  // The control sits at y="4" in the file and the title bar takes 24 pixels above it. The test
  // window is at the screen's origin, so the window rectangle starts at 28.
  EXPECT_EQ(r.top, 24 + 4);
  SIZE size{};
  scene.GetSceneSize(&size);
  // The scene's height="500" is more than the 320 pixel window offers, so the attribute decides
  // the size.
  EXPECT_EQ(size.cy, 500);
}

TEST_F(SceneFileTest, ReloadReplacesFileControlsAndKeepsAddedOnesUnlessAll) {
  TestScene scene;
  ASSERT_TRUE(scene.LoadScene(u"Test.xml", u"Scene_P", TRUE, FALSE));
  // This control lives on the stack and shares id 601 with a label from the file. The scene may
  // hold it but must not delete it. It goes out of scope before the scene does, and the last load
  // below has dropped it by then.
  SxStatic added(&scene, &scene.notify);
  ASSERT_TRUE(added.Create(u"mine", 0, RECT{0, 0, 10, 10}, scene.window.hwnd(), 601));
  ASSERT_TRUE(scene.AddControl(&added));
  EXPECT_EQ(scene.GetControl(601), &added) << "the topmost of one id";

  // With FALSE as the third argument only the controls that came from the file are replaced. The
  // count of 2 is the new 602 plus the added control.
  ASSERT_TRUE(scene.LoadScene(u"Test.xml", u"Scene_L", FALSE, FALSE));
  EXPECT_EQ(scene.GetControl(701), nullptr);
  EXPECT_NE(scene.GetControl(602), nullptr);
  EXPECT_EQ(scene.GetControl(601), &added);
  EXPECT_EQ(scene.GetControlCount(), 2);

  // TRUE clears the added control as well, so 601 is the file's label again and the count is that
  // of Scene_P alone: 601, 701 and 99.
  ASSERT_TRUE(scene.LoadScene(u"Test.xml", u"Scene_P", TRUE, FALSE));
  EXPECT_NE(scene.GetControl(601), &added);
  EXPECT_EQ(scene.GetControlCount(), 3);
}

TEST_F(SceneFileTest, DamagedFilesFailAndLeaveTheSceneAsItWas) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string good(kSceneFile);
  // Each damaged text differs from the good one in one place, the first match of the fragment. A
  // fragment that is no longer in kSceneFile makes find return npos, and replace then throws, so a
  // case can't silently test the undamaged file.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Most cases keep the rest of the file valid, so that only the named damage can cause the
  // failure. The wrong root still holds a Scene_P, the bad number has a letter O after the 4, and
  // the oversized file is the good text followed by 65536 blanks.
  const Case cases[] = {
      {"not xml", "this is not xml"},
      {"wrong root", "<Other><Scene name=\"Scene_P\"/></Other>"},
      {"unknown element", with("<Static id=\"99\"", "<Slider id=\"99\"")},
      {"bad number", with("x=\"8\" y=\"4\" w=\"200\"", "x=\"8\" y=\"4O\" w=\"200\"")},
      {"number out of range", with("w=\"200\"", "w=\"-5\"")},
      {"bad colour", with("#102030", "#10203")},
      {"bad margin", with("margin=\"4,1,2,0\"", "margin=\"4,1,2,0,9\"")},
      {"font without index", with("<Font index=\"5\"", "<Font")},
      {"no such scene", with("name=\"Scene_P\"", "name=\"Other\"")},
      {"empty", ""},
      {"unclosed root", with("</SceneFile>", "")},
      {"end tag of another element", with("</Scene>\n  <Scene name=\"Scene_L\">", "</Static>\n  <Scene name=\"Scene_L\">")},
      {"too large", good + std::string(65536, ' ')},
  };
  TestScene scene;
  // A good load comes first so that there is something to lose. The failing loads pass TRUE, which
  // on success would clear every control, so finding 701 and a count of 3 afterwards shows that
  // nothing was removed before the new file proved readable.
  ASSERT_TRUE(scene.LoadScene(u"Test.xml", u"Scene_P", TRUE, FALSE));
  for (const Case& c : cases) {
    device.Write("Windows/Scenes/Bad.xml", c.text);
    // The capture must start before the load, since the message goes to stderr during the call.
    // Stop ends it and returns the text.
    testing_support::StderrCapture capture;
    EXPECT_FALSE(scene.LoadScene(u"Bad.xml", u"Scene_P", TRUE, FALSE)) << c.name;
    EXPECT_NE(capture.Stop().find("[Scenix]"), std::string::npos) << c.name;
    EXPECT_NE(scene.GetControl(701), nullptr) << c.name;
    EXPECT_EQ(scene.GetControlCount(), 3) << c.name;
  }
  EXPECT_FALSE(scene.LoadScene(u"Missing.xml", u"Scene_P", TRUE, FALSE));
}

TEST_F(SceneFileTest, TextsComeThroughInUtf8AndUtf16WithReferencesResolved) {
  const std::u16string body =
      u"<SceneFile><Scene name=\"Scene_P\">"
      u"<Static id=\"1\" x=\"0\" y=\"0\" w=\"10\" h=\"10\" text=\"Gr\u00F6\u00DFe &amp; \u20AC &#x263A;\"/>"
      u"</Scene></SceneFile>";
  // The bytes FF FE mark little-endian UTF-16, so the loop writes the low byte of each unit first:
  // U+20AC becomes AC 20.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  // One body is stored in three encodings and must give the same text each time. The second case
  // has neither a declaration nor a byte-order mark and is read as UTF-8.
  const Case cases[] = {
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Utf16ToUtf8(body)},
      {"UTF-8 by default", Utf16ToUtf8(body)},
      {"UTF-16 with a byte-order mark", utf16},
  };
  for (const Case& c : cases) {
    device.Write("Windows/Scenes/Texts.xml", c.bytes);
    TestScene scene;
    ASSERT_TRUE(scene.LoadScene(u"Texts.xml", u"Scene_P", TRUE, FALSE)) << c.name;
    // The named reference becomes a plain ampersand and the hexadecimal one becomes U+263A, while
    // the directly written letters pass through unchanged.
    EXPECT_EQ(scene.GetControl(1)->GetText(), std::u16string(u"Gr\u00F6\u00DFe & \u20AC \u263A")) << c.name;
  }
}

// ---- images ------------------------------------------------------------------------------

// Three frames of 4 x 2: opaque red, green and half-transparent blue.
void WriteFramesImage(const std::string& hostPath) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 12;
  // A negative height makes the bitmap top-down, so row 0 comes first in memory and y * 12 + x
  // finds a pixel directly. At 32 bits a pixel the rows need no padding.
  info.bmiHeader.biHeight = -2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  // The pixel memory belongs to the bitmap and goes away with DeleteObject, so bits must not be
  // freed or used after that.
  HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 12; ++x) p[y * 12 + x] = x < 4 ? 0xFFFF0000u : x < 8 ? 0xFF00FF00u : 0x800000FFu;
  ASSERT_TRUE(PlatformWriteBitmapPngAlpha(b, hostPath.c_str()));
  DeleteObject(b);
}

TEST(ImageManagerTest, CutsFramesSharesLoadsAndBlendsWithTheAlphaFlag) {
  SceneDevice device;
  WriteFramesImage(device.WindowsFile("frames.png"));
  // The manager is one object shared by the whole process, so the test compares against the count
  // it found instead of expecting zero.
  int before = SxImageManager::s_ImgManager.GetLoadedCount();
  SxPictureInfo three{3, {}};
  IxBitmap* a = nullptr;
  IxBitmap* b = nullptr;
  ASSERT_EQ(SxImageManager::s_ImgManager.LoadImageW(u"\\Windows\\frames.png", 1, &three, &a), S_OK);
  // The same file under another spelling gives the same object, so paths are matched without
  // regard to case. Each successful load still needs a ReleaseImage of its own.
  ASSERT_EQ(SxImageManager::s_ImgManager.LoadImageW(u"\\WINDOWS\\FRAMES.PNG", 1, &three, &b), S_OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetFrameCount(), 3);
  EXPECT_EQ(a->GetWidth(), 12);
  EXPECT_EQ(a->GetHeight(), 2);

  Canvas canvas(8, 4);
  RECT white{0, 0, 8, 4};
  FillRect(canvas.dc(), &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(a->DrawFrame(canvas.dc(), 1, RECT{0, 0, 4, 2}, nullptr));
  EXPECT_EQ(canvas.At(0, 0), RGB(0, 255, 0));
  ASSERT_TRUE(a->DrawFrame(canvas.dc(), 9, RECT{4, 0, 8, 2}, nullptr));  // clamped to the last
  // The last frame's blue has alpha 0x80, that is 128 of 255. Premultiplied, its blue is 255 * 128
  // / 255 = 128, which a plain copy shows as it is.
  EXPECT_EQ(canvas.At(4, 0), RGB(0, 0, 128)) << "copied (alpha premultiplied) without the alpha flag";
  // The first argument names flags to set and the second flags to clear, as the later call with
  // the two swapped shows.
  a->SetDrawFlags(SXBF_ALPHA, 0);
  ASSERT_TRUE(a->DrawFrame(canvas.dc(), 2, RECT{0, 2, 4, 4}, nullptr));
  // White contributes 255 * 127 / 255 = 127 to each channel. Red and green have nothing to add,
  // while blue comes to 128 + 127 = 255.
  EXPECT_NEAR(GetRValue(canvas.At(0, 2)), 127, 2) << "blended over white";
  EXPECT_EQ(GetBValue(canvas.At(0, 2)), 255);
  // Unscaled and partly outside the clip: only what shows is touched.
  RECT clip{0, 0, 2, 4};
  // The frame would cover columns 1 to 4, but the clip ends before column 2, so only column 1
  // turns green. Column 2 keeps the blended blue from before, and its blue of 255 would be 0 had
  // green reached it.
  ASSERT_TRUE(a->DrawFrame(canvas.dc(), 1, RECT{1, 2, 5, 4}, &clip));
  EXPECT_EQ(canvas.At(1, 3), RGB(0, 255, 0));
  EXPECT_EQ(GetBValue(canvas.At(2, 3)), 255) << "outside the clip";
  // Stretched over a larger rectangle.
  a->SetDrawFlags(0, SXBF_ALPHA);
  // A 4 x 2 frame fills 8 x 4 here. The far corner is checked because a stretch that read past the
  // frame's edge would pick up green from the next one.
  ASSERT_TRUE(a->DrawFrame(canvas.dc(), 0, RECT{0, 0, 8, 4}, nullptr));
  EXPECT_EQ(canvas.At(7, 3), RGB(255, 0, 0));

  // Two loads are outstanding, so the first release keeps the image loaded and the second one
  // drops it. Neither pointer may be used after that.
  SxImageManager::s_ImgManager.ReleaseImage(a);
  EXPECT_EQ(SxImageManager::s_ImgManager.GetLoadedCount(), before + 1);
  SxImageManager::s_ImgManager.ReleaseImage(b);
  EXPECT_EQ(SxImageManager::s_ImgManager.GetLoadedCount(), before);

  // The pointer starts as a non-null dummy so that the check can tell a cleared output from one
  // that was left alone.
  IxBitmap* none = reinterpret_cast<IxBitmap*>(1);
  EXPECT_EQ(SxImageManager::s_ImgManager.LoadImageW(u"\\Windows\\frames.png", 2, &three, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(SxImageManager::s_ImgManager.LoadImageW(u"\\Windows\\missing.png", 1, &three, &none), S_OK);
  // The image is 12 pixels wide, so 13 frames would each be less than a pixel wide.
  SxPictureInfo many{13, {}};
  EXPECT_NE(SxImageManager::s_ImgManager.LoadImageW(u"\\Windows\\frames.png", 1, &many, &none), S_OK)
      << "more frames than pixels";
  // The file opens with the correct PNG signature, so a check of the first bytes alone would
  // accept it and the failure has to come from decoding.
  device.Write("Windows/broken.png", "\x89PNG\r\n\x1a\n garbage");
  EXPECT_NE(SxImageManager::s_ImgManager.LoadImageW(u"\\Windows\\broken.png", 1, &three, &none), S_OK);
  EXPECT_EQ(SxImageManager::s_ImgManager.GetLoadedCount(), before);
}

// ---- buttons -------------------------------------------------------------------------------

TEST(ButtonTest, ATapFlipsTheCheckAndReportsTheClickPushesOnlyWithNotify) {
  SceneDevice device;
  CommandWindow window;
  // The same sequence runs with and without SXBS_NOTIFY. Click and check behave alike in both, and
  // only the push and release reports depend on the flag.
  for (DWORD style : {0x10000002u, 0x10000002u | SXBS_NOTIFY}) {
    Recorder r;
    SxButton button(&r, &r);
    ASSERT_TRUE(button.Create(nullptr, style, RECT{10, 10, 30, 30}, window.hwnd(), 7));
    bool notify = (style & SXBS_NOTIFY) != 0;

    button.OnLButtonDown(POINT{15, 15});
    button.OnLButtonUp(POINT{16, 16});
    EXPECT_EQ(button.GetCheck(), 1);
    EXPECT_EQ(r.Count("clicked"), 1);
    EXPECT_EQ(r.Count("pushed"), notify ? 1 : 0);
    EXPECT_EQ(r.Count("released"), notify ? 1 : 0);

    // Released elsewhere: no click, no flip.
    button.OnLButtonDown(POINT{15, 15});
    // x = 50 is beyond the button's right edge at 30. The check stays at 1 from the first tap, and
    // so it does for the disabled button below.
    button.OnLButtonUp(POINT{50, 15});
    EXPECT_EQ(button.GetCheck(), 1);
    EXPECT_EQ(r.Count("clicked"), 1);

    button.Enable(FALSE, FALSE);
    button.OnLButtonDown(POINT{15, 15});
    button.OnLButtonUp(POINT{15, 15});
    EXPECT_EQ(button.GetCheck(), 1);
    EXPECT_EQ(r.Count("clicked"), 1);
  }
  Recorder r;
  SxButton orphan(&r, &r);
  EXPECT_FALSE(orphan.Create(nullptr, 0, RECT{}, nullptr, 1)) << "no parent window";
}

// ---- list view -----------------------------------------------------------------------------

struct ProbeRow : SxListViewItem {
  ProbeRow(IxHostListener* h, IxControlNotifyListener* n, int* loads) : SxListViewItem(h, n), loads(loads) {}
  // The counter goes up on a load and down on an unload, across all rows. Ten rows in the list
  // give 10, and a balanced release brings it back to 0.
  void LoadImages(BOOL load) override { *loads += load ? 1 : -1; }
  // The row takes the capture on a press and gives it up on release, as a pressed control would.
  // Its host is the list, so this exercises how the list passes a row's capture on to its own
  // host.
  int OnLButtonDown(POINT p) override {
    GetHostListener()->SetCaptureCtrl(this);
    downs.push_back(p);
    return 0;
  }
  int OnLButtonUp(POINT p) override {
    GetHostListener()->ReleaseCaptureCtrl();
    ups.push_back(p);
    return 0;
  }
  int* loads;
  std::vector<POINT> downs, ups;
};

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is 100 pixels high and starts at y = 50, while the rows below are placed in content
    // coordinates from 0. Ten rows of 36 make 360 pixels, and the scroll figures in the tests
    // follow from these numbers.
    ASSERT_TRUE(list.Create(0x10000020, RECT{0, 50, 240, 150}, window.hwnd(), 100));
    for (int i = 0; i < 10; ++i) {
      // The tests hand each row over to the list and never delete one themselves.
      auto* row = new ProbeRow(list.AsIxHostListener(), list.AsIxControlNotifyListener(), &loads);
      ASSERT_TRUE(row->Create(0x10000000, RECT{0, 36 * i, 240, 36 * (i + 1)}, window.hwnd(), 10000 + i));
      ASSERT_TRUE(list.AddItem(row, FALSE));
    }
  }
  ProbeRow* Row(int i) { return static_cast<ProbeRow*>(list.GetItem(i)); }

  SceneDevice device;
  CommandWindow window;
  Recorder host;
  int loads = 0;
  // The list is declared last and so destroyed first, while the window, the recorder and the load
  // counter that its rows point to still exist.
  SxListView list{&host, &host};
};

TEST_F(ListViewTest, GivesNoRowOutsideItsRangeAndReleasesRowsItDrops) {
  EXPECT_EQ(list.GetCount(), 10);
  EXPECT_EQ(loads, 10);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetItem(10), nullptr);
  EXPECT_EQ(list.GetItem(0)->GetID(), 10000);
  EXPECT_EQ(list.GetItem(0)->GetParentCtrl(), &list);
  EXPECT_EQ(list.FindChild(10003), list.GetItem(3));
  list.ResetContent();
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ListViewTest, TopIndexScrollsAsFarAsTheRowsReach) {
  // 360 pixels of rows in 100: the last page starts at 260.
  list.SetTopIndex(2, FALSE);
  EXPECT_EQ(list.GetScrollOffset(), 72);
  EXPECT_EQ(list.GetTopIndex(), 2);
  list.SetTopIndex(9, FALSE);
  // Row 9 starts at 324, but the offset stops at 360 - 100 = 260. Row 7 covers 252 to 288, so it
  // is the one cut by the top edge and counts as the top index.
  EXPECT_EQ(list.GetScrollOffset(), 260);
  EXPECT_EQ(list.GetTopIndex(), 7);
  list.SetTopIndex(-3, FALSE);
  EXPECT_EQ(list.GetScrollOffset(), 0);
  // A taller list brings the offset back.
  list.SetTopIndex(9, FALSE);
  // At a height of 300 the furthest offset is 360 - 300 = 60, so the old 260 has to shrink with
  // the resize.
  list.SetPos(RECT{0, 50, 240, 350}, FALSE, TRUE);
  EXPECT_EQ(list.GetScrollOffset(), 60);
}

TEST_F(ListViewTest, RoutesThePenInContentCoordinatesAndADragScrollsInsteadOfPressing) {
  list.SetTopIndex(1, FALSE);  // scrolled by 36
  list.OnLButtonDown(POINT{20, 60});
  ASSERT_EQ(Row(1)->downs.size(), 1u);
  // The pen at 60 is 10 pixels into the list, and the scroll of 36 makes that 46, inside row 1,
  // which covers 36 to 72.
  EXPECT_EQ(Row(1)->downs[0].y, 60 - 50 + 36);
  EXPECT_EQ(host.capture, &list) << "a row's capture takes the pen to the whole list";
  list.OnMouseMove(POINT{20, 64});
  EXPECT_TRUE(Row(1)->ups.empty()) << "a small move is still a press";
  // The pen is now 20 pixels from where it went down, which is enough to count as a drag where 4
  // was not. The row gets its release at once, and the content follows the pen, taking the offset
  // from 36 to 16.
  list.OnMouseMove(POINT{20, 80});
  ASSERT_EQ(Row(1)->ups.size(), 1u) << "the drag ends the press";
  RECT rowPos;
  Row(1)->GetPos(&rowPos);
  EXPECT_FALSE(PtInRect(&rowPos, Row(1)->ups[0])) << "away from the row, so no click";
  EXPECT_EQ(list.GetScrollOffset(), 36 - 20);
  list.OnMouseMove(POINT{20, 90});
  EXPECT_EQ(list.GetScrollOffset(), 36 - 30);
  list.OnLButtonUp(POINT{20, 90});
  // The row was already released when the drag began, so lifting the pen must not reach it a
  // second time.
  EXPECT_EQ(Row(1)->ups.size(), 1u);

  // The drag left the offset at 6, so the same pen position now means 60 - 50 + 6 = 16, which is
  // in row 0. Moving one pixel before the release still counts as a press.
  list.OnLButtonDown(POINT{20, 60});
  list.OnLButtonUp(POINT{21, 61});
  ASSERT_EQ(Row(0)->ups.size(), 1u);
  EXPECT_EQ(Row(0)->ups[0].y, 61 - 50 + 6);
}

}  // namespace
