// The floating on-screen display: the key bubble above a pressed key and the accent and
// string choosers of a long press. One instance; in window mode a topmost popup that is
// never activated, painted on the window thread; in overlay mode (the overlay library
// bound and initialised) the display composes into the overlay's frame buffer on a paint
// thread of its own.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "GenericWnd.h"
#include "PaneluxAgent.h"
#include "TempDC.h"
#include "platform/kernel.h"

// Messages of the paint thread (overlay mode).
constexpr UINT WM_OSD_PAINT = 1124;      // wParam 0 bubble, 1 accent chooser, 2 string chooser
constexpr UINT WM_OSD_HIDELATER = 1125;  // the key or chooser was released

// One bubble as the paint thread draws it (texts cut to 9 characters).
struct BubbleRequest {
  WCHAR text[10];
  WCHAR text2[10];
  int x, y, w, h;
  HBITMAP image;
};

struct StringChooserCell {
  WCHAR text[10];
  int left, top, right, bottom;
};
static_assert(sizeof(StringChooserCell) == 36);

// The overlay paint thread; its parameter is the display.
DWORD OsdThreadProc(LPVOID parameter);

class CFloatingOSD : public CGenericWnd, public CPaneluxAgent {
 public:
  static constexpr int kTextUnits = 260;
  static constexpr size_t kMaxRequests = 3;
  enum Image { Hint1, Hint2, AccFocus, AccBg, AccNorm, ImageCount };
  enum State { StateNone = 0, StateBubble = 1, StateAccent = 2, StateString = 3 };

  // created stays false unless the display is whole (images, class, window); the caller then
  // deletes it.
  CFloatingOSD(HWND parent, BOOL* created);
  ~CFloatingOSD() override;

  // Font 1, 2 or 3; a null face takes the default one.
  void SetFont(int font, LONG height, LONG weight, LPCWSTR face);
  // Rectangles are the key's, in screen coordinates; null texts count as empty.
  bool ShowBubble(const RECT* key, LPCWSTR text, LPCWSTR text2, HBITMAP image);
  void UpdateBubble(const RECT* key, LPCWSTR text, LPCWSTR text2, HBITMAP image);
  void Release();
  void Resume();
  void Suspend();

  bool ShowAccentChooser(const RECT* key, LPCWSTR characters);
  bool ShowStringChooser(const RECT* key, int count, const LPCWSTR* strings);
  // Only x counts, in screen coordinates.
  void TrackPen(POINT point);
  // The index into the caller's list of the highlighted entry, or -1.
  int GetAccentChoice() const;
  int GetStringChoice() const;

  int OnPaint(HWND window) override;

  // 0 none, 1 a quarter turn clockwise, 2 counter-clockwise, 3 a half turn: how the frame
  // lies against the screen.
  static int GetRotation();

  // What is shown, for the feedback procedures' tests and the pictures.
  int Mode() const { return m_nMode; }
  int DisplayState() const { return m_nState; }
  int PressCount() const { return m_nPressCount; }
  POINT Position() const { return POINT{m_nX, m_nY}; }
  SIZE Size() const { return SIZE{m_nWidth, m_nHeight}; }
  std::u16string Text() const { return m_szText; }
  std::u16string Text2() const { return m_szText2; }
  int ImageWidth(Image image) const { return m_imageSize[image].cx; }
  int ImageHeight(Image image) const { return m_imageSize[image].cy; }
  // What cell i of the shown chooser holds.
  std::u16string CellText(int cell) const;
  int SelectedCell() const { return m_nState == StateString ? m_nStrSel : m_nAccSel; }

 private:
  friend DWORD OsdThreadProc(LPVOID parameter);

  void PlaceBubble(const RECT* key);
  void ShowBubbleWindow();
  void PaintBubble(HDC dc);
  void DrawBubbleText();
  // Three fading frames of the layer over the capture, composed on scratch; then hidden.
  void FadeOut(HDC dc, CTempDC* scratch, CTempDC* layer, int srcW, int srcH, int step);
  // Overlay mode, on the paint thread with the lock held.
  bool PaintBubbleOverlay();
  void DrawRequestText(const BubbleRequest& request);
  void PaintAccentOverlay();
  void PaintStringOverlay();
  void PlaceInFrame(CTempDC* work, int x, int y, int w, int h);
  void ClearOverlay();
  void PostToThread(UINT message, WPARAM wParam);

  bool PresentChooser(std::deque<int>& queue, int selected, WPARAM kind);
  void ShowChooserWindow();
  void PaintAccentChooser(HDC dc);
  // The chooser's layers: the stretched background, the cells and the texts.
  RECT CellRect(int cell) const;
  int CellCount() const { return m_nState == StateString ? m_nStrCount : m_nAccCount; }
  // The cell images of every cell onto the normal and the focus layer.
  void DrawCells();
  // Every cell's text in its rectangle, with font 1 and the colour.
  void DrawRowTexts(HDC dc, COLORREF colour);
  void PrepareOverlayLayers();
  void ReadChooserColours();
  int AccentCellWidth() const { return m_imageSize[AccFocus].cx > 0 ? m_imageSize[AccFocus].cx : 1; }
  int EndWidth() const { return (m_imageSize[AccBg].cx - m_imageSize[AccFocus].cx) / 2; }
  int Inset() const;
  WCHAR AccentCell(int cell) const;

  CTempDC m_capture;
  CTempDC m_work;
  CTempDC m_frame;
  CTempDC m_normal;
  CTempDC m_cell;
  CTempDC m_focus;
  CTempDC m_images[ImageCount];
  CTempDC m_mask;
  SIZE m_imageSize[ImageCount] = {};

  HBITMAP m_hBubbleImage = nullptr;
  WCHAR m_szText[kTextUnits] = {0};
  WCHAR m_szText2[kTextUnits] = {0};
  WCHAR m_szAccents[kTextUnits] = {0};
  BOOL m_bShown = FALSE;
  BOOL m_bPrepared = FALSE;
  BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  int m_nState = StateNone;
  int m_nMode = 0;
  CHelpFont m_fonts[3];
  COLORREF m_textColour = 0xFEFFFF;
  int m_nX = 0;
  int m_nY = 0;

  // Accent chooser.
  int m_nAccCount = 0;
  int m_nAccSel = 0;
  int m_nAccPivot = 0;
  BOOL m_bAccReversed = FALSE;
  int m_nAccLastPainted = 0;
  // String chooser.
  std::vector<StringChooserCell> m_vCells;
  int m_nStrCount = 0;
  int m_nStrSel = 0;
  int m_nStrPivot = 0;
  int m_nStrLastPainted = 0;
  // Chooser colours.
  COLORREF m_hintTextColour = 0xFFFFFF;
  COLORREF m_normTextColour = 0x100010;
  COLORREF m_hintBackColour = 0x00A850;
  WORD m_hintBack16 = 0x5540;
  WORD m_normBack16 = 0xFFFF;

  // Overlay bookkeeping.
  int m_nRotation = 0;
  RECT m_rcLastDrawn{};
  SIZE m_lastDrawnSize{};
  bool m_bRotatedCopy = false;
  RECT m_rcLastBubble{};
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hThreadReady = nullptr;

  int m_nPressCount = 0;
  CRITICAL_SECTION m_lock;
  std::deque<BubbleRequest> m_requests;
  std::deque<int> m_accentQueue;
  std::deque<int> m_stringQueue;
};
