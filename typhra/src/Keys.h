// Keys: the leaves of the keyboard model, read from the key elements CharKey, CyclicKey,
// FuncKey and InfoKey of a page or key group. A key holds its areas, modes, properties,
// states and the four procedures its element (or its page) names.
#pragma once

#include <string>
#include <vector>

#include "KeyProcs.h"
#include "platform/types.h"
#include "xml/cjxml.h"

class Page;

// Tap modes and long-press modes of layouts, pages and keys.
enum TapMode : DWORD { TapNull = 0, TapSingle = 1, TapMulti = 2 };
enum LongPressMode : DWORD { LpNull = 0, LpRepeat = 1, LpLock = 2 };

// "NULL", "ST", "MT" / "NULL", "Repeat", "Lock", compared exactly; false for any other text.
bool ParseTapMode(LPCWSTR text, DWORD* mode);
bool ParseLongPressMode(LPCWSTR text, DWORD* mode);

// States a CharKey or CyclicKey may have; State elements beyond them are passed over.
constexpr DWORD kMaxKeyStates = 32;

class AbstractKey {
 public:
  explicit AbstractKey(Page* page);
  virtual ~AbstractKey();
  AbstractKey(const AbstractKey&) = delete;
  AbstractKey& operator=(const AbstractKey&) = delete;

  // Every event ends with the key's sync procedure.
  virtual void OnEvent(DWORD kind, DWORD param);
  // Reads the element; null leaves the defaults.
  virtual void Load(CJXMLNode* element);

  BOOL m_bEnabled = TRUE;
  BOOL m_bVisible = TRUE;
  BOOL m_bExt = FALSE;
  DWORD m_uTapMode = TapNull;
  DWORD m_uLpMode = LpNull;
  RECT m_rcPA{};
  RECT m_rcHA{};
  std::u16string m_wsID;
  std::u16string m_wsProp;
  Page* const m_pPage;
  PaintProc m_pfnPaint = nullptr;
  ActionProc m_pfnAction = nullptr;
  FeedbackProc m_pfnFeedback = nullptr;
  SyncProc m_pfnSync = nullptr;
};

class CharKey : public AbstractKey {
 public:
  explicit CharKey(Page* page);
  void Load(CJXMLNode* element) override;

  DWORD m_uState = 0;
  std::vector<std::vector<DWORD>> m_vChars;
  std::vector<std::vector<DWORD>> m_vLpChars;
};

// One state's image of a cyclic key: a resource id and the cell of its horizontal strip.
struct KeyImage {
  DWORD resId = 0;
  DWORD cell = 0;
};

class CyclicKey : public AbstractKey {
 public:
  explicit CyclicKey(Page* page);
  void Load(CJXMLNode* element) override;

  DWORD m_uState = 0;
  std::vector<KeyImage> m_vImg;
  std::vector<KeyImage> m_vInvImg;
};

class FuncKey : public AbstractKey {
 public:
  explicit FuncKey(Page* page);
};

// Shows a value; it can never be hit.
class InfoKey : public AbstractKey {
 public:
  explicit InfoKey(Page* page);
};

// A new key of the class an element name gives exactly, or null for any other name.
AbstractKey* CreateKey(LPCWSTR elementName, Page* page);
