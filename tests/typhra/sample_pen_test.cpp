// The pen on the sample keyboards of the device tree: taps, slides, long presses,
// auto-repeat and multi-tap reach the right keys' procedures through the keyboard window.
#include <gtest/gtest.h>

#include "pen_fixture.h"

using typhra_test::Lines;
using typhra_test::LogAction;
using typhra_test::LogFeedback;
using typhra_test::LogSync;

namespace {

// Drives the sample keyboards with simulated pen messages and checks which key procedures run, in
// which order and when. Before the manager reads any layout, the fixture swaps the named
// procedures for ones that write lines to a log. Show opens a layout and empties the log, Pen
// sends a message and pumps it through, and Take picks out one kind of line. Time moves only when
// a test advances it, so holds, repeats and multi-tap timeouts are exact to the millisecond.
template <typename Entry, typename Proc>
using Scoped = typhra_test::ScopedProc<Entry, Proc>;

class SamplePenTest : public ::testing::Test {
 protected:
  SamplePenTest() : device_(true) {
    typhra_test::ResetPenWorld(50000);
    for (const char16_t* name : {u"SendRegCharProc", u"SendPropProc", u"ShiftProc", u"SendP12CharProc", u"SymProc"}) {
      actions_.push_back(std::make_unique<Scoped<ActionProcEntry, ActionProc>>(FindActionProc(name), LogAction));
    }
    for (const char16_t* name : {u"FloatingCharProc", u"FloatingShiftProc"}) {
      feedbacks_.push_back(std::make_unique<Scoped<FeedbackProcEntry, FeedbackProc>>(FindFeedbackProc(name), LogFeedback));
    }
    for (const char16_t* name : {u"SyncCharProc", u"SyncShiftProc"}) {
      syncs_.push_back(std::make_unique<Scoped<SyncProcEntry, SyncProc>>(FindSyncProc(name), LogSync));
    }
    typhra_test::g_penLog = &log_;
    typhra_test::g_actionTicks = &ticks_;
    mgr_ = std::make_unique<SipMgr>(host_.get());
  }
  ~SamplePenTest() override {
    // The manager goes while the log still exists. The global pointers are cleared next, because
    // the log and the ticks die with the fixture.
    mgr_.reset();
    typhra_test::g_penLog = nullptr;
    typhra_test::g_actionTicks = nullptr;
    PlatformClockReal();
  }

  void Show(const char16_t* id) {
    ASSERT_EQ(mgr_->GotoLayout(id), 1);
    // This fits the keyboard window to the new layout; without it, pen positions would not match
    // the keys. What it logs is thrown away with the rest.
    mgr_->ReceiveSipInfo();
    PlatformPumpMessages();
    log_.clear();
  }
  // The middle of a key of the current page, in screen coordinates.
  POINT Centre(const std::u16string& id) const {
    for (const auto& key : mgr_->GetCurrentLayout()->GetCurrentPage()->m_vKeys) {
      if (key->m_wsID == id) {
        // Key areas are relative to the keyboard, which is 100 high at the bottom of a 320-high
        // screen and so starts at row 220. A key from row 20 to 40 has its centre at 250.
        return POINT{(key->m_rcHA.left + key->m_rcHA.right) / 2, 220 + (key->m_rcHA.top + key->m_rcHA.bottom) / 2};
      }
    }
    ADD_FAILURE() << "no key " << typhra_test::Narrow(id);
    return POINT{0, 0};
  }
  void Pen(UINT message, POINT p) {
    PlatformPenInput(message, p.x, p.y);
    PlatformPumpMessages();
  }
  void Tap(const std::u16string& id) {
    POINT p = Centre(id);
    Pen(WM_LBUTTONDOWN, p);
    Pen(WM_LBUTTONUP, p);
  }
  Lines Take(const std::string& word) {
    Lines taken;
    for (const std::string& line : log_) {
      // The space belongs to the match, so a word that merely starts the same way is not taken.
      if (line.compare(0, word.size() + 1, word + " ") == 0) taken.push_back(line);
    }
    // Lines of other kinds are lost as well, so only one kind can be taken from a run of input.
    log_.clear();
    return taken;
  }

  typhra_test::LogStarter logStarter_;
  typhra_test::Device device_;
  typhra_test::HostWindow host_;
  std::vector<std::unique_ptr<Scoped<ActionProcEntry, ActionProc>>> actions_;
  std::vector<std::unique_ptr<Scoped<FeedbackProcEntry, FeedbackProc>>> feedbacks_;
  std::vector<std::unique_ptr<Scoped<SyncProcEntry, SyncProc>>> syncs_;
  Lines log_;
  std::vector<DWORD> ticks_;
  std::unique_ptr<SipMgr> mgr_;
};

TEST_F(SamplePenTest, TappingOnTheFullKeyboardRunsEachKeysPressReleaseAndAction) {
  Show(u"0D09");
  for (const char16_t* id : {u"h", u"e", u"l", u"l", u"o", u"space", u"Shift|SHIFT|CAPS", u"123", u"period"}) Tap(id);
  EXPECT_EQ(Take("act"), (Lines{"act h", "act e", "act l", "act l", "act o", "act space", "act Shift|SHIFT|CAPS",
                                "act 123", "act period"}));
  Tap(u"q");
  // The release feedback comes before the action.
  EXPECT_EQ(log_, (Lines{"fb q 1", "fb q 3", "act q"}));
  log_.clear();

  // Sliding from q to w moves the bubble; the action is w's.
  POINT q = Centre(u"q"), w = Centre(u"w");
  Pen(WM_LBUTTONDOWN, q);
  Pen(WM_MOUSEMOVE, w);
  Pen(WM_LBUTTONUP, w);
  EXPECT_EQ(log_, (Lines{"fb q 1", "fb w 5", "fb w 3", "act w"}));
  log_.clear();

  // On the gap at the left of the a row (x 0-11) the pen goes to a only when near it.
  Pen(WM_LBUTTONDOWN, POINT{10, 250});
  Pen(WM_LBUTTONUP, POINT{10, 250});
  // The a key begins at x 12: from 10 the pen is 2 pixels away and reaches it, while from 5 it is
  // 7 away and nothing runs.
  EXPECT_EQ(Take("act"), Lines{"act a"});
  Pen(WM_LBUTTONDOWN, POINT{5, 250});
  Pen(WM_LBUTTONUP, POINT{5, 250});
  EXPECT_EQ(Take("act"), Lines{});
}

TEST_F(SamplePenTest, HoldingACharacterLocksItAndHoldingDeleteRepeats) {
  Show(u"0D09");
  POINT e = Centre(u"e");
  Pen(WM_LBUTTONDOWN, e);
  PlatformAdvanceClock(600);
  Pen(WM_LBUTTONUP, e);
  // Once the hold has locked the character, lifting the pen brings no "act e" as a tap would.
  EXPECT_EQ(log_, (Lines{"fb e 1", "fb e 2", "sync e 5 2", "fb e 4"}));
  log_.clear();

  POINT del = Centre(u"Del");
  Pen(WM_LBUTTONDOWN, del);
  DWORD start = GetTickCount();
  PlatformAdvanceClock(1200);
  Pen(WM_LBUTTONUP, del);
  std::vector<DWORD> got;
  for (DWORD tick : ticks_) got.push_back(tick - start);
  // The gaps are 600, 290, 180, 70 and 60 ms, so the repeat speeds up. The last falls exactly on
  // 1200, and lifting the pen adds no sixth action.
  EXPECT_EQ(got, (std::vector<DWORD>{600, 890, 1070, 1140, 1200}));
  EXPECT_EQ(Take("act"), (Lines{"act Del", "act Del", "act Del", "act Del", "act Del"}));
}

TEST_F(SamplePenTest, TheTwelveKeyPadCyclesAndCommitsAfterTheTimeout) {
  Show(u"0A09");
  Tap(u"0001");
  PlatformAdvanceClock(300);
  Tap(u"0001");
  // One millisecond short of the timeout. It counts from the second tap: counted from the first,
  // it would have run out 300 ms earlier.
  PlatformAdvanceClock(599);
  EXPECT_EQ(Take("act"), (Lines{"act 0001", "act 0001"}));
  PlatformAdvanceClock(1);
  EXPECT_EQ(Take("sync"), (Lines{"sync 0001 4 1", "sync 0001 4 1"}));
  // A single-tap key on the pad commits a pending letter key before it acts.
  Tap(u"0002");
  Tap(u"000A");
  // The two lines ending in 1 are the same pair the timeout produced for 0001, here brought on by
  // the other key instead.
  EXPECT_EQ(Take("sync"), (Lines{"sync 0002 4 0", "sync 0002 4 1", "sync 0002 4 1"}));
}

}  // namespace
