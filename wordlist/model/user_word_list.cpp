/*
 * Keeps a visible, filtered list of the user's words in step with the engine's word store. Reload
 * rebuilds the list from the store through KeyFilterMatch, while Add and the delete methods change
 * both sides one word at a time. The filter is shared with the key input code, which edits it and
 * must then call Reload, since nothing here notices a changed filter.
 */
#include "model/user_word_list.h"

#include <algorithm>

#include "binding/line_reader.h"

namespace {

// The length is cut like the stored word, so a 40-unit argument equals the record of its first 32
// units.
bool SameText(const UserWordRecord& record, LPCWSTR word, DWORD length) {
  length = std::min<DWORD>(length, UserWordRecord::MaxLength);
  return record.word != nullptr && record.length == length && std::equal(word, word + length, record.word.get());
}

}  // namespace

bool KeyFilterPosition::Contains(WCHAR character) const {
  const DWORD n = std::min(count, Capacity);
  return std::find(characters, characters + n, character) != characters + n;
}

bool KeyFilterPosition::Add(WCHAR character) {
  if (count >= Capacity || Contains(character)) return false;
  characters[count++] = character;
  return true;
}

void KeyFilterPosition::Clear() {
  std::fill(std::begin(characters), std::end(characters), WCHAR{0});
  count = 0;
}

void KeyFilter::Append(const KeyFilterPosition& position) {
  if (count >= Capacity) return;
  positions[count++] = position;
}

bool KeyFilter::RemoveLast() {
  if (count == 0) return false;
  // The slot keeps its old characters, which Append overwrites as a whole later.
  --count;
  return true;
}

int KeyFilterMatch(const KeyFilter& filter, LPCWSTR word, DWORD length) {
  const DWORD n = std::min(filter.count, KeyFilter::Capacity);
  // Three positions rule out a two-letter word. Without this check the loop would read past the
  // word's end.
  if (n > length) return -1;
  for (DWORD i = 0; i < n; ++i) {
    if (!filter.positions[i].Contains(word[i])) return -1;
  }
  return 0;
}

UserWordList::UserWordList(KeyFilter* filter) : m_filter(filter) {}

UserWordList::~UserWordList() {
  m_list.Destroy();
  m_link.Close();
}

bool UserWordList::OpenEngineAndImport(LPCWSTR path) {
  const bool opened = m_link.Open();
  // The key filter is the only user of the input module: without one the words are still
  // the user's to see, import and edit.
  if (!m_link.Ready()) return false;
  if (path != nullptr && path[0] != 0) ImportWordFile(m_link, path);
  Reload();
  return opened;
}

int UserWordList::Reload() {
  m_list.Clear();
  for (std::unique_ptr<UserWordRecord> record = m_link.FirstWord(); record != nullptr; record = m_link.NextWord()) {
    // A null or empty filter lists the whole store.
    if (m_filter != nullptr && m_filter->count > 0 &&
        KeyFilterMatch(*m_filter, record->matchCopy.get(), record->length) == -1) {
      continue;
    }
    if (!m_list.Insert(record, false)) break;
  }
  return 1;
}

int UserWordList::Add(LPCWSTR word, DWORD length) {
  if (word == nullptr || length == 0) return -1;
  // Made before the store is touched, so a failure here leaves nothing to undo.
  std::unique_ptr<UserWordRecord> record = EngineLink::MakeRecord(word, length);
  if (record == nullptr) return -1;
  if (m_link.AddWord(word, length) == 0) return -1;
  // When the list refuses the record, the word is taken out of the store again so that both agree.
  if (!m_list.Insert(record, true)) {
    // The store kept at most MaxLength units of the word; its delete takes no more.
    m_link.DeleteWord(word, std::min<DWORD>(length, UserWordRecord::MaxLength));
    return -1;
  }
  return m_list.CurrentIndex();
}

UserWordRecord* UserWordList::GetAt(int row) {
  if (row < 0 || row >= Count()) return nullptr;
  SortedWordList::Node* node = m_list.NodeAt(row);
  return node != nullptr ? node->record.get() : nullptr;
}

int UserWordList::DeleteAt(int row) {
  if (row < 0 || row >= Count()) return 0;
  SortedWordList::Node* node = m_list.NodeAt(row);
  if (node == nullptr || node->record == nullptr) return 0;
  // The store delete reads the record, so it has to come before RemoveCurrent.
  m_link.DeleteWord(node->record->word.get(), node->record->length);
  // RemoveCurrent takes no row: it relies on the NodeAt call above having made this row current.
  m_list.RemoveCurrent();
  return 1;
}

bool UserWordList::DeleteWord(LPCWSTR word, DWORD length) {
  if (word == nullptr || !m_link.DeleteWord(word, std::min<DWORD>(length, UserWordRecord::MaxLength))) return false;
  const int row = RowOf(word, length);
  // A stored word hidden by the filter has no row, so the list stays as it is.
  if (row >= 0) m_list.Remove(m_list.NodeAt(row));
  return true;
}

int UserWordList::RowOf(LPCWSTR word, DWORD length) {
  if (word == nullptr) return -1;
  for (int row = 0; row < Count(); ++row) {
    SortedWordList::Node* node = m_list.NodeAt(row);
    if (node != nullptr && node->record != nullptr && SameText(*node->record, word, length)) return row;
  }
  return -1;
}

bool UserWordList::DeleteAll() {
  m_link.DeleteEachWord();
  m_list.Clear();
  const bool result = m_link.DeleteAllWords();
  // A filter left in place would hide words added afterwards at the next Reload.
  if (m_filter != nullptr) m_filter->Clear();
  return result;
}

int ImportWordFile(EngineLink& link, LPCWSTR path) {
  Utf16LineReader reader;
  if (path == nullptr || !reader.Load(path)) return 0;
  WCHAR line[UserWordList::ImportLineUnits + 1];
  int added = 0;
  for (DWORD length = reader.ReadLine(line, UserWordList::ImportLineUnits); length > 0;
       length = reader.ReadLine(line, UserWordList::ImportLineUnits)) {
    // Words taken before the refusal stay in the store and are counted.
    if (link.AddWord(line, length) == 0) break;
    ++added;
  }
  reader.Free();
  return added;
}
