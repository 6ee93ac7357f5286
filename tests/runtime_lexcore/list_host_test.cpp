// The three runtime libraries together, loaded by name as their hosts load
// them: an input module fills the shared word symbol buffer from keys or taps
// on a shipped keyboard, and Lexcore builds the candidate list over the same
// block from the English database the build generates.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"
#include "host_support.h"
#include "inputmod/input_module.h"
#include "lexcore/lexcore.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/kernel.h"

namespace {

using namespace rt;

const std::filesystem::path LdbFolder = std::filesystem::path("Windows") / "programs" / "Quenda" / "Qor";

// The whole file behind a device path, read once.
std::vector<u8> ReadDeviceFile(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::vector<u8> bytes(GetFileSize(f, nullptr));
  DWORD read = 0;
  const BOOL ok = ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(f);
  if (!ok || read != bytes.size()) bytes.clear();
  return bytes;
}

std::u16string Hex4(u16 v) {
  const char16_t hex[] = u"0123456789ABCDEF";
  std::u16string s;
  for (int shift = 12; shift >= 0; shift -= 4) s += hex[(v >> shift) & 15];
  return s;
}

// min(count, size - offset) bytes of a file, 1 with nothing past its end.
int Serve(const std::vector<u8>& file, u32 offset, u32 count, u8* buffer, u32* got) {
  *got = 0;
  if (file.empty() || offset > file.size()) return 1;
  const u32 n = std::min<u32>(count, static_cast<u32>(file.size()) - offset);
  std::copy_n(file.data() + offset, n, buffer);
  *got = n;
  return 0;
}

class DeviceKdb : public IKdbDataCallback {
 public:
  int Read(u16 id, u32 offset, u32 count, u8* buffer, u32* got) override {
    auto it = files_.find(id);
    if (it == files_.end()) it = files_.emplace(id, ReadDeviceFile(u"\\Windows\\QorKdb" + Hex4(id) + u".Kdb")).first;
    return Serve(it->second, offset, count, buffer, got);
  }

 private:
  std::map<u16, std::vector<u8>> files_;
};

class DeviceLdb : public ILdbDataCallback {
 public:
  int Read(u16 language, u32 offset, u32 count, u8* buffer, u32* got) override {
    auto it = files_.find(language);
    if (it == files_.end())
      it = files_.emplace(language, ReadDeviceFile(u"\\Windows\\programs\\Quenda\\Qor\\QorLdb" + Hex4(language) + u".Ldb"))
               .first;
    return Serve(it->second, offset, count, buffer, got);
  }

 private:
  std::map<u16, std::vector<u8>> files_;
};

class HostRequest : public IRequestCallback {
 public:
  i32 OnRequest(void*, const i32*) override { return 0; }
};

using lxt::Library;
using lxt::SharedBlock;

class ThreeLibraries : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lexcore_e2e_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / LdbFolder);
    std::filesystem::copy_file(LEXCORE_ENGLISH_LDB, root_ / LdbFolder / "QorLdb0109.Ldb");
    for (const char* name : {"QorKdb0D09.Kdb", "QorKdb0A09.Kdb"})
      std::filesystem::copy_file(std::filesystem::path(RUNTIME_TEST_KDB_DIR) / name, root_ / "Windows" / name);
    ASSERT_TRUE(PlatformSetDeviceRoot(root_.string()));
    symbols_ = std::make_unique<SharedBlock>(WordSymbInfoBlockName, sizeof(WordSymbInfo));
    list_ = std::make_unique<SharedBlock>(SelectionListBlockName, sizeof(SelectionList));
    ASSERT_NE(symbols_->view, nullptr);
    ASSERT_NE(list_->view, nullptr);

    lexcore_ = std::make_unique<Library>(u"\\windows\\Lexcore.dll");
    const auto create = lexcore_->Bind<NewDictionaryFn>(u"NewDictionary");
    ASSERT_NE(create, nullptr);
    dictionary_ = create(Buffer(), List(), &ldb_, &lock_);
    ASSERT_NE(dictionary_, nullptr);
    ASSERT_EQ(dictionary_->Init(9, nullptr, 0, nullptr, 0, nullptr, 0), 1);
    words_ = dictionary_->GetWordListInterface();
    ASSERT_NE(words_, nullptr);
  }
  void TearDown() override {
    delete dictionary_;
    lexcore_.reset();
    symbols_.reset();
    list_.reset();
    std::filesystem::remove_all(root_);
  }

  IInputKeyboard* Module(const Library& lib, u16 keyboard) {
    const auto create = lib.Bind<CreateInputModuleFn>(u"CreateInputModule");
    if (create == nullptr) return nullptr;
    IInputKeyboard* m = create(Buffer(), &request_, &kdb_, &lock_);
    if (m != nullptr && m->Init(keyboard, 0) != StatusOk) {
      delete m;
      return nullptr;
    }
    return m;
  }
  WordSymbInfo* Buffer() const { return static_cast<WordSymbInfo*>(symbols_->Data()); }
  SelectionList* List() const { return static_cast<SelectionList*>(list_->Data()); }

  // The list through the word list interface, as a host reads it.
  std::vector<std::u16string> Build(u8* defaultIndex) {
    u8 count = 0;
    EXPECT_TRUE(words_->BuildList(&count, defaultIndex));
    std::vector<std::u16string> out;
    for (u8 p = 0; p < count; ++p) {
      const SelectionEntryPublic* e = words_->GetEntry(p);
      if (e == nullptr) break;
      out.emplace_back(reinterpret_cast<const char16_t*>(e->word), e->wordLength);
    }
    EXPECT_EQ(out.size(), count);
    return out;
  }

  std::filesystem::path root_;
  std::unique_ptr<SharedBlock> symbols_, list_;
  std::unique_ptr<Library> lexcore_;
  IDictionary* dictionary_ = nullptr;
  IWordListInterface* words_ = nullptr;
  DeviceKdb kdb_;
  DeviceLdb ldb_;
  HostRequest request_;
  int lock_ = 0;
};

TEST_F(ThreeLibraries, KeysOnThe12KeyPad) {
  Library predimod(u"\\windows\\Predimod.dll");
  IInputKeyboard* pad = Module(predimod, 0x0A09);
  ASSERT_NE(pad, nullptr);
  // g-o-o-d: keys "ghi4", "mno6", "mno6", "def3", a list after every key.
  u8 defaultIndex = 0;
  std::vector<std::u16string> list;
  for (u32 key : {3u, 5u, 5u, 2u}) {
    ASSERT_EQ(pad->ProcessKey(key, NoListPosition), StatusOk);
    list = Build(&defaultIndex);
    ASSERT_FALSE(list.empty());
  }
  EXPECT_EQ(words_->GetSymbolCount(), 4);
  // The typed sequence (each key's first letter), then the database's words of
  // these keys in the database's order, the most frequent one the default.
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0], u"gmmd");
  EXPECT_EQ(std::vector<std::u16string>(list.begin() + 1, list.begin() + 4),
            (std::vector<std::u16string>{u"home", u"good", u"gone"}));
  EXPECT_EQ(defaultIndex, 1);
  EXPECT_EQ(words_->GetDefaultIndex(), 1);

  // Backspace through the module's editor: the list for three keys again.
  ASSERT_EQ(pad->GetSymbolEditor()->DeleteLast(), StatusOk);
  EXPECT_EQ(words_->GetEntry(0), nullptr);  // stale until it is built
  list = Build(&defaultIndex);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0], u"gmm");
  delete pad;
}

TEST_F(ThreeLibraries, TapsOnTheFullKeyboard) {
  Library strokemod(u"\\windows\\Strokemod.dll");
  IInputKeyboard* full = Module(strokemod, 0x0D09);
  ASSERT_NE(full, nullptr);
  // Key centres of g, o, o, d.
  u8 defaultIndex = 0;
  std::vector<std::u16string> list;
  for (auto [x, y] : {std::pair{119, 29}, {203, 9}, {203, 9}, {71, 29}}) {
    ASSERT_EQ(full->ProcessTap(static_cast<u32>(x), static_cast<u32>(y), NoListPosition), StatusOk);
    list = Build(&defaultIndex);
    ASSERT_FALSE(list.empty());
  }
  // The typed sequence is itself the best word: it stays entry 0 and the default.
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0], u"good");
  EXPECT_EQ(defaultIndex, 0);
  EXPECT_NE(std::find(list.begin(), list.end(), u"goods"), list.end());  // and its completions follow

  // A last tap on f beside d: the typed "goof" comes first, the better word is the default.
  ASSERT_EQ(full->GetSymbolEditor()->DeleteLast(), StatusOk);
  ASSERT_EQ(full->ProcessTap(86, 29, NoListPosition), StatusOk);  // f's left edge, near d
  list = Build(&defaultIndex);
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0], u"goof");
  EXPECT_EQ(defaultIndex, 1);
  EXPECT_EQ(list[1], u"good");
  delete full;
}

}  // namespace
