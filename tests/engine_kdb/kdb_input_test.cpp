// Taps and key presses in ambiguous mode, on one keyboard and on two.
#include "kdb_test_host.h"

namespace kdbtest {
namespace {

// A grid row of five lists over four cells (e is in no cell) above a key-list area.
// Key numbers: 0-4 the lists a-e, 5 xyz, 6 the string key, 7 enter, 8 pq, 9 the
// 20-character punctuation key.
std::string Board(u16 id, const std::string& letters = "abcdexyz") {
  // Letters 0-4 become the lists a-e and letters 5-7 the three-character key, so the string needs
  // eight characters. "ABCDEuvw" gives a second keyboard of the same geometry whose contribution
  // can be told apart by its letters.
  auto ch = [&](int i) { return std::string(1, letters[i]); };
  // The block reaches x = 100 while four columns of 25 cover 0-99, which leaves one unit beyond
  // the last column. List c is offered by three cells with different weights, 60, 255 and 70, and
  // list e by none; KeyNumbers depends on both. Lists are numbered before the keys because the
  // grid region comes first.
  return KeyboardLine(id) +
         "page 0 0 100 59\n"
         "region 0 0 100 19\n"
         "grid 0 0 100 19 rows 1 cols 4 cellw 25 cellh 20\n"
         "list a \"" + ch(0) + "\"\n"
         "list b \"" + ch(1) + "\"\n"
         "list c \"" + ch(2) + "\"\n"
         "list d kind 3 \"" + ch(3) + "\\u00E9\"\n"
         "list e \"" + ch(4) + "\"\n"
         "cell 0 0 a b:120\n"
         "cell 1 0 b a:90 c:60\n"
         "cell 2 0 c b:50 d:40\n"
         "cell 3 0 d c:70\n"
         "region 0 20 100 59\n"
         "keys 0 20 100 59 rows 2 cols 4 cellw 25 cellh 20\n"
         "key 0 20 24 39 \"" + letters.substr(5, 3) + "\"\n"
         "string 25 20 49 39 \".com\"\n"
         "func 50 20 74 39 code 0x0D\n"
         "key 75 20 100 39 label 1 \"pq\"\n"
         "key 0 40 100 59 kind 6 \"0123456789!?.,;:'-()\"\n";
}

// Stores the file without initialising, so that BadCalls can use the untouched context and other
// tests can replace the file first.
class KdbInputTest : public KdbFixture {
 protected:
  void SetUp() override {
    KdbFixture::SetUp();
    host_.files[0x0D09] = Kdb(Board(0x0D09));
  }
};

TEST_F(KdbInputTest, GridTapGivesTheCellsKeysWithWeights) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  ASSERT_EQ(Tap(30, 5), StatusOk);
  ASSERT_EQ(w()->symbolCount, 1);
  const SymbolEntry& s = Last();
  // Column 30 / 25 = 1 in row 0: the cell's own list b comes first with weight 255, then its
  // neighbours with the weights from the cell.
  EXPECT_EQ(Groups(s), "b/255 a/90 c/60");
  EXPECT_EQ(AltChars(s.groups[0]), u"B");
  EXPECT_EQ(s.kind, SymbKindWeighted);
  EXPECT_EQ(s.symbolClass, 1);
  EXPECT_EQ(s.tapX, 30);
  EXPECT_EQ(s.tapY, 5);
  // A tap is identified by its coordinates; the key number stays 0 even though list b is number 1.
  EXPECT_EQ(s.keyNumber, 0);
  EXPECT_EQ(s.layoutFamily, 2);
  EXPECT_EQ(s.exactSymbol, 0);

  // The right edge of a block one unit wider than its grid: the last column.
  ASSERT_EQ(Tap(100, 5), StatusOk);
  // 100 / 25 would be column 4, but columns run from 0 to 3, so the tap must be held to cell 3.
  EXPECT_EQ(Groups(Last()), "d<00E9>/255 c/70");
  EXPECT_EQ(AltChars(Last().groups[0]), u"D\u00C9");
  EXPECT_EQ(Last().symbolClass, 3) << "a tap takes the kind of the cell's own list";
}

// The option drops the neighbours' groups from both taps and key presses. With one group left the
// symbol also changes from SymbKindWeighted to SymbKindSingle.
TEST_F(KdbInputTest, KeyOnlyKeepsTheOwnGroup) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  ASSERT_EQ(KdbOptionOn(ctx()), StatusOk);
  ASSERT_EQ(Tap(30, 5), StatusOk);
  EXPECT_EQ(Groups(Last()), "b/255");
  EXPECT_EQ(Last().kind, SymbKindSingle);
  ASSERT_EQ(Key(2), StatusOk);
  EXPECT_EQ(Groups(Last()), "c/255");
  // Cell 2 lists c, b and d. The class 3 comes from d, although d's group is not in the symbol.
  EXPECT_EQ(Last().symbolClass, 3) << "a key press still takes the kind of the cell's last list";
  ASSERT_EQ(KdbOptionOff(ctx()), StatusOk);
  ASSERT_EQ(Tap(30, 5), StatusOk);
  EXPECT_EQ(Last().groupCount, 3);
}

TEST_F(KdbInputTest, PageAndRegionSearch) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  EXPECT_EQ(Tap(100, 59), StatusOk) << "the page's right and bottom edges are inside";
  EXPECT_EQ(Tap(101, 10), StatusOutsideKeyboard);
  EXPECT_EQ(Tap(10, 60), StatusOutsideKeyboard);
  // The two taps outside the page must leave no symbol behind.
  EXPECT_EQ(w()->symbolCount, 1);

  // The page's left edge is not tested: a region there still takes the tap.
  kdbwrite::Keyboard model = Model(Board(0x0D09));
  // Moves the page's left edge to 50 while the grid still starts at 0, so x = 10 lies left of the
  // page but inside cell 0.
  model.pages[0].rect.left = 50;
  host_.files[0x0D09] = KdbFromModel(model);
  ASSERT_EQ(Init(0x0D09), StatusOk);
  ASSERT_EQ(Tap(10, 5), StatusOk);
  EXPECT_EQ(Chars(Last().groups[0]), u"a");

  // A region without a block under the point hands on to the next; the first of
  // two overlapping regions wins.
  host_.files[0x0A09] = Kdb(
      "keyboard 0x0A09\n"
      "page 0 0 99 99\n"
      "region 0 0 99 99\n"
      "keys 0 0 99 49 rows 1 cols 1 cellw 100 cellh 50\n"
      "key 0 0 99 49 \"top\"\n"
      "region 0 50 99 99\n"
      "keys 0 50 99 99 rows 1 cols 1 cellw 100 cellh 50\n"
      "key 0 50 99 99 \"low\"\n"
      "region 0 50 99 99\n"
      "keys 0 50 99 99 rows 1 cols 1 cellw 100 cellh 50\n"
      "key 0 50 99 99 \"never\"\n"
      "region 200 200 300 300\n"
      "keys 200 200 300 300 rows 1 cols 1 cellw 101 cellh 101\n"
      "key 200 200 300 300 \"far\"\n");
  ASSERT_EQ(Init(0x0A09), StatusOk);
  ASSERT_EQ(Tap(10, 10), StatusOk);
  EXPECT_EQ(Chars(Last().groups[0]), u"top");
  // The first region contains y = 70 but its block ends at 49, so the search goes on to the second
  // region. The third has the same rectangle and would answer "never" if the search did not stop
  // at the first hit.
  ASSERT_EQ(Tap(10, 70), StatusOk);
  EXPECT_EQ(Chars(Last().groups[0]), u"low");
  // A key-list block with a hole: the point is in the block but in no key.
  kdbwrite::Keyboard holes = Model(Board(0x0D09));
  // The key shrinks from 0-24 to 0-10 while its cell stays 25 wide. The tap at x = 15 is then in
  // the first cell but outside the key's own rectangle.
  holes.pages[0].regions[1].blocks[0].keys[0].rect.right = 10;
  host_.files[0x0D09] = KdbFromModel(holes);
  ASSERT_EQ(Init(0x0D09), StatusOk);
  EXPECT_EQ(Tap(15, 25), StatusNoKeys);
}

TEST_F(KdbInputTest, KeyListKeys) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  ASSERT_EQ(Tap(10, 25), StatusOk);
  const SymbolEntry& s = Last();
  // Key-list characters carry weight 0, unlike a grid cell's own list with 255.
  EXPECT_EQ(Groups(s), "xyz/0");
  EXPECT_EQ(AltChars(s.groups[0]), u"XYZ");
  EXPECT_EQ(s.kind, SymbKindSingle);
  EXPECT_EQ(s.symbolClass, 1);
  EXPECT_EQ(s.tapX, 10);
  EXPECT_EQ(s.tapY, 25);
  EXPECT_EQ(s.keyNumber, 0);

  ASSERT_EQ(Tap(80, 25), StatusOk);
  EXPECT_EQ(Last().groups[0].labelIndex, 1);

  // Twenty characters: a full group, then a group of weight 1.
  ASSERT_EQ(Tap(50, 50), StatusOk);
  // A group holds 16 characters. The ten digits and six punctuation marks fill the first one, and
  // the remaining four open the second.
  EXPECT_EQ(Groups(Last()), "0123456789!?.,;:/0 '-()/1");
  EXPECT_EQ(Last().symbolClass, 6);
  // The label belongs to the first group; a continuation group has label index 0.
  EXPECT_EQ(Last().groups[1].labelIndex, 0);
}

TEST_F(KdbInputTest, KeyNumbers) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  ASSERT_EQ(Key(2), StatusOk);
  const SymbolEntry& s = Last();
  // The cell listing c with the greatest weight; weights as stored.
  EXPECT_EQ(Groups(s), "c/255 b/50 d<00E9>/40");
  EXPECT_EQ(s.symbolClass, 3) << "a key press takes the kind of the cell's last list";
  EXPECT_EQ(s.keyNumber, 2);
  EXPECT_EQ(s.tapX, NoTapCoordinate);
  EXPECT_EQ(s.tapY, NoTapCoordinate);
  EXPECT_EQ(s.kind, SymbKindWeighted);
  // A list no cell offers falls back to the first cell.
  ASSERT_EQ(Key(4), StatusOk);
  EXPECT_EQ(Groups(Last()), "a/255 b/120");
  ASSERT_EQ(Key(5), StatusOk);
  EXPECT_EQ(Groups(Last()), "xyz/0");
  EXPECT_EQ(Last().keyNumber, 5);
  u16 code = 0;
  ASSERT_EQ(Key(7, &code), StatusOk);
  EXPECT_EQ(code, 0x0D);
  // Keys 2, 4 and 5 gave one symbol each; the function key 7 returned its code and added none.
  EXPECT_EQ(w()->symbolCount, 3);
  // Five lists and five keys are numbered 0 to 9, so 10 is the first number out of range.
  EXPECT_EQ(Key(10), StatusBadLength);
  EXPECT_EQ(Key(0xFFFF), StatusBadLength);
  EXPECT_EQ(w()->symbolCount, 3);
}

TEST_F(KdbInputTest, ShiftStates) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  SymbBufShiftOnce(w());
  ASSERT_EQ(Tap(10, 25), StatusOk);
  EXPECT_EQ(Last().shift, 1);
  // shiftState keeps the value used for the latest symbol, although the one-shot flag itself is
  // already cleared.
  EXPECT_EQ(w()->shiftState, 1);
  EXPECT_EQ(w()->flags & SymbFlagShiftOnce, 0u) << "a one-shot shift lasts one symbol";
  ASSERT_EQ(Tap(10, 25), StatusOk);
  EXPECT_EQ(Last().shift, 0);
  SymbBufCapsLock(w());
  ASSERT_EQ(Tap(10, 25), StatusOk);
  // Caps lock must survive the tap before it and apply to key presses as well as taps.
  ASSERT_EQ(Key(1), StatusOk);
  EXPECT_EQ(Last().shift, 2);
  EXPECT_EQ(w()->shiftState, 2);
  EXPECT_NE(w()->flags & SymbFlagCapsLock, 0u);
}

// A function key hands its code to the caller and must leave the symbol buffer and the pending
// shift exactly as they were.
TEST_F(KdbInputTest, FunctionKeyAddsNothing) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  ASSERT_EQ(Tap(10, 25), StatusOk);
  SymbBufShiftOnce(w());
  u16 code = 0;
  ASSERT_EQ(Tap(60, 25, &code), StatusOk);
  EXPECT_EQ(code, 0x0D);
  EXPECT_EQ(w()->symbolCount, 1);
  EXPECT_NE(w()->flags & SymbFlagShiftOnce, 0u) << "the one-shot shift waits for a symbol";
}

TEST_F(KdbInputTest, StringKeysBecomeRuns) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  SymbBufShiftOnce(w());
  ASSERT_EQ(Tap(30, 25), StatusOk);
  // Each character of ".com" becomes a symbol of its own, tied together by a shared run id.
  ASSERT_EQ(w()->symbolCount, 4);
  EXPECT_EQ(Spelled(*w()), u".com");
  for (int i = 0; i < 4; ++i) {
    const SymbolEntry& s = w()->symbols[i];
    EXPECT_EQ(s.kind, SymbKindStringRun);
    EXPECT_EQ(s.runId, 0);
    EXPECT_EQ(s.exactSymbol, 1);
    EXPECT_EQ(s.groupCount, 1);
    EXPECT_EQ(s.groups[0].count, 1);
    EXPECT_EQ(s.groups[0].weight, 2);
    EXPECT_EQ(s.groups[0].altChars[0], s.groups[0].chars[0]) << "no case partner";
    // The first symbol of the run carries the key's class and the tap position; the others have
    // class 0 and no coordinate.
    EXPECT_EQ(s.symbolClass, i == 0 ? 4 : 0);
    // The pending one-shot shift is not applied to a string key: its characters are entered as
    // stored.
    EXPECT_EQ(s.shift, 0);
  }
  EXPECT_EQ(w()->symbols[0].tapX, 30);
  EXPECT_EQ(w()->symbols[1].tapX, NoTapCoordinate);
  ASSERT_EQ(Key(6), StatusOk);
  EXPECT_EQ(w()->symbolCount, 8);
  // The new run must differ from the symbol before it, or two neighbouring runs would look like
  // one to the delete. After run 0 it is 1, and after the xyz symbol, whose run id is 0, it is 1
  // again.
  EXPECT_EQ(w()->symbols[4].runId, 1);
  EXPECT_EQ(w()->symbols[7].runId, 1);
  ASSERT_EQ(Tap(10, 25), StatusOk);
  EXPECT_EQ(Last().runId, 0);
  ASSERT_EQ(Tap(30, 25), StatusOk);
  EXPECT_EQ(Last().runId, 1);
  // Deleting takes the whole run.
  ASSERT_EQ(SymbBufDeleteLast(w()), StatusOk);
  // 4 + 4 + 1 + 4 = 13 symbols, less the last run of four, leaves 9.
  EXPECT_EQ(w()->symbolCount, 9);

  // Near the end of the buffer the run is cut at 64 symbols.
  SymbBufClear(w());
  for (int i = 0; i < 62; ++i) ASSERT_EQ(SymbBufAddExplicit(w(), 'k', 0, NoListIndex), StatusOk);
  // Two places are left, so '.' and 'c' are stored and the rest is dropped. The tap still reports
  // StatusOk.
  ASSERT_EQ(Tap(30, 25), StatusOk);
  EXPECT_EQ(w()->symbolCount, 64);
  EXPECT_EQ(w()->symbols[63].groups[0].chars[0], 'c');
}

TEST_F(KdbInputTest, FullBuffer) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(SymbBufAddExplicit(w(), 'k', 0, NoListIndex), StatusOk);
  EXPECT_EQ(Tap(10, 25), StatusSymbolBufferFull);
  EXPECT_EQ(Tap(30, 5), StatusSymbolBufferFull);
  EXPECT_EQ(Key(2), StatusSymbolBufferFull);
  u16 code = 0;
  // A function key needs no place in the buffer, so it works even when 64 symbols are stored.
  EXPECT_EQ(Tap(60, 25, &code), StatusOk);
  EXPECT_EQ(code, 0x0D);
  EXPECT_EQ(w()->symbolCount, 64);
}

// The caller's list position is passed on to the symbol buffer and also noted in the context.
// entryKind tells the two calls apart, and for a key press entryX holds the key number.
TEST_F(KdbInputTest, ValueIsTheListPositionBeforeTheEdit) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  u16 code = 0;
  ASSERT_EQ(KdbProcessTap(ctx(), w(), 10, 25, 3, &code), StatusOk);
  EXPECT_EQ(w()->pendingListIndex, 3);
  EXPECT_EQ(ctx()->entryValue, 3);
  EXPECT_EQ(ctx()->entryKind, 0);
  ASSERT_EQ(KdbProcessKey(ctx(), w(), 5, 7, &code), StatusOk);
  EXPECT_EQ(w()->pendingListIndex, 7);
  EXPECT_EQ(ctx()->entryKind, 1);
  EXPECT_EQ(ctx()->entryX, 5);
}

TEST_F(KdbInputTest, BadCalls) {
  u16 code = 0;
  // Runs before Init on purpose: otherwise valid arguments show that the context's own state is
  // what is refused.
  EXPECT_EQ(KdbProcessTap(ctx(), w(), 10, 25, NoListIndex, &code), StatusNotInitialised);
  ASSERT_EQ(Init(0x0D09), StatusOk);
  EXPECT_EQ(KdbProcessTap(nullptr, w(), 10, 25, NoListIndex, &code), StatusBadParameter);
  EXPECT_EQ(KdbProcessTap(ctx(), nullptr, 10, 25, NoListIndex, &code), StatusBadParameter);
  EXPECT_EQ(KdbProcessTap(ctx(), w(), 10, 25, NoListIndex, nullptr), StatusBadParameter);
  EXPECT_EQ(KdbProcessKey(ctx(), w(), 5, NoListIndex, nullptr), StatusBadParameter);
  // make_unique gives a zeroed buffer. Being non-null is not enough; the symbol buffer must have
  // been initialised.
  auto raw = std::make_unique<WordSymbInfo>();
  EXPECT_EQ(KdbProcessKey(ctx(), raw.get(), 5, NoListIndex, &code), StatusBadParameter);
  // The keyboard stays loaded but no input mode is set, which gives StatusNotDone; after a failed
  // header load the status is StatusNotLoaded instead.
  ctx()->flags = 0;
  EXPECT_EQ(Tap(10, 25), StatusNotDone);
  EXPECT_EQ(Key(5), StatusNotDone);
  EXPECT_EQ(w()->symbolCount, 0);
}

TEST_F(KdbInputTest, ReadFailuresAddNothing) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  for (int allowed = 0; allowed < 12; ++allowed) {
    // The limit is counted from the reads made so far, so each round lets the tap get one read
    // further before the failure.
    host_.failAfter = host_.reads + allowed;
    EXPECT_EQ(Tap(30, 5), StatusReadFailed) << allowed;
    EXPECT_EQ(Key(9), StatusReadFailed) << allowed;
  }
  // A symbol must not appear until all its data has been read, wherever the failure happens.
  EXPECT_EQ(w()->symbolCount, 0);
  host_.failAfter = -1;
  // The integrity check carries on after a short piece, but tap processing treats it as a failed
  // read.
  host_.maxPiece = 3;  // short reads fail inside the keyboard code
  EXPECT_EQ(Tap(30, 5), StatusReadFailed);
  host_.maxPiece = 0;
  EXPECT_EQ(Tap(30, 5), StatusOk);
}

TEST_F(KdbInputTest, DiagnosticSequenceWritesTheVersion) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Key(0), StatusOk);
  // Five presses of key 0 and 26 of key 5 are still one short. The 27th press of key 5 completes
  // the sequence and writes the text.
  for (int i = 0; i < 26; ++i) ASSERT_EQ(Key(5), StatusOk);
  EXPECT_EQ(w()->diagnosticLength, 0);
  ASSERT_EQ(Key(5), StatusOk);
  ASSERT_EQ(w()->diagnosticLength, 31);
  // This board's source sets no content or variant line, so the text shows V01.00 and a last
  // language part of 00.
  EXPECT_EQ(std::u16string(w()->diagnosticText, w()->diagnosticText + 31), u"QWO KDB T03.02 L09.0D.00 V01.00");
}

// --- Bad databases ---------------------------------------------------------

TEST_F(KdbInputTest, TooManyGroupsInACell) {
  kdbwrite::Keyboard model = Model(Board(0x0D09));
  kdbwrite::Block& grid = model.pages[0].regions[0].blocks[0];
  // The first pair is the cell's own list with 255; the others repeat list 1 with weight 9,
  // because only the number of groups matters here.
  std::vector<kdbwrite::CellPair> sixteen(16, {1, 9}), seventeen(17, {1, 9});
  sixteen[0] = seventeen[0] = {0, 255};
  grid.cells[0] = seventeen;
  grid.cells[1] = sixteen;
  host_.files[0x0D09] = KdbFromModel(model, false);
  // Init succeeds all the same: an oversized cell is noticed when a tap or key press uses it.
  ASSERT_EQ(Init(0x0D09), StatusOk);
  EXPECT_EQ(Tap(5, 5), StatusTooManyChars);
  EXPECT_EQ(Key(4), StatusTooManyChars) << "key 4 falls back to the first cell";
  EXPECT_EQ(w()->symbolCount, 0);
  ASSERT_EQ(Tap(30, 5), StatusOk);
  // 16 groups is the largest number that fits in one symbol.
  EXPECT_EQ(Last().groupCount, 16);
}

TEST_F(KdbInputTest, OverlongCharacterLists) {
  kdbwrite::Keyboard model = Model(Board(0x0D09));
  // One more than the 16 characters of a group. A grid list is refused at that length, whereas a
  // key's characters are spread over several groups.
  model.pages[0].regions[0].blocks[0].lists[1].chars.assign(17, 'b');
  auto& keys = model.pages[0].regions[1].blocks[0].keys;
  // 15 * 16 = 240 is the most a key may hold; the 241st character would need a sixteenth group.
  keys[4].chars.assign(240, '.');  // 15 full groups
  keys[0].chars.assign(241, 'x');  // one more
  keys[0].kind = 6;
  host_.files[0x0D09] = KdbFromModel(model, false);
  ASSERT_EQ(Init(0x0D09), StatusOk);
  EXPECT_EQ(Tap(30, 5), StatusTooManyChars);
  EXPECT_EQ(Tap(5, 5), StatusTooManyChars) << "the neighbour's list is too long";
  EXPECT_EQ(Tap(10, 25), StatusTooManyChars);
  EXPECT_EQ(w()->symbolCount, 0);
  ASSERT_EQ(Tap(10, 50), StatusOk);
  EXPECT_EQ(Last().groupCount, 15);
  EXPECT_EQ(Last().groups[14].count, 16);
}

TEST_F(KdbInputTest, GridsWithoutSizeHaveNoKeys) {
  struct Case {
    const char* what;
    int rows, columns, width, height;
  };
  const Case cases[] = {{"cell width 0", 1, 4, 0, 20}, {"cell height 0", 1, 4, 25, 0},
                        {"no rows", 0, 4, 25, 20},      {"no columns", 1, 0, 25, 20}};
  for (const Case& c : cases) {
    kdbwrite::Keyboard model = Model(Board(0x0D09));
    // Both the grid and the key-list block get the bad size, since each works out a cell from the
    // tapped point and a cell size of zero would mean dividing by zero.
    for (kdbwrite::Region& region : model.pages[0].regions) {
      kdbwrite::Block& b = region.blocks[0];
      b.rows = static_cast<u8>(c.rows);
      b.columns = static_cast<u8>(c.columns);
      b.cellWidth = static_cast<u16>(c.width);
      b.cellHeight = static_cast<u16>(c.height);
    }
    host_.files[0x0D09] = KdbFromModel(model, false);
    ASSERT_EQ(Init(0x0D09), StatusOk) << c.what;
    EXPECT_EQ(Tap(30, 5), StatusNoKeys) << c.what;
    EXPECT_EQ(Tap(10, 25), StatusNoKeys) << c.what;
    // A key press has no point to divide by the cell size, so the press is checked just for the
    // cases where there are no cells to search.
    if (c.rows == 0 || c.columns == 0) {
      EXPECT_EQ(Key(2), StatusNoKeys) << c.what;
    }
  }
}

// Every truncation and every single-byte change of a database is refused or read
// sensibly, never read outside the file or the buffer (the sanitizer build checks).
TEST_F(KdbInputTest, DamagedDatabasesAreSafe) {
  const Bytes good = host_.files[0x0D09];
  // Results are ignored on purpose: damaged data may still load and give odd symbols, and what
  // counts is that no access leaves its bounds. The sweep makes 9 * 12 = 108 taps, some beyond the
  // page, and key 10 is out of range on an intact board.
  auto exercise = [&] {
    if (Init(0x0D09) != StatusOk) return;
    for (u16 y = 0; y < 62; y += 7) {
      for (u16 x = 0; x < 104; x += 9) Tap(x, y);
    }
    for (u16 k = 0; k < 11; ++k) Key(k);
    // Multi-tap mode takes other paths through the same data, so the keys are pressed again there.
    KdbSetMultitapMode(ctx(), 0, 0);
    for (u16 k = 0; k < 11; ++k) Key(k);
    Tap(30, 5);
    Tap(10, 25);
    // Empties the buffer so that the next damaged file does not start with a full one.
    SymbBufClear(w());
  };
  for (size_t length = 0; length < good.size(); length += 3) {
    host_.files[0x0D09].assign(good.begin(), good.begin() + static_cast<long>(length));
    exercise();
  }
  for (size_t at = 32; at < good.size(); ++at) {
    // Flips the lowest bit, the highest bit and then the whole byte, giving small, large and
    // inverted values in counts, offsets and lengths.
    for (u8 flip : {0x01, 0x80, 0xFF}) {
      host_.files[0x0D09] = good;
      host_.files[0x0D09][at] ^= flip;
      exercise();
    }
  }
  SUCCEED();
}

// --- Two keyboards -----------------------------------------------------------

class KdbTwoKeyboardTest : public KdbInputTest {
 protected:
  void SetUp() override {
    KdbInputTest::SetUp();
    host_.files[0x0D07] = Kdb(Board(0x0D07, "ABCDEuvw"));
  }
};

// In ambiguous mode both keyboards are asked for each event. Grid cells append their groups, while
// plain key characters are joined into one group.
TEST_F(KdbTwoKeyboardTest, OneSymbolFromBothKeyboards) {
  ASSERT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
  ASSERT_EQ(Tap(30, 5), StatusOk);
  ASSERT_EQ(w()->symbolCount, 1);
  EXPECT_EQ(Groups(Last()), "b/255 a/90 c/60 B/255 A/90 C/60");
  EXPECT_EQ(ctx()->currentKeyboard, 0x0D07) << "the second keyboard is current after the event";
  ASSERT_EQ(Tap(10, 25), StatusOk);
  EXPECT_EQ(Groups(Last()), "xyzuvw/0") << "key characters continue the first keyboard's last group";
  ASSERT_EQ(Key(2), StatusOk);
  EXPECT_EQ(Groups(Last()), "c/255 b/50 d<00E9>/40 C/255 B/50 D<00E9>/40");
  EXPECT_EQ(w()->symbolCount, 3);

  // In the secondary language the secondary keyboard comes first.
  w()->secondaryActive = 1;
  ASSERT_EQ(Tap(30, 5), StatusOk);
  EXPECT_EQ(Groups(Last()), "B/255 A/90 C/60 b/255 a/90 c/60");
  // The keyboard asked last stays current, so reversing the order also reverses this value.
  EXPECT_EQ(ctx()->currentKeyboard, 0x0D09);
}

TEST_F(KdbTwoKeyboardTest, LastSlotAndFullBuffer) {
  ASSERT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
  for (int i = 0; i < 63; ++i) ASSERT_EQ(SymbBufAddExplicit(w(), 'k', 0, NoListIndex), StatusOk);
  // The second keyboard adds to the symbol that the first one opened, so the event needs one free
  // place and not two.
  ASSERT_EQ(Tap(10, 25), StatusOk);
  EXPECT_EQ(w()->symbolCount, 64);
  EXPECT_EQ(Groups(Last()), "xyzuvw/0");
  EXPECT_EQ(Tap(10, 25), StatusSymbolBufferFull);
  EXPECT_EQ(w()->symbolCount, 64);
  // With no place left the event must fail before the second keyboard can extend the symbol
  // already there.
  EXPECT_EQ(Groups(Last()), "xyzuvw/0");
}

TEST_F(KdbTwoKeyboardTest, MergedCellBeyondSixteenGroups) {
  kdbwrite::Keyboard model = Model(Board(0x0D09));
  // Nine groups are fine on either keyboard alone, but merging them gives 18, more than the 16 a
  // symbol can hold.
  std::vector<kdbwrite::CellPair> nine(9, {2, 5});
  nine[0] = {1, 255};
  model.pages[0].regions[0].blocks[0].cells[1] = nine;
  host_.files[0x0D09] = KdbFromModel(model);
  model = Model(Board(0x0D07, "ABCDEuvw"));
  model.pages[0].regions[0].blocks[0].cells[1] = nine;
  host_.files[0x0D07] = KdbFromModel(model);
  ASSERT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
  ASSERT_EQ(Tap(10, 25), StatusOk);
  EXPECT_EQ(Tap(30, 5), StatusTooManyChars);
  // The xyzuvw symbol from the earlier tap survives; the new one is removed completely, including
  // the first keyboard's nine groups.
  EXPECT_EQ(w()->symbolCount, 1) << "the symbol being merged is dropped";
  EXPECT_EQ(Groups(Last()), "xyzuvw/0");
}

TEST_F(KdbTwoKeyboardTest, FunctionKeyOfTheFirstKeyboardEndsTheEvent) {
  // A function key of code 0 (a damaged database) must not pass for a character key.
  for (u16 functionCode : {0x20, 0}) {
    SCOPED_TRACE(functionCode);
    SymbBufClear(w());
    // A primary keyboard without a language is not held to the secondary's layout.
    std::string primary = Board(0x0D00);
    // Turns key 0 of the primary keyboard into a function key while the secondary keeps characters
    // at the same place, so the two disagree about the tapped point.
    primary.replace(primary.find("key 0 20 24 39"), std::string("key 0 20 24 39 \"xyz\"").size(),
                    "func 0 20 24 39 code " + std::to_string(functionCode));
    host_.files[0x0D00] = Kdb(primary, false);
    ASSERT_EQ(Init(0x0D00, 0, 0x0D07, 0), StatusOk);
    ASSERT_EQ(Tap(30, 5), StatusOk);
    const std::string before = Groups(Last());
    // Starts at a value neither case returns, so that a reported code of 0 can be told from an
    // output that was never written.
    u16 code = 0xFFFF;
    ASSERT_EQ(Tap(10, 25, &code), StatusOk);
    EXPECT_EQ(code, functionCode);
    EXPECT_EQ(w()->symbolCount, 1);
    // If the second keyboard were still asked, its uvw would be added to the symbol of the tap
    // before.
    EXPECT_EQ(Groups(Last()), before) << "the committed symbol is not reopened";
    // The other way round the first keyboard gives the symbol and the second adds nothing.
    w()->secondaryActive = 1;
    ASSERT_EQ(Tap(10, 25, &code), StatusOk);
    // Here the secondary keyboard comes first and supplies characters, so the primary's function
    // code is not reported.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(w()->symbolCount, 2);
    EXPECT_EQ(Groups(Last()), "uvw/0");
    // The symbol buffer is shared by both rounds, so the language has to be switched back.
    w()->secondaryActive = 0;
  }
}

TEST_F(KdbTwoKeyboardTest, StringKeyOfTheFirstKeyboardIsTheWholeEvent) {
  ASSERT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
  ASSERT_EQ(Tap(10, 25), StatusOk);
  ASSERT_EQ(Tap(30, 25), StatusOk);
  // One symbol for xyz and four for the string. Had the second keyboard added its own ".com",
  // there would be nine.
  EXPECT_EQ(w()->symbolCount, 5);
  EXPECT_EQ(Spelled(*w()), u"x.com");
  // The last character stands alone, so the second keyboard did not merge its own 'm' into the run
  // either.
  EXPECT_EQ(Groups(w()->symbols[4]), "m/2");
}

}  // namespace
}  // namespace kdbtest
