/*
 * Drives the symbol buffer through adding, deleting, moving, word replacement and shift changes,
 * and checks status codes, stored symbols and the marks left for observers. Before an edit the
 * buffer stores the list index, applies a waiting case mode and calls the hook in observer slot 0;
 * after it, marks are set in the attached observers and the lock is dropped. Tests therefore
 * attach an observer or set the lock after typing, so that they see the effects of the operation
 * under test. Refused edits are expected to leave symbols and marks unchanged.
 */
#include "core/symbuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "buffer_helpers.h"
#include "core/charprops.h"

namespace qwo {
namespace {

using test::NewBuffer;
using test::Spelled;
using test::Text;
using test::Type;
using test::Word;

// An observer record as the list and the Chinese module lay theirs out.
struct Observer {
  // Must stay the first member: the buffer is given the address of the whole record and writes the
  // marks through it without knowing this type.
  SymbObserverMarks marks;
  // Raised by CountEdit, which receives the same address and casts it back to Observer.
  int edits = 0;
};

void CountEdit(void* record) { ++static_cast<Observer*>(record)->edits; }

// Lists the indexes of nonzero marks in rising order. Taking the array by reference lets the
// compiler reject one of another length.
std::vector<int> Marked(const u8 (&marks)[SymbMaxSymbols]) {
  std::vector<int> v;
  for (int i = 0; i < SymbMaxSymbols; ++i) {
    if (marks[i] != 0) v.push_back(i);
  }
  return v;
}

TEST(SymbBuf, InitSetsDefaultsAndKeepsAnInitialisedBuffer) {
  auto b = std::make_unique<WordSymbInfo>();
  // make_unique hands out zeroed memory, which would hide a field that the initialisation forgets.
  // The pattern makes such a field visible; the signature is then cleared so that the record does
  // not count as initialised.
  std::memset(b.get(), 0x5A, sizeof *b);
  b->initSignature = 0;
  ASSERT_EQ(SymbBufInit(b.get()), StatusOk);
  EXPECT_EQ(b->initSignature, InitSignature);
  EXPECT_EQ(b->pendingCaseMode, CaseModeNone);
  EXPECT_EQ(b->refuseSpace, 1);
  EXPECT_EQ(b->newWord, 1);
  EXPECT_EQ(b->historyIndex, 0);
  EXPECT_EQ(b->symbolCount, 0);
  EXPECT_EQ(b->flags, 0u);
  for (const auto& h : b->history) EXPECT_EQ(h.start, HistorySlotFree);
  EXPECT_EQ(b->historyText[100], 0);
  EXPECT_EQ(SymbBufGetObserver(b.get(), 0), nullptr);

  // A second call on an initialised buffer succeeds without doing anything, so the typed symbols
  // survive.
  Type(b.get(), u"ab");
  EXPECT_EQ(SymbBufInit(b.get()), StatusOk);
  EXPECT_EQ(b->symbolCount, 2);
}

TEST(SymbBuf, ReinitRespectsForceAndObservers) {
  auto b = NewBuffer();
  Type(b.get(), u"ab");
  EXPECT_EQ(SymbBufReinit(b.get(), 0), StatusOk);
  EXPECT_EQ(b->symbolCount, 2);

  Observer obs{};
  ASSERT_EQ(SymbBufSetObserver(b.get(), 1, &obs, nullptr), StatusOk);
  // An attached observer blocks even a forced reinitialisation, and the symbols stay. Once the
  // slot is emptied, the same call clears the buffer.
  EXPECT_EQ(SymbBufReinit(b.get(), 1), StatusNotDone);
  EXPECT_EQ(b->symbolCount, 2);
  ASSERT_EQ(SymbBufSetObserver(b.get(), 1, nullptr, nullptr), StatusOk);
  EXPECT_EQ(SymbBufReinit(b.get(), 1), StatusOk);
  EXPECT_EQ(b->symbolCount, 0);

  // A record without the signature is initialised whatever the force argument says; force matters
  // just for a buffer already in use.
  for (u8 force : {0, 1}) {
    auto raw = std::make_unique<WordSymbInfo>();
    EXPECT_EQ(SymbBufReinit(raw.get(), force), StatusOk);
    EXPECT_EQ(raw->initSignature, InitSignature);
  }
  EXPECT_EQ(SymbBufReinit(nullptr, 1), StatusBadParameter);
}

TEST(SymbBuf, UninitialisedBufferRefusesEveryOperation) {
  auto b = NewBuffer();
  Type(b.get(), u"abc");
  // Clearing the signature is enough to make the buffer count as uninitialised, although its
  // symbols are still there.
  b->initSignature = 0;
  const WordSymbInfo before = *b;
  const u16 chars[1] = {'x'};
  const u8 weights[1] = {1};
  const WordRecord w = Word(u"xy");
  WordRecord out{};
  Observer obs{};
  // The arguments are ones that would pass on a usable buffer of three symbols, so the refusal
  // comes from the missing signature and not from a range check.
  const std::vector<std::function<EngineStatus(WordSymbInfo*)>> ops = {
      [](WordSymbInfo* p) { return SymbBufClear(p); },
      [](WordSymbInfo* p) { return SymbBufAddExplicit(p, 'x', 0, NoListIndex); },
      [&](WordSymbInfo* p) { return SymbBufAddAlternatives(p, chars, weights, 1, 0, NoListIndex); },
      [](WordSymbInfo* p) { return SymbBufDeleteLast(p); },
      [](WordSymbInfo* p) { return SymbBufDeleteRange(p, 0, 1); },
      [](WordSymbInfo* p) { return SymbBufMoveSymbols(p, 0, 1, 1); },
      [&](WordSymbInfo* p) { return SymbBufSetWord(p, &w, 1); },
      [&](WordSymbInfo* p) { return SymbBufSetWordDefault(p, &w); },
      [&](WordSymbInfo* p) { return SymbBufGetExactWord(p, &out, nullptr, 0); },
      [](WordSymbInfo* p) { return SymbBufSetFlag(p); },
      [](WordSymbInfo* p) { return SymbBufClearFlag(p); },
      [](WordSymbInfo* p) { return SymbBufShiftOff(p); },
      [](WordSymbInfo* p) { return SymbBufShiftOnce(p); },
      [](WordSymbInfo* p) { return SymbBufCapsLock(p); },
      [&](WordSymbInfo* p) { return SymbBufSetObserver(p, 0, &obs, nullptr); },
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_EQ(ops[i](b.get()), StatusBadParameter) << "operation " << i;
    EXPECT_EQ(ops[i](nullptr), StatusBadParameter) << "operation " << i;
  }
  EXPECT_EQ(std::memcmp(&before, b.get(), sizeof before), 0);
  // Run apart from the table because it gives no status to compare; the unchanged count shows that
  // it did nothing.
  SymbBufSetFromText(b.get(), &w);
  EXPECT_EQ(b->symbolCount, 3);
}

TEST(SymbBuf, AddExplicitFillsOneGroupInBothCases) {
  auto b = NewBuffer();
  ASSERT_EQ(SymbBufAddExplicit(b.get(), 'A', 0, NoListIndex), StatusOk);
  const SymbolEntry& s = b->symbols[0];
  // The group stores the lower-case form in chars and the upper-case form in altChars whichever
  // case was passed in. Which of the two is shown depends on the separate shift value, so 'A'
  // added with shift 0 is not treated as a capital.
  EXPECT_EQ(s.groups[0].chars[0], 'a');
  EXPECT_EQ(s.groups[0].altChars[0], 'A');
  EXPECT_EQ(s.groups[0].weight, 3);
  EXPECT_EQ(s.groups[0].count, 1);
  EXPECT_EQ(s.groupCount, 1);
  EXPECT_EQ(s.symbolClass, SymbClassOrdinary);
  EXPECT_EQ(s.kind, SymbKindExplicit);
  EXPECT_EQ(s.exactSymbol, 1);
  // The call takes no tap position, and both coordinates read 0xFFFF.
  EXPECT_EQ(s.tapX, 0xFFFF);
  EXPECT_EQ(s.tapY, 0xFFFF);
  EXPECT_EQ(s.keyNumber, 0);
  EXPECT_EQ(s.runId, 0);

  // U+0080 has the punctuation class in the character tables, which gives the symbol its class.
  // The shift argument goes into the symbol and also becomes the buffer's shift state, and the
  // list index is stored for the edit.
  ASSERT_EQ(SymbBufAddExplicit(b.get(), 0x0080, 2, 4), StatusOk);
  EXPECT_EQ(b->symbols[1].symbolClass, SymbClassPunct);
  EXPECT_EQ(b->symbols[1].runId, 1);
  EXPECT_EQ(b->symbols[1].shift, 2);
  EXPECT_EQ(b->shiftState, 2);
  EXPECT_EQ(b->pendingListIndex, 4);
  ASSERT_EQ(SymbBufAddExplicit(b.get(), 0x0378, 0, NoListIndex), StatusOk);
  EXPECT_EQ(b->symbols[2].symbolClass, SymbClassNoClass);
  ASSERT_EQ(SymbBufAddExplicit(b.get(), 'e', 0, NoListIndex), StatusOk);
  EXPECT_EQ(b->symbols[3].groups[0].altChars[0], 'E');
}

TEST(SymbBuf, AddExplicitRefusesFullBufferAndBlanks) {
  auto b = NewBuffer();
  EXPECT_EQ(SymbBufAddExplicit(b.get(), ' ', 0, 7), StatusCharNotAllowed);
  EXPECT_EQ(b->symbolCount, 0);
  b->refuseSpace = 0;
  EXPECT_EQ(SymbBufAddExplicit(b.get(), ' ', 0, NoListIndex), StatusOk);
  // One blank and 63 letters make 64, the capacity.
  Type(b.get(), std::u16string(63, u'x'));
  ASSERT_EQ(b->symbolCount, 64);
  b->pendingListIndex = 9;
  EXPECT_EQ(SymbBufAddExplicit(b.get(), 'y', 0, 3), StatusSymbolBufferFull);
  // The full buffer is detected before the list index is stored, so the old 9 stays and the 3 is
  // dropped.
  EXPECT_EQ(b->pendingListIndex, 9);
  EXPECT_EQ(b->symbolCount, 64);
}

struct Group {
  std::u16string chars;
  u8 weight;
};

std::vector<Group> Groups(const SymbolEntry& s) {
  std::vector<Group> v;
  for (int g = 0; g < s.groupCount; ++g) {
    v.push_back({std::u16string(s.groups[g].chars, s.groups[g].chars + s.groups[g].count), s.groups[g].weight});
  }
  return v;
}

// Characters of equal weight share a group, in input order, and groups run from the highest weight
// down: "abcd" with weights 5, 9, 5, 1 gives "b", then "ac", then "d". The kind depends on the
// number of distinct weights and not of groups, so twenty characters of weight 4 fill two groups,
// 16 and 4, and still count as a single weight.
TEST(SymbBuf, AddAlternativesGroupsByFallingWeight) {
  struct Case {
    const char* name;
    std::u16string chars;
    std::vector<u8> weights;
    std::vector<Group> groups;
    u8 kind;
  };
  std::u16string twenty;
  std::vector<u8> sameWeight(20, 4), manyWeights;
  std::vector<Group> sixteenSingles;
  for (int i = 0; i < 20; ++i) {
    twenty += char16_t(u'a' + i);
    manyWeights.push_back(static_cast<u8>(10 + i));
  }
  // Twenty distinct weights, 10 to 29, need more than the sixteen groups kept. The four lowest, a
  // to d with 10 to 13, are dropped, so the expected list runs from 29 down to 14.
  for (int i = 19; i >= 4; --i) sixteenSingles.push_back({std::u16string(1, char16_t(u'a' + i)), u8(10 + i)});
  const Case cases[] = {
      {"three weights", u"abcd", {5, 9, 5, 1}, {{u"b", 9}, {u"ac", 5}, {u"d", 1}}, SymbKindWeighted},
      {"one weight", u"xyz", {2, 2, 2}, {{u"xyz", 2}}, SymbKindSingle},
      {"group overflow", twenty, sameWeight, {{twenty.substr(0, 16), 4}, {twenty.substr(16), 4}}, SymbKindSingle},
      {"sixteen weights kept", twenty, manyWeights, sixteenSingles, SymbKindWeighted},
      {"upper-case input", u"AB", {1, 3}, {{u"b", 3}, {u"a", 1}}, SymbKindWeighted},
  };
  for (const Case& c : cases) {
    auto b = NewBuffer();
    ASSERT_EQ(SymbBufAddAlternatives(b.get(), reinterpret_cast<const u16*>(c.chars.data()), c.weights.data(),
                                     static_cast<u16>(c.chars.size()), 1, NoListIndex),
              StatusOk)
        << c.name;
    const SymbolEntry& s = b->symbols[0];
    const auto groups = Groups(s);
    ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
    for (size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(groups[g].chars, c.groups[g].chars) << c.name << " group " << g;
      EXPECT_EQ(groups[g].weight, c.groups[g].weight) << c.name << " group " << g;
    }
    EXPECT_EQ(s.kind, c.kind) << c.name;
    EXPECT_EQ(s.exactSymbol, 0);
    EXPECT_EQ(s.keyNumber, 0xFFFF);
    EXPECT_EQ(s.symbolClass, SymbClassOrdinary);
    EXPECT_EQ(s.shift, 1);
    EXPECT_EQ(b->shiftState, 1);
  }
  auto b = NewBuffer();
  const u16 punct[2] = {'.', ','};
  const u8 w[2] = {1, 2};
  ASSERT_EQ(SymbBufAddAlternatives(b.get(), punct, w, 2, 0, NoListIndex), StatusOk);
  EXPECT_EQ(b->symbols[0].symbolClass, SymbClassPunct);
  // The comma has the higher weight and comes first, which leaves the full stop in group 1.
  // Punctuation has no case partner, so both character forms are the same.
  EXPECT_EQ(Groups(b->symbols[0])[1].chars, u".");
  EXPECT_EQ(b->symbols[0].groups[1].altChars[0], '.');
}

TEST(SymbBuf, AddAlternativesRefusals) {
  auto b = NewBuffer();
  Type(b.get(), u"q");
  const u16 chars[3] = {'a', 'b', 'c'};
  const u16 blank[2] = {'a', ' '};
  // One zero weight among valid ones is enough to refuse the whole call.
  const u8 weights[3] = {1, 0, 1};
  const u8 good[3] = {1, 1, 1};
  EXPECT_EQ(SymbBufAddAlternatives(b.get(), nullptr, good, 3, 0, 5), StatusBadParameter);
  EXPECT_EQ(SymbBufAddAlternatives(b.get(), chars, nullptr, 3, 0, 5), StatusBadParameter);
  EXPECT_EQ(SymbBufAddAlternatives(b.get(), chars, good, 0, 0, 5), StatusBadLength);
  EXPECT_EQ(SymbBufAddAlternatives(b.get(), blank, good, 2, 0, 5), StatusCharNotAllowed);
  EXPECT_EQ(SymbBufAddAlternatives(b.get(), chars, weights, 3, 0, 5), StatusOutOfRange);
  EXPECT_EQ(b->symbolCount, 1);
  // None of the refused calls stored its list index 5: the arguments are checked before anything
  // in the buffer changes.
  EXPECT_EQ(b->pendingListIndex, NoListIndex);
  Type(b.get(), std::u16string(63, u'x'));
  EXPECT_EQ(SymbBufAddAlternatives(b.get(), chars, good, 3, 0, 5), StatusSymbolBufferFull);
}

// One operation on a prepared buffer: its status, the symbols left and the marks set.
struct EditCase {
  const char* name;
  std::u16string typed;
  // State of the buffer's lock when the operation starts.
  bool locked;
  std::function<EngineStatus(WordSymbInfo*)> op;
  EngineStatus status;
  std::u16string after;
  std::vector<int> symbolMarks;  // symbol changed marks after the operation
  bool changedMark;
};

// Changed marks fall on positions that receive other content: deleting b and c from "abcde" marks
// 1 and 2, where d and e land, while deleting at the end marks none. The lock refuses partial
// deletes and moves, but deleting all symbols goes through. In the rows named for byte wrapping, 2
// + 255 is 257, which cut to a byte would be 1 and look valid, so the sum has to be formed in a
// wider type.
TEST(SymbBuf, EditTable) {
  const EditCase cases[] = {
      {"delete last", u"abc", false, [](WordSymbInfo* b) { return SymbBufDeleteLast(b); }, StatusOk, u"ab", {}, true},
      {"delete last, locked", u"abc", true, [](WordSymbInfo* b) { return SymbBufDeleteLast(b); },
       StatusSymbolBufferLocked, u"abc", {}, false},
      {"delete only symbol, locked", u"a", true, [](WordSymbInfo* b) { return SymbBufDeleteLast(b); }, StatusOk,
       u"", {}, true},
      {"delete last, empty", u"", false, [](WordSymbInfo* b) { return SymbBufDeleteLast(b); },
       StatusSymbolBufferEmpty, u"", {}, false},
      {"delete range middle", u"abcde", false, [](WordSymbInfo* b) { return SymbBufDeleteRange(b, 1, 2); }, StatusOk,
       u"ade", {1, 2}, true},
      {"delete range all, locked", u"abcde", true, [](WordSymbInfo* b) { return SymbBufDeleteRange(b, 0, 5); },
       StatusOk, u"", {}, true},
      {"delete range all but one, locked", u"abcde", true,
       [](WordSymbInfo* b) { return SymbBufDeleteRange(b, 0, 4); }, StatusSymbolBufferLocked, u"abcde", {}, false},
      {"delete range n 0", u"abc", false, [](WordSymbInfo* b) { return SymbBufDeleteRange(b, 1, 0); }, StatusOk,
       u"abc", {}, false},
      {"delete range past end", u"abc", false, [](WordSymbInfo* b) { return SymbBufDeleteRange(b, 1, 3); },
       StatusOutOfRange, u"abc", {}, false},
      {"delete range, index + n wraps a byte", u"abcde", false,
       [](WordSymbInfo* b) { return SymbBufDeleteRange(b, 2, 255); }, StatusOutOfRange, u"abcde", {}, false},
      {"delete range, index at count", u"abc", false, [](WordSymbInfo* b) { return SymbBufDeleteRange(b, 3, 0); },
       StatusOutOfRange, u"abc", {}, false},
      {"delete range, empty", u"", false, [](WordSymbInfo* b) { return SymbBufDeleteRange(b, 0, 0); },
       StatusSymbolBufferEmpty, u"", {}, false},
      {"move forward", u"abcde", false, [](WordSymbInfo* b) { return SymbBufMoveSymbols(b, 0, 2, 3); }, StatusOk,
       u"deabc", {0, 1, 2, 3, 4}, true},
      {"move back", u"abcde", false, [](WordSymbInfo* b) { return SymbBufMoveSymbols(b, 3, 1, 2); }, StatusOk,
       u"adebc", {1, 2, 3, 4}, true},
      {"move locked", u"abcde", true, [](WordSymbInfo* b) { return SymbBufMoveSymbols(b, 0, 2, 3); },
       StatusSymbolBufferLocked, u"abcde", {}, false},
      {"move same place, locked", u"abcde", true, [](WordSymbInfo* b) { return SymbBufMoveSymbols(b, 2, 2, 1); },
       StatusOk, u"abcde", {}, false},
      {"move past end", u"abcde", false, [](WordSymbInfo* b) { return SymbBufMoveSymbols(b, 0, 3, 3); },
       StatusOutOfRange, u"abcde", {}, false},
      {"move, from + n wraps a byte", u"abcde", false,
       [](WordSymbInfo* b) { return SymbBufMoveSymbols(b, 1, 0, 255); }, StatusOutOfRange, u"abcde", {}, false},
      {"move, empty", u"", false, [](WordSymbInfo* b) { return SymbBufMoveSymbols(b, 0, 0, 0); },
       StatusSymbolBufferEmpty, u"", {}, false},
      {"set word, locked", u"abc", true,
       [](WordSymbInfo* b) {
         const WordRecord w = Word(u"xyz");
         return SymbBufSetWord(b, &w, 1);
       },
       StatusSymbolBufferLocked, u"abc", {}, false},
      {"set word with a blank", u"abc", false,
       [](WordSymbInfo* b) {
         // The blank refuses the word as a whole; the letters before it are not written either.
         const WordRecord w = Word(u"a c");
         return SymbBufSetWord(b, &w, 1);
       },
       StatusCharNotAllowed, u"abc", {}, false},
      {"set word of length 0", u"abc", false,
       [](WordSymbInfo* b) {
         const WordRecord w = Word(u"");
         return SymbBufSetWord(b, &w, 1);
       },
       StatusOutOfRange, u"abc", {}, false},
      {"set word of length 65", u"abc", false,
       [](WordSymbInfo* b) {
         // The length is raised after building, since the record holds 64 characters and the claim
         // must exceed that.
         WordRecord w = Word(u"xyz");
         w.length = 65;
         return SymbBufSetWord(b, &w, 1);
       },
       StatusOutOfRange, u"abc", {}, false},
      {"set word, completion too long", u"abc", false,
       [](WordSymbInfo* b) {
         // The word itself fits; it is extraLength that is out of range.
         const WordRecord w = Word(u"xyz", 65);
         return SymbBufSetWord(b, &w, 1);
       },
       StatusOutOfRange, u"abc", {}, false},
      {"set null word", u"abc", false, [](WordSymbInfo* b) { return SymbBufSetWord(b, nullptr, 1); },
       StatusBadParameter, u"abc", {}, false},
      {"set longer word", u"ab", false,
       [](WordSymbInfo* b) {
         // The first two symbols match and stay, so marks fall on the two added positions, 2 and
         // 3.
         const WordRecord w = Word(u"abcd");
         return SymbBufSetWord(b, &w, 1);
       },
       StatusOk, u"abcd", {2, 3}, true},
  };
  for (const EditCase& c : cases) {
    auto b = NewBuffer();
    b->flags = 0;
    Type(b.get(), c.typed);
    Observer obs{};
    // Attached after typing, so the marks come from the operation alone.
    ASSERT_EQ(SymbBufSetObserver(b.get(), 0, &obs, nullptr), StatusOk);
    // Set after typing as well, because a change to the buffer drops the lock.
    b->locked = c.locked ? 1 : 0;
    b->autoCapState = 1;
    b->lowerCaseHint = 1;
    EXPECT_EQ(c.op(b.get()), c.status) << c.name;
    EXPECT_EQ(Spelled(*b), c.after) << c.name;
    EXPECT_EQ(Marked(obs.marks.symbolChanged), c.symbolMarks) << c.name;
    EXPECT_EQ(obs.marks.changedMark != 0, c.changedMark) << c.name;
    // A successful change releases the lock; refusals and calls that change nothing leave it out
    // of this check.
    if (c.changedMark) {
      EXPECT_EQ(b->locked, 0) << c.name;
    }
    // Both hints belong to the start of a word and are dropped when the buffer becomes empty.
    // Calls refused with the empty status reset them too, although they report an error.
    if ((c.status == StatusOk && c.after.empty()) || c.status == StatusSymbolBufferEmpty) {
      EXPECT_EQ(b->autoCapState, 0u) << c.name;
      EXPECT_EQ(b->lowerCaseHint, 0) << c.name;
    }
    // Freed slots are cleared.
    for (int i = b->symbolCount; i < SymbMaxSymbols; ++i) {
      ASSERT_EQ(b->symbols[i].groups[0].chars[0], 0) << c.name << " slot " << i;
    }
  }
}

// Tries all combinations in which the block fits both at its old and its new place, including n =
// 0. The target index is counted in the text after the block has been taken out: for "abcde", from
// 0, to 2, n 3, removing "abc" leaves "de", and inserting at 2 gives "deabc".
TEST(SymbBuf, MoveMatchesRotation) {
  for (int count : {1, 2, 5, 8}) {
    for (int from = 0; from < count; ++from) {
      for (int to = 0; to < count; ++to) {
        for (int n = 0; from + n <= count && to + n <= count; ++n) {
          auto b = NewBuffer();
          std::u16string text;
          for (int i = 0; i < count; ++i) text += char16_t(u'a' + i);
          Type(b.get(), text);
          // Reference: take the block out, insert it again at `to`.
          std::u16string expected = text;
          const std::u16string block = expected.substr(from, n);
          expected.erase(from, n);
          expected.insert(to, block);
          ASSERT_EQ(SymbBufMoveSymbols(b.get(), u8(from), u8(to), u8(n)), StatusOk)
              << count << " " << from << " " << to << " " << n;
          ASSERT_EQ(Spelled(*b), expected) << count << " " << from << " " << to << " " << n;
          // The second case form must travel with its symbol; comparing the first characters alone
          // would not show an entry that was moved in part.
          for (int i = 0; i < count; ++i) ASSERT_EQ(b->symbols[i].groups[0].altChars[0], CharUpper(expected[i]));
        }
      }
    }
  }
}

// Let k be the index after the last locked symbol, here 3. A move is refused when to < k < from +
// n, since it would carry symbols from behind the chosen word's end to a place inside it. The
// calls below probe both sides of this condition.
TEST(SymbBuf, MoveRefusesToCarryAChosenWordsEnd) {
  auto b = NewBuffer();
  Type(b.get(), u"abcdef");
  b->symbols[2].exactLocked = 1;  // k = 3
  EXPECT_EQ(SymbBufMoveSymbols(b.get(), 1, 0, 3), StatusNotDone);  // from + n = 4 > 3 > to
  EXPECT_EQ(Spelled(*b), u"abcdef");
  EXPECT_EQ(SymbBufMoveSymbols(b.get(), 0, 3, 2), StatusOk);  // to = 3 is not below k
  EXPECT_EQ(Spelled(*b), u"cdeabf");
  b = NewBuffer();
  Type(b.get(), u"abcdef");
  // The value 2 counts as locked just as 1 does.
  b->symbols[2].exactLocked = 2;
  // The block starts behind the word: from + n = 6 is above 3 and the target 0 is below it, so it
  // is refused.
  EXPECT_EQ(SymbBufMoveSymbols(b.get(), 4, 0, 2), StatusNotDone);
  EXPECT_EQ(SymbBufMoveSymbols(b.get(), 1, 2, 3), StatusNotDone);
  // This block lies inside the word: from + n = 2 does not pass 3, so reordering there is allowed.
  EXPECT_EQ(SymbBufMoveSymbols(b.get(), 1, 0, 1), StatusOk);
  EXPECT_EQ(Spelled(*b), u"bacdef");
}

TEST(SymbBuf, DeleteLastTakesAStringRunTogether) {
  auto b = NewBuffer();
  Type(b.get(), u"abcde");
  // b, c, d: one string key's run; e a second run of its own.
  for (int i = 1; i <= 4; ++i) b->symbols[i].kind = SymbKindStringRun;
  b->symbols[1].runId = b->symbols[2].runId = b->symbols[3].runId = 7;
  b->symbols[4].runId = 8;
  // Symbols of the string-run kind are removed together as long as they share a run id. The last
  // one, e, has id 8 and goes alone; the next call takes b, c and d, which share id 7.
  ASSERT_EQ(SymbBufDeleteLast(b.get()), StatusOk);
  EXPECT_EQ(Spelled(*b), u"abcd");
  ASSERT_EQ(SymbBufDeleteLast(b.get()), StatusOk);
  EXPECT_EQ(Spelled(*b), u"a");
  b->shiftState = 1;
  b->autoCapState = 1;
  // This removes the last remaining symbol, which also resets the shift state and the capital
  // state.
  ASSERT_EQ(SymbBufDeleteLast(b.get()), StatusOk);
  EXPECT_EQ(b->shiftState, 0);
  EXPECT_EQ(b->autoCapState, 0u);
}

TEST(SymbBuf, SetWordFixesExactCharactersAndLocksTheEnd) {
  auto b = NewBuffer();
  Type(b.get(), u"abcde");
  Observer obs{};
  ASSERT_EQ(SymbBufSetObserver(b.get(), 0, &obs, nullptr), StatusOk);
  WordRecord w = Word(u"xyz");
  ASSERT_EQ(SymbBufSetWord(b.get(), &w, 2), StatusOk);
  // Five symbols are cut to the three of the word; the first-character entries of the kept symbols
  // are not what this test reads, but their exact characters.
  ASSERT_EQ(b->symbolCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b->symbols[i].exactChar, w.chars[i]);
  EXPECT_EQ(b->symbols[0].exactLocked, 0);
  EXPECT_EQ(b->symbols[1].exactLocked, 0);
  EXPECT_EQ(b->symbols[2].exactLocked, 1);
  EXPECT_EQ(b->symbols[2].lockedLanguageSlot, 2);
  EXPECT_TRUE(Marked(obs.marks.wordMarks).empty());

  b = NewBuffer();
  Type(b.get(), u"f");
  b->shiftState = 2;
  ASSERT_EQ(SymbBufSetObserver(b.get(), 0, &obs, nullptr), StatusOk);
  // The record still carries marks from the first buffer, which would mix with those expected
  // below.
  obs = {};
  w = Word(u"for", 1);
  ASSERT_EQ(SymbBufSetWordDefault(b.get(), &w), StatusOk);
  ASSERT_EQ(Spelled(*b), u"for");
  EXPECT_EQ(b->symbols[0].exactLocked, 0);
  // With extraLength 1 there are two locks: at 3 - 1 - 1 = 1, the last symbol before the
  // completion, and at 2, the end of the word. The plain word above has its single lock at the
  // end.
  EXPECT_EQ(b->symbols[1].exactLocked, 1);
  EXPECT_EQ(b->symbols[2].exactLocked, 1);
  EXPECT_EQ(b->symbols[2].lockedLanguageSlot, 3);
  EXPECT_EQ(b->symbols[1].shift, 2);  // caps lock carries over to the added symbols
  EXPECT_EQ(Marked(obs.marks.wordMarks), (std::vector<int>{1, 2}));

  // On an empty buffer the added symbols are unshifted whatever the shift state.
  b = NewBuffer();
  b->shiftState = 2;
  w = Word(u"ab");
  ASSERT_EQ(SymbBufSetWord(b.get(), &w, 1), StatusOk);
  EXPECT_EQ(b->symbols[0].shift, 0);
}

TEST(SymbBuf, SetFromTextRebuildsExplicitSymbols) {
  auto b = NewBuffer();
  Type(b.get(), u"zz");
  Observer obs{};
  ASSERT_EQ(SymbBufSetObserver(b.get(), 0, &obs, nullptr), StatusOk);
  WordRecord w = Word(u"HeLlo");
  SymbBufSetFromText(b.get(), &w);
  ASSERT_EQ(Spelled(*b), u"hello");
  // The case of the text becomes the shift of each symbol, since the stored first character is
  // lower case: H and L give 1, e gives 0.
  EXPECT_EQ(b->symbols[0].shift, 1);
  EXPECT_EQ(b->symbols[1].shift, 0);
  EXPECT_EQ(b->symbols[2].shift, 1);
  // A rebuild is reported as a reset of the whole buffer and leaves no marks on single symbols.
  EXPECT_TRUE(Marked(obs.marks.symbolChanged).empty());
  EXPECT_EQ(obs.marks.resetMark, 1);

  w = Word(u"ab cd");
  SymbBufSetFromText(b.get(), &w);
  // A blank inside the text leaves the buffer empty: neither the earlier "hello" nor the beginning
  // "ab" remains.
  EXPECT_EQ(b->symbolCount, 0);

  Type(b.get(), u"q");
  w = Word(u"");
  SymbBufSetFromText(b.get(), &w);
  // Length 0 is ignored instead of clearing, unlike the text with a blank above.
  EXPECT_EQ(Spelled(*b), u"q");
  w.length = 200;  // a record claiming more than it holds is ignored
  SymbBufSetFromText(b.get(), &w);
  EXPECT_EQ(Spelled(*b), u"q");
}

TEST(SymbBuf, ClearEmptiesButKeepsFlagsHistoryAndObservers) {
  auto b = NewBuffer();
  Type(b.get(), u"abc");
  Observer obs{};
  ASSERT_EQ(SymbBufSetObserver(b.get(), 2, &obs, nullptr), StatusOk);
  b->flags = SymbFlagCommitAlways;
  b->shiftState = 1;
  b->autoCapState = 2;
  b->lowerCaseHint = 3;
  // Clearing sets this back to 1, which makes the next saved word take a new history slot instead
  // of overwriting the current one.
  b->newWord = 0;
  ASSERT_EQ(SymbBufClear(b.get()), StatusOk);
  EXPECT_EQ(b->symbolCount, 0);
  EXPECT_EQ(b->symbols[0].groups[0].chars[0], 0);
  EXPECT_EQ(b->shiftState, 0);
  EXPECT_EQ(b->autoCapState, 0u);
  EXPECT_EQ(b->lowerCaseHint, 0);
  EXPECT_EQ(b->newWord, 1);
  EXPECT_EQ(b->flags, SymbFlagCommitAlways);
  EXPECT_EQ(obs.marks.resetMark, 1);
  EXPECT_EQ(obs.marks.changedMark, 1);
  EXPECT_EQ(SymbBufGetObserver(b.get(), 2), &obs);
}

TEST(SymbBuf, ObserversAreMarkedInEverySlotAndOnlySlotZeroIsAskedBeforeEdits) {
  auto b = NewBuffer();
  Observer first{}, second{};
  ASSERT_EQ(SymbBufSetObserver(b.get(), 0, &first, CountEdit), StatusOk);
  ASSERT_EQ(SymbBufSetObserver(b.get(), 1, &second, CountEdit), StatusOk);
  // Valid slots are 0 to 2; setting slot 3 is refused and reading it gives null.
  EXPECT_EQ(SymbBufSetObserver(b.get(), 3, &second, CountEdit), StatusOutOfRange);
  EXPECT_EQ(SymbBufGetObserver(b.get(), 0), &first);
  EXPECT_EQ(SymbBufGetObserver(b.get(), 1), &second);
  EXPECT_EQ(SymbBufGetObserver(b.get(), 3), nullptr);

  Type(b.get(), u"ab");
  EXPECT_EQ(first.edits, 2);
  // The second hook is registered but not called, while its marks are set all the same. Marks go
  // to both slots, the call before an edit to slot 0 alone.
  EXPECT_EQ(second.edits, 0);
  for (Observer* o : {&first, &second}) {
    EXPECT_EQ(Marked(o->marks.symbolChanged), (std::vector<int>{0, 1}));
    EXPECT_EQ(o->marks.changedMark, 1);
  }
  // Takes the mark of symbol 0 away in both observers.
  SymbBufNotifyUnlocked(b.get(), 0);
  EXPECT_EQ(Marked(first.marks.symbolChanged), (std::vector<int>{1}));
  EXPECT_EQ(Marked(second.marks.symbolChanged), (std::vector<int>{1}));
  // In contrast to the call above, this clears the mark in slot 0 and leaves the one in slot 1.
  SymbBufClearPrimaryMark(b.get(), 1);
  EXPECT_TRUE(Marked(first.marks.symbolChanged).empty());
  EXPECT_EQ(Marked(second.marks.symbolChanged), (std::vector<int>{1}));
  SymbBufNotifyLocked(b.get(), 5);
  EXPECT_EQ(Marked(second.marks.wordMarks), (std::vector<int>{5}));
  // Indexes past the arrays are ignored, not written.
  SymbBufNotifySymbol(b.get(), 200);
  SymbBufNotifyLocked(b.get(), 64);
  EXPECT_EQ(Marked(second.marks.wordMarks), (std::vector<int>{5}));

  // Both are set by hand so that the notification can be seen to reset them.
  b->reselected = 1;
  b->locked = 1;
  SymbBufNotifyChanged(b.get());
  EXPECT_EQ(b->reselected, 0);
  EXPECT_EQ(b->locked, 0);
}

// The list's hook may write the highlighted word into the buffer before the edit.
WordSymbInfo* g_hookBuffer = nullptr;
void CommitHighlighted(void*) {
  // Without symbols or a list index there is nothing to commit, so an ordinary edit passes through
  // the hook unchanged.
  if (g_hookBuffer->symbolCount == 0 || g_hookBuffer->pendingListIndex == NoListIndex) return;
  const WordRecord w = Word(u"the");
  SymbBufSetWord(g_hookBuffer, &w, 1);
}

TEST(SymbBuf, PrepareEditRunsTheHookWithTheListIndex) {
  auto b = NewBuffer();
  g_hookBuffer = b.get();
  Observer obs{};
  Type(b.get(), u"rhe");
  ASSERT_EQ(SymbBufSetObserver(b.get(), 0, &obs, CommitHighlighted), StatusOk);
  // The index 2 must be stored before the hook runs, as the hook reads it. It then replaces "rhe"
  // with "the", and the full stop is appended after that, giving "the."; in the opposite order the
  // replacement would meet four symbols.
  ASSERT_EQ(SymbBufAddExplicit(b.get(), '.', 0, 2), StatusOk);
  WordRecord out{};
  ASSERT_EQ(SymbBufGetExactWord(b.get(), &out, nullptr, 0), StatusOk);
  EXPECT_EQ(Text(out), u"the.");
  g_hookBuffer = nullptr;
  // Detached together with the global pointer, since the hook dereferences that pointer without a
  // check.
  ASSERT_EQ(SymbBufSetObserver(b.get(), 0, nullptr, nullptr), StatusOk);
}

TEST(SymbBuf, PendingCaseModeAppliesAtTheNextEdit) {
  struct Case {
    u32 mode;
    std::vector<u8> shifts;
    std::u16string exact;
    // Set just by the all-lower mode; the first-upper mode leaves it 0 even for its lower-case
    // letters.
    std::vector<u8> forceLower;
    u8 shiftState;
    u32 flags;
  } cases[] = {
      {CaseModeAllLower, {0, 0, 0}, u"abc", {1, 1, 1}, 0, 0},
      {CaseModeFirstUpper, {1, 0, 0}, u"Abc", {0, 0, 0}, 0, 0},
      {CaseModeAllUpper, {1, 1, 1}, u"ABC", {0, 0, 0}, 2, SymbFlagCapsLock},
  };
  for (const Case& c : cases) {
    auto b = NewBuffer();
    WordRecord w = Word(u"aBc");
    ASSERT_EQ(SymbBufSetWord(b.get(), &w, 1), StatusOk);
    // The one-time shift flag is set beforehand to show that applying a mode removes it. The
    // all-upper mode puts the caps lock flag in its place and sets the shift state to 2.
    b->flags = SymbFlagShiftOnce;
    b->pendingCaseMode = c.mode;
    SymbBufPrepareEdit(b.get(), NoListIndex);
    // The mode rewrites shifts and the fixed exact characters together: "aBc" becomes "Abc" with
    // shifts 1, 0, 0. Changing one without the other would make the symbols disagree with the
    // chosen word.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b->symbols[i].shift, c.shifts[i]) << c.mode << " " << i;
      EXPECT_EQ(b->symbols[i].exactChar, c.exact[i]) << c.mode << " " << i;
      EXPECT_EQ(b->symbols[i].forceLower, c.forceLower[i]) << c.mode << " " << i;
    }
    EXPECT_EQ(b->shiftState, c.shiftState) << c.mode;
    EXPECT_EQ(b->flags, c.flags) << c.mode;
    EXPECT_EQ(b->pendingCaseMode, CaseModeNone);
  }
}

// An edit on an empty buffer starts a new word, so what remains of a reselected one must go: its
// text, its mark and the lock. The list index is stored even so.
TEST(SymbBuf, PrepareEditOnEmptyBufferDropsTheReselectedWord) {
  auto b = NewBuffer();
  b->newWord = 0;
  b->reselectWord = Word(u"old");
  b->reselected = 1;
  b->locked = 1;
  SymbBufPrepareEdit(b.get(), 4);
  EXPECT_EQ(b->pendingListIndex, 4);
  EXPECT_EQ(b->newWord, 1);
  EXPECT_EQ(b->reselectWord.length, 0);
  EXPECT_EQ(b->reselectWord.chars[0], 0);
  EXPECT_EQ(b->reselected, 0);
  EXPECT_EQ(b->locked, 0);
}

// Changes one character in place and returns the value it was given as its result. The tests pass
// 0 and expect StatusOk.
int Uppercase(u32 value, u16* c) {
  *c = CharUpper(*c);
  return static_cast<int>(value);
}

TEST(SymbBuf, ExactWord) {
  auto b = NewBuffer();
  // Filled beforehand so that the zero lengths below prove the record is reset even when there is
  // no word.
  WordRecord out = Word(u"junk", 3);
  EXPECT_EQ(SymbBufGetExactWord(b.get(), &out, nullptr, 0), StatusNoMoreEntries);
  EXPECT_EQ(out.length, 0);
  EXPECT_EQ(out.extraLength, 0);
  EXPECT_EQ(SymbBufGetExactWord(b.get(), nullptr, nullptr, 0), StatusBadParameter);

  // Shift 1 selects the upper-case form, which is how the expected "Abc" gets its capital.
  SymbBufAddExplicit(b.get(), 'a', 1, NoListIndex);
  Type(b.get(), u"bc");
  ASSERT_EQ(SymbBufGetExactWord(b.get(), &out, nullptr, 0), StatusOk);
  EXPECT_EQ(Text(out), u"Abc");
  ASSERT_EQ(SymbBufGetExactWord(b.get(), &out, Uppercase, 0), StatusOk);
  EXPECT_EQ(Text(out), u"ABC");
  ASSERT_EQ(SymbBufCopyExactWord(b.get(), &out, 1, 2, nullptr, 0), StatusOk);
  EXPECT_EQ(Text(out), u"bc");
  EXPECT_EQ(SymbBufCopyExactWord(b.get(), &out, 1, 3, nullptr, 0), StatusOutOfRange);
  EXPECT_EQ(SymbBufCopyExactWord(b.get(), &out, 0xFFFF, 2, nullptr, 0), StatusOutOfRange);

  // A chosen word's characters stand up to its last locked symbol.
  b->symbols[1].exactChar = 'X';
  // The lock on index 1 makes symbols 0 and 1 use their fixed characters, even where none was set;
  // symbol 2 lies behind it and is still read from its group.
  b->symbols[1].exactLocked = 1;
  ASSERT_EQ(SymbBufGetExactWord(b.get(), &out, nullptr, 0), StatusOk);
  EXPECT_EQ(out.chars[0], 0);  // no exact character was fixed for the first symbol
  EXPECT_EQ(out.chars[1], 'X');
  EXPECT_EQ(out.chars[2], 'c');

  // One symbol without an exact form voids the whole word, so the length goes to 0 and no
  // shortened text is returned.
  b->symbols[2].groups[0].labelIndex = NoExactForm;
  EXPECT_EQ(SymbBufGetExactWord(b.get(), &out, nullptr, 0), StatusNoMoreEntries);
  EXPECT_EQ(out.length, 0);
}

TEST(SymbBuf, ExactWordOfWholeGroupsNeverPassesSixtyFourUnits) {
  struct Guarded {
    WordRecord out;
    // Lies behind the output record, so a write past its end changes one of these values.
    u16 guard[32];
  };
  // Sixteen units per symbol make 64, 80 and 128: an exact fit and two overflows.
  for (int symbols : {4, 5, 8}) {
    auto b = NewBuffer();
    Type(b.get(), std::u16string(symbols, u'k'));
    for (int i = 0; i < symbols; ++i) {
      SymbolEntry& s = b->symbols[i];
      s.symbolClass = SymbClassWhole;
      s.groups[0].count = 16;
      // The numbering runs on across symbols, so the output can be checked as one rising sequence
      // from 0x0E01.
      for (int k = 0; k < 16; ++k) s.groups[0].chars[k] = static_cast<u16>(0x0E01 + i * 16 + k);
    }
    Guarded g;
    std::fill(std::begin(g.guard), std::end(g.guard), 0xBEEF);
    const EngineStatus status = SymbBufGetExactWord(b.get(), &g.out, nullptr, 0);
    if (symbols * 16 <= 64) {
      EXPECT_EQ(status, StatusOk);
      EXPECT_EQ(g.out.length, symbols * 16);
    } else {
      EXPECT_EQ(status, StatusOutputTooSmall) << symbols;
      // On overflow the record is filled to its 64 units and the status reports that it was too
      // small.
      EXPECT_EQ(g.out.length, 64);
    }
    for (int k = 0; k < g.out.length; ++k) ASSERT_EQ(g.out.chars[k], 0x0E01 + k);
    for (u16 v : g.guard) ASSERT_EQ(v, 0xBEEF) << symbols;

    // A later symbol without an exact form still means no exact word, however
    // much output came before it.
    SymbBufAddExplicit(b.get(), 'z', 0, NoListIndex);
    b->symbols[symbols].groups[0].labelIndex = NoExactForm;
    EXPECT_EQ(SymbBufGetExactWord(b.get(), &g.out, nullptr, 0), StatusNoMoreEntries) << symbols;
    EXPECT_EQ(g.out.length, 0) << symbols;
    for (u16 v : g.guard) ASSERT_EQ(v, 0xBEEF) << symbols;
  }
}

// One-time shift and caps lock replace each other in the flags, while the commit flag survives
// every shift call and goes just through SymbBufClearFlag. The capital state becomes 2 for a
// one-time shift and 0 for caps lock.
TEST(SymbBuf, FlagAndShiftOperations) {
  auto b = NewBuffer();
  ASSERT_EQ(SymbBufSetFlag(b.get()), StatusOk);
  EXPECT_EQ(b->flags, SymbFlagCommitAlways);
  b->autoCapState = 1;
  b->lowerCaseHint = 1;
  ASSERT_EQ(SymbBufShiftOnce(b.get()), StatusOk);
  EXPECT_EQ(b->autoCapState, 2u);
  EXPECT_EQ(b->lowerCaseHint, 0);
  EXPECT_EQ(b->flags, SymbFlagCommitAlways | SymbFlagShiftOnce);
  EXPECT_EQ(b->shiftState, 1);
  ASSERT_EQ(SymbBufCapsLock(b.get()), StatusOk);
  EXPECT_EQ(b->autoCapState, 0u);
  EXPECT_EQ(b->flags, SymbFlagCommitAlways | SymbFlagCapsLock);
  EXPECT_EQ(b->shiftState, 2);
  b->autoCapState = 1;
  b->lowerCaseHint = 1;
  Type(b.get(), u"a");
  // Typing with shift 0 has put the shift state back to 0, so it is set again; the call below
  // clears the hint when that state was not 0.
  b->shiftState = 2;
  ASSERT_EQ(SymbBufShiftOff(b.get()), StatusOk);
  EXPECT_EQ(b->autoCapState, 1u);  // kept while symbols remain
  EXPECT_EQ(b->lowerCaseHint, 0);  // shift state was not 0
  EXPECT_EQ(b->flags, SymbFlagCommitAlways);
  EXPECT_EQ(b->shiftState, 0);
  b->lowerCaseHint = 1;
  SymbBufDeleteLast(b.get());
  // Deleting the last symbol has reset both values, so they are set once more for the empty-buffer
  // case.
  b->autoCapState = 1;
  b->lowerCaseHint = 1;
  ASSERT_EQ(SymbBufShiftOff(b.get()), StatusOk);
  EXPECT_EQ(b->autoCapState, 0u);
  EXPECT_EQ(b->lowerCaseHint, 1);  // shift state was already 0
  ASSERT_EQ(SymbBufClearFlag(b.get()), StatusOk);
  EXPECT_EQ(b->flags, 0u);
}

TEST(SymbBuf, VersionSequence) {
  auto b = NewBuffer();
  // The accepted sequence is five 1s followed by twenty-seven 2s, 32 symbols in total.
  Type(b.get(), std::u16string(5, u'1') + std::u16string(27, u'2'));
  EXPECT_TRUE(SymbBufIsVersionSequence(b.get()));
  // Changing the final symbol shows that the comparison runs to the end.
  b->symbols[31].groups[0].chars[0] = '3';
  EXPECT_FALSE(SymbBufIsVersionSequence(b.get()));
  b = NewBuffer();
  Type(b.get(), std::u16string(32, u'1'));
  EXPECT_FALSE(SymbBufIsVersionSequence(b.get()));
  b = NewBuffer();
  // This also has 32 symbols, but three 1s and twenty-nine 2s, so the place where the digits
  // change matters as well as the length.
  Type(b.get(), u"1112" + std::u16string(28, u'2'));
  EXPECT_FALSE(SymbBufIsVersionSequence(b.get()));
}

}  // namespace
}  // namespace qwo
