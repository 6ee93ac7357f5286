// TyphraSettings: the text input settings program.
#include "TyphraSettings.h"
#include "scenix/SxScript.h"

int main() {
  // Headless runs name a script of pen events and snapshots in the environment.
  if (!SxScriptInstallForProgram()) return 1;
  return SxScriptExitCode(SettingsMain(nullptr));
}
