// cudbcheck: checks a Chinese user phrase database block, lists it as a readable
// source, or writes a block from one.
#include <iostream>

#include "cudbcheck.h"
#include "store_tool.h"

namespace {

// Wires the block inspector and the block builder into one command line tool. main bundles the
// tool's name, the help text and two callbacks and hands them to RunStoreTool with the program's
// arguments. Check turns the bytes of one block into a printed summary and a problem text, while
// Build goes in as it stands, as the way from source text to block bytes. The code here keeps no
// state between calls.
const char kUsage[] =
    "usage: cudbcheck [--list] BLOCK\n"
    "       cudbcheck --write SOURCE BLOCK\n"
    "\n"
    "Checks a Chinese user phrase database block (the host's user phrase file): the size\n"
    "word matches the file (8192..65535 bytes, in either byte order), the 44 bucket starts\n"
    "lie in the area in circle order, records and free runs tile the area without crossing\n"
    "a bucket start, the bucket counts and free bytes match, frequencies lie in 1..64000,\n"
    "no bucket holds a phrase twice, the stroke-index buckets are in code order, and the\n"
    "sum matches a full recomputation.\n"
    "\n"
    "  --list    also print the block as a source\n"
    "  --write   write BLOCK from the readable SOURCE instead:\n"
    "              size 8192                 block bytes (default 8192)\n"
    "              swapped                   header in the other byte order\n"
    "              tag N, changeCounter N, updateCounter N, threshold N (default 64)\n"
    "              rotate N                  area offset of bucket 0\n"
    "              record B learned|composed|added FREQ CODE...\n"
    "              free B N                  a free run of N bytes in bucket B\n"
    "              freeat B                  the unused space goes to bucket B\n"
    "                                        (default: an equal share to every bucket)\n"
    "              sum N                     the stored sum (default the right one)\n"
    "            '#' starts a comment line\n"
    "  --help    show this text\n"
    "\n"
    "Exit status: 0 when the block is sound (or was written), 1 when it breaks an\n"
    "invariant, 2 on a usage, read, source or write error.\n";

// Prints to standard output but returns the problems to the caller; listing, summary and problem
// text all come from a single Inspect pass, so they describe the same reading of the block.
std::string Check(const std::string& path, const std::vector<std::uint8_t>& image, bool list) {
  const cudbcheck::Report report = cudbcheck::Inspect(image.data(), image.size());
  if (list) std::cout << cudbcheck::Dump(report);
  std::size_t records = 0;
  // Free runs sit in the same list, so the comparison's 0 or 1 is added: learned, free, added
  // gives 2 phrases.
  for (const cudbcheck::Record& r : report.records) records += r.kind != cudbcheck::Kind::Free;
  std::cout << path << ": " << image.size() << " bytes, " << records << " phrases, " << report.header.freeBytes
            << " free bytes, change counter " << report.header.changeCounter << '\n';
  return report.Describe();
}

}  // namespace

int main(int argc, char** argv) {
  // The members are filled by position, so their order must follow StoreTool's declaration.
  const tooltext::StoreTool tool{"cudbcheck", kUsage, Check, cudbcheck::Build};
  return tooltext::RunStoreTool(tool, argc, argv);
}
