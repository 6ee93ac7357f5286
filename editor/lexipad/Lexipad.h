// The editor program's start-up: one instance, a main window, and the dictionary dialog run
// modally on it.
#pragma once

#include "platform/window.h"

inline constexpr const char16_t* kEditorClassName = u"User Dictionary";
// String resources.
inline constexpr UINT kStringTitle = 1001;
inline constexpr UINT kStringOk = 1004;
inline constexpr UINT kStringCancel = 1005;
inline constexpr int kTitleChars = 99;

// The program's strings as LoadString gives them: the length copied (cut to capacity - 1,
// terminated), 0 for an unknown id.
int LoadEditorString(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);
// The soft-key bar of the dialog (menu bar 129): OK, Cancel.
void RegisterEditorSoftKeys(HINSTANCE instance);
// The main window class; its atom, 0 on failure.
ATOM RegisterEditorClass(HINSTANCE instance, LPCWSTR className);
// False when a running instance was brought forward instead, or the main window could not
// be made; else the dialog has run and the quit message is posted.
bool EditorInitInstance(HINSTANCE instance);
// The whole program: start-up, then the message loop; gives the quit code (0 on failure).
int EditorMain(HINSTANCE instance);
