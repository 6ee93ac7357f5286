// The character actions on keys of small test layouts: where a tap goes (the input
// module with a command, or a character to the host) by prediction state, text-input style,
// the target's engine status and whether a module exists; strings, virtual keys and the
// web-address ending; the one-shot shift; and the panel-state setters that keep the module
// in step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CharProcs.h"
#include "binding_fixture.h"

using binding_test::CharEvent;
using binding_test::CharPair;
using binding_test::VirtualKey;

namespace {

// What the fake input module was asked to do, one line each.
std::vector<std::string>* g_moduleCalls = nullptr;

// Does nothing while g_moduleCalls is null, so a module that is still alive outside a test records
// nowhere instead of writing through a dead pointer.
void Call(const std::string& line) {
  if (g_moduleCalls != nullptr) g_moduleCalls->push_back(line);
}

// Stands in for the engine. Taps, keys, Init and the shift and prediction setters each leave one
// line; the other methods answer 0 or null and leave no trace, so a test cannot tell from calls_
// that they were used.
class FakeModule : public rt::IInputKeyboard {
 public:
  rt::EngineStatus Init(rt::u16 id, int shift) override {
    Call("init " + std::to_string(id) + " " + std::to_string(shift));
    return 0;
  }
  rt::EngineStatus Close() override { return 0; }
  rt::u16 GetKeyboardId() override { return 0; }
  rt::EngineStatus SetKeyboard(rt::u16) override { return 0; }
  int GetShiftState() override { return 0; }
  rt::EngineStatus SetShiftState(int shift) override {
    Call("shift " + std::to_string(shift));
    return 0;
  }
  rt::u32 GetKdbFlags() override { return 0; }
  rt::u16 GetPage() override { return 0; }
  rt::EngineStatus SetPage(rt::u16) override { return 0; }
  // A tap at (13, 7) with position 255 is recorded as "tap 13 7 255". std::to_string widens the
  // one-byte position to int, so it is written as a number and not as a character.
  rt::EngineStatus ProcessTap(rt::u32 x, rt::u32 y, rt::u8 position) override {
    Call("tap " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(position));
    return 0;
  }
  rt::EngineStatus ProcessKey(rt::u32 key, rt::u8 position) override {
    Call("key " + std::to_string(key) + " " + std::to_string(position));
    return 0;
  }
  rt::EngineStatus SetPredictiveState(int state) override {
    Call("predict " + std::to_string(state));
    return 0;
  }
  rt::EngineStatus EndMultitapCycle() override { return 0; }
  rt::ISymbolEditor* GetSymbolEditor() override { return nullptr; }
};

// The target's engine status as Kbdsentry would answer it.
INT g_targetStatus = 0;
// Reads the global at call time, so a case can change the answer without binding the function
// pointer again.
INT TargetStatus() { return g_targetStatus; }

// Ties the ids the tests pass to GotoLayout and GotoExtLayout to the files the fixture writes.
// Sym.xml has no id of its own in its root, yet the tests expect it to report 1D00, the id given
// here.
const char kIndex[] =
    "<SipMgr>"
    "<LayoutMap id=\"0D09\" file=\"Full.xml\"/><LayoutMap id=\"0A09\" file=\"Pad.xml\"/>"
    "<LayoutMap id=\"1D00\" file=\"Sym.xml\"/><LayoutMap id=\"4100\" file=\"Ext.xml\"/>"
    "</SipMgr>";

// Character codes are hexadecimal: key "a" gives 61 ('a') in state 0 and 41 ('A') in states 1
// (shift) and 2 (caps lock). "bare" has no State on purpose, "tonos" holds U+0385, and "plain" and
// "enter" replace the layout's action with their own.
const char kFull[] =
    "<Layout id=\"0D09\" w=\"240\" h=\"100\" tap_mode=\"ST\" action=\"SendRegCharProc\" sync=\"SyncCharProc\">"
    "<Page id=\"0\">"
    "<CharKey id=\"a\"><PA x=\"0\" y=\"0\" w=\"40\" h=\"20\"/>"
    "  <State seq=\"0\"><Char>61</Char><LP_Char>31</LP_Char></State>"
    "  <State seq=\"1\"><Char>41</Char><LP_Char>31</LP_Char></State>"
    "  <State seq=\"2\"><Char>41</Char><LP_Char>31</LP_Char></State></CharKey>"
    "<CharKey id=\"tonos\"><PA x=\"40\" y=\"0\" w=\"40\" h=\"20\"/><State seq=\"0\"><Char>385</Char></State></CharKey>"
    "<CharKey id=\"bare\"><PA x=\"80\" y=\"0\" w=\"40\" h=\"20\"/></CharKey>"
    "<CharKey id=\"plain\" action=\"SendCharProc\"><PA x=\"120\" y=\"0\" w=\"40\" h=\"20\"/>"
    "  <State seq=\"0\"><Char>E9</Char></State><State seq=\"1\"><Char>C9</Char></State></CharKey>"
    "<FuncKey id=\"enter\" action=\"SendPropProc\"><Prop>ch:+0D</Prop>"
    "  <PA x=\"0\" y=\"40\" w=\"40\" h=\"20\"/></FuncKey>"
    "</Page></Layout>";

// Key "0002" reaches the module as the number 2, taken from its id, and the host as '2', its
// long-press character 32. "000A" has no LP_Char, which is the case where the key's own character
// is sent instead.
const char kPad[] =
    "<Layout id=\"0A09\" w=\"240\" h=\"100\" tap_mode=\"MT\" action=\"SendP12CharProc\" sync=\"SyncCharProc\">"
    "<Page id=\"0\">"
    "<CharKey id=\"0002\"><PA x=\"0\" y=\"0\" w=\"60\" h=\"20\"/>"
    "  <State seq=\"0\"><Char>61 62 63</Char><LP_Char>32</LP_Char></State>"
    "  <State seq=\"1\"><Char>41 42 43</Char><LP_Char>32</LP_Char></State></CharKey>"
    "<CharKey id=\"000A\"><PA x=\"60\" y=\"0\" w=\"60\" h=\"20\"/><State seq=\"0\"><Char>20</Char></State></CharKey>"
    "</Page></Layout>";

// "smile" holds the three characters 3A 2D 29, which is ":-)". "five" and "dot" hold one character
// each, a digit and a non-digit, because the action treats digits differently when deciding
// whether the symbols stay up.
const char kSym[] =
    "<Layout w=\"240\" h=\"100\" tap_mode=\"ST\" action=\"SendMultiCharProc\" sync=\"SyncCharProc\">"
    "<Page id=\"0\">"
    "<CharKey id=\"smile\"><PA x=\"0\" y=\"0\" w=\"40\" h=\"20\"/>"
    "  <State seq=\"0\"><Char>3A 2D 29</Char></State></CharKey>"
    "<CharKey id=\"five\"><PA x=\"40\" y=\"0\" w=\"40\" h=\"20\"/><State seq=\"0\"><Char>35</Char></State></CharKey>"
    "<CharKey id=\"dot\"><PA x=\"80\" y=\"0\" w=\"40\" h=\"20\"/><State seq=\"0\"><Char>2E</Char></State></CharKey>"
    "</Page></Layout>";

// "enter" has the same id and Prop as the key in Full.xml, so a test picks between them by passing
// the layout to Key. "none" has no Prop, which gives SendPropProc nothing to send.
const char kExt[] =
    "<Layout id=\"4100\" type=\"Ext\" w=\"240\" h=\"40\" tap_mode=\"ST\" action=\"SendPropProc\">"
    "<Page id=\"0\">"
    "<FuncKey id=\"enter\" type=\"Ext\"><Prop>ch:+0D</Prop><PA x=\"0\" y=\"0\" w=\"40\" h=\"20\"/></FuncKey>"
    "<FuncKey id=\"euro\" type=\"Ext\"><Prop>ch:20AC</Prop><PA x=\"40\" y=\"0\" w=\"40\" h=\"20\"/></FuncKey>"
    "<FuncKey id=\"none\" type=\"Ext\"><PA x=\"80\" y=\"0\" w=\"40\" h=\"20\"/></FuncKey>"
    "<CyclicKey id=\"url\" type=\"Ext\" action=\"UrlLProc\"><PA x=\"120\" y=\"0\" w=\"40\" h=\"20\"/></CyclicKey>"
    "</Page></Layout>";

// The panel's state for one action.
struct Panel {
  // Copied to g_uImeQwipState and g_bEnginePathOff. A pathOff of 1 is what the cases call "style
  // 4": taps then go to the host even with prediction on and a module present.
  DWORD qwip, pathOff;
  bool bound;  // Kbdsentry's answer is available
  INT status;  // its answer
  bool module;
};

// What one action did.
struct Outcome {
  std::vector<std::string> calls;  // of the input module
  std::vector<DWORD> commands;
  std::vector<CharEvent> host;
  // Whether the warning text given to Run was found in the captured log.
  bool warned;
  bool shiftCleared;
};

// The globals set here point at members of the fixture, so they must not outlive it; the
// destructor takes them back.
class CharProcsTest : public ::testing::Test {
 protected:
  // Leaves the panel in the state where taps go to the engine: prediction on and a target that
  // answers 1. The layout files are written before the manager is created, so they are there
  // whenever it reads them. No module is installed; a test that wants one calls UseModule or Run.
  CharProcsTest() : shiftEvents_(typhra_test::RecordingSync(u"SyncCharProc")) {
    typhra_test::ResetPenWorld(100000);
    ResetImeState();
    device_.File("index.xml", kIndex);
    device_.File("Full.xml", kFull);
    device_.File("Pad.xml", kPad);
    device_.File("Sym.xml", kSym);
    device_.File("Ext.xml", kExt);
    typhra_test::g_keyEvents = &keyEvents_;
    g_moduleCalls = &calls_;
    mgr_ = std::make_unique<SipMgr>(host_.get());
    mgr_->RegisterCallback2(&recorder_);
    g_pfnGetKeyboardTargetImeStatus = TargetStatus;
    g_targetStatus = 1;
    g_uImeQwipState = 1;
  }
  // The manager goes first, while the recorders it may still reach are alive. Then the global
  // pointers to keyEvents_ and calls_ are cleared, since the vectors die right after this body and
  // a later call would write into freed memory.
  ~CharProcsTest() override {
    mgr_.reset();
    ResetImeState();
    typhra_test::g_keyEvents = nullptr;
    g_moduleCalls = nullptr;
    PlatformClockReal();
  }

  // The closing pump and Take drop whatever the layout change itself caused, so a test sees only
  // its own actions. A failed ASSERT here returns from Show only; the calling test runs on.
  void Show(const char16_t* id) {
    ASSERT_EQ(mgr_->GotoLayout(id), 1);
    ASSERT_EQ(mgr_->GetCurrentLayout()->GetID(), id);
    PlatformPumpMessages();
    Take();
  }
  // The old module is released before the pointer is overwritten, or it would be lost.
  // ReleaseInputModule also takes care of the new one later.
  void UseModule() {
    ReleaseInputModule();
    g_pIInputKeyboard = new FakeModule;
  }
  // Looks only at the current page of the layout, the main one by default. A missing id is
  // reported as a failure, but a key of another class gives null silently through dynamic_cast.
  // The page keeps ownership of the key.
  template <typename K = CharKey>
  K* Key(const std::u16string& id, Layout* layout = nullptr) {
    if (layout == nullptr) layout = mgr_->GetCurrentLayout();
    for (const auto& key : layout->GetCurrentPage()->m_vKeys) {
      if (key->m_wsID == id) return dynamic_cast<K*>(key.get());
    }
    ADD_FAILURE() << "no key " << typhra_test::Narrow(id);
    return nullptr;
  }
  std::vector<DWORD> Commands() { return app_.Commands(); }
  // Whether every key of the layout was told to drop the shift since the last Take.
  bool ShiftCleared() const {
    // Counts the shift events with param 0 and wants exactly one per key on the page: five on the
    // full keyboard, two on the pad. Clearing twice would give ten on the full keyboard and count
    // as not cleared; the check for more than zero keeps an empty page from passing.
    size_t told = 0;
    for (const auto& e : keyEvents_) told += e.kind == KeyEvtShift && e.param == 0;
    return told > 0 && told == mgr_->GetCurrentLayout()->GetCurrentPage()->m_vKeys.size();
  }
  // Runs the action on the key under the panel state and compares what it did.
  void Run(const Panel& panel, ActionProc action, CharKey* key, const char* warning, const Outcome& expected) {
    // The globals are written directly because the setters would tell the module and send commands
    // of their own.
    g_uImeQwipState = panel.qwip;
    g_bEnginePathOff = panel.pathOff;
    // A null pointer is how "Kbdsentry not bound" looks to the action; the status set next then
    // has no one to report it.
    g_pfnGetKeyboardTargetImeStatus = panel.bound ? TargetStatus : nullptr;
    g_targetStatus = panel.status;
    if (panel.module) {
      UseModule();
    } else {
      ReleaseInputModule();
    }
    // Must come after the module is swapped, so nothing from the setup is counted as the action's
    // work.
    Take();
    testing_support::StderrCapture capture;
    action(key);
    const std::string log = capture.Stop();
    EXPECT_EQ(calls_, expected.calls);
    EXPECT_EQ(Commands(), expected.commands);
    EXPECT_EQ(recorder_.events, expected.host);
    // Checked both ways: a warning that was not expected fails the case just as a missing one
    // does.
    EXPECT_EQ(log.find(warning) != std::string::npos, expected.warned) << log;
    EXPECT_EQ(ShiftCleared(), expected.shiftCleared);
  }
  // Forgets what was recorded so far.
  void Take() {
    // Goes first because it pumps the message queue: messages still waiting arrive now, and
    // anything they record is wiped by the lines below.
    Commands();
    // Assigned in place, so the address given to RegisterCallback2 stays valid.
    recorder_ = binding_test::HostRecorder{};
    keyEvents_.clear();
    calls_.clear();
  }

  typhra_test::LogStarter logStarter_;
  typhra_test::Device device_;
  typhra_test::HostWindow host_;
  binding_test::App app_;
  typhra_test::ScopedProc<SyncProcEntry, SyncProc> shiftEvents_;
  binding_test::HostRecorder recorder_;
  std::vector<typhra_test::KeyEvent> keyEvents_;
  std::vector<std::string> calls_;
  std::unique_ptr<SipMgr> mgr_;
};

TEST_F(CharProcsTest, AFullKeyboardTapGoesToTheEngineOrToTheHost) {
  // Panel values read prediction, path off, bound, status, module. So {1, 0, true, 0, true} is a
  // target that answers 0: the module gets nothing, the host gets 'A' with the shift bit, the
  // warning is logged and the one-shot shift is dropped. With no module the tap is lost, but the
  // shift is still cleared.
  struct Case {
    const char* name;
    Panel panel;
    const char16_t* key;
    DWORD state;
    Outcome outcome;
  } cases[] = {
      {"engine, shifted", {1, 0, true, 1, true}, u"a", 1, {{"tap 13 7 255"}, {ImeCmdInput}, {}, false, true}},
      {"target without engine input", {1, 0, true, 0, true}, u"a", 1, {{}, {}, CharPair(0x41, u'A', true), true, true}},
      {"Kbdsentry not bound", {1, 0, false, 1, true}, u"a", 0, {{}, {}, CharPair(0x41, u'a'), true, false}},
      {"no module: dropped", {1, 0, true, 1, false}, u"a", 1, {{}, {}, {}, false, true}},
      {"style 4", {1, 1, true, 1, true}, u"a", 0, {{}, {}, CharPair(0x41, u'a'), false, false}},
      {"prediction off", {0, 0, true, 1, true}, u"a", 0, {{}, {}, CharPair(0x41, u'a'), false, false}},
      {"caps lock keeps its state", {0, 0, true, 1, true}, u"a", 2, {{}, {}, CharPair(0x41, u'A', true), false, false}},
      {"U+0385 never goes to the engine", {1, 0, true, 1, true}, u"tonos", 0,
       {{}, {}, CharPair(0xBA, 0x385), false, false}},
      {"a state without characters", {1, 0, true, 0, true}, u"bare", 0, {{}, {}, {}, false, false}},
  };
  Show(u"0D09");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharKey* key = Key(c.key);
    ASSERT_NE(key, nullptr);
    // Set directly instead of through a shift key; it selects the State whose seq has this number.
    key->m_uState = c.state;
    // The engine gets this point and not the character, hence "tap 13 7 255" in the first case.
    key->m_pPage->m_ptCur = POINT{13, 7};
    Run(c.panel, SendRegCharProc, key, "[SendRegCharProc] bImeStatus=0", c.outcome);
  }
}

TEST_F(CharProcsTest, APadKeyGoesToTheEngineAsItsNumberOrToTheHostAsItsDigit) {
  // The module gets "key 2 255" with prediction on or off; only the command differs, ImeCmdInput
  // or ImeCmdMultitapInput. On the host path the digit stays '2' (virtual key 0x32) in state 1,
  // but its events carry the shift bit.
  struct Case {
    const char* name;
    Panel panel;
    DWORD state;
    Outcome outcome;
  } cases[] = {
      {"prediction on", {1, 0, true, 1, true}, 1, {{"key 2 255"}, {ImeCmdInput}, {}, false, true}},
      // Multi-tap: the cycle's commit clears the shift, not the key.
      {"prediction off", {0, 0, true, 1, true}, 1, {{"key 2 255"}, {ImeCmdMultitapInput}, {}, false, false}},
      {"no module", {1, 0, true, 1, false}, 0, {{}, {}, {}, false, false}},
      {"style 4", {1, 1, true, 1, true}, 0, {{}, {}, CharPair(0x32, u'2'), false, false}},
      {"target without engine input", {1, 0, true, 0, true}, 1, {{}, {}, CharPair(0x32, u'2', true), true, true}},
  };
  Show(u"0A09");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharKey* key = Key(u"0002");
    ASSERT_NE(key, nullptr);
    key->m_uState = c.state;
    Run(c.panel, SendP12CharProc, key, "[SendP12CharProc] bImeStatus=0", c.outcome);
  }

  // A key without a long-press character (its one character is its own, as "0", "*" and
  // "#" of the pad) sends that character to the host.
  g_bEnginePathOff = 1;
  // The rest of the panel state is what the last case of the loop left behind.
  Take();
  SendP12CharProc(Key(u"000A"));
  EXPECT_EQ(recorder_.events, CharPair(0x20, u' '));
}

TEST_F(CharProcsTest, AMultiCharacterKeySendsAStringAndGoesBackToTheTextLayout) {
  Show(u"1D00");
  SendMultiCharProc(Key(u"smile"));
  EXPECT_EQ(Commands(), std::vector<DWORD>{ImeCmdBeforeString});
  EXPECT_EQ(recorder_.strings, std::vector<std::u16string>{u":-)"});
  EXPECT_EQ(mgr_->GetCurrentLayout()->GetID(), u"0D09");

  // A digit keeps the symbols up; so does symbol lock for anything.
  Show(u"1D00");
  // One character goes out as a key event pair, not as a string.
  SendMultiCharProc(Key(u"five"));
  EXPECT_EQ(recorder_.events, CharPair(0x35, u'5'));
  EXPECT_TRUE(recorder_.strings.empty());
  EXPECT_EQ(mgr_->GetCurrentLayout()->GetID(), u"1D00");
  g_bSymbolLock = 1;
  Take();
  SendMultiCharProc(Key(u"dot"));
  EXPECT_EQ(recorder_.events, CharPair(0xBE, u'.'));
  EXPECT_EQ(mgr_->GetCurrentLayout()->GetID(), u"1D00");

  // Without a host callback nothing is said or sent, but the layout still goes back.
  g_bSymbolLock = 0;
  mgr_->RegisterCallback2(nullptr);
  Take();
  // The symbol layout is still up from the locked tap above, so no Show is needed before this one.
  SendMultiCharProc(Key(u"smile"));
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(mgr_->GetCurrentLayout()->GetID(), u"0D09");
}

TEST_F(CharProcsTest, PropKeysSendVirtualKeysOrCharactersAndExtKeysRefreshTheTarget) {
  Show(u"0D09");
  // The popup opens beside the main layout, which stays current, so Key without a layout still
  // finds the keys of 0D09.
  ASSERT_EQ(mgr_->GotoExtLayout(u"4100"), 1);
  Layout* ext = mgr_->GetExtLayout();
  Take();

  SendPropProc(Key<FuncKey>(u"euro", ext));
  EXPECT_EQ(recorder_.events, CharPair(0x35, 0x20AC));
  SendPropProc(Key<FuncKey>(u"none", ext));
  // Still the two events of the euro key: there was no Take in between, so a key without a Prop
  // added nothing.
  EXPECT_EQ(recorder_.events.size(), 2u);

  // A virtual key from the keyboard itself: no refresh.
  Take();
  SendPropProc(Key<FuncKey>(u"enter"));
  EXPECT_EQ(recorder_.keys, (std::vector<VirtualKey>{{0x0D, 4}, {0x0D, 6}}));
  // Longer than the 300 ms and 800 ms delays together, so a timer started by mistake would have
  // fired by now.
  PlatformAdvanceClock(2000);
  EXPECT_TRUE(Commands().empty());

  // From the Ext popup: 300 ms later the target is told to refresh, and 800 ms after that
  // the popup is placed again.
  Take();
  SendPropProc(Key<FuncKey>(u"enter", ext));
  EXPECT_EQ(recorder_.keys, (std::vector<VirtualKey>{{0x0D, 4}, {0x0D, 6}}));
  // Stopping one millisecond short and then adding it pins the delay to exactly 300 ms.
  PlatformAdvanceClock(299);
  EXPECT_TRUE(Commands().empty());
  PlatformAdvanceClock(1);
  EXPECT_EQ(Commands(), std::vector<DWORD>{ImeCmdLayoutRefresh});
  RECT placed{};
  GetWindowRect(mgr_->m_hExtLayout, &placed);
  // Moves the popup off its place, so that being placed again can be seen; placed keeps where it
  // belongs.
  MoveWindow(mgr_->m_hExtLayout, 7, 7, 10, 10, FALSE);
  PlatformAdvanceClock(799);
  RECT now{};
  GetWindowRect(mgr_->m_hExtLayout, &now);
  EXPECT_EQ(now.left, 7);
  PlatformAdvanceClock(1);
  GetWindowRect(mgr_->m_hExtLayout, &now);
  EXPECT_TRUE(EqualRect(&now, &placed));
  PlatformAdvanceClock(5000);
  EXPECT_TRUE(Commands().empty()) << "both timers fire once";

  // Without a callback the key is not sent, and the refresh still comes.
  mgr_->RegisterCallback2(nullptr);
  Take();
  SendPropProc(Key<FuncKey>(u"enter", ext));
  PlatformAdvanceClock(300);
  EXPECT_EQ(Commands(), std::vector<DWORD>{ImeCmdLayoutRefresh});
}

TEST_F(CharProcsTest, TheAddressEndingLeavesOutTheDotAfterADot) {
  Show(u"0D09");
  ASSERT_EQ(mgr_->GotoExtLayout(u"4100"), 1);
  CyclicKey* url = Key<CyclicKey>(u"url", mgr_->GetExtLayout());
  ASSERT_NE(url, nullptr);
  // Uses the window class that app_ registered. It is neither shown nor focused; it only holds the
  // text in front of the ending.
  HWND field = CreateWindowExW(0, u"TestApp", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    HWND window;
    const char16_t* text;
    const char16_t* sent;
  } cases[] = {
      {field, u"www.example.", u"com"},
      {field, u"www.example", u".com"},
      {field, u"", u".com"},
      {nullptr, u"", u".com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(typhra_test::Narrow(c.text));
    SetWindowTextW(field, c.text);
    mgr_->m_hImmTarget = c.window;
    Take();
    UrlLProc(url);
    EXPECT_EQ(Commands(), std::vector<DWORD>{ImeCmdBeforeString});
    EXPECT_EQ(recorder_.strings, std::vector<std::u16string>{c.sent});
  }
  // The last case set the target to null, so the manager does not keep the handle of a destroyed
  // window.
  DestroyWindow(field);
}

TEST_F(CharProcsTest, APlainCharacterKeyClearsAOneShotShiftAndOtherKeyClassesDoNothing) {
  Show(u"0D09");
  CharKey* plain = Key(u"plain");
  // State 1 selects C9, É, which is sent with the virtual key of its base letter, E (0x45).
  plain->m_uState = 1;
  SendCharProc(plain);
  EXPECT_EQ(recorder_.events, CharPair(0x45, 0xC9, true));
  EXPECT_TRUE(ShiftCleared());
  EXPECT_TRUE(calls_.empty());

  Take();
  FuncKey* enter = Key<FuncKey>(u"enter");
  // Each action works on one class of key and must ignore others: a FuncKey is given to the
  // character and address actions, and a CharKey to SendPropProc.
  for (ActionProc proc : {SendCharProc, SendRegCharProc, SendP12CharProc, SendMultiCharProc, UrlLProc}) proc(enter);
  SendPropProc(plain);
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_TRUE(recorder_.strings.empty());
  EXPECT_TRUE(Commands().empty());
}

TEST_F(CharProcsTest, TheShiftAndPredictionSettersKeepTheModuleInStep) {
  UseModule();
  // With issue 0 the module is still told but no command goes out; user picks the ByUser form of
  // the command. The order of the cases matters: state 2 is refused, and the 1 expected after it
  // is what the case before left.
  struct Case {
    DWORD state, issue, user;
    DWORD after;
    std::vector<std::string> calls;
    std::vector<DWORD> commands;
  } cases[] = {
      {1, 1, 1, 1, {"predict 1"}, {ImeCmdQwipOnByUser}},
      {0, 1, 0, 0, {"predict 0"}, {ImeCmdQwipOff}},
      {1, 1, 0, 1, {"predict 1"}, {ImeCmdQwipOn}},
      {0, 1, 1, 0, {"predict 0"}, {ImeCmdQwipOffByUser}},
      {1, 0, 1, 1, {"predict 1"}, {}},
      {2, 1, 1, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << c.issue << c.user);
    Take();
    SetImeQwipState(c.state, c.issue, c.user);
    EXPECT_EQ(g_uImeQwipState, c.after);
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(Commands(), c.commands);
  }

  // The order matters here too: 3 is refused, so the state stays at the 2 set just before and the
  // module hears nothing.
  for (DWORD state : {2u, 3u, 0u}) {
    Take();
    SetImeShiftState(state);
    EXPECT_EQ(g_uImeShiftState, state == 3 ? 2u : state);
    const std::vector<std::string> told = {"shift " + std::to_string(state)};
    EXPECT_EQ(calls_, state == 3 ? std::vector<std::string>{} : told);
  }
  // Without a module only the state changes.
  ReleaseInputModule();
  Take();
  SetImeShiftState(1);
  // Prediction was left at 1 by the cases above, so the 0 checked below proves that the state
  // changed without a module.
  SetImeQwipState(0, 0, 0);
  EXPECT_EQ(g_uImeShiftState, 1u);
  EXPECT_EQ(g_uImeQwipState, 0u);
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
