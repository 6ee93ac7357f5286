// The newer release's substitution store: an image from outside (the input's first 10,240
// bytes) is registered over a language database with built-in pairs, then the rest of the
// input drives pair operations on it. The inspector checks the image after registration
// and after every operation, and every write the engine makes through the host stays
// inside the image.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asdb_ops.h"
#include "asdbcheck.h"
#include "fuzz_support.h"
#include "stores/asdb.h"

namespace {

using namespace qwo;

std::vector<u8>* g_image = nullptr;

int Write(LinguisticContext*, u8* lastDestination, const u8* lastSource, u32 count) {
  fuzz::StoreWrite(g_image->data(), g_image->size(), lastDestination, lastSource, count);
  return 0;
}

void Check(const std::vector<u8>& image, const char* after) {
  const asdbcheck::Report report = asdbcheck::Inspect(image.data(), image.size());
  if (!report.ok()) fuzz::Broken(std::string("an unsound image after ") + after + ":\n" + report.Describe());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<u8> image(AsdbMinImageSize, 0);
  const std::size_t imageBytes = size < image.size() ? size : image.size();
  std::memcpy(image.data(), data, imageBytes);
  g_image = &image;
  asdbops::Engine engine(image.data(), static_cast<u16>(image.size()), Write);
  Check(image, "registration");
  asdbops::Run(engine.ctx(), data + imageBytes, size - imageBytes, [&](const char* op) { Check(image, op); });
  g_image = nullptr;
  return 0;
}
