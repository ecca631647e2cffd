// Drawing on memory contexts of the stand-in GDI.
#include "platform/win32/gdi/screen.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win32/gdi/gdiobjects.h"

namespace {

std::mutex& ModeMutex() {
  static std::mutex m;
  return m;
}
// Background modes by context; a context without an entry is opaque.
std::map<HDC, int>& Modes() {
  static std::map<HDC, int> modes;
  return modes;
}

// The pixels selected into a memory context, or null.
kvgdi::Image* PixelsOf(HDC handle) {
  // The result is a bare pointer, valid only while something else still owns the bitmap.
  std::shared_ptr<kvwin::DcObject> dc = kvwin::FindDc(handle);
  if (!dc || dc->fKind != kvwin::DcKind::kMemory) return nullptr;
  std::shared_ptr<kvwin::BitmapObject> b = kvwin::FindBitmap(dc->fBitmap);
  return b ? &b->fImage : nullptr;
}

// The bounds check of the pixel calls here: Put drops a point outside the bitmap because this
// returns null.
uint8_t* At(kvgdi::Image& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return nullptr;
  return &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
}

void Put(kvgdi::Image& image, int x, int y, COLORREF c) {
  if (uint8_t* p = At(image, x, y)) p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
  auto b = std::make_shared<kvwin::BitmapObject>();
  b->fImage.width = width;
  b->fImage.height = height;
  // Widened before multiplying, since the largest bitmap takes 32768 x 32768 x 3 bytes, more than
  // an int holds.
  b->fImage.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  return static_cast<HBITMAP>(KvAddHandle(std::move(b)));
}

COLORREF GetPixel(HDC dc, int x, int y) {
  kvgdi::Image* image = PixelsOf(dc);
  const uint8_t* p = image ? At(*image, x, y) : nullptr;
  return p ? RGB(p[0], p[1], p[2]) : CLR_INVALID;
}

// Answers the colour as passed in, so a caller sees CLR_INVALID just when nothing was written.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  kvgdi::Image* image = PixelsOf(dc);
  if (!image || !At(*image, x, y)) return CLR_INVALID;
  Put(*image, x, y, colour);
  return colour;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_shared<kvwin::BrushObject>();
  b->fColour = colour & 0xFFFFFF;
  return static_cast<HBRUSH>(KvAddHandle(std::move(b)));
}

int SetBkMode(HDC dc, int mode) {
  if (!kvwin::FindDc(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  std::lock_guard lock(ModeMutex());
  // The first call on a context inserts OPAQUE and so reports that as the previous mode.
  auto [it, fresh] = Modes().try_emplace(dc, OPAQUE);
  const int previous = it->second;
  it->second = mode;
  return previous;
}

int GetBkMode(HDC dc) {
  if (!kvwin::FindDc(dc)) return 0;
  std::lock_guard lock(ModeMutex());
  auto it = Modes().find(dc);
  return it == Modes().end() ? OPAQUE : it->second;
}

namespace kvwin {

// The source rectangle must lie inside the source image, and the target is clipped to its bitmap
// by Put. A width or height of zero or less copies nothing and still succeeds when a bitmap is
// selected.
BOOL StretchIntoMemory(DcObject& target, int x, int y, int width, int height,
                       const kvgdi::Image& source, int sourceX, int sourceY, int sourceWidth,
                       int sourceHeight) {
  std::shared_ptr<BitmapObject> b = FindBitmap(target.fBitmap);
  if (!b) return FALSE;
  // Copied first because the source may be the target's own bitmap, whose pixels change during the
  // loop.
  const kvgdi::Image copy = source;
  // Nearest pixel of the source for the centre of each target pixel.
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      // Four source columns onto two target columns read columns 1 and 3; the products are taken
      // in 64 bits.
      const int sx = sourceX + static_cast<int>((2LL * col + 1) * sourceWidth / (2LL * width));
      const int sy = sourceY + static_cast<int>((2LL * row + 1) * sourceHeight / (2LL * height));
      const uint8_t* p = &copy.rgb[(static_cast<size_t>(sy) * copy.width + sx) * 3];
      Put(b->fImage, x + col, y + row, RGB(p[0], p[1], p[2]));
    }
  return TRUE;
}

}  // namespace kvwin
