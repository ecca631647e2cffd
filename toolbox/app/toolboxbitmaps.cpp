// Recolouring, blitting and transparent drawing with mask bitmaps.
#include "toolbox/app/toolboxbitmaps.h"

#include "platform/win32/base/module.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/gdi/printerdc.h"
#include "toolbox/app/toolboxapp.h"

namespace {

bool SizeOf(HBITMAP bitmap, BITMAP* info) { return GetObjectA(bitmap, sizeof *info, info) != 0; }

// A memory context with a bitmap selected; deletes both unless released.
struct MemoryBitmap {
  HDC fDc = nullptr;
  HBITMAP fBitmap = nullptr;
  HGDIOBJ fOld = nullptr;
  MemoryBitmap(HDC dc, HBITMAP bitmap) : fDc(CreateCompatibleDC(dc)), fBitmap(bitmap) {
    if (fDc && fBitmap) fOld = SelectObject(fDc, fBitmap);
  }
  // The old bitmap goes back in before the context is deleted; the selected bitmap itself is not
  // deleted here and stays with its owner.
  ~MemoryBitmap() {
    if (fDc) {
      if (fOld) SelectObject(fDc, fOld);
      DeleteDC(fDc);
    }
  }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  bool Ok() const { return fDc && fBitmap; }
};

// The same with a bitmap of its own, deleted with it.
struct TemporaryBitmap : MemoryBitmap {
  TemporaryBitmap(HDC dc, HBITMAP bitmap) : MemoryBitmap(dc, bitmap) {}
  ~TemporaryBitmap() {
    // A bitmap can't be deleted while it is selected, and this body runs before the base
    // destructor, so the deselection is done here. Clearing fOld keeps the base from doing it a
    // second time.
    if (fDc && fOld) SelectObject(fDc, fOld);
    fOld = nullptr;
    if (fBitmap) DeleteObject(fBitmap);
  }
  TemporaryBitmap(const TemporaryBitmap&) = delete;
  TemporaryBitmap& operator=(const TemporaryBitmap&) = delete;
};

// One plane of one bit per pixel. Blits between this and a colour bitmap convert through the
// contexts' text and background colours, which is what makes it usable as a mask.
HBITMAP Monochrome(int width, int height) { return CreateBitmap(width, height, 1, 1, nullptr); }

}  // namespace

void RecolourBitmap(HBITMAP bitmap, HDC dc, COLORREF colour) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  BITMAP info{};
  if (!bitmap || !dc || colour == face || !SizeOf(bitmap, &info)) return;
  const int w = info.bmWidth, h = info.bmHeight;
  MemoryBitmap image(dc, bitmap);
  TemporaryBitmap mask(dc, Monochrome(w, h));
  TemporaryBitmap work(dc, CreateCompatibleBitmap(dc, w, h));
  if (!image.Ok() || !mask.Ok() || !work.Ok()) return;
  // Mask bits are 1 where the pixel is the colour (the source's background).
  const COLORREF oldBack = SetBkColor(image.fDc, colour);
  BitBlt(mask.fDc, 0, 0, w, h, image.fDc, 0, 0, SRCCOPY);
  SetBkColor(image.fDc, oldBack);
  HBRUSH brush = CreateSolidBrush(face);
  HGDIOBJ oldBrush = SelectObject(work.fDc, brush);
  PatBlt(work.fDc, 0, 0, w, h, PATCOPY);
  SelectObject(work.fDc, oldBrush);
  DeleteObject(brush);
  // face ^ image, kept only under the mask, ^ image again: the face where
  // the colour was, the image everywhere else.
  BitBlt(work.fDc, 0, 0, w, h, image.fDc, 0, 0, SRCINVERT);
  // Going to colour, a mask bit of 1 becomes the new context's default white background and 0 its
  // default black text colour, so the AND keeps or clears whole pixels. With colour 0x000080 and
  // face 0xD0C8C0, the XOR above gave 0xD0C840; kept here and XORed with 0x000080 again, it is
  // 0xD0C8C0. A cleared pixel XORed with the image is the image.
  BitBlt(work.fDc, 0, 0, w, h, mask.fDc, 0, 0, SRCAND);
  BitBlt(work.fDc, 0, 0, w, h, image.fDc, 0, 0, SRCINVERT);
  BitBlt(image.fDc, 0, 0, w, h, work.fDc, 0, 0, SRCCOPY);
}

void BlitBitmap(HBITMAP bitmap, const DRAWITEMSTRUCT* item) {
  BITMAP info{};
  if (!bitmap || !item || !SizeOf(bitmap, &info)) return;
  MemoryBitmap image(item->hDC, bitmap);
  if (!image.Ok()) return;
  // The extent is the bitmap's own, not rcItem's, so a bitmap larger than the item is drawn past
  // it unless the context clips.
  BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, info.bmWidth, info.bmHeight, image.fDc, 0,
         0, SRCCOPY);
}

void DrawTransparentBitmap(HBITMAP bitmap, HDC dc, COLORREF transparent, int16_t x, int16_t y) {
  if (!bitmap || !dc) return;
  // Looked up on every call: older systems have no SetLayout.
  if (HMODULE gdi = LoadLibraryW(u"GDI32.DLL")) {
    auto setLayout = reinterpret_cast<SETLAYOUTPROC>(GetProcAddress(gdi, "SetLayout"));
    CToolboxApp* app = CToolboxApp::Instance();
    // The layout is not put back afterwards: the caller's context keeps it after the call.
    if (setLayout && app && app->IsRightToLeft()) setLayout(dc, LAYOUT_BITMAPORIENTATIONPRESERVED);
    FreeLibrary(gdi);
  }
  BITMAP info{};
  if (!SizeOf(bitmap, &info)) return;
  MemoryBitmap source(dc, bitmap);
  if (!source.Ok()) return;
  POINT size{info.bmWidth, info.bmHeight};
  DPtoLP(source.fDc, &size, 1);
  SetMapMode(source.fDc, GetMapMode(dc));
  const int w = size.x, h = size.y;
  TemporaryBitmap mask(dc, Monochrome(w, h));
  TemporaryBitmap inverse(dc, Monochrome(w, h));
  TemporaryBitmap work(dc, CreateCompatibleBitmap(dc, w, h));
  TemporaryBitmap save(dc, CreateCompatibleBitmap(dc, w, h));
  if (!mask.Ok() || !inverse.Ok() || !work.Ok() || !save.Ok()) return;
  // The caller's bitmap is itself changed further down, so its pixels are kept here for the last
  // blit to restore.
  BitBlt(save.fDc, 0, 0, w, h, source.fDc, 0, 0, SRCCOPY);
  const COLORREF oldBack = SetBkColor(source.fDc, transparent);
  // In a blit from colour to monochrome, pixels equal to the source's background colour become 1
  // and the others 0; hence the background is set to the transparent colour just before.
  BitBlt(mask.fDc, 0, 0, w, h, source.fDc, 0, 0, SRCCOPY);
  SetBkColor(source.fDc, oldBack);
  BitBlt(inverse.fDc, 0, 0, w, h, mask.fDc, 0, 0, NOTSRCCOPY);
  // The work bitmap starts as what the target shows now, which is what the transparent pixels must
  // end up as.
  BitBlt(work.fDc, 0, 0, w, h, dc, x, y, SRCCOPY);
  // Blackens the target's copy where the picture is opaque.
  BitBlt(work.fDc, 0, 0, w, h, mask.fDc, 0, 0, SRCAND);
  // Blackens the picture where it is transparent.
  BitBlt(source.fDc, 0, 0, w, h, inverse.fDc, 0, 0, SRCAND);
  // At each pixel one side is now black, so the OR takes the other. An opaque (200,100,50) meets
  // black and stays; a transparent pixel, now black, gives way to the target's (10,20,30).
  BitBlt(work.fDc, 0, 0, w, h, source.fDc, 0, 0, SRCPAINT);
  // The finished picture reaches the target in one blit, so no half-drawn stage is seen.
  BitBlt(dc, x, y, w, h, work.fDc, 0, 0, SRCCOPY);
  BitBlt(source.fDc, 0, 0, w, h, save.fDc, 0, 0, SRCCOPY);
}
