// The input options page.
#include "InputOptionsDialog.h"

#include "SettingsDialog.h"
#include "SettingsRegistry.h"
#include "SettingsStrings.h"
#include "platform/text.h"

using namespace settings_registry;
namespace strings = settings_strings;

namespace {

// The position in this table ties everything together: entry k belongs to row 101 + k, to its box,
// and to read[k] and remembered[k] in the page's state. PredictionMode at k = 8 therefore drives
// row 109 and box 709. Inserting or reordering an entry means changing the scene files and the row
// constants below as well.
struct OptionRow {
  const char16_t* key;
  const char16_t* value;
};
// Row 101 + k, box 701 + k.
const OptionRow kOptionValues[CInputOptionsDialog::kOptionRows] = {
    {kTyphraSipKey, u"SymbolLockEnabled"},
    {kTyphraSipKey, u"ClickSoundEnabled"},
    {kTyphraSipKey, u"VibrationEnabled"},
    {kQorKey, u"SpellCorrectionMode"},
    {kQorKey, u"WordCompletion"},
    {kQorKey, u"MultitapWordCompletion"},
    {kQorKey, u"AutoSubstitution"},
    {kQorImeKey, u"IsSupportGreekSMSConversion"},
    {kQorKey, u"PredictionMode"},
    {kQorKey, u"SpellCorrection12KeyMode"},
};
// Box 120 + k.
const char16_t* const kDebugValues[CInputOptionsDialog::kDebugBoxes] = {
    u"ScreenMarkEnabled",
    u"FeedbackEnabled",
    u"FeedbackPositionAdjustmentEnabled",
    u"RegionalTypingEnabled",
};

// These ids must stay in step with the table's order: 101 is k = 0, 102 is k = 1, 104 is k = 3 and
// 109 is k = 8.
constexpr int kSymbolLockRow = 101;
constexpr int kTypingSoundRow = 102;
constexpr int kSpellCorrectionRow = 104;
constexpr int kPredictionRow = 109;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// What the page keeps for the rest of the program's run: the values it read (a value that
// cannot be read keeps the one read before), the box states across a scene reload, and the
// margins.
struct OptionState {
  // SaveOptions compares the boxes with these raw values, which need not be 0 or 1, to decide what
  // to write.
  DWORD read[CInputOptionsDialog::kOptionRows] = {};
  DWORD debugRead[CInputOptionsDialog::kDebugBoxes] = {};
  // Gates loading, saving, remembering and showing the debug boxes; while it is 0 their registry
  // values are left alone.
  DWORD debugMode = 0;
  // Ticks that may not have been saved yet, carried over a scene reload. They are kept apart from
  // the values read, so SaveOptions still sees them as changes.
  int remembered[CInputOptionsDialog::kOptionRows] = {};
  int rememberedDebug[CInputOptionsDialog::kDebugBoxes] = {};
  int headingMargin = 10;
  int rowMargin = 10;
};
// One instance serves every opening of the page, so a later dialog starts with what an earlier one
// left here.
OptionState g_state;

// Measured afresh on each call, so a rotated screen is noticed at once. A square screen counts as
// portrait here.
bool Landscape() { return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN); }

void ReadKept(LPCWSTR key, LPCWSTR name, DWORD* kept) { ReadDword(key, name, kept); }

}  // namespace

// The scene file is chosen once, and ReloadScene loads the same one again. Only the value 1
// selects the SMS scene.
CInputOptionsDialog::CInputOptionsDialog(HINSTANCE instance, HWND parent) : SxSceneDialog(instance, parent) {
  DWORD sms = ReadDwordOr(kTyphraSipKey, u"SmsEnhancementAvailable", 0);
  StringCchCopyW(m_sceneFile, MAX_PATH, sms == 1 ? u"InputOptions_SMS.xml" : u"InputOptions.xml");
}

LPCWSTR CInputOptionsDialog::SceneName() const { return Landscape() ? u"TyphraSettings_L" : u"TyphraSettings_P"; }

// Gives null both for an id the scene lacks and for a control that is not a button, so callers can
// skip options their scene does not offer.
SxButton* CInputOptionsDialog::Button(int id) const { return dynamic_cast<SxButton*>(GetControl(id)); }

int CInputOptionsDialog::CheckOf(int id) const {
  SxButton* box = Button(id);
  return box != nullptr ? box->GetCheck() : 0;
}

void CInputOptionsDialog::SetCheckOf(int id, bool on, BOOL redraw) {
  if (SxButton* box = Button(id)) box->SetCheck(on ? 1 : 0, redraw);
}

// Row 104 and its box 704 are switched together. The tick itself is untouched, so a disabled
// option keeps its state and is still compared when saving.
void CInputOptionsDialog::EnableSpellCorrection(bool enable) {
  for (int id : {kSpellCorrectionRow, kSpellCorrectionRow + kBoxOffset}) {
    if (SxControl* c = GetControl(id)) c->Enable(enable ? TRUE : FALSE, TRUE);
  }
}

// The scene file and scene name are set before the base call, and controls are looked up only
// after it. The later steps depend on each other too: LoadOptions reads the debug mode that
// ShowDebugRows tests.
BOOL CInputOptionsDialog::OnInitDialog() {
  // The property value is a plain 1 in place of a real handle; it must not be null, because
  // GetPropW returns null for a property that is absent.
  SetPropW(GetGlueWnd(), u"DisableMagnifier", reinterpret_cast<HANDLE>(std::uintptr_t{1}));
  // A screen 240 pixels wide gets margins of 8 in place of 10. They are stored in the shared state
  // so that ApplyMargins uses them again after a reload.
  if (GetSystemMetrics(SM_CXSCREEN) == 240) g_state.headingMargin = g_state.rowMargin = 8;
  SetMenuBarData(kMenuBar, 1);
  SetSkinFilename(m_sceneFile);
  SetSceneName(SceneName());
  SxSceneDialog::OnInitDialog();
  // The page is taller than the screen: a drag scrolls it, wherever it starts.
  EnableScrolling(TRUE);
  HideDebugRows();
  LoadOptions();
  // Runs after LoadOptions because it skips rows whose second line is empty, and LoadOptions may
  // have just filled those lines.
  AdjustPortraitLabels();
  ShowDebugRows();
  ApplyMargins();
  UpdateScene();
  return 1;
}

// Options whose row is absent from the scene are skipped without reading. For the others any
// nonzero value shows as ticked, so a stored 2 looks the same as 1 until it is saved.
void CInputOptionsDialog::LoadOptions() {
  for (int k = 0; k < kOptionRows; ++k) {
    const int rowId = kFirstOptionRow + k;
    SxControl* row = GetControl(rowId);
    if (row == nullptr) continue;
    ReadKept(kOptionValues[k].key, kOptionValues[k].value, &g_state.read[k]);
    bool on = g_state.read[k] != 0;
    if (rowId == kSymbolLockRow || rowId == kTypingSoundRow) SetRowLabels(rowId, on);
    if (rowId == kPredictionRow) EnableSpellCorrection(on);
    // A row may be a button with a check state of its own, so it is set along with the box. Later
    // code takes the state from the box alone.
    if (auto* rowButton = dynamic_cast<SxButton*>(row)) rowButton->SetCheck(on ? 1 : 0, FALSE);
    SetCheckOf(rowId + kBoxOffset, on, FALSE);
  }
  ReadKept(kTyphraSipKey, u"DebugMode", &g_state.debugMode);
  if (g_state.debugMode != 0) LoadDebugOptions();
  UpdateScene();
}

void CInputOptionsDialog::LoadDebugOptions() {
  for (int k = 0; k < kDebugBoxes; ++k) {
    if (Button(kFirstDebugBox + k) == nullptr) continue;
    ReadKept(kTyphraSipKey, kDebugValues[k], &g_state.debugRead[k]);
    SetCheckOf(kFirstDebugBox + k, g_state.debugRead[k] != 0, TRUE);
  }
}

// Only boxes that differ from the value read are written, so opening the page and choosing Done
// without a change leaves the registry as it was. An option without a box is never written.
void CInputOptionsDialog::SaveOptions() {
  bool wrote = false;
  for (int k = 0; k < kOptionRows; ++k) {
    SxButton* box = Button(kFirstOptionRow + k + kBoxOffset);
    if (box == nullptr) continue;
    // A stored value other than 0 or 1 shows ticked and so differs: it becomes 1.
    DWORD state = static_cast<DWORD>(box->GetCheck());
    if (state == g_state.read[k]) continue;
    WriteDword(kOptionValues[k].key, kOptionValues[k].value, state);
    wrote = true;
  }
  // SaveDebugOptions has to run even when an option was already written, so the condition must not
  // test wrote first.
  if (g_state.debugMode != 0 && SaveDebugOptions()) wrote = true;
  if (wrote) WriteTimestamp();
}

bool CInputOptionsDialog::SaveDebugOptions() {
  bool wrote = false;
  for (int k = 0; k < kDebugBoxes; ++k) {
    SxButton* box = Button(kFirstDebugBox + k);
    if (box == nullptr) continue;
    DWORD state = static_cast<DWORD>(box->GetCheck());
    if (state == g_state.debugRead[k]) continue;
    WriteDword(kTyphraSipKey, kDebugValues[k], state);
    wrote = true;
  }
  return wrote;
}

// When the option is on, landscape uses the TurnOff string in a single label, while portrait uses
// the OnLabel and OnLine pair. Rows other than 101 and 102 have no entry and are left unchanged.
void CInputOptionsDialog::SetRowLabels(int row, bool on) {
  // Landscape label, portrait label and second line, by row and state.
  struct Labels {
    int row;
    bool on;
    UINT landscape, portrait, portraitLine;
  };
  static const Labels kLabels[] = {
      {kSymbolLockRow, true, strings::kSymbolLockTurnOff, strings::kSymbolLockOnLabel, strings::kSymbolLockOnLine},
      {kSymbolLockRow, false, strings::kSymbolLockTurnOn, strings::kSymbolLockOffLabel, strings::kSymbolLockOffLine},
      {kTypingSoundRow, true, strings::kTypingSoundTurnOff, strings::kTypingSoundOnLabel, strings::kTypingSoundOnLine},
      {kTypingSoundRow, false, strings::kTypingSoundTurnOn, strings::kTypingSoundOffLabel,
       strings::kTypingSoundOffLine},
  };
  const Labels* l = nullptr;
  for (const Labels& candidate : kLabels) {
    if (candidate.row == row && candidate.on == on) l = &candidate;
  }
  if (l == nullptr) return;
  WCHAR text[100] = {};
  SxControl* label = GetControl(row + kLabelOffset);
  if (Landscape()) {
    LoadSettingsString(GetGlueInstance(), l->landscape, text, 100);
    if (label != nullptr) label->SetText(text, TRUE);
    return;
  }
  LoadSettingsString(GetGlueInstance(), l->portrait, text, 100);
  if (label != nullptr) label->SetText(text, TRUE);
  // The buffer is reused for the second line, which keeps its old text when the string does not
  // load or is empty.
  if (LoadSettingsString(GetGlueInstance(), l->portraitLine, text, 100) > 0) {
    if (SxControl* line = GetControl(row + kSecondLineOffset)) line->SetText(text, TRUE);
  }
}

// Ids above 700 are boxes and are mapped back to their row: 704 gives 104, while 104 stays 104. A
// tapped box has already flipped, so only a tap on the row changes the tick here.
void CInputOptionsDialog::OnBnClicked(int id) {
  const int row = id > kSecondLineOffset ? id - kBoxOffset : id;
  const bool boxTapped = id != row;
  if (row == kSymbolLockRow || row == kTypingSoundRow) {
    bool on = CheckOf(row + kBoxOffset) != 0;
    if (!boxTapped) {
      on = !on;
      SetCheckOf(row + kBoxOffset, on, TRUE);
    }
    SetRowLabels(row, on);
  } else if (row == kPredictionRow) {
    // The box flips itself when it is tapped; the row flips it here.
    if (!boxTapped) SetCheckOf(row + kBoxOffset, CheckOf(row + kBoxOffset) == 0, TRUE);
    EnableSpellCorrection(CheckOf(row + kBoxOffset) != 0);
  } else if (!boxTapped && row > kTypingSoundRow && row < kFirstOptionRow + kOptionRows) {
    SetCheckOf(row + kBoxOffset, CheckOf(row + kBoxOffset) == 0, TRUE);
  } else if (id == kTutorialRow) {
    StartTutorial();
  }
}

void CInputOptionsDialog::OnBnPushed(int id) {
  if (id > kSecondLineOffset) {
    for (int other : {id - 500, id - 400}) {
      if (SxControl* c = GetControl(other)) c->SetTextColor(kWhite, 0, TRUE);
    }
    return;
  }
  // The highlight is a single bar shared by all rows. It is moved to the pressed row's top and
  // bottom at full screen width before it is shown.
  SxControl* bar = GetControl(kHighlightBar);
  SxControl* row = GetControl(id);
  if (bar == nullptr || row == nullptr) return;
  for (int other : {id + kLabelOffset, id + kSecondLineOffset}) {
    if (SxControl* c = GetControl(other)) c->SetTextColor(kWhite, 0, TRUE);
  }
  row->SetTextColor(kWhite, 1, TRUE);
  RECT pos{};
  row->GetPos(&pos);
  bar->SetPos(RECT{0, pos.top, GetSystemMetrics(SM_CXSCREEN), pos.bottom}, FALSE, TRUE);
  bar->Show(TRUE, TRUE);
}

void CInputOptionsDialog::OnBnReleased(int id) {
  if (id <= kSecondLineOffset) {
    if (SxControl* bar = GetControl(kHighlightBar)) bar->Show(FALSE, TRUE);
    for (int other : {id + kLabelOffset, id + kSecondLineOffset}) {
      if (SxControl* c = GetControl(other)) c->ResetTextColor(TRUE);
    }
    return;
  }
  for (int other : {id - 500, id - 400}) {
    if (SxControl* c = GetControl(other)) c->ResetTextColor(TRUE);
  }
}

// The wParam of a settings change is not examined, so each one reloads the scene, including the
// one sent when the screen rotates. Messages handled here still go on to the base.
LRESULT CInputOptionsDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTINGCHANGE) {
    ReloadScene();
  } else if (message == WM_COMMAND) {
    if (LOWORD(wParam) == kCommandDone) {
      OnOK();
    } else if (LOWORD(wParam) == kCommandCancel) {
      SendMessageW(GetGlueWnd(), WM_CLOSE, 0, 0);  // closes without saving
    }
  }
  return SxSceneDialog::WndProc(message, wParam, lParam);
}

void CInputOptionsDialog::OnOK() {
  // The ticks are read from the live controls, so saving comes before the base ends the dialog.
  SaveOptions();
  SxDialog::OnOK();
}

// Must run before LoadScene replaces the controls. An option missing from the scene keeps the
// state remembered earlier.
void CInputOptionsDialog::RememberBoxStates() {
  for (int k = 0; k < kOptionRows; ++k) {
    SxButton* box = Button(kFirstOptionRow + k + kBoxOffset);
    if (GetControl(kFirstOptionRow + k) != nullptr && box != nullptr) g_state.remembered[k] = box->GetCheck();
  }
  // Read again so that ShowDebugRows follows the current setting after the reload.
  ReadKept(kTyphraSipKey, u"DebugMode", &g_state.debugMode);
  if (g_state.debugMode == 0) return;
  for (int k = 0; k < kDebugBoxes; ++k) {
    if (SxButton* box = Button(kFirstDebugBox + k)) g_state.rememberedDebug[k] = box->GetCheck();
  }
}

void CInputOptionsDialog::RestoreBoxStates() {
  for (int k = 0; k < kOptionRows; ++k) SetCheckOf(kFirstOptionRow + k + kBoxOffset, g_state.remembered[k] != 0, FALSE);
  if (g_state.debugMode != 0) {
    for (int k = 0; k < kDebugBoxes; ++k) SetCheckOf(kFirstDebugBox + k, g_state.rememberedDebug[k] != 0, FALSE);
  }
  // The reloaded scene's labels and enabled rows follow the ticks that came back.
  if (GetControl(kSymbolLockRow) != nullptr) SetRowLabels(kSymbolLockRow, CheckOf(kSymbolLockRow + kBoxOffset) != 0);
  if (GetControl(kTypingSoundRow) != nullptr) SetRowLabels(kTypingSoundRow, CheckOf(kTypingSoundRow + kBoxOffset) != 0);
  if (GetControl(kPredictionRow) != nullptr) EnableSpellCorrection(CheckOf(kPredictionRow + kBoxOffset) != 0);
}

// Ticks are carried across in memory, since LoadOptions would replace unsaved choices with
// registry values. SceneName is evaluated again here, which is what switches between the portrait
// and landscape scenes.
void CInputOptionsDialog::ReloadScene() {
  RememberBoxStates();
  LoadScene(m_sceneFile, SceneName(), TRUE, FALSE);
  HideDebugRows();
  AdjustPortraitLabels();
  ShowDebugRows();
  ApplyMargins();
  RestoreBoxStates();
  // Comes after ShowDebugRows, which can change the scene's height. The old position is then cut
  // to the new limit: 300 with a limit of 180 becomes 180.
  SetScrollSize();
  POINT scroll{};
  GetScrollPos(&scroll);
  SIZE limit{};
  GetScrollLimit(&limit);
  if (scroll.y > limit.cy) SetScrollPos(POINT{scroll.x, limit.cy}, TRUE);
}

void CInputOptionsDialog::HideDebugRows() {
  for (int id : {kHighlightBar, kDebugHeading, 120, 121, 122, 123, 421, 422, 423}) {
    if (SxControl* c = GetControl(id)) c->Show(FALSE, FALSE);
  }
  UpdateScene();
}

void CInputOptionsDialog::ShowDebugRows() {
  if (g_state.debugMode == 0) return;
  if (SxControl* last = GetControl(kFirstDebugBox + kDebugBoxes - 1)) {
    SIZE size{};
    GetSceneSize(&size);
    RECT pos{};
    last->GetPos(&pos);
    // The scene ends at the bottom edge of box 123, so scrolling reaches the last debug row. With
    // debug mode off the height from the scene file stands.
    size.cy = pos.bottom;
    SetSceneSize(size);
  }
  for (int id : {kDebugHeading, 120, 121, 122, 123, 421, 422, 423}) {
    if (SxControl* c = GetControl(id)) c->Show(TRUE, FALSE);
  }
  UpdateScene();
}

void CInputOptionsDialog::ApplyMargins() {
  for (int id = 1; id <= 4; ++id) {
    if (SxControl* c = GetControl(id)) c->SetMargin(g_state.headingMargin, 0, 0, 0, FALSE);
  }
  // The range 101 to 115 includes ids that may have no control, hence the null test. For row 104
  // the parts are 104, 604 and 804; box 704 keeps its place.
  for (int id = kFirstOptionRow; id <= kTutorialRow; ++id) {
    for (int part : {id, id + kLabelOffset, id + kSecondLineOffset}) {
      if (SxControl* c = GetControl(part)) c->SetMargin(g_state.rowMargin, 0, 0, 0, FALSE);
    }
  }
}

void CInputOptionsDialog::AdjustPortraitLabels() {
  if (GetSystemMetrics(SM_CYSCREEN) <= GetSystemMetrics(SM_CXSCREEN)) return;
  for (int id = kFirstOptionRow; id < kFirstOptionRow + kOptionRows; ++id) {
    SxControl* line = GetControl(id + kSecondLineOffset);
    if (line == nullptr || line->GetText()[0] == 0) continue;
    if (SxControl* row = GetControl(id)) row->SetTextPos(RECT{0, 1, 320, 50}, FALSE);
    SxControl* label = GetControl(id + kLabelOffset);
    if (label == nullptr) continue;
    RECT labelPos{}, linePos{};
    label->GetPos(&labelPos);
    line->GetPos(&linePos);
    // Labels placed for one line move up to make room for the second.
    if (linePos.top == labelPos.top + 3) {
      labelPos.top -= 12;
      label->SetPos(labelPos, FALSE, TRUE);
    }
  }
}
