// Layout loading by the input method's keyboard manager: any layout file (with the sample
// device tree's key groups and images beside it) loads or is refused, and every page it
// gives can be shown, painted and pressed.
#include <cstdint>
#include <string>

#include "Layout.h"
#include "SipMgr.h"
#include "fuzz_support.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/window.h"

namespace {

HWND g_host = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::DeviceRoot(true);
  // The manager reads an index of its own that maps one id to the file under test.
  RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"IndexFile", u"fuzzindex.xml");
  fuzz::WriteFile("Windows/fuzzindex.xml", "<SipMgr><LayoutMap id=\"AAAA\" file=\"fuzz.xml\"/></SipMgr>");
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"FuzzSipHost";
  RegisterClassW(&wc);
  g_host = CreateWindowExW(0, u"FuzzSipHost", u"", WS_VISIBLE, 0, 220, 240, 100, nullptr, nullptr, nullptr, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteFile("Windows/fuzz.xml", data, size);
  SipMgr manager(g_host);
  manager.GotoLayout(u"AAAA");
  Layout* layout = manager.m_vLayouts.empty() ? nullptr : manager.m_vLayouts.back().get();
  if (layout == nullptr) return 0;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 100);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (std::size_t i = 0; i < layout->m_vPages.size() && i < 8; ++i) {
    layout->GotoPage(layout->m_vPages[i]->GetID().c_str());
    layout->OnPaint(dc);
    for (POINT at : {POINT{5, 5}, POINT{120, 50}, POINT{235, 95}}) {
      layout->OnLButtonDown(dc, at);
      layout->OnLButtonUp(dc, at);
    }
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return 0;
}
