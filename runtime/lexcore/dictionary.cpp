/*
 * Ties the engine's C-style functions to the objects a host calls. A Dictionary owns one
 * LinguisticState, the sub-interface objects that share it by raw pointer, and the word index
 * built over the loaded language database. Calls go down through those objects to the engine, with
 * its statuses mostly reduced to 1 or 0, and come back up through the forwarders, which recover
 * the Dictionary and call the host's reader, word source or character filter. Init has to succeed
 * before most settings are accepted, and Close frees what Init made. Selecting a language rebuilds
 * the index, since its contents belong to one loaded database.
 */
#include "lexcore/dictionary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/charprops.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/ldb_walk.h"
#include "lexcore/ldb_work.h"
#include "lexcore/ling.h"
#include "lexcore/list_builder.h"
#include "lexcore/sources.h"
#include "lexcore/stores.h"

namespace rt {
namespace {

// Folds a status into the 1 or 0 of the sub-interfaces; which failure it was is lost here, so a
// caller who needs the reason must call the engine function itself.
int Ok(EngineStatus status) { return status == StatusOk ? 1 : 0; }

// Bytes a word the spill between the index's measure and fill holds: the
// classes after the first two of the words of most languages fit.
constexpr u32 SpillPerWord = 12;

// These arrays have no terminating zero, so Init passes their lengths, 2 and 3, by hand; a changed
// text needs its count changed there too.
constexpr u16 ShortcutIm[] = {u'i', u'm'};
constexpr u16 ExpansionIm[] = {u'I', u'\'', u'm'};
constexpr u16 ShortcutId[] = {u'i', u'd'};
constexpr u16 ExpansionId[] = {u'I', u'\'', u'd'};

}  // namespace

// --- Forwarders ------------------------------------------------------------------

int LdbReadForwarder(LinguisticState* state, u32 offset, u32 count, u8* buffer, u32* got) {
  // The reader hangs on the language object, so a read made before Init has stored language_ ends
  // in 1, the failure answer, as does one without a reader. The language sent to the host is the
  // one in the state at the time of the call.
  auto* dictionary = static_cast<Dictionary*>(state->userValue);
  if (dictionary == nullptr) return 1;
  auto* language = static_cast<LanguageInterfaceObject*>(dictionary->GetLanguageInterface());
  if (language == nullptr || language->Reader() == nullptr) return 1;
  return language->Reader()->Read(state->language, offset, count, buffer, got);
}

// Gives 1, without touching the output parameters, when no source is set; otherwise the host's own
// result goes back unchanged.
int WordSourceForwarder(LinguisticState* state, u32 request, u16 minLength, u16 capacity, u16* word, u16* length,
                        u32* cursor) {
  auto* dictionary = static_cast<Dictionary*>(state->userValue);
  if (dictionary == nullptr || dictionary->WordSource() == nullptr) return 1;
  return dictionary->WordSource()->QueryWords(state, request, minLength, capacity, word, length, cursor);
}

// Unlike the other two forwarders, this one gets the Dictionary itself as its value, because
// SetCharFilter registers `this`. With no filter set it gives 0 and leaves the character as it
// was.
int CharFilterForwarder(void* value, u16* character) {
  auto* dictionary = static_cast<Dictionary*>(value);
  if (dictionary == nullptr || dictionary->CharFilter() == nullptr) return 0;
  return dictionary->CharFilter()->FilterChar(dictionary->State(), character);
}

// --- Selection list ----------------------------------------------------------------

i32 WordListInterfaceObject::SetFlag4() {
  if (state_ == nullptr) return 0;
  state_->flags |= FlagTypedWord;
  return 1;
}

// Clears only this bit; the other flags, such as those for completion and prediction, share the
// same field and must survive.
i32 WordListInterfaceObject::ClearFlag4() {
  if (state_ == nullptr) return 0;
  state_->flags &= ~FlagTypedWord;
  return 1;
}

bool WordListInterfaceObject::BuildList(u8* entryCount, u8* defaultIndex) {
  return ListBuild(state_, symbols_, entryCount, defaultIndex) == StatusOk;
}

// The pointer is cleared first, and the status is not looked at: when the engine sets no entry the
// caller gets null, not the entry of an earlier call.
SelectionEntryPublic* WordListInterfaceObject::GetEntry(u8 position) {
  lastEntry_ = nullptr;
  ListGetEntry(state_, symbols_, &lastEntry_, position);
  return lastEntry_;
}

bool WordListInterfaceObject::AcceptEntry(u8 position) {
  return ListAcceptEntry(state_, symbols_, position) == StatusOk;
}

bool WordListInterfaceObject::NoteText(const u16* text, u16 length) {
  return ListNoteText(state_, text, length) == StatusOk;
}

i32 WordListInterfaceObject::GetEntryCount() {
  return symbols_ != nullptr ? static_cast<i32>(EntryCountOf(*symbols_)) : 0;
}

// Here and in GetSymbolCount a missing symbol buffer gives -1, which sets it apart from a true
// zero; GetEntryCount gives 0 for both.
i32 WordListInterfaceObject::GetDefaultIndex() { return symbols_ != nullptr ? symbols_->defaultIndex : -1; }

i32 WordListInterfaceObject::GetSymbolCount() {
  return symbols_ != nullptr ? static_cast<i32>(SymbolCountOf(*symbols_)) : -1;
}

// --- Stores and language -----------------------------------------------------------

int AsdbInterfaceObject::AddPair(const u16* shortcut, const u16* substitution, u16 shortcutLength,
                                 u16 substitutionLength) {
  return Ok(AsdbAddPair(state_, shortcut, substitution, shortcutLength, substitutionLength));
}
int AsdbInterfaceObject::DeletePair(const u16* shortcut, u16 length) {
  return Ok(AsdbDeletePair(state_, shortcut, length));
}
int AsdbInterfaceObject::GetPair(u16* shortcut, u16* shortcutLength, u16* substitution, u16* substitutionLength,
                                 u8 direction) {
  return Ok(AsdbGetPair(state_, shortcut, shortcutLength, substitution, substitutionLength, direction));
}
int AsdbInterfaceObject::GetSubstitution(const u16* shortcut, u16 length, u16* substitution,
                                         u16* substitutionLength) {
  return Ok(AsdbGetSubstitution(state_, shortcut, length, substitution, substitutionLength));
}
// A failed count and an empty store both give 0.
u16 AsdbInterfaceObject::GetCount() {
  u16 count = 0;
  return AsdbCount(state_, &count) == StatusOk ? count : 0;
}
int AsdbInterfaceObject::Reset() { return Ok(AsdbReset(state_)); }

int RudbInterfaceObject::AddWord(const u16* word, u16 length) { return Ok(RudbAddWord(state_, word, length)); }
int RudbInterfaceObject::GetWordCount(u16* count) { return Ok(RudbWordCount(state_, count)); }
int RudbInterfaceObject::DeleteWord(const u16* word, u16 length) { return Ok(RudbDeleteWord(state_, word, length)); }
// The second argument is ignored, so the engine is told nothing of it.
int RudbInterfaceObject::GetNextWord(u16* buffer, u32, u8* length) {
  return Ok(RudbNextWord(state_, buffer, length, 1));
}
int RudbInterfaceObject::DeleteAllWords() { return Ok(RudbDeleteAllWords(state_)); }
int RudbInterfaceObject::FindWord(const u16* word, u16 length) { return Ok(RudbFindWord(state_, word, length)); }

int CdbInterfaceObject::CloseWord() { return Ok(CdbCloseWord(state_)); }
int CdbInterfaceObject::SetContextWords(const u16* text, u16 length) {
  return Ok(CdbSetContextWords(state_, text, length));
}
int CdbInterfaceObject::Reset() { return Ok(CdbReset(state_)); }

// The object has no pointer to its Dictionary and finds it through the state's user value. The
// index is remade even when the selection fails, so that it does not go on describing the previous
// load; the return value tells only of the selection, not of the index.
int LanguageInterfaceObject::SelectLanguage(u16 language) {
  const int ok = Ok(LdbSelectLanguage(state_, language));
  if (state_ != nullptr && state_->userValue != nullptr) static_cast<Dictionary*>(state_->userValue)->IndexDatabase();
  return ok;
}
i32 LanguageInterfaceObject::GetLanguage() { return state_ != nullptr ? state_->language : -1; }

// --- Dictionary ------------------------------------------------------------------

Dictionary::~Dictionary() { Close(); }

// A second call on an initialised dictionary gives 1 and ignores its arguments; Close must come
// first to change the language or the stores. The store images stay the caller's: Close does not
// free them.
u8 Dictionary::Init(u16 language, u8* rudb, u32 rudbSize, u8* cdb, u16 cdbSize, u8* asdb, u16 asdbSize) {
  if (initialised_ == 1) return 1;
  // A state left by an earlier Init that stopped short is used again, not leaked.
  if (state_ == nullptr) state_ = new (std::nothrow) LinguisticState;
  if (state_ == nullptr) return 0;
  ZeroState(state_);
  // This return keeps the fresh state, with initialised_ still 0; the next Init takes it up again,
  // or Close frees it.
  if (symbols_ == nullptr || list_ == nullptr || hostLock_ == nullptr) return 0;
  if (LingInit(state_, symbols_, ListSlots, list_, this) != StatusOk) {
    Close();
    return 0;
  }
  // Without it the search only goes slower.
  if (searchWork_ == nullptr) {
    // Made before the language is loaded, because IndexDatabase returns at once without a work
    // area.
    searchWork_ = new (std::nothrow) LdbWorkArea();
    if (searchWork_ != nullptr) searchWork_->useIndex = 1;
  }
  state_->ldbWork = searchWork_;
  // What each step reports is not looked at: a language that cannot be selected
  // or a store that is refused leaves a working dictionary without it.
  if (wordList_ == nullptr) wordList_ = new (std::nothrow) WordListInterfaceObject(hostLock_, state_, symbols_);
  if (language_ == nullptr) {
    // language_ must be set before the read callback is registered: LdbReadForwarder reaches the
    // host's reader through it, and any read before that would fail. The index comes last, as it
    // reads the loaded database.
    language_ = new (std::nothrow) LanguageInterfaceObject(hostLock_, state_, ldb_);
    if (language_ != nullptr) LdbSetReadCallback(state_, language, LdbReadForwarder);
    IndexDatabase();
  }
  if (cdb_ == nullptr) cdb_ = new (std::nothrow) CdbInterfaceObject(hostLock_, state_, symbols_);
  if (cdb_ != nullptr && cdb != nullptr && cdbSize != 0) CdbRegister(state_, cdb, cdbSize, nullptr);
  if (rudb_ == nullptr) rudb_ = new (std::nothrow) RudbInterfaceObject(hostLock_, state_, symbols_);
  if (rudb_ != nullptr && rudb != nullptr && rudbSize != 0) RudbRegister(state_, rudb, rudbSize, nullptr);
  if (asdb_ == nullptr) asdb_ = new (std::nothrow) AsdbInterfaceObject(hostLock_, state_, symbols_);
  // The two pairs go in only after the store is accepted, and their results are dropped, so a
  // store with no room for them does not fail Init.
  if (asdb_ != nullptr && asdb != nullptr && asdbSize != 0 &&
      AsdbRegister(state_, asdb, asdbSize, nullptr) == StatusOk) {
    asdb_->AddPair(ShortcutIm, ExpansionIm, 2, 3);
    asdb_->AddPair(ShortcutId, ExpansionId, 2, 3);
  }
  initialised_ = 1;
  return 1;
}

// Also the way out of a failed Init, so members may be null in any mix; deleting null does
// nothing. FreeIndex has to run before searchWork_ is deleted, since the index arrays hang on it.
// Each pointer is nulled, so a second Close, such as the destructor's, is harmless, and Init can
// start afresh.
void Dictionary::Close() {
  delete language_;
  language_ = nullptr;
  delete cdb_;
  cdb_ = nullptr;
  delete rudb_;
  rudb_ = nullptr;
  delete wordList_;
  wordList_ = nullptr;
  delete state_;
  state_ = nullptr;
  FreeIndex();
  delete searchWork_;
  searchWork_ = nullptr;
  delete asdb_;
  asdb_ = nullptr;
  initialised_ = 0;
}

void Dictionary::FreeIndex() {
  if (searchWork_ == nullptr) return;
  LdbWordIndex& x = searchWork_->index;
  delete[] x.key;
  delete[] x.rest;
  delete[] x.byPair;
  delete[] x.pairInfo;
  delete[] x.classes;
  delete[] x.pairStart;
  delete[] x.found;
  delete[] x.byChars;
  delete[] x.shared;
  delete[] x.runPairs;
  delete[] x.byEnds;
  delete[] x.sharedEnds;
  delete[] x.endsClass;
  delete[] x.runStarts;
  delete[] x.endsRunPairs;
  delete[] x.endsRunStarts;
  // Puts the capacities back along with the pointers; a capacity left over would make
  // IndexDatabase believe that freed arrays still had room.
  x = LdbWordIndex{};
}

// Makes the index in stages: count the words, make room, measure, fill, order by characters, then
// order by ends. Each stage needs the one before it, and a failure ends the chain but keeps what
// is already made. There is no early return after the work area is switched, so the end of the
// function restores it and frees the scratch on every path; a new return in between would have to
// do both.
void Dictionary::IndexDatabase() {
  if (searchWork_ == nullptr || state_ == nullptr) return;
  LdbWordIndex& x = searchWork_->index;
  // The marks of the last load are cleared before anything can fail, so a build that stops short
  // does not leave them standing over new data.
  x.loads = 0;
  x.charsOrdered = 0;
  x.endsOrdered = 0;
  delete[] x.runPairs;  // made for each load's order
  delete[] x.runStarts;
  delete[] x.endsRunPairs;
  delete[] x.endsRunStarts;
  x.runPairs = nullptr;
  x.runStarts = nullptr;
  x.endsRunPairs = nullptr;
  x.endsRunStarts = nullptr;
  // The streams are read with the work area's read-ahead, whether or not the
  // searches use it now.
  LdbWorkArea* const using_ = state_->ldbWork;
  state_->ldbWork = searchWork_;
  const u32 words = LdbIndexCountWords(state_);
  // Room is made for a database with more words than the last; a smaller one
  // uses what is there.
  if (words > x.wordCapacity || x.key == nullptr) {
    // This also drops the pair starts and the classes with their capacities, so both are allocated
    // again below.
    FreeIndex();
    x.key = new (std::nothrow) u8[LdbPackedBytes(words)];
    x.rest = new (std::nothrow) u32[words];
    x.byPair = new (std::nothrow) u32[words];
    x.pairInfo = new (std::nothrow) u8[LdbPackedBytes(words)];
    x.found = new (std::nothrow) u32[LdbFoundRoom(words)];
    // Without room for the order by characters correction searches scan the words.
    x.byChars = new (std::nothrow) u8[3 * static_cast<std::size_t>(words)];
    x.shared = new (std::nothrow) u8[words];
    // Without room for the order by ends the walk goes from the words' starts only.
    x.byEnds = new (std::nothrow) u8[3 * static_cast<std::size_t>(words)];
    x.sharedEnds = new (std::nothrow) u8[words];
    x.endsClass = new (std::nothrow) u8[words];
    // The three arrays for the order by ends are kept all together or not at all. Losing them does
    // not stop the index, unlike the five tested next.
    if (x.byEnds == nullptr || x.sharedEnds == nullptr || x.endsClass == nullptr) {
      delete[] x.byEnds;
      delete[] x.sharedEnds;
      delete[] x.endsClass;
      x.byEnds = x.sharedEnds = x.endsClass = nullptr;
    }
    if (x.key == nullptr || x.rest == nullptr || x.byPair == nullptr || x.pairInfo == nullptr ||
        x.found == nullptr) {
      // Leaves key null and wordCapacity 0, which skips the pair starts and the build below and
      // makes the next load try the allocation again.
      FreeIndex();
    } else {
      x.wordCapacity = words;
      x.foundCapacity = LdbFoundRoom(words);
      // The byte of room after the last value is read, never used.
      x.key[LdbPackedBytes(words) - 1] = x.pairInfo[LdbPackedBytes(words) - 1] = 0;
    }
  }
  // The pair lists' starts, for this load's alphabet: room is made for a
  // larger one than the last. Without it the index is not made.
  const u32 alphabet = std::min<u32>(state_->tables.alphabetCount, LdbMaxAlphabet);
  // One entry for each ordered pair of characters and one more: an alphabet of 30 needs 30 * 30 +
  // 1 = 901.
  const u32 pairStarts = alphabet * alphabet + 1;
  if (x.key != nullptr && pairStarts > x.pairCapacity) {
    delete[] x.pairStart;
    x.pairStart = new (std::nothrow) u32[pairStarts];
    x.pairCapacity = x.pairStart != nullptr ? pairStarts : 0;
  }
  x.words = words;
  // A scratch needed only while the index is made: the columns' blocks of
  // cells, then the order's keys; and a spill for the words' classes between
  // the measure and the fill (without room for them there the fill reads
  // the columns again).
  static_assert(LdbIndexCellBytes <= LdbOrderScratch * sizeof(std::uint64_t));
  const bool some = words != 0 && x.wordCapacity != 0;
  // Allocated as 64-bit values though first used as bytes, so that the same memory is aligned for
  // the keys of the orders later.
  std::uint64_t* const scratch = some ? new (std::nothrow) std::uint64_t[LdbOrderScratch] : nullptr;
  u8* const cells = reinterpret_cast<u8*>(scratch);
  // For 100,000 words this is 1,200,000 bytes, of which the orders' work array later takes
  // 400,000. The product is taken in 64 bits and capped to fit the u32.
  const u32 spillBytes = static_cast<u32>(std::min<std::uint64_t>(std::uint64_t{words} * SpillPerWord, 0xFFFFFFFFu));
  // Once the fill has read the spill, the orders' work array (a word each)
  // lies where it was, in pages already at hand.
  static_assert(SpillPerWord >= sizeof(u32));
  u32* const spillWords = some ? new (std::nothrow) u32[(spillBytes + 3) / 4] : nullptr;
  u8* const spill = reinterpret_cast<u8*>(spillWords);
  // Measuring comes first because it sets classBytes, the size the class array must have before
  // the fill can write it. A missing spill is passed as null with size 0.
  if (scratch != nullptr && LdbIndexMeasure(state_, &x, cells, spill, spill != nullptr ? spillBytes : 0)) {
    if (x.classBytes > x.classCapacity || x.classes == nullptr) {
      delete[] x.classes;
      // At least one byte is asked for, so an index without class bytes still gets an array to
      // point to.
      x.classes = new (std::nothrow) u8[x.classBytes != 0 ? x.classBytes : 1];
      x.classCapacity = x.classes != nullptr ? x.classBytes : 0;
    }
    if (x.classes != nullptr && LdbIndexFill(state_, &x, cells, spill, spill != nullptr ? spillBytes : 0)) {
      // The order by characters moves each word's classes within the array
      // that holds them.
      u32* const order = spillWords != nullptr ? spillWords : new (std::nothrow) u32[words];
      if (LdbIndexOrderByChars(state_, &x, x.classes, scratch, order) != nullptr) {
        // Without room for the runs' first classes and places the walks look them up.
        const u32 runs = LdbIndexRunCount(x);
        // The runs can be counted only once the words are in order. The second array is asked for
        // only when the first was had, so a null first one comes with a null second. Neither is
        // freed here: the index's run arrays are deleted at the next load or in FreeIndex.
        u16* const pairs = new (std::nothrow) u16[runs != 0 ? runs : 1];
        LdbIndexNoteRuns(&x, pairs, pairs != nullptr ? new (std::nothrow) u32[runs != 0 ? runs : 1] : nullptr);
        if (LdbIndexOrderByEnds(state_, &x, scratch, order)) {
          const u32 endsRuns = LdbIndexEndsRunCount(x);
          u16* const endsPairs = new (std::nothrow) u16[endsRuns != 0 ? endsRuns : 1];
          u32* const endsStarts = new (std::nothrow) u32[endsRuns != 0 ? endsRuns : 1];
          // Both or neither: if one allocation failed the other is freed here, as nothing has been
          // handed to the index yet.
          if (endsPairs == nullptr || endsStarts == nullptr) {
            delete[] endsPairs;
            delete[] endsStarts;
          } else {
            LdbIndexNoteEndsRuns(&x, endsPairs, endsStarts);
          }
        }
      }
      // When order is the spill, the delete below frees it; freeing it here as well would be a
      // double delete.
      if (order != spillWords) delete[] order;
    }
  }
  delete[] spillWords;
  delete[] scratch;
  // Puts back the caller's choice, which is null if UseSearchWork had switched the work area off.
  state_->ldbWork = using_;
}

EngineStatus Dictionary::SetCompletionMinLength(u16 n) {
  if (initialised_ == 0) return StatusBadParameter;
  return LingSetCompletionMinLength(state_, n);
}

EngineStatus Dictionary::EnableCompletion(bool on) {
  if (initialised_ == 0) return StatusBadParameter;
  return on ? LingEnableCompletion(state_) : LingDisableCompletion(state_);
}

EngineStatus Dictionary::EnablePrediction(bool on) {
  if (initialised_ == 0) return StatusBadParameter;
  return on ? LingEnablePrediction(state_) : LingDisablePrediction(state_);
}

EngineStatus Dictionary::SetCorrectionMode(i32 mode) {
  if (initialised_ == 0 || state_ == nullptr) return StatusBadParameter;
  return LingSetCorrectionMode(state_, mode);
}

EngineStatus Dictionary::SetListDefaultMode(i32 mode) {
  if (initialised_ == 0 || state_ == nullptr) return StatusBadParameter;
  return LingSetListDefaultMode(state_, mode);
}

EngineStatus Dictionary::SetMaxCorrections(u16 n) {
  if (initialised_ == 0 || state_ == nullptr) return StatusBadParameter;
  return LingSetMaxCorrections(state_, n);
}

EngineStatus Dictionary::SetSearchMode(i32 mode) {
  if (initialised_ == 0 || state_ == nullptr) return StatusBadParameter;
  return LingSetSearchMode(state_, mode);
}

EngineStatus Dictionary::EnableFlag20(bool on) {
  return on ? LingSetFlag20(state_, symbols_) : LingClearFlag20(state_, symbols_);
}

// Switches two sources together, the language database's built-in pairs and the user's own. Only
// the status for the user's pairs is returned.
EngineStatus Dictionary::EnableAutoSubstitution(bool on) {
  if (on) {
    AsdbEnableLdbPairs(state_);
    return AsdbEnableUserPairs(state_);
  }
  AsdbDisableLdbPairs(state_);
  return AsdbDisableUserPairs(state_);
}

EngineStatus Dictionary::SetMaxCompletions(u16 n) { return LingSetMaxCompletions(state_, n); }

// Empties the three user stores, skipping those that were not made. The result is that of the
// shortcut store alone, 0 when there is none. The two pairs Init adds are not put in again here.
i32 Dictionary::ResetDatabases() {
  if (cdb_ != nullptr) cdb_->Reset();
  if (rudb_ != nullptr) rudb_->DeleteAllWords();
  return asdb_ != nullptr ? asdb_->Reset() : 0;
}

EngineStatus Dictionary::SetWordSource(IWordSource* source) {
  // Stored before registering, so the forwarder finds the source from the first call on. The
  // dictionary does not own it: the host must keep it alive until another, or null, is set.
  wordSource_ = source;
  return source != nullptr ? WordSourceRegister(state_, WordSourceForwarder) : WordSourceUnregister(state_);
}

EngineStatus Dictionary::SetCharFilter(ICharFilter* filter) {
  charFilter_ = filter;
  // The filter is set for the symbol buffer and for the state's local one; before Init there is no
  // state, and null stands for the latter.
  SymbBufLocal* local = state_ != nullptr ? &state_->local : nullptr;
  return filter != nullptr ? LingSetCharFilter(symbols_, local, CharFilterForwarder, this)
                           : LingSetCharFilter(symbols_, local, nullptr, nullptr);
}

u16 Dictionary::ToLower(u16 c) { return CharLower(c); }
u16 Dictionary::ToUpper(u16 c) { return CharUpper(c); }

// Only keeps the host's pointers; the engine state, the sub-interfaces and the index come with
// Init, and until then the interface getters give null.
IDictionary* NewDictionaryObject(WordSymbInfo* symbols, SelectionList* list, ILdbDataCallback* ldb, void* hostLock) {
  return new (std::nothrow) Dictionary(symbols, list, ldb, hostLock);
}

}  // namespace rt
