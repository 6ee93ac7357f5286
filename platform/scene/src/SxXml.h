// Scene files read whole into a tree of elements, with expat.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace scenix {

struct XmlElement {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
  std::vector<const XmlElement*> children;

  // The first attribute of that name (ignoring case), else the default (which may be null).
  LPCWSTR Attribute(LPCWSTR attributeName, LPCWSTR defaultValue) const;
};

// The elements of one file; character data, comments and processing instructions are left
// out. The elements live in one container, so however deep a file nests, nothing recurses.
class XmlDocument {
 public:
  // Reads a file of 1 to 65,535 bytes in UTF-8 (the default) or UTF-16 (with a byte-order
  // mark). On failure the document is empty and *error says why.
  bool Load(LPCWSTR path, std::string* error);
  const XmlElement* Root() const { return m_elements.empty() ? nullptr : &m_elements.front(); }

 private:
  std::deque<XmlElement> m_elements;
};

}  // namespace scenix
