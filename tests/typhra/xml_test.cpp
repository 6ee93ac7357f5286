/*
 * Feeds the XML loader documents written into a temporary device root and checks which of them
 * give a tree and what names, attributes, text and child order it holds. The fixture keeps only
 * the latest tree and frees the former one, so node pointers from one load are dead after the
 * next. Tests that need a chosen output pointer or a small stack call the loader directly instead.
 * The last test works on the attribute list alone, without a file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "support.h"
#include "xml/cjxml.h"

using testing_support::Narrow;
using testing_support::TempDevice;

namespace {

// Puts the low byte first, so U+4E2D becomes 2D 4E behind the FF FE mark. No terminator is added;
// the string's length carries the size.
std::string Utf16Le(const std::u16string& text, bool mark = true) {
  std::string bytes = mark ? "\xFF\xFE" : "";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// The fixture owns the loaded tree; tests only borrow nodes from it and must not delete them.
class XmlReader : public ::testing::Test {
 protected:
  // Writes the bytes as \Windows\t.xml and loads it; the tree is kept in root_.
  bool Load(const std::string& bytes) {
    device_.Write("Windows/t.xml", bytes);
    delete root_;
    // A failed load leaves its output pointer as it was, so without this reset the tree just
    // deleted would be deleted again by the next load or the destructor.
    root_ = nullptr;
    // The case differs from the name written above on purpose: file lookup must ignore it.
    return LoadXmlFile(u"\\windows\\T.XML", &root_) != FALSE;
  }
  ~XmlReader() override { delete root_; }

  TempDevice device_;
  CJXMLNode* root_ = nullptr;
};

// Makes a null pointer comparable, as building a string from null is undefined. Null and empty
// stay distinct, which the tests for blank text and b="" rely on.
std::u16string Str(LPCWSTR s) { return s != nullptr ? std::u16string(s) : u"<null>"; }

TEST_F(XmlReader, ReadsElementsAttributesAndTextInDocumentOrder) {
  ASSERT_TRUE(Load(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
      "<SipMgr>\r\n"
      "  <Param name = \" CharAreaPctg \" value=\"  80 percent \"/>\r\n"
      "  <Layout id=\"0D09\" file=\"qwerty.xml\" />\r\n"
      "  <layout id=\"0A09\" file=\"pad.xml\"></layout>\r\n"
      "  <Label>  Hello &amp; world  </Label>\r\n"
      "  <Empty>   </Empty>\r\n"
      "  <Dup a=\"1\" A=\"2\" b=\"\"/>\r\n"
      "</sipmgr>\r\n"
      "anything <after> the root"));
  EXPECT_EQ(Str(root_->GetName()), u"SipMgr");
  // The line breaks and indentation between the children do not count as text of the root.
  EXPECT_EQ(root_->m_pszText, nullptr);

  std::vector<std::u16string> names;
  CJXMLNode* child = nullptr;
  for (BOOL ok = root_->GetFirstChild(&child); ok; ok = root_->GetNextChild(&child)) names.push_back(child->GetName());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Param", u"Layout", u"layout", u"Label", u"Empty", u"Dup"}));

  // Lookups ignore case for elements and attributes. Values lose their outer blanks but keep inner
  // ones: "  80 percent " gives "80 percent".
  ASSERT_TRUE(root_->FindFirstChild(u"PARAM", &child));
  EXPECT_EQ(Str(child->GetAttribute(u"name", nullptr)), u"CharAreaPctg");
  EXPECT_EQ(Str(child->GetAttribute(u"VALUE", nullptr)), u"80 percent");
  EXPECT_EQ(Str(child->GetAttribute(u"missing", u"dflt")), u"dflt");
  EXPECT_EQ(child->GetAttribute(u"missing", nullptr), nullptr);

  ASSERT_TRUE(root_->FindFirstChild(u"Layout", &child));
  EXPECT_EQ(Str(child->GetAttribute(u"id", nullptr)), u"0D09");
  ASSERT_TRUE(root_->FindNextChild(u"Layout", &child));
  EXPECT_EQ(Str(child->GetAttribute(u"file", nullptr)), u"pad.xml");
  EXPECT_EQ(child->m_pszText, nullptr);
  EXPECT_FALSE(root_->FindNextChild(u"Layout", &child));
  EXPECT_FALSE(root_->GetNextChild(&child));  // the cursor ended behind the last child

  ASSERT_TRUE(root_->FindFirstChild(u"label", &child));
  // Text is trimmed like a value, but entities are not decoded, so "&amp;" stays five characters.
  EXPECT_EQ(Str(child->m_pszText), u"Hello &amp; world");
  CJXMLNode* none = nullptr;
  EXPECT_FALSE(child->GetFirstChild(&none));
  ASSERT_TRUE(root_->FindFirstChild(u"Empty", &child));
  // Text made only of blanks gives a null pointer, while the empty attribute b below gives an
  // empty string.
  EXPECT_EQ(child->m_pszText, nullptr);
  EXPECT_FALSE(child->GetFirstChild(&none));
  ASSERT_TRUE(root_->FindFirstChild(u"Dup", &child));
  // The names a and A are equal without case; the first one in the document wins.
  EXPECT_EQ(Str(child->GetAttribute(u"a", nullptr)), u"1");
  EXPECT_EQ(Str(child->GetAttribute(u"b", nullptr)), u"");
  EXPECT_FALSE(root_->FindFirstChild(u"Nothing", &child));
}

TEST_F(XmlReader, EncodingsFollowTheFirstTwoBytes) {
  ASSERT_TRUE(Load(Utf16Le(u"<Layout id=\"\u4e2d\u00e9\"/>")));
  EXPECT_EQ(Str(root_->GetAttribute(u"id", nullptr)), u"\u4e2d\u00e9");
  ASSERT_TRUE(Load(Utf16Le(u" <a/>") + "x"));  // an odd last byte is not a character
  ASSERT_TRUE(Load("<a v=\"caf\xc3\xa9 \x80\"/>"));  // 8-bit text is read in the ANSI code page
  // The bytes C3 A9 turn into two characters, not one é, although they are valid UTF-8; 80 becomes
  // the euro sign.
  EXPECT_EQ(Str(root_->GetAttribute(u"v", nullptr)), u"caf\u00c3\u00a9 \u20ac");
  EXPECT_FALSE(Load("\xEF\xBB\xBF<a/>"));  // a UTF-8 mark is three characters before "<"
  // The length is given because the zero bytes would otherwise end the literal early. Big-endian
  // text gives no tree.
  EXPECT_FALSE(Load(std::string("\xFE\xFF\0<\0a\0/\0>", 10)));
  EXPECT_FALSE(Load("\xFF"));  // too short for its byte-order mark
  EXPECT_FALSE(Load("\xFF\xFE"));
}

// An element holds either child elements or text, never both, and comments, CDATA and inner
// processing instructions are refused. Reading stops at the root's end, which is why "<a/>junk"
// loads. End tags match without case, so "</A >" closes "<a>".
TEST_F(XmlReader, MalformedOrUnsupportedDocumentsGiveNoTree) {
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {
      {"", false},
      {"  \r\n\t<a/>", true},
      {"x<a/>", false},
      {"<", false},
      {"<a", false},
      {"<a>", false},
      {"<a x=\"1\"", false},
      {"<a x=\"1", false},
      {"<a></b>", false},
      {"<a></A >", true},
      {"<a ></a>", true},
      {"< a/>", true},
      {"<a x='1'/>", false},
      {"<a x=1/>", true},  // the unquoted attribute is dropped, and "/>" still ends the element
      {"<a><!-- note --></a>", false},
      {"<a><![CDATA[x]]></a>", false},
      {"<!DOCTYPE a><a/>", false},
      {"<a><?pi x?></a>", false},
      {"<a>x/y</a>", false},
      {"<a>text<b/></a>", false},
      {"<a><b/>text</a>", false},
      {"<a><b/><c></c></a>", true},
      {"<a><b/></c></a>", false},
      {"<?xml version=\"1.0\"?><a/>", true},
      {"<?XML?><a/>", true},
      {"<?xml version=1.0?><a/>", false},
      {"<?xmlx?><a/>", false},
      {"<?xml version=\"1.0\"><a/>", false},
      {"<?xml?>", false},
      {"<a/><b/>", true},
      {"<a/>junk", true},
      {"<a x=\"1\" y/>", false},
      {"<a x=\"1\" y>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.text), c.loads) << c.text;
  }
  // A made-up address that is never dereferenced: if it survives the call, the failing load did
  // not write to the pointer.
  CJXMLNode* kept = reinterpret_cast<CJXMLNode*>(std::uintptr_t{0x1000});
  EXPECT_FALSE(LoadXmlFile(u"\\windows\\missing.xml", &kept));
  EXPECT_EQ(kept, reinterpret_cast<CJXMLNode*>(std::uintptr_t{0x1000}));
  device_.Write("Windows/bad.xml", "<a");
  EXPECT_FALSE(LoadXmlFile(u"\\windows\\bad.xml", &kept));
  EXPECT_EQ(kept, reinterpret_cast<CJXMLNode*>(std::uintptr_t{0x1000}));
  EXPECT_FALSE(LoadXmlFile(u"\\..\\etc\\passwd", &kept));
}

TEST_F(XmlReader, FileSizeLimit) {
  std::string root = "<a/>";
  // Four bytes of root plus 65,531 blanks make 65,535, the largest size that loads; one byte more
  // is refused, even though it is only a blank behind the root.
  ASSERT_TRUE(Load(root + std::string(65535 - root.size(), ' ')));
  EXPECT_FALSE(Load(root + std::string(65536 - root.size(), ' ')));
}

// 259 characters load whole for an element name, a value or a text. The 260th makes the entire
// load fail; nothing is shortened.
TEST_F(XmlReader, NamesAndValuesAreCutAfter259Characters) {
  std::string n259(259, 'n'), v259(259, 'v');
  ASSERT_TRUE(Load("<" + n259 + " k=\"" + v259 + "\">" + v259 + "</" + n259 + ">"));
  EXPECT_EQ(Narrow(root_->GetName()), n259);
  EXPECT_EQ(Narrow(Str(root_->GetAttribute(u"k", nullptr))), v259);
  EXPECT_EQ(Narrow(Str(root_->m_pszText)), v259);
  EXPECT_FALSE(Load("<" + n259 + "n/>"));
  EXPECT_FALSE(Load("<a k=\"" + v259 + "v\"/>"));
  EXPECT_FALSE(Load("<a>" + v259 + "v</a>"));
}

// Thread procedure; the parameter is the address of the caller's root pointer, which must be null
// on entry because a failed load leaves it untouched and it is then deleted. The exit code carries
// the result.
DWORD LoadOnSmallStack(LPVOID parameter) {
  auto* root = static_cast<CJXMLNode**>(parameter);
  BOOL ok = LoadXmlFile(u"\\windows\\deep.xml", root);
  delete *root;  // taking the tree apart must not recurse either
  *root = nullptr;
  return ok ? 1 : 0;
}

TEST_F(XmlReader, DeepNestingNeedsNoStack) {
  // As deep as 65,535 bytes allow, read and freed on a thread with a 64 KB stack.
  const int depth = 65535 / 7;
  // Each level costs seven bytes, three to open and four to close, so 9,362 levels take 65,534
  // bytes and stay within the size limit.
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<a>";
  for (int i = 0; i < depth; ++i) deep += "</a>";
  device_.Write("Windows/deep.xml", deep);
  CJXMLNode* root = nullptr;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, LoadOnSmallStack, &root, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD loaded = 0;
  GetExitCodeThread(thread, &loaded);
  CloseHandle(thread);
  EXPECT_EQ(loaded, 1u);

  // 21,845 open tags fill exactly 65,535 bytes, so the load fails for the missing end tags and not
  // for the size.
  std::string unclosed;
  for (int i = 0; i < 65535 / 3; ++i) unclosed += "<a>";
  device_.Write("Windows/deep.xml", unclosed);
  thread = CreateThread(nullptr, 64 * 1024, LoadOnSmallStack, &root, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  GetExitCodeThread(thread, &loaded);
  CloseHandle(thread);
  EXPECT_EQ(loaded, 0u);  // never closed
}

TEST(XmlAttributes, TheListKeepsCopiesAndWalksInOrder) {
  CJStatusStringList list;
  std::u16string name = u"id";
  EXPECT_EQ(list.Add(name.c_str(), u"0D09", 0), 1u);
  name = u"xx";  // the list has its own copy
  for (int i = 0; i < 99; ++i) list.Add(u"n", nullptr, static_cast<DWORD>(i));  // grows past 64
  // An entry without a name is refused with 0 and not counted, so the total is 1 + 99 = 100.
  EXPECT_EQ(list.Add(nullptr, u"v", 0), 0u);
  EXPECT_EQ(list.GetCount(), 100u);
  LPCWSTR n = nullptr, v = nullptr;
  DWORD status = 9;
  list.Rewind();
  ASSERT_TRUE(list.GetNext(&n, &v, &status));
  EXPECT_EQ(Str(n), u"id");
  EXPECT_EQ(Str(v), u"0D09");
  EXPECT_EQ(status, 0u);
  // Index 99 is the last entry, added with i = 98, hence status 98; its null value comes back as
  // null. Index 100 equals the count and is out of range.
  ASSERT_TRUE(list.Get(99, &n, &v, &status));
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(status, 98u);
  EXPECT_FALSE(list.Get(100, &n, &v, &status));
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0u);
}

}  // namespace
