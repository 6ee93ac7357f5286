// TyphraSettings: the text input settings program.
#include "TyphraSettings.h"
#include "scenix/SxScript.h"

int main() {
  // Headless runs name a script of pen events and snapshots in the environment.
  if (!SxScriptInstallFromEnvironment()) return 1;
  // Without one nothing could ever reach the program (there is no screen, and no other
  // process's messages arrive), so it runs as with an empty script: the list opens and closes.
  static SxScript none;
  if (SxScriptInstalled() == nullptr) SxScriptInstall(&none);
  return SettingsMain(nullptr);
}
