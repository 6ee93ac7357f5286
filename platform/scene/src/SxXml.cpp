/*
 * Loads a small XML file in one go and turns expat's start and end callbacks into a tree.
 * XmlDocument::Load reads the bytes, runs the parser over them and lets a Builder append elements
 * to the document's deque, while a stack of open elements tells it the parent of each new one.
 * Children are plain pointers into that deque, so they are valid only while the document keeps its
 * elements.
 */
#include "SxXml.h"

#include <expat.h>

#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace scenix {

namespace {

constexpr DWORD kMaxFileBytes = 65535;

bool ReadWhole(LPCWSTR path, std::vector<char>* bytes, std::string* error) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot be read";
    return false;
  }
  DWORD size = GetFileSize(file, nullptr);
  DWORD read = 0;
  bool ok = size != INVALID_FILE_SIZE && size > 0 && size <= kMaxFileBytes;
  if (ok) {
    bytes->resize(size);
    ok = ReadFile(file, bytes->data(), size, &read, nullptr) && read == size;
    if (!ok) *error = "cannot be read";
  } else {
    *error = size == INVALID_FILE_SIZE ? "cannot be read" : size == 0 ? "is empty" : "is too large";
  }
  CloseHandle(file);
  return ok;
}

struct Builder {
  std::deque<XmlElement>* elements;
  std::vector<XmlElement*> open;

  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<Builder*>(data);
    // A deque does not move its elements when it grows at the end, so the pointers in open and
    // children stay good; a vector would break them.
    XmlElement& element = self->elements->emplace_back();
    element.name = Utf8ToUtf16(name);
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
      element.attributes.emplace_back(Utf8ToUtf16(a[0]), Utf8ToUtf16(a[1]));
    }
    if (!self->open.empty()) self->open.back()->children.push_back(&element);
    self->open.push_back(&element);
  }
  // Expat reports an end only for an element it has started, so the stack is not empty here.
  static void End(void* data, const XML_Char*) { static_cast<Builder*>(data)->open.pop_back(); }
};

}  // namespace

LPCWSTR XmlElement::Attribute(LPCWSTR attributeName, LPCWSTR defaultValue) const {
  for (const auto& [n, value] : attributes) {
    if (lstrcmpiW(n.c_str(), attributeName) == 0) return value.c_str();
  }
  return defaultValue;
}

bool XmlDocument::Load(LPCWSTR path, std::string* error) {
  m_elements.clear();
  std::vector<char> bytes;
  if (!ReadWhole(path, &bytes, error)) return false;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    *error = "cannot be read (out of memory)";
    return false;
  }
  Builder builder{&m_elements, {}};
  XML_SetUserData(parser, &builder);
  XML_SetElementHandler(parser, &Builder::Start, &Builder::End);
  // The final 1 marks the buffer as the whole document, so an element left open is an error.
  const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  // The message is built before XML_ParserFree, as it asks the parser for the line and the code.
  if (!ok) {
    *error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
             XML_ErrorString(XML_GetErrorCode(parser));
    m_elements.clear();
  }
  XML_ParserFree(parser);
  return ok;
}

}  // namespace scenix
