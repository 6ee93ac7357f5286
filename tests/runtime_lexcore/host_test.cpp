// A host of Lexcore as the word list program is one: it loads the library by
// name through the platform layer, makes the two shared blocks, reads the
// language database from its file through ILdbDataCallback, and selects
// English from the database the build generates.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/charprops.h"
#include "common/status.h"
#include "host_support.h"
#include "ldbwriter.h"
#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/ling.h"
#include "lexcore/lexcore.h"
#include "lexcore/sources.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/kernel.h"

namespace {

using namespace rt;

const std::filesystem::path LdbFolder = std::filesystem::path("Windows") / "programs" / "Quenda" / "Qor";

// The word list program's reader: the language's database file, opened again
// only when the language changes; min(count, size - offset) bytes, and 1 with
// nothing past the end.
class FileLdb : public ILdbDataCallback {
 public:
  int Read(u16 language, u32 offset, u32 count, u8* buffer, u32* got) override {
    *got = 0;
    languages.push_back(language);
    if (language != language_ && !Open(language)) return 1;
    if (offset > bytes_.size()) return 1;
    const u32 n = std::min<u32>(count, static_cast<u32>(bytes_.size()) - offset);
    std::copy_n(bytes_.data() + offset, n, buffer);
    *got = n;
    return 0;
  }
  std::vector<u16> languages;
  int opens = 0;

 private:
  bool Open(u16 language) {
    language_ = 0;
    bytes_.clear();
    const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string path = u"\\Windows\\programs\\Quenda\\Qor\\QorLdb";
    for (int shift = 12; shift >= 0; shift -= 4) path += hex[(language >> shift) & 15];
    path += u".Ldb";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    bytes_.resize(GetFileSize(f, nullptr));
    DWORD read = 0;
    const BOOL ok = ReadFile(f, bytes_.data(), static_cast<DWORD>(bytes_.size()), &read, nullptr);
    CloseHandle(f);
    if (!ok || read != bytes_.size()) return false;
    ++opens;
    language_ = language;
    return true;
  }
  u16 language_ = 0;
  std::vector<u8> bytes_;
};

using lxt::Library;
using lxt::SharedBlock;

class LexcoreHost : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lexcore_host_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / LdbFolder);
    std::filesystem::copy_file(LEXCORE_ENGLISH_LDB, root_ / LdbFolder / "QorLdb0109.Ldb");
    ASSERT_TRUE(PlatformSetDeviceRoot(root_.string()));
    symbols_ = std::make_unique<SharedBlock>(WordSymbInfoBlockName, sizeof(WordSymbInfo));
    list_ = std::make_unique<SharedBlock>(SelectionListBlockName, sizeof(SelectionList));
    ASSERT_NE(symbols_->view, nullptr);
    ASSERT_NE(list_->view, nullptr);
  }
  void TearDown() override {
    symbols_.reset();
    list_.reset();
    std::filesystem::remove_all(root_);
  }
  WordSymbInfo* Symbols() const { return static_cast<WordSymbInfo*>(symbols_->Data()); }
  SelectionList* List() const { return static_cast<SelectionList*>(list_->Data()); }

  std::filesystem::path root_;
  std::unique_ptr<SharedBlock> symbols_, list_;
  FileLdb reader_;
  int lock_ = 0;  // stands for the host's mutex holder, which the library only carries
};

TEST_F(LexcoreHost, LibraryExportsItsTwoFunctionsOnly) {
  Library lib(u"\\windows\\Lexcore.dll");
  ASSERT_NE(lib.module, nullptr);
  EXPECT_NE(lib.Bind<NewDictionaryFn>(u"NewDictionary"), nullptr);
  const auto version = lib.Bind<GetVersionFn>(u"GetVersion");
  ASSERT_NE(version, nullptr);
  const std::string text = version();
  EXPECT_EQ(text.rfind("QWO CORE: V02.00.02 (Qwip IME: V01.02.00.07-", 0), 0u) << text;
  EXPECT_EQ(text.size(), 44u + 20u + 1u);  // "Mmm dd yyyy hh:mm:ss)"
  EXPECT_EQ(text.back(), ')');
  for (const char16_t* hidden : {u"LingInit", u"LdbSelectLanguage", u"NewDictionaryObject", u"ListInsertCandidate"})
    EXPECT_EQ(GetProcAddressW(lib.module, hidden), nullptr);
}

TEST_F(LexcoreHost, DictionarySelectsEnglishFromTheGeneratedDatabase) {
  Library lib(u"\\windows\\Lexcore.dll");
  const auto create = lib.Bind<NewDictionaryFn>(u"NewDictionary");
  const auto version = lib.Bind<GetVersionFn>(u"GetVersion");
  ASSERT_NE(create, nullptr);
  const std::string before = version();
  IDictionary* dictionary = create(Symbols(), List(), &reader_, &lock_);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->SetCompletionMinLength(3), StatusBadParameter);  // not initialised yet

  ASSERT_EQ(dictionary->Init(9, nullptr, 0, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(version(), before);
  EXPECT_EQ(Symbols()->initSignature, InitSignature);  // the shared buffer is set up
  EXPECT_EQ(Symbols()->capacity, 32);
  EXPECT_EQ(Symbols()->entries, 0u);  // and holds no address of this process
  EXPECT_EQ(Symbols()->state, 0u);
  LanguageInterface* language = dictionary->GetLanguageInterface();
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(language->GetLanguage(), 0x109);
  EXPECT_EQ(language->SelectLanguage(9), 1);
  EXPECT_EQ(reader_.opens, 1);  // the file is opened once for the language
  for (u16 asked : reader_.languages) EXPECT_EQ(asked, 0x109);
  EXPECT_EQ(language->SelectLanguage(7), 0);  // no database for it
  EXPECT_EQ(language->SelectLanguage(9), 1);

  EXPECT_EQ(dictionary->SetCorrectionMode(3), StatusOutOfRange);
  EXPECT_EQ(dictionary->SetCorrectionMode(2), StatusOk);
  EXPECT_EQ(dictionary->ToUpper(u'q'), u'Q');
  IWordListInterface* words = dictionary->GetWordListInterface();
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->GetEntryCount(), 0);
  EXPECT_EQ(words->GetDefaultIndex(), 255);
  delete dictionary;
}

// The list builder comes later; the language-database source and the insertion
// are driven here directly, over the same shared blocks and the same reader.
TEST_F(LexcoreHost, LanguageDatabaseCandidatesReachTheSharedList) {
  auto state = std::make_unique<LinguisticState>();
  ASSERT_EQ(LingInit(state.get(), Symbols(), 32, List(), &reader_), StatusOk);
  const LdbReadCallback read = [](LinguisticState* s, u32 offset, u32 count, u8* buffer, u32* got) {
    return static_cast<FileLdb*>(s->userValue)->Read(s->language, offset, count, buffer, got);
  };
  ASSERT_EQ(LdbSetReadCallback(state.get(), 9, read), StatusOk);

  // The 12-key presses 8-4-3: t u v, g h i, d e f.
  WordSymbInfo* w = Symbols();
  for (const char16_t* key : {u"tuv", u"ghi", u"def"}) {
    SymbolEntry& s = w->symbols[w->symbolCount++];
    s.kind = KindAmbiguousKey;
    s.groupCount = 1;
    s.charClass = 1;
    for (const char16_t* c = key; *c != 0; ++c) {
      s.groups[0].lower[s.groups[0].count] = *c;
      s.groups[0].upper[s.groups[0].count++] = CharToUpper(*c);
    }
    s.groups[0].weight = 1;
  }
  w->maxCandidateLength = 32;
  u8 added = 0;
  ListGatherLdbCandidates(state.get(), 0, 3, &added, PassMain, 0);
  EXPECT_GT(added, 32);
  // Every three-letter word of the keys, and the five best completions (the
  // default limit) of the many longer ones.
  const u32 held = w->buildCount;
  ASSERT_GT(held, 5u);
  EXPECT_EQ(w->completionCount[0], 5);

  // A second view of the named block sees the same list.
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SelectionList) + 4,
                                    SelectionListBlockName);
  ASSERT_NE(again, nullptr);
  auto* view = static_cast<u8*>(MapViewOfFile(again, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  const SelectionList& seen = *reinterpret_cast<const SelectionList*>(view + 4);
  const SelectionEntry* best = &seen.slots[0];
  u32 completions = 0;
  for (u32 i = 0; i < held; ++i) {
    const SelectionEntry& e = seen.slots[i];
    ASSERT_GE(e.wordLength, 3);
    EXPECT_NE(std::u16string(u"tuvTUV").find(e.word[0]), std::u16string::npos);
    EXPECT_NE(std::u16string(u"ghiGHI").find(e.word[1]), std::u16string::npos);
    EXPECT_NE(std::u16string(u"defDEF").find(e.word[2]), std::u16string::npos);
    EXPECT_EQ(e.sourceCode, SourceLdb);
    EXPECT_EQ(e.completionLength, e.wordLength - 3);
    completions += e.completionLength != 0 ? 1 : 0;
    if (e.score > best->score) best = &e;
  }
  EXPECT_EQ(completions, 5u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(best->word), best->wordLength), u"the");
  EXPECT_EQ(best->frequency, 65535);  // the most frequent word of the database
  UnmapViewOfFile(view);
  CloseHandle(again);
}

TEST_F(LexcoreHost, EveryWordOfTheEnglishDatabase) {
  std::ifstream in(LEXCORE_ENGLISH_MODEL, std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::u16string> model;
  std::string error;
  ASSERT_TRUE(ldbwrite::ParseArpaUnigrams(text.str(), model, error, true)) << error;  // as the build writes it

  auto state = std::make_unique<LinguisticState>();
  auto w = std::make_unique<WordSymbInfo>();
  auto list = std::make_unique<SelectionList>();
  ASSERT_EQ(LingInit(state.get(), w.get(), 32, list.get(), &reader_), StatusOk);
  ASSERT_EQ(LdbSetReadCallback(state.get(), 9,
                               [](LinguisticState* s, u32 offset, u32 count, u8* buffer, u32* got) {
                                 return static_cast<FileLdb*>(s->userValue)->Read(s->language, offset, count,
                                                                                   buffer, got);
                               }),
            StatusOk);
  u16 version[43], length = 0;
  ASSERT_EQ(LdbFormatVersion(state.get(), version, 43, &length), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(version), length), u"QWO LDB T02.03 L09.01 V01.00.00.00");

  LdbPrepareSearch(state.get(), w.get(), 0, 0, 0);
  u16 word[32] = {};
  u16 n = 0;
  LdbStartDecoder(state.get(), word, &n, 32);
  std::size_t i = 0, mismatches = 0;
  while (state->decoder.ended == 0 && i < model.size() + 1) {
    if (i >= model.size() || std::u16string(reinterpret_cast<char16_t*>(word), n) != model[i]) ++mismatches;
    ++i;
    LdbDecodeStream(state.get(), state->decoder.word + 1);
  }
  EXPECT_EQ(i, model.size());
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(model.size(), 39000u);
}

}  // namespace
