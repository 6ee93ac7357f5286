// What a host sees of the dictionary library Lexcore: the two exports, the
// dictionary object with its five sub-interfaces, and the three host objects
// the library calls back. A host loads the library by name and reaches it only
// through these.
#pragma once

#include <cstddef>

#include "common/records.h"
#include "common/types.h"

namespace rt {

// The engine state of one dictionary; hosts only pass it back.
struct LinguisticState;

// The part of a selection-list entry a host reads: the entry's bytes from its
// word length on.
struct SelectionEntryPublic {
  u16 wordLength;
  u16 completionLength;
  u16 substitutionLength;
  i8 corrected;
  u8 reserved;
  u16 word[EntryChars];
  u16 substitution[EntryChars];
  u8 reserved2[2];
};
inline constexpr std::size_t PublicEntryOffset = offsetof(SelectionEntry, wordLength);
static_assert(sizeof(SelectionEntryPublic) == sizeof(SelectionEntry) - PublicEntryOffset);
static_assert(offsetof(SelectionEntryPublic, completionLength) ==
              offsetof(SelectionEntry, completionLength) - PublicEntryOffset);
static_assert(offsetof(SelectionEntryPublic, substitutionLength) ==
              offsetof(SelectionEntry, substitutionLength) - PublicEntryOffset);
static_assert(offsetof(SelectionEntryPublic, corrected) == offsetof(SelectionEntry, corrected) - PublicEntryOffset);
static_assert(offsetof(SelectionEntryPublic, word) == offsetof(SelectionEntry, word) - PublicEntryOffset);
static_assert(offsetof(SelectionEntryPublic, substitution) ==
              offsetof(SelectionEntry, substitution) - PublicEntryOffset);

// The host's language-database reader. The library never deletes it.
class ILdbDataCallback {
 public:
  virtual ~ILdbDataCallback() = default;
  // 0 with *got == count is success; anything else is a failed read.
  virtual int Read(u16 language, u32 offset, u32 count, u8* buffer, u32* got) = 0;
};

// A host source of candidate words. request is 2; the cursor starts at 0 for
// each search and is the host's to advance. 0 when a word was delivered into
// word (at most capacity units) and *length, non-zero when there are no more.
class IWordSource {
 public:
  virtual EngineStatus QueryWords(LinguisticState* state, u32 request, u16 minLength, u16 capacity, u16* word,
                                  u16* length, u32* cursor) = 0;

 protected:
  ~IWordSource() = default;
};

// A host filter over candidate characters: may rewrite *character in place;
// non-zero refuses it.
class ICharFilter {
 public:
  virtual int FilterChar(LinguisticState* state, u16* character) = 0;

 protected:
  ~ICharFilter() = default;
};

// The selection list. Results of the bool operations: true on success.
class IWordListInterface {
 public:
  virtual ~IWordListInterface() = default;
  virtual i32 SetFlag4() = 0;
  virtual i32 ClearFlag4() = 0;
  virtual bool BuildList(u8* entryCount, u8* defaultIndex) = 0;
  // Valid until the next list build; null on any failure (a stale list among them).
  virtual SelectionEntryPublic* GetEntry(u8 position) = 0;
  virtual bool AcceptEntry(u8 position) = 0;
  virtual bool NoteText(const u16* text, u16 length) = 0;
  virtual i32 GetEntryCount() = 0;
  virtual i32 GetDefaultIndex() = 0;  // 255: none
  virtual i32 GetSymbolCount() = 0;
};

// The four store and language interfaces have no destructor slot: the
// dictionary releases them itself. Operations give 1 for success, 0 for failure,
// unless they say otherwise.
class AsdbInterface {
 public:
  virtual int AddPair(const u16* shortcut, const u16* substitution, u16 shortcutLength, u16 substitutionLength) = 0;
  virtual int DeletePair(const u16* shortcut, u16 length) = 0;
  virtual int GetPair(u16* shortcut, u16* shortcutLength, u16* substitution, u16* substitutionLength,
                      u8 direction) = 0;
  virtual int GetSubstitution(const u16* shortcut, u16 length, u16* substitution, u16* substitutionLength) = 0;
  virtual u16 GetCount() = 0;  // 0 when it cannot be counted
  virtual int Reset() = 0;

 protected:
  ~AsdbInterface() = default;
};

class RudbInterface {
 public:
  virtual int AddWord(const u16* word, u16 length) = 0;
  virtual int GetWordCount(u16* count) = 0;
  virtual int DeleteWord(const u16* word, u16 length) = 0;
  virtual int GetNextWord(u16* buffer, u32 unused, u8* length) = 0;
  virtual int DeleteAllWords() = 0;
  virtual int FindWord(const u16* word, u16 length) = 0;

 protected:
  ~RudbInterface() = default;
};

class CdbInterface {
 public:
  virtual int CloseWord() = 0;
  virtual int SetContextWords(const u16* text, u16 length) = 0;
  virtual int Reset() = 0;

 protected:
  ~CdbInterface() = default;
};

class LanguageInterface {
 public:
  virtual int SelectLanguage(u16 language) = 0;
  virtual i32 GetLanguage() = 0;  // the current language, -1 without a state

 protected:
  ~LanguageInterface() = default;
};

// The dictionary. The option operations return the engine's status (0 success);
// the host deletes the object through its virtual destructor, which closes it.
class IDictionary {
 public:
  virtual ~IDictionary() = default;
  virtual u8 Init(u16 language, u8* rudb, u32 rudbSize, u8* cdb, u16 cdbSize, u8* asdb, u16 asdbSize) = 0;
  virtual void Close() = 0;
  virtual EngineStatus SetCompletionMinLength(u16 n) = 0;
  virtual EngineStatus EnableCompletion(bool on) = 0;
  virtual EngineStatus EnablePrediction(bool on) = 0;
  virtual EngineStatus SetCorrectionMode(i32 mode) = 0;
  virtual EngineStatus SetListDefaultMode(i32 mode) = 0;
  virtual EngineStatus SetMaxCorrections(u16 n) = 0;
  virtual EngineStatus SetSearchMode(i32 mode) = 0;
  virtual EngineStatus EnableFlag20(bool on) = 0;
  virtual EngineStatus EnableAutoSubstitution(bool on) = 0;
  virtual EngineStatus SetMaxCompletions(u16 n) = 0;
  virtual i32 ResetDatabases() = 0;
  virtual LanguageInterface* GetLanguageInterface() = 0;
  virtual CdbInterface* GetCdbInterface() = 0;
  virtual RudbInterface* GetRudbInterface() = 0;
  virtual IWordListInterface* GetWordListInterface() = 0;
  virtual AsdbInterface* GetAsdbInterface() = 0;
  virtual EngineStatus SetWordSource(IWordSource* source) = 0;
  virtual EngineStatus SetCharFilter(ICharFilter* filter) = 0;
  virtual u16 ToLower(u16 c) = 0;
  virtual u16 ToUpper(u16 c) = 0;
};

// The exports of Lexcore, looked up by these names ("NewDictionary", "GetVersion").
inline constexpr char NewDictionaryExport[] = "NewDictionary";
using NewDictionaryFn = IDictionary* (*)(WordSymbInfo* symbols, SelectionList* list, ILdbDataCallback* ldb,
                                         void* hostLock);
using GetVersionFn = const char* (*)();

}  // namespace rt

#ifndef RT_EXPORT
#define RT_EXPORT extern "C" __attribute__((visibility("default")))
#endif
