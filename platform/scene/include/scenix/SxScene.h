// Scenix scenes and dialogs: scenes loaded from scene files, windows, modal dialogs with a
// soft-key bar, and the scene dialog that joins them.
//
// Scene files are XML (8-bit or UTF-16LE, as the XML reader takes them). A file name without
// a leading "\" is looked for in "\Windows\Scenes\"; image names without one in "\Windows\".
//
//   <SceneFile>
//     <Font index="5" face="Tahoma" height="14" weight="400" italic="0"/>  (height: pixels)
//     <Color index="0" value="#202020"/>
//     <Scene name="Scene_P" background="#FFFFFF" width="240" height="400">
//       <Font .../> <Color .../>          (a scene's own entries replace the file's)
//       <TitleBar image="common_bg_titlebar_v1.png" text="Title" font="1" color="2"/>
//       <Static id="601" x="8" y="4" w="200" h="20" text="..." font="5" color="0"/>
//       <Button id="701" x="200" y="4" w="24" h="24" image="box.png" frames="6"
//               style="0x4002" checked="1"/>
//     </Scene>
//   </SceneFile>
//
// Controls take: id, x, y, w, h (scene coordinates), text or string (an id the program's
// string loader answers), font (index), color and, for buttons, pressedColor (an index, or
// "#RRGGBB"), image and frames (the background), style, visible, enabled, checked, and
// margin ("left" or "left,top,right,bottom"). Numbers are decimal or 0x hexadecimal. The
// title bar is as high as its image (or its h) and is not part of the scene: the scene's
// coordinates start under it. width and height give the scene's size when it is larger
// than the window's room for it (for scrolling). A file that cannot be read, an unknown
// element or a value that is not a number makes LoadScene fail (with a line on the debugger
// output) and leaves the scene as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "scenix/SxControl.h"

// Soft-key bars, by menu bar id: one or two keys, each a command and a label. A tap on a
// key posts WM_COMMAND with the command to the dialog.
struct SxSoftKey {
  UINT command;
  LPCWSTR label;  // may be null
};
// Registers (or replaces) a bar; count 0-2. Labels are copied.
BOOL SxRegisterMenuBar(int menuBarId, const SxSoftKey* keys, int count);
#define SX_SOFTKEY_BAR_HEIGHT 26

// The string texts of scene files (string="id"), answered by the program as LoadString
// would: the text's length, 0 when there is none. Without a loader such texts are empty.
typedef int (*SxStringLoader)(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);
void SxSetStringLoader(SxStringLoader loader);

// A set of controls from one scene of a scene file, with the scene's fonts and colours, a
// title bar, a size and a scroll position. It is the host of its controls.
class SxScene : public IxHostListener {
 public:
  SxScene();
  virtual ~SxScene();
  SxScene(const SxScene&) = delete;
  SxScene& operator=(const SxScene&) = delete;

  void SetSkinFilename(LPCWSTR file);
  void SetSceneName(LPCWSTR name);
  LPCWSTR GetSkinFilename() const { return m_skinFile.c_str(); }
  LPCWSTR GetSceneName() const { return m_sceneName.c_str(); }

  // Replaces the controls the scene file made, and with replaceAll also drops those added
  // with AddControl (which stay their owner's); redraw repaints at once. FALSE (nothing
  // changed) when the file or the scene cannot be read.
  BOOL LoadScene(LPCWSTR file, LPCWSTR sceneName, BOOL replaceAll, BOOL redraw);
  // FALSE, leaving the output as it was, when the scene has no font or colour of that index.
  BOOL GetFont(int index, HFONT* font) const;
  BOOL GetColor(int index, COLORREF* colour) const;
  // Puts a control on top of the others; the caller keeps it.
  BOOL AddControl(SxControl* control);
  BOOL RemoveControl(SxControl* control);
  // A control of the scene by id (the topmost), null when absent.
  SxControl* GetControl(int id) const;
  // The same, also looking inside containers (list rows).
  SxControl* FindControl(int id) const;
  int GetControlCount() const { return static_cast<int>(m_controls.size()); }

  // When scrolling is on, dragging the pen where no control takes it scrolls the scene.
  void EnableScrolling(BOOL enable) { m_scrolling = enable; }
  BOOL IsScrollingEnabled() const { return m_scrolling; }
  // The scene's size is at least the room the window gives it.
  void GetSceneSize(SIZE* size) const;
  void SetSceneSize(const SIZE& size);
  // The scroll range follows the scene size; this brings the position back into it.
  void SetScrollSize();
  void GetScrollLimit(SIZE* limit) const;
  void GetScrollPos(POINT* position) const;
  void SetScrollPos(const POINT& position, BOOL redraw);

  // IxHostListener: rectangles in scene coordinates.
  void InvalidateScene(const RECT* rect) override;
  void UpdateScene() override;
  void SetCaptureCtrl(SxControl* control) override;
  void ReleaseCaptureCtrl() override;
  void SetFocusCtrl(SxControl* control) override;
  SxControl* GetCaptureCtrl() const { return m_capture; }
  SxControl* GetFocusCtrl() const { return m_focus; }

  // Where the scene shows in its window (client coordinates): under the title bar.
  virtual void GetViewRect(RECT* rect) const;
  // A control's rectangle in its window's client coordinates.
  BOOL GetControlWindowRect(const SxControl* control, RECT* rect) const;
  int GetTitleBarHeight() const;

 protected:
  // The window the scene draws in and the listener its file controls report to.
  void AttachScene(HWND window, HINSTANCE instance, IxControlNotifyListener* notify);
  void DetachScene();
  // Whole window into a bitmap of its size: background, title bar, controls.
  void DrawScene(HBITMAP target, const RECT& client);
  // Pen events in client coordinates.
  void ScenePenDown(POINT point);
  void ScenePenMove(POINT point);
  void ScenePenUp(POINT point);
  POINT SceneOrigin() const;

 private:
  struct Style;
  struct Loaded;
  friend struct SceneFileReader;

  void ForgetControl(SxControl* control);

  std::u16string m_skinFile;
  std::u16string m_sceneName;
  HWND m_window = nullptr;
  HINSTANCE m_instance = nullptr;
  IxControlNotifyListener* m_notify = nullptr;
  std::vector<SxControl*> m_controls;  // bottom first
  // What the scene file gave: its controls (owned), fonts, colours, title bar and size.
  std::unique_ptr<Loaded> m_file;
  POINT m_scroll{};
  BOOL m_scrolling = FALSE;
  SxControl* m_capture = nullptr;
  SxControl* m_focus = nullptr;
  SxControl* m_pen = nullptr;  // the control that got the pen down
  BOOL m_penDown = FALSE;
  BOOL m_dragging = FALSE;  // the pen moved far enough to scroll the scene
  POINT m_dragFrom{};
  POINT m_dragScroll{};
};

// A window whose messages reach the object's WndProc.
class SxWnd {
 public:
  SxWnd(HINSTANCE instance, HWND parent);
  virtual ~SxWnd();
  SxWnd(const SxWnd&) = delete;
  SxWnd& operator=(const SxWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  HINSTANCE GetInstance() const { return m_hInstance; }
  HWND GetParentHwnd() const { return m_hParent; }
  // A top-level popup window owned by owner over rect (screen coordinates), not yet shown.
  virtual BOOL Create(HWND owner, const RECT& rect);
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  HWND m_hWnd = nullptr;
  HINSTANCE m_hInstance;
  HWND m_hParent;

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

// A modal dialog over the work area, with a soft-key bar at its bottom when it has a menu bar.
class SxDialog : public SxWnd {
 public:
  SxDialog(HINSTANCE instance, HWND parent);
  ~SxDialog() override;

  // Before the dialog runs. flags are kept.
  void SetMenuBarData(int menuBarId, int flags);
  void SetScreenMode(int mode) { m_screenMode = mode; }
  int GetMenuBarId() const { return m_menuBarId; }
  int GetScreenMode() const { return m_screenMode; }
  // Makes the window (owned by owner, or by the parent when owner is null), runs
  // OnInitDialog and a message loop until EndDialog; destroys the window and gives the
  // EndDialog result (-1 when the window cannot be made). Messages come through
  // SxGetMessage, so an installed script drives the dialog.
  virtual int DoModal(HWND owner);
  virtual void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();      // EndDialog(IDOK)
  virtual void OnCancel();  // EndDialog(IDCANCEL); WM_CLOSE comes here too
  BOOL IsRunning() const { return m_running; }
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The soft keys: how many, and key n's rectangle (client coordinates, n from 0).
  int GetSoftKeyCount() const;
  BOOL GetSoftKeyRect(int n, RECT* rect) const;
  int GetSoftKeyBarHeight() const;

  // The innermost dialog running, null when none.
  static SxDialog* GetTopModal();

 protected:
  void DrawSoftKeyBar(HDC dc, const RECT& client) const;
  // Pen on the bar: TRUE when the event was the bar's.
  BOOL SoftKeyPen(UINT message, POINT point);

 private:
  int m_menuBarId = 0;
  int m_menuBarFlags = 0;
  int m_screenMode = 0;
  int m_result = 0;
  BOOL m_running = FALSE;
  BOOL m_ended = FALSE;
  BOOL m_barPen = FALSE;  // the pen went down on the soft-key bar
  int m_pressedKey = -1;
};

// A modal dialog showing a scene: it draws the scene, routes the pen to its controls,
// follows the work area when a setting changes (WM_SETTINGCHANGE), and is the scene's notify
// listener.
class SxSceneDialog : public SxScene, public IxControlNotifyListener, public SxDialog {
 public:
  SxSceneDialog(HINSTANCE instance, HWND parent);
  ~SxSceneDialog() override;

  HWND GetGlueWnd() const { return GetSafeHwnd(); }
  HINSTANCE GetGlueInstance() const { return GetInstance(); }
  // Loads the scene named by SetSkinFilename and SetSceneName.
  BOOL OnInitDialog() override;
  void EndDialog(int result) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void GetViewRect(RECT* rect) const override;
  BOOL Create(HWND owner, const RECT& rect) override;

 private:
  // Draws the whole window (the scene repaints whole on every paint).
  void Paint();

  HBITMAP m_backBuffer = nullptr;
  SIZE m_backSize{};
};

#include "scenix/SxList.h"
