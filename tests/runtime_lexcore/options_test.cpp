// The engine state: set-up, option ranges, flags, the core version text, the
// break scan and the diagnostic entries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>

#include "common/symbuf.h"
#include "lexcore/insert.h"
#include "lexcore/ling.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::U;

// One row of the range table. The good values are stored in order, so the last one, such as 7 for
// the completion minimum length, is the value that the refused ones must leave in place.
struct OptionCase {
  const char* name;
  // Takes an i32 whatever the engine function takes, so that rows with 16-bit and 32-bit setters
  // share one loop.
  std::function<EngineStatus(LinguisticState*, i32)> set;
  std::function<i32(const LinguisticState&)> get;
  // Expected in a fresh engine, and also passed with a null or blank state. It must be within
  // range, so that the state alone causes those refusals.
  i32 initial;
  std::vector<i32> good;
  std::vector<i32> bad;
};

std::vector<OptionCase> OptionCases() {
  // Adapts a 16-bit setter to the table's signature. The cast keeps the low 16 bits, so a bad
  // value in such a row must fit in them: 0x10001 would arrive as 1 and be accepted. The mode
  // setters take the i32 directly, and their rows include such values on purpose: 0x10001, 0x10000
  // and 0x10002 have a valid mode in the low half.
  auto u16Setter = [](EngineStatus (*f)(LinguisticState*, u16)) {
    // The function pointer is captured by value, because the returned lambda outlives the
    // parameter.
    return [f](LinguisticState* s, i32 v) { return f(s, static_cast<u16>(v)); };
  };
  return {
      {"completion minimum length", u16Setter(LingSetCompletionMinLength),
       [](const LinguisticState& s) { return s.completionMinLength; }, 2, {1, 32, 7}, {0, 33, 65535}},
      {"completions limit", u16Setter(LingSetMaxCompletions),
       [](const LinguisticState& s) { return s.maxCompletions; }, 5, {1, 32}, {0, 33}},
      {"corrections limit", u16Setter(LingSetMaxCorrections),
       [](const LinguisticState& s) { return s.maxCorrections; }, 5, {1, 32}, {0, 33}},
      {"correction mode", LingSetCorrectionMode, [](const LinguisticState& s) { return s.correctionMode; }, 0,
       {0, 1, 2}, {-1, 3, 0x10001}},
      {"list default mode", LingSetListDefaultMode, [](const LinguisticState& s) { return s.listDefaultMode; }, 0,
       {0, 1}, {-1, 2, 0x10000}},
      {"search mode", LingSetSearchMode, [](const LinguisticState& s) { return s.searchMode; }, 0,
       {0, 2, 3, 4, 5}, {1, 6, -2, 0x10002}},
  };
}

TEST(LexcoreOptions, RangeTable) {
  for (const OptionCase& c : OptionCases()) {
    SCOPED_TRACE(c.name);
    // A new engine for each row, so the initial value is not one that an earlier row has set.
    Engine e;
    EXPECT_EQ(c.get(*e.s()), c.initial);
    for (i32 v : c.good) {
      EXPECT_EQ(c.set(e.s(), v), StatusOk) << v;
      EXPECT_EQ(c.get(*e.s()), v);
    }
    const i32 kept = c.get(*e.s());
    for (i32 v : c.bad) {
      // The whole argument is tested before anything is stored.
      EXPECT_EQ(c.set(e.s(), v), StatusOutOfRange) << v;
      EXPECT_EQ(c.get(*e.s()), kept) << v;
    }
    EXPECT_EQ(c.set(nullptr, c.initial), StatusBadParameter);
    // A zeroed state that never went through LingInit must be told apart from a null pointer, by a
    // status of its own.
    LinguisticState blank{};
    EXPECT_EQ(c.set(&blank, c.initial), StatusNotInitialised);
  }
}

TEST(LexcoreOptions, FlagsAndTheirSymbolClear) {
  Engine e;
  EXPECT_EQ(e.s()->flags, 0x27u);
  EXPECT_EQ(LingDisableCompletion(e.s()), StatusOk);
  EXPECT_EQ(LingDisablePrediction(e.s()), StatusOk);
  // Completion and prediction together own the bits 0x03: 0x27 without them is 0x24. Enabling them
  // in the other order must give 0x27 again.
  EXPECT_EQ(e.s()->flags, 0x24u);
  EXPECT_EQ(LingEnablePrediction(e.s()), StatusOk);
  EXPECT_EQ(LingEnableCompletion(e.s()), StatusOk);
  EXPECT_EQ(e.s()->flags, 0x27u);

  e.Type(u"ab");
  // Clearing this flag also empties the symbol buffer, so without a buffer the call must fail
  // before it touches the flag.
  EXPECT_EQ(LingClearFlag20(e.s(), nullptr), StatusBadParameter);
  EXPECT_EQ(e.s()->flags, 0x27u);  // unchanged by the refused call
  EXPECT_EQ(e.w()->symbolCount, 2);
  EXPECT_EQ(LingClearFlag20(e.s(), e.w()), StatusOk);
  // 0x27 without 0x20 leaves 0x07, so the completion and prediction bits stay set.
  EXPECT_EQ(e.s()->flags, 0x07u);
  EXPECT_EQ(e.w()->symbolCount, 0);  // the next list starts from scratch
  EXPECT_EQ(e.w()->changed, 1);
  EXPECT_EQ(LingSetFlag20(e.s(), e.w()), StatusOk);
  EXPECT_EQ(e.s()->flags, 0x27u);
  EXPECT_EQ(LingEnableCompletion(nullptr), StatusBadParameter);
}

TEST(LexcoreOptions, InitSetsUpStateAndBuffer) {
  auto state = std::make_unique<LinguisticState>();
  auto w = std::make_unique<WordSymbInfo>();
  auto list = std::make_unique<SelectionList>();
  // The records start as 0xA5 bytes instead of zeros, so a field that LingInit fails to write
  // shows up in the checks below.
  std::memset(static_cast<void*>(state.get()), 0xA5, sizeof *state);
  std::memset(w.get(), 0xA5, sizeof *w);
  std::memset(list.get(), 0xA5, sizeof *list);
  int user = 0;

  // Refused arguments touch neither record.
  EXPECT_EQ(LingInit(state.get(), w.get(), 33, list.get(), &user), StatusOutOfRange);
  EXPECT_EQ(LingInit(state.get(), w.get(), 0, list.get(), &user), StatusOutOfRange);
  EXPECT_EQ(LingInit(state.get(), nullptr, 32, list.get(), &user), StatusBadParameter);
  EXPECT_EQ(LingInit(state.get(), w.get(), 32, nullptr, &user), StatusBadParameter);
  EXPECT_EQ(LingInit(nullptr, w.get(), 32, list.get(), &user), StatusBadParameter);
  EXPECT_EQ(w->defaultIndex, 0xA5);
  EXPECT_EQ(state->flags, 0xA5A5A5A5u);

  // A capacity below the number of list slots, so that slots 19 and 20 show what happens on either
  // side of the limit.
  ASSERT_EQ(LingInit(state.get(), w.get(), 20, list.get(), &user), StatusOk);
  EXPECT_EQ(state->initSignature, InitSignature);
  EXPECT_EQ(state->userValue, &user);
  EXPECT_EQ(state->flags, 0x27u);
  EXPECT_EQ(state->maxCompletions, 5);
  EXPECT_EQ(state->maxCorrections, 5);
  EXPECT_EQ(state->completionMinLength, 2);
  EXPECT_EQ(state->language, 0);
  EXPECT_EQ(state->ldbReady, 0);
  EXPECT_EQ(state->contextLength, 0);
  EXPECT_EQ(state->ldbRead, nullptr);
  EXPECT_EQ(state->list, list.get());
  EXPECT_EQ(state->symbols, w.get());

  EXPECT_EQ(w->initSignature, InitSignature);
  EXPECT_EQ(w->capacity, 20);
  EXPECT_EQ(w->defaultIndex, 255);
  EXPECT_EQ(w->resetSegments, 1);
  EXPECT_EQ(w->symbolCount, 0);
  EXPECT_EQ(w->listLanguage, 0);
  // The display order starts as the identity: position i shows slot i.
  for (u32 i = 0; i < ListSlots; ++i) EXPECT_EQ(w->order[i], i);
  // The block's address slots hold 0: the real addresses are this process's.
  EXPECT_EQ(w->entries, 0u);
  EXPECT_EQ(w->self, 0u);
  EXPECT_EQ(w->state, 0u);
  EXPECT_EQ(w->worstEntry, 0u);
  EXPECT_EQ(w->worstCorrection, 0u);
  for (u32 slot : w->worstCompletion) EXPECT_EQ(slot, 0u);
  EXPECT_EQ(w->charFilter, 0u);
  // Everything else of the buffer is zero.
  WordSymbInfo expected{};
  // These are the fields that start out non-zero. The memcmp below covers the whole record, so a
  // new field with a non-zero start value must be added here too.
  expected.initSignature = InitSignature;
  expected.capacity = 20;
  expected.defaultIndex = 255;
  expected.resetSegments = 1;
  for (u32 i = 0; i < ListSlots; ++i) expected.order[i] = static_cast<u8>(i);
  EXPECT_EQ(std::memcmp(&expected, w.get(), sizeof expected), 0);
  // The list slots below the capacity are emptied; the others are not the engine's.
  EXPECT_EQ(list->slots[19].wordLength, 0);
  EXPECT_EQ(list->slots[20].wordLength, 0xA5A5);
}

TEST(LexcoreOptions, CoreVersionText) {
  u16 text[64];
  u16 length = 99;
  // The required size is 43 units although the text has 37, so 42 is refused. The length is then
  // set to 0, not left at 99.
  EXPECT_EQ(GetCoreVersion(text, 42, &length), StatusBufferTooSmall);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(GetCoreVersion(nullptr, 43, &length), StatusBadParameter);
  EXPECT_EQ(GetCoreVersion(text, 43, nullptr), StatusBadParameter);
  ASSERT_EQ(GetCoreVersion(text, 43, &length), StatusOk);
  ASSERT_EQ(length, 37);
  const std::string s = lxt::Utf8(std::u16string(reinterpret_cast<char16_t*>(text), length));
  // 16 units of name and version, 8 of time and 11 of date, with two spaces between them, make the
  // 37. Time and date are matched by form, and a day below 10 has a space in place of its first
  // digit.
  EXPECT_TRUE(std::regex_match(s, std::regex("QWO V02\\.00\\.02\\.02 \\d\\d:\\d\\d:\\d\\d [A-Z][a-z]{2} [ 1-3]\\d \\d{4}")))
      << s;
}

TEST(LexcoreOptions, CharFilterStaysInThisProcess) {
  Engine e;
  int value = 0;
  // It captures nothing, so it converts to the plain function pointer that the callback type
  // needs.
  auto filter = [](void*, u16*) { return 0; };
  e.w()->charFilter = 0x1234;  // as a peer might have left it
  EXPECT_EQ(LingSetCharFilter(e.w(), &e.s()->local, filter, &value), StatusOk);
  EXPECT_EQ(e.s()->local.charFilter, static_cast<CharFilterCallback>(filter));
  EXPECT_EQ(e.s()->local.charFilterValue, &value);
  // The callback went into the local part of the state, while the block's own slots are zeroed,
  // which also removes the leftover 0x1234. A null filter later takes the callback out again.
  EXPECT_EQ(e.w()->charFilter, 0u);
  EXPECT_EQ(e.w()->charFilterValue, 0u);
  EXPECT_EQ(LingSetCharFilter(e.w(), &e.s()->local, nullptr, nullptr), StatusOk);
  EXPECT_EQ(e.s()->local.charFilter, nullptr);
  EXPECT_EQ(LingSetCharFilter(nullptr, &e.s()->local, filter, &value), StatusBadParameter);
}

// The count runs from the starting symbol up to and including the last break, and is 0 with kind 0
// when there is none. In the last case the digit is symbol 2 and the scan starts at 1, so the
// count is 2, not 3.
TEST(LexcoreOptions, LastBreakOfTheSymbols) {
  struct Case {
    const char* what;
    std::function<void(Engine&)> fill;
    u16 from;
    u16 count;
    u8 kind;
  };
  const Case cases[] = {
      {"no break", [](Engine& e) { e.Key(u"abc"); e.Key(u"def"); }, 0, 0, 0},
      {"explicit digit", [](Engine& e) { e.Key(u"abc"); e.Type(u"7"); e.Key(u"def"); }, 0, 2, 3},
      {"explicit full stop", [](Engine& e) { e.Type(u"a."); }, 0, 2, 3},
      {"explicit letter", [](Engine& e) { e.Type(u"ab"); }, 0, 0, 0},
      {"one punctuation character", [](Engine& e) { e.Alternatives(u"?", {1}); e.Key(u"abc"); }, 0, 1, 1},
      {"punctuation key",
       [](Engine& e) {
         e.Key(u"abc");
         e.Key(u".,?");
         // The class is set by hand here: class 6 makes the key a break of kind 2, while class 2
         // in the next case gives kind 1.
         e.w()->symbols[1].charClass = 6;
       },
       0, 2, 2},
      {"locked comes first",
       [](Engine& e) {
         e.Key(u"abc");
         e.Key(u"def");
         // Both symbols are breaks and the later one wins: count 2 and kind 1, not count 1 and
         // kind 4 for the locked symbol.
         e.w()->symbols[0].locked = 1;
         e.w()->symbols[1].charClass = 2;
       },
       0, 2, 1},
      {"locked", [](Engine& e) { e.Key(u"abc"); e.Key(u"def"); e.Key(u"ghi"); e.w()->symbols[1].locked = 1; }, 0, 2,
       4},
      {"break before from is not seen", [](Engine& e) { e.Type(u"7"); e.Key(u"abc"); e.Key(u"def"); }, 1, 0, 0},
      {"count from from", [](Engine& e) { e.Key(u"abc"); e.Key(u"abc"); e.Type(u"7"); e.Key(u"abc"); }, 1, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    c.fill(e);
    // Neither 99 is an expected result, so the scan has to write both outputs even when it finds
    // no break.
    u16 count = 99;
    u8 kind = 99;
    SymbBufFindLastBreak(e.w(), c.from, &count, &kind);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(kind, c.kind);
  }
}

TEST(LexcoreOptions, PunctuationOfTheCurrentLanguage) {
  Engine e;
  e.s()->language = 0x0103;
  EXPECT_EQ(LingPunctuationCount(e.s()), 12);
  // With 12 characters, index 11 is the last. Index 12 is past the end and yields a full stop, not
  // this language's default, the hyphen.
  EXPECT_EQ(LingPunctuationAt(e.s(), 11), 0x00B7);
  EXPECT_EQ(LingPunctuationAt(e.s(), 12), u'.');
  EXPECT_EQ(LingDefaultPunctuation(e.s()), u'-');
  e.s()->language = NoLanguage;  // no language: the default row
  EXPECT_EQ(LingPunctuationCount(e.s()), 9);
  EXPECT_EQ(LingDefaultPunctuation(e.s()), u'.');
}

TEST(LexcoreOptions, DiagnosticEntries) {
  Engine e;
  ASSERT_EQ(e.Load(lxt::WriteLdb({"the", "of"}, lxt::Options([](auto& o) { o.contentVersion = {1, 2, 3, 4}; }))), StatusOk);
  const std::u16string kdb = u"KDB version text";
  std::copy(kdb.begin(), kdb.end(), e.w()->diagnosticText);
  e.w()->diagnosticLength = static_cast<u16>(kdb.size());
  // Sets the length at which the texts are cut: 32 of the core version's 37 units remain, and the
  // database text loses its final "04".
  e.w()->maxCandidateLength = 32;
  // A stem in front of candidates is not put in front of these texts.
  e.w()->stemEntry.wordLength = 2;
  EXPECT_EQ(ListAddDiagnostics(e.s(), e.w()), StatusOk);
  // The stem's length must still be there after the call, since later candidates may need it.
  EXPECT_EQ(e.w()->stemEntry.wordLength, 2);
  ASSERT_EQ(e.w()->buildCount, 3);
  const auto slots = e.Slots();
  EXPECT_EQ(slots[0].substr(0, 17), u"QWO V02.00.02.02 ");
  EXPECT_EQ(slots[0].size(), 32u);  // 37 units, cut to a list word
  EXPECT_EQ(slots[1], u"QWO LDB T02.03 L09.01 V01.02.03.");  // 34 units, cut to a list word
  EXPECT_EQ(slots[2], kdb);
  // The frequencies fall from 3 to 1 in the order the texts were added: core version, database
  // version, diagnostic text.
  const u16 frequencies[] = {3, 2, 1};
  for (u32 i = 0; i < 3; ++i) {
    const SelectionEntry& entry = e.list()->slots[i];
    EXPECT_EQ(entry.sourceCode, SourceDiagnostic);
    EXPECT_EQ(entry.frequency, frequencies[i]);
    EXPECT_EQ(entry.keyProbability, 1);
    EXPECT_EQ(entry.exactLength, 1);
  }

  // Without a database the version of the database is left out.
  Engine none;
  none.w()->maxCandidateLength = 32;
  EXPECT_EQ(ListAddDiagnostics(none.s(), none.w()), StatusOk);
  EXPECT_EQ(none.w()->buildCount, 1);  // the core version; the empty diagnostic text adds nothing
}

}  // namespace
