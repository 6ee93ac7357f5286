// cdbcheck: checks a context ring image file, prints it as a readable source, or
// writes an image from one.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cdbcheck.h"
#include "read_file.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: cdbcheck [--list] IMAGE\n"
         "       cdbcheck --write SOURCE IMAGE\n"
         "\n"
         "Checks a context ring image (for example QorCdb.Cdb): the size word matches the\n"
         "file, which is even and 1600..65534 bytes; the write position lies in the ring\n"
         "with a blank before it and at it; no word is longer than 64 units; the change\n"
         "count is even.\n"
         "\n"
         "  --list    also print the image as a source (header, the text from the write\n"
         "            position on, every word at its ring index)\n"
         "  --write   write IMAGE from the readable SOURCE instead:\n"
         "              size 3200            bytes of the image (default 3200)\n"
         "              sizeWord 3000        the size word, when it is to differ from size\n"
         "              changeCount 8        (default 0)\n"
         "              writePos 12          (default 0)\n"
         "              reserved 000000000000  six header bytes in hex (default 0)\n"
         "              word 0 \"hello\"       units from ring index 0 on; the rest are blanks\n"
         "            texts are UTF-8 with \\\" \\\\ and \\uXXXX; '#' starts a comment\n"
         "  --help    show this text\n"
         "\n"
         "Exit status: 0 when the image is sound (or was written), 1 when it breaks an\n"
         "invariant, 2 on a usage, read, source or write error.\n";
}

int Write(const char* sourcePath, const char* imagePath) {
  std::string source, why;
  if (!tooltext::ReadWholeFile(sourcePath, &source, &why)) {
    std::cerr << "cdbcheck: cannot read " << sourcePath << ": " << why << '\n';
    return 2;
  }
  std::vector<std::uint8_t> image;
  if (!cdbcheck::Build(source, &image, &why)) {
    std::cerr << "cdbcheck: " << sourcePath << ": " << why << '\n';
    return 2;
  }
  std::ofstream out(imagePath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::cerr << "cdbcheck: cannot write " << imagePath << '\n';
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  bool write = false;
  std::vector<const char*> paths;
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
  if (write ? (list || paths.size() != 2) : paths.size() != 1) {
    PrintUsage(std::cerr);
    return 2;
  }
  if (write) return Write(paths[0], paths[1]);
  const char* path = paths[0];
  std::string bytes, why;
  if (!tooltext::ReadWholeFile(path, &bytes, &why)) {
    std::cerr << "cdbcheck: cannot read " << path << ": " << why << '\n';
    return 2;
  }
  const std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  const cdbcheck::Report report = cdbcheck::Inspect(image.data(), image.size());
  if (list) std::cout << cdbcheck::Dump(image.data(), image.size());
  std::cout << path << ": " << image.size() << " bytes, " << report.ringLength << " units, writePos "
            << report.header.writePos << ", " << report.runs.size() << " words\n";
  if (report.ok()) {
    std::cout << "ok\n";
    return 0;
  }
  std::cout << report.Describe();
  return 1;
}
