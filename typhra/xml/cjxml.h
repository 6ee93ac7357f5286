// The reader of the keyboard description files (index, layouts, key groups): a small XML
// subset (elements, attributes in double quotes, text content, one optional leading
// declaration) read into a tree of CJXMLNode.
#pragma once

#include <new>

#include "platform/types.h"

// Singly linked list with a count; removing all frees the links, not the items.
template <typename T>
class CJLinkedList {
 public:
  struct Link {
    Link* next;
    T item;
  };

  CJLinkedList() = default;
  CJLinkedList(const CJLinkedList&) = delete;
  CJLinkedList& operator=(const CJLinkedList&) = delete;
  virtual ~CJLinkedList() { RemoveAll(); }

  BOOL Append(T item) {
    Link* link = new (std::nothrow) Link{nullptr, item};
    if (link == nullptr) return FALSE;
    if (m_pTail != nullptr) {
      m_pTail->next = link;
    } else {
      m_pHead = link;
    }
    m_pTail = link;
    ++m_nCount;
    return TRUE;
  }
  void RemoveAll() {
    while (m_pHead != nullptr) {
      Link* next = m_pHead->next;
      delete m_pHead;
      m_pHead = next;
    }
    m_pTail = nullptr;
    m_nCount = 0;
  }
  Link* Head() const { return m_pHead; }
  DWORD GetCount() const { return m_nCount; }

 private:
  DWORD m_nCount = 0;
  Link* m_pHead = nullptr;
  Link* m_pTail = nullptr;
};

// A growable array of (name, value, status) triples holding their own copies of the texts;
// value may be null.
class CJStatusStringList {
 public:
  CJStatusStringList();
  CJStatusStringList(const CJStatusStringList&) = delete;
  CJStatusStringList& operator=(const CJStatusStringList&) = delete;
  virtual ~CJStatusStringList();

  // The count afterwards, or 0 when the list cannot grow or the name cannot be copied.
  DWORD Add(LPCWSTR name, LPCWSTR value, DWORD status);
  void RemoveAll();
  void Rewind();
  BOOL GetNext(LPCWSTR* name, LPCWSTR* value, DWORD* status);
  BOOL Get(DWORD index, LPCWSTR* name, LPCWSTR* value, DWORD* status) const;
  DWORD GetCount() const { return m_nCount; }

 private:
  struct Entry {
    WCHAR* name;
    WCHAR* value;
    DWORD status;
  };
  static WCHAR* Copy(LPCWSTR text);

  Entry* m_pEntries = nullptr;
  DWORD m_nCount = 0;
  DWORD m_nCapacity = 0;
  DWORD m_nCursor = 0;
};

// The reading cursor over a document's text (not owned).
class CJXMLToken {
 public:
  CJXMLToken(const WCHAR* text, DWORD length) : m_pText(text), m_nLength(length) {}
  virtual ~CJXMLToken() = default;

  // Skips blanks; gives the next character and moves past it, 0 at the end of the text.
  WCHAR NextNonSpace();
  // A name (after blanks) or a value (blanks kept inside, trimmed at both ends), stopped
  // by a stop character and at most 259 characters long; gives its length.
  DWORD ReadName(WCHAR* destination, DWORD capacity);
  DWORD ReadValue(WCHAR* destination, DWORD capacity);

  DWORD m_nPosition = 0;
  DWORD m_nMark = 0;

 private:
  DWORD Read(WCHAR* destination, DWORD capacity, bool name);
  const WCHAR* m_pText;
  DWORD m_nLength;
};

// One element: its name, attributes and children in document order, and the text of an
// element whose content is text. Destroying a node destroys its whole subtree.
class CJXMLNode {
 public:
  static constexpr DWORD kNameCapacity = 260;
  static constexpr DWORD kTextCapacity = 260;

  CJXMLNode();
  CJXMLNode(const CJXMLNode&) = delete;
  CJXMLNode& operator=(const CJXMLNode&) = delete;
  virtual ~CJXMLNode();

  LPCWSTR GetName() const { return m_szName; }
  // The first attribute of that name (ignoring case), else the default (which may be null).
  LPCWSTR GetAttribute(LPCWSTR name, LPCWSTR defaultValue) const;
  // One cursor per node: a walk over a node's children must not be interleaved with another.
  BOOL GetFirstChild(CJXMLNode** child);
  BOOL GetNextChild(CJXMLNode** child);
  BOOL FindFirstChild(LPCWSTR name, CJXMLNode** child);
  BOOL FindNextChild(LPCWSTR name, CJXMLNode** child);

  // The element's text, for an element whose content is text; else null.
  WCHAR* m_pszText = nullptr;

 private:
  friend class CJXMLParser;

  CJLinkedList<CJXMLNode*> m_lstChildren;
  CJLinkedList<CJXMLNode*>::Link* m_pChildCursor = nullptr;
  CJStatusStringList m_lstAttributes;
  WCHAR m_szName[kNameCapacity] = {};
};

// Reads one file (1 to 65,535 bytes; UTF-16LE when the first byte is 0xFF or the second
// 0xFE, else 8-bit text of the ANSI code page) whole. On 1 the caller owns the new tree
// in *root; on 0 (unreadable, malformed, too large) *root is left as it was.
BOOL LoadXmlFile(LPCWSTR path, CJXMLNode** root);
