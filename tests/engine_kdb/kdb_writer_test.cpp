// The keyboard database writer: its source reader, the layout it writes, the tool.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "kdb_test_host.h"
#include "support.h"

namespace kdbtest {
namespace {

// Feeds small source texts to the parser and the builder and checks the refusals, the bytes
// written and the command-line tool. ParseSource turns text into a model and names a line in its
// errors; Build turns the model into file bytes and names page, region and block where it can. The
// layout tests then follow the offsets inside the built bytes by hand instead of asking the
// engine. This smallest valid source is extended by the header test and written to disk for the
// tool; its second column has no key, which a key-list block allows.
const char Minimal[] =
    "keyboard 0x0A09\n"
    "page 0 0 99 49\n"
    "region 0 0 99 49\n"
    "keys 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\n"
    "key 0 0 49 49 \"abc\"\n";

// One refused source and how its error must begin, used for both the parser and the builder. Text
// after that beginning may change without breaking a case.
struct ErrorCase {
  std::string source;
  std::string message;  // expected beginning of the error
};

TEST(KdbWriterTest, SourceErrorsNameTheLine) {
  const std::string head = "keyboard 0x0A09\npage 0 0 99 49\nregion 0 0 99 49\n";
  // Each number in a message is the line where the fault shows. Columns count from 0, so with cols
  // 2 a cell in column 2 is already a bad number.
  const ErrorCase cases[] = {
      {"", "line 0: no keyboard line"},
      {"keyboard 0x0A09\nbogus 1\n", "line 2: unknown line bogus"},
      {"keyboard 0x0A09\nregion 0 0 1 1\n", "line 2: region outside a page"},
      {head + "key 0 0 9 9 \"a\"\n", "line 4: not inside a keys block"},
      {head + "keys 0 0 99 49 rows 1 cols 2 cellw 50\n", "line 4: a block needs rows, cols, cellw and cellh"},
      {head + "keys 0 0 99 49 rows 1 cols 2 cellw 50 cellh x\n", "line 4: option cellh needs a number"},
      {head + "keys 0 0 99 49 rows 1 cols 1 cellw 1 cellh 1\nkey 0 0 9 9 \"ab\n", "line 5: unterminated string"},
      {head + "keys 0 0 99 49 rows 1 cols 1 cellw 1 cellh 1\nkey 0 0 9 9 \"a\" kind 2\n",
       "line 5: the characters must come last"},
      {head + "keys 0 0 99 49 rows 1 cols 1 cellw 1 cellh 1\nkey 0 0 9 99999 \"a\"\n", "line 5: bad number 99999"},
      {head + "grid 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\nlist a \"a\"\nlist b \"b\"\ncell 0 0 a b\n",
       "line 7: a neighbour needs a weight"},
      {head + "grid 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\nlist a \"a\"\ncell 0 0 q\n", "line 6: unknown list q"},
      {head + "grid 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\nlist a \"a\"\ncell 2 0 a\n", "line 6: bad number 2"},
      {head + "grid 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\nlist a \"a\"\nlist a \"b\"\n",
       "line 6: list a given twice"},
      {head + "keys 0 0 99 49 rows 1 cols 1 cellw 1 cellh 1\nkey 0 0 9 9 \"\\q\"\n", "line 5: unknown escape"},
  };
  // Every case gets a fresh model and error text, and the EXPECT checks let the remaining cases
  // run after a failure.
  for (const ErrorCase& c : cases) {
    kdbwrite::Keyboard kb;
    std::string error;
    EXPECT_FALSE(kdbwrite::ParseSource(c.source, &kb, &error)) << c.source;
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.source;
  }
}

TEST(KdbWriterTest, BuildRefusesWhatReadersCannotUse) {
  const std::string head = "keyboard 0x0A09\npage 0 0 99 49\nregion 0 0 99 49\n";
  // These sources all parse, and only Build can refuse them. The long strings have 17 characters,
  // one over the limit, and the wide blocks span 300 cells of size 1, whatever their cols or rows
  // say.
  const ErrorCase cases[] = {
      {"keyboard 0x0A09\n", "no pages"},
      {"keyboard 0x0A09\npage 0 0 9 9\n", "page 0 has no keys"},
      {head + "keys 0 0 99 49 rows 0 cols 1 cellw 1 cellh 1\nkey 0 0 9 9 \"a\"\n",
       "page 0 region 0 block 0: a block needs rows"},
      {head + "keys 0 0 99 49 rows 1 cols 1 cellw 1 cellh 1\nkey 0 0 9 9 \"abcdefghijklmnopq\"\n",
       "page 0 region 0 block 0: a key of more than 16 characters must be of kind 6"},
      {head + "grid 0 0 99 49 rows 1 cols 1 cellw 100 cellh 50\nlist a \"abcdefghijklmnopq\"\ncell 0 0 a\n",
       "page 0 region 0 block 0: list a has more than 16 characters"},
      {head + "grid 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\nlist a \"a\"\ncell 0 0 a\n",
       "page 0 region 0 block 0: grid cell 1 0 has no keys"},
      {head + "grid 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\nlist a \"a\"\nauto\n",
       "page 0 region 0 block 0: list a has no rectangle"},
      // A tap 256 cells in would read column 0 again.
      {"keyboard 0x0A09\npage 0 0 299 9\nregion 0 0 299 9\nkeys 0 0 299 9 rows 1 cols 255 cellw 1 cellh 10\n"
       "key 0 0 299 9 \"a\"\n",
       "page 0 region 0 block 0: a block spans more than 256 cells"},
      {"keyboard 0x0A09\npage 0 0 9 299\nregion 0 0 9 299\ngrid 0 0 9 299 rows 1 cols 1 cellw 10 cellh 1\n"
       "list a \"a\"\ncell 0 0 a\n",
       "page 0 region 0 block 0: a block spans more than 256 cells"},
      {head + "keys 0 0 99 49 rows 1 cols 1 cellw 100 cellh 50\nfunc 0 0 9 9 code 0\n",
       "page 0 region 0 block 0: a function key needs a code other than 0"},
  };
  for (const ErrorCase& c : cases) {
    kdbwrite::Keyboard kb;
    std::string error;
    // Asserted so that a source the parser already rejects cannot pass for a refusal by Build.
    ASSERT_TRUE(kdbwrite::ParseSource(c.source, &kb, &error)) << error;
    Bytes out;
    EXPECT_FALSE(kdbwrite::Build(kb, &out, &error)) << c.source;
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.source;
  }
}

TEST(KdbWriterTest, HeaderAndSignature) {
  // The header lines may follow the keys, since they are appended to a complete source here.
  kdbwrite::Keyboard kb = Model(std::string(Minimal) + "name \"Pad\"\ncontent 4 2\nvariant 3\nwords 7 8\n");
  Bytes b = KdbFromModel(kb);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "Pad");
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(b[32], 2);
  EXPECT_EQ(b[33], 3);
  EXPECT_EQ(Be16(b, 34), 1);
  EXPECT_EQ(b[40], 4);
  EXPECT_EQ(b[41], 2);
  EXPECT_EQ(b[43], 3);
  // The id lies low byte first, 0x0A09 as 09 0A, whereas the page count and the two words after it
  // are big-endian.
  EXPECT_EQ(b[44], 0x09);
  EXPECT_EQ(b[45], 0x0A);
  EXPECT_EQ(Be16(b, 46), 1);
  EXPECT_EQ(Be16(b, 48), 7);
  EXPECT_EQ(Be16(b, 50), 8);
  // The file has room for only the low 16 bits of the 32-bit hash.
  EXPECT_EQ(Be16(b, 38), kdbwrite::IntegrityHash(b) & 0xFFFF);
  // The hash is h * 65599 + byte over everything but the checksum itself.
  u32 h = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    // Bytes 38 and 39 hold the checksum, which cannot cover itself. They are left out altogether,
    // not hashed as zeros, and the product wraps at 32 bits.
    if (i != 38 && i != 39) h = b[i] + h * 65599u;
  }
  EXPECT_EQ(kdbwrite::IntegrityHash(b), h);
}

// Key-list cells share table entries (cell (c, r) reads entry c * (r + 1)): each
// entry lists the keys of every cell that reads it.
TEST(KdbWriterTest, KeyListCellEntriesAreShared) {
  Bytes b = Kdb(
      "keyboard 0x0A09\n"
      "page 0 0 149 39\n"
      "region 0 0 149 39\n"
      "keys 0 0 149 39 rows 2 cols 3 cellw 50 cellh 20\n"
      "key 0 0 49 19 \"a\"\nkey 50 0 99 19 \"b\"\nkey 100 0 149 19 \"c\"\n"
      "key 0 20 49 39 \"d\"\nkey 50 20 99 39 \"e\"\nkey 100 20 149 39 \"f\"\n");
  u32 block = BlockOffset(b, 0, 0, 0);
  // The table's offset and the record offsets in it both count from the start of the block.
  u16 table = Be16(b, block + 16);
  auto entry = [&](int i) {
    u32 rec = block + Be16(b, block + table + 2 * i);
    std::string keys;
    // A record is a count byte followed by two-byte key indexes, here shown as letters: index 0 is
    // a, index 5 is f.
    for (int k = 0; k < b[rec]; ++k) keys += static_cast<char>('a' + Be16(b, rec + 1 + 2 * k));
    return keys;
  };
  EXPECT_EQ(entry(0), "ad");
  EXPECT_EQ(entry(1), "b");
  EXPECT_EQ(entry(2), "ce") << "cells (2, 0) and (1, 1)";
  // With two rows and three columns the products are 0, 1, 2 and 4, so no cell reads entry 3. It
  // still needs a record, with a count of 0.
  EXPECT_EQ(entry(3), "");
  EXPECT_EQ(entry(4), "f");
}

TEST(KdbWriterTest, AutoCellsWeighNeighboursByDistance) {
  // The cells are 12 wide and the lists 24, so a covers cells 0 and 1, b covers 2 and 3, and c
  // covers 4 and 5.
  kdbwrite::Keyboard kb = Model(
      "keyboard 0x0D09\n"
      "page 0 0 71 19\n"
      "region 0 0 71 19\n"
      "grid 0 0 71 19 rows 1 cols 6 cellw 12 cellh 20\n"
      "list a at 0 0 23 19 \"a\"\n"
      "list b at 24 0 47 19 \"b\"\n"
      "list c at 48 0 71 19 \"c\"\n"
      "cell 5 0 c a:7\n"
      "auto reach 20 max 1\n");
  Bytes b = KdbFromModel(kb);
  u32 block = BlockOffset(b, 0, 0, 0);
  // A grid block keeps its table offset at 18, where the key-list block above has it at 16.
  u16 table = Be16(b, block + 18);
  auto cell = [&](int i) {
    u32 rec = block + Be16(b, block + table + 2 * i);
    std::vector<std::pair<int, int>> pairs;
    // Each pair is a list index and a weight byte, with the cell's own list first at 255.
    for (int k = 0; k < b[rec]; ++k) pairs.push_back({b[rec + 1 + 2 * k], b[rec + 2 + 2 * k]});
    return pairs;
  };
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(cell(0), (P{{0, 255}, {1, 30}}));
  EXPECT_EQ(cell(1), (P{{0, 255}, {1, 175}})) << "c is out of reach";
  // c would be in reach as well, as far from cell 2 as b is from cell 0, but a is nearer and takes
  // the only place.
  EXPECT_EQ(cell(2), (P{{1, 255}, {0, 175}})) << "max 1 keeps the nearest of a and c";
  EXPECT_EQ(cell(5), (P{{2, 255}, {0, 7}})) << "a cell line wins over auto";
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  // popen reads only standard output, so error output is redirected into it to catch the messages.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  // The status stays as the caller set it, which is why the test starts with -1.
  if (pipe == nullptr) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) out += line;
  // pclose waits for the command and returns a wait status that must be unpacked. A command ended
  // by a signal gives -1.
  int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST(KdbWriterTest, CommandLineTool) {
  testing_support::TempFolder dir;
  std::string source = dir.path() + "/keyboard.kdbsrc", output = dir.path() + "/keyboard.kdb";
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool runs.
    std::ofstream(source) << Minimal;
  }
  int status = -1;
  RunCommand(std::string(KDBWRITE_PATH) + " " + source + " " + output, &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(output, std::ios::binary);
  // The extra parentheses keep this line from being read as a function declaration.
  Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, Kdb(Minimal));

  {
    std::ofstream(source) << "keyboard 0x0A09\npage 0 0 9 9\nfoo\n";
  }
  std::string message = RunCommand(std::string(KDBWRITE_PATH) + " " + source + " " + output, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("line 3: unknown line foo"), std::string::npos) << message;
  message = RunCommand(std::string(KDBWRITE_PATH) + " --help", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(message.find("usage: kdbwrite SOURCE OUTPUT"), std::string::npos);
}

}  // namespace
}  // namespace kdbtest
