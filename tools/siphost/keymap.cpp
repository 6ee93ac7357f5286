/*
 * Turns layout description files into a list of keys per page and answers two questions about a
 * page: which key a label means, and which taps type a character. ReadLayoutKeys goes from the
 * index to the layout file and passes the keys through ToKeyInfo, which resolves linked states.
 * FindKey and StrokesFor then search the page in key order and skip keys that cannot be tapped.
 * The pointers they return lead into the page's own key vector, so the page must outlive them and
 * stay unchanged.
 */
#include "keymap.h"

#include <algorithm>
#include <memory>

#include "layout_files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "xml/cjxml.h"

namespace siphost {

using toollayout::HexDigit;

namespace {

// A key is hit only with the tap modes the input method knows; a state that links to
// another has that state's characters.
KeyInfo ToKeyInfo(const toollayout::Key& key) {
  KeyInfo info;
  info.kind = key.kind;
  info.id = key.id;
  info.prop = key.prop;
  info.area = key.pa;
  info.tappable = key.kind != u"InfoKey" && (key.tapMode == u"ST" || key.tapMode == u"MT");
  // Other kinds keep empty character lists; what they send is read from their Prop text by
  // PropChar.
  if (key.kind != u"CharKey") return info;
  std::vector<std::pair<size_t, size_t>> links;
  for (const toollayout::KeyState& state : key.states) {
    // The bound keeps a wild state number in a file from growing the vectors without limit.
    if (state.seq >= 32 || state.link >= 32) continue;
    // Room is made for the link's target as well, so the copy below stays in range: state 1 linked
    // to state 3 needs 4 entries.
    size_t need = std::max(state.seq, state.link) + 1;
    if (info.chars.size() < need) info.chars.resize(need);
    if (info.longPressChars.size() < need) info.longPressChars.resize(need);
    if (state.linked) {
      links.emplace_back(state.seq, state.link);
      continue;
    }
    // Appending lets several entries for one state add up to a single string.
    info.chars[state.seq] += state.chars;
    info.longPressChars[state.seq] += state.longPressChars;
  }
  // Links wait until all states are read, because a state may link to one that comes later in the
  // file.
  for (const auto& [seq, link] : links) {
    info.chars[seq] = info.chars[link];
    info.longPressChars[seq] = info.longPressChars[link];
  }
  return info;
}

// "a|b" gives "a" and "b", and an empty id gives one empty part. FindKey skips empty parts.
std::vector<std::u16string> IdParts(const std::u16string& id) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = id.find(u'|', start);
    parts.push_back(id.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start));
    if (bar == std::u16string::npos) return parts;
    start = bar + 1;
  }
}

template <typename Match>
const KeyInfo* First(const PageInfo& page, Match match) {
  for (const KeyInfo& key : page.keys) {
    if (key.tappable && match(key)) return &key;
  }
  return nullptr;
}

}  // namespace

const std::u16string& KeyInfo::Chars(size_t state) const {
  // The function returns a reference, so the empty result needs an object that outlives the call.
  static const std::u16string kNone;
  return state < chars.size() ? chars[state] : kNone;
}

namespace {

// Where the Prop word that starts with name ("ch:") begins, or npos.
size_t PropWord(const std::u16string& prop, const std::u16string& name) {
  // A hit counts just at the start of a word. In "pch:31 ch:20" the match at 1 follows a "p" and
  // is passed over, and the one at 7 is taken.
  for (size_t at = prop.find(name); at != std::u16string::npos; at = prop.find(name, at + 1)) {
    if (at == 0 || IsWideSpace(prop[at - 1])) return at;
  }
  return std::u16string::npos;
}

}  // namespace

bool KeyInfo::IsLanguageKey() const { return PropWord(prop, u"lang:") != std::u16string::npos; }

DWORD KeyInfo::PropChar() const {
  size_t at = PropWord(prop, u"ch:");
  if (at == std::u16string::npos) return 0;
  DWORD v = 0;
  size_t digits = 0;
  for (size_t i = at + 3; i < prop.size() && !IsWideSpace(prop[i]); ++i, ++digits) {
    int d = HexDigit(prop[i]);
    // A sign such as "+" or a seventh digit makes the whole word count as no character. "ch:20"
    // runs 2, then 2 * 16 + 0 = 32, the blank.
    if (d < 0 || digits >= 6) return 0;
    v = v * 16 + static_cast<DWORD>(d);
  }
  return v;
}

std::string KeyInfo::Label() const {
  // A pad key's id is its key number ("0003"); people know it by its letters ("ghi").
  const bool keyNumber = id.size() == 4 && std::all_of(id.begin(), id.end(), [](char16_t c) { return HexDigit(c) >= 0; });
  // A pad key that has no characters falls through and shows its number after all.
  if (keyNumber && kind == u"CharKey" && !Chars(0).empty()) return Utf16ToUtf8(Chars(0));
  if (!id.empty()) return Utf16ToUtf8(id);
  if (IsLanguageKey()) return "lang";
  return Utf16ToUtf8(Chars(0));
}

bool ReadLayoutKeys(const std::u16string& id, LayoutKeys* layout, std::string* error) {
  *layout = LayoutKeys{};
  layout->id = id;
  WCHAR indexFile[256] = {0};
  // A missing setting and an empty one are treated alike, and both fall back to the default name.
  if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"IndexFile", indexFile, 256)) ||
      indexFile[0] == 0) {
    StringCchCopyW(indexFile, 256, u"index.xml");
  }
  std::unique_ptr<CJXMLNode> index(toollayout::LoadDescription(indexFile, u"SipMgr", error));
  if (index == nullptr) return false;
  std::u16string file;
  CJXMLNode* map = nullptr;
  // The first entry that matches the id and names a file ends the search; a matching entry with an
  // empty file name does not.
  for (BOOL more = index->FindFirstChild(u"LayoutMap", &map); more && file.empty();
       more = index->FindNextChild(u"LayoutMap", &map)) {
    LPCWSTR mapped = map->GetAttribute(u"id", u""), target = map->GetAttribute(u"file", u"");
    if (mapped != nullptr && target != nullptr && id == mapped) file = target;
  }
  if (file.empty()) {
    *error = "the index maps no layout " + Utf16ToUtf8(id);
    return false;
  }
  toollayout::Layout read;
  if (!toollayout::ReadLayoutFile(file, &read, error)) return false;
  layout->width = read.width;
  layout->height = read.height;
  for (const toollayout::Page& page : read.pages) {
    PageInfo info;
    info.id = page.id;
    for (const toollayout::Key& key : page.keys) info.keys.push_back(ToKeyInfo(key));
    layout->pages.push_back(std::move(info));
  }
  return true;
}

const KeyInfo* FindKey(const PageInfo& page, const std::u16string& label) {
  if (label.empty()) return nullptr;
  auto anyPart = [&](const KeyInfo& key, auto equal) {
    for (const std::u16string& part : IdParts(key.id)) {
      if (!part.empty() && equal(part)) return true;
    }
    return false;
  };
  auto same = [&](const std::u16string& s) { return s == label; };
  auto sameIgnoringCase = [&](const std::u16string& s) { return lstrcmpiW(s.c_str(), label.c_str()) == 0; };
  // Each pass covers the whole page before a looser one starts, so an exact id on the last key
  // beats a partial match on the first. On a pad key "ghi" with id "0003", the label "0003" fits
  // here, "g" by first character, "ghi" by all characters and "h" by the search within them.
  const KeyInfo* key = First(page, [&](const KeyInfo& k) { return k.id == label; });
  if (key == nullptr) key = First(page, [&](const KeyInfo& k) { return anyPart(k, same); });
  // Taking substr of an empty string at 0 is allowed and gives an empty string, which never equals
  // the non-empty label.
  if (key == nullptr) key = First(page, [&](const KeyInfo& k) { return k.Chars(0).substr(0, 1) == label; });
  if (key == nullptr) key = First(page, [&](const KeyInfo& k) { return k.Chars(0) == label; });
  if (key == nullptr && label.size() == 1) {
    key = First(page, [&](const KeyInfo& k) { return k.Chars(0).find(label[0]) != std::u16string::npos; });
  }
  if (key == nullptr) key = First(page, [&](const KeyInfo& k) { return anyPart(k, sameIgnoringCase); });
  if (key == nullptr && sameIgnoringCase(u"lang")) key = First(page, [](const KeyInfo& k) { return k.IsLanguageKey(); });
  return key;
}

std::vector<KeyStroke> StrokesFor(const PageInfo& page, char16_t c, bool multiTap) {
  auto onKey = [&](const KeyInfo& key, size_t state) -> int {
    size_t at = key.Chars(state).find(c);
    // With multiTap, "h" on "ghi" is at index 1 and takes 2 taps. Zero is kept for "not on this
    // key", which the callers test.
    if (at == std::u16string::npos) return 0;
    return multiTap ? static_cast<int>(at) + 1 : 1;
  };
  // The unshifted state is tried on all keys first, so a character found in both states needs no
  // shift.
  for (const KeyInfo& key : page.keys) {
    if (key.kind != u"CharKey" || !key.tappable) continue;
    if (int taps = onKey(key, 0)) return {KeyStroke{&key, taps}};
  }
  // A character of the shifted state: the shift key first.
  const KeyInfo* shift = First(page, [](const KeyInfo& k) { return k.kind == u"CyclicKey" && k.id.rfind(u"Shift", 0) == 0; });
  for (const KeyInfo& key : page.keys) {
    // A page without a tappable shift key skips this loop's work, as state 1 could not be reached.
    // With one, "H" on "GHI" becomes one tap on shift and, with multiTap, two on the key.
    if (key.kind != u"CharKey" || !key.tappable || shift == nullptr) continue;
    if (int taps = onKey(key, 1)) return {KeyStroke{shift, 1}, KeyStroke{&key, taps}};
  }
  // Blank, return and the like come from function keys.
  const KeyInfo* func = First(page, [&](const KeyInfo& k) { return k.kind != u"CharKey" && k.PropChar() == c; });
  if (func != nullptr) return {KeyStroke{func, 1}};
  return {};
}

}  // namespace siphost
