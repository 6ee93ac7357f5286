// The dictionary object behind NewDictionary and its five sub-interface
// objects, over one engine state; and the forwarders through which the engine
// reaches the host's objects again.
#pragma once

#include "lexcore/ldb_work.h"
#include "lexcore/lexcore.h"
#include "lexcore/state.h"

namespace rt {

class WordListInterfaceObject final : public IWordListInterface {
 public:
  WordListInterfaceObject(void* hostLock, LinguisticState* state, WordSymbInfo* symbols)
      : hostLock_(hostLock), state_(state), symbols_(symbols) {}
  i32 SetFlag4() override;
  i32 ClearFlag4() override;
  bool BuildList(u8* entryCount, u8* defaultIndex) override;
  SelectionEntryPublic* GetEntry(u8 position) override;
  bool AcceptEntry(u8 position) override;
  bool NoteText(const u16* text, u16 length) override;
  i32 GetEntryCount() override;
  i32 GetDefaultIndex() override;
  i32 GetSymbolCount() override;

 private:
  void* hostLock_;  // only carried
  LinguisticState* state_;
  WordSymbInfo* symbols_;
  SelectionEntryPublic* lastEntry_ = nullptr;  // null when the last GetEntry failed
};

class AsdbInterfaceObject final : public AsdbInterface {
 public:
  AsdbInterfaceObject(void* hostLock, LinguisticState* state, WordSymbInfo* symbols)
      : hostLock_(hostLock), state_(state), symbols_(symbols) {}
  int AddPair(const u16* shortcut, const u16* substitution, u16 shortcutLength, u16 substitutionLength) override;
  int DeletePair(const u16* shortcut, u16 length) override;
  int GetPair(u16* shortcut, u16* shortcutLength, u16* substitution, u16* substitutionLength, u8 direction) override;
  int GetSubstitution(const u16* shortcut, u16 length, u16* substitution, u16* substitutionLength) override;
  u16 GetCount() override;
  int Reset() override;

 private:
  void* hostLock_;
  LinguisticState* state_;
  WordSymbInfo* symbols_;
};

class RudbInterfaceObject final : public RudbInterface {
 public:
  RudbInterfaceObject(void* hostLock, LinguisticState* state, WordSymbInfo* symbols)
      : hostLock_(hostLock), state_(state), symbols_(symbols) {}
  int AddWord(const u16* word, u16 length) override;
  int GetWordCount(u16* count) override;
  int DeleteWord(const u16* word, u16 length) override;
  int GetNextWord(u16* buffer, u32 unused, u8* length) override;
  int DeleteAllWords() override;
  int FindWord(const u16* word, u16 length) override;

 private:
  void* hostLock_;
  LinguisticState* state_;
  WordSymbInfo* symbols_;
};

class CdbInterfaceObject final : public CdbInterface {
 public:
  CdbInterfaceObject(void* hostLock, LinguisticState* state, WordSymbInfo* symbols)
      : hostLock_(hostLock), state_(state), symbols_(symbols) {}
  int CloseWord() override;
  int SetContextWords(const u16* text, u16 length) override;
  int Reset() override;

 private:
  void* hostLock_;
  LinguisticState* state_;
  WordSymbInfo* symbols_;
};

class LanguageInterfaceObject final : public LanguageInterface {
 public:
  LanguageInterfaceObject(void* hostLock, LinguisticState* state, ILdbDataCallback* ldb)
      : hostLock_(hostLock), state_(state), ldb_(ldb) {}
  int SelectLanguage(u16 language) override;
  i32 GetLanguage() override;
  ILdbDataCallback* Reader() const { return ldb_; }

 private:
  void* hostLock_;
  LinguisticState* state_;
  ILdbDataCallback* ldb_;
};

class Dictionary final : public IDictionary {
 public:
  Dictionary(WordSymbInfo* symbols, SelectionList* list, ILdbDataCallback* ldb, void* hostLock)
      : hostLock_(hostLock), list_(list), symbols_(symbols), ldb_(ldb) {}
  ~Dictionary() override;
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  u8 Init(u16 language, u8* rudb, u32 rudbSize, u8* cdb, u16 cdbSize, u8* asdb, u16 asdbSize) override;
  void Close() override;
  EngineStatus SetCompletionMinLength(u16 n) override;
  EngineStatus EnableCompletion(bool on) override;
  EngineStatus EnablePrediction(bool on) override;
  EngineStatus SetCorrectionMode(i32 mode) override;
  EngineStatus SetListDefaultMode(i32 mode) override;
  EngineStatus SetMaxCorrections(u16 n) override;
  EngineStatus SetSearchMode(i32 mode) override;
  EngineStatus EnableFlag20(bool on) override;
  EngineStatus EnableAutoSubstitution(bool on) override;
  EngineStatus SetMaxCompletions(u16 n) override;
  i32 ResetDatabases() override;
  LanguageInterface* GetLanguageInterface() override { return language_; }
  CdbInterface* GetCdbInterface() override { return cdb_; }
  RudbInterface* GetRudbInterface() override { return rudb_; }
  IWordListInterface* GetWordListInterface() override { return wordList_; }
  AsdbInterface* GetAsdbInterface() override { return asdb_; }
  EngineStatus SetWordSource(IWordSource* source) override;
  EngineStatus SetCharFilter(ICharFilter* filter) override;
  u16 ToLower(u16 c) override;
  u16 ToUpper(u16 c) override;

  // For the forwarders and the tests.
  LinguisticState* State() const { return state_; }
  // The word search's work area, allocated with the state (null when memory
  // was short): a search without it reads 20-byte chunks and keeps nothing
  // between builds, and gives the same lists.
  LdbWorkArea* SearchWork() const { return searchWork_; }
  void UseSearchWork(bool on) {
    if (state_ != nullptr) state_->ldbWork = on ? searchWork_ : nullptr;
  }
  // Whether the work area's word index serves the searches (it does unless
  // switched off; the lists are the same either way).
  void UseSearchIndex(bool on) {
    if (searchWork_ != nullptr) searchWork_->useIndex = on ? 1 : 0;
  }
  // Whether correction searches walk the index's order by characters (they
  // do unless switched off, and then scan its words; the lists are the same).
  void UseCorrectionWalk(bool on) {
    if (searchWork_ != nullptr) searchWork_->scanCorrections = on ? 0 : 1;
  }
  // Whether correction walks go from both ends of the words when the index
  // has the order from their ends (they do unless switched off, and then go
  // from the words' starts only; the words gathered are the same).
  void WalkFromBothEnds(bool on) {
    if (searchWork_ != nullptr) searchWork_->walkStartsOnly = on ? 0 : 1;
  }
  // Whether the words a correction walk gathered are judged from their
  // classes before they are written, those the list would take no
  // differently passed over (they are unless switched off; the same lists).
  void JudgeGatheredWords(bool on) {
    if (searchWork_ != nullptr) searchWork_->offerEveryGathered = on ? 0 : 1;
  }
  // Makes the word index of the loaded database; without the memory for it,
  // or over a database whose streams are not sound, there is none.
  void IndexDatabase();
  IWordSource* WordSource() const { return wordSource_; }
  ICharFilter* CharFilter() const { return charFilter_; }

 private:
  AsdbInterfaceObject* asdb_ = nullptr;
  LanguageInterfaceObject* language_ = nullptr;
  CdbInterfaceObject* cdb_ = nullptr;
  RudbInterfaceObject* rudb_ = nullptr;
  WordListInterfaceObject* wordList_ = nullptr;
  void* hostLock_;  // only carried
  u8 initialised_ = 0;
  SelectionList* list_;
  LinguisticState* state_ = nullptr;
  LdbWorkArea* searchWork_ = nullptr;
  void FreeIndex();
  WordSymbInfo* symbols_;
  ILdbDataCallback* ldb_;
  ICharFilter* charFilter_ = nullptr;
  IWordSource* wordSource_ = nullptr;
};

// NewDictionary's work: null when memory is short.
IDictionary* NewDictionaryObject(WordSymbInfo* symbols, SelectionList* list, ILdbDataCallback* ldb, void* hostLock);

// The engine's callbacks into the host, finding the dictionary through the
// state's user value.
int LdbReadForwarder(LinguisticState* state, u32 offset, u32 count, u8* buffer, u32* got);
int WordSourceForwarder(LinguisticState* state, u32 request, u16 minLength, u16 capacity, u16* word, u16* length,
                        u32* cursor);
int CharFilterForwarder(void* value, u16* character);

}  // namespace rt
