// The word list program's texts: 19 built-in tables (English and 18 translations), one
// chosen by the user's interface language. Ids 1-38 are phrases, 256 + a primary language
// id names a language. Every text lives as long as the program.
#pragma once

#include <platform/locale.h>
#include <platform/types.h>

// The phrase ids the program shows.
enum UiTextId : int {
  kUiTextCancel = 6,              // right soft key in add and edit mode
  kUiTextDone = 7,                // left soft key in add and edit mode
  kUiTextProgramName = 11,        // window title, caption of the Delete All question
  kUiTextNoMatches = 12,          // empty list while the store holds words
  kUiTextNoEntries = 13,          // empty list with an empty store
  kUiTextMenu = 14,               // right soft key in list mode
  kUiTextAdd = 15,                // left soft key in list mode, menu item
  kUiTextEdit = 16,               // menu item
  kUiTextDelete = 17,             // menu item
  kUiTextDeleteAll = 18,          // menu item
  kUiTextExit = 19,               // menu item
  kUiTextAddEditWord = 20,        // caption above the edit box
  kUiTextDeleteAllQuestion = 21,  // the Delete All question
};

constexpr int kUiPhraseCount = 38;
constexpr int kUiLanguageNameBase = 256;

struct UiLanguageName {
  WORD id;  // 256 + primary language id
  LPCWSTR text;
};

struct UiTextTable {
  const char* language;             // the table's language, in English
  LPCWSTR phrases[kUiPhraseCount];  // ids 1-38
  const UiLanguageName* names;
  int nameCount;
  LPCWSTR fallback;  // for ids the table does not hold
};

// The table of a LANGID: the listed languages by their full LANGID (0x0401 Arabic, 0x0405
// Czech, 0x0406 Danish, 0x0407 German, 0x0408 Greek, 0x040A/0x080A/0x0C0A Spanish,
// 0x040B Finnish, 0x040C French, 0x040E Hungarian, 0x0410 Italian, 0x0413 Dutch, 0x0414
// Norwegian, 0x0415 Polish, 0x0416/0x0816 Portuguese, 0x0418 Romanian, 0x0419 Russian,
// 0x041D Swedish, 0x041F Turkish); every other one, other sub-languages included, English.
const UiTextTable& UiTextTableFor(LANGID language);

// The text object of one piece of code: the UI language, read at its first text.
struct UiTexts {
  LANGID language = 0;
};

// The text of an id in the table of the object's language (read from the platform when it is
// still 0; a null object reads it every time), or the table's fallback. Never null.
LPCWSTR GetUiText(UiTexts* texts, int id);
