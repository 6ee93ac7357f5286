/*
 * Turns keyboard description XML into plain structures that outlive the parsed trees.
 * ReadLayoutFile clears the result and starts ReadLayout, which loads a tree through
 * LoadDescription, follows a root that points to another file, and hands each page to ReadKeys;
 * that one takes the states from ReadStates and calls itself for key-group files, adding to the
 * same page. Each tree belongs to a Tree guard while it is read. A failure travels up as false
 * with the reason in error, and the layout may by then be partly filled.
 */
#include "layout_files.h"

#include <memory>

#include "platform/text.h"
#include "xml/cjxml.h"

namespace toollayout {

namespace {

// Files that point to further files are followed this deep, as the input method does.
constexpr int kMaxFileChain = 8;

// Never null, so that callers can build a string from the result directly.
LPCWSTR Attr(CJXMLNode* node, LPCWSTR name) {
  LPCWSTR v = node->GetAttribute(name, u"");
  return v != nullptr ? v : u"";
}

// Blank-separated hexadecimal code points of the basic plane; reading stops at the first
// word that is not one.
std::u16string CodePoints(LPCWSTR text) {
  std::u16string out;
  std::u16string_view s(text != nullptr ? text : u"");
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsWideSpace(s[i])) ++i;
    if (i == s.size()) break;
    unsigned long v = 0;
    size_t digits = 0;
    for (; i < s.size() && !IsWideSpace(s[i]); ++i, ++digits) {
      int d = HexDigit(s[i]);
      // A word that is not hexadecimal, or has a seventh digit, ends the whole text but keeps what
      // came before: "41 xyz 42" gives just "A". The digit limit also keeps v from overflowing.
      if (d < 0 || digits >= 6) return out;
      v = v * 16 + static_cast<unsigned>(d);
    }
    // A value beyond the basic plane is skipped and reading goes on: "1F600 41" gives "A".
    if (v <= 0xFFFF) out += static_cast<char16_t>(v);
  }
  return out;
}

// Deletes the tree on every way out of a scope. Copying is barred because two owners would delete
// it twice; a null node is fine, as deleting null does nothing.
struct Tree {
  explicit Tree(CJXMLNode* n) : node(n) {}
  ~Tree() { delete node; }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  CJXMLNode* node;
};

void ReadStates(CJXMLNode* element, Key* key) {
  CJXMLNode* state = nullptr;
  for (BOOL more = element->FindFirstChild(u"State", &state); more; more = element->FindNextChild(u"State", &state)) {
    KeyState s;
    int seq = Number(Attr(state, u"seq"));
    std::u16string link = Attr(state, u"link");
    // A missing, malformed or negative seq becomes 0; the link number below is treated alike.
    s.seq = seq > 0 ? static_cast<size_t>(seq) : 0;
    // Kept apart from the number, because link="0" and a state without a link both leave s.link at
    // 0.
    s.linked = !link.empty();
    int target = Number(link.c_str());
    s.link = target > 0 ? static_cast<size_t>(target) : 0;
    s.img = Attr(state, u"img");
    s.invImg = Attr(state, u"inv_img");
    CJXMLNode* child = nullptr;
    for (BOOL c = state->GetFirstChild(&child); c; c = state->GetNextChild(&child)) {
      // Several Char or LP_Char children add up in document order; CodePoints takes a null text as
      // empty.
      if (lstrcmpW(child->GetName(), u"Char") == 0) s.chars += CodePoints(child->m_pszText);
      if (lstrcmpW(child->GetName(), u"LP_Char") == 0) s.longPressChars += CodePoints(child->m_pszText);
    }
    key->states.push_back(std::move(s));
  }
}

// Works in two passes, so the element's own keys come before those of its groups wherever the
// groups stand in the XML. On failure the keys found so far stay in the page.
bool ReadKeys(CJXMLNode* element, const std::u16string& tapMode, int depth, Page* page, std::string* error) {
  CJXMLNode* child = nullptr;
  for (BOOL more = element->GetFirstChild(&child); more; more = element->GetNextChild(&child)) {
    std::u16string kind = child->GetName();
    if (kind != u"CharKey" && kind != u"CyclicKey" && kind != u"FuncKey" && kind != u"InfoKey") continue;
    Key key;
    key.kind = kind;
    key.id = Attr(child, u"id");
    key.paint = Attr(child, u"paint");
    key.tapMode = Attr(child, u"tap_mode");
    if (key.tapMode.empty()) key.tapMode = tapMode;
    CJXMLNode* sub = nullptr;
    // The null test is needed because a string cannot be assigned from a null pointer.
    if (child->FindFirstChild(u"Prop", &sub) && sub->m_pszText != nullptr) key.prop = sub->m_pszText;
    if (child->FindFirstChild(u"PA", &sub)) {
      int x = Number(Attr(sub, u"x")), y = Number(Attr(sub, u"y"));
      // The file gives a corner and a size, RECT wants two corners: x 10, y 20, w 30, h 15 becomes
      // 10, 20, 40, 35. Without a PA element the rectangle stays all zero.
      key.pa = RECT{x, y, x + Number(Attr(sub, u"w")), y + Number(Attr(sub, u"h"))};
    }
    ReadStates(child, &key);
    page->keys.push_back(std::move(key));
  }
  for (BOOL more = element->FindFirstChild(u"KeyGroup", &child); more;
       more = element->FindNextChild(u"KeyGroup", &child)) {
    std::u16string file = Attr(child, u"file");
    if (file.empty()) continue;
    // Also ends a chain of groups that name each other in a circle. The page itself is depth 0.
    if (depth >= kMaxFileChain) {
      *error = "key groups nest too deep at " + Utf16ToUtf8(file);
      return false;
    }
    Tree group(LoadDescription(file, u"KeyGroup", error));
    // The group inherits the tap mode handed down from the page; a tap_mode on the group file's
    // root is not consulted.
    if (group.node == nullptr || !ReadKeys(group.node, tapMode, depth + 1, page, error)) return false;
  }
  return true;
}

bool ReadLayout(const std::u16string& file, int depth, Layout* layout, std::string* error) {
  Tree tree(LoadDescription(file, u"Layout", error));
  if (tree.node == nullptr) return false;
  CJXMLNode* root = tree.node;
  // A root with a "file" attribute serves only as a pointer: its other attributes and its pages
  // are ignored in favour of the named file's.
  std::u16string next = Attr(root, u"file");
  if (!next.empty()) {
    if (depth >= kMaxFileChain) {
      *error = "layout files nest too deep at " + Utf16ToUtf8(next);
      return false;
    }
    return ReadLayout(next, depth + 1, layout, error);
  }
  layout->img = Attr(root, u"img");
  layout->inv = Attr(root, u"inv_img");
  layout->width = Number(Attr(root, u"w"));
  layout->height = Number(Attr(root, u"h"));
  std::u16string layoutMode = Attr(root, u"tap_mode");
  CJXMLNode* element = nullptr;
  for (BOOL more = root->FindFirstChild(u"Page", &element); more; more = root->FindNextChild(u"Page", &element)) {
    Page page;
    page.id = Attr(element, u"id");
    std::u16string pageMode = Attr(element, u"tap_mode");
    // The group depth starts at 0 for each page, independent of how many layout files were
    // followed.
    if (!ReadKeys(element, pageMode.empty() ? layoutMode : pageMode, 0, &page, error)) return false;
    layout->pages.push_back(std::move(page));
  }
  return true;
}

}  // namespace

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The text must not be null. A minus sign is accepted, a plus sign or blank is not: "-12" gives
// -12, "12px" gives 0.
int Number(LPCWSTR text) {
  long v = 0;
  bool negative = *text == u'-';
  if (negative) ++text;
  if (*text == 0) return 0;
  for (; *text != 0; ++text) {
    // The bound is tested before the next digit is added, so v stays at or below 10000009 and fits
    // an int.
    if (*text < u'0' || *text > u'9' || v > 1000000) return 0;
    v = v * 10 + (*text - u'0');
  }
  return static_cast<int>(negative ? -v : v);
}

CJXMLNode* LoadDescription(const std::u16string& file, LPCWSTR root, std::string* error) {
  std::u16string path = u"\\windows\\" + file;
  CJXMLNode* tree = nullptr;
  if (!LoadXmlFile(path.c_str(), &tree) || tree == nullptr) {
    *error = "cannot read " + Utf16ToUtf8(path);
    return nullptr;
  }
  if (lstrcmpW(tree->GetName(), root) != 0) {
    *error = Utf16ToUtf8(path) + " is no " + Utf16ToUtf8(root) + " file";
    // The caller gets null here and could not free the tree itself.
    delete tree;
    return nullptr;
  }
  return tree;
}

// The reset keeps pages from an earlier read out of a reused layout.
bool ReadLayoutFile(const std::u16string& file, Layout* layout, std::string* error) {
  *layout = Layout{};
  return ReadLayout(file, 0, layout, error);
}

}  // namespace toollayout
