// User word database: lookups, reorder words, deletion, enumeration, countdown.
#include "stores_fixture.h"

namespace qwo::test {
namespace {

// Exercises the user word database on a store image held in memory, checking returned statuses,
// header counters and stored records together. Store joins an Engine to a zero-filled image and
// registers it before a test adds words; its destructor inspects the image, so a test whose own
// checks pass can still fail on an unsound one. List and Next drive the listing call, whose
// position lives both in the word passed back through the caller's buffer and in a cursor in the
// engine's info record. User words and reorder words share the image but are counted, deleted and
// listed apart.
struct Store {
  Engine e;
  std::vector<u8> image;
  // An all-zero image registers as an empty store, so no test has to format one first. The engine
  // works on these same bytes, so image must not be resized afterwards.
  explicit Store(u16 size = 20480) : image(size, 0) {
    EXPECT_EQ(RudbRegister(&e.ctx, image.data(), size, nullptr), StatusOk);
  }
  // Runs before the members are destroyed, so the image is still there to inspect.
  ~Store() { EXPECT_SOUND(image); }
  LinguisticContext* ctx() { return &e.ctx; }
  u16 header(u32 at) const { return Header(image, at); }
};

// The editor's listing loop: every word from the start until a non-zero status.
std::vector<std::u16string> List(LinguisticContext* ctx, u8 forward = 1) {
  std::vector<std::u16string> words;
  u16 buffer[64];
  // Length 0 means "from the start", which is why the buffer needs no initial contents. After
  // that, buffer and length must go back unchanged, because the previous word tells the call where
  // to continue.
  u16 length = 0;
  while (RudbNextWord(ctx, buffer, 64, &length, forward) == StatusOk) {
    words.emplace_back(buffer, buffer + length);
    // Ends the loop if a listing keeps returning StatusOk, for instance by starting over; the test
    // then fails on the contents instead of hanging.
    if (words.size() > 1000) break;
  }
  return words;
}

// Makes one listing step with the word as both input and output; an empty word starts the listing.
// The word must fit the 64-unit buffer, since the copy does not check.
EngineStatus Next(LinguisticContext* ctx, std::u16string& word, u8 forward = 1) {
  u16 buffer[64] = {};
  std::copy(word.begin(), word.end(), buffer);
  u16 length = static_cast<u16>(word.size());
  const EngineStatus status = RudbNextWord(ctx, buffer, 64, &length, forward);
  // StatusNotFound also delivers a word, the one the listing restarts with. Other statuses leave
  // the caller's word alone, so a test can see that it did not move.
  if (status == StatusOk || status == StatusNotFound) word.assign(buffer, buffer + length);
  return status;
}

TEST(RudbFind, CaseSensitiveUserWordsOnly) {
  Store s;
  ASSERT_EQ(Add(s.ctx(), u"hello"), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Paris", 0x09), StatusOk);
  const std::vector<u8> before = s.image;
  EXPECT_EQ(Find(s.ctx(), u"hello"), StatusOk);
  EXPECT_EQ(Find(s.ctx(), u"Hello"), StatusNoMoreEntries);
  EXPECT_EQ(Find(s.ctx(), u"Paris"), StatusNoMoreEntries) << "reorder words are not user words";
  EXPECT_EQ(s.image, before) << "finding changes nothing";
  EXPECT_EQ(Find(s.ctx(), u"a"), StatusOutOfRange);
  EXPECT_EQ(RudbFindWord(s.ctx(), nullptr, 3), StatusBadParameter);
}

TEST(RudbFindRecord, ReorderWordsMatchTheirLanguage) {
  Store s;
  // Set after registration: languages are compared at lookup time, by the low byte. With primary
  // 0x0109 and secondary 0x0107, records for 0x09 and 0x07 are reachable, and one for 0x10 is not.
  s.e.info->secondaryLanguage = 0x0107;
  ASSERT_EQ(AddReorder(s.ctx(), u"Berlin", 0x07), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Paris", 0x09), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Roma", 0x10), StatusOk) << "a language that is not set";
  // The slot acts as a bit set: 1 is the primary language, 2 the secondary, 3 either, 0 neither. A
  // hit returns the word's length, so Paris gives 5 and Berlin 6; a miss returns 0.
  struct Case {
    const char16_t* word;
    u8 slot;
    u8 kind;
    u16 found;
  } cases[] = {
      {u"Paris", 1, RudbReorderWord, 5}, {u"Paris", 2, RudbReorderWord, 0}, {u"Berlin", 2, RudbReorderWord, 6},
      {u"Berlin", 1, RudbReorderWord, 0}, {u"Berlin", 3, RudbAnyKind, 6},   {u"Paris", 3, RudbAnyKind, 5},
      {u"Paris", 0, RudbAnyKind, 0},      {u"Paris", 1, RudbUserWord, 0},   {u"Roma", 3, RudbAnyKind, 0},
  };
  for (const Case& c : cases) {
    SelectionEntry entry = Entry(c.word, c.slot);
    // The message prints four units because Roma, the shortest word in the table, has no more.
    EXPECT_EQ(RudbFindRecord(s.ctx(), &entry, c.kind, 0), c.found)
        << std::string(c.word, c.word + 4) << " slot " << int{c.slot};
  }
  s.e.info->secondaryLanguage = 0;
  SelectionEntry berlin = Entry(u"Berlin", 3);
  EXPECT_EQ(RudbFindRecord(s.ctx(), &berlin, RudbAnyKind, 0), 0) << "slot 3 without a secondary language";
  // Only the source is disabled here; the Paris record is still in the image, so the 0 comes from
  // the switch and not from a missing word.
  ASSERT_EQ(LingDisableSources(s.ctx(), FeatureRudbRegistered), StatusOk);
  SelectionEntry paris = Entry(u"Paris", 1);
  EXPECT_EQ(RudbFindRecord(s.ctx(), &paris, RudbAnyKind, 0), 0) << "the store is switched off as a source";
}

TEST(RudbReorder, AddFindsOrStores) {
  Store s;
  s.e.info->secondaryLanguage = 0x0107;
  // Slot 0 names no language, so the slot checked below can only come from the language argument:
  // 0x07 equals the low byte of the secondary language, giving slot 2.
  SelectionEntry word = Entry(u"Tschüss", 0);
  ASSERT_EQ(RudbAddReorderWord(s.ctx(), &word, 54, 0x07, 0, 1), StatusOk);
  EXPECT_EQ(word.languageSlot, 2) << "the language byte picks the slot";
  EXPECT_EQ(std::u16string(word.word, word.word + 7), u"tschüss") << "lower-cased in the caller's record";
  EXPECT_EQ(FrequencyOf(s.image, u"tschüss", false), 54);
  SelectionEntry again = Entry(u"tschüss", 0);
  // The 999 is ignored because the record exists: a repeated add raises the stored frequency by
  // 64, from 54 to 118.
  ASSERT_EQ(RudbAddReorderWord(s.ctx(), &again, 999, 0x07, 1, 0), StatusOk);
  EXPECT_EQ(FrequencyOf(s.image, u"tschüss", false), 54 + 64) << "present: one more use";
  EXPECT_EQ(s.header(RudbReorderCountAt), 1);
  EXPECT_EQ(s.header(RudbUpdateCountAt), 0) << "reorder additions do not count updates";

  // A language outside the current pair: the record is still found again.
  ASSERT_EQ(AddReorder(s.ctx(), u"Roma", 0x10), StatusOk);
  // 0x10 is neither current language, so a search limited to the current pair would miss the first
  // record and store a duplicate.
  ASSERT_EQ(AddReorder(s.ctx(), u"Roma", 0x10), StatusOk);
  EXPECT_EQ(s.header(RudbReorderCountAt), 2);
  EXPECT_EQ(FrequencyOf(s.image, u"Roma", false), 54 + 64);
  // The same spelling for another language is another record.
  ASSERT_EQ(AddReorder(s.ctx(), u"Roma", 0x09), StatusOk);
  EXPECT_EQ(s.header(RudbReorderCountAt), 3);
  // A language id whose low byte is 0 (import of 0x0100): still one record.
  ASSERT_EQ(AddReorder(s.ctx(), u"Roma", 0x00), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Roma", 0x00), StatusOk);
  EXPECT_EQ(s.header(RudbReorderCountAt), 4);
}

TEST(RudbReorder, LengthLimits) {
  Store s;
  SelectionEntry one = Entry(u"I");
  EXPECT_EQ(RudbAddReorderWord(s.ctx(), &one, 54, 0x09, 1, 0), StatusOutOfRange)
      << "a one-unit word could never be found again";
  EXPECT_EQ(s.header(RudbReorderCountAt), 0);
  SelectionEntry none = Entry(u"");
  EXPECT_EQ(RudbAddReorderWord(s.ctx(), &none, 54, 0x09, 1, 0), StatusOutOfRange);
  EXPECT_EQ(RudbAddReorderWord(s.ctx(), nullptr, 54, 0x09, 1, 0), StatusBadParameter);

  // One unit over the 63 that a reorder word may have. Entry keeps all 64, so the cut seen below
  // is made by the engine.
  const std::u16string long64(64, u'q');
  SelectionEntry longWord = Entry(long64);
  ASSERT_EQ(RudbAddReorderWord(s.ctx(), &longWord, 54, 0x09, 1, 0), StatusOk);
  EXPECT_EQ(longWord.wordLength, 63) << "cut in the caller's record";
  EXPECT_EQ(FrequencyOf(s.image, std::u16string(63, u'q'), false), 54);
  // Starts again from 64 units. The cut has to come before the search, or the stored 63-unit word
  // would not match and a second record would appear.
  SelectionEntry again = Entry(long64);
  ASSERT_EQ(RudbAddReorderWord(s.ctx(), &again, 54, 0x09, 1, 0), StatusOk);
  EXPECT_EQ(s.header(RudbReorderCountAt), 1) << "the cut word is found the next time";

  Engine detached;
  SelectionEntry word = Entry(u"word");
  EXPECT_EQ(RudbAddReorderWord(&detached.ctx, &word, 54, 0x09, 1, 0), StatusNotDone) << "no image";
}

TEST(RudbDelete, StatusesAndCounting) {
  Store s;
  EXPECT_EQ(Delete(s.ctx(), u"hello"), StatusNoMoreEntries) << "no user words at all";
  EXPECT_EQ(s.header(RudbUpdateCountAt), 0);
  ASSERT_EQ(Add(s.ctx(), u"hello"), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Paris", 0x09), StatusOk);
  EXPECT_EQ(Delete(s.ctx(), u""), StatusOutOfRange);
  // The literal holds far fewer than 65 units, so the length has to be refused before the word is
  // read.
  EXPECT_EQ(RudbDeleteWord(s.ctx(), reinterpret_cast<const u16*>(u"x"), 65), StatusOutOfRange);
  EXPECT_EQ(RudbDeleteWord(s.ctx(), nullptr, 3), StatusBadParameter);
  // One unit is a legal length for deletion and simply finds nothing, whereas RudbFindWord answers
  // StatusOutOfRange for it.
  EXPECT_EQ(Delete(s.ctx(), u"a"), StatusNoMoreEntries);

  // Refused arguments, the delete on a store without user words and the reorder addition leave the
  // counter alone. A search that runs counts even if it finds nothing.
  EXPECT_EQ(s.header(RudbUpdateCountAt), 2) << "counted: the insertion and the search for \"a\"";

  std::vector<u8> before = s.image;
  EXPECT_EQ(Delete(s.ctx(), u"Paris"), StatusNoMoreEntries) << "stored only as a reorder word";
  // The whole image is compared, checksum included, so updateCount must stay outside what the
  // checksum covers.
  before[RudbUpdateCountAt] += 1;
  EXPECT_EQ(s.image, before) << "only updateCount changed";

  ASSERT_EQ(Delete(s.ctx(), u"hello"), StatusOk);
  EXPECT_EQ(s.header(RudbUserCountAt), 0);
  // 20430 is the free space of an empty 20480-byte image. Paris takes 14 bytes: 10 for five units
  // and 4 for the record head.
  EXPECT_EQ(s.header(RudbFreeBytesAt), 20430 - 14) << "the freed record counts as free, the reorder word stays";
  EXPECT_EQ(Find(s.ctx(), u"hello"), StatusNoMoreEntries);
}

TEST(RudbDelete, ReorderWordsOfTheCurrentLanguages) {
  Store s;
  ASSERT_EQ(Add(s.ctx(), u"Paris"), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Paris", 0x09), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Roma", 0x10), StatusOk);
  // The call takes no language; which records it can reach depends on the engine's current pair.
  const auto del = [&](std::u16string_view w) {
    return RudbDeleteReorderWord(s.ctx(), reinterpret_cast<const u16*>(w.data()), static_cast<u16>(w.size()));
  };
  EXPECT_EQ(del(u"Roma"), StatusNoMoreEntries) << "not a language in use";
  EXPECT_EQ(del(u"Paris"), StatusOk);
  EXPECT_EQ(del(u"Paris"), StatusNoMoreEntries);
  EXPECT_EQ(Find(s.ctx(), u"Paris"), StatusOk) << "the user word of the same spelling stays";
  // The low byte 0x10 now matches Roma's record, so the same call that failed above succeeds
  // without the store having changed.
  s.e.info->secondaryLanguage = 0x0110;
  EXPECT_EQ(del(u"Roma"), StatusOk);
  EXPECT_EQ(del(u"Roma"), StatusNoMoreEntries) << "no reorder words left";
}

TEST(RudbDelete, AllUserWordsKeepsReorderWords) {
  Store s;
  for (const char* w : {"one", "three", "seventeen", "ok"}) ASSERT_EQ(Add(s.ctx(), U(w)), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Paris", 0x09), StatusOk);
  ASSERT_EQ(RudbDeleteAllWords(s.ctx()), StatusOk);
  EXPECT_EQ(s.header(RudbUserCountAt), 0);
  EXPECT_EQ(s.header(RudbReorderCountAt), 1);
  EXPECT_EQ(s.header(RudbFreeBytesAt), 20430 - 14);
  // The remaining reorder word does not count: with no user words there is nothing to delete.
  EXPECT_EQ(RudbDeleteAllWords(s.ctx()), StatusNoMoreEntries);
  Engine detached;
  EXPECT_EQ(RudbDeleteAllWords(&detached.ctx), StatusNoUserStore);
}

// Words come back in bucket order (by length class), and inside a bucket in the
// order the records lie, which is not the order they were added in.
TEST(RudbNextWord, BucketOrder) {
  Store s;
  for (const char* w : {"hello", "at", "wonderful", "cat", "extraordinarily", "supercalifragilistic", "tree"}) {
    ASSERT_EQ(Add(s.ctx(), U(w)), StatusOk);
  }
  ASSERT_EQ(AddReorder(s.ctx(), u"Paris", 0x09), StatusOk);
  // Added third to last, tree still comes before hello, because its length class decides. Words of
  // two and three units share a bucket here.
  const std::vector<std::u16string> expected = {u"at",        u"cat",
                                                u"tree",      u"hello",
                                                u"wonderful", u"extraordinarily",
                                                u"supercalifragilistic"};
  EXPECT_EQ(List(s.ctx()), expected) << "reorder words are not listed";
  // Frees 7 bytes, a 3-byte head and two units of 2 bytes, which is exactly what "ox" needs.
  ASSERT_EQ(Delete(s.ctx(), u"at"), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"ox"), StatusOk);
  EXPECT_EQ(List(s.ctx())[0], u"ox") << "the new word took the freed room in front of \"cat\"";
  EXPECT_EQ(List(s.ctx())[1], u"cat");
}

TEST(RudbNextWord, BackwardAndEndOfList) {
  Store s;
  for (const char* w : {"hello", "at", "wonderful"}) ASSERT_EQ(Add(s.ctx(), U(w)), StatusOk);
  std::u16string word;
  ASSERT_EQ(Next(s.ctx(), word, 0), StatusOk);
  EXPECT_EQ(word, u"wonderful") << "backward from the start gives the last word";
  ASSERT_EQ(Next(s.ctx(), word, 0), StatusOk);
  EXPECT_EQ(word, u"hello");
  ASSERT_EQ(Next(s.ctx(), word, 0), StatusOk);
  EXPECT_EQ(word, u"at");
  EXPECT_EQ(Next(s.ctx(), word, 0), StatusNoMoreEntries);

  // An empty word sends length 0, so the listing starts afresh although the cursor still stands on
  // the last word returned.
  word.clear();
  for (const char16_t* w : {u"at", u"hello", u"wonderful"}) {
    ASSERT_EQ(Next(s.ctx(), word), StatusOk);
    EXPECT_EQ(word, w);
  }
  u16 buffer[64] = {u'w', u'o', u'n', u'd', u'e', u'r', u'f', u'u', u'l'};
  u16 length = 9;
  EXPECT_EQ(RudbNextWord(s.ctx(), buffer, 64, &length, 1), StatusNoMoreEntries);
  EXPECT_EQ(length, 9);
  EXPECT_EQ(std::u16string(buffer, buffer + 9), u"wonderful") << "the buffer is left as it was";
}

TEST(RudbNextWord, StaleCursor) {
  Store s;
  for (const char* w : {"hello", "at", "wonderful"}) ASSERT_EQ(Add(s.ctx(), U(w)), StatusOk);
  std::u16string word;
  ASSERT_EQ(Next(s.ctx(), word), StatusOk);
  ASSERT_EQ(Next(s.ctx(), word), StatusOk);
  ASSERT_EQ(word, u"hello");
  ASSERT_EQ(Delete(s.ctx(), u"hello"), StatusOk);
  EXPECT_EQ(Next(s.ctx(), word), StatusNotFound) << "the cursor's word is gone";
  EXPECT_EQ(word, u"at") << "and the listing starts over";
  ASSERT_EQ(Next(s.ctx(), word), StatusOk);
  EXPECT_EQ(word, u"wonderful");

  // Same length as the cursor's word "wonderful" and different only in the last unit, so comparing
  // lengths or first letters would not be enough. The restart gives the first word even when going
  // backward.
  std::u16string other = u"wonderfun";
  EXPECT_EQ(Next(s.ctx(), other, 0), StatusNotFound) << "a word that is not the cursor's, backward";
  EXPECT_EQ(other, u"at");

  // A cleared cursor (eviction, compaction, registration) restarts quietly.
  s.e.info->rudbCursor = 0;
  word = u"wonderful";
  EXPECT_EQ(Next(s.ctx(), word), StatusOk);
  EXPECT_EQ(word, u"at");
}

TEST(RudbNextWord, ArgumentChecks) {
  Store s;
  u16 buffer[64];
  u16 length = 0;
  EXPECT_EQ(RudbNextWord(s.ctx(), buffer, 64, &length, 1), StatusNoMoreEntries) << "no user words";
  ASSERT_EQ(Add(s.ctx(), u"hello"), StatusOk);
  EXPECT_EQ(RudbNextWord(s.ctx(), nullptr, 64, &length, 1), StatusBadParameter);
  EXPECT_EQ(RudbNextWord(s.ctx(), buffer, 64, nullptr, 1), StatusBadParameter);
  // The capacity must be 64 whatever the next word's length; "hello" would fit in 63, yet the call
  // is refused.
  EXPECT_EQ(RudbNextWord(s.ctx(), buffer, 63, &length, 1), StatusOutputTooSmall);
  length = 65;
  EXPECT_EQ(RudbNextWord(s.ctx(), buffer, 64, &length, 1), StatusOutOfRange);
  Engine detached;
  length = 0;
  EXPECT_EQ(RudbNextWord(&detached.ctx, buffer, 64, &length, 1), StatusNoUserStore);
}

// The editor's four calls on a populated image: list everything, delete the
// ticked words, list again.
TEST(RudbEditor, ListAndDeleteTicked) {
  std::vector<u8> image(20480, 0);
  {
    // The writer's engine is gone before the listing begins, so the second context must work from
    // the image bytes alone.
    Engine writer;
    ASSERT_EQ(RudbRegister(&writer.ctx, image.data(), 20480, nullptr), StatusOk);
    for (const char* w : {"alpha", "be", "gamma", "delta", "epsilonic"}) ASSERT_EQ(Add(&writer.ctx, U(w)), StatusOk);
  }
  auto symbols = std::make_unique<WordSymbInfo>();
  auto info = std::make_unique<LinguisticInfo>();
  LinguisticContext ctx{};
  SelectionEntry list[32];
  ASSERT_EQ(LingInit(&ctx, info.get(), symbols.get(), 1, 32, list, 0), StatusOk);
  // Registering an image that already holds words keeps them.
  ASSERT_EQ(RudbRegister(&ctx, image.data(), 20480, nullptr), StatusOk);
  const std::vector<std::u16string> all = List(&ctx);
  ASSERT_EQ(all, (std::vector<std::u16string>{u"be", u"alpha", u"gamma", u"delta", u"epsilonic"}));
  // The words were copied out of the image by List, so deleting one does not disturb the other.
  for (const std::u16string& w : {all[1], all[3]}) ASSERT_EQ(Delete(&ctx, w), StatusOk);
  EXPECT_EQ(List(&ctx), (std::vector<std::u16string>{u"be", u"gamma", u"epsilonic"}));
  EXPECT_SOUND(image);
}

TEST(RudbCountDown, ShownTrialWordsCountDown) {
  Store s;
  ASSERT_EQ(Add(s.ctx(), u"lastday", 64001), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"fiveleft", 64005), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"erroneous", 64005), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"completed", 64005), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"accepted", 64005), StatusOk);
  // Fills a list entry directly, as no list is built here; Entry resets the other fields, so the
  // error and completion marks must be set after put.
  auto put = [&](int position, std::u16string_view word, u8 source) {
    s.e.list[position] = Entry(word);
    s.e.list[position].sourceCode = source;
  };
  put(0, u"accepted", 18);
  put(1, u"lastday", 18);
  put(2, u"fiveleft", 28);  // the same source seen on the primary pass
  put(3, u"erroneous", 18);
  s.e.list[3].insertedWithErrors = 1;
  put(4, u"completed", 18);
  s.e.list[4].completionLength = 2;
  s.e.info->build.listCount = 5;
  // Taken before the countdown so that the check below sees exactly one deletion.
  const u16 users = s.header(RudbUserCountAt);

  // The 0 is the position of the accepted entry. Of the other four, only lastday and fiveleft are
  // counted down; an entry inserted with errors or carrying a completion length keeps its 64005.
  RudbCountDown(s.ctx(), 0);
  EXPECT_EQ(Find(s.ctx(), u"lastday"), StatusNoMoreEntries) << "64001 - 1 reaches 64000: deleted";
  EXPECT_EQ(s.header(RudbUserCountAt), users - 1);
  EXPECT_EQ(FrequencyOf(s.image, u"fiveleft"), 64004);
  EXPECT_EQ(FrequencyOf(s.image, u"erroneous"), 64005);
  EXPECT_EQ(FrequencyOf(s.image, u"completed"), 64005);
  EXPECT_EQ(FrequencyOf(s.image, u"accepted"), 64005) << "the accepted entry is not counted down";
}

}  // namespace
}  // namespace qwo::test
