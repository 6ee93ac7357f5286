// The word list's model: the user's words live in the dictionary's user word store (through
// the engine binding) and the list holds those that pass the key filter, in sort-key order.
// Every change goes to the store first and is then mirrored in the list.
#pragma once

#include <memory>

#include <platform/types.h>

#include "binding/engine_link.h"
#include "binding/word_records.h"

// One key press of the key filter: the characters the key can stand for.
struct KeyFilterPosition {
  static constexpr DWORD Capacity = 20;

  WCHAR characters[Capacity] = {};
  DWORD count = 0;

  bool Contains(WCHAR character) const;
  // Adds the character unless it is held already or 20 are held; true when added.
  bool Add(WCHAR character);
  void Clear();
};

// The positions typed so far; a word is listed when its first characters fall, one by one,
// into the positions.
struct KeyFilter {
  static constexpr DWORD Capacity = 32;

  DWORD count = 0;
  KeyFilterPosition positions[Capacity];

  // Copies the position into the next slot; nothing when 32 are held.
  void Append(const KeyFilterPosition& position);
  // Drops the last position; false when there is none.
  bool RemoveLast();
  void Clear() { count = 0; }
};

// 0 when the word's first characters fall into the filter's positions (every word matches an
// empty filter), else -1. Exact 16-bit comparison: positions hold both case forms.
int KeyFilterMatch(const KeyFilter& filter, LPCWSTR word, DWORD length);

class UserWordList {
 public:
  // Lines of the import file are offered in pieces of at most this many units.
  static constexpr DWORD ImportLineUnits = 65;

  // The filter belongs to the caller and must outlive the list.
  explicit UserWordList(KeyFilter* filter);
  // Clears the list, then closes the engine (changed stores are written back).
  ~UserWordList();
  UserWordList(const UserWordList&) = delete;
  UserWordList& operator=(const UserWordList&) = delete;

  // Opens the engine; whenever the dictionary is ready (also when no input module could be
  // had), imports the word file of path (when not empty) and lists the store. True when the
  // engine opened completely.
  bool OpenEngineAndImport(LPCWSTR path);
  // Lists the store's words that pass the key filter, afresh. 1.
  int Reload();
  // Stores the word (at most its first 32 units) and lists it: the row of the word (of the
  // listed word with an equal key when there is one), or -1 when the store refused it.
  int Add(LPCWSTR word, DWORD length);
  // The record of a row; null for a row out of range.
  UserWordRecord* GetAt(int row);
  // Deletes the row's word from the store and the list; 1, or 0 for a row out of range.
  int DeleteAt(int row);
  // Deletes the word of exactly these units (at most the first 32) from the store and takes
  // it off the list when it is listed; false when the engine is not ready.
  bool DeleteWord(LPCWSTR word, DWORD length);
  // The row of the listed word of exactly these units, or -1.
  int RowOf(LPCWSTR word, DWORD length);
  // Empties the store, the list and the key filter.
  bool DeleteAll();
  int Count() const { return m_list.Count(); }
  // The number of words in the store.
  int TotalCount() { return m_link.GetWordCount(); }

  EngineLink& Link() { return m_link; }
  KeyFilter* Filter() const { return m_filter; }

 private:
  EngineLink m_link;
  SortedWordList m_list;
  KeyFilter* m_filter;
};

// Imports a word file (UTF-16 little-endian with the mark FF FE, its first 4,096 bytes): one
// word a line, longer lines in pieces of 65 units, until the end of the text or the first
// line the store refuses. Gives the number of words the store took.
int ImportWordFile(EngineLink& link, LPCWSTR path);
