// Writes seed inputs of the user-data stream fuzz target into a folder: the export of
// stores the engine filled with user and reorder words and pairs, and a stream of hand-made records
// of every kind the import reads (with a truncated one at its end).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "rudb_ops.h"
#include "stores/asdb.h"
#include "stores/rudb.h"
#include "stores/userdata.h"

namespace {

using namespace qwo;
using Bytes = std::vector<std::uint8_t>;

// One record on the wire: the tag, the value's length in two bytes with the high byte first, then
// the value. Framed(1, {0, 2}) gives 1, 0, 2, 0, 2. Frames nest, and an outer length counts the
// headers of the frames inside it. A value must stay below 65536 bytes for its length to fit.
Bytes Framed(std::uint8_t tag, const Bytes& value) {
  Bytes out = {tag, static_cast<std::uint8_t>(value.size() >> 8), static_cast<std::uint8_t>(value.size() & 0xFF)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Exported() {
  std::vector<u8> image(RudbMinImageSize, 0);
  rudbops::Engine engine(image.data(), static_cast<u16>(image.size()), nullptr);
  Bytes ops;
  for (int i = 0; i < 60; ++i) {
    // Every third word is a reorder word, which makes 20 of the 60.
    ops.push_back(i % 3 == 0 ? rudbops::AddReorder : rudbops::Add);
    const int length = 2 + i % 10;
    // Run adds 1 to this byte, so lengths of 2 to 11 units are stored as 1 to 10.
    ops.push_back(static_cast<std::uint8_t>(length - 1));
    // Values below 26 are letters and 255 is U+00E9, here as the second unit of every seventh
    // word: i = 0 gives 'a', U+00E9.
    for (int k = 0; k < length; ++k) ops.push_back(static_cast<std::uint8_t>(k == 1 && i % 7 == 0 ? 255 : (i + k * 5) % 26));
  }
  rudbops::Run(engine.ctx(), ops.data(), ops.size(), [](const char*) {});
  std::vector<u8> asdb(AsdbMinImageSize, 0);
  AsdbRegister(engine.ctx(), asdb.data(), static_cast<u16>(asdb.size()), nullptr);
  AsdbEnableUserPairs(engine.ctx());
  const char16_t* const pairs[][2] = {{u"im", u"I'm"}, {u"brb", u"be right back"}, {u"caf\u00e9", u"coffee"},
                                      {u"u", u"you"}, {u"lengthyone", u"\u20ac and more"}};
  for (const auto& [shortcut, substitution] : pairs) {
    const std::u16string a(shortcut), b(substitution);
    AsdbAddPair(engine.ctx(), reinterpret_cast<const u16*>(a.data()), reinterpret_cast<const u16*>(b.data()),
                static_cast<u16>(a.size()), static_cast<u16>(b.size()));
  }
  // One call with 64 KiB of room takes the export, so the state is not used to resume; the buffer
  // is then cut to the bytes written.
  Bytes out(1 << 16);
  UserDataExportState state{};
  u32 written = 0;
  u16 records = 0;
  UserDataExport(engine.ctx(), out.data(), static_cast<u32>(out.size()), &written, nullptr, &state, &records);
  out.resize(written);
  return out;
}

Bytes HandMade() {
  const Bytes len2 = {0, 2};
  // The first record's value is two inner frames of 5 bytes each, so it starts 1, 0, 10. The last
  // entry is written without Framed because its header must lie: it promises 40 bytes and 3
  // follow. It has to stay last, or the records after it would supply the bytes it lacks.
  return Join({
      Framed(1, Join({Framed(1, len2), Framed(4, {'a', 'b'})})),
      Framed(3, Join({Framed(1, len2), Framed(2, {0xFA, 0x0A}), Framed(3, {0xC3, 0xA9, 'x'})})),
      Framed(4, Join({Framed(1, {3}), Framed(2, {0, 90}), Framed(3, {0, 9}), Framed(4, {0xE2, 0x82, 0xAC, 'o', 'k'})})),
      Framed(9, {1, 2, 3}),
      Framed(3, Join({Framed(7, {0}), Framed(1, len2), Framed(3, {'c', 0xF0})})),
      Framed(5, Join({Framed(1, {0, 9}), Framed(2, {0, 40}), Framed(3, {0, 39}), Framed(4, Bytes(32, 0xFE))})),
      Framed(6, Join({Framed(1, {0, 2}), Framed(2, {'i', 'm'}), Framed(3, {0, 3}), Framed(4, {'I', '\'', 'm'})})),
      Framed(5, Join({Framed(1, {0, 7}), Framed(2, {1, 44}), Framed(4, {0x0F, 0xF0})})),
      Bytes{3, 0, 40, 1, 0, 2},
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: userdata_seeds FOLDER\n", stderr);
    return 2;
  }
  const std::pair<const char*, Bytes> seeds[] = {{"exported", Exported()}, {"records", HandMade()}};
  for (const auto& [name, bytes] : seeds) {
    // The folder must already exist, since opening a file does not create it.
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return 1;
  }
  return 0;
}
