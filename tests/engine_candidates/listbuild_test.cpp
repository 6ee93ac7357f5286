// The list's host interface and its builder over a small database: incremental
// builds, exact-word mode, accepting and learning, position words, the typed
// case, the word ring, splits and the diagnostic list.
#include <gtest/gtest.h>

#include <random>

#include "core/memory.h"
#include "list_engine.h"
#include "stores/supplementary.h"

namespace qwo::test {
namespace {

using Words = std::vector<std::u16string>;

// After the delete both hosts hold the same two keys, t and h/g, so a difference in the words or
// in the default position would come from what the three-key build left behind.
TEST(ListBuild, RebuildAfterDeletingTheLastSymbolEqualsAFreshBuild) {
  ListEngine shortened(SampleWords());
  shortened.Keys("t|h/g|e/r");
  ASSERT_EQ(shortened.Build(), StatusOk);
  ASSERT_EQ(SymbBufDeleteLast(shortened.symbols()), StatusOk);
  // Indices 0 and 1 are the two symbols that remain. With neither marked stale, the build has to
  // notice the smaller symbol count by itself.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(shortened.info()->positionStale[i], 0) << "no symbol is stale";
  ASSERT_EQ(shortened.Build(), StatusOk);
  EXPECT_EQ(shortened.build().buildShrunk, 1);

  ListEngine fresh(SampleWords());
  fresh.Keys("t|h/g");
  ASSERT_EQ(fresh.Build(), StatusOk);
  EXPECT_EQ(shortened.Words(), fresh.Words());
  EXPECT_EQ(shortened.defaultIndex, fresh.defaultIndex);
  // Two empty lists would compare equal as well, so the comparison counts for something only if
  // the list holds words.
  EXPECT_FALSE(shortened.Words().empty());
}

// Nothing is typed between the two builds. The secondary language is the one input that changes,
// and a planted position word shows whether the second build kept its old state or started over.
TEST(ListBuild, ALanguageChangeRebuildsFromTheFirstSymbol) {
  ListEngine e(SampleWords());
  e.Letters("the");
  ASSERT_EQ(e.Build(), StatusOk);
  // A position word the builds would keep while the languages stay.
  SelectionEntry marker = Candidate(u"zz");
  // Length 2 is kept at index 1. The direct writes that follow put "zz" at the start of the pool
  // whatever the store call decided, so the marker is sure to be there when the second build
  // begins.
  ListStorePositionWord(e.ctx(), &marker, 2, 0);
  e.build().positionWordOffset[1] = 0;
  e.build().positionWordLength[1] = 2;
  e.build().positionWordPool[0] = 'z';
  e.build().positionWordPool[1] = 'z';

  // The field is written directly, without LingSetLanguages, so the build itself has to compare
  // the languages with those of its last run.
  e.info()->secondaryLanguage = 0x0107;
  ASSERT_EQ(e.Build(), StatusOk);
  SelectionEntry restored;
  // The load must succeed: a restart that merely emptied the position words would fail here, as
  // length 2 has to be filled again from "th".
  ASSERT_TRUE(ListLoadPositionWord(e.ctx(), &restored, 2));
  EXPECT_NE(Text(restored), u"zz") << "the restart dropped the old position words";
  EXPECT_EQ(e.build().builtSecondaryLanguage, 0x0107);
}

// "wo" is not in the sample words, so its place at position 0 comes from the typed symbols. The
// default then moves on to position 1, the first suggestion. The second host switches the mode off
// before its build and gets position 0 as the default.
TEST(ListBuild, ExactWordModeShowsTheTypedWordFirstAndDefaultsToTheNext) {
  ListEngine e(SampleWords());
  e.Letters("wo");
  ASSERT_EQ(e.Build(), StatusOk);
  // Position 0 is read and position 1 is expected as the default, so the list needs at least two
  // entries.
  ASSERT_GE(e.count, 2);
  EXPECT_EQ(e.Words()[0], u"wo");
  EXPECT_EQ(e.At(0)->entryKind, 10);
  EXPECT_EQ(e.info()->listTypedIndex, 0);
  EXPECT_EQ(e.defaultIndex, 1);

  ListEngine plain(SampleWords());
  ASSERT_EQ(ListSetCompletionMode(plain.ctx(), 0), StatusOk);
  plain.Letters("wo");
  ASSERT_EQ(plain.Build(), StatusOk);
  EXPECT_EQ(plain.defaultIndex, 0);
  for (u8 p = 0; p < plain.count; ++p) {
    // SourceKept is a bit combined with the source code, so it is tested with a mask and not by
    // comparing the whole value.
    EXPECT_EQ(plain.At(p)->sourceCode & SourceKept, 0) << "without exact-word mode no typed word is kept";
  }
}

TEST(ListBuild, InterfaceRefusals) {
  ListEngine e(SampleWords());
  // The whole flag word is saved, so the refused mode 4 has to leave the other feature bits alone
  // too.
  const u32 before = e.info()->featureFlags;
  EXPECT_EQ(ListSetCompletionMode(e.ctx(), 4), StatusOutOfRange);
  EXPECT_EQ(e.info()->featureFlags, before);
  // Mode 2 comes before mode 0 so that the flag check below sees what mode 0 leaves in place.
  ASSERT_EQ(ListSetCompletionMode(e.ctx(), 2), StatusOk);
  ASSERT_EQ(ListSetCompletionMode(e.ctx(), 0), StatusOk);
  // 9 is neither of the modes just set, so the 0 read back must have been written by the call.
  u32 mode = 9;
  ASSERT_EQ(ListGetCompletionMode(e.ctx(), &mode), StatusOk);
  EXPECT_EQ(mode, 0u);
  EXPECT_TRUE(e.info()->featureFlags & FeatureExactWordLast) << "mode 0 clears only the exact-word bit";

  e.Letters("th");
  ASSERT_EQ(e.Build(), StatusOk);
  // A key typed after a build makes the list out of date. Reading and accepting are both refused
  // until the next build, because a position would refer to the words for "th" and not to those
  // for "the".
  e.Key("e");
  // A non-null value that is not dereferenced: the null seen afterwards proves that the refused
  // call clears its output.
  SelectionEntry* out = reinterpret_cast<SelectionEntry*>(1);
  EXPECT_EQ(ListGetEntry(e.ctx(), &out, 0), StatusSymbolBufferLocked);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ListAcceptEntry(e.ctx(), 0), StatusSymbolBufferLocked);
  ASSERT_EQ(e.Build(), StatusOk);
  // Valid positions run from 0 to count - 1, so count itself is the first one out of range.
  EXPECT_EQ(ListGetEntry(e.ctx(), &out, e.count), StatusBadLength);
  EXPECT_EQ(ListAcceptEntry(e.ctx(), e.count), StatusBadLength);
  EXPECT_EQ(ListBuild(e.ctx(), nullptr, &e.defaultIndex), StatusBadParameter);
  EXPECT_EQ(ListGetEntry(nullptr, &out, 0), StatusBadParameter);
}

TEST(ListBuild, AnAcceptedEntryRanksHigherNextTime) {
  ListEngine e(SampleWords());
  e.Letters("th");
  ASSERT_EQ(e.Build(), StatusOk);
  const int before = e.Position(u"these");
  // The default index is at least 0, so this also rules out the -1 that Position returns for a
  // missing word and makes the cast to u8 below valid.
  ASSERT_GT(before, e.defaultIndex) << "these starts below the default";
  ASSERT_EQ(ListAcceptEntry(e.ctx(), static_cast<u8>(before)), StatusOk);
  EXPECT_EQ(e.ReorderRecords(), 1) << "the database word became a reorder record";

  // The same two keys are typed again from an empty buffer, so the new order can be put down to
  // the record the accept left in the user word database.
  SymbBufClear(e.symbols());
  e.Letters("th");
  ASSERT_EQ(e.Build(), StatusOk);
  EXPECT_LT(e.Position(u"these"), before);
}

TEST(ListBuild, AcceptingNotesTheWordInPiecesAtTheStemEnds) {
  ListEngine e(SampleWords());
  e.Letters("helloworld");
  ASSERT_EQ(e.Build(), StatusOk);
  // A stem "hello" recorded for position 5 at an input of 5 symbols.
  e.build().stemSourcePosition[4] = 5;
  // Index 4 stands for an input of 5 symbols. The stem covers units 0 to 4, "hello", which leaves
  // units 5 to 9, "world", as the second piece.
  e.build().stemWordLength[4] = 5;
  e.build().lockedPrefixLength = 0;
  const int typed = e.info()->listTypedIndex;
  // The accept below takes position 0, so the kept typed word has to be there.
  ASSERT_EQ(typed, 0);
  e.build().buildFlags |= 0x2;  // the kept entry met an equal whole word: noted in pieces
  ASSERT_EQ(ListAcceptEntry(e.ctx(), 0), StatusOk);
  // Neither piece is new text, so nothing is inserted, but both reach the store's
  // bookkeeping: the two pieces "hello" and "world" are database words.
  EXPECT_EQ(e.ReorderRecords(), 2) << "hello and world, each a reorder record";
}

// Of the four words only zork is missing from the sample list, once Hello loses its capital and
// "(cat)" its brackets. A frequency of 0 from UserWordFrequency means that the word has no user
// record.
TEST(ListNoteText, LearnsNewWordsAndStripsPunctuationAroundKnownOnes) {
  ListEngine e(SampleWords());
  const std::u16string text = u"Hello world zork (cat)";
  ASSERT_EQ(ListNoteText(e.ctx(), reinterpret_cast<const u16*>(text.data()), static_cast<u16>(text.size())),
            StatusOk);
  EXPECT_EQ(e.UserWordFrequency(u"zork"), RudbFreqTrialWord) << "provisional learning is on by default";
  EXPECT_EQ(e.UserWordFrequency(u"world"), 0) << "a database word";
  // Neither form gets a user record: the bracketed one is stripped first, and the bare "cat" is
  // then known from the database.
  EXPECT_EQ(e.UserWordFrequency(u"(cat)"), 0);
  EXPECT_EQ(e.UserWordFrequency(u"cat"), 0);

  // With provisional learning off, a new word starts at RudbFreqUserWord instead of
  // RudbFreqTrialWord. A word not used before is noted here, so no earlier record can affect its
  // frequency.
  ASSERT_EQ(LingDisableProvisionalLearning(e.ctx()), StatusOk);
  const std::u16string more = u"blorp";
  ASSERT_EQ(ListNoteWordApi(e.ctx(), reinterpret_cast<const u16*>(more.data()), 5), StatusOk);
  EXPECT_EQ(e.UserWordFrequency(u"blorp"), RudbFreqUserWord);

  // 65 units is one more than a word may have.
  const std::u16string tooLong(65, u'a');
  EXPECT_EQ(ListNoteText(e.ctx(), reinterpret_cast<const u16*>(tooLong.data()), 65), StatusBadLength);
  // The text is 70 units long: 65 of b, a space and quux. The long first word ends the call with
  // an error before quux is reached.
  const std::u16string withLong = std::u16string(65, u'b') + u" quux";
  EXPECT_EQ(ListNoteText(e.ctx(), reinterpret_cast<const u16*>(withLong.data()), static_cast<u16>(withLong.size())),
            StatusBadLength);
  EXPECT_EQ(e.UserWordFrequency(u"quux"), 0) << "nothing after the long word is noted";
  EXPECT_EQ(ListNoteText(e.ctx(), nullptr, 3), StatusBadParameter);
  // The pointer is valid here and the length is 0, which gives a different status from the null
  // pointer above.
  EXPECT_EQ(ListNoteWordApi(e.ctx(), reinterpret_cast<const u16*>(more.data()), 0), StatusBadLength);
}

TEST(WordStripPunctuation, Cases) {
  // completion is the number of units at the end of the word that go beyond the typed part.
  // Stripping has to keep it in step with the shorter word.
  struct Case {
    const char16_t* word;
    u16 completion;
    EngineStatus status;
    const char16_t* after;
    u16 completionAfter;
  } cases[] = {
      {u"(cat)", 0, StatusOk, u"cat", 0},
      {u"3.14", 0, StatusNothingToUndo, u"3.14", 0},
      {u"ok!", 1, StatusOk, u"ok", 0},
      {u"word", 2, StatusNothingToUndo, u"word", 2},
      {u"\"quoted\"", 0, StatusOk, u"quoted", 0},
  };
  // In "ok!" the mark is the one completion unit, so removing it takes the completion from 1 to 0.
  // The dot in "3.14" stays because there are digits at both ends. When nothing is stripped the
  // status is StatusNothingToUndo, and the word and its completion stay as they were.
  for (const Case& c : cases) {
    SelectionEntry e = Candidate(c.word);
    e.completionLength = c.completion;
    EXPECT_EQ(WordStripPunctuation(&e), c.status) << ToUtf8(c.word);
    EXPECT_EQ(Text(e), c.after);
    EXPECT_EQ(e.completionLength, c.completionAfter) << ToUtf8(c.word);
  }
}

// The pool's promise: every length whose word is still there reads back what was
// stored for it, whatever was stored since.
TEST(ListStorePositionWord, StoredWordsReadBackUnderRandomStores) {
  ListEngine e(SampleWords());
  ListBuildState& b = e.build();
  // An offset of 0xFFFF means that no word is stored for that length. Index k belongs to length k
  // + 1.
  for (int k = 0; k < SymbMaxSymbols; ++k) b.positionWordOffset[k] = 0xFFFF;
  // The seed is fixed and the numbers are taken with %, not through a distribution, so a failing
  // round comes back in the next run.
  std::mt19937 random(11);
  std::vector<std::u16string> model(SymbMaxSymbols);
  // With a twice as likely as b, words often begin alike, which is what leads the store to share
  // pool space between lengths.
  const std::u16string letters = u"aab";
  for (int round = 0; round < 20000; ++round) {
    const u16 n = static_cast<u16>(1 + random() % 64);
    std::u16string word;
    const int length = 1 + static_cast<int>(random() % 64);
    for (int i = 0; i < length; ++i) word += letters[random() % letters.size()];
    SelectionEntry w = Candidate(word);
    // The completion may be anything from 0 up to the whole word, both ends included.
    w.completionLength = static_cast<u16>(random() % (length + 1));
    const u16 previous = static_cast<u16>(random() % 3 == 0 ? 64 : 0);
    ListStorePositionWord(e.ctx(), &w, n, previous);
    const int k = n - 1;
    // The model copies what the pool now holds, not the word passed in, since the store may
    // shorten a word or leave it out. The checks below are therefore about later stores damaging
    // earlier words.
    if (b.positionWordOffset[k] != 0xFFFF) {
      model[k].assign(reinterpret_cast<const char16_t*>(b.positionWordPool + b.positionWordOffset[k]),
                      b.positionWordLength[k]);
    }
    // Lengths share pool space, so a store for one length can overwrite units of another. That is
    // why the whole table is checked after each store and not just entry k.
    for (int i = 0; i < SymbMaxSymbols; ++i) {
      if (b.positionWordOffset[i] == 0xFFFF) continue;
      ASSERT_LE(b.positionWordOffset[i] + b.positionWordLength[i], PositionWordPoolSize);
      ASSERT_LE(b.positionWordCompletion[i], b.positionWordLength[i]);
      const std::u16string now(reinterpret_cast<const char16_t*>(b.positionWordPool + b.positionWordOffset[i]),
                               b.positionWordLength[i]);
      // A later store may cut an earlier word but not change the units that are left. If "aab" was
      // stored and its length is now 2, the pool must still read "aa".
      ASSERT_EQ(now, model[i].substr(0, b.positionWordLength[i])) << "length " << i + 1 << " in round " << round;
    }
  }
}

// Random typing, deleting and accepting: after every build the list and the
// per-position state stay inside their arrays and agree with each other.
TEST(ListBuild, RandomEditsKeepTheListAndThePoolConsistent) {
  // With three entries the list fills up sooner and words have to give way more often; sixteen
  // leaves more room. The capacity is also the seed, so the two runs take different random paths.
  for (u8 capacity : {u8{3}, u8{16}}) {
    ListEngine e(SampleWords(), capacity);
    ASSERT_EQ(LingSetFlag80000(e.ctx()), StatusOk);
    std::mt19937 random(capacity);
    const std::vector<std::string> keys = {"t", "h/g", "e/r", "w", "o/i", "l", "!.", "!-", "!3", "a/s", "c"};
    for (int step = 0; step < 3000; ++step) {
      // 0 to 5 types a key, 6 to 8 deletes one, and 9 accepts and clears. At 20 symbols a draw
      // below 6 falls through to the delete, so the input does not grow past 20.
      const unsigned r = random() % 10;
      if (r < 6 && e.symbols()->symbolCount < 20) {
        e.Key(keys[random() % keys.size()]);
      } else if (r < 9) {
        SymbBufDeleteLast(e.symbols());
      } else {
        // Each step ends with a build, so the list is current when an entry is accepted. The check
        // for 0 keeps the modulo from dividing by zero.
        if (e.count != 0) ListAcceptEntry(e.ctx(), static_cast<u8>(random() % e.count));
        SymbBufClear(e.symbols());
      }
      const EngineStatus status = e.Build();
      // StatusNoMoreEntries is accepted too, as a delete or a clear can leave nothing to build
      // from.
      ASSERT_TRUE(status == StatusOk || status == StatusNoMoreEntries) << status;
      const ListBuildState& b = e.build();
      ASSERT_LE(e.count, capacity);
      ASSERT_EQ(e.count, b.listCount);
      std::vector<bool> seen(capacity, false);
      // listOrder maps a shown position to a slot of the host's array. A slot that appeared twice
      // would show one entry at two positions and hide another.
      for (int p = 0; p < b.listCount; ++p) {
        const u8 slot = e.info()->listOrder[p];
        ASSERT_LT(slot, capacity);
        ASSERT_FALSE(seen[slot]) << "slot " << int{slot} << " shown twice";
        seen[slot] = true;
        ASSERT_LE(e.list()[slot].wordLength, EntryMaxLength);
      }
      // An empty list has no position for the default to name, so the default is checked only when
      // there are entries.
      if (b.listCount != 0) {
        ASSERT_LT(e.defaultIndex, b.listCount);
      }
      for (int k = 0; k < SymbMaxSymbols; ++k) {
        if (b.positionWordOffset[k] == 0xFFFF) continue;
        ASSERT_LE(b.positionWordOffset[k] + b.positionWordLength[k], PositionWordPoolSize);
      }
      ASSERT_LT(b.wordRingIndex, WordRingRecords);
    }
    // About one step in ten may accept an entry and write to the user word database, so its image
    // is inspected once more after the whole run.
    EXPECT_TRUE(rudbcheck::Inspect(e.rudb_.data(), e.rudb_.size()).ok());
  }
}

TEST(ListStorePositionWord, WordsThatBeginAlikeShareStorage) {
  ListEngine e(SampleWords());
  ListBuildState& b = e.build();
  for (int k = 0; k < SymbMaxSymbols; ++k) b.positionWordOffset[k] = 0xFFFF;
  SelectionEntry three = Candidate(u"the");
  ListStorePositionWord(e.ctx(), &three, 4, 0);
  EXPECT_EQ(b.positionWordOffset[3], 0);
  // "then" begins with the stored "the", so it goes to the same offset 0 and rewrites the first
  // three units with the same letters. Length 4 still reads "the" from there.
  SelectionEntry alike = Candidate(u"then");
  ListStorePositionWord(e.ctx(), &alike, 5, 0);
  EXPECT_EQ(b.positionWordOffset[4], 0);
  EXPECT_EQ(b.positionWordOffset[3], 0) << "the shorter word is still readable";
  // "whom" shares no beginning with the stored words. It goes to offset 4, because offset 3, right
  // after "the", would overwrite the last letter of "then".
  SelectionEntry other = Candidate(u"whom");
  ListStorePositionWord(e.ctx(), &other, 6, 0);
  EXPECT_EQ(b.positionWordOffset[5], 4) << "after the longest word at the same start";
}

// The locked prefix and the typed case shape every word the builder makes.
TEST(ListCase, LockedPrefixAndSymbolCase) {
  struct Case {
    const char* name;
    int shiftAt;      // symbol index with a one-shot shift, -1 none
    int lowerAt;      // symbol index forced to lower case, -1 none
    u16 locked;       // leading symbols fixed by a chosen word
    const char16_t* word;
    const char16_t* expected;
  } cases[] = {
      {"shift on the first symbol", 0, -1, 0, u"paris", u"Paris"},
      {"shift inside the word", 2, -1, 0, u"mcdonald", u"mcDonald"},
      {"forced lower", -1, 0, 0, u"Paris", u"paris"},
      {"the locked prefix keeps its characters", 0, -1, 2, u"xxris", u"PAris"},
      {"a completion beyond the symbols keeps its case", 4, -1, 0, u"parisian", u"pariSian"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListEngine e(SampleWords());
    e.Letters("paris");
    WordSymbInfo* b = e.symbols();
    // These characters are set in each case but take effect only where a symbol is locked. The
    // first case shows it: with no lock the result is "Paris", although symbol 1 holds A.
    b->symbols[0].exactChar = 'P';
    b->symbols[1].exactChar = 'A';
    for (u16 i = 0; i < c.locked; ++i) {
      b->symbols[i].exactLocked = 1;
      b->symbols[i].lockedLanguageSlot = 2;
    }
    // A shift applies to the unit at its own index. Index 4 of "parisian" is the s, giving
    // "pariSian", and the last three units have no symbol and stay as they are.
    if (c.shiftAt >= 0) b->symbols[c.shiftAt].shift = 1;
    if (c.lowerAt >= 0) b->symbols[c.lowerAt].forceLower = 1;
    e.build().lockedPrefixLength = c.locked;
    SelectionEntry w = Candidate(c.word);
    // The prefix goes in before the case. In "xxris" units 0 and 1 are replaced by P and A from
    // the locked symbols, and the case step then has to leave them standing.
    ListApplyLockedPrefix(e.ctx(), &w, 0);
    ListApplySymbolCase(e.ctx(), &w);
    EXPECT_EQ(Text(w), c.expected);
    // The locked symbols carry language slot 2 and the word takes it over. Without a locked prefix
    // the slot is 1.
    EXPECT_EQ(w.languageSlot, c.locked != 0 ? 2 : 1);
  }
}

TEST(ListStems, AStemIsFoundOnceTheInputGrowsAndForgottenWhenItShrinks) {
  ListEngine e(SampleWords());
  e.Letters("he");
  SelectionEntry stem = Candidate(u"he");
  ListRecordStem(e.ctx(), 2, &stem);
  // A stem has to be shorter than the input. At two symbols the stem of length 2 is the whole
  // input and is not found; one more key makes it usable.
  EXPECT_EQ(ListFindStem(e.ctx(), 0), 0) << "recorded at the current input length";
  e.Key("l");
  EXPECT_EQ(ListFindStem(e.ctx(), 0), 2);
  EXPECT_EQ(ListStemLength(e.ctx(), false), 2);
  SelectionEntry loaded;
  ListLoadStem(e.ctx(), &loaded);
  EXPECT_EQ(Text(loaded), u"he");
  EXPECT_EQ(loaded.sourceCode, SourceStem);

  // Back to two symbols: the stem recorded at length 2 is forgotten.
  ASSERT_EQ(SymbBufDeleteLast(e.symbols()), StatusOk);
  // builtPosition 3 says that the last build covered three symbols. The sync sees two in the
  // buffer and drops what was recorded from there on. Typing l again brings back the length at
  // which the stem was found before, so the 0 shows that it is really gone.
  e.build().builtPosition = 3;
  ListSyncStemPositions(e.ctx());
  e.Key("l");
  EXPECT_EQ(ListFindStem(e.ctx(), 0), 0);
}

TEST(WordRing, NotesChangesAndRollsThemBack) {
  ListEngine e(SampleWords());
  e.Letters("ab");
  ListBuildState& b = e.build();
  SelectionEntry w = Candidate(u"he");
  // The last argument is the index of the latest symbol: 1 after two keys, 2 after the third, and
  // so on up to 8.
  WordRingNote(e.ctx(), &w, 1);
  EXPECT_EQ(b.wordRingIndex, 0);
  EXPECT_EQ(b.wordRing[0].length, 2);
  // The same typed part, longer: the record changes and the difference is kept.
  e.Key("c");
  SelectionEntry longer = Candidate(u"hel");
  WordRingNote(e.ctx(), &longer, 2);
  EXPECT_EQ(b.wordRingIndex, 0);
  EXPECT_EQ(b.wordRing[0].length, 3);
  // "hel" is one unit longer than "he", so the delta is 1. newRecord 0 tells a rollback to undo
  // the change inside the record and leave the ring index alone.
  EXPECT_EQ(b.wordRingDelta[2].lengthDelta, 1);
  EXPECT_EQ(b.wordRingDelta[2].newRecord, 0);

  // Seven different words: each takes the next record, the seventh the oldest one.
  for (int i = 0; i < 6; ++i) {
    e.Key("d");
    const std::u16string word(1, static_cast<char16_t>(u'p' + i));
    SelectionEntry next = Candidate(word + u"q");
    WordRingNote(e.ctx(), &next, static_cast<u16>(3 + i));
    // The words run from "pq" to "uq" and the index goes 1, 2, 3, 4, 5 and then 0, where "uq"
    // replaces "hel".
    EXPECT_EQ(b.wordRingIndex, (1 + i) % 6);
  }
  EXPECT_EQ(b.wordRing[0].word[0], u'u');

  // Rolling back the last two lengths steps the index back over their new records.
  b.builtPosition = e.symbols()->symbolCount;
  SymbBufDeleteLast(e.symbols());
  SymbBufDeleteLast(e.symbols());
  b.stemResetPending = 0;
  WordRingRollBack(e.ctx());
  EXPECT_EQ(b.wordRingIndex, 4);

  // From index 0 a step back goes to 5.
  b.wordRingIndex = 0;
  // Seven symbols remain, so with builtPosition at 8 just the delta at index 7 is undone.
  b.wordRingDelta[e.symbols()->symbolCount].newRecord = 1;
  b.builtPosition = static_cast<u8>(e.symbols()->symbolCount + 1);
  WordRingRollBack(e.ctx());
  EXPECT_EQ(b.wordRingIndex, 5);
}

TEST(ListSplit, AWordAfterAnExplicitHyphenKeepsTheWordBeforeIt) {
  ListEngine e(SampleWords());
  e.Keys("w|e|l|l|!-|w|o|r|l|d");
  ASSERT_EQ(e.Build(), StatusOk);
  // The sample list holds "well" and "world" but not the hyphenated form, so the builder must have
  // joined the two parts.
  EXPECT_GE(e.Position(u"well-world"), 0) << ToUtf8(e.Words().empty() ? u"" : e.Words()[0]);
  EXPECT_GT(ListStemPosition(e.ctx()), 0) << "the part before the hyphen is a stem";
}

TEST(ListSplit, AnExplicitCommaAtTheEndFollowsThePreviousWord) {
  ListEngine e(SampleWords());
  e.Keys("w|e|l|l|!,");
  ASSERT_EQ(e.Build(), StatusOk);
  const int p = e.Position(u"well,");
  ASSERT_GE(p, 0);
  // The mask removes flag bits such as SourceKept before the source is compared.
  EXPECT_EQ(e.At(static_cast<u8>(p))->sourceCode & SourceCodeMask, SourceTypedPunct);
}

TEST(ListSplit, SplitTypeZeroWithNothingAfterOffersNothing) {
  ListEngine e(SampleWords());
  e.Keys("w|e|!-");
  // The list is emptied first, so a count of 0 after the call means that the call added nothing.
  // The split lies at position 3, the end of the three symbols, and leaves no second part.
  ListReset(e.ctx());
  e.build().listPosition = 3;
  SelectionEntry prev = Candidate(u"we");
  EXPECT_FALSE(ListAddSplitCandidates(e.ctx(), 0, 3, SplitExact, &e.build().stemEntry, &prev, 0, 0, 0));
  EXPECT_EQ(e.build().listCount, 0);
}

TEST(ListDiagnostics, TheVersionSequenceAddsVersionAndStateEntries) {
  ListEngine e(SampleWords(), 32);
  std::string keys;
  // Five a's and twenty-seven b's joined with bars, 32 keys in all. The capacity of 32 leaves room
  // for several diagnostic entries.
  for (int i = 0; i < 32; ++i) keys += std::string(i ? "|" : "") + (i < 5 ? "a" : "b");
  e.Keys(keys);
  ASSERT_EQ(e.Build(), StatusOk);
  std::vector<const SelectionEntry*> diagnostic;
  for (u8 p = 0; p < e.count; ++p)
    if ((e.At(p)->sourceCode & SourceCodeMask) == SourceDiagnostic) diagnostic.push_back(e.At(p));
  ASSERT_GE(diagnostic.size(), 3u);
  std::u16string all;
  // Sorting by wordIndex puts the pieces back into text order, so that a search in the joined text
  // can also match across the end of a piece.
  std::sort(diagnostic.begin(), diagnostic.end(),
            [](const SelectionEntry* a, const SelectionEntry* b) { return a->wordIndex < b->wordIndex; });
  for (const SelectionEntry* d : diagnostic) all += Text(*d);
  u16 version[70];
  u16 n = 0;
  ASSERT_EQ(GetCoreVersion(version, 70, &n), StatusOk);
  // Just the first n units are compared, because blanks may follow the version where its entry was
  // padded.
  EXPECT_EQ(all.substr(0, n), std::u16string(reinterpret_cast<const char16_t*>(version), n));
  EXPECT_NE(all.find(u"List:P.32 Bilingual:N NWP:Y Exact:YF"), std::u16string::npos) << ToUtf8(all);
  EXPECT_NE(all.find(u"DB:LcRam"), std::u16string::npos) << ToUtf8(all);
}

TEST(ListDiagnostics, TextEntriesArePiecesOf64PaddedTo32) {
  struct Case {
    u16 length;
    std::vector<u16> pieces;
  } cases[] = {{64, {64}}, {65, {64, 32}}, {20, {32}}, {0, {}}};
  // 65 units give one piece of 64 and a rest of one unit, which is padded to 32. 20 units are
  // padded to 32, 64 fit exactly, and 0 adds no entry.
  for (const Case& c : cases) {
    ListEngine e(SampleWords());
    ListReset(e.ctx());
    // At least one element is allocated, so data() points to storage even for length 0.
    std::vector<u16> text(c.length ? c.length : 1, 'x');
    u16 running = 0;
    ListAddTextEntry(e.ctx(), text.data(), c.length, &running);
    std::vector<u16> got;
    for (int i = 0; i < e.build().listCount; ++i) got.push_back(e.list()[i].wordLength);
    EXPECT_EQ(got, c.pieces) << c.length;
    EXPECT_EQ(running, c.pieces.size());
    if (c.length == 20) {
      EXPECT_EQ(e.list()[0].word[31], u' ');
    }
  }
}

TEST(ListDiagnostics, LanguageSeventeenAddsNone) {
  ListEngine e(SampleWords());
  // The low byte of 0x0111 is 0x11, which is 17, the language in the test's name.
  e.info()->ldbLanguage = 0x0111;
  ListReset(e.ctx());
  ListAddDiagnostics(e.ctx());
  EXPECT_EQ(e.build().listCount, 0);
}

}  // namespace
}  // namespace qwo::test
