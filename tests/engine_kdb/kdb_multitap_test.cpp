// Multi-tap cycling and the mode switches.
#include "kdb_test_host.h"

namespace kdbtest {
namespace {

// Key numbers: 0 abc, 1 aA, 2 x, 3 backspace, 4 def, 5 the string key, 6 a key
// without characters, 7 ghi labelled i, 8 the grid key mno, 9 the grid key pqrs.
std::string Pad(u16 id, const char* first = "abc") {
  // The key-list region comes first here, so its keys are numbered 0-7 and the two grid lists
  // follow as 8 and 9. The first key's text can be replaced, which lets a second language differ
  // in that key alone.
  return KeyboardLine(id) +
         "page 0 0 199 59\n"
         "region 0 0 199 39\n"
         "keys 0 0 199 39 rows 2 cols 4 cellw 50 cellh 20\n"
         "key 0 0 49 19 \"" + first + "\"\n"
         "key 50 0 99 19 \"aA\"\n"
         "key 100 0 149 19 \"x\"\n"
         "func 150 0 199 19 code 0x08\n"
         "key 0 20 49 39 \"def\"\n"
         "string 50 20 99 39 \"ok\"\n"
         "key 100 20 149 39 \"\"\n"
         "key 150 20 199 39 label 2 \"ghi\"\n"
         "region 0 40 199 59\n"
         "grid 0 40 199 59 rows 1 cols 2 cellw 100 cellh 20\n"
         "list m \"mno\"\n"
         "list p \"pqrs\"\n"
         "cell 0 0 m p:100\n"
         "cell 1 0 p m:100\n";
}

// An array cannot be stored in a vector directly, so the three request values are wrapped in a
// struct.
struct Request {
  u32 values[3];
};
// The request callback has no argument through which the fixture could be passed, so it finds the
// running test's list through this pointer.
std::vector<Request>* g_requests = nullptr;

int RecordRequest(KdbContext*, WordSymbInfo*, const u32 request[3]) {
  if (g_requests != nullptr) g_requests->push_back({{request[0], request[1], request[2]}});
  return 0;
}

// Maps each character to 'z', so a key of several characters shrinks to one. The value check shows
// that the number given at registration reaches the hook.
int AllToZ(u32 value, u16* c) {
  EXPECT_EQ(value, 42u);
  *c = 'z';
  return 0;
}

class KdbMultitapTest : public KdbFixture {
 protected:
  void SetUp() override {
    KdbFixture::SetUp();
    // Set before Load, which registers the callback that uses it.
    g_requests = &requests_;
    Load(Pad(0x0A09));
  }
  // Keyboard 0x0A09 from this source, in multi-tap mode.
  void Load(const std::string& source) {
    host_.files[0x0A09] = Kdb(source);
    ASSERT_EQ(Init(0x0A09, 0, 0, 0, RecordRequest), StatusOk);
    // Init leaves the context in ambiguous mode, so multi-tap has to be switched on after each
    // one.
    ASSERT_EQ(KdbSetMultitapMode(ctx(), 0, 0), StatusOk);
  }
  // The list is a member of the fixture and is destroyed with it, so the pointer must not outlive
  // the test.
  void TearDown() override { g_requests = nullptr; }

  // The character the cycle currently shows is the first one of the last symbol's first group.
  char16_t Shown() { return static_cast<char16_t>(Last().groups[0].chars[0]); }
  bool Pending() { return (ctx()->flags & KdbFlagCyclePending) != 0; }
  std::u16string List() {
    u16 list[32];
    u16 count = 0;
    u8 index = 0;
    EXPECT_EQ(KdbGetMultitapList(ctx(), list, 32, &count, &index), StatusOk);
    return std::u16string(list, list + count);
  }

  std::vector<Request> requests_;
};

TEST_F(KdbMultitapTest, PressesCycleThroughTheKey) {
  std::u16string shown;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Key(0), StatusOk);
    shown += Shown();
  }
  // Each press replaces the character in the same symbol, and the fourth wraps round from c to a.
  EXPECT_EQ(shown, u"abca");
  EXPECT_EQ(w()->symbolCount, 1);
  EXPECT_TRUE(Pending());
  ASSERT_EQ(Key(0), StatusOk);
  const SymbolEntry& s = Last();
  // The shown character comes first, then its case pair, then the stored characters that match it:
  // 2 + 1 here, and 2 + 2 for the key "aA" in KeyOfOneCaseFolds.
  EXPECT_EQ(Groups(s), "bbb/1");
  EXPECT_EQ(AltChars(s.groups[0]), u"bBB");
  EXPECT_EQ(s.kind, SymbKindMultiTap);
  EXPECT_EQ(s.exactSymbol, 1);
  EXPECT_EQ(s.tapX, NoTapCoordinate);
  EXPECT_EQ(s.keyNumber, 0);
  // Each press that shows a character sends one request; SingleCharacterKeyAndKeyChanges has the
  // press that sends none.
  ASSERT_EQ(requests_.size(), 5u);
  EXPECT_EQ(requests_[4].values[0], 1u);
  EXPECT_EQ(requests_[4].values[1], 1u);
  EXPECT_EQ(requests_[4].values[2], 1u) << "key identity + 1";
  EXPECT_EQ(List(), u"abc");
}

TEST_F(KdbMultitapTest, OneShotShiftHoldsForTheWholeCycle) {
  SymbBufShiftOnce(w());
  std::u16string shown;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Key(0), StatusOk);
    shown += Shown();
    EXPECT_EQ(Last().shift, 1);
    // In ambiguous mode the flag is cleared by the first symbol. Here it has to stay, because the
    // following presses still rewrite that symbol.
    EXPECT_NE(w()->flags & SymbFlagShiftOnce, 0u);
  }
  EXPECT_EQ(shown, u"ABC");
  ASSERT_EQ(Key(4), StatusOk);
  EXPECT_EQ(Shown(), 'd') << "another key ends the shift";
  EXPECT_EQ(Last().shift, 0);
  EXPECT_EQ(w()->flags & SymbFlagShiftOnce, 0u);
}

TEST_F(KdbMultitapTest, KeyOfOneCaseFolds) {
  ASSERT_EQ(Key(1), StatusOk);
  // Without shift both a and A become a, and the duplicate is dropped, leaving a list of one.
  EXPECT_EQ(List(), u"a");
  EXPECT_EQ(Chars(Last().groups[0]), u"aaaa");
  EXPECT_EQ(AltChars(Last().groups[0]), u"aAAA");
  ASSERT_EQ(Key(1), StatusOk);
  EXPECT_EQ(w()->symbolCount, 1);
  EXPECT_FALSE(Pending()) << "a repeated press of a one-character list closes the cycle";
  ASSERT_EQ(Key(1), StatusOk);
  // The second press closed the cycle without adding anything, so the third begins a new symbol.
  EXPECT_EQ(w()->symbolCount, 2);
  ASSERT_EQ(KdbEndMultitapCycle(ctx(), w()), StatusOk);
  // Must come after the end of the cycle, because ending it clears a pending one-shot shift.
  SymbBufShiftOnce(w());
  ASSERT_EQ(Key(1), StatusOk);
  EXPECT_EQ(List(), u"A");
}

TEST_F(KdbMultitapTest, CapsLockWithinACycleRebuildsAndAdvances) {
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_EQ(Shown(), 'a');
  SymbBufCapsLock(w());
  ASSERT_EQ(Key(0), StatusOk);
  // The list is rebuilt in capitals but the position is kept, so the press moves from a to B and
  // does not start again at A.
  EXPECT_EQ(Shown(), 'B');
  EXPECT_EQ(List(), u"ABC");
  EXPECT_EQ(Last().shift, 2);
  EXPECT_EQ(w()->symbolCount, 1);
}

TEST_F(KdbMultitapTest, SingleCharacterKeyAndKeyChanges) {
  ASSERT_EQ(Key(2), StatusOk);
  ASSERT_EQ(Key(2), StatusOk);
  EXPECT_EQ(w()->symbolCount, 1);
  EXPECT_FALSE(Pending());
  ASSERT_EQ(Key(2), StatusOk);
  EXPECT_EQ(w()->symbolCount, 2);
  ASSERT_EQ(Key(0), StatusOk);
  ASSERT_EQ(Key(4), StatusOk);
  EXPECT_EQ(Spelled(*w()), u"xxad");
  // Five presses, but the second x closes its cycle, which leaves requests for x, x, a and d.
  ASSERT_EQ(requests_.size(), 4u) << "no request when a press closes the cycle";
  EXPECT_EQ(requests_[2].values[2], 1u);
  EXPECT_EQ(requests_[3].values[2], 5u);
}

TEST_F(KdbMultitapTest, EndingTheCycle) {
  ASSERT_EQ(Key(0), StatusOk);
  SymbBufShiftOnce(w());
  ASSERT_EQ(KdbEndMultitapCycle(ctx(), w()), StatusOk);
  EXPECT_FALSE(Pending());
  EXPECT_EQ(w()->flags & SymbFlagShiftOnce, 0u);
  ASSERT_EQ(Key(0), StatusOk);
  // The same key after an ended cycle starts a new symbol and does not step to b.
  EXPECT_EQ(Spelled(*w()), u"aa");
  EXPECT_EQ(KdbEndMultitapCycle(ctx(), nullptr), StatusBadParameter);
  // Mode and page switches, and ambiguous input, end a cycle too.
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 0, 0), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_EQ(w()->symbolCount, 3);
  ASSERT_EQ(KdbSetPages(ctx(), 0, 0), StatusOk);
  EXPECT_FALSE(Pending());
}

TEST_F(KdbMultitapTest, ListQuery) {
  ASSERT_EQ(Key(0), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  u16 list[32];
  u16 count = 0;
  u8 index = 9;
  // The output must have room for 32 characters whatever the list's length; 31 is refused although
  // three would do.
  EXPECT_EQ(KdbGetMultitapList(ctx(), list, 31, &count, &index), StatusOutputTooSmall);
  EXPECT_EQ(KdbGetMultitapList(ctx(), nullptr, 32, &count, &index), StatusBadParameter);
  ASSERT_EQ(KdbGetMultitapList(ctx(), list, 32, &count, &index), StatusOk);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(KdbEndMultitapCycle(ctx(), w()), StatusOk);
  EXPECT_EQ(List(), u"abc") << "the list outlives the cycle";
}

TEST_F(KdbMultitapTest, KeyEventHookShapesTheList) {
  ASSERT_EQ(KdbSetKeyEventCallback(ctx(), AllToZ, 42), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_EQ(List(), u"z");
  // All three stored characters turn into z, so they all follow the leading pair: 2 + 3
  // characters.
  EXPECT_EQ(Chars(Last().groups[0]), u"zzabc") << "the stored characters whose cased form is shown";
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_FALSE(Pending());
  ASSERT_EQ(KdbSetKeyEventCallback(ctx(), nullptr, 0), StatusOk);
  // The previous press closed the cycle, so this one builds its list anew, now without the hook.
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_EQ(List(), u"abc");
}

TEST_F(KdbMultitapTest, ModeSwitchToABadPage) {
  ASSERT_EQ(KdbSetAmbiguousMode(ctx(), 0, 0), StatusOk);
  EXPECT_EQ(KdbSetMultitapMode(ctx(), 1, 0), StatusPageOutOfRange);
  // A failed switch leaves the mode as it was, but the requested page number is already stored, so
  // a valid page must be set before input goes on.
  EXPECT_EQ(ctx()->flags & (KdbFlagAmbiguous | KdbFlagMultitap), KdbFlagAmbiguous);
  EXPECT_EQ(ctx()->primaryPage, 1);
  // Ambiguous input appends the key's characters whole.
  ASSERT_EQ(KdbSetAmbiguousMode(ctx(), 0, 0), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_EQ(w()->symbolCount, 2);
  EXPECT_EQ(Groups(Last()), "abc/0");
}

TEST_F(KdbMultitapTest, Taps) {
  ASSERT_EQ(Tap(25, 10), StatusOk);
  // A different point on the same key continues the cycle; it is the key that counts, not the
  // position.
  ASSERT_EQ(Tap(30, 15), StatusOk);
  EXPECT_EQ(Shown(), 'b');
  EXPECT_EQ(ctx()->cycleKey, 'a') << "a key-list key is known by its label character";
  // A grid key cycles through its own characters only, not its neighbours'.
  ASSERT_EQ(Tap(20, 50), StatusOk);
  EXPECT_EQ(List(), u"mno");
  ASSERT_EQ(Tap(60, 45), StatusOk);
  EXPECT_EQ(Shown(), 'n');
  ASSERT_EQ(Tap(150, 50), StatusOk);
  EXPECT_EQ(List(), u"pqrs");
  EXPECT_EQ(Spelled(*w()), u"bnp");
  ASSERT_EQ(Tap(160, 30), StatusOk);
  // Label index 2 of "ghi" makes i the key's identity, while the cycle itself still starts at g.
  EXPECT_EQ(ctx()->cycleKey, 'i');
  EXPECT_EQ(Shown(), 'g');
  // Function keys and keys without characters give no symbol to a tap.
  u16 code = 0;
  // A key press on the same function key returns its code, as SpecialKeyPresses shows; a tap in
  // this mode does not.
  EXPECT_EQ(Tap(160, 10, &code), StatusNotDone);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Tap(120, 30), StatusKeyEmpty);
  EXPECT_EQ(Tap(200, 10), StatusOutsideKeyboard);
  // A string key is treated as a key of its own characters.
  ASSERT_EQ(Tap(60, 30), StatusOk);
  // The symbols are b, n, p, g and now one for "ok", which a tap cycles through; a press of the
  // same key enters both characters as a run.
  EXPECT_EQ(w()->symbolCount, 5);
  EXPECT_EQ(List(), u"ok");
}

TEST_F(KdbMultitapTest, FunctionKeyTapNeverStepsTheCycle) {
  // The function key's code is the open cycle's character.
  std::string pad = Pad(0x0A09);
  pad.replace(pad.find("code 0x08"), 9, "code 0x61");
  Load(pad);
  ASSERT_EQ(Tap(25, 10), StatusOk);
  ASSERT_EQ(ctx()->cycleKey, 'a');
  u16 code = 0;
  EXPECT_EQ(Tap(160, 10, &code), StatusNotDone);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Shown(), 'a');
  // The tap must neither advance the cycle nor close it.
  EXPECT_EQ(w()->symbolCount, 1);
  ASSERT_EQ(Tap(25, 10), StatusOk);
  EXPECT_EQ(Shown(), 'b') << "the cycle goes on from where it was";
}

TEST_F(KdbMultitapTest, EmptyStringKeyPressAddsNothing) {
  // Key 5 becomes a string key without characters: nothing to cycle on, and the
  // symbol before it stays as it is.
  std::string pad = Pad(0x0A09);
  pad.replace(pad.find("\"ok\""), 4, "\"\"");
  Load(pad);
  EXPECT_EQ(Key(5), StatusKeyEmpty) << "on an empty buffer";
  EXPECT_EQ(w()->symbolCount, 0);
  ASSERT_EQ(Key(4), StatusOk);
  EXPECT_EQ(Key(5), StatusKeyEmpty);
  EXPECT_EQ(w()->symbolCount, 1);
  EXPECT_EQ(Groups(Last()), "ddd/1");
  // The list of the open cycle is also untouched by the refused press.
  EXPECT_EQ(List(), u"def");
}

TEST_F(KdbMultitapTest, SpecialKeyPresses) {
  u16 code = 0;
  ASSERT_EQ(Key(3, &code), StatusOk);
  EXPECT_EQ(code, 0x08);
  EXPECT_EQ(w()->symbolCount, 0);
  // A string key's run is entered and the cycle works on its last character.
  ASSERT_EQ(Key(5), StatusOk);
  EXPECT_EQ(Spelled(*w()), u"ok");
  // The o is already final; repeated presses would work on the k alone.
  EXPECT_EQ(List(), u"k");
  // A key without characters leaves one empty symbol and no cycle.
  ASSERT_EQ(Key(6), StatusOk);
  EXPECT_EQ(w()->symbolCount, 3);
  // This differs from the string key without characters in EmptyStringKeyPressAddsNothing, which
  // is refused and adds no symbol.
  EXPECT_EQ(Last().groups[0].count, 0);
  EXPECT_FALSE(Pending());
  // Grid keys give only their own group.
  ASSERT_EQ(Key(9), StatusOk);
  EXPECT_EQ(List(), u"pqrs");
  EXPECT_EQ(Key(10), StatusBadLength);
}

TEST_F(KdbMultitapTest, FullBuffer) {
  for (int i = 0; i < 63; ++i) ASSERT_EQ(SymbBufAddExplicit(w(), 'k', 0, NoListIndex), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  ASSERT_EQ(Key(0), StatusOk) << "the open cycle still works on the 64th symbol";
  EXPECT_EQ(Shown(), 'b');
  // Another key needs a 65th place, so it is refused and the symbol under the cycle remains the
  // last one.
  EXPECT_EQ(Key(4), StatusSymbolBufferFull);
  EXPECT_EQ(Tap(25, 30), StatusSymbolBufferFull);
  EXPECT_EQ(w()->symbolCount, 64);
}

TEST_F(KdbMultitapTest, SecondaryLanguageUsesOnlyTheSecondaryKeyboard) {
  host_.files[0x0A07] = Kdb(Pad(0x0A07, "\\u00E4bc"));
  ASSERT_EQ(Init(0x0A09, 0, 0x0A07, 0, RecordRequest), StatusOk);
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 0, 0), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_EQ(List(), u"abc");
  w()->secondaryActive = 1;
  // Pressing another key first ends the cycle open on key 0, so the next press of key 0 builds its
  // list from the secondary keyboard.
  ASSERT_EQ(Key(4), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  // In ambiguous mode both keyboards would contribute; here the primary's a is missing from the
  // list.
  EXPECT_EQ(List(), u"\u00E4bc");
  EXPECT_EQ(w()->symbolCount, 3);
}

// The request callback is optional: without it the presses still open the cycle and step through
// it.
TEST_F(KdbMultitapTest, WithoutARequestCallbackTheCycleStillOpens) {
  ASSERT_EQ(Init(0x0A09), StatusOk);
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 0, 0), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_EQ(w()->symbolCount, 1);
  EXPECT_EQ(Shown(), 'b');
}

TEST_F(KdbMultitapTest, OptionsNeedALoadedContext) {
  // A zeroed context is a real object that was never initialised, so it gives a different status
  // from a null pointer.
  KdbContext blank{};
  EXPECT_EQ(KdbOptionOn(&blank), StatusNotInitialised);
  EXPECT_EQ(KdbOptionOff(nullptr), StatusBadParameter);
  EXPECT_EQ(KdbSetKeyEventCallback(&blank, AllToZ, 0), StatusNotInitialised);
  u16 list[32];
  u16 count = 0;
  u8 index = 0;
  EXPECT_EQ(KdbGetMultitapList(&blank, list, 32, &count, &index), StatusNotInitialised);
  EXPECT_EQ(KdbSetMultitapMode(&blank, 0, 0), StatusNotInitialised);
}

}  // namespace
}  // namespace kdbtest
