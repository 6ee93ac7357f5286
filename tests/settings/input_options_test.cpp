// The input options page run modally from scripts: boxes set from the stored values, Done
// writing only what changed (and then Timestamp), Cancel writing nothing, the rows that
// depend on prediction, the SMS scene, the debug rows, labels, the pressed row's bar, and
// the ticks kept across a rotation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "InputOptionsDialog.h"
#include "settings_support.h"

using namespace settings_test;
using scene_support::RunScripted;

namespace {

// Ties one row of the page to the registry value it edits, so that tests can loop over the options
// instead of spelling out each one. A test sets values, lets Run open a fresh page with a list of
// queued steps, and compares the registry once the page has closed. What exists only while the
// page is open, such as ticks, labels and visibility, has to be copied into the test's own
// variables by a Call step. Row ids carry their related controls with them: a row's box, label and
// second line are found by adding a fixed offset to its id.
struct Option {
  int row;
  const char16_t* key;
  const char16_t* value;
};
// The rows of the normal scene; 108 is only in the SMS scene.
const Option kOptions[] = {
    {101, kTyphraSipKey, u"SymbolLockEnabled"},   {102, kTyphraSipKey, u"ClickSoundEnabled"},
    {103, kTyphraSipKey, u"VibrationEnabled"},    {104, kQorKey, u"SpellCorrectionMode"},
    {105, kQorKey, u"WordCompletion"},            {106, kQorKey, u"MultitapWordCompletion"},
    {107, kQorKey, u"AutoSubstitution"},          {109, kQorKey, u"PredictionMode"},
    {110, kQorKey, u"SpellCorrection12KeyMode"},
};
// The offset is 600: box 703 belongs to row 103, and a tap on either changes the same option.
constexpr int kBox = CInputOptionsDialog::kBoxOffset;

class InputOptions : public ::testing::Test {
 protected:
  // Tests about prediction itself overwrite this with 0 before they open the page.
  InputOptions() {
    // Prediction on, so that spelling correction can be changed.
    SetDword(kQorKey, u"PredictionMode", 1);
  }

  // Valid only while the page is open, so call it from inside a queued step, not while the steps
  // are being put together. The cast is unchecked and relies on the page being the top modal
  // dialog.
  CInputOptionsDialog* Page() { return static_cast<CInputOptionsDialog*>(SxDialog::GetTopModal()); }
  // Gives null both for a missing control and for one that isn't a button; the SMS test uses this
  // to see that box 708 is absent.
  SxButton* Box(int id) { return dynamic_cast<SxButton*>(Page()->GetControl(id)); }
  // Scrolls the page so that the control shows (the page is taller than the screen).
  void Reveal(SxScript& s, int id) {
    // The position is looked up when the step runs, not when it is queued, because the page
    // doesn't exist yet at that time. `id` is captured by value since the parameter is gone by
    // then.
    s.Call([this, id] {
      RECT r{};
      Page()->GetControl(id)->GetPos(&r);
      // Leaves 30 pixels above the control, so it isn't flush with the top edge.
      Page()->SetScrollPos(POINT{0, r.top - 30}, TRUE);
    });
  }
  // Two steps in a fixed order: the tap needs the control on the screen, so the scrolling is
  // queued ahead of it.
  void Tap(SxScript& s, int id) {
    Reveal(s, id);
    s.TapAt(id);
  }
  // `steps` only fills the script; the steps themselves run later, inside RunScripted. Variables
  // that a step captures by reference must therefore belong to the test, not to the `steps`
  // function, whose locals are gone by then. Each call makes a new page, so nothing held in a page
  // object carries over to the next run.
  int Run(const std::function<void(SxScript&)>& steps) {
    CInputOptionsDialog page(nullptr, owner_.hwnd());
    SxScript script;
    steps(script);
    return RunScripted(page, script);
  }

  SettingsDevice device_;
  scene_support::CommandWindow owner_;
};

TEST_F(InputOptions, DoneWithoutAChangeWritesNothingNotEvenTimestamp) {
  SetDword(kTyphraSipKey, u"ClickSoundEnabled", 1);
  SetDword(kQorKey, u"AutoSubstitution", 0);
  std::vector<int> checks;
  EXPECT_EQ(Run([&](SxScript& s) {
              s.Call([&] {
                for (const Option& o : kOptions) checks.push_back(Box(o.row + kBox)->GetCheck());
              });
              // Box and row act on the same tick, so the two taps cancel out. Done compares the
              // final tick with the stored value and doesn't count taps.
              Tap(s, 703);  // changed and changed back
              Tap(s, 103);
              s.SoftKey(1);
            }),
            IDOK);
  // In the order of kOptions: the second is 102, stored as 1 above, and the eighth is 109, set to
  // 1 by the fixture. Missing values show unticked.
  EXPECT_EQ(checks, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
  EXPECT_EQ(Dword(kTyphraSipKey, u"VibrationEnabled"), std::nullopt) << "a missing value stays missing";
  EXPECT_EQ(Dword(kQorKey, u"WordCompletion"), std::nullopt);
}

TEST_F(InputOptions, EachRowOrBoxTapWritesItsValueAndThenTimestamp) {
  for (const Option& o : kOptions) {
    for (int id : {o.row, o.row + kBox}) {
      // Each round starts from a known state: everything 0 but prediction, which stays 1 because
      // row 104 ignores taps without it.
      for (const Option& other : kOptions) SetDword(other.key, other.value, other.row == 109 ? 1 : 0);
      SetDword(o.key, o.value, o.row == 109 ? 1 : 0);
      // Without this, the 7040 left by the round before would satisfy the check even if nothing
      // was written.
      Delete(kTyphraSipKey, u"Timestamp");
      // The clock stands still unless a step moves it. Wait(40) brings it to 7040, which tells the
      // time of Done from the 7000 at which the page opened.
      PlatformClockManual(7000);
      Run([&](SxScript& s) {
        Tap(s, id);
        s.Wait(40);
        s.SoftKey(1);
      });
      std::string what = Narrow(o.value) + " by " + std::to_string(id);
      // The tap flips the value, so prediction goes from 1 to 0 and the others from 0 to 1.
      EXPECT_EQ(Dword(o.key, o.value), std::optional<DWORD>(o.row == 109 ? 0 : 1)) << what;
      for (const Option& other : kOptions) {
        if (other.row != o.row) {
          EXPECT_EQ(Dword(other.key, other.value), std::optional<DWORD>(other.row == 109 ? 1 : 0)) << what;
        }
      }
      EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::optional<DWORD>(7040)) << what;
    }
  }
}

TEST_F(InputOptions, CancelWritesNothing) {
  // Both ways out must drop the ticks. The values were missing beforehand, so even a written 0
  // would be noticed.
  for (bool bySoftKey : {true, false}) {
    Run([&](SxScript& s) {
      Tap(s, 101);
      Tap(s, 705);
      if (bySoftKey) s.SoftKey(2);  // else the script's end closes the page
    });
    EXPECT_EQ(Dword(kTyphraSipKey, u"SymbolLockEnabled"), std::nullopt);
    EXPECT_EQ(Dword(kQorKey, u"WordCompletion"), std::nullopt);
    EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
  }
}

TEST_F(InputOptions, AStoredValueOtherThanZeroOrOneShowsTickedAndBecomesOneOnEveryDone) {
  SetDword(kTyphraSipKey, u"VibrationEnabled", 2);
  SetDword(kQorKey, u"WordCompletion", 0xFFFFFFFFu);
  int ticked = -1;
  Run([&](SxScript& s) {
    // The sum is 2 only if both boxes read 1. The start value of -1 makes the test fail if the
    // step doesn't run.
    s.Call([&] { ticked = Box(703)->GetCheck() + Box(705)->GetCheck(); });
    s.SoftKey(1);
  });
  EXPECT_EQ(ticked, 2);
  // Done compares the box, which reads 1, with the raw stored number, 2 here. They differ, so 1 is
  // written and Timestamp follows, although nobody touched the box.
  EXPECT_EQ(Dword(kTyphraSipKey, u"VibrationEnabled"), std::optional<DWORD>(1));
  EXPECT_EQ(Dword(kQorKey, u"WordCompletion"), std::optional<DWORD>(1));
  EXPECT_NE(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
}

TEST_F(InputOptions, AValueThatCannotBeReadKeepsTheOneReadBefore) {
  SetDword(kTyphraSipKey, u"VibrationEnabled", 1);
  // This run exists to have the value read once as 1. The next run uses another page object, so
  // what was read has to be kept outside the page.
  Run([](SxScript& s) { s.SoftKey(1); });
  Delete(kTyphraSipKey, u"VibrationEnabled");
  int ticked = -1;
  Run([&](SxScript& s) {
    s.Call([&] { ticked = Box(703)->GetCheck(); });
    s.SoftKey(1);
  });
  EXPECT_EQ(ticked, 1) << "the value read when the page was open before";
  EXPECT_EQ(Dword(kTyphraSipKey, u"VibrationEnabled"), std::nullopt) << "the box agrees with it: nothing written";
}

TEST_F(InputOptions, SpellingCorrectionFollowsPrediction) {
  SetDword(kQorKey, u"PredictionMode", 0);
  std::vector<bool> enabled;
  auto record = [&](SxScript& s) {
    // Row and box have to agree; a row that is enabled with a disabled box counts as disabled
    // here.
    s.Call([&] { enabled.push_back(Page()->GetControl(104)->IsEnabled() && Box(704)->IsEnabled()); });
  };
  Run([&](SxScript& s) {
    record(s);
    // Had this tap got through, the last one would flip the tick back to 0 and the final check
    // would fail.
    Tap(s, 704);  // disabled: nothing
    Tap(s, 709);
    record(s);
    // Turns prediction off again by the row instead of the box, so both routes are seen to update
    // row 104.
    Tap(s, 109);
    record(s);
    Tap(s, 109);
    record(s);
    Tap(s, 704);
    s.SoftKey(1);
  });
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(Dword(kQorKey, u"PredictionMode"), std::optional<DWORD>(1));
  EXPECT_EQ(Dword(kQorKey, u"SpellCorrectionMode"), std::optional<DWORD>(1)) << "only the last tap reached it";
}

TEST_F(InputOptions, TheSmsSceneHasTheSmsRowAndTheOtherHasNot) {
  SetDword(kQorImeKey, u"IsSupportGreekSMSConversion", 3);
  // Only exactly 1 selects the SMS scene; 2 does not. 1 has to come last, because that run
  // replaces the stored 3 that the other two expect to find untouched.
  for (DWORD sms : {0u, 2u, 1u}) {
    SetDword(kTyphraSipKey, u"SmsEnhancementAvailable", sms);
    std::u16string file;
    bool hasRow = false;
    Run([&](SxScript& s) {
      s.Call([&] {
        file = Page()->GetSceneFile();
        hasRow = Page()->GetControl(108) != nullptr && Box(708) != nullptr;
      });
      s.SoftKey(1);
    });
    EXPECT_EQ(file, sms == 1 ? u"InputOptions_SMS.xml" : u"InputOptions.xml") << sms;
    EXPECT_EQ(hasRow, sms == 1);
    // Without its row the value is neither read nor written; with it, 3 shows ticked and
    // becomes 1.
    EXPECT_EQ(Dword(kQorImeKey, u"IsSupportGreekSMSConversion"), std::optional<DWORD>(sms == 1 ? 1 : 3)) << sms;
  }
}

TEST_F(InputOptions, DebugRowsShowAndSaveOnlyInDebugMode) {
  SetDword(kTyphraSipKey, u"ScreenMarkEnabled", 1);
  SetDword(kTyphraSipKey, u"RegionalTypingEnabled", 2);
  // 0 goes first: the debug run writes Timestamp and turns the stored 2 into 1, and the plain run
  // checks that neither has happened.
  for (DWORD debug : {0u, 1u}) {
    SetDword(kTyphraSipKey, u"DebugMode", debug);
    std::vector<int> visible, checks;
    SIZE size{};
    Run([&](SxScript& s) {
      s.Call([&] {
        for (int id : {5, 120, 121, 122, 123, 421, 422, 423}) visible.push_back(Page()->GetControl(id)->IsVisible());
        // The debug boxes are looked up by their own ids, without the box offset. With debug mode
        // on, 120 shows ScreenMarkEnabled, and 123 shows RegionalTypingEnabled, whose 2 reads as
        // ticked.
        for (int id : {120, 121, 122, 123}) checks.push_back(Box(id)->GetCheck());
        Page()->GetSceneSize(&size);
      });
      if (debug != 0) {
        Tap(s, 121);
        Tap(s, 120);
      }
      s.SoftKey(1);
    });
    // Eight controls are looked at, and all are expected to follow the mode: eight zeros, or eight
    // ones.
    EXPECT_EQ(visible, std::vector<int>(8, static_cast<int>(debug))) << debug;
    if (debug == 0) {
      EXPECT_EQ(checks, (std::vector<int>{0, 0, 0, 0})) << "not read";
      EXPECT_EQ(size.cy, 488) << "the scene ends above the debug rows";
      EXPECT_EQ(Dword(kTyphraSipKey, u"RegionalTypingEnabled"), std::optional<DWORD>(2)) << "not written";
      EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
    } else {
      EXPECT_EQ(checks, (std::vector<int>{1, 0, 0, 1}));
      // 626 in total, 138 more than without the debug rows. Without the extension, taps on the
      // lowest boxes could not be scrolled to.
      EXPECT_EQ(size.cy, 488 + 22 + 3 * 30 + 4 + 22) << "extended to the bottom of the last debug box";
      // The two taps flipped 120 off and 121 on. 123 was not tapped, yet its 2 became 1 under the
      // same rule as for the ordinary rows.
      EXPECT_EQ(Dword(kTyphraSipKey, u"ScreenMarkEnabled"), std::optional<DWORD>(0));
      EXPECT_EQ(Dword(kTyphraSipKey, u"FeedbackEnabled"), std::optional<DWORD>(1));
      EXPECT_EQ(Dword(kTyphraSipKey, u"RegionalTypingEnabled"), std::optional<DWORD>(1));
      EXPECT_NE(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
    }
  }
}

TEST_F(InputOptions, SymbolLockAndTypingSoundLabelsTellWhatATapDoes) {
  struct Seen {
    std::u16string label, line;
    bool operator==(const Seen&) const = default;
  };
  // Reads the live page, so it may be called only from a step. A missing second line is recorded
  // as "-", which keeps it apart from a line that is there but empty.
  auto seen = [this](int row) {
    SxControl* line = Page()->GetControl(row + 700);
    return Seen{Page()->GetControl(row + 500)->GetText(), line != nullptr ? line->GetText() : u"-"};
  };
  for (bool landscape : {false, true}) {
    PlatformSetScreenSize(landscape ? 320 : 240, landscape ? 240 : 320);
    SetDword(kTyphraSipKey, u"ClickSoundEnabled", 1);
    std::vector<Seen> labels;
    RECT label{};
    // No soft key is queued, so the script's end cancels the page. The symbol lock tapped on in
    // the portrait run is not saved, and the landscape run starts with it off again.
    Run([&](SxScript& s) {
      s.Call([&] {
        labels.push_back(seen(101));
        labels.push_back(seen(102));
        Page()->GetControl(601)->GetPos(&label);
      });
      Tap(s, 101);
      Tap(s, 702);
      s.Call([&] {
        labels.push_back(seen(101));
        labels.push_back(seen(102));
      });
    });
    if (landscape) {
      // Landscape has no second line, so the label itself names the action. In portrait the label
      // gives the state and the line below it the action. That is why the same state reads "is
      // off" in one and "Turn on" in the other.
      EXPECT_EQ(labels, (std::vector<Seen>{{u"Turn on symbol lock", u"-"},
                                           {u"Turn off typing sound", u"-"},
                                           {u"Turn off symbol lock", u"-"},
                                           {u"Turn on typing sound", u"-"}}));
    } else {
      EXPECT_EQ(labels, (std::vector<Seen>{{u"Symbol lock is off", u"Tap to stay on the symbol page"},
                                           {u"Typing sound is on", u"Tap to type without a click"},
                                           {u"Symbol lock is on", u"Tap to leave the symbol page"},
                                           {u"Typing sound is off", u"Tap to hear a click for every key"}}));
      EXPECT_EQ(label.top, 22 + 2) << "moved up to make room for the second line";
    }
  }
}

TEST_F(InputOptions, APressedRowShowsTheBarBehindItWithWhiteText) {
  bool shown = false, hidden = false;
  RECT bar{};
  COLORREF pressed = 0, released = 0;
  Run([&](SxScript& s) {
    // Down and up are separate steps so that the look can be read while the pen is still on the
    // row. Row 102 needs no scrolling, since it ends at 102 on a 320 high screen.
    s.PenDownAt(102);
    s.Call([&] {
      SxControl* b = Page()->GetControl(CInputOptionsDialog::kHighlightBar);
      shown = b->IsVisible();
      b->GetPos(&bar);
      pressed = Page()->GetControl(602)->GetTextColor(0);
    });
    s.PenUpAt(102);
    s.Call([&] {
      hidden = !Page()->GetControl(CInputOptionsDialog::kHighlightBar)->IsVisible();
      released = Page()->GetControl(602)->GetTextColor(0);
    });
  });
  EXPECT_TRUE(shown);
  const RECT row{0, 62, 240, 102};
  EXPECT_TRUE(EqualRect(&bar, &row)) << bar.left << " " << bar.top << " " << bar.right << " " << bar.bottom;
  EXPECT_EQ(pressed, RGB(255, 255, 255));
  EXPECT_TRUE(hidden);
  EXPECT_EQ(released, RGB(0x1E, 0x1E, 0x24));
}

TEST_F(InputOptions, ARotationKeepsTheTicksNotYetSaved) {
  SetDword(kQorKey, u"PredictionMode", 0);
  SetDword(kTyphraSipKey, u"VibrationEnabled", 0);
  SetDword(kTyphraSipKey, u"SymbolLockEnabled", 0);
  std::u16string scene;
  int vibrate = -1, prediction = -1;
  bool spelling = false;
  std::u16string symbolLabel;
  Run([&](SxScript& s) {
    Tap(s, 703);
    Tap(s, 709);
    Tap(s, 101);
    // The rotation falls between the taps and Done, when the new ticks exist only in the page and
    // the registry still holds 0.
    s.Rotate();
    s.Call([&] {
      scene = Page()->GetSceneName();
      vibrate = Box(703)->GetCheck();
      prediction = Box(709)->GetCheck();
      // The stored prediction is still 0 at this point, so row 104 can be enabled only if the
      // reloaded page goes by the ticks and not by the registry.
      spelling = Page()->GetControl(104)->IsEnabled() != 0;
      symbolLabel = Page()->GetControl(601)->GetText();
    });
    s.SoftKey(1);
  });
  EXPECT_EQ(scene, u"TyphraSettings_L");
  EXPECT_EQ(vibrate, 1);
  EXPECT_EQ(prediction, 1);
  EXPECT_TRUE(spelling) << "the reloaded rows follow the ticks that came back";
  EXPECT_EQ(symbolLabel, u"Turn off symbol lock");
  EXPECT_EQ(Dword(kTyphraSipKey, u"VibrationEnabled"), std::optional<DWORD>(1));
  EXPECT_EQ(Dword(kQorKey, u"PredictionMode"), std::optional<DWORD>(1));
  EXPECT_EQ(Dword(kTyphraSipKey, u"SymbolLockEnabled"), std::optional<DWORD>(1));
}

// The top of the scroll indicator along the page's right edge, -1 when none shows.
int IndicatorTop(HWND page) {
  // Has any pending painting done first, so that the pixels read below belong to the current
  // scroll position.
  UpdateWindow(page);
  RECT client{};
  GetClientRect(page, &client);
  HDC dc = GetDC(page);
  int top = -1;
  for (int y = 0; y < client.bottom && top < 0; ++y) {
    // Walks down one pixel column, 4 in from the right edge, and keeps the first pixel of the
    // indicator's grey.
    if (GetPixel(dc, client.right - 4, y) == RGB(128, 128, 128)) top = y;
  }
  ReleaseDC(page, dc);
  return top;
}

// A drag scrolls the page wherever it starts, on a row too (which is then not tapped), and
// the scroll indicator moves with it.
TEST_F(InputOptions, ADragFromARowScrollsThePageAndTheIndicatorFollows) {
  SetDword(kTyphraSipKey, u"ClickSoundEnabled", 1);
  int before = -1, after = -1, check = -1;
  POINT scroll{-1, -1};
  EXPECT_EQ(Run([&](SxScript& s) {
              s.Call([&] {
                before = IndicatorTop(Page()->GetGlueWnd());
                RECT r{};
                // A failed ASSERT here leaves only this step; the rest of the script still runs
                // and closes the page.
                ASSERT_TRUE(SxFindScreenRect(102, &r));
                const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
                PlatformPenInput(WM_LBUTTONDOWN, x, y);
                PlatformPenInput(WM_MOUSEMOVE, x, y - 5);
                // The first move is 5 pixels and this one ends 60 from the start. The scroll of 60
                // checked below shows that the distance counts from the press, with the first 5
                // included.
                PlatformPenInput(WM_MOUSEMOVE, x, y - 60);
                PlatformPenInput(WM_LBUTTONUP, x, y - 60);
              });
              s.Call([&] {
                Page()->GetScrollPos(&scroll);
                // The box started ticked, so a drag that was taken for a tap would show here as 0,
                // and would also write Timestamp on Done.
                check = Box(102 + kBox)->GetCheck();
                after = IndicatorTop(Page()->GetGlueWnd());
              });
              s.SoftKey(1);
            }),
            IDOK);
  EXPECT_EQ(scroll.y, 60);
  EXPECT_EQ(check, 1) << "the row the drag started on was not tapped";
  EXPECT_GE(before, 0) << "the indicator shows";
  EXPECT_GT(after, before);
  EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
}

TEST_F(InputOptions, TheWindowCarriesTheMagnifierMark) {
  HANDLE mark = nullptr;
  // Read in a step because the property belongs to the page's window, which is there only while
  // the dialog runs.
  Run([&](SxScript& s) { s.Call([&] { mark = GetPropW(Page()->GetGlueWnd(), u"DisableMagnifier"); }); });
  EXPECT_EQ(mark, reinterpret_cast<HANDLE>(std::uintptr_t{1}));
}

}  // namespace
