// Driving programs without a screen: a script of pen events, keys, soft keys, rotations,
// waits on the platform clock and snapshots, run while the program waits for messages.
//
// Text form, one command a line; '#' starts a comment. A position is "X Y" (screen
// coordinates) or "@ID" (the centre of what shows of the control, list row or child window
// with that id in the innermost running dialog, else in the topmost window):
//   down POS | move POS | up POS | tap POS   pen down / move / up, tap = down then up
//   key VK [DATA]                            a hardware key down and up (decimal or 0x
//                                            hex; DATA the key-down's key data): an open
//                                            popup menu or the foreground window's soft-key
//                                            bar takes it, else the focus window, else the
//                                            dialog / top window
//   char CODE                                one character (WM_CHAR) to the focus window
//   text TEXT                                the rest of the line (up to a '#'), typed
//                                            character by character into the focus window
//   softkey N                                a tap on soft key N (1 or 2) of the dialog,
//                                            else of the foreground window's soft-key bar
//   menu ID                                  chooses item ID of the open popup menu
//   answer yes|no|ok|cancel|retry|abort|ignore|N
//                                            the answer of the next message box (queued)
//   rotate                                   swaps the screen's width and height and sends
//                                            WM_SETTINGCHANGE 0x3002 to the top-level windows
//   screen W H                               the same with that size
//   wait MS                                  moves the platform clock (timers fire)
//   snap FILE                                a PNG of the screen as it shows (title bar,
//                                            dialog, soft-key bar, open menu); a relative
//                                            FILE is under the script's folder
//
// A step runs when every message waiting has been handled. When the steps are used up,
// a running dialog is closed (WM_CLOSE) and, once none is left, SxGetMessage answers as
// for WM_QUIT, so a headless program ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

class SxScript {
 public:
  SxScript() = default;
  SxScript(const SxScript&) = delete;
  SxScript& operator=(const SxScript&) = delete;

  // Adds the commands of a text; FALSE with "line N: reason" in *error (and nothing
  // added) when a line cannot be read.
  BOOL Parse(const std::string& text, std::string* error);
  BOOL LoadFile(const std::string& hostPath, std::string* error);

  // The same steps from code.
  void PenDown(int x, int y);
  void PenMove(int x, int y);
  void PenUp(int x, int y);
  void Tap(int x, int y);
  void PenDownAt(int id);
  void PenMoveAt(int id);
  void PenUpAt(int id);
  void TapAt(int id);
  void Key(UINT virtualKey, LPARAM keyData = 0);
  void Char(WCHAR character);
  void Text(const std::u16string& text);
  void SoftKey(int n);
  void MenuItem(UINT id);
  void Answer(int answer);
  void Rotate();
  void Screen(int width, int height);
  void Wait(DWORD milliseconds);
  void Snap(const std::string& hostPath);
  // Any code, for instance checks while a dialog runs.
  void Call(std::function<void()> step);

  // Runs the next step; FALSE when none is left.
  BOOL RunNext();
  BOOL Done() const { return m_next >= m_steps.size(); }
  size_t StepCount() const { return m_steps.size(); }
  // What went wrong while running (a missing control, a failed snapshot...), one line each.
  const std::vector<std::string>& Errors() const { return m_errors; }

 private:
  struct Step {
    std::string text;
    std::function<BOOL(SxScript&, std::string*)> run;
  };
  void Add(std::string text, std::function<BOOL(SxScript&, std::string*)> run);

  std::vector<Step> m_steps;
  size_t m_next = 0;
  std::vector<std::string> m_errors;
  std::string m_folder;  // of the script file, for relative snapshot names
};

// Makes the script the one SxGetMessage runs (null: none), also for the platform's modal
// dialogs (DialogBoxParamW); gives the one before.
SxScript* SxScriptInstall(SxScript* script);
SxScript* SxScriptInstalled();
// A headless program's start: when TYPHRA_SCENE_SCRIPT names a script file, loads and
// installs it and puts the platform clock on manual. FALSE only when the file is named
// but cannot be read (with the reason on the debugger output).
BOOL SxScriptInstallFromEnvironment();
// A program's start: as above, and without a named script an empty one, since nothing could
// ever reach a program headless (no screen, no other process's input): it opens and closes,
// and says on the debugger output how a script is named.
BOOL SxScriptInstallForProgram();
// A program's end: its exit code, or 1 when a step of the installed script failed (each
// failure has been reported), so a scripted run cannot pass while doing nothing.
int SxScriptExitCode(int programResult);

// GetMessageW for programs and dialogs that a script may drive: a waiting message first;
// else the installed script's next step; without a script, waits as GetMessageW does.
// FALSE for WM_QUIT, and once an installed script is used up and no dialog is left.
BOOL SxGetMessage(MSG* msg);

// The screen rectangle of the part that shows of a control (or list row) of the innermost
// running scene dialog by id, else of a child window of the topmost window with that id;
// FALSE when there is none or nothing of it shows.
BOOL SxFindScreenRect(int id, RECT* rect);
