// The input module objects and their symbol editor.
#include <gtest/gtest.h>

#include <memory>

#include "common/status.h"
#include "inputmod/key_module.h"
#include "inputmod/tap_module.h"
#include "kdb_fixture.h"

namespace {

using namespace rt;
using namespace rtt;

// What a module needs from its host. Modules made from one Host write to the same buffer, so
// symbols from one count together with those of another. Declare it before the modules, which keep
// pointers into it.
struct Host {
  MemoryKdb kdb;
  CountingRequest request;
  std::unique_ptr<WordSymbInfo> w = NewBuffer();
  Host() {
    kdb.Add(TapBoardId, Build(TapBoard()));
    kdb.Add(PadId, Build(Pad(2)));
  }
};

// Returns the interface so that the same checks can run over both module types. Without withBuffer
// the module gets a null word symbol buffer.
template <typename Module>
std::unique_ptr<IInputKeyboard> Make(Host& h, bool withBuffer = true) {
  return std::make_unique<Module>(withBuffer ? h.w.get() : nullptr, &h.request, &h.kdb, nullptr);
}

TEST(InputModule, InitRules) {
  Host h;
  std::unique_ptr<IInputKeyboard> bufferless[] = {Make<TapInputModule>(h, false), Make<KeyInputModule>(h, false)};
  for (auto& module : bufferless) EXPECT_EQ(module->Init(PadId, 0), StatusNotDone);  // no word symbol buffer

  std::unique_ptr<IInputKeyboard> modules[] = {Make<TapInputModule>(h), Make<KeyInputModule>(h)};
  for (auto& module : modules) {
    ASSERT_EQ(module->Init(PadId, 0), StatusOk);
    // Taken after the first load, so the comparison below covers only the second Init.
    const int reads = h.kdb.reads;
    // A different id is passed on purpose: Init on a loaded module succeeds without switching, and
    // changing keyboards takes SetKeyboard.
    EXPECT_EQ(module->Init(TapBoardId, 0), StatusOk);  // already loaded: nothing read
    EXPECT_EQ(h.kdb.reads, reads);
    EXPECT_EQ(module->GetKeyboardId(), PadId);
  }
}

TEST(InputModule, BeforeLoadingEverythingIsRefused) {
  Host h;
  std::unique_ptr<IInputKeyboard> modules[] = {Make<TapInputModule>(h), Make<KeyInputModule>(h)};
  for (auto& module : modules) {
    EXPECT_EQ(module->ProcessTap(10, 10, NoListPosition), StatusNotInitialised);
    EXPECT_EQ(module->ProcessKey(0, NoListPosition), StatusNotInitialised);
    EXPECT_EQ(module->SetShiftState(1), StatusNotInitialised);
    EXPECT_EQ(module->SetKeyboard(PadId), StatusNotInitialised);
    EXPECT_EQ(module->SetPage(0), StatusNotInitialised);
    // The getters have no status to return, so before loading they answer 0, which is also a valid
    // page and shift state.
    EXPECT_EQ(module->GetKeyboardId(), 0);
    EXPECT_EQ(module->GetShiftState(), 0);
    EXPECT_EQ(module->GetPage(), 0);
    EXPECT_EQ(module->GetKdbFlags(), 0u);
  }
  // A tap module whose keyboard failed to load answers the reader's "not loaded".
  auto tap = Make<TapInputModule>(h);
  // No database was added under 0x0C09, so the host's Read fails and Init passes that on as
  // StatusReadFailed.
  EXPECT_EQ(tap->Init(0x0C09, 0), StatusReadFailed);
  EXPECT_EQ(tap->SetPage(0), StatusNotLoaded);
  EXPECT_EQ(h.w->symbolCount, 0);
}

TEST(InputModule, WhatEachModuleDoesNotOffer) {
  Host h;
  auto tap = Make<TapInputModule>(h);
  auto key = Make<KeyInputModule>(h);
  ASSERT_EQ(tap->Init(TapBoardId, 0), StatusOk);
  ASSERT_EQ(key->Init(PadId, 0), StatusOk);
  EXPECT_EQ(tap->SetPredictiveState(0), StatusNotDone);
  EXPECT_EQ(tap->EndMultitapCycle(), StatusNotDone);
  // The status alone does not tell that the tap was ignored; the untouched symbol count and
  // changed field do.
  EXPECT_EQ(key->ProcessTap(10, 10, NoListPosition), StatusOk);
  EXPECT_EQ(h.w->symbolCount, 0);
  EXPECT_EQ(h.w->changed, 0);
}

TEST(InputModule, CloseAndReuse) {
  Host h;
  auto tap = Make<TapInputModule>(h);
  ASSERT_EQ(tap->Init(TapBoardId, 0), StatusOk);
  ISymbolEditor* editor = tap->GetSymbolEditor();
  ASSERT_NE(editor, nullptr);
  // A second call returns the same editor, so a caller may keep the pointer while the module
  // lives.
  EXPECT_EQ(tap->GetSymbolEditor(), editor);
  EXPECT_EQ(tap->Close(), StatusOk);
  EXPECT_EQ(tap->ProcessTap(10, 10, NoListPosition), StatusNotInitialised);
  ASSERT_EQ(tap->Init(TapBoardId, 0), StatusOk);  // a closed tap module loads again
  EXPECT_EQ(tap->ProcessTap(10, 10, NoListPosition), StatusOk);

  auto key = Make<KeyInputModule>(h);
  ASSERT_EQ(key->Init(PadId, 0), StatusOk);
  EXPECT_EQ(key->Close(), StatusOk);
  // Close has a different effect on each type: the tap module refuses input until the next Init,
  // while the key module goes on working.
  EXPECT_EQ(key->ProcessKey(1, NoListPosition), StatusOk);  // a key module stays loaded
  // One symbol comes from the tap after reloading and one from the key. The tap refused between
  // Close and Init added nothing.
  EXPECT_EQ(h.w->symbolCount, 2);
}

TEST(InputModule, KeyboardAndPage) {
  Host h;
  auto tap = Make<TapInputModule>(h);
  ASSERT_EQ(tap->Init(TapBoardId, 0), StatusOk);
  ASSERT_EQ(tap->SetKeyboard(PadId), StatusOk);
  EXPECT_EQ(tap->GetKeyboardId(), PadId);
  // The point lies in pad key 1, whose rectangle spans x 80 to 159 and y 0 to 79.
  ASSERT_EQ(tap->ProcessTap(100, 10, NoListPosition), StatusOk);  // pad key 1
  EXPECT_EQ(Lower(h.w->symbols[0].groups[0]), u"abc");
  // A failed switch does not fall back to the old keyboard: the pad is gone too, input is refused
  // and the id reads 0.
  EXPECT_EQ(tap->SetKeyboard(0x0C09), StatusReadFailed);
  EXPECT_EQ(tap->ProcessTap(100, 10, NoListPosition), StatusNotLoaded);
  EXPECT_EQ(tap->GetKeyboardId(), 0);

  auto key = Make<KeyInputModule>(h);
  ASSERT_EQ(key->Init(PadId, 0), StatusOk);
  ASSERT_EQ(key->SetPage(1), StatusOk);
  EXPECT_EQ(key->GetPage(), 1);
  // Setting the same id again is not a no-op, because it also resets the page.
  ASSERT_EQ(key->SetKeyboard(PadId), StatusOk);  // back on page 0
  EXPECT_EQ(key->GetPage(), 0);
  ASSERT_EQ(key->SetShiftState(2), StatusOk);
  ASSERT_EQ(key->SetShiftState(7), StatusOk);  // other values change nothing
  EXPECT_EQ(key->GetShiftState(), 2);
  EXPECT_EQ(key->SetKeyboard(TapBoardId), StatusBadDbVersion);
  // After a failed SetKeyboard the module reports StatusNotLoaded, whereas a key module whose
  // first Init failed reports StatusNotInitialised.
  EXPECT_EQ(key->ProcessKey(1, NoListPosition), StatusNotLoaded);
}

TEST(SymbolEditor, EditsTheModulesBuffer) {
  Host h;
  auto key = Make<KeyInputModule>(h);
  ASSERT_EQ(key->Init(PadId, 0), StatusOk);
  ISymbolEditor* e = key->GetSymbolEditor();
  ASSERT_EQ(key->ProcessKey(1, NoListPosition), StatusOk);
  ASSERT_EQ(e->AddExplicit(u'X', CaseShift, NoListPosition), StatusOk);
  const u16 alts[] = {u'p', u'q'};
  const u8 weights[] = {3, 1};
  // Both alternatives share one symbol, so the count rises to 3 and not 4.
  ASSERT_EQ(e->AddAlternatives(alts, weights, 2, 0, NoListPosition), StatusOk);
  EXPECT_EQ(e->GetSymbolCount(), 3);
  WordRecord word{};
  ASSERT_EQ(e->GetExactWord(&word), StatusOk);
  // The exact word takes one character from each symbol: 'a' from the key "abc", the explicit 'X',
  // and 'p', which is both the first and the heavier alternative.
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(word.chars), word.length), u"aXp");
  EXPECT_EQ(e->DeleteLast(), StatusOk);
  EXPECT_EQ(e->GetSymbolCount(), 2);
  // The list lives in another process's memory: a module cannot take it over.
  EXPECT_EQ(e->SelectListEntry(0), StatusBadParameter);
  EXPECT_EQ(e->Clear(), StatusOk);
  EXPECT_EQ(e->GetSymbolCount(), 0);
  // An empty buffer has its own status, distinct from the StatusNotDone that a missing buffer
  // gives below.
  EXPECT_EQ(e->DeleteLast(), StatusSymbolBufferEmpty);

  // Without a buffer every edit is refused.
  auto orphan = Make<TapInputModule>(h, false);
  // The editor exists even though the module has no buffer and was never initialised, so callers
  // must look at the status of each edit and not at the pointer.
  ISymbolEditor* none = orphan->GetSymbolEditor();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->DeleteLast(), StatusNotDone);
  EXPECT_EQ(none->Clear(), StatusNotDone);
  EXPECT_EQ(none->AddExplicit(u'a', 0, NoListPosition), StatusNotDone);
  EXPECT_EQ(none->AddAlternatives(alts, weights, 2, 0, NoListPosition), StatusNotDone);
  EXPECT_EQ(none->GetExactWord(&word), StatusNotDone);
  EXPECT_EQ(none->SelectListEntry(0), StatusNotDone);
  EXPECT_EQ(none->GetSymbolCount(), 0);
}

TEST(SymbolEditor, CharacterTests) {
  Host h;
  auto tap = Make<TapInputModule>(h);
  // The module is never initialised here: the character tests need no loaded keyboard.
  ISymbolEditor* e = tap->GetSymbolEditor();
  ASSERT_NE(e, nullptr);
  struct Row {
    u16 c;
    bool upperLetter, graphic, punct, space, digit;
  };
  // These results differ from Unicode's categories: 0x00DF and the ideograph 0x4E00 count as upper
  // letters, and 0x4E00 is not graphic. Standard character functions could not replace these
  // tests.
  const Row rows[] = {
      {u'A', true, true, false, false, false},    {u'a', false, true, false, false, false},
      {u'1', false, true, false, false, true},    {u'.', false, true, true, false, false},
      {u' ', false, false, false, true, false},   {0x00DF, true, true, false, false, false},
      {0x4E00, true, false, false, false, false},
  };
  for (const Row& r : rows) {
    // Adds the character code to a failure message, since the expectations are the same for each
    // row.
    SCOPED_TRACE(r.c);
    EXPECT_EQ(e->IsUpperLetter(r.c), r.upperLetter);
    EXPECT_EQ(e->IsGraphicChar(r.c), r.graphic);
    EXPECT_EQ(e->IsPunct(r.c), r.punct);
    EXPECT_EQ(e->IsSpace(r.c), r.space);
    EXPECT_EQ(e->IsDigit(r.c), r.digit);
    EXPECT_EQ(e->IsPunctOrDigit(r.c), r.punct || r.digit);
    EXPECT_TRUE(e->IsKnownChar(r.c));
  }
  // This Cyrillic pair lies 0x50 apart, while the basic Cyrillic letters and ASCII use 0x20, so a
  // conversion with one fixed distance would fail here.
  EXPECT_EQ(e->ToUpper(0x0451), 0x0401);
  EXPECT_EQ(e->ToLower(0x0401), 0x0451);
}

}  // namespace
