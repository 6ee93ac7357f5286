// Fonts and text: DejaVu faces through FreeType, measured and drawn with anti-aliased edges.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>
#include <tuple>

#include "gdi_internal.h"
#include "internal.h"

namespace platform::gdi {
namespace {

// Larger sizes are drawn at this one (pixels per em).
constexpr int kMaxEm = 1024;

// Searched in this order, and the first hit wins. The closing slash is needed, as FindFontFile
// just appends the file name.
const char* const kFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu/",
    "/usr/share/fonts/dejavu/",
    "/usr/share/fonts/TTF/",
    "/usr/local/share/fonts/",
};

bool FileExists(const std::string& path) {
  struct stat st {};
  // Follows symbolic links; a folder of that name does not count.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindFontFile(const std::string& name) {
  for (const char* folder : kFontFolders) {
    std::string path = std::string(folder) + name;
    if (FileExists(path)) return path;
  }
  return {};
}

// Finds word anywhere in face, whatever the case of face. Only face is folded, so word must
// already be in the form FoldCase gives.
bool Contains(std::u16string_view face, std::string_view word) {
  if (word.size() > face.size()) return false;
  for (size_t i = 0; i + word.size() <= face.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && FoldCase(face[i + k]) == static_cast<char16_t>(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// The DejaVu file for a font description; empty when no DejaVu face is installed.
std::string ResolveFace(const LOGFONTW& lf) {
  // The name may fill the whole array without a terminator, so the scan is bounded by the array's
  // size.
  size_t length = 0;
  while (length < LF_FACESIZE && lf.lfFaceName[length] != 0) ++length;
  std::u16string_view face(lf.lfFaceName, length);
  std::string family = "DejaVuSans";
  const char* slant = "Oblique";
  // The first match decides, so a name with both "mono" and "condensed" becomes the monospaced
  // face.
  if (Contains(face, "mono") || Contains(face, "courier")) {
    family = "DejaVuSansMono";
  } else if (Contains(face, "serif") || Contains(face, "times")) {
    family = "DejaVuSerif";
    slant = "Italic";
  } else if (Contains(face, "condensed") || Contains(face, "narrow")) {
    family = "DejaVuSansCondensed";
  }
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  std::string style = bold ? "Bold" : "";
  if (lf.lfItalic) style += slant;
  // Most wanted first: the full style, then without slant, then plain DejaVu Sans.
  std::vector<std::string> names;
  // "Courier New", bold and italic, tries DejaVuSansMono-BoldOblique, DejaVuSansMono-Bold,
  // DejaVuSansMono, DejaVuSans-Bold and DejaVuSans. A plain font has no style part and starts with
  // the family's own file.
  if (!style.empty()) names.push_back(family + "-" + style + ".ttf");
  if (lf.lfItalic && bold) names.push_back(family + "-Bold.ttf");
  names.push_back(family + ".ttf");
  if (bold) names.push_back("DejaVuSans-Bold.ttf");
  names.push_back("DejaVuSans.ttf");
  for (const auto& name : names) {
    std::string path = FindFontFile(name);
    if (!path.empty()) return path;
  }
  return {};
}

void ReportMissingFonts() {
  static std::once_flag once;
  // Every text call can end up here when fonts are missing, so the message is printed once per
  // process.
  std::call_once(once, [] {
    std::fprintf(stderr,
                 "platform: no DejaVu font found (looked for DejaVuSans.ttf in /usr/share/fonts/truetype/dejavu/ "
                 "and the other usual folders); install the Debian package fonts-dejavu-core\n");
  });
}

// One rendered character, independent of position and colour. left and top place the bitmap
// relative to the pen and the baseline, with top counted upwards; coverage holds width × rows
// bytes, 0 to 255, without row padding.
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;
};

// FreeType's library and faces are used under one lock by every thread.
struct Engine {
  std::mutex mutex;
  FT_Library library = nullptr;
  // Remembers that FreeType could not be started, so later calls fail at once and do not try
  // again.
  bool failed = false;
  // Opened faces by file path, kept open for reuse. Fonts of different sizes share a face, so its
  // current size is whatever Prepare set last.
  std::map<std::string, FT_Face> faces;
  // Keyed by face, em, mono flag and glyph index, since each of these can change the rendered
  // pixels.
  std::map<std::tuple<FT_Face, int, bool, unsigned>, Glyph> glyphs;
  size_t glyphBytes = 0;  // coverage held by the cache, which starts again past a limit
};

Engine& TheEngine() {
  static Engine* engine = new Engine;  // never destroyed: text may be drawn at exit
  return *engine;
}

// A face set to the font's size: what measuring and drawing work with.
struct Sized {
  FT_Face face = nullptr;
  int em = 0;
  bool mono = false;
  int ascent = 0;
  int descent = 0;
  int LineHeight() const { return ascent + descent; }
};

// Called under the engine's lock, which also guards the lazily resolved file of the stock font.
bool Prepare(Engine& e, Font& font, Sized* out) {
  // Fonts from CreateFontIndirectW arrive with a file; the stock font gets its file on first use.
  if (font.file.empty()) font.file = ResolveFace(font.logfont);
  if (font.file.empty()) {
    ReportMissingFonts();
    return false;
  }
  if (e.library == nullptr) {
    if (e.failed || FT_Init_FreeType(&e.library) != 0) {
      e.failed = true;
      return false;
    }
  }
  // This refers to the map's own slot, so opening a face also caches it. A failed open leaves null
  // there, and the next call tries again.
  FT_Face& face = e.faces[font.file];
  if (face == nullptr && FT_New_Face(e.library, font.file.c_str(), 0, &face) != 0) {
    face = nullptr;
    return false;
  }
  LONG h = font.logfont.lfHeight;
  int em;
  // A negative height is the em size itself. A positive one is the full cell from ascender to
  // descender and is scaled down: in a face of 1000 units per em with a cell of 1250, height 20
  // gives 20 × 1000 / 1250 = 16. Zero asks for the default size.
  if (h < 0) {
    em = h < -kMaxEm ? kMaxEm : static_cast<int>(-h);
  } else if (h > 0) {
    int cell = face->ascender - face->descender;
    double scaled = double(std::min<LONG>(h, kMaxEm)) * face->units_per_EM / (cell > 0 ? cell : face->units_per_EM);
    em = std::max(1, static_cast<int>(std::lround(scaled)));
  } else {
    em = 12;
  }
  // Needed on every call, even for a known face, because the face is shared between sizes.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) return false;
  out->face = face;
  out->em = em;
  out->mono = font.logfont.lfQuality == NONANTIALIASED_QUALITY;
  // FreeType's metrics are in 1/64 pixel, and adding 63 rounds up so that no row is lost: 717,
  // about 11.2 pixels, becomes 780 >> 6 = 12. The descender is negative below the baseline, hence
  // the sign change.
  out->ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  out->descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  return true;
}

// Returns a glyph from the cache, rendering it on a miss. The reference holds until the next call,
// which may empty the cache, so callers must finish with one glyph before asking for another.
const Glyph& GlyphOf(Engine& e, const Sized& s, char32_t c) {
  // Characters the face lacks share index 0, the face's missing-glyph shape, and therefore one
  // cache entry.
  unsigned index = FT_Get_Char_Index(s.face, c);
  auto key = std::make_tuple(s.face, s.em, s.mono, index);
  auto it = e.glyphs.find(key);
  if (it != e.glyphs.end()) return it->second;
  // The cache is emptied as a whole past 8192 glyphs or 32 MiB. This happens before the new glyph
  // goes in, so the returned reference is not affected.
  if (e.glyphs.size() > 8192 || e.glyphBytes > (size_t(32) << 20)) {
    e.glyphs.clear();
    e.glyphBytes = 0;
  }
  Glyph g;
  FT_Int32 flags = s.mono ? (FT_LOAD_TARGET_MONO | FT_LOAD_RENDER) : (FT_LOAD_TARGET_NORMAL | FT_LOAD_RENDER);
  // A glyph that cannot be loaded is cached too, empty and with no advance, so it takes no space
  // in a line and is not retried on each use.
  if (FT_Load_Glyph(s.face, index, flags) == 0) {
    FT_GlyphSlot slot = s.face->glyph;
    // Rounded to the nearest pixel: 480 / 64 is 7.5, and (480 + 32) >> 6 gives 8.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.rows = static_cast<int>(slot->bitmap.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows), 0);
    for (int y = 0; y < g.rows; ++y) {
      // Rows are pitch bytes apart, which can differ from the width because of padding or packed
      // bits, so the address is computed from pitch.
      const unsigned char* row = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * slot->bitmap.pitch;
      for (int x = 0; x < g.width; ++x) {
        // Monochrome bitmaps hold eight pixels per byte, leftmost in the highest bit: x = 10 is
        // byte 1, bit 7 - 2 = 5. A set bit becomes 255, so drawing handles both kinds alike.
        std::uint8_t v =
            slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
        g.coverage[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] = v;
      }
    }
  }
  e.glyphBytes += g.coverage.size() + sizeof(Glyph);
  return e.glyphs.emplace(key, std::move(g)).first->second;
}

// How far the font's letters really reach above and below the baseline: the tallest
// ascender and the deepest descender of Latin letters and digits as drawn. A face's line
// metrics leave room for accents above and more below, so a line centred by them sits low
// in a tight box and loses its descenders; the nominal metrics stand in for a face without
// these letters.
void InkExtents(Engine& e, const Sized& s, int* ascent, int* descent) {
  int up = 0, down = 0;
  for (char32_t c : std::u32string_view(U"Hdlbk0")) up = std::max(up, GlyphOf(e, s, c).top);
  for (char32_t c : std::u32string_view(U"gjpqy")) {
    const Glyph& g = GlyphOf(e, s, c);
    // Rows below the baseline: 12 rows with top 8 leave 4.
    down = std::max(down, g.rows - g.top);
  }
  *ascent = up > 0 ? std::min(up, s.ascent) : s.ascent;
  *descent = down > 0 ? std::min(down, s.descent) : s.descent;
}

// Code points of UTF-16 text; controls (line breaks are handled before) draw nothing.
std::u32string Decode(const WCHAR* text, size_t n) {
  std::u32string out;
  for (size_t i = 0; i < n; ++i) {
    char32_t c = text[i];
    // Both halves of a surrogate pair must be present within n. A lone half is passed on as it is
    // and looked up like any other character.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// Width and DrawLine both skip these characters, so the measured and drawn positions agree.
bool Invisible(char32_t c) { return c < 0x20 || c == 0x7F; }

// The sum of whole-pixel advances, with no kerning. Glyphs may reach slightly beyond it, since
// left and width play no part here.
int Width(Engine& e, const Sized& s, std::u32string_view line) {
  int w = 0;
  for (char32_t c : line) {
    if (!Invisible(c)) w += GlyphOf(e, s, c).advance;
  }
  return w;
}

// Takes x, baseline and clip in bitmap coordinates. The clip must lie inside the target's bitmap,
// because the pixel access below it is unchecked.
void DrawLine(Engine& e, const Sized& s, const Target& t, const RECT& clip, int x, int baseline,
              std::u32string_view line, std::uint32_t colour) {
  int pen = x;
  for (char32_t c : line) {
    if (Invisible(c)) continue;
    // Looked up again for each character; the reference is not used past this round of the loop.
    const Glyph& g = GlyphOf(e, s, c);
    int gx = pen + g.left, gy = baseline - g.top;
    for (int row = 0; row < g.rows; ++row) {
      int y = gy + row;
      if (y < clip.top || y >= clip.bottom) continue;
      for (int col = 0; col < g.width; ++col) {
        int px = gx + col;
        if (px < clip.left || px >= clip.right) continue;
        std::uint8_t cover =
            g.coverage[static_cast<size_t>(row) * static_cast<size_t>(g.width) + static_cast<size_t>(col)];
        if (cover == 0) continue;
        t.bitmap->Put(px, y, PaintOver(t.bitmap->Get(px, y), colour, cover));
      }
    }
    // The pen moves on even when the glyph was clipped away, so the visible part of a line does
    // not shift.
    pen += g.advance;
  }
}

// Lines of DrawText's text after prefix processing, breaks and ellipsis.
std::vector<std::u32string> Layout(Engine& e, const Sized& s, std::u32string text, UINT format, int width) {
  if (!(format & DT_NOPREFIX)) {
    // "&x" shows x ("&&" shows "&"); a last lone "&" shows nothing.
    std::u32string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == U'&') {
        // Skips the ampersand and takes the next character literally, so "a&&b" becomes "a&b" and
        // "&File" becomes "File".
        if (++i < text.size()) plain.push_back(text[i]);
      } else {
        plain.push_back(text[i]);
      }
    }
    text = std::move(plain);
  }
  std::vector<std::u32string> lines;
  if (format & DT_SINGLELINE) {
    // Line breaks stay in the text but draw nothing, so "a\nb" comes out as "ab".
    lines.push_back(text);
  } else {
    std::u32string current;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == U'\r' || text[i] == U'\n') {
        // A carriage return followed by a line feed is one break, not two.
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        lines.push_back(std::move(current));
        current.clear();
      } else {
        current.push_back(text[i]);
      }
    }
    // The last line is added even when empty, so empty text still counts as one line and text
    // ending in a break gets a blank line after it.
    lines.push_back(std::move(current));
  }
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
    std::vector<std::u32string> wrapped;
    for (const auto& line : lines) {
      std::u32string rest = line;
      // Each round moves at least one character out of rest, because a cut is never at 0, so the
      // loop ends.
      while (Width(e, s, rest) > width) {
        // The longest head that fits and ends before a blank; a word alone on its line stays whole.
        size_t cut = std::u32string::npos;
        for (size_t i = 1; i < rest.size(); ++i) {
          if (rest[i] == U' ' && rest[i - 1] != U' ') {
            // The first cut is accepted even if too wide; later ones must fit. With 10 pixels per
            // character and width 60, "one two three" is cut after "one", because "one two" needs
            // 70; "two three" is then cut after "two", and "three" fits.
            if (Width(e, s, std::u32string_view(rest).substr(0, i)) > width && cut != std::u32string::npos) break;
            cut = i;
          }
        }
        // A single word is left, which cannot be broken and may stick out of the rectangle.
        if (cut == std::u32string::npos) break;
        wrapped.push_back(rest.substr(0, cut));
        size_t next = cut;
        while (next < rest.size() && rest[next] == U' ') ++next;
        // The blanks at the break belong to neither line.
        rest.erase(0, next);
      }
      wrapped.push_back(std::move(rest));
    }
    lines = std::move(wrapped);
  }
  if (format & DT_END_ELLIPSIS) {
    const std::u32string dots = U"...";
    int dotsWidth = Width(e, s, dots);
    for (auto& line : lines) {
      if (Width(e, s, line) <= width) continue;
      while (!line.empty() && Width(e, s, line) + dotsWidth > width) line.pop_back();
      line += dots;
    }
  }
  return lines;
}

// Shares of the context and its font, held for a whole text call, so that deleting either handle
// on another thread does not free them in mid-use.
struct TextDc {
  std::shared_ptr<Dc> dc;
  std::shared_ptr<Font> font;
};

bool FontOf(HDC handle, TextDc* out) {
  out->dc = LookupDc(handle);
  if (!out->dc) return Fail(ERROR_INVALID_HANDLE, false);
  out->font = out->dc->font;
  if (!out->font) return Fail(ERROR_INVALID_HANDLE, false);
  return true;
}

// Calls use(engine, sized face, context) under the engine's lock with the context's font set
// up; false when there is no usable font.
template <typename Use>
bool WithFont(HDC handle, Use use) {
  TextDc td;
  // The lookup takes and releases the table's lock before the engine's lock is taken, so the two
  // are not held together here.
  if (!FontOf(handle, &td)) return false;
  Engine& e = TheEngine();
  // Not recursive: use must not call WithFont or a public text function that does, or it would
  // wait for itself.
  std::lock_guard<std::mutex> lock(e.mutex);
  Sized s;
  if (!Prepare(e, *td.font, &s)) return Fail(ERROR_FILE_NOT_FOUND, false);
  use(e, s, td);
  return true;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;
using platform::Fail;

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (lf == nullptr) return Fail(ERROR_INVALID_PARAMETER, HFONT(nullptr));
  auto font = std::make_shared<Font>();
  font->logfont = *lf;
  // The copy is terminated by force, so a name that fills the array is cut by one character.
  font->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  // Resolved at once, so a missing font shows up when the font is created. No lock is needed, as
  // the font has no handle yet and no other thread can see it.
  font->file = ResolveFace(font->logfont);
  if (font->file.empty()) {
    ReportMissingFonts();
    return Fail(ERROR_FILE_NOT_FOUND, HFONT(nullptr));
  }
  return static_cast<HFONT>(Insert(font));
}

namespace {

int DrawTextWith(Engine& e, const Sized& s, const TextDc& td, const WCHAR* text, size_t n, RECT* rect, UINT format) {
  // Taken in 64 bits, as the distance between extreme edges can exceed an int. An inverted
  // rectangle lays out with width 0.
  std::int64_t rectWidth = std::int64_t(rect->right) - rect->left;
  int width = static_cast<int>(std::clamp<std::int64_t>(rectWidth, 0, INT32_MAX));
  std::vector<std::u32string> lines = Layout(e, s, Decode(text, n), format, width);
  int lineHeight = s.LineHeight();
  int total = lineHeight * static_cast<int>(lines.size());
  // Measuring changes the rectangle and draws nothing. With word breaking the given width is the
  // limit and stays; otherwise the right edge moves to the widest line.
  if (format & DT_CALCRECT) {
    if (!(format & DT_WORDBREAK)) {
      int widest = 0;
      for (const auto& line : lines) widest = std::max(widest, Width(e, s, line));
      rect->right = static_cast<LONG>(std::min<std::int64_t>(std::int64_t(rect->left) + widest, INT32_MAX));
    }
    rect->bottom = static_cast<LONG>(std::min<std::int64_t>(std::int64_t(rect->top) + total, INT32_MAX));
    return total;
  }
  std::int64_t rectHeight = std::int64_t(rect->bottom) - rect->top;
  std::int64_t y = rect->top;
  if ((format & DT_VCENTER) && (format & DT_SINGLELINE)) {
    // The letters' own height is centred, so the baseline lies as far above the middle as
    // half the difference of their ascent and descent.
    int inkAscent = 0, inkDescent = 0;
    InkExtents(e, s, &inkAscent, &inkDescent);
    // With top 0, height 20, ink 9 above and 3 below the baseline and a line ascent of 12, y is
    // (20 - 12) / 2 + 9 - 12 = 1. The baseline then lies at 13 and the letters fill rows 4 to 15,
    // four rows from either edge.
    y = rect->top + (rectHeight - inkAscent - inkDescent) / 2 + inkAscent - s.ascent;
  } else if (format & DT_VCENTER) {
    y = rect->top + (rectHeight - total) / 2;
  } else if (format & DT_BOTTOM) {
    y = rect->bottom - total;
  }
  // Kept for the return value, because y moves down with each line.
  std::int64_t first = y;
  Target t = TargetOf(*td.dc);
  // A context without a bitmap of its own draws nothing but still gets the text height back.
  if (t) {
    RECT clip = t.clip;
    if (!(format & DT_NOCLIP)) {
      // The rectangle is in the context's coordinates and the target's clip in bitmap coordinates,
      // so the origin is added before they are intersected.
      std::int64_t l = std::int64_t(rect->left) + t.originX, tp = std::int64_t(rect->top) + t.originY;
      RECT r{static_cast<LONG>(std::clamp<std::int64_t>(l, INT32_MIN, INT32_MAX)),
             static_cast<LONG>(std::clamp<std::int64_t>(tp, INT32_MIN, INT32_MAX)),
             static_cast<LONG>(std::clamp<std::int64_t>(l + rectWidth, INT32_MIN, INT32_MAX)),
             static_cast<LONG>(std::clamp<std::int64_t>(tp + rectHeight, INT32_MIN, INT32_MAX))};
      clip = Intersect(clip, r);
    }
    std::uint32_t colour = ArgbFromColorRef(td.dc->textColour);
    for (const auto& line : lines) {
      int w = Width(e, s, line);
      std::int64_t x = rect->left;
      if (format & DT_CENTER) {
        // A line wider than the rectangle gives a negative offset and sticks out equally on both
        // sides; the clip cuts it unless DT_NOCLIP is set.
        x = rect->left + (rectWidth - w) / 2;
      } else if (format & DT_RIGHT) {
        x = rect->right - w;
      }
      std::int64_t bx = x + t.originX, by = y + t.originY;
      // Positions this far out are given up before they are narrowed to int; half the range is
      // left free for the widths and heights added below.
      if (by > INT32_MAX / 2 || by < INT32_MIN / 2 || bx > INT32_MAX / 2 || bx < INT32_MIN / 2) break;
      // The background goes in before the glyphs, whose soft edges blend with the pixels already
      // there.
      if (td.dc->bkMode == OPAQUE) {
        RECT box = Intersect(clip, RECT{LONG(bx), LONG(by), LONG(bx + w), LONG(by + lineHeight)});
        std::uint32_t bk = ArgbFromColorRef(td.dc->bkColour);
        for (int row = box.top; row < box.bottom; ++row) {
          for (int col = box.left; col < box.right; ++col) t.bitmap->Put(col, row, bk);
        }
      }
      if (!Empty(clip)) DrawLine(e, s, t, clip, int(bx), int(by) + s.ascent, line, colour);
      y += lineHeight;
    }
  }
  // For centred or bottom-aligned text the result is the distance from the rectangle's top to the
  // end of the last line. In a rectangle of height 100, 30 rows at the bottom start at 70 and
  // return 100.
  if (format & (DT_VCENTER | DT_BOTTOM)) {
    return static_cast<int>(std::clamp<std::int64_t>(first + total - rect->top, INT32_MIN, INT32_MAX));
  }
  return total;
}

}  // namespace

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (text == nullptr || rect == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0);
  // A negative count means the text is null-terminated; otherwise count units are read and no
  // terminator is needed.
  size_t n = count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(count);
  // Stays 0, the failure result, when WithFont finds no context or font and does not run the
  // lambda.
  int height = 0;
  WithFont(
      dc, [&](Engine& e, const Sized& s, const TextDc& td) { height = DrawTextWith(e, s, td, text, n, rect, format); });
  return height;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  if (size == nullptr || count < 0 || (text == nullptr && count > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  return WithFont(dc, [&](Engine& e, const Sized& s, const TextDc&) {
    // The text is measured as one line: breaks add no width and no height, and ampersands count as
    // characters. Null text is accepted together with a count of 0.
    size->cx = count > 0 ? Width(e, s, Decode(text, static_cast<size_t>(count))) : 0;
    size->cy = s.LineHeight();
  });
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm) {
  if (tm == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  return WithFont(dc, [&](Engine& e, const Sized& s, const TextDc& td) {
    *tm = TEXTMETRICW{};
    tm->tmHeight = s.LineHeight();
    tm->tmAscent = s.ascent;
    tm->tmDescent = s.descent;
    // The part of the line height beyond the em: a height of 19 at em 16 gives 3.
    tm->tmInternalLeading = std::max(0, s.LineHeight() - s.em);
    // FreeType's recommended line distance, rounded up, less the height already reported; never
    // negative.
    tm->tmExternalLeading = std::max(0, static_cast<int>((s.face->size->metrics.height + 63) >> 6) - s.LineHeight());
    tm->tmAveCharWidth = GlyphOf(e, s, U'x').advance;
    tm->tmMaxCharWidth = static_cast<LONG>((s.face->size->metrics.max_advance + 63) >> 6);
    // A weight of 0 means "don't care" and is reported as normal.
    tm->tmWeight = td.font->logfont.lfWeight != 0 ? td.font->logfont.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = u'?';
    tm->tmBreakChar = u' ';
    tm->tmItalic = td.font->logfont.lfItalic;
    tm->tmPitchAndFamily = 0x06;  // outline face
    tm->tmCharSet = DEFAULT_CHARSET;
  });
}
