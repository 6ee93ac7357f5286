// The one-way command channel to the application-side input method (a key-down and a
// key-up of virtual key 0x18 with the command number in the scan-code bits, posted to the
// keyboard target), the policies about target windows, the named events that tell other
// processes about the keyboard, and the scrolling that moves the focused field out from
// under the keyboard.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

// The virtual key that carries a command.
constexpr WPARAM kImeCommandKey = 0x18;

enum ImeCommand : DWORD {
  ImeCmdBeforeString = 41,     // a whole string goes through SendString next
  ImeCmdInput = 112,           // a tap or key number went to the input module (prediction on)
  ImeCmdModuleReady = 113,     // a new input module was made at a layout change
  ImeCmdSelect = 114,          // the panel was selected; the keyboard window is published
  ImeCmdDeselect = 115,        // the panel was deselected; the input module is gone
  ImeCmdMultitapInput = 116,   // a key number went to the 12-key module (prediction off)
  ImeCmdMultitapCommit = 117,  // a pending multi-tap character is committed
  ImeCmdQwipOff = 119,
  ImeCmdQwipOn = 120,
  ImeCmdExtOpen = 122,        // the Ext popup opens; 123 follows
  ImeCmdLayoutRefresh = 123,
  ImeCmdQwipOffByUser = 125,
  ImeCmdQwipOnByUser = 126,
};

// The key messages' lParam of a command: key-down and key-up (bit 31).
constexpr LPARAM ImeCommandKeyDownParam(DWORD command) { return static_cast<LPARAM>(command) << 16; }
constexpr LPARAM ImeCommandKeyUpParam(DWORD command) {
  return static_cast<LPARAM>((command << 16) | 0x80000000u);
}

// Posts the command to the keyboard target unless it is blacklisted for commands; the
// result of the last post.
BOOL SendImeCommand(DWORD command);

// Blacklist conditions.
enum BlacklistCondition : DWORD {
  BlacklistBookEdit = 0,    // "Edit" in "FBAR" in "BOOKWIN": no style re-check
  BlacklistDialogEdit = 1,  // control 1049 "Edit" in a "Dialog": no style set
  BlacklistCommands = 2,    // "CameraTest": no commands
};
// 1 when the window is blacklisted under the condition (any other condition always holds).
BOOL IsBlacklisted(HWND window, DWORD condition);

// The named events "_KeyPress", "_KeyPressDone" and "EventForSwoopa".
void CreateTouchEvents();
void SignalKeyPressEvent();
void SignalTouchEvent();
void CloseTouchEvents();

// Scrolls the focused input field into the visible part of the screen on a short-lived
// thread. setFocus 1 remembers window as the focus window first.
void StartAutoScroll(BOOL setFocus, HWND window);
// The scroll thread; it takes the record (the focus window and its container) and frees it.
DWORD AutoScrollThreadProc(LPVOID record);
// Tests of the remembered focus window and of a scroll container.
BOOL IsInputControl();
BOOL IsDialogScroller(HWND window);
BOOL IsSpecialWindow(HWND window);

// Whether a scroll thread is running (for tests that wait for it by the platform clock).
bool IsAutoScrollRunning();
// The remembered focus window.
HWND AutoScrollFocusWindow();
// Back to the start values: events closed, no remembered focus window, the file search
// for "\Welcome.not" done again.
void ResetImeCommandState();
