// Image lists: equal-sized images with a transparency mask each.
#include "gdi_internal.h"
#include "internal.h"
#include "platform/imagelist.h"

namespace platform::gdi {
namespace {

// Keeps lists of same-sized images in memory and draws single images through a drawing context. A
// list lives in the shared handle table. Both ways of adding cut a bitmap into cells through
// AddImages and differ in the test that marks a pixel transparent; drawing copies pixels into the
// context's clipped target. The two vectors run in parallel, index for index, so an addition or
// removal must change both under the list's mutex. Cell size and mask flag are set before the
// handle exists and stay fixed, so they can be read without that mutex.
struct ImageList : Object {
  ImageList() : Object(Kind::ImageList) {}
  int cx = 0;
  int cy = 0;
  bool masked = false;
  std::mutex mutex;
  // Each image: cx × cy pixels, and whether each is transparent.
  std::vector<std::vector<std::uint32_t>> images;
  std::vector<std::vector<bool>> transparent;
};

std::shared_ptr<ImageList> LookupList(HIMAGELIST list) {
  auto l = LookupAs<ImageList>(list, Kind::ImageList);
  return l ? l : Fail(ERROR_INVALID_HANDLE, std::shared_ptr<ImageList>());
}

// Cuts a bitmap into images; isTransparent(x, y, pixel) decides each pixel's mask.
template <typename Test>
int AddImages(HIMAGELIST handle, HBITMAP image, Test isTransparent) {
  auto l = LookupList(handle);
  auto b = LookupBitmap(image);
  if (!l || !b) return Fail(ERROR_INVALID_HANDLE, -1);
  std::lock_guard<std::mutex> lock(l->mutex);
  // A bitmap narrower than one cell still gives one image, and columns after the last full cell
  // are dropped: with cx 16, a width of 40 gives 40 / 16 = 2 images.
  int count = std::max(1, b->width / l->cx);
  int first = static_cast<int>(l->images.size());
  for (int n = 0; n < count; ++n) {
    // Cells start as zero pixels marked transparent, so the rows or columns that a small bitmap
    // does not reach stay undrawn in a masked list.
    std::vector<std::uint32_t> pixels(static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy), 0);
    std::vector<bool> clear(pixels.size(), true);
    for (int y = 0; y < l->cy && y < b->height; ++y) {
      for (int x = 0; x < l->cx && n * l->cx + x < b->width; ++x) {
        size_t i = static_cast<size_t>(y) * static_cast<size_t>(l->cx) + static_cast<size_t>(x);
        pixels[i] = b->Get(n * l->cx + x, y);
        // The test gets bitmap coordinates, not cell coordinates, so a mask laid out like the
        // image lines up with it.
        clear[i] = isTransparent(n * l->cx + x, y, pixels[i]);
      }
    }
    l->images.push_back(std::move(pixels));
    l->transparent.push_back(std::move(clear));
  }
  return first;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;
using platform::Fail;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) return Fail(ERROR_INVALID_PARAMETER, HIMAGELIST(nullptr));
  auto l = std::make_shared<ImageList>();
  l->cx = cx;
  l->cy = cy;
  l->masked = (flags & ILC_MASK) != 0;
  return static_cast<HIMAGELIST>(Insert(l));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  // Image lists are not drawing objects for DeleteObject; they leave the table here.
  return Remove(list, Kind::ImageList) ? TRUE : Fail(ERROR_INVALID_HANDLE, FALSE);
}

int ImageList_GetImageCount(HIMAGELIST list) {
  auto l = LookupList(list);
  if (!l) return 0;
  std::lock_guard<std::mutex> lock(l->mutex);
  return static_cast<int>(l->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  auto l = LookupList(list);
  if (!l || cx == nullptr || cy == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  std::shared_ptr<Bitmap> m;
  if (mask != nullptr && !(m = LookupBitmap(mask))) return Fail(ERROR_INVALID_HANDLE, -1);
  return AddImages(list, image, [&](int x, int y, std::uint32_t) {
    // A mask pixel that is not black means transparent. Without a mask, or beyond its edges, the
    // image pixel is opaque.
    return m && x < m->width && y < m->height && (m->Get(x, y) & 0xFFFFFFu) != 0;
  });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour) {
  // The top byte is dropped on both sides of the comparison, so alpha does not affect the match.
  std::uint32_t key = ArgbFromColorRef(maskColour) & 0xFFFFFFu;
  return AddImages(list, image, [&](int, int, std::uint32_t p) { return (p & 0xFFFFFFu) == key; });
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  auto l = LookupList(list);
  if (!l) return FALSE;
  std::lock_guard<std::mutex> lock(l->mutex);
  if (index == -1) {
    l->images.clear();
    l->transparent.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(l->images.size())) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  // Images after the removed one move down by one index.
  l->images.erase(l->images.begin() + index);
  l->transparent.erase(l->transparent.begin() + index);
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT) {
  auto l = LookupList(list);
  auto d = LookupDc(dc);
  if (!l || !d) return Fail(ERROR_INVALID_HANDLE, FALSE);
  std::lock_guard<std::mutex> lock(l->mutex);
  if (index < 0 || index >= static_cast<int>(l->images.size())) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  Target t = TargetOf(*d);
  if (!t) return FALSE;
  const auto& pixels = l->images[static_cast<size_t>(index)];
  const auto& clear = l->transparent[static_cast<size_t>(index)];
  for (int j = 0; j < l->cy; ++j) {
    // The sums are 64-bit so that extreme positions cannot overflow; after the clip tests they fit
    // an int again.
    std::int64_t row = std::int64_t(y) + t.originY + j;
    if (row < t.clip.top || row >= t.clip.bottom) continue;
    for (int i = 0; i < l->cx; ++i) {
      std::int64_t col = std::int64_t(x) + t.originX + i;
      size_t k = static_cast<size_t>(j) * static_cast<size_t>(l->cx) + static_cast<size_t>(i);
      if (col < t.clip.left || col >= t.clip.right || (l->masked && clear[k])) continue;
      t.bitmap->Put(int(col), int(row), pixels[k]);
    }
  }
  return TRUE;
}
