// The engine binding with the real Lexcore and Predimod loaded by name: opening over the
// shared blocks and the three stores, the user-word operations in the store and in sort
// order, what happens without an input module or a user store, the "QorLockApi" wait, the
// stores shared with other processes and written back, and the sample device tree.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <platform/kernel.h>
#include <platform/window.h>

#include "binding/engine_link.h"
#include "binding/word_records.h"
#include "store/mutex_holder.h"
#include "wordlist_fixture.h"

namespace {

using testing_support::Child;
using testing_support::Pipe;
using testing_support::RunInChild;
using wordlist_test::WordlistTest;

constexpr WORD kPad = 0x0A09;
constexpr const char* kStoreFolder = "Windows/ZURUDEVA";

std::u16string WordOf(const UserWordRecord& record) { return std::u16string(record.word.get(), record.length); }

// Every word of the store in its own order.
std::vector<std::u16string> StoreWords(EngineLink& link) {
  std::vector<std::u16string> words;
  for (auto record = link.FirstWord(); record != nullptr; record = link.NextWord()) words.push_back(WordOf(*record));
  return words;
}

// Every word of the store as the word list shows them.
std::vector<std::u16string> SortedWords(EngineLink& link) {
  SortedWordList list;
  for (auto record = link.FirstWord(); record != nullptr; record = link.NextWord()) {
    EXPECT_TRUE(list.Insert(record, false));
  }
  std::vector<std::u16string> words;
  for (int i = 0; i < list.Count(); ++i) words.push_back(WordOf(*list.NodeAt(i)->record));
  return words;
}

DWORD Add(EngineLink& link, const std::u16string& word) {
  return link.AddWord(word.c_str(), static_cast<DWORD>(word.size()));
}

bool Delete(EngineLink& link, const std::u16string& word) {
  return link.DeleteWord(word.c_str(), static_cast<DWORD>(word.size()));
}

// In a child process: whether "QorLockApi" can be taken at once.
int LockApiIsFree() {
  return RunInChild([] {
    MutexHolder lock;
    if (!OpenNamedMutex(&lock, u"QorLockApi")) return 1;
    return WaitNamedMutex(&lock, 0) == WAIT_OBJECT_0 ? 0 : 2;
  });
}

class EngineLinkTest : public WordlistTest {
 protected:
  EngineLinkTest() { PutEngine(); }
};

TEST_F(EngineLinkTest, OpensTheLibrariesOverTheSharedBlocks) {
  EngineLink link;
  EXPECT_FALSE(link.Ready());
  ASSERT_TRUE(link.Open());
  EXPECT_TRUE(link.Ready());
  ASSERT_NE(link.Dictionary(), nullptr);
  ASSERT_NE(link.InputModule(), nullptr);
  ASSERT_NE(link.Keys(), nullptr);
  ASSERT_NE(link.Symbols(), nullptr);
  ASSERT_NE(link.List(), nullptr);
  EXPECT_EQ(link.ModuleIndex(), 1u);
  EXPECT_EQ(link.KeyboardLayout(), 0u);
  EXPECT_EQ(link.KeyboardId(), kPad);
  EXPECT_EQ(link.GetWordCount(), 0);
  EXPECT_EQ(LockApiIsFree(), 0) << "the lock is held only while the dictionary loads";
  EXPECT_TRUE(std::filesystem::exists(device_.path() + "/Windows/programs/Quenda/Qor/QorCdb.Cdb"))
      << "the context ring lies in the install folder";

  // The key filter's road: a hardware key through the key map to the module, which writes
  // the shared symbol buffer that the dictionary builds its candidates from.
  KeyMapRecord key;
  ASSERT_TRUE(link.Keys()->Lookup(link.KeyboardId(), 0x32, 0, &key));
  ASSERT_EQ(link.InputModule()->ProcessKey(key.engineKey, rt::NoListPosition), 0);
  EXPECT_EQ(link.Symbols()->symbolCount, 1);
  rt::IWordListInterface* words = link.Dictionary()->GetWordListInterface();
  ASSERT_NE(words, nullptr);
  rt::u8 count = 0, defaultIndex = 0;
  ASSERT_TRUE(words->BuildList(&count, &defaultIndex));
  ASSERT_GT(count, 0);
  for (rt::u8 i = 0; i < count; ++i) {
    const rt::SelectionEntryPublic* entry = words->GetEntry(i);
    ASSERT_NE(entry, nullptr);
    ASSERT_GT(entry->wordLength, 0);
    EXPECT_NE(std::u16string(u"abc2ABC").find(static_cast<char16_t>(entry->word[0])), std::u16string::npos);
  }
}

TEST_F(EngineLinkTest, FortyWordsInSortOrder) {
  // In the order the list shows them: case only breaks ties between equal letters.
  const std::vector<std::u16string> sorted = {
      u"Aachen", u"abacus", u"able", u"Abloy", u"acorn", u"adder", u"Adder", u"bakery",
      u"Bakery", u"banjo", u"bask", u"Bern", u"biscuit", u"cab", u"cabin", u"Cairo",
      u"Dundee", u"dune", u"eel", u"Eton", u"fjord", u"Fulham", u"gala", u"hazel",
      u"Iona", u"jetty", u"kelp", u"Leeds", u"marrow", u"nook", u"Oban", u"oboe",
      u"pixie", u"quay", u"Ripon", u"scone", u"thaw", u"usher", u"velvet", u"yarrow",
  };
  ASSERT_EQ(sorted.size(), 40u);
  EngineLink link;
  ASSERT_TRUE(link.Open());
  // Added in another order: every seventh word, round and round.
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(Add(link, sorted[i * 7 % sorted.size()]), i + 1) << "the new count";
  }
  EXPECT_EQ(link.GetWordCount(), 40);

  std::vector<std::u16string> delivered;
  auto record = link.FirstWord();
  for (; record != nullptr; record = link.NextWord()) {
    EXPECT_EQ(link.LastLength(), record->length);
    delivered.push_back(WordOf(*record));
  }
  EXPECT_EQ(delivered.size(), 40u);
  EXPECT_EQ(link.LastLength(), 0u) << "the end of the enumeration";
  EXPECT_EQ(SortedWords(link), sorted);
}

TEST_F(EngineLinkTest, AddAndDeleteThroughTheLibraries) {
  EngineLink link;
  ASSERT_TRUE(link.Open());
  struct Case {
    std::u16string word;
    DWORD count;  // 0: refused
  };
  const std::u16string forty = u"abcdefghijklmnopqrstuvwxyzabcdefghijklmn";
  const std::vector<Case> adds = {
      {u"hello", 1}, {u"hello", 1}, {u"Hello", 2}, {u"a", 0}, {u"two words", 0}, {u"tab\tbed", 0},
      {u"go", 3},    {forty, 4},    {u"", 0},
  };
  for (const Case& c : adds) EXPECT_EQ(Add(link, c.word), c.count) << testing_support::Narrow(c.word);
  EXPECT_EQ(link.AddWord(nullptr, 4), 0u);
  EXPECT_EQ(SortedWords(link), (std::vector<std::u16string>{forty.substr(0, 32), u"go", u"hello", u"Hello"}))
      << "a long word keeps its first 32 characters";

  EXPECT_TRUE(Delete(link, u"hello"));
  EXPECT_EQ(link.WordCount(), 3u);
  EXPECT_TRUE(Delete(link, u"absent")) << "the store's answer is not looked at";
  EXPECT_TRUE(Delete(link, u"HELLO"));
  EXPECT_EQ(link.GetWordCount(), 3) << "deleting is case-sensitive";
  EXPECT_FALSE(link.DeleteWord(u"go", 0));
  EXPECT_EQ(link.GetWordCount(), 3);

  // Deleting while enumerating ends the enumeration at the first word; Delete All empties.
  EXPECT_TRUE(link.DeleteEachWord());
  EXPECT_EQ(link.GetWordCount(), 2);
  EXPECT_TRUE(link.DeleteAllWords());
  EXPECT_EQ(link.GetWordCount(), 0);
  EXPECT_EQ(link.WordCount(), 0u);
  EXPECT_EQ(link.FirstWord(), nullptr);
  EXPECT_EQ(Add(link, u"again"), 1u);
}

TEST_F(EngineLinkTest, NothingHappensBeforeTheDictionaryIsReady) {
  EngineLink link;
  EXPECT_EQ(link.GetWordCount(), 0);
  EXPECT_EQ(Add(link, u"hello"), 0u);
  EXPECT_FALSE(Delete(link, u"hello"));
  EXPECT_TRUE(link.DeleteAllWords());
  EXPECT_TRUE(link.DeleteEachWord());
  EXPECT_EQ(link.FirstWord(), nullptr);
  EXPECT_EQ(link.NextWord(), nullptr);
  link.Close();
  link.Close();
}

TEST_F(EngineLinkTest, TheDictionaryStaysReadyWithoutAnInputModule) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"no DefaultInputModule", [] { DeleteValue(u"Ime", u"DefaultInputModule"); }},
      {"module index 2", [] { SetDword(u"Ime", u"DefaultInputModule", 2); }},
      {"no library path", [] { DeleteValue(u"InputModuleDlls", u"1"); }},
      {"a library without the export", [] { SetText(u"InputModuleDlls", u"1", u"Lexcore.dll"); }},
      {"no keyboard database", [] { DeleteValue(u"Ime\\KDbFiles", u"0a09"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    {
      EngineLink link;
      EXPECT_FALSE(link.Open());
      EXPECT_TRUE(link.Ready());
      EXPECT_EQ(link.InputModule(), nullptr);
      EXPECT_EQ(Add(link, u"kept"), 1u);
      EXPECT_TRUE(link.DeleteAllWords());
    }
    SetDword(u"Ime", u"DefaultInputModule", 1);
    SetText(u"InputModuleDlls", u"1", u"Predimod.dll");
    SetText(u"Ime\\KDbFiles", u"0a09", u"\\Windows\\QorKdb0A09.Kdb");
  }

  // The tap module over the full keyboard, named by "0".
  PutFile("Windows/QorKdb0D09.Kdb", wordlist_test::Keyboard("en_qwerty_0d09.kdbsrc"));
  SetText(u"Ime\\KDbFiles", u"0d09", u"\\Windows\\QorKdb0D09.Kdb");
  SetText(u"Ime\\LanguageKeyboardIDMapping", u"0109", u"0d09");
  SetDword(u"Ime", u"DefaultInputModule", 0);
  EngineLink link;
  EXPECT_TRUE(link.Open());
  ASSERT_NE(link.InputModule(), nullptr);
  EXPECT_EQ(link.InputModule()->GetKeyboardId(), 0x0D09);
}

TEST_F(EngineLinkTest, TheKeyboardOfADualLayoutFollowsTheScreen) {
  SetDword(u"Ime", u"DualKeyboadLayout", 1);
  SetDword(u"Ime", u"KeyboadLayout", 2);  // not read with a dual layout
  PlatformSetScreenSize(240, 320);
  {
    EngineLink link;
    EXPECT_FALSE(link.Open()) << "no keyboard database for the phone keypad 0x0609";
    EXPECT_EQ(link.KeyboardLayout(), 1u);
    EXPECT_EQ(link.KeyboardId(), 0x0609);
  }
  PlatformSetScreenSize(320, 240);
  EngineLink link;
  EXPECT_TRUE(link.Open());
  EXPECT_EQ(link.KeyboardLayout(), 0u);
  EXPECT_EQ(link.KeyboardId(), kPad);
}

TEST_F(EngineLinkTest, WithoutTheStoreFolderNoWordIsKept) {
  std::filesystem::remove_all(std::filesystem::path(device_.path()) / kStoreFolder);
  EngineLink link;
  EXPECT_TRUE(link.Open()) << "the dictionary works without its user word store";
  EXPECT_EQ(Add(link, u"hello"), 0u);
  EXPECT_EQ(link.GetWordCount(), 0);
  EXPECT_EQ(link.FirstWord(), nullptr);
}

TEST_F(EngineLinkTest, LoadingWaitsForTheApiLock) {
  // Another process holds "QorLockApi" and moves the install folder just before it lets
  // go: a load that waited reads the new folder and puts the context ring there.
  std::filesystem::create_directories(std::filesystem::path(device_.path()) / "Windows/Later");
  Pipe held, release;
  Child holder([&] {
    MutexHolder lock;
    if (!OpenNamedMutex(&lock, u"QorLockApi") || WaitNamedMutex(&lock, INFINITE) != WAIT_OBJECT_0) return 1;
    held.Send('h');
    if (release.Receive() != 'r') return 2;
    const HRESULT moved = RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"InstallFolder",
                                            u"\\Windows\\Later");
    if (moved != S_OK) return 3;
    ReleaseNamedMutex(&lock);
    return 0;
  });
  ASSERT_EQ(held.Receive(), 'h');
  EngineLink link;
  std::atomic<bool> opened{false};
  std::thread open([&] { opened = link.Open(); });
  release.Send('r');
  open.join();
  EXPECT_EQ(holder.Join(), 0);
  EXPECT_TRUE(opened);
  EXPECT_EQ(std::u16string(link.Settings()->GetInstallFolder()), u"\\Windows\\Later\\");
  EXPECT_TRUE(std::filesystem::exists(device_.path() + "/Windows/Later/QorCdb.Cdb"));
  EXPECT_EQ(LockApiIsFree(), 0);
}

TEST_F(EngineLinkTest, StoresAreSharedAndWrittenBack) {
  {
    EngineLink link;
    ASSERT_TRUE(link.Open());
    EXPECT_EQ(Add(link, u"parent"), 1u);
    // Another process joins the same image and sees and changes the same words.
    EXPECT_EQ(RunInChild([] {
                EngineLink other;
                if (!other.Open()) return 1;
                if (StoreWords(other) != std::vector<std::u16string>{u"parent"}) return 2;
                return Add(other, u"child") == 2 ? 0 : 3;
              }),
              0);
    EXPECT_EQ(link.GetWordCount(), 2);
  }
  EXPECT_EQ(std::filesystem::file_size(device_.path() + "/Windows/ZURUDEVA/QorRudb.Rdb"), 20480u);
  EngineLink again;
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(SortedWords(again), (std::vector<std::u16string>{u"child", u"parent"})) << "read back from the file";
}

// The sample device tree as the build makes it, with its registry seed.
class SampleDevice : public WordlistTest {
 protected:
  SampleDevice() {
    const std::filesystem::path from(WORDLIST_DEVICE_DIR), to(device_.path());
    std::filesystem::copy(from / "Windows", to / "Windows", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(from / "registry.txt", to / "registry.txt");
  }
};

TEST_F(SampleDevice, ListsAddsAndDeletesTheUsersWords) {
  EngineLink link;
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(link.ModuleIndex(), 1u);
  EXPECT_EQ(link.KeyboardId(), kPad);
  EXPECT_EQ(link.GetWordCount(), 0);
  for (const char16_t* word : {u"Wordkeep", u"quenda", u"lexicon", u"Typhra"}) EXPECT_GT(Add(link, word), 0u);
  EXPECT_EQ(SortedWords(link), (std::vector<std::u16string>{u"lexicon", u"quenda", u"Typhra", u"Wordkeep"}));
  EXPECT_TRUE(Delete(link, u"quenda"));
  EXPECT_EQ(SortedWords(link), (std::vector<std::u16string>{u"lexicon", u"Typhra", u"Wordkeep"}));

  // Predimod turns the pad's key 5 into "jkl5" through the sample device's key map.
  KeyMapRecord key;
  ASSERT_TRUE(link.Keys()->Lookup(link.KeyboardId(), 0x35, 0, &key));
  ASSERT_EQ(link.InputModule()->ProcessKey(key.engineKey, rt::NoListPosition), 0);
  const rt::SymbolGroup& group = link.Symbols()->symbols[0].groups[0];
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(group.lower), group.count), u"jkl5");
}

}  // namespace
