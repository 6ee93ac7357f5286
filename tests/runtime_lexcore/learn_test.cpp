// Learning from accepted entries and committed text, and the dictionary's
// store interfaces over images in host memory: words added or learned are
// offered as candidates and survive a save and reload of the images.
#include <gtest/gtest.h>

#include <memory>

#include "common/charprops.h"
#include "common/symbuf.h"
#include "lexcore/dictionary.h"
#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/sources.h"
#include "store_support.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::N;
using lxt::P;

std::vector<u8> English() {
  ldbwrite::LdbWriterOptions o;
  o.pairs = {{u"brb", u"be right back"}};
  return lxt::WriteLdb({"the", "of", "and", "good", "morning", "night", "hello", "he", "hi"}, o);
}

// Every candidate the stores' sources and the database give for the typed keys.
std::vector<std::u16string> Candidates(Engine& e, const std::vector<std::u16string>& keys) {
  e.Clear();
  e.w()->buildCount = 0;
  e.w()->maxCandidateLength = 32;
  for (const auto& k : keys) e.Key(k);
  const u16 L = static_cast<u16>(keys.size());
  ListAddSupplementaryCandidates(e.s(), 0, L, nullptr, PassMain, SourcesStores, 0);
  ListGatherLdbCandidates(e.s(), 0, L, nullptr, PassMain, 0);
  ListAddSupplementaryCandidates(e.s(), 0, L, nullptr, PassMain, SourcesPairs, 0);
  return e.Slots();
}

bool Has(const std::vector<std::u16string>& list, const std::u16string& w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

class LexcoreLearn : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e.Load(English()), StatusOk);
    ASSERT_EQ(RudbRegister(e.s(), rudb.data(), 20480, nullptr), StatusOk);
    ASSERT_EQ(CdbRegister(e.s(), cdb.data(), 3200, nullptr), StatusOk);
    ASSERT_EQ(AsdbRegister(e.s(), asdb.data(), 20480, nullptr), StatusOk);
  }
  EngineStatus Learn(const std::u16string& word, u8 fromText, u8 code = 0) {
    return LearnAcceptedWords(e.s(), lxt::Record(word, code), fromText);
  }
  u16 Updates() const { return lxt::HeaderWord(rudb, RudbUpdateCountAt); }

  Engine e;
  std::vector<u8> rudb = std::vector<u8>(20480), cdb = std::vector<u8>(3200), asdb = std::vector<u8>(20480);
};

TEST_F(LexcoreLearn, TypedWordsTheDatabaseLacksBecomeUserWords) {
  ASSERT_EQ(Learn(u"Zorbix", 1), StatusOk);
  EXPECT_EQ(lxt::RudbWords(rudb), std::vector<std::u16string>{u"Zorbix"});
  EXPECT_EQ(Updates(), 1);
  // ... and are offered for their keys.
  const auto offered = Candidates(e, {u"wxyz", u"mno", u"pqrs", u"abc"});
  ASSERT_TRUE(Has(offered, u"Zorbix"));
  EXPECT_EQ(e.Slot(u"Zorbix")->sourceCode, 4);
  EXPECT_EQ(e.Slot(u"Zorbix")->userWord, 1);

  // A word the database holds, or a stored one, only counts a use.
  ASSERT_EQ(Learn(u"morning", 1), StatusOk);
  ASSERT_EQ(Learn(u"Zorbix", 1), StatusOk);
  EXPECT_EQ(lxt::RudbWords(rudb), std::vector<std::u16string>{u"Zorbix"});
  EXPECT_EQ(lxt::RudbFrequency(rudb, u"Zorbix"), 160);
  EXPECT_EQ(Updates(), 3);
  ASSERT_EQ(Learn(u"a", 1), StatusOk);  // one character
  EXPECT_EQ(Updates(), 4);
  // A word that cannot be stored reports the store's status.
  EXPECT_EQ(Learn(u"tab\tword", 1), StatusCharNotAllowed);
}

TEST_F(LexcoreLearn, PunctuationAroundATypedWordIsTrimmed) {
  ASSERT_EQ(Learn(u"(Quux),", 1), StatusOk);
  ASSERT_EQ(Learn(u"hello!", 1), StatusOk);  // the database's word once trimmed
  ASSERT_EQ(Learn(u"R2-D2", 1), StatusOk);   // inner punctuation stays
  EXPECT_EQ(lxt::RudbWords(rudb), (std::vector<std::u16string>{u"Quux", u"R2-D2"}));

  struct Case {
    std::u16string word;
    u16 completion;
    std::u16string trimmed;
    u16 completionAfter;
    bool changed;
  };
  const Case cases[] = {
      {u"(abc)", 0, u"abc", 0, true}, {u"abc,", 2, u"abc", 1, true}, {u"abc..", 1, u"abc", 0, true},
      {u"a.b", 0, u"a.b", 0, false},  {u"....", 0, u"....", 0, false}, {u"ab12.", 0, u"ab12.", 0, false},
      {u"word", 0, u"word", 0, false},
  };
  for (const Case& c : cases) {
    SelectionEntry r = lxt::Record(c.word);
    r.completionLength = c.completion;
    EXPECT_EQ(LearnTrimPunctuation(&r), c.changed) << lxt::Utf8(c.word);
    EXPECT_EQ(lxt::WordOf(r), c.trimmed);
    EXPECT_EQ(r.completionLength, c.completionAfter) << lxt::Utf8(c.word);
  }
}

TEST_F(LexcoreLearn, AcceptedDatabaseWordsAreRankedHigher) {
  ASSERT_EQ(Learn(u"Night", 0, 9), StatusOk);
  EXPECT_EQ(lxt::RudbWords(rudb, false), std::vector<std::u16string>{u"night"});
  ASSERT_EQ(Learn(u"night", 0, 9), StatusOk);
  EXPECT_EQ(lxt::RudbFrequency(rudb, u"night", false), 54 + 64);
  // Offered by the user store as a word of the database (not a user word).
  Candidates(e, {u"mno", u"ghi", u"ghi"});
  const SelectionEntry* night = nullptr;
  for (u32 i = 0; i < e.w()->buildCount; ++i)
    if (lxt::WordOf(e.list()->slots[i]) == u"night") night = &e.list()->slots[i];
  ASSERT_NE(night, nullptr);

  // Pairs are ranked by their shortcut; a stored user word gains a use; other words nothing.
  ASSERT_EQ(AsdbAddPair(e.s(), P(u"gm"), P(u"good morning"), 2, 12), StatusOk);
  ASSERT_EQ(Learn(u"gm", 0, 7), StatusOk);
  ASSERT_EQ(Learn(u"brb", 0, 8), StatusOk);
  EXPECT_EQ(lxt::RudbWords(rudb, false), (std::vector<std::u16string>{u"gm", u"brb", u"night"}));
  ASSERT_EQ(RudbAddWord(e.s(), P(u"Qwix"), 4), StatusOk);
  ASSERT_EQ(Learn(u"Qwix", 0, 4), StatusOk);
  EXPECT_EQ(lxt::RudbFrequency(rudb, u"Qwix"), 224);
  ASSERT_EQ(Learn(u"Unknownish", 0, 0), StatusOk);
  EXPECT_EQ(lxt::RudbWords(rudb), std::vector<std::u16string>{u"Qwix"});
  ASSERT_EQ(Learn(u"x", 0, 9), StatusOk);  // one character: nothing
}

TEST_F(LexcoreLearn, CommittedTextFeedsTheContextRing) {
  // Each piece of a committed text is learned in turn; the last one is the context word.
  ASSERT_EQ(Learn(u"good morning", 1), StatusOk);
  ASSERT_EQ(Learn(u"good night", 1), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e.s()->contextWord), e.s()->contextLength), u"night");
  const std::u16string ring(reinterpret_cast<const char16_t*>(cdb.data() + 12), 24);
  EXPECT_EQ(ring, u"good morning good night ");
  // A context word brings what followed it, newest first.
  ASSERT_EQ(CdbSetContextWords(e.s(), P(u"Good"), 4), StatusOk);
  EXPECT_EQ(Candidates(e, {}), (std::vector<std::u16string>{u"night", u"morning"}));
  EXPECT_EQ(Candidates(e, {u"mno", u"mno"}), std::vector<std::u16string>{u"morning"});
}

TEST_F(LexcoreLearn, NothingToLearnWithoutStores) {
  Engine bare;
  ASSERT_EQ(bare.Load(English()), StatusOk);
  EXPECT_EQ(LearnAcceptedWords(bare.s(), lxt::Record(u"Zorbix"), 1), StatusNoUserStore);
  EXPECT_EQ(LearnAcceptedWords(bare.s(), lxt::Record(u"night", 9), 0), StatusNotDone);
  EXPECT_EQ(LearnAcceptedWords(nullptr, lxt::Record(u"x"), 1), StatusBadParameter);
}

// Ambiguous keys into the shared buffer, as an input module leaves them.
void TypeKeys(WordSymbInfo* w, const std::vector<std::u16string>& keys) {
  SymbBufClear(w);
  for (const auto& k : keys) {
    SymbolEntry& sym = w->symbols[w->symbolCount++];
    sym = SymbolEntry{};
    sym.kind = KindAmbiguousKey;
    sym.charClass = 1;
    sym.groupCount = 1;
    sym.groups[0].weight = 1;
    sym.changed = 1;
    for (char16_t c : k) {
      sym.groups[0].lower[sym.groups[0].count] = c;
      sym.groups[0].upper[sym.groups[0].count++] = CharToUpper(c);
    }
  }
  w->changed = 1;
}

// The dictionary over images in host memory, as the word list program holds them.
class LexcoreDictionaryStores : public testing::Test {
 protected:
  void SetUp() override { ldb.Set(0x109, English()); }
  std::unique_ptr<Dictionary> Open() {
    std::unique_ptr<Dictionary> d(static_cast<Dictionary*>(NewDictionaryObject(w.get(), list.get(), &ldb, &lock)));
    EXPECT_EQ(d->Init(9, rudb.data(), static_cast<u32>(rudb.size()), cdb.data(), static_cast<u16>(cdb.size()),
                      asdb.data(), static_cast<u16>(asdb.size())),
              1);
    d->State()->symbols->maxCandidateLength = 32;
    return d;
  }
  // Candidates from the user store's source for the typed keys.
  std::vector<std::u16string> Offered(Dictionary& d, const std::vector<std::u16string>& keys) {
    LinguisticState* s = d.State();
    TypeKeys(w.get(), keys);
    w->buildCount = 0;
    ListAddSupplementaryCandidates(s, 0, static_cast<u16>(keys.size()), nullptr, PassMain, SourcesStores, 0);
    std::vector<std::u16string> out;
    for (u32 i = 0; i < w->buildCount; ++i) out.push_back(lxt::WordOf(list->slots[i]));
    return out;
  }
  std::vector<std::u16string> Listed(Dictionary& d) {
    std::vector<std::u16string> out;
    u16 word[EntryChars];
    u8 n = 0;
    while (d.GetRudbInterface()->GetNextWord(word, 0, &n) == 1 && out.size() < 100)
      out.emplace_back(reinterpret_cast<char16_t*>(word), n);
    return out;
  }

  std::unique_ptr<WordSymbInfo> w = std::make_unique<WordSymbInfo>();
  std::unique_ptr<SelectionList> list = std::make_unique<SelectionList>();
  lxt::MemoryLdb ldb;
  int lock = 0;
  std::vector<u8> rudb = std::vector<u8>(20480), cdb = std::vector<u8>(3200), asdb = std::vector<u8>(20480);
};

TEST_F(LexcoreDictionaryStores, FreshImagesAreSetUp) {
  auto d = Open();
  EXPECT_EQ(lxt::HeaderWord(rudb, RudbFreeBytesAt), 20430);
  EXPECT_RUDB_SOUND(rudb);
  EXPECT_ASDB_SOUND(asdb);
  // "im" and "id", and the database's one built-in pair.
  EXPECT_EQ(d->GetAsdbInterface()->GetCount(), 3);
  EXPECT_EQ(lxt::AsdbShortcuts(asdb), (std::vector<std::u16string>{u"im", u"id"}));
  u16 out[EntryChars], n = 0;
  EXPECT_EQ(d->GetAsdbInterface()->GetSubstitution(P(u"im"), 2, out, &n), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), n), u"I'm");
  // Offered again at the next start, they are found and not stored twice.
  d.reset();
  d = Open();
  EXPECT_EQ(d->GetAsdbInterface()->GetCount(), 3);
  EXPECT_EQ(lxt::AsdbShortcuts(asdb).size(), 2u);
  EXPECT_EQ(d->GetCdbInterface()->Reset(), 1);
  EXPECT_EQ(d->EnableAutoSubstitution(false), StatusOk);
  EXPECT_EQ(d->GetAsdbInterface()->GetCount(), 0);
}

TEST_F(LexcoreDictionaryStores, AddedWordsAreOfferedAndSurviveAReload) {
  auto d = Open();
  RudbInterface* words = d->GetRudbInterface();
  for (const char16_t* word : {u"Zorbix", u"Qwix", u"zoo"}) EXPECT_EQ(words->AddWord(P(word), N(word)), 1);
  EXPECT_EQ(words->AddWord(P(u"a b"), 3), 0);
  u16 count = 0;
  EXPECT_EQ(words->GetWordCount(&count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Listed(*d), lxt::RudbWords(rudb));  // the store's area order
  EXPECT_EQ(Offered(*d, {u"wxyz", u"mno"}), (std::vector<std::u16string>{u"zoo", u"Zorbix"}));

  // The host writes the images to their files and reads them back at the next start.
  const std::vector<u8> rudbFile = rudb, cdbFile = cdb, asdbFile = asdb;
  d.reset();
  std::fill(rudb.begin(), rudb.end(), 0);
  rudb = rudbFile;
  cdb = cdbFile;
  asdb = asdbFile;
  d = Open();
  words = d->GetRudbInterface();
  EXPECT_EQ(words->FindWord(P(u"Zorbix"), 6), 1);
  EXPECT_EQ(Listed(*d).size(), 3u);
  EXPECT_EQ(Offered(*d, {u"wxyz", u"mno"}), (std::vector<std::u16string>{u"zoo", u"Zorbix"}));
  EXPECT_EQ(words->DeleteWord(P(u"zoo"), 3), 1);
  EXPECT_EQ(words->DeleteWord(P(u"zoo"), 3), 0);
  EXPECT_EQ(Offered(*d, {u"wxyz", u"mno"}), std::vector<std::u16string>{u"Zorbix"});
  EXPECT_EQ(d->ResetDatabases(), 1);
  EXPECT_EQ(words->FindWord(P(u"Zorbix"), 6), 0);
  EXPECT_EQ(lxt::AsdbShortcuts(asdb).size(), 0u);
}

TEST_F(LexcoreDictionaryStores, DamagedImagesAreEmptiedAtInit) {
  for (std::size_t i = 0; i < 40; ++i) rudb[i] = static_cast<u8>(0xA5 + i);
  std::fill(asdb.begin(), asdb.begin() + 432, 0xEE);
  std::fill(cdb.begin(), cdb.end(), 0xFF);
  auto d = Open();
  EXPECT_RUDB_SOUND(rudb);
  EXPECT_ASDB_SOUND(asdb);
  EXPECT_EQ(lxt::HeaderWord(cdb, 0), 3200);
  EXPECT_EQ(d->GetRudbInterface()->AddWord(P(u"fresh"), 5), 1);
  EXPECT_EQ(d->GetAsdbInterface()->GetCount(), 3);
}

TEST_F(LexcoreDictionaryStores, WithoutImagesTheInterfacesSayNo) {
  std::unique_ptr<Dictionary> d(static_cast<Dictionary*>(NewDictionaryObject(w.get(), list.get(), &ldb, &lock)));
  ASSERT_EQ(d->Init(9, nullptr, 0, nullptr, 0, nullptr, 0), 1);
  u16 count = 0;
  EXPECT_EQ(d->GetRudbInterface()->AddWord(P(u"hi"), 2), 0);
  EXPECT_EQ(d->GetRudbInterface()->GetWordCount(&count), 0);
  EXPECT_EQ(d->GetAsdbInterface()->GetCount(), 0);
  EXPECT_EQ(d->GetCdbInterface()->Reset(), 0);
  EXPECT_EQ(d->GetCdbInterface()->CloseWord(), 1);  // the context word closes all the same
  EXPECT_EQ(d->ResetDatabases(), 0);
  // A user word image of more than 65,535 bytes cannot be described by its size word.
  std::vector<u8> big(70000);
  std::unique_ptr<Dictionary> e(static_cast<Dictionary*>(NewDictionaryObject(w.get(), list.get(), &ldb, &lock)));
  ASSERT_EQ(e->Init(9, big.data(), 70000, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(e->GetRudbInterface()->AddWord(P(u"hi"), 2), 0);
  EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](u8 b) { return b == 0; }));
}

// The whole road through the word list interface: a word added through the
// dictionary is offered by the list, accepting and committing text learn, and
// a context word brings its follower when nothing is typed.
TEST_F(LexcoreDictionaryStores, TheListOffersWhatTheStoresLearned) {
  auto d = Open();
  IWordListInterface* list = d->GetWordListInterface();
  auto build = [&](const std::vector<std::u16string>& keys) {
    TypeKeys(w.get(), keys);
    u8 count = 0, best = 0;
    list->BuildList(&count, &best);
    std::vector<std::u16string> out;
    for (u8 i = 0; i < count; ++i) {
      const SelectionEntryPublic* e = list->GetEntry(i);
      if (e != nullptr) out.emplace_back(reinterpret_cast<const char16_t*>(e->word), e->wordLength);
    }
    return out;
  };
  ASSERT_EQ(d->GetRudbInterface()->AddWord(P(u"Zorbix"), 6), 1);
  EXPECT_TRUE(Has(build({u"wxyz", u"mno", u"pqrs"}), u"Zorbix"));

  // Committed text: the new word is stored, and the ring learns the pair of words.
  ASSERT_TRUE(list->NoteText(P(u"good Quaxel"), 11));
  EXPECT_EQ(d->GetRudbInterface()->FindWord(P(u"Quaxel"), 6), 1);
  EXPECT_TRUE(Has(build({u"pqrs", u"tuv", u"abc"}), u"Quaxel"));
  ASSERT_EQ(d->GetCdbInterface()->SetContextWords(P(u"Good"), 4), 1);
  EXPECT_TRUE(Has(build({}), u"Quaxel"));

  // An accepted database word is kept as a reorder word.
  const std::vector<std::u16string> night = build({u"mno", u"ghi", u"ghi", u"ghi", u"tuv"});
  const auto at = std::find(night.begin(), night.end(), u"night");
  ASSERT_NE(at, night.end());
  ASSERT_TRUE(list->AcceptEntry(static_cast<u8>(at - night.begin())));
  EXPECT_EQ(lxt::RudbWords(rudb, false), std::vector<std::u16string>{u"night"});
  EXPECT_RUDB_SOUND(rudb);

  // Written to the files and read back at the next start, the words are offered again.
  const std::vector<u8> rudbFile = rudb, cdbFile = cdb, asdbFile = asdb;
  d.reset();
  rudb = rudbFile;
  cdb = cdbFile;
  asdb = asdbFile;
  d = Open();
  list = d->GetWordListInterface();
  EXPECT_TRUE(Has(build({u"wxyz", u"mno", u"pqrs"}), u"Zorbix"));
  EXPECT_TRUE(Has(build({u"pqrs", u"tuv", u"abc"}), u"Quaxel"));
}

}  // namespace
