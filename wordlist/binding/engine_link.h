// The word list program's binding to the engine's runtime libraries: it joins the two
// shared blocks the input method also maps, loads the dictionary library Lexcore and one
// input module library by name, attaches the user's three store images, and offers the
// user-word operations of the word list (enumerate, add, delete, delete all) together
// with what the key filter needs (the dictionary, the input module, the keyboard map and
// the keyboard id).
//
//   "QorLockApi"           held only while the dictionary loads
//   "QorSharedMemoryLock"  opened for the other processes, never waited on
//   "QORAWWordSymbInfo"    the word symbol buffer the input module writes
//   "QORAWPrivWordInfo"    the selection list the dictionary writes
//
// Starting the dictionary sets both shared blocks up afresh.
#pragma once

#include <memory>

#include <platform/types.h>

#include "binding/db_readers.h"
#include "binding/engine_reg_settings.h"
#include "binding/key_map.h"
#include "binding/word_records.h"
#include "common/records.h"
#include "engineblocks/engine_blocks.h"
#include "inputmod/input_module.h"
#include "lexcore/lexcore.h"
#include "store/mutex_holder.h"
#include "store/shared_file_store.h"
#include "store/shared_mem_block.h"

// The input module's request callback: the word list has nothing to do on a request.
class NullRequestCallback final : public rt::IRequestCallback {
 public:
  rt::i32 OnRequest(void* kdbContext, const rt::i32 request[3]) override;
};

class EngineLink {
 public:
  static constexpr DWORD UserStoreBytes = 20480;
  static constexpr DWORD ContextStoreBytes = 3200;
  static constexpr DWORD SubstitutionStoreBytes = 20480;
  static constexpr DWORD WordUnits = UserWordRecord::MaxLength;

  EngineLink();
  // Closes what is still open.
  ~EngineLink();
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // Joins the shared blocks, loads the dictionary once, and loads and initialises the input
  // module of "DefaultInputModule" (0 or 1) with the keyboard of the default language.
  // True only when the dictionary is ready and the module is initialised; the dictionary
  // stays ready when only the module fails.
  bool Open();
  // Under "QorLockApi": Lexcore from the install folder, the dictionary over the shared
  // blocks and the three store images. True when the dictionary initialised.
  bool LoadDictionary();
  // Releases everything, writing changed store images back to their files. Each object
  // goes before what it points at: the module and the dictionary first (each before its
  // library is unloaded), the stores and blocks they work on after them.
  void Close();

  // The store's user-word count; 0 when not ready.
  WORD GetWordCount();
  // The new user-word count when the store took (or already held) the word; 0 when it
  // refused it or the dictionary is not ready.
  DWORD AddWord(LPCWSTR word, DWORD length);
  // Deletes the user word of exactly these units if stored; false only when not ready or
  // for a length of 0.
  bool DeleteWord(LPCWSTR word, DWORD length);
  // Empties the user word store (when ready); true.
  bool DeleteAllWords();

  // The store's words in its own order, as records with their sort keys: FirstWord starts
  // again, NextWord gives the word after the last one given; null at the end, when not
  // ready, and when the last word given is gone from the store.
  std::unique_ptr<UserWordRecord> FirstWord();
  std::unique_ptr<UserWordRecord> NextWord();
  // Deletes the first word, then goes on while the store's enumeration goes on, which
  // ends at a deleted word: callers empty the store with DeleteAllWords afterwards. True.
  bool DeleteEachWord();
  // A record of at most the first 32 units of the word, with its sort key; null without
  // memory.
  static std::unique_ptr<UserWordRecord> MakeRecord(LPCWSTR word, DWORD length);

  bool Ready() const { return m_ready; }
  rt::IDictionary* Dictionary() const { return m_dictionary.get(); }
  rt::IInputKeyboard* InputModule() const { return m_module.get(); }
  KeyMap* Keys() const { return m_keyMap.get(); }
  WORD KeyboardId() const { return m_keyboardId; }
  DWORD KeyboardLayout() const { return m_keyboardLayout; }
  DWORD ModuleIndex() const { return m_moduleIndex; }
  EngineRegSettings* Settings() const { return m_settings.get(); }
  rt::WordSymbInfo* Symbols() const { return m_symbols; }
  rt::SelectionList* List() const { return m_list; }
  DWORD WordCount() const { return m_wordCount; }
  // The length of the word the enumeration last gave; 0 before it and after its end.
  DWORD LastLength() const { return m_lastLength; }

 private:
  rt::RudbInterface* Rudb() const;
  // Loads the input module library, makes the module and initialises it; false (no module)
  // on any failure.
  bool OpenInputModule();

  std::unique_ptr<MutexHolder> m_apiLock;     // "QorLockApi"
  std::unique_ptr<MutexHolder> m_memoryLock;  // "QorSharedMemoryLock"
  std::unique_ptr<WordInfoBlocks> m_blocks;
  std::unique_ptr<EngineRegSettings> m_settings;
  std::unique_ptr<rt::IDictionary> m_dictionary;
  HMODULE m_dictionaryLibrary = nullptr;  // Lexcore
  std::unique_ptr<LdbFileReader> m_ldbReader;
  rt::WordSymbInfo* m_symbols = nullptr;
  rt::SelectionList* m_list = nullptr;
  std::unique_ptr<SharedFileStore> m_userStore;
  std::unique_ptr<SharedFileStore> m_contextStore;
  std::unique_ptr<SharedFileStore> m_substitutionStore;
  HMODULE m_moduleLibrary = nullptr;
  DWORD m_moduleIndex = 0;
  DWORD m_keyboardLayout = 0;
  WORD m_keyboardId = 0;
  std::unique_ptr<KdbFileReader> m_kdbReader;
  std::unique_ptr<NullRequestCallback> m_requestCallback;
  std::unique_ptr<rt::IInputKeyboard> m_module;
  std::unique_ptr<KeyMap> m_keyMap;
  DWORD m_wordCount = 0;
  WCHAR m_wordBuffer[WordUnits] = {};
  DWORD m_lastLength = 0;
  bool m_ready = false;
};
