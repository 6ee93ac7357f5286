// A keyboard manager over a small test layout, shown in a host window at the bottom of a
// 240 x 320 screen, with procedures that write what the keys do into one log, a manual
// clock and pen input through the platform.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Keys.h"
#include "PenState.h"
#include "SipMgr.h"
#include "typhra_support.h"

namespace typhra_test {

// What the keys did, one line each: "act a", "fb a 1", "sync a 4 1", "paint a 40 0".
inline std::vector<std::string>* g_penLog = nullptr;
// The tick of every action, for the timing tests.
inline std::vector<DWORD>* g_actionTicks = nullptr;

inline std::string KeyName(const AbstractKey* key) { return Narrow(key->m_wsID); }

inline void LogLine(const std::string& line) {
  if (g_penLog != nullptr) g_penLog->push_back(line);
}
inline void LogAction(AbstractKey* key) {
  LogLine("act " + KeyName(key));
  if (g_actionTicks != nullptr) g_actionTicks->push_back(GetTickCount());
}
inline void LogFeedback(AbstractKey* key, DWORD code) { LogLine("fb " + KeyName(key) + " " + std::to_string(code)); }
inline void LogSync(AbstractKey* key, DWORD kind, DWORD param) {
  LogLine("sync " + KeyName(key) + " " + std::to_string(kind) + " " + std::to_string(param));
}

// A manual clock, a 240 x 320 screen with its pen sizes, and no pen or key state left
// from an earlier test.
inline void ResetPenWorld(DWORD startTicks) {
  PlatformClockManual(startTicks);
  PlatformSetScreenSize(240, 320);
  ComputePenSizes();
  g_PenState = PenState{};
  g_pMultitapKey = nullptr;
  g_uRepeatStep = 0;
}

// The layout of most tests (240 x 100; rows at y 0, 40 and 80, 20 pixels high):
//   a [0,40) b [40,80) nf [80,120) (no feedback) o1 [120,160) o2 [140,180) (overlapping)
//   dead [0,40) (tap mode NULL)           n [100,140)
//   m1 m2 (multi-tap) rep (Repeat) lock (Lock) ext (Cyclic, type Ext) cy (Cyclic, type ext)
// an info key at [180,240) of the first row, and a second page with one key over everything.
inline const char kTestLayout[] =
    "<Layout w=\"240\" h=\"100\" tap_mode=\"ST\" lp_mode=\"NULL\" paint=\"PaintCharProc\" action=\"SendCharProc\""
    " feedback=\"FloatingCharProc\" sync=\"SyncCharProc\">"
    "<Page id=\"0\">"
    "<CharKey id=\"a\"><PA x=\"0\" y=\"0\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"b\"><PA x=\"40\" y=\"0\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"nf\" feedback=\"NULL\"><PA x=\"80\" y=\"0\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"o1\"><PA x=\"120\" y=\"0\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"o2\"><PA x=\"140\" y=\"0\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"n\"><PA x=\"100\" y=\"40\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"dead\" tap_mode=\"NULL\"><PA x=\"0\" y=\"40\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"m1\" tap_mode=\"MT\"><PA x=\"0\" y=\"80\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"m2\" tap_mode=\"MT\"><PA x=\"40\" y=\"80\" w=\"40\" h=\"20\"/></CharKey>"
    "<FuncKey id=\"rep\" lp_mode=\"Repeat\"><PA x=\"80\" y=\"80\" w=\"40\" h=\"20\"/></FuncKey>"
    "<CharKey id=\"lock\" lp_mode=\"Lock\"><PA x=\"120\" y=\"80\" w=\"40\" h=\"20\"/></CharKey>"
    "<CyclicKey id=\"ext\" type=\"Ext\" paint=\"PaintCyclicProc\"><PA x=\"160\" y=\"80\" w=\"40\" h=\"20\"/>"
    "  <State seq=\"0\" img=\"Strip 1\" inv_img=\"StripInv 2\"/></CyclicKey>"
    "<CyclicKey id=\"cy\" type=\"ext\" paint=\"PaintCyclicProc\"><PA x=\"200\" y=\"80\" w=\"40\" h=\"20\"/></CyclicKey>"
    "<InfoKey id=\"info\" tap_mode=\"ST\" paint=\"PaintPageInfoProc\"><PA x=\"180\" y=\"0\" w=\"60\" h=\"20\"/></InfoKey>"
    "</Page>"
    "<Page id=\"1\"><CharKey id=\"p1\"><PA x=\"0\" y=\"0\" w=\"240\" h=\"100\"/></CharKey></Page>"
    "</Layout>";

// The extension layout: one multi-tap key over its whole 240 x 40.
inline const char kTestExtLayout[] =
    "<Layout type=\"Ext\" w=\"240\" h=\"40\" tap_mode=\"MT\" action=\"SendCharProc\" feedback=\"FloatingCharProc\""
    " sync=\"SyncCharProc\"><Page><CharKey id=\"e1\" type=\"Ext\"><PA x=\"0\" y=\"0\" w=\"240\" h=\"40\"/></CharKey>"
    "</Page></Layout>";

class PenTest : public ::testing::Test {
 protected:
  // Where the keyboard window sits on the screen.
  static constexpr int kKeyboardTop = 220;

  PenTest()
      : action_(FindActionProc(u"SendCharProc"), LogAction),
        feedback_(FindFeedbackProc(u"FloatingCharProc"), LogFeedback),
        sync_(FindSyncProc(u"SyncCharProc"), LogSync),
        rootSync_(FindSyncProc(u"SyncSipStateProc"), LogSync) {
    ResetPenWorld(10000);
    g_penLog = &log_;
    g_actionTicks = &ticks_;
  }
  ~PenTest() override {
    mgr_.reset();
    g_penLog = nullptr;
    g_actionTicks = nullptr;
    PlatformClockReal();
  }

  // A manager whose index holds a root layout and maps AAAA to the layout and EEEE to the
  // extension layout; AAAA is current and the keyboard window has its size. The log starts
  // empty.
  SipMgr* Make(const std::string& layout = kTestLayout, const std::string& ext = kTestExtLayout) {
    device_.File("L.xml", layout);
    device_.File("E.xml", ext);
    device_.File("index.xml",
                 "<SipMgr><Layout id=\"0000\" type=\"Root\" w=\"240\" h=\"100\"><Page>"
                 "<FuncKey id=\"root\" tap_mode=\"NULL\" sync=\"SyncSipStateProc\"/></Page></Layout>"
                 "<LayoutMap id=\"AAAA\" file=\"L.xml\"/><LayoutMap id=\"EEEE\" file=\"E.xml\"/></SipMgr>");
    mgr_.reset();
    mgr_ = std::make_unique<SipMgr>(host_.get());
    mgr_->GotoLayout(u"AAAA");
    mgr_->ReceiveSipInfo();
    PlatformPumpMessages();
    log_.clear();
    return mgr_.get();
  }
  Page* CurrentPage() const { return mgr_->GetCurrentLayout()->GetCurrentPage(); }
  AbstractKey* Key(const std::u16string& id) const {
    for (const auto& page : mgr_->GetCurrentLayout()->m_vPages) {
      for (const auto& key : page->m_vKeys) {
        if (key->m_wsID == id) return key.get();
      }
    }
    return nullptr;
  }

  // Pen input at keyboard-window coordinates (screen y = 220 + y), handled at once.
  void Pen(UINT message, int x, int y) {
    PlatformPenInput(message, x, kKeyboardTop + y);
    PlatformPumpMessages();
  }
  void Down(int x, int y) { Pen(WM_LBUTTONDOWN, x, y); }
  void Move(int x, int y) { Pen(WM_MOUSEMOVE, x, y); }
  void Up(int x, int y) { Pen(WM_LBUTTONUP, x, y); }
  void Tap(int x, int y) {
    Down(x, y);
    Up(x, y);
  }
  void Advance(DWORD ms) { PlatformAdvanceClock(ms); }

  // The log since the last call, then empty.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(log_);
    return taken;
  }
  // Only the lines that start with the word.
  std::vector<std::string> Take(const std::string& word) {
    std::vector<std::string> taken;
    for (const std::string& line : Take()) {
      if (line.compare(0, word.size() + 1, word + " ") == 0) taken.push_back(line);
    }
    return taken;
  }

  LogStarter logStarter_;
  Device device_;
  HostWindow host_;
  ScopedProc<ActionProcEntry, ActionProc> action_;
  ScopedProc<FeedbackProcEntry, FeedbackProc> feedback_;
  ScopedProc<SyncProcEntry, SyncProc> sync_;
  ScopedProc<SyncProcEntry, SyncProc> rootSync_;
  std::vector<std::string> log_;
  std::vector<DWORD> ticks_;
  std::unique_ptr<SipMgr> mgr_;
};

using Lines = std::vector<std::string>;

}  // namespace typhra_test
