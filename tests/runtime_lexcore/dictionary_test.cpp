// The dictionary object: its life cycle, the option slots, the sub-interfaces
// and the forwarders to the host's objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/symbuf.h"
#include "lexcore/dictionary.h"
#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/list_builder.h"
#include "lexcore/sources.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;

// Each test gets its own shared blocks, an in-memory language database of five words and a
// dictionary that is created but not yet initialised, so a test chooses when and how Init runs.
// The dictionary is handed raw pointers to the other members. It is declared last and so destroyed
// first, while they still exist.
class LexcoreDict : public testing::Test {
 protected:
  void SetUp() override {
    // Filed under 0x109 because that is the number the dictionary asks the reader for when it is
    // given language 9.
    ldb.Set(0x109, lxt::WriteLdb({"the", "of", "and", "to", "tie"}));
    dictionary.reset(static_cast<Dictionary*>(NewDictionaryObject(w.get(), list.get(), &ldb, &lock)));
    ASSERT_NE(dictionary, nullptr);
  }
  // Passes no memory for the three stores, so tests that use it run without them;
  // InitRegistersTheStores calls Init itself to supply them.
  u8 Init(u16 language = 9) { return dictionary->Init(language, nullptr, 0, nullptr, 0, nullptr, 0); }

  std::unique_ptr<WordSymbInfo> w = std::make_unique<WordSymbInfo>();
  std::unique_ptr<SelectionList> list = std::make_unique<SelectionList>();
  lxt::MemoryLdb ldb;
  int lock = 0;
  std::unique_ptr<Dictionary> dictionary;
};

// There is no state before Init: setters answer with a status, getters with null, and none of them
// may touch the missing state.
TEST_F(LexcoreDict, BeforeInit) {
  EXPECT_EQ(dictionary->SetCompletionMinLength(3), StatusBadParameter);
  EXPECT_EQ(dictionary->EnableCompletion(true), StatusBadParameter);
  EXPECT_EQ(dictionary->EnablePrediction(false), StatusBadParameter);
  EXPECT_EQ(dictionary->SetCorrectionMode(1), StatusBadParameter);
  EXPECT_EQ(dictionary->SetListDefaultMode(1), StatusBadParameter);
  EXPECT_EQ(dictionary->SetMaxCorrections(3), StatusBadParameter);
  EXPECT_EQ(dictionary->SetSearchMode(2), StatusBadParameter);
  // These call straight through and get the engine's answer for a missing state.
  EXPECT_EQ(dictionary->EnableFlag20(true), StatusBadParameter);
  EXPECT_EQ(dictionary->EnableAutoSubstitution(true), StatusBadParameter);
  EXPECT_EQ(dictionary->SetMaxCompletions(3), StatusBadParameter);
  EXPECT_EQ(dictionary->GetLanguageInterface(), nullptr);
  EXPECT_EQ(dictionary->GetWordListInterface(), nullptr);
  EXPECT_EQ(dictionary->GetAsdbInterface(), nullptr);
  EXPECT_EQ(dictionary->GetRudbInterface(), nullptr);
  EXPECT_EQ(dictionary->GetCdbInterface(), nullptr);
  EXPECT_EQ(dictionary->ResetDatabases(), 0);
  // Case conversion needs no state. The second pair is Cyrillic, where the two cases of this
  // letter lie 0x50 apart rather than the 0x20 of the Latin letters.
  EXPECT_EQ(dictionary->ToUpper(u'a'), u'A');
  EXPECT_EQ(dictionary->ToLower(0x0401), 0x0451);
  dictionary->Close();  // harmless before Init
}

TEST_F(LexcoreDict, InitBuildsTheStateOnce) {
  // make_unique zeroes the block, so it is filled with junk first; otherwise a symbol count of 0
  // below would prove nothing about Init.
  std::memset(w.get(), 0x5A, sizeof *w);
  ASSERT_EQ(Init(), 1);
  LinguisticState* state = dictionary->State();
  ASSERT_NE(state, nullptr);
  // The state points back to its dictionary. The forwarders start from this link when the engine
  // has only a state to hand over.
  EXPECT_EQ(state->userValue, dictionary.get());
  EXPECT_EQ(w->initSignature, InitSignature);
  EXPECT_EQ(w->symbolCount, 0);  // the shared buffer was set up afresh
  EXPECT_EQ(state->language, 0x109);
  EXPECT_EQ(state->ldbReady, InitSignature);
  EXPECT_NE(dictionary->GetWordListInterface(), nullptr);
  EXPECT_NE(dictionary->GetLanguageInterface(), nullptr);
  EXPECT_NE(dictionary->GetAsdbInterface(), nullptr);
  EXPECT_NE(dictionary->GetRudbInterface(), nullptr);
  EXPECT_NE(dictionary->GetCdbInterface(), nullptr);

  // A second Init changes nothing.
  ASSERT_EQ(SymbBufAddExplicit(w.get(), u'a', 0, NoListPosition, &state->local), StatusOk);
  // The symbol just added and this pointer are markers: a second Init that rebuilt anything would
  // drop the count to 0 or hand out another object.
  IWordListInterface* words = dictionary->GetWordListInterface();
  // Asks for language 7, yet the language stays 0x109 below: once a state exists, the arguments of
  // Init are ignored.
  EXPECT_EQ(Init(7), 1);
  EXPECT_EQ(dictionary->State(), state);
  EXPECT_EQ(dictionary->GetWordListInterface(), words);
  EXPECT_EQ(w->symbolCount, 1);
  EXPECT_EQ(state->language, 0x109);

  // Close releases everything; the next Init starts again and sets the buffer up anew.
  dictionary->Close();
  // The pointers in state and words were handed out before Close, so from here on the test asks
  // the dictionary afresh instead of using them.
  EXPECT_EQ(dictionary->State(), nullptr);
  EXPECT_EQ(dictionary->GetWordListInterface(), nullptr);
  EXPECT_EQ(dictionary->GetLanguageInterface(), nullptr);
  EXPECT_EQ(dictionary->SetCompletionMinLength(3), StatusBadParameter);
  ASSERT_EQ(Init(0), 1);  // no language: still a dictionary
  // The buffer still held one symbol when Close ran, so 0 shows that this Init did set it up
  // again.
  EXPECT_EQ(w->symbolCount, 0);
  EXPECT_EQ(dictionary->GetLanguageInterface()->GetLanguage(), NoLanguage);
}

// Each case leaves out one of the symbol buffer, the list and the lock. Creating the object
// succeeds all the same, and the failure shows only when Init returns 0, so a host must check that
// result and not just the pointer.
TEST(LexcoreDictInit, MissingPointersFailInit) {
  auto w = std::make_unique<WordSymbInfo>();
  auto list = std::make_unique<SelectionList>();
  int lock = 0;
  struct Case {
    WordSymbInfo* w;
    SelectionList* list;
    void* lock;
  };
  for (const Case& c : {Case{nullptr, list.get(), &lock}, Case{w.get(), nullptr, &lock}, Case{w.get(), list.get(), nullptr}}) {
    std::unique_ptr<IDictionary> d(NewDictionaryObject(c.w, c.list, nullptr, c.lock));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Init(9, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(d->Init(9, nullptr, 0, nullptr, 0, nullptr, 0), 0);  // again: the state is reused, not leaked
    EXPECT_EQ(d->GetWordListInterface(), nullptr);
    EXPECT_EQ(d->SetCorrectionMode(1), StatusBadParameter);
  }
  // Without a language reader the dictionary works, only its database cannot be read.
  std::unique_ptr<IDictionary> d(NewDictionaryObject(w.get(), list.get(), nullptr, &lock));
  EXPECT_EQ(d->Init(9, nullptr, 0, nullptr, 0, nullptr, 0), 1);
  // Init records the language even though nothing could be read. SelectLanguage has to read the
  // database, so it fails for the same number.
  EXPECT_EQ(d->GetLanguageInterface()->GetLanguage(), 0x109);
  EXPECT_EQ(d->GetLanguageInterface()->SelectLanguage(9), 0);
}

TEST_F(LexcoreDict, OptionSlotsReachTheState) {
  ASSERT_EQ(Init(), 1);
  LinguisticState* s = dictionary->State();
  EXPECT_EQ(dictionary->SetCompletionMinLength(0), StatusOutOfRange);
  EXPECT_EQ(dictionary->SetCompletionMinLength(4), StatusOk);
  EXPECT_EQ(s->completionMinLength, 4);
  EXPECT_EQ(dictionary->EnableCompletion(false), StatusOk);
  EXPECT_EQ(dictionary->EnablePrediction(false), StatusOk);
  // Comparing the whole word, not just two bits, shows that the switches cleared their own flags
  // and left the rest: 0x20 and 0x04 remain.
  EXPECT_EQ(s->flags, 0x24u);
  EXPECT_EQ(dictionary->SetCorrectionMode(2), StatusOk);
  EXPECT_EQ(dictionary->SetListDefaultMode(1), StatusOk);
  EXPECT_EQ(dictionary->SetMaxCorrections(7), StatusOk);
  EXPECT_EQ(dictionary->SetSearchMode(1), StatusOutOfRange);
  EXPECT_EQ(dictionary->SetSearchMode(5), StatusOk);
  EXPECT_EQ(dictionary->SetMaxCompletions(33), StatusOutOfRange);
  EXPECT_EQ(dictionary->SetMaxCompletions(9), StatusOk);
  EXPECT_EQ(s->correctionMode, 2);
  EXPECT_EQ(s->listDefaultMode, 1);
  EXPECT_EQ(s->maxCorrections, 7);
  EXPECT_EQ(s->searchMode, 5);
  EXPECT_EQ(s->maxCompletions, 9);
  ASSERT_EQ(SymbBufAddExplicit(w.get(), u'a', 0, NoListPosition, &s->local), StatusOk);
  // Switching this flag off also empties the symbol buffer, as the count going from 1 to 0 shows,
  // so a caller loses what was typed so far.
  EXPECT_EQ(dictionary->EnableFlag20(false), StatusOk);
  EXPECT_EQ(s->flags & FlagKeyAlternatives, 0u);
  EXPECT_EQ(w->symbolCount, 0);
  // No substitution store: the switches answer so, and switching off still switches off.
  s->flags |= FlagUserPairs | FlagLdbPairs;
  EXPECT_EQ(dictionary->EnableAutoSubstitution(false), StatusNoAsdb);
  EXPECT_EQ(s->flags & (FlagUserPairs | FlagLdbPairs), 0u);
  EXPECT_EQ(dictionary->EnableAutoSubstitution(true), StatusNoAsdb);
  EXPECT_EQ(s->flags & (FlagUserPairs | FlagLdbPairs), 0u);
}

TEST_F(LexcoreDict, InitRegistersTheStores) {
  std::vector<u8> rudb(20480), cdb(3200), asdb(20480);
  ASSERT_EQ(dictionary->Init(9, rudb.data(), 20480, cdb.data(), 3200, asdb.data(), 20480), 1);
  // The state keeps the caller's addresses and takes no copy, so the memory must stay in place for
  // as long as the stores are in use.
  EXPECT_EQ(dictionary->State()->rudb, rudb.data());
  EXPECT_EQ(dictionary->State()->cdb, cdb.data());
  EXPECT_EQ(dictionary->State()->asdb, asdb.data());
  const u16 word[] = {u'h', u'i'};
  u16 count = 9;
  EXPECT_EQ(dictionary->GetRudbInterface()->AddWord(word, 2), 1);
  EXPECT_EQ(dictionary->GetRudbInterface()->GetWordCount(&count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(dictionary->GetAsdbInterface()->GetCount(), 2);  // "im" and "id"
  EXPECT_EQ(dictionary->GetCdbInterface()->SetContextWords(word, 2), 1);
  EXPECT_EQ(dictionary->State()->contextLength, 2);
  EXPECT_EQ(dictionary->GetCdbInterface()->CloseWord(), 1);
  EXPECT_EQ(dictionary->State()->contextLength, 0);
  EXPECT_EQ(dictionary->ResetDatabases(), 1);
  EXPECT_EQ(dictionary->GetRudbInterface()->FindWord(word, 2), 0);
  // A newly registered substitution store starts with two pairs, but a reset leaves it empty: the
  // count goes from 2 to 0, not back to 2.
  EXPECT_EQ(dictionary->GetAsdbInterface()->GetCount(), 0);
}

TEST_F(LexcoreDict, ContextWordIsTheTextsLastWord) {
  ASSERT_EQ(Init(), 1);
  LinguisticState* s = dictionary->State();
  CdbInterface* cdb = dictionary->GetCdbInterface();
  // Captures by reference and reads the state on each call, so it shows the context as the latest
  // SetContextWords left it.
  auto context = [&] { return std::u16string(reinterpret_cast<char16_t*>(s->contextWord), s->contextLength); };
  const std::u16string two = u"Good Morning", trailing = u"Fine ";
  EXPECT_EQ(cdb->SetContextWords(reinterpret_cast<const u16*>(two.data()), static_cast<u16>(two.size())), 1);
  EXPECT_EQ(context(), u"morning");
  EXPECT_EQ(cdb->SetContextWords(reinterpret_cast<const u16*>(trailing.data()), 5), 1);
  EXPECT_EQ(context(), u"fine ");  // a space in the last place is kept
  // Length 0 is a valid request that clears the context, whereas a null pointer with a length of 2
  // is refused below.
  EXPECT_EQ(cdb->SetContextWords(reinterpret_cast<const u16*>(two.data()), 0), 1);
  EXPECT_EQ(context(), u"");
  const std::u16string long33(33, u'a');
  EXPECT_EQ(cdb->SetContextWords(reinterpret_cast<const u16*>(long33.data()), 33), 0);
  EXPECT_EQ(cdb->SetContextWords(nullptr, 2), 0);
}

TEST_F(LexcoreDict, LanguageInterfaceSelectsThroughTheHostReader) {
  ASSERT_EQ(Init(), 1);
  LanguageInterface* language = dictionary->GetLanguageInterface();
  ldb.logReads = true;
  EXPECT_EQ(language->SelectLanguage(9), 1);
  // The caller passes 9, but the host's reader is asked for the full number 0x109.
  for (u16 asked : ldb.languages) EXPECT_EQ(asked, 0x109);
  EXPECT_EQ(language->GetLanguage(), 0x109);
  EXPECT_EQ(language->SelectLanguage(7), 0);  // the host has no such file
  // A failed selection still changes the language: 7 is recorded as 0x107 and 0 as NoLanguage. The
  // earlier language does not come back by itself; the caller has to select it again.
  EXPECT_EQ(language->GetLanguage(), 0x107);
  EXPECT_EQ(language->SelectLanguage(0), 0);
  EXPECT_EQ(language->GetLanguage(), NoLanguage);

  // The forwarder answers 1 once the dictionary has no language interface.
  u8 byte = 0;
  u32 got = 0;
  LinguisticState* s = dictionary->State();
  // The selection of 0 above left no language, so the number is put back by hand to let the reader
  // find its database.
  s->language = 0x109;
  EXPECT_EQ(LdbReadForwarder(s, 32, 1, &byte, &got), 0);
  EXPECT_EQ(byte, 3);
  LinguisticState orphan{};
  orphan.userValue = nullptr;
  EXPECT_EQ(LdbReadForwarder(&orphan, 32, 1, &byte, &got), 1);
}

// Refuses x by returning 1 and turns every other character into y, so a test can tell a refusal, a
// rewrite and a filter that was not asked apart.
struct Filter : ICharFilter {
  int FilterChar(LinguisticState* state, u16* c) override {
    seen = state;
    ++calls;
    if (*c == u'x') return 1;
    *c = u'y';
    return 0;
  }
  LinguisticState* seen = nullptr;
  int calls = 0;
};

// Offers the single word "to". The caller owns the cursor: it is 0 on the first call, is set to 1
// here, and the next call then returns 1 to say that there are no more words.
struct Words : IWordSource {
  EngineStatus QueryWords(LinguisticState* state, u32 request, u16 minimum, u16 capacity, u16* word, u16* length,
                          u32* cursor) override {
    seen = state;
    asked = request;
    this->minimum = minimum;
    this->capacity = capacity;
    if (*cursor != 0) return 1;
    *cursor = 1;
    word[0] = u't', word[1] = u'o';
    *length = 2;
    return 0;
  }
  LinguisticState* seen = nullptr;
  u32 asked = 0;
  u16 minimum = 0, capacity = 0;
};

TEST_F(LexcoreDict, ForwardersReachTheHostObjects) {
  ASSERT_EQ(Init(), 1);
  LinguisticState* s = dictionary->State();
  Filter filter;
  ASSERT_EQ(dictionary->SetCharFilter(&filter), StatusOk);
  // The block is shared between processes, where a pointer of this one would mean nothing, so the
  // callback is kept in the state's local part.
  EXPECT_EQ(w->charFilter, 0u);  // the block holds no address
  ASSERT_NE(s->local.charFilter, nullptr);
  u16 c = u'a';
  EXPECT_EQ(s->local.charFilter(s->local.charFilterValue, &c), 0);
  EXPECT_EQ(c, u'y');
  EXPECT_EQ(filter.seen, s);
  c = u'x';
  EXPECT_EQ(CharFilterForwarder(dictionary.get(), &c), 1);
  // The character is still x, which the filter would refuse, so 0 shows that a null value lets it
  // pass without asking the filter.
  EXPECT_EQ(CharFilterForwarder(nullptr, &c), 0);
  ASSERT_EQ(dictionary->SetCharFilter(nullptr), StatusOk);
  EXPECT_EQ(s->local.charFilter, nullptr);
  EXPECT_EQ(CharFilterForwarder(dictionary.get(), &c), 0);  // no filter: nothing refused

  Words words;
  ASSERT_EQ(dictionary->SetWordSource(&words), StatusOk);
  EXPECT_EQ(s->wordSourceMarker, 3);
  w->maxCandidateLength = 32;
  ASSERT_EQ(SymbBufAddExplicit(w.get(), u't', 0, NoListPosition, &s->local), StatusOk);
  ASSERT_EQ(SymbBufAddExplicit(w.get(), u'o', 0, NoListPosition, &s->local), StatusOk);
  EXPECT_EQ(WordSourceAddCandidates(s, 0, 2, PassMain, 0), StatusOk);
  EXPECT_EQ(words.seen, s);
  // Two symbols are typed and the range covers both, so the source is asked with 2 and a minimum
  // of 2; the capacity is the maxCandidateLength set above.
  EXPECT_EQ(words.asked, 2u);
  EXPECT_EQ(words.minimum, 2);
  EXPECT_EQ(words.capacity, 32);
  EXPECT_EQ(w->buildCount, 1);
  EXPECT_EQ(list->slots[0].sourceCode, SourceHost);
  ASSERT_EQ(dictionary->SetWordSource(nullptr), StatusOk);
  EXPECT_EQ(s->wordSourceMarker, 0);
  u16 word[32], length = 0;
  u32 cursor = 0;
  // With the source removed the forwarder gives the same 1 that a source uses for "no more words".
  EXPECT_EQ(WordSourceForwarder(s, 2, 1, 32, word, &length, &cursor), 1);
}

TEST_F(LexcoreDict, WordListInterface) {
  ASSERT_EQ(Init(), 1);
  LinguisticState* s = dictionary->State();
  IWordListInterface* words = dictionary->GetWordListInterface();
  EXPECT_EQ(words->ClearFlag4(), 1);
  EXPECT_EQ(s->flags & FlagTypedWord, 0u);
  EXPECT_EQ(words->SetFlag4(), 1);
  EXPECT_EQ(s->flags & FlagTypedWord, FlagTypedWord);
  EXPECT_EQ(words->GetEntryCount(), 0);
  EXPECT_EQ(words->GetDefaultIndex(), 255);
  EXPECT_EQ(words->GetSymbolCount(), 0);

  // Nothing typed and no context: no list.
  u8 count = 9, defaultIndex = 9;
  EXPECT_FALSE(words->BuildList(&count, &defaultIndex));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(defaultIndex, 255);
  EXPECT_FALSE(words->AcceptEntry(0));
  const u16 text[] = {u'h', u'i'};
  EXPECT_FALSE(words->NoteText(text, 2));

  // A list as a build leaves it: entries in slots, their order, the counts.
  ASSERT_EQ(SymbBufAddExplicit(w.get(), u't', 0, NoListPosition, &s->local), StatusOk);
  w->maxCandidateLength = 32;
  for (const char16_t* word : {u"to", u"the", u"tie"}) {
    SelectionEntry e = lxt::Entry(word, SourceLdb, 10);
    CandidateScore(s, &e, 1, PassMain);
  }
  // The order maps list positions to slots. The words went into slots 0, 1 and 2 as to, the, tie,
  // so position 0 now names slot 1, "the".
  w->order[0] = 1, w->order[1] = 0, w->order[2] = 2;
  w->entryCount = 3;
  // GetEntry hands out entries only while this equals the current symbol count and changed is 0;
  // both are set by hand because no build ran.
  w->builtSymbolCount = 1;
  w->changed = 0;
  EXPECT_EQ(words->GetEntryCount(), 3);
  EXPECT_EQ(words->GetSymbolCount(), 1);
  SelectionEntryPublic* entry = words->GetEntry(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(entry->word), entry->wordLength), u"the");
  // The public entry is a view into the shared slot, starting 14 bytes in, and not a copy.
  EXPECT_EQ(reinterpret_cast<u8*>(entry), reinterpret_cast<u8*>(&list->slots[1]) + 14);
  // One symbol is typed and "the" has three letters, so two of them are completion.
  EXPECT_EQ(entry->completionLength, 2);
  EXPECT_EQ(words->GetEntry(3), nullptr);
  w->order[2] = 40;  // a slot a peer damaged
  EXPECT_EQ(words->GetEntry(2), nullptr);
  // A stale list: symbols changed since the build, or another symbol count.
  ASSERT_EQ(SymbBufAddExplicit(w.get(), u'h', 0, NoListPosition, &s->local), StatusOk);
  EXPECT_EQ(words->GetEntry(0), nullptr);
  SelectionEntryPublic* out = nullptr;
  // Adding a symbol broke both conditions, and the changed mark is reported first. Once it is
  // cleared, the count of 2 against the 1 built gives StatusNotDone.
  EXPECT_EQ(ListGetEntry(s, w.get(), &out, 0), StatusSymbolBufferLocked);
  w->changed = 0;
  EXPECT_EQ(ListGetEntry(s, w.get(), &out, 0), StatusNotDone);
  EXPECT_EQ(out, nullptr);

  // Without a buffer or a state.
  WordListInterfaceObject bare(&lock, nullptr, nullptr);
  EXPECT_EQ(bare.GetEntryCount(), 0);
  // Without a buffer the answer is -1, while 255 above means that a buffer exists but has no
  // default entry. The symbol count likewise gives -1 here and 0 for an empty buffer.
  EXPECT_EQ(bare.GetDefaultIndex(), -1);
  EXPECT_EQ(bare.GetSymbolCount(), -1);
  EXPECT_EQ(bare.SetFlag4(), 0);
  EXPECT_EQ(bare.ClearFlag4(), 0);
  EXPECT_EQ(bare.GetEntry(0), nullptr);
}

}  // namespace
