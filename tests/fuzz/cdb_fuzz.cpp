// The newer release's context ring: an image from outside (the input's first 1,600 bytes)
// is registered, then the rest of the input notes words and shortcuts, sets context texts
// and ends contexts. Every write the engine makes through the host is one unit inside the
// image, the context words stay within their 64 units, and a ring that was sound after
// registration stays sound after every operation. After each operation the list of next
// words is built from the ring: it stays within the list and leaves the ring as it was.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cdb_ops.h"
#include "cdbcheck.h"
#include "fuzz_support.h"
#include "rudb_ops.h"
#include "candidates/listbuild.h"
#include "stores/cdb.h"

namespace {

using namespace qwo;

std::vector<u8>* g_image = nullptr;

int Write(LinguisticContext*, u8* lastDestination, const u8* lastSource, u32 count) {
  u8* base = g_image->data();
  if (count != 2 || lastDestination < base + 1 || lastDestination >= base + g_image->size() ||
      (lastDestination - base) % 2 != 1) {
    fuzz::Broken("a ring write that is not one unit inside the image");
  }
  *lastDestination = *lastSource;
  *(lastDestination - 1) = *(lastSource - 1);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<u8> image(CdbMinImageSize, 0);
  const std::size_t imageBytes = size < image.size() ? size : image.size();
  std::memcpy(image.data(), data, imageBytes);
  g_image = &image;
  rudbops::Engine engine(nullptr, 0, nullptr);
  CdbRegister(engine.ctx(), image.data(), CdbMinImageSize, Write);
  const bool sound = cdbcheck::Inspect(image.data(), image.size()).ok();
  cdbops::Run(engine.ctx(), data + imageBytes, size - imageBytes, [&](const char* op) {
    const ContextWords& words = engine.ctx()->info->context;
    if (words.contextWordCount > ContextWordMax || words.contextPrevCount > ContextWordMax) {
      fuzz::Broken(std::string("context words longer than 64 units after ") + op);
    }
    const std::vector<u8> before = image;
    u8 count = 0;
    u8 defaultIndex = 0;
    const EngineStatus built = ListBuild(engine.ctx(), &count, &defaultIndex);
    if (count > engine.ctx()->info->listCapacity || (built == StatusOk && defaultIndex >= count)) {
      fuzz::Broken(std::string("a next-word list outside the list after ") + op);
    }
    if (image != before) fuzz::Broken(std::string("a list build changed the ring after ") + op);
    if (!sound) return;
    const cdbcheck::Report report = cdbcheck::Inspect(image.data(), image.size());
    if (!report.ok()) fuzz::Broken(std::string("an unsound ring after ") + op + ":\n" + report.Describe());
  });
  g_image = nullptr;
  return 0;
}
