// The context ring inspector and writer: the faults it must name and the
// sources it must refuse; a dump builds back into the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdbcheck.h"

namespace {

// A refused source is only recorded as a failure here, since EXPECT_TRUE does not leave the
// function; the caller still gets the image and runs on with it.
std::vector<std::uint8_t> Build(const std::string& source) {
  std::vector<std::uint8_t> image;
  std::string error;
  EXPECT_TRUE(cdbcheck::Build(source, &image, &error)) << error;
  return image;
}

TEST(Cdbcheck, NamesEachBrokenInvariant) {
  struct Case {
    std::string source;
    std::string problem;  // part of the one problem expected
  } cases[] = {
      {"size 1600\nsizeWord 3200\n", "imageSize 3200 differs"},
      {"size 1400\nsizeWord 1400\n", "not an even number in 1600..65534"},
      {"size 1600\nchangeCount 3\n", "changeCount 3 is odd"},
      {"size 1600\nwritePos 794\n", "writePos 794 lies outside"},
      {"size 1600\nwritePos 3\nword 0 \"abc\"\n", "before writePos 3 is not a blank"},
      {"size 1600\nwritePos 5\nword 0 \"abc\"\nword 5 \"de\"\n", "at writePos 5 is the rest of a word"},
      {"size 1600\nwritePos 100\nword 0 \"" + std::string(65, 'a') + "\"\n", "65 units at ring index 0"},
      // A word across the end of the ring is one word: 40 + 30 units are too many.
      {"size 1600\nwritePos 100\nword 754 \"" + std::string(70, 'a') + "\"\n", "70 units at ring index 754"},
  };
  // A source must yield one problem and no follow-up ones. The fatal size check also guards
  // problems[0], which would be out of range on an empty list.
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> image = Build(c.source);
    const cdbcheck::Report report = cdbcheck::Inspect(image.data(), image.size());
    ASSERT_EQ(report.problems.size(), 1u) << c.source << report.Describe();
    EXPECT_NE(report.problems[0].find(c.problem), std::string::npos) << report.problems[0];
  }
  const std::vector<std::uint8_t> tiny(13, 0);
  EXPECT_FALSE(cdbcheck::Inspect(tiny.data(), tiny.size()).ok());
  // "abc" fills 0..2, so index 4 before writePos 5 and index 5 itself are both blank, and "wxyz"
  // at 750..753 ends before the ring does at 793.
  const std::vector<std::uint8_t> sound = Build("size 1600\nwritePos 5\nword 0 \"abc\"\nword 750 \"wxyz\"\n");
  EXPECT_TRUE(cdbcheck::Inspect(sound.data(), sound.size()).ok());
}

TEST(Cdbcheck, RefusesBadSources) {
  const char* sources[] = {
      "size 1601\n",
      "size 70000\n",
      "writePos -1\n",
      "word 0 hello\n",
      "word 0 \"a\\qb\"\n",
      "word 0 \"\\u12\"\n",
      "word 794 \"a\"\nsize 1600\n",
      "size 1600\nword 794 \"a\"\n",
      "reserved 0011\n",
      "colour blue\n",
  };
  for (const char* source : sources) {
    // Fresh for each source, so a message left by an earlier refusal cannot pass for this one.
    std::vector<std::uint8_t> image;
    std::string error;
    EXPECT_FALSE(cdbcheck::Build(source, &image, &error)) << source;
    EXPECT_FALSE(error.empty()) << source;
  }
}

TEST(Cdbcheck, DumpBuildsTheSameBytes) {
  std::vector<std::uint8_t> image =
      Build("size 1600\nchangeCount 12\nwritePos 4\nreserved 0102030405FF\n"
            "word 0 \"caf\\u00E9\"\nword 6 \"\\\"q\\\\\"\nword 790 \"wr\"\nword 20 \"\\u0001\\uD83D\\uDE00\"\n");
  std::vector<std::uint8_t> rebuilt = Build(cdbcheck::Dump(image.data(), image.size()));
  EXPECT_EQ(rebuilt, image);
  // Reading starts at writePos 4 and wraps: the words at 6, 20 and 790 come before the one at 0.
  // Each UTF-16 unit is encoded by itself, so the pair D83D DE00 gives two three-byte sequences,
  // not one of four bytes.
  EXPECT_EQ(cdbcheck::ReadingText(image.data(), image.size()), "\"q\\ | \x01\xED\xA0\xBD\xED\xB8\x80 | wr | café");
}

}  // namespace
