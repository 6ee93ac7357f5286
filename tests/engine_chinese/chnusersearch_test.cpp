// User phrases through the API: adding with a spelling, listing, counting and
// deleting; the search in both indexes; the scoring of spellings, whose cached walks
// in syllable order must sum what plain walks sum; a phrase committed segment by
// segment offered whole the next time, also after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "chinese/chnchars.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnspelling.h"
#include "chn_userdb.h"

namespace qwo::test {
namespace {

ChnPhrase Chars(const std::u16string& text) {
  ChnPhrase p{};
  for (char16_t c : text) p.chars[p.count++] = c;
  return p;
}

class UserPhrases : public ::testing::Test {
 protected:
  void SetUp() override { Open("pinyin", 225, ChnModePinyin); }
  void Open(const char* db, u16 id, u32 mode) {
    ASSERT_EQ(host.Attach(WrittenDb(db), id), StatusOk);
    ctx = host.ctx();
    ASSERT_EQ(ChnSetInputMode(ctx, mode), StatusOk);
    ASSERT_EQ(block.Activate(ctx), StatusOk);
  }
  EngineStatus Add(const std::u16string& text, const std::u16string& spelling) {
    const ChnPhrase p = Chars(text);
    return ChnAddUserPhrase(ctx, &p, reinterpret_cast<const u16*>(spelling.data()), static_cast<u8>(spelling.size()));
  }
  // The records of the block as "kind:codes" in walk order.
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    for (const cudbcheck::Record& r : block.Check().records) {
      if (r.kind == cudbcheck::Kind::Free) continue;
      std::string s = std::to_string(r.KindNumber()) + ":";
      for (std::size_t i = 0; i < r.codes.size(); ++i) s += (i ? " " : "") + std::to_string(r.codes[i]);
      out.push_back(s + "@" + std::to_string(r.frequency));
    }
    return out;
  }
  std::string StrokeCodes(std::initializer_list<u16> indexes) {
    std::string s;
    for (u16 i : indexes) {
      u16 v = 0;
      ChnReadPhraseList(ctx, &v, i, 1, 0);
      s += (s.empty() ? "" : " ") + std::to_string(v);
    }
    return s;
  }
  void Type(const char* letters) {
    for (; *letters; ++letters) ASSERT_EQ(SymbBufAddExplicit(host.symbols(), static_cast<u8>(*letters), 0, 255), StatusOk);
  }
  std::vector<std::u16string> Candidates(u16 n = 9) {
    std::vector<std::u16string> out;
    ChnPhrase p;
    for (u16 i = 0; i < n && ChnGetCandidate(ctx, i, &p) == StatusOk; ++i) out.push_back(Text(p));
    return out;
  }
  EngineStatus Build() {
    u32 count = 0;
    return ChnBuildCandidates(ctx, &count);
  }
  ChnHost host;
  ChineseContext* ctx = nullptr;
  UserBlock block;
};

TEST_F(UserPhrases, AddingChecksThePhraseAndItsSpelling) {
  struct Case {
    const char* what;
    std::u16string text, spelling;
    EngineStatus status;
  };
  const Case cases[] = {
      {"two syllables for two characters", u"中了", u"ZhongLe", StatusOk},
      {"a delimiter before the next initial", u"中了", u"Zhong'Liao", StatusOk},
      {"a tone at the end", u"中了", u"ZhongLe5", StatusOk},
      {"one syllable for two characters", u"中了", u"Zhongle", StatusOutOfRange},
      {"a syllable of seven letters", u"中", u"Zhongggg", StatusOutOfRange},
      {"a delimiter before a plain letter", u"中了", u"Zhong'le", StatusOutOfRange},
      {"a spelling that starts with a plain letter", u"中", u"zhong", StatusOutOfRange},
      {"a reading the character does not have", u"中了", u"ZhongBa", StatusOutOfRange},
      {"a character the database does not know", u"中國", u"ZhongGuo", StatusOutOfRange},
      {"no spelling: the first index of each character", u"长的", u"", StatusOk},
      {"an empty phrase", u"", u"", StatusOutOfRange},
  };
  for (const Case& c : cases) {
    std::u16string spelling = c.spelling;
    // The host's units of a spelling: tones 27-31 and the delimiter 26 as they are.
    for (char16_t& u : spelling) {
      if (u >= u'1' && u <= u'5') u = static_cast<char16_t>(SpellToneFirst + (u - u'1'));
      if (u == u'\'') u = SpellDelimiter;
    }
    EXPECT_EQ(Add(c.text, spelling), c.status) << c.what;
  }
  ChnPhrase tooLong{};
  tooLong.count = 33;
  EXPECT_EQ(ChnAddUserPhrase(ctx, &tooLong, nullptr, 0), StatusOutOfRange);
  EXPECT_EQ(ChnAddUserPhrase(ctx, nullptr, nullptr, 0), StatusOutOfRange);
  const ChnPhrase p = Chars(u"中");
  EXPECT_EQ(ChnAddUserPhrase(ctx, &p, nullptr, 5), StatusOutOfRange);
  // Each phrase in the phonetic and the stroke index: 中了 read le twice (reinforced) and
  // liao once, and 了 has one stroke sequence for both readings.
  ASSERT_EQ(StrokeCodes({11, 8}), StrokeCodes({11, 9}));
  EXPECT_EQ(Records(), (std::vector<std::string>{"5:5 7@400", "5:11 8@488", "5:11 9@400",
                                                 "6:" + StrokeCodes({11, 8}) + "@576",
                                                 "6:" + StrokeCodes({5, 7}) + "@400"}));
  // In stroke mode a spelling is refused; without one the phrase is stored.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  EXPECT_EQ(Add(u"八不", u"BaBu"), StatusOutOfRange);
  EXPECT_EQ(Add(u"八不", u""), StatusOk);
  EXPECT_EQ(Records().size(), 7u);
  // Without a block: 32; without a database: 2.
  ctx->userDb = nullptr;
  EXPECT_EQ(Add(u"八", u""), StatusNoUserStore);
  ChineseContext bare{};
  EXPECT_EQ(ChnAddUserPhrase(&bare, &p, nullptr, 0), StatusNotInitialised);
}

TEST_F(UserPhrases, BopomofoSpellingsAreChecked) {
  Open("bopomofo", 224, ChnModeBopomofo);
  // 中 ㄓㄨㄥ; a fourth letter is one too many.
  const std::u16string zhong = {static_cast<char16_t>(BopomofoPrivateBase + 14), u'\u3128', u'\u3125'};
  EXPECT_EQ(Add(u"中", zhong), StatusOk);
  EXPECT_EQ(Add(u"中", zhong + u'\u3125'), StatusOutOfRange);
  EXPECT_EQ(Add(u"中", u"Zhong"), StatusOutOfRange);  // Latin letters in Bopomofo mode
  u16 n = 0;
  ASSERT_EQ(CudbCountPhrases(ctx, &n), StatusOk);
  EXPECT_EQ(n, 1);
  ChnPhrase out;
  ChnSpelling spelling;
  ASSERT_EQ(CudbGetPhrase(ctx, 0, &out, &spelling), StatusOk);
  EXPECT_EQ(Text(out), u"中");
  ASSERT_EQ(spelling.count, 3);
}

TEST_F(UserPhrases, ListingCountsOnlyAddedPhrasesAndNoticesChanges) {
  for (const char16_t* t : {u"中了", u"长的", u"不了", u"八"}) ASSERT_EQ(Add(t, u""), StatusOk);
  const ChnPhrase learned = Codes({11, 12});
  CudbAddPhrase(ctx, &learned, CudbSchemePinyin, 0, CudbLearned);
  u16 n = 0;
  ASSERT_EQ(CudbCountPhrases(ctx, &n), StatusOk);
  EXPECT_EQ(n, 4);
  ChnPhrase out;
  ChnSpelling spelling;
  // Bucket order: b (八, 不了), c (长的), z (中了).
  std::u16string listed;
  for (u16 i = 0; i < n; ++i) {
    EXPECT_EQ(CudbGetPhrase(ctx, i, &out, i == 0 ? &spelling : nullptr), StatusOk) << i;
    listed += Text(out) + u" ";
  }
  EXPECT_EQ(listed, u"八 不了 长的 中了 ");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(spelling.units), spelling.count), u"Ba");
  EXPECT_EQ(CudbGetPhrase(ctx, 4, &out, nullptr), StatusBadLength);
  // After a change: n = 0 is not reported, n = 3 is, counted from the start.
  ASSERT_EQ(Add(u"啊", u""), StatusOk);
  EXPECT_EQ(CudbGetPhrase(ctx, 3, &out, nullptr), StatusStoreChanged);
  EXPECT_EQ(Text(out), u"长的");
  EXPECT_EQ(CudbGetPhrase(ctx, 4, &out, nullptr), StatusOk);
  EXPECT_EQ(Text(out), u"中了");
  ASSERT_EQ(Add(u"阿", u""), StatusOk);
  EXPECT_EQ(CudbGetPhrase(ctx, 0, &out, nullptr), StatusOk);
  EXPECT_EQ(CudbGetPhrase(ctx, 0, nullptr, nullptr), StatusOutOfRange);
  EXPECT_EQ(CudbCountPhrases(ctx, nullptr), StatusOutOfRange);
  // The stroke index lists its own added phrases.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  ASSERT_EQ(CudbCountPhrases(ctx, &n), StatusOk);
  EXPECT_EQ(n, 6);
  ASSERT_EQ(CudbGetPhrase(ctx, 0, &out, &spelling), StatusOk);
  EXPECT_EQ(spelling.count, 0);
}

TEST_F(UserPhrases, DeletionByCharactersInBothIndexes) {
  ASSERT_EQ(Add(u"中了", u"ZhongLiao"), StatusOk);
  ASSERT_EQ(Add(u"八", u""), StatusOk);
  const ChnPhrase learned = Codes({11, 8});  // 中了 read le, learned
  CudbAddPhrase(ctx, &learned, CudbSchemePinyin, 0, CudbLearned);
  ASSERT_EQ(Records().size(), 5u);
  ChnPhrase p = Chars(u"中了");
  EXPECT_EQ(CudbDeletePhrase(ctx, &p), StatusOk);  // both readings, both indexes, any kind
  EXPECT_EQ(Records().size(), 2u);
  EXPECT_EQ(CudbDeletePhrase(ctx, &p), StatusNotFound);
  p = Chars(u"國");
  EXPECT_EQ(CudbDeletePhrase(ctx, &p), StatusOutOfRange);
  p = Chars(u"");
  EXPECT_EQ(CudbDeletePhrase(ctx, &p), StatusOutOfRange);
  EXPECT_EQ(CudbDeletePhrase(ctx, nullptr), StatusOutOfRange);
}

TEST_F(UserPhrases, SearchOffersStoredPhrasesWithTheirFlags) {
  ASSERT_EQ(Add(u"中了的", u""), StatusOk);
  ASSERT_EQ(Add(u"中了的不", u""), StatusOk);
  ASSERT_EQ(Add(u"中了", u"ZhongLe"), StatusOk);
  const ChnPhrase learned = Codes({5, 7, 8});  // 长的了, learned
  CudbAddPhrase(ctx, &learned, CudbSchemePinyin, 0, CudbLearned);
  CandidateList& list = ctx->candidateList;
  auto fresh = [&] {
    CandListInit(&list);
    list.stale = 0;
  };
  // The match path of ZhongLeDe: 中了的 fits exactly, 中了的不 goes on beyond it.
  auto lookup = [&](const char* spelling) {
    SpellingEntry e{};
    for (const char* c = spelling; *c; ++c) e.codes[e.length++] = static_cast<u8>(*c);
    e.type = SpellTypePinyin;
    u8 tones[ChnMaxSegments];
    ChnPhraseLookup(ctx, &e, tones, e.length);
  };
  lookup("ZhongLeDe");
  ASSERT_EQ(ctx->matchCount, 3);
  fresh();
  CudbSearch(ctx, 1, nullptr, 0, nullptr, CandCodesCharIndexes, 0, nullptr, nullptr, 0, &list);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.pageFlags[0], 0x8000 | 0x2000 | 400 / 8);
  EXPECT_EQ(list.pageFlags[1], 0x2000 | 400 / 8);
  fresh();
  CudbSearch(ctx, 0, nullptr, 0, nullptr, CandCodesCharIndexes, 0, nullptr, nullptr, 0, &list);
  EXPECT_EQ(list.count, 1);  // no longer phrases
  lookup("ZhongLe");
  // Existence: an added phrase answers, a learned one does not.
  const u16 added[] = {11, 8}, learnedCodes[] = {5, 7, 8};
  u8 found = 9;
  CudbSearch(ctx, 0, added, 2, &found, CandCodesCharIndexes, 0, nullptr, nullptr, 1, &list);
  EXPECT_EQ(found, 1);
  CudbSearch(ctx, 0, learnedCodes, 3, &found, CandCodesCharIndexes, 0, nullptr, nullptr, 1, &list);
  EXPECT_EQ(found, 0);
  // With two context characters and no input, the third character alone: bit 14, not bit 15.
  ctx->matchCount = 0;
  fresh();
  CudbSearch(ctx, 1, added, 2, nullptr, CandCodesCharIndexes, 0, nullptr, nullptr, 0, &list);
  ASSERT_EQ(list.count, 2);  // 中了的 gives 的, 中了的不 gives 的不
  for (u16 i = 1; i <= 2; ++i) {
    EXPECT_EQ(list.pageFlags[i - 1], 0x4000 | 0x2000 | 400 / 8);
    ChnPhrase c;
    CandListGet(&list, &c, i);
    EXPECT_EQ(c.chars[0], 7);
    EXPECT_EQ(c.count, i);
  }
  // The learned phrase is offered as a candidate.
  fresh();
  CudbSearch(ctx, 1, learnedCodes, 2, nullptr, CandCodesCharIndexes, 0, nullptr, nullptr, 0, &list);
  EXPECT_EQ(list.count, 1);
  // Without a block nothing is found and nothing is touched.
  ctx->userDb = nullptr;
  found = 9;
  CudbSearch(ctx, 0, added, 2, &found, CandCodesCharIndexes, 0, nullptr, nullptr, 1, &list);
  EXPECT_EQ(found, 0);
}

TEST_F(UserPhrases, StrokeIndexSearchContinuesFromItsCursor) {
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModeStroke), StatusOk);
  // Stroke-index phrases of 八, 不, 中 and 长 (their stroke-table indexes ascend in stroke order).
  std::vector<u16> codes;
  for (u16 index : {3, 4, 11, 5}) {
    u16 v = 0;
    ASSERT_EQ(ChnReadPhraseList(ctx, &v, index, 1, 0), 1);
    codes.push_back(v);
    const ChnPhrase p = Codes({v});
    CudbAddPhrase(ctx, &p, CudbSchemeStroke, 0, CudbAdded);
  }
  std::sort(codes.begin(), codes.end());
  CandidateList& list = ctx->candidateList;
  auto search = [&](u16 lo, u16 hi) {
    ctx->matchCount = 1;
    ctx->matchEnds[0] = 3;
    ctx->matchRanges[0] = lo;
    ctx->matchRanges[1] = hi;
    ctx->matchRanges[2] = hi;
    CandListInit(&list);
    list.stale = 0;
    CudbSearch(ctx, 0, nullptr, 0, nullptr, CandCodesStrokeIndexes, 0, nullptr, nullptr, 0, &list);
    std::vector<u16> out;
    for (u16 i = 1; i <= list.count; ++i) {
      ChnPhrase c;
      CandListGet(&list, &c, i);
      out.push_back(c.chars[0]);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  StrokeCursorReset(ctx);
  EXPECT_EQ(search(codes[0], static_cast<u16>(codes[1] + 1)), (std::vector<u16>{codes[0], codes[1]}));
  EXPECT_EQ(ctx->userStrokeCursorKey, codes[1] + 1);
  EXPECT_EQ(ctx->userStrokeCursorCount, 2);  // 中 and 长 not visited yet
  // A range from the cursor on continues there.
  EXPECT_EQ(search(static_cast<u16>(codes[1] + 1), static_cast<u16>(codes[3] + 1)),
            (std::vector<u16>{codes[2], codes[3]}));
  EXPECT_EQ(ctx->userStrokeCursorCount, 0);
  // A range below the cursor's key starts afresh.
  EXPECT_EQ(search(codes[0], static_cast<u16>(codes[3] + 1)), codes);
}

// Pad keys as the keyboard code gives them: each key symbol offers its letters.
void PadKeys(WordSymbInfo* symbols, const std::vector<std::u16string>& keys) {
  for (const std::u16string& letters : keys) {
    std::vector<u8> weights(letters.size(), 1);
    ASSERT_EQ(SymbBufAddAlternatives(symbols, reinterpret_cast<const u16*>(letters.data()), weights.data(),
                                     static_cast<u16>(letters.size()), 0, 0),
              StatusOk);
  }
}

void PadKeys(WordSymbInfo* symbols, const char* digits) {
  static const char16_t* const pad[] = {u"", u"", u"abc2", u"def3", u"ghi4", u"jkl5", u"mno6", u"pqrs7", u"tuv8", u"wxyz9"};
  std::vector<std::u16string> keys;
  for (const char* k = digits; *k; ++k) keys.push_back(pad[*k - '0']);
  PadKeys(symbols, keys);
}

TEST(UserPhrasesRestart, SegmentWiseCommitIsOfferedWholeNextTimeAndAfterARestart) {
  struct Case {
    const char* db;
    u16 id;
    u32 mode;
    std::vector<std::u16string> keys;  // 了的 on the 12-key pad
    u16 le, de;
  };
  const Case cases[] = {
      {"pinyin", 225, ChnModePinyin, {u"jkl5", u"def3", u"def3", u"def3"}, 8, 7},
      {"bopomofo", 224, ChnModeBopomofo, {u"ㄉㄊㄋㄌ", u"ㄚㄛㄜㄝ", u"ㄉㄊㄋㄌ", u"ㄚㄛㄜㄝ"}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    auto open = [&](ChnHost& host, UserBlock& block) {
      ASSERT_EQ(host.Attach(WrittenDb(c.db), c.id), StatusOk);
      ASSERT_EQ(ChnSetInputMode(host.ctx(), c.mode), StatusOk);
      ASSERT_EQ(block.Activate(host.ctx()), StatusOk);
    };
    auto first = [&](ChnHost& host) {
      PadKeys(host.symbols(), c.keys);
      u32 count = 0;
      EXPECT_EQ(ChnBuildCandidates(host.ctx(), &count), StatusOk);
      ChnPhrase p{};
      EXPECT_EQ(ChnGetCandidate(host.ctx(), 0, &p), StatusOk);
      return Text(p);
    };
    ChnHost host;
    UserBlock block;
    open(host, block);
    EXPECT_NE(first(host), u"了的");  // the database has no such phrase
    // 了 chosen for the first two keys, 的 for the last two, then the commit.
    const u16 leChar = u'了', deChar = u'的';
    ASSERT_EQ(SegStackPush(&host.ctx()->segmentStack, &leChar, &c.le, 1, 2), StatusOk);
    ASSERT_EQ(SegStackPush(&host.ctx()->segmentStack, &deChar, &c.de, 1, 2), StatusOk);
    ASSERT_EQ(ChnCommitPhrase(host.ctx()), StatusOk);
    // Learned as a phrase composed of two segments.
    const cudbcheck::Report r = block.Check();
    std::vector<std::vector<u16>> stored;
    for (const cudbcheck::Record& rec : r.records)
      if (rec.kind == cudbcheck::Kind::Composed && rec.frequency == 60) stored.push_back(rec.codes);
    EXPECT_EQ(stored, (std::vector<std::vector<u16>>{{c.le, c.de}}));
    ASSERT_EQ(SymbBufClear(host.symbols()), StatusOk);
    ASSERT_EQ(ChnClearContext(host.ctx()), StatusOk);
    EXPECT_EQ(first(host), u"了的");

    // A restart: a new host activates the file's bytes.
    ChnHost restarted;
    UserBlock again(static_cast<u16>(block.file().size()));
    again.bytes() = block.file();
    again.SyncFile();
    open(restarted, again);
    EXPECT_EQ(CudbChangeCounter(restarted.ctx()), CudbChangeCounter(host.ctx()));  // kept, not reset
    EXPECT_EQ(first(restarted), u"了的");
  }
}

TEST_F(UserPhrases, UserPhrasesWeighTheSpellings) {
  auto spellings = [&](const char* keys) {
    EXPECT_EQ(SymbBufClear(host.symbols()), StatusOk);
    PadKeys(host.symbols(), keys);
    EXPECT_EQ(Build(), StatusOk);
    std::vector<std::string> out;
    SpellingEntry e{};
    for (u8 n = 0; SpellListCopyEntry(&ctx->spellingList, &e, n) == StatusOk; ++n)
      out.push_back(std::string(e.codes, e.codes + e.length));
    return out;
  };
  EXPECT_EQ(spellings("2253"), (std::vector<std::string>{"BaLe", "AALe"}));
  // A learned 啊啊了 raises the spelling it fits.
  const ChnPhrase learned = Codes({0, 0, 8});
  CudbAddPhrase(ctx, &learned, CudbSchemePinyin, 2000, CudbLearned);
  EXPECT_EQ(spellings("2253"), (std::vector<std::string>{"AALe", "BaLe"}));
  // An added phrase does not weigh the interpretations it fits: it brings its own
  // spelling, cut to the keys, with its frequency.
  UserBlock fresh;
  ASSERT_EQ(fresh.Activate(ctx), StatusOk);
  EXPECT_EQ(spellings("225"), (std::vector<std::string>{"BaL", "AAL"}));
  ASSERT_EQ(Add(u"啊啊了", u""), StatusOk);
  // It also answers the initials entry's question: a phrase a-a-l exists.
  EXPECT_EQ(spellings("225"), (std::vector<std::string>{"\x02\x02\x05", "AAL", "BaL"}));
  fresh.Check();
}

// --- Scoring many spellings: the scan order and the scan cache ---------------------------------------

SpellingEntry Spelling(const std::string& codes) {
  SpellingEntry e{};
  for (char c : codes) e.codes[e.length++] = static_cast<u8>(c);
  e.type = SpellTypePinyin;
  e.kind = SpellKindPrimary;
  return e;
}

std::vector<std::string> ListedSpellings(ChineseContext* ctx, const u8* order, u8 n) {
  std::vector<std::string> out;
  for (u8 i = 0; i < n; ++i) {
    SpellingEntry e{};
    EXPECT_EQ(SpellListCopyEntry(&ctx->spellingList, &e, order[i]), StatusOk);
    out.emplace_back(e.codes, e.codes + e.length);
  }
  return out;
}

TEST_F(UserPhrases, ScanOrderGroupsSpellingsBySyllables) {
  SpellingList* list = &ctx->spellingList;
  SpellListInit(list);
  // Listed in this order by their values; scored by syllables: shorter before longer,
  // and inside one first syllable by the second (de 7 before le 8).
  const char* const listed[] = {"ZhongLe", "BaDe", "ZhongDe", "Ba", "ZhangLe", "ZhongLe\x1b"};
  u32 value = 100;
  for (const char* codes : listed) {
    const SpellingEntry e = Spelling(codes);
    ASSERT_EQ(SpellListInsert(list, &e, SpellKindPrimary, value--, 0, 0, 0, 0, 0, 0), 0);
  }
  ctx->inputCodeCount = 7;
  u8 order[256];
  const u8 n = SpellListScanOrder(ctx, order);
  EXPECT_EQ(ctx->inputCodeCount, 7);
  const std::vector<std::string> got = ListedSpellings(ctx, order, n);
  // The two ZhongLe keep their place among themselves once their syllables agree.
  EXPECT_EQ(got, (std::vector<std::string>{"Ba", "BaDe", "ZhangLe", "ZhongDe", "ZhongLe", "ZhongLe\x1b"}));
}

TEST_F(UserPhrases, ScoringOneSpellingHidesNoPhraseFromTheNext) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::vector<u16>, u16>> learned;  // codes, frequency
    std::vector<std::string> spellings;                     // in list order, also the scan order here
    std::vector<u32> sums;
  };
  const std::string zhong4 = std::string("Zhong") + static_cast<char>(SpellToneFirst + 3);
  const Case cases[] = {
      // 重 (zhong4) is the first phrase the toned spelling fits; 中 before it still
      // fits the next one.
      {"a walk that starts where the last one first fitted", {{{11}, 100}, {{12}, 200}}, {zhong4, "Zhong"}, {200, 300}},
      // 爱 is too short for ABa's walk, which stops at 爱不; Ai still finds 爱.
      {"a walk that starts where the last one stopped",
       {{{0, 3}, 100}, {{2}, 200}, {{2, 4}, 400}},
       {"ABa", "Ai"},
       {100, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserBlock fresh;
    ASSERT_EQ(fresh.Activate(ctx), StatusOk);
    for (const auto& [codes, frequency] : c.learned) {
      ChnPhrase p{};
      for (u16 code : codes) p.chars[p.count++] = code;
      CudbAddPhrase(ctx, &p, CudbSchemePinyin, frequency, CudbLearned);
    }
    SpellingList* list = &ctx->spellingList;
    SpellListInit(list);
    u32 value = 100;
    for (const std::string& codes : c.spellings) {
      const SpellingEntry e = Spelling(codes);
      ASSERT_EQ(SpellListInsert(list, &e, SpellKindPrimary, value--, 0, 0, 0, 0, 0, 0), 0);
    }
    u8 order[256];
    const u8 n = SpellListScanOrder(ctx, order);
    ASSERT_EQ(ListedSpellings(ctx, order, n), c.spellings);
    CudbScanCache cache;
    CudbScanCacheClear(&cache);
    std::vector<u32> sums;
    for (u8 i = 0; i < n; ++i) {
      const SpellingEntry e = Spelling(c.spellings[i]);
      u8 tones[ChnMaxSegments] = {};
      ChnPhraseLookup(ctx, &e, tones, e.length);
      u8 fullFit = 0, prefixUsed = 0;
      sums.push_back(CudbSpellingScan(ctx, tones, &fullFit, &prefixUsed, &cache, 0));
    }
    EXPECT_EQ(sums, c.sums);
  }
}

// A block of many phrases that share syllables, some behind the context 中了, and
// spelling lists drawn at random over the same syllables.
class ManySpellings : public UserPhrases {
 protected:
  void SetUp() override {
    UserPhrases::SetUp();
    // 啊 阿 八 不 了 了 长 中 重: a, a, ba, bu, le, liao, zhang, zhong, zhong.
    static const u16 codes[] = {0, 1, 3, 4, 8, 9, 10, 11, 12};
    std::uniform_int_distribution<int> code(0, 8), length(1, 3), kind(0, 3), frequency(1, 3000), behind(0, 3);
    for (int i = 0; i < 220; ++i) {
      ChnPhrase p{};
      const int context = behind(random);  // 1: after 了, 2: after 中了
      if (context == 2) p.chars[p.count++] = 11;
      if (context >= 1) p.chars[p.count++] = 8;
      for (int n = length(random); n > 0; --n) p.chars[p.count++] = codes[code(random)];
      const int k = kind(random);  // learned ones, which weigh the spellings, twice as often
      CudbAddPhrase(ctx, &p, CudbSchemePinyin, static_cast<u16>(frequency(random)),
                    static_cast<u8>(k == 3 ? CudbLearned : k));
    }
    block.Check("filled");
  }
  // A list of 4-14 spellings of one to three syllables, whole or begun, some with
  // tones, a few without a phrase, some ranked high by marks; every other one after
  // the context 中了, so that its levels are walked too.
  void RandomList(int trial) {
    const u16 context[] = {u'中', u'了'};
    ASSERT_EQ(trial % 2 ? ChnSetContextChars(ctx, context, 2) : ChnClearContext(ctx), StatusOk);
    static const char* const syllables[] = {"A", "Ba", "Bu", "Le", "Liao", "Zhang", "Zhong", "Zh",
                                            "L",  "Li", "Z",  "Ch", "Chong"};
    std::uniform_int_distribution<int> pick(0, 12), count(1, 3), entries(4, 14), tone(0, 19), value(1, 250);
    SpellingList* list = &ctx->spellingList;
    SpellListInit(list);
    for (int n = entries(random); n > 0; --n) {
      std::string codes;
      for (int k = count(random); k > 0; --k) {
        codes += syllables[pick(random)];
        if (const int t = tone(random); t < 5) codes += static_cast<char>(SpellToneFirst + t);
      }
      const SpellingEntry e = Spelling(codes);
      // Some ranked above the raised spellings can go, some below.
      const u8 mark14 = value(random) < 60, mark15 = value(random) < 60;
      SpellListInsert(list, &e, SpellKindPrimary, static_cast<u32>(value(random)), 0, mark15, mark14, 0, 0, 0);
    }
  }
  std::mt19937 random{20261219};
};

// The sum of a spelling's walks from the buckets' starts.
u32 PlainSum(ChineseContext* ctx, const SpellingEntry& e, u8* fullFit, u8* prefixUsed, u8* tones) {
  ChnPhraseLookup(ctx, &e, tones, e.length);
  return CudbSpellingScan(ctx, tones, fullFit, prefixUsed, nullptr, 0);
}

// Scores every spelling of a list in scan order with one cache and, for each, with
// plain walks from the buckets' starts; `tamper` may damage the cache before each
// cached walk. The number of spellings whose results differ.
int CachedWalksDiffer(ChineseContext* ctx, const std::function<void(CudbScanCache&)>& tamper) {
  u8 order[256];
  const u8 n = SpellListScanOrder(ctx, order);
  CudbScanCache cache;
  CudbScanCacheClear(&cache);
  int differ = 0;
  for (u8 i = 0; i < n; ++i) {
    SpellingEntry e{};
    EXPECT_EQ(SpellListCopyEntry(&ctx->spellingList, &e, order[i]), StatusOk);
    u8 tones[ChnMaxSegments] = {};
    u8 fullFit = 0, prefixUsed = 0, cachedFullFit = 0, cachedPrefixUsed = 0;
    const u32 plain = PlainSum(ctx, e, &fullFit, &prefixUsed, tones);
    if (tamper) tamper(cache);
    const u32 cached = CudbSpellingScan(ctx, tones, &cachedFullFit, &cachedPrefixUsed, &cache, 0);
    if (plain != cached || fullFit != cachedFullFit || prefixUsed != cachedPrefixUsed) ++differ;
  }
  return differ;
}

TEST_F(ManySpellings, CachedWalksSumWhatPlainWalksSum) {
  const CudbHeader* h = ctx->userDb;
  const u32 area = h->size - CudbHeaderSize;
  // A cache that skips the record it points at, or that claims one index too many.
  const std::function<void(CudbScanCache&)> skipOne = [&](CudbScanCache& cache) {
    for (auto& level : cache.slots)
      for (CudbScanSlot& s : level) {
        if (s.key == CudbScanEmpty || s.count == 0) continue;
        CudbRecord r{};
        CudbRecordCodec(h, s.position, &r, CudbDecodeKind | CudbDecodeSize);
        s.position = static_cast<u16>((s.position + r.size) % area);
        if (r.kind != 0) --s.count;
      }
  };
  const std::function<void(CudbScanCache&)> lowerKey = [](CudbScanCache& cache) {
    for (auto& level : cache.slots)
      for (CudbScanSlot& s : level)
        if (s.key != CudbScanEmpty && s.key > 0) --s.key;
  };
  int fits = 0, skipped = 0, lowered = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    RandomList(trial);
    u8 order[256];
    const u8 n = SpellListScanOrder(ctx, order);
    ASSERT_EQ(n, ctx->spellingList.count);
    std::vector<u8> sorted(order, order + n);
    std::sort(sorted.begin(), sorted.end());
    for (u8 i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i) << "every spelling once";
    for (u8 i = 0; i < n; ++i) {
      SpellingEntry e{};
      SpellListCopyEntry(&ctx->spellingList, &e, i);
      u8 tones[ChnMaxSegments] = {}, fullFit = 0, prefixUsed = 0;
      if (PlainSum(ctx, e, &fullFit, &prefixUsed, tones) != 0) ++fits;
    }
    EXPECT_EQ(CachedWalksDiffer(ctx, nullptr), 0);
    skipped += CachedWalksDiffer(ctx, skipOne);
    lowered += CachedWalksDiffer(ctx, lowerKey);
  }
  // The lists are worth comparing, and a damaged cache shows.
  EXPECT_GT(fits, 100);
  EXPECT_GT(skipped, 0);
  EXPECT_GT(lowered, 0);
}

TEST_F(ManySpellings, ScoringRaisesEverySpellingByItsPlainWalk) {
  auto flagWord = [&](u8 i) {
    const u8* p = SpellListEntryAt(&ctx->spellingList, i);
    return static_cast<u16>(p[3] | (p[4] << 8));
  };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    RandomList(trial);
    SpellingList* list = &ctx->spellingList;
    // The flag word each spelling must end with: its own, or the one its plain walk
    // gives when that is higher.
    std::map<std::string, u16> expected;
    for (u8 i = 0; i < list->count; ++i) {
      SpellingEntry e{};
      SpellListCopyEntry(list, &e, i);
      u16 word = flagWord(i);
      u8 tones[ChnMaxSegments] = {}, fullFit = 0, prefixUsed = 0;
      const u32 s = PlainSum(ctx, e, &fullFit, &prefixUsed, tones);
      if (s != 0) {
        const u16 raised = SpellFlagWord(s, e.type, 0, SpellingIsOneSyllable(&e) && fullFit, prefixUsed, 1, 0);
        if (raised > word) word = raised;
      }
      expected[std::string(e.codes, e.codes + e.length)] = word;
    }
    const u8 count = list->count;
    ctx->inputCodeCount = 0;
    CudbScoreSpellings(ctx);
    ASSERT_EQ(list->count, count);
    u16 previous = 0xFFFF;
    for (u8 i = 0; i < count; ++i) {
      SpellingEntry e{};
      SpellListCopyEntry(list, &e, i);
      const u16 word = flagWord(i);
      const std::string codes(e.codes, e.codes + e.length);
      EXPECT_EQ(word, expected[codes]) << codes;
      EXPECT_LE(word, previous) << "ranked";
      previous = word;
    }
  }
}

}  // namespace
}  // namespace qwo::test
