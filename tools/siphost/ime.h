// The application-side input method, as an application that takes engine input runs it:
// it owns the two shared engine blocks ("QORAWWordSymbInfo", "QORAWPrivWordInfo"), which
// the input module of the keyboard fills, and asks the dictionary library Lexcore for the
// candidate list whenever the keyboard posts an input command. It makes the blocks before
// the keyboard is loaded, so the buffer Lexcore set up is the one the module writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lexcore/lexcore.h"
#include "inputmod/input_module.h"
#include "platform/types.h"

class LdbFileReader;
class EngineRegSettings;
class MutexHolder;
class SharedMemBlock;

namespace siphost {

class AppIme {
 public:
  AppIme();
  ~AppIme();
  AppIme(const AppIme&) = delete;
  AppIme& operator=(const AppIme&) = delete;

  // Maps the blocks, loads Lexcore by name and initialises a dictionary over them for the
  // language (the low byte of the engine's language id). False with a reason.
  bool Start(WORD language, std::string* error);
  void Stop();

  // An input-method command the keyboard posted: the input commands build the list.
  void OnCommand(DWORD command);
  // A character on its way to the application. With symbols pending, a backspace takes
  // back the last symbol (true: the character is used up here); any other character
  // first commits the default candidate into word.
  bool OnChar(char16_t c, std::u16string* word);
  // Commits what is pending (at the end of a run); false when nothing was.
  bool Commit(std::u16string* word);
  // Commits candidate n (from 1) of the list instead of the default. False with a reason
  // when nothing is pending or the list is shorter.
  bool Pick(int n, std::u16string* word, std::string* error);

  std::string Version() const { return version_; }
  int SymbolCount() const;
  // The candidates of the word being typed, as the application shows them: the last list
  // built, empty once the word is committed. Shown() gives the words in list order.
  const std::vector<std::u16string>& Shown() const { return shown_; }
  // The position of the default entry in Shown(), or -1.
  int ShownDefault() const { return shownDefault_; }

 private:
  void PrintList();
  // Commits the entry at position (the default when it is past the list) or, with no list,
  // the exact word typed.
  void CommitAt(rt::u8 position, const char* how, std::u16string* word);

  std::unique_ptr<SharedMemBlock> symbols_;
  std::unique_ptr<SharedMemBlock> list_;
  std::unique_ptr<MutexHolder> lock_;
  std::unique_ptr<EngineRegSettings> settings_;
  std::unique_ptr<LdbFileReader> ldb_;
  HMODULE lexcore_ = nullptr;
  HMODULE strokemod_ = nullptr;
  rt::IDictionary* dictionary_ = nullptr;
  rt::IWordListInterface* words_ = nullptr;
  rt::IInputKeyboard* editorModule_ = nullptr;  // only for its symbol editor
  rt::ISymbolEditor* editor_ = nullptr;
  std::string version_;
  std::vector<std::u16string> shown_;
  int shownDefault_ = -1;
};

}  // namespace siphost
