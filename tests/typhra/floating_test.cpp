// The floating display in window mode (bubbles, the accent and string choosers), its window
// and font base classes, and the feedback procedures on the sample keyboards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FeedbackProcs.h"
#include "FloatingOSD.h"
#include "GenericWnd.h"
#include "ime_fixture.h"

namespace {

using typhra_test::Narrow;

// A display of its own on a 240 x 320 screen, with the build's images: bubbles 36 x 44
// (small) and 60 x 52 (large), the chooser 36 x 40 with cells 24 x 32 (ends of 6).
class OsdTest : public ::testing::Test {
 protected:
  OsdTest() {
    typhra_test::ResetPenWorld(5000);
    device_.FloatingImages();
    BOOL created = FALSE;
    osd_ = std::make_unique<CFloatingOSD>(nullptr, &created);
    created_ = created != FALSE;
  }
  ~OsdTest() override {
    osd_.reset();
    PlatformClockReal();
  }
  // Every cell shows the entry of the caller's list that the choice query gives for it.
  void ExpectCellsMatchChoices(const std::vector<std::u16string>& list, bool accent) {
    const int count = static_cast<int>(list.size());
    const int cell = (osd_->Size().cx - 12) / count;
    for (int i = 0; i < count; ++i) {
      osd_->TrackPen(POINT{osd_->Position().x + 6 + i * cell + cell / 2, 0});
      ASSERT_EQ(osd_->SelectedCell(), i);
      const int choice = accent ? osd_->GetAccentChoice() : osd_->GetStringChoice();
      ASSERT_GE(choice, 0);
      ASSERT_LT(choice, count);
      EXPECT_EQ(Narrow(osd_->CellText(i)), Narrow(list[choice])) << "cell " << i;
    }
  }

  typhra_test::LogStarter log_;
  typhra_test::Device device_;
  std::unique_ptr<CFloatingOSD> osd_;
  bool created_ = false;
};

TEST_F(OsdTest, BubblesStandAboveTheKeyAndStayOnScreenSideways) {
  ASSERT_TRUE(created_);
  ASSERT_EQ(osd_->Mode(), 0);
  HBITMAP image = CreateDib(10, 10, 32);
  struct Case {
    const char* what;
    RECT key;
    const char16_t* text;
    const char16_t* text2;
    bool image;
    int x, y, w, h;
  } cases[] = {
      {"middle", {96, 220, 120, 240}, u"t", nullptr, false, 90, 171, 36, 44},
      {"left edge", {0, 220, 24, 240}, u"q", nullptr, false, 1, 171, 36, 44},
      {"right edge", {216, 220, 240, 240}, u"p", nullptr, false, 203, 171, 36, 44},
      {"top row: y is not clamped", {96, 0, 120, 20}, u"t", nullptr, false, 90, -49, 36, 44},
      {"tall key", {100, 200, 120, 240}, u"k", nullptr, false, 92, 155, 36, 40},
      {"second text", {96, 220, 120, 240}, u"2", u"abc", false, 78, 162, 60, 52},
      {"four characters", {96, 220, 120, 240}, u"abcd", nullptr, false, 78, 162, 60, 52},
      {"wide key", {60, 280, 180, 300}, u"x", nullptr, false, 90, 222, 60, 52},
      {"image on a narrow key", {96, 220, 120, 240}, u"abcd", nullptr, true, 90, 171, 36, 44},
      {"image on a wide key", {60, 280, 180, 300}, nullptr, nullptr, true, 90, 222, 60, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(osd_->ShowBubble(&c.key, c.text, c.text2, c.image ? image : nullptr));
    EXPECT_EQ(osd_->Position().x, c.x);
    EXPECT_EQ(osd_->Position().y, c.y);
    EXPECT_EQ(osd_->Size().cx, c.w);
    EXPECT_EQ(osd_->Size().cy, c.h);
    // The window is where the bubble is.
    HWND window = FindWindowW(u"FLOATINGOSDCLS", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.w);
    osd_->Release();
    EXPECT_FALSE(IsWindowVisible(window));
  }
  DeleteObject(image);
}

TEST_F(OsdTest, TheBubbleShowsTheKeyOverWhatLiesUnderIt) {
  ASSERT_TRUE(created_);
  // A red application window under the bubble: its colour is kept around the balloon.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TestUnder";
  RegisterClassW(&wc);
  HWND under = CreateWindowExW(0, u"TestUnder", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(under);
  RECT all{0, 0, 240, 320};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(under, dc);
  const RECT key{96, 220, 120, 240};
  ASSERT_TRUE(osd_->ShowBubble(&key, u"W", nullptr, nullptr));
  PlatformPumpMessages();
  HWND window = FindWindowW(u"FLOATINGOSDCLS", nullptr);
  HDC bubble = GetDC(window);
  // A corner lies outside the rounded balloon; its centre is the balloon's dark face with
  // the light letter somewhere in the middle.
  EXPECT_EQ(GetPixel(bubble, 0, 0), RGB(255, 0, 0));
  const COLORREF face = GetPixel(bubble, 4, 22);
  EXPECT_LT(GetRValue(face), 100);
  int light = 0;
  for (int y = 8; y < 36; ++y) {
    for (int x = 8; x < 28; ++x) light += GetGValue(GetPixel(bubble, x, y)) > 200;
  }
  EXPECT_GE(light, 5);
  ReleaseDC(window, bubble);
  osd_->Release();
  DestroyWindow(under);
  UnregisterClassW(u"TestUnder", nullptr);
}

TEST_F(OsdTest, ThePressCounterNeverGoesBelowZero) {
  ASSERT_TRUE(created_);
  const RECT key{96, 220, 120, 240};
  osd_->ShowBubble(&key, u"a", nullptr, nullptr);
  osd_->UpdateBubble(&key, u"b", nullptr, nullptr);
  EXPECT_EQ(osd_->PressCount(), 1);
  EXPECT_EQ(Narrow(osd_->Text()), "b");
  osd_->ShowAccentChooser(&key, u"xy");
  EXPECT_EQ(osd_->PressCount(), 2);
  osd_->Release();
  osd_->Release();
  osd_->Release();
  EXPECT_EQ(osd_->PressCount(), 0);
  // A string chooser without strings shows nothing but still counts, so the caller's
  // release evens it out.
  EXPECT_FALSE(osd_->ShowStringChooser(&key, 0, nullptr));
  EXPECT_EQ(osd_->PressCount(), 1);
  osd_->Release();
  EXPECT_EQ(osd_->PressCount(), 0);
}

TEST_F(OsdTest, TheAccentRowStartsOverTheKeyOrIsReversedOrPivotedAtTheRight) {
  ASSERT_TRUE(created_);
  struct Case {
    const char* what;
    RECT key;
    std::u16string chars;
    int x;
    int selected;  // the cell highlighted first
    int choice;    // what it stands for
  } cases[] = {
      // 5 cells: 132 wide; the first cell lines up with the key.
      {"fits to the right", {48, 220, 72, 240}, u"3\u00e8\u00e9\u00ea\u00eb", 42, 0, 0},
      {"never left of x = 1", {0, 220, 24, 240}, u"abcde", 1, 0, 0},
      // In the right half and too long: read from the right, the last cell over the key.
      {"reversed", {192, 220, 216, 240}, u"3\u00e8\u00e9\u00ea\u00eb", 89, 4, 0},
      // Clamped to x = 1 the last cell would start right of the key's centre (142): entry 0
      // moves to the cell under the centre.
      {"pivoted", {130, 220, 154, 240}, u"abcdefgh", 1, 5, 0},
      {"one character, centred", {0, 220, 24, 240}, u"0", 1, 0, 0},
      {"one character at the right edge", {230, 220, 240, 240}, u"0", 203, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(osd_->ShowAccentChooser(&c.key, c.chars.c_str()));
    EXPECT_EQ(osd_->DisplayState(), CFloatingOSD::StateAccent);
    EXPECT_EQ(osd_->Size().cx, 24 * static_cast<int>(c.chars.size()) + 12);
    EXPECT_EQ(osd_->Size().cy, 40);
    EXPECT_EQ(osd_->Position().x, c.x);
    EXPECT_EQ(osd_->Position().y, c.key.top - 5 - 40);
    EXPECT_EQ(osd_->SelectedCell(), c.selected);
    EXPECT_EQ(osd_->GetAccentChoice(), c.choice);
    std::vector<std::u16string> list;
    for (char16_t ch : c.chars) list.emplace_back(1, ch);
    ExpectCellsMatchChoices(list, true);
    osd_->Release();
  }
  // Beyond either end the end cell stays highlighted; only x counts.
  const RECT key{48, 220, 72, 240};
  osd_->ShowAccentChooser(&key, u"abc");
  osd_->TrackPen(POINT{-500, 900});
  EXPECT_EQ(osd_->GetAccentChoice(), 0);
  osd_->TrackPen(POINT{500, -900});
  EXPECT_EQ(osd_->GetAccentChoice(), 2);
  osd_->Release();
  // No characters: nothing can be chosen.
  osd_->ShowAccentChooser(&key, u"");
  EXPECT_EQ(osd_->GetAccentChoice(), -1);
  EXPECT_EQ(osd_->GetStringChoice(), -1);
  osd_->Release();
}

TEST_F(OsdTest, TheStringRowMovesItsFirstEntryUnderAKeyAtTheRightEdge) {
  ASSERT_TRUE(created_);
  const std::vector<std::u16string> list = {u".com", u".net", u".org", u"0"};
  std::vector<LPCWSTR> strings;
  for (const auto& s : list) strings.push_back(s.c_str());
  const RECT left{10, 280, 50, 300};
  ASSERT_TRUE(osd_->ShowStringChooser(&left, 4, strings.data()));
  EXPECT_EQ(osd_->Position().x, 10);
  EXPECT_EQ(osd_->GetStringChoice(), 0);
  ExpectCellsMatchChoices(list, false);
  osd_->Release();

  const RECT right{200, 280, 240, 300};
  ASSERT_TRUE(osd_->ShowStringChooser(&right, 4, strings.data()));
  EXPECT_EQ(osd_->Position().x + osd_->Size().cx, 239);
  // The cell under the key's centre shows ".com" and is highlighted first.
  EXPECT_GT(osd_->SelectedCell(), 0);
  EXPECT_EQ(Narrow(osd_->CellText(osd_->SelectedCell())), ".com");
  EXPECT_EQ(osd_->GetStringChoice(), 0);
  ExpectCellsMatchChoices(list, false);
  // Left of the first cell nothing changes.
  osd_->TrackPen(POINT{osd_->Position().x + 6 + (osd_->Size().cx - 12) / 4 + 1, 0});
  const int before = osd_->SelectedCell();
  osd_->TrackPen(POINT{0, 0});
  EXPECT_EQ(osd_->SelectedCell(), before);
  osd_->Release();
}

TEST_F(OsdTest, APropKeyShowsItsCharacterWhenBubblesAreOn) {
  ASSERT_TRUE(created_);
  FuncKey key(nullptr);
  key.m_rcPA = RECT{96, 220, 120, 240};
  key.m_wsProp = u"ch:+08 vf:41";
  g_pFloatingOSD = osd_.get();
  g_bFeedbackEnabled = 0;
  FloatingPropProc(&key, FbPress);
  EXPECT_EQ(osd_->PressCount(), 0);
  g_bFeedbackEnabled = 1;
  FloatingPropProc(&key, FbPress);
  EXPECT_EQ(osd_->PressCount(), 1);
  EXPECT_EQ(Narrow(osd_->Text()), "A");
  FloatingPropProc(&key, FbLock);  // a long press does nothing more
  EXPECT_EQ(osd_->PressCount(), 1);
  FloatingPropProc(&key, FbRelease);
  EXPECT_EQ(osd_->PressCount(), 0);
  // A character key is not one of its keys.
  CharKey other(nullptr);
  other.m_wsProp = u"vf:42";
  FloatingPropProc(&other, FbPress);
  EXPECT_EQ(osd_->PressCount(), 0);
  g_pFloatingOSD = nullptr;
  g_bFeedbackEnabled = 0;
}

TEST_F(OsdTest, AMissingImageLeavesTheDisplayIncomplete) {
  osd_.reset();
  std::filesystem::remove(std::filesystem::path(device_.path()) / "Windows" / "VF_Acc_Norm.png");
  testing_support::StderrCapture capture;
  BOOL created = TRUE;
  CFloatingOSD osd(nullptr, &created);
  EXPECT_FALSE(created);
  EXPECT_NE(capture.Stop().find("[CFloatingOSD::CFloatingOSD] Load image fail 5."), std::string::npos);
}

// ---- the window base class and the font holder -------------------------------------------------

struct CountingWnd : CGenericWnd {
  int OnPaint(HWND) override {
    ++paints;
    return 0;
  }
  int OnLButtonDown(WORD, int x, int y) override {
    downs.push_back(POINT{x, y});
    return 1;
  }
  int paints = 0;
  std::vector<POINT> downs;
};

TEST(GenericWndTest, MessagesReachTheHandlersOfTheAttachedObject) {
  typhra_test::LogStarter log;
  typhra_test::Device device;
  CountingWnd* object = new CountingWnd;
  ASSERT_NE(CGenericWnd::fnRegisterClass(GetModuleHandleW(nullptr), u"TestGenericCls"), 0);
  StringCchCopyW(object->m_szClassName, CGenericWnd::kClassNameUnits, u"TestGenericCls");
  object->m_hWnd = CreateWindowExW(0, u"TestGenericCls", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), static_cast<CGenericWnd*>(object));
  ASSERT_NE(object->m_hWnd, nullptr);
  HWND window = object->m_hWnd;
  EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 0);
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 7));
  ASSERT_EQ(object->downs.size(), 1u);
  EXPECT_EQ(object->downs[0].x, -3);  // signed
  EXPECT_EQ(object->downs[0].y, 7);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  EXPECT_EQ(object->paints, 1);
  // The destructor destroys the window and unregisters the class; WM_DESTROY detaches.
  delete object;
  EXPECT_FALSE(IsWindow(window));
  EXPECT_NE(CGenericWnd::fnRegisterClass(GetModuleHandleW(nullptr), u"TestGenericCls"), 0);
  UnregisterClassW(u"TestGenericCls", GetModuleHandleW(nullptr));
}

TEST(HelpFontTest, SelectingIntoASecondContextRestoresTheFirst) {
  CHelpFont font;
  ASSERT_TRUE(font.Create(-12, FW_BOLD, nullptr));
  LOGFONTW made{};
  GetObjectW(font.GetFont(), sizeof made, &made);
  EXPECT_EQ(Narrow(made.lfFaceName), "Helvetica Neue OTS");
  EXPECT_EQ(made.lfQuality, CLEARTYPE_QUALITY);
  HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(nullptr);
  HGDIOBJ own = GetCurrentObject(first, OBJ_FONT);
  font.Select(first);
  EXPECT_EQ(GetCurrentObject(first, OBJ_FONT), font.GetFont());
  font.Select(second);
  EXPECT_EQ(GetCurrentObject(first, OBJ_FONT), own);
  EXPECT_EQ(GetCurrentObject(second, OBJ_FONT), font.GetFont());
  font.Restore();
  EXPECT_NE(GetCurrentObject(second, OBJ_FONT), font.GetFont());
  DeleteDC(first);
  DeleteDC(second);
}

// ---- feedback procedures on the sample keyboards -----------------------------------------------

class FeedbackTest : public typhra_test::ImeFixture {
 protected:
  FeedbackTest() : ImeFixture(true) {}
  void Start(DWORD feedback = 1, DWORD keyboardType = 0x0D00) {
    SetDword(typhra_test::kTyphraKey, u"FeedbackEnabled", feedback);
    SetDword(typhra_test::kTyphraKey, u"CurrentSIP", keyboardType);
    Make();
    ASSERT_NE(g_pFloatingOSD, nullptr);
    mgr_->OnSelect();
    mgr_->ReceiveSipInfo();
    mgr_->OnShowing();
    // Past the layout refresh that showing and the layout change arm.
    PlatformAdvanceClock(1200);
    PlatformPumpMessages();
    ASSERT_EQ(Current(), LayoutIdToString(keyboardType | 9));
    GetWindowRect(mgr_->m_hLayout, &keyboard_);
    callback_.text.clear();
  }
  // Pen input at keyboard-window coordinates.
  void Pen(UINT message, int x, int y) {
    PlatformPenInput(message, keyboard_.left + x, keyboard_.top + y);
    PlatformPumpMessages();
  }
  POINT Centre(const std::u16string& id) {
    const RECT r = Key(id)->m_rcPA;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  bool Visible() const {
    HWND window = FindWindowW(u"FLOATINGOSDCLS", nullptr);
    return window != nullptr && IsWindowVisible(window);
  }
  // Holds the key until the lock timer fires.
  void LongPress(const std::u16string& id) {
    const POINT p = Centre(id);
    Pen(WM_LBUTTONDOWN, p.x, p.y);
    PlatformAdvanceClock(700);
  }
  RECT keyboard_{};
};

TEST_F(FeedbackTest, ABubbleFollowsThePenFromKeyToKeyAndGoesAtPenUp) {
  Start();
  const POINT q = Centre(u"q"), w = Centre(u"w");
  Pen(WM_LBUTTONDOWN, q.x, q.y);
  EXPECT_TRUE(Visible());
  EXPECT_EQ(Narrow(g_pFloatingOSD->Text()), "q");
  EXPECT_EQ(g_pFloatingOSD->PressCount(), 1);
  const int firstX = g_pFloatingOSD->Position().x;
  Pen(WM_MOUSEMOVE, w.x, w.y);
  EXPECT_EQ(Narrow(g_pFloatingOSD->Text()), "w");
  EXPECT_EQ(g_pFloatingOSD->PressCount(), 1);
  EXPECT_GT(g_pFloatingOSD->Position().x, firstX);
  RECT shown{};
  GetWindowRect(FindWindowW(u"FLOATINGOSDCLS", nullptr), &shown);
  EXPECT_EQ(shown.left, g_pFloatingOSD->Position().x);  // the window went with it
  Pen(WM_LBUTTONUP, w.x, w.y);
  EXPECT_FALSE(Visible());
  EXPECT_EQ(g_pFloatingOSD->PressCount(), 0);
  EXPECT_EQ(Narrow(callback_.text), "w");
}

TEST_F(FeedbackTest, APadKeyShowsItsLettersAndItsDigit) {
  Start(1, 0x0A00);
  const POINT def = Centre(u"0002");  // d e f, digit 3
  Pen(WM_LBUTTONDOWN, def.x, def.y);
  EXPECT_EQ(Narrow(g_pFloatingOSD->Text()), "def");
  EXPECT_EQ(Narrow(g_pFloatingOSD->Text2()), "3");
  EXPECT_EQ(g_pFloatingOSD->Size().cx, 60);  // the large bubble holds both
  Pen(WM_LBUTTONUP, def.x, def.y);
  EXPECT_FALSE(Visible());
}

TEST_F(FeedbackTest, WithoutBubblesALongPressStillOffersAndSendsTheAccents) {
  Start(0);
  const POINT e = Centre(u"e");
  Pen(WM_LBUTTONDOWN, e.x, e.y);
  EXPECT_FALSE(Visible());
  PlatformAdvanceClock(700);
  EXPECT_TRUE(Visible());
  EXPECT_EQ(g_pFloatingOSD->DisplayState(), CFloatingOSD::StateAccent);
  // "3 è é ê ë": the row starts over the key, so two cells to the right is é.
  Pen(WM_MOUSEMOVE, e.x + 48, e.y);
  Pen(WM_LBUTTONUP, e.x + 48, e.y);
  EXPECT_EQ(Narrow(callback_.text), "\u00e9");
  EXPECT_FALSE(Visible());
  EXPECT_EQ(g_pFloatingOSD->PressCount(), 0);
}

TEST_F(FeedbackTest, AShiftedAccentIsSentShiftedAndTheShiftGoesBack) {
  Start();
  mgr_->BroadcastEventToCurrent(KeyEvtShift, 1);
  LongPress(u"a");  // "À Á Â Ä Å Æ" in state 1
  const POINT a = Centre(u"a");
  Pen(WM_MOUSEMOVE, a.x + 24, a.y);
  Pen(WM_LBUTTONUP, a.x + 24, a.y);
  EXPECT_EQ(Narrow(callback_.text), "\u00c1");
  EXPECT_EQ(static_cast<CharKey*>(Key(u"a"))->m_uState, 0u);
}

TEST_F(FeedbackTest, TheWebKeyChooserSendsTheChosenEnding) {
  Start();
  HWND field = CreateWindowExW(0, u"TestImeTarget", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  mgr_->m_hImmTarget = field;
  struct Case {
    const char16_t* text;    // the target's text
    const char16_t* chosen;  // the cell the pen goes to
    const char16_t* sent;
  } cases[] = {{u"www.example", u".com", u".com"}, {u"www.example", u".net", u".net"}, {u"www.example.", u".net", u"net"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.sent));
    SetWindowTextW(field, c.text);
    callback_.strings.clear();
    Commands();
    LongPress(u".com");
    ASSERT_EQ(g_pFloatingOSD->DisplayState(), CFloatingOSD::StateString);
    const int cell = (g_pFloatingOSD->Size().cx - 12) / 4;
    int shown = 0;
    while (shown < 4 && g_pFloatingOSD->CellText(shown) != c.chosen) ++shown;
    ASSERT_LT(shown, 4);
    const int x = g_pFloatingOSD->Position().x + 6 + shown * cell + cell / 2;
    const POINT key = Centre(u".com");
    Pen(WM_MOUSEMOVE, x - keyboard_.left, key.y);
    Pen(WM_LBUTTONUP, x - keyboard_.left, key.y);
    EXPECT_EQ(callback_.strings, std::vector<std::u16string>{c.sent});
    std::vector<DWORD> commands = Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), DWORD{ImeCmdBeforeString}), commands.end());
  }
  DestroyWindow(field);
}

TEST_F(FeedbackTest, KeysWithoutLongPressCharactersOrDisplayDoNothing) {
  Start();
  // The shift key's bubble has no image on this device: a bubble without one.
  CyclicKey* shift = dynamic_cast<CyclicKey*>(Key(u"Shift|SHIFT|CAPS"));
  ASSERT_NE(shift, nullptr);
  FloatingShiftProc(shift, FbPress);
  EXPECT_TRUE(Visible());
  FloatingShiftProc(shift, FbRelease);
  EXPECT_FALSE(Visible());
  // The wrong kind of key is passed over.
  FloatingShiftProc(Key(u"q"), FbPress);
  FloatingCharProc(shift, FbPress);
  EXPECT_FALSE(Visible());
  // Without a display no procedure does anything.
  CFloatingOSD* kept = g_pFloatingOSD;
  g_pFloatingOSD = nullptr;
  FloatingCharProc(Key(u"q"), FbPress);
  FloatingCharProc(Key(u"q"), FbLockRelease);
  FloatingUrlLProc(dynamic_cast<CyclicKey*>(Key(u".com")), FbLockRelease);
  EXPECT_TRUE(callback_.text.empty());
  EXPECT_TRUE(callback_.strings.empty());
  g_pFloatingOSD = kept;
}

}  // namespace
