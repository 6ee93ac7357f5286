// The word records and the sorted list the word list shows: texts cut to 32 units, the
// locale's sort keys, insertion in key order with and without the duplicate check, the
// current node through lookups and removals.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "binding/engine_link.h"
#include "binding/word_records.h"

namespace {

// Passes the word's full length, so a text longer than 32 units reaches MakeRecord uncut and the
// cutting is done there. The caller owns the result.
std::unique_ptr<UserWordRecord> Record(const std::u16string& word) {
  return EngineLink::MakeRecord(word.c_str(), static_cast<DWORD>(word.size()));
}

// A missing node or record reads as "(none)", so a failed lookup shows up as a text mismatch
// instead of a null access. A record that is there must have its word set.
std::u16string Text(const SortedWordList::Node* node) {
  return node != nullptr && node->record != nullptr ? std::u16string(node->record->word.get()) : u"(none)";
}

// NodeAt moves the list's current node, so this walk leaves the last word current. Tests that
// check the current index place it again afterwards.
std::vector<std::u16string> Words(SortedWordList& list) {
  std::vector<std::u16string> words;
  for (int i = 0; i < list.Count(); ++i) words.push_back(Text(list.NodeAt(i)));
  return words;
}

// Inserts each word with the duplicate check; the caller's record must be gone only when
// the list took it.
void InsertAll(SortedWordList& list, const std::vector<std::u16string>& words) {
  for (const std::u16string& word : words) {
    std::unique_ptr<UserWordRecord> record = Record(word);
    // A failed ASSERT leaves this helper only; the test that called it runs on.
    ASSERT_TRUE(list.Insert(record, true));
  }
}

TEST(WordRecords, TextsAreCutTo32UnitsAndBothKept) {
  const std::u16string forty(40, u'w');
  std::unique_ptr<UserWordRecord> record = Record(forty);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->length, 32u);
  EXPECT_EQ(std::u16string(record->word.get()), std::u16string(32, u'w'));
  EXPECT_EQ(std::u16string(record->matchCopy.get()), std::u16string(32, u'w'));
  EXPECT_NE(record->word.get(), record->matchCopy.get());
  EXPECT_GT(record->keyLength, 0u);
  EXPECT_LE(record->keyLength, UserWordRecord::KeyBytes);
  EXPECT_EQ(record->sortKey[record->keyLength - 1], 0) << "the key ends with its zero byte";

  UserWordRecord empty;
  // Zero units give false, but the record still gets an allocated empty word, so false does not
  // mean that word is null.
  EXPECT_FALSE(empty.Assign(u"word", u"word", 0));
  EXPECT_EQ(empty.length, 0u);
  ASSERT_NE(empty.word, nullptr) << "an empty text is still a text";
  EXPECT_EQ(empty.word[0], 0);
  EXPECT_TRUE(empty.Assign(u"ab", u"AB", 2));
  EXPECT_EQ(std::u16string(empty.matchCopy.get()), u"AB") << "the match copy comes from its own source";
  empty.Reset();
  EXPECT_EQ(empty.word, nullptr);
  EXPECT_EQ(empty.matchCopy, nullptr);
  EXPECT_EQ(empty.length, 0u);
}

TEST(WordRecords, ListedInSortKeyOrder) {
  // Descending input comes out ascending; case and accents only break ties.
  SortedWordList list;
  // Order by code units would put Zebra before apple and étude after zebra, so the expected list
  // shows that the locale's keys decide.
  InsertAll(list, {u"zebra", u"Zebra", u"étude", u"etude", u"Etude", u"apple", u"Apple", u"ab", u"a-b", u"a"});
  EXPECT_EQ(Words(list), (std::vector<std::u16string>{u"a", u"a-b", u"ab", u"apple", u"Apple", u"etude", u"Etude",
                                                       u"étude", u"zebra", u"Zebra"}));
}

TEST(WordRecords, DuplicatesAndEqualKeys) {
  SortedWordList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_EQ(list.NodeAt(0), nullptr);
  InsertAll(list, {u"cherry", u"banana", u"apple"});
  ASSERT_EQ(Words(list), (std::vector<std::u16string>{u"apple", u"banana", u"cherry"}));

  // Makes cherry current first, so index 0 after the insert has to come from finding the listed
  // apple.
  list.NodeAt(2);
  std::unique_ptr<UserWordRecord> again = Record(u"apple");
  // Kept to recognise the record by its address after the list has taken it and the caller's
  // pointer is null.
  const UserWordRecord* kept = again.get();
  ASSERT_TRUE(list.Insert(again, true));
  EXPECT_EQ(again.get(), kept) << "a duplicate stays with the caller";
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.CurrentIndex(), 0) << "the listed word becomes current";

  // Without the check an equal key goes after the ones listed.
  const UserWordRecord* listedApple = list.NodeAt(0)->record.get();
  ASSERT_TRUE(list.Insert(again, false));
  EXPECT_EQ(again, nullptr) << "taken by the list";
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.CurrentIndex(), 1);
  EXPECT_EQ(list.NodeAt(0)->record.get(), listedApple);
  EXPECT_EQ(list.NodeAt(1)->record.get(), kept);

  std::unique_ptr<UserWordRecord> none;
  EXPECT_FALSE(list.Insert(none, true));
}

TEST(WordRecords, WordsWithoutAKeyAreStillListedApart) {
  // 31 ideographs and a capital need more than 100 bytes of key.
  const std::u16string first = std::u16string(31, u'\u4E00') + u"A";
  // 31 ideographs and one letter make exactly 32 units, so the letter that tells the two words
  // apart survives the cut.
  const std::u16string second = std::u16string(31, u'\u4E00') + u"B";
  std::unique_ptr<UserWordRecord> a = Record(second), b = Record(first);
  ASSERT_EQ(a->keyLength, 0u);
  ASSERT_EQ(b->keyLength, 0u);
  SortedWordList list;
  // The word ending in B goes in first, so the order checked below comes from sorting and not from
  // insertion.
  ASSERT_TRUE(list.Insert(a, true));
  ASSERT_TRUE(list.Insert(b, true));
  EXPECT_EQ(b, nullptr) << "two different words without keys are not duplicates";
  InsertAll(list, {u"\u4E00\u4E00", u"zz"});
  EXPECT_EQ(Words(list), (std::vector<std::u16string>{u"zz", u"\u4E00\u4E00", first, second}))
      << "after the words with keys, in the order of their units";
  // Neither record has a key, so the duplicate is found by its text; index 2 is the place of the
  // word ending in A, behind zz and the two ideographs.
  std::unique_ptr<UserWordRecord> same = Record(first);
  ASSERT_TRUE(list.Insert(same, true));
  EXPECT_NE(same, nullptr);
  EXPECT_EQ(list.CurrentIndex(), 2);
}

TEST(WordRecords, CurrentNodeThroughLookupsAndRemovals) {
  SortedWordList list;
  InsertAll(list, {u"one", u"three", u"two", u"four"});
  ASSERT_EQ(Words(list), (std::vector<std::u16string>{u"four", u"one", u"three", u"two"}));

  EXPECT_EQ(Text(list.NodeAt(1)), u"one");
  EXPECT_EQ(Text(list.NodeAt(list.Count())), u"one") << "an index at the count keeps the current node";
  EXPECT_EQ(Text(list.NodeAt(-1)), u"one");
  EXPECT_EQ(list.CurrentIndex(), 1);

  // From four, one, three, two the current word at index 1 goes, and three moves up into its
  // place.
  EXPECT_TRUE(list.RemoveCurrent());
  EXPECT_EQ(Text(list.Current()), u"three") << "the successor takes the mark";
  // Index 2 is now two, the last of four, three, two; without a successor the mark falls back to
  // index 1.
  list.NodeAt(2);
  EXPECT_TRUE(list.Remove(list.Current()));
  EXPECT_EQ(Text(list.Current()), u"three") << "removing the last node marks its predecessor";
  EXPECT_EQ(list.CurrentIndex(), 1);
  EXPECT_TRUE(list.Remove(list.NodeAt(0)));
  EXPECT_EQ(Words(list), (std::vector<std::u16string>{u"three"}));
  EXPECT_TRUE(list.RemoveCurrent());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Current(), nullptr) << "the only node gone, nothing is current";
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_TRUE(list.RemoveCurrent()) << "nothing to remove";
  // A null node counts as nothing to remove and gives true as well.
  EXPECT_TRUE(list.Remove(nullptr));

  InsertAll(list, {u"beta", u"alpha"});
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CurrentIndex(), -1);
  InsertAll(list, {u"gamma"});
  EXPECT_EQ(Words(list), (std::vector<std::u16string>{u"gamma"})) << "a cleared list takes words again";
  list.Destroy();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
