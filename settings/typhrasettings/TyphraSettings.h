// The settings program's start-up: one instance, a main window, and the main list run
// modally on it; the program ends when the list closes.
#pragma once

#include "platform/window.h"

// Resources.
inline constexpr int kTitleChars = 99;  // of the main window title
inline constexpr UINT kAcceleratorCount = 2;
extern const ACCEL kSettingsAccelerators[kAcceleratorCount];
// The About box (dialog 105): its caption, its controls, how the shell sets it up.
inline constexpr const char16_t* kAboutCaption = u"About TyphraSettings";
inline constexpr int kAboutIconControl = 201;
inline constexpr int kAboutVersionControl = 202;
inline constexpr int kAboutThirdLineControl = 203;
// SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU
inline constexpr DWORD kAboutDialogFlags = 0x2D;
// The About box's end when it is closed rather than confirmed.
inline constexpr INT_PTR kAboutClosed = 16;

// The soft-key bars of the main list (102) and the pages (108).
void RegisterSettingsMenuBars(HINSTANCE instance);
ATOM RegisterSettingsClass(HINSTANCE instance, LPCWSTR className);
// False when a running instance was brought forward instead, or the main window could not
// be made; else the main list has run and closed, and the quit message is posted.
bool SettingsInitInstance(HINSTANCE instance);
// The whole program: start-up, then the message loop with the accelerators; gives the quit
// code (0 when start-up ended the program).
int SettingsMain(HINSTANCE instance);
// The main window after start-up (null before).
HWND SettingsMainWindow();

LRESULT SettingsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The About box's procedure: TRUE for the messages it handles.
INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the About box modally over owner; gives how it ended (IDOK, kAboutClosed), -1 when it
// cannot be shown.
INT_PTR RunAboutBox(HINSTANCE instance, HWND owner);
