/*
 * Shows a bubble above a pressed key and hosts the choosers, either in a popup window or, when the
 * overlay can be set up, in a frame painted by a separate thread. The constructor settles which of
 * the two is used. In window mode ShowBubble captures the screen and OnPaint composes over it; in
 * overlay mode PlaceBubble queues a request, and OsdThreadProc paints it and hands it to
 * PlaceInFrame. The queues, the frame and the surface are shared between threads under m_lock.
 * Release ends a press by fading the window or by starting a delayed clear of the overlay.
 */
#include "FloatingOSD.h"

#include <algorithm>
#include <cstring>

#include "Log.h"
#include "PenState.h"
#include "pixmill.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

const WCHAR kClassName[] = u"FLOATINGOSDCLS";
const WCHAR kImageLibrary[] = u"\\windows\\Pixmill.dll";
// The order is that of the Image values: entry i is loaded into m_images[i] and later looked up
// there by name.
const WCHAR* const kImageFiles[CFloatingOSD::ImageCount] = {
    u"\\windows\\VF_Hint_1.png", u"\\windows\\VF_Hint_2.png", u"\\windows\\VF_Acc_Focus.png",
    u"\\windows\\VF_Acc_Bg.png", u"\\windows\\VF_Acc_Norm.png",
};
const WCHAR kTyphraKey[] = u"SOFTWARE\\Vornic\\typhrasip\\";

// A key more than 1.1 times as tall as wide (height x 65536 / width) gets the tall bubble.
constexpr long long kTallKeyRatio = 72090;
// Ends of a stretched bubble background keep this width.
constexpr int kBubbleSliceEnd = 30;
// Milliseconds the overlay stays after a release. A key pressed within that time raises
// m_nPressCount, so the display is not cleared between two quick keys.
constexpr DWORD kHideDelay = 50;
// A fade has three frames, so it holds up the painting thread for about 60 ms.
constexpr DWORD kFadeFrameMs = 20;
constexpr DWORD kThreadWaitMs = 1000;
constexpr int kThreadWaits = 5;

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

// A null text becomes an empty one, and a text that is too long is cut and still ends in zero.
void CopyCut(WCHAR* to, size_t units, LPCWSTR from) { StringCchCopyW(to, units, from != nullptr ? from : u""); }

// The number of characters of a zero-terminated text.
int Length(const WCHAR* text) { return lstrlenW(text); }

}  // namespace

// ---- construction ----------------------------------------------------------------------------

CFloatingOSD::CFloatingOSD(HWND parent, BOOL* created) {
  // Stays FALSE on each early return below, so the caller can tell a half-built object; the
  // destructor tests the thread, event and window handles before using them.
  if (created != nullptr) *created = FALSE;
  InitializeCriticalSection(&m_lock);
  // If the overlay cannot be set up, the mode is left alone and the window path further down is
  // taken.
  if (m_bBound && InitOverlay()) {
    m_nMode = 1;
    m_nRotation = GetRotation();
    m_hThreadReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hThread = CreateThread(nullptr, 0, OsdThreadProc, this, 0, &m_dwThreadId);
    // Requests may follow at once: the thread's queue must exist before the first post.
    if (m_hThread != nullptr && m_hThreadReady != nullptr) WaitForSingleObject(m_hThreadReady, INFINITE);
  }

  HMODULE library = LoadLibraryW(kImageLibrary);
  auto load = library != nullptr
                  ? reinterpret_cast<UTIL_LoadPNG2ARGB_Proc>(GetProcAddressW(library, u"" PIXMILL_LOAD_PNG_EXPORT))
                  : nullptr;
  for (int i = 0; i < ImageCount; ++i) {
    HBITMAP image = load != nullptr ? load(kImageFiles[i], m_nMode == 0 ? TRUE : FALSE) : nullptr;
    // A bitmap that could not be attached still belongs to this function and is deleted here;
    // those attached earlier are freed by the destructor.
    if (image == nullptr || !m_images[i].Attach(image)) {
      if (image != nullptr) DeleteObject(image);
      TYPHRA_LOG(2, u"[CFloatingOSD::CFloatingOSD] Load image fail %d. \n", i + 1);
      if (library != nullptr) FreeLibrary(library);
      return;
    }
  }
  FreeLibrary(library);
  for (int i = 0; i < ImageCount; ++i) {
    int w = 0, h = 0;
    GetBitmapSize(m_images[i].GetBitmap(), &w, &h);
    m_imageSize[i] = SIZE{w, h};
  }
  m_nWidth = m_imageSize[Hint1].cx;
  m_nHeight = m_imageSize[Hint1].cy;

  if (m_nMode == 0) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (instance == nullptr) {
      TYPHRA_LOG(2, u"[CFloatingOSD::CFloatingOSD] GetModuleHandle fail %x. \n", static_cast<unsigned>(GetLastError()));
      return;
    }
    if (fnRegisterClass(instance, kClassName) == 0) {
      TYPHRA_LOG(2, u"[CFloatingOSD::CFloatingOSD] fnRegisterClass fail %x. \n", static_cast<unsigned>(GetLastError()));
      return;
    }
    StringCchCopyW(m_szClassName, kClassNameUnits, kClassName);
    // The pointer travels as a void pointer, so it is converted to the base first: the address of
    // a base can differ from that of the whole object.
    m_hWnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, kClassName, u"FLOATINGOSD", WS_POPUP, 0, 0, m_nWidth,
                             m_nHeight, parent, nullptr, instance, static_cast<CGenericWnd*>(this));
    if (m_hWnd == nullptr) {
      TYPHRA_LOG(2, u"[CFloatingOSD::CFloatingOSD] create window fail %x. \n", static_cast<unsigned>(GetLastError()));
      return;
    }
  }
  // All three fonts start alike; SetFont replaces them one at a time.
  for (CHelpFont& font : m_fonts) font.Create(10, FW_NORMAL, nullptr);
  ReadChooserColours();
  if (created != nullptr) *created = TRUE;
}

// The order matters: the paint thread uses the lock and the overlay, so it is asked to stop and
// waited for before either is released.
CFloatingOSD::~CFloatingOSD() {
  for (CTempDC& image : m_images) image.DeleteAttached();
  m_vCells.clear();
  if (m_hThread != nullptr) {
    // WM_QUIT makes GetMessageW return 0, which ends the thread's loop.
    PostThreadMessageW(m_dwThreadId, WM_QUIT, 0, 0);
    bool ended = false;
    // Waits up to five times one second and leaves early once the thread has ended.
    for (int i = 0; i < kThreadWaits && !ended; ++i) ended = WaitForSingleObject(m_hThread, kThreadWaitMs) != WAIT_TIMEOUT;
    // The platform cannot end a thread from outside: one that did not stop is left to itself.
    if (!ended) TYPHRA_LOG(2, u"[CFloatingOSD::~CFloatingOSD] paint thread did not stop.\n");
    CloseHandle(m_hThread);
  }
  if (m_hThreadReady != nullptr) CloseHandle(m_hThreadReady);
  ReleaseOverlay();
  DeleteCriticalSection(&m_lock);
  // The window goes before the fonts and surfaces it paints with.
  if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

void CFloatingOSD::ReadChooserColours() {
  // A value counts only if it was read and is exactly four bytes long; anything else gives the
  // default.
  auto read = [](LPCWSTR name, DWORD fallback) {
    DWORD value = 0;
    DWORD size = sizeof value;
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, kTyphraKey, name, reinterpret_cast<LPBYTE>(&value), &size) != 0 &&
                   size == sizeof value
               ? value
               : fallback;
  };
  m_hintTextColour = read(u"AccentHintTxtClr24", 0xFFFFFF);
  m_normTextColour = read(u"AccentNormTxtClr24", 0x100010);
  // A COLORREF holds blue, green, red from the top, so this default is red 0x50, green 0xA8, blue
  // 0. In 5-6-5 bits that is 10, 42, 0, or 0x5540, the 16-bit default on the next line. The mask
  // is filled with one and converted with the other, so a change to one setting needs the matching
  // change to the other.
  m_hintBackColour = read(u"AccentHintBkClr24", 0x00A850);
  m_hintBack16 = static_cast<WORD>(read(u"AccentHintBkClr16", 0x5540) & 0xFFFF);
  m_normBack16 = static_cast<WORD>(read(u"AccentNormBkClr16", 0xFFFF) & 0xFFFF);
}

// Fonts are numbered from 1 here and from 0 in m_fonts; other numbers are ignored.
void CFloatingOSD::SetFont(int font, LONG height, LONG weight, LPCWSTR face) {
  if (font < 1 || font > 3) return;
  m_fonts[font - 1].Create(height, weight, face);
}

// Returns 0 for no turn, 1 and 2 for the two landscape positions and 3 for upside down, the codes
// PlaceInFrame works with. An angle counts only if it agrees with the screen's shape: 90 degrees
// on a 640 by 480 screen gives 2, on a 480 by 640 screen 0.
int CFloatingOSD::GetRotation() {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const DWORD angle = ReadScreenAngle();
  if (h < w) return angle == 270 ? 1 : angle == 90 ? 2 : 0;
  return angle == 180 ? 3 : 0;
}

// Centres the cells vertically in the background: heights of 60 and 50 give 5, whichever of the
// two is larger.
int CFloatingOSD::Inset() const {
  const int d = m_imageSize[AccBg].cy - m_imageSize[AccFocus].cy;
  return (d < 0 ? -d : d) / 2;
}

// ---- bubbles ---------------------------------------------------------------------------------

void CFloatingOSD::PlaceBubble(const RECT* key) {
  const RECT k = key != nullptr ? *key : RECT{};
  const LONG kw = k.right - k.left, kh = k.bottom - k.top;
  Image size = Hint1;
  if (m_hBubbleImage != nullptr) {
    size = kw <= m_imageSize[Hint1].cx ? Hint1 : Hint2;
  } else if (m_szText2[0] != 0 || kw > m_imageSize[Hint1].cx || Length(m_szText) >= 4) {
    // The ratio is kept in whole numbers scaled by 65536, with 64 bits against overflow. A key 40
    // wide and 50 tall gives 81920 and is tall; at 44 tall it gives 72089 and is not. The test for
    // kw > 0 prevents a division by zero.
    size = Hint2;
  } else if (kw > 0 && static_cast<long long>(kh) * 65536 / kw > kTallKeyRatio) {
    size = AccBg;
  }
  m_nWidth = m_imageSize[size].cx;
  m_nHeight = m_imageSize[size].cy;
  // A key from 100 to 140 under a bubble 60 wide gives 100 + (40 - 60) / 2 = 90.
  m_nX = k.left + (k.right - m_nWidth - k.left) / 2;
  m_nY = k.top - m_nHeight / 8 - m_nHeight;
  // Kept on screen sideways only: a bubble above the top row may leave the screen.
  const int sw = ScreenWidth();
  if (m_nX + m_nWidth > sw - 1) {
    m_nX = sw - m_nWidth - 1;
  } else if (m_nX < 1) {
    m_nX = 1;
  }
  if (m_nMode == 1) {
    EnterCriticalSection(&m_lock);
    // A full queue drops its oldest request, as newer bubbles matter more. The paint message
    // posted for the dropped one later finds less work, which PaintBubbleOverlay accepts.
    if (m_requests.size() >= kMaxRequests) m_requests.pop_front();
    BubbleRequest request{};
    CopyCut(request.text, 10, m_szText);
    CopyCut(request.text2, 10, m_szText2);
    request.x = m_nX;
    request.y = m_nY;
    request.w = m_nWidth;
    request.h = m_nHeight;
    // Texts are copied but the picture is passed as a handle, so the bitmap must stay alive until
    // the thread has painted it.
    request.image = m_hBubbleImage;
    m_requests.push_back(request);
    LeaveCriticalSection(&m_lock);
  }
}

// Starts a press: each call adds one to the count that Release takes off. Window mode reports true
// even without a window, while overlay mode reports false if its thread could not be started.
bool CFloatingOSD::ShowBubble(const RECT* key, LPCWSTR text, LPCWSTR text2, HBITMAP image) {
  ++m_nPressCount;
  CopyCut(m_szText, kTextUnits, text);
  CopyCut(m_szText2, kTextUnits, text2);
  m_hBubbleImage = image;
  // Brings back a surface given up by Suspend before anything is queued for it.
  Resume();
  PlaceBubble(key);
  if (m_nMode == 0) {
    ShowBubbleWindow();
    return true;
  }
  if (m_hThread == nullptr) return false;
  m_nState = StateBubble;
  PostToThread(WM_OSD_PAINT, 0);
  return true;
}

// Changes the bubble of a press already counted, so it leaves m_nPressCount alone and one Release
// still ends it.
void CFloatingOSD::UpdateBubble(const RECT* key, LPCWSTR text, LPCWSTR text2, HBITMAP image) {
  CopyCut(m_szText, kTextUnits, text);
  CopyCut(m_szText2, kTextUnits, text2);
  m_hBubbleImage = image;
  // Noted before PlaceBubble overwrites them, to tell whether the bubble has moved or changed
  // size.
  const POINT before{m_nX, m_nY};
  const SIZE size{m_nWidth, m_nHeight};
  PlaceBubble(key);
  if (m_nMode == 1) {
    if (m_hThread != nullptr) PostToThread(WM_OSD_PAINT, 0);
    return;
  }
  if (m_hWnd == nullptr) return;
  // A bubble that slid to another key follows it: drawn where the window was, it would
  // stand over the wrong key.
  if (m_nState == StateBubble && m_bShown &&
      (before.x != m_nX || before.y != m_nY || size.cx != m_nWidth || size.cy != m_nHeight)) {
    ShowBubbleWindow();
    return;
  }
  // With position and size unchanged the captured background still fits, so a repaint is enough.
  InvalidateRect(m_hWnd, nullptr, FALSE);
  UpdateWindow(m_hWnd);
}

// The count stops at 0, so a surplus release does no harm to later presses.
void CFloatingOSD::Release() {
  m_nPressCount = m_nPressCount > 0 ? m_nPressCount - 1 : 0;
  if (m_nMode == 0) {
    // Cleared before the repaint, because the painters take a cleared flag as the order to fade
    // out. UpdateWindow paints at once, so the fade is over when this returns.
    m_bShown = FALSE;
    if (m_hWnd != nullptr) {
      InvalidateRect(m_hWnd, nullptr, FALSE);
      UpdateWindow(m_hWnd);
    }
    return;
  }
  if (m_hThread != nullptr) PostToThread(WM_OSD_HIDELATER, 0);
}

void CFloatingOSD::PostToThread(UINT message, WPARAM wParam) { PostThreadMessageW(m_dwThreadId, message, wParam, 0); }

void CFloatingOSD::ShowBubbleWindow() {
  if (m_hWnd == nullptr) return;
  // What lies under the bubble, without the bubble itself.
  if (IsWindowVisible(m_hWnd)) ShowWindow(m_hWnd, SW_HIDE);
  m_capture.Create(m_nWidth, m_nHeight);
  m_capture.CopyFromWindow(nullptr, POINT{m_nX, m_nY});
  m_work.CreateDIB(m_nWidth, m_nHeight, 32);
  SetTextColor(m_work.GetDC(), m_textColour);
  SetBkMode(m_work.GetDC(), TRANSPARENT);
  // Not needed for showing the bubble: it is the scratch surface PaintBubble hands to FadeOut
  // later.
  m_frame.Create(m_nWidth, m_nHeight);
  // State and flag are set before the window appears, so its first paint message already picks the
  // bubble and draws it instead of fading.
  m_nState = StateBubble;
  m_bShown = TRUE;
  SetWindowPos(m_hWnd, HWND_TOPMOST, m_nX, m_nY, m_nWidth, m_nHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ShowWindow(m_hWnd, SW_SHOW);
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

// BeginPaint also marks the window as painted, so it is called even in a state that draws nothing;
// without it the paint message would keep coming back.
int CFloatingOSD::OnPaint(HWND window) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  if (dc != nullptr) {
    if (m_nState == StateBubble) {
      PaintBubble(dc);
    } else if (m_nState == StateAccent || m_nState == StateString) {
      PaintAccentChooser(dc);
    }
  }
  EndPaint(window, &paint);
  return 0;
}

// Plays three frames, each built afresh over the captured background, then hides the window. The
// picture shrinks by step per frame while its bottom edge stays put: with step 3 a 60 wide bubble
// is drawn 60, 57 and 54 wide, at tops 0, 3 and 6. It sleeps between frames, so the caller waits.
void CFloatingOSD::FadeOut(HDC dc, CTempDC* scratch, CTempDC* layer, int srcW, int srcH, int step) {
  static const BYTE kAlphas[3] = {255, 170, 85};
  for (int f = 0; f < 3; ++f) {
    const int i = f * step;
    m_blend.SourceConstantAlpha = kAlphas[f];
    BitBlt(scratch->GetDC(), 0, 0, m_nWidth, m_nHeight, m_capture.GetDC(), 0, 0, SRCCOPY);
    // A very small picture may have shrunk to nothing; such a frame shows the background alone.
    if (m_nWidth - i > 0 && m_nHeight - i > 0) {
      AlphaBlend(scratch->GetDC(), i / 2, i, m_nWidth - i, m_nHeight - i, layer->GetDC(), 0, 0, srcW, srcH, m_blend);
    }
    BitBlt(dc, 0, 0, m_nWidth, m_nHeight, scratch->GetDC(), 0, 0, SRCCOPY);
    Sleep(kFadeFrameMs);
  }
  // Back to full strength, since PaintAccentChooser blends with m_blend without setting this value
  // itself.
  m_blend.SourceConstantAlpha = 255;
  BitBlt(dc, 0, 0, m_nWidth, m_nHeight, m_capture.GetDC(), 0, 0, SRCCOPY);
  ShowWindow(m_hWnd, SW_HIDE);
}

// Draws the bubble over the captured background while it is shown, and otherwise prepares it as a
// layer for the fade. The background picture is chosen again from text and size; AlphaBlend
// stretches it if the bubble has other dimensions.
void CFloatingOSD::PaintBubble(HDC dc) {
  const bool small = m_szText2[0] == 0 && m_nWidth <= m_imageSize[Hint1].cx && m_nHeight <= m_imageSize[Hint1].cy;
  const Image background = small ? Hint1 : Hint2;
  const SIZE bg = m_imageSize[background];
  HDC work = m_work.GetDC();
  if (work == nullptr) return;
  m_fonts[0].Select(work);
  const int imageW = [this] {
    int w = 0;
    GetBitmapSize(m_hBubbleImage, &w, nullptr);
    return w;
  }();
  int imageH = 0;
  GetBitmapSize(m_hBubbleImage, nullptr, &imageH);
  if (m_bShown) {
    m_blend.SourceConstantAlpha = 255;
    BitBlt(work, 0, 0, m_nWidth, m_nHeight, m_capture.GetDC(), 0, 0, SRCCOPY);
    AlphaBlend(work, 0, 0, m_nWidth, m_nHeight, m_images[background].GetDC(), 0, 0, bg.cx, bg.cy, m_blend);
    if (m_hBubbleImage != nullptr) {
      AlphaBlendArgb(m_work.GetBitmap(), (m_nWidth - imageW) / 2, (m_nHeight - imageH) / 2, imageW, imageH,
                     m_hBubbleImage, 0, 0, imageW, imageH);
    } else {
      TYPHRA_LOG(2, u"[CFloatingOSD::PaintBubble] -- 1\n");
      DrawBubbleText();
    }
    BitBlt(dc, 0, 0, m_nWidth, m_nHeight, work, 0, 0, SRCCOPY);
  } else {
    // The capture is left out here because FadeOut puts it under every frame itself; the layer
    // must carry its own alpha, which is why the text gets one below.
    BitBlt(work, 0, 0, m_nWidth, m_nHeight, m_images[background].GetDC(), 0, 0, SRCCOPY);
    if (m_hBubbleImage != nullptr) {
      AlphaBlendArgb(m_work.GetBitmap(), (m_nWidth - imageW) / 2, (m_nHeight - imageH) / 2, imageW, imageH,
                     m_hBubbleImage, 0, 0, imageW, imageH);
    } else {
      TYPHRA_LOG(2, u"[CFloatingOSD::PaintBubble] -- 2\n");
      DrawBubbleText();
      SetAlphaForColor(m_work.GetBitmap(), m_textColour);
    }
    // The source is the background's size, but never more than the work surface holds.
    FadeOut(dc, &m_frame, &m_work, std::min<int>(bg.cx, m_nWidth), std::min<int>(bg.cy, m_nHeight), 3);
  }
  m_fonts[0].Restore();
}

void CFloatingOSD::DrawBubbleText() {
  HDC work = m_work.GetDC();
  RECT rect{0, 0, m_nWidth, m_nHeight};
  if (m_szText2[0] != 0) {
    rect.top += g_nBubbleTextInset;
    DrawTextW(work, m_szText2, -1, &rect, DT_CENTER | DT_NOPREFIX);
    rect.bottom -= g_nBubbleTextInset;
    DrawTextW(work, m_szText, -1, &rect, DT_CENTER | DT_BOTTOM | DT_NOPREFIX);
  } else {
    DrawTextW(work, m_szText, -1, &rect, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  }
}

// May be called before every bubble: it creates the surface only if there is none, and does
// nothing when the overlay is not bound.
void CFloatingOSD::Resume() {
  EnterCriticalSection(&m_lock);
  if (m_bBound) {
    if (InitFrameBuffer() == nullptr) TYPHRA_LOG(2, u"[CFloatingOSD::Resume] InitFrameBuffer() failed.\n");
    if (m_hSurface == nullptr) {
      if (m_pfnCreateSurface(m_hOverlay, &m_desc, &m_hSurface) == 0) {
        RECT whole{0, 0, m_nFrameWidth, m_nFrameHeight};
        // The frame is cleared before the surface is first updated, so no old picture shows up.
        // Zero is fully transparent.
        FillArgbRect(FrameBuffer(), m_nFrameWidth, m_nFrameHeight, &whole, 0);
        m_pfnUpdateOverlay(m_hOverlay, m_hSurface, &m_update);
      } else {
        m_hSurface = nullptr;
        TYPHRA_LOG(2, u"[CFloatingOSD::Resume] VORNICDPOLCreateSurface() failed.\n");
      }
    }
  }
  LeaveCriticalSection(&m_lock);
}

// Gives up the surface and the frame memory until the next Resume; the lock keeps the paint thread
// from drawing into them meanwhile.
void CFloatingOSD::Suspend() {
  EnterCriticalSection(&m_lock);
  if (m_bBound) {
    if (m_hSurface != nullptr) m_pfnReleaseSurface(m_hOverlay, m_hSurface);
    m_hSurface = nullptr;
    FreeFrameBuffer();
    // Nothing is left in the frame: the next bubble starts from a cleared one.
    m_rcLastDrawn = m_rcLastBubble = RECT{};
    // A size of zero differs from that of a real bubble, so the next request clears the frame and
    // makes its work surfaces anew.
    m_lastDrawnSize = SIZE{};
  }
  LeaveCriticalSection(&m_lock);
}

// ---- overlay mode: the paint thread ------------------------------------------------------------

DWORD OsdThreadProc(LPVOID parameter) {
  auto* osd = static_cast<CFloatingOSD*>(parameter);
  MSG msg{};
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
  SetEvent(osd->m_hThreadReady);
  std::deque<UINT_PTR> pending;
  // The comparison ends the loop both on WM_QUIT, which gives 0, and on an error, which gives -1.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    EnterCriticalSection(&osd->m_lock);
    if (msg.message == WM_OSD_PAINT) {
      if (msg.wParam == 0) {
        osd->PaintBubbleOverlay();
      } else if (msg.wParam == 1) {
        osd->PaintAccentOverlay();
      } else if (msg.wParam == 2) {
        osd->PaintStringOverlay();
      }
    } else if (msg.message == WM_OSD_HIDELATER) {
      // Without a window each call makes a separate timer, so every release has its own entry in
      // pending.
      pending.push_back(SetTimer(nullptr, 0, kHideDelay, nullptr));
    } else if (msg.message == WM_TIMER) {
      // All timers have the same delay, so one entry is taken off for each that fires. KillTimer
      // is needed because a timer repeats.
      if (!pending.empty()) pending.pop_front();
      KillTimer(nullptr, msg.wParam);
      // Only the last outstanding release clears the display, and only with no key down. After two
      // releases 20 ms apart the first timer leaves one entry and does nothing; the second clears.
      if (pending.empty() && osd->m_nPressCount == 0) osd->ClearOverlay();
    }
    LeaveCriticalSection(&osd->m_lock);
  }
  for (UINT_PTR timer : pending) KillTimer(nullptr, timer);
  return 1;
}

// Puts a finished picture into the frame, turning picture and position when the screen is rotated,
// and updates the overlay. The angle is read each time because the screen may have been turned
// since the last call.
void CFloatingOSD::PlaceInFrame(CTempDC* work, int x, int y, int w, int h) {
  // The size before turning, which PaintBubbleOverlay compares with the next request.
  m_lastDrawnSize = SIZE{w, h};
  m_nRotation = GetRotation();
  const int fw = m_nFrameWidth, fh = m_nFrameHeight;
  HBITMAP bitmap = work->GetBitmap();
  RECT r{x, y, x + w, y + h};
  if (m_nRotation != 0) {
    HBITMAP rotated = nullptr;
    if (m_nRotation == 1) {
      rotated = RotateBitmap90(bitmap, 0);
      // In a 480 by 800 frame, a picture 60 by 40 at 100, 200 goes to left 480 - 40 - 200 = 240
      // and top 100, and covers 40 by 60: width and height change places.
      r = RECT{fw - h - y, x, fw - y, x + w};
    } else if (m_nRotation == 2) {
      rotated = RotateBitmap90(bitmap, 1);
      r = RECT{y, fh - w - x, y + h, fh - x};
    } else {
      // Half a turn is made of two quarter turns, and the picture in between has to be deleted.
      HBITMAP quarter = RotateBitmap90(bitmap, 0);
      rotated = quarter != nullptr ? RotateBitmap90(quarter, 0) : nullptr;
      if (quarter != nullptr) DeleteObject(quarter);
      r = RECT{fw - w - x, fh - h - y, fw - x, fh - y};
    }
    // m_frame takes over the turned copy, so the previous one is freed first; otherwise every
    // paint would leak a bitmap.
    m_frame.DeleteAttached();
    m_frame.Attach(rotated);
    m_bRotatedCopy = rotated != nullptr;
    bitmap = rotated;
  }
  BlitDibToArgb(FrameBuffer(), fw, fh, r.left, r.top, r.right - r.left, r.bottom - r.top, bitmap, 0, 0);
  if (m_hSurface != nullptr) m_pfnUpdateOverlay(m_hOverlay, m_hSurface, &m_update);
  // Kept in frame coordinates, so ClearOverlay can wipe it even if the screen has been turned
  // since.
  m_rcLastDrawn = r;
}

// Paints the oldest waiting request, with m_lock held by the thread loop. It returns false when
// the queue is empty, as happens after requests were dropped.
bool CFloatingOSD::PaintBubbleOverlay() {
  m_nState = StateBubble;
  if (m_requests.empty()) return false;
  m_bShown = TRUE;
  const BubbleRequest request = m_requests.front();
  m_requests.pop_front();
  // Wipes the previous bubble first, as the new one may stand over a different key.
  FillArgbRect(FrameBuffer(), m_nFrameWidth, m_nFrameHeight, &m_rcLastBubble, 0);
  // The work surfaces are reused while the size stays the same; text colour and mode are set only
  // when they are made.
  if (request.w != m_lastDrawnSize.cx || request.h != m_lastDrawnSize.cy) {
    RECT whole{0, 0, m_nFrameWidth, m_nFrameHeight};
    FillArgbRect(FrameBuffer(), m_nFrameWidth, m_nFrameHeight, &whole, 0);
    m_work.CreateDIB(request.w, request.h, 32);
    m_mask.CreateDIB(request.w, request.h, 16);
    for (CTempDC* surface : {&m_work, &m_mask}) {
      SetTextColor(surface->GetDC(), m_textColour);
      SetBkMode(surface->GetDC(), TRANSPARENT);
    }
  }
  Image background;
  if (request.image != nullptr) {
    background = request.w == m_imageSize[Hint2].cx ? Hint2 : Hint1;
  } else if (request.text2[0] != 0 || Length(request.text) >= 4) {
    background = Hint2;
  } else {
    // The request carries no picture number, so it is worked out from the width. A short text on a
    // wide key has the width of Hint2 but gets Hint1, which is then stretched: from 80 to 100
    // wide, the ends stay 30 and the middle grows from 20 to 40.
    background = request.w == m_imageSize[AccBg].cx ? AccBg : Hint1;
  }
  CTempDC* source = &m_images[background];
  if (request.w > m_imageSize[background].cx) {
    m_images[background].StretchThreeSlice(&m_focus, kBubbleSliceEnd, request.w);
    source = &m_focus;
  }
  BitBlt(m_work.GetDC(), 0, 0, request.w, request.h, source->GetDC(), 0, 0, SRCCOPY);
  if (request.image != nullptr) {
    int iw = 0, ih = 0;
    GetBitmapSize(request.image, &iw, &ih);
    AlphaBlendArgb(m_work.GetBitmap(), (request.w - iw) / 2, (request.h - ih) / 2, iw, ih, request.image, 0, 0, iw, ih);
  } else {
    RECT whole{0, 0, request.w, request.h};
    // The mask is reused between requests, so the last text has to be painted over before the new
    // one is drawn.
    FillRect(m_mask.GetDC(), &whole, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DrawRequestText(request);
    CopyRgb565ToArgb(m_work.GetBitmap(), 0, 0, request.w, request.h, m_mask.GetBitmap(), 0, 0, request.w, request.h, 0);
  }
  PlaceInFrame(&m_work, request.x, request.y, request.w, request.h);
  // Remembered apart from m_rcLastDrawn, which a chooser overwrites too.
  m_rcLastBubble = m_rcLastDrawn;
  return true;
}

void CFloatingOSD::DrawRequestText(const BubbleRequest& request) {
  HDC mask = m_mask.GetDC();
  RECT rect{0, 0, request.w, request.h};
  if (request.text2[0] != 0) {
    m_fonts[1].Select(mask);
    rect.top += g_nBubbleTextInset;
    DrawTextW(mask, request.text2, -1, &rect, DT_CENTER | DT_NOPREFIX);
    m_fonts[0].Select(mask);
    rect.bottom -= g_nBubbleTextInset;
    DrawTextW(mask, request.text, -1, &rect, DT_CENTER | DT_BOTTOM | DT_NOPREFIX);
    m_fonts[0].Restore();
  } else if (request.text[0] == u' ') {
    m_fonts[2].Select(mask);
    DrawTextW(mask, request.text + 1, -1, &rect, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    m_fonts[2].Restore();
  } else {
    m_fonts[0].Select(mask);
    DrawTextW(mask, request.text, -1, &rect, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    m_fonts[0].Restore();
  }
}

// Wipes what was drawn last and updates the overlay. A second call does nothing, because the first
// clears m_bShown. Callers may already hold the lock, as a critical section can be entered again
// by its owner.
void CFloatingOSD::ClearOverlay() {
  EnterCriticalSection(&m_lock);
  if (m_bShown && m_rcLastDrawn.right > m_rcLastDrawn.left) {
    FillArgbRect(FrameBuffer(), m_nFrameWidth, m_nFrameHeight, &m_rcLastDrawn, 0);
    if (m_hSurface != nullptr) m_pfnUpdateOverlay(m_hOverlay, m_hSurface, &m_update);
    // The turned copy is no longer needed once its picture is gone, so its memory is given back
    // here.
    if (m_nRotation != 0 && m_bRotatedCopy) {
      m_frame.DeleteAttached();
      m_bRotatedCopy = false;
    }
    m_bShown = FALSE;
  }
  LeaveCriticalSection(&m_lock);
}
