// The two UTF-16 readers: the buffered layout-file reader (mark optional) and the import
// file reader (mark required, first 4,096 bytes), on files with and without the mark,
// empty and 1-byte files, long lines and files larger than their buffers.
#include <string>
#include <vector>

#include "binding/line_reader.h"
#include "binding/text_file.h"
#include "wordlist_fixture.h"

namespace {

using testing_support::Narrow;
using wordlist_test::Utf16Le;
using wordlist_test::WordlistTest;

// Writes byte-exact files with PutFile, reads them back line by line and compares the lines with
// lists or with Split, a small model of the expected cutting. TextFileLines and ImportLines run a
// whole file through one of the two readers until it returns 0. The readers count differently: the
// capacity given to TextFile::ReadLine includes the terminator, the count given to
// Utf16LineReader::ReadLine does not. kPath and kHostPath name the same file, one for the readers
// and one for PutFile.
constexpr const WCHAR* kPath = u"\\Windows\\words.txt";
constexpr const char* kHostPath = "Windows/words.txt";

class TextFiles : public WordlistTest {
 protected:
  // Every line of the file through TextFile::ReadLine.
  std::vector<std::u16string> TextFileLines(DWORD capacity, bool* opened = nullptr, bool* mark = nullptr) {
    TextFile file;
    const bool open = file.OpenText(kPath, TextFile::ModeRead);
    if (opened != nullptr) *opened = open;
    if (mark != nullptr) *mark = file.HasMark();
    std::vector<std::u16string> lines;
    // The filling of # guards the terminator: a line not ended right after its last unit would
    // carry # into the comparison.
    std::vector<WCHAR> buffer(capacity + 1, u'#');
    while (open && file.ReadLine(buffer.data(), capacity) > 0) lines.emplace_back(buffer.data());
    return lines;
  }
  // Every line through Utf16LineReader::ReadLine.
  std::vector<std::u16string> ImportLines(DWORD count, bool* loaded = nullptr) {
    Utf16LineReader reader;
    const bool ok = reader.Load(kPath);
    if (loaded != nullptr) *loaded = ok;
    std::vector<std::u16string> lines;
    std::vector<WCHAR> buffer(count + 1, u'#');
    while (reader.ReadLine(buffer.data(), count) > 0) lines.emplace_back(buffer.data());
    return lines;
  }
};

using Lines = std::vector<std::u16string>;

// A text of numbered words, one per CR LF line, of at least the given number of bytes.
std::u16string NumberedWords(size_t bytes) {
  std::u16string text;
  // The size is counted in bytes, two per unit. A line has 11 units or 22 bytes, so a request for
  // 10,000 bytes gives 455 lines, 10,010 bytes.
  for (int i = 0; text.size() * 2 < bytes; ++i) {
    WCHAR word[16];
    StringCchPrintfW(word, 16, u"word%05d\r\n", i);
    text += word;
  }
  return text;
}

// What the line reader makes of a text: its lines, cut into pieces of count units.
Lines Split(const std::u16string& text, size_t count) {
  Lines lines;
  std::u16string line;
  auto flush = [&] {
    // Empty runs are dropped, so CR LF ends one line, not two, and blank lines vanish.
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (char16_t c : text) {
    if (c == u'\r' || c == u'\n') {
      flush();
      continue;
    }
    line += c;
    // A line of exactly count units is flushed here and leaves nothing for its line end, so no
    // empty piece follows.
    if (line.size() == count) flush();
  }
  flush();
  return lines;
}

TEST_F(TextFiles, ImportFilesNeedTheMark) {
  struct Case {
    const char* what;
    std::string bytes;
    bool loaded;
    Lines lines;
  };
  const std::u16string seventy(70, u'x');
  // The "a" after the mark stands in a literal of its own because it would otherwise be read as a
  // further hex digit of the escape. The big-endian text gives its length of 8 because its zero
  // bytes would end a C string.
  const std::vector<Case> cases = {
      {"empty", "", false, {}},
      {"one byte", "\xFF", false, {}},
      {"the mark alone", "\xFF\xFE", true, {}},
      {"the mark and an odd byte", "\xFF\xFE" "a", true, {}},
      {"big-endian mark", std::string("\xFE\xFF\0o\0n\0e", 8), false, {}},
      {"no mark", Utf16Le(u"one\r\ntwo", false), false, {}},
      {"lines", Utf16Le(u"one\r\ntwo\n\nthree\rfour\r\n\r\n", true), true, {u"one", u"two", u"three", u"four"}},
      {"a line of 70 in pieces of 65", Utf16Le(seventy + u"\nend", true), true,
       {std::u16string(65, u'x'), u"xxxxx", u"end"}},
  };
  for (const Case& c : cases) {
    PutFile(kHostPath, c.bytes);
    bool loaded = false;
    EXPECT_EQ(ImportLines(65, &loaded), c.lines) << c.what;
    EXPECT_EQ(loaded, c.loaded) << c.what;
  }
}

TEST_F(TextFiles, ImportReadsOnlyTheFirst4096Bytes) {
  const std::string bytes = Utf16Le(NumberedWords(10000), true);
  ASSERT_GE(bytes.size(), 10000u);
  PutFile(kHostPath, bytes);
  // 2,047 units after the mark: 186 lines of 11 units and the first unit of the next.
  const std::u16string kept = NumberedWords(10000).substr(0, 4096 / 2 - 1);
  const Lines lines = ImportLines(65);
  EXPECT_EQ(lines, Split(kept, 65));
  ASSERT_EQ(lines.size(), 187u);
  EXPECT_EQ(lines.front(), u"word00000");
  EXPECT_EQ(lines[185], u"word00185");
  EXPECT_EQ(lines.back(), u"w") << "the word across byte 4,096 arrives cut";

  PutFile(kHostPath, bytes.substr(0, 4097));
  EXPECT_EQ(ImportLines(65), lines) << "an odd size just above the limit";
}

TEST_F(TextFiles, ImportReaderWithoutATextLeavesTheDestination) {
  Utf16LineReader reader;
  WCHAR buffer[4] = {u'#', u'#', 0, 0};
  EXPECT_FALSE(reader.Load(u"\\Windows\\missing.txt"));
  EXPECT_EQ(reader.ReadLine(buffer, 3), 0u);
  EXPECT_EQ(buffer[0], u'#');

  PutFile(kHostPath, Utf16Le(u"first\nsecond", true));
  ASSERT_TRUE(reader.Load(kPath));
  EXPECT_EQ(reader.ReadLine(buffer, 3), 3u);
  EXPECT_EQ(std::u16string(buffer), u"fir");
  ASSERT_TRUE(reader.Load(kPath)) << "loading again starts from the top";
  // Without a return to the top, the next piece of the same line would be "st".
  EXPECT_EQ(reader.ReadLine(buffer, 3), 3u);
  EXPECT_EQ(std::u16string(buffer), u"fir");
  reader.Free();
  EXPECT_EQ(reader.ReadLine(buffer, 3), 0u);
}

TEST_F(TextFiles, LayoutFilesWithOrWithoutTheMark) {
  struct Case {
    const char* what;
    std::string bytes;
    bool mark;
    Lines lines;
  };
  // An empty or 1-byte file still opens here and merely has no lines, unlike an import file, whose
  // Load fails. U+41FF is stored as the bytes FF 41, so a check of the first byte alone would take
  // it for a mark.
  const std::vector<Case> cases = {
      {"empty", "", false, {}},
      {"one byte", "{", false, {}},
      {"the mark alone", "\xFF\xFE", true, {}},
      {"no mark: from the first byte", Utf16Le(u"ab\ncd", false), false, {u"ab", u"cd"}},
      {"a first byte FF alone is no mark", Utf16Le(u"\x41FF" u"b", false), false, {u"\x41FF" u"b"}},
      {"mark", Utf16Le(u"\r\n\r\nab\r\rcd\n", true), true, {u"ab", u"cd"}},
      {"an odd last byte ends the file", Utf16Le(u"ab", true) + "c", true, {u"ab"}},
  };
  for (const Case& c : cases) {
    PutFile(kHostPath, c.bytes);
    bool opened = false;
    bool mark = !c.mark;
    EXPECT_EQ(TextFileLines(16, &opened, &mark), c.lines) << c.what;
    EXPECT_TRUE(opened) << c.what;
    EXPECT_EQ(mark, c.mark) << c.what;
  }
}

TEST_F(TextFiles, LayoutFilesAcrossTheBufferAndLongLines) {
  const std::u16string text = NumberedWords(5000);
  // Byte 1,024 of the file falls 10 bytes into the 47th line, as 2 bytes of mark and 46 lines of
  // 22 bytes come to 1,014.
  PutFile(kHostPath, Utf16Le(text, true));
  EXPECT_EQ(TextFileLines(255), Split(text, 254)) << "lines across the 1,024-byte buffer";
  // A word of 9 units gives exactly three pieces, such as "wor", "d00" and "000".
  EXPECT_EQ(TextFileLines(4), Split(text, 3)) << "at most capacity - 1 units, the rest as lines of their own";

  PutFile(kHostPath, Utf16Le(u"abcdefghij\r\nk", false));
  EXPECT_EQ(TextFileLines(4), (Lines{u"abc", u"def", u"ghi", u"j", u"k"}));
}

TEST_F(TextFiles, LayoutFileOpenSizeAndRead) {
  TextFile file;
  EXPECT_FALSE(file.OpenText(u"\\Windows\\missing.txt", TextFile::ModeRead));
  PutFile(kHostPath, Utf16Le(u"one\ntwo", true));
  EXPECT_FALSE(file.Open(kPath, 0)) << "only reading is offered";
  EXPECT_EQ(file.GetSize(), 0u);

  ASSERT_TRUE(file.OpenText(kPath, TextFile::ModeRead));
  WCHAR line[8];
  ASSERT_EQ(file.ReadLine(line, 8), 3u);
  // The size is in bytes and includes the mark: 2 bytes and 7 units of 2 bytes.
  EXPECT_EQ(file.GetSize(), 16u);
  ASSERT_EQ(file.ReadLine(line, 8), 3u) << "the size leaves the position alone";
  EXPECT_EQ(std::u16string(line), u"two");
  EXPECT_EQ(file.ReadLine(line, 8), 0u);

  // Open on an object already in use starts the file again from its first byte, and Read then
  // delivers the mark like any other bytes.
  ASSERT_TRUE(file.Open(kPath, TextFile::ModeRead));
  char bytes[32] = {};
  EXPECT_EQ(file.Read(bytes, 3), 3u);
  EXPECT_EQ(file.Read(bytes + 3, 32), 13u) << "fewer at the end of the file";
  EXPECT_EQ(std::string(bytes, 16), Utf16Le(u"one\ntwo", true));
}

}  // namespace
