/*
 * Builds word records and keeps them in a doubly linked list ordered by Compare. A record goes
 * through Assign, then MakeSortKey, then Insert, because its place is worked out once, at
 * insertion; changing a listed record's key would break the order the searches rely on. Nodes are
 * raw pointers that Remove and Clear delete, and each node's record goes with it.
 */
#include "binding/word_records.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <platform/nls.h>

namespace {

std::unique_ptr<WCHAR[]> CopyText(LPCWSTR text, DWORD length) {
  std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[length + 1]);
  if (copy == nullptr) return nullptr;
  if (length > 0) std::memcpy(copy.get(), text, length * sizeof(WCHAR));
  copy[length] = 0;
  return copy;
}

}  // namespace

bool UserWordRecord::Assign(LPCWSTR text, LPCWSTR copy, DWORD n) {
  // This frees the old texts first, so the arguments must not point into this record. The old sort
  // key survives until MakeSortKey runs again.
  Reset();
  if (text == nullptr || copy == nullptr) n = 0;
  n = std::min(n, MaxLength);
  word = CopyText(text, n);
  matchCopy = CopyText(copy, n);
  if (word == nullptr || matchCopy == nullptr) {
    Reset();
    return false;
  }
  length = n;
  // An empty word returns false although both buffers exist, holding just the terminator.
  return length != 0;
}

void UserWordRecord::MakeSortKey() {
  std::memset(sortKey, 0, sizeof sortKey);
  keyLength = 0;
  if (word == nullptr) return;
  // For a sort key the destination size counts bytes, not units, despite the LPWSTR cast.
  const int made = LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_SORTKEY, word.get(), static_cast<int>(length),
                                reinterpret_cast<LPWSTR>(sortKey), static_cast<int>(KeyBytes));
  if (made > 0) {
    keyLength = static_cast<DWORD>(made);
  } else {
    std::memset(sortKey, 0, sizeof sortKey);
  }
}

void UserWordRecord::Reset() {
  word.reset();
  matchCopy.reset();
  length = 0;
}

int UserWordRecord::Compare(const UserWordRecord& other) const {
  if (keyLength != 0 && other.keyLength != 0) {
    // Reading past the shorter key is sound because its tail is zeros: keys of 5 and 8 bytes are
    // compared over 8.
    return std::memcmp(sortKey, other.sortKey, std::max(keyLength, other.keyLength));
  }
  if (keyLength != 0) return -1;
  if (other.keyLength != 0) return 1;
  const DWORD n = std::min(length, other.length);
  for (DWORD i = 0; i < n; ++i) {
    if (word[i] != other.word[i]) return word[i] < other.word[i] ? -1 : 1;
  }
  // All shared units are equal here, so the shorter word sorts first: "ab" before "abc".
  return length == other.length ? 0 : (length < other.length ? -1 : 1);
}

SortedWordList::Node* SortedWordList::FindInsertPoint(const UserWordRecord& record) const {
  Node* after = nullptr;
  for (Node* node = m_list->head; node != nullptr; node = node->next) {
    // Only a strictly greater record stops the walk, so a new B in A, B, B, C lands after the
    // second B.
    if (node->record->Compare(record) > 0) break;
    after = node;
  }
  return after;
}

SortedWordList::Node* SortedWordList::FindEqual(const UserWordRecord& record) const {
  for (Node* node = m_list->head; node != nullptr; node = node->next) {
    const int order = node->record->Compare(record);
    if (order == 0) return node;
    // The list ascends, so no equal record can follow a greater one.
    if (order > 0) break;
  }
  return nullptr;
}

bool SortedWordList::Insert(std::unique_ptr<UserWordRecord>& record, bool checkDuplicates) {
  if (record == nullptr) return false;
  if (checkDuplicates && m_list != nullptr) {
    if (Node* equal = FindEqual(*record)) {
      m_list->current = equal;
      return true;
    }
  }
  if (m_list == nullptr) {
    m_list.reset(new (std::nothrow) ListRecord);
    if (m_list == nullptr) return false;
  }
  Node* node = new (std::nothrow) Node;
  // The node is allocated before the record is moved, which leaves the record with the caller on
  // failure.
  if (node == nullptr) return false;
  Node* after = FindInsertPoint(*record);
  node->record = std::move(record);
  node->prev = after;
  if (after == nullptr) {
    node->next = m_list->head;
    m_list->head = node;
  } else {
    node->next = after->next;
    after->next = node;
  }
  if (node->next != nullptr) node->next->prev = node;
  m_list->current = node;
  ++m_list->count;
  return true;
}

bool SortedWordList::SelectIndex(int index) {
  if (m_list == nullptr || index < 0 || index >= m_list->count) return false;
  Node* node = m_list->head;
  for (int i = 0; i < index && node != nullptr; ++i) node = node->next;
  if (node == nullptr) return false;
  m_list->current = node;
  return true;
}

SortedWordList::Node* SortedWordList::NodeAt(int index) {
  SelectIndex(index);
  return Current();
}

int SortedWordList::IndexOf(const Node* target) const {
  if (m_list == nullptr || target == nullptr) return -1;
  int index = 0;
  for (const Node* node = m_list->head; node != nullptr; node = node->next, ++index) {
    if (node == target) return index;
  }
  return -1;
}

int SortedWordList::CurrentIndex() const { return m_list != nullptr ? IndexOf(m_list->current) : -1; }

bool SortedWordList::RemoveCurrent() { return Remove(Current()); }

bool SortedWordList::Remove(Node* node) {
  if (node == nullptr || m_list == nullptr) return true;
  // The new current node is picked while the links are still whole. In A, B, C, removing a current
  // B selects C, removing a current C selects B, and removing a sole node leaves null.
  if (node == m_list->current) m_list->current = node->next != nullptr ? node->next : node->prev;
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    m_list->head = node->next;
  }
  if (node->next != nullptr) node->next->prev = node->prev;
  --m_list->count;
  delete node;
  return true;
}

bool SortedWordList::Clear() {
  if (m_list == nullptr) return true;
  for (Node* node = m_list->head; node != nullptr;) {
    // The successor is read before the delete, since the node's links are gone afterwards.
    Node* next = node->next;
    delete node;
    node = next;
  }
  // The emptied ListRecord stays allocated for the next Insert; Destroy frees it too.
  m_list->head = nullptr;
  m_list->current = nullptr;
  m_list->count = 0;
  return true;
}

void SortedWordList::Destroy() {
  Clear();
  m_list.reset();
}
