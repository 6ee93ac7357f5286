// Predimod's key input: ambiguous keys and multi-tap cycles on a 12-key pad.
#include <gtest/gtest.h>

#include "common/status.h"
#include "inputmod/key_module.h"
#include "kdb_fixture.h"

namespace {

using namespace rt;
using namespace rtt;

// A loaded key module over the pad, with a host request object.
struct PadRig {
  // The module receives pointers to the database, the request object and the buffer, so these are
  // declared before it and destroyed after it.
  MemoryKdb kdb;
  CountingRequest request;
  std::unique_ptr<WordSymbInfo> w = NewBuffer();
  KeyInputModule module{w.get(), &request, &kdb, nullptr};

  explicit PadRig(int pages = 1) {
    // Init reads the keyboard through kdb, so the bytes have to be added first.
    kdb.Add(PadId, Build(Pad(pages)));
    EXPECT_EQ(module.Init(PadId, 0), StatusOk);
  }
  void Multitap() { ASSERT_EQ(module.SetPredictiveState(0), StatusOk); }
  EngineStatus Press(u32 key) { return module.ProcessKey(key, NoListPosition); }
  // Needs at least one symbol in the buffer, because the index is symbolCount - 1.
  const SymbolEntry& Last() const { return w->symbols[w->symbolCount - 1]; }
};

TEST(KeyInput, AmbiguousKeysHoldAllTheirCharacters) {
  PadRig rig;
  EXPECT_EQ(rig.module.GetKdbFlags(), KdbAmbiguousFlag);
  ASSERT_EQ(rig.Press(1), StatusOk);
  const SymbolEntry& abc = rig.Last();
  EXPECT_EQ(abc.kind, KindAmbiguousKey);
  EXPECT_EQ(abc.groupCount, 1);
  EXPECT_EQ(Lower(abc.groups[0]), u"abc");
  EXPECT_EQ(abc.groups[0].upper[1], u'B');
  EXPECT_EQ(abc.keyIndex, 1);
  EXPECT_EQ(abc.explicitFlag, 0);
  EXPECT_EQ(abc.charClass, 1);

  ASSERT_EQ(rig.Press(2), StatusOk);
  const SymbolEntry& many = rig.Last();
  // One group takes 16 characters, so the twenty letters of key 2 spill over: "a" to "p" fill the
  // first group and the last four go to the second.
  EXPECT_EQ(many.groupCount, 2);
  EXPECT_EQ(many.groups[0].count, 16);
  EXPECT_EQ(many.groups[0].weight, 1);
  EXPECT_EQ(Lower(many.groups[1]), u"qrst");
  EXPECT_EQ(many.groups[1].weight, 1);
  EXPECT_EQ(many.keyIndex, 2);
  EXPECT_EQ(many.charClass, 6);
  EXPECT_EQ(rig.w->symbolCount, 2);
  EXPECT_EQ(rig.request.calls, 0);  // nothing is pending in ambiguous mode
}

TEST(KeyInput, OneShotShiftLastsOneAmbiguousKey) {
  PadRig rig;
  ASSERT_EQ(rig.module.SetShiftState(1), StatusOk);
  ASSERT_EQ(rig.Press(1), StatusOk);
  EXPECT_EQ(rig.Last().caseFlag, CaseShift);
  EXPECT_EQ(rig.w->shiftState, CaseShift);
  // Pressed without setting the shift again: CaseNone shows that the first key used it up.
  ASSERT_EQ(rig.Press(1), StatusOk);
  EXPECT_EQ(rig.Last().caseFlag, CaseNone);
  ASSERT_EQ(rig.module.SetShiftState(2), StatusOk);
  ASSERT_EQ(rig.Press(1), StatusOk);
  // Caps lock is checked on the second press, where a one-shot shift would already be gone.
  ASSERT_EQ(rig.Press(1), StatusOk);
  EXPECT_EQ(rig.Last().caseFlag, CaseCapsLock);
  EXPECT_EQ(rig.module.GetShiftState(), 2);
}

TEST(KeyInput, RefusedKeys) {
  PadRig rig;
  EXPECT_EQ(rig.Press(6), StatusBadLength);
  EXPECT_EQ(rig.Press(257), StatusBadLength);  // not key 1 of the byte
  EXPECT_EQ(rig.Press(3), StatusOk);           // function key: nothing written
  EXPECT_EQ(rig.w->symbolCount, 0);
  // Thirty-two symbols fill the buffer. From then on a key that needs a new symbol is refused in
  // both modes, while the function key still succeeds because it writes none.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(rig.Press(4), StatusOk);
  EXPECT_EQ(rig.Press(4), StatusSymbolBufferFull);
  EXPECT_EQ(rig.Press(3), StatusOk);
  rig.Multitap();
  EXPECT_EQ(rig.Press(3), StatusOk);
  EXPECT_EQ(rig.Press(1), StatusSymbolBufferFull);
  EXPECT_EQ(rig.w->symbolCount, 32);
}

TEST(KeyInput, MultitapCyclesOnTheLastSymbol) {
  PadRig rig;
  rig.Multitap();
  EXPECT_EQ(rig.module.GetKdbFlags(), KdbMultitapFlag);
  const std::u16string expected = u"abca";  // the fourth press wraps
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(rig.Press(1), StatusOk);
    EXPECT_EQ(rig.w->symbolCount, 1);
    const SymbolEntry& s = rig.Last();
    EXPECT_EQ(s.groups[0].lower[0], expected[i]);
    EXPECT_EQ(s.kind, KindMultitap);
    EXPECT_EQ(s.keyIndex, 1);
    EXPECT_EQ(s.explicitFlag, 1);
    EXPECT_EQ(s.groupCount, 1);
    // The upper-case form follows the cycle: when the press selects 'b', this expects 'B'.
    EXPECT_EQ(s.groups[0].upper[1], static_cast<u16>(expected[i] - u'a' + u'A'));
  }
  EXPECT_EQ(rig.module.GetKdbFlags(), KdbMultitapFlag | KdbCyclePendingFlag);
  // Each of the four presses, including the one that wraps, makes one request to the host.
  EXPECT_EQ(rig.request.calls, 4);
  EXPECT_EQ(rig.request.last[0], 1);
  EXPECT_EQ(rig.request.last[1], 1);
  EXPECT_EQ(rig.request.last[2], 2);  // key number + 1

  // Another key starts a new symbol and a new cycle.
  ASSERT_EQ(rig.Press(4), StatusOk);
  // The second press moves 'd' on to 'e' in place and leaves the finished 'a' alone.
  ASSERT_EQ(rig.Press(4), StatusOk);
  EXPECT_EQ(FirstChars(*rig.w), u"ae");
}

TEST(KeyInput, EndingTheCycleStartsANewSymbol) {
  PadRig rig;
  rig.Multitap();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(rig.Press(1), StatusOk);
    // Without this call the three presses would cycle a single symbol to "c" and not append three.
    ASSERT_EQ(rig.module.EndMultitapCycle(), StatusOk);
  }
  EXPECT_EQ(FirstChars(*rig.w), u"aaa");

  // Reading the page also ends a pending cycle.
  ASSERT_EQ(rig.Press(1), StatusOk);
  // A getter with a side effect: had the cycle stayed pending, the next press would turn the
  // fourth 'a' into 'b' and the result would be "aaab".
  EXPECT_EQ(rig.module.GetPage(), 0);
  ASSERT_EQ(rig.Press(1), StatusOk);
  EXPECT_EQ(FirstChars(*rig.w), u"aaaaa");
}

TEST(KeyInput, WithoutARequestCallbackNoCycleIsPending) {
  MemoryKdb kdb;
  kdb.Add(PadId, Build(Pad()));
  ModuleHost host;
  host.kdb = &kdb;
  auto w = NewBuffer();
  keys::KdbContext ctx{};
  ASSERT_EQ(keys::KdbInit(&ctx, PadId, 0, KdbReadForwarder, nullptr, &host), StatusBadParameter);
  ASSERT_EQ(keys::KdbInit(&ctx, PadId, 0, KdbReadForwarder, [](keys::KdbContext*, const i32*) { return 0; }, &host),
            StatusOk);
  u16 code = 0;
  ASSERT_EQ(keys::KdbProcessKey(&ctx, w.get(), 3, 255, &code, nullptr), StatusOk);
  EXPECT_EQ(code, 0x08);  // the function key's code, for the caller
  // KdbInit refuses a null request callback, as shown above, so it can only be taken away after
  // loading.
  ctx.requestCallback = nullptr;
  ASSERT_EQ(keys::KdbSetMultitapMode(&ctx, 0, w.get()), StatusOk);
  ASSERT_EQ(keys::KdbProcessKey(&ctx, w.get(), 3, 255, &code, nullptr), StatusOk);
  EXPECT_EQ(code, 0x08);
  // With a pending cycle these presses would end as one "c"; without the callback each press
  // appends its own 'a'.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(keys::KdbProcessKey(&ctx, w.get(), 1, 255, &code, nullptr), StatusOk);
  // The code still held 0x08 from the function key, so a character key resets it to 0.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FirstChars(*w), u"aaa");

  // With neither mode there is no key input.
  ctx.flags = 0;
  EXPECT_EQ(keys::KdbProcessKey(&ctx, w.get(), 1, 255, &code, nullptr), StatusNotDone);
  // The flags are still 0 here, yet the answer is not StatusNotDone: the parameters are checked
  // before the mode.
  EXPECT_EQ(keys::KdbProcessKey(&ctx, nullptr, 1, 255, &code, nullptr), StatusBadParameter);
}

TEST(KeyInput, ShiftDuringACycle) {
  PadRig rig;
  rig.Multitap();
  // One-shot shift lasts through the cycle and ends with it.
  ASSERT_EQ(rig.module.SetShiftState(1), StatusOk);
  // The two presses give 'A' and then 'B' in the same symbol, with the shift state still 1
  // afterwards.
  ASSERT_EQ(rig.Press(1), StatusOk);
  ASSERT_EQ(rig.Press(1), StatusOk);
  EXPECT_EQ(rig.Last().groups[0].lower[0], u'B');
  EXPECT_EQ(rig.Last().caseFlag, CaseShift);
  EXPECT_EQ(rig.module.GetShiftState(), 1);
  // Another key ends the cycle, and the shift goes with it, so this symbol is already a plain 'd'.
  ASSERT_EQ(rig.Press(4), StatusOk);
  EXPECT_EQ(rig.Last().groups[0].lower[0], u'd');
  EXPECT_EQ(rig.module.GetShiftState(), 0);

  // Caps lock ends the cycle: the same key then appends a new, upper-case symbol.
  ASSERT_EQ(rig.module.SetShiftState(2), StatusOk);
  ASSERT_EQ(rig.Press(4), StatusOk);
  EXPECT_EQ(FirstChars(*rig.w), u"BdD");
  // Position 0 holds the letter as typed, here 'D', while position 1 keeps both case forms, 'd'
  // and 'D'.
  EXPECT_EQ(rig.Last().groups[0].lower[1], u'd');
  EXPECT_EQ(rig.Last().groups[0].upper[1], u'D');
  // Caps lock is not used up, and the new cycle runs as usual: 'D' becomes 'E' in place.
  ASSERT_EQ(rig.Press(4), StatusOk);
  EXPECT_EQ(FirstChars(*rig.w), u"BdE");
}

TEST(KeyInput, KeyWithoutCharactersHasNoCycle) {
  PadRig rig;
  ASSERT_EQ(rig.Press(5), StatusOk);  // ambiguous: an empty symbol
  EXPECT_EQ(rig.Last().groupCount, 0);
  // The empty symbol still takes a place in the buffer. Clearing it lets the later count of 0
  // prove that multi-tap added nothing.
  ASSERT_EQ(rig.module.GetSymbolEditor()->Clear(), StatusOk);

  rig.Multitap();
  EXPECT_EQ(rig.Press(5), StatusOutsideKeyboard);
  EXPECT_EQ(rig.w->symbolCount, 0);
  ASSERT_EQ(rig.Press(1), StatusOk);
  // The refusal must leave both the last symbol and the pending cycle of key 1 untouched, or the
  // next press would append a second 'a' and not advance to 'b'.
  EXPECT_EQ(rig.Press(5), StatusOutsideKeyboard);
  EXPECT_EQ(FirstChars(*rig.w), u"a");
  ASSERT_EQ(rig.Press(1), StatusOk);  // the cycle of key 1 goes on
  EXPECT_EQ(FirstChars(*rig.w), u"b");
}

TEST(KeyInput, PredictiveStateChoosesModeAndPage) {
  PadRig one;
  ASSERT_EQ(one.module.SetPredictiveState(0), StatusOk);
  EXPECT_EQ(one.module.GetPage(), 0);
  // The tests use 0 for multi-tap and 1 for ambiguous keys; the value 5 is refused.
  EXPECT_EQ(one.module.SetPredictiveState(5), StatusNotDone);

  PadRig two(2);
  ASSERT_EQ(two.module.SetPredictiveState(0), StatusOk);
  EXPECT_EQ(two.module.GetPage(), 1);
  ASSERT_EQ(two.Press(1), StatusOk);
  EXPECT_EQ(two.Last().groups[0].lower[0], u'x');  // page 1's key, lower case without shift
  ASSERT_EQ(two.module.SetPredictiveState(1), StatusOk);
  EXPECT_EQ(two.module.GetPage(), 0);
  EXPECT_EQ(two.module.GetKdbFlags(), KdbAmbiguousFlag);
}

TEST(KeyInput, PageWithOtherKeyKindsIsRefused) {
  MemoryKdb kdb;
  kdb.Add(TapBoardId, Build(TapBoard()));
  auto w = NewBuffer();
  KeyInputModule module(w.get(), nullptr, &kdb, nullptr);
  // The tap board holds a grid block and a string key, which the pad does not have. After the
  // failed Init the key module answers as if it had never been loaded.
  EXPECT_EQ(module.Init(TapBoardId, 0), StatusBadDbVersion);
  EXPECT_EQ(module.ProcessKey(0, NoListPosition), StatusNotInitialised);
}

}  // namespace
