// The word list model over the real Lexcore and Predimod: the key filter's match rule, the
// word file import, adding, deleting and Delete All as the store and the list see them, the
// key presses that narrow the list, and opening without an input module.
#include <string>
#include <vector>

#include "model/key_filter_input.h"
#include "model/user_word_list.h"
#include "wordlist_fixture.h"

namespace {

using wordlist_test::Utf16Le;
using wordlist_test::WordlistTest;

// Runs UserWordList against the engine set up by PutEngine and compares three views of the words:
// the rows of the list, the words in the store and the words a filter should let through. The
// KeyFilter belongs to the fixture and the list works with it by pointer, so a test can inspect
// the positions directly. The key press tests go through KeyFilterInput, which takes a key down
// first and its character next; an accepted character adds a position, character 8 removes one,
// and the list follows.
std::u16string WordOf(const UserWordRecord& record) { return std::u16string(record.word.get(), record.length); }

std::vector<std::u16string> Listed(UserWordList& list) {
  std::vector<std::u16string> words;
  for (int row = 0; row < list.Count(); ++row) words.push_back(WordOf(*list.GetAt(row)));
  return words;
}

std::vector<std::u16string> Stored(EngineLink& link) {
  std::vector<std::u16string> words;
  // NextWord takes no record, so the place of the walk is kept behind the link; finish one walk
  // before starting another.
  for (auto record = link.FirstWord(); record != nullptr; record = link.NextWord()) words.push_back(WordOf(*record));
  return words;
}

KeyFilterPosition Position(const std::u16string& characters) {
  KeyFilterPosition position;
  for (char16_t c : characters) position.Add(c);
  return position;
}

TEST(KeyFilterMatch, WordsMatchPositionByPosition) {
  KeyFilter filter;
  filter.Append(Position(u"abcABC"));
  filter.Append(Position(u"mnoMNO"));
  filter.Append(Position(u"tuvTUV"));
  // 0 means a match and -1 none. Only as many characters are checked as there are positions, so
  // "bounty" passes by b, o and u; "art" fails at r and "dot" at d.
  struct Case {
    std::u16string word;
    int expected;
  } cases[] = {
      {u"ant", 0},   {u"Cot", 0}, {u"bounty", 0}, {u"an", -1} /* shorter than the positions */,
      {u"art", -1}, {u"dot", -1}, {u"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFilterMatch(filter, c.word.c_str(), static_cast<DWORD>(c.word.size())), c.expected)
        << Utf16ToUtf8(c.word);
  }
  KeyFilter empty;
  EXPECT_EQ(KeyFilterMatch(empty, u"", 0), 0) << "no positions: every word matches";
}

TEST(KeyFilterPosition, HoldsTwentyDistinctCharactersOfAKeyAndThirtyTwoPositions) {
  KeyFilterPosition position;
  // The letters a to y are 25 different characters, and a to t fill the 20 places. The a added
  // next is both a duplicate and one too many.
  for (char16_t c = u'a'; c < u'a' + 25; ++c) position.Add(c);
  EXPECT_FALSE(position.Add(u'a'));
  EXPECT_EQ(position.count, 20u);
  EXPECT_FALSE(position.Contains(u'u')) << "the 21st character is dropped";

  KeyFilter filter;
  for (int i = 0; i < 40; ++i) filter.Append(position);
  EXPECT_EQ(filter.count, 32u);
}

class UserWordListTest : public WordlistTest {
 protected:
  // This is done in the constructor, so that the engine is in place before a derived class opens a
  // list in SetUp.
  UserWordListTest() { PutEngine(); }

  std::u16string ImportFile(const std::u16string& text, bool mark = true) {
    PutFile("import.txt", Utf16Le(text, mark));
    return u"\\import.txt";
  }

  KeyFilter filter_;
};

TEST_F(UserWordListTest, ImportSplitsLongLinesSkipsEmptyOnesAndStopsAtTheFirstRefusedWord) {
  const std::u16string seventy(70, u'q');
  UserWordList list(&filter_);
  const std::u16string path =
      ImportFile(u"alpha\r\n\r\n\nbravo\r" + seventy + u"\ncharlie\nx\ndelta\n");
  // Opening succeeds although the import stops early; "delta", after the refused "x", never gets
  // in.
  ASSERT_TRUE(list.OpenEngineAndImport(path.c_str()));
  // 70 units arrive as 65 (stored as its first 32) and then 5; "x" is refused and ends it.
  EXPECT_EQ(Listed(list), (std::vector<std::u16string>{u"alpha", u"bravo", u"charlie", std::u16string(5, u'q'),
                                                        std::u16string(32, u'q')}));
  EXPECT_EQ(list.TotalCount(), 5);
}

TEST_F(UserWordListTest, ImportOfAFileWithoutTheMarkOrWithABlankWord) {
  {
    UserWordList list(&filter_);
    const std::u16string path = ImportFile(u"alpha\nbravo\n", false);
    ASSERT_TRUE(list.OpenEngineAndImport(path.c_str()));
    EXPECT_EQ(list.TotalCount(), 0) << "no mark: nothing imported";
  }
  UserWordList list(&filter_);
  const std::u16string path = ImportFile(u"alpha\ntwo words\nbravo\n");
  ASSERT_TRUE(list.OpenEngineAndImport(path.c_str()));
  // The blank makes "two words" a refused word, and the import ends there without "bravo".
  EXPECT_EQ(Listed(list), (std::vector<std::u16string>{u"alpha"}));
}

TEST_F(UserWordListTest, ImportReadsOnlyTheFirst4096Bytes) {
  // Lines of 7 units and a line feed, 16 bytes each, after the 2 bytes of the mark.
  std::u16string text;
  for (int i = 0; i < 300; ++i) {
    std::u16string number = Utf8ToUtf16(std::to_string(1000 + i));
    text += u"wor" + number + u"\n";
  }
  UserWordList list(&filter_);
  const std::u16string path = ImportFile(text);
  ASSERT_TRUE(list.OpenEngineAndImport(path.c_str()));
  // (4096 - 2) / 2 = 2047 units: 255 whole lines and the 7 units of the next without its end.
  EXPECT_EQ(list.TotalCount(), 256);
  EXPECT_GE(list.RowOf(u"wor1255", 7), 0) << "the cut falls just before the line end of the 256th word";
}

TEST_F(UserWordListTest, WithoutAnInputModuleTheWordsAreStillImportedAndListed) {
  DeleteValue(u"Ime", u"DefaultInputModule");  // reads as 3: no module
  UserWordList list(&filter_);
  const std::u16string path = ImportFile(u"alpha\nbravo\n");
  // False reports the missing module, not the import: the store is ready and both words are in it.
  EXPECT_FALSE(list.OpenEngineAndImport(path.c_str()));
  ASSERT_TRUE(list.Link().Ready());
  EXPECT_EQ(Listed(list), (std::vector<std::u16string>{u"alpha", u"bravo"}));
}

TEST_F(UserWordListTest, AddDeleteAndDeleteAllKeepTheListAndTheStoreAlike) {
  UserWordList list(&filter_);
  ASSERT_TRUE(list.OpenEngineAndImport(u""));
  // Add returns the row in sorted order, so "alpha" pushes "delta" down from 0 to 1 and "charlie"
  // then lands between them at 1.
  EXPECT_EQ(list.Add(u"delta", 5), 0);
  EXPECT_EQ(list.Add(u"alpha", 5), 0);
  EXPECT_EQ(list.Add(u"charlie", 7), 1);
  EXPECT_EQ(list.Add(u"alpha", 5), 0) << "already stored: the listed row";
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.TotalCount(), 3);
  EXPECT_EQ(list.Add(u"x", 1), -1);
  EXPECT_EQ(list.Add(u"two words", 9), -1);
  EXPECT_EQ(list.Count(), 3) << "a refused word changes nothing";

  const std::u16string forty(40, u'z');
  EXPECT_EQ(list.Add(forty.c_str(), 40), 3);
  EXPECT_EQ(WordOf(*list.GetAt(3)), std::u16string(32, u'z'));

  // Row 1 is "charlie". Three rows are left after it, so 4 and -1 are out of range and delete
  // nothing.
  EXPECT_EQ(list.DeleteAt(1), 1);
  EXPECT_EQ(list.DeleteAt(4), 0);
  EXPECT_EQ(list.DeleteAt(-1), 0);
  EXPECT_TRUE(list.DeleteWord(u"delta", 5));
  EXPECT_EQ(Listed(list), (std::vector<std::u16string>{u"alpha", std::u16string(32, u'z')}));
  // Reload reads the store again, so equal lists before and after show that the deletions reached
  // it.
  list.Reload();
  EXPECT_EQ(Listed(list), (std::vector<std::u16string>{u"alpha", std::u16string(32, u'z')}));

  // The word of z does not fit this position, so the empty store below shows that DeleteAll is not
  // limited to matching words; it clears the filter as well.
  filter_.Append(Position(u"aA"));
  EXPECT_TRUE(list.DeleteAll());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.TotalCount(), 0);
  EXPECT_EQ(filter_.count, 0u);
  EXPECT_TRUE(Stored(list.Link()).empty());
}

TEST_F(UserWordListTest, LongWordsStayDistinct) {
  UserWordList list(&filter_);
  ASSERT_TRUE(list.OpenEngineAndImport(u""));
  // The words differ only in the 32nd unit, the last one stored; comparing fewer units would take
  // the second for a duplicate of the first.
  const std::u16string a = std::u16string(31, u'w') + u"a";
  const std::u16string b = std::u16string(31, u'w') + u"b";
  EXPECT_GE(list.Add(a.c_str(), 32), 0);
  EXPECT_GE(list.Add(b.c_str(), 32), 0);
  EXPECT_EQ(Listed(list), (std::vector<std::u16string>{a, b}));
  list.Reload();
  EXPECT_EQ(Listed(list), (std::vector<std::u16string>{a, b}));
}

// Key presses as the list passes them on: a key going down, then its character.
class KeyFilterInputTest : public UserWordListTest {
 protected:
  void SetUp() override {
    // The empty path means no import, so the list holds just the eight words added below.
    ASSERT_TRUE(list_.OpenEngineAndImport(u""));
    for (const char16_t* word : {u"apple", u"Banana", u"cherry", u"dog", u"bed", u"ace", u"adz", u"bo"}) {
      ASSERT_GE(list_.Add(word, static_cast<DWORD>(std::char_traits<char16_t>::length(word))), 0);
    }
  }
  // Presses a key of the pad with its character (0: none, as for star and pound).
  bool Press(DWORD virtualKey, DWORD character) {
    // OnChar builds on what the key down has probed, so the two calls must come in this order.
    EXPECT_EQ(keys_.OnKeyDown(&list_, virtualKey, 1), KeyFilterInput::KeyDown::Probed);
    return keys_.OnChar(&list_, character);
  }
  // The words whose first characters fall into the positions held.
  std::vector<std::u16string> Expected() {
    // The result is worked out from the store and the match rule, without the list, so that wrong
    // filtering in the list cannot hide.
    std::vector<std::u16string> words;
    for (const std::u16string& w : Stored(list_.Link())) {
      if (KeyFilterMatch(filter_, w.c_str(), static_cast<DWORD>(w.size())) == 0) words.push_back(w);
    }
    // Both sides are sorted by the same rule, so only which words are listed counts, not their
    // order.
    std::sort(words.begin(), words.end(), [](const std::u16string& x, const std::u16string& y) {
      return Utf16ToUtf8(x) < Utf16ToUtf8(y);  // the test words differ in lower case letters
    });
    return words;
  }
  std::vector<std::u16string> ListedSorted() {
    auto words = Listed(list_);
    std::sort(words.begin(), words.end(),
              [](const std::u16string& x, const std::u16string& y) { return Utf16ToUtf8(x) < Utf16ToUtf8(y); });
    return words;
  }

  UserWordList list_{&filter_};
  KeyFilterInput keys_;
};

TEST_F(KeyFilterInputTest, KeyPressesNarrowTheListAndBackspaceWidensIt) {
  ASSERT_TRUE(Press(0x32, u'2'));
  ASSERT_EQ(filter_.count, 1u);
  const KeyFilterPosition& two = filter_.positions[0];
  for (char16_t c : std::u16string(u"aA2")) EXPECT_TRUE(two.Contains(c)) << static_cast<char>(c);
  EXPECT_FALSE(two.Contains(u'd'));
  EXPECT_EQ(ListedSorted(), Expected());
  EXPECT_EQ(list_.RowOf(u"dog", 3), -1);
  EXPECT_GE(list_.RowOf(u"apple", 5), 0);
  EXPECT_GE(list_.RowOf(u"Banana", 6), 0) << "the upper-case form comes from the probe in shift state 1";

  ASSERT_TRUE(Press(0x36, u'6'));  // m n o
  ASSERT_TRUE(Press(0x33, u'3'));  // d e f
  EXPECT_EQ(filter_.count, 3u);
  EXPECT_EQ(ListedSorted(), Expected());
  EXPECT_EQ(list_.RowOf(u"bo", 2), -1) << "two characters never match three positions";

  ASSERT_TRUE(keys_.OnChar(&list_, 8));
  EXPECT_EQ(filter_.count, 2u);
  EXPECT_EQ(ListedSorted(), Expected());
  EXPECT_GE(list_.RowOf(u"bo", 2), 0);
  ASSERT_TRUE(keys_.OnChar(&list_, 8));
  // OnBack and character 8 do the same here: each takes one position away, from 2 to 1 and then to
  // 0.
  ASSERT_TRUE(keys_.OnBack(&list_));
  EXPECT_EQ(filter_.count, 0u);
  EXPECT_EQ(list_.Count(), 8);
  EXPECT_FALSE(keys_.OnBack(&list_)) << "nothing left to remove: the program closes";
  EXPECT_FALSE(keys_.OnChar(&list_, 8));
}

TEST_F(KeyFilterInputTest, BlankTabReturnAndParenthesisNeverBecomePositions) {
  for (DWORD c : {9u, 13u, 32u, 41u}) {
    // The key down may collect characters for 0x41 or 0x20. A refused character must not leave
    // them behind, or they would turn up in the position of the next key, which the checks on
    // blank and a below rule out.
    keys_.OnKeyDown(&list_, c == 32 ? 0x20 : 0x41, 1);
    EXPECT_FALSE(keys_.OnChar(&list_, c));
  }
  EXPECT_EQ(filter_.count, 0u);
  // The next key starts afresh.
  ASSERT_TRUE(Press(0x34, u'4'));  // g h i
  EXPECT_FALSE(filter_.positions[0].Contains(u' '));
  EXPECT_FALSE(filter_.positions[0].Contains(u'a'));
}

TEST_F(KeyFilterInputTest, AKeyWithoutCandidatesLeavesNoMatchesUntilItIsRemoved) {
  // Star: a key without character; what the dictionary lists for it makes the position.
  ASSERT_TRUE(Press(0x77, 0));
  ASSERT_EQ(filter_.count, 1u);
  EXPECT_EQ(ListedSorted(), Expected());
  // What the dictionary lists for star is not fixed here, so the stricter checks run only if the
  // list came out empty.
  if (list_.Count() == 0) {
    EXPECT_EQ(keys_.OnKeyDown(&list_, 0x32, 1), KeyFilterInput::KeyDown::Nothing);
    EXPECT_FALSE(keys_.OnChar(&list_, u'2')) << "while nothing is listed keys change nothing";
    EXPECT_EQ(filter_.count, 1u);
  }
  // Backspace has to work even while nothing is listed, or there would be no way back to the full
  // list.
  ASSERT_TRUE(keys_.OnChar(&list_, 8));
  EXPECT_EQ(list_.Count(), 8);
}

TEST_F(KeyFilterInputTest, WithoutAWordListAKeyBeeps) {
  EXPECT_EQ(keys_.OnKeyDown(nullptr, 0x32, 1), KeyFilterInput::KeyDown::Beep);
  EXPECT_FALSE(keys_.OnChar(nullptr, u'2'));
  EXPECT_FALSE(keys_.OnBack(nullptr));
}

}  // namespace
