// Wordkeep: the word list program.
#include <string>

#include <platform/kernel.h>
#include <platform/menus.h>
#include <platform/text.h>

#include "Wordkeep.h"
#include "scenix/SxScript.h"

int main(int argc, char** argv) {
  // Headless runs name a script of keys, soft keys, menu choices, answers and snapshots;
  // without one the program opens and closes.
  if (!SxScriptInstallForProgram()) return 1;
  // The shell's taskbar across the top of the screen, with its close box.
  PlatformCreateTaskbar();
  std::u16string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += u' ';
    commandLine += Utf8ToUtf16(argv[i]);
  }
  return SxScriptExitCode(WordkeepMain(WordkeepInstance(), nullptr, commandLine.c_str(), SW_SHOW));
}
