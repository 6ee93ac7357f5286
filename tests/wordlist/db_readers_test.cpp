// The database readers: one file held in a shared block named by its path (loaded from
// the file only by the block's maker, bounded reads), the keyboard and language readers
// that follow the id the engine asks for, and the real engine libraries reading the
// generated databases through them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <platform/kernel.h>

#include "binding/db_readers.h"
#include "binding/engine_reg_settings.h"
#include "binding/key_map.h"
#include "common/records.h"
#include "inputmod/input_module.h"
#include "lexcore/lexcore.h"
#include "store/mutex_holder.h"
#include "store/shared_mem_block.h"
#include "wordlist_fixture.h"

namespace {

using testing_support::RunInChild;
using wordlist_test::EnglishLdb;
using wordlist_test::Keyboard;
using wordlist_test::Source;
using wordlist_test::Utf16Le;
using wordlist_test::WordlistTest;

// Ids the engine asks for. The registry names its values after them in four hex digits, so 0x0A09
// is looked up as "0a09".
constexpr WORD kPad = 0x0A09;
constexpr WORD kFull = 0x0D09;
constexpr WORD kEnglish = 0x0109;
// The shared block is named by the path, so the blocks opened by hand and the loaded image must
// use this same spelling to meet.
constexpr const WCHAR* kPadPath = u"\\Windows\\QorKdb0A09.Kdb";

// Byte i is i * 7 + seed modulo 256: 0, 7, 14 and so on. No value repeats within 256 bytes, so a
// read from a wrong offset shows, and another seed gives different content of the same size.
std::string Pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return s;
}

class DbReaders : public WordlistTest {
 protected:
  // Handed by address to the readers and the key map, which are locals of the test bodies and so
  // end before it.
  EngineRegSettings settings_{1};
};

TEST_F(DbReaders, ReadRangeStaysInsideTheFile) {
  const std::string file = Pattern(100);
  PutFile("Windows/hundred.bin", file);
  KdbImage image;
  ASSERT_TRUE(image.Load(u"\\Windows\\hundred.bin"));
  ASSERT_EQ(image.Size(), 100u);

  struct Case {
    DWORD offset;
    DWORD count;
    bool ok;
    DWORD got;
  };
  // Offset 100 is the end of the file and reads 0 bytes with success, while 101 fails. Large
  // counts must be clipped without adding them to the offset: 50 + 0xFFFFFFF0 wraps to 0x22, yet
  // the answer has to be the 50 bytes that remain.
  const std::vector<Case> cases = {
      {0, 100, true, 100},         {0, 10, true, 10},           {90, 100, true, 10},  // size - 10, count 100
      {99, 1, true, 1},            {100, 5, true, 0},           {0, 0, true, 0},
      {101, 1, false, 0},          {0xFFFFFFF0u, 0x20, false, 0},  // the sum wraps to 0x10
      {50, 0xFFFFFFF0u, true, 50}, {1, 0xFFFFFFFFu, true, 99},  {0xFFFFFFFFu, 1, false, 0},
  };
  for (const Case& c : cases) {
    // The buffer is 28 bytes longer than the file and filled with a marker, so a write beyond the
    // reported count is noticed.
    std::string out(128, '\x5A');
    // A nonzero start value proves that a failing read sets the count to 0 itself.
    DWORD got = 12345;
    EXPECT_EQ(image.ReadRange(c.offset, c.count, out.data(), &got), c.ok) << c.offset << "+" << c.count;
    EXPECT_EQ(got, c.got) << c.offset << "+" << c.count;
    if (c.ok) {
      EXPECT_EQ(out.substr(0, got), file.substr(c.offset, got)) << c.offset << "+" << c.count;
    }
    EXPECT_EQ(out.substr(got), std::string(128 - got, '\x5A')) << "nothing past what was read is written";
  }

  image.Unload();
  DWORD got = 7;
  char byte = 0;
  EXPECT_FALSE(image.ReadRange(0, 1, &byte, &got)) << "nothing held after Unload";
  EXPECT_EQ(got, 0u);
}

TEST_F(DbReaders, LoadNeedsAFileWithBytes) {
  KdbImage image;
  DWORD got = 0;
  char byte = 0;
  EXPECT_FALSE(image.ReadRange(0, 1, &byte, &got)) << "never loaded";
  EXPECT_FALSE(image.Load(u"\\Windows\\missing.Kdb"));
  PutFile("Windows/empty.Kdb", "");
  // A file without bytes counts as a failed load. Nothing is held then, so even a read of 0 bytes
  // fails below, whereas the same read succeeds on a loaded image.
  EXPECT_FALSE(image.Load(u"\\Windows\\empty.Kdb"));
  EXPECT_FALSE(image.ReadRange(0, 0, &byte, &got));

  PutFile("Windows/a.bin", Pattern(64, 1));
  PutFile("Windows/b.bin", Pattern(32, 2));
  ASSERT_TRUE(image.Load(u"\\Windows\\a.bin"));
  ASSERT_TRUE(image.Load(u"\\Windows\\b.bin")) << "a second load replaces the first file";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Data()), image.Size()), Pattern(32, 2));
  // A failed load also drops the file held before it: the size goes from 32 to 0 instead of
  // keeping b.bin.
  EXPECT_FALSE(image.Load(u"\\Windows\\missing.Kdb"));
  EXPECT_EQ(image.Size(), 0u);
}

TEST_F(DbReaders, AFileAnotherProcessHoldsIsUsedFromItsMemory) {
  const std::string file = Keyboard("en_pad12_0a09.kdbsrc");
  PutFile("Windows/QorKdb0A09.Kdb", file);
  const DWORD size = static_cast<DWORD>(file.size());

  // The input method holds the database already, under the same path.
  SharedMemBlock held;
  // The test has to be the block's maker, so that the image loaded below finds an existing block
  // and leaves its content alone.
  ASSERT_EQ(held.Open(size, kPadPath), SharedMemBlock::StateNew);
  // Same size as the file but other bytes, which tells whether the image took its data from memory
  // or from the file.
  const std::string theirs = Pattern(size, 3);
  std::memcpy(held.Data(), theirs.data(), size);
  {
    KdbImage image;
    ASSERT_TRUE(image.Load(kPadPath));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Data()), size), theirs) << "the file is not read";
  }
  // The inner image is already gone, so this releases the last holder. The next load then makes
  // the block anew and has to read the file.
  held.Close();

  // Held here first, another process finds this process's copy of the file.
  KdbImage image;
  ASSERT_TRUE(image.Load(kPadPath));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Data()), size), file);
  // The child runs while this process still holds the image. Its result tells the failures apart:
  // 1 means it found no existing block, 2 means the bytes differ.
  EXPECT_EQ(RunInChild([&] {
              SharedMemBlock other;
              if (other.Open(size, kPadPath) != SharedMemBlock::StateExisting) return 1;
              return std::memcmp(other.Data(), file.data(), size) == 0 ? 0 : 2;
            }),
            0);
  // Needed before the next open, which would otherwise find the block still existing.
  image.Destroy();
  SharedMemBlock after;
  EXPECT_EQ(after.Open(size, kPadPath), SharedMemBlock::StateNew) << "the mapping goes with its last holder";
}

TEST_F(DbReaders, ReadersFollowTheIdTheEngineAsksFor) {
  const std::string pad = Keyboard("en_pad12_0a09.kdbsrc");
  const std::string full = Keyboard("en_qwerty_0d09.kdbsrc");
  PutFile("Windows/QorKdb0A09.Kdb", pad);
  PutFile("Windows/QorKdb0D09.Kdb", full);
  SetText(u"", u"InstallFolder", u"\\Windows");
  // A bare file name is taken relative to InstallFolder; the value for 0d09 further down is a full
  // path, and both forms must resolve.
  SetText(u"Ime\\KDbFiles", u"0a09", u"QorKdb0A09.Kdb");

  // The member pointer selects the registry lookup the reader uses. Without settings the read
  // answers 1, the failure value, and a count of 0; success is 0.
  DatabaseFile nothing(nullptr, &EngineRegSettings::GetKdbFile, 200);
  DWORD got = 9;
  BYTE byte = 0;
  EXPECT_EQ(nothing.Read(kPad, 0, 1, &byte, &got), 1) << "no settings";
  EXPECT_EQ(got, 0u);

  KdbFileReader reader(&settings_);
  std::string out(pad.size(), '\0');
  rt::u32 read = 0;
  ASSERT_EQ(reader.Read(kPad, 0, static_cast<rt::u32>(pad.size()), reinterpret_cast<rt::u8*>(out.data()), &read), 0);
  EXPECT_EQ(read, pad.size());
  EXPECT_EQ(out, pad);
  EXPECT_EQ(reader.CurrentId(), kPad);
  ASSERT_EQ(reader.Read(kPad, static_cast<rt::u32>(pad.size()) - 4, 100, reinterpret_cast<rt::u8*>(out.data()), &read),
            0);
  EXPECT_EQ(read, 4u) << "a read past the end gives the part inside";

  // 0x0D09 has no registry value yet: it fails, and keeps failing once the value exists.
  EXPECT_EQ(reader.Read(kFull, 0, 4, reinterpret_cast<rt::u8*>(out.data()), &read), 1);
  EXPECT_EQ(read, 0u);
  SetText(u"Ime\\KDbFiles", u"0d09", u"\\Windows\\QorKdb0D09.Kdb");
  EXPECT_EQ(reader.Read(kFull, 0, 4, reinterpret_cast<rt::u8*>(out.data()), &read), 1) << "not tried again";
  // A failed id stays the current one, and asking for the current id does not load again. Reading
  // the pad changes the current id, so the following request for 0x0D09 looks in the registry anew
  // and finds the value.
  EXPECT_EQ(reader.Read(kPad, 0, 4, reinterpret_cast<rt::u8*>(out.data()), &read), 0);
  ASSERT_EQ(reader.Read(kFull, 0, 4, reinterpret_cast<rt::u8*>(out.data()), &read), 0) << "another id in between";
  EXPECT_EQ(out.substr(0, 4), full.substr(0, 4));

  // The language reader: its own registry table and path.
  const std::string ldb = EnglishLdb();
  PutFile("Windows/programs/Quenda/Qor/QorLdb0109.Ldb", ldb);
  SetText(u"LdbFiles", u"0109", u"\\Windows\\programs\\Quenda\\Qor\\QorLdb0109.Ldb");
  LdbFileReader language(&settings_);
  // Ten bytes longer than the file, so the count must come from the file and not from the request.
  std::string text(ldb.size() + 10, '\0');
  ASSERT_EQ(language.Read(kEnglish, 0, static_cast<rt::u32>(text.size()), reinterpret_cast<rt::u8*>(text.data()),
                          &read),
            0);
  EXPECT_EQ(read, ldb.size());
  EXPECT_EQ(text.substr(0, read), ldb);
  // The id has a keyboard value from above, but the language reader looks only in its own table.
  EXPECT_EQ(language.Read(kPad, 0, 4, reinterpret_cast<rt::u8*>(text.data()), &read), 1) << "no LdbFiles value";
}

TEST_F(DbReaders, ExtraCharactersOfTheRussianKeyboard) {
  SetText(u"Ime\\KDbFiles", u"0719", u"\\Windows\\Russian.Kdb");
  SetText(u"Ime\\KDbFiles", u"0409", u"\\Windows\\English.Kdb");
  PutFile("Windows/Russian.Kdb", Pattern(8));
  PutFile("Windows/English.Kdb", Pattern(8));
  KdbFileReader reader(&settings_);
  IKdbDataCallback* callback = &reader;
  EXPECT_EQ(callback->ConstantOne(), 1);
  WCHAR chars[3] = {u'#', u'#', u'#'};
  // The answer depends on the id read last, so before the first read there are no extra characters
  // for any key type.
  EXPECT_EQ(callback->GetExtraChars(9, nullptr, 0), 0u) << "no keyboard read yet";

  rt::u32 got = 0;
  BYTE byte = 0;
  // Reading one byte is enough to make 0x0719 the current keyboard. The content is a plain
  // pattern, so the characters cannot come from the file.
  ASSERT_EQ(reader.Read(0x0719, 0, 1, &byte, &got), 0);
  struct Case {
    DWORD keyType;
    WCHAR first, second;
  };
  // Two ways to call: with a null buffer the result is the number of characters, here 2; with a
  // buffer the characters are written and the result is 0. Key type 9 thus answers 2 first, then
  // stores 0x0445 and 0x044A.
  for (const Case& c : {Case{7, 0x0448, 0x0449}, Case{9, 0x0445, 0x044A}, Case{26, 0x0431, 0x044E},
                        Case{27, 0x0436, 0x044D}}) {
    EXPECT_EQ(callback->GetExtraChars(c.keyType, nullptr, 0), 2u) << c.keyType;
    // Refilled for each case so that characters left by the previous one cannot pass; the third
    // place shows that no more than two are written.
    chars[0] = chars[1] = chars[2] = u'#';
    EXPECT_EQ(callback->GetExtraChars(c.keyType, chars, 3), 0u) << c.keyType;
    EXPECT_EQ(chars[0], c.first) << c.keyType;
    EXPECT_EQ(chars[1], c.second) << c.keyType;
    EXPECT_EQ(chars[2], u'#') << c.keyType;
  }
  chars[0] = chars[1] = u'#';
  EXPECT_EQ(callback->GetExtraChars(9, chars, 1), 0u);
  EXPECT_EQ(chars[0], 0x0445);
  EXPECT_EQ(chars[1], u'#') << "only as many as the capacity";
  EXPECT_EQ(callback->GetExtraChars(8, nullptr, 0), 0u) << "another key type";

  // Moving to another keyboard by a read is enough to take the extra characters away again.
  ASSERT_EQ(reader.Read(0x0409, 0, 1, &byte, &got), 0);
  EXPECT_EQ(callback->GetExtraChars(9, nullptr, 0), 0u) << "another keyboard";
}

// The engine libraries, loaded by name, read the generated databases through the readers.
class EngineReads : public DbReaders {
 protected:
  // The engine files must be in place before a library is loaded, and both blocks open before an
  // engine object is made, since the objects receive pointers into them.
  EngineReads() {
    PutEngineFiles();
    symbols_.Open(sizeof(rt::WordSymbInfo), u"QORAWWordSymbInfo");
    list_.Open(sizeof(rt::SelectionList), u"QORAWPrivWordInfo");
  }
  // The code of the engine objects lives in these libraries, so each object must be destroyed
  // before this runs. Objects held by locals of a test body are.
  ~EngineReads() override {
    if (module_ != nullptr) FreeLibrary(module_);
    if (lexcore_ != nullptr) FreeLibrary(lexcore_);
  }
  template <typename Fn>
  static Fn Bind(HMODULE module, const WCHAR* name) {
    // The cast is unchecked: Fn must match the export's real signature. A name that is not found
    // gives null, which callers test.
    return reinterpret_cast<Fn>(GetProcAddressW(module, name));
  }
  rt::WordSymbInfo* Symbols() const { return reinterpret_cast<rt::WordSymbInfo*>(symbols_.Data()); }
  rt::SelectionList* List() const { return reinterpret_cast<rt::SelectionList*>(list_.Data()); }

  // Predimod, loaded by name, initialised with the pad through the reader; null on failure.
  rt::IInputKeyboard* NewPad(KdbFileReader* kdb) {
    // The library is loaded once and stays until the fixture ends; create_ is kept too, because a
    // test makes a second keyboard with it.
    if (module_ == nullptr) module_ = LoadLibraryW(u"\\Windows\\Predimod.dll");
    if (module_ != nullptr) create_ = Bind<rt::CreateInputModuleFn>(module_, u"CreateInputModule");
    if (create_ == nullptr) return nullptr;
    // Held by a smart pointer so that a failing Init deletes the keyboard; only an initialised one
    // is released to the caller, who then owns it.
    std::unique_ptr<rt::IInputKeyboard> pad(create_(Symbols(), &requests_, kdb, &lock_));
    if (pad == nullptr || pad->Init(kPad, 0) != 0) return nullptr;
    return pad.release();
  }

  class NoRequests : public rt::IRequestCallback {
   public:
    rt::i32 OnRequest(void*, const rt::i32*) override { return 0; }
  };

  // The engine objects get the addresses of these blocks, the lock and the callback, so they are
  // fixture members and outlive what a test body creates.
  SharedMemBlock symbols_, list_;
  MutexHolder lock_;
  NoRequests requests_;
  HMODULE module_ = nullptr;
  rt::CreateInputModuleFn create_ = nullptr;
  HMODULE lexcore_ = nullptr;
};

TEST_F(EngineReads, TheKeypadModuleReadsItsKeyboardThroughTheReader) {
  ASSERT_NE(Symbols(), nullptr);
  // Declared before the keyboard that is given its address, so it is destroyed after it.
  KdbFileReader kdb(&settings_);
  std::unique_ptr<rt::IInputKeyboard> pad(NewPad(&kdb));
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(kdb.CurrentId(), kPad);

  // The hardware key 2 through the keyboard map: engine key 1, the key "abc2".
  KeyMap map(&settings_);
  KeyMapRecord key;
  ASSERT_TRUE(map.Lookup(kPad, 0x32, 0, &key));
  ASSERT_EQ(key.engineKey, 1u);
  // The return value reports only success. The characters arrive in the shared symbol block, where
  // one key press gives one symbol.
  ASSERT_EQ(pad->ProcessKey(key.engineKey, rt::NoListPosition), 0);
  ASSERT_EQ(Symbols()->symbolCount, 1);
  const rt::SymbolGroup& group = Symbols()->symbols[0].groups[0];
  // The string is built with the group's count, so it does not depend on a terminator.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(group.lower), group.count), u"abc2");

  // A keyboard without a database file: the module's Init fails on the reader's answer.
  std::unique_ptr<rt::IInputKeyboard> other(create_(Symbols(), &requests_, &kdb, &lock_));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->Init(0x0A07, 0), 0);
  // The current id follows the request even when the load behind it fails.
  EXPECT_EQ(kdb.CurrentId(), 0x0A07);
}

TEST_F(EngineReads, TheDictionaryReadsItsLanguageThroughTheReader) {
  ASSERT_NE(Symbols(), nullptr);
  ASSERT_NE(List(), nullptr);
  lexcore_ = LoadLibraryW(u"\\Windows\\programs\\Quenda\\Qor\\Lexcore.dll");
  ASSERT_NE(lexcore_, nullptr);
  const auto newDictionary = Bind<rt::NewDictionaryFn>(lexcore_, u"NewDictionary");
  ASSERT_NE(newDictionary, nullptr);
  LdbFileReader ldb(&settings_);
  std::unique_ptr<rt::IDictionary> dictionary(newDictionary(Symbols(), List(), &ldb, &lock_));
  ASSERT_NE(dictionary, nullptr);
  // Here 1 means success, the reverse of the keyboard's Init, which returns 0.
  ASSERT_EQ(dictionary->Init(9, nullptr, 0, nullptr, 0, nullptr, 0), 1);
  rt::LanguageInterface* language = dictionary->GetLanguageInterface();
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(ldb.CurrentId(), kEnglish) << "language 9 is asked for as 0x0109";
  EXPECT_EQ(language->SelectLanguage(9), 1) << "the database read through the reader is accepted";
  EXPECT_EQ(language->GetLanguage(), 0x109);

  // A language without a database file fails through the reader; going back loads the
  // English file again.
  EXPECT_EQ(language->SelectLanguage(7), 0);
  EXPECT_EQ(ldb.CurrentId(), 0x0107);
  EXPECT_EQ(language->SelectLanguage(9), 1);
  EXPECT_EQ(ldb.CurrentId(), kEnglish);
  // Destroyed while Lexcore is still loaded; the language interface obtained from it must not be
  // used after this.
  dictionary.reset();
}

}  // namespace
