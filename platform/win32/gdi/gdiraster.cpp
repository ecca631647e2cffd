// Pattern fills and layouts of the stand-in GDI.
#include "platform/win32/gdi/gdiraster.h"

#include <map>
#include <mutex>

#include "platform/win32/base/module.h"
#include "platform/win32/gdi/gdiobjects.h"
#include "platform/win32/window/commctrl.h"

namespace {

// Layouts are kept by handle, apart from the context objects, and fMutex guards the map for both
// calls below.
struct LayoutTable {
  std::mutex fMutex;
  std::map<HDC, DWORD> fLayouts;
};

LayoutTable& Layouts() {
  static LayoutTable table;
  return table;
}

}  // namespace

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  std::shared_ptr<kvwin::DcObject> d = kvwin::FindDc(dc);
  if (!d) return FALSE;
  HGDIOBJ brush;
  if (rop == PATCOPY)
    brush = d->fBrush ? d->fBrush : GetStockObject(WHITE_BRUSH);
  else if (rop == BLACKNESS)
    brush = GetStockObject(BLACK_BRUSH);
  else if (rop == WHITENESS)
    brush = GetStockObject(WHITE_BRUSH);
  else if (rop == PATINVERT) {
    // Inverting combines the brush's colour with the pixels already there, so it cannot go through
    // FillRect and answers from here.
    auto b =
        KvFindHandleOf<kvwin::BrushObject>(d->fBrush ? d->fBrush : GetStockObject(WHITE_BRUSH));
    return b ? kvwin::InvertWithBrush(dc, RECT{x, y, x + width, y + height}, b->fColour) : FALSE;
  } else
    return FALSE;
  // The right and bottom edges are exclusive: x 10 with width 5 gives 10 to 15.
  const RECT r{x, y, x + width, y + height};
  return FillRect(dc, &r, static_cast<HBRUSH>(brush)) ? TRUE : FALSE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  *paint = {};
  paint->hdc = GetDC(window);
  // The whole client area is given as the part to paint, whatever was invalidated.
  if (paint->hdc) GetClientRect(window, &paint->rcPaint);
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  // The context came from GetDC in BeginPaint, so each successful BeginPaint needs its EndPaint.
  if (paint && paint->hdc) ReleaseDC(window, paint->hdc);
  return TRUE;
}

DWORD SetLayout(HDC dc, DWORD layout) {
  if (!kvwin::FindDc(dc)) return GDI_ERROR_LAYOUT;
  LayoutTable& t = Layouts();
  std::lock_guard lock(t.fMutex);
  // A context with no layout yet gets an entry of 0 here, so the first call answers 0, as
  // GetLayout would.
  DWORD& slot = t.fLayouts[dc];
  const DWORD old = slot;
  slot = layout;
  return old;
}

DWORD GetLayout(HDC dc) {
  if (!kvwin::FindDc(dc)) return GDI_ERROR_LAYOUT;
  LayoutTable& t = Layouts();
  std::lock_guard lock(t.fMutex);
  auto it = t.fLayouts.find(dc);
  return it == t.fLayouts.end() ? 0 : it->second;
}

namespace kvwin {

namespace {
constexpr char16_t kGdiModule[] = u"GDI32.DLL";
}

void InstallGdi32Module() {
  // Callers find the address by name and must cast it back to SETLAYOUTPROC before the call.
  KvRegisterModule(kGdiModule, {{"SetLayout", reinterpret_cast<FARPROC>(&SetLayout)}});
}

void RemoveGdi32Module() { KvUnregisterModule(kGdiModule); }

}  // namespace kvwin
