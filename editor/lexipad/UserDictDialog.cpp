// The dictionary dialog.
#include "UserDictDialog.h"

#include <cstring>
#include <new>

#include "platform/text.h"

const char16_t* const HiddenWords[kHiddenWordCount] = {
    u"het", u"mal", u"dont", u"dell", u"nous", u"Plurk", u"rotfl", u"to-be", u"could've", u"would've", u"should've",
};

namespace {

// The engine never delivers more than 64 units; the buffer leaves room for a terminator.
constexpr int kWordBufferUnits = 260;
// RudbNextWord's capacity argument counts bytes of the buffer, less its terminator.
constexpr qwo::u16 kWordBufferCapacity = 518;
// Exactly met: (260 - 1) * 2 bytes = 518, which keeps the last unit free for the terminator
// FillList writes.
static_assert(kWordBufferCapacity <= (kWordBufferUnits - 1) * sizeof(WCHAR));

}  // namespace

bool IsHiddenWord(LPCWSTR word) {
  if (word == nullptr) return false;
  for (const char16_t* hidden : HiddenWords) {
    // Whole words are compared, so Dell is hidden but dells is listed.
    if (lstrcmpiW(word, hidden) == 0) return true;
  }
  return false;
}

CUserDictDialog::CUserDictDialog(HINSTANCE instance, HWND parent)
    : CListSceneDialog(instance, parent, ListModeDeleteCheck, kMenuBar) {
  std::memset(&m_info, 0, sizeof m_info);
  std::memset(&m_context, 0, sizeof m_context);
  std::memset(&m_symbols, 0, sizeof m_symbols);
  std::memset(m_candidates, 0, sizeof m_candidates);
}

CUserDictDialog::~CUserDictDialog() { CloseDictionary(); }

void CUserDictDialog::OnOrientationChange(WPARAM, LPARAM) {}

void CUserDictDialog::OnBnClicked(int) {}

LRESULT CUserDictDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kCommandOk:
      OnOK();
      return 1;
    case kCommandCancel:
      OnCancel();
      return 1;
    default:
      return CListSceneDialog::OnCommand(wParam, lParam);
  }
}

// Works in stages: engine context, named mutex, shared image, then registering the image with the
// engine. Each failure goes through CloseDictionary, which copes with whatever part has been set
// up, so a later call starts afresh.
bool CUserDictDialog::OpenDictionary() {
  if (m_store != nullptr) return true;  // once per dialog
  if (qwo::LingInit(&m_context, &m_info, &m_symbols, 1, 32, m_candidates, 0) != qwo::StatusOk) {
    CloseDictionary();
    return false;
  }
  m_lock = new (std::nothrow) MutexHolder;
  if (m_lock == nullptr || !OpenNamedMutex(m_lock, kApiLock)) {
    CloseDictionary();
    return false;
  }
  m_store = new (std::nothrow) SharedFileStore;
  // A failed allocation and a failed open both end as a null image.
  BYTE* image = m_store != nullptr ? m_store->Open(kImageSize, kUserWordFile) : nullptr;
  if (image == nullptr) {
    CloseDictionary();
    return false;
  }
  // An image that is not a valid store becomes an empty one here, in the shared memory.
  if (qwo::RudbRegister(&m_context, image, static_cast<qwo::u16>(kImageSize), nullptr) != qwo::StatusOk) {
    CloseDictionary();
    return false;
  }
  return true;
}

// Both pointers are tested and then nulled, so repeated calls do nothing more; the destructor
// relies on this after a failed open or an explicit close.
void CUserDictDialog::CloseDictionary() {
  if (m_store != nullptr) {
    m_store->Close();
    delete m_store;
    m_store = nullptr;
    // The engine must not reach the image once it is unmapped.
    std::memset(&m_context, 0, sizeof m_context);
  }
  if (m_lock != nullptr) {
    m_lock->Close();
    delete m_lock;
    m_lock = nullptr;
  }
}

void CUserDictDialog::FillList() {
  if (m_list == nullptr || !OpenDictionary()) return;
  m_list->ResetContent();
  WCHAR word[kWordBufferUnits] = {};
  qwo::u16 length = 0;
  // n numbers only the rows listed: if the first word is hidden, the next visible one still
  // becomes row 0.
  for (int n = 0;;) {
    if (qwo::RudbNextWord(&m_context, reinterpret_cast<qwo::u16*>(word), kWordBufferCapacity, &length, 1) !=
        qwo::StatusOk) {
      break;
    }
    // The index is held to 259, the last unit, should length ever reach the buffer size.
    word[length < kWordBufferUnits ? length : kWordBufferUnits - 1] = 0;
    if (IsHiddenWord(word)) continue;
    CCheckListItem* row = NewRow(n, word, nullptr);
    if (row == nullptr) break;
    row->ApplyNormalTextColor(FALSE);
    m_list->AddItem(row, FALSE);
    ++n;
  }
  m_list->SetTopIndex(0, TRUE);
}

void CUserDictDialog::OnApply() {
  if (m_list == nullptr || m_store == nullptr) return;
  for (int i = 0; SxListViewItem* item = m_list->GetItem(i); ++i) {
    auto* row = dynamic_cast<CCheckListItem*>(item);
    // Only ticked rows with a title go on; the cast gives null for an item that is not a check
    // row, and that item is passed over.
    if (row == nullptr || row->GetCheck() == 0 || row->GetTitle() == nullptr) continue;
    // Deletion goes by the word's text, because row numbers skip hidden words and so need not
    // match positions in the database.
    LPCWSTR word = row->GetTitle()->GetText();
    int length = lstrlenW(word);
    if (length == 0) continue;
    // A word gone meanwhile is simply not found.
    qwo::RudbDeleteWord(&m_context, reinterpret_cast<const qwo::u16*>(word), static_cast<qwo::u16>(length));
  }
}
