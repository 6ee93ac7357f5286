// The headless programs' scripts (TYPHRA_SCENE_SCRIPT): any text is read as commands or
// refused with the line and the reason.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "scenix/SxScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SxScript script;
  std::string error;
  if (!script.Parse(std::string(reinterpret_cast<const char*>(data), size), &error) &&
      error.rfind("line ", 0) != 0) {
    fuzz::Broken("a script was refused without its line: " + error);
  }
  return 0;
}
