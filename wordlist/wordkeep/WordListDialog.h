// The word list program's one modeless dialog: the owner-drawn list of the user's words, the
// edit box of add and edit mode, the two soft-key bars, the commands and the key filter.
#pragma once

#include <memory>
#include <string>

#include <platform/controls.h>
#include <platform/types.h>
#include <platform/window.h>

#include "model/key_filter_input.h"
#include "model/user_word_list.h"

class WordListDialog {
 public:
  enum Mode : int { kModeList = 0, kModeAdd = 1, kModeEdit = 2, kModeStart = 3 };

  static constexpr int kTitleUnits = 100;

  WordListDialog(HINSTANCE instance, HWND mainWindow, int programTitleId, LPCWSTR importPath);
  // Destroys the dialog when it still exists, then the word list (the engine closes and
  // the changed stores are written back).
  ~WordListDialog();
  WordListDialog(const WordListDialog&) = delete;
  WordListDialog& operator=(const WordListDialog&) = delete;

  // Makes the dialog from its template, without showing it; false when it cannot be made.
  bool Create();
  INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  // Destroys the dialog (its handle becomes none), which ends the program.
  void Close();

  HWND Window() const { return m_dialog; }
  HWND List() const;
  HWND Edit() const { return m_edit; }
  HWND ListBar() const { return m_listBar; }
  HWND EditBar() const { return m_editBar; }
  int CurrentMode() const { return m_mode; }
  UserWordList* Words() const { return m_words.get(); }
  const KeyFilter& Filter() const { return m_filter; }
  LPCWSTR Title() const { return m_title; }

  // The platform's dialog procedure of the program.
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void OnInitDialog();
  // A soft-key bar of the dialog from its template; null when it cannot be made.
  HWND CreateBar(int resource);
  BOOL OnCommand(WPARAM wParam);
  LRESULT OnNotify(const NMHDR* header);
  void OnKeyFilterMessage(WPARAM wParam, LPARAM lParam);
  void OnBackKey(UINT message, WPARAM wParam, LPARAM lParam);
  void DrawRow(const DRAWITEMSTRUCT* item);
  void UpdateTitle();
  void RefreshList(int row);
  void FitList(int row);
  void LayoutEditControls();
  void CreateEditControls();
  void ShowEditControls();
  void HideEditControls();
  void ShowModeBar();
  void SetSoftKeyText(int textId, int button);
  static void EnableSoftKey(HWND bar, int button, bool on);
  void SetMenuTexts(HMENU popup);
  static void SetEditText(HWND control, LPCWSTR text);
  void SetItemUiText(HWND control, int textId);
  void EnterListMode();
  void EnterAddMode();
  void EnterEditMode();
  void CommitAdd();
  void CancelAdd();
  void CommitEdit();
  void CancelEdit();
  // The row of the word after the add, -1 when the store refused it.
  int AddWordAndShow(LPCWSTR word, DWORD length);
  void DeleteSelected();
  void ConfirmDeleteAll();
  // The edit's text, at most 64 characters, after completing any composition.
  std::u16string ReadEdit();
  void EditLayout(RECT* box, RECT* caption, RECT* edit);

  static LRESULT ListSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT EditSubclassProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
  static WordListDialog* FromControl(HWND control);

  HWND m_dialog = nullptr;
  HINSTANCE m_instance;
  HINSTANCE m_resources;
  HWND m_borderBox = nullptr;
  HWND m_caption = nullptr;
  HWND m_edit = nullptr;
  HWND m_listBar = nullptr;
  HWND m_editBar = nullptr;
  WCHAR m_title[kTitleUnits] = {};
  LPCWSTR m_programTitle;
  std::u16string m_importPath;
  HWND m_mainWindow;
  KeyFilter m_filter;
  std::unique_ptr<UserWordList> m_words;
  int m_mode = kModeStart;
  // The word chosen for editing (empty when no row was selected).
  std::u16string m_editWord;
  KeyFilterInput m_keys;
};

// Taskbar close box: while the dialog is active the taskbar's pen-up in its top-right 26 x
// 26 pixels closes the dialog.
bool HookTaskbar();
bool UnhookTaskbar();
