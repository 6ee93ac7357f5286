// osdimg: draws the floating display's images (the two bubble backgrounds and the chooser's
// background and cells) into a device tree, as PNG files with alpha.
//
// Each image is a rounded rectangle of one colour with a one-pixel rim, edges smoothed by
// 4 x 4 samples per pixel; outside it the image is transparent.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/device.h"
#include "platform/gdi.h"
#include "platform/text.h"

namespace {

const char kUsage[] =
    "usage: osdimg --root DEVICE_ROOT\n"
    "Writes \\Windows\\VF_Hint_1.png (36 x 44, small bubble), VF_Hint_2.png (60 x 52, large\n"
    "bubble), VF_Acc_Bg.png (36 x 40, chooser background), VF_Acc_Focus.png and\n"
    "VF_Acc_Norm.png (24 x 32, selected and other chooser cells) under the device root.\n";

struct Colour {
  unsigned r, g, b, a;
};

struct Shape {
  const char* file;
  int width, height;
  int radius;
  int inset;  // transparent margin around the shape
  Colour fill;
  Colour rim;
};

// The bubbles are dark with light text; the chooser's cells are light (dark text) and the
// selected one green (white text), as the display's default colours expect.
const Shape kShapes[] = {
    {"VF_Hint_1.png", 36, 44, 7, 0, {0x2C, 0x3A, 0x4C, 0xF0}, {0xC8, 0xD4, 0xE0, 0xFF}},
    {"VF_Hint_2.png", 60, 52, 7, 0, {0x2C, 0x3A, 0x4C, 0xF0}, {0xC8, 0xD4, 0xE0, 0xFF}},
    {"VF_Acc_Bg.png", 36, 40, 6, 0, {0x2C, 0x3A, 0x4C, 0xF0}, {0xC8, 0xD4, 0xE0, 0xFF}},
    {"VF_Acc_Focus.png", 24, 32, 4, 1, {0x00, 0xA8, 0x50, 0xFF}, {0x00, 0x70, 0x38, 0xFF}},
    {"VF_Acc_Norm.png", 24, 32, 4, 1, {0xF2, 0xF4, 0xF6, 0xFF}, {0x90, 0x98, 0xA0, 0xFF}},
};

// Whether (x, y) lies inside the rounded rectangle [l, r) x [t, b) with corner radius rad.
bool Inside(double x, double y, double l, double t, double r, double b, double rad) {
  if (x < l || x >= r || y < t || y >= b) return false;
  double cx = x < l + rad ? l + rad : x > r - rad ? r - rad : x;
  double cy = y < t + rad ? t + rad : y > b - rad ? b - rad : y;
  double dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= rad * rad;
}

// Share (0..16) of the pixel's samples inside the shape.
int Coverage(int px, int py, double l, double t, double r, double b, double rad) {
  int n = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      if (Inside(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4, l, t, r, b, rad)) ++n;
    }
  }
  return n;
}

bool Draw(const Shape& shape, const std::string& root) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = shape.width;
  info.bmiHeader.biHeight = -shape.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return false;
  auto* pixels = static_cast<unsigned char*>(bits);
  const double l = shape.inset, t = shape.inset, r = shape.width - shape.inset, b = shape.height - shape.inset;
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      const int outer = Coverage(x, y, l, t, r, b, shape.radius);
      const int inner = Coverage(x, y, l + 1, t + 1, r - 1, b - 1, shape.radius - 1);
      // The rim is what the outer shape covers beyond the inner one.
      const int rim = outer - inner;
      unsigned char* p = pixels + (static_cast<size_t>(y) * shape.width + x) * 4;
      const unsigned a = (inner * shape.fill.a + rim * shape.rim.a) / 16;
      if (a == 0) continue;
      auto mix = [&](unsigned fill, unsigned edge) {
        return static_cast<unsigned char>((inner * shape.fill.a * fill + rim * shape.rim.a * edge) / (16 * a));
      };
      p[0] = mix(shape.fill.b, shape.rim.b);
      p[1] = mix(shape.fill.g, shape.rim.g);
      p[2] = mix(shape.fill.r, shape.rim.r);
      p[3] = static_cast<unsigned char>(a);
    }
  }
  const std::string path = root + "/Windows/" + shape.file;
  const bool ok = PlatformWriteBitmapPngAlpha(bitmap, path.c_str()) != FALSE;
  DeleteObject(bitmap);
  if (!ok) std::fprintf(stderr, "osdimg: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (root.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (const Shape& shape : kShapes) {
    if (!Draw(shape, root)) return 1;
  }
  return 0;
}
