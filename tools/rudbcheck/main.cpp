// rudbcheck: checks a user word database image file and optionally lists its records.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "read_file.h"
#include "rudbcheck.h"
#include "utf8_text.h"

namespace {

// Loads an image file into memory, has Inspect examine it and prints what the returned report
// holds: the records if asked for, a summary line, then the verdict. Checking and printing are
// kept apart, as nothing here interprets the image bytes. The usage text goes to the stream the
// caller picks, standard output for help and standard error for a wrong call.
void PrintUsage(std::ostream& out) {
  out << "usage: rudbcheck [--list] IMAGE\n"
         "\n"
         "Checks a user word database image (for example QorRudb.Rdb): the records tile\n"
         "the record area, every word lies in the bucket of its length, the word counts\n"
         "and free bytes match the header, the bucket markers are in place and the\n"
         "checksum matches a full recomputation.\n"
         "\n"
         "  --list   also print every record in walk order\n"
         "  --help   show this text\n"
         "\n"
         "Exit status: 0 when the image is sound, 1 when it breaks an invariant,\n"
         "2 on a usage or read error.\n";
}

std::string Utf8(const std::vector<std::uint16_t>& text) { return tooltext::UnitsToUtf8(text.data(), text.size()); }

void PrintRecords(const rudbcheck::Report& report) {
  for (const rudbcheck::Record& r : report.records) {
    // The offset counts from the start of the image, header included, while problem messages give
    // offsets within the record area.
    std::cout << r.offset << ' ';
    switch (r.kind) {
      case rudbcheck::RecordKind::UserWord:
        std::cout << "user bucket=" << r.bucket << " freq=" << r.frequency << " \"" << Utf8(r.text) << "\"";
        break;
      case rudbcheck::RecordKind::ReorderWord:
        // The int makes a language held in a byte print as a number rather than a character.
        std::cout << "reorder bucket=" << r.bucket << " freq=" << r.frequency << " lang=" << int{r.language}
                  << " \"" << Utf8(r.text) << "\"";
        break;
      case rudbcheck::RecordKind::FreeByte:
        // Bucket markers and single free bytes share the same byte value, so only the flag set
        // during the walk tells them apart.
        std::cout << (r.marker ? "marker" : "free 1");
        break;
      case rudbcheck::RecordKind::FreeBlock:
        std::cout << "free " << r.size;
        break;
      case rudbcheck::RecordKind::Invalid:
        std::cout << "invalid";
        break;
    }
    std::cout << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage(std::cout);
      return 0;
    }
    if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else if (argv[i][0] == '-' || path) {
      // A second path lands here as well as an unknown option.
      PrintUsage(std::cerr);
      return 2;
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    PrintUsage(std::cerr);
    return 2;
  }
  std::string bytes, why;
  if (!tooltext::ReadWholeFile(path, &bytes, &why)) {
    std::cerr << "rudbcheck: cannot read " << path << ": " << why << '\n';
    return 2;
  }
  const std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  const rudbcheck::Report report = rudbcheck::Inspect(image.data(), image.size());
  // Comes before the verdict, so a damaged image still shows the records reached before the walk
  // stopped.
  if (list) PrintRecords(report);
  const rudbcheck::Header& h = report.header;
  // These counts are what the header claims, not what the walk found.
  std::cout << path << ": " << image.size() << " bytes, " << h.userWordCount << " user words, "
            << h.reorderWordCount << " reorder words, " << h.freeBytes << " free bytes\n";
  if (report.ok()) {
    std::cout << "ok\n";
    return 0;
  }
  std::cout << report.Describe();
  return 1;
}
