// The scene dialog of one vertical list of check-list rows under the scene's title bar,
// with a soft-key bar: the base of the settings program's lists and the dictionary editor.
//
// A derived dialog passes its list mode and menu bar to the constructor, names its scene
// file and scenes with SetSceneFiles before DoModal, and makes its rows in FillList (NewRow
// gives a row at index n laid out for the list mode); it may save in OnApply (run by OnOK
// only) and map its soft-key commands in OnCommand.
#pragma once

#include "CheckListItem.h"

// What the rows show at their right.
enum ListMode : std::int32_t {
  ListModeNone = 0,
  ListModeDeleteCheck = 1,
  ListModeRadio = 2,
  ListModeCheck = 3,
};

class CListSceneDialog : public SxSceneDialog {
 public:
  // Row ids are kFirstRowId + the row's index.
  static constexpr int kFirstRowId = 10000;
  static constexpr int kListId = 100;
  static constexpr UINT kRowReleased = 1001;
  static constexpr UINT kRowPressed = 1002;
  // The setting change that a screen rotation sends.
  static constexpr WPARAM kRotationSetting = 0x3002;

  CListSceneDialog(HINSTANCE instance, HWND parent, int listMode, int menuBarId);
  ~CListSceneDialog() override;

  virtual void OnOrientationChange(WPARAM wParam, LPARAM lParam);
  // Copies the three names; nothing when any is null.
  virtual void SetSceneFiles(LPCWSTR sceneFile, LPCWSTR portraitScene, LPCWSTR landscapeScene);
  // 1 handled, 0 not.
  virtual LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void FillList() = 0;
  virtual void LoadListMetrics();
  virtual void ReloadScene();
  // Width of one frame and height of an image file; size stays as it was when it fails.
  virtual void GetImageSize(LPCWSTR path, int frames, SIZE* size);
  virtual void OnApply();

  // The radio rule.
  void OnBnClicked(int id) override;

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  void CreateList();
  void LoadSceneStyle();
  void RelayoutItems(const RECT& listRect);
  void RestoreTopIndex();
  LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);

  SxListView* GetList() const { return m_list; }
  CCheckListItem* GetRow(int index) const;
  int GetListMode() const { return m_listMode; }
  int GetOrientation() const { return m_orientation; }
  const RECT& GetPortraitListRect() const { return m_portraitListRect; }
  const RECT& GetLandscapeListRect() const { return m_landscapeListRect; }
  CheckListMetrics GetRowMetrics() const;
  int GetRowWidth() const { return m_rowWidth; }
  int GetRowHeight() const { return m_rowHeight; }
  COLORREF GetListBackground() const { return m_listBackground; }
  // 1 portrait, -1 landscape, 0 square, from the screen now.
  static int ScreenOrientation();

 protected:
  // Row n of the list (id kFirstRowId + n), laid out as the first row moved down n rows,
  // made with the list's listeners for the list mode; null (nothing kept) when it cannot
  // be made. The caller sets its state and adds it.
  CCheckListItem* NewRow(int n, LPCWSTR title, LPCWSTR subtitle);

  SxListView* m_list = nullptr;
  WCHAR m_sceneFile[MAX_PATH] = {};
  WCHAR m_portraitScene[MAX_PATH] = {};
  WCHAR m_landscapeScene[MAX_PATH] = {};
  std::int32_t m_leftPadding = 0;
  std::int32_t m_rightPadding = 0;
  std::int32_t m_radioRightMargin = 0;
  std::int32_t m_checkboxRightMargin = 0;
  std::int32_t m_contentTopPadding = 0;
  std::int32_t m_subContentTopPadding = 0;
  std::int32_t m_markRightMargin = 0;
  COLORREF m_listBackground = 0;
  std::int32_t m_markWidth = 0;
  std::int32_t m_markHeight = 0;
  std::int32_t m_rowWidth = 0;
  std::int32_t m_rowHeight = 0;
  std::int32_t m_listMode;
  SIZE m_landscapeTitleBar{};
  SIZE m_portraitTitleBar{};
  RECT m_portraitListRect{};
  RECT m_landscapeListRect{};
  std::int32_t m_orientation = 0;
  std::int32_t m_menuBarId;
};
