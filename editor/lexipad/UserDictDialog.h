// The editor's one dialog: a list of the user's words with delete check boxes over the
// shared, file-bound image of the user word file. OK deletes the ticked words; the image
// reaches the file when the dictionary closes.
#pragma once

#include "ListSceneDialog.h"
#include "store/mutex_holder.h"
#include "store/shared_file_store.h"
#include "stores/linguistic.h"
#include "stores/rudb.h"

// Words that stay in the database but are never listed.
inline constexpr int kHiddenWordCount = 11;
extern const char16_t* const HiddenWords[kHiddenWordCount];
// True when the word equals a hidden word, ignoring case.
bool IsHiddenWord(LPCWSTR word);

class CUserDictDialog : public CListSceneDialog {
 public:
  static constexpr int kMenuBar = 129;
  static constexpr UINT kCommandOk = 40004;
  static constexpr UINT kCommandCancel = 40005;
  static constexpr DWORD kImageSize = 20480;
  static constexpr const char16_t* kUserWordFile = u"\\Windows\\ZURUDEVA\\QorRudb.Rdb";
  static constexpr const char16_t* kApiLock = u"QorLockApi";

  CUserDictDialog(HINSTANCE instance, HWND parent);
  ~CUserDictDialog() override;

  void OnOrientationChange(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
  void FillList() override;
  void OnApply() override;
  void OnBnClicked(int id) override;

  bool OpenDictionary();
  void CloseDictionary();
  bool IsOpen() const { return m_store != nullptr; }

 private:
  qwo::LinguisticInfo m_info;
  qwo::LinguisticContext m_context;
  qwo::WordSymbInfo m_symbols;
  qwo::SelectionEntry m_candidates[32];  // LingInit wants a list; the editor never builds one
  MutexHolder* m_lock = nullptr;
  SharedFileStore* m_store = nullptr;
};
