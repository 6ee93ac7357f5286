// From characters back to keys: the key search, characters as key presses, key
// rectangles, and committed words rebuilt from the history or the keyboard.
#include "core/history.h"
#include "kdb_test_host.h"

namespace kdbtest {
namespace {

// Key numbers: 0-3 the grid lists ma, na, a, mr; 4 xe (narrower than its cell,
// leaving a gap), 5 ye, 6 rss labelled by its last s, 7 an upper-case Q only; 8 a
// string key, 9 a kind-2 key, 10 enter, 11 s.
std::string Board(u16 id) {
  return KeyboardLine(id) +
         "page 0 0 99 59\n"
         "region 0 0 99 19\n"
         "grid 0 0 99 19 rows 1 cols 4 cellw 25 cellh 20\n"
         "list ma \"ma\"\n"
         "list na \"na\"\n"
         "list a \"a\"\n"
         "list mr \"mr\"\n"
         "cell 0 0 ma\n"
         "cell 1 0 na\n"
         "cell 2 0 a mr:50\n"
         "cell 3 0 mr a:90\n"
         "region 0 20 99 59\n"
         "keys 0 20 99 59 rows 2 cols 4 cellw 25 cellh 20\n"
         "key 0 20 19 39 \"xe\"\n"
         "key 25 20 49 39 \"ye\"\n"
         "key 50 20 74 39 label 2 \"rss\"\n"
         "key 75 20 99 39 \"Q\"\n"
         "string 0 40 24 59 \"zz\"\n"
         "key 25 40 49 59 kind 2 \"-\"\n"
         "func 50 40 74 59 code 0x0D\n"
         "key 75 40 99 59 \"s\"\n";
}

// Every field of a symbol, for comparisons that show what differs.
std::string Describe(const SymbolEntry& s) {
  std::ostringstream out;
  out << Groups(s) << " alt";
  for (int g = 0; g < s.groupCount && g < 16; ++g) {
    out << ' ';
    for (u16 c : AltChars(s.groups[g])) out << std::hex << c << '.';
    out << std::dec << "l" << int(s.groups[g].labelIndex);
  }
  out << " exact " << s.exactChar << " tap " << s.tapX << ',' << s.tapY << " kind " << int(s.kind) << " shift "
      << int(s.shift) << " run " << s.runId << " key " << s.keyNumber << " exactSymbol " << int(s.exactSymbol)
      << " class " << int(s.symbolClass) << " locked " << int(s.exactLocked) << " family " << s.layoutFamily
      << " lower " << int(s.forceLower);
  return out.str();
}

class KdbRebuildTest : public KdbFixture {
 protected:
  void SetUp() override {
    KdbFixture::SetUp();
    for (auto [source, id] : {std::pair{"en_qwerty_0d09.kdbsrc", 0x0D09}, {"de_qwertz_0d07.kdbsrc", 0x0D07},
                              {"en_pad12_0a09.kdbsrc", 0x0A09}}) {
      host_.files[static_cast<u16>(id)] = Kdb(ShippedSource(source));
    }
    host_.files[0x0C09] = Kdb(Board(0x0C09));
  }

  // Commits the typed word: into the history, then an empty buffer for the next.
  std::vector<SymbolEntry> Commit(const std::u16string& text) {
    std::vector<SymbolEntry> typed(w()->symbols, w()->symbols + w()->symbolCount);
    SymbBufSaveHistory(w(), reinterpret_cast<const u16*>(text.data()), static_cast<u16>(text.size()));
    SymbBufClear(w());
    return typed;
  }

  EngineStatus Reselect(const std::u16string& text) {
    return KdbSetSymbolsFromWord(ctx(), w(), reinterpret_cast<const u16*>(text.data()), static_cast<u16>(text.size()));
  }

  EngineStatus Char(u16 c, u16* code = nullptr, u8 firstOnly = 0) {
    u16 ignored = 0;
    return KdbProcessChar(ctx(), w(), c, NoListIndex, code != nullptr ? code : &ignored, firstOnly);
  }

  // The symbols as typed, each with the exact character the rebuild gives it.
  void ExpectReplayed(const std::vector<SymbolEntry>& typed, const std::u16string& text) {
    ASSERT_EQ(w()->symbolCount, typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
      SymbolEntry expected = typed[i];
      expected.exactChar = i < text.size() ? text[i] : 0;
      EXPECT_EQ(Describe(w()->symbols[i]), Describe(expected)) << "symbol " << i;
    }
    EXPECT_EQ(std::u16string(w()->reselectWord.chars, w()->reselectWord.chars + w()->reselectWord.length), text);
    EXPECT_EQ(w()->reselectWord.extraLength, 0);
    EXPECT_EQ(w()->reselected, 1);
    EXPECT_EQ(w()->locked, 1);
  }

  // The symbol one key press gives on a fresh buffer.
  SymbolEntry Pressed(u16 key) {
    auto scratch = std::make_unique<WordSymbInfo>();
    SymbBufInit(scratch.get());
    u16 code = 0;
    EXPECT_EQ(KdbProcessKey(ctx(), scratch.get(), key, NoListIndex, &code), StatusOk);
    return scratch->symbols[0];
  }
};

// --- The key search ----------------------------------------------------------------

TEST_F(KdbRebuildTest, KeySearchPrefersAKeysOwnCharacter) {
  ASSERT_EQ(Init(0x0C09), StatusOk);
  struct Case {
    u16 c;
    u8 firstOnly;
    EngineStatus status;
    u16 key;
    u8 inGrid;
    u16 rect[4];
  };
  const Case cases[] = {
      // Second character of lists 0 and 1, first of list 2: the list that is a's own.
      {'a', 0, StatusOk, 2, 1, {50, 0, 75, 20}},
      {'m', 0, StatusOk, 0, 1, {0, 0, 25, 20}},
      // Second character of list 3, first of key 6 (whose label is s): the first in page order.
      {'r', 0, StatusOk, 3, 1, {75, 0, 100, 20}},
      // Key 6's label comes after another s in it, and still makes it s's own key.
      {'s', 0, StatusOk, 6, 0, {50, 20, 74, 39}},
      {'e', 0, StatusOk, 4, 0, {0, 20, 19, 39}},
      {'e', 1, StatusNoKeys, 0xFFFF, 0, {0, 0, 0, 0}},
      {'x', 1, StatusOk, 4, 0, {0, 20, 19, 39}},
      {'r', 1, StatusOk, 6, 0, {50, 20, 74, 39}},
      {'-', 0, StatusOk, 9, 0, {25, 40, 49, 59}},
      // The string key's characters are never looked up; the function key's code is.
      {'z', 0, StatusNoKeys, 0xFFFF, 0, {0, 0, 0, 0}},
      {0x0D, 0, StatusOk, 10, 0, {50, 40, 74, 59}},
      {'q', 0, StatusNoKeys, 0xFFFF, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << char(c.c) << " firstOnly " << int(c.firstOnly));
    u8 inGrid = 9;
    u16 key = 0;
    u16 rect[4] = {1, 1, 1, 1};
    ASSERT_EQ(KdbLocateChar(ctx(), c.c, 0x0C09, 0, &inGrid, &key, rect, c.firstOnly), c.status);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(inGrid, c.inGrid);
    EXPECT_EQ(std::vector<u16>(rect, rect + 4), std::vector<u16>(c.rect, c.rect + 4));
  }
  u8 inGrid = 0;
  u16 key = 0, rect[4];
  EXPECT_EQ(KdbLocateChar(ctx(), 'a', 0x0C09, 0, nullptr, &key, rect, 0), StatusBadParameter);
  EXPECT_EQ(KdbLocateChar(ctx(), 'a', 0x0C09, 0, &inGrid, nullptr, rect, 0), StatusBadParameter);
  EXPECT_EQ(KdbLocateChar(ctx(), 'a', 0x0C09, 0, &inGrid, &key, nullptr, 0), StatusBadParameter);
  EXPECT_EQ(KdbLocateChar(ctx(), 'a', 0x0C09, 1, &inGrid, &key, rect, 0), StatusPageOutOfRange);
}

// A block whose keys cannot be read gives up its region, but the keys after it keep
// their numbers; a character found nowhere readable is a read failure.
TEST_F(KdbRebuildTest, UnreadableBlockKeepsLaterKeyNumbers) {
  std::string source = KeyboardLine(0x0C09) +
                       "page 0 0 99 39\n"
                       "region 0 0 99 19\n"
                       "keys 0 0 49 19 rows 1 cols 1 cellw 50 cellh 20\n"
                       "key 0 0 24 19 \"a\"\n"
                       "key 25 0 49 19 \"b\"\n"
                       "keys 50 0 99 19 rows 1 cols 1 cellw 50 cellh 20\n"
                       "key 50 0 74 19 \"c\"\n"
                       "key 75 0 99 19 \"d\"\n"
                       "region 0 20 99 39\n"
                       "keys 0 20 99 39 rows 1 cols 1 cellw 100 cellh 20\n"
                       "key 0 20 99 39 \"e\"\n";
  Bytes file = Kdb(source);
  const u32 first = BlockOffset(file, 0, 0, 0);
  file[first + 18] = file[first + 19] = 0xFF;  // key 0's record lies outside the file
  host_.files[0x0C09] = file;
  ASSERT_EQ(Init(0x0C09), StatusOk);
  u8 inGrid = 0;
  u16 key = 0, rect[4];
  ASSERT_EQ(KdbLocateChar(ctx(), 'e', 0x0C09, 0, &inGrid, &key, rect, 0), StatusOk);
  EXPECT_EQ(key, 4);
  ASSERT_EQ(Char('e'), StatusOk);
  EXPECT_EQ(Groups(Last()), "e/0");
  EXPECT_EQ(KdbLocateChar(ctx(), 'c', 0x0C09, 0, &inGrid, &key, rect, 0), StatusReadFailed);
  EXPECT_EQ(Char('w'), StatusReadFailed);
  EXPECT_EQ(w()->symbolCount, 1);
}

// --- Characters as key presses -----------------------------------------------------

TEST_F(KdbRebuildTest, CharactersPressTheirKeys) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  struct Case {
    u16 page;
    u16 c;
    EngineStatus status;
    int key;  // the symbol's key number; -1: no symbol
    u16 code;
  };
  const Case cases[] = {
      {0, 'g', StatusOk, 16, 0},
      {0, 'G', StatusOk, 16, 0},  // upper case is the shift state's business
      {0, ',', StatusOk, 29, 0},
      {0, '\'', StatusOk, 31, 0},  // fourth character of the full-stop key
      {0, ' ', StatusOk, -1, 0x20},
      {0, '5', StatusNoKeys, -1, 0},
      {0, 0x20AC, StatusNoKeys, -1, 0},
      {1, '5', StatusOk, 4, 0},
      {1, '@', StatusOk, 18, 0},
      {1, '.', StatusOk, 31, 0},  // the string key ".com" before it is passed over
      {1, 'g', StatusNoKeys, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " char " << c.c);
    ASSERT_EQ(KdbSetPages(ctx(), c.page, 0), StatusOk);
    SymbBufClear(w());
    u16 code = 0xFFFF;
    ASSERT_EQ(Char(c.c, &code), c.status);
    if (c.status == StatusOk) {
      EXPECT_EQ(code, c.code);
    }
    if (c.key < 0) {
      EXPECT_EQ(w()->symbolCount, 0);
      continue;
    }
    ASSERT_EQ(w()->symbolCount, 1);
    EXPECT_EQ(Describe(Last()), Describe(Pressed(static_cast<u16>(c.key))));
  }
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 0, 0), StatusOk);
  EXPECT_EQ(Char('g'), StatusIllegalMode);
  EXPECT_EQ(w()->symbolCount, 0);
}

TEST_F(KdbRebuildTest, CharacterCaseFormsAndTheSecondKeyboard) {
  // A key that holds only the upper-case form is found through it.
  ASSERT_EQ(Init(0x0C09), StatusOk);
  ASSERT_EQ(Char('q'), StatusOk);
  EXPECT_EQ(Groups(Last()), "Q/0");
  EXPECT_EQ(Last().keyNumber, 7);
  // First characters only.
  ASSERT_EQ(Init(0x0A09), StatusOk);
  SymbBufClear(w());
  EXPECT_EQ(Char('b', nullptr, 1), StatusNoKeys);
  ASSERT_EQ(Char('b', nullptr, 0), StatusOk);
  EXPECT_EQ(Groups(Last()), "abc2/0");
  // A character only the secondary keyboard has presses that key on both.
  ASSERT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
  SymbBufClear(w());
  ASSERT_EQ(Char(0x00C4), StatusOk);  // capital a-umlaut
  EXPECT_EQ(Last().keyNumber, 12);
  const std::string groups = Groups(Last());
  EXPECT_EQ(groups.substr(0, 6), "a/255 ");
  EXPECT_NE(groups.find(" a<00E4>/255"), std::string::npos) << groups;
  EXPECT_EQ(Char(0x20AC), StatusNoKeys);
  EXPECT_EQ(w()->symbolCount, 1);
}

// --- Key rectangles ----------------------------------------------------------------

TEST_F(KdbRebuildTest, KeyRectangles) {
  struct Case {
    u16 keyboard, x, y;
    EngineStatus status;
    u16 rect[4];
  };
  const Case cases[] = {
      {0x0A09, 70, 5, StatusOk, {60, 0, 119, 19}},
      {0x0A09, 0, 0, StatusOk, {0, 0, 59, 19}},
      {0x0A09, 179, 79, StatusOk, {120, 60, 179, 79}},  // a function key has one
      {0x0A09, 240, 10, StatusOutsideKeyboard, {0, 0, 0, 0}},
      {0x0A09, 10, 80, StatusOutsideKeyboard, {0, 0, 0, 0}},
      {0x0D09, 30, 10, StatusNoKeys, {0, 0, 0, 0}},  // a grid key
      {0x0D09, 40, 70, StatusNoKeys, {0, 0, 0, 0}},  // the comma, kind 2
      {0x0D09, 100, 70, StatusOk, {60, 60, 179, 79}},
      {0x0C09, 22, 30, StatusNoKeys, {0, 0, 0, 0}},  // between two keys
      {0x0C09, 19, 30, StatusOk, {0, 20, 19, 39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.keyboard << std::dec << " at " << c.x << "," << c.y);
    ASSERT_EQ(Init(c.keyboard), StatusOk);
    u16 rect[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    EXPECT_EQ(KdbGetKeyInfo(ctx(), c.x, c.y, rect), c.status);
    EXPECT_EQ(std::vector<u16>(rect, rect + 4), std::vector<u16>(c.rect, c.rect + 4));
  }
  EXPECT_EQ(KdbGetKeyInfo(ctx(), 19, 30, nullptr), StatusBadParameter);
  // Only the current page counts.
  ASSERT_EQ(Init(0x0A09), StatusOk);
  ASSERT_EQ(KdbSetPages(ctx(), 2, 0), StatusOk);
  u16 rect[4];
  EXPECT_EQ(KdbGetKeyInfo(ctx(), 130, 65, rect), StatusNoKeys) << "the # key of the digits page is of kind 2";
}

// After a page selection that failed half-way, the page in force is read again
// rather than the half-written geometry used.
TEST_F(KdbRebuildTest, KeyRectangleAfterAFailedPageChange) {
  ASSERT_EQ(Init(0x0A09), StatusOk);
  host_.failAfter = host_.reads + 3;  // the new page's table entry, rectangle and region count
  ASSERT_EQ(KdbSetPages(ctx(), 2, 0), StatusReadFailed);
  host_.failAfter = -1;
  u16 rect[4];
  ASSERT_EQ(KdbGetKeyInfo(ctx(), 130, 65, rect), StatusOk);
  EXPECT_EQ(std::vector<u16>(rect, rect + 4), (std::vector<u16>{120, 60, 179, 79})) << "page 0's pound key";
}

// --- Rebuilding a committed word ---------------------------------------------------

TEST_F(KdbRebuildTest, ReplaysTheTapsOfACommittedWord) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  auto type = [&](std::initializer_list<std::pair<u16, u16>> taps) {
    for (auto [x, y] : taps) ASSERT_EQ(Tap(x, y), StatusOk);
  };
  SymbBufShiftOnce(w());
  type({{38, 22}, {146, 5}, {160, 57}});  // near the edges: neighbours are offered
  ASSERT_EQ(Spelled(*w()), u"sun");
  const auto sunCapital = Commit(u"Sun");
  type({{47, 30}, {155, 10}, {167, 50}});
  const auto sun = Commit(u"sun");
  type({{47, 30}, {155, 10}, {190, 50}});
  Commit(u"sum");

  ASSERT_EQ(Reselect(u"Sun"), StatusOk);
  ExpectReplayed(sunCapital, u"Sun");
  EXPECT_EQ(w()->symbols[0].shift, 1);
  ASSERT_EQ(Reselect(u"sun"), StatusOk);
  ExpectReplayed(sun, u"sun");

  // The same word committed again from other taps: the newest input is replayed.
  SymbBufClear(w());
  type({{59, 39}, {167, 19}, {179, 59}});
  const auto again = Commit(u"sun");
  ASSERT_EQ(Reselect(u"sun"), StatusOk);
  ExpectReplayed(again, u"sun");
  EXPECT_NE(Describe(again[0]), Describe(sun[0]));
}

TEST_F(KdbRebuildTest, ReplaysTheKeysOfACommittedWordOnThePad) {
  ASSERT_EQ(Init(0x0A09), StatusOk);
  SymbBufShiftOnce(w());
  for (u16 k : {3, 5, 5, 2}) ASSERT_EQ(Key(k), StatusOk);
  ASSERT_EQ(SymbBufAddExplicit(w(), '!', 0, NoListIndex), StatusOk);
  const auto home = Commit(u"Home!");
  for (u16 k : {3, 5, 5, 2}) ASSERT_EQ(Key(k), StatusOk);  // the same keys spell good
  Commit(u"good");

  ASSERT_EQ(Reselect(u"Home!"), StatusOk);
  ExpectReplayed(home, u"Home!");
  EXPECT_EQ(w()->symbols[4].kind, SymbKindExplicit);

  // A word typed by multi-tap comes back as definite characters in either mode.
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 1, 0), StatusOk);
  SymbBufClear(w());
  SymbBufShiftOnce(w());
  ASSERT_EQ(Key(3), StatusOk);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Key(5), StatusOk);
  ASSERT_EQ(Spelled(*w()), u"Go");
  Commit(u"Go");
  ASSERT_EQ(KdbSetAmbiguousMode(ctx(), 0, 0), StatusOk);
  ctx()->flags |= KdbFlagCyclePending;
  ASSERT_EQ(Reselect(u"Go"), StatusOk);
  ASSERT_EQ(w()->symbolCount, 2);
  const SymbolGroup& g = w()->symbols[0].groups[0];
  EXPECT_EQ(Chars(g), u"Gg");
  EXPECT_EQ(AltChars(g), u"GG");
  EXPECT_EQ(w()->symbols[0].kind, SymbKindMultiTap);
  EXPECT_EQ(w()->symbols[0].shift, 1);
  EXPECT_EQ(Chars(w()->symbols[1].groups[0]), u"o") << "a lower-case letter gains no second entry";
  EXPECT_EQ(w()->symbols[1].exactChar, 'o');
  EXPECT_EQ(ctx()->flags & (KdbFlagAmbiguous | KdbFlagMultitap | KdbFlagCyclePending), KdbFlagAmbiguous);
}

// Input longer than the committed text: the extra symbols get no exact character,
// whatever an older word left at their ring positions.
TEST_F(KdbRebuildTest, SymbolsBeyondTheCommittedTextHaveNoExactCharacter) {
  ASSERT_EQ(Init(0x0A09), StatusOk);
  for (u16 k : {2, 5, 5, 4}) ASSERT_EQ(Key(k), StatusOk);
  const auto typed = Commit(u"dog");
  const WordHistoryEntry& h = w()->history[w()->historyIndex];
  w()->historyText[h.start + 3] = 'x';
  ASSERT_EQ(Reselect(u"dog"), StatusOk);
  ExpectReplayed(typed, u"dog");
}

TEST_F(KdbRebuildTest, WordsNotInTheHistoryAreLookedUp) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  SymbObserverMarks marks{};
  ASSERT_EQ(SymbBufSetObserver(w(), 0, &marks, nullptr), StatusOk);
  ASSERT_EQ(Reselect(u"Hi5"), StatusOk);
  ASSERT_EQ(w()->symbolCount, 3);
  SymbolEntry h = Pressed(17);
  h.shift = 1;
  EXPECT_EQ(Describe(w()->symbols[0]), Describe(h));
  EXPECT_EQ(Describe(w()->symbols[1]), Describe(Pressed(9)));
  EXPECT_EQ(w()->symbols[2].kind, SymbKindExplicit) << "no key of the page gives 5";
  EXPECT_EQ(Chars(w()->symbols[2].groups[0]), u"5");
  EXPECT_EQ(w()->reselectWord.length, 3);
  EXPECT_EQ(w()->locked, 1);
  EXPECT_EQ(marks.resetMark, 1);
  EXPECT_EQ(std::count(marks.symbolChanged, marks.symbolChanged + 64, 1), 0);
  ASSERT_EQ(SymbBufSetObserver(w(), 0, nullptr, nullptr), StatusOk);

  // A 64-character word fills the buffer.
  std::u16string longWord(64, u'k');
  ASSERT_EQ(Reselect(longWord), StatusOk);
  EXPECT_EQ(w()->symbolCount, 64);
  EXPECT_EQ(w()->reselectWord.length, 64);
}

// A history entry that cannot be replayed, or is damaged, leaves the word to the
// keyboard lookup.
TEST_F(KdbRebuildTest, UnusableHistoryFallsBackToTheKeyboard) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  struct Case {
    const char* what;
    void (*damage)(WordSymbInfo* w, WordHistoryEntry* h);
  };
  const Case cases[] = {
      {"a tap now on the shift key",
       [](WordSymbInfo* w, WordHistoryEntry* h) {
         w->historySymbols[h->start].tapX = 10;
         w->historySymbols[h->start].tapY = 50;
       }},
      {"a key number beyond the page",
       [](WordSymbInfo* w, WordHistoryEntry* h) {
         w->historySymbols[h->start + 1].tapX = NoTapCoordinate;
         w->historySymbols[h->start + 1].keyNumber = 40;
       }},
      {"more symbols than a buffer holds", [](WordSymbInfo*, WordHistoryEntry* h) { h->symbolCount = 65; }},
      {"no symbols", [](WordSymbInfo*, WordHistoryEntry* h) { h->symbolCount = 0; }},
      {"symbols past the end of the ring",
       [](WordSymbInfo* w, WordHistoryEntry* h) {
         w->historyText[510] = 's';
         w->historyText[511] = 'u';
         h->start = 510;
         h->textLength = 2;
         h->symbolCount = 3;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w()->initSignature = 0;
    ASSERT_EQ(SymbBufInit(w()), StatusOk);
    for (auto [x, y] : {std::pair{38, 22}, {146, 5}, {160, 57}}) ASSERT_EQ(Tap(x, y), StatusOk);
    Commit(u"sun");
    WordHistoryEntry* h = &w()->history[w()->historyIndex];
    c.damage(w(), h);
    const std::u16string word = h->textLength == 2 ? u"su" : u"sun";
    ASSERT_EQ(Reselect(word), StatusOk);
    ASSERT_EQ(w()->symbolCount, word.size());
    for (size_t i = 0; i < word.size(); ++i) {
      EXPECT_EQ(w()->symbols[i].tapX, NoTapCoordinate) << i;
      EXPECT_EQ(w()->symbols[i].exactChar, 0) << i;
    }
    EXPECT_EQ(Chars(w()->symbols[0].groups[0]), u"s");
  }
  // A current slot beyond the 64 slots is taken modulo 64, as the history saves it.
  SymbBufClear(w());
  ASSERT_EQ(Tap(38, 22), StatusOk);
  const auto typed = Commit(u"s");
  w()->historyIndex = static_cast<u16>(w()->historyIndex + 64);
  ASSERT_EQ(Reselect(u"s"), StatusOk);
  ExpectReplayed(typed, u"s");
}

TEST_F(KdbRebuildTest, RebuildFailures) {
  const u16 word[] = {'s', 'u', 'n'};
  EXPECT_EQ(KdbSetSymbolsFromWord(ctx(), w(), word, 3), StatusNotInitialised);
  EXPECT_EQ(Init(0x0999), StatusReadFailed);
  EXPECT_EQ(KdbSetSymbolsFromWord(ctx(), w(), word, 3), StatusNotLoaded);
  u16 code = 0, rect[4];
  EXPECT_EQ(KdbProcessChar(ctx(), w(), 'a', NoListIndex, &code, 0), StatusNotLoaded);
  EXPECT_EQ(KdbGetKeyInfo(ctx(), 0, 0, rect), StatusNotLoaded);
  EXPECT_EQ(KdbConvertKana(ctx(), w()), StatusNotLoaded);

  ASSERT_EQ(Init(0x0D09), StatusOk);
  auto raw = std::make_unique<WordSymbInfo>();
  EXPECT_EQ(KdbSetSymbolsFromWord(ctx(), nullptr, word, 3), StatusBadParameter);
  EXPECT_EQ(KdbSetSymbolsFromWord(ctx(), w(), nullptr, 3), StatusBadParameter);
  EXPECT_EQ(KdbSetSymbolsFromWord(ctx(), raw.get(), word, 3), StatusBadParameter);
  EXPECT_EQ(KdbProcessChar(ctx(), w(), 'a', NoListIndex, nullptr, 0), StatusBadParameter);
  EXPECT_EQ(KdbProcessChar(ctx(), raw.get(), 'a', NoListIndex, &code, 0), StatusBadParameter);

  // Bad lengths change nothing.
  ASSERT_EQ(Tap(47, 30), StatusOk);
  std::u16string tooLong(65, u'k');
  EXPECT_EQ(Reselect(tooLong), StatusBadLength);
  EXPECT_EQ(KdbSetSymbolsFromWord(ctx(), w(), word, 0), StatusBadLength);
  EXPECT_EQ(w()->symbolCount, 1);
  EXPECT_EQ(w()->reselectWord.length, 0);

  // A character that neither a key nor the buffer takes: the buffer is emptied,
  // the word is not stored and the mode stays.
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 0, 0), StatusOk);
  EXPECT_EQ(Reselect(u"a b"), StatusCharNotAllowed);
  EXPECT_EQ(w()->symbolCount, 0);
  EXPECT_EQ(w()->reselectWord.length, 0);
  EXPECT_EQ(w()->locked, 0);
  EXPECT_EQ(ctx()->flags & (KdbFlagAmbiguous | KdbFlagMultitap), KdbFlagMultitap);
  ASSERT_EQ(Reselect(u"ab"), StatusOk);
  EXPECT_EQ(ctx()->flags & (KdbFlagAmbiguous | KdbFlagMultitap), KdbFlagMultitap);
}

TEST_F(KdbRebuildTest, KanaConversionIsSwitchedOff) {
  ASSERT_EQ(Init(0x0A09), StatusOk);
  EXPECT_EQ(KdbConvertKana(ctx(), nullptr), StatusBadParameter);
  EXPECT_EQ(KdbConvertKana(ctx(), w()), StatusOk);
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 0, 0), StatusOk);
  ASSERT_EQ(Key(1), StatusOk);
  ASSERT_NE(ctx()->flags & KdbFlagCyclePending, 0u);
  EXPECT_EQ(KdbConvertKana(ctx(), w()), StatusNotDone);
  EXPECT_EQ(ctx()->flags & KdbFlagCyclePending, 0u);
  EXPECT_EQ(w()->symbolCount, 1);
}

// --- Damaged databases --------------------------------------------------------------

// A read that fails anywhere is reported; on one keyboard nothing is added then.
TEST_F(KdbRebuildTest, ReadFailuresAreReported) {
  struct Case {
    u16 primary, secondary, c;
    const char16_t* first;
  };
  // m: a grid key near the end of the letters; sharp s: only the second keyboard has it.
  const Case cases[] = {{0x0D09, 0, 'm', u"m"}, {0x0D09, 0x0D07, 0x00DF, u"s"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    ASSERT_EQ(Init(c.primary, 0, c.secondary, 0), StatusOk);
    EngineStatus st = StatusReadFailed;
    for (int allowed = 0; st != StatusOk; ++allowed) {
      ASSERT_LT(allowed, 5000);
      SymbBufClear(w());
      host_.failAfter = host_.reads + allowed;
      st = Char(c.c);
      if (st == StatusOk) break;
      ASSERT_EQ(st, StatusReadFailed) << allowed;
      if (c.secondary == 0) {
        ASSERT_EQ(w()->symbolCount, 0) << allowed;
      }
    }
    host_.failAfter = -1;
    EXPECT_EQ(Chars(Last().groups[0]), c.first);
  }

  ASSERT_EQ(Init(0x0A09), StatusOk);
  EngineStatus st = StatusReadFailed;
  for (int allowed = 0; st != StatusOk; ++allowed) {
    ASSERT_LT(allowed, 100);
    host_.failAfter = host_.reads + allowed;
    u16 rect[4] = {7, 7, 7, 7};
    st = KdbGetKeyInfo(ctx(), 130, 10, rect);
    if (st != StatusOk) {
      ASSERT_EQ(st, StatusReadFailed) << allowed;
      ASSERT_EQ(std::vector<u16>(rect, rect + 4), (std::vector<u16>{0, 0, 0, 0}));
    }
  }
  host_.failAfter = -1;
}

// A database cut short after it was loaded: the search reports the failed read,
// and a rebuild still spells the word.
TEST_F(KdbRebuildTest, TruncatedDatabase) {
  const Bytes good = host_.files[0x0D09];
  for (size_t length = 54; length < good.size(); length += 5) {
    SCOPED_TRACE(length);
    host_.files[0x0D09] = good;
    ASSERT_EQ(Init(0x0D09), StatusOk);
    host_.files[0x0D09].resize(length);
    SymbBufClear(w());
    EngineStatus st = Char('m');
    EXPECT_TRUE(st == StatusOk || st == StatusReadFailed) << st;
    u16 rect[4];
    st = KdbGetKeyInfo(ctx(), 100, 70, rect);
    EXPECT_TRUE(st == StatusOk || st == StatusReadFailed) << st;
    ASSERT_EQ(Reselect(u"map"), StatusOk);
    EXPECT_EQ(Spelled(*w()), u"map");
  }
}

// Every single-byte change: never a read outside the file or the buffer (the
// sanitizer build checks), and a rebuilt word always has one symbol a character.
TEST_F(KdbRebuildTest, DamagedDatabasesAreSafe) {
  const Bytes good = host_.files[0x0C09];
  for (size_t at = 32; at < good.size(); ++at) {
    for (u8 flip : {0x01, 0x80, 0xFF}) {
      host_.files[0x0C09] = good;
      host_.files[0x0C09][at] ^= flip;
      if (Init(0x0C09) != StatusOk) continue;
      SymbBufClear(w());
      for (u16 c : {'a', 'r', 'e', 'q', '-', 'z'}) Char(c);
      u16 rect[4];
      for (u16 y = 0; y < 60; y += 9) {
        for (u16 x = 0; x < 100; x += 11) KdbGetKeyInfo(ctx(), x, y, rect);
      }
      EngineStatus st = Reselect(u"are");
      ASSERT_TRUE(st == StatusOk) << at << " " << st;
      EXPECT_EQ(w()->symbolCount, 3);
    }
  }
}

}  // namespace
}  // namespace kdbtest
