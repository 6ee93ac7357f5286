/*
 * Runs the application's half of word input: it maps two memory blocks, hands them to a dictionary
 * from Lexcore, and turns the pending symbols into words. A symbol editor from Strokemod works on
 * the same symbol buffer under the same lock, so what it deletes or clears is gone for the
 * dictionary too. OnCommand builds and prints the candidate list, while OnChar, Commit and Pick
 * end a word through CommitAt. The pending word lives in the shared buffer; shown_ and
 * shownDefault_ just mirror the last list printed. Start comes first, and Stop takes everything
 * down in dependency order.
 */
#include "ime.h"

#include "binding/db_readers.h"
#include "binding/engine_reg_settings.h"
#include "common/status.h"
#include "output.h"
#include "platform/kernel.h"
#include "store/mutex_holder.h"
#include "store/shared_mem_block.h"

namespace siphost {

namespace {

// The input commands after which the buffer holds new symbols (a multi-tap commit
// changes none).
constexpr DWORD kCmdInput = 112;
constexpr DWORD kCmdMultitapInput = 116;

// The editor's module never loads a keyboard: it only reaches the shared buffer.
class NoKdb final : public rt::IKdbDataCallback {
 public:
  int Read(rt::u16, rt::u32, rt::u32, rt::u8*, rt::u32* got) override {
    // The count is set to zero so that a caller never goes on with an unset length.
    if (got != nullptr) *got = 0;
    return 1;
  }
};
NoKdb g_noKdb;

class NoRequest final : public rt::IRequestCallback {
 public:
  rt::i32 OnRequest(void*, const rt::i32*) override { return 0; }
};
NoRequest g_noRequest;

template <typename Fn>
Fn Bind(HMODULE module, LPCWSTR name) {
  // The detour through void (*)() keeps compilers from warning about a cast between unlike
  // function types. A missing export gives null, which Start checks before it calls anything.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
}

std::u16string EntryText(const rt::SelectionEntryPublic& e) {
  // The length comes from the engine's entry, so it is clipped to EntryChars to keep the copy
  // inside the word array.
  std::u16string word(reinterpret_cast<const char16_t*>(e.word), e.wordLength < rt::EntryChars ? e.wordLength : rt::EntryChars);
  return word;
}

}  // namespace

AppIme::AppIme() = default;
AppIme::~AppIme() { Stop(); }

// A false return leaves what was already set up in place; the caller then runs Stop, as Run in
// main.cpp does. The steps build on one another: lock and blocks first, then the dictionary over
// them, then the editor over the same buffer.
bool AppIme::Start(WORD language, std::string* error) {
  lock_ = std::make_unique<MutexHolder>();
  OpenNamedMutex(lock_.get(), u"QorLockApi");
  symbols_ = std::make_unique<SharedMemBlock>();
  list_ = std::make_unique<SharedMemBlock>();
  // Both blocks must be open before their Data() is cast to the engine's structures further down.
  if (symbols_->Open(sizeof(rt::WordSymbInfo), rt::WordSymbInfoBlockName) == SharedMemBlock::StateNotOpen ||
      list_->Open(sizeof(rt::SelectionList), rt::SelectionListBlockName) == SharedMemBlock::StateNotOpen) {
    *error = "cannot map the shared engine blocks";
    return false;
  }
  lexcore_ = LoadLibraryW(u"\\windows\\Lexcore.dll");
  if (lexcore_ == nullptr) {
    *error = "cannot load Lexcore";
    return false;
  }
  auto newDictionary = Bind<rt::NewDictionaryFn>(lexcore_, u"NewDictionary");
  auto getVersion = Bind<rt::GetVersionFn>(lexcore_, u"GetVersion");
  if (newDictionary == nullptr) {
    *error = "Lexcore has no NewDictionary";
    return false;
  }
  // The version export is optional and may return null, which must not be assigned to a
  // std::string.
  if (getVersion != nullptr && getVersion() != nullptr) version_ = getVersion();
  // The language database comes from the engine's table: LdbFiles under the install folder.
  settings_ = std::make_unique<EngineRegSettings>(1);
  ldb_ = std::make_unique<LdbFileReader>(settings_.get());
  auto* buffer = reinterpret_cast<rt::WordSymbInfo*>(symbols_->Data());
  auto* list = reinterpret_cast<rt::SelectionList*>(list_->Data());
  dictionary_ = newDictionary(buffer, list, ldb_.get(), lock_.get());
  if (dictionary_ == nullptr || dictionary_->Init(language, nullptr, 0, nullptr, 0, nullptr, 0) != 1) {
    *error = "Lexcore's dictionary does not initialise";
    return false;
  }
  words_ = dictionary_->GetWordListInterface();
  rt::LanguageInterface* lang = dictionary_->GetLanguageInterface();
  if (words_ == nullptr || lang == nullptr || lang->SelectLanguage(language) != 1) {
    char text[96];
    // The caller passes just the low byte, so 0x100 is put back for the message: language 9 prints
    // as 0109.
    std::snprintf(text, sizeof text, "no language database for language %04X", 0x100u | language);
    *error = text;
    return false;
  }

  // Symbols are taken back and cleared through an input module's symbol editor, as the
  // word list program does; the module itself loads no keyboard.
  strokemod_ = LoadLibraryW(u"\\windows\\Strokemod.dll");
  auto create = strokemod_ != nullptr ? Bind<rt::CreateInputModuleFn>(strokemod_, u"CreateInputModule") : nullptr;
  // The module gets the dictionary's buffer and lock, so an edit made here changes the symbols the
  // dictionary counts.
  if (create != nullptr) editorModule_ = create(buffer, &g_noRequest, &g_noKdb, lock_.get());
  if (editorModule_ != nullptr) editor_ = editorModule_->GetSymbolEditor();
  if (editor_ == nullptr) {
    *error = "no symbol editor from Strokemod";
    return false;
  }
  return true;
}

void AppIme::Stop() {
  editor_ = nullptr;
  // The module and the dictionary are deleted while their libraries are still loaded, because
  // their destructors run code from those libraries. The database reader, settings, blocks and
  // lock go after them, since both objects were given pointers to some of these. Each pointer is
  // nulled, so a second Stop, as from the destructor, does nothing.
  delete editorModule_;
  editorModule_ = nullptr;
  words_ = nullptr;
  delete dictionary_;
  dictionary_ = nullptr;
  if (strokemod_ != nullptr) FreeLibrary(strokemod_);
  if (lexcore_ != nullptr) FreeLibrary(lexcore_);
  strokemod_ = lexcore_ = nullptr;
  ldb_.reset();
  settings_.reset();
  list_.reset();
  symbols_.reset();
  lock_.reset();
}

// Zero before Start and after Stop, which makes OnChar, Commit and Pick treat the word as empty.
int AppIme::SymbolCount() const { return words_ != nullptr ? words_->GetSymbolCount() : 0; }

void AppIme::OnCommand(DWORD command) {
  if (words_ == nullptr) return;
  if (command == kCmdInput || command == kCmdMultitapInput) PrintList();
}

void AppIme::PrintList() {
  rt::u8 count = 0, defaultIndex = 255;
  int symbols = SymbolCount();
  // The old list is dropped before the new one is built, so a failed BuildList leaves no stale
  // candidates on show.
  shown_.clear();
  shownDefault_ = -1;
  if (!words_->BuildList(&count, &defaultIndex)) {
    Out("ime no list (%d symbols)", symbols);
    return;
  }
  std::string line;
  for (rt::u8 p = 0; p < count; ++p) {
    const rt::SelectionEntryPublic* e = words_->GetEntry(p);
    if (e == nullptr) break;
    // Taken before the push, so the size is the index this entry is about to get.
    if (p == defaultIndex) shownDefault_ = static_cast<int>(shown_.size());
    shown_.push_back(EntryText(*e));
    if (!line.empty()) line += " | ";
    std::string word = Quote(EntryText(*e));
    // Drops the first and last character of Quote's result, its quotation marks, and keeps the
    // text between them.
    line += word.substr(1, word.size() - 2);
    if (e->substitutionLength > 0) {
      std::u16string sub(reinterpret_cast<const char16_t*>(e->substitution),
                         e->substitutionLength < rt::EntryChars ? e->substitutionLength : rt::EntryChars);
      std::string quoted = Quote(sub);
      line += "->" + quoted.substr(1, quoted.size() - 2);
    }
    if (p == defaultIndex) line += "*";
  }
  Out("ime candidates (%d symbols): %s", symbols, line.c_str());
}

bool AppIme::Commit(std::u16string* word) {
  if (words_ == nullptr || SymbolCount() <= 0) return false;
  // 255 asks CommitAt for the default: a count held in a byte is at most 255, so 255 is always
  // past the list.
  CommitAt(255, "accept", word);
  return true;
}

bool AppIme::Pick(int n, std::u16string* word, std::string* error) {
  if (words_ == nullptr || SymbolCount() <= 0) {
    *error = "pick: no word is being typed";
    return false;
  }
  rt::u8 count = 0, defaultIndex = 255;
  // Once n lies between 1 and count it fits a byte, so the cast below loses nothing. Candidate 1
  // is position 0.
  if (!words_->BuildList(&count, &defaultIndex) || n < 1 || n > count) {
    *error = "pick " + std::to_string(n) + ": the list has " + std::to_string(count) + " candidates";
    return false;
  }
  CommitAt(static_cast<rt::u8>(n - 1), "pick", word);
  return true;
}

void AppIme::CommitAt(rt::u8 position, const char* how, std::u16string* word) {
  rt::u8 count = 0, defaultIndex = 255;
  words_->BuildList(&count, &defaultIndex);
  // With 3 entries and default 1, position 255 becomes 1; if the engine names no default and
  // leaves 255, it becomes 0.
  if (position >= count) position = defaultIndex < count ? defaultIndex : 0;
  const rt::SelectionEntryPublic* e = count > 0 ? words_->GetEntry(position) : nullptr;
  std::u16string chosen;
  if (e != nullptr) {
    // The text is copied before AcceptEntry, so the result does not depend on what accepting does
    // to the list.
    chosen = EntryText(*e);
    words_->AcceptEntry(position);
  } else {
    rt::WordRecord exact{};
    if (editor_->GetExactWord(&exact) == rt::StatusOk) {
      chosen.assign(reinterpret_cast<const char16_t*>(exact.chars),
                    exact.length < rt::ExactWordChars ? exact.length : rt::ExactWordChars);
    }
  }
  // Clearing comes after the word has been read, since GetExactWord needs the symbols. It also
  // ends the word, so the next character finds nothing pending.
  editor_->Clear();
  shown_.clear();
  shownDefault_ = -1;
  Out("ime %s %s", how, Quote(chosen).c_str());
  *word = chosen;
}

bool AppIme::OnChar(char16_t c, std::u16string* word) {
  word->clear();
  if (words_ == nullptr || SymbolCount() <= 0) return false;
  if (c == 0x08) {
    editor_->DeleteLast();
    Out("ime delete last symbol");
    if (SymbolCount() > 0) {
      PrintList();
    } else {
      shown_.clear();
      shownDefault_ = -1;
    }
    return true;
  }
  // The result stays false although a word was committed: the character itself must still reach
  // the application, after the word.
  Commit(word);
  return false;
}

}  // namespace siphost
