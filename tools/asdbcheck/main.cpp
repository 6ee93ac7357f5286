// asdbcheck: checks an auto-substitution store image file and optionally lists
// its contents, or writes an image from a readable description.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "asdbcheck.h"
#include "store_tool.h"
#include "utf8_text.h"

namespace {

// Takes a stream so that main can capture the text as a string. The limits and directives named
// here repeat what ParseSource accepts and must change together with it.
void PrintUsage(std::ostream& out) {
  out << "usage: asdbcheck [--list] IMAGE\n"
         "       asdbcheck --write SOURCE IMAGE\n"
         "\n"
         "Checks an auto-substitution store image (for example QorAsDb.Adb): the records\n"
         "tile the record area, every pair lies in the region of its shortcut length, the\n"
         "six region fillers are in place, the pair count and free bytes match the header,\n"
         "every listed language owns one entry whose enabled count matches its bits, and\n"
         "the checksum matches a full recomputation.\n"
         "\n"
         "  --list    also print the header, the language entries and every record\n"
         "  --write   write IMAGE from the description in SOURCE, one directive a line:\n"
         "              size N                     image bytes (10240..49584, default 20480)\n"
         "              rotate N                   region 0 starts at area offset N\n"
         "              pair SHORTCUT<TAB>TEXT     a user pair (UTF-8)\n"
         "              language ID PAIRS [OFF...] a language entry, most recent first:\n"
         "                                         its built-in pair count and the pairs\n"
         "                                         switched off\n"
         "            '#' starts a comment line\n"
         "  --help    show this text\n"
         "\n"
         "Exit status: 0 when the image is sound (or was written), 1 when it breaks an\n"
         "invariant (or the source is refused), 2 on a usage or read error.\n";
}

std::string Utf8(const std::u16string& text) { return tooltext::UnitsToUtf8(text.data(), text.size()); }

// Region starts are printed as area offsets but records by image offset, which is 432 higher: a
// region 0 start of 0 appears in the record list at 432. If the inspection ended early, only the
// records walked until then are listed.
void PrintContents(const asdbcheck::Report& r) {
  std::cout << "regions";
  for (std::uint16_t s : r.regionStart) std::cout << ' ' << s;
  std::cout << "\nrecency";
  for (std::uint16_t l : r.recency) std::cout << ' ' << l;
  std::cout << '\n';
  for (int i = 0; i < asdbcheck::kLanguages; ++i) {
    const asdbcheck::Language& l = r.languages[i];
    // An inspection that stops before it reads the entries leaves them zero with empty bits, so
    // this test also keeps On from indexing an empty vector.
    if (l.id == 0 && l.pairs == 0) continue;
    std::cout << "language " << l.id << " pairs=" << l.pairs << " enabled=" << l.enabled << " off=";
    bool any = false;
    // Pairs from index 256 on have no bit and count as on, so they cannot appear in the off list.
    for (unsigned k = 0; k < l.pairs && k < asdbcheck::kBitmapPairs; ++k) {
      if (l.On(k)) continue;
      std::cout << (any ? "," : "") << k;
      any = true;
    }
    std::cout << (any ? "" : "-") << '\n';
  }
  for (const asdbcheck::Record& rec : r.records) {
    std::cout << rec.offset << ' ';
    switch (rec.kind) {
      case asdbcheck::RecordKind::Pair:
        std::cout << "pair region=" << rec.region << " \"" << Utf8(rec.shortcut) << "\" -> \""
                  << Utf8(rec.substitution) << "\"";
        break;
      case asdbcheck::RecordKind::FreeBlock:
        std::cout << "free " << rec.size;
        break;
      case asdbcheck::RecordKind::Filler:
        if (rec.regionStart) {
          std::cout << "region " << rec.region;
        } else {
          std::cout << "free 1";
        }
        break;
      case asdbcheck::RecordKind::Invalid:
        std::cout << "invalid";
        break;
    }
    std::cout << '\n';
  }
}

// Laying out starts only after a successful parse, so *why holds the message of the step that
// failed.
bool Build(const std::string& text, std::vector<std::uint8_t>* image, std::string* why) {
  asdbcheck::Source source;
  return asdbcheck::ParseSource(text, source, *why) && asdbcheck::Write(source, *image, *why);
}

// Returns the problems as text, empty when there are none. An empty image is accepted, since
// Inspect tests the size before it reads a byte.
std::string Check(const std::string& path, const std::vector<std::uint8_t>& image, bool list) {
  const asdbcheck::Report report = asdbcheck::Inspect(image.data(), image.size());
  if (list) PrintContents(report);
  // The pair count comes from the walk but the free bytes from the header, so for a damaged image
  // the two need not fit together.
  std::cout << path << ": " << image.size() << " bytes, " << report.pairs.size() << " user pairs, "
            << report.freeBytes << " free bytes\n";
  return report.Describe();
}

}  // namespace

int main(int argc, char** argv) {
  std::ostringstream usage;
  PrintUsage(usage);
  // The tool keeps only a pointer into this string, so it must live until RunStoreTool returns.
  const std::string text = usage.str();
  tooltext::StoreTool tool{"asdbcheck", text.c_str(), Check, Build};
  // Agrees with the exit status the usage text gives for a refused source.
  tool.refusedSourceExit = 1;
  return tooltext::RunStoreTool(tool, argc, argv);
}
