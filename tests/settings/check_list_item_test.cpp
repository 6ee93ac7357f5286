// The check-list row: its rectangles, looks, and what a tap on it or on its mark reports.
#include <gtest/gtest.h>

#include <memory>

#include "CheckListItem.h"
#include "scene_support.h"

using namespace scene_support;

namespace {

// Builds single rows over a test window, hands them pen, focus and enable calls directly, and
// reads back what they hold and report. A row answers in two ways: commands sent to its window,
// which `window` collects, and events such as "pushed" and "clicked", which `rec` collects
// together with the pen capture. Make returns a row that already has its colours and images, so a
// test can go straight to pressing or drawing it. The three colours differ, so a row that picks
// the wrong one is noticed.
constexpr COLORREF kNormal = RGB(1, 2, 3), kPressed = RGB(4, 5, 6), kEnable = RGB(7, 8, 9);
constexpr int kId = 10005;
// In order: left padding, right padding, gap above the title, gap between the row's half and the
// subtitle, margin right of the mark, mark width, mark height. For a 240 wide row the mark starts
// at 240 - 10 - 22 = 208, and a title alone ends 6 before that, at 202.
const CheckListMetrics kMetrics{8, 6, 3, 1, 10, 22, 22};
constexpr RECT kRow{0, 0, 240, 36};

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Prints a rectangle in failure messages, since Same only tells that two differ.
std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

class CheckListItemTest : public ::testing::Test {
 protected:
  // The style is static and shared between rows, so it has to be set before Make creates one.
  void SetUp() override { CCheckListItem::SetSharedStyle(nullptr, nullptr, kNormal, kPressed, RGB(9, 9, 9), kEnable); }

  // The title's rectangle depends on the subtitle: with one, the title starts 3 below the row's
  // top and shares the height; without one it takes the full height. A mark type of 0 gives a row
  // without a mark.
  std::unique_ptr<CCheckListItem> Make(int markType, LPCWSTR subtitle = nullptr, RECT row = kRow) {
    auto item = std::make_unique<CCheckListItem>(&rec, &rec);
    RECT title = subtitle != nullptr ? CCheckListItem::TitleRect(row, kMetrics) : CCheckListItem::TitleOnlyRect(row, kMetrics);
    EXPECT_TRUE(item->CreateRow(u"Title", subtitle, title, CCheckListItem::SubtitleRect(row, kMetrics),
                                CCheckListItem::MarkRect(row, kMetrics), markType, 0x10000000, row, window.hwnd(), kId));
    item->ApplyNormalTextColor(FALSE);
    item->LoadImages(TRUE);
    return item;
  }
  // Needs a row with a mark, because GetMark is dereferenced unchecked. For kRow the mark is {208,
  // 7, 230, 29}, so the centre is (219, 18).
  static POINT MarkCentre(const CCheckListItem& item) {
    RECT r;
    item.GetMark()->GetPos(&r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Calls the row's handlers without any window message. Down and up share one point, so the
  // release counts as inside whatever was pressed.
  void Tap(CCheckListItem& item, POINT p) {
    item.OnLButtonDown(p);
    item.OnLButtonUp(p);
  }

  SceneDevice device;
  CommandWindow window;
  Recorder rec;
};

TEST_F(CheckListItemTest, RectangleRulesRoundHalvesTowardZero) {
  struct Case {
    RECT row;
    int markHeight;
    RECT titleOnly, title, subtitle, mark;
  };
  // The first row by hand: the subtitle starts at 36 / 2 + 1 = 19, and the mark at (36 - 22) / 2 =
  // 7. In the second, 37 / 2 is cut to 18, so the subtitle starts at 36 + 18 + 1 = 55, and the
  // mark at 36 + (37 - 21) / 2 = 44.
  const Case cases[] = {
      {kRow, 22, {8, 0, 202, 36}, {8, 3, 208, 36}, {8, 19, 208, 36}, {208, 7, 230, 29}},
      // An odd height: the half and the mark's offset are cut down.
      {{0, 36, 320, 73}, 21, {8, 36, 282, 73}, {8, 39, 288, 73}, {8, 55, 288, 73}, {288, 44, 310, 65}},
      // A mark taller than the row: -5 / 2 is -2.
      {{0, 0, 100, 10}, 15, {8, 0, 62, 10}, {8, 3, 68, 10}, {8, 6, 68, 10}, {68, -2, 90, 13}},
  };
  for (const Case& c : cases) {
    CheckListMetrics m = kMetrics;
    m.markHeight = c.markHeight;
    EXPECT_TRUE(Same(CCheckListItem::TitleOnlyRect(c.row, m), c.titleOnly)) << Text(CCheckListItem::TitleOnlyRect(c.row, m));
    EXPECT_TRUE(Same(CCheckListItem::TitleRect(c.row, m), c.title)) << Text(CCheckListItem::TitleRect(c.row, m));
    EXPECT_TRUE(Same(CCheckListItem::SubtitleRect(c.row, m), c.subtitle)) << Text(CCheckListItem::SubtitleRect(c.row, m));
    EXPECT_TRUE(Same(CCheckListItem::MarkRect(c.row, m), c.mark)) << Text(CCheckListItem::MarkRect(c.row, m));
  }
}

TEST_F(CheckListItemTest, ATitleWithoutSubtitleIsCentredAndRelayoutMovesEveryPart) {
  auto single = Make(3);
  // The centring flag is what puts a lone title in the middle, as its rectangle spans the full
  // height of the row. With a subtitle the flag is left out.
  EXPECT_EQ(single->GetTitle()->GetStyle(), 0x1000u | SXSS_CENTERIMAGE);
  EXPECT_EQ(single->GetSubtitle(), nullptr);
  RECT pos;
  single->GetTitle()->GetPos(&pos);
  EXPECT_TRUE(Same(pos, RECT{8, 0, 202, 36})) << "from the left padding to the right padding, margin and mark";

  auto pair = Make(3, u"Sub");
  EXPECT_EQ(pair->GetTitle()->GetStyle(), 0x1000u);
  EXPECT_EQ(pair->GetSubtitle()->GetStyle(), 0x1000u);
  EXPECT_EQ(pair->GetMark()->GetStyle(), 0x10000002u);
  EXPECT_EQ(pair->GetDivider()->GetStyle(), 0x10000050u);

  // Wider (a rotation): every part follows the rules again.
  pair->SetPos(RECT{0, 36, 320, 72}, FALSE, TRUE);
  // SetPos comes first because Relayout is given metrics but no rectangle, so it has to work from
  // the row's current position.
  pair->Relayout(8, 6, 3, 1, 10, 22, 22);
  RECT row{0, 36, 320, 72}, r;
  pair->GetTitle()->GetPos(&r);
  EXPECT_TRUE(Same(r, CCheckListItem::TitleRect(row, kMetrics))) << Text(r);
  pair->GetSubtitle()->GetPos(&r);
  EXPECT_TRUE(Same(r, CCheckListItem::SubtitleRect(row, kMetrics))) << Text(r);
  pair->GetMark()->GetPos(&r);
  EXPECT_TRUE(Same(r, CCheckListItem::MarkRect(row, kMetrics))) << Text(r);
  // The divider is the lowest pixel line of the row, across its full width. Part positions are not
  // relative to the row: one ending at 72 has its divider at 71.
  pair->GetDivider()->GetPos(&r);
  EXPECT_TRUE(Same(r, RECT{0, 71, 320, 72})) << Text(r);
}

TEST_F(CheckListItemTest, FourLooksDrawTheirBackgroundFrame) {
  struct Case {
    bool enabled, pressed, focused;
    int frame;
  };
  // When several states hold, disabled wins over focused and focused over pressed: all three true
  // gives frame 3, and focused but not enabled gives 2.
  const Case cases[] = {
      {true, false, false, 0}, {true, true, false, 1}, {true, false, true, 3},
      {true, true, true, 3},   {false, false, false, 2}, {false, false, true, 2},
  };
  for (const Case& c : cases) {
    auto item = Make(0);
    if (c.focused) item->OnSetFocus();
    if (c.pressed) item->OnLButtonDown(POINT{100, 10});
    if (!c.enabled) item->EnableRow(FALSE);
    EXPECT_EQ(item->GetDrawState(), c.frame);
    Canvas canvas(240, 36);
    item->OnDraw(canvas.dc(), POINT{0, 0}, nullptr);
    // The row is drawn at its own origin, so a canvas pixel can be compared with the same pixel of
    // the expected frame in the four-frame background image.
    EXPECT_EQ(canvas.At(2, 30), FramePixel(u"\\windows\\common_btn_listitem.png", 4, c.frame, 2, 30))
        << "frame " << c.frame;
  }
}

TEST_F(CheckListItemTest, APressAndReleaseSendsPressedThenReleasedAndReportsTheClick) {
  auto item = Make(3);
  item->OnLButtonDown(POINT{50, 18});
  EXPECT_EQ(rec.capture, item.get()) << "a row outside a list captures the pen itself";
  EXPECT_TRUE(item->GetStateFlags() & CCheckListItem::kPressed);
  EXPECT_FALSE(item->GetDivider()->IsVisible());
  EXPECT_EQ(item->GetTitle()->GetTextColor(0), kPressed);
  EXPECT_EQ(rec.Count("pushed"), 1);
  item->OnLButtonUp(POINT{52, 20});
  ASSERT_EQ(window.commands.size(), 2u);
  // The press command goes out before the release command, both with the row's id in lParam, so a
  // parent can tell which row is meant.
  EXPECT_EQ(window.commands[0], std::make_pair(WPARAM(1002), LPARAM(kId)));
  EXPECT_EQ(window.commands[1], std::make_pair(WPARAM(1001), LPARAM(kId)));
  EXPECT_EQ(rec.capture, nullptr);
  EXPECT_TRUE(item->GetDivider()->IsVisible());
  EXPECT_EQ(item->GetTitle()->GetTextColor(0), kNormal);
  EXPECT_EQ(item->GetCheck(), 1);
  EXPECT_EQ(rec.Count("clicked"), 1);
  EXPECT_FALSE(item->GetStateFlags() & CCheckListItem::kPressed);

  // Released outside: the press ends, without a click or a tick change.
  item->OnLButtonDown(POINT{50, 18});
  // y = 80 is below the 36 high row. The two commands still go out, making four in all, so a
  // parent that reacted to the press can always undo it.
  item->OnLButtonUp(POINT{50, 80});
  EXPECT_EQ(window.commands.size(), 4u);
  EXPECT_EQ(item->GetCheck(), 1);
  EXPECT_EQ(rec.Count("clicked"), 1);
}

TEST_F(CheckListItemTest, APressThatStartsOnTheMarkGoesToTheMarkAlone) {
  auto item = Make(3);
  POINT mark = MarkCentre(*item);
  item->OnLButtonDown(mark);
  EXPECT_EQ(item->GetDrawState(), 0) << "no pressed look";
  EXPECT_TRUE(item->GetTitle()->GetTextColor(0) == kNormal);
  // The row has to remember where the press began: the release is passed on to the mark, while no
  // capture, "pushed" event or command comes from the row itself.
  item->OnLButtonUp(mark);
  EXPECT_TRUE(window.commands.empty());
  EXPECT_EQ(rec.Count("capture"), 0);
  EXPECT_EQ(rec.Count("pushed"), 0);
  EXPECT_EQ(item->GetCheck(), 1);
  EXPECT_EQ(rec.Count("clicked"), 1) << "the mark reports its own click, with the row's id";
  EXPECT_EQ(rec.events.back().second, kId);
}

TEST_F(CheckListItemTest, MarksFlipExceptARadioThatIsTickedStaysTicked) {
  struct Case {
    int markType;
    bool onMark;
    int before, after;
  };
  // Types 1 and 3 flip on each tap. Type 2 goes from 0 to 1 but stays at 1, whether the tap lands
  // on the mark or on the row.
  const Case cases[] = {
      {1, false, 0, 1}, {1, false, 1, 0}, {3, true, 1, 0}, {2, false, 0, 1},
      {2, false, 1, 1}, {2, true, 0, 1},  {2, true, 1, 1},
  };
  for (const Case& c : cases) {
    auto item = Make(c.markType);
    item->SetCheck(c.before);
    rec.events.clear();
    Tap(*item, c.onMark ? MarkCentre(*item) : POINT{40, 18});
    EXPECT_EQ(item->GetCheck(), c.after) << "mark " << c.markType << (c.onMark ? " on the mark" : " on the row");
    EXPECT_EQ(rec.Count("clicked"), 1) << "the click is reported also when nothing changes";
  }
  auto plain = Make(0);
  // The tick lives in the mark, so setting it on a row without one has no effect that GetCheck can
  // show.
  plain->SetCheck(1);
  rec.events.clear();
  Tap(*plain, POINT{40, 18});
  EXPECT_EQ(plain->GetCheck(), 0) << "a row without a mark reads as unticked";
  EXPECT_EQ(rec.Count("clicked"), 1);
}

TEST_F(CheckListItemTest, ADisabledRowTakesNoPenAndShowsTheEnableColour) {
  auto item = Make(3);
  item->EnableRow(FALSE);
  EXPECT_FALSE(item->GetMark()->IsEnabled());
  EXPECT_EQ(item->GetTitle()->GetTextColor(0), kEnable);
  Tap(*item, POINT{40, 18});
  // Both paths need blocking: a tap on the row, and one on the mark, which is a control with its
  // own enabled state.
  Tap(*item, MarkCentre(*item));
  EXPECT_TRUE(window.commands.empty());
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(item->GetCheck(), 0);
  item->EnableRow(TRUE);
  EXPECT_EQ(item->GetTitle()->GetTextColor(0), kEnable) << "enabling sets the enable colour too";

  auto plain = Make(0);
  plain->EnableRow(FALSE);
  EXPECT_EQ(plain->GetTitle()->GetTextColor(0), kNormal) << "only rows with a mark change colour";
}

TEST_F(CheckListItemTest, LoadsTheBackgroundOfTheOrientationAndReleasesItsImages) {
  int before = SxImageManager::s_ImgManager.GetLoadedCount();
  {
    auto item = Make(2);
    EXPECT_EQ(item->GetBkgBmp()->GetWidth(), 4 * 240);
    EXPECT_EQ(item->GetMark()->GetBkgBmp()->GetFrameCount(), 6);
    EXPECT_TRUE(item->GetMark()->GetBkgBmp()->GetDrawFlags() & SXBF_ALPHA);
    EXPECT_NE(item->GetDivider()->GetBkgBmp(), nullptr);
    // One image each for background, mark and divider.
    EXPECT_EQ(SxImageManager::s_ImgManager.GetLoadedCount(), before + 3);
    item->LoadImages(FALSE);
    EXPECT_EQ(item->GetBkgBmp(), nullptr);
    EXPECT_EQ(SxImageManager::s_ImgManager.GetLoadedCount(), before);
    PlatformSetScreenSize(320, 240);
    // The background is chosen by screen size at load time, so after a rotation the images must be
    // released and loaded again. The row then goes out of scope with images loaded, which leaves
    // the release to its destructor.
    item->LoadImages(TRUE);
    EXPECT_EQ(item->GetBkgBmp()->GetWidth(), 4 * 320);
  }
  EXPECT_EQ(SxImageManager::s_ImgManager.GetLoadedCount(), before) << "a deleted row gives its images back";
}

}  // namespace
