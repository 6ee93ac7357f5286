// Wordkeep: its command line, its dialog driven inside the test (modes and commands, edits,
// list keys, the back key, the empty list) and the built program run from a script on a
// device root, whose user word file must afterwards hold what the list showed.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <platform/controls.h>
#include <platform/menus.h>
#include <platform/kernel.h>
#include <platform/msgbox.h>
#include <platform/registry.h>

#include "WordListDialog.h"
#include "Wordkeep.h"
#include "scenix/SxScript.h"
#include "texts/ui_texts.h"
#include "wordlist_fixture.h"

namespace {

using wordlist_test::Utf16Le;
using wordlist_test::WordlistTest;

std::u16string WordOf(const UserWordRecord& record) { return std::u16string(record.word.get(), record.length); }

// Reads the user words through an engine link of its own, so the result is what the store holds
// and not what a dialog shows. The list sorts the words and takes over the records; without the
// duplicate check a word stored twice would appear twice. An empty store gives an empty vector.
std::vector<std::u16string> StoreWords() {
  EngineLink link;
  link.Open();
  SortedWordList list;
  for (auto record = link.FirstWord(); record != nullptr; record = link.NextWord()) list.Insert(record, false);
  std::vector<std::u16string> words;
  for (int i = 0; i < list.Count(); ++i) words.push_back(WordOf(*list.NodeAt(i)->record));
  return words;
}

TEST(WordkeepCommandLine, SwitchPathAndCut) {
  const std::u16string longest(125, u'a');
  const std::u16string tooLong(126, u'a');
  // The switch must start at the first character, may be - or /, and takes i in either case. The
  // path ends at the first underscore, so -ifoo_bar.txt gives foo, and a path left empty by that
  // cut is no import. The last row shows that the cut comes before the length check: 125 units, an
  // underscore and 126 more still import.
  struct Case {
    std::u16string line;
    CommandLine result;
    std::u16string path;
  } cases[] = {
      {u"-ifoo_bar.txt", CommandLine::Import, u"foo"},
      {u"/IMy Words\\list.txt", CommandLine::Import, u"My Words\\list.txt"},
      {u"-I\\Temp\\w\u00e9rter.txt", CommandLine::Import, u"\\Temp\\w\u00e9rter.txt"},
      {u"-i", CommandLine::NoImport, u""},
      {u"-i_x", CommandLine::NoImport, u""},
      {u"-", CommandLine::NoImport, u""},
      {u"", CommandLine::NoImport, u""},
      {u"-xfoo.txt", CommandLine::NoImport, u""},
      {u"ifoo.txt", CommandLine::NoImport, u""},
      {u" -ifoo.txt", CommandLine::NoImport, u""},
      {u"-i" + longest, CommandLine::Import, longest},
      {u"-i" + tooLong, CommandLine::TooLong, u""},
      {u"-i" + longest + u"_" + tooLong, CommandLine::Import, longest},
  };
  for (const Case& c : cases) {
    WCHAR path[kImportPathUnits];
    // Starts with a mark that no case expects, so a parser that leaves the path unwritten on
    // NoImport or TooLong fails the comparison with the empty text.
    path[0] = u'?';
    EXPECT_EQ(ParseCommandLine(c.line.c_str(), path), c.result) << Utf16ToUtf8(c.line);
    EXPECT_EQ(std::u16string(path), c.path) << Utf16ToUtf8(c.line);
  }
}

// Runs the dialog inside the test process: Open imports the words and shows the window, the input
// helpers drain the message queue after each action, and the readers fetch what the controls and
// the word list then hold.
class WordkeepDialogTest : public WordlistTest {
 protected:
  // Message box answers and the feedback log are reached without any object, so what an earlier
  // test left there is cleared before this one starts.
  WordkeepDialogTest() {
    PutEngine();
    PlatformClearMessageBoxAnswers();
    PlatformClearFeedbackLog();
  }
  ~WordkeepDialogTest() override {
    dialog_.reset();
    Pump();
  }

  // The words go through the program's own import, one line each. With no words the path is empty,
  // so nothing is imported. The new dialog is built before the assignment releases an old one, so
  // a test that opens repeatedly resets dialog_ first.
  void Open(const std::vector<std::u16string>& words) {
    std::u16string text;
    for (const auto& w : words) text += w + u"\r\n";
    PutFile("words.txt", Utf16Le(text, true));
    dialog_ = std::make_unique<WordListDialog>(WordkeepInstance(), nullptr, kUiTextProgramName,
                                               words.empty() ? u"" : u"\\words.txt");
    ASSERT_TRUE(dialog_->Create());
    ShowWindow(dialog_->Window(), SW_SHOW);
    Pump();
  }
  // Handles what is waiting, as the program's loop does.
  void Pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Drops a quit message, so a test can close the dialog and go on pumping.
      if (msg.message == WM_QUIT) continue;
      // Asked again for each message, because handling one can close the dialog and leave its
      // window null.
      HWND dialog = dialog_ != nullptr ? dialog_->Window() : nullptr;
      if (dialog != nullptr && IsDialogMessageW(dialog, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  void Command(WORD command) {
    SendMessageW(dialog_->Window(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
    Pump();
  }
  void Key(BYTE key) {
    PlatformKeyEvent(key, 0, 0);
    PlatformKeyEvent(key, KEYEVENTF_KEYUP, 0);
    Pump();
  }
  // Reads the rows that pass the current filter, so the result can be shorter than the store; the
  // placeholder row of an empty list is not among them.
  std::vector<std::u16string> Listed() const {
    std::vector<std::u16string> words;
    UserWordList* list = dialog_->Words();
    for (int row = 0; row < list->Count(); ++row) words.push_back(WordOf(*list->GetAt(row)));
    return words;
  }
  int Mark() const { return ListView_GetSelectionMark(dialog_->List()); }
  std::u16string EditText() const {
    WCHAR text[80] = {};
    GetWindowTextW(dialog_->Edit(), text, 80);
    return text;
  }
  std::u16string Title() const {
    WCHAR text[120] = {};
    GetWindowTextW(dialog_->Window(), text, 120);
    return text;
  }
  // The list view keeps its selection mark apart from the item states, so both are set; Mark reads
  // only the mark.
  void SelectRow(int row) {
    ListView_SetItemState(dialog_->List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(dialog_->List(), row);
  }
  void EnterMode(int mode) {
    if (mode == WordListDialog::kModeAdd) Command(kCmdAdd);
    if (mode == WordListDialog::kModeEdit) Command(kCmdEdit);
    ASSERT_EQ(dialog_->CurrentMode(), mode);
  }

  std::unique_ptr<WordListDialog> dialog_;
};

TEST_F(WordkeepDialogTest, OpensInListModeWithTheImportedWords) {
  Open({u"delta", u"alpha", u"charlie"});
  EXPECT_EQ(dialog_->CurrentMode(), WordListDialog::kModeList);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"alpha", u"charlie", u"delta"}));
  EXPECT_EQ(Title(), u"QWO Wordkeep 1/3");
  EXPECT_TRUE(IsWindowVisible(dialog_->ListBar()));
  EXPECT_FALSE(IsWindowVisible(dialog_->EditBar()));
  EXPECT_FALSE(IsWindowVisible(dialog_->Edit()));
  EXPECT_EQ(GetFocus(), dialog_->List());
}

TEST_F(WordkeepDialogTest, EachCommandInEachMode) {
  // Two words are loaded for each row. The left soft key depends on the mode: from the list it
  // opens add mode, and from add mode it returns to the list, adding nothing when the edit is
  // empty. Delete All gets no answer here, so both words stay.
  struct Case {
    int mode;
    WORD command;
    int modeAfter;  // -1: the dialog is gone
    int wordsAfter;
  } cases[] = {
      {WordListDialog::kModeList, IDOK, WordListDialog::kModeList, 2},
      {WordListDialog::kModeList, kCmdLeftSoftKey, WordListDialog::kModeAdd, 2},
      {WordListDialog::kModeList, kCmdRightSoftKey, WordListDialog::kModeList, 2},
      {WordListDialog::kModeList, kCmdEdit, WordListDialog::kModeEdit, 2},
      {WordListDialog::kModeList, kCmdDelete, WordListDialog::kModeList, 1},
      {WordListDialog::kModeList, kCmdDeleteAll, WordListDialog::kModeList, 2},
      {WordListDialog::kModeList, kCmdExit, -1, 2},
      {WordListDialog::kModeAdd, IDOK, WordListDialog::kModeAdd, 2},  // empty edit: a beep
      {WordListDialog::kModeAdd, kCmdLeftSoftKey, WordListDialog::kModeList, 2},
      {WordListDialog::kModeAdd, kCmdRightSoftKey, WordListDialog::kModeList, 2},
      {WordListDialog::kModeAdd, kCmdAdd, WordListDialog::kModeAdd, 2},
      {WordListDialog::kModeAdd, kCmdEdit, WordListDialog::kModeEdit, 2},
      {WordListDialog::kModeAdd, kCmdDelete, WordListDialog::kModeAdd, 1},
      {WordListDialog::kModeAdd, kCmdExit, -1, 2},
      {WordListDialog::kModeEdit, IDOK, WordListDialog::kModeList, 2},  // the unchanged word
      {WordListDialog::kModeEdit, kCmdLeftSoftKey, WordListDialog::kModeList, 2},
      {WordListDialog::kModeEdit, kCmdRightSoftKey, WordListDialog::kModeList, 2},
      {WordListDialog::kModeEdit, kCmdAdd, WordListDialog::kModeAdd, 2},
      {WordListDialog::kModeEdit, kCmdDeleteAll, WordListDialog::kModeEdit, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " command " << c.command);
    // The user words are kept under this directory and outlast a dialog, so it is emptied for each
    // case and the counts start from the two words that Open imports.
    std::filesystem::remove_all(std::filesystem::path(device_.path()) / "Windows" / "ZURUDEVA");
    std::filesystem::create_directories(std::filesystem::path(device_.path()) / "Windows" / "ZURUDEVA");
    Open({u"alpha", u"bravo"});
    EnterMode(c.mode);
    PlatformClearFeedbackLog();
    Command(c.command);
    if (c.modeAfter == -1) {
      EXPECT_EQ(dialog_->Window(), nullptr);
    } else {
      EXPECT_EQ(dialog_->CurrentMode(), c.modeAfter);
      const bool editing = c.modeAfter != WordListDialog::kModeList;
      EXPECT_EQ(IsWindowVisible(dialog_->Edit()) != FALSE, editing);
      EXPECT_EQ(IsWindowVisible(dialog_->EditBar()) != FALSE, editing);
      EXPECT_EQ(IsWindowVisible(dialog_->ListBar()) != FALSE, !editing);
      EXPECT_EQ(IsWindowEnabled(dialog_->List()) != FALSE, !editing);
    }
    EXPECT_EQ(dialog_->Words()->TotalCount(), c.wordsAfter);
    if (c.mode == WordListDialog::kModeList && c.command == IDOK) {
      EXPECT_NE(PlatformOpenPopupMenu(), nullptr) << "the action key opens the Menu popup";
      Key(VK_ESCAPE);
    }
    if (c.mode == WordListDialog::kModeAdd && c.command == IDOK) {
      EXPECT_EQ(PlatformFeedbackLog(), (std::vector<std::string>{"beep 0xFFFFFFFF"}));
    }
    if (c.command == kCmdDeleteAll) {
      // One entry means the question was asked once; with no answer queued the default counts and
      // nothing is deleted.
      ASSERT_EQ(PlatformFeedbackLog().size(), 1u);
      EXPECT_NE(PlatformFeedbackLog()[0].find("(default)"), std::string::npos) << "No is the default";
    }
    dialog_.reset();
    Pump();
  }
}

TEST_F(WordkeepDialogTest, AddShowsTheWordAndAnswersDeleteAll) {
  Open({u"alpha", u"bravo"});
  Command(kCmdLeftSoftKey);
  SetWindowTextW(dialog_->Edit(), u"ab");
  Pump();
  Command(kCmdLeftSoftKey);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"ab", u"alpha", u"bravo"}));
  EXPECT_EQ(Mark(), 0);
  EXPECT_EQ(Title(), u"QWO Wordkeep 1/3");
  EXPECT_EQ(EditText(), u"");

  // Queued before the command, because the question is answered while the command is still being
  // handled.
  PlatformMessageBoxAnswer(IDYES);
  Command(kCmdDeleteAll);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(dialog_->Words()->TotalCount(), 0);
  EXPECT_EQ(Title(), u"QWO Wordkeep 0/0");
  EXPECT_EQ(ListView_GetItemCount(dialog_->List()), 1) << "the placeholder row";
}

TEST_F(WordkeepDialogTest, AnEditReplacesTheWordAndARefusedOneKeepsTheOldWord) {
  Open({u"alpha", u"bravo", u"charlie"});
  SelectRow(1);
  Command(kCmdEdit);
  EXPECT_EQ(EditText(), u"bravo");
  SetWindowTextW(dialog_->Edit(), u"x");  // one character: the store refuses it
  Command(kCmdLeftSoftKey);
  EXPECT_EQ(dialog_->CurrentMode(), WordListDialog::kModeList);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"alpha", u"bravo", u"charlie"}));
  EXPECT_EQ(StoreWords(), (std::vector<std::u16string>{u"alpha", u"bravo", u"charlie"}));

  SelectRow(1);
  Command(kCmdEdit);
  SetWindowTextW(dialog_->Edit(), u"zulu");
  Command(kCmdLeftSoftKey);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"alpha", u"charlie", u"zulu"}));
  EXPECT_EQ(Mark(), 2) << "the new word is selected";

  // Unchanged: nothing happens to the store.
  SelectRow(0);
  Command(kCmdEdit);
  Command(kCmdLeftSoftKey);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"alpha", u"charlie", u"zulu"}));
  EXPECT_EQ(dialog_->Words()->TotalCount(), 3);

  dialog_.reset();
  EXPECT_EQ(StoreWords(), (std::vector<std::u16string>{u"alpha", u"charlie", u"zulu"}));
}

TEST_F(WordkeepDialogTest, UpAndDownWrapAndUpWithoutASelectionTakesTheFirstRow) {
  Open({u"alpha", u"bravo", u"charlie"});
  ListView_SetItemState(dialog_->List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetSelectionMark(dialog_->List(), -1);
  Key(VK_UP);
  EXPECT_EQ(Mark(), 0);
  // From row 0 Up goes to row 2, the last of three, and Down from there returns to row 0.
  Key(VK_UP);
  EXPECT_EQ(Mark(), 2);
  EXPECT_EQ(Title(), u"QWO Wordkeep 3/3");
  Key(VK_DOWN);
  EXPECT_EQ(Mark(), 0);
  Key(VK_DOWN);
  EXPECT_EQ(Mark(), 1);
}

TEST_F(WordkeepDialogTest, KeysNarrowTheListAndTheBackKeyWidensItThenCloses) {
  // A position holds the first letters of what the dictionary proposes for the key alone:
  // "the", "this", "to" for 8 (t u v), "of", "on", "one" for 6 (m n o).
  Open({u"this", u"tone", u"dog", u"tip"});
  // this, tip and tone begin with a letter of key 8; dog does not. Key 6 then keeps only tone,
  // whose second letter is o, and key 9 does not match its n, which leaves nothing.
  Key('8');
  EXPECT_EQ(dialog_->Filter().count, 1u);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"this", u"tip", u"tone"}));
  EXPECT_EQ(Mark(), 0);
  Key('6');
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"tone"}));
  Key('9');
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Title(), u"QWO Wordkeep 0/0");
  Key('2');
  EXPECT_EQ(dialog_->Filter().count, 3u) << "while nothing matches keys change nothing";

  // Each back key removes one position, the last first: two positions left give tone, one gives
  // three words, none gives all four. Escape and Backspace act alike here.
  Key(VK_ESCAPE);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"tone"}));
  Key(VK_BACK);
  EXPECT_EQ(Listed().size(), 3u);
  Key(VK_ESCAPE);
  EXPECT_EQ(Listed().size(), 4u);
  ASSERT_NE(dialog_->Window(), nullptr);

  // In add mode the back key is the edit's backspace.
  Command(kCmdAdd);
  PlatformTypeText(u"abc");
  Pump();
  Key(VK_ESCAPE);
  EXPECT_EQ(EditText(), u"ab");
  EXPECT_NE(dialog_->Window(), nullptr);
  Command(kCmdRightSoftKey);

  Key(VK_ESCAPE);
  EXPECT_EQ(dialog_->Window(), nullptr) << "no positions: the back key closes the program";
}

TEST_F(WordkeepDialogTest, TheEditRefusesBlanksAndDoneNeedsTwoCharacters) {
  Open({u"alpha"});
  Command(kCmdAdd);
  const auto doneEnabled = [&] {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_STATE;
    SendMessageW(dialog_->EditBar(), TB_GETBUTTONINFOW, kCmdLeftSoftKey, reinterpret_cast<LPARAM>(&info));
    return (info.fsState & TBSTATE_ENABLED) != 0;
  };
  EXPECT_FALSE(doneEnabled());
  // The blank is refused with the one beep, while a and b go in; two characters are then enough to
  // enable Done.
  PlatformTypeText(u"a b");
  Pump();
  EXPECT_EQ(EditText(), u"ab");
  EXPECT_TRUE(doneEnabled());
  EXPECT_EQ(PlatformFeedbackLog(), (std::vector<std::string>{"beep 0xFFFFFFFF"}));
}

TEST_F(WordkeepDialogTest, AnEmptyStoreShowsNoEntriesAndGreysTheMenu) {
  Open({});
  EXPECT_EQ(ListView_GetItemCount(dialog_->List()), 1);
  EXPECT_EQ(Title(), u"QWO Wordkeep 0/0");
  Command(kCmdEdit);
  EXPECT_EQ(dialog_->CurrentMode(), WordListDialog::kModeList) << "nothing to edit";
  Key(VK_TSOFT2);
  HMENU popup = PlatformOpenPopupMenu();
  ASSERT_NE(popup, nullptr);
  for (UINT id : {kCmdEdit, kCmdDelete, kCmdDeleteAll}) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(popup, id, FALSE, &info));
    // MFS_GRAYED is made of more than one bit, so the masked state is compared with the whole
    // value.
    EXPECT_EQ(info.fState & MFS_GRAYED, MFS_GRAYED) << id;
  }
  WCHAR text[32] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.dwTypeData = text;
  info.cch = 32;
  ASSERT_TRUE(GetMenuItemInfoW(popup, kCmdDeleteAll, FALSE, &info));
  EXPECT_EQ(std::u16string(text), u"Delete All");
  // Choosing a greyed item fails and leaves the popup open, so the next choice can still be made
  // from it.
  EXPECT_FALSE(PlatformChooseMenuItem(kCmdDelete));
  EXPECT_TRUE(PlatformChooseMenuItem(kCmdAdd));
  Pump();
  EXPECT_EQ(dialog_->CurrentMode(), WordListDialog::kModeAdd);
}

// What the taskbar's own procedure was given while the program's hook sat in front of it.
WNDPROC g_taskbarOwnProc = nullptr;
std::vector<std::pair<UINT, LPARAM>> g_taskbarSaw;
// Forwards to the taskbar's own procedure through the global, which must be set before this one is
// installed. Only pen-up and move are recorded, so a pen-down that reaches the taskbar leaves no
// entry.
LRESULT RecordingTaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONUP || message == WM_MOUSEMOVE) g_taskbarSaw.emplace_back(message, lParam);
  return CallWindowProcW(g_taskbarOwnProc, window, message, wParam, lParam);
}

TEST_F(WordkeepDialogTest, TheTaskbarCloseBoxClosesTheProgram) {
  HWND taskbar = PlatformCreateTaskbar();
  ASSERT_NE(taskbar, nullptr);
  g_taskbarSaw.clear();
  g_taskbarOwnProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(taskbar, GWLP_WNDPROC));
  // Installed before Open, so the program's hook lands in front of the recorder and the recorder
  // sees what the hook passes on.
  SetWindowLongPtrW(taskbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingTaskbarProc));
  Open({u"alpha"});
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  PlatformPenInput(WM_LBUTTONDOWN, work.right - 10, 10);
  PlatformPenInput(WM_LBUTTONUP, work.right - 10, 10);
  Pump();
  EXPECT_EQ(dialog_->Window(), nullptr);
  // The taskbar gets a harmless move in place of the pen-up, even though closing the dialog
  // took the hook away.
  const std::vector<std::pair<UINT, LPARAM>> expected = {{WM_MOUSEMOVE, MAKELPARAM(200, 0)}};
  // One entry in all: the pen-up itself must not appear beside the move that replaced it.
  EXPECT_EQ(g_taskbarSaw, expected);
  DestroyWindow(taskbar);
}

// Turned, the screen's full-screen dialog is sized to it again before it lays out its list and
// its edit controls, and the soft-key bar and the taskbar follow the screen's edges.
TEST_F(WordkeepDialogTest, ARotationSizesTheDialogToTheScreenAndLaysItOutAgain) {
  HWND taskbar = PlatformCreateTaskbar();
  ASSERT_NE(taskbar, nullptr);
  Open({u"alpha", u"bravo", u"charlie"});
  EnterMode(WordListDialog::kModeAdd);
  const int bar = PlatformSoftKeyBarHeight();
  // Landscape first and then back to portrait, so each side of the screen both grows and shrinks
  // once during the test.
  for (const SIZE screen : {SIZE{320, 240}, SIZE{240, 320}}) {
    PlatformSetScreenSize(screen.cx, screen.cy);
    std::vector<HWND> windows;  // as the shell tells them, the topmost first
    for (HWND h = FindWindowW(nullptr, nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) windows.push_back(h);
    // The windows are collected before any is told, since handling the message may change the
    // z-order that the walk follows.
    for (HWND h : windows) SendMessageW(h, WM_SETTINGCHANGE, 0x3002, 0);
    Pump();
    RECT dialog{}, list{}, edit{}, keys{}, top{};
    GetWindowRect(dialog_->Window(), &dialog);
    GetWindowRect(dialog_->List(), &list);
    GetWindowRect(dialog_->Edit(), &edit);
    GetWindowRect(dialog_->EditBar(), &keys);
    GetWindowRect(taskbar, &top);
    EXPECT_EQ(top.right, screen.cx) << screen.cx;
    EXPECT_EQ(dialog.top, top.bottom) << screen.cx;
    EXPECT_EQ(dialog.right, screen.cx) << screen.cx;
    EXPECT_EQ(dialog.bottom, screen.cy - bar) << screen.cx;
    EXPECT_EQ(keys.top, screen.cy - bar) << screen.cx;
    EXPECT_EQ(keys.right, screen.cx) << screen.cx;
    EXPECT_TRUE(EqualRect(&list, &dialog)) << "the list fills the dialog " << screen.cx;
    EXPECT_LE(edit.right, dialog.right) << screen.cx;
    // Bounds rather than an exact place: an edit 20 high must start less than 60 above the
    // dialog's foot, and not below it.
    EXPECT_GT(edit.top, dialog.bottom - 3 * (edit.bottom - edit.top)) << "the edit is at the dialog's foot " << screen.cx;
    EXPECT_LT(edit.top, dialog.bottom) << screen.cx;
  }
  // The dialog hooks the taskbar, so it goes first, while the taskbar's window still exists.
  dialog_.reset();
  DestroyWindow(taskbar);
}

// The pixels of a rectangle of a bitmap, row by row.
std::vector<COLORREF> Pixels(HBITMAP picture, const RECT& r) {
  std::vector<COLORREF> pixels;
  // GetPixel gives CLR_INVALID outside the bitmap, which the size check in the picture test counts
  // on. The DC is deleted here; the bitmap stays with the caller.
  HDC dc = PlatformCreateSurfaceDC(picture, 0, 0, nullptr);
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  DeleteDC(dc);
  return pixels;
}

// A picture of the program shows the screen as a person sees it: the title bar with the
// dialog's title, the dialog, its soft-key bar, and an open menu over them.
TEST_F(WordkeepDialogTest, TheScreenPictureShowsTheTitleBarTheSoftKeysAndAnOpenMenu) {
  HWND taskbar = PlatformCreateTaskbar();
  ASSERT_NE(taskbar, nullptr);
  Open({u"alpha", u"bravo", u"charlie"});
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT title{}, dialog{}, bar{};
  GetWindowRect(taskbar, &title);
  GetWindowRect(dialog_->Window(), &dialog);
  GetWindowRect(dialog_->ListBar(), &bar);
  HBITMAP first = PlatformScreenPicture();
  ASSERT_NE(first, nullptr);
  const std::vector<COLORREF> whole = Pixels(first, screen);
  EXPECT_EQ(std::count(whole.begin(), whole.end(), CLR_INVALID), 0) << "the picture is the screen's size";
  const std::vector<COLORREF> captionFirst = Pixels(first, title);
  EXPECT_GT(std::count(captionFirst.begin(), captionFirst.end(), GetSysColor(COLOR_CAPTIONTEXT)), 20)
      << "the close box and the title";

  Key(VK_DOWN);  // the title becomes "QWO Wordkeep 2/3"
  ASSERT_EQ(Title(), u"QWO Wordkeep 2/3");
  HBITMAP second = PlatformScreenPicture();
  EXPECT_NE(Pixels(second, title), captionFirst) << "the title bar shows the current title";
  HDC barDc = GetDC(dialog_->ListBar());
  std::vector<COLORREF> ownBar;
  // The window's own DC starts at 0,0 while the picture uses screen coordinates, so these loops
  // run over width and height. They go row by row as Pixels does, which lets the two vectors be
  // compared.
  for (int y = 0; y < bar.bottom - bar.top; ++y) {
    for (int x = 0; x < bar.right - bar.left; ++x) ownBar.push_back(GetPixel(barDc, x, y));
  }
  ReleaseDC(dialog_->ListBar(), barDc);
  EXPECT_EQ(Pixels(second, bar), ownBar) << "the soft-key bar shows over the dialog";

  RECT menuKey{};
  ASSERT_TRUE(PlatformSoftKeyRect(2, &menuKey));
  PlatformPenInput(WM_LBUTTONDOWN, menuKey.left + 2, menuKey.top + 2);
  PlatformPenInput(WM_LBUTTONUP, menuKey.left + 2, menuKey.top + 2);
  Pump();
  ASSERT_NE(PlatformOpenPopupMenu(), nullptr);
  HBITMAP third = PlatformScreenPicture();
  EXPECT_NE(Pixels(third, dialog), Pixels(second, dialog)) << "the open menu shows over the list";
  for (HBITMAP b : {first, second, third}) DeleteObject(b);
  EXPECT_TRUE(PlatformChooseMenuItem(kCmdExit));
  Pump();
  dialog_.reset();
  DestroyWindow(taskbar);
}

TEST_F(WordkeepDialogTest, TextsComeInTheUiLanguage) {
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"MUI", u"CurLang", 0x0407), S_OK);
  Open({u"alpha"});
  const UiTextTable& german = UiTextTableFor(0x0407);
  const auto softKey = [&](HWND bar, int command) {
    WCHAR text[64] = {};
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = text;
    info.cchText = 64;
    SendMessageW(bar, TB_GETBUTTONINFOW, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
    return std::u16string(text);
  };
  // Phrase numbers start at 1 and the table at 0, hence the minus one.
  EXPECT_EQ(softKey(dialog_->ListBar(), kCmdLeftSoftKey), german.phrases[kUiTextAdd - 1]);
  EXPECT_EQ(softKey(dialog_->ListBar(), kCmdRightSoftKey), german.phrases[kUiTextMenu - 1]);
  EXPECT_EQ(Title(), u"QWO " + std::u16string(german.phrases[kUiTextProgramName - 1]) + u" 1/1");
  Command(kCmdAdd);
  EXPECT_EQ(softKey(dialog_->EditBar(), kCmdLeftSoftKey), german.phrases[kUiTextDone - 1]);
  EXPECT_EQ(softKey(dialog_->EditBar(), kCmdRightSoftKey), german.phrases[kUiTextCancel - 1]);
  // Guards against a German table that merely repeats the English texts, with which the checks
  // above would pass in the wrong language.
  EXPECT_NE(std::u16string(german.phrases[kUiTextDone - 1]), u"Done");
}

// ---- the program as a process of its own ---------------------------------------------------

int RunWordkeep(const std::string& root, const std::string& scriptFile, const std::string& argument) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, in the child alone, so the test's own environment stays as it was.
    setenv("TYPHRA_DEVICE_ROOT", root.c_str(), 1);
    setenv("TYPHRA_SCENE_SCRIPT", scriptFile.c_str(), 1);
    execl(WORDKEEP_PATH, "Wordkeep", argument.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers copied from the test process,
    // and 127 differs from the 0 and 1 that the tests expect.
    _exit(127);
  }
  int status = 0;
  // A failed fork or wait and a program killed by a signal all give -1, which no exit status can
  // equal.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program runs as a separate process, so the tests meet it through its exit status, its
// windows' effects and the files under the device root, which persist between the runs of one
// test.
class WordkeepProgram : public WordlistTest {
 protected:
  WordkeepProgram() { PutEngine(); }
  std::string Script(const std::string& text) {
    const std::string file = device_.path() + "/wordkeep.script";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // the program starts. Another call overwrites the same file, so one run must end before the
    // next script is written.
    std::ofstream(file) << text;
    return file;
  }
};

TEST_F(WordkeepProgram, AUserImportsFiltersAddsEditsAndDeletesAndTheFileHoldsTheList) {
  PutFile("Words/import.txt", Utf16Le(u"tone\r\napple\r\nthis\r\ndog\r\ntip\r\n", true));
  const std::vector<std::string> namedObjects = PlatformNamedObjectFiles();
  const std::string snaps = std::string(WORDKEEP_SNAP_DIR) + "/wordkeep-";
  // Keys 8 and 6 leave tone; backspace brings back this, tip and tone. The two backspace
  // characters cut kiwi to ki, and ng makes it king. The full order is then apple, dog, king,
  // this, tip, tone, so Up from king lands on dog, which the filter no longer hides, and Delete
  // removes it.
  const std::string script = Script(
      "snap " + snaps + "imported.png\n"
      "key 0x38 # 8: this tip tone\n"
      "key 0x36 # 6: tone\n"
      "snap " + snaps + "filtered.png\n"
      "key 0x08 # backspace: this tip tone\n"
      "key 0x28 # Down: tip\n"
      "snap " + snaps + "widened.png\n"
      "softkey 1 # Add\n"
      "text kiwi\n"
      "snap " + snaps + "adding.png\n"
      "softkey 1 # Done: kiwi is selected\n"
      "softkey 2\n"
      "menu 3103 # Edit kiwi\n"
      "char 8\n"
      "char 8\n"
      "text ng\n"
      "softkey 1 # Done: king\n"
      "key 0x26 # Up\n"
      "softkey 2\n"
      "menu 3106 # Delete the word before king\n"
      "snap " + snaps + "edited.png\n");
  ASSERT_EQ(RunWordkeep(device_.path(), script, "-i\\Words\\import.txt"), 0);
  // kiwi added and made king, the word before king (dog) deleted.
  EXPECT_EQ(StoreWords(), (std::vector<std::u16string>{u"apple", u"king", u"this", u"tip", u"tone"}));
  for (const char* snap : {"imported", "filtered", "widened", "adding", "edited"}) {
    EXPECT_TRUE(std::filesystem::exists(snaps + snap + ".png")) << snap;
  }

  // The answer is queued before the menu is used, because Delete All asks at once. With no import
  // argument this run starts from the five words the first one left.
  const std::string deleteAll = Script(
      "answer yes\n"
      "softkey 2\n"
      "menu 3105\n"
      "snap " + snaps + "deleted-all.png\n");
  ASSERT_EQ(RunWordkeep(device_.path(), deleteAll, ""), 0);
  EXPECT_TRUE(StoreWords().empty());
  EXPECT_EQ(PlatformNamedObjectFiles(), namedObjects) << "the runs left no shared memory behind";
}

TEST_F(WordkeepProgram, AScriptStepThatFailsEndsTheRunWithAnError) {
  // No words were imported, so the greyed Delete cannot be chosen and its step fails; Exit can be
  // chosen even with an empty list.
  EXPECT_EQ(RunWordkeep(device_.path(), Script("softkey 2\nmenu 3106\n"), ""), 1) << "Delete is greyed";
  EXPECT_EQ(RunWordkeep(device_.path(), Script("softkey 2\nmenu 3104\n"), ""), 0) << "Exit is not";
}

TEST_F(WordkeepProgram, ASecondStartBringsTheRunningOneForwardAndEnds) {
  // This process plays the running instance: its mutex and its main window.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kWordkeepClassName);
  ASSERT_NE(mutex, nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &DefWindowProcW;
  windowClass.lpszClassName = kWordkeepClassName;
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND running = CreateWindowExW(0, kWordkeepClassName, kWordkeepMainTitle, 0, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  ShowWindow(running, SW_SHOW);
  // Has the same class and takes the foreground, so only the title tells it from the main window,
  // and a change of foreground shows that the right one was found.
  HWND other = CreateWindowExW(0, kWordkeepClassName, u"other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(other, SW_SHOW);
  SetForegroundWindow(other);
  PutFile("Words/import.txt", Utf16Le(u"alpha\r\n", true));
  // The script would save a picture and the argument would import a word; the checks that neither
  // file exists show that the second start ended before doing either.
  EXPECT_EQ(RunWordkeep(device_.path(), Script("snap never.png\n"), "-i\\Words\\import.txt"), 0);
  PlatformPumpMessages();
  EXPECT_EQ(GetForegroundWindow(), running) << "the second start asked for the running one";
  DestroyWindow(other);
  EXPECT_FALSE(std::filesystem::exists(device_.path() + "/never.png")) << "the second start showed nothing";
  EXPECT_FALSE(std::filesystem::exists(device_.path() + "/Windows/ZURUDEVA/QorRudb.Rdb")) << "and imported nothing";

  // Without the running one's window it gives up after its attempts (on the script's clock).
  DestroyWindow(running);
  UnregisterClassW(kWordkeepClassName, nullptr);
  // The mutex is still held, so the program takes itself for a second start but finds no window to
  // bring forward; it ends with 0 and without the picture.
  EXPECT_EQ(RunWordkeep(device_.path(), Script("snap never.png\n"), ""), 0);
  EXPECT_FALSE(std::filesystem::exists(device_.path() + "/never.png"));
  CloseHandle(mutex);
}

}  // namespace
