// Lexipad, the user-dictionary editor: its dialog run from scripts inside the test, and the
// built program run as a process of its own on a device root with a user word file made by
// the engine, alone and while another process maps the same file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Lexipad.h"
#include "UserDictDialog.h"
#include "engine_host.h"
#include "rudbcheck.h"
#include "scene_support.h"
#include "shell_classes.h"
#include "store/shared_file_store.h"

namespace fs = std::filesystem;
using scene_support::RunScripted;
using testing_support::Narrow;

namespace {

// Tests the editor in two ways on a temporary device root: the dialog runs inside the test with a
// script of taps and soft keys, or the built program is started as a separate process. BuildStore
// makes the word file with the engine, Listed predicts the rows from it, and StoredWords reads the
// file back afterwards. Taps address rows by id, counted from kFirstRowId in listed order, so a
// test must work out that order before it runs the dialog.
constexpr DWORD kSize = CUserDictDialog::kImageSize;
constexpr const char* kHostPath = "Windows/ZURUDEVA/QorRudb.Rdb";

using store_test::Engine;

// A user word file image holding these words, made by the engine.
std::string BuildStore(const std::vector<std::u16string>& words) {
  // Attach turns the zero image into an empty store, and the words are then added inside this
  // buffer, which is why it is declared before the engine and outlives it.
  std::vector<BYTE> image(kSize, 0);
  Engine engine;
  EXPECT_EQ(engine.Attach(image.data()), qwo::StatusOk);
  for (const auto& w : words) EXPECT_EQ(engine.Add(w), qwo::StatusOk) << Narrow(w);
  return std::string(image.begin(), image.end());
}

// The words of a file image, sorted; the image must be a sound store that registers as it is.
std::vector<std::u16string> StoredWords(const std::string& bytes) {
  if (bytes.size() != kSize) {
    ADD_FAILURE() << "file of " << bytes.size() << " bytes";
    return {};
  }
  // Inspected before Attach, because registering may reset a bad image and so hide the damage.
  rudbcheck::Report report = rudbcheck::Inspect(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(report.ok()) << report.Describe();
  std::vector<BYTE> image(bytes.begin(), bytes.end());
  Engine engine;
  EXPECT_EQ(engine.Attach(image.data()), qwo::StatusOk);
  // Counts the leading bytes that Attach left alone in the copy; it reaches kSize only if no byte
  // changed.
  size_t differs = 0;
  while (differs < kSize && image[differs] == static_cast<BYTE>(bytes[differs])) ++differs;
  // A store without words is reset whenever it is registered; any other must register as it is.
  if (report.header.userWordCount + report.header.reorderWordCount != 0) {
    EXPECT_EQ(differs, kSize) << "the file was reset when registered";
  }
  return engine.SortedWords();
}

// Orders by code unit, so capitals come first: pear, Plurk, cherry and het become Plurk, cherry,
// het, pear. Expected lists go through here to match the order of SortedWords.
std::vector<std::u16string> Sorted(std::vector<std::u16string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

// What the editor lists for a store: the engine's order without the hidden words.
std::vector<std::u16string> Listed(const std::string& bytes) {
  // Works on a copy, so predicting the rows cannot alter the bytes the test later compares.
  std::vector<BYTE> image(bytes.begin(), bytes.end());
  Engine engine;
  EXPECT_EQ(engine.Attach(image.data()), qwo::StatusOk);
  std::vector<std::u16string> shown;
  for (const auto& w : engine.Words()) {
    if (!IsHiddenWord(w.c_str())) shown.push_back(w);
  }
  return shown;
}

// The third listed word gives kFirstRowId + 2. A word that is not listed fails the test but still
// yields an id, one past the last row.
int RowOf(const std::vector<std::u16string>& listed, const std::u16string& word) {
  auto at = std::find(listed.begin(), listed.end(), word);
  EXPECT_NE(at, listed.end()) << Narrow(word) << " is not listed";
  return CListSceneDialog::kFirstRowId + static_cast<int>(at - listed.begin());
}

class LexipadTest : public ::testing::Test {
 protected:
  // The device member is built before this body runs, so the folder and the list metrics already
  // have a root to go to.
  LexipadTest() {
    fs::create_directories(fs::path(device_.path()) / "Windows/ZURUDEVA");
    scene_support::WriteListMetrics();
    RegisterEditorSoftKeys(nullptr);
  }
  std::string File() const { return device_.Read(kHostPath); }
  bool FileExists() const { return fs::exists(fs::path(device_.path()) / kHostPath); }
  void PutFile(const std::string& bytes) const { device_.Write(kHostPath, bytes); }

  scene_support::SceneDevice device_;
};

// The dialog with a first step that records the rows as listed.
struct ScriptedDialog {
  SxScript script;
  std::vector<std::u16string> listed;
  std::vector<int> checks;
  // The recording step is queued here, ahead of any taps a test adds, so the checks are those the
  // dialog opened with. The step keeps a pointer to this object, which therefore must not be
  // copied or moved before Run.
  ScriptedDialog() {
    script.Call([this] {
      auto* dialog = static_cast<CUserDictDialog*>(SxDialog::GetTopModal());
      // GetRow returns null past the last row, which ends the loop; the ids must rise by one per
      // row, as RowOf assumes.
      for (int i = 0; CCheckListItem* row = dialog->GetRow(i); ++i) {
        checks.push_back(row->GetCheck());
        EXPECT_EQ(row->GetID(), CListSceneDialog::kFirstRowId + i);
        listed.push_back(row->GetTitle()->GetText());
      }
    });
  }
  int Run() {
    CUserDictDialog dialog(nullptr, nullptr);
    dialog.SetSceneFiles(u"Lexipad.xml", u"Lexipad_P", u"Lexipad_L");
    return RunScripted(dialog, script);
  }
};

// The near misses show that the whole word must match: hetx and xhet only contain a hidden word,
// tobe lacks the hyphen of to-be, and should is only the start of should've. Null is accepted and
// is not hidden.
TEST(HiddenWords, WholeWordsInAnyCase) {
  struct Case {
    const char16_t* word;
    bool hidden;
  } cases[] = {
      {u"het", true},        {u"HET", true},         {u"Het", true},       {u"plurk", true},
      {u"PLURK", true},      {u"Could've", true},    {u"SHOULD'VE", true}, {u"to-be", true},
      {u"hetx", false},      {u"xhet", false},       {u"tobe", false},     {u"should", false},
      {u"", false},          {u"dontt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHiddenWord(c.word), c.hidden) << Narrow(c.word);
  EXPECT_FALSE(IsHiddenWord(nullptr));
}

TEST_F(LexipadTest, ListsEachWordExactlyAndHidesTheHiddenOnes) {
  // A row title must carry all 64 units of this word without cutting it.
  const std::u16string longest(64, u'q');
  const std::vector<std::u16string> words = {u"ab",    u"zebra", u"HET",      u"Plurk",  u"Dont",   u"hetman",
                                             u"it's", longest,  u"Would've", u"xylophones", u"dell"};
  const std::string file = BuildStore(words);
  PutFile(file);

  ScriptedDialog run;
  EXPECT_EQ(run.Run(), IDCANCEL);  // the script ends: the dialog closes as by Cancel
  EXPECT_EQ(run.listed, Listed(file)) << "rows follow the engine's order";
  // Five of the eleven words are hidden, HET, Plurk, Dont, Would've and dell, which leaves six.
  // Listed itself uses IsHiddenWord, so the list is also written out here to catch an error in
  // that function.
  EXPECT_EQ(Sorted(run.listed), Sorted({u"ab", u"zebra", u"hetman", u"it's", longest, u"xylophones"}));
  EXPECT_EQ(run.checks, std::vector<int>(run.listed.size(), 0));
  EXPECT_EQ(File(), file) << "nothing changed, nothing written";
}

TEST_F(LexipadTest, OkDeletesTheTickedWordsOnlyAndKeepsTheHiddenOnes) {
  // 63 letters and a closing mark make 64 units, so deletion is tried on a long word as well.
  const std::u16string longest = std::u16string(63, u'w') + u"!";
  const std::vector<std::u16string> words = {u"apple", u"nous", longest, u"rotfl", u"pear"};
  const std::string file = BuildStore(words);
  PutFile(file);
  // Taken before the run, since the row ids belong to the list as it was before any deletion.
  const auto listed = Listed(file);

  ScriptedDialog run;
  run.script.TapAt(RowOf(listed, longest));
  run.script.TapAt(RowOf(listed, u"pear"));
  run.script.TapAt(RowOf(listed, u"apple"));
  run.script.TapAt(RowOf(listed, u"apple"));  // ticked and unticked again
  run.script.SoftKey(1);
  EXPECT_EQ(run.Run(), IDOK);
  // The two words left ticked are gone; apple, tapped twice, stays with nous and rotfl, which were
  // not tapped.
  EXPECT_EQ(StoredWords(File()), Sorted({u"apple", u"nous", u"rotfl"}));
}

TEST_F(LexipadTest, CancelAndAnUntickedOkLeaveTheFileUntouched) {
  const std::string file = BuildStore({u"one", u"three", u"fifteen"});
  for (int key : {2, 1}) {  // Cancel after ticking, then OK with nothing ticked
    PutFile(file);
    // Equal bytes alone would not reveal a rewrite with the same content, so the time of the last
    // write is compared too.
    const auto stamp = fs::last_write_time(fs::path(device_.path()) / kHostPath);
    ScriptedDialog run;
    if (key == 2) run.script.TapAt(RowOf(Listed(file), u"three"));
    run.script.SoftKey(key);
    EXPECT_EQ(run.Run(), key == 1 ? IDOK : IDCANCEL);
    EXPECT_EQ(run.listed.size(), 3u);
    EXPECT_EQ(File(), file) << "soft key " << key;
    EXPECT_EQ(fs::last_write_time(fs::path(device_.path()) / kHostPath), stamp) << "soft key " << key;
  }
}

TEST_F(LexipadTest, MissingEmptyOrDamagedFileGivesAnEmptyListAndAnEmptyStoreAtClose) {
  std::string damaged = BuildStore({u"lost"});
  damaged[2] ^= 0x5A;  // the stored checksum no longer holds
  // The short file is one byte less than a full image, the closest size that must still be
  // refused.
  const struct {
    const char* what;
    bool present;
    std::string bytes;
  } cases[] = {{"missing", false, ""}, {"empty", true, ""}, {"short", true, std::string(kSize - 1, 'x')},
               {"damaged", true, damaged}};
  for (const auto& c : cases) {
    // Clears the store written by the previous case; on a pass where no file exists this does
    // nothing.
    fs::remove(fs::path(device_.path()) / kHostPath);
    if (c.present) PutFile(c.bytes);
    ScriptedDialog run;
    // No key is queued, so the dialog closes as by Cancel, and even then a store must be written.
    run.Run();
    EXPECT_TRUE(run.listed.empty()) << c.what;
    // StoredWords also checks the size and soundness, so an empty result alone does not pass: the
    // file must be a full, valid image.
    EXPECT_EQ(StoredWords(File()), std::vector<std::u16string>{}) << c.what;
  }
}

TEST_F(LexipadTest, AReadOnlyFileListsNothingAndStaysAsItWas) {
  const std::string file = BuildStore({u"kept"});
  PutFile(file);
  const fs::path host = fs::path(device_.path()) / kHostPath;
  fs::permissions(host, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ScriptedDialog run;
  // OK rather than Cancel, so that confirming is also tried on a file that cannot be written.
  run.script.SoftKey(1);
  run.Run();
  EXPECT_TRUE(run.listed.empty());
  EXPECT_EQ(File(), file);
  fs::permissions(host, fs::perms::owner_all);
}

TEST_F(LexipadTest, ASecondStartWhileOpenBringsTheFirstForwardAndOpensNothing) {
  PutFile(BuildStore({u"single"}));
  SxScript script;
  // Starts as true so that the test fails if the script step is never reached.
  bool second = true;
  HWND mainWindow = nullptr;
  // Runs while the first instance's dialog is open, so the inner EditorInitInstance finds a live
  // window and must return false without opening a second dialog.
  script.Call([&] {
    mainWindow = FindWindowW(kEditorClassName, u"User Dictionary");
    second = EditorInitInstance(nullptr);
  });
  // The script must outlive the run, and the one installed before is put back afterwards so that
  // later tests do not inherit this one.
  SxScript* before = SxScriptInstall(&script);
  EXPECT_TRUE(EditorInitInstance(nullptr));
  SxScriptInstall(before);
  EXPECT_NE(mainWindow, nullptr);
  EXPECT_FALSE(second);
  // The first instance's quit message is left for its loop.
  MSG msg{};
  // Taking the message out also keeps it from ending a message loop of a later test in this
  // process.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  // Without the window and its class gone, the next EditorInitInstance in this process could take
  // itself for a second start.
  DestroyWindow(mainWindow);
  UnregisterClassW(kEditorClassName, nullptr);
}

TEST_F(LexipadTest, AtStartTheShellsControlsAreRegisteredAgain) {
  PutFile(BuildStore({u"single"}));
  // Asserted, because with the class still registered the check below would pass without proving
  // anything.
  ASSERT_TRUE(shell_classes::RemoveBarClass());
  SxScript script;
  bool registered = false;
  HWND mainWindow = nullptr;
  // Looks while the dialog is up, so the class must have been registered during the start and not
  // merely by the time it returned.
  script.Call([&] {
    registered = shell_classes::BarClassRegistered();
    mainWindow = FindWindowW(kEditorClassName, u"User Dictionary");
  });
  SxScript* before = SxScriptInstall(&script);
  EXPECT_TRUE(EditorInitInstance(nullptr));
  SxScriptInstall(before);
  EXPECT_TRUE(registered);
  DestroyWindow(mainWindow);
  UnregisterClassW(kEditorClassName, nullptr);
}

// ---- the program as a process of its own ---------------------------------------------------

// Runs the built program on the device root with a script; gives its exit code.
int RunLexipad(const std::string& root, const std::string& scriptFile) {
  // Flushed before the fork so that the child holds no copy of pending output.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Set in the child only, which leaves the environment of the test process as it was.
    setenv("TYPHRA_DEVICE_ROOT", root.c_str(), 1);
    setenv("TYPHRA_SCENE_SCRIPT", scriptFile.c_str(), 1);
    execl(LEXIPAD_PATH, "Lexipad", static_cast<char*>(nullptr));
    // Reached only when the program could not be started; 127 differs from the 0 and 1 the tests
    // expect.
    _exit(127);
  }
  int status = 0;
  // A failed fork or wait and a death by signal all give -1, so a crash cannot pass for an exit
  // code.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LexipadProgram : public LexipadTest {
 protected:
  const std::vector<std::u16string> words_ = {u"pear", u"Plurk", u"banana", u"cherry", u"het", u"kiwi"};
  // Can use the device path because the base class, which owns the device, is built first.
  std::string script_ = device_.path() + "/lexipad.script";

  // Ticks banana and kiwi and confirms, with snapshots before and after ticking.
  void WriteScript(const std::string& file, const std::string& snapPrefix) {
    // The rows are fixed before the program starts: if banana is listed second, its line is "tap
    // @" followed by kFirstRowId + 1.
    const auto listed = Listed(file);
    std::string text = "snap " + snapPrefix + "-listed.png\n";
    text += "tap @" + std::to_string(RowOf(listed, u"banana")) + "\n";
    text += "tap @" + std::to_string(RowOf(listed, u"kiwi")) + "\n";
    text += "snap " + snapPrefix + "-ticked.png\nsoftkey 1\n";
    device_.Write("lexipad.script", text);
  }
  // Must run inside the test, while the device root still exists. A missing picture fails the
  // test, but the other one is still copied.
  void KeepSnapshots(const std::string& prefix) {
    for (const char* part : {"-listed.png", "-ticked.png"}) {
      fs::path from = fs::path(device_.path()) / (prefix + part);
      EXPECT_TRUE(fs::exists(from)) << from;
      if (fs::exists(from)) {
        fs::copy_file(from, fs::path(LEXIPAD_SNAP_DIR) / (prefix + part), fs::copy_options::overwrite_existing);
      }
    }
  }
  std::vector<std::u16string> Rest() const { return Sorted({u"pear", u"Plurk", u"cherry", u"het"}); }
};

TEST_F(LexipadProgram, TicksTwoWordsConfirmsAndTheFileHoldsTheRest) {
  const std::string file = BuildStore(words_);
  PutFile(file);
  WriteScript(file, "lexipad");
  // Listed before the run and compared after it, so objects that were already there do not count
  // against the program.
  const std::vector<std::string> namedObjects = PlatformNamedObjectFiles();
  EXPECT_EQ(RunLexipad(device_.path(), script_), 0);
  EXPECT_EQ(StoredWords(File()), Rest()) << "banana and kiwi gone, the hidden Plurk and het kept";
  EXPECT_EQ(PlatformNamedObjectFiles(), namedObjects) << "the run left no shared memory behind";
  KeepSnapshots("lexipad");
}

// Started without a script (as the settings program starts it headless), nothing could
// reach it: it opens, closes and ends instead of waiting for ever.
TEST_F(LexipadProgram, WithoutAScriptOpensClosesAndLeavesTheFile) {
  const std::string file = BuildStore(words_);
  PutFile(file);
  EXPECT_EQ(RunLexipad(device_.path(), ""), 0);
  EXPECT_EQ(File(), file);
}

TEST_F(LexipadProgram, AScriptStepThatFailsEndsTheRunWithAnError) {
  const std::string file = BuildStore(words_);
  PutFile(file);
  // No row has this id, so the tap fails; the run must end with 1 and leave the file as it was.
  device_.Write("lexipad.script", "tap @4242\n");
  EXPECT_EQ(RunLexipad(device_.path(), script_), 1);
  EXPECT_EQ(File(), file);
}

TEST_F(LexipadProgram, DeletesWhileAnotherProcessMapsTheSameFile) {
  const std::string file = BuildStore(words_);
  PutFile(file);
  WriteScript(file, "shared");
  // The pipes and the expected words exist before the child is started, so both processes share
  // them.
  testing_support::Pipe ready, done;
  const auto rest = Rest();
  testing_support::Child holder([&] {
    SharedFileStore store;
    BYTE* image = store.Open(kSize, u"\\Windows\\ZURUDEVA\\QorRudb.Rdb");
    Engine engine;
    if (image == nullptr || engine.Attach(image) != qwo::StatusOk) return 1;
    // Sent only after the image is mapped and registered, so the editor is certain to find the
    // file in use. The child then waits, keeping its mapping until the editor has ended.
    ready.Send('r');
    done.Receive();
    return engine.SortedWords() == rest ? 0 : 2;  // the editor's deletions, in this process's view
  });
  ASSERT_EQ(ready.Receive(), 'r');
  EXPECT_EQ(RunLexipad(device_.path(), script_), 0);
  // Checked while the holder still has the file open, so the write can only have come from the
  // editor.
  EXPECT_EQ(StoredWords(File()), rest) << "the editor's close wrote the shared image";
  done.Send('d');
  EXPECT_EQ(holder.Join(), 0);
  // Read once more after the holder has closed, to show that its close did not bring back the
  // deleted words.
  EXPECT_EQ(StoredWords(File()), rest);
  KeepSnapshots("shared");
}

}  // namespace
