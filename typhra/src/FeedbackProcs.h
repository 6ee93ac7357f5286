// The feedback procedures keys name in their feedback attribute: a bubble above the key
// while it is pressed and, after a long press, a chooser of accented characters or of
// web-address endings whose choice is sent when the pen is lifted. All of it goes through
// the one floating display; without one the procedures do nothing.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

class AbstractKey;

// Both corners through ClientToScreen of the window.
void KeyRectToScreen(HWND window, const RECT* rect, RECT* out);

void FloatingPropProc(AbstractKey* key, DWORD code);
void FloatingCharProc(AbstractKey* key, DWORD code);
void FloatingShiftProc(AbstractKey* key, DWORD code);
void FloatingQwipProc(AbstractKey* key, DWORD code);
void FloatingP12SpcProc(AbstractKey* key, DWORD code);
void FloatingLangProc(AbstractKey* key, DWORD code);
void FloatingPageKeyProc(AbstractKey* key, DWORD code);
void FloatingUrlLProc(AbstractKey* key, DWORD code);
