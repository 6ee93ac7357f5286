// Drawing objects: the handle table, bitmaps, contexts, selection, brushes and stock objects.
#include <new>
#include <unordered_map>

#include "gdi_internal.h"
#include "internal.h"

namespace platform::gdi {
namespace {

// Drawing handles have their own range, away from kernel handles and from the small brush
// values that name system colours.
constexpr std::uint32_t kFirstHandle = 0x20000000u;
// New handles stop here. Values go up by 4 from kFirstHandle and are not reused, so a stale handle
// cannot come to name a newer object.
constexpr std::uint32_t kLastHandle = 0x3FFFFFF0u;
constexpr int kSysColours = 27;

// Indexed by the system colour number, so the order matters: entry 5 is white and entry 15 is the
// light grey 192, 192, 192. GetSysColor, the system brushes and SysColourBrush all read it, which
// keeps their colours in step.
const COLORREF kSysColourValues[kSysColours] = {
    RGB(200, 200, 200), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(224, 224, 224), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(255, 255, 255), RGB(0, 0, 0),
};

// The process-wide owner of drawing objects. An entry holds one share of its object; contexts hold
// further shares of their bitmap, font and brush, so erasing an entry ends the handle but not
// necessarily the object. The mutex guards the map, the next value and the selectedIn field of
// bitmaps. The stock, default bitmap and system brush handles are written once, while the table is
// built, and are read afterwards without the lock.
struct Table {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, std::shared_ptr<Object>> objects;
  std::uint32_t next = kFirstHandle;
  HGDIOBJ stock[DEFAULT_GUI_FONT + 1] = {};
  HGDIOBJ defaultBitmap = nullptr;
  HGDIOBJ sysBrushes[kSysColours] = {};
};

// The caller holds the table's lock, or is still building the table. The object is dropped here if
// the range is used up, unless the caller kept a share.
HGDIOBJ InsertLocked(Table& t, std::shared_ptr<Object> object) {
  if (t.next >= kLastHandle) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGDIOBJ(nullptr));
  std::uint32_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return UlongToHandle(value);
}

// The stock flag makes DeleteObject a successful no-op and makes Remove refuse the object. It is
// set before the object can be found in the table.
HGDIOBJ InsertStock(Table& t, std::shared_ptr<Object> object) {
  object->stock = true;
  return InsertLocked(t, std::move(object));
}

std::shared_ptr<Brush> SolidBrush(COLORREF colour, bool null = false) {
  auto b = std::make_shared<Brush>();
  b->colour = colour;
  b->null = null;
  return b;
}

// Never destroyed: contexts may be deleted from exit handlers.
Table& TheTable() {
  // The function-local static makes concurrent first callers wait until the table is complete, so
  // the setup needs no lock. It must insert through the pointer t: calling Insert would enter
  // TheTable again while this static is still being initialised.
  static Table* table = [] {
    auto* t = new Table;
    t->stock[WHITE_BRUSH] = InsertStock(*t, SolidBrush(RGB(255, 255, 255)));
    t->stock[LTGRAY_BRUSH] = InsertStock(*t, SolidBrush(RGB(192, 192, 192)));
    t->stock[GRAY_BRUSH] = InsertStock(*t, SolidBrush(RGB(128, 128, 128)));
    t->stock[DKGRAY_BRUSH] = InsertStock(*t, SolidBrush(RGB(64, 64, 64)));
    t->stock[BLACK_BRUSH] = InsertStock(*t, SolidBrush(RGB(0, 0, 0)));
    t->stock[NULL_BRUSH] = InsertStock(*t, SolidBrush(0, true));
    t->stock[WHITE_PEN] = InsertStock(*t, std::make_shared<Pen>());
    t->stock[BLACK_PEN] = InsertStock(*t, std::make_shared<Pen>());
    t->stock[NULL_PEN] = InsertStock(*t, std::make_shared<Pen>());
    auto font = std::make_shared<Font>();
    font->logfont.lfHeight = -12;
    font->logfont.lfWeight = FW_NORMAL;
    font->logfont.lfQuality = CLEARTYPE_QUALITY;
    std::memcpy(font->logfont.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
    t->stock[SYSTEM_FONT] = InsertStock(*t, font);
    // Both font slots share one handle. Slots that get no handle here stay null, and
    // GetStockObject returns them as null.
    t->stock[DEFAULT_GUI_FONT] = t->stock[SYSTEM_FONT];
    // One brush is made for each system colour up front, so GetSysColorBrush hands out the same
    // handle on repeated calls and callers own nothing.
    for (int i = 0; i < kSysColours; ++i) t->sysBrushes[i] = InsertStock(*t, SolidBrush(kSysColourValues[i]));
    t->defaultBitmap = InsertStock(*t, MakeBitmap(1, 1, Format::Argb32, true, false));
    return t;
  }();
  return *table;
}

// A value wider than 32 bits becomes 0 instead of being cut down, because its low half might match
// a live handle. Zero is below kFirstHandle, so it is not found in the table.
std::uint32_t Key(const void* handle) {
  auto v = reinterpret_cast<std::uintptr_t>(handle);
  return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
}

std::shared_ptr<Object> LookupLocked(Table& t, const void* handle) {
  auto it = t.objects.find(Key(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

// Gives a context its defaults (the caller holds the table's lock).
void InitDc(Table& t, Dc& dc) {
  // Handles and shared pointers are set in pairs: the handle is what SelectObject gives back as
  // the previous object, the pointer is what drawing uses and what keeps the object alive. A pen
  // has no state of its own here, so its handle is enough.
  dc.fontHandle = t.stock[SYSTEM_FONT];
  dc.font = std::static_pointer_cast<Font>(LookupLocked(t, dc.fontHandle));
  dc.brushHandle = t.stock[WHITE_BRUSH];
  dc.brush = std::static_pointer_cast<Brush>(LookupLocked(t, dc.brushHandle));
  dc.penHandle = t.stock[BLACK_PEN];
}

int SysColourIndex(int index) {
  // The flag bit is stripped first, so a plain index and a flagged one give the same entry;
  // anything outside 0 to 26 becomes -1.
  int i = index & ~SYS_COLOR_INDEX_FLAG;
  return i >= 0 && i < kSysColours ? i : -1;
}

}  // namespace

HGDIOBJ Insert(std::shared_ptr<Object> object) {
  // A null object passes through as a null handle and takes no table value.
  if (!object) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return InsertLocked(t, std::move(object));
}

std::shared_ptr<Object> Lookup(const void* handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  // The result is a share, so the object outlives the lock even if another thread deletes its
  // handle meanwhile.
  return LookupLocked(t, handle);
}

bool Remove(const void* handle, Kind kind) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(Key(handle));
  // A wrong kind or a stock object counts as not found, and the entry stays. There is no check for
  // a bitmap still selected in a context; DeleteObject does that.
  if (it == t.objects.end() || it->second->kind != kind || it->second->stock) return false;
  t.objects.erase(it);
  return true;
}

bool SysColourBrush(const void* brush, COLORREF* colour) {
  auto v = reinterpret_cast<std::uintptr_t>(brush) & ~static_cast<std::uintptr_t>(SYS_COLOR_INDEX_FLAG);
  // Zero is no colour, because the values are one above the index: 6 gives entry 5, white. Real
  // handles start far above this range, so the two cannot be confused.
  if (v < 1 || v > kSysColours) return false;
  *colour = kSysColourValues[v - 1];
  return true;
}

std::shared_ptr<Bitmap> MakeBitmap(int width, int height, Format format, bool topDown, bool dibSection) {
  // The product is taken in 64 bits. The sides alone would allow too much: 16384 × 1024 is exactly
  // kMaxPixels and passes, 16384 × 1025 does not.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || std::int64_t(width) * height > kMaxPixels) {
    return Fail(ERROR_INVALID_PARAMETER, std::shared_ptr<Bitmap>());
  }
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->format = format;
  b->topDown = topDown;
  b->dibSection = dibSection;
  // Rows are padded to whole 32-bit words, as the DIB layout requires. Three pixels of 16 bits are
  // 48 bits: (48 + 31) / 32 = 2 words, so 8 bytes with 2 of padding.
  b->stride = ((width * BitsOf(format) + 31) / 32) * 4;
  try {
    b->pixels.assign(static_cast<size_t>(b->stride) * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY, std::shared_ptr<Bitmap>());
  }
  return b;
}

Target TargetOf(const Dc& dc) {
  Target t;
  // The stock 1 x 1 bitmap of a fresh memory context is shared: nothing draws into it.
  if (!dc.bitmap || dc.bitmap->stock) return t;
  // A plain pointer, valid only while the context keeps its share of the bitmap; the caller must
  // hold the context for as long as it uses the target.
  t.bitmap = dc.bitmap.get();
  t.originX = dc.originX;
  t.originY = dc.originY;
  t.clip = RECT{0, 0, dc.bitmap->width, dc.bitmap->height};
  // The context's clip is stored as it was given and may reach outside the bitmap. Intersecting
  // here keeps drawing in bounds, since Get and Put do no checks of their own.
  if (dc.clipped) t.clip = Intersect(t.clip, dc.clip);
  return t;
}

HBITMAP BitmapFromImage(const Image& image) {
  auto b = MakeBitmap(image.width, image.height, Format::Argb32, true, true);
  if (!b) return nullptr;
  // One copy is enough because 32-bit rows have no padding and both sides are top-down. The
  // source's own size sets the length, so image.pixels must hold exactly width × height words.
  std::memcpy(b->pixels.data(), image.pixels.data(), image.pixels.size() * 4);
  return static_cast<HBITMAP>(Insert(b));
}

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::Fail;

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so that a caller sees null after every failure below.
  if (bits != nullptr) *bits = nullptr;
  if (section != nullptr) return Fail(ERROR_NOT_SUPPORTED, HBITMAP(nullptr));
  if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      info->bmiHeader.biPlanes != 1) {
    return Fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  DWORD masks[3] = {0, 0, 0};
  if (h.biCompression == BI_BITFIELDS) {
    // The three masks lie directly behind the 40 bytes of the basic header. Longer header versions
    // keep their mask fields at the same offset, so one read serves both.
    std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER), sizeof(masks));
  }
  Format format;
  if (h.biBitCount == 32 && (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && masks[0] == 0xFF0000u &&
                                                           masks[1] == 0xFF00u && masks[2] == 0xFFu))) {
    format = Format::Argb32;
  } else if (h.biBitCount == 16 && h.biCompression == BI_BITFIELDS && masks[0] == 0xF800u && masks[1] == 0x07E0u &&
             masks[2] == 0x001Fu) {
    format = Format::Rgb565;
  } else if (h.biBitCount == 16 &&
             (h.biCompression == BI_RGB ||
              (h.biCompression == BI_BITFIELDS && masks[0] == 0x7C00u && masks[1] == 0x03E0u && masks[2] == 0x001Fu))) {
    format = Format::Rgb555;
  } else {
    return Fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  }
  // The smallest int has no positive counterpart, so negating it on the next line would overflow.
  if (h.biHeight == INT32_MIN) return Fail(ERROR_INVALID_PARAMETER, HBITMAP(nullptr));
  // A negative height marks a top-down bitmap: -480 gives 480 rows with the first row first in
  // memory. Bitmap::Row hides the difference from drawing code.
  auto b = MakeBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, format, h.biHeight < 0, true);
  if (!b) return nullptr;
  // The caller writes pixels straight through this address, so the vector must not be resized
  // during the bitmap's life.
  void* address = b->pixels.data();
  auto handle = static_cast<HBITMAP>(Insert(b));
  // If the insertion failed, the pixels are freed on return, so the address is handed out only
  // with a valid handle.
  if (handle != nullptr && bits != nullptr) *bits = address;
  return handle;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  auto b = MakeBitmap(width, height, Format::Argb32, true, false);
  return b ? static_cast<HBITMAP>(Insert(b)) : nullptr;
}

HDC CreateCompatibleDC(HDC) {
  Table& t = TheTable();
  auto dc = std::make_shared<Dc>();
  std::lock_guard<std::mutex> lock(t.mutex);
  InitDc(t, *dc);
  dc->bitmapHandle = t.defaultBitmap;
  // A fresh memory context holds the shared 1 x 1 stock bitmap. Its handle gives the first
  // SelectObject a previous bitmap to return, which the caller can select again to release its
  // own.
  dc->bitmap = std::static_pointer_cast<Bitmap>(LookupLocked(t, t.defaultBitmap));
  return static_cast<HDC>(InsertLocked(t, dc));
}

HDC PlatformCreateSurfaceDC(HBITMAP surface, int originX, int originY, const RECT* clip) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto object = LookupLocked(t, surface);
  // The kind is tested by hand because the lock is already held: LookupBitmap would lock the same
  // mutex again and deadlock.
  if (!object || object->kind != Kind::Bitmap || object->stock) return Fail(ERROR_INVALID_HANDLE, HDC(nullptr));
  auto dc = std::make_shared<Dc>();
  InitDc(t, *dc);
  dc->memory = false;
  // selectedIn is left alone, so several surface contexts can draw into one bitmap at once.
  // DeleteObject does not refuse because of them; their shares keep the pixels alive after the
  // handle is gone.
  dc->bitmap = std::static_pointer_cast<Bitmap>(object);
  dc->bitmapHandle = surface;
  dc->originX = originX;
  dc->originY = originY;
  if (clip != nullptr) {
    dc->clipped = true;
    dc->clip = *clip;
  }
  return static_cast<HDC>(InsertLocked(t, dc));
}

BOOL DeleteDC(HDC handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(Key(handle));
  if (it == t.objects.end() || it->second->kind != Kind::Dc) return Fail(ERROR_INVALID_HANDLE, FALSE);
  auto dc = std::static_pointer_cast<Dc>(it->second);
  // Without this the bitmap would keep a pointer to a dead context, and could be neither deleted
  // nor selected elsewhere. The local share of the context keeps it valid until the entry is
  // erased.
  if (dc->memory && dc->bitmap && dc->bitmap->selectedIn == dc.get()) dc->bitmap->selectedIn = nullptr;
  t.objects.erase(it);
  return TRUE;
}

// Swaps the object into the slot for its kind and returns the handle that was there. The whole
// exchange runs under the table's lock, because the check and change of selectedIn must be one
// step for all contexts.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto dcObject = LookupLocked(t, handle);
  auto selected = LookupLocked(t, object);
  if (!dcObject || dcObject->kind != Kind::Dc || !selected) return Fail(ERROR_INVALID_HANDLE, HGDIOBJ(nullptr));
  auto* dc = static_cast<Dc*>(dcObject.get());
  HGDIOBJ previous = nullptr;
  switch (selected->kind) {
    case Kind::Bitmap: {
      auto bitmap = std::static_pointer_cast<Bitmap>(selected);
      // A surface context stays bound to the bitmap it was made for.
      if (!dc->memory) return Fail(ERROR_INVALID_PARAMETER, HGDIOBJ(nullptr));
      // Selecting the current bitmap again must be caught here: its selectedIn already names this
      // context, so the next test would refuse it.
      if (bitmap == dc->bitmap) return dc->bitmapHandle;
      // A bitmap belongs to one memory context at a time. The stock bitmap is exempt, as all fresh
      // contexts share it.
      if (!bitmap->stock && bitmap->selectedIn != nullptr) return Fail(ERROR_INVALID_PARAMETER, HGDIOBJ(nullptr));
      // The old bitmap is released before the slot is overwritten, after which it can be deleted
      // or selected elsewhere.
      if (dc->bitmap && dc->bitmap->selectedIn == dc) dc->bitmap->selectedIn = nullptr;
      previous = dc->bitmapHandle;
      dc->bitmap = bitmap;
      dc->bitmapHandle = object;
      if (!bitmap->stock) bitmap->selectedIn = dc;
      break;
    }
    case Kind::Font:
      previous = dc->fontHandle;
      dc->font = std::static_pointer_cast<Font>(selected);
      dc->fontHandle = object;
      break;
    case Kind::Brush:
      previous = dc->brushHandle;
      dc->brush = std::static_pointer_cast<Brush>(selected);
      dc->brushHandle = object;
      break;
    case Kind::Pen:
      previous = dc->penHandle;
      dc->penHandle = object;
      break;
    default:
      return Fail(ERROR_INVALID_HANDLE, HGDIOBJ(nullptr));
  }
  return previous;
}

BOOL DeleteObject(HGDIOBJ handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(Key(handle));
  // Contexts and image lists leave the table through DeleteDC and ImageList_Destroy.
  if (it == t.objects.end() || it->second->kind == Kind::Dc || it->second->kind == Kind::ImageList) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  // Reports success but keeps the object, so code that deletes whatever it was given does no harm
  // to shared objects.
  if (it->second->stock) return TRUE;
  // The handle stays valid after this refusal; the caller can select another bitmap into the
  // context and try again.
  if (it->second->kind == Kind::Bitmap && static_cast<Bitmap*>(it->second.get())->selectedIn != nullptr) {
    return Fail(kErrorBusy, FALSE);
  }
  // Contexts that still hold a font or brush keep it alive until they select another.
  t.objects.erase(it);
  return TRUE;
}

// Returns the bytes written, or the size needed when buffer is null. Bitmaps and fonts are
// described; other kinds fail as invalid handles.
int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
  auto object = Lookup(handle);
  if (!object) return Fail(ERROR_INVALID_HANDLE, 0);
  if (object->kind == Kind::Bitmap) {
    auto* b = static_cast<Bitmap*>(object.get());
    DIBSECTION ds{};
    ds.dsBm.bmWidth = b->width;
    ds.dsBm.bmHeight = b->height;
    ds.dsBm.bmWidthBytes = b->stride;
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = static_cast<WORD>(BitsOf(b->format));
    ds.dsBm.bmBits = b->pixels.data();
    if (buffer == nullptr) return b->dibSection ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    // A DIB section asked for with a smaller buffer falls through to the plain BITMAP part, so
    // callers that know only that structure still work.
    if (b->dibSection && size >= int(sizeof(DIBSECTION))) {
      ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
      ds.dsBmih.biWidth = b->width;
      // The sign carries the row order, as in CreateDIBSection, so the header can be used to
      // create a matching bitmap.
      ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = ds.dsBm.bmBitsPixel;
      // Both 16-bit formats are reported with explicit masks, even a 5-5-5 section that was
      // created without them.
      ds.dsBmih.biCompression = b->format == Format::Argb32 ? BI_RGB : BI_BITFIELDS;
      ds.dsBmih.biSizeImage = static_cast<DWORD>(b->pixels.size());
      if (b->format == Format::Rgb565) {
        ds.dsBitfields[0] = 0xF800u, ds.dsBitfields[1] = 0x07E0u, ds.dsBitfields[2] = 0x001Fu;
      } else if (b->format == Format::Rgb555) {
        ds.dsBitfields[0] = 0x7C00u, ds.dsBitfields[1] = 0x03E0u, ds.dsBitfields[2] = 0x001Fu;
      }
      std::memcpy(buffer, &ds, sizeof(DIBSECTION));
      return sizeof(DIBSECTION);
    }
    if (size < int(sizeof(BITMAP))) return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::memcpy(buffer, &ds.dsBm, sizeof(BITMAP));
    return sizeof(BITMAP);
  }
  if (object->kind == Kind::Font) {
    if (buffer == nullptr) return sizeof(LOGFONTW);
    if (size < int(sizeof(LOGFONTW))) return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::memcpy(buffer, &static_cast<Font*>(object.get())->logfont, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  return Fail(ERROR_INVALID_HANDLE, 0);
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  auto dc = LookupDc(handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, HGDIOBJ(nullptr));
  switch (type) {
    case OBJ_BITMAP:
      return dc->bitmapHandle;
    case OBJ_FONT:
      return dc->fontHandle;
    case OBJ_BRUSH:
      return dc->brushHandle;
    case OBJ_PEN:
      return dc->penHandle;
    default:
      return Fail(ERROR_INVALID_PARAMETER, HGDIOBJ(nullptr));
  }
}

HGDIOBJ GetStockObject(int object) {
  // Fetching the table builds it on first use. No lock is taken, as the stock handles do not
  // change afterwards.
  Table& t = TheTable();
  if (object < 0 || object > DEFAULT_GUI_FONT) return nullptr;
  return t.stock[object];
}

HBRUSH CreateSolidBrush(COLORREF colour) { return static_cast<HBRUSH>(Insert(SolidBrush(colour & 0xFFFFFFu))); }

DWORD GetSysColor(int index) {
  int i = SysColourIndex(index);
  // An unknown index gives 0, which is also black; GetSysColorBrush returns null instead and so
  // can tell the two apart.
  return i < 0 ? 0 : kSysColourValues[i];
}

HBRUSH GetSysColorBrush(int index) {
  int i = SysColourIndex(index);
  return i < 0 ? nullptr : static_cast<HBRUSH>(TheTable().sysBrushes[i]);
}

namespace {
// Sets or reads one field of a context's state; `failure` for a bad handle.
template <typename T>
T Exchange(HDC handle, T Dc::*field, T value, T failure) {
  auto dc = LookupDc(handle);
  // The table's lock was held just for the lookup. The share in dc, not the lock, keeps the
  // context alive while its field is changed.
  return dc ? std::exchange(dc.get()->*field, value) : Fail(ERROR_INVALID_HANDLE, failure);
}
template <typename T>
T Read(HDC handle, T Dc::*field, T failure) {
  auto dc = LookupDc(handle);
  return dc ? dc.get()->*field : Fail(ERROR_INVALID_HANDLE, failure);
}
}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  // The top byte is cleared, so a stored colour cannot equal CLR_INVALID and the returned previous
  // colour is distinct from a failure.
  return Exchange(dc, &Dc::textColour, colour & 0xFFFFFFu, CLR_INVALID);
}
COLORREF GetTextColor(HDC dc) { return Read(dc, &Dc::textColour, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF colour) { return Exchange(dc, &Dc::bkColour, colour & 0xFFFFFFu, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return Read(dc, &Dc::bkColour, CLR_INVALID); }
int SetBkMode(HDC dc, int mode) {
  // Zero can stand for failure because it is neither of the two accepted modes.
  if (mode != TRANSPARENT && mode != OPAQUE) return Fail(ERROR_INVALID_PARAMETER, 0);
  return Exchange(dc, &Dc::bkMode, mode, 0);
}
int GetBkMode(HDC dc) { return Read(dc, &Dc::bkMode, 0); }
int SetStretchBltMode(HDC dc, int mode) { return Exchange(dc, &Dc::stretchMode, mode, 0); }
