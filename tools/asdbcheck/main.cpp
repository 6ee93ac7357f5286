// asdbcheck: checks an auto-substitution store image file and optionally lists
// its contents, or writes an image from a readable description.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "asdbcheck.h"
#include "read_file.h"
#include "utf8_text.h"

namespace {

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

void PrintContents(const asdbcheck::Report& r) {
  std::cout << "regions";
  for (std::uint16_t s : r.regionStart) std::cout << ' ' << s;
  std::cout << "\nrecency";
  for (std::uint16_t l : r.recency) std::cout << ' ' << l;
  std::cout << '\n';
  for (int i = 0; i < asdbcheck::kLanguages; ++i) {
    const asdbcheck::Language& l = r.languages[i];
    if (l.id == 0 && l.pairs == 0) continue;
    std::cout << "language " << l.id << " pairs=" << l.pairs << " enabled=" << l.enabled << " off=";
    bool any = false;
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

int WriteImage(const char* sourcePath, const char* imagePath) {
  std::string text, why;
  if (!tooltext::ReadWholeFile(sourcePath, &text, &why)) {
    std::cerr << "asdbcheck: cannot read " << sourcePath << ": " << why << '\n';
    return 2;
  }
  asdbcheck::Source source;
  std::vector<std::uint8_t> image;
  if (!asdbcheck::ParseSource(text, source, why) || !asdbcheck::Write(source, image, why)) {
    std::cerr << "asdbcheck: " << sourcePath << ": " << why << '\n';
    return 1;
  }
  std::ofstream out(imagePath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::cerr << "asdbcheck: cannot write " << imagePath << '\n';
    std::remove(imagePath);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  std::vector<const char*> paths;
  bool write = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage(std::cout);
      return 0;
    }
    if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else if (std::strcmp(argv[i], "--write") == 0) {
      write = true;
    } else if (argv[i][0] == '-') {
      PrintUsage(std::cerr);
      return 2;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (write) {
    if (list || paths.size() != 2) {
      PrintUsage(std::cerr);
      return 2;
    }
    return WriteImage(paths[0], paths[1]);
  }
  if (paths.size() != 1) {
    PrintUsage(std::cerr);
    return 2;
  }
  const char* path = paths[0];
  std::string bytes, why;
  if (!tooltext::ReadWholeFile(path, &bytes, &why)) {
    std::cerr << "asdbcheck: cannot read " << path << ": " << why << '\n';
    return 2;
  }
  const std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  const asdbcheck::Report report = asdbcheck::Inspect(image.data(), image.size());
  if (list) PrintContents(report);
  std::cout << path << ": " << image.size() << " bytes, " << report.pairs.size() << " user pairs, "
            << report.freeBytes << " free bytes\n";
  if (report.ok()) {
    std::cout << "ok\n";
    return 0;
  }
  std::cout << report.Describe();
  return 1;
}
