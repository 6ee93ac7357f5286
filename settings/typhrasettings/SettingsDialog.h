// The settings program's main list: rows that open the keyboard type, keyboard language and
// input options pages, start the user-dictionary editor and the tutorial, and show the
// version box. A tap posts the row's command to the list's own window, so the command runs
// once the tap has been handled.
#pragma once

#include "ListSceneDialog.h"

// The row value of a main-list row.
enum SettingsCommand : int {
  CommandKeyboardType = 0,
  CommandKeyboardLanguages = 1,
  CommandInputOptions = 2,
  CommandEditor = 3,
  CommandTutorial = 4,
  CommandVersion = 5,
};

// Carries a SettingsCommand in wParam to the main list's window.
constexpr UINT WM_RUNCOMMAND = WM_USER + 1;

// Soft-key commands: the main list's one key, and the pages' Done and Cancel.
constexpr UINT kCommandDone = 40000;
constexpr UINT kCommandCancel = 40001;
constexpr UINT kCommandAbout = 40002;
constexpr UINT kCommandCloseList = 40003;

class CSettingsDialog : public CListSceneDialog {
 public:
  static constexpr int kMenuBar = 102;

  CSettingsDialog(HINSTANCE instance, HWND parent, int listMode);

  void OnOrientationChange(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
  void FillList() override;
  void OnBnClicked(int id) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void RunCommand(int command);
  void ShowVersionBox();
};

// The high and low 16 bits of the input method's file version: which 1 its most, which 2
// its least significant word. False (the words untouched) when which is neither or the
// version cannot be read.
bool GetFileVersionWords(int which, WORD* high, WORD* low);

// Starts the tutorial player on the tutorial, without waiting.
void StartTutorial();
