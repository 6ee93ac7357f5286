// typhra-skingen: draws the skin images of the list scenes (row backgrounds, check box,
// radio button and delete check box marks, divider, title bars) into a folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace {

// Paints the skin images in memory as floating-point RGBA and writes each to a file. All drawing
// ends in Image::Blend: Gradient fills rectangles, and Shape turns a signed distance function
// (negative inside, zero on the edge) into smooth coverage. Images with several looks hold their
// frames side by side, in the order in which the row and its mark select them, so that order must
// not change on one side alone. WritePng goes through a bitmap handle and keeps alpha, while
// WriteBmp builds the file by hand and drops it. main writes the files in turn and stops at the
// first failure.
struct Colour {
  float r, g, b, a;
};

// Splits 0xRRGGBB into fractions: 0x3C78D8 gives 60/255, 120/255 and 216/255, about 0.24, 0.47 and
// 0.85.
Colour Hex(unsigned rgb, float a = 1.0f) {
  return Colour{((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}

// Gives x at t = 0 and y at t = 1. t is not clamped, so the caller keeps it in that range.
Colour Mix(Colour x, Colour y, float t) {
  return Colour{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Straight (not premultiplied) RGBA pixels.
class Image {
 public:
  // The pixels start as all zeros, which is fully transparent. The sides are widened before
  // multiplying so the product is not limited to int.
  Image(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height)) {}
  int width() const { return m_width; }
  int height() const { return m_height; }

  // Source-over with coverage in [0, 1].
  void Blend(int x, int y, Colour c, float coverage) {
    // Clips to the whole image, not to a frame, so a caller that draws too wide would paint into
    // the next frame.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0) return;
    Colour& d = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
    float sa = c.a * std::min(coverage, 1.0f);
    float a = sa + d.a * (1 - sa);
    // Nothing visible remains, and the divisions below would be by zero.
    if (a <= 0) {
      d = Colour{0, 0, 0, 0};
      return;
    }
    // Dividing by the new alpha keeps the colour straight. Half coverage of an opaque colour over
    // an empty pixel gives that colour unchanged with alpha 0.5; over opaque white it gives an
    // even mix with alpha 1.
    d.r = (c.r * sa + d.r * d.a * (1 - sa)) / a;
    d.g = (c.g * sa + d.g * d.a * (1 - sa)) / a;
    d.b = (c.b * sa + d.b * d.a * (1 - sa)) / a;
    d.a = a;
  }

  // A vertical gradient over a rectangle.
  void Gradient(int x0, int y0, int w, int h, Colour top, Colour bottom) {
    for (int y = 0; y < h; ++y) {
      // The last row gets exactly the bottom colour: with h = 36, row 35 has t = 35/35. A height
      // of 1 would divide by zero, so it takes the top colour.
      Colour c = Mix(top, bottom, h > 1 ? float(y) / float(h - 1) : 0.0f);
      for (int x = 0; x < w; ++x) Blend(x0 + x, y0 + y, c, 1);
    }
  }

  // Every pixel of frame f (of width fw) whose centre's signed distance to a shape is d
  // gets coverage 0.5 - d (anti-aliased edge one pixel wide).
  template <typename Distance>
  void Shape(int frame, int fw, Colour c, Distance distance) {
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < fw; ++x) {
        // Distances are measured at pixel centres in the frame's own coordinates, so one function
        // serves every frame.
        float d = distance(float(x) + 0.5f, float(y) + 0.5f);
        // A distance of -0.5 or less gives full coverage, 0 gives half and 0.5 or more gives none.
        // Frame 2 of width 22 starts at x = 44.
        Blend(frame * fw + x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
    }
  }

  // The caller owns the bitmap and must free it with DeleteObject; null when it cannot be made.
  HBITMAP ToBitmap() const {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_width;
    // A negative height makes the rows run from the top down, the order of m_pixels.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    auto* out = static_cast<BYTE*>(bits);
    // At four bytes a pixel the rows need no padding, so the whole image can be written in one
    // run, as blue, green, red, alpha.
    for (const Colour& p : m_pixels) {
      *out++ = Byte(p.b);
      *out++ = Byte(p.g);
      *out++ = Byte(p.r);
      *out++ = Byte(p.a);
    }
    return bitmap;
  }

  // Clamps first, so a value slightly out of range cannot wrap round; 0.5 becomes 127.5 and rounds
  // to 128.
  static BYTE Byte(float v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

  // Does no range check, unlike Blend: x and y must lie inside the image.
  const Colour& At(int x, int y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

 private:
  int m_width;
  int m_height;
  std::vector<Colour> m_pixels;
};

// Signed distance to a square with rounded corners. With centre 11, half 9 and radius 3, the point
// (11, 11) gives -6 - 3 = -9, and (20, 11) gives 3 - 3 = 0, which is on the edge.
float RoundedBox(float x, float y, float cx, float cy, float half, float radius) {
  float qx = std::fabs(x - cx) - (half - radius), qy = std::fabs(y - cy) - (half - radius);
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float Segment(float x, float y, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay, wx = x - ax, wy = y - ay;
  // Finds the nearest point of the segment; clamping t gives the stroke round ends. The two end
  // points must differ, or this divides by zero.
  float t = std::clamp((wx * vx + wy * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
  return std::hypot(wx - t * vx, wy - t * vy);
}

// The six looks of a mark: off (normal, pressed, disabled), then on (the same three).
enum class Mark { Check, Delete, Radio };

Image MarkImage(Mark kind) {
  const int size = 22;
  Image image(size * 6, size);
  const float c = size / 2.0f;
  for (int frame = 0; frame < 6; ++frame) {
    // Frame 4, for example, is on with look 1: ticked and pressed.
    bool on = frame >= 3;
    int look = frame % 3;  // 0 normal, 1 pressed, 2 disabled
    Colour border = look == 2 ? Hex(0xC4C4C8) : look == 1 ? Hex(0x2F66C0) : Hex(0x7A7A84);
    Colour face = look == 2 ? Hex(0xF0F0F2) : look == 1 ? Hex(0xDCE6F8) : Hex(0xFFFFFF);
    Colour accent = kind == Mark::Delete ? (look == 2 ? Hex(0xE0B4B4) : look == 1 ? Hex(0xB02828) : Hex(0xD83C3C))
                                         : (look == 2 ? Hex(0xB8C4D8) : look == 1 ? Hex(0x2A5DB0) : Hex(0x3C78D8));
    if (kind == Mark::Radio) {
      // Discs are laid over each other, so the order counts: the face of radius 7.6 leaves a
      // border ring 1.4 wide, and the dot goes on top.
      image.Shape(frame, size, border, [&](float x, float y) { return std::hypot(x - c, y - c) - 9.0f; });
      image.Shape(frame, size, face, [&](float x, float y) { return std::hypot(x - c, y - c) - 7.6f; });
      if (on) image.Shape(frame, size, accent, [&](float x, float y) { return std::hypot(x - c, y - c) - 4.6f; });
      continue;
    }
    // A ticked box is filled with the accent colour throughout; an unticked one gets the border
    // colour and then a smaller face over it.
    image.Shape(frame, size, on ? accent : border, [&](float x, float y) { return RoundedBox(x, y, c, c, 9.0f, 3.0f); });
    if (!on) {
      image.Shape(frame, size, face, [&](float x, float y) { return RoundedBox(x, y, c, c, 7.6f, 2.0f); });
      continue;
    }
    Colour white = Hex(0xFFFFFF);
    if (kind == Mark::Check) {
      image.Shape(frame, size, white, [&](float x, float y) {
        // The smaller distance joins the two strokes into one shape, a tick that meets at (9.5,
        // 15). Subtracting 1.3 makes the strokes 2.6 wide.
        return std::min(Segment(x, y, 6.0f, 11.5f, 9.5f, 15.0f), Segment(x, y, 9.5f, 15.0f, 16.0f, 7.0f)) - 1.3f;
      });
    } else {
      image.Shape(frame, size, white, [&](float x, float y) {
        // The same joining, with two diagonals that cross at the centre (11, 11).
        return std::min(Segment(x, y, 7.0f, 7.0f, 15.0f, 15.0f), Segment(x, y, 15.0f, 7.0f, 7.0f, 15.0f)) - 1.3f;
      });
    }
  }
  return image;
}

// Four looks of a row: normal, pressed, disabled, focused.
Image RowBackground(int frameWidth, int height) {
  Image image(frameWidth * 4, height);
  // Each frame begins at its index times frameWidth; GetDrawState picks frames by these indexes.
  image.Gradient(0, 0, frameWidth, height, Hex(0xFFFFFF), Hex(0xF2F3F6));
  image.Gradient(frameWidth, 0, frameWidth, height, Hex(0x4A86E0), Hex(0x2F66C0));
  image.Gradient(2 * frameWidth, 0, frameWidth, height, Hex(0xECECEE), Hex(0xE4E4E6));
  image.Gradient(3 * frameWidth, 0, frameWidth, height, Hex(0xE6EFFC), Hex(0xD2E1F8));
  return image;
}

// The bar the input options page shows behind a pressed row: the row's pressed look.
Image Highlight(int width, int height) {
  Image image(width, height);
  // Uses the same two colours as the pressed frame in RowBackground; change them together.
  image.Gradient(0, 0, width, height, Hex(0x4A86E0), Hex(0x2F66C0));
  return image;
}

Image TitleBar(int width, int height) {
  Image image(width, height);
  image.Gradient(0, 0, width, height, Hex(0x34598F), Hex(0x1D3557));
  // The light and dark edge lines are opaque and drawn after the body, so they replace its first
  // and last rows.
  image.Gradient(0, 0, width, 1, Hex(0x6A8CC0), Hex(0x6A8CC0));
  image.Gradient(0, height - 1, width, 1, Hex(0x0F1E33), Hex(0x0F1E33));
  return image;
}

bool WritePng(const Image& image, const std::string& path) {
  HBITMAP bitmap = image.ToBitmap();
  bool ok = bitmap != nullptr && PlatformWriteBitmapPngAlpha(bitmap, path.c_str());
  // The bitmap is freed whether or not the file could be written.
  if (bitmap != nullptr) DeleteObject(bitmap);
  return ok;
}

// An uncompressed 24-bit bottom-up BMP.
bool WriteBmp(const Image& image, const std::string& path) {
  int w = image.width(), h = image.height();
  // BMP rows are padded to a multiple of four bytes: a width of 1 needs 3 bytes and takes 4, a
  // width of 5 needs 15 and takes 16.
  int stride = (w * 3 + 3) & ~3;
  // The headers take 14 + 40 = 54 bytes. The zero fill also supplies the row padding and the
  // header fields that are not set below.
  std::vector<unsigned char> file(54 + size_t(stride) * size_t(h), 0);
  auto put32 = [&](size_t at, std::uint32_t v) {
    // Writes the low byte first, as BMP requires, whatever the machine's byte order.
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, std::uint32_t(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(w));
  put32(22, std::uint32_t(h));
  // One plane and 24 bits per pixel; both are 16-bit fields whose high bytes stay zero.
  file[26] = 1;
  file[28] = 24;
  put32(34, std::uint32_t(stride * h));
  for (int y = 0; y < h; ++y) {
    // The top row goes last: with h = 3, y = 0 lands in file row 2.
    unsigned char* row = file.data() + 54 + size_t(h - 1 - y) * size_t(stride);
    for (int x = 0; x < w; ++x) {
      const Colour& p = image.At(x, y);
      // Alpha is not stored, so only opaque images come out as drawn; the divider is one.
      row[3 * x] = Image::Byte(p.b);
      row[3 * x + 1] = Image::Byte(p.g);
      row[3 * x + 2] = Image::Byte(p.r);
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::printf(
        "usage: typhra-skingen FOLDER\n"
        "Draws the list scenes' skin images into FOLDER (a device's \\Windows folder):\n"
        "  common_btn_listitem.png, common_l_btn_listitem.png   row backgrounds, 4 looks\n"
        "      (normal, pressed, disabled, focused) of 240 x 36 and 320 x 36\n"
        "  common_btn_checkbox.png, common_btn_radio.png, common_btn_checkbox_del.png\n"
        "      marks, 6 looks of 22 x 22 (off: normal, pressed, disabled; on: the same)\n"
        "  common_bg_divider_dot.bmp                            the row divider, 1 x 1\n"
        "  common_bg_titlebar_v1.png, common_l_bg_titlebar_v1.png  title bars, 240 x 24\n"
        "      and 320 x 24\n"
        "  common_bg_highlight.png                              a pressed option row, 240 x 40\n");
    // A lone argument that gets here asked for help, which is success; a wrong argument count
    // gives 2.
    return argc == 2 ? 0 : 2;
  }
  std::string folder = argv[1];
  Image divider(1, 1);
  divider.Blend(0, 0, Hex(0xC8C8D0), 1);
  // The chain stops at the first failure; files already written stay in the folder.
  bool ok = WritePng(RowBackground(240, 36), folder + "/common_btn_listitem.png") &&
            WritePng(RowBackground(320, 36), folder + "/common_l_btn_listitem.png") &&
            WritePng(MarkImage(Mark::Check), folder + "/common_btn_checkbox.png") &&
            WritePng(MarkImage(Mark::Radio), folder + "/common_btn_radio.png") &&
            WritePng(MarkImage(Mark::Delete), folder + "/common_btn_checkbox_del.png") &&
            WriteBmp(divider, folder + "/common_bg_divider_dot.bmp") &&
            WritePng(TitleBar(240, 24), folder + "/common_bg_titlebar_v1.png") &&
            WritePng(TitleBar(320, 24), folder + "/common_l_bg_titlebar_v1.png") &&
            WritePng(Highlight(240, 40), folder + "/common_bg_highlight.png");
  if (!ok) {
    std::fprintf(stderr, "typhra-skingen: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
