// cdbcheck: checks a context ring image file, prints it as a readable source, or
// writes an image from one.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cdbcheck.h"
#include "store_tool.h"

namespace {

// Writes to a stream so that main can capture the text in a string. The limits named here repeat
// those that Inspect checks and have to change together with them.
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

// Prints the summary, and with list the source, to standard output, and returns the problems as
// text; an empty result means that none was found. An image too short for a ring is summed up as 0
// units and writePos 0, because Inspect returns before it fills those fields.
std::string Check(const std::string& path, const std::vector<std::uint8_t>& image, bool list) {
  const cdbcheck::Report report = cdbcheck::Inspect(image.data(), image.size());
  if (list) std::cout << cdbcheck::Dump(image.data(), image.size());
  std::cout << path << ": " << image.size() << " bytes, " << report.ringLength << " units, writePos "
            << report.header.writePos << ", " << report.runs.size() << " words\n";
  return report.Describe();
}

// Passes the string on as the string_view that cdbcheck::Build takes. The qualified name matters:
// a plain Build would call this function again.
bool Build(const std::string& source, std::vector<std::uint8_t>* image, std::string* why) {
  return cdbcheck::Build(source, image, why);
}

}  // namespace

int main(int argc, char** argv) {
  std::ostringstream usage;
  PrintUsage(usage);
  // Kept in a named string because a pointer taken from usage.str() directly would dangle once
  // that statement ended.
  const std::string text = usage.str();
  const tooltext::StoreTool tool{"cdbcheck", text.c_str(), Check, Build};
  return tooltext::RunStoreTool(tool, argc, argv);
}
