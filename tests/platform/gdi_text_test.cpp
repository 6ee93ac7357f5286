// Fonts and text: where DrawText puts ink, what it measures, and how fonts map to DejaVu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gdi_support.h"
#include "platform/gdi.h"

using gdi_support::Canvas;

namespace {

// All four bytes are 0xFF, the top one too, because CountNot compares whole raw pixels: a pixel
// that looks white but has another top byte would count as ink.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// A negative height asks for letters of that em size, a positive one for a whole cell of that
// height. The caller owns the font and must delete it, unless it hands it to a TextCanvas.
HFONT MakeFont(LONG height, LONG weight = FW_NORMAL, const char16_t* face = u"Tahoma",
               BYTE quality = CLEARTYPE_QUALITY) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfQuality = quality;
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure then supplies the terminator,
  // however long the face is.
  for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// A white canvas with black text, no background, and a font selected.
struct TextCanvas : Canvas {
  // Takes over the font. With 16 bits a pixel reads back as 0x0000FFFF at most, so such a canvas
  // is filled with 0xFFFF and can't be compared with kWhite: every pixel would differ.
  explicit TextCanvas(int w, int h, HFONT f, int bits = 32) : Canvas(w, h, bits), font(f) {
    FillRaw(bits == 32 ? kWhite : 0xFFFF);
    old = SelectObject(dc(), font);
    SetBkMode(dc(), TRANSPARENT);
    SetTextColor(dc(), RGB(0, 0, 0));
  }
  // The font has to leave the context before it is deleted. This body runs before ~Canvas, so the
  // context still exists here.
  ~TextCanvas() {
    SelectObject(dc(), old);
    DeleteObject(font);
  }
  HFONT font;
  HGDIOBJ old;
};

// The length is passed explicitly. A failed call marks the test as failed but lets it go on, with
// the size starting from zero.
SIZE Extent(HDC dc, const std::u16string& s) {
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &size));
  return size;
}

// Measures without drawing, so a tiny canvas is enough. The rectangle starts at (10, 20) with no
// height, which is why callers subtract 20 from bottom to get the height of the text.
RECT Calc(HDC dc, const std::u16string& s, UINT format, LONG width = 1000) {
  RECT r{10, 20, 10 + width, 20};
  DrawTextW(dc, s.c_str(), -1, &r, format | DT_CALCRECT);
  return r;
}

TEST(GdiText, CentredTextInksInsideItsRectangleOnly) {
  TextCanvas c(100, 40, MakeFont(-16));
  RECT r{20, 5, 80, 35};
  int height = DrawTextW(c.dc(), u"Wg", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_GT(height, 0);
  RECT ink{};
  EXPECT_GT(c.CountNot(kWhite, &ink), 20);
  EXPECT_GE(ink.left, r.left);
  EXPECT_LE(ink.right, r.right);
  EXPECT_GE(ink.top, r.top);
  EXPECT_LE(ink.bottom, r.bottom);
  // The rectangle runs from 20 to 80 and from 5 to 35, so its middle is (50, 20). The tolerances
  // allow for glyph shapes that don't fill their boxes evenly and for the integer halving.
  EXPECT_LE(std::abs((ink.left + ink.right) / 2 - 50), 3);
  EXPECT_LE(std::abs((ink.top + ink.bottom) / 2 - 20), 4);
}

TEST(GdiText, ASingleCentredLineFitsABoxAsHighAsItsLetters) {
  // The line box of a font is taller than its letters (room for accents); centring by it
  // would push descenders out of a tight box, as a key's label area is.
  for (LONG em : {8, 9, 12, 13, 16}) {
    SCOPED_TRACE(em);
    TextCanvas c(100, 60, MakeFont(-em));
    RECT big{0, 0, 100, 60};
    // "d" rises above the small letters and "q" hangs below the baseline, so their ink gives the
    // full letter height. It is measured in a roomy box first, without clipping, to size the tight
    // boxes below.
    DrawTextW(c.dc(), u"dq", -1, &big, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    RECT ink{};
    ASSERT_GT(c.CountNot(kWhite, &ink), 0);
    const LONG letters = ink.bottom - ink.top;
    for (LONG extra : {0, 1, 4}) {
      // With letters 12 pixels high and extra 4 the box spans 10 to 26, leaving 2 pixels above the
      // ink and 2 below. With extra 1 the spare pixel can only go to one side, hence the tolerance
      // of 1 further down.
      RECT box{20, 10, 80, 10 + letters + extra};
      c.FillRaw(kWhite);
      DrawTextW(c.dc(), u"dq", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
      const int unclipped = c.CountNot(kWhite, &ink);
      EXPECT_GE(ink.top, box.top) << extra;
      EXPECT_LE(ink.bottom, box.bottom) << extra;
      EXPECT_LE(std::abs((ink.top - box.top) - (box.bottom - ink.bottom)), 1) << extra;
      c.FillRaw(kWhite);
      // The same drawing again with clipping on. An equal pixel count shows that the clip removed
      // nothing, which the position checks alone would not prove.
      DrawTextW(c.dc(), u"dq", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EXPECT_EQ(c.CountNot(kWhite, &ink), unclipped) << "nothing clipped, " << extra;
    }
  }
}

TEST(GdiText, ClipsToTheRectangleUnlessNoClip) {
  TextCanvas c(200, 30, MakeFont(-14));
  // Only 20 pixels wide, far less than twelve letters M need. Centring on x = 60 makes the text
  // spill out on both sides, so both edges of the clip are tested.
  RECT r{50, 0, 70, 30};
  const char16_t* wide = u"MMMMMMMMMMMM";
  DrawTextW(c.dc(), wide, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT ink{};
  ASSERT_GT(c.CountNot(kWhite, &ink), 0);
  EXPECT_GE(ink.left, 50);
  EXPECT_LE(ink.right, 70);
  c.FillRaw(kWhite);
  DrawTextW(c.dc(), wide, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  c.CountNot(kWhite, &ink);
  // Without the clip, ink must reach more than ten pixels beyond the edges at 50 and 70, so a
  // stray edge pixel can't satisfy this.
  EXPECT_LT(ink.left, 40);
  EXPECT_GT(ink.right, 80);
}

TEST(GdiText, CalcRectGrowsWithTheText) {
  TextCanvas c(10, 10, MakeFont(-12));
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  LONG last = 0;
  // Each string extends the one before, so every width must exceed the last, while the height
  // stays that of one line.
  for (const char16_t* s : {u"a", u"ab", u"abcd", u"abcdefgh"}) {
    RECT r = Calc(c.dc(), s, DT_SINGLELINE);
    EXPECT_GT(r.right - r.left, last) << testing::PrintToString(std::u16string(s).size());
    EXPECT_EQ(r.right - r.left, Extent(c.dc(), s).cx);
    EXPECT_EQ(r.bottom - r.top, tm.tmHeight);
    last = r.right - r.left;
  }
  // Line feeds break lines unless the text is one line; the widest line gives the width.
  RECT two = Calc(c.dc(), u"abcdefgh\nab", DT_LEFT);
  EXPECT_EQ(two.bottom - two.top, 2 * tm.tmHeight);
  EXPECT_EQ(two.right - two.left, Extent(c.dc(), u"abcdefgh").cx);
  // Under DT_SINGLELINE the carriage return and line feed start no new line, so the height is
  // still one line.
  EXPECT_EQ(Calc(c.dc(), u"ab\r\ncd", DT_SINGLELINE).bottom - 20, tm.tmHeight);
  // Word breaks keep the width and add lines.
  LONG narrow = Extent(c.dc(), u"alpha beta").cx;
  // The width is exactly that of "alpha beta", so the four words must fall into two lines of two.
  // A line that just fits must not wrap.
  RECT wrapped = Calc(c.dc(), u"alpha beta alpha beta", DT_WORDBREAK, narrow);
  EXPECT_EQ(wrapped.right - wrapped.left, narrow);
  EXPECT_EQ(wrapped.bottom - wrapped.top, 2 * tm.tmHeight);
  // No word fits into one pixel, yet words are not split: each of the four takes a line of its
  // own.
  EXPECT_EQ(Calc(c.dc(), u"alpha beta gamma delta", DT_WORDBREAK, 1).bottom - 20, 4 * tm.tmHeight);
}

TEST(GdiText, AlignmentPlacesTheInk) {
  TextCanvas c(120, 60, MakeFont(-12));
  RECT r{10, 10, 110, 50};
  RECT ink{};
  DrawTextW(c.dc(), u"x", -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE);
  c.CountNot(kWhite, &ink);
  // The rectangle starts at x = 10; three pixels are left for the blank space a glyph may have at
  // its side. The right edge gets the same allowance below, 110 against 107.
  EXPECT_LE(ink.left, 13);
  EXPECT_LE(ink.bottom, 25);
  c.FillRaw(kWhite);
  DrawTextW(c.dc(), u"x", -1, &r, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  c.CountNot(kWhite, &ink);
  EXPECT_GE(ink.right, 107);
  EXPECT_GE(ink.top, 35);
  // A bottom-aligned block of several lines still sits at the bottom (the bubble's layout).
  c.FillRaw(kWhite);
  RECT block = r;
  int offset = DrawTextW(c.dc(), u"x\nx", -1, &block, DT_CENTER | DT_BOTTOM);
  // The result is the distance from the top of the rectangle to the bottom of the text, here 50 -
  // 10, not the height of the two lines.
  EXPECT_EQ(offset, 40);
  c.CountNot(kWhite, &ink);
  EXPECT_GE(ink.top, 20);
  // "x" has no descender, so its ink ends on the baseline, a little above the rectangle's bottom
  // at 50.
  EXPECT_GE(ink.bottom, 44);
}

TEST(GdiText, OpaqueBackgroundFillsTheLineBox) {
  TextCanvas c(100, 30, MakeFont(-12));
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), RGB(0, 0, 255));
  RECT r{0, 0, 100, 30};
  DrawTextW(c.dc(), u"ab", -1, &r, DT_LEFT | DT_SINGLELINE);
  SIZE size = Extent(c.dc(), u"ab");
  RECT box{};
  c.CountNot(kWhite, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, size.cx);
  EXPECT_EQ(box.bottom, size.cy);
  // RGB() keeps blue in its high byte, while a 32-bit pixel keeps it in the low one, so blue reads
  // back as 0x0000FF under a top byte of 0xFF. This pixel is in the last row of the line box,
  // below the baseline, where "ab" leaves only background.
  EXPECT_EQ(c.At(0, size.cy - 1), 0xFF0000FFu);
}

TEST(GdiText, FiveSixFiveTargetsGetExactColoursWhereCovered) {
  TextCanvas c(60, 30, MakeFont(-20, FW_BOLD), 16);
  c.FillRaw(0);  // a black text mask
  // Blue is 0xFE here, the other two 0xFF. Cut to five bits, 0xFE still gives 31, so a fully
  // covered pixel must read 0xFFFF.
  SetTextColor(c.dc(), 0xFEFFFF);
  RECT r{0, 0, 60, 30};
  DrawTextW(c.dc(), u"IH", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  int full = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) full += c.At(x, y) == 0xFFFF;
  EXPECT_GT(full, 40);  // upright strokes cover whole pixels, which take the colour exactly
  EXPECT_EQ(c.At(0, 0), 0u);
  EXPECT_EQ(c.At(59, 29), 0u);
}

TEST(GdiText, EllipsisCutsWhatDoesNotFit) {
  TextCanvas c(200, 20, MakeFont(-12));
  const char16_t* text = u"abcdefghijklmnopqrstuvwxyz";
  LONG full = Extent(c.dc(), text).cx;
  RECT cut = Calc(c.dc(), text, DT_SINGLELINE | DT_END_ELLIPSIS, full / 2);
  EXPECT_LE(cut.right - cut.left, full / 2);
  // The lower bound makes sure that the text is shortened to about the available width, not
  // dropped almost entirely.
  EXPECT_GT(cut.right - cut.left, full / 4);
  RECT r{0, 0, full / 2, 20};
  // Clipping is off so that the ink's right edge shows where the shortened text really ends; a
  // clip would hide an overrun.
  DrawTextW(c.dc(), text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  RECT ink{};
  c.CountNot(kWhite, &ink);
  EXPECT_LE(ink.right, full / 2 + 1);
  // Text that fits gets no ellipsis and keeps its plain width.
  RECT fits = Calc(c.dc(), u"ab", DT_SINGLELINE | DT_END_ELLIPSIS, 1000);
  EXPECT_EQ(fits.right - fits.left, Extent(c.dc(), u"ab").cx);
}

TEST(GdiText, PrefixCharacters) {
  TextCanvas c(10, 10, MakeFont(-12));
  // Every Calc starts at the same left edge, so comparing right edges compares widths. A doubled
  // ampersand takes the room of one, a single one takes none, and DT_NOPREFIX makes it an ordinary
  // character.
  EXPECT_EQ(Calc(c.dc(), u"a&&b", DT_SINGLELINE).right, Calc(c.dc(), u"a&b", DT_SINGLELINE | DT_NOPREFIX).right);
  EXPECT_EQ(Calc(c.dc(), u"&File", DT_SINGLELINE).right, Calc(c.dc(), u"File", DT_SINGLELINE).right);
  EXPECT_GT(Calc(c.dc(), u"&File", DT_SINGLELINE | DT_NOPREFIX).right, Calc(c.dc(), u"File", DT_SINGLELINE).right);
}

TEST(GdiFonts, FacesSizesAndWeightsMapToDejaVu) {
  Canvas c(4, 4);
  // Uses up the font it is given: it is deselected and then deleted, so each measurement needs a
  // new MakeFont.
  auto extent = [&](HFONT f, const char16_t* s) {
    HGDIOBJ old = SelectObject(c.dc(), f);
    SIZE size = Extent(c.dc(), s);
    SelectObject(c.dc(), old);
    DeleteObject(f);
    return size;
  };
  EXPECT_GT(extent(MakeFont(-14, FW_BOLD), u"Typhra").cx, extent(MakeFont(-14), u"Typhra").cx);
  EXPECT_GT(extent(MakeFont(-24), u"Typhra").cy, extent(MakeFont(-12), u"Typhra").cy);
  // A positive height is the whole cell.
  SIZE cell = extent(MakeFont(20), u"x");
  EXPECT_GE(cell.cy, 19);
  EXPECT_LE(cell.cy, 21);
  // Courier and any "Mono" face are fixed-pitch.
  EXPECT_EQ(extent(MakeFont(-12, FW_NORMAL, u"Courier New"), u"iii").cx,
            extent(MakeFont(-12, FW_NORMAL, u"Courier New"), u"WWW").cx);
  EXPECT_LT(extent(MakeFont(-12, FW_NORMAL, u"Arial"), u"iii").cx,
            extent(MakeFont(-12, FW_NORMAL, u"Arial"), u"WWW").cx);
  // The description stays as given.
  HFONT f = MakeFont(-12, 700, u"Helvetica Neue OTS");
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(f, sizeof(lf), &lf), int(sizeof(lf)));
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Helvetica Neue OTS");
  DeleteObject(f);
  // A new context draws with the stock font.
  SIZE stock = Extent(c.dc(), u"abc");
  EXPECT_GT(stock.cx, 0);
  EXPECT_GT(stock.cy, 0);
}

TEST(GdiFonts, WithoutAntiAliasingEveryPixelIsTextOrBackground) {
  TextCanvas c(60, 30, MakeFont(-16, FW_NORMAL, u"Tahoma", NONANTIALIASED_QUALITY));
  RECT r{0, 0, 60, 30};
  DrawTextW(c.dc(), u"aQ@", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  int ink = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      std::uint32_t v = c.At(x, y);
      // Stops at the first blended pixel instead of reporting up to 1800 of them.
      ASSERT_TRUE(v == kWhite || v == 0xFF000000u) << x << "," << y;
      ink += v != kWhite;
    }
  EXPECT_GT(ink, 20);
}

TEST(GdiText, DrawsThroughASurfaceContextInsideItsClip) {
  Canvas surface(80, 40);
  surface.FillRaw(kWhite);
  RECT clip{20, 10, 40, 30};
  // The origin (20, 10) is where the context's (0, 0) lies on the surface. The clip is in surface
  // coordinates, as the ink checks below are.
  HDC dc = PlatformCreateSurfaceDC(surface.bitmap(), 20, 10, &clip);
  HFONT f = MakeFont(-16);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  // Adding the origin gives 0 to 80 and 0 to 40, so only the context's clip can keep the wide text
  // within 20 to 40.
  RECT r{-20, -10, 60, 30};  // the whole surface in the child's coordinates
  DrawTextW(dc, u"MMMMMMMM", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT ink{};
  ASSERT_GT(surface.CountNot(kWhite, &ink), 0);
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.right, 40);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 30);
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
}

TEST(GdiText, BadArgumentsFail) {
  Canvas c(4, 4);
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(DrawTextW(c.dc(), nullptr, -1, &r, 0), 0);
  EXPECT_EQ(DrawTextW(c.dc(), u"a", -1, nullptr, 0), 0);
  EXPECT_EQ(DrawTextW(nullptr, u"a", -1, &r, 0), 0);
  SIZE size{};
  // A length of -1 means "up to the terminator" for DrawTextW, but here it is an error.
  EXPECT_FALSE(GetTextExtentPoint32W(c.dc(), u"a", -1, &size));
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

}  // namespace
