// A host that loads Strokemod and Predimod by name, as the input method and the
// word list program do, feeds them taps and keys on the shipped keyboards and
// has a second process read the shared word symbol buffer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"
#include "inputmod/input_module.h"
#include "kdb_fixture.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/kernel.h"

namespace {

using namespace rt;
using rtt::FirstChars;
using rtt::Lower;

constexpr u16 FullId = 0x0D09;
constexpr u16 PadId = 0x0A09;

// The host's keyboard-database reader: "\Windows\QorKdbXXXX.Kdb" of the device.
class DeviceKdb : public IKdbDataCallback {
 public:
  int Read(u16 id, u32 offset, u32 count, u8* buffer, u32* got) override {
    *got = 0;
    const std::vector<u8>* file = Load(id);
    if (file == nullptr || offset > file->size()) return 1;
    const u32 n = std::min<u32>(count, static_cast<u32>(file->size()) - offset);
    std::copy_n(file->data() + offset, n, buffer);
    *got = n;
    return 0;
  }

 private:
  const std::vector<u8>* Load(u16 id) {
    auto it = files_.find(id);
    if (it != files_.end()) return &it->second;
    const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string path = u"\\Windows\\QorKdb";
    for (int shift = 12; shift >= 0; shift -= 4) path += hex[(id >> shift) & 15];
    path += u".Kdb";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    std::vector<u8> bytes(GetFileSize(f, nullptr));
    DWORD read = 0;
    const BOOL ok = ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(f);
    if (!ok || read != bytes.size()) return nullptr;
    return &files_.emplace(id, std::move(bytes)).first->second;
  }
  std::map<u16, std::vector<u8>> files_;
};

class HostRequest : public IRequestCallback {
 public:
  i32 OnRequest(void*, const i32*) override { return 0; }
};

// One named shared block: the data follows a 4-byte head.
struct SharedBlock {
  HANDLE mapping = nullptr;
  u8* view = nullptr;
  SharedBlock(const char16_t* name, u32 size) {
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size + 4, name);
    if (mapping != nullptr) view = static_cast<u8*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~SharedBlock() {
    if (view != nullptr) UnmapViewOfFile(view);
    if (mapping != nullptr) CloseHandle(mapping);
  }
  void* Data() const { return view + 4; }
};

struct ModuleLibrary {
  HMODULE module = nullptr;
  CreateInputModuleFn create = nullptr;
  GetVersionFn version = nullptr;
  explicit ModuleLibrary(const char16_t* path) {
    module = LoadLibraryW(path);
    if (module == nullptr) return;
    create = Bind<CreateInputModuleFn>(u"CreateInputModule");
    version = Bind<GetVersionFn>(u"GetVersion");
  }
  ~ModuleLibrary() {
    if (module != nullptr) FreeLibrary(module);
  }
  // An export by name, as its own function type.
  template <typename Fn>
  Fn Bind(const char16_t* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
  }
};

class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "runtime_host_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "Windows");
    for (const char* name : {"QorKdb0D09.Kdb", "QorKdb0A09.Kdb"})
      std::filesystem::copy_file(std::filesystem::path(RUNTIME_TEST_KDB_DIR) / name, root_ / "Windows" / name);
    ASSERT_TRUE(PlatformSetDeviceRoot(root_.string()));
    block_ = std::make_unique<SharedBlock>(WordSymbInfoBlockName, sizeof(WordSymbInfo));
    ASSERT_NE(block_->view, nullptr);
  }
  void TearDown() override {
    block_.reset();
    std::filesystem::remove_all(root_);
  }

  // A module from lib over the shared buffer, loaded with keyboard id.
  IInputKeyboard* Load(const ModuleLibrary& lib, u16 id) {
    if (lib.create == nullptr) return nullptr;
    IInputKeyboard* module = lib.create(Buffer(), &request_, &kdb_, &lock_);
    if (module != nullptr && module->Init(id, 0) != StatusOk) {
      delete module;
      return nullptr;
    }
    return module;
  }
  WordSymbInfo* Buffer() const { return static_cast<WordSymbInfo*>(block_->Data()); }

  std::filesystem::path root_;
  std::unique_ptr<SharedBlock> block_;  // made on the test's own device root
  DeviceKdb kdb_;
  HostRequest request_;
  int lock_ = 0;  // stands for the host's mutex holder, which the modules only carry
};

TEST_F(HostTest, LibrariesExportFactoryAndVersion) {
  for (const char16_t* path : {u"\\windows\\Strokemod.dll", u"\\windows\\Predimod.dll"}) {
    ModuleLibrary lib(path);
    ASSERT_NE(lib.module, nullptr);
    ASSERT_NE(lib.create, nullptr);
    ASSERT_NE(lib.version, nullptr);
    const std::string version = lib.version();
    EXPECT_EQ(version.rfind("QWO CORE: V02.00.02 (Qwip IME: V01.02.00.07-", 0), 0u) << version;
    EXPECT_EQ(version.back(), ')');
    EXPECT_EQ(version.size(), 44u + 20u + 1u);  // "Mmm dd yyyy hh:mm:ss"
    EXPECT_EQ(GetProcAddressW(lib.module, u"NewTapInputModule"), nullptr);  // internals stay hidden
  }
}

TEST_F(HostTest, TapsOnTheShippedFullKeyboard) {
  ModuleLibrary lib(u"\\windows\\Strokemod.dll");
  IInputKeyboard* module = Load(lib, FullId);
  ASSERT_NE(module, nullptr);
  WordSymbInfo* w = Buffer();
  EXPECT_EQ(module->GetKeyboardId(), FullId);

  // Inside "w", near "a", "q" and "s": the tapped key first, its neighbours by falling weight.
  ASSERT_EQ(module->ProcessTap(30, 15, NoListPosition), StatusOk);
  const SymbolEntry& s = w->symbols[0];
  ASSERT_EQ(s.groupCount, 4);
  EXPECT_EQ(Lower(s.groups[0]), u"w");
  EXPECT_EQ(s.groups[0].upper[0], u'W');
  EXPECT_EQ(s.groups[0].weight, 255);
  EXPECT_EQ(Lower(s.groups[1]) + Lower(s.groups[2]) + Lower(s.groups[3]), u"aqs");
  EXPECT_GT(s.groups[1].weight, s.groups[2].weight);
  EXPECT_GT(s.groups[2].weight, s.groups[3].weight);
  EXPECT_GT(s.groups[3].weight, 0);

  EXPECT_EQ(module->ProcessTap(10, 50, NoListPosition), StatusOk);  // shift: a function key
  EXPECT_EQ(w->symbolCount, 1);
  EXPECT_EQ(module->ProcessTap(240, 10, NoListPosition), StatusOutsideKeyboard);

  // The symbols page: a string key and a key number.
  ASSERT_EQ(module->SetPage(1), StatusOk);
  ASSERT_EQ(module->ProcessKey(0, NoListPosition), StatusOk);
  EXPECT_EQ(w->symbols[1].groups[0].lower[0], u'1');
  delete module;
}

TEST_F(HostTest, KeysOnTheShipped12KeyPad) {
  ModuleLibrary lib(u"\\windows\\Predimod.dll");
  IInputKeyboard* module = Load(lib, PadId);
  ASSERT_NE(module, nullptr);
  WordSymbInfo* w = Buffer();

  ASSERT_EQ(module->ProcessKey(8, NoListPosition), StatusOk);  // "wxyz9"
  EXPECT_EQ(Lower(w->symbols[0].groups[0]), u"wxyz9");
  EXPECT_EQ(w->symbols[0].kind, KindAmbiguousKey);
  EXPECT_EQ(module->ProcessKey(12, NoListPosition), StatusOk);  // backspace: code only
  EXPECT_EQ(module->ProcessKey(16, NoListPosition), StatusBadLength);
  EXPECT_EQ(w->symbolCount, 1);

  // Multi-tap works on page 1 of a keyboard with more pages, which holds the letters again.
  ASSERT_EQ(module->SetPredictiveState(0), StatusOk);
  EXPECT_EQ(module->GetPage(), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(module->ProcessKey(1, NoListPosition), StatusOk);
  EXPECT_EQ(FirstChars(*w), u"wc");
  ASSERT_EQ(module->EndMultitapCycle(), StatusOk);
  ASSERT_EQ(module->ProcessKey(1, NoListPosition), StatusOk);
  ASSERT_EQ(module->ProcessKey(1, NoListPosition), StatusOk);
  EXPECT_EQ(FirstChars(*w), u"wcb");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(module->ProcessKey(1, NoListPosition), StatusOk);  // b c 2 a: wraps
  EXPECT_EQ(FirstChars(*w), u"wca");
  EXPECT_EQ(module->GetSymbolEditor()->GetSymbolCount(), 3);
  delete module;
}

TEST_F(HostTest, SecondProcessReadsTheSharedBuffer) {
  ModuleLibrary strokemod(u"\\windows\\Strokemod.dll");
  ModuleLibrary predimod(u"\\windows\\Predimod.dll");

  // The input method's way: one module per layout, on the same buffer.
  IInputKeyboard* full = Load(strokemod, FullId);
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(full->ProcessTap(143, 29, NoListPosition), StatusOk);  // h
  ASSERT_EQ(full->ProcessTap(179, 9, NoListPosition), StatusOk);   // i
  delete full;
  IInputKeyboard* pad = Load(predimod, PadId);
  ASSERT_NE(pad, nullptr);
  ASSERT_EQ(pad->ProcessKey(1, NoListPosition), StatusOk);  // abc2
  WordRecord word{};
  ASSERT_EQ(pad->GetSymbolEditor()->GetExactWord(&word), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(word.chars), word.length), u"hia");
  delete pad;

  std::u16string commandLine = u"hia";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"RuntimeBlockReader.exe", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD exitCode = 99;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &exitCode));
  EXPECT_EQ(exitCode, 0u);
  CloseHandle(pi.hProcess);
  if (pi.hThread != nullptr) CloseHandle(pi.hThread);
}

}  // namespace
