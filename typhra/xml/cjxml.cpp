/*
 * Reads a small XML file whole, turns it into 16-bit characters and builds a tree of nodes from
 * it. LoadXmlFile is the way in: it hands the text to a CJXMLToken, whose cursor the parser moves
 * and sometimes puts back, and CJXMLParser fills one CJXMLNode per element with its name,
 * attributes and either text or children. Entities are not decoded, and whatever follows the root
 * element is not looked at. The caller owns the returned root, and deleting it frees the tree.
 */
#include "cjxml.h"

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

constexpr DWORD kMaxFileBytes = 65535;
constexpr DWORD kMaxTokenChars = 259;  // a name or value looks at 260 characters at most

// The same characters end names, values and text, so none of them can stand inside one: in "a/b"
// reading stops after the a. A backslash is no stop, so Windows paths can be read.
bool IsStop(WCHAR c) { return c == u'=' || c == u'"' || c == u'/' || c == u'<' || c == u'>' || c == u'?'; }

// One file opened for reading, unbuffered.
class CJFile {
 public:
  CJFile() = default;
  CJFile(const CJFile&) = delete;
  CJFile& operator=(const CJFile&) = delete;
  virtual ~CJFile() { Close(); }

  BOOL Open(LPCWSTR path, DWORD disposition, DWORD access) {
    Close();
    m_hFile = CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_hFile != INVALID_HANDLE_VALUE;
  }
  DWORD GetSize() const { return GetFileSize(m_hFile, nullptr); }
  DWORD Read(void* buffer, DWORD bytes) {
    DWORD read = 0;
    return ReadFile(m_hFile, buffer, bytes, &read, nullptr) ? read : 0;
  }
  void Close() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

// Case is ignored in lookups and end tags alike, so an element opened as Key may be closed as KEY.
bool NamesEqual(LPCWSTR a, LPCWSTR b) { return lstrcmpiW(a, b) == 0; }

}  // namespace

// ---- CJStatusStringList -------------------------------------------------------------------

CJStatusStringList::CJStatusStringList() {
  m_pEntries = new (std::nothrow) Entry[64];
  if (m_pEntries != nullptr) m_nCapacity = 64;
}

CJStatusStringList::~CJStatusStringList() {
  RemoveAll();
  delete[] m_pEntries;
}

WCHAR* CJStatusStringList::Copy(LPCWSTR text) {
  size_t n = static_cast<size_t>(lstrlenW(text));
  WCHAR* copy = new (std::nothrow) WCHAR[n + 1];
  if (copy != nullptr) {
    std::memcpy(copy, text, n * sizeof(WCHAR));
    copy[n] = 0;
  }
  return copy;
}

// Stores copies and returns the new count, so 0 means failure. A name added twice gets two
// entries, and a lookup from the front finds the first.
DWORD CJStatusStringList::Add(LPCWSTR name, LPCWSTR value, DWORD status) {
  if (name == nullptr) return 0;
  if (m_nCount == m_nCapacity) {
    DWORD capacity = m_nCapacity == 0 ? 64 : m_nCapacity * 2;
    Entry* grown = new (std::nothrow) Entry[capacity];
    if (grown == nullptr) return 0;
    // Copies the string pointers, not the strings, so deleting the old array frees no text, and
    // pointers handed out by Get stay good until RemoveAll.
    for (DWORD i = 0; i < m_nCount; ++i) grown[i] = m_pEntries[i];
    delete[] m_pEntries;
    m_pEntries = grown;
    m_nCapacity = capacity;
  }
  WCHAR* nameCopy = Copy(name);
  if (nameCopy == nullptr) return 0;
  WCHAR* valueCopy = value != nullptr ? Copy(value) : nullptr;
  m_pEntries[m_nCount++] = Entry{nameCopy, valueCopy, status};
  return m_nCount;
}

void CJStatusStringList::RemoveAll() {
  for (DWORD i = 0; i < m_nCount; ++i) {
    delete[] m_pEntries[i].name;
    delete[] m_pEntries[i].value;
  }
  m_nCount = 0;
  m_nCursor = 0;
}

void CJStatusStringList::Rewind() { m_nCursor = 0; }

BOOL CJStatusStringList::GetNext(LPCWSTR* name, LPCWSTR* value, DWORD* status) {
  if (!Get(m_nCursor, name, value, status)) return FALSE;
  ++m_nCursor;
  return TRUE;
}

BOOL CJStatusStringList::Get(DWORD index, LPCWSTR* name, LPCWSTR* value, DWORD* status) const {
  if (index >= m_nCount) return FALSE;
  if (name != nullptr) *name = m_pEntries[index].name;
  if (value != nullptr) *value = m_pEntries[index].value;
  if (status != nullptr) *status = m_pEntries[index].status;
  return TRUE;
}

// ---- CJXMLToken ---------------------------------------------------------------------------

WCHAR CJXMLToken::NextNonSpace() {
  while (m_nPosition < m_nLength && IsWideSpace(m_pText[m_nPosition])) ++m_nPosition;
  // Consumes the character it returns. The 0 at the end of the text equals no expected mark, so a
  // document cut short fails the caller's test.
  return m_nPosition < m_nLength ? m_pText[m_nPosition++] : 0;
}

// Copies one token with blanks trimmed at both ends. A name also stops at a blank, so "id = "
// gives "id", while a value keeps inner blanks, so "  a b " gives "a b". At a stop character the
// result is 0, which is how the attribute loops end.
DWORD CJXMLToken::Read(WCHAR* destination, DWORD capacity, bool name) {
  if (name) {
    while (m_nPosition < m_nLength && IsWideSpace(m_pText[m_nPosition])) ++m_nPosition;
  }
  DWORD start = m_nPosition;
  while (m_nPosition < m_nLength && m_nPosition - start < kMaxTokenChars) {
    WCHAR c = m_pText[m_nPosition];
    if (IsStop(c) || (name && IsWideSpace(c))) break;
    ++m_nPosition;
  }
  DWORD first = start, end = m_nPosition;
  while (first < end && IsWideSpace(m_pText[first])) ++first;
  while (end > first && IsWideSpace(m_pText[end - 1])) --end;
  DWORD length = end - first;
  if (capacity == 0) return 0;
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(destination, m_pText + first, length * sizeof(WCHAR));
  destination[length] = 0;
  return length;
}

DWORD CJXMLToken::ReadName(WCHAR* destination, DWORD capacity) { return Read(destination, capacity, true); }
DWORD CJXMLToken::ReadValue(WCHAR* destination, DWORD capacity) { return Read(destination, capacity, false); }

// ---- CJXMLNode ----------------------------------------------------------------------------

CJXMLNode::CJXMLNode() = default;

CJXMLNode::~CJXMLNode() {
  // Deep trees are taken apart with a work list, not by recursion.
  std::vector<CJXMLNode*> work;
  for (auto* link = m_lstChildren.Head(); link != nullptr; link = link->next) work.push_back(link->item);
  m_lstChildren.RemoveAll();
  while (!work.empty()) {
    CJXMLNode* node = work.back();
    work.pop_back();
    for (auto* link = node->m_lstChildren.Head(); link != nullptr; link = link->next) work.push_back(link->item);
    // Unlinked before the delete, so the node's own destructor finds no children and does not
    // delete them again.
    node->m_lstChildren.RemoveAll();
    delete node;
  }
  delete[] m_pszText;
}

LPCWSTR CJXMLNode::GetAttribute(LPCWSTR name, LPCWSTR defaultValue) const {
  LPCWSTR attributeName = nullptr, value = nullptr;
  for (DWORD i = 0; m_lstAttributes.Get(i, &attributeName, &value, nullptr); ++i) {
    if (NamesEqual(attributeName, name)) return value;
  }
  return defaultValue;
}

BOOL CJXMLNode::GetFirstChild(CJXMLNode** child) {
  // Each node has one cursor, shared with the Find pair, so two walks over the same node's
  // children disturb each other.
  m_pChildCursor = m_lstChildren.Head();
  return GetNextChild(child);
}

BOOL CJXMLNode::GetNextChild(CJXMLNode** child) {
  if (m_pChildCursor == nullptr) return FALSE;
  *child = m_pChildCursor->item;
  m_pChildCursor = m_pChildCursor->next;
  return TRUE;
}

BOOL CJXMLNode::FindFirstChild(LPCWSTR name, CJXMLNode** child) {
  m_pChildCursor = m_lstChildren.Head();
  return FindNextChild(name, child);
}

BOOL CJXMLNode::FindNextChild(LPCWSTR name, CJXMLNode** child) {
  while (m_pChildCursor != nullptr) {
    CJXMLNode* candidate = m_pChildCursor->item;
    // Moved on before the comparison, so the next call resumes behind the match.
    m_pChildCursor = m_pChildCursor->next;
    if (NamesEqual(candidate->m_szName, name)) {
      *child = candidate;
      return TRUE;
    }
  }
  return FALSE;
}

// ---- parsing ------------------------------------------------------------------------------

// Reads elements with an explicit stack, so the depth of a document costs heap, not stack.
class CJXMLParser {
 public:
  explicit CJXMLParser(CJXMLToken& token) : m_token(token) {}

  BOOL ParseDeclaration();
  // Reads one element into node (its start tag at the cursor) with everything inside it.
  BOOL ParseElement(CJXMLNode* node);

 private:
  // An element goes from Start to Content, loops in ChildDone if it has children, and closes
  // through AfterContent and EndTag. One with nothing inside goes from Content straight to EndTag.
  enum class Step { Start, Content, ChildDone, AfterContent, EndTag };
  // child belongs to the frame until it is appended to node; a child that fails is deleted in
  // ChildDone.
  struct Frame {
    CJXMLNode* node;
    Step step;
    DWORD children;
    CJXMLNode* child;
  };
  enum class Outcome { Fail, Done, Open };

  Outcome StartTag(CJXMLNode* node);
  BOOL EndTag(CJXMLNode* node);
  // Uses up one or two characters, the second if the first is '<'. A caller that wants to go on
  // after false has to save the position beforehand.
  bool NextIsEndTagStart() { return m_token.NextNonSpace() == u'<' && m_token.NextNonSpace() == u'/'; }

  CJXMLToken& m_token;
};

// Starts behind the opening "<?" and checks the form alone. The attributes are read and dropped,
// so an encoding named there has no effect.
BOOL CJXMLParser::ParseDeclaration() {
  WCHAR name[CJXMLNode::kNameCapacity];
  WCHAR value[CJXMLNode::kTextCapacity];
  m_token.ReadName(name, CJXMLNode::kNameCapacity);
  if (!NamesEqual(name, u"xml")) return FALSE;
  while (m_token.ReadName(name, CJXMLNode::kNameCapacity) > 0) {
    if (m_token.NextNonSpace() != u'=' || m_token.NextNonSpace() != u'"') return FALSE;
    m_token.ReadValue(value, CJXMLNode::kTextCapacity);
    if (m_token.NextNonSpace() != u'"') return FALSE;
  }
  return m_token.NextNonSpace() == u'?' && m_token.NextNonSpace() == u'>';
}

// The start tag and attributes; Done for an empty element, Open when content follows.
CJXMLParser::Outcome CJXMLParser::StartTag(CJXMLNode* node) {
  m_token.m_nMark = m_token.m_nPosition;
  if (m_token.NextNonSpace() != u'<' || m_token.ReadName(node->m_szName, CJXMLNode::kNameCapacity) == 0) {
    // Back to the '<', because at the end of a child list this is the parent's end tag: the name
    // stops at '/' and comes out empty, and the parent must read the same mark again.
    m_token.m_nPosition = m_token.m_nMark;
    return Outcome::Fail;
  }
  WCHAR name[CJXMLNode::kNameCapacity];
  WCHAR value[CJXMLNode::kTextCapacity];
  while (m_token.ReadName(name, CJXMLNode::kNameCapacity) > 0) {
    // A missing "=" or quote ends the list; what was read to find out stays read.
    if (m_token.NextNonSpace() != u'=' || m_token.NextNonSpace() != u'"') break;
    m_token.ReadValue(value, CJXMLNode::kTextCapacity);
    if (m_token.NextNonSpace() != u'"') break;
    node->m_lstAttributes.Add(name, value, 0);
    m_token.m_nMark = m_token.m_nPosition;
  }
  // In a tag ending with id="3"/> the name read at '/' is empty, which ends the loop, and the two
  // characters left give Done.
  WCHAR c = m_token.NextNonSpace();
  if (c == u'/') return m_token.NextNonSpace() == u'>' ? Outcome::Done : Outcome::Fail;
  return c == u'>' ? Outcome::Open : Outcome::Fail;
}

BOOL CJXMLParser::EndTag(CJXMLNode* node) {
  WCHAR name[CJXMLNode::kNameCapacity];
  m_token.ReadName(name, CJXMLNode::kNameCapacity);
  return NamesEqual(name, node->m_szName) && m_token.NextNonSpace() == u'>';
}

BOOL CJXMLParser::ParseElement(CJXMLNode* root) {
  std::vector<Frame> stack;
  stack.push_back(Frame{root, Step::Start, 0, nullptr});
  BOOL result = FALSE;  // the outcome of the frame that just ended
  while (!stack.empty()) {
    // push_back may move the frames and leave f dangling, so each step finishes with f before it
    // pushes and breaks right after.
    Frame& f = stack.back();
    bool ended = false;
    switch (f.step) {
      case Step::Start: {
        Outcome o = StartTag(f.node);
        if (o != Outcome::Open) {
          result = o == Outcome::Done;
          ended = true;
        } else {
          f.step = Step::Content;
        }
        break;
      }
      case Step::Content: {
        m_token.m_nMark = m_token.m_nPosition;
        if (NextIsEndTagStart()) {
          f.step = Step::EndTag;  // nothing between the tags but blanks
          break;
        }
        m_token.m_nPosition = m_token.m_nMark;
        DWORD peek = m_token.m_nPosition;
        WCHAR c = m_token.NextNonSpace();
        m_token.m_nPosition = peek;
        if (c != u'<') {
          // Text content: it ends at the first stop character.
          f.node->m_pszText = new (std::nothrow) WCHAR[CJXMLNode::kTextCapacity];
          // Text that comes out empty, as at the end of the document, is a failure. The node owns
          // the buffer, and its destructor frees it.
          if (f.node->m_pszText == nullptr || m_token.ReadValue(f.node->m_pszText, CJXMLNode::kTextCapacity) == 0) {
            result = FALSE;
            ended = true;
          } else {
            f.step = Step::AfterContent;
          }
          break;
        }
        f.child = new (std::nothrow) CJXMLNode;
        if (f.child == nullptr) {
          result = FALSE;
          ended = true;
          break;
        }
        f.step = Step::ChildDone;
        stack.push_back(Frame{f.child, Step::Start, 0, nullptr});
        break;
      }
      case Step::ChildDone:
        // result is what the child's frame left. After each good child another is tried without
        // looking ahead, so a list of two children makes three nodes, the third failing at the
        // parent's end tag.
        if (result && f.node->m_lstChildren.Append(f.child)) {
          ++f.children;
          f.child = new (std::nothrow) CJXMLNode;
          if (f.child == nullptr) {
            result = FALSE;
            ended = true;
            break;
          }
          stack.push_back(Frame{f.child, Step::Start, 0, nullptr});
          break;
        }
        // The first child that fails ends the list (the parent's end tag does so).
        delete f.child;
        f.child = nullptr;
        // With no good child the content cannot be read; otherwise the parent's end tag is still
        // to come.
        if (f.children == 0) {
          result = FALSE;
          ended = true;
        } else {
          f.step = Step::AfterContent;
        }
        break;
      case Step::AfterContent:
        if (NextIsEndTagStart()) {
          f.step = Step::EndTag;
        } else {
          result = FALSE;
          ended = true;
        }
        break;
      case Step::EndTag:
        result = EndTag(f.node);
        ended = true;
        break;
    }
    // f is gone after this; the outcome reaches the parent's frame through result.
    if (ended) stack.pop_back();
  }
  return result;
}

BOOL LoadXmlFile(LPCWSTR path, CJXMLNode** root) {
  if (root == nullptr) return FALSE;
  CJFile file;
  if (!file.Open(path, OPEN_EXISTING, GENERIC_READ)) return FALSE;
  DWORD size = file.GetSize();
  if (size == 0 || size == INVALID_FILE_SIZE || size > kMaxFileBytes) return FALSE;
  std::vector<unsigned char> bytes(size);
  if (file.Read(bytes.data(), size) != size) return FALSE;
  file.Close();

  std::vector<WCHAR> text;
  if (bytes[0] == 0xFF || (size >= 2 && bytes[1] == 0xFE)) {
    if (size < 2) return FALSE;  // a lone 0xFF has no room for the byte-order mark
    // The first two bytes are skipped and an odd last byte is dropped: 7 bytes give 2 characters.
    text.resize((size - 2) / 2);
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<WCHAR>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    }
  } else {
    // The first call, with no buffer, returns the length needed. The byte count is passed in, so
    // no closing zero is added and the token goes by its length.
    int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(size),
                                nullptr, 0);
    if (n <= 0) return FALSE;
    text.resize(static_cast<size_t>(n));
    if (MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(size),
                            text.data(), n) != n) {
      return FALSE;
    }
  }

  CJXMLToken token(text.data(), static_cast<DWORD>(text.size()));
  CJXMLParser parser(token);
  if (token.NextNonSpace() != u'<') return FALSE;
  // Uses up the '?' too, so ParseDeclaration starts at the name.
  if (token.NextNonSpace() == u'?') {
    if (!parser.ParseDeclaration()) return FALSE;
  } else {
    token.m_nPosition = token.m_nMark;  // still 0: the root is read from the start
  }
  CJXMLNode* node = new (std::nothrow) CJXMLNode;
  if (node == nullptr) return FALSE;
  // *root is set on success alone; a half-built tree is freed with its node.
  if (!parser.ParseElement(node)) {
    delete node;
    return FALSE;
  }
  *root = node;
  return TRUE;
}
