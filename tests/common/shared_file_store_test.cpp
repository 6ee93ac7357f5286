// The file-bound shared store: loading by the creator only, the checksum in the head
// deciding write-back in whichever process closes, files of the wrong size, read-only
// files, and write-backs that fail or are killed halfway.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <platform/files.h>
#include <platform/text.h>

#include "store/shared_file_store.h"
#include "store_fixture.h"
#include "support.h"

using store_test::Image;
using store_test::SameBytes;
using store_test::kHostPath;
using store_test::kPath;
using store_test::kSize;
using testing_support::Pipe;
using testing_support::RunInChild;

namespace {

class Stores : public store_test::StoreTest {};

// A file image: every byte the same but the first, which marks it.
std::string Pattern(char mark, char fill = 'x') {
  std::string bytes(kSize, fill);
  bytes[0] = mark;
  return bytes;
}

// True when no mapping of the path is left in this process's view (a new one is created).
bool NoMappingLeft(const WCHAR* path) {
  SharedMemBlock probe;
  return probe.Open(kSize, path) == SharedMemBlock::StateNew;
}

TEST_F(Stores, TheChecksumAddsLittleEndianWordsThenTheLastBytes) {
  struct Case {
    std::string data;
    DWORD sum;
  } cases[] = {
      {"abc", 0x126},
      {std::string("\x01\0\0\0", 4), 1},
      {std::string("\x01\0\0\0\xFF", 5), 0x100},
      {std::string("\x04\x03\x02\x01\x10", 5), 0x01020314},
      {std::string("\xFF\xFF\xFF\xFF\x02\0\0\0\x01", 9), 2},
      {"", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string host = "Windows/ZURUDEVA/sum" + std::to_string(n) + ".bin";
    const std::u16string path = u"\\Windows\\ZURUDEVA\\sum" + Utf8ToUtf16(std::to_string(n++)) + u".bin";
    PutFile(c.data, host);
    SharedFileStore store;
    BYTE* image = store.Open(static_cast<DWORD>(c.data.size()), path.c_str());
    ASSERT_NE(image, nullptr) << n;
    EXPECT_EQ(Image(image, static_cast<DWORD>(c.data.size())), c.data) << n;
    EXPECT_EQ(store.Checksum(), c.sum) << n;
  }
  SharedFileStore closed;
  EXPECT_EQ(closed.Checksum(), 0u);
}

TEST_F(Stores, AMissingFileIsCreatedEmptyAndWrittenOnlyOnceTheImageChanges) {
  {
    SharedFileStore store;
    BYTE* image = store.Open(kSize, kPath);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(FileExists());
    EXPECT_EQ(FileBytes(), "");
    EXPECT_TRUE(SameBytes(Image(image), std::string(kSize, '\0')));
    EXPECT_EQ(store.GetFileSize(), 0u);
    EXPECT_EQ(store.Checksum(), 0u);
  }  // a zero image matches the head 0
  EXPECT_EQ(FileBytes(), "") << "a zero image stays unwritten";

  SharedFileStore store;
  BYTE* image = store.Open(kSize, kPath);
  ASSERT_NE(image, nullptr);
  std::memcpy(image + 100, "header", 6);
  store.Close();
  EXPECT_TRUE(SameBytes(FileBytes(), std::string(100, '\0') + "header" + std::string(kSize - 106, '\0')));
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(device_.path()) / "Windows/ZURUDEVA")) {
    EXPECT_EQ(entry.path().filename(), "QorRudb.Rdb") << "only the store's file is left";
  }
  store.Close();  // closed twice: nothing happens

  // No folder for the file: nothing opens and no mapping stays behind.
  SharedFileStore nowhere;
  EXPECT_EQ(nowhere.Open(kSize, u"\\Windows\\Missing\\QorRudb.Rdb"), nullptr);
  EXPECT_TRUE(NoMappingLeft(u"\\Windows\\Missing\\QorRudb.Rdb"));
}

// A file of another size is not loaded and is replaced at the first write-back; its bytes
// are kept beside it first, under one name that a later such file takes over, and the log
// says where. An empty file has nothing to keep.
TEST_F(Stores, AFileOfAnotherSizeIsKeptBesideItNotLoadedAndReplacedAtTheFirstWriteBack) {
  const std::string backup = std::string(kHostPath) + ".bak";
  for (DWORD size : {kSize - 1, kSize + 1, 1u, 0u}) {
    const std::string original(size, static_cast<char>('A' + size % 26));
    PutFile(original);
    {
      testing_support::StderrCapture log;
      SharedFileStore store;
      BYTE* image = store.Open(kSize, kPath);
      ASSERT_NE(image, nullptr) << size;
      EXPECT_EQ(store.GetFileSize(), size);
      EXPECT_TRUE(SameBytes(Image(image), std::string(kSize, '\0'))) << size;
      const std::string said = log.Stop();
      if (size != 0) {
        EXPECT_TRUE(SameBytes(FileBytes(backup), original)) << size;
        EXPECT_NE(said.find("QorRudb.Rdb.bak"), std::string::npos) << said;
      } else {
        EXPECT_TRUE(SameBytes(FileBytes(backup), std::string(kSize - 2, 'X'))) << "the last copy stays";
        EXPECT_EQ(said, "");
      }
    }
    EXPECT_TRUE(SameBytes(FileBytes(), original)) << "unchanged: the file is not touched";
    {
      SharedFileStore store;
      BYTE* image = store.Open(kSize, kPath);
      ASSERT_NE(image, nullptr);
      image[kSize - 1] = 'e';
    }
    EXPECT_TRUE(SameBytes(FileBytes(), std::string(kSize - 1, '\0') + "e")) << size;
    if (size == 1) PutFile(std::string(kSize - 2, 'X'), backup);
  }
  // Where the copy cannot be made, the store does not open and the file stays as it was.
  PutFile("short");
  std::filesystem::remove(std::filesystem::path(device_.path()) / backup);
  std::filesystem::create_directories(std::filesystem::path(device_.path()) / backup);
  SharedFileStore store;
  EXPECT_EQ(store.Open(kSize, kPath), nullptr);
  EXPECT_EQ(FileBytes(), "short");
}

TEST_F(Stores, TheCreatorLoadsAndASecondProcessWorksOnItsMemory) {
  PutFile(Pattern('A'));
  SharedFileStore store;
  BYTE* image = store.Open(kSize, kPath);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(SameBytes(Image(image), Pattern('A')));
  PutFile(Pattern('B'));  // the file changes behind the shared image

  // The second process sees the creator's image, not the file, changes it and writes it back.
  EXPECT_EQ(RunInChild([] {
              SharedFileStore mine;
              BYTE* data = mine.Open(kSize, kPath);
              if (data == nullptr) return 1;
              if (Image(data) != Pattern('A')) return 2;
              data[0] = 'C';
              mine.Close();
              return 0;
            }),
            0);
  EXPECT_EQ(image[0], 'C');
  EXPECT_TRUE(SameBytes(FileBytes(), Pattern('C')));

  // The head now holds the written image's checksum: this close writes nothing.
  PutFile(Pattern('D'));
  store.Close();
  EXPECT_TRUE(SameBytes(FileBytes(), Pattern('D'))) << "an image that matches the head is not written again";

  // With every store closed, the next creator loads the file afresh.
  SharedFileStore next;
  BYTE* loaded = next.Open(kSize, kPath);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(SameBytes(Image(loaded), Pattern('D')));
}

TEST_F(Stores, WhicheverProcessClosesAfterAChangeWritesIt) {
  PutFile(Pattern('A'));
  SharedFileStore store;
  BYTE* image = store.Open(kSize, kPath);
  ASSERT_NE(image, nullptr);
  image[0] = 'P';  // changed by the creator

  // A second process that changes nothing still writes the creator's change.
  EXPECT_EQ(RunInChild([] {
              SharedFileStore mine;
              BYTE* data = mine.Open(kSize, kPath);
              return data != nullptr && data[0] == 'P' ? 0 : 1;
            }),
            0);
  EXPECT_TRUE(SameBytes(FileBytes(), Pattern('P')));

  // A change after that write-back is written by the next closer.
  image[1] = 'q';
  store.Close();
  std::string expected = Pattern('P');
  expected[1] = 'q';
  EXPECT_TRUE(SameBytes(FileBytes(), expected));
}

TEST_F(Stores, AReadOnlyFileOpensOnlyWhereItIsMadeWritable) {
  const std::string original = Pattern('R');
  PutFile(original);
  ASSERT_TRUE(SetFileAttributesW(kPath, FILE_ATTRIBUTE_READONLY));

  SharedFileStore editor;
  EXPECT_EQ(editor.Open(kSize, kPath), nullptr);
  EXPECT_TRUE(NoMappingLeft(kPath));
  EXPECT_EQ(GetFileAttributesW(kPath) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(SameBytes(FileBytes(), original));

  // The word list program clears the attribute of the user word and substitution files,
  // whatever the letter case of the path.
  PutFile(original, "Windows/ZURUDEVA/QorAsDb.Adb");
  ASSERT_TRUE(SetFileAttributesW(u"\\Windows\\ZURUDEVA\\QorAsDb.Adb", FILE_ATTRIBUTE_READONLY));
  for (const WCHAR* path : {u"\\windows\\zurudeva\\QORRUDB.RDB", u"\\Windows\\ZURUDEVA\\QorAsDb.Adb"}) {
    SharedFileStore wordList(SharedFileStore::ReadOnlyFiles::MakeUserStoresWritable);
    BYTE* image = wordList.Open(kSize, path);
    ASSERT_NE(image, nullptr) << Utf16ToUtf8(path);
    EXPECT_TRUE(SameBytes(Image(image), original));
    image[0] = 'W';
    wordList.Close();
    EXPECT_EQ(GetFileAttributesW(path), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  }
  EXPECT_TRUE(SameBytes(FileBytes(), Pattern('W')));
  EXPECT_TRUE(SameBytes(FileBytes("Windows/ZURUDEVA/QorAsDb.Adb"), Pattern('W')));

  // The context ring, like any other file, stays read-only and does not open.
  PutFile(original, "Windows/QorCdb.Cdb");
  ASSERT_TRUE(SetFileAttributesW(u"\\Windows\\QorCdb.Cdb", FILE_ATTRIBUTE_READONLY));
  SharedFileStore ring(SharedFileStore::ReadOnlyFiles::MakeUserStoresWritable);
  EXPECT_EQ(ring.Open(kSize, u"\\Windows\\QorCdb.Cdb"), nullptr);
  EXPECT_NE(GetFileAttributesW(u"\\Windows\\QorCdb.Cdb") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(Stores, AFailedWriteBackKeepsTheFileAndLetsALaterCloserWrite) {
  PutFile(Pattern('A'));
  SharedFileStore first;
  SharedFileStore second;  // a second opener in the same process shares the block too
  BYTE* image = first.Open(kSize, kPath);
  ASSERT_NE(image, nullptr);
  BYTE* same = second.Open(kSize, kPath);
  ASSERT_NE(same, nullptr);
  image[0] = 'N';
  EXPECT_EQ(same[0], 'N');

  // The staging file cannot be made: a folder stands in its way.
  const std::string temp = Utf16ToUtf8(SharedFileStore::TempPath(kPath));
  const std::filesystem::path blocker =
      std::filesystem::path(device_.path()) / "Windows/ZURUDEVA" / temp.substr(temp.rfind('\\') + 1);
  ASSERT_TRUE(std::filesystem::create_directory(blocker)) << blocker;
  EXPECT_EQ(first.WriteAll(image, kSize), -1);
  first.Close();
  EXPECT_TRUE(SameBytes(FileBytes(), Pattern('A'))) << "the previous image stays whole";

  std::filesystem::remove(blocker);
  second.Close();  // the head kept the loaded checksum, so this closer writes
  EXPECT_TRUE(SameBytes(FileBytes(), Pattern('N')));
}

TEST_F(Stores, WithoutAnOpenFileNothingIsReadOrWritten) {
  SharedFileStore store;
  BYTE buffer[8] = {};
  EXPECT_EQ(store.GetFileSize(), 0u);
  EXPECT_EQ(store.ReadAll(buffer, 8), -1);
  EXPECT_EQ(store.WriteAll(buffer, 8), -1);
  store.Close();
  EXPECT_EQ(store.Open(kSize, nullptr), nullptr);
  EXPECT_EQ(store.Open(kSize, u""), nullptr);

  PutFile("12345678");
  BYTE* image = store.Open(8, kPath);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(store.Open(8, u"\\Windows\\ZURUDEVA\\Other.Rdb"), nullptr) << "a store opens once";
  EXPECT_EQ(store.ReadAll(nullptr, 8), -1);
  EXPECT_EQ(store.WriteAll(nullptr, 8), -1);
  EXPECT_EQ(store.ReadAll(buffer, 8), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "12345678");

  // A whole write replaces the content; the store then reads and sizes the new file.
  EXPECT_EQ(store.WriteAll("abc", 3), 3);
  EXPECT_EQ(FileBytes(), "abc");
  EXPECT_EQ(store.GetFileSize(), 3u);
  EXPECT_EQ(store.ReadAll(buffer, 8), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");

  // A file made read-only meanwhile is not replaced.
  ASSERT_TRUE(SetFileAttributesW(kPath, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(store.WriteAll("xyz", 3), -1);
  EXPECT_EQ(FileBytes(), "abc");
  ASSERT_TRUE(SetFileAttributesW(kPath, FILE_ATTRIBUTE_NORMAL));
}

// A process killed while it writes the image back, at whatever moment, leaves the file
// holding one whole image: never a short file or a mix of two.
TEST_F(Stores, AWriteBackKilledHalfwayLeavesAWholeImage) {
  PutFile(std::string(kSize, '\0'));
  SharedFileStore store;  // keeps the shared image alive across the children
  BYTE* image = store.Open(kSize, kPath);
  ASSERT_NE(image, nullptr);
  for (int round = 0; round < 12; ++round) {
    Pipe started;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      SharedFileStore mine;
      BYTE* data = mine.Open(kSize, kPath);
      if (data == nullptr) _exit(1);
      for (unsigned k = 1;; ++k) {
        std::memset(data, static_cast<int>(1 + k % 250), kSize);
        if (mine.WriteAll(data, kSize) != static_cast<LONG>(kSize)) _exit(2);
        if (k == static_cast<unsigned>(round) + 1) started.Send('w');  // later each round
      }
    }
    ASSERT_GT(pid, 0);
    ASSERT_EQ(started.Receive(), 'w');
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed on its own: " << status;

    const std::string file = FileBytes();
    ASSERT_EQ(file.size(), kSize) << round;
    ASSERT_NE(file[0], '\0') << round;
    ASSERT_EQ(file.find_first_not_of(file[0]), std::string::npos) << "a mix of two images, round " << round;
  }
  // The file still loads as a whole image once the last store is gone.
  store.Close();
  SharedFileStore next;
  BYTE* loaded = next.Open(kSize, kPath);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(SameBytes(Image(loaded), FileBytes()));
}

// The id of a process that has ended.
DWORD EndedProcess() {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<DWORD>(pid);
}

std::string Staging(const std::string& file, DWORD pid) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08X.tmp", static_cast<unsigned>(pid));
  return file + suffix;
}

TEST_F(Stores, OpeningRemovesTheStagingFilesOfEndedProcessesOnly) {
  const std::string words = kHostPath, pairs = "Windows/ZURUDEVA/QorAsDb.Adb";
  const DWORD ended = EndedProcess();
  Pipe started, stop;
  std::fflush(nullptr);
  const pid_t running = fork();
  if (running == 0) {
    started.Send('r');
    stop.Receive();
    _exit(0);
  }
  struct Reap {
    pid_t pid;
    const Pipe& stop;
    ~Reap() {
      stop.Send('s');
      waitpid(pid, nullptr, 0);
    }
  } reap{running, stop};
  ASSERT_EQ(started.Receive(), 'r');
  const std::string endedWords = Staging(words, ended), endedPairs = Staging(pairs, ended),
                    runningWords = Staging(words, static_cast<DWORD>(running)), own = Staging(words, getpid());
  const std::string others[] = {words + ".tmp", words + ".0000ZZZZ.tmp", words + ".0000abcd.tmp", endedWords + ".bak",
                                words + ".1234567.tmp"};
  for (const std::string& f : {endedWords, endedPairs, runningWords, own}) PutFile("half", f);
  for (const std::string& f : others) PutFile("other", f);

  SharedFileStore store;
  ASSERT_NE(store.Open(kSize, kPath), nullptr);
  EXPECT_FALSE(FileExists(endedWords)) << "left by a process that ended";
  EXPECT_TRUE(FileExists(endedPairs)) << "another store's";
  EXPECT_TRUE(FileExists(runningWords)) << "its writer still runs";
  EXPECT_TRUE(FileExists(own));
  for (const std::string& f : others) EXPECT_TRUE(FileExists(f)) << f;
  store.Close();
  SharedFileStore substitutions;
  ASSERT_NE(substitutions.Open(kSize, u"\\Windows\\ZURUDEVA\\QorAsDb.Adb"), nullptr);
  EXPECT_FALSE(FileExists(endedPairs));
  substitutions.Close();
}

}  // namespace
