// The list-scene dialog, run modally from scripts: metrics and list rectangles, rotation,
// the dividers around a pressed row, the radio rule, and saving only on OK.
#include <gtest/gtest.h>

#include <memory>

#include "ListSceneDialog.h"
#include "platform/text.h"
#include "scene_support.h"

using namespace scene_support;

namespace {

// Runs a small subclass of the list-scene dialog with four fixed rows and checks how it lays out,
// rotates, reacts to taps and closes. These two ids connect the soft keys to the dialog: the
// fixture registers them on menu bar 108, the dialog is created with the same 108, and its
// OnCommand turns them into OnOK and OnCancel. Row commands take the same road but go on to the
// base class. Checks on the live dialog sit in queued Call steps, because its window and list are
// there only while Run is busy.
constexpr UINT kDone = 40000, kCancel = 40001;

struct RowSpec {
  const char16_t* title;
  const char16_t* subtitle;
  int check;
};

// Supplies what the base class leaves to its users: the scene files, the rows and the reaction to
// the soft keys. The two counters record how often the hooks ran, so tests can tell a hook that
// was not called from one called twice.
class TestListDialog : public CListSceneDialog {
 public:
  TestListDialog(HWND parent, int mode, std::vector<RowSpec> rows)
      : CListSceneDialog(nullptr, parent, mode, 108), m_specs(std::move(rows)) {
    // Set in the constructor, so the names are known before the dialog is opened and has to choose
    // a scene.
    SetSceneFiles(u"Keybd_Type.xml", u"Scene_P", u"Scene_L");
  }

  void FillList() override {
    if (m_list == nullptr) return;
    // Emptying the list first lets a repeated call replace the rows instead of adding a second set
    // with the same ids.
    m_list->ResetContent();
    for (size_t n = 0; n < m_specs.size(); ++n) {
      // NewRow is given the index and the row ends up with the id 10000 + n, which is what TapAt
      // and the row commands use. A null row stops the filling, since later rows would no longer
      // match their index.
      CCheckListItem* row = NewRow(static_cast<int>(n), m_specs[n].title, m_specs[n].subtitle);
      if (row == nullptr) break;
      row->ApplyNormalTextColor(FALSE);
      row->SetCheck(m_specs[n].check);
      row->SetValue(static_cast<int>(100 + n));
      m_list->AddItem(row, FALSE);
    }
    // Shows the list from its first row, once all rows are in.
    m_list->SetTopIndex(0, TRUE);
  }
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kDone) {
      OnOK();
      return 1;
    }
    if (LOWORD(wParam) == kCancel) {
      OnCancel();
      return 1;
    }
    // Row presses and releases arrive here as well. Without this call the base class would miss
    // them, and the divider above a pressed row would stay visible.
    return CListSceneDialog::OnCommand(wParam, lParam);
  }
  void OnApply() override { ++applies; }
  void OnOrientationChange(WPARAM, LPARAM) override { ++orientationChanges; }

  std::vector<int> Checks() const {
    std::vector<int> checks;
    // Relies on GetRow returning null past the last row; that ends the loop without asking the
    // list for its count.
    for (int i = 0; CCheckListItem* row = GetRow(i); ++i) checks.push_back(row->GetCheck());
    return checks;
  }
  RECT ListPos() const {
    RECT r{};
    GetList()->GetPos(&r);
    return r;
  }

  int applies = 0;
  int orientationChanges = 0;

 private:
  std::vector<RowSpec> m_specs;
};

// The first row starts ticked, which gives the radio rule something to untick. Just one row has a
// subtitle, so both title rectangles occur in the same list.
const std::vector<RowSpec> kRows = {
    {u"Phone Keypad", nullptr, 1},
    {u"Compact QWERTY", u"Two letters a key", 0},
    {u"Full QWERTY", nullptr, 0},
    {u"Others", nullptr, 0},
};

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

class ListSceneDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The metrics and the menu bar must be in place before a dialog opens, and each test creates
    // its dialog after SetUp.
    WriteListMetrics();
    const SxSoftKey keys[] = {{kDone, u"Done"}, {kCancel, u"Cancel"}};
    SxRegisterMenuBar(108, keys, 2);
  }
  // Runs a dialog over the owner with the steps; the script ends with Done unless told.
  int Run(TestListDialog& dialog, const std::function<void(SxScript&)>& steps) {
    // No closing step is added here. A test that wants IDOK queues SoftKey(1) itself; a script
    // that simply runs out ends the dialog with IDCANCEL.
    SxScript script;
    steps(script);
    return RunScripted(dialog, script);
  }

  SceneDevice device;
  CommandWindow owner;
};

TEST_F(ListSceneDialogTest, ReadsTheListMetricsAndLaysOutRowsForEachMode) {
  struct Case {
    int mode;
    int markRightMargin;
    int markSize;
  };
  // Mode 2 takes the radio margin and the other modes the checkbox margin. Mode 0 has no mark, so
  // its mark size is 0 while the margin is still filled in.
  const Case cases[] = {{0, kCheckboxRightMargin, 0}, {1, kCheckboxRightMargin, 22}, {2, kRadioRightMargin, 22},
                        {3, kCheckboxRightMargin, 22}};
  for (const Case& c : cases) {
    TestListDialog dialog(owner.hwnd(), c.mode, kRows);
    Run(dialog, [&](SxScript& s) {
      s.Call([&] {
        // The one extra pixel is the divider at the bottom of the row. Rows end up 36 high, which
        // is why row n starts at 36 * n.
        EXPECT_EQ(dialog.GetRowHeight(), kSelectorHeight + 1);
        EXPECT_EQ(dialog.GetRowWidth(), 240);
        CheckListMetrics m = dialog.GetRowMetrics();
        EXPECT_EQ(m.markRightMargin, c.markRightMargin) << "mode " << c.mode;
        EXPECT_EQ(m.markWidth, c.markSize);
        EXPECT_EQ(m.markHeight, c.markSize);
        // 192 high in portrait and 112 in landscape. The 24 comes from the metrics or images and
        // drops out when those are missing; the 104 stays. Both rectangles are known from the
        // start, whichever way the screen is turned.
        EXPECT_TRUE(Same(dialog.GetPortraitListRect(), RECT{0, 0, 240, 320 - 24 - 104}));
        EXPECT_TRUE(Same(dialog.GetLandscapeListRect(), RECT{0, 0, 320, 240 - 24 - 104}));
        EXPECT_TRUE(Same(dialog.ListPos(), dialog.GetPortraitListRect()));
        EXPECT_EQ(dialog.GetList()->GetID(), CListSceneDialog::kListId);
        EXPECT_EQ(dialog.GetControl(CListSceneDialog::kListId), dialog.GetList());
        // An ASSERT, because the loop below dereferences four rows.
        ASSERT_EQ(dialog.GetList()->GetCount(), 4);
        for (int n = 0; n < 4; ++n) {
          CCheckListItem* row = dialog.GetRow(n);
          EXPECT_EQ(row->GetID(), 10000 + n);
          EXPECT_EQ(row->GetMarkType(), c.mode);
          EXPECT_EQ(row->GetMark() != nullptr, c.mode != 0);
          RECT pos;
          row->GetPos(&pos);
          EXPECT_TRUE(Same(pos, RECT{0, 36 * n, 240, 36 * n + 36}));
          if (row->GetMark() != nullptr) {
            RECT mark;
            row->GetMark()->GetPos(&mark);
            EXPECT_TRUE(Same(mark, CCheckListItem::MarkRect(pos, m)));
          }
        }
      });
      s.SoftKey(1);
    });
  }
}

TEST_F(ListSceneDialogTest, MissingMetricsAndImagesLeaveZeros) {
  // Taken away before the dialog is created, so it opens without them. Expected are zeros and no
  // failure: the row height is 0 + 1, and the list has its height but no width.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\SharedResource");
  std::filesystem::remove(device.WindowsFile("common_bg_titlebar_v1.png"));
  std::filesystem::remove(device.WindowsFile("common_btn_checkbox.png"));
  TestListDialog dialog(owner.hwnd(), 3, kRows);
  Run(dialog, [&](SxScript& s) {
    s.Call([&] {
      EXPECT_EQ(dialog.GetRowHeight(), 1);
      CheckListMetrics m = dialog.GetRowMetrics();
      EXPECT_EQ(m.leftPadding, 0);
      EXPECT_EQ(m.markWidth, 0);
      EXPECT_TRUE(Same(dialog.GetPortraitListRect(), RECT{0, 0, 0, 320 - 104}));
      // The rows are still made, so code that goes through them finds the usual four even when
      // nothing can be seen.
      EXPECT_EQ(dialog.GetList()->GetCount(), 4);
    });
    s.SoftKey(1);
  });
}

TEST_F(ListSceneDialogTest, ASquareScreenTakesThePortraitScene) {
  PlatformSetScreenSize(240, 240);
  TestListDialog dialog(owner.hwnd(), 2, kRows);
  Run(dialog, [&](SxScript& s) {
    s.Call([&] {
      // Width and height are equal, so landscape needs a screen that is really wider than high. 0
      // stands for portrait here; the rotation test sees -1 for landscape.
      EXPECT_EQ(dialog.GetOrientation(), 0);
      EXPECT_EQ(Utf16ToUtf8(dialog.GetSceneName()), "Scene_P");
      EXPECT_TRUE(Same(dialog.ListPos(), dialog.GetPortraitListRect()));
    });
    s.SoftKey(1);
  });
}

TEST_F(ListSceneDialogTest, ARotationReloadsTheSceneAndRelaysTheRowsOut) {
  TestListDialog dialog(owner.hwnd(), 2, kRows);
  Run(dialog, [&](SxScript& s) {
    s.Rotate();
    s.Call([&] {
      EXPECT_EQ(dialog.orientationChanges, 1);
      EXPECT_EQ(dialog.GetOrientation(), -1);
      EXPECT_EQ(Utf16ToUtf8(dialog.GetSceneName()), "Scene_L");
      EXPECT_TRUE(Same(dialog.ListPos(), dialog.GetLandscapeListRect()));
      RECT window{};
      GetWindowRect(dialog.GetGlueWnd(), &window);
      EXPECT_TRUE(Same(window, RECT{0, 0, 320, 240})) << "the framework follows the work area";
      CheckListMetrics m = dialog.GetRowMetrics();
      for (int n = 0; n < 4; ++n) {
        // The rows only have to become wider, since their height doesn't depend on the
        // orientation. Their parts are compared with the same rectangle rules, applied to the new
        // row position.
        RECT pos, part;
        dialog.GetRow(n)->GetPos(&pos);
        EXPECT_TRUE(Same(pos, RECT{0, 36 * n, 320, 36 * n + 36}));
        dialog.GetRow(n)->GetMark()->GetPos(&part);
        EXPECT_TRUE(Same(part, CCheckListItem::MarkRect(pos, m)));
        dialog.GetRow(n)->GetTitle()->GetPos(&part);
        EXPECT_TRUE(Same(part, n == 1 ? CCheckListItem::TitleRect(pos, m) : CCheckListItem::TitleOnlyRect(pos, m)));
      }
      EXPECT_EQ(dialog.GetList()->GetCount(), 4) << "the rows are kept, not made again";
    });
    s.Rotate();
    s.Call([&] {
      EXPECT_EQ(Utf16ToUtf8(dialog.GetSceneName()), "Scene_P");
      RECT pos;
      dialog.GetRow(3)->GetPos(&pos);
      EXPECT_EQ(pos.right, 240);
      // No change of orientation: nothing is reloaded or relaid out.
      dialog.GetRow(3)->SetPos(RECT{0, 108, 100, 144}, FALSE, TRUE);
      // SendMessageW returns after the message has been handled, so the results can be checked in
      // the same step.
      SendMessageW(dialog.GetGlueWnd(), WM_SETTINGCHANGE, CListSceneDialog::kRotationSetting, 0);
      dialog.GetRow(3)->GetPos(&pos);
      EXPECT_EQ(pos.right, 100);
      // Two rotations and this message make three: the hook runs for each rotation setting
      // message, even when the orientation turns out to be the same.
      EXPECT_EQ(dialog.orientationChanges, 3);
      // Another setting: nothing reloads, but the framework still follows the work area.
      PlatformSetScreenSize(320, 240);
      // The screen is now landscape, but wParam doesn't name the rotation setting. The list
      // therefore keeps its portrait rectangle and the hook is not called, while the window still
      // grows to 320.
      SendMessageW(dialog.GetGlueWnd(), WM_SETTINGCHANGE, 0, 0);
      EXPECT_EQ(dialog.orientationChanges, 3);
      EXPECT_TRUE(Same(dialog.ListPos(), dialog.GetPortraitListRect()));
      RECT window{};
      GetWindowRect(dialog.GetGlueWnd(), &window);
      EXPECT_EQ(window.right, 320);
    });
    s.SoftKey(1);
  });
}

TEST_F(ListSceneDialogTest, APressedRowHidesTheDividerAboveItUntilReleased) {
  TestListDialog dialog(owner.hwnd(), 0, kRows);
  Run(dialog, [&](SxScript& s) {
    // The pressed row hides its own divider and sends a command with its id; the dialog answers by
    // hiding the divider of the row before it. Row 2 therefore affects the dividers of rows 1 and
    // 2, and row 0 keeps its own.
    s.PenDownAt(10002);
    s.Call([&] {
      EXPECT_FALSE(dialog.GetRow(1)->GetDivider()->IsVisible());
      EXPECT_FALSE(dialog.GetRow(2)->GetDivider()->IsVisible()) << "the pressed row's own";
      EXPECT_TRUE(dialog.GetRow(0)->GetDivider()->IsVisible());
    });
    s.PenUpAt(10002);
    s.Call([&] {
      EXPECT_TRUE(dialog.GetRow(1)->GetDivider()->IsVisible());
      EXPECT_TRUE(dialog.GetRow(2)->GetDivider()->IsVisible());
      // The first row has none above it: still handled.
      EXPECT_EQ(dialog.OnCommand(CListSceneDialog::kRowPressed, 10000), 1);
      EXPECT_EQ(dialog.OnCommand(CListSceneDialog::kRowReleased, 10000), 1);
      // An id without a row still counts as handled and must not lead to a null row being used.
      EXPECT_EQ(dialog.OnCommand(CListSceneDialog::kRowPressed, 99999), 1);
      // A code that is neither pressed nor released is reported as not handled, even with a valid
      // row id.
      EXPECT_EQ(dialog.OnCommand(1003, 10001), 0);
    });
    // The same case with real pen input: pressing the first row must work without a neighbour
    // above, and its own divider has to come back.
    s.PenDownAt(10000);
    s.PenUpAt(10000);
    s.Call([&] { EXPECT_TRUE(dialog.GetRow(0)->GetDivider()->IsVisible()); });
    s.SoftKey(1);
  });
}

TEST_F(ListSceneDialogTest, TheRadioRuleKeepsOneRowTickedAndCheckListsAreLeftAlone) {
  struct Case {
    int mode;
    std::vector<int> afterFirst, afterSecond;
  };
  // From {1, 0, 0, 0}, the radio list loses its first tick when row 2 is tapped. The check list
  // keeps it, and the second tap just flips row 2 back.
  const Case cases[] = {
      {2, {0, 0, 1, 0}, {0, 0, 1, 0}},  // tapping the ticked row again keeps it
      {3, {1, 0, 1, 0}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TestListDialog dialog(owner.hwnd(), c.mode, kRows);
    Run(dialog, [&](SxScript& s) {
      s.TapAt(10002);
      s.Call([&] { EXPECT_EQ(dialog.Checks(), c.afterFirst) << "mode " << c.mode; });
      s.TapAt(10002);
      s.Call([&] { EXPECT_EQ(dialog.Checks(), c.afterSecond) << "mode " << c.mode; });
      s.SoftKey(1);
    });
  }
  // A click for an id without a row does nothing.
  TestListDialog dialog(owner.hwnd(), 2, kRows);
  Run(dialog, [&](SxScript& s) {
    s.Call([&] {
      // 10007 would be index 7 and 9999 index -1, one on each side of the four rows. In a radio
      // list, unticking the others before looking up the row would lose the only tick.
      dialog.OnBnClicked(10000 + 7);
      dialog.OnBnClicked(9999);
      EXPECT_EQ(dialog.Checks(), (std::vector<int>{1, 0, 0, 0}));
    });
    s.SoftKey(1);
  });
}

TEST_F(ListSceneDialogTest, OnApplyRunsOnlyOnOk) {
  struct Case {
    const char* how;
    std::function<void(SxScript&)> close;
    int result;
    int applies;
  };
  // The ways of closing differ in whether OnApply runs. A row is tapped before each, so there is a
  // changed tick to keep or to drop.
  const Case cases[] = {
      {"Done", [](SxScript& s) { s.SoftKey(1); }, IDOK, 1},
      {"Cancel", [](SxScript& s) { s.SoftKey(2); }, IDCANCEL, 0},
      {"WM_CLOSE", [](SxScript&) {}, IDCANCEL, 0},  // a used-up script closes the dialog
  };
  for (const Case& c : cases) {
    TestListDialog dialog(owner.hwnd(), 3, kRows);
    int result = Run(dialog, [&](SxScript& s) {
      s.TapAt(10001);
      c.close(s);
    });
    EXPECT_EQ(result, c.result) << c.how;
    EXPECT_EQ(dialog.applies, c.applies) << c.how;
    EXPECT_EQ(dialog.GetGlueWnd(), nullptr) << "the window is gone once DoModal returns";
  }
}

// The whole road: rows of each mark kind filled, tapped, rotated and snapped, with the
// picture holding what the rows hold.
TEST_F(ListSceneDialogTest, ScriptedDialogsShowTheirRowsInBothOrientations) {
  // A point of the mark where its off and on looks differ: the radio's dot, the box's face.
  POINT sample{};
  // Captures `sample` by reference because its value is set later, once for each mode. The dialog
  // must be open, as the pixel is read from its window.
  auto markPixel = [&sample](TestListDialog& dialog, int row) {
    RECT mark{};
    dialog.GetControlWindowRect(dialog.GetRow(row)->GetMark(), &mark);
    HDC dc = GetDC(dialog.GetGlueWnd());
    COLORREF c = GetPixel(dc, mark.left + sample.x, mark.top + sample.y);
    ReleaseDC(dialog.GetGlueWnd(), dc);
    return c;
  };
  // Counts the dark pixels in a control's rectangle; each comparison adds 0 or 1. It shows that
  // text was drawn without depending on the exact shape of the letters.
  auto inkIn = [](TestListDialog& dialog, const SxControl* control) {
    RECT r{};
    dialog.GetControlWindowRect(control, &r);
    HDC dc = GetDC(dialog.GetGlueWnd());
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ink += GetRValue(GetPixel(dc, x, y)) < 100;
    ReleaseDC(dialog.GetGlueWnd(), dc);
    return ink;
  };
  for (int mode : {2, 3}) {
    std::string name = mode == 2 ? "radio" : "check";
    const char16_t* image = mode == 2 ? u"\\windows\\common_btn_radio.png" : u"\\windows\\common_btn_checkbox.png";
    sample = mode == 2 ? POINT{11, 11} : POINT{5, 5};
    // Frames 0 and 3 of the six-frame mark image are the plain unticked and ticked looks. The next
    // check makes sure they differ at the sample point, without which the comparisons below would
    // prove nothing.
    COLORREF off = FramePixel(image, 6, 0, sample.x, sample.y), on = FramePixel(image, 6, 3, sample.x, sample.y);
    ASSERT_NE(off, on);
    TestListDialog dialog(owner.hwnd(), mode, kRows);
    int result = Run(dialog, [&](SxScript& s) {
      // One tap before the rotation and one after it. The radio list ends with row 1 alone. The
      // check list adds rows 2 and 1 to the row 0 it started with, so its first tap has to survive
      // the rotation.
      s.TapAt(10002);
      s.Rotate();
      s.TapAt(10001);
      s.Snap("listscene_" + name + "_landscape.png");
      s.Call([&] {
        EXPECT_EQ(markPixel(dialog, 0), mode == 2 ? off : on);
        EXPECT_EQ(markPixel(dialog, 1), on);
        EXPECT_EQ(markPixel(dialog, 2), mode == 2 ? off : on);
        EXPECT_GT(inkIn(dialog, dialog.GetRow(0)->GetTitle()), 20) << "the title is drawn";
        EXPECT_GT(inkIn(dialog, dialog.GetRow(1)->GetSubtitle()), 20) << "the subtitle is drawn";
      });
      s.Rotate();
      s.Snap("listscene_" + name + "_portrait.png");
      // After the second rotation the marks have been laid out and drawn once more. Row 3 was
      // never tapped and serves as the unticked example in both modes.
      s.Call([&] {
        EXPECT_EQ(markPixel(dialog, 1), on);
        EXPECT_EQ(markPixel(dialog, 3), off);
      });
      s.SoftKey(1);
    });
    EXPECT_EQ(result, IDOK);
    // Read after the dialog has closed, so the rows must outlive the window and stay with the
    // dialog object.
    EXPECT_EQ(dialog.Checks(), mode == 2 ? (std::vector<int>{0, 1, 0, 0}) : (std::vector<int>{1, 1, 1, 0}));
    for (const char* orientation : {"landscape", "portrait"}) {
      EXPECT_TRUE(std::filesystem::exists("listscene_" + name + "_" + orientation + ".png"));
    }
  }
}

}  // namespace
