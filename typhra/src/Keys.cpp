/*
 * Turns key elements into key objects and decides what each one does when the pen presses, leaves
 * or releases it, when one of its timers ticks and when its page is painted. Load fills a key from
 * its page's defaults and its own attributes; the press, release and event methods later call
 * whichever of the four procedures are set. A press starts the repeat or lock timer, a tick comes
 * back through OnEvent, and a release or leave event stops the timer. The pending multi-tap key
 * and the repeat step are shared between keys, and the long-press flag in g_PenState changes what
 * press and release do.
 */
#include "Keys.h"

#include <utility>

#include "Layout.h"
#include "PenState.h"
#include "ResMgr.h"
#include "SipMgr.h"
#include "XmlText.h"
#include "platform/text.h"
#include "platform/window.h"

using typhra::Attribute;
using typhra::ClampToLong;
using typhra::DecimalOrZero;
using typhra::IsEmpty;

namespace {
// The mode whose name (at its index) the text is, exactly.
bool ParseMode(LPCWSTR text, const char16_t* const (&names)[3], DWORD* mode) {
  // The index found is the enum value, so the callers' name tables must keep the order of TapMode
  // and LongPressMode: "MT" sits at index 2 and gives TapMulti. Without a match *mode keeps its
  // old value.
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
  // Right and bottom are exclusive edges: x 10 and w 30 give right 40. The sums are made in 64
  // bits and then clamped, so huge attributes cannot overflow a LONG.
  return RECT{x, y, ClampToLong(static_cast<long long>(x) + w), ClampToLong(static_cast<long long>(y) + h)};
}

bool IsBlank(char16_t c) { return IsWideSpace(c) != FALSE; }

// The next word of blank-separated text from *i on (empty at the end); *i moves past it.
std::u16string_view NextWord(std::u16string_view s, size_t* i) {
  while (*i < s.size() && IsBlank(s[*i])) ++*i;
  size_t start = *i;
  while (*i < s.size() && !IsBlank(s[*i])) ++*i;
  return s.substr(start, *i - start);
}

// Hexadecimal code points separated by blanks, up to the first word that is not one.
void AppendCodePoints(LPCWSTR text, std::vector<DWORD>* list) {
  // Appends to what the list already holds. "41 1F600 zz 42" adds 0x41 and 0x1F600 and stops at
  // zz, so 42 is never read.
  if (text == nullptr) return;
  std::u16string_view s(text);
  size_t i = 0;
  for (std::u16string_view word = NextWord(s, &i); !word.empty(); word = NextWord(s, &i)) {
    unsigned long long v = 0;
    for (char16_t c : word) {
      int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) return;
      v = v * 16 + static_cast<unsigned>(d);
      // Checked after every digit, so v is at most 32 bits wide before the next multiplication and
      // cannot overflow its 64 bits. A word such as 100000000 ends the whole list, not just
      // itself.
      if (v > 0xFFFFFFFFull) return;
    }
    list->push_back(static_cast<DWORD>(v));
  }
}

// "name" or "name cell": the image's resource id and cell index.
KeyImage ReadKeyImage(LPCWSTR text) {
  // The text must not be null, as a view is built from it directly. Empty text gives an empty name
  // and cell 0.
  std::u16string_view s(text);
  size_t i = 0;
  KeyImage image;
  image.resId = ResMgr::NameToResId(std::u16string(NextWord(s, &i)));
  // NextWord has left i just behind the name, so the rest of the text is the cell number. A
  // missing or negative number becomes cell 0.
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
    // A State without seq counts as state 0. The sign checks below must come before the casts,
    // since a negative number cast to DWORD would turn into a huge one.
    LONG seq = DecimalOrZero(Attribute(state, u"seq"));
    LPCWSTR linkText = Attribute(state, u"link");
    LONG link = DecimalOrZero(linkText);
    if (seq < 0 || link < 0 || static_cast<DWORD>(seq) >= kMaxKeyStates || static_cast<DWORD>(link) >= kMaxKeyStates) {
      continue;
    }
    // The tables must also cover the link's target, or the copy after the loop would read past
    // their end: seq 3 with link 5 makes both tables at least 6 long. The fill callbacks index the
    // tables afresh, because a resize may move the elements.
    size_t need = static_cast<size_t>(seq > link ? seq : link) + 1;
    if (first->size() < need) first->resize(need);
    if (second->size() < need) second->resize(need);
    if (IsEmpty(linkText)) {
      fill(state, static_cast<size_t>(seq));
    } else {
      links.emplace_back(static_cast<size_t>(seq), static_cast<size_t>(link));
    }
  }
  // Links are copied in document order. A link to a state that is itself a link therefore gets
  // that state's content only if the other link was written earlier.
  for (const auto& [seq, link] : links) {
    (*first)[seq] = (*first)[link];
    (*second)[seq] = (*second)[link];
  }
}

}  // namespace

AbstractKey* g_pMultitapKey = nullptr;
DWORD g_uRepeatStep = 0;

DWORD GetPressDelay() {
  const PenState& pen = g_PenState;
  // Until the tap history is full there is no telling how fast the user taps, so the long delay
  // applies. With a full history, first and last taps at 1000 and 3400 are 2400 apart and give
  // 400; at 1000 and 3500 the difference is 2500 and gives 600.
  if (pen.tapCount < PenState::kMaxTapTimes) return 600;
  return pen.tapTimes[pen.tapCount - 1] - pen.tapTimes[0] < 2500 ? 400 : 600;
}

namespace {

// Timers of a key without a window (a key read outside a manager) are not set at all: a
// null window would make the platform hand out a new timer id every time.
void SetKeyTimer(HWND window, UINT_PTR id, UINT elapse) {
  if (window != nullptr) SetTimer(window, id, elapse, nullptr);
}
void KillKeyTimer(HWND window, UINT_PTR id) {
  if (window != nullptr) KillTimer(window, id);
}

// Null as soon as the page, its layout or the layout's manager is missing, so a result that is not
// null proves that the whole chain exists.
SipMgr* ManagerOf(const AbstractKey* key) {
  Layout* layout = key->m_pPage != nullptr ? key->m_pPage->m_pOwner : nullptr;
  return layout != nullptr ? layout->GetOwner() : nullptr;
}

// The pending key's sync procedure learns that its cycle is committed; no key is pending
// afterwards.
void CommitPendingMultitap() {
  if (g_pMultitapKey == nullptr) return;
  // The sync procedure is called directly and not through OnEvent, because OnEvent answers a
  // commit by calling this function again. The global is cleared only afterwards, so during the
  // call the key still counts as pending.
  AbstractKey* pending = g_pMultitapKey;
  if (pending->m_pfnSync != nullptr) pending->m_pfnSync(pending, KeyEvtMultitap, kMultitapCommit);
  g_pMultitapKey = nullptr;
}

}  // namespace

// ---- AbstractKey ---------------------------------------------------------------------------

AbstractKey::AbstractKey(Page* page) : m_pPage(page) {}

AbstractKey::~AbstractKey() {
  // A key deleted with its layout must not stay behind as the pending one.
  if (g_pMultitapKey == this) g_pMultitapKey = nullptr;
}

HWND AbstractKey::GetLayoutWnd() const {
  SipMgr* mgr = ManagerOf(this);
  if (mgr == nullptr) return nullptr;
  // The page and its layout need no check here: ManagerOf found a manager through them.
  return m_pPage->m_pOwner->m_bExt ? mgr->m_hExtLayout : mgr->m_hLayout;
}

// Handles leaving the key, timer ticks and the commit of a multi-tap cycle. Other events go
// straight to the sync procedure, which runs last and so sees the timers and shared state already
// updated.
void AbstractKey::OnEvent(DWORD kind, DWORD param) {
  HWND window = GetLayoutWnd();
  if (kind == KeyEvtSip && param == KeyLeave) {
    if (m_pfnFeedback != nullptr) m_pfnFeedback(this, FbRelease);
    if (m_uTapMode == TapMulti) {
      KillKeyTimer(window, kMultitapTimer);
      // Commits whichever key is pending, which need not be this one.
      CommitPendingMultitap();
    }
    if (m_uLpMode == LpRepeat) {
      KillKeyTimer(window, kRepeatTimer);
      // The step is shared, so it has to go back to 0 here, or the next repeating key would start
      // at the fast period.
      g_uRepeatStep = 0;
    } else if (m_uLpMode == LpLock) {
      KillKeyTimer(window, kLockTimer);
    }
  } else if (kind == KeyEvtTimer && param == kTimerRepeatTick) {
    static const UINT kPeriods[3] = {290, 180, 70};
    // Setting a timer under the same id replaces its period, which is how the repeat speeds up.
    // Ticks at steps 0, 1 and 2 arm the next one after 290, 180 and 70; the step then stays at 2,
    // so the index never leaves the table.
    UINT period = kPeriods[g_uRepeatStep < 2 ? g_uRepeatStep : 2];
    g_uRepeatStep = g_uRepeatStep < 2 ? g_uRepeatStep + 1 : 2;
    SetKeyTimer(window, kRepeatTimer, period);
    DoAction();
  } else if (kind == KeyEvtTimer) {
    // Platform timers go on ticking until they are killed, and the lock event must come once per
    // press. The feedback procedure gets the timer's param itself as its code.
    if (param == kTimerLock) KillKeyTimer(window, kLockTimer);
    if (m_pfnFeedback != nullptr) m_pfnFeedback(this, param);
  } else if (kind == KeyEvtMultitap && param == kMultitapCommit) {
    KillKeyTimer(window, kMultitapTimer);
    CommitPendingMultitap();
  }
  if (m_pfnSync != nullptr) m_pfnSync(this, kind, param);
}

void AbstractKey::DoAction() {
  // Tells another pending key that its cycle was interrupted. This event alone does not end the
  // cycle: it reaches only that key's sync procedure.
  if (g_pMultitapKey != nullptr && g_pMultitapKey != this) g_pMultitapKey->OnEvent(KeyEvtMultitap, kMultitapInterrupted);
  // A multi-tap key after another multi-tap key leaves the earlier one to its own timer.
  if (g_pMultitapKey != nullptr && m_uTapMode != TapMulti) g_pMultitapKey->OnEvent(KeyEvtMultitap, kMultitapCommit);
  // TapNull blocks the action procedure even when one is set. The previous cycle is dealt with
  // first, so its commit comes before this key's action.
  if (m_pfnAction != nullptr && m_uTapMode != TapNull) m_pfnAction(this);
  if (m_uTapMode == TapMulti) {
    // Each further tap sets the same timer id again, so the timeout counts from the latest tap and
    // not from the first.
    SetKeyTimer(GetLayoutWnd(), kMultitapTimer, kMultitapTimeout);
    g_pMultitapKey = this;
  }
}

std::u16string AbstractKey::GetProp(const std::u16string& name) const {
  std::u16string_view s(m_wsProp);
  size_t i = 0;
  for (std::u16string_view word = NextWord(s, &i); !word.empty(); word = NextWord(s, &i)) {
    // The length test comes first and guarantees that there is a character behind the name to
    // compare with the colon. With "a:1 b:2" the name b gives "2"; a bare "b" is passed over, and
    // the first match wins. As words end at blanks, a value cannot contain one.
    if (word.size() > name.size() && word.substr(0, name.size()) == name && word[name.size()] == u':') {
      return std::u16string(word.substr(name.size() + 1));
    }
  }
  return {};
}

bool AbstractKey::HitTestNear(const AbstractKey* key, POINT point) {
  if (key == nullptr || !key->IsHitCandidate()) return false;
  const RECT& r = key->m_rcHA;
  // Held in 64 bits so that growing an area near the LONG limits cannot overflow. The right and
  // bottom edges are exclusive: left 10, right 50 and margin 5 accept x from 5 to 54.
  long long m = g_nHitMargin;
  return point.x >= r.left - m && point.x < r.right + m && point.y >= r.top - m && point.y < r.bottom + m;
}

void AbstractKey::HideExtPopup(DWORD pen) const {
  // Keys marked as extension keys leave the popup open, and so does a pure paint call, where pen
  // is 0.
  if (m_bExt || pen != 1) return;
  SipMgr* mgr = ManagerOf(this);
  if (mgr != nullptr && mgr->m_hExtLayout != nullptr && IsWindowVisible(mgr->m_hExtLayout)) {
    ShowWindow(mgr->m_hExtLayout, SW_HIDE);
  }
}

void AbstractKey::PressFeedbackAndTimers(DWORD pen, DWORD fresh) {
  if (pen != 1) return;
  bool longPressed = g_PenState.g_bLongPressed != FALSE;
  if (m_pfnFeedback != nullptr) m_pfnFeedback(this, longPressed ? FbLockMove : fresh == 1 ? FbPress : FbSlide);
  // Once a long press is in effect, sliding onto a key only reports FbLockMove. Starting timers
  // here would let that key repeat or lock as well.
  if (longPressed) return;
  if (m_uLpMode == LpRepeat) {
    SetKeyTimer(GetLayoutWnd(), kRepeatTimer, GetPressDelay());
  } else if (m_uLpMode == LpLock) {
    SetKeyTimer(GetLayoutWnd(), kLockTimer, GetPressDelay());
  }
}

void AbstractKey::ReleaseFeedbackAndTimers(DWORD pen, DWORD hide) {
  if (pen != 1) return;
  bool longPressed = g_PenState.g_bLongPressed != FALSE;
  if (m_pfnFeedback != nullptr) {
    // During a long press the feedback procedure hears of the release whatever hide says;
    // otherwise it is told only when hide is 1.
    if (longPressed) {
      m_pfnFeedback(this, FbLockRelease);
    } else if (hide == 1) {
      m_pfnFeedback(this, FbRelease);
    }
  }
  // After the lock event the lock timer is already gone.
  if (longPressed) return;
  if (m_uLpMode == LpRepeat) {
    KillKeyTimer(GetLayoutWnd(), kRepeatTimer);
    g_uRepeatStep = 0;
  } else if (m_uLpMode == LpLock) {
    KillKeyTimer(GetLayoutWnd(), kLockTimer);
  }
}

HBITMAP AbstractKey::LayoutImage(bool pressed) const {
  Layout* layout = m_pPage != nullptr ? m_pPage->m_pOwner : nullptr;
  if (layout == nullptr) return nullptr;
  return pressed ? layout->GetInvImgBmp() : layout->GetImgBmp();
}

void AbstractKey::Paint(HDC dc, HBITMAP bitmap, int sourceX) {
  if (m_pfnPaint != nullptr) m_pfnPaint(this, dc, &m_rcPA, bitmap, sourceX);
}

void AbstractKey::PlainPress(DWORD pen, DWORD fresh, HDC dc) {
  HideExtPopup(pen);
  // During a long press the pressed look is not drawn, but the feedback below still runs. With pen
  // 0 the procedure gets no bitmap.
  if (m_pfnPaint != nullptr && !g_PenState.g_bLongPressed) Paint(dc, pen != 0 ? LayoutImage(true) : nullptr, 0);
  PressFeedbackAndTimers(pen, fresh);
}

// Serves both a real release, which hands over the layout's normal image to restore the look, and
// the page's paint pass. A hidden key draws nothing but still stops its timers.
void AbstractKey::PlainRelease(DWORD pen, DWORD hide, HDC dc) {
  HideExtPopup(pen);
  // In the paint pass the layout's background is already on the context.
  if (m_pfnPaint != nullptr && m_bVisible) Paint(dc, pen != 0 ? LayoutImage(false) : nullptr, 0);
  ReleaseFeedbackAndTimers(pen, hide);
}

void AbstractKey::Load(CJXMLNode* element) {
  if (element == nullptr) return;
  const Page* page = m_pPage;
  m_wsID = Attribute(element, u"id");
  m_bExt = lstrcmpW(Attribute(element, u"type"), u"Ext") == 0;

  // The adjustments start as the page's values, and each attribute that is present replaces its
  // own one, even with 0.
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
    // An unknown text leaves the mode as it was, which is TapNull on a newly built key; the page's
    // mode is used only when the attribute is empty. The long-press mode follows the same pattern.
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
    // A name in the element wins over the page's procedure. The entry is dereferenced at once, so
    // FindPaintProc must return one for any name; the three lookups below depend on the same.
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
  // An explicit HA is taken as it is, without the adjustments. Otherwise a paint area of (10, 10,
  // 50, 40) with x 2, y 3, w 4 and h 5 gives (8, 8, 56, 48). PA must have been read before this
  // point.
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

void CharKey::OnPress(DWORD pen, DWORD fresh, HDC dc) { PlainPress(pen, fresh, dc); }
void CharKey::OnRelease(DWORD pen, DWORD hide, HDC dc) { PlainRelease(pen, hide, dc); }

void CharKey::Load(CJXMLNode* element) {
  AbstractKey::Load(element);
  if (element == nullptr) return;
  // LoadStates has grown both tables before it calls this, so seq is a valid index. Several Char
  // children in one state, or two states with the same seq, add to the same list.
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
    // Unlike a character list, an image is overwritten, so of two states with the same seq the
    // later one stays.
    m_vImg[seq] = ReadKeyImage(Attribute(state, u"img"));
    m_vInvImg[seq] = ReadKeyImage(Attribute(state, u"inv_img"));
  });
}

namespace {
// Where a state's cell starts in its strip: cells are as wide as the paint area.
int CellX(const KeyImage& image, const RECT& paintArea) {
  // Cell 3 of a key whose paint area runs from 10 to 50 starts at 3 * 40 = 120.
  return static_cast<int>(ClampToLong(static_cast<long long>(image.cell) *
                                      (static_cast<long long>(paintArea.right) - paintArea.left)));
}
}  // namespace

void CyclicKey::OnPress(DWORD pen, DWORD fresh, HDC dc) {
  HideExtPopup(pen);
  SipMgr* mgr = ManagerOf(this);
  // A state without an entry skips only the drawing; feedback and timers follow as usual.
  if (m_pfnPaint != nullptr && !g_PenState.g_bLongPressed && m_uState < m_vInvImg.size()) {
    const KeyImage& image = m_vInvImg[m_uState];
    Paint(dc, mgr != nullptr ? mgr->m_ResMgr.LoadResBitmap(image.resId) : nullptr, CellX(image, m_rcPA));
  }
  PressFeedbackAndTimers(pen, fresh);
}

void CyclicKey::OnRelease(DWORD pen, DWORD hide, HDC dc) {
  HideExtPopup(pen);
  // InvalidateRect with a null window would invalidate every window, hence the check. Only the
  // paint area is marked, and its background is not erased.
  if (pen != 0) {
    // The next page paint draws the normal look.
    if (HWND window = GetLayoutWnd()) InvalidateRect(window, &m_rcPA, FALSE);
  } else if (m_pfnPaint != nullptr && m_bVisible && m_uState < m_vImg.size()) {
    SipMgr* mgr = ManagerOf(this);
    const KeyImage& image = m_vImg[m_uState];
    Paint(dc, mgr != nullptr ? mgr->m_ResMgr.LoadResBitmap(image.resId) : nullptr, CellX(image, m_rcPA));
  }
  ReleaseFeedbackAndTimers(pen, hide);
}

FuncKey::FuncKey(Page* page) : AbstractKey(page) {}

void FuncKey::OnPress(DWORD pen, DWORD fresh, HDC dc) { PlainPress(pen, fresh, dc); }
void FuncKey::OnRelease(DWORD pen, DWORD hide, HDC dc) { PlainRelease(pen, hide, dc); }

// IsHitCandidate is false for a disabled key, so HitTestNear rejects it. Load does not touch this
// flag, so it lasts.
InfoKey::InfoKey(Page* page) : AbstractKey(page) { m_bEnabled = FALSE; }

void InfoKey::OnPress(DWORD, DWORD, HDC) {}

void InfoKey::OnRelease(DWORD, DWORD, HDC dc) {
  if (m_pfnPaint != nullptr && m_bVisible) Paint(dc, nullptr, 0);
}

// The caller owns the new key, which is still unloaded. Null tells Page::Load to skip the element.
AbstractKey* CreateKey(LPCWSTR elementName, Page* page) {
  if (lstrcmpW(elementName, u"CharKey") == 0) return new CharKey(page);
  if (lstrcmpW(elementName, u"CyclicKey") == 0) return new CyclicKey(page);
  if (lstrcmpW(elementName, u"FuncKey") == 0) return new FuncKey(page);
  if (lstrcmpW(elementName, u"InfoKey") == 0) return new InfoKey(page);
  return nullptr;
}
