// What a tap on a character key does: a character to the focused application through the
// host, a tap or key number to the input module plus a command, a string, a virtual key or
// a web-address ending.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

class AbstractKey;
class SipMgr;

void SendCharProc(AbstractKey* key);
void SendRegCharProc(AbstractKey* key);
void SendP12CharProc(AbstractKey* key);
void SendMultiCharProc(AbstractKey* key);
void SendPropProc(AbstractKey* key);
void UrlLProc(AbstractKey* key);

// Timer 1 of the keyboard window: arms timer 2 (the Ext popup is placed again) and tells
// the target to refresh its layout.
void LayoutTimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time);
// Starts (or restarts) timer 1 of the keyboard window: the layout refresh 300 ms later.
void StartLayoutRefreshTimer(HWND keyboardWindow);

// Whether the window's text does not end in '.' (yes for no window or no text).
bool TextLacksFinalDot(HWND window);

// Back from a symbol layout to the user's text layout, repainted at once.
void ReturnToTextLayout(SipMgr* mgr);
// Back from a one-shot shift: every key of the layout to its unshifted state.
void ClearOneShotShift(SipMgr* mgr);
