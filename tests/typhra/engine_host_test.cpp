// The objects the input method hands to an engine input module and the named memory it
// shares: the two engine blocks and the published keyboard window seen by other
// processes, blocks of the right name but too small, the keyboard-database reader over
// the generated databases (also through the real tap module), the database file table in
// the registry, and database images that are short, still being filled, or left half
// filled by a process that died.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <platform/kernel.h>
#include <platform/registry.h>

#include "EngineHost.h"
#include "EngineSettings.h"
#include "support.h"

namespace {

using testing_support::Child;
using testing_support::Pipe;
using testing_support::RunInChild;
using testing_support::TempDevice;

constexpr WORD kFull = 0x0D09;
constexpr WORD kPad = 0x0A09;
constexpr const WCHAR* kFullPath = u"\\Windows\\QorKdb0D09.Kdb";
constexpr const WCHAR* kPadPath = u"\\Windows\\QorKdb0A09.Kdb";
constexpr const WCHAR* kBase = u"Software\\Quenda\\Qor";
constexpr const WCHAR* kTable = u"Software\\Quenda\\Qor\\Sip\\KDbFiles";

std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A generated keyboard database of the build's device tree.
std::string Generated(const std::string& name) { return HostFile(std::string(TYPHRA_DEVICE_DIR) + "/Windows/" + name); }

std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

void SetText(const WCHAR* key, const WCHAR* name, const std::u16string& text) {
  ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, key, name, text.c_str()), S_OK);
}

class EngineHost : public ::testing::Test {
 protected:
  void SetUp() override {
    full_ = Generated("QorKdb0D09.Kdb");
    pad_ = Generated("QorKdb0A09.Kdb");
    ASSERT_GT(full_.size(), 64u) << "the build writes the device's keyboard databases";
    ASSERT_GT(pad_.size(), 64u);
    ASSERT_NE(full_, pad_);
    device_.Write("Windows/QorKdb0D09.Kdb", full_);
    device_.Write("Windows/QorKdb0A09.Kdb", pad_);
  }
  void TearDown() override { PlatformClockReal(); }

  // The engine's registry as an installation leaves it: the folder and both keyboards.
  static void Install() {
    SetText(kBase, u"InstallFolder", u"\\Windows");
    SetText(kTable, u"0d09", u"QorKdb0D09.Kdb");
    SetText(kTable, u"0a09", u"\\Windows\\QorKdb0A09.Kdb");
  }

  // Reads count bytes of a keyboard through the reader; empty on failure.
  static std::string ReadAll(KdbDataCallbackEx& kdb, WORD id, size_t count) {
    std::string out(count, '\0');
    rt::u32 got = 0;
    if (kdb.Read(id, 0, static_cast<rt::u32>(count), reinterpret_cast<rt::u8*>(out.data()), &got) != 0) return "";
    out.resize(got);
    return out;
  }

  TempDevice device_;
  std::string full_, pad_;
};

TEST_F(EngineHost, TheEngineBlocksAreSharedWithAnotherProcess) {
  MutexHolder lock;
  ASSERT_TRUE(OpenNamedMutex(&lock, kSharedMemoryLockName));
  WordInfoBlocks blocks(&lock);
  EXPECT_EQ(blocks.Symbols(), nullptr);
  EXPECT_EQ(blocks.List(), nullptr);
  ASSERT_TRUE(OpenWordInfoBlocks(&blocks));
  ASSERT_NE(blocks.Symbols(), nullptr);
  ASSERT_NE(blocks.List(), nullptr);
  EXPECT_EQ(blocks.symbols->Size(), 36440u);
  EXPECT_EQ(blocks.list->Size(), 4864u);
  EXPECT_EQ(blocks.symbols->Lock(), &lock);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks.Symbols()), 36440), std::string(36440, '\0'));

  blocks.Symbols()->symbolCount = 3;
  blocks.List()->slots[31].frequency = 0x1234;
  blocks.symbols->SetHead(0xC0FFEE);  // a peer's checksum: the input method leaves it alone

  // Opening again keeps the mappings and what they hold.
  rt::WordSymbInfo* symbols = blocks.Symbols();
  ASSERT_TRUE(OpenWordInfoBlocks(&blocks));
  EXPECT_EQ(blocks.Symbols(), symbols);
  EXPECT_EQ(blocks.Symbols()->symbolCount, 3);

  EXPECT_EQ(RunInChild([] {
              WordInfoBlocks theirs(nullptr);
              if (!OpenWordInfoBlocks(&theirs)) return 1;
              if (theirs.symbols->State() != SharedMemBlock::StateExisting) return 2;
              if (theirs.Symbols()->symbolCount != 3 || theirs.List()->slots[31].frequency != 0x1234) return 3;
              if (theirs.symbols->Head() != 0xC0FFEE) return 4;
              theirs.Symbols()->symbolCount = 4;  // a module of that process appends a symbol
              CloseWordInfoBlocks(&theirs);
              return theirs.Symbols() == nullptr ? 0 : 5;
            }),
            0);
  EXPECT_EQ(blocks.Symbols()->symbolCount, 4);
  EXPECT_EQ(blocks.symbols->Head(), 0xC0FFEEu);

  CloseWordInfoBlocks(&blocks);
  EXPECT_EQ(blocks.symbols, nullptr);
  EXPECT_EQ(blocks.list, nullptr);
  EXPECT_FALSE(OpenWordInfoBlocks(nullptr));
}

TEST_F(EngineHost, TheKeyboardWindowIsPublishedToOtherProcesses) {
  RequestCallback requests;
  const rt::i32 request[3] = {1, 1, 3};
  EXPECT_EQ(static_cast<rt::IRequestCallback&>(requests).OnRequest(nullptr, request), 0);

  const HWND keyboard = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1F4));
  auto holder = std::make_unique<ImeSipDataHolder>();
  ASSERT_TRUE(holder->SetWindow(keyboard));
  ASSERT_NE(holder->Record(), nullptr);
  EXPECT_EQ(holder->Record()->size, 12u);
  EXPECT_EQ(holder->Record()->window, 0x1F4u);
  EXPECT_EQ(holder->Record()->reserved, 0u);
  ImeSipData* record = holder->Record();
  EXPECT_TRUE(holder->Attach());
  EXPECT_EQ(holder->Record(), record) << "attached once";

  EXPECT_EQ(RunInChild([] {
              // Another process finds the record as it stands and writes nothing at Attach.
              ImeSipDataHolder theirs;
              if (!theirs.Attach()) return 1;
              if (theirs.Record()->window != 0x1F4) return 2;
              HANDLE sipLock = CreateMutexW(nullptr, FALSE, kSipWindowLockName);
              const bool lockExisted = GetLastError() == ERROR_ALREADY_EXISTS;
              CloseHandle(sipLock);
              if (!lockExisted) return 3;
              // A record of another shape is never written.
              theirs.Record()->size = 16;
              if (!theirs.SetWindow(nullptr) || theirs.Record()->window != 0x1F4) return 4;
              theirs.Record()->size = 12;
              return theirs.SetWindow(nullptr) && theirs.Record()->window == 0 ? 0 : 5;
            }),
            0);
  EXPECT_EQ(holder->Record()->window, 0u) << "the child's change is seen here";

  holder->Detach();
  EXPECT_EQ(holder->Record(), nullptr);
  holder.reset();
  SharedMemBlock after;
  EXPECT_EQ(after.Open(12, kImeSipDataName), SharedMemBlock::StateNew) << "the last holder took it away";
}

TEST_F(EngineHost, ABlockOfTheRightNameButTooSmallIsRefused) {
  struct Case {
    const WCHAR* name;
    DWORD peerSize;  // data size of the block another process holds
  } cases[] = {
      {kWordSymbInfoName, 36440 - 4},
      {kPrivWordInfoName, 100},
      {kImeSipDataName, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.name));
    auto peer = std::make_unique<SharedMemBlock>();
    ASSERT_EQ(peer->Open(c.peerSize, c.name), SharedMemBlock::StateNew);

    WordInfoBlocks blocks(nullptr);
    ImeSipDataHolder holder;
    const bool engineBlock = c.name != kImeSipDataName;
    EXPECT_EQ(OpenWordInfoBlocks(&blocks), !engineBlock);
    EXPECT_EQ(holder.Attach(), engineBlock);
    EXPECT_EQ(holder.Record() == nullptr, !engineBlock);
    if (c.name == kWordSymbInfoName) {
      EXPECT_EQ(blocks.Symbols(), nullptr);
      EXPECT_NE(blocks.List(), nullptr) << "the other block is mapped";
    }
    if (c.name == kPrivWordInfoName) {
      EXPECT_EQ(blocks.List(), nullptr);
    }

    // Once the small block is gone, the next attempt maps what was missing.
    peer.reset();
    EXPECT_TRUE(OpenWordInfoBlocks(&blocks));
    EXPECT_TRUE(holder.Attach());
  }
}

TEST_F(EngineHost, TheReaderFollowsTheKeyboardTheModuleAsksFor) {
  Install();
  KdbDataCallbackEx kdb;
  rt::IKdbDataCallback& reader = kdb;
  rt::u8 byte = 0;
  rt::u32 got = 9;
  EXPECT_EQ(reader.Read(0, 0, 1, &byte, &got), 1) << "id 0 is the current id at first: nothing is loaded";
  EXPECT_EQ(got, 0u);
  ASSERT_NE(kdb.Image(), nullptr);

  EXPECT_EQ(ReadAll(kdb, kFull, full_.size() + 16), full_) << "a read past the end gives what lies inside";
  EXPECT_EQ(kdb.CurrentId(), kFull);
  const rt::u32 size = static_cast<rt::u32>(full_.size());
  EXPECT_EQ(reader.Read(kFull, size, 4, &byte, &got), 0) << "at the end: no bytes, no failure";
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader.Read(kFull, size + 1, 1, &byte, &got), 1) << "past the end";

  // One image: each change of id unloads the file before it and loads the other.
  EXPECT_EQ(ReadAll(kdb, kPad, pad_.size()), pad_);
  SharedMemBlock probe;
  EXPECT_EQ(probe.Open(size, kFullPath), SharedMemBlock::StateNew) << "the full keyboard is no longer held";
  probe.Close();
  EXPECT_EQ(ReadAll(kdb, kFull, full_.size()), full_);
  EXPECT_EQ(probe.Open(size, kFullPath), SharedMemBlock::StateExisting);
  probe.Close();

  // Another process reading the same keyboard uses this process's copy.
  EXPECT_EQ(RunInChild([&] {
              SharedMemBlock held;
              if (held.Open(size, kFullPath) != SharedMemBlock::StateExisting) return 1;
              KdbDataCallbackEx theirs;
              return ReadAll(theirs, kFull, full_.size()) == full_ ? 0 : 2;
            }),
            0);
}

TEST_F(EngineHost, AKeyboardWithoutItsFileFailsUntilAnotherIsAskedFor) {
  Install();
  SetText(kTable, u"0d07", u"QorKdb0D07.Kdb");  // no such file yet
  KdbDataCallbackEx kdb;
  rt::u8 byte = 0;
  rt::u32 got = 0;
  EXPECT_EQ(kdb.Read(0x0D07, 0, 1, &byte, &got), 1);
  device_.Write("Windows/QorKdb0D07.Kdb", full_);
  EXPECT_EQ(kdb.Read(0x0D07, 0, 1, &byte, &got), 1) << "the same id is not loaded again";
  EXPECT_EQ(kdb.Read(kFull, 0, 1, &byte, &got), 0);
  EXPECT_EQ(kdb.Read(0x0D07, 0, 1, &byte, &got), 0) << "another id in between";

  // No table entry: the path is the install folder itself, which is no file.
  EXPECT_EQ(kdb.Read(0x0C09, 0, 1, &byte, &got), 1);
  // An empty file is no database.
  device_.Write("Windows/Empty.Kdb", "");
  SetText(kTable, u"0b09", u"Empty.Kdb");
  EXPECT_EQ(kdb.Read(0x0B09, 0, 0, &byte, &got), 1);
}

TEST_F(EngineHost, TheTapModuleInitialisesThroughTheHostObjects) {
  Install();
  HMODULE library = LoadLibraryW(u"\\windows\\Strokemod.dll");
  ASSERT_NE(library, nullptr);
  auto create = reinterpret_cast<rt::CreateInputModuleFn>(GetProcAddressW(library, u"CreateInputModule"));
  ASSERT_NE(create, nullptr);
  {
    MutexHolder sharedLock, apiLock;
    ASSERT_TRUE(OpenNamedMutex(&sharedLock, kSharedMemoryLockName));
    ASSERT_TRUE(OpenNamedMutex(&apiLock, kLockApiName));
    WordInfoBlocks blocks(&sharedLock);
    ASSERT_TRUE(OpenWordInfoBlocks(&blocks));
    RequestCallback requests;
    KdbDataCallbackEx kdb;
    std::unique_ptr<rt::IInputKeyboard> module(create(blocks.Symbols(), &requests, &kdb, &apiLock));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Init(kFull, 0), 0);
    EXPECT_EQ(module->GetKeyboardId(), kFull);
    EXPECT_EQ(kdb.CurrentId(), kFull);
    EXPECT_EQ(module->Close(), 0);
  }
  FreeLibrary(library);
}

TEST_F(EngineHost, DatabaseFilesComeFromTheSipTable) {
  WCHAR path[200];
  typhra::EngineRegSettings settings(1);
  EXPECT_EQ(settings.mode, 1u);
  EXPECT_EQ(settings.installFolder[0], 0);
  EXPECT_EQ(typhra::GetInstallFolder(), std::u16string()) << "no engine key";
  EXPECT_EQ(typhra::KdbFilePath(&settings, kFull, path, 200), nullptr);

  SetText(kBase, u"Other", u"x");
  EXPECT_EQ(std::u16string(typhra::GetInstallFolder()), u"\\Windows\\") << "the key without the value";
  struct Folder {
    std::u16string value;
    std::u16string folder;
  } folders[] = {
      {u"\\Program Files\\Qor", u"\\Program Files\\Qor\\"},
      {u"\\Qor\\", u"\\Qor\\"},
      {u"\\" + std::u16string(128, u'q'), u"\\" + std::u16string(128, u'q') + u"\\"},  // 260 bytes with the end
      {u"\\" + std::u16string(129, u'q'), u"\\Windows\\"},                              // 2 bytes too many
  };
  for (const Folder& f : folders) {
    SetText(kBase, u"InstallFolder", f.value);
    EXPECT_EQ(std::u16string(typhra::GetInstallFolder()), f.folder) << testing_support::Narrow(f.value);
  }

  SetText(kBase, u"InstallFolder", u"\\Windows\\Qor");
  SetText(kTable, u"0d09", u"QorKdb0D09.Kdb");
  SetText(kTable, u"0a09", u"\\Windows\\QorKdb0A09.Kdb");
  SetText(u"Software\\Quenda\\Qor\\Ime\\KDbFiles", u"0c09", u"Ime.Kdb");  // the other table is not read
  ASSERT_NE(typhra::KdbFilePath(&settings, kFull, path, 200), nullptr);
  EXPECT_EQ(std::u16string(path), u"\\Windows\\Qor\\QorKdb0D09.Kdb") << "looked up as 0d09, made absolute";
  EXPECT_EQ(std::u16string(settings.keyPath), u"Sip\\KDbFiles");
  ASSERT_NE(typhra::KdbFilePath(&settings, kPad, path, 200), nullptr);
  EXPECT_EQ(std::u16string(path), u"\\Windows\\QorKdb0A09.Kdb") << "an absolute path stays";
  ASSERT_NE(typhra::KdbFilePath(&settings, 0x0C09, path, 200), nullptr);
  EXPECT_EQ(std::u16string(path), u"\\Windows\\Qor\\") << "a missing entry: the folder alone";
  EXPECT_EQ(typhra::KdbFilePath(&settings, kFull, path, 0), nullptr);

  // "\Windows\Qor\" is 13 characters: with "abc" and the terminator that is 17.
  struct Joined {
    DWORD capacity;
    std::u16string joined;
  } joins[] = {{18, u"\\Windows\\Qor\\abc"}, {17, u"abc"}, {4, u"abc"}};
  for (const Joined& j : joins) {
    WCHAR name[32] = u"abc";
    typhra::MakeInstallPath(name, j.capacity);
    EXPECT_EQ(std::u16string(name), j.joined) << j.capacity;
  }
}

// Fills the database image of path as its maker does, in two halves with a pause between
// them, holding the database lock throughout (as the input method and the word list
// program do); the lock is given back only after the second half.
int FillInHalves(const std::string& bytes, const WCHAR* path, const Pipe& toParent, const Pipe& toChild) {
  MutexHolder lock;
  if (!OpenNamedMutex(&lock, u"QorLockForDatabase") || WaitNamedMutex(&lock, INFINITE) != WAIT_OBJECT_0) return 1;
  SharedMemBlock block(&lock);
  const DWORD size = static_cast<DWORD>(bytes.size());
  if (block.Open(size, path) != SharedMemBlock::StateNew) return 2;
  std::memcpy(block.Data(), bytes.data(), size / 2);
  toParent.Send('a');
  if (toChild.Receive() != 'b') return 3;
  std::memcpy(block.Data() + size / 2, bytes.data() + size / 2, size - size / 2);
  ReleaseNamedMutex(&lock);
  toParent.Send('c');
  return toChild.Receive() == 'd' ? 0 : 4;
}

TEST_F(EngineHost, AnImageIsNotTakenWhileItsMakerFillsIt) {
  Pipe toParent, toChild;
  Child maker([&] { return FillInHalves(full_, kFullPath, toParent, toChild); });
  ASSERT_EQ(toParent.Receive(), 'a');

  // Half filled: a load waits for the maker and gives up once the wait runs out.
  PlatformClockManual(1000);
  KdbImage early;
  std::atomic<bool> done{false};
  bool loaded = true;
  std::thread loader([&] {
    loaded = early.Load(kFullPath);
    done = true;
  });
  while (!done) {
    PlatformClockAdvance(KdbImage::FillWaitMs + 1);
    std::this_thread::yield();
  }
  loader.join();
  PlatformClockReal();
  EXPECT_FALSE(loaded) << "a half-filled image was taken";
  EXPECT_EQ(early.Data(), nullptr);

  toChild.Send('b');
  ASSERT_EQ(toParent.Receive(), 'c');
  KdbImage image;
  ASSERT_TRUE(image.Load(kFullPath));
  EXPECT_EQ(Bytes(image.Data(), image.Size()), full_) << "the maker's whole copy";
  toChild.Send('d');
  EXPECT_EQ(maker.Join(), 0);
}

TEST_F(EngineHost, AMakerThatDiedWhileFillingLeavesNoImageBehind) {
  EXPECT_EQ(RunInChild([&] {
              MutexHolder lock;
              if (!OpenNamedMutex(&lock, u"QorLockForDatabase") || WaitNamedMutex(&lock, INFINITE) != WAIT_OBJECT_0) {
                return 1;
              }
              SharedMemBlock block(&lock);
              if (block.Open(static_cast<DWORD>(full_.size()), kFullPath) != SharedMemBlock::StateNew) return 2;
              std::memset(block.Data(), 0x5A, 10);
              _exit(0);  // dies holding the lock, with the image half made
            }),
            0);
  KdbImage image;
  ASSERT_TRUE(image.Load(kFullPath));
  EXPECT_EQ(Bytes(image.Data(), image.Size()), full_) << "made anew from the file";
}

TEST_F(EngineHost, AnImageIsRefusedWhenItCannotHoldTheFile) {
  Install();
  // An older, shorter copy of the file that another process still holds.
  SharedMemBlock older;
  ASSERT_EQ(older.Open(static_cast<DWORD>(full_.size()) - 10, kFullPath), SharedMemBlock::StateNew);
  KdbDataCallbackEx kdb;
  EXPECT_EQ(ReadAll(kdb, kFull, 4), "");
  older.Close();
  EXPECT_EQ(ReadAll(kdb, kPad, 4), pad_.substr(0, 4));
  EXPECT_EQ(ReadAll(kdb, kFull, full_.size()), full_) << "loaded once the short copy is gone";
}

// A host file that says it is longer than what can be read from it, as a file cut while it
// is read does: a kernel attribute file reports a whole page and holds a few bytes.
}  // namespace

// Some host files read shorter than their stated size (as many under /sys do). The device
// root holds no link to one, so this process's reads of the file named here end at half of
// its size instead.
std::atomic<const char*> g_readsShort{nullptr};

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (const char* shortened = g_readsShort.load()) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    struct stat st {};
    if (n > 0 && (target[n] = 0, std::strcmp(target, shortened) == 0) && fstat(fd, &st) == 0) {
      const off_t at = lseek(fd, 0, SEEK_CUR), end = st.st_size / 2;
      if (at >= end) return 0;
      count = std::min(count, static_cast<size_t>(end - at));
    }
  }
  return real(fd, buffer, count);
}

namespace {

struct ReadsShort {
  explicit ReadsShort(const std::string& path) { g_readsShort = path.c_str(); }
  ~ReadsShort() { g_readsShort = nullptr; }
};

TEST_F(EngineHost, AFileThatReadsShortIsNoImage) {
  device_.Write("Windows/Short.Kdb", full_);
  const std::string shortFile = std::filesystem::canonical(device_.path() + "/Windows/Short.Kdb").string();
  ReadsShort shortened(shortFile);
  ASSERT_LT(HostFile(shortFile).size(), full_.size()) << "reads of the file end early";
  Install();
  SetText(kTable, u"0d07", u"Short.Kdb");

  KdbImage image;
  EXPECT_FALSE(image.Load(u"\\Windows\\Short.Kdb"));
  EXPECT_EQ(image.Data(), nullptr);
  EXPECT_EQ(image.Size(), 0u);
  SharedMemBlock probe;
  struct stat st {};
  ASSERT_EQ(stat(shortFile.c_str(), &st), 0);
  EXPECT_EQ(probe.Open(static_cast<DWORD>(st.st_size), u"\\Windows\\Short.Kdb"), SharedMemBlock::StateNew)
      << "no partial image is left for other processes";
  probe.Close();

  KdbDataCallbackEx kdb;
  rt::u8 byte = 0;
  rt::u32 got = 0;
  EXPECT_EQ(kdb.Read(0x0D07, 0, 1, &byte, &got), 1);
  EXPECT_EQ(got, 0u);
}

}  // namespace
