// The newer release's user-data stream: the input is a stream imported into an empty user
// word store and an empty substitution store (user pairs on). Every write the engine makes
// stays inside one of the two images, both stay sound, and the stores' export in calls of
// 256 bytes equals their export in one call.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "rudb_ops.h"
#include "asdbcheck.h"
#include "rudbcheck.h"
#include "stores/asdb.h"
#include "stores/rudb.h"
#include "stores/userdata.h"

namespace {

using namespace qwo;

std::vector<u8>* g_images[2] = {};

int Write(LinguisticContext*, u8* lastDestination, const u8* lastSource, u32 count) {
  for (std::vector<u8>* image : g_images) {
    u8* base = image->data();
    if (count != 0 && lastDestination >= base && lastDestination < base + image->size() &&
        static_cast<std::size_t>(lastDestination - base) + 1 >= count) {
      for (u32 i = 0; i < count; ++i) *(lastDestination - i) = *(lastSource - i);
      return 0;
    }
  }
  fuzz::Broken("a store write outside the images");
}

std::vector<u8> Export(LinguisticContext* ctx, u32 capacity) {
  u32 bytes = 0, records = 0;
  UserDataExportSize(ctx, &bytes, &records);
  std::vector<u8> out, buffer(capacity);
  UserDataExportState state{};
  for (u32 done = 0; done < records;) {
    u32 written = 0;
    u16 n = 0;
    if (UserDataExport(ctx, buffer.data(), capacity, &written, nullptr, &state, &n) != StatusOk || n == 0) {
      fuzz::Broken("an export that stopped after " + std::to_string(done) + " of " + std::to_string(records) +
                   " records");
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    done += n;
  }
  // The size told in advance is exact, but never below 256 for a store with records.
  const bool sized = records == 0 ? out.empty() : out.size() == bytes || (bytes == 256 && out.size() < 256);
  if (!sized) fuzz::Broken("an export of another size than told");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<u8> image(RudbMinImageSize, 0), asdb(AsdbMinImageSize, 0);
  g_images[0] = &image;
  g_images[1] = &asdb;
  rudbops::Engine engine(image.data(), static_cast<u16>(image.size()), Write);
  AsdbRegister(engine.ctx(), asdb.data(), static_cast<u16>(asdb.size()), Write);
  AsdbEnableUserPairs(engine.ctx());
  std::vector<u8> stream(data, data + size);
  u16 imported = 0, rejected = 0;
  UserDataImport(engine.ctx(), stream.data(), static_cast<u32>(stream.size()), nullptr, &imported, &rejected);
  const rudbcheck::Report report = rudbcheck::Inspect(image.data(), image.size());
  if (!report.ok()) fuzz::Broken("an unsound image after the import:\n" + report.Describe());
  const asdbcheck::Report pairs = asdbcheck::Inspect(asdb.data(), asdb.size());
  if (!pairs.ok()) fuzz::Broken("an unsound substitution store after the import:\n" + pairs.Describe());
  if (Export(engine.ctx(), 256) != Export(engine.ctx(), 1 << 20)) fuzz::Broken("a resumed export that differs");
  g_images[0] = g_images[1] = nullptr;
  return 0;
}
