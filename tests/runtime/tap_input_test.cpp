// Strokemod's tap input and the keyboard-database reader under it.
#include <gtest/gtest.h>

#include <functional>

#include "common/status.h"
#include "inputmod/tap_module.h"
#include "kdb_fixture.h"

namespace {

using namespace rt;
using namespace rtt;

// A loaded tap module over one keyboard held in memory.
struct TapRig {
  // The module is built from pointers to kdb and w, so both must be declared before it: members
  // are constructed in this order and destroyed in reverse. A rig therefore has to stay where it
  // was created.
  MemoryKdb kdb;
  std::unique_ptr<WordSymbInfo> w = NewBuffer();
  TapInputModule module{w.get(), nullptr, &kdb, nullptr};

  // With strict set to false the writer also produces keyboards it would otherwise refuse, which
  // the tests for malformed data need.
  explicit TapRig(const kdbwrite::Keyboard& kb, bool strict = true) { kdb.Add(kb.id, Build(kb, strict)); }
  // Takes finished bytes under a freely chosen id, so the id a file is found by can differ from
  // the one in its header, and the bytes may be cut or patched.
  TapRig(u16 id, std::vector<u8> bytes) { kdb.Add(id, std::move(bytes)); }
  // Needs at least one symbol; with a count of 0 the index would wrap around. The reference points
  // into the shared block, so it keeps naming the same slot when more symbols are added.
  const SymbolEntry& Last() const { return w->symbols[w->symbolCount - 1]; }
};

TEST(KdbReader, HeaderAndPageChecks) {
  struct Row {
    const char* what;
    std::function<void(kdbwrite::Keyboard&)> change;
    EngineStatus status;
  };
  // Versions 2 and 4 are both refused, so a newer layout is no more acceptable than an older one.
  // The last three rows empty the page one level deeper each time, and all end in StatusNoKeys.
  const Row rows[] = {
      {"accepted", [](kdbwrite::Keyboard&) {}, StatusOk},
      {"type 1", [](kdbwrite::Keyboard& k) { k.type = 1; }, StatusKdbMismatch},
      {"layout version 2", [](kdbwrite::Keyboard& k) { k.layoutVersion = 2; }, StatusBadDbVersion},
      {"layout version 4", [](kdbwrite::Keyboard& k) { k.layoutVersion = 4; }, StatusBadDbVersion},
      {"format 2", [](kdbwrite::Keyboard& k) { k.format = 2; }, StatusBadDbFormat},
      {"another keyboard's id", [](kdbwrite::Keyboard& k) { k.id = 0x090D; }, StatusKdbMismatch},
      {"no pages", [](kdbwrite::Keyboard& k) { k.pages.clear(); }, StatusPageOutOfRange},
      {"page without regions", [](kdbwrite::Keyboard& k) { k.pages[0].regions.clear(); }, StatusNoKeys},
      {"regions without keys",
       [](kdbwrite::Keyboard& k) {
         for (auto& r : k.pages[0].regions) r.blocks.clear();
       },
       StatusNoKeys},
      {"blocks without keys or lists",
       [](kdbwrite::Keyboard& k) {
         // The blocks themselves stay, so the reader has to look inside them to find that the page
         // offers nothing to tap.
         for (auto& r : k.pages[0].regions)
           for (auto& b : r.blocks) b.keys.clear(), b.lists.clear(), b.cells.clear(), b.rows = 0;
       },
       StatusNoKeys},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kdbwrite::Keyboard kb = TapBoard();
    row.change(kb);
    // The file is always registered as TapBoardId, even in the row that changes k.id. The reader
    // then finds the file and has to notice the mismatch from its header.
    TapRig rig(TapBoardId, Build(kb, false));
    EXPECT_EQ(rig.module.Init(TapBoardId, 0), row.status);
    // After a refused Init the module reports id 0 and not the id it was asked to load.
    EXPECT_EQ(rig.module.GetKeyboardId(), row.status == StatusOk ? TapBoardId : 0);
  }
}

TEST(KdbReader, ReadFailuresAndKeyboardIdZero) {
  TapRig rig(TapBoard());
  EXPECT_EQ(rig.module.Init(0, 0), StatusKeyboardIdZero);
  // Id 0 is turned away before the host is asked for anything.
  EXPECT_EQ(rig.kdb.reads, 0);
  EXPECT_EQ(rig.module.Init(0x0C09, 0), StatusReadFailed);  // the host has no such file

  std::vector<u8> file = Build(TapBoard());
  // The cuts fall early, a little later and halfway through the file, so reading stops at
  // different stages. Each must come out as StatusReadFailed and not as a keyboard with parts left
  // out.
  for (size_t size : {size_t{40}, size_t{54}, file.size() / 2}) {
    SCOPED_TRACE(size);
    TapRig cut(TapBoardId, std::vector<u8>(file.begin(), file.begin() + static_cast<long>(size)));
    EXPECT_EQ(cut.module.Init(TapBoardId, 0), StatusReadFailed);
  }

  // Without a reader object every read fails.
  auto w = NewBuffer();
  TapInputModule orphan(w.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(orphan.Init(TapBoardId, 0), StatusReadFailed);
}

TEST(KdbReader, SetPageRefusalKeepsThePreviousPage) {
  kdbwrite::Keyboard kb = TapBoard();
  // Page 1 is a copy of page 0 that differs in one key. The character that a tap at (50, 150)
  // gives therefore tells which page is in use.
  kb.pages.push_back(kb.pages[0]);
  kb.pages[1].regions[1].blocks[0].keys[0].chars = U(u"y");
  TapRig rig(kb);
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  ASSERT_EQ(rig.module.SetPage(1), StatusOk);
  EXPECT_EQ(rig.module.GetPage(), 1);
  // Pages count from 0, so with two pages number 2 is the first one out of range.
  EXPECT_EQ(rig.module.SetPage(2), StatusPageOutOfRange);
  EXPECT_EQ(rig.module.GetPage(), 1);
  // The page number alone would not prove that the loaded keys survived the refusal, so a tap has
  // to find page 1's key as well.
  ASSERT_EQ(rig.module.ProcessTap(50, 150, NoListPosition), StatusOk);
  EXPECT_EQ(rig.Last().groups[0].lower[0], u'y');  // still page 1's key
}

TEST(KdbReader, VersionTextAfterTheDiagnosticSequence) {
  TapRig rig(TapBoard());
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(rig.module.ProcessTap(10, 10, NoListPosition), StatusOk);
  // Five taps on one key and 26 on another make 31 symbols, one short of a full buffer, so no text
  // may appear yet. The next tap completes the 5 + 27 pattern and writes it.
  for (int i = 0; i < 26; ++i) ASSERT_EQ(rig.module.ProcessTap(10, 150, NoListPosition), StatusOk);
  EXPECT_EQ(rig.w->diagnosticLength, 0);
  ASSERT_EQ(rig.module.ProcessTap(10, 150, NoListPosition), StatusOk);
  // An ASSERT, because the next line reads exactly 31 units and relies on this length instead of a
  // terminator.
  ASSERT_EQ(rig.w->diagnosticLength, 31);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rig.w->diagnosticText), 31),
            u"QWO KDB T03.02 L09.0D.56 V12.34");
}

TEST(KdbReader, VersionTextNeedsRoomFor43Units) {
  MemoryKdb kdb;
  kdb.Add(TapBoardId, Build(TapBoard()));
  ModuleHost host;
  // Used without a module here, the reader gets its bytes through KdbReadForwarder, with this host
  // passed along to name the database object. Both have to outlive the context.
  host.kdb = &kdb;
  tap::KdbContext ctx{};
  ASSERT_EQ(tap::KdbInit(&ctx, TapBoardId, 0, KdbReadForwarder, &host), StatusOk);
  u16 text[43] = {};
  u16 length = 0;
  // The demand is for 43 units although this text has only 31: room is checked before anything is
  // written and not against the actual text. That is why length and text[0] are still 0 after the
  // refusal.
  EXPECT_EQ(KdbGetVersion(&ctx.reader, text, 42, &length), StatusBufferTooSmall);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(KdbGetVersion(&ctx.reader, text, 43, &length), StatusOk);
  EXPECT_EQ(length, 31);
}

TEST(TapInput, SubKeys) {
  TapRig rig(TapBoard());
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);

  // One key with three letters becomes one symbol with a single group: the letters are equal
  // candidates, not alternatives with different weights.
  ASSERT_EQ(rig.module.ProcessTap(10, 10, NoListPosition), StatusOk);
  const SymbolEntry& abc = rig.Last();
  EXPECT_EQ(abc.kind, KindTap);
  EXPECT_EQ(abc.groupCount, 1);
  EXPECT_EQ(Lower(abc.groups[0]), u"abc");
  EXPECT_EQ(abc.groups[0].upper[2], u'C');
  EXPECT_EQ(abc.groups[0].weight, 1);
  EXPECT_EQ(abc.explicitFlag, 1);
  EXPECT_EQ(abc.charClass, 1);
  EXPECT_EQ(abc.changed, 1);
  EXPECT_EQ(rig.w->changed, 1);

  // Twenty characters of a punctuation key fill two groups.
  ASSERT_EQ(rig.module.ProcessTap(49, 99, NoListPosition), StatusOk);  // bottom-right corner is inside
  const SymbolEntry& many = rig.Last();
  // Sixteen characters fill group 0 and the remaining four, q to t, go into group 1. Unlike the
  // one-group abc key, this symbol has explicitFlag 0.
  EXPECT_EQ(many.groupCount, 2);
  EXPECT_EQ(many.groups[0].count, 16);
  EXPECT_EQ(Lower(many.groups[1]), u"qrst");
  EXPECT_EQ(many.explicitFlag, 0);
  EXPECT_EQ(many.charClass, 6);

  // A key without exact form spoils the exact word.
  ASSERT_EQ(rig.module.ProcessTap(60, 60, NoListPosition), StatusOk);
  EXPECT_EQ(rig.Last().groups[0].exactMark, NoExactForm);
  WordRecord word{};
  // One symbol without exact form is enough to refuse the whole word, even though it is the last
  // of three. Asking changes nothing in the buffer, so the count stays 3.
  EXPECT_EQ(rig.module.GetSymbolEditor()->GetExactWord(&word), StatusNoMoreEntries);
  EXPECT_EQ(rig.w->symbolCount, 3);
}

TEST(TapInput, ProbabilityCells) {
  TapRig rig(TapBoard());
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  // This point lies in the grid block, where a cell names several character lists with weights.
  // Each list becomes a group of its own.
  ASSERT_EQ(rig.module.ProcessTap(160, 10, NoListPosition), StatusOk);
  const SymbolEntry& d = rig.Last();
  EXPECT_EQ(d.kind, KindTap);
  EXPECT_EQ(d.groupCount, 2);
  EXPECT_EQ(Lower(d.groups[0]), u"d0");
  // The list under the pen is raised to 255, while its neighbour e1 keeps the 90 stored in the
  // cell.
  EXPECT_EQ(d.groups[0].weight, 255);  // the list under the pen ranks first
  EXPECT_EQ(Lower(d.groups[1]), u"e1");
  EXPECT_EQ(d.groups[1].weight, 90);
  EXPECT_EQ(d.explicitFlag, 0);
  EXPECT_EQ(d.charClass, 1);

  // Beyond the grid's last cell the point belongs to the last column and row.
  ASSERT_EQ(rig.module.ProcessTap(299, 99, NoListPosition), StatusOk);
  EXPECT_EQ(Lower(rig.Last().groups[0]), u"i5");
  EXPECT_EQ(Lower(rig.Last().groups[1]), u"h4");
  EXPECT_EQ(rig.Last().groups[1].weight, 92);

  // The class comes from the list under the pen, not from a neighbour.
  ASSERT_EQ(rig.module.ProcessTap(210, 10, NoListPosition), StatusOk);
  EXPECT_EQ(Lower(rig.Last().groups[0]), u"e1");
  // Key 6 taken by number starts with the same list e1 but ends with class 3, because that path
  // lets each list overwrite the class.
  EXPECT_EQ(rig.Last().charClass, 1);
}

TEST(TapInput, RefusedTaps) {
  TapRig rig(TapBoard());
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  struct Row {
    u32 x, y;
    EngineStatus status;
  };
  // Edges belong to the keyboard: x 299 is still accepted in the grid test above, so 300 is the
  // first column outside.
  const Row rows[] = {
      {300, 10, StatusOutsideKeyboard},   // beyond the right edge
      {10, 200, StatusOutsideKeyboard},   // beyond the bottom edge
      {200, 150, StatusOutsideKeyboard},  // a region with no key under the point
      {120, 60, StatusNoKeys},            // a key-list cell without sub-keys
  };
  for (const Row& row : rows) {
    EXPECT_EQ(rig.module.ProcessTap(row.x, row.y, NoListPosition), row.status) << row.x << "," << row.y;
  }
  // Four refusals in a row have left no symbol behind.
  EXPECT_EQ(rig.w->symbolCount, 0);
}

TEST(TapInput, FunctionKeyWritesNothingEvenWhenFull) {
  TapRig rig(TapBoard());
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  // A function key succeeds without adding a symbol, and changed stays 0, so a selection list
  // built for the present symbols does not become stale.
  EXPECT_EQ(rig.module.ProcessTap(60, 10, NoListPosition), StatusOk);
  EXPECT_EQ(rig.w->symbolCount, 0);
  EXPECT_EQ(rig.w->changed, 0);

  for (int i = 0; i < 32; ++i) ASSERT_EQ(rig.module.ProcessTap(10, 150, NoListPosition), StatusOk);
  // A full buffer refuses both a key-list key and, in the next line, a grid cell. The function key
  // still works because it needs no free slot.
  EXPECT_EQ(rig.module.ProcessTap(10, 10, NoListPosition), StatusSymbolBufferFull);
  EXPECT_EQ(rig.module.ProcessTap(160, 10, NoListPosition), StatusSymbolBufferFull);
  EXPECT_EQ(rig.module.ProcessTap(60, 10, NoListPosition), StatusOk);
  EXPECT_EQ(rig.w->symbolCount, 32);
}

// The reader reports a function key's code to its caller; the module keeps it.
TEST(TapInput, FunctionKeyCodes) {
  MemoryKdb kdb;
  kdb.Add(TapBoardId, Build(TapBoard()));
  ModuleHost host;
  host.kdb = &kdb;
  auto w = NewBuffer();
  tap::KdbContext ctx{};
  ASSERT_EQ(tap::KdbInit(&ctx, TapBoardId, 0, KdbReadForwarder, &host), StatusOk);
  // Starts at a value that no key here returns, so the code seen afterwards must have been written
  // by the call.
  u16 code = 0xFFFF;
  ASSERT_EQ(tap::KdbProcessTap(&ctx, w.get(), 75, 25, NoListPosition, &code, nullptr), StatusOk);
  EXPECT_EQ(code, 0x0D);
  // Key 0 is a character key. It sets the code to 0 instead of leaving the 0x0D of the tap before,
  // so a caller can read the code after each successful call without clearing it.
  ASSERT_EQ(tap::KdbProcessKey(&ctx, w.get(), 0, NoListPosition, &code, nullptr), StatusOk);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(tap::KdbProcessKey(&ctx, w.get(), 1, NoListPosition, &code, nullptr), StatusOk);
  EXPECT_EQ(code, 0x0D);
  // Of the three successful calls only the character key added a symbol.
  EXPECT_EQ(w->symbolCount, 1);
  // The place for the code is required even though not every key has one to report.
  EXPECT_EQ(tap::KdbProcessTap(&ctx, w.get(), 75, 25, NoListPosition, nullptr, nullptr), StatusBadParameter);
  EXPECT_EQ(tap::KdbProcessTap(nullptr, w.get(), 75, 25, NoListPosition, &code, nullptr), StatusBadParameter);
}

TEST(TapInput, StringKeyWritesARun) {
  TapRig rig(TapBoard());
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  ISymbolEditor* editor = rig.module.GetSymbolEditor();
  // With x in front, the run starts at index 1. That shows keyIndex counts from the start of the
  // run and not from the start of the buffer.
  ASSERT_EQ(editor->AddExplicit(u'x', 0, NoListPosition), StatusOk);
  ASSERT_EQ(rig.module.ProcessTap(120, 10, NoListPosition), StatusOk);
  ASSERT_EQ(rig.w->symbolCount, 4);
  EXPECT_EQ(FirstChars(*rig.w), u"xcom");
  for (u8 k = 0; k < 3; ++k) {
    const SymbolEntry& s = rig.w->symbols[1 + k];
    EXPECT_EQ(s.kind, KindStringChar);
    EXPECT_EQ(s.keyIndex, k);
    EXPECT_EQ(s.groupCount, 1);
    EXPECT_EQ(s.groups[0].count, 1);
    EXPECT_EQ(s.groups[0].weight, 2);
    EXPECT_EQ(s.explicitFlag, 1);
    // Only the run's first symbol has class 4, which makes the exact word take all characters of a
    // group. Its group count is 1, so it gives just c, and o and m come from their own symbols
    // without doubling.
    EXPECT_EQ(s.charClass, k == 0 ? 4 : 0);
  }
  EXPECT_EQ(rig.w->symbols[1].groups[0].lower[1], 0);  // the rest of the text is cleared
  WordRecord word{};
  ASSERT_EQ(editor->GetExactWord(&word), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(word.chars), word.length), u"xcom");

  // Deleting the run's last character removes the run.
  ASSERT_EQ(editor->DeleteLast(), StatusOk);
  EXPECT_EQ(FirstChars(*rig.w), u"x");

  // At 30 symbols only two characters fit; deleting then removes both.
  ASSERT_EQ(editor->Clear(), StatusOk);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(editor->AddExplicit(u'x', 0, NoListPosition), StatusOk);
  // The run is cut to fit and the tap still succeeds, unlike an ordinary key at a full buffer. The
  // last symbol is then o with keyIndex 1, so deleting removes two: 32 - 2 = 30.
  ASSERT_EQ(rig.module.ProcessTap(120, 10, NoListPosition), StatusOk);
  EXPECT_EQ(rig.w->symbolCount, 32);
  EXPECT_EQ(FirstChars(*rig.w).substr(30), u"co");
  ASSERT_EQ(editor->DeleteLast(), StatusOk);
  EXPECT_EQ(rig.w->symbolCount, 30);
}

TEST(TapInput, ShiftStates) {
  TapRig rig(TapBoard());
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  // The module takes small numbers, 1 for shift and 2 for caps lock, and translates them into the
  // case values kept in the shared block.
  ASSERT_EQ(rig.module.SetShiftState(1), StatusOk);
  EXPECT_EQ(rig.w->shiftState, CaseShift);
  EXPECT_EQ(rig.module.GetShiftState(), 1);
  ASSERT_EQ(rig.module.ProcessTap(10, 10, NoListPosition), StatusOk);
  EXPECT_EQ(rig.Last().caseFlag, CaseShift);
  // The symbol keeps its own caseFlag, so spending the shift does not alter the letter just
  // tapped, only the ones that follow.
  EXPECT_EQ(rig.module.GetShiftState(), 0);  // one-shot shift is spent
  ASSERT_EQ(rig.module.ProcessTap(10, 10, NoListPosition), StatusOk);
  EXPECT_EQ(rig.Last().caseFlag, CaseNone);

  ASSERT_EQ(rig.module.SetShiftState(2), StatusOk);
  // Two taps, because the first alone could not tell caps lock from a one-shot shift.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(rig.module.ProcessTap(10, 10, NoListPosition), StatusOk);
    EXPECT_EQ(rig.Last().caseFlag, CaseCapsLock);
  }
  EXPECT_EQ(rig.module.GetKdbFlags(), KdbCapsLockFlag);
  ASSERT_EQ(rig.module.SetShiftState(9), StatusOk);  // any other value: off
  EXPECT_EQ(rig.module.GetKdbFlags(), 0u);
  EXPECT_EQ(rig.w->shiftState, CaseNone);
}

TEST(TapInput, KeyNumbers) {
  TapRig rig(TapBoard());
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  // Keys are numbered from 0 straight through the page's blocks and regions: 0 and 1 are in the
  // key-list block, 6 is in the grid, and 11, the last, is z.
  ASSERT_EQ(rig.module.ProcessKey(0, NoListPosition), StatusOk);
  EXPECT_EQ(Lower(rig.Last().groups[0]), u"abc");
  EXPECT_EQ(rig.module.ProcessKey(1, NoListPosition), StatusOk);  // the function key
  EXPECT_EQ(rig.w->symbolCount, 1);

  // A grid key by number: the cell that offers it with the greatest weight, weights kept.
  ASSERT_EQ(rig.module.ProcessKey(6, NoListPosition), StatusOk);
  const SymbolEntry& e = rig.Last();
  EXPECT_EQ(Lower(e.groups[0]), u"e1");
  EXPECT_EQ(e.groups[0].weight, 200);
  EXPECT_EQ(Lower(e.groups[1]), u"f2");
  EXPECT_EQ(e.groups[1].weight, 91);
  EXPECT_EQ(e.charClass, 3);  // every list's type is written; the last one stays
  EXPECT_EQ(e.explicitFlag, 0);

  ASSERT_EQ(rig.module.ProcessKey(11, NoListPosition), StatusOk);
  EXPECT_EQ(Lower(rig.Last().groups[0]), u"z");
  EXPECT_EQ(rig.module.ProcessKey(12, NoListPosition), StatusBadLength);
  // Cut to 16 bits this number would become 0 and type abc, so the range check has to see the full
  // width.
  EXPECT_EQ(rig.module.ProcessKey(0x10000, NoListPosition), StatusBadLength);  // not key 0
  // Keys 0, 6 and 11 each added one symbol; the function key and the two refused numbers added
  // none.
  EXPECT_EQ(rig.w->symbolCount, 3);
}

// Cell (column c, row r) of a key-list key uses table entry (r + 1) x c.
TEST(TapInput, KeyListCellTableIndex) {
  kdbwrite::Keyboard kb;
  kb.id = TapBoardId;
  kdbwrite::Page page;
  page.rect = R(0, 0, 149, 99);
  kdbwrite::Region region;
  region.rect = page.rect;
  kdbwrite::Block block;
  block.rect = page.rect;
  block.rows = 2, block.columns = 3, block.cellWidth = 50, block.cellHeight = 50;
  // Since both keys contain every tapped point, geometry cannot decide between them. Only the
  // candidate list that the table names for the cell can.
  block.keys = {CharKey(page.rect, u"p"), CharKey(page.rect, u"q")};  // both cover the block
  region.blocks = {block};
  page.regions = {region};
  kb.pages = {page};
  std::vector<u8> file = Build(kb);
  // This is an offset and not a pointer, so it stays right when the two appends below make the
  // file grow.
  const u32 at = FirstBlockOffset(file);
  const u16 onlyP = AppendCandidates(&file, at, {0});
  const u16 onlyQ = AppendCandidates(&file, at, {1});
  const u16 table = Get16(file, at + 16);
  // Entry 2 is the only one that leads to q. Five entries are enough, since the largest index is
  // (1 + 1) x 2 = 4. The table's position is stored relative to the block, hence at + table.
  for (u32 e = 0; e < 5; ++e) Put16(&file, at + table + 2 * e, e == 2 ? onlyQ : onlyP);

  TapRig rig(TapBoardId, file);
  ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
  struct Row {
    u32 x, y;
    char16_t key;
  };
  // With 50-unit cells, (75, 75) is column 1, row 1 and gives 2 x 1 = 2; (125, 25) is column 2,
  // row 0 and gives 1 x 2 = 2. Both reach q. The others give 1, 0 and 4 and reach p.
  const Row rows[] = {{75, 75, u'q'}, {125, 25, u'q'}, {75, 25, u'p'}, {25, 75, u'p'}, {125, 75, u'p'}};
  for (const Row& row : rows) {
    ASSERT_EQ(rig.module.ProcessTap(row.x, row.y, NoListPosition), StatusOk);
    EXPECT_EQ(rig.Last().groups[0].lower[0], row.key) << row.x << "," << row.y;
  }
}

// Databases the writer makes only when told to: the reader refuses them cleanly.
TEST(TapInput, MalformedKeysAreRefused) {
  struct Row {
    const char* what;
    std::function<void(kdbwrite::Keyboard&)> change;
    // When byNumber is set, x holds the key number and y is not used.
    u32 x, y;
    bool byNumber;
    EngineStatus status;
  };
  // The first region holds both kinds of block: block 0 lists keys with rectangles, and block 1 is
  // the probability grid.
  auto keyBlock = [](kdbwrite::Keyboard& k) -> kdbwrite::Block& { return k.pages[0].regions[0].blocks[0]; };
  auto gridBlock = [](kdbwrite::Keyboard& k) -> kdbwrite::Block& { return k.pages[0].regions[0].blocks[1]; };
  const Row rows[] = {
      {"cell width 0", [&](kdbwrite::Keyboard& k) { keyBlock(k).cellWidth = 0; }, 10, 10, false,
       StatusOutsideKeyboard},
      {"cell height 0", [&](kdbwrite::Keyboard& k) { gridBlock(k).cellHeight = 0; }, 160, 10, false,
       StatusOutsideKeyboard},
      {"no columns", [&](kdbwrite::Keyboard& k) { keyBlock(k).columns = 0; }, 10, 10, false,
       StatusOutsideKeyboard},
      {"no rows in a grid tapped", [&](kdbwrite::Keyboard& k) { gridBlock(k).rows = 0; }, 160, 10, false,
       StatusOutsideKeyboard},
      {"no rows in a grid by number", [&](kdbwrite::Keyboard& k) { gridBlock(k).rows = 0; }, 5, 0, true,
       StatusOutsideKeyboard},
      {"17 characters without kind 6",
       [&](kdbwrite::Keyboard& k) { keyBlock(k).keys[0].chars = U(u"abcdefghijklmnopq"); }, 10, 10, false,
       StatusNotDone},
      {"list of 17 characters",
       [&](kdbwrite::Keyboard& k) { gridBlock(k).lists[0].chars = U(u"abcdefghijklmnopq"); }, 160, 10, false,
       StatusTooManyChars},
      {"cell of 17 groups",
       [&](kdbwrite::Keyboard& k) {
         // A symbol has room for sixteen groups, so seventeen pairs are one too many. Cell 0 is
         // the one under the tap at (160, 10).
         std::vector<kdbwrite::CellPair> pairs(17, kdbwrite::CellPair{1, 5});
         gridBlock(k).cells[0] = pairs;
       },
       160, 10, false, StatusNotDone},
      {"cell of 17 groups by number",
       [&](kdbwrite::Keyboard& k) {
         // Weight 250 is above the 200 that key 6 normally finds, so the search for its best cell
         // settles on this one and meets the seventeen groups.
         std::vector<kdbwrite::CellPair> pairs(17, kdbwrite::CellPair{1, 250});
         gridBlock(k).cells[1] = pairs;
       },
       6, 0, true, StatusNotDone},
      {"empty cell", [&](kdbwrite::Keyboard& k) { gridBlock(k).cells[0].clear(); }, 160, 10, false,
       StatusNoKeys},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kdbwrite::Keyboard kb = TapBoard();
    row.change(kb);
    TapRig rig(kb, false);
    // Loading succeeds in every row: these conditions come to light only when the key or cell is
    // used, so each tap or key call has to check them itself.
    ASSERT_EQ(rig.module.Init(TapBoardId, 0), StatusOk);
    const EngineStatus status = row.byNumber ? rig.module.ProcessKey(row.x, NoListPosition)
                                             : rig.module.ProcessTap(row.x, row.y, NoListPosition);
    EXPECT_EQ(status, row.status);
    // The count alone would not reveal a slot that was partly filled before the refusal, so the
    // first slot is examined as well.
    EXPECT_EQ(rig.w->symbolCount, 0);
    EXPECT_EQ(rig.w->symbols[0].groupCount, 0);  // nothing half-written in the shared block
  }
}

}  // namespace
