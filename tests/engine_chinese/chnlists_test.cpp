// The spelling list's order and limits, and the candidate list's pages, ceiling and
// duplicates.
#include <gtest/gtest.h>

#include "chn_host.h"

namespace qwo::test {
namespace {

// Fills the spelling and candidate lists of a context entry by entry and reads them back to pin
// down order, capacity and the handling of duplicates. Lists sets up a context without a database,
// which is enough while candidates are plain characters; tests that map character or stroke
// indexes attach a database first. Both lists belong to one context, so staleness, the ceiling and
// the committed count carry over from one step of a test to the next. The last tests write the
// committed context or the match path straight into the context, since the candidate sources read
// their input from there.
SpellingEntry Entry(std::vector<u8> codes, u8 type = SpellTypePinyin) {
  SpellingEntry e{};
  e.length = static_cast<u8>(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) e.codes[i] = codes[i];
  e.type = type;
  return e;
}

// The result is 0 when the spelling was placed or moved, 1 when the area has no room, and 2 when
// it is already listed and stays where it is.
int Insert(SpellingList* list, const SpellingEntry& e, u32 value, u8 kind = SpellKindPrimary) {
  return SpellListInsert(list, &e, kind, value, 0, 0, 0, 0, 1, 0);
}

std::vector<std::vector<u8>> Order(const SpellingList* list) {
  std::vector<std::vector<u8>> v;
  SpellingEntry e{};
  for (u8 n = 0; SpellListCopyEntry(list, &e, n) == StatusOk; ++n) v.push_back(std::vector<u8>(e.codes, e.codes + e.length));
  return v;
}

struct Lists {
  ChnHost host;
  SpellingList* spell;
  CandidateList* cands;
  Lists() {
    ChnInit(host.ctx(), host.symbols(), 0);
    spell = &host.ctx()->spellingList;
    cands = &host.ctx()->candidateList;
  }
};

TEST(ChnSpellList, OrderByKindThenFlagWordOlderFirst) {
  Lists l;
  EXPECT_EQ(Insert(l.spell, Entry({'A'}), 10), 0);
  EXPECT_EQ(Insert(l.spell, Entry({'B'}), 30), 0);
  EXPECT_EQ(Insert(l.spell, Entry({'C'}), 10), 0);  // equal to A: after it
  // The kind outranks the value: E arrives with 50 and still ends up behind C with 10, because
  // alternatives follow the primary spellings.
  EXPECT_EQ(Insert(l.spell, Entry({'D'}), 5, SpellKindAlternative), 0);
  EXPECT_EQ(Insert(l.spell, Entry({'E'}), 50, SpellKindAlternative), 0);  // before the lower kind-4 entry
  EXPECT_EQ(Insert(l.spell, Entry({'F'}), 20), 0);  // kind 2 skips over kind 4
  EXPECT_EQ(Order(l.spell), (std::vector<std::vector<u8>>{{'B'}, {'F'}, {'A'}, {'C'}, {'E'}, {'D'}}));
}

TEST(ChnSpellList, ReinsertingMovesOnlyUpWithinItsKind) {
  Lists l;
  Insert(l.spell, Entry({'A'}), 10);
  Insert(l.spell, Entry({'B'}), 20);
  // The known spelling is moved, not added: A rises from 10 to 30, passes B at 20, and the count
  // stays 2.
  EXPECT_EQ(Insert(l.spell, Entry({'A'}), 30), 0);
  EXPECT_EQ(Order(l.spell), (std::vector<std::vector<u8>>{{'A'}, {'B'}}));
  EXPECT_EQ(l.spell->count, 2);
  EXPECT_EQ(Insert(l.spell, Entry({'A'}), 30), 2);  // not higher
  EXPECT_EQ(Insert(l.spell, Entry({'B'}), 5), 2);   // lower
  EXPECT_EQ(Insert(l.spell, Entry({'B'}), 90, SpellKindAlternative), 2);  // another kind
  // Accumulating adds the old value: 20 + 15 = 35 moves B above A (30).
  const SpellingEntry b = Entry({'B'});
  // The last argument switches on adding. That the sum is 35 also relies on the refused calls with
  // 5 and 90 having left B at 20.
  EXPECT_EQ(SpellListInsert(l.spell, &b, SpellKindPrimary, 15, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(Order(l.spell), (std::vector<std::vector<u8>>{{'B'}, {'A'}}));
}

TEST(ChnSpellList, TheAreaHoldsTwoFullSpellings) {
  Lists l;
  // An entry takes five bytes beside its codes: 2 x (224 + 5) = 458. The three spellings differ in
  // their first code, so none counts as a duplicate.
  const std::vector<u8> full(224, 'a');
  std::vector<u8> other = full;
  other[0] = 'b';
  std::vector<u8> third = full;
  third[0] = 'c';
  EXPECT_EQ(Insert(l.spell, Entry(full), 1), 0);
  EXPECT_EQ(Insert(l.spell, Entry(other), 2), 0);
  EXPECT_EQ(l.spell->used, 458);
  // The third spelling has the highest value, yet nothing is pushed out to make room; the two
  // stored entries stay intact.
  EXPECT_EQ(Insert(l.spell, Entry(third), 3), 1);
  EXPECT_EQ(l.spell->count, 2);
  EXPECT_EQ(Order(l.spell), (std::vector<std::vector<u8>>{other, full}));
}

TEST(ChnSpellList, StaleListsEmptyOnTheNextInsert) {
  Lists l;
  Insert(l.spell, Entry({'A'}), 1);
  const u16 code = 'x';
  CandListInsert(l.host.ctx(), l.cands, &code, 1, CandCodesCharacters, 5);
  // Marking the lists stale hides the entries without erasing them. That is why they can still be
  // brought back, up to the first insert.
  ChnMarkListsStale(l.host.ctx());
  EXPECT_EQ(SpellListEntryAt(l.spell, 0), nullptr);
  SpellingEntry walk{};
  EXPECT_EQ(SpellListNextInOrder(l.spell, &walk), StatusNotFound);
  ChnMarkListsFresh(l.host.ctx(), true, false);  // brings the old spellings back
  EXPECT_EQ(Order(l.spell).size(), 1u);
  ChnMarkListsStale(l.host.ctx());
  // This insert starts from an empty list, so A is gone for good and B stands alone.
  Insert(l.spell, Entry({'B'}), 1);
  EXPECT_EQ(Order(l.spell), (std::vector<std::vector<u8>>{{'B'}}));
  EXPECT_EQ(l.cands->count, 0);  // the stale candidate list was emptied with it
  EXPECT_EQ(l.cands->stale, 0);
}

TEST(ChnSpellList, FlagWords) {
  EXPECT_EQ(SpellFlagWord(1234, SpellTypeAlphaLower, 1, 1, 1, 1, 0), 0xFFF8);
  EXPECT_EQ(SpellFlagWord(1000, SpellTypePinyin, 0, 0, 0, 1, 1), 0x24BD);
  // These two words differ in bit 0x1000 alone: it is set when the last argument is 0.
  EXPECT_EQ(SpellFlagWord(1000, SpellTypePinyin, 0, 0, 0, 1, 0), 0x34BD);
  EXPECT_EQ(SpellFlagWord(0, SpellTypePinyin, 0, 0, 0, 1, 1), 0xFF80 & ~0x40);
  // For this type the value 5 stays readable in the low bits beside three flag bits, whereas the
  // 1000 of the pinyin words above does not appear as such.
  EXPECT_EQ(SpellFlagWord(5, SpellTypeBopomofo, 1, 1, 1, 0, 1), 0x8000 | 0x4000 | 0x40 | 5);
  // mark15 is kept only for one syllable.
  Lists l;
  const SpellingEntry two = Entry({'N', 'i', 'H', 'a', 'o'}), one = Entry({'N', 'i'});
  // Both calls pass the same arguments, and equal entries keep the older one first. The later,
  // one-syllable spelling leads all the same, so the mark must have counted for it and not for
  // NiHao.
  SpellListInsert(l.spell, &two, SpellKindPrimary, 3, 0, 1, 0, 0, 1, 0);
  SpellListInsert(l.spell, &one, SpellKindPrimary, 3, 0, 1, 0, 0, 1, 0);
  EXPECT_EQ(Order(l.spell)[0], (std::vector<u8>{'N', 'i'}));
}

TEST(ChnSpellList, SpellingOrderWalk) {
  // The two codes are one letter with and without the initial bit 0x40. The initial sorts first
  // although its byte is larger, so a plain byte comparison would give the wrong order.
  const SpellingEntry initial = Entry({0xC5}), plain = Entry({0x85});
  EXPECT_EQ(SpellingCompare(&initial, &plain), -1);
  const SpellingEntry ab = Entry({'A', 'B'}), abc = Entry({'A', 'B', 'C'}), empty = Entry({});
  EXPECT_EQ(SpellingCompare(&ab, &abc), -1);
  EXPECT_EQ(SpellingCompare(&empty, &ab), -1);
  EXPECT_EQ(SpellingCompare(&empty, &empty), 0);
  Lists l;
  // Equal values leave the list in the order of insertion, so the sorted result below can come
  // only from the walk's own comparison.
  for (const auto& codes : std::vector<std::vector<u8>>{{'B'}, {'A', 'B', 'C'}, {'A', 'B'}, {0x85}, {0xC5}})
    Insert(l.spell, Entry(codes), 1);
  std::vector<std::vector<u8>> walk;
  // The entry is both cursor and result: a call looks for the next spelling after the one it
  // holds. The zeroed entry is the empty spelling, which sorts before the others and so starts the
  // walk; changing it between calls would move the position.
  SpellingEntry e{};
  while (SpellListNextInOrder(l.spell, &e) == StatusOk) walk.push_back(std::vector<u8>(e.codes, e.codes + e.length));
  EXPECT_EQ(walk, (std::vector<std::vector<u8>>{{'A', 'B'}, {'A', 'B', 'C'}, {'B'}, {0xC5}, {0x85}}));
}

// --- Candidate list ---------------------------------------------------------------------

std::vector<std::u16string> Cands(const CandidateList* list) {
  std::vector<std::u16string> v;
  // Candidates are numbered from 1, unlike the spellings, which start at 0.
  for (u16 n = 1; n <= list->count; ++n) {
    ChnPhrase p;
    CandListGet(list, &p, n);
    v.push_back(std::u16string(p.chars, p.chars + p.count));
  }
  return v;
}

// A result of 0 does not prove that the text is listed: a full page that ignores a weak candidate
// returns 0 too. 1 means refused, for example as a duplicate that already stands higher.
int Add(Lists& l, const std::u16string& text, u16 flag) {
  return CandListInsert(l.host.ctx(), l.cands, reinterpret_cast<const u16*>(text.data()), static_cast<u8>(text.size()),
                        CandCodesCharacters, flag);
}

TEST(ChnCandList, AFullPageTakesOnlyBetterCandidates) {
  Lists l;
  // The flag words run from 90 down to 10 in steps of ten, which fills the page exactly.
  for (u16 i = 0; i < 9; ++i) ASSERT_EQ(Add(l, std::u16string(1, u'a' + i), 90 - 10 * i), 0);
  EXPECT_EQ(Add(l, u"x", 10), 0);  // equal to the ninth: ignored
  EXPECT_EQ(l.cands->count, 9);
  EXPECT_EQ(Cands(l.cands).back(), u"i");
  // The ninth entry, i with 10, drops out, and y with 45 goes between e with 50 and f with 40. The
  // page's flag words shift along with the entries, so index 5 holds 45 and the last one holds the
  // 20 of h.
  EXPECT_EQ(Add(l, u"y", 45), 0);  // replaces the ninth, placed by its flag word
  EXPECT_EQ(Cands(l.cands), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e", u"y", u"f", u"g", u"h"}));
  EXPECT_EQ(l.cands->pageFlags[5], 45);
  EXPECT_EQ(l.cands->pageFlags[8], 20);
}

TEST(ChnCandList, DuplicatesAndTheCeiling) {
  Lists l;
  Add(l, u"a", 50);
  Add(l, u"b", 40);
  EXPECT_EQ(Add(l, u"b", 10), 1);  // already listed higher
  EXPECT_EQ(Add(l, u"b", 60), 0);  // listed lower: moved up
  EXPECT_EQ(Cands(l.cands), (std::vector<std::u16string>{u"b", u"a"}));
  EXPECT_EQ(Add(l, u"ab", 60), 0);  // another length is another candidate
  // Committing the three candidates closes them off, and the ceiling then limits what may follow:
  // 31 is refused and 30 itself still fits.
  l.cands->committed = l.cands->count;
  l.cands->ceiling = 30;
  EXPECT_EQ(Add(l, u"z", 31), 1);
  EXPECT_EQ(Add(l, u"z", 30), 0);
  // The flag word 1 lies well below the ceiling, so the 33 characters are the reason for the
  // refusal.
  EXPECT_EQ(Add(l, std::u16string(33, u'q'), 1), 1);  // longer than a phrase
}

TEST(ChnCandList, FlagWordsOfAddedCandidates) {
  Lists l;
  const u16 abc[] = {'a', 'b', 'c'};
  l.host.ctx()->matchCount = 2;
  // With three codes and a match count of 2, the 700 leaves no trace in the flag word, though 700
  // >> 3 would give 87.
  CandListAdd(l.host.ctx(), l.cands, abc, 3, CandCodesCharacters, 700, 0, 0, 0);
  EXPECT_EQ(l.cands->pageFlags[0], 0);
  l.host.ctx()->matchCount = 0;
  // 800 >> 3 is 100, or 0x64, and the three high bits make it 0xE064. That is above the first
  // candidate's 0, so the new one is found at index 0.
  CandListAdd(l.host.ctx(), l.cands, abc, 2, CandCodesCharacters, 800, 1, 1, 1);
  EXPECT_EQ(l.cands->pageFlags[0], (800 >> 3) | 0x2000 | 0x8000 | 0x4000);
}

TEST(ChnCandList, TheSmallListRefusesWhatItCannotHold) {
  Lists l;
  CandListInitSmall(l.cands);
  // A text has 11 characters, which take 22 bytes plus one more. Four of them use 92 bytes; a
  // fifth would need 115 and is refused without changing the list.
  const std::u16string ten(10, u'k');
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Add(l, ten + std::u16string(1, u'a' + i), 9 - i), 0);  // 23 bytes each
  EXPECT_EQ(Add(l, ten + u"z", 1), 1);
  EXPECT_EQ(l.cands->used, 92);
}

int g_builderRuns = 0;
// A builder ends by setting the committed count to the list's count, even when it found nothing.
// The counter lives outside because a builder receives just the context.
EngineStatus AddNothing(ChineseContext* ctx) {
  ++g_builderRuns;
  ctx->candidateList.committed = ctx->candidateList.count;
  return StatusOk;
}

// The letters and their flag words, 100 down to 92, are the same on each run, so a second run
// offers nothing new.
EngineStatus AddNine(ChineseContext* ctx) {
  ++g_builderRuns;
  for (u16 i = 0; i < 9; ++i) {
    const u16 c = static_cast<u16>(u'a' + i);
    CandListInsert(ctx, &ctx->candidateList, &c, 1, CandCodesCharacters, static_cast<u16>(100 - i));
  }
  ctx->candidateList.committed = ctx->candidateList.count;
  return StatusOk;
}

TEST(ChnCandList, FillPageAsksForTheNextPageOnlyBeyondAFullOne) {
  Lists l;
  // The counter outlives a test, so it must start from zero here for the exact counts below to
  // hold.
  g_builderRuns = 0;
  EXPECT_EQ(CandListFillPage(l.host.ctx(), 0, AddNothing, true), StatusNoMatch);
  EXPECT_EQ(CandListFillPage(l.host.ctx(), 3, AddNine, true), StatusOk);
  // The ceiling comes from the ninth and weakest candidate: 100 - 8 = 92. A further page may not
  // hold anything stronger.
  EXPECT_EQ(l.cands->ceiling, 92);
  EXPECT_EQ(g_builderRuns, 2);
  // Index 9 beyond a full committed page: one more pass; it re-finds only duplicates.
  EXPECT_EQ(CandListFillPage(l.host.ctx(), 9, AddNine, true), StatusBadLength);
  EXPECT_EQ(g_builderRuns, 3);
  EXPECT_EQ(l.cands->count, 9);
  // With false as the last argument no further pass is made, so the count of runs stays at 3 and
  // the index beyond the page is simply reported.
  EXPECT_EQ(CandListFillPage(l.host.ctx(), 9, AddNine, false), StatusBadLength);
  EXPECT_EQ(g_builderRuns, 3);
}

TEST(ChnCandList, IndexesOfOneCharacterAreOneCandidate) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  CandidateList* list = &ctx->candidateList;
  const u16 chang = 5, zhang = 10, de = 7;  // 长 has two readings
  EXPECT_EQ(CandListInsert(ctx, list, &chang, 1, CandCodesCharIndexes, 50), 0);
  EXPECT_EQ(CandListInsert(ctx, list, &de, 1, CandCodesCharIndexes, 40), 0);
  // Indexes 10 and 5 differ as codes but stand for the same character, and the one already listed
  // has the higher flag word, so this one is refused.
  EXPECT_EQ(CandListInsert(ctx, list, &zhang, 1, CandCodesCharIndexes, 30), 1);
  ChnPhrase p;
  CandListGet(list, &p, 2);
  // The list hands back the stored index; mapping replaces it in the phrase by the character,
  // which needs the attached database.
  CandMapCodes(ctx, &p, CandCodesCharIndexes);
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.chars[0], u'的');
  EXPECT_EQ(CandListLastIsSingle(list), 1);
}

TEST(ChnCandList, SpecialCharactersInTheirOrderInEveryCodeSpace) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("bopomofo"), 224), StatusOk);
  ChineseContext* ctx = host.ctx();
  // The expected text is just two characters long in each round, so candidates of the previous
  // mode must not survive into the next.
  for (u32 mode : {ChnModeBopomofo, ChnModeStroke, ChnModeCangjie}) {
    ASSERT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
    ASSERT_EQ(ChnAddSpecialChars(ctx), StatusOk);
    std::u16string got;
    for (u16 n = 1; n <= ctx->candidateList.count; ++n) {
      ChnPhrase p;
      CandListGet(&ctx->candidateList, &p, n);
      // The kind must match what the mode stores: bopomofo lists hold character indexes, while
      // stroke and Cangjie lists hold stroke indexes.
      CandMapCodes(ctx, &p, mode == ChnModeBopomofo ? CandCodesCharIndexes : CandCodesStrokeIndexes);
      got += std::u16string(p.chars, p.chars + p.count);
    }
    EXPECT_EQ(got, u"，。") << mode;
  }
}

// The candidates are joined without a separator, so the result shows their order but not where one
// ends. The caller must pass the kind the list was filled with.
std::u16string Listed(ChineseContext* ctx, CandCodeKind kind) {
  std::u16string got;
  for (u16 n = 1; n <= ctx->candidateList.count; ++n) {
    ChnPhrase p;
    CandListGet(&ctx->candidateList, &p, n);
    CandMapCodes(ctx, &p, kind);
    got += std::u16string(p.chars, p.chars + p.count);
  }
  return got;
}

TEST(ChnCandSources, FrequentCharactersWithAndWithoutContext) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  CandAddFrequentChars(ctx);
  EXPECT_EQ(Listed(ctx, CandCodesCharIndexes), u"的不中了");
  // The list is emptied between calls so that the next result shows one run of the source alone.
  CandListReset(&ctx->candidateList);
  CandListSetPageSize(&ctx->candidateList, 2);
  CandAddFrequentChars(ctx);  // stops once the page is full
  EXPECT_EQ(Listed(ctx, CandCodesCharIndexes), u"的不");
  // One committed code, 11 for 中, changes the choice: 了 now comes first, and 不 and 中 no longer
  // appear.
  ctx->contextLengths[0] = 1;
  ctx->contextCodes[0] = 11;
  CandListReset(&ctx->candidateList);
  CandAddFrequentChars(ctx);
  EXPECT_EQ(Listed(ctx, CandCodesCharIndexes), u"了的，");
  ctx->flagByte &= static_cast<u8>(~ChnFlagSpecialFill);  // special characters only with flag 1
  CandListReset(&ctx->candidateList);
  CandAddFrequentChars(ctx);
  EXPECT_EQ(Listed(ctx, CandCodesCharIndexes), u"了的");
}

TEST(ChnCandSources, FollowersOfTheLastCommittedCharacter) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  CandAddFollowers(ctx);
  EXPECT_EQ(ctx->candidateList.count, 0);  // nothing committed
  // Two codes are committed but the last one alone is the key. Changing contextCodes[1] below to 7
  // and then to 8 changes the followers, while the first code stays the same.
  ctx->contextLengths[0] = 2;
  ctx->contextCodes[0] = 4;
  ctx->contextCodes[1] = 11;  // ... 不中: the key is 中
  CandAddFollowers(ctx);
  EXPECT_EQ(Listed(ctx, CandCodesCharIndexes), u"，。");
  EXPECT_EQ(ctx->candidateList.pageFlags[0], 0x4000 | 90);
  ctx->contextCodes[1] = 7;
  CandListReset(&ctx->candidateList);
  CandAddFollowers(ctx);
  EXPECT_EQ(Listed(ctx, CandCodesCharIndexes), u"。");
  ctx->contextCodes[1] = 8;
  CandListReset(&ctx->candidateList);
  CandAddFollowers(ctx);
  EXPECT_EQ(ctx->candidateList.count, 0);
  // In stroke mode the context holds stroke-table codes and so do the candidates.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  // The character index 11 is turned into the code the stroke table uses, because the context must
  // hold codes of the current mode.
  u16 row = 0;
  ASSERT_EQ(ChnReadPhraseList(ctx, &row, 11, 1, 0), 1);
  ctx->contextLengths[0] = 1;
  ctx->contextCodes[0] = row;
  CandAddFollowers(ctx);
  EXPECT_EQ(Listed(ctx, CandCodesStrokeIndexes), u"，。");
  ChnClearFlag1(ctx);
  // The length is set again so that an empty result is due to the cleared flag and not to an empty
  // context.
  ctx->contextLengths[0] = 1;
  CandAddFollowers(ctx);
  EXPECT_EQ(ctx->candidateList.count, 0);
}

TEST(ChnCandSources, ATrailingDelimiterAddsASegmentToTheMatchPath) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  // The match path has one segment made of the three values before matchEnds[0]; the ends are
  // offsets into matchRanges.
  ctx->matchCount = 1;
  ctx->matchEnds[0] = 3;
  ctx->matchRanges[0] = 5, ctx->matchRanges[1] = 7, ctx->matchRanges[2] = 9;
  const SpellingEntry plain = Entry({'N', 'i'}), delimited = Entry({'N', 'i', 26});
  EXPECT_EQ(CandListAddDelimiterSegment(ctx, &plain), 0);
  EXPECT_EQ(ctx->candidateList.delimiterSegment, 0);
  EXPECT_EQ(CandListAddDelimiterSegment(ctx, &delimited), 1);
  EXPECT_EQ(ctx->matchCount, 2);
  // The old segment loses its middle value 7 and now ends at 2. The new segment 0, 0, 13 follows
  // it and ends at 2 + 3 = 5.
  EXPECT_EQ(ctx->matchEnds[0], 2);
  EXPECT_EQ(ctx->matchEnds[1], 5);
  EXPECT_EQ(std::vector<u16>(ctx->matchRanges, ctx->matchRanges + 5), (std::vector<u16>{5, 9, 0, 0, 13}));
  EXPECT_EQ(ctx->candidateList.delimiterSegment, 1);
  // A path of 32 segments is full, so even a delimited spelling adds nothing.
  ctx->matchCount = 32;
  EXPECT_EQ(CandListAddDelimiterSegment(ctx, &delimited), 0);
  // Stroke mode: the last input code decides, the segment stays, the bound is the table's count.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  ctx->matchCount = 1;
  // The end goes back to 3 because the earlier call shortened the segment to 2.
  ctx->matchEnds[0] = 3;
  ctx->inputCodeCount = 2;
  ctx->inputCodes[0] = 2, ctx->inputCodes[1] = 26;
  // The spelling has no delimiter, but the last input code is 26 and that is enough here. The
  // first segment keeps its three values, so the new one ends at 3 + 3 = 6.
  EXPECT_EQ(CandListAddDelimiterSegment(ctx, &plain), 1);
  EXPECT_EQ(ctx->matchEnds[1], 6);
  EXPECT_EQ(ctx->matchRanges[5], ctx->strokeSearch.levelCounts[0]);
}

}  // namespace
}  // namespace qwo::test
