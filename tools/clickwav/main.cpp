// clickwav: writes the keyboard's click sound, a short tone that dies away, as a 16-bit
// mono PCM WAV file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "usage: clickwav [--rate HZ] [--ms MS] [--tone HZ] OUT.wav\n"
    "Writes a click: a tone of --tone Hz (default 2000) for --ms milliseconds (default 12),\n"
    "falling away exponentially, as 16-bit mono PCM at --rate samples a second (default\n"
    "22050).\n";

// Low byte first, the order WAV files use: 0x1234 is stored as 34 12. Bits above the lower 16 are
// dropped.
void Put16(std::vector<unsigned char>* out, unsigned v) {
  out->push_back(static_cast<unsigned char>(v));
  out->push_back(static_cast<unsigned char>(v >> 8));
}

// The low half goes first, which together with Put16 gives the four bytes in rising order of
// weight.
void Put32(std::vector<unsigned char>* out, std::uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}

// For the four-letter chunk names: exactly four characters are copied, without the terminating
// zero, so text must not be shorter.
void PutText(std::vector<unsigned char>* out, const char* text) { out->insert(out->end(), text, text + 4); }

// Accepts only a text that is a decimal number to its end and lies within min and max, both
// included: "12x" fails because *end is 'x'. A number too large for long comes back from strtol as
// the limit of long and fails the range test. On failure *value is unchanged.
bool Number(const char* text, long min, long max, long* value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || v < min || v > max) return false;
  *value = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long rate = 22050, ms = 12, tone = 2000;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Null for anything but the three numeric options, which share the parsing below.
    long* target = a == "--rate" ? &rate : a == "--ms" ? &ms : a == "--tone" ? &tone : nullptr;
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (target != nullptr) {
      if (i + 1 >= argc || !Number(argv[++i], 1, 192000, target)) {
        std::fprintf(stderr, "clickwav: %s takes a number from 1 to 192000\n", a.c_str());
        return 2;
      }
    } else if (path == nullptr && !a.empty() && a[0] != '-') {
      path = argv[i];
    } else {
      std::fputs(kHelp, stderr);
      return 2;
    }
  }
  // Samples cannot carry a tone above half their rate; at 22050 the highest accepted is 11025. The
  // limit on ms also keeps rate * ms within 192000 * 10000 = 1920000000, which fits a 32-bit long.
  if (path == nullptr || ms > 10000 || tone * 2 > rate) {
    std::fputs(path == nullptr ? kHelp : "clickwav: the tone must be below half the rate, the click at most 10 s\n",
               stderr);
    return 2;
  }
  // Rounded down: the defaults give 22050 * 12 / 1000 = 264 samples. A result of 0 skips the loop,
  // so nothing is divided by it.
  const std::uint32_t samples = static_cast<std::uint32_t>(rate * ms / 1000);
  std::vector<unsigned char> data;
  const double pi = 3.14159265358979323846;
  for (std::uint32_t n = 0; n < samples; ++n) {
    double t = static_cast<double>(n) / static_cast<double>(rate);
    // Falls from 1 to nearly e^-5, about 0.007, whatever the length, so the peak of 12000 ends
    // near 81.
    double fall = std::exp(-5.0 * static_cast<double>(n) / static_cast<double>(samples));
    long v = std::lround(12000.0 * fall * std::sin(2.0 * pi * static_cast<double>(tone) * t));
    Put16(&data, static_cast<unsigned>(static_cast<std::int16_t>(v)) & 0xFFFFu);
  }
  std::vector<unsigned char> file;
  PutText(&file, "RIFF");
  // Counts everything after this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
  // chunk's head and the samples. The default click gives 36 + 528 = 564.
  Put32(&file, static_cast<std::uint32_t>(36 + data.size()));
  PutText(&file, "WAVE");
  PutText(&file, "fmt ");
  // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
  Put32(&file, 16);
  Put16(&file, 1);  // PCM
  Put16(&file, 1);  // mono
  Put32(&file, static_cast<std::uint32_t>(rate));
  // Bytes a second, then bytes per sample frame and bits per sample; all three follow from 16-bit
  // mono and must change together.
  Put32(&file, static_cast<std::uint32_t>(rate * 2));
  Put16(&file, 2);
  Put16(&file, 16);
  PutText(&file, "data");
  Put32(&file, static_cast<std::uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  FILE* f = std::fopen(path, "wb");
  // Closing is checked too, since buffered bytes may reach the disk only then.
  if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "clickwav: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
