// The image manager, its frame-cut bitmaps, and the font cache.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "internal.h"
#include "platform/com.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scenix/SxControl.h"

namespace scenix {
namespace {

// One loaded image: the pixels (alpha premultiplied, as blending wants them) selected into
// a context of their own for drawing.
class Bitmap final : public IxBitmap {
 public:
  // Takes over the bitmap and keeps it selected in m_dc for the object's whole life. frames must
  // be at least 1, because DrawFrame divides by it; LoadImageW sees to that. Without a context,
  // DrawFrame returns FALSE.
  Bitmap(HBITMAP bitmap, int width, int height, int frames)
      : m_bitmap(bitmap), m_width(width), m_height(height), m_frames(frames) {
    m_dc = CreateCompatibleDC(nullptr);
    m_old = m_dc != nullptr ? SelectObject(m_dc, m_bitmap) : nullptr;
  }
  ~Bitmap() {
    if (m_dc != nullptr) {
      // Puts the old object back first, since a bitmap still selected into a context cannot be
      // deleted.
      SelectObject(m_dc, m_old);
      DeleteDC(m_dc);
    }
    DeleteObject(m_bitmap);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int GetFrameCount() const override { return m_frames; }
  int GetWidth() const override { return m_width; }
  int GetHeight() const override { return m_height; }
  // A bit in both arguments ends up cleared: flags 1 with set 6 and clear 2 gives 5. The flags
  // belong to the shared bitmap, so they change the drawing for every holder of it.
  void SetDrawFlags(DWORD set, DWORD clear) override { m_flags = (m_flags | set) & ~clear; }
  DWORD GetDrawFlags() const override { return m_flags; }

  BOOL DrawFrame(HDC dc, int frame, const RECT& rect, const RECT* clip) const override {
    // Frames lie side by side and the division drops the rest: 100 pixels in 3 frames gives 33
    // each, frame 2 starts at 66 and the last column is never drawn.
    int frameWidth = m_width / m_frames;
    if (m_dc == nullptr || frameWidth <= 0 || m_height <= 0) return FALSE;
    frame = std::clamp(frame, 0, m_frames - 1);
    RECT to = rect;
    int sx = frame * frameWidth, sy = 0, sw = frameWidth, sh = m_height;
    if (to.right <= to.left || to.bottom <= to.top) return FALSE;
    if (clip != nullptr) {
      RECT visible{};
      // Entirely outside the clip is a success with nothing to draw.
      if (!IntersectRect(&visible, &to, clip)) return TRUE;
      // Unscaled frames are cut to what shows, so blends never reach outside the target.
      if (to.right - to.left == sw && to.bottom - to.top == sh) {
        // For frame 2 of width 20, sx is 40. Drawn at 10 to 30 with a clip starting at 15, it
        // becomes 45 and the width 15.
        sx += visible.left - to.left;
        sy += visible.top - to.top;
        sw = visible.right - visible.left;
        sh = visible.bottom - visible.top;
        to = visible;
      }
    }
    int w = to.right - to.left, h = to.bottom - to.top;
    if ((m_flags & SXBF_ALPHA) != 0) {
      // The constant alpha of 255 changes nothing, so only each pixel's own alpha counts; this
      // mode expects premultiplied colours.
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      return AlphaBlend(dc, to.left, to.top, w, h, m_dc, sx, sy, sw, sh, blend);
    }
    return StretchBlt(dc, to.left, to.top, w, h, m_dc, sx, sy, sw, sh, SRCCOPY);
  }

  std::u16string key;
  // Starts at 1, for the caller whose LoadImageW made the bitmap.
  int references = 1;

 private:
  HBITMAP m_bitmap;
  HDC m_dc = nullptr;
  HGDIOBJ m_old = nullptr;
  int m_width;
  int m_height;
  int m_frames;
  DWORD m_flags = 0;
};

// The mutex guards the map and also the reference counts of the bitmaps in it.
struct ImageState {
  std::mutex mutex;
  std::map<std::u16string, Bitmap*> images;
};

// Never destroyed: controls of static objects may release their images at exit.
ImageState& Images() {
  static ImageState* state = new ImageState;
  return *state;
}

// Makes spellings of one path equal, so "Skin/A.png" and "skin\a.png" share an image. Only the
// letters A to Z are lowered.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c == u'/') c = u'\\';
  }
  return s;
}

// Changes only 32-bit DIB sections; other bitmaps are left as they are.
void Premultiply(HBITMAP bitmap) {
  DIBSECTION dib{};
  if (GetObjectW(bitmap, sizeof dib, &dib) != static_cast<int>(sizeof dib) || dib.dsBm.bmBits == nullptr || dib.dsBm.bmBitsPixel != 32) {
    return;
  }
  auto* row = static_cast<BYTE*>(dib.dsBm.bmBits);
  for (LONG y = 0; y < dib.dsBm.bmHeight; ++y, row += dib.dsBm.bmWidthBytes) {
    for (LONG x = 0; x < dib.dsBm.bmWidth; ++x) {
      BYTE* p = row + 4 * x;
      unsigned a = p[3];
      // Adding 127 rounds to the nearest value: colour 200 with alpha 128 gives (25600 + 127) /
      // 255 = 100.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>((p[c] * a + 127) / 255);
    }
  }
}

struct FontKey {
  std::u16string face;
  int height;
  int weight;
  bool italic;
  bool operator<(const FontKey& o) const {
    return std::tie(face, height, weight, italic) < std::tie(o.face, o.height, o.weight, o.italic);
  }
};

}  // namespace

// Fonts are shared and kept for the life of the program, so callers must not delete them. A failed
// creation is not remembered, and the next call tries again.
HFONT CachedFont(const std::u16string& face, int height, int weight, bool italic) {
  static std::mutex* mutex = new std::mutex;
  static auto* fonts = new std::map<FontKey, HFONT>;
  std::lock_guard<std::mutex> lock(*mutex);
  FontKey key{face, height, weight, italic};
  auto it = fonts->find(key);
  if (it != fonts->end()) return it->second;
  LOGFONTW lf{};
  // A negative height asks for the height of the characters instead of the whole line cell.
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = ANTIALIASED_QUALITY;
  StringCchCopyW(lf.lfFaceName, LF_FACESIZE, face.c_str());
  HFONT font = CreateFontIndirectW(&lf);
  if (font != nullptr) fonts->emplace(key, font);
  return font;
}

HFONT DefaultFont() { return CachedFont(u"Tahoma", 12, FW_NORMAL, false); }

// A name starting with a slash of either kind is kept as it is. Otherwise the folder is put
// straight in front, so it must bring its own trailing separator. Null gives an empty string.
std::u16string DevicePath(LPCWSTR name, const char16_t* folder) {
  if (name == nullptr) return std::u16string();
  std::u16string n(name);
  if (!n.empty() && (n[0] == u'\\' || n[0] == u'/')) return n;
  return std::u16string(folder) + n;
}

void DrawScrollIndicator(HDC dc, const RECT& view, int viewLength, int contentLength, int offset) {
  if (viewLength <= 0 || contentLength <= viewLength) return;
  constexpr int kWidth = 3, kMargin = 2, kShortest = 10;
  const int track = view.bottom - view.top - 2 * kMargin;
  if (track <= 0) return;
  // The thumb is to the track as the view is to the content, but at least 10 long unless the track
  // is shorter. With track 100, view 100 and content 400 it is 25, and offset 150 of at most 300
  // puts it 75 * 150 / 300 = 37 down. The long long keeps the products from overflowing.
  const int thumb = std::clamp(static_cast<int>(static_cast<long long>(track) * viewLength / contentLength), std::min(kShortest, track), track);
  const int top = static_cast<int>(static_cast<long long>(track - thumb) * std::clamp(offset, 0, contentLength - viewLength) /
                                   (contentLength - viewLength));
  RECT r{view.right - kMargin - kWidth, view.top + kMargin + top, view.right - kMargin, view.top + kMargin + top + thumb};
  HBRUSH brush = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Debug(const std::string& text) {
  std::u16string line = Utf8ToUtf16("[Scenix] " + text + "\n");
  OutputDebugStringW(line.c_str());
}

}  // namespace scenix

using scenix::Bitmap;
using scenix::Images;
using scenix::ImageState;

SxImageManager SxImageManager::s_ImgManager;

// On S_OK the caller holds one reference and must return it through ReleaseImage. On failure the
// output is null.
HRESULT SxImageManager::LoadImageW(LPCWSTR path, int displayType, const SxPictureInfo* info, IxBitmap** bitmap) {
  if (bitmap == nullptr) return E_POINTER;
  *bitmap = nullptr;
  if (path == nullptr || path[0] == 0 || displayType != 1) return E_INVALIDARG;
  int frames = info != nullptr && info->frames > 0 ? info->frames : 1;
  // The frame count is part of the key, as one file cut in two ways needs two bitmaps.
  std::u16string key = scenix::Lower(path) + u"|" + Utf8ToUtf16(std::to_string(frames));
  ImageState& s = Images();
  // Held during loading too, so two threads asking for the same image cannot load it twice.
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.images.find(key);
  if (it != s.images.end()) {
    ++it->second->references;
    *bitmap = it->second;
    return S_OK;
  }
  HBITMAP loaded = SHLoadImageFile(path);
  if (loaded == nullptr) return HRESULT_FROM_WIN32(GetLastError() != 0 ? GetLastError() : ERROR_BAD_FORMAT);
  BITMAP bm{};
  // With fewer pixels across than frames, a frame would be 0 wide and could not be drawn.
  if (GetObjectW(loaded, sizeof bm, &bm) == 0 || bm.bmWidth < frames) {
    DeleteObject(loaded);
    return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  }
  // Once for each load: a second pass would darken half-transparent pixels again.
  scenix::Premultiply(loaded);
  auto* made = new Bitmap(loaded, bm.bmWidth, bm.bmHeight, frames);
  made->key = key;
  s.images.emplace(key, made);
  *bitmap = made;
  return S_OK;
}

// Finds the bitmap by comparing addresses, so a pointer that is not in the map is ignored without
// being read. The last reference deletes the bitmap, and a later load reads the file again.
void SxImageManager::ReleaseImage(IxBitmap* bitmap) {
  if (bitmap == nullptr) return;
  ImageState& s = Images();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto it = s.images.begin(); it != s.images.end(); ++it) {
    if (it->second != bitmap) continue;
    if (--it->second->references == 0) {
      delete it->second;
      s.images.erase(it);
    }
    return;
  }
}

// Counts bitmaps, not references: one shared by three controls counts once.
int SxImageManager::GetLoadedCount() const {
  ImageState& s = Images();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<int>(s.images.size());
}
