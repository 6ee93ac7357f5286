#include "Keys.h"

#include <utility>

#include "Layout.h"
#include "ResMgr.h"
#include "XmlText.h"
#include "platform/text.h"

using typhra::Attribute;
using typhra::ClampToLong;
using typhra::DecimalOrZero;
using typhra::IsEmpty;

namespace {
// The mode whose name (at its index) the text is, exactly.
bool ParseMode(LPCWSTR text, const char16_t* const (&names)[3], DWORD* mode) {
  for (DWORD i = 0; i < 3; ++i) {
    if (lstrcmpW(text, names[i]) == 0) {
      *mode = i;
      return true;
    }
  }
  return false;
}
}  // namespace

bool ParseTapMode(LPCWSTR text, DWORD* mode) {
  static const char16_t* const kNames[3] = {u"NULL", u"ST", u"MT"};
  return ParseMode(text, kNames, mode);
}

bool ParseLongPressMode(LPCWSTR text, DWORD* mode) {
  static const char16_t* const kNames[3] = {u"NULL", u"Repeat", u"Lock"};
  return ParseMode(text, kNames, mode);
}

namespace {

// A rectangle from x, y, w, h attributes (each 0 when missing or not a number).
RECT ReadArea(CJXMLNode* node) {
  LONG x = DecimalOrZero(Attribute(node, u"x")), y = DecimalOrZero(Attribute(node, u"y"));
  LONG w = DecimalOrZero(Attribute(node, u"w")), h = DecimalOrZero(Attribute(node, u"h"));
  return RECT{x, y, ClampToLong(static_cast<long long>(x) + w), ClampToLong(static_cast<long long>(y) + h)};
}

bool IsBlank(char16_t c) { return IsWideSpace(c) != FALSE; }

// Hexadecimal code points separated by blanks, up to the first word that is not one.
void AppendCodePoints(LPCWSTR text, std::vector<DWORD>* list) {
  if (text == nullptr) return;
  std::u16string_view s(text);
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (start == i) break;
    unsigned long long v = 0;
    for (size_t k = start; k < i; ++k) {
      char16_t c = s[k];
      int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) return;
      v = v * 16 + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFull) return;
    }
    list->push_back(static_cast<DWORD>(v));
  }
}

// "name" or "name cell": the image's resource id and cell index.
KeyImage ReadKeyImage(LPCWSTR text) {
  std::u16string_view s(text);
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  size_t start = i;
  while (i < s.size() && !IsBlank(s[i])) ++i;
  KeyImage image;
  image.resId = ResMgr::NameToResId(std::u16string(s.substr(start, i - start)));
  LONG cell = DecimalOrZero(std::u16string(s.substr(i)).c_str());
  image.cell = cell > 0 ? static_cast<DWORD>(cell) : 0;
  return image;
}

// Walks the State children: tables grow to every state named, links are copied after the
// last State, so a state may link to one written after it. fill reads a state that is
// not a link.
template <typename Table, typename Fill>
void LoadStates(CJXMLNode* element, Table* first, Table* second, Fill fill) {
  std::vector<std::pair<size_t, size_t>> links;
  CJXMLNode* state = nullptr;
  for (BOOL more = element->FindFirstChild(u"State", &state); more; more = element->FindNextChild(u"State", &state)) {
    LONG seq = DecimalOrZero(Attribute(state, u"seq"));
    LPCWSTR linkText = Attribute(state, u"link");
    LONG link = DecimalOrZero(linkText);
    if (seq < 0 || link < 0 || static_cast<DWORD>(seq) >= kMaxKeyStates || static_cast<DWORD>(link) >= kMaxKeyStates) {
      continue;
    }
    size_t need = static_cast<size_t>(seq > link ? seq : link) + 1;
    if (first->size() < need) first->resize(need);
    if (second->size() < need) second->resize(need);
    if (IsEmpty(linkText)) {
      fill(state, static_cast<size_t>(seq));
    } else {
      links.emplace_back(static_cast<size_t>(seq), static_cast<size_t>(link));
    }
  }
  for (const auto& [seq, link] : links) {
    (*first)[seq] = (*first)[link];
    (*second)[seq] = (*second)[link];
  }
}

}  // namespace

// ---- AbstractKey ---------------------------------------------------------------------------

AbstractKey::AbstractKey(Page* page) : m_pPage(page) {}
AbstractKey::~AbstractKey() = default;

void AbstractKey::OnEvent(DWORD kind, DWORD param) {
  if (m_pfnSync != nullptr) m_pfnSync(this, kind, param);
}

void AbstractKey::Load(CJXMLNode* element) {
  if (element == nullptr) return;
  const Page* page = m_pPage;
  m_wsID = Attribute(element, u"id");
  m_bExt = lstrcmpW(Attribute(element, u"type"), u"Ext") == 0;

  LONG adjust[4] = {page ? page->m_nHaAdjX : 0, page ? page->m_nHaAdjY : 0, page ? page->m_nHaAdjW : 0,
                    page ? page->m_nHaAdjH : 0};
  static const char16_t* const kAdjust[4] = {u"ha_adj_x", u"ha_adj_y", u"ha_adj_w", u"ha_adj_h"};
  for (int i = 0; i < 4; ++i) {
    LPCWSTR text = Attribute(element, kAdjust[i]);
    if (!IsEmpty(text)) adjust[i] = DecimalOrZero(text);
  }

  LPCWSTR tap = Attribute(element, u"tap_mode");
  if (IsEmpty(tap)) {
    m_uTapMode = page ? page->m_uTapMode : TapNull;
  } else {
    ParseTapMode(tap, &m_uTapMode);
  }
  LPCWSTR lp = Attribute(element, u"lp_mode");
  if (IsEmpty(lp)) {
    m_uLpMode = page ? page->m_uLpMode : LpNull;
  } else {
    ParseLongPressMode(lp, &m_uLpMode);
  }

  LPCWSTR name = Attribute(element, u"paint");
  if (IsEmpty(name)) {
    m_pfnPaint = page && page->m_pPaint ? page->m_pPaint->proc : nullptr;
  } else {
    m_pfnPaint = FindPaintProc(name)->proc;
  }
  name = Attribute(element, u"action");
  if (IsEmpty(name)) {
    m_pfnAction = page && page->m_pAction ? page->m_pAction->proc : nullptr;
  } else {
    m_pfnAction = FindActionProc(name)->proc;
  }
  name = Attribute(element, u"feedback");
  if (IsEmpty(name)) {
    m_pfnFeedback = page && page->m_pFeedback ? page->m_pFeedback->proc : nullptr;
  } else {
    m_pfnFeedback = FindFeedbackProc(name)->proc;
  }
  name = Attribute(element, u"sync");
  if (IsEmpty(name)) {
    m_pfnSync = page && page->m_pSync ? page->m_pSync->proc : nullptr;
  } else {
    m_pfnSync = FindSyncProc(name)->proc;
  }

  CJXMLNode* child = nullptr;
  if (element->FindFirstChild(u"Prop", &child)) m_wsProp = child->m_pszText != nullptr ? child->m_pszText : u"";
  if (element->FindFirstChild(u"PA", &child)) m_rcPA = ReadArea(child);
  if (element->FindFirstChild(u"HA", &child)) {
    m_rcHA = ReadArea(child);
  } else {
    // The paint area moved by (x, y) and grown by w on the left and right, h at top and bottom.
    m_rcHA = RECT{ClampToLong(static_cast<long long>(m_rcPA.left) + adjust[0] - adjust[2]),
                  ClampToLong(static_cast<long long>(m_rcPA.top) + adjust[1] - adjust[3]),
                  ClampToLong(static_cast<long long>(m_rcPA.right) + adjust[0] + adjust[2]),
                  ClampToLong(static_cast<long long>(m_rcPA.bottom) + adjust[1] + adjust[3])};
  }
}

// ---- the key classes -------------------------------------------------------------------------

CharKey::CharKey(Page* page) : AbstractKey(page) {}

void CharKey::Load(CJXMLNode* element) {
  AbstractKey::Load(element);
  if (element == nullptr) return;
  LoadStates(element, &m_vChars, &m_vLpChars, [this](CJXMLNode* state, size_t seq) {
    CJXMLNode* child = nullptr;
    for (BOOL more = state->GetFirstChild(&child); more; more = state->GetNextChild(&child)) {
      if (lstrcmpW(child->GetName(), u"Char") == 0) {
        AppendCodePoints(child->m_pszText, &m_vChars[seq]);
      } else if (lstrcmpW(child->GetName(), u"LP_Char") == 0) {
        AppendCodePoints(child->m_pszText, &m_vLpChars[seq]);
      }
    }
  });
}

CyclicKey::CyclicKey(Page* page) : AbstractKey(page) {}

void CyclicKey::Load(CJXMLNode* element) {
  AbstractKey::Load(element);
  if (element == nullptr) return;
  LoadStates(element, &m_vImg, &m_vInvImg, [this](CJXMLNode* state, size_t seq) {
    m_vImg[seq] = ReadKeyImage(Attribute(state, u"img"));
    m_vInvImg[seq] = ReadKeyImage(Attribute(state, u"inv_img"));
  });
}

FuncKey::FuncKey(Page* page) : AbstractKey(page) {}

InfoKey::InfoKey(Page* page) : AbstractKey(page) { m_bEnabled = FALSE; }

AbstractKey* CreateKey(LPCWSTR elementName, Page* page) {
  if (lstrcmpW(elementName, u"CharKey") == 0) return new CharKey(page);
  if (lstrcmpW(elementName, u"CyclicKey") == 0) return new CyclicKey(page);
  if (lstrcmpW(elementName, u"FuncKey") == 0) return new FuncKey(page);
  if (lstrcmpW(elementName, u"InfoKey") == 0) return new InfoKey(page);
  return nullptr;
}
