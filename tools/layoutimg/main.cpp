// layoutimg: draws the images of keyboard layouts from their key rectangles.
//
// For every layout file it reads the layout's size, its "img" and "inv_img" names and the
// keys of all its pages (with their key groups), and writes:
//   - "img": every key as a plain light face on a dark background, function keys labelled
//     with their id (character keys get their letters drawn by the input method);
//   - "inv_img": the same in the pressed colours;
//   - for every cyclic key, the strips its states name in "\Windows\Keyskin\" (one cell as
//     wide as the key per state; labels are the parts of the key's id between '|', one per
//     state), normal and pressed;
// and, with --icon, a 32 x 32 keyboard icon. Images are PNG files under the device root.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "layout_files.h"

namespace {

const char kUsage[] =
    "usage: layoutimg --root DEVICE_ROOT [--icon NAME] LAYOUT_FILE...\n"
    "\n"
    "Draws the images that keyboard layout files name, from their key rectangles.\n"
    "LAYOUT_FILE and NAME are file names under \\windows\\ of the device root; the\n"
    "images are written there as PNG files (cyclic-key strips under \\windows\\Keyskin\\).\n"
    "\n"
    "  img      the layout's background: plain keys; FuncKey faces show the key's id\n"
    "  inv_img  the same, pressed\n"
    "  CyclicKey State img / inv_img \"name cell\": cell `cell` of strip `name`, labelled\n"
    "           with the state's part of the key's id (parts separated by '|')\n"
    "  --icon   a 32 x 32 keyboard icon\n";

struct Key {
  std::u16string kind;  // CharKey, CyclicKey, FuncKey, InfoKey
  std::u16string id;
  std::u16string paint;
  RECT pa{};
  struct State {
    size_t seq = 0;
    std::u16string img, inv;
    int imgCell = 0, invCell = 0;
  };
  std::vector<State> states;
};

struct LayoutInfo {
  std::u16string img, inv;
  int width = 0, height = 0;
  std::vector<Key> keys;  // all pages, in order
};

using toollayout::Number;

std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }

void SplitImage(LPCWSTR text, std::u16string* name, int* cell) {
  std::u16string s(text);
  size_t blank = s.find(u' ');
  *name = s.substr(0, blank);
  *cell = blank == std::u16string::npos ? 0 : Number(s.substr(blank + 1).c_str());
}

// The keys of all the layout's pages, with the state images of its cyclic keys.
bool ReadLayout(const std::u16string& file, LayoutInfo* layout) {
  toollayout::Layout read;
  std::string error;
  if (!toollayout::ReadLayoutFile(file, &read, &error)) {
    std::fprintf(stderr, "layoutimg: %s\n", error.c_str());
    return false;
  }
  layout->img = read.img;
  layout->inv = read.inv;
  layout->width = read.width;
  layout->height = read.height;
  for (const toollayout::Page& page : read.pages) {
    for (const toollayout::Key& from : page.keys) {
      Key key;
      key.kind = from.kind;
      key.id = from.id;
      key.paint = from.paint;
      key.pa = from.pa;
      if (from.kind == u"CyclicKey") {
        for (const toollayout::KeyState& state : from.states) {
          if (state.linked) continue;
          Key::State st;
          st.seq = state.seq;
          SplitImage(state.img.c_str(), &st.img, &st.imgCell);
          SplitImage(state.invImg.c_str(), &st.inv, &st.invCell);
          key.states.push_back(st);
        }
      }
      layout->keys.push_back(key);
    }
  }
  return true;
}

// ---- drawing -----------------------------------------------------------------------------------

enum class Face { Char, Func, Dark };

const COLORREF kBackground = RGB(0x30, 0x34, 0x3A);
const COLORREF kBorder = RGB(0x50, 0x58, 0x60);

COLORREF FaceColour(Face face, bool pressed) {
  switch (face) {
    case Face::Char:
      return pressed ? RGB(0xA8, 0xC8, 0xF0) : RGB(0xF0, 0xF0, 0xF0);
    case Face::Func:
      return pressed ? RGB(0x90, 0xB0, 0xE0) : RGB(0xC8, 0xCD, 0xD4);
    case Face::Dark:
      return pressed ? RGB(0x2E, 0x5A, 0x9A) : RGB(0x46, 0x50, 0x5C);
  }
  return 0;
}

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    bitmap_ = CreateCompatibleBitmap(nullptr, width, height);
    dc_ = CreateCompatibleDC(nullptr);
    if (bitmap_ != nullptr && dc_ != nullptr) old_ = SelectObject(dc_, bitmap_);
    SetBkMode(dc_, TRANSPARENT);
  }
  ~Canvas() {
    if (dc_ != nullptr) {
      if (old_ != nullptr) SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
  }
  bool ok() const { return bitmap_ != nullptr && old_ != nullptr; }

  void Fill(const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }

  void Key(RECT r, Face face, bool pressed, const std::u16string& label) {
    Fill(r, kBorder);
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    Fill(inner, FaceColour(face, pressed));
    if (label.empty()) return;
    SetTextColor(dc_, face == Face::Dark ? RGB(0xFF, 0xFF, 0xFF) : RGB(0x1C, 0x1C, 0x1C));
    // The largest of a few sizes that fits the key.
    for (int height : {-12, -10, -8}) {
      LOGFONTW lf{};
      lf.lfHeight = height;
      lf.lfWeight = FW_BOLD;
      StringCchCopyW(lf.lfFaceName, LF_FACESIZE, u"Tahoma");
      HFONT font = CreateFontIndirectW(&lf);
      if (font == nullptr) return;
      HGDIOBJ oldFont = SelectObject(dc_, font);
      SIZE size{};
      GetTextExtentPoint32W(dc_, label.c_str(), static_cast<int>(label.size()), &size);
      bool fits = size.cx <= inner.right - inner.left - 2 || height == -8;
      if (fits) DrawTextW(dc_, label.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc_, oldFont);
      DeleteObject(font);
      if (fits) return;
    }
  }

  bool Write(const std::u16string& name) const {
    std::string host;
    if (!PlatformResolvePath((u"\\windows\\" + name).c_str(), &host)) return false;
    if (!PlatformWriteBitmapPng(bitmap_, host.c_str())) {
      std::fprintf(stderr, "layoutimg: cannot write %s\n", host.c_str());
      return false;
    }
    return true;
  }

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

Face FaceOf(const Key& key) {
  if (key.kind == u"InfoKey" || key.paint == u"PaintLangProc") return Face::Dark;
  if (key.kind == u"CharKey") return Face::Char;
  return Face::Func;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::u16string StateLabel(const std::u16string& id, size_t state) {
  size_t start = 0;
  for (size_t i = 0; i < state; ++i) {
    size_t bar = id.find(u'|', start);
    if (bar == std::u16string::npos) return u"";
    start = bar + 1;
  }
  return id.substr(start, id.find(u'|', start) - start);
}

// The background of a layout: each rectangle once, labelled by the first function key on it.
bool DrawBackground(const LayoutInfo& layout, const std::u16string& name, bool pressed) {
  Canvas canvas(layout.width, layout.height);
  if (!canvas.ok()) return false;
  canvas.Fill(RECT{0, 0, layout.width, layout.height}, kBackground);
  std::vector<RECT> done;
  for (const Key& key : layout.keys) {
    if (key.pa.right <= key.pa.left || key.pa.bottom <= key.pa.top) continue;
    bool seen = false;
    for (const RECT& r : done) seen = seen || SameRect(r, key.pa);
    if (seen) continue;
    done.push_back(key.pa);
    // Cyclic keys draw their own strips; what is under them is a plain face.
    std::u16string label = key.kind == u"FuncKey" ? key.id : u"";
    canvas.Key(key.pa, FaceOf(key), pressed, label);
  }
  return canvas.Write(name);
}

struct Strip {
  int cellWidth = 0, height = 0;
  std::map<int, std::u16string> labels;  // cell -> label
  Face face = Face::Func;
  bool pressed = false;
};

bool DrawStrip(const std::u16string& name, const Strip& strip) {
  int cells = strip.labels.empty() ? 1 : strip.labels.rbegin()->first + 1;
  Canvas canvas(strip.cellWidth * cells, strip.height);
  if (!canvas.ok()) return false;
  canvas.Fill(RECT{0, 0, canvas.width(), canvas.height()}, kBackground);
  for (int c = 0; c < cells; ++c) {
    auto it = strip.labels.find(c);
    canvas.Key(RECT{c * strip.cellWidth, 0, (c + 1) * strip.cellWidth, strip.height}, strip.face, strip.pressed,
               it != strip.labels.end() ? it->second : u"");
  }
  // The bitmap library finds a strip by its name with or without the extension.
  bool hasExtension = name.find(u'.') != std::u16string::npos;
  return canvas.Write(u"Keyskin\\" + name + (hasExtension ? u"" : u".png"));
}

bool DrawIcon(const std::u16string& name) {
  Canvas canvas(32, 32);
  if (!canvas.ok()) return false;
  canvas.Fill(RECT{0, 0, 32, 32}, RGB(0, 0, 0));  // black: the mask colour of the icon list
  canvas.Fill(RECT{2, 8, 30, 26}, kBorder);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 6; ++col) {
      canvas.Fill(RECT{4 + col * 4, 10 + row * 5, 7 + col * 4, 13 + row * 5}, RGB(0xF0, 0xF0, 0xF0));
    }
  }
  return canvas.Write(name);
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  std::u16string icon;
  std::vector<std::u16string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else if (std::strcmp(argv[i], "--icon") == 0 && i + 1 < argc) {
      icon = Utf8ToUtf16(argv[++i]);
    } else if (argv[i][0] == '-') {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      files.push_back(Utf8ToUtf16(argv[i]));
    }
  }
  if (root.empty() || (files.empty() && icon.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  PlatformSetDeviceRoot(root);
  CreateDirectoryW(u"\\windows", nullptr);
  CreateDirectoryW(u"\\windows\\Keyskin", nullptr);

  bool ok = true;
  std::set<std::u16string> written;
  std::map<std::u16string, Strip> strips;
  for (const std::u16string& file : files) {
    LayoutInfo layout;
    if (!ReadLayout(file, &layout)) {
      ok = false;
      continue;
    }
    if (layout.width <= 0 || layout.height <= 0) {
      std::fprintf(stderr, "layoutimg: %s has no size\n", Narrow(file).c_str());
      ok = false;
      continue;
    }
    // Layouts of one geometry may share their images: each is drawn once.
    if (!layout.img.empty() && written.insert(layout.img).second) ok = DrawBackground(layout, layout.img, false) && ok;
    if (!layout.inv.empty() && written.insert(layout.inv).second) ok = DrawBackground(layout, layout.inv, true) && ok;
    for (const Key& key : layout.keys) {
      for (const Key::State& state : key.states) {
        for (bool pressed : {false, true}) {
          const std::u16string& name = pressed ? state.inv : state.img;
          if (name.empty()) continue;
          Strip& strip = strips[name];
          strip.cellWidth = key.pa.right - key.pa.left;
          strip.height = key.pa.bottom - key.pa.top;
          strip.face = FaceOf(key);
          strip.pressed = pressed;
          strip.labels[pressed ? state.invCell : state.imgCell] = StateLabel(key.id, state.seq);
        }
      }
    }
  }
  for (const auto& [name, strip] : strips) {
    if (strip.cellWidth <= 0 || strip.height <= 0) continue;
    ok = DrawStrip(name, strip) && ok;
  }
  if (!icon.empty()) ok = DrawIcon(icon) && ok;
  return ok ? 0 : 1;
}
