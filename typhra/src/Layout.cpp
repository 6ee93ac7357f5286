/*
 * Builds layouts and their pages from description files and passes painting, pen input and events
 * down to them. Loading goes from layout to page to key, and each level starts from the defaults
 * of the one above, so a layout's attributes must be read before its pages. Layouts and key groups
 * may live in files of their own, which are followed up to a fixed depth. Once loaded, a layout
 * routes events to its current page and the page to its current key, while broadcasts reach every
 * key of every page. Images and fonts are held as keys into the manager's ResMgr.
 */
#include "Layout.h"

#include "Log.h"
#include "PenState.h"
#include "ResMgr.h"
#include "SipMgr.h"
#include "XmlText.h"
#include "platform/text.h"

using typhra::Attribute;
using typhra::DecimalOrZero;
using typhra::IsEmpty;

// The caller owns the returned tree and must delete it. A file that cannot be read, or whose root
// has another name, is logged and gives null.
CJXMLNode* LoadDescriptionFile(LPCWSTR file, LPCWSTR root, LPCWSTR reader) {
  std::u16string path = typhra::WindowsFile(file);
  CJXMLNode* tree = nullptr;
  if (!LoadXmlFile(path.c_str(), &tree) || tree == nullptr) {
    TYPHRA_LOG(2, u"[%s] wsFile=%s", reader, path.c_str());
    return nullptr;
  }
  if (lstrcmpW(tree->GetName(), root) != 0) {
    TYPHRA_LOG(2, u"[%s] wsFile=%s, wsRoot=%s", reader, path.c_str(), tree->GetName());
    delete tree;
    return nullptr;
  }
  return tree;
}

namespace {

// ha_adj_* when given, tap_mode and lp_mode (an unknown text gives 0) and the four
// procedures (a name that is given is looked up), onto defaults the target already holds.
void ReadKeyDefaults(CJXMLNode* element, KeyDefaults* target) {
  LONG* adjust[4] = {&target->m_nHaAdjX, &target->m_nHaAdjY, &target->m_nHaAdjW, &target->m_nHaAdjH};
  static const char16_t* const kAdjust[4] = {u"ha_adj_x", u"ha_adj_y", u"ha_adj_w", u"ha_adj_h"};
  for (int i = 0; i < 4; ++i) {
    LPCWSTR text = Attribute(element, kAdjust[i]);
    if (!IsEmpty(text)) *adjust[i] = DecimalOrZero(text);
  }
  LPCWSTR tap = Attribute(element, u"tap_mode");
  // An absent attribute keeps the inherited mode, while an unknown text resets it: under a layout
  // with MT, a page without tap_mode stays MT, but one with tap_mode "xx" gets TapNull.
  if (!IsEmpty(tap) && !ParseTapMode(tap, &target->m_uTapMode)) target->m_uTapMode = TapNull;
  LPCWSTR lp = Attribute(element, u"lp_mode");
  if (!IsEmpty(lp) && !ParseLongPressMode(lp, &target->m_uLpMode)) target->m_uLpMode = LpNull;
  LPCWSTR name = Attribute(element, u"paint");
  if (!IsEmpty(name)) target->m_pPaint = FindPaintProc(name);
  name = Attribute(element, u"action");
  if (!IsEmpty(name)) target->m_pAction = FindActionProc(name);
  name = Attribute(element, u"feedback");
  if (!IsEmpty(name)) target->m_pFeedback = FindFeedbackProc(name);
  name = Attribute(element, u"sync");
  if (!IsEmpty(name)) target->m_pSync = FindSyncProc(name);
}

// Reads the file an element points to, when the chain of such files is not too long yet, and
// hands its root to read.
template <typename Read>
BOOL FollowFile(LPCWSTR file, LPCWSTR root, LPCWSTR reader, int depth, Read read) {
  // The limit also ends files that point to each other in a circle, which would otherwise recurse
  // without end.
  if (depth >= typhra::kMaxFileChain) {
    TYPHRA_LOG(2, u"[%s] nDepth=%d, wsFile=%s", reader, depth, file);
    return FALSE;
  }
  CJXMLNode* tree = LoadDescriptionFile(file, root, reader);
  if (tree == nullptr) return FALSE;
  // The tree is deleted right after this call, so read must copy what it needs and keep no node.
  BOOL ok = read(tree);
  delete tree;
  return ok;
}

}  // namespace

// ---- Page ------------------------------------------------------------------------------------

Page::Page(Layout* owner) : m_pOwner(owner) {}
Page::~Page() = default;

BOOL Page::Load(CJXMLNode* element, int depth) {
  if (element == nullptr) return FALSE;
  // A KeyGroup root comes here through LoadKeyGroup on the same page. Its attributes are skipped,
  // so a group adds keys but cannot change the page's id or defaults.
  if (lstrcmpW(element->GetName(), u"KeyGroup") != 0) {
    // A page starts from its layout's defaults.
    m_wsID = Attribute(element, u"id");
    // Copies only the KeyDefaults part of the layout. It has to come before ReadKeyDefaults, or it
    // would overwrite the page's own attributes.
    if (m_pOwner != nullptr) static_cast<KeyDefaults&>(*this) = *m_pOwner;
    ReadKeyDefaults(element, this);
  }

  CJXMLNode* child = nullptr;
  for (BOOL more = element->GetFirstChild(&child); more; more = element->GetNextChild(&child)) {
    AbstractKey* key = CreateKey(child->GetName(), this);
    // Children that are not keys, KeyGroup among them, give null here and are passed over.
    if (key == nullptr) continue;
    // The page takes ownership before the key loads. Keys live on the heap, so the pointer stays
    // good when the vector grows.
    m_vKeys.emplace_back(key);
    key->Load(child);
  }

  // Key groups come after the keys written in the element, whatever the document order.
  BOOL ok = TRUE;
  for (BOOL more = element->FindFirstChild(u"KeyGroup", &child); more;
       more = element->FindNextChild(u"KeyGroup", &child)) {
    LPCWSTR file = Attribute(child, u"file");
    // A group that fails makes the result FALSE, but the remaining groups are still read and the
    // keys loaded so far stay.
    if (!IsEmpty(file) && !LoadKeyGroup(file, depth)) ok = FALSE;
  }
  return ok;
}

BOOL Page::LoadKeyGroup(LPCWSTR file, int depth) {
  return FollowFile(file, u"KeyGroup", u"Page::Load", depth, [&](CJXMLNode* root) { return Load(root, depth + 1); });
}

AbstractKey* Page::GetCurrentKey() const {
  // A negative index means that there is no current key. The sign is tested before the cast, which
  // would turn -1 into a huge number.
  if (m_nCurKey < 0 || static_cast<size_t>(m_nCurKey) >= m_vKeys.size()) return nullptr;
  return m_vKeys[static_cast<size_t>(m_nCurKey)].get();
}

void Page::OnEvent(DWORD kind, DWORD param) {
  // The long-press state is set before the key gets the event, so its feedback and sync procedures
  // already see it. It is set even when there is no current key.
  if (kind == KeyEvtTimer && param == kTimerLock) {
    g_PenState.g_bLongPressed = TRUE;
    g_PenState.bLongPressStay = TRUE;
    g_PenState.ptLongPressStart = m_ptCur;
  }
  if (AbstractKey* key = GetCurrentKey()) key->OnEvent(kind, param);
}

bool Page::IsShown() const {
  SipMgr* mgr = m_pOwner != nullptr ? m_pOwner->GetOwner() : nullptr;
  return mgr != nullptr && mgr->GetCurrentLayout() == m_pOwner && m_pOwner->GetCurrentPage() == this;
}

void Page::OnPaint(HDC dc) {
  // Pen 0 asks the keys for their normal look only, without feedback or timer changes.
  for (size_t i = 0; i < m_vKeys.size(); ++i) m_vKeys[i]->OnRelease(0, 0, dc);
  RefreshInfoKey(dc);
}

void Page::RefreshInfoKey(HDC dc) {
  if (m_nInfoKey < 0) return;
  size_t count = m_vKeys.size();
  for (size_t i = 0; i < count; ++i) {
    // The search starts at the remembered index and wraps around: from 4 in a page of 6 keys it
    // tries 4, 5, 0, 1, 2, 3. With no keys the loop does not run, so count is never 0 in the
    // division.
    size_t k = (static_cast<size_t>(m_nInfoKey) + i) % count;
    if (dynamic_cast<InfoKey*>(m_vKeys[k].get()) == nullptr) continue;
    m_nInfoKey = static_cast<LONG>(k);
    m_vKeys[k]->OnRelease(0, 0, dc);
    return;
  }
  // Looked for once: a page without an info key is not searched again.
  m_nInfoKey = -1;
}

void Page::BroadcastEvent(DWORD kind, DWORD param) {
  // By index: a key's procedure may not add or remove keys, but must not leave us with a
  // dangling iterator if it does.
  for (size_t i = 0; i < m_vKeys.size(); ++i) m_vKeys[i]->OnEvent(kind, param);
}

// ---- Layout ----------------------------------------------------------------------------------

Layout::Layout(SipMgr* owner, const std::u16string& id) : m_wsID(id), m_pOwner(owner) {}
Layout::~Layout() = default;

BOOL Layout::Load(CJXMLNode* element, int depth) {
  if (element == nullptr) return FALSE;
  LPCWSTR file = Attribute(element, u"file");
  if (!IsEmpty(file)) {
    // The element only points to a layout file; nothing else of it is read.
    return FollowFile(file, u"Layout", u"Layout::Load", depth, [&](CJXMLNode* root) { return Load(root, depth + 1); });
  }

  // Must come before the loop, since each page copies the layout's key defaults as it loads.
  ReadAttributes(element);
  BOOL ok = TRUE;
  CJXMLNode* child = nullptr;
  for (BOOL more = element->FindFirstChild(u"Page", &child); more; more = element->FindNextChild(u"Page", &child)) {
    m_vPages.push_back(std::make_unique<Page>(this));
    // A page that loads only in part stays in the list; the return value alone tells of the
    // failure.
    if (!m_vPages.back()->Load(child)) ok = FALSE;
  }
  return ok;
}

void Layout::ReadAttributes(CJXMLNode* element) {
  LPCWSTR id = Attribute(element, u"id");
  // An id given to the constructor wins over the one in the file.
  if (m_wsID.empty()) m_wsID = id;
  LPCWSTR type = Attribute(element, u"type");
  m_bRoot = lstrcmpW(type, u"Root") == 0;
  m_bExt = lstrcmpW(type, u"Ext") == 0;

  // Without a manager there is nowhere to register images and fonts, but the size and key defaults
  // below are still read.
  ResMgr* res = m_pOwner != nullptr ? &m_pOwner->m_ResMgr : nullptr;
  if (res != nullptr) {
    m_nIconKey = res->RegisterBmp(Attribute(element, u"icon"));
    // Extension layouts are small and kept as plain bitmaps; the others are large images.
    if (m_bExt) {
      m_nImgKey = res->RegisterBmp(Attribute(element, u"img"));
      m_nInvImgKey = res->RegisterBmp(Attribute(element, u"inv_img"));
    } else {
      m_nImgKey = res->RegisterVMBmp(Attribute(element, u"img"));
      m_nInvImgKey = res->RegisterVMBmp(Attribute(element, u"inv_img"));
    }
    static const char16_t* const kSuffixes[kLayoutFontCount] = {u"", u"2", u"3", u"_alt", u"_alt2", u"_alt3"};
    for (int i = 0; i < kLayoutFontCount; ++i) {
      // The suffix picks one set of three attributes: index 3 reads font_ht_alt, font_wt_alt and
      // font_face_alt.
      std::u16string suffix = kSuffixes[i];
      LONG height = DecimalOrZero(Attribute(element, (u"font_ht" + suffix).c_str()));
      LONG weight = DecimalOrZero(Attribute(element, (u"font_wt" + suffix).c_str()));
      m_nFontKeys[i] = res->RegisterFont(height, weight, Attribute(element, (u"font_face" + suffix).c_str()));
    }
  }
  m_nWidth = DecimalOrZero(Attribute(element, u"w"));
  m_nHeight = DecimalOrZero(Attribute(element, u"h"));
  ReadKeyDefaults(element, this);
}

Page* Layout::GetCurrentPage() const {
  return m_nCurPage < m_vPages.size() ? m_vPages[m_nCurPage].get() : nullptr;
}

void Layout::GotoPage(LPCWSTR id) {
  for (size_t i = 0; i < m_vPages.size(); ++i) {
    // A null id is compared as an empty one. The first page that matches is taken, and an unknown
    // id changes nothing.
    if (m_vPages[i]->m_wsID != (id != nullptr ? id : u"")) continue;
    // Has to be sent before the index changes, so that it reaches the old page's current key,
    // which then stops its timers and commits a pending multi-tap cycle.
    OnEvent(KeyEvtSip, KeyLeave);
    m_nPrevPage = m_nCurPage;
    m_nCurPage = static_cast<DWORD>(i);
    if (!m_bExt && m_pOwner != nullptr) m_pOwner->Notify(0, PageChanged);
    return;
  }
}

void Layout::OnEvent(DWORD kind, DWORD param) {
  if (Page* page = GetCurrentPage()) page->OnEvent(kind, param);
}

void Layout::BroadcastEvent(DWORD kind, DWORD param) {
  for (size_t i = 0; i < m_vPages.size(); ++i) m_vPages[i]->BroadcastEvent(kind, param);
}

void Layout::OnLButtonDown(HDC dc, POINT point) {
  if (Page* page = GetCurrentPage()) page->OnLButtonDown(dc, point);
}

void Layout::OnMouseMove(HDC dc, POINT point) {
  if (Page* page = GetCurrentPage()) page->OnMouseMove(dc, point);
}

void Layout::OnLButtonUp(HDC dc, POINT point) {
  if (Page* page = GetCurrentPage()) page->OnLButtonUp(dc, point);
}

HBITMAP Layout::GetIconBmp() const { return m_pOwner->m_ResMgr.GetBmp(m_nIconKey); }

HBITMAP Layout::GetImgBmp() const {
  if (m_pOwner == nullptr) return nullptr;
  if (m_bExt) return m_pOwner->m_ResMgr.GetBmp(m_nImgKey);
  // Fetched through the other ResMgr call, matching how ReadAttributes registered it; m_bExt must
  // therefore not change after loading.
  return m_pOwner->m_ResMgr.GetVMBmp(m_nImgKey, m_pOwner->m_hLayout, m_nWidth, m_nHeight);
}

HBITMAP Layout::GetInvImgBmp() const {
  if (m_pOwner == nullptr) return nullptr;
  if (m_bExt) return m_pOwner->m_ResMgr.GetBmp(m_nInvImgKey);
  return m_pOwner->m_ResMgr.GetVMBmp(m_nInvImgKey, m_pOwner->m_hLayout, m_nWidth, m_nHeight);
}

void Layout::OnPaint(HDC dc) {
  HDC memory = CreateCompatibleDC(dc);
  // Nothing is painted in this case, not even the keys.
  if (memory == nullptr) {
    TYPHRA_LOG(2, u"[Layout::OnPaint] hBmpMemDC=%X", 0u);
    return;
  }
  // Without its image the layout's keys are drawn over what the context holds.
  if (HBITMAP background = GetImgBmp()) {
    HGDIOBJ old = SelectObject(memory, background);
    BitBlt(dc, 0, 0, m_nWidth, m_nHeight, memory, 0, 0, SRCCOPY);
    // The old object goes back in so that the bitmap is no longer selected when the context is
    // deleted and can be selected elsewhere.
    SelectObject(memory, old);
  }
  // Keys come after the background, as in this pass they draw on top of it.
  if (Page* page = GetCurrentPage()) page->OnPaint(dc);
  DeleteDC(memory);
}
