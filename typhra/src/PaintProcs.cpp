/*
 * Draws single keys: a block of the given bitmap is copied to the window, then any label is drawn
 * over it. Each procedure first checks the key's class and draws nothing for another kind. The
 * memory context from BeginKeyPaint belongs to the procedure, which deletes it at its end. Labels
 * take their fonts, and the language key its text, from the layout that owns the key's page.
 */
#include "PaintProcs.h"

#include <string>

#include "Keys.h"
#include "Layout.h"
#include "LocId2Lang.h"
#include "Log.h"
#include "SipMgr.h"
#include "XmlText.h"
#include "platform/text.h"

// Percentages of the key's height: the main character gets the lower part, the long-press
// character the upper part. Together they may exceed 100, and the two areas then overlap.
DWORD g_uCharAreaPctg = 70;
DWORD g_uLongPressCharAreaPctg = 40;

namespace {

// DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX lets an ampersand be drawn as
// itself.
constexpr UINT kTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr COLORREF kMainColour = 0x1C1C1C;
constexpr COLORREF kLongPressColour = 0x3C3C3C;
constexpr COLORREF kWhite = 0xFFFFFF;

Layout* LayoutOf(const AbstractKey* key) { return key->m_pPage != nullptr ? key->m_pPage->m_pOwner : nullptr; }

// A font the key's layout registered; null when the layout does not define it.
HFONT KeyFont(const AbstractKey* key, LayoutFont which) {
  Layout* layout = LayoutOf(key);
  if (layout == nullptr || layout->GetOwner() == nullptr) return nullptr;
  return layout->GetOwner()->m_ResMgr.GetFont(layout->m_nFontKeys[which]);
}

WORD LayoutId(const AbstractKey* key) {
  Layout* layout = LayoutOf(key);
  return layout != nullptr ? LayoutIdFromString(layout->GetID().c_str()) : 0;
}

// With a null font the text is drawn in whatever font the context already has. Font and colour are
// put back, so the caller's context is left as it was.
void DrawKeyText(HDC dc, const std::u16string& text, RECT rect, HFONT font, COLORREF colour) {
  HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
  COLORREF oldColour = SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), -1, &rect, kTextFormat);
  SetTextColor(dc, oldColour);
  if (oldFont != nullptr) SelectObject(dc, oldFont);
}

// The common start of every procedure: a memory context, and the bitmap block the size of
// the rectangle copied to it from (sourceX, sourceY). Null (logged) when no context can be
// had.
HDC BeginKeyPaint(HDC dc, const RECT* rect, HBITMAP bitmap, int sourceX, int sourceY, LPCWSTR message) {
  HDC memory = CreateCompatibleDC(dc);
  if (memory == nullptr) {
    TYPHRA_LOG(2, message, 0u);
    return nullptr;
  }
  // Without a bitmap nothing is copied, but the context is still returned, so the label is drawn.
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, memory, sourceX, sourceY,
           SRCCOPY);
    // The bitmap must be out of the context before the caller deletes it.
    SelectObject(memory, old);
  }
  return memory;
}

bool IsSymbolLayout(WORD type) { return type == 0x1A00 || type == 0x1B00 || type == 0x1C00 || type == 0x1D00; }

}  // namespace

void PaintFuncProc(AbstractKey* key, HDC dc, const RECT* rect, HBITMAP bitmap, int) {
  if (dynamic_cast<FuncKey*>(key) == nullptr) return;
  // The source is the key's own position, so the bitmap is laid out like the keyboard; the
  // procedures given sourceX read from row 0 instead.
  if (HDC memory = BeginKeyPaint(dc, rect, bitmap, rect->left, rect->top, u"[PaintFuncProc] hBmpMemDC=%X")) {
    DeleteDC(memory);
  }
}

void PaintCyclicProc(AbstractKey* key, HDC dc, const RECT* rect, HBITMAP bitmap, int sourceX) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr) return;
  if (HDC memory = BeginKeyPaint(dc, rect, bitmap, sourceX, 0, u"[PaintCyclicProc] hBmpMemDC=%X")) DeleteDC(memory);
}

void PaintP12SpcProc(AbstractKey* key, HDC dc, const RECT* rect, HBITMAP bitmap, int sourceX) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr) return;
  HDC memory = BeginKeyPaint(dc, rect, bitmap, sourceX, 0, u"[PaintP12SpcProc] hBmpMemDC=%X");
  if (memory == nullptr) return;
  RECT text = *rect;
  // Keeps the top part for the digit: at height 50 and 40 percent, the bottom moves up by 30 and
  // leaves 20.
  text.bottom -= (rect->bottom - rect->top) * static_cast<LONG>(100 - g_uLongPressCharAreaPctg) / 100;
  DrawKeyText(dc, u"0", text, KeyFont(key, Font2), kLongPressColour);
  DeleteDC(memory);
}

void PaintLangProc(AbstractKey* key, HDC dc, const RECT* rect, HBITMAP bitmap, int sourceX) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr) return;
  HDC memory = BeginKeyPaint(dc, rect, bitmap, sourceX, 0, u"[PaintLangProc] hBmpMemDC=%X");
  if (memory == nullptr) return;
  // The low byte of the layout id is the language, so 0x0D07 looks up 7 and shows "DE". An empty
  // label leaves the background alone.
  const std::u16string& label = g_LocId2Lang.LocId2LangAbbr(LayoutId(key) & 0xFF);
  if (!label.empty()) DrawKeyText(dc, label, *rect, KeyFont(key, Font3), kWhite);
  DeleteDC(memory);
}

void PaintPageInfoProc(AbstractKey* key, HDC dc, const RECT* rect, HBITMAP, int) {
  if (dynamic_cast<InfoKey*>(key) == nullptr) return;
  HDC memory = CreateCompatibleDC(dc);
  if (memory == nullptr) {
    TYPHRA_LOG(2, u"[PaintPageInfoProc] hBmpMemDC=%X", 0u);
    return;
  }
  Layout* layout = LayoutOf(key);
  // Page ids count from zero: id "2" in a layout of four pages shows "3/4".
  LONG page = key->m_pPage != nullptr ? typhra::DecimalOrZero(key->m_pPage->GetID().c_str()) : 0;
  WCHAR text[32];
  StringCchPrintfW(text, 32, u"%d/%d", static_cast<int>(page) + 1,
                   layout != nullptr ? static_cast<int>(layout->m_vPages.size()) : 0);
  DrawKeyText(dc, text, *rect, KeyFont(key, Font2), kWhite);
  DeleteDC(memory);
}

void PaintCharProc(AbstractKey* key, HDC dc, const RECT* rect, HBITMAP bitmap, int) {
  auto* charKey = dynamic_cast<CharKey*>(key);
  if (charKey == nullptr) return;
  HDC memory = BeginKeyPaint(dc, rect, bitmap, rect->left, rect->top, u"[PaintCharProc] hBmpMemDC=%X");
  if (memory == nullptr) return;
  const DWORD state = charKey->m_uState;
  // A state without characters draws no text.
  if (state < charKey->m_vChars.size()) {
    const std::u16string main = CharUnits(charKey->m_vChars[state], 4);
    RECT mainRect = *rect;
    RECT lpRect = *rect;
    const WORD type = LayoutId(key) & 0xFF00;
    // Symbol layouts show no long-press character, and the main one then keeps the whole
    // rectangle.
    if (!IsSymbolLayout(type) && state < charKey->m_vLpChars.size() && !charKey->m_vLpChars[state].empty()) {
      const LONG h = rect->bottom - rect->top;
      // At height 50 with 70 and 40 percent, the main area starts 15 below the top and the
      // long-press area ends at 20.
      mainRect.top += static_cast<LONG>(100 - g_uCharAreaPctg) * h / 100;
      lpRect.bottom -= static_cast<LONG>(100 - g_uLongPressCharAreaPctg) * h / 100;
      const std::u16string lp = CharUnits(charKey->m_vLpChars[state], 1);
      HFONT font = KeyFont(key, Font2);
      // These marks sit high in their line, so the area is extended downwards by the overlap, from
      // 20 to 25 in that example, which lowers the centred mark. Without the FontAlt2 font nothing
      // changes.
      if (lp == u"\"" || lp == u"'" || lp == u"*") {
        if (HFONT alt2 = KeyFont(key, FontAlt2)) {
          font = alt2;
          lpRect.bottom += lpRect.bottom - mainRect.top;
        }
      }
      DrawKeyText(dc, lp, lpRect, font, kLongPressColour);
    }
    HFONT mainFont = nullptr;
    // Comma and full stop prefer FontAlt and fall back to the main font when the layout does not
    // define it.
    if (main == u"," || main == u".") mainFont = KeyFont(key, FontAlt);
    if (mainFont == nullptr) mainFont = KeyFont(key, FontMain);
    DrawKeyText(dc, main, mainRect, mainFont, kMainColour);
  }
  DeleteDC(memory);
}

// Each entry gives one UTF-16 unit from its low 16 bits; a list shorter than count gives a shorter
// text.
std::u16string CharUnits(const std::vector<DWORD>& chars, size_t count) {
  std::u16string text;
  for (size_t i = 0; i < chars.size() && i < count; ++i) text.push_back(static_cast<char16_t>(chars[i] & 0xFFFF));
  return text;
}
