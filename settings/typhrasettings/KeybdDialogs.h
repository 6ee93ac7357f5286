// The keyboard type page (radio rows: phone keypad, compact QWERTY, full QWERTY) and the
// keyboard language page (check-box rows of the installed languages, at least one of which
// stays ticked). Both save on Done and then write Timestamp; Cancel saves nothing.
#pragma once

#include <set>

#include "ListSceneDialog.h"
#include "SettingsRegistry.h"

class CKeybdTypeDialog : public CListSceneDialog {
 public:
  static constexpr int kMenuBar = 108;

  CKeybdTypeDialog(HINSTANCE instance, HWND parent, int listMode);

  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
  void FillList() override;
  void OnApply() override;
};

class CKeybdLangDialog : public CListSceneDialog {
 public:
  static constexpr int kMenuBar = 108;

  CKeybdLangDialog(HINSTANCE instance, HWND parent, int listMode);
  ~CKeybdLangDialog() override;

  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
  void FillList() override;
  void OnApply() override;
  // The last-language rule (the row has flipped its tick already).
  void OnBnClicked(int id) override;

  const std::set<LANGID>& GetSelectedLanguages() const { return m_selectedLanguages; }

 private:
  std::set<LANGID> m_selectedLanguages;
};

// The keyboard types the input method shows (layout-type byte of a layout id).
constexpr DWORD kKeyboardPhoneKeypad = 0x0A00;
constexpr DWORD kKeyboardCompactQwerty = 0x0B00;
constexpr DWORD kKeyboardFullQwerty = 0x0D00;
// The landscape form of the full keyboard, which the page shows as the full keyboard.
constexpr DWORD kKeyboardFullQwertyLandscape = 0x0C00;

// Languages that never count for the default language or the last-language rule.
constexpr LANGID kLangRussian = 0x0419;
constexpr LANGID kLangGreek = 0x0408;
constexpr LANGID kLangEnglishUs = 0x0409;

// The string id of a language's name, 0 for a language the page cannot name.
UINT LanguageNameId(LANGID language);
