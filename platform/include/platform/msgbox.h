// Message boxes and beeps, answered and recorded without a screen.
//
// MessageBoxW shows nothing: it gives the next answer a script or test queued with
// PlatformMessageBoxAnswer, or the box's default button when none is queued (also when
// the queued answer is not one of the box's buttons). Every box and beep is written to the
// debugger output and kept in the feedback log of the process.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SETFOREGROUND 0x00010000u

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Gives the button chosen (IDOK, IDYES, ...); 0 for an unknown button set.
PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// type: a MB_ICON value, MB_OK, or 0xFFFFFFFF for the simple beep.
PLATFORM_API BOOL MessageBeep(UINT type);

// Queues the answer of the next message box (answers are used in the order queued).
PLATFORM_API void PlatformMessageBoxAnswer(int answer);
PLATFORM_API void PlatformClearMessageBoxAnswers();
// The feedback log, in order, one line each (UTF-8):
//   "beep 0x00000010"
//   "messagebox 0x00000124 \"caption\" \"text\" -> 6"   (" (default)" when no answer was queued)
PLATFORM_API std::vector<std::string> PlatformFeedbackLog();
PLATFORM_API void PlatformClearFeedbackLog();
