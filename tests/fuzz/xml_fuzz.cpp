// The XML reader of the keyboard description files: any file gives a tree or fails, and
// the whole tree can be walked and destroyed.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "xml/cjxml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DeviceRoot();
  fuzz::WriteFile("Windows/fuzz.xml", data, size);
  CJXMLNode* root = nullptr;
  if (!LoadXmlFile(u"\\Windows\\fuzz.xml", &root)) return 0;
  if (root == nullptr) fuzz::Broken("a loaded file gave no tree");
  // Walked without recursion, so a deep tree tests the reader, not this walk.
  std::vector<CJXMLNode*> pending{root};
  std::size_t units = 0;
  while (!pending.empty()) {
    CJXMLNode* node = pending.back();
    pending.pop_back();
    for (const WCHAR* p = node->GetName(); *p != 0; ++p) ++units;
    if (const WCHAR* id = node->GetAttribute(u"id", nullptr)) {
      while (*id++ != 0) ++units;
    }
    if (node->m_pszText != nullptr) {
      for (const WCHAR* p = node->m_pszText; *p != 0; ++p) ++units;
    }
    CJXMLNode* child = nullptr;
    for (BOOL more = node->GetFirstChild(&child); more; more = node->GetNextChild(&child)) pending.push_back(child);
  }
  volatile std::size_t keep = units;
  (void)keep;
  delete root;
  return 0;
}
