// Scenes: the scene file reader, drawing, the pen and the host services of scene controls.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include "internal.h"
#include "platform/text.h"
#include "SxXml.h"
#include "scenix/SxScene.h"

using scenix::Debug;
using scenix::Offset;
using scenix::XmlDocument;
using scenix::XmlElement;

namespace {

// Reads scene files into controls, fonts, colours and a title bar, and runs the resulting scene:
// drawing, scrolling, pen input, capture and focus. LoadScene lets SceneFileReader fill a separate
// Loaded, moves it into m_file only on success, then rebuilds m_controls with the file's controls
// first and the added ones after them. That list is the stacking order: DrawScene walks it
// forwards, the pen and the id searches backwards. Controls are placed in scene coordinates, which
// SceneOrigin maps to the window. AttachScene comes before LoadScene, because controls are given
// the window and listener as they are made.
SxStringLoader g_stringLoader = nullptr;

std::string Narrow(LPCWSTR text) { return Utf16ToUtf8(text != nullptr ? text : u""); }

// Decimal or 0x hexadecimal, with an optional '-'; the whole text must be the number.
bool ParseNumber(LPCWSTR text, long long low, long long high, long long* out) {
  if (text == nullptr) return false;
  const char16_t* p = text;
  bool negative = *p == u'-';
  if (negative) ++p;
  int base = 10;
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    base = 16;
    p += 2;
  }
  if (*p == 0) return false;
  long long value = 0;
  for (; *p != 0; ++p) {
    int digit = *p >= u'0' && *p <= u'9'   ? *p - u'0'
                : *p >= u'a' && *p <= u'f' ? *p - u'a' + 10
                : *p >= u'A' && *p <= u'F' ? *p - u'A' + 10
                                           : 99;
    if (digit >= base) return false;
    value = value * base + digit;
    // Stopping above 2^40 keeps the next multiplication, by at most 16, far inside long long
    // however many digits follow.
    if (value > (1LL << 40)) return false;
  }
  if (negative) value = -value;
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

// Rewrites "#RRGGBB" as a hexadecimal number for ParseNumber; the length test rejects short forms
// such as "#FFF". "#102030" gives v = 0x102030, and the shifts take out red 0x10, green 0x20 and
// blue 0x30.
bool ParseColour(LPCWSTR text, COLORREF* out) {
  if (text == nullptr || text[0] != u'#') return false;
  std::u16string hex = u"0x" + std::u16string(text + 1);
  long long v = 0;
  if (std::char_traits<char16_t>::length(text) != 7 || !ParseNumber(hex.c_str(), 0, 0xFFFFFF, &v)) return false;
  *out = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return true;
}

}  // namespace

// Only string attributes go through the loader, and they are resolved while a scene loads, so a
// loader set later does not change the texts of a scene already read. Setting nullptr turns the
// lookup off.
void SxSetStringLoader(SxStringLoader loader) { g_stringLoader = loader; }

// What one scene of a file gives, built apart and put in place only when all of it read.
struct SxScene::Loaded {
  // Owned here, while m_controls holds plain pointers to the same objects; replacing m_file
  // therefore deletes them.
  std::vector<std::unique_ptr<SxControl>> controls;
  std::map<int, HFONT> fonts;
  std::map<int, COLORREF> colors;
  COLORREF background = RGB(255, 255, 255);
  IxBitmap* titleImage = nullptr;
  std::u16string titleText;
  HFONT titleFont = nullptr;
  COLORREF titleColor = RGB(255, 255, 255);
  int titleHeight = 0;
  SIZE size{};

  ~Loaded() { SxImageManager::s_ImgManager.ReleaseImage(titleImage); }
};

// A false result means error is set, and callers pass it straight up, so the first failure ends
// the read. A picture that cannot be loaded is no such failure: Image only logs it.
struct SceneFileReader {
  HWND window;
  HINSTANCE instance;
  SxScene* host;
  IxControlNotifyListener* notify;
  std::string file;
  std::string error;

  bool Fail(const XmlElement* node, const std::string& what) {
    error = file + ": " + Narrow(node->name.c_str()) + " " + Narrow(node->Attribute(u"id", u"")) + ": " + what;
    return false;
  }

  // An optional number attribute: absent leaves *out; present must be a number in range.
  bool Number(const XmlElement* node, LPCWSTR name, long long low, long long high, long long* out) {
    LPCWSTR v = node->Attribute(name, nullptr);
    if (v == nullptr) return true;
    if (!ParseNumber(v, low, high, out)) return Fail(node, "bad " + Narrow(name) + " \"" + Narrow(v) + "\"");
    return true;
  }
  bool Int(const XmlElement* node, LPCWSTR name, int low, int high, int* out) {
    long long v = *out;
    if (!Number(node, name, low, high, &v)) return false;
    *out = static_cast<int>(v);
    return true;
  }

  // A colour attribute: "#RRGGBB" or an index of the scene's colours (missing: black).
  bool Colour(const XmlElement* node, LPCWSTR name, const SxScene::Loaded& scene, COLORREF* out) {
    LPCWSTR v = node->Attribute(name, nullptr);
    if (v == nullptr) return true;
    if (v[0] == u'#') {
      if (!ParseColour(v, out)) return Fail(node, "bad " + Narrow(name) + " \"" + Narrow(v) + "\"");
      return true;
    }
    long long index = 0;
    if (!ParseNumber(v, 0, 255, &index)) return Fail(node, "bad " + Narrow(name) + " \"" + Narrow(v) + "\"");
    auto it = scene.colors.find(static_cast<int>(index));
    *out = it != scene.colors.end() ? it->second : 0;
    return true;
  }

  bool Font(const XmlElement* node, const SxScene::Loaded& scene, HFONT* out) {
    // -1 marks an absent attribute, which leaves *out alone; an index with no Font entry gives
    // nullptr instead.
    int index = -1;
    if (!Int(node, u"font", 0, 255, &index)) return false;
    if (index >= 0) {
      auto it = scene.fonts.find(index);
      *out = it != scene.fonts.end() ? it->second : nullptr;
    }
    return true;
  }

  // text="..." as it stands, or string="id" through the program's string loader.
  bool Text(const XmlElement* node, std::u16string* out) {
    LPCWSTR text = node->Attribute(u"text", nullptr);
    // text wins over string, even when it is empty.
    if (text != nullptr) {
      *out = text;
      return true;
    }
    long long id = -1;
    if (!Number(node, u"string", 0, 0xFFFF, &id)) return false;
    if (id >= 0 && g_stringLoader != nullptr) {
      WCHAR buffer[MAX_PATH] = {};
      int n = g_stringLoader(instance, static_cast<UINT>(id), buffer, MAX_PATH);
      if (n > 0) *out = std::u16string(buffer, static_cast<size_t>(std::min(n, MAX_PATH - 1)));
    }
    return true;
  }

  // Returns nullptr both for no image and for one that cannot be loaded, so a scene still loads
  // without its pictures. The callers pass at most 64 frames, which fits a BYTE.
  IxBitmap* Image(const XmlElement* node, int frames) {
    LPCWSTR name = node->Attribute(u"image", nullptr);
    if (name == nullptr || name[0] == 0) return nullptr;
    std::u16string path = scenix::DevicePath(name, u"\\Windows\\");
    SxPictureInfo info{};
    info.frames = static_cast<BYTE>(frames);
    IxBitmap* bitmap = nullptr;
    if (SxImageManager::s_ImgManager.LoadImageW(path.c_str(), 1, &info, &bitmap) != S_OK) {
      Debug(file + ": image " + Utf16ToUtf8(path) + " cannot be loaded");
      return nullptr;
    }
    return bitmap;
  }

  // Handles Font and Color alike. An index used twice keeps the last entry, which is how a scene's
  // own fonts and colours override the file's: Read takes the root's first. A Color value must be
  // "#RRGGBB"; it cannot name another index.
  bool Style(const XmlElement* node, SxScene::Loaded* scene) {
    const bool isFont = NamesAre(node, u"Font");
    int index = -1;
    if (!Int(node, u"index", 0, 255, &index)) return false;
    if (index < 0) return Fail(node, "no index");
    if (!isFont) {
      COLORREF c = 0;
      if (!ParseColour(node->Attribute(u"value", nullptr), &c)) return Fail(node, "bad value");
      scene->colors[index] = c;
      return true;
    }
    int height = 12, weight = FW_NORMAL, italic = 0;
    if (!Int(node, u"height", 1, 200, &height) || !Int(node, u"weight", 0, 1000, &weight) ||
        !Int(node, u"italic", 0, 1, &italic)) {
      return false;
    }
    HFONT font = scenix::CachedFont(node->Attribute(u"face", u"Tahoma"), height, weight, italic != 0);
    if (font == nullptr) return Fail(node, "font cannot be made");
    scene->fonts[index] = font;
    return true;
  }

  static bool NamesAre(const XmlElement* node, LPCWSTR name) { return lstrcmpiW(node->name.c_str(), name) == 0; }

  bool TitleBar(const XmlElement* node, SxScene::Loaded* scene) {
    scene->titleFont = scenix::CachedFont(u"Tahoma", 13, FW_BOLD, false);
    if (!Text(node, &scene->titleText) || !Font(node, *scene, &scene->titleFont) ||
        !Colour(node, u"color", *scene, &scene->titleColor)) {
      return false;
    }
    SxImageManager::s_ImgManager.ReleaseImage(scene->titleImage);
    scene->titleImage = Image(node, 1);
    scene->titleHeight = scene->titleImage != nullptr ? scene->titleImage->GetHeight() : 0;
    // h overrides the picture's height: a 24 pixel image alone gives 24, with h="30" the result is
    // 30, and with neither the title bar has no height.
    return Int(node, u"h", 0, 1000, &scene->titleHeight);
  }

  // Attributes are read and checked before anything is made, so a bad one fails with no control
  // created. The control joins scene->controls only once it is fully set up; until then the
  // unique_ptr deletes it on failure.
  bool Control(const XmlElement* node, SxScene::Loaded* scene) {
    const bool button = NamesAre(node, u"Button");
    int id = 0, x = 0, y = 0, w = 0, h = 0, frames = 1, visible = 1, enabled = 1, checked = 0;
    long long style = 0;
    if (!Int(node, u"id", INT_MIN, INT_MAX, &id) || !Int(node, u"x", -16384, 16384, &x) ||
        !Int(node, u"y", -16384, 16384, &y) || !Int(node, u"w", 0, 16384, &w) || !Int(node, u"h", 0, 16384, &h) ||
        !Int(node, u"frames", 1, 64, &frames) || !Int(node, u"visible", 0, 1, &visible) ||
        !Int(node, u"enabled", 0, 1, &enabled) || !Int(node, u"checked", 0, 1, &checked) ||
        !Number(node, u"style", 0, 0xFFFFFFFFLL, &style)) {
      return false;
    }
    std::u16string text;
    HFONT font = nullptr;
    COLORREF normal = 0;
    if (!Text(node, &text) || !Font(node, *scene, &font) || !Colour(node, u"color", *scene, &normal)) return false;
    COLORREF pressed = normal;
    if (!Colour(node, u"pressedColor", *scene, &pressed)) return false;
    int margin[4] = {0, 0, 0, 0};
    if (LPCWSTR m = node->Attribute(u"margin", nullptr)) {
      std::u16string all(m);
      size_t start = 0;
      // "4,2" gives {4, 2, 0, 0}: the first pass finds the comma at 1, the second finds none and
      // stops. An empty part, as in "4,", fails in ParseNumber, and a comma after the fourth
      // number fails below.
      for (int i = 0; i < 4; ++i) {
        size_t comma = all.find(u',', start);
        std::u16string part = all.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
        long long v = 0;
        if (!ParseNumber(part.c_str(), 0, 1000, &v)) return Fail(node, "bad margin \"" + Narrow(m) + "\"");
        margin[i] = static_cast<int>(v);
        if (comma == std::u16string::npos) break;
        start = comma + 1;
        if (i == 3) return Fail(node, "bad margin \"" + Narrow(m) + "\"");
      }
    }
    RECT rect{x, y, x + w, y + h};
    std::unique_ptr<SxControl> made;
    if (button) {
      auto b = std::make_unique<SxButton>(host, notify);
      if (!b->Create(text.c_str(), static_cast<DWORD>(style), rect, window, id)) return Fail(node, "cannot be made");
      b->SetCheck(checked);
      made = std::move(b);
    } else {
      auto s = std::make_unique<SxStatic>(host, notify);
      if (!s->Create(text.c_str(), static_cast<DWORD>(style), rect, window, id)) return Fail(node, "cannot be made");
      made = std::move(s);
    }
    made->SetFont(font, FALSE);
    made->SetDefaultTextColors(normal, pressed);
    made->SetMargin(margin[0], margin[1], margin[2], margin[3], FALSE);
    if (IxBitmap* image = Image(node, frames)) {
      image->SetDrawFlags(SXBF_ALPHA, 0);
      made->SetBkgBmp(image, FALSE);
    }
    if (!visible) made->Show(FALSE, FALSE);
    if (!enabled) made->Enable(FALSE, FALSE);
    scene->controls.push_back(std::move(made));
    return true;
  }

  // Fonts and colours first (the file's, then the scene's own), then everything else.
  bool Read(LPCWSTR path, LPCWSTR sceneName, SxScene::Loaded* scene) {
    XmlDocument document;
    std::string why;
    if (!document.Load(path, &why)) {
      error = file + ": " + why;
      return false;
    }
    const XmlElement* root = document.Root();
    if (!NamesAre(root, u"SceneFile")) {
      error = file + ": the root is not SceneFile";
      return false;
    }
    const XmlElement* found = nullptr;
    for (const XmlElement* child : root->children) {
      // All the root's styles are read, also those after the Scene element, which is why the
      // scene's contents wait until this loop is over.
      if (NamesAre(child, u"Font") || NamesAre(child, u"Color")) {
        if (!Style(child, scene)) return false;
      } else if (NamesAre(child, u"Scene")) {
        // Of several scenes with the same name the first is used; the comparison ignores case.
        if (found == nullptr && lstrcmpiW(child->Attribute(u"name", u""), sceneName) == 0) found = child;
      } else {
        return Fail(child, "unknown element");
      }
    }
    if (found == nullptr) {
      error = file + ": no scene " + Narrow(sceneName);
      return false;
    }
    int width = 0, height = 0;
    if (!Int(found, u"width", 0, 16384, &width) || !Int(found, u"height", 0, 16384, &height)) return false;
    scene->size = SIZE{width, height};
    if (LPCWSTR bk = found->Attribute(u"background", nullptr)) {
      if (!ParseColour(bk, &scene->background)) return Fail(found, "bad background");
    }
    // A separate pass, so that a control may use a font or colour written after it in the scene.
    for (const XmlElement* child : found->children) {
      if ((NamesAre(child, u"Font") || NamesAre(child, u"Color")) && !Style(child, scene)) return false;
    }
    for (const XmlElement* child : found->children) {
      if (NamesAre(child, u"Font") || NamesAre(child, u"Color")) continue;
      bool ok = NamesAre(child, u"TitleBar")                               ? TitleBar(child, scene)
                : NamesAre(child, u"Static") || NamesAre(child, u"Button") ? Control(child, scene)
                                                                           : Fail(child, "unknown element");
      if (!ok) return false;
    }
    return true;
  }
};

// ---- SxScene ---------------------------------------------------------------------------------

SxScene::SxScene() : m_file(std::make_unique<Loaded>()) {}

// Only the file's controls are ended here; those from AddControl are left to their owner.
// OnDestroy runs before m_file deletes the objects.
SxScene::~SxScene() {
  for (auto& c : m_file->controls) c->OnDestroy();
}

void SxScene::SetSkinFilename(LPCWSTR file) { m_skinFile = file != nullptr ? file : u""; }
void SxScene::SetSceneName(LPCWSTR name) { m_sceneName = name != nullptr ? name : u""; }

void SxScene::AttachScene(HWND window, HINSTANCE instance, IxControlNotifyListener* notify) {
  m_window = window;
  m_instance = instance;
  m_notify = notify;
}

// Controls and file data stay in place. With m_window null, InvalidateScene and UpdateScene do
// nothing and GetViewRect gives an empty rectangle, which makes ScenePenDown ignore presses. The
// focused control gets no OnKillFocus.
void SxScene::DetachScene() {
  m_window = nullptr;
  m_capture = m_focus = m_pen = nullptr;
  m_penDown = FALSE;
}

BOOL SxScene::LoadScene(LPCWSTR file, LPCWSTR sceneName, BOOL replaceAll, BOOL redraw) {
  std::u16string fileName = file != nullptr ? file : u"", name = sceneName != nullptr ? sceneName : u"";
  std::u16string path = scenix::DevicePath(fileName.c_str(), u"\\Windows\\Scenes\\");
  auto loaded = std::make_unique<Loaded>();
  SceneFileReader reader{m_window, m_instance, this, m_notify, Utf16ToUtf8(path), std::string()};
  // The reader fills loaded alone, so a failure here leaves the running scene's controls and data
  // as they were.
  if (fileName.empty() || !reader.Read(path.c_str(), name.c_str(), loaded.get())) {
    Debug(reader.error.empty() ? "no scene file" : reader.error);
    return FALSE;
  }
  // The added controls that stay keep their order, above the file's.
  std::vector<SxControl*> kept;
  const auto& owned = m_file->controls;
  for (SxControl* c : m_controls) {
    bool fromFile = std::any_of(owned.begin(), owned.end(), [c](const auto& o) { return o.get() == c; });
    if (fromFile || replaceAll) {
      ForgetControl(c);
    } else {
      kept.push_back(c);
    }
  }
  // OnDestroy has to come before the next line, where the move deletes the old controls.
  // m_controls still points at them until it is cleared, so nothing may use it in between.
  for (auto& c : m_file->controls) c->OnDestroy();
  m_file = std::move(loaded);
  m_controls.clear();
  for (auto& c : m_file->controls) m_controls.push_back(c.get());
  m_controls.insert(m_controls.end(), kept.begin(), kept.end());
  m_skinFile = fileName;
  m_sceneName = name;
  if (redraw) {
    UpdateScene();
  } else {
    InvalidateScene(nullptr);
  }
  return TRUE;
}

BOOL SxScene::GetFont(int index, HFONT* font) const {
  auto it = m_file->fonts.find(index);
  if (it == m_file->fonts.end() || font == nullptr) return FALSE;
  *font = it->second;
  return TRUE;
}

BOOL SxScene::GetColor(int index, COLORREF* colour) const {
  auto it = m_file->colors.find(index);
  if (it == m_file->colors.end() || colour == nullptr) return FALSE;
  *colour = it->second;
  return TRUE;
}

// The scene does not take ownership: nothing here deletes an added control, so its owner must
// remove it before deleting it. It goes on top of the others, and one already in the scene is
// refused.
BOOL SxScene::AddControl(SxControl* control) {
  if (control == nullptr || std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end()) {
    return FALSE;
  }
  m_controls.push_back(control);
  control->InvalidateRect(nullptr);
  return TRUE;
}

// A control from the file is only taken off the list; m_file keeps the object until the next
// successful LoadScene or the end of the scene.
BOOL SxScene::RemoveControl(SxControl* control) {
  auto it = std::find(m_controls.begin(), m_controls.end(), control);
  if (it == m_controls.end()) return FALSE;
  ForgetControl(control);
  m_controls.erase(it);
  InvalidateScene(nullptr);
  return TRUE;
}

void SxScene::ForgetControl(SxControl* control) {
  if (m_capture == control) m_capture = nullptr;
  if (m_focus == control) m_focus = nullptr;
  if (m_pen == control) m_pen = nullptr;
}

// Searches from the top, so of two controls with one id the one drawn last is found.
SxControl* SxScene::GetControl(int id) const {
  for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
    if ((*it)->GetID() == id) return *it;
  }
  return nullptr;
}

SxControl* SxScene::FindControl(int id) const {
  if (SxControl* c = GetControl(id)) return c;
  for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
    if (SxControl* c = (*it)->FindChild(id)) return c;
  }
  return nullptr;
}

// The client area below the title bar: 240 by 320 with a title of 24 gives {0, 24, 240, 320}. A
// title taller than the window gives an empty rectangle, not one with its top past its bottom.
void SxScene::GetViewRect(RECT* rect) const {
  RECT client{};
  if (m_window != nullptr) GetClientRect(m_window, &client);
  client.top = std::min<LONG>(client.bottom, m_file->titleHeight);
  *rect = client;
}

int SxScene::GetTitleBarHeight() const { return m_file->titleHeight; }

// Where scene point (0, 0) falls in the window. With a title of 24 and m_scroll.y at 50 it is at y
// = -26, so a control at y 60 shows at 34.
POINT SxScene::SceneOrigin() const {
  RECT view;
  GetViewRect(&view);
  return POINT{view.left - m_scroll.x, view.top - m_scroll.y};
}

BOOL SxScene::GetControlWindowRect(const SxControl* control, RECT* rect) const {
  if (control == nullptr || rect == nullptr) return FALSE;
  RECT r;
  control->GetPos(&r);
  // Each parent's GetChildOrigin takes the rectangle one level up. A row at y 40 in a list at 100
  // scrolled by 30 moves by 70 to 110, before the scene's own origin is added.
  for (const SxControl* p = control->GetParentCtrl(); p != nullptr; p = p->GetParentCtrl()) {
    r = Offset(r, p->GetChildOrigin());
  }
  *rect = Offset(r, SceneOrigin());
  return TRUE;
}

// Never smaller than the view, so GetScrollLimit comes out as 0 when everything fits. A scene 500
// high in a view of 296 has a limit of 204.
void SxScene::GetSceneSize(SIZE* size) const {
  RECT view;
  GetViewRect(&view);
  size->cx = std::max<LONG>(m_file->size.cx, view.right - view.left);
  size->cy = std::max<LONG>(m_file->size.cy, view.bottom - view.top);
}

void SxScene::SetSceneSize(const SIZE& size) {
  m_file->size = SIZE{std::max<LONG>(0, size.cx), std::max<LONG>(0, size.cy)};
}

void SxScene::GetScrollLimit(SIZE* limit) const {
  SIZE scene;
  GetSceneSize(&scene);
  RECT view;
  GetViewRect(&view);
  limit->cx = std::max<LONG>(0, scene.cx - (view.right - view.left));
  limit->cy = std::max<LONG>(0, scene.cy - (view.bottom - view.top));
}

// Passing the current position through SetScrollPos clamps it to the present limit. SetSceneSize
// leaves m_scroll alone, so this belongs after a change that makes the scene smaller.
void SxScene::SetScrollSize() { SetScrollPos(m_scroll, TRUE); }

void SxScene::GetScrollPos(POINT* position) const { *position = m_scroll; }

void SxScene::SetScrollPos(const POINT& position, BOOL redraw) {
  SIZE limit;
  GetScrollLimit(&limit);
  m_scroll = POINT{std::clamp<LONG>(position.x, 0, limit.cx), std::clamp<LONG>(position.y, 0, limit.cy)};
  if (redraw) InvalidateScene(nullptr);
}

// rect is in scene coordinates; nullptr stands for the whole window, title bar included. No
// background erase is asked for, as DrawScene fills it itself.
void SxScene::InvalidateScene(const RECT* rect) {
  if (m_window == nullptr) return;
  if (rect == nullptr) {
    ::InvalidateRect(m_window, nullptr, FALSE);
    return;
  }
  RECT r = Offset(*rect, SceneOrigin());
  ::InvalidateRect(m_window, &r, FALSE);
}

void SxScene::UpdateScene() {
  if (m_window == nullptr) return;
  ::InvalidateRect(m_window, nullptr, FALSE);
  UpdateWindow(m_window);
}

void SxScene::SetCaptureCtrl(SxControl* control) { m_capture = control; }
void SxScene::ReleaseCaptureCtrl() { m_capture = nullptr; }

void SxScene::SetFocusCtrl(SxControl* control) {
  if (control == m_focus) return;
  SxControl* old = m_focus;
  // Set before the callbacks, so that a handler asking for the same control again returns at the
  // first test.
  m_focus = control;
  if (old != nullptr) old->OnKillFocus();
  if (control != nullptr) control->OnSetFocus();
}

void SxScene::DrawScene(HBITMAP target, const RECT& client) {
  HDC all = PlatformCreateSurfaceDC(target, 0, 0, nullptr);
  if (all == nullptr) return;
  HBRUSH brush = CreateSolidBrush(m_file->background);
  FillRect(all, &client, brush);
  DeleteObject(brush);
  if (m_file->titleHeight > 0) {
    RECT bar{client.left, client.top, client.right, client.top + m_file->titleHeight};
    if (m_file->titleImage != nullptr) m_file->titleImage->DrawFrame(all, 0, bar, nullptr);
    if (!m_file->titleText.empty()) {
      bar.left += 6;
      HGDIOBJ old = SelectObject(all, m_file->titleFont != nullptr ? m_file->titleFont : scenix::DefaultFont());
      SetBkMode(all, TRANSPARENT);
      ::SetTextColor(all, m_file->titleColor);
      DrawTextW(all, m_file->titleText.c_str(), -1, &bar, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      SelectObject(all, old);
    }
  }
  // The title's DC goes before the test below, so its early return leaves nothing to free.
  DeleteDC(all);
  RECT view;
  GetViewRect(&view);
  if (view.right <= view.left || view.bottom <= view.top) return;
  HDC dc = PlatformCreateSurfaceDC(target, 0, 0, &view);
  if (dc == nullptr) return;
  POINT origin = SceneOrigin();
  for (SxControl* c : m_controls) c->OnDraw(dc, origin, &view);
  if (m_scrolling) {
    SIZE scene;
    GetSceneSize(&scene);
    scenix::DrawScrollIndicator(dc, view, view.bottom - view.top, scene.cy, m_scroll.y);
  }
  DeleteDC(dc);
}

void SxScene::ScenePenDown(POINT point) {
  RECT view;
  GetViewRect(&view);
  // A press on the title bar or outside the window does not set m_penDown, so the moves and
  // release that follow it are dropped too.
  if (!PtInRect(&view, point)) return;
  POINT o = SceneOrigin(), p{point.x - o.x, point.y - o.y};
  m_penDown = TRUE;
  m_pen = m_capture;
  for (auto it = m_controls.rbegin(); m_pen == nullptr && it != m_controls.rend(); ++it) {
    if ((*it)->IsVisible() && (*it)->OnHitTest(p)) m_pen = *it;
  }
  // Kept in window coordinates: scene coordinates would shift under the pen as the drag scrolls.
  m_dragFrom = point;
  m_dragScroll = m_scroll;
  m_dragging = FALSE;
  if (m_pen != nullptr) m_pen->OnLButtonDown(p);
}

void SxScene::ScenePenMove(POINT point) {
  if (!m_penDown) return;
  POINT o = SceneOrigin(), p{point.x - o.x, point.y - o.y};
  SIZE limit;
  GetScrollLimit(&limit);
  // A scroll begins only if m_scrolling is set, some direction has room to scroll and the pen has
  // gone beyond the threshold on one axis. Smaller movements go on to the control as ordinary
  // moves.
  if (m_scrolling && !m_dragging && (limit.cx > 0 || limit.cy > 0) &&
      (std::abs(point.x - m_dragFrom.x) > scenix::kDragThreshold ||
       std::abs(point.y - m_dragFrom.y) > scenix::kDragThreshold)) {
    // The press becomes a scroll, wherever it started: the pressed control lets go
    // without a click.
    m_dragging = TRUE;
    SxControl* pressed = m_capture != nullptr ? m_capture : m_pen;
    // Both are cleared before the call, so the control gets no further moves from this press and
    // ScenePenUp does not release it a second time.
    m_capture = m_pen = nullptr;
    if (pressed != nullptr) pressed->OnLButtonUp(scenix::kNowhere);
  }
  if (m_dragging) {
    // Dragging up from y 200 to 150 with a start scroll of 30 gives 30 - (150 - 200) = 80, which
    // SetScrollPos clamps.
    SetScrollPos(POINT{m_dragScroll.x - (point.x - m_dragFrom.x), m_dragScroll.y - (point.y - m_dragFrom.y)}, TRUE);
  } else if (SxControl* c = m_capture != nullptr ? m_capture : m_pen) {
    c->OnMouseMove(p);
  }
}

void SxScene::ScenePenUp(POINT point) {
  if (!m_penDown) return;
  m_penDown = FALSE;
  m_dragging = FALSE;
  POINT o = SceneOrigin(), p{point.x - o.x, point.y - o.y};
  SxControl* c = m_capture != nullptr ? m_capture : m_pen;
  // Only m_pen is cleared here; a control that holds capture keeps it after the release until
  // ReleaseCaptureCtrl or another reset in the scene.
  m_pen = nullptr;
  if (c != nullptr) c->OnLButtonUp(p);
}
