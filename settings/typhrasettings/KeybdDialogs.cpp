// The keyboard type and keyboard language pages.
#include "KeybdDialogs.h"

#include <iterator>
#include <vector>

#include "SettingsDialog.h"
#include "SettingsStrings.h"

using settings_registry::kTyphraSipKey;

namespace {

struct KeyboardTypeRow {
  DWORD type;
  UINT name;
};
// Rows appear in this order. The landscape form has no row, so FillList has to translate it before
// looking for a match.
const KeyboardTypeRow kKeyboardTypes[] = {
    {kKeyboardPhoneKeypad, 1300},
    {kKeyboardCompactQwerty, 1301},
    {kKeyboardFullQwerty, 1302},
};

struct LanguageName {
  LANGID language;
  UINT name;
};
const LanguageName kLanguageNames[] = {
    {0x0409, 1203}, {0x040C, 1204}, {0x0407, 1205}, {0x0C0A, 1206}, {0x0410, 1207}, {0x0419, 1208}, {0x0406, 1209},
    {0x040B, 1210}, {0x0413, 1211}, {0x0414, 1212}, {0x0415, 1213}, {0x0416, 1223}, {0x0816, 1214}, {0x041D, 1215},
    {0x0405, 1216}, {0x040E, 1217}, {0x0418, 1218}, {0x041B, 1219}, {0x041F, 1220}, {0x0408, 1221},
};

// Takes an int because row values are ints. The tap rule and the choice of default language both
// use this test, so they agree on which languages count.
bool Counts(int language) { return language != kLangRussian && language != kLangGreek; }

// Both pages: Done saves and closes, Cancel closes; the rows' press notices go to the base.
LRESULT PageCommand(CListSceneDialog* page, WPARAM wParam) {
  // A result of 1 tells the caller that the command is finished and must not reach the base; 0
  // passes it on.
  switch (LOWORD(wParam)) {
    case kCommandDone:
      page->OnOK();
      return 1;
    case kCommandCancel:
      page->OnCancel();
      return 1;
    default:
      return 0;
  }
}

// The language lists are read into buffers of 260 units.
constexpr size_t kListCapacity = MAX_PATH;

}  // namespace

// FillList still makes a row for a language that gives 0, so its tick can be changed and saved.
UINT LanguageNameId(LANGID language) {
  for (const LanguageName& l : kLanguageNames) {
    if (l.language == language) return l.name;
  }
  return 0;
}

// ---- keyboard type ---------------------------------------------------------------------------

CKeybdTypeDialog::CKeybdTypeDialog(HINSTANCE instance, HWND parent, int listMode)
    : CListSceneDialog(instance, parent, listMode, kMenuBar) {}

LRESULT CKeybdTypeDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (PageCommand(this, wParam) != 0) return 1;
  return CListSceneDialog::OnCommand(wParam, lParam);
}

void CKeybdTypeDialog::FillList() {
  DWORD current = settings_registry::ReadDwordOr(kTyphraSipKey, u"CurrentSIP", 0);
  // A stored 0x0C00 ticks the 0x0D00 row, and Done then stores 0x0D00. A value that matches no row
  // leaves them all unticked.
  if (current == kKeyboardFullQwertyLandscape) current = kKeyboardFullQwerty;
  if (m_list == nullptr) return;
  m_list->ResetContent();
  for (int n = 0; n < static_cast<int>(std::size(kKeyboardTypes)); ++n) {
    WCHAR name[MAX_PATH] = {};
    LoadSettingsString(GetGlueInstance(), kKeyboardTypes[n].name, name, MAX_PATH);
    CCheckListItem* row = NewRow(n, name, nullptr);
    if (row == nullptr) break;
    row->ApplyNormalTextColor(FALSE);
    // The row carries the type itself, so OnApply needs no lookup by position in the table.
    row->SetValue(static_cast<int>(kKeyboardTypes[n].type));
    row->SetCheck(kKeyboardTypes[n].type == current ? 1 : 0);
    m_list->AddItem(row, FALSE);
  }
  m_list->SetTopIndex(0, TRUE);
}

// The first ticked row decides the type. With none ticked CurrentSIP keeps its value, but the
// timestamp is written either way.
void CKeybdTypeDialog::OnApply() {
  for (int i = 0; CCheckListItem* row = GetRow(i); ++i) {
    if (row->GetCheck() == 0) continue;
    settings_registry::WriteDword(kTyphraSipKey, u"CurrentSIP", static_cast<DWORD>(row->GetValue()));
    break;
  }
  settings_registry::WriteTimestamp();
}

// ---- keyboard languages ----------------------------------------------------------------------

CKeybdLangDialog::CKeybdLangDialog(HINSTANCE instance, HWND parent, int listMode)
    : CListSceneDialog(instance, parent, listMode, kMenuBar) {}

CKeybdLangDialog::~CKeybdLangDialog() { m_selectedLanguages.clear(); }

LRESULT CKeybdLangDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (PageCommand(this, wParam) != 0) return 1;
  return CListSceneDialog::OnCommand(wParam, lParam);
}

// Rows come from the available list, in its order, and ticks from the selected list. The set is
// rebuilt on each fill and holds the stored selection; later taps change the rows, not the set.
void CKeybdLangDialog::FillList() {
  std::u16string available = settings_registry::ReadString(kTyphraSipKey, u"AvailableLanguages", kListCapacity);
  std::u16string selected = settings_registry::ReadString(kTyphraSipKey, u"SelectedLanguages", kListCapacity);
  DWORD defaultLanguage = settings_registry::ReadDwordOr(kTyphraSipKey, u"DefaultLanguage", kLangEnglishUs);
  if (m_list == nullptr) return;
  m_list->ResetContent();
  m_selectedLanguages.clear();
  for (LANGID id : ParseLanguageList(selected)) m_selectedLanguages.insert(id);
  int n = 0;
  for (LANGID id : ParseLanguageList(available)) {
    WCHAR name[MAX_PATH] = {};
    LoadSettingsString(GetGlueInstance(), LanguageNameId(id), name, MAX_PATH);
    CCheckListItem* row = NewRow(n, name, nullptr);
    if (row == nullptr) break;
    row->SetCheck(m_selectedLanguages.count(id) != 0 ? 1 : 0);
    row->ApplyNormalTextColor(FALSE);
    // The default language is ticked even if the selected list omits it. A stored default of 0,
    // which OnApply writes unless exactly one counted language is ticked, matches no ordinary
    // language row and so locks none.
    if (id == defaultLanguage) {
      // The default language cannot be unticked until another one is ticked.
      row->SetCheck(1);
      row->EnableRow(FALSE);
    }
    row->SetValue(id);
    m_list->AddItem(row, FALSE);
    ++n;
  }
  m_list->SetTopIndex(0, TRUE);
}

// Looks at the counted languages ticked besides the tapped one. With English and French ticked,
// unticking French leaves only English, so its row is disabled; ticking German then enables it
// again. With two or more others no row has to change. Russian and Greek rows never take part.
void CKeybdLangDialog::OnBnClicked(int id) {
  CCheckListItem* clicked = GetRow(id - kFirstRowId);
  if (clicked == nullptr || !Counts(clicked->GetValue())) return;
  int counted = 0;
  CCheckListItem* last = nullptr;
  for (int i = 0; CCheckListItem* row = GetRow(i); ++i) {
    if (row == clicked || row->GetCheck() == 0 || !Counts(row->GetValue())) continue;
    ++counted;
    last = row;
  }
  // The one other counted language may not be unticked while it is the only one left.
  if (counted == 1) last->EnableRow(clicked->GetCheck() != 0);
}

void CKeybdLangDialog::OnApply() {
  std::vector<LANGID> ticked;
  int counted = 0;
  // Holds the last counted language seen, so it means something only when counted is 1.
  LANGID remembered = 0;
  for (int i = 0; CCheckListItem* row = GetRow(i); ++i) {
    if (row->GetCheck() == 0) continue;
    LANGID id = static_cast<LANGID>(row->GetValue());
    ticked.push_back(id);
    if (Counts(id)) {
      ++counted;
      remembered = id;
    }
  }
  // No longer than the list the rows were read from (at most 259 units): each id is written
  // in its shortest form with one blank between.
  std::u16string text = FormatLanguageList(ticked);
  // English with Russian ticked counts one language and stores 0x0409; English with French counts
  // two and stores 0. The next FillList locks the row of the stored default, which carries the
  // last-language rule over to the next opening.
  settings_registry::WriteDword(kTyphraSipKey, u"DefaultLanguage", counted == 1 ? remembered : 0);
  settings_registry::WriteString(kTyphraSipKey, u"SelectedLanguages", text.c_str());
  settings_registry::WriteTimestamp();
}
