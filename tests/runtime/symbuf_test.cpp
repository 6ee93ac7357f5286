// The shared records and the symbol operations every runtime library uses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "common/status.h"
#include "common/symbuf.h"
#include "kdb_fixture.h"

namespace {

using namespace rt;
using rtt::FirstChars;
using rtt::NewBuffer;

// Each character goes in with case 0 and no local data, so the text may hold only characters the
// append accepts: no spaces, controls or unknown characters. A failed ASSERT leaves only this
// helper, and the calling test goes on with the symbols added so far.
void Fill(WordSymbInfo* w, const std::u16string& text) {
  for (char16_t c : text) ASSERT_EQ(SymbBufAddExplicit(w, c, 0, NoListPosition, nullptr), StatusOk);
}

// An outside reader sees the buffer only as bytes at fixed offsets.
TEST(Records, OutsideReaderFindsSymbolsAtFixedOffsets) {
  // The block starts as all zero bytes, so a nonzero byte found later was put there by the two
  // appends.
  std::vector<u8> block(sizeof(WordSymbInfo), 0);
  auto* w = reinterpret_cast<WordSymbInfo*>(block.data());
  ASSERT_EQ(SymbBufAddExplicit(w, u'x', CaseNone, NoListPosition, nullptr), StatusOk);
  ASSERT_EQ(SymbBufAddExplicit(w, u'Q', CaseShift, NoListPosition, nullptr), StatusOk);
  // Joins two bytes with the low byte first, so the test pins the byte order as well as the
  // offset. The shift binds tighter than the |, so no inner brackets are needed.
  const auto u16At = [&](size_t at) { return static_cast<u16>(block[at] | block[at + 1] << 8); };
  // The count lies right behind the symbol array: 1232 bytes before the first symbol plus 32
  // symbols of 1100 bytes each gives 36432.
  EXPECT_EQ(block[36432], 2);       // symbolCount
  EXPECT_EQ(block[2], CaseShift);   // shiftState
  EXPECT_EQ(block[4], 1);           // changed
  // Symbol 1 starts one stride after symbol 0, at 2332. Its upper forms follow sixteen two-byte
  // lower forms, hence + 32, and the weight follows both arrays, hence + 64.
  const size_t second = 1232 + 1100;
  EXPECT_EQ(u16At(second + 0), u'q');       // lower[0]
  EXPECT_EQ(u16At(second + 32), u'Q');      // upper[0]
  EXPECT_EQ(block[second + 64], 3);         // weight
  EXPECT_EQ(block[second + 65], 1);         // count
  EXPECT_EQ(block[second + 1090], KindExplicit);
  EXPECT_EQ(block[second + 1091], CaseShift);
  EXPECT_EQ(block[second + 1094], 1);       // groupCount
  for (size_t at = 8; at < 16; ++at) EXPECT_EQ(block[at], 0) << at;  // filter slots stay 0
}

// One row per refusal or success of the append and delete operations.
TEST(SymbBuf, StatusTable) {
  const u16 three[] = {u'a', u'b', u'c'};
  // The refused character stands second, behind a valid one. A append that wrote as it checked
  // would leave the first alternative behind, and the byte comparison below would show it. The
  // zero in zeroWeight sits in the middle for the same reason.
  const u16 withSpace[] = {u'a', u' '};
  const u8 weights[] = {5, 4, 3};
  const u8 zeroWeight[] = {5, 0, 3};
  struct Row {
    const char* what;
    std::u16string before;
    // The operation gets the prepared buffer. The rows for null ignore it and pass nullptr
    // themselves, so their countAfter still speaks of the real, untouched buffer.
    std::function<EngineStatus(WordSymbInfo*)> op;
    EngineStatus status;
    u32 countAfter;
  };
  // The buffer holds 32 symbols, so this text leaves no free slot.
  const std::u16string full(32, u'k');
  const Row rows[] = {
      {"explicit letter", u"", [](WordSymbInfo* w) { return SymbBufAddExplicit(w, u'a', 0, 255, nullptr); }, StatusOk, 1},
      {"explicit space", u"", [](WordSymbInfo* w) { return SymbBufAddExplicit(w, u' ', 0, 255, nullptr); },
       StatusCharNotAllowed, 0},
      {"explicit control", u"", [](WordSymbInfo* w) { return SymbBufAddExplicit(w, 0x0009, 0, 255, nullptr); },
       StatusCharNotAllowed, 0},
      {"explicit unknown", u"", [](WordSymbInfo* w) { return SymbBufAddExplicit(w, 0x4E00, 0, 255, nullptr); },
       StatusCharNotAllowed, 0},
      {"explicit into full", full, [](WordSymbInfo* w) { return SymbBufAddExplicit(w, u'a', 0, 255, nullptr); },
       StatusSymbolBufferFull, 32},
      {"explicit null", u"", [](WordSymbInfo*) { return SymbBufAddExplicit(nullptr, u'a', 0, 255, nullptr); },
       StatusBadParameter, 0},
      {"alternatives", u"ab",
       [&](WordSymbInfo* w) { return SymbBufAddAlternatives(w, three, weights, 3, 0, 255, nullptr); }, StatusOk, 3},
      {"alternatives none", u"",
       [&](WordSymbInfo* w) { return SymbBufAddAlternatives(w, three, weights, 0, 0, 255, nullptr); },
       StatusBadLength, 0},
      {"alternatives null chars", u"",
       [&](WordSymbInfo* w) { return SymbBufAddAlternatives(w, nullptr, weights, 3, 0, 255, nullptr); },
       StatusBadParameter, 0},
      {"alternatives space", u"",
       [&](WordSymbInfo* w) { return SymbBufAddAlternatives(w, withSpace, weights, 2, 0, 255, nullptr); },
       StatusCharNotAllowed, 0},
      {"alternatives zero weight", u"",
       [&](WordSymbInfo* w) { return SymbBufAddAlternatives(w, three, zeroWeight, 3, 0, 255, nullptr); },
       StatusOutOfRange, 0},
      {"alternatives into full", full,
       [&](WordSymbInfo* w) { return SymbBufAddAlternatives(w, three, weights, 3, 0, 255, nullptr); },
       StatusSymbolBufferFull, 32},
      {"delete", u"ab", [](WordSymbInfo* w) { return SymbBufDeleteLast(w); }, StatusOk, 1},
      {"delete empty", u"", [](WordSymbInfo* w) { return SymbBufDeleteLast(w); }, StatusSymbolBufferEmpty, 0},
      {"delete null", u"", [](WordSymbInfo*) { return SymbBufDeleteLast(nullptr); }, StatusBadParameter, 0},
      {"clear", u"abc", [](WordSymbInfo* w) { return SymbBufClear(w); }, StatusOk, 0},
      {"clear null", u"", [](WordSymbInfo*) { return SymbBufClear(nullptr); }, StatusBadParameter, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Every row gets its own buffer, so no row depends on what an earlier one left behind.
    auto w = NewBuffer();
    Fill(w.get(), row.before);
    // The copy covers the whole block, flags and unused slots included, and must be taken after
    // Fill, which changes the block itself.
    std::vector<u8> before(reinterpret_cast<u8*>(w.get()), reinterpret_cast<u8*>(w.get()) + sizeof *w);
    EXPECT_EQ(row.op(w.get()), row.status);
    EXPECT_EQ(w->symbolCount, row.countAfter);
    // A refusal has to come before the first write: even setting the changed flag or the shift
    // state on the way to an error would fail this comparison.
    if (row.status != StatusOk) {
      EXPECT_EQ(std::memcmp(before.data(), w.get(), sizeof *w), 0) << "a refusal changed the buffer";
    }
  }
}

TEST(SymbBuf, ExplicitAndAlternativesBuildTheirSymbols) {
  auto w = NewBuffer();
  // A capital given with caps lock still fills both forms: lower gets d and upper gets D. The case
  // travels apart from the letter and also lands in the buffer's shiftState.
  ASSERT_EQ(SymbBufAddExplicit(w.get(), u'D', CaseCapsLock, 255, nullptr), StatusOk);
  const SymbolEntry& d = w->symbols[0];
  EXPECT_EQ(d.groups[0].lower[0], u'd');
  EXPECT_EQ(d.groups[0].upper[0], u'D');
  EXPECT_EQ(d.kind, KindExplicit);
  EXPECT_EQ(d.charClass, 1);
  EXPECT_EQ(d.explicitFlag, 1);
  EXPECT_EQ(d.changed, 1);
  EXPECT_EQ(w->shiftState, CaseCapsLock);

  ASSERT_EQ(SymbBufAddExplicit(w.get(), u'?', 0, 255, nullptr), StatusOk);
  // Punctuation gets class 2 where the letter above got 1. The comma added through the
  // alternatives further down gets 2 as well.
  EXPECT_EQ(w->symbols[1].charClass, 2);

  // Twenty alternatives: sixteen are kept.
  u16 chars[20];
  u8 weights[20];
  // Characters run from a to t with weights 1 to 20. The cut goes by position, not by weight:
  // index 15 keeps p with weight 16, while q to t are dropped although they are the heaviest.
  for (int i = 0; i < 20; ++i) chars[i] = static_cast<u16>(u'a' + i), weights[i] = static_cast<u8>(i + 1);
  ASSERT_EQ(SymbBufAddAlternatives(w.get(), chars, weights, 20, 0, 255, nullptr), StatusOk);
  const SymbolEntry& alt = w->symbols[2];
  EXPECT_EQ(alt.groupCount, 16);
  EXPECT_EQ(alt.kind, KindAlternatives);
  EXPECT_EQ(alt.groups[15].lower[0], u'p');
  EXPECT_EQ(alt.groups[15].upper[0], u'P');
  EXPECT_EQ(alt.groups[15].weight, 16);
  EXPECT_EQ(alt.charClass, 1);
  weights[19] = 0;  // checked although not stored
  EXPECT_EQ(SymbBufAddAlternatives(w.get(), chars, weights, 20, 0, 255, nullptr), StatusOutOfRange);

  const u16 comma[] = {u','};
  const u8 one[] = {9};
  ASSERT_EQ(SymbBufAddAlternatives(w.get(), comma, one, 1, 0, 255, nullptr), StatusOk);
  // The refused call just above added nothing, so the comma lands at index 3, directly behind the
  // sixteen-way symbol at index 2.
  EXPECT_EQ(w->symbols[3].charClass, 2);
}

TEST(SymbBuf, DeletingInsideAStringRunRemovesTheRun) {
  auto w = NewBuffer();
  Fill(w.get(), u"ab");
  for (u8 k = 0; k < 3; ++k) {
    // The run is written by hand: the count is raised directly and only kind and keyIndex are set.
    // keyIndex counts 0, 1, 2 within the run, and that is how a character tells its distance from
    // the run's start.
    SymbolEntry& s = w->symbols[w->symbolCount++];
    s.kind = KindStringChar;
    s.keyIndex = k;
  }
  ASSERT_EQ(w->symbolCount, 5);
  EXPECT_EQ(SymbBufDeleteLast(w.get()), StatusOk);
  // The last symbol has keyIndex 2, so it and the two before it go: 5 - 3 = 2. The explicit a and
  // b in front stay.
  EXPECT_EQ(w->symbolCount, 2);
  EXPECT_EQ(w->symbols[2].kind, 0);  // zeroed

  // A run's first character is removed alone.
  w->symbols[w->symbolCount++].kind = KindStringChar;
  // The reused slot has keyIndex 0, so nothing before it belongs to the run and the count drops
  // only from 3 to 2.
  EXPECT_EQ(SymbBufDeleteLast(w.get()), StatusOk);
  EXPECT_EQ(w->symbolCount, 2);
}

TEST(SymbBuf, ClearKeepsListStateAndDiagnostics) {
  auto w = NewBuffer();
  Fill(w.get(), u"abc");
  // These fields get distinct nonzero values, so a field that Clear resets can be told from one
  // that it keeps. Of them only listSymbolCount goes back to 0, since it counts symbols that no
  // longer exist.
  w->listSymbolCount = 3;
  w->diagnosticLength = 4;
  w->defaultIndex = 7;
  w->shiftState = CaseShift;
  // Fill has already raised this flag. It is lowered here so that the 1 expected below can come
  // only from Clear.
  w->changed = 0;
  ASSERT_EQ(SymbBufClear(w.get()), StatusOk);
  EXPECT_EQ(w->symbolCount, 0);
  EXPECT_EQ(w->listSymbolCount, 0);
  EXPECT_EQ(w->changed, 1);
  EXPECT_EQ(w->symbols[0].groups[0].lower[0], 0);
  EXPECT_EQ(w->diagnosticLength, 4);
  EXPECT_EQ(w->defaultIndex, 7);
  EXPECT_EQ(w->shiftState, CaseShift);
}

TEST(SymbBuf, ExactWord) {
  auto w = NewBuffer();
  WordRecord r{};
  EXPECT_EQ(SymbBufGetExactWord(w.get(), &r, nullptr), StatusNoMoreEntries);  // no symbols asked for
  EXPECT_EQ(SymbBufGetExactWord(nullptr, &r, nullptr), StatusBadParameter);

  Fill(w.get(), u"cat");
  // Only the middle symbol asks for its upper form, so cat reads as cAt. The choice is made per
  // symbol and not from the buffer's shiftState.
  w->symbols[1].caseFlag = CaseShift;  // case flag picks the upper form
  ASSERT_EQ(SymbBufGetExactWord(w.get(), &r, nullptr), StatusOk);
  EXPECT_EQ(r.length, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(r.chars), 3), u"cAt");

  // The heaviest group wins; equal weights keep the first.
  const u16 alts[] = {u'x', u'y', u'z'};
  // The 7 of y and the 7 of z tie, so y must win by standing first. The symbol follows c, a and t
  // and therefore gives character 3 of the word.
  const u8 weights[] = {2, 7, 7};
  ASSERT_EQ(SymbBufAddAlternatives(w.get(), alts, weights, 3, 0, 255, nullptr), StatusOk);
  ASSERT_EQ(SymbBufGetExactWord(w.get(), &r, nullptr), StatusOk);
  EXPECT_EQ(r.chars[3], u'y');

  // Locked symbols give their exact characters, up to the last locked one.
  w->symbols[0].exactChar = u'B';
  w->symbols[1].exactChar = u'O';
  // Only symbol 1 is locked, yet symbol 0 gives its exactChar too, because it stands before the
  // last locked one. That makes B and O; t and y are still worked out from their groups, giving
  // BOty.
  w->symbols[1].locked = 1;
  ASSERT_EQ(SymbBufGetExactWord(w.get(), &r, nullptr), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(r.chars), r.length), u"BOty");
  // Starting at symbol 2 and taking two symbols leaves out the locked B and O, so the record holds
  // just ty with length 2.
  ASSERT_EQ(SymbBufCopyExactWord(w.get(), &r, 2, 2, nullptr), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(r.chars), r.length), u"ty");

  // A symbol without exact form spoils the word.
  w->symbols[3].groups[0].exactMark = NoExactForm;
  EXPECT_EQ(SymbBufGetExactWord(w.get(), &r, nullptr), StatusNoMoreEntries);
  WordRecord zero{};
  // The record still held ty from the copy before. On failure it has to be wiped completely, so
  // that a caller who overlooks the status finds no old word in it.
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
}

TEST(SymbBuf, ExactWordOfStringSymbolsStopsAtRecordSize) {
  auto w = NewBuffer();
  // With sixteen characters from each of 32 symbols the word would have 512, far more than the
  // record can take. The surplus is dropped and the call still returns StatusOk.
  w->symbolCount = 32;
  for (SymbolEntry& s : w->symbols) {
    s.charClass = 4;  // each symbol gives all sixteen characters of its group
    s.groupCount = 1;
    s.groups[0].count = 16;
    for (u16 i = 0; i < 16; ++i) s.groups[0].lower[i] = static_cast<u16>(u'a' + i);
  }
  WordRecord r{};
  ASSERT_EQ(SymbBufGetExactWord(w.get(), &r, nullptr), StatusOk);
  EXPECT_EQ(r.length, ExactWordChars);
  // Index 63 is 3 x 16 + 15, the last character of the fourth symbol's group, which is p.
  EXPECT_EQ(r.chars[63], u'p');
}

TEST(SymbBuf, ExactWordRunsTheLocalFilterOverEveryCharacter) {
  auto w = NewBuffer();
  Fill(w.get(), u"abc");
  int calls = 0;
  SymbBufLocal local;
  local.charFilterValue = &calls;
  // The filter receives charFilterValue back as its first argument and may replace the character
  // in place. Here it counts its calls and turns b into B, which must show up in the finished
  // word.
  local.charFilter = [](void* value, u16* c) {
    ++*static_cast<int*>(value);
    if (*c == u'b') *c = u'B';
    return 1;  // results are not looked at
  };
  WordRecord r{};
  ASSERT_EQ(SymbBufGetExactWord(w.get(), &r, &local), StatusOk);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(r.chars), r.length), u"aBc");
  EXPECT_EQ(w->charFilter, 0u);  // the shared block never holds the address
}

TEST(SymbBuf, VersionSequence) {
  struct Row {
    std::u16string text;
    bool expected;
  };
  // The sequence must fill all 32 slots: five of one character, then 27 of another. The refused
  // rows are one symbol short, never change character, change one symbol early, or break off at
  // the very last symbol.
  const Row rows[] = {
      {std::u16string(5, u'a') + std::u16string(27, u'b'), true},
      {std::u16string(5, u'a') + std::u16string(26, u'b'), false},
      {std::u16string(32, u'a'), false},
      {std::u16string(4, u'a') + std::u16string(28, u'b'), false},
      {std::u16string(5, u'a') + std::u16string(26, u'b') + u"c", false},
  };
  for (const Row& row : rows) {
    auto w = NewBuffer();
    Fill(w.get(), row.text);
    EXPECT_EQ(SymbBufIsVersionSequence(w.get()), row.expected) << row.text.size();
  }
  auto w = NewBuffer();
  Fill(w.get(), std::u16string(5, u'a') + std::u16string(27, u'b'));
  // The 32 real slots still hold a valid sequence, so only the count can cause the refusal. It has
  // to be tested before it is used to walk the symbols.
  w->symbolCount = 33;  // a peer's bad count is no sequence
  EXPECT_FALSE(SymbBufIsVersionSequence(w.get()));
}

// A selection list as the dictionary leaves it: built for the current symbols.
struct ListFixture {
  std::unique_ptr<WordSymbInfo> w = NewBuffer();
  // The entries live outside the shared block and are reached through local.entries. That pointer
  // aims into this object, so a fixture must be used in place and handed on by reference, not
  // copied.
  SelectionList list{};
  SymbBufLocal local;

  ListFixture() {
    local.entries = &list;
    // Without this signature the list operations answer StatusNotInitialised.
    w->initSignature = InitSignature;
    w->defaultIndex = 0;
    // Position i starts out meaning slot i; Entry changes the mapping for the positions it sets.
    for (u8 i = 0; i < ListSlots; ++i) w->order[i] = i;
  }
  // Writes a word into a slot and makes the position point to it. The caller still has to set
  // entryCount. wordLength covers the whole word and completion counts its untyped tail: help with
  // completion 1 has three typed letters.
  void Entry(u32 position, u32 slot, const std::u16string& word, u16 completion) {
    w->order[position] = static_cast<u8>(slot);
    SelectionEntry& e = list.slots[slot];
    e.wordLength = static_cast<u16>(word.size());
    e.completionLength = completion;
    for (size_t i = 0; i < word.size(); ++i) e.word[i] = word[i];
  }
  // Must come after the symbols are filled in, because each append raises changed and so makes the
  // list stale. A test that edits the symbols has to call it again before using the list.
  void Built() {
    w->builtSymbolCount = w->symbolCount;
    w->changed = 0;
  }
};

TEST(ListCopy, TakesOverTheChosenWordAndFixesIt) {
  ListFixture f;
  Fill(f.w.get(), u"hel");
  // Positions 0 and 1 use slots 3 and 5, so code that took the position for a slot number would
  // pick up an empty entry.
  f.Entry(0, 3, u"gel", 0);
  f.Entry(1, 5, u"help", 1);
  f.w->entryCount = 2;
  f.Built();
  ASSERT_EQ(ListCopyEntryToSymbols(f.w.get(), 1, &f.local), StatusOk);
  EXPECT_EQ(f.w->symbolCount, 4);
  EXPECT_EQ(FirstChars(*f.w), u"help");
  // Only the appended p carries this mark; h, which was already there, does not.
  EXPECT_EQ(f.w->symbols[3].changed2, 1);
  EXPECT_EQ(f.w->symbols[0].changed2, 0);
  // The typed part ends at 4 letters - 1 completed - 1 = index 2, and the word ends at index 3.
  // Both ends are locked, and the exact characters are set on the symbols before them too.
  EXPECT_EQ(f.w->symbols[2].locked, 1);  // end of the typed part
  EXPECT_EQ(f.w->symbols[3].locked, 1);  // end of the word
  EXPECT_EQ(f.w->symbols[1].exactChar, u'e');
  EXPECT_EQ(f.w->changed, 1);

  // Right after, the symbols changed: the list is stale.
  EXPECT_EQ(ListCopyEntryToSymbols(f.w.get(), 0, &f.local), StatusSymbolBufferLocked);
}

TEST(ListCopy, StatusTable) {
  struct Row {
    const char* what;
    std::function<void(ListFixture&)> setup;
    u8 position;
    EngineStatus status;
  };
  // Each row breaks one condition. Entry count 200 lets position 33 pass as an existing entry, so
  // the count alone cannot be what guards the lookup. A build for five symbols no longer fits the
  // two that are present.
  const Row rows[] = {
      {"no list in this process", [](ListFixture& f) { f.local.entries = nullptr; }, 0, StatusBadParameter},
      {"not initialised", [](ListFixture& f) { f.w->initSignature = 0; }, 0, StatusNotInitialised},
      {"symbols changed", [](ListFixture& f) { f.w->changed = 1; }, 0, StatusSymbolBufferLocked},
      {"beyond the entries", [](ListFixture&) {}, 2, StatusBadLength},
      {"slot out of range", [](ListFixture& f) { f.w->order[1] = 40; }, 1, StatusBadLength},
      {"bad entry count", [](ListFixture& f) { f.w->entryCount = 200; }, 33, StatusBadLength},
      {"symbols removed since the build", [](ListFixture& f) { f.w->builtSymbolCount = 5; }, 0, StatusNotDone},
      {"word with a space", [](ListFixture& f) { f.Entry(1, 1, u"ab cd", 0); }, 1, StatusCharNotAllowed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ListFixture f;
    Fill(f.w.get(), u"ab");
    f.Entry(0, 0, u"ab", 0);
    f.Entry(1, 1, u"ax", 0);
    f.w->entryCount = 2;
    f.Built();
    // The row's change comes last; Built would otherwise reset a field such as changed.
    row.setup(f);
    EXPECT_EQ(ListCopyEntryToSymbols(f.w.get(), row.position, &f.local), row.status);
  }
  // A refused character stops the copy instead of shifting the rest out of place.
  ListFixture f;
  Fill(f.w.get(), u"ab");
  f.Entry(0, 0, u"ab cd", 0);
  f.w->entryCount = 1;
  f.Built();
  EXPECT_EQ(ListCopyEntryToSymbols(f.w.get(), 0, &f.local), StatusCharNotAllowed);
  // The letters a and b match what is present, the space at index 2 is refused, and c and d are
  // not tried.
  EXPECT_EQ(FirstChars(*f.w), u"ab");
}

TEST(ListCopy, ListPositionRuleTakesOverBeforeAppending) {
  ListFixture f;
  Fill(f.w.get(), u"th");
  f.Entry(0, 0, u"th", 0);
  f.Entry(1, 1, u"the", 1);
  f.w->entryCount = 2;
  f.Built();
  // The default entry and "none" take nothing over.
  ASSERT_EQ(SymbBufAddExplicit(f.w.get(), u'x', 0, 0, &f.local), StatusOk);
  EXPECT_EQ(FirstChars(*f.w), u"thx");
  SymbBufDeleteLast(f.w.get());
  // Both the append and the delete touched the symbols, so the list has to be marked as current
  // again, or the next call could not use it.
  f.Built();
  // Position 1 is not the default: th first becomes the, and only then is y added, giving they.
  ASSERT_EQ(SymbBufAddExplicit(f.w.get(), u'y', 0, 1, &f.local), StatusOk);
  EXPECT_EQ(FirstChars(*f.w), u"they");
}

TEST(Records, CountsFromAPeerAreClamped) {
  auto w = NewBuffer();
  w->symbolCount = 200;  // written by a bad peer
  EXPECT_EQ(SymbBufAddExplicit(w.get(), u'a', 0, 255, nullptr), StatusSymbolBufferFull);
  EXPECT_EQ(SymbBufDeleteLast(w.get()), StatusOk);
  // The count of 200 is read as 32, so one deletion leaves 31 and the buffer is usable again.
  EXPECT_EQ(w->symbolCount, 31);

  w->symbolCount = 1;
  // Both counts exceed the sixteen places of their arrays. Class 4 makes the word builder walk the
  // whole group, so an unclamped 99 would read past its characters.
  w->symbols[0].groupCount = 250;
  w->symbols[0].groups[0].count = 99;
  w->symbols[0].charClass = 4;
  WordRecord r{};
  EXPECT_EQ(SymbBufGetExactWord(w.get(), &r, nullptr), StatusOk);
  EXPECT_LE(r.length, 16);
}

}  // namespace
