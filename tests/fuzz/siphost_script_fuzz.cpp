// siphost's pen-event scripts: any text is read as steps or refused with a reason.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<siphost::Step> steps;
  std::string error;
  if (!siphost::ParseScript(in, "fuzz", &steps, &error)) {
    if (error.empty()) fuzz::Broken("a script was refused without a reason");
    return 0;
  }
  for (const siphost::Step& step : steps) {
    if (step.Describe().empty()) fuzz::Broken("a step read from a script describes as nothing");
  }
  return 0;
}
