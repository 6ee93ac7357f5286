// The input options page: on/off options of the input method and the prediction engine,
// rows, labels and check boxes of its own scene file found by id. It reads every value when
// it opens and on Done writes only the values whose box differs from what it read, then
// Timestamp when it wrote anything.
#pragma once

#include "scenix/Scenix.h"

class CInputOptionsDialog : public SxSceneDialog {
 public:
  static constexpr int kMenuBar = 108;
  // Scene controls.
  static constexpr int kHighlightBar = 99;
  static constexpr int kDebugHeading = 5;
  static constexpr int kFirstOptionRow = 101;  // 101-110
  static constexpr int kOptionRows = 10;
  static constexpr int kTutorialRow = 115;
  static constexpr int kFirstDebugBox = 120;  // 120-123
  static constexpr int kDebugBoxes = 4;
  static constexpr int kLabelOffset = 500;       // a row's label
  static constexpr int kBoxOffset = 600;         // an option row's check box
  static constexpr int kSecondLineOffset = 700;  // a row's second label line

  CInputOptionsDialog(HINSTANCE instance, HWND parent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnBnClicked(int id) override;
  void OnBnPushed(int id) override;
  void OnBnReleased(int id) override;

  void LoadOptions();
  void SaveOptions();
  void LoadDebugOptions();
  // True when a value was written.
  bool SaveDebugOptions();
  void ReloadScene();
  void RememberBoxStates();
  void RestoreBoxStates();
  void ShowDebugRows();
  void HideDebugRows();
  void ApplyMargins();
  void AdjustPortraitLabels();
  void SetRowLabels(int row, bool on);

  LPCWSTR GetSceneFile() const { return m_sceneFile; }

 private:
  SxButton* Button(int id) const;
  int CheckOf(int id) const;
  void SetCheckOf(int id, bool on, BOOL redraw);
  void EnableSpellCorrection(bool enable);
  LPCWSTR SceneName() const;

  WCHAR m_sceneFile[MAX_PATH] = {};
};
