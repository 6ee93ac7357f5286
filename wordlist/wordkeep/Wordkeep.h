// Wordkeep, the word list program: one full-screen instance that shows the user's own words,
// narrows them by key presses, adds, edits, deletes and imports them.
#pragma once

#include <platform/types.h>
#include <platform/window.h>

// Window class of the main window and name of the single-instance mutex; title of the main
// window.
inline constexpr WCHAR kWordkeepClassName[] = u"QWO Wordkeep Cls";
inline constexpr WCHAR kWordkeepMainTitle[] = u"QWO";

// Resources and controls.
enum : int {
  kWordkeepDialog = 3002,
  kWordkeepListBar = 3055,  // menu and soft-key bar of list mode
  kWordkeepEditBar = 3050,  // menu and soft-key bar of add and edit mode
  kIdcEdit = 4004,
  kIdcList = 4005,
  kIdcCaption = 4006,
};

// Commands.
enum : WORD {
  kCmdLeftSoftKey = 3100,
  kCmdRightSoftKey = 3101,
  kCmdAdd = 3102,
  kCmdEdit = 3103,
  kCmdExit = 3104,
  kCmdDeleteAll = 3105,
  kCmdDelete = 3106,
};

// The list posts this to the dialog for the key filter.
inline constexpr UINT kKeyFilterMessage = WM_USER + 2;

// The import path: 125 characters and the terminator.
inline constexpr int kImportPathUnits = 126;

enum class CommandLine {
  NoImport,  // no switch, or too short
  Import,    // the path is in the buffer
  TooLong,   // the path does not fit the buffer: nothing is imported
};

// "-i" or "/i" (either case) directly followed by the path of a word file; the path is cut
// at the first character that is not a letter, a digit, a backslash, a dot or a blank.
// path receives the path (empty unless Import); it holds kImportPathUnits units.
CommandLine ParseCommandLine(LPCWSTR commandLine, LPWSTR path);

// The module the program's dialog, menu and soft-key bar templates are registered under
// (registered at the first call).
HINSTANCE WordkeepInstance();

// Creates the single-instance mutex; when another instance holds it, brings that
// instance's dialog forward (*alreadyRunning = true). FALSE when no mutex can be had, or
// the other instance's window is not found in 5 attempts of 500 ms.
BOOL ActivateRunningInstance(LPCWSTR className, LPCWSTR title, bool* alreadyRunning);

// The part of the screen the program may cover: the input panel's visible desktop, less a
// soft-key bar when the panel is hidden; the work area when there is no panel information.
void WorkAreaFromSip(RECT* rect);
// A capability of the screen's device context; -1 without one.
int GetScreenDeviceCaps(int index);
bool IsPortraitScreen();

// The program: gives the quit message's value (0).
int WordkeepMain(HINSTANCE instance, HINSTANCE previous, LPCWSTR commandLine, int showCommand);
