// Layouts and pages: a layout is one on-screen keyboard with its size, images, fonts, key
// defaults and pages, one of which is shown at a time; a page holds its keys (those written
// in it, then those of its key groups) and its own key defaults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KeyProcs.h"
#include "Keys.h"
#include "platform/types.h"
#include "xml/cjxml.h"

class Layout;
class SipMgr;

// What layouts hand down to their pages and pages to their keys.
struct KeyDefaults {
  LONG m_nHaAdjX = 0;
  LONG m_nHaAdjY = 0;
  LONG m_nHaAdjW = 0;
  LONG m_nHaAdjH = 0;
  DWORD m_uTapMode = TapNull;
  DWORD m_uLpMode = LpNull;
  const PaintProcEntry* m_pPaint = nullptr;
  const ActionProcEntry* m_pAction = nullptr;
  const FeedbackProcEntry* m_pFeedback = nullptr;
  const SyncProcEntry* m_pSync = nullptr;
};

class Page : public KeyDefaults {
 public:
  explicit Page(Layout* owner);
  virtual ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Reads a Page element, or a KeyGroup element (its keys only). False when a key-group
  // file could not be read; the keys read so far stay.
  BOOL Load(CJXMLNode* element) { return Load(element, 0); }
  // The current key's OnEvent; the lock event first marks the start of a long press.
  void OnEvent(DWORD kind, DWORD param);
  // OnEvent on every key in order.
  void BroadcastEvent(DWORD kind, DWORD param);
  AbstractKey* GetCurrentKey() const;
  const std::u16string& GetID() const { return m_wsID; }

  // The key under the current point (exact hit areas first, going round from the key
  // before the last one hit, then areas grown by the hit margin, which pulls the point
  // into the key); it becomes the current key. Null (current key -1) when none is near.
  AbstractKey* HitTest();
  // Pen tracking, in window coordinates on the window's device context.
  void OnLButtonDown(HDC dc, POINT point);
  void OnMouseMove(HDC dc, POINT point);
  void OnLButtonUp(HDC dc, POINT point);
  // Every key's normal look, then the info key.
  void OnPaint(HDC dc);
  // Redraws the page's info key, when it has one.
  void RefreshInfoKey(HDC dc);
  // Whether this is the page shown by the manager's current layout.
  bool IsShown() const;

  LONG m_nCurKey = 0;   // key last found under the pen; -1 none
  LONG m_nInfoKey = 0;  // where the page's InfoKey was last found; -1 when it has none
  POINT m_ptCur{};      // filtered pen position
  std::u16string m_wsID;
  std::vector<std::unique_ptr<AbstractKey>> m_vKeys;
  Layout* const m_pOwner;

 private:
  BOOL Load(CJXMLNode* element, int depth);
  BOOL LoadKeyGroup(LPCWSTR file, int depth);
};

// The fonts a layout registers, in the order of their attribute suffixes.
enum LayoutFont { FontMain = 0, Font2, Font3, FontAlt, FontAlt2, FontAlt3, kLayoutFontCount };

class Layout : public KeyDefaults {
 public:
  Layout(SipMgr* owner, const std::u16string& id);
  virtual ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // Reads a Layout element, or the layout file it points to; every Page child becomes a
  // page. False when a file could not be read; what was read stays.
  BOOL Load(CJXMLNode* element) { return Load(element, 0); }
  // Shows the first page with that id; nothing when none has it.
  void GotoPage(LPCWSTR id);
  void OnEvent(DWORD kind, DWORD param);
  void BroadcastEvent(DWORD kind, DWORD param);
  Page* GetCurrentPage() const;
  const std::u16string& GetID() const { return m_wsID; }
  SipMgr* GetOwner() const { return m_pOwner; }

  // The current page's pen tracking.
  void OnLButtonDown(HDC dc, POINT point);
  void OnMouseMove(HDC dc, POINT point);
  void OnLButtonUp(HDC dc, POINT point);
  // The normal background, then the current page, onto the context.
  void OnPaint(HDC dc);
  // The normal and pressed backgrounds (null while they cannot be had).
  HBITMAP GetImgBmp() const;
  HBITMAP GetInvImgBmp() const;
  // The layout's panel icon (its "icon" attribute), null when it names none or cannot be read.
  HBITMAP GetIconBmp() const;

  BOOL m_bRoot = FALSE;
  BOOL m_bExt = FALSE;
  DWORD m_nIconKey = 0;
  DWORD m_nImgKey = 0;
  DWORD m_nInvImgKey = 0;
  DWORD m_nFontKeys[kLayoutFontCount] = {};
  DWORD m_nPrevPage = 0;
  DWORD m_nCurPage = 0;
  DWORD m_dwLastUse = 0;
  LONG m_nWidth = 0;
  LONG m_nHeight = 0;
  std::u16string m_wsID;
  std::vector<std::unique_ptr<Page>> m_vPages;
  SipMgr* const m_pOwner;

 private:
  BOOL Load(CJXMLNode* element, int depth);
  void ReadAttributes(CJXMLNode* element);
};

// Reads "\windows\" + file; the tree is the caller's when the root is named exactly root.
// Null (and a log line naming the reader) when the file is missing, malformed or has
// another root.
CJXMLNode* LoadDescriptionFile(LPCWSTR file, LPCWSTR root, LPCWSTR reader);
