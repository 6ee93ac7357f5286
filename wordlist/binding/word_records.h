// The user's words as the word list keeps them: one record per word with the locale's sort
// key, in a linked list kept in sort-key order with a current node.
#pragma once

#include <memory>

#include <platform/types.h>

struct UserWordRecord {
  static constexpr DWORD MaxLength = 32;
  static constexpr DWORD KeyBytes = 100;

  UserWordRecord() = default;
  ~UserWordRecord() { Reset(); }
  UserWordRecord(const UserWordRecord&) = delete;
  UserWordRecord& operator=(const UserWordRecord&) = delete;

  // Takes at most the first 32 units of word (the drawn text) and of copy (the text the
  // key filter compares), each terminated. With no memory for either both are dropped and
  // the length is 0. True when the record holds a word.
  bool Assign(LPCWSTR word, LPCWSTR copy, DWORD length);
  // The sort key of the word; no key (length 0) when it does not fit in 100 bytes.
  void MakeSortKey();
  // Drops both texts; the length becomes 0.
  void Reset();

  // Negative, 0 or positive as this record sorts before, with or after other: keys compare
  // as unsigned bytes over the longer of the two. Words without a key come after every
  // word with one, in the order of their UTF-16 units.
  int Compare(const UserWordRecord& other) const;

  std::unique_ptr<WCHAR[]> word;       // terminated
  std::unique_ptr<WCHAR[]> matchCopy;  // the same units, terminated
  DWORD length = 0;
  BYTE sortKey[KeyBytes] = {};  // zeros after the key
  DWORD keyLength = 0;          // bytes of the key with its final zero byte; 0: none
};

// The listed words in ascending sort-key order. The list owns its records.
class SortedWordList {
 public:
  struct Node {
    Node* next = nullptr;
    Node* prev = nullptr;
    std::unique_ptr<UserWordRecord> record;
  };

  SortedWordList() = default;
  ~SortedWordList() { Destroy(); }
  SortedWordList(const SortedWordList&) = delete;
  SortedWordList& operator=(const SortedWordList&) = delete;

  // Lists the record after every record with an equal key and makes it current; true, and
  // record is moved into the list. With checkDuplicates, a listed record with an equal key
  // becomes current instead: true, and record stays with the caller. False (record kept)
  // when there is no memory.
  bool Insert(std::unique_ptr<UserWordRecord>& record, bool checkDuplicates);
  int Count() const { return m_list != nullptr ? m_list->count : 0; }
  // Makes the node at index current and gives it; an index out of range gives the current
  // node unchanged.
  Node* NodeAt(int index);
  // The current node's position; -1 when there is none.
  int CurrentIndex() const;
  Node* Current() const { return m_list != nullptr ? m_list->current : nullptr; }
  // Removes the current node (see Remove).
  bool RemoveCurrent();
  // Unlinks and frees the node and its record. A current node passes the mark to its
  // successor, or to its predecessor when it was the last. A null node: nothing. True.
  bool Remove(Node* node);
  // Frees every node; the list is empty and has no current node.
  bool Clear();
  void Destroy();

 private:
  struct ListRecord {
    Node* head = nullptr;
    Node* current = nullptr;
    int count = 0;
  };

  // The node to link a new record after (null: at the head): the last node whose key is
  // not greater.
  Node* FindInsertPoint(const UserWordRecord& record) const;
  // A listed node with an equal key, or null.
  Node* FindEqual(const UserWordRecord& record) const;
  bool SelectIndex(int index);
  int IndexOf(const Node* node) const;

  std::unique_ptr<ListRecord> m_list;  // made on the first insertion
};
