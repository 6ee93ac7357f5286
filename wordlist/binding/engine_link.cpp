/*
 * Connects the word list to the engine: Open builds the locks, shared blocks, settings, dictionary
 * and input module in the order in which they depend on one another, and Close takes them down.
 * The user-word methods reach the store through the dictionary and leave it alone until m_ready is
 * set. Those that change it recount afterwards, which keeps m_wordCount current. FirstWord and
 * NextWord share m_wordBuffer and m_lastLength, which together are the position of the
 * enumeration.
 */
#include "binding/engine_link.h"

#include <algorithm>
#include <new>

#include <platform/kernel.h>
#include <platform/text.h>
#include <platform/window.h>

namespace {

constexpr WCHAR kUserStorePath[] = u"\\Windows\\ZURUDEVA\\QorRudb.Rdb";
constexpr WCHAR kSubstitutionStorePath[] = u"\\Windows\\ZURUDEVA\\QorAsDb.Adb";
constexpr WCHAR kContextStoreName[] = u"QorCdb.Cdb";
constexpr WCHAR kDictionaryLibrary[] = u"Lexcore.dll";
constexpr DWORD kModulePathUnits = 260;

// The engine takes 16-bit lengths; anything longer is out of its range anyway.
rt::u16 EngineLength(DWORD length) { return static_cast<rt::u16>(std::min<DWORD>(length, 0xFFFF)); }

// The engine's text is UTF-16 in plain 16-bit units.
const rt::u16* Units(LPCWSTR text) { return reinterpret_cast<const rt::u16*>(text); }
rt::u16* Units(LPWSTR text) { return reinterpret_cast<rt::u16*>(text); }

// The cast is unchecked, so Fn must match the signature the library exports. A library that failed
// to load arrives here as null and gives null, so callers test only the result.
template <typename Fn>
Fn Export(HMODULE library, const WCHAR* name) {
  return library != nullptr ? reinterpret_cast<Fn>(GetProcAddressW(library, name)) : nullptr;
}

// Holds "QorLockApi" (when the holder has the mutex) for one scope.
class ApiLockScope {
 public:
  explicit ApiLockScope(MutexHolder* holder) : m_holder(holder) {
    if (m_holder == nullptr || m_holder->Handle() == nullptr) return;
    const DWORD wait = WaitNamedMutex(m_holder, INFINITE);
    // An abandoned mutex also belongs to the waiter, so it counts as held and is released by the
    // destructor. Without a handle the scope goes on unlocked and releases nothing.
    m_held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~ApiLockScope() {
    if (m_held) ReleaseNamedMutex(m_holder);
  }
  ApiLockScope(const ApiLockScope&) = delete;
  ApiLockScope& operator=(const ApiLockScope&) = delete;

 private:
  MutexHolder* m_holder;
  bool m_held = false;
};

// Takes the handle by reference and clears it, so a second Close, such as the destructor's after
// an explicit one, does not free the library twice.
void Unload(HMODULE& library) {
  if (library != nullptr) FreeLibrary(library);
  library = nullptr;
}

}  // namespace

rt::i32 NullRequestCallback::OnRequest(void*, const rt::i32*) { return 0; }

EngineLink::EngineLink() = default;

EngineLink::~EngineLink() { Close(); }

bool EngineLink::Open() {
  m_ready = false;
  if (m_apiLock == nullptr) {
    m_apiLock.reset(new (std::nothrow) MutexHolder);
    if (m_apiLock == nullptr) return false;
    OpenNamedMutex(m_apiLock.get(), kLockApiName);
  }
  if (m_memoryLock == nullptr) {
    m_memoryLock.reset(new (std::nothrow) MutexHolder);
    if (m_memoryLock == nullptr) return false;
    OpenNamedMutex(m_memoryLock.get(), kSharedMemoryLockName);
  }

  if (m_blocks == nullptr) {
    m_blocks.reset(new (std::nothrow) WordInfoBlocks(m_memoryLock.get()));
    if (m_blocks == nullptr) return false;
  }
  OpenWordInfoBlocks(m_blocks.get());
  m_symbols = m_blocks->Symbols();
  m_list = m_blocks->List();

  if (m_settings == nullptr) m_settings.reset(new (std::nothrow) EngineRegSettings(1));
  if (m_settings == nullptr) return false;
  if (m_keyMap == nullptr) m_keyMap.reset(new (std::nothrow) KeyMap(m_settings.get()));
  if (m_keyMap == nullptr) return false;

  if (m_dictionary == nullptr && LoadDictionary() && m_dictionary != nullptr) {
    // Set before the count is taken, because GetWordCount reports 0 while m_ready is false.
    m_ready = true;
    GetWordCount();
  }

  m_moduleIndex = m_settings->GetDefaultInputModule();
  if (m_settings->IsDualKeyboardLayout()) {
    // A screen 240 wide and 320 high gives 1, a 320 by 240 one gives 0. For language 0x0419, 1
    // then leads to keyboard id 0x0619, while 0 has the id looked up in the registry.
    m_keyboardLayout = GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN) ? 1 : 0;
  } else {
    m_keyboardLayout = m_settings->GetKeyboardLayout();
  }
  const WORD language = static_cast<WORD>(m_settings->GetDefaultLanguage() & 0xFFFF);
  m_keyboardId = m_settings->GetKeyboardId(language, m_keyboardLayout);

  if (m_kdbReader == nullptr) m_kdbReader.reset(new (std::nothrow) KdbFileReader(m_settings.get()));
  if (m_requestCallback == nullptr) m_requestCallback.reset(new (std::nothrow) NullRequestCallback);
  if (m_kdbReader == nullptr || m_requestCallback == nullptr) return false;

  // The module is tried first, so it gets loaded even when the dictionary is not ready.
  return OpenInputModule() && m_ready;
}

bool EngineLink::OpenInputModule() {
  if (m_module != nullptr) return true;
  // Also stops the default of 3 that the settings return when no module number could be read from
  // the registry.
  if (m_moduleIndex != 0 && m_moduleIndex != 1) return false;
  WCHAR path[kModulePathUnits];
  if (!m_settings->GetInputModuleDll(m_moduleIndex, path, kModulePathUnits)) return false;
  // The handle is kept when a later step fails, so another try reuses it; Close frees it.
  if (m_moduleLibrary == nullptr) m_moduleLibrary = LoadLibraryW(path);
  const auto create = Export<rt::CreateInputModuleFn>(m_moduleLibrary, u"CreateInputModule");
  if (create == nullptr) return false;
  m_module.reset(create(m_symbols, m_requestCallback.get(), m_kdbReader.get(), m_apiLock.get()));
  if (m_module == nullptr) return false;
  // Here 0 means success, the reverse of the dictionary's Init.
  if (m_module->Init(m_keyboardId, 0) != 0) {
    // A module that could not read its keyboard is of no use to the key filter.
    m_module.reset();
    return false;
  }
  return true;
}

bool EngineLink::LoadDictionary() {
  if (m_settings == nullptr) return false;
  ApiLockScope lock(m_apiLock.get());

  // Room for the folder and a file name: the library name takes 11 units and its terminator one,
  // within the 16 added.
  WCHAR path[EngineRegSettings::FolderUnits + 16];
  StringCchCopyW(path, sizeof path / sizeof path[0], m_settings->GetInstallFolder());
  StringCchCatW(path, sizeof path / sizeof path[0], kDictionaryLibrary);
  if (m_dictionaryLibrary == nullptr) m_dictionaryLibrary = LoadLibraryW(path);
  const auto newDictionary = Export<rt::NewDictionaryFn>(m_dictionaryLibrary, u"NewDictionary");
  if (newDictionary == nullptr) return false;

  if (m_ldbReader == nullptr) m_ldbReader.reset(new (std::nothrow) LdbFileReader(m_settings.get()));
  if (m_ldbReader == nullptr) return false;
  m_dictionary.reset(newDictionary(m_symbols, m_list, m_ldbReader.get(), m_apiLock.get()));
  if (m_dictionary == nullptr) return false;

  // Makes the store on first use and returns its image. If the store object cannot be made, the
  // image is null and Init is still called with it.
  const auto openStore = [](std::unique_ptr<SharedFileStore>& store, DWORD size, LPCWSTR storePath) -> BYTE* {
    if (store == nullptr) {
      store.reset(new (std::nothrow) SharedFileStore(SharedFileStore::ReadOnlyFiles::MakeUserStoresWritable));
    }
    return store != nullptr ? store->Open(size, storePath) : nullptr;
  };
  WCHAR contextPath[EngineRegSettings::FolderUnits + 16];
  StringCchCopyW(contextPath, sizeof contextPath / sizeof contextPath[0], m_settings->GetInstallFolder());
  StringCchCatW(contextPath, sizeof contextPath / sizeof contextPath[0], kContextStoreName);
  BYTE* user = openStore(m_userStore, UserStoreBytes, kUserStorePath);
  BYTE* context = openStore(m_contextStore, ContextStoreBytes, contextPath);
  BYTE* substitution = openStore(m_substitutionStore, SubstitutionStoreBytes, kSubstitutionStorePath);

  const WORD language = static_cast<WORD>(m_settings->GetDefaultLanguage() & 0xFFFF);
  return m_dictionary->Init(language, user, UserStoreBytes, context, ContextStoreBytes, substitution,
                            SubstitutionStoreBytes) != 0;
}

void EngineLink::Close() {
  m_ready = false;
  // The module and the dictionary first: their code lives in the libraries, and they point
  // at the readers, the request callback, the shared blocks and the store images.
  m_module.reset();
  Unload(m_moduleLibrary);
  m_dictionary.reset();
  Unload(m_dictionaryLibrary);
  m_ldbReader.reset();
  m_kdbReader.reset();
  m_requestCallback.reset();
  // Each store writes its image back when it changed.
  m_contextStore.reset();
  m_userStore.reset();
  m_substitutionStore.reset();
  CloseWordInfoBlocks(m_blocks.get());
  m_blocks.reset();
  m_symbols = nullptr;
  m_list = nullptr;
  m_keyMap.reset();
  m_settings.reset();
  m_apiLock.reset();
  m_memoryLock.reset();
  m_wordCount = 0;
  m_lastLength = 0;
}

// Asks the dictionary each time instead of keeping the pointer, so nothing stale is left once
// Close has destroyed the dictionary.
rt::RudbInterface* EngineLink::Rudb() const {
  return m_dictionary != nullptr ? m_dictionary->GetRudbInterface() : nullptr;
}

WORD EngineLink::GetWordCount() {
  rt::RudbInterface* rudb = m_ready ? Rudb() : nullptr;
  rt::u16 count = 0;
  if (rudb == nullptr || rudb->GetWordCount(&count) == 0) count = 0;
  m_wordCount = count;
  return count;
}

DWORD EngineLink::AddWord(LPCWSTR word, DWORD length) {
  rt::RudbInterface* rudb = m_ready ? Rudb() : nullptr;
  if (rudb == nullptr || word == nullptr || rudb->AddWord(Units(word), EngineLength(length)) == 0) return 0;
  return GetWordCount();
}

bool EngineLink::DeleteWord(LPCWSTR word, DWORD length) {
  rt::RudbInterface* rudb = m_ready ? Rudb() : nullptr;
  if (rudb == nullptr || length == 0) return false;
  // The engine's answer is not looked at: a word that is not stored, or a null word with a nonzero
  // length, still ends in true.
  if (word != nullptr) rudb->DeleteWord(Units(word), EngineLength(length));
  GetWordCount();
  return true;
}

bool EngineLink::DeleteAllWords() {
  if (rt::RudbInterface* rudb = m_ready ? Rudb() : nullptr) {
    rudb->DeleteAllWords();
    GetWordCount();
  }
  return true;
}

std::unique_ptr<UserWordRecord> EngineLink::FirstWord() {
  m_lastLength = 0;
  rt::RudbInterface* rudb = m_ready ? Rudb() : nullptr;
  rt::u8 length = 0;
  // A length of 0 asks for the first word; the same variable brings back the length of the word
  // written to the buffer.
  if (rudb == nullptr || rudb->GetNextWord(Units(m_wordBuffer), 0, &length) == 0) return nullptr;
  // Keeps the length within m_wordBuffer, since MakeRecord is told to take that many units from
  // it.
  m_lastLength = std::min<DWORD>(length, WordUnits);
  return MakeRecord(m_wordBuffer, m_lastLength);
}

std::unique_ptr<UserWordRecord> EngineLink::NextWord() {
  rt::RudbInterface* rudb = m_ready ? Rudb() : nullptr;
  // Buffer and length still hold the last word given, and the store continues after it. After the
  // end the length is 0, so a further call starts from the first word again.
  rt::u8 length = static_cast<rt::u8>(m_lastLength);
  if (rudb == nullptr || rudb->GetNextWord(Units(m_wordBuffer), 0, &length) == 0) {
    m_lastLength = 0;
    return nullptr;
  }
  m_lastLength = std::min<DWORD>(length, WordUnits);
  return MakeRecord(m_wordBuffer, m_lastLength);
}

bool EngineLink::DeleteEachWord() {
  for (std::unique_ptr<UserWordRecord> record = FirstWord(); record != nullptr; record = NextWord()) {
    DeleteWord(record->word.get(), record->length);
  }
  return true;
}

std::unique_ptr<UserWordRecord> EngineLink::MakeRecord(LPCWSTR word, DWORD length) {
  std::unique_ptr<UserWordRecord> record(new (std::nothrow) UserWordRecord);
  // To a loop over the enumeration this null looks like the end of the words.
  if (record == nullptr) return nullptr;
  record->Assign(word, word, length);
  record->MakeSortKey();
  return record;
}
