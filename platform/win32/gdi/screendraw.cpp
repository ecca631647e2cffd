// Screen drawing of the stand-in GDI: window surfaces, pens, lines, fills,
// mask blits and text on bitmaps, and the window's pixels as PNG.
#include "platform/win32/gdi/screendraw.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdiobjects.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/realfont.h"
#include "platform/win32/gdi/screenpaint.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/shellapi.h"

namespace {

using kvwin::BitmapObject;
using kvwin::BrushObject;
using kvwin::DcObject;
using kvwin::PenObject;

// A window's pixels and the log of what was drawn on them. Both belong to the window and not to a
// context, so a later GetDC finds what an earlier one drew.
struct Surface {
  HBITMAP fBitmap = nullptr;
  std::vector<std::string> fRecords;
};

// Drawing state kept beside the context objects and looked up by handle. The mutex is recursive
// because GDI functions are called while it is held, and those may come back into the functions
// here.
struct ScreenState {
  std::recursive_mutex fMutex;
  std::map<HWND, Surface> fSurfaces;
  std::map<HDC, COLORREF> fBackground;
  std::map<HDC, POINT> fPosition;
  std::map<int, HGDIOBJ> fStock;
  std::map<int, HBRUSH> fSysBrushes;
  std::map<HDC, std::pair<SIZE, SIZE>> fExtents;  // window, viewport
};

// Allocated and never deleted, so drawing calls made while other statics are being destroyed still
// find it.
ScreenState& S() {
  static ScreenState* s = new ScreenState();
  return *s;
}

// The target of a drawing call: the bitmap of a memory (or window)
// context, clipped to the bitmap and the context's clip.
struct Target {
  // Shared owners keep the context and bitmap alive through the drawing call, even if their
  // handles are deleted meanwhile.
  std::shared_ptr<DcObject> fDc;
  std::shared_ptr<BitmapObject> fBitmap;
  RECT fClip{0, 0, 0, 0};
  kvgdi::Image& Image() { return fBitmap->fImage; }
  bool Inside(int x, int y) const {
    return x >= fClip.left && x < fClip.right && y >= fClip.top && y < fClip.bottom;
  }
  // Reads are bounded by the bitmap and not by the clip, while Put stops at the clip; a caller
  // that must stay within the clip has to ask Inside first.
  COLORREF Get(int x, int y) {
    if (x < 0 || y < 0 || x >= Image().width || y >= Image().height) return CLR_INVALID;
    const uint8_t* p = &Image().rgb[(static_cast<size_t>(y) * Image().width + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
  void Put(int x, int y, COLORREF c) {
    if (!Inside(x, y)) return;
    // On a monochrome bitmap pure black stays black and anything else becomes white, so even
    // 0x000001 is stored as 0xFFFFFF.
    if (fBitmap->fMonochrome) c = (c & 0xFFFFFF) == 0 ? 0 : 0xFFFFFF;
    uint8_t* p = &Image().rgb[(static_cast<size_t>(y) * Image().width + x) * 3];
    p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
  }
};

// Fills the target, or returns false for an unknown handle, a context that is not a memory one, or
// one without a bitmap. The drawing calls go through here before they touch a pixel.
bool TargetOf(HDC handle, Target* t) {
  t->fDc = kvwin::FindDc(handle);
  if (!t->fDc || t->fDc->fKind != kvwin::DcKind::kMemory) return false;
  t->fBitmap = kvwin::FindBitmap(t->fDc->fBitmap);
  if (!t->fBitmap) return false;
  // Starts as the whole bitmap and can only shrink, so a point that Inside accepts is a valid
  // pixel index. A clip off the bitmap leaves right at or below left, and then no point passes.
  t->fClip = {0, 0, t->Image().width, t->Image().height};
  RECT clip;
  if (kvwin::ContextClip(handle, &clip))
    t->fClip = {std::max(t->fClip.left, clip.left), std::max(t->fClip.top, clip.top),
                std::min(t->fClip.right, clip.right), std::min(t->fClip.bottom, clip.bottom)};
  return true;
}

std::string Colour(COLORREF c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return b;
}

// Each value brings its own leading space, so 1 and 2 give " 1 2" and callers add no separator
// before them.
std::string Numbers(std::initializer_list<long> values) {
  std::string s;
  for (long v : values) s += " " + std::to_string(v);
  return s;
}

// Adds a line to the log of the window the context came from. Plain memory contexts have no window
// and log nothing; the lines pile up until ResetWindowSurfaces drops the surface.
void Record(const Target& t, const std::string& line) {
  if (!t.fDc || !t.fDc->fWindow) return;
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fSurfaces.find(t.fDc->fWindow);
  if (it != s.fSurfaces.end()) it->second.fRecords.push_back(line);
}

// A context whose pen handle is null or no longer live still draws, with one shared default pen.
// The result is never null.
std::shared_ptr<PenObject> PenOf(const DcObject& dc) {
  auto pen = KvFindHandleOf<PenObject>(dc.fPen);
  if (pen) return pen;
  static auto black = std::make_shared<PenObject>();
  return black;
}

// Falls back to a shared white brush in the same way, so callers can use the result without a
// check.
std::shared_ptr<BrushObject> BrushOf(const DcObject& dc) {
  auto brush = KvFindHandleOf<BrushObject>(dc.fBrush);
  if (brush) return brush;
  static auto white = [] {
    auto b = std::make_shared<BrushObject>();
    b->fColour = 0xFFFFFF;
    return b;
  }();
  return white;
}

// White until SetBkColor stores something for the context.
COLORREF BackgroundOf(HDC dc) {
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fBackground.find(dc);
  return it == s.fBackground.end() ? 0xFFFFFF : it->second;
}

// A logical point of the context in device pixels.
struct Mapping {
  int fMode = MM_TEXT;
  POINT fViewport{0, 0}, fWindow{0, 0};
  SIZE fWindowExt{1, 1}, fViewportExt{1, 1};
  // Multiplies before dividing, in 64 bits, so that large coordinates do not overflow. With window
  // extent 100, viewport extent 200 and viewport origin 10, logical 30 becomes 30 * 200 / 100 + 10
  // = 70.
  POINT ToDevice(POINT p) const {
    return {
        static_cast<LONG>(int64_t(p.x - fWindow.x) * fViewportExt.cx / fWindowExt.cx) + fViewport.x,
        static_cast<LONG>(int64_t(p.y - fWindow.y) * fViewportExt.cy / fWindowExt.cy) +
            fViewport.y};
  }
  // The inverse of ToDevice, up to the fractions both divisions drop. The viewport extent is not
  // zero here: SetExtent refuses zero and MappingOf raises an extent that rounded to zero.
  POINT ToLogical(POINT p) const {
    return {
        static_cast<LONG>(int64_t(p.x - fViewport.x) * fWindowExt.cx / fViewportExt.cx) + fWindow.x,
        static_cast<LONG>(int64_t(p.y - fViewport.y) * fWindowExt.cy / fViewportExt.cy) +
            fWindow.y};
  }
};

Mapping MappingOf(HDC dc) {
  Mapping m;
  kvwin::ContextMapping(dc, &m.fMode, &m.fViewport, &m.fWindow);
  // Extents count in these two modes alone. Those set in another mode stay stored and take effect
  // once the mode changes.
  if (m.fMode != MM_ISOTROPIC && m.fMode != MM_ANISOTROPIC) return m;
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fExtents.find(dc);
  if (it == s.fExtents.end()) return m;
  m.fWindowExt = it->second.first;
  m.fViewportExt = it->second.second;
  if (m.fMode == MM_ISOTROPIC) {
    // One scale both ways: the smaller, each axis keeping its sign.
    const double sx = std::abs(double(m.fViewportExt.cx) / m.fWindowExt.cx);
    const double sy = std::abs(double(m.fViewportExt.cy) / m.fWindowExt.cy);
    // With a window of 100 x 100 and a viewport of 200 x 100 the scales are 2 and 1, so the
    // viewport width is cut to 100.
    if (sx < sy)
      m.fViewportExt.cy = static_cast<LONG>(std::lround(std::abs(m.fWindowExt.cy) * sx)) *
                          (m.fViewportExt.cy < 0 ? -1 : 1) * (m.fWindowExt.cy < 0 ? -1 : 1);
    else if (sy < sx)
      m.fViewportExt.cx = static_cast<LONG>(std::lround(std::abs(m.fWindowExt.cx) * sy)) *
                          (m.fViewportExt.cx < 0 ? -1 : 1) * (m.fWindowExt.cx < 0 ? -1 : 1);
    // A small scale can round an extent away: window 1000 x 1 on viewport 1 x 1 gives a height of
    // 0.001, so 0, and ToLogical would divide by it.
    if (m.fViewportExt.cx == 0) m.fViewportExt.cx = 1;
    if (m.fViewportExt.cy == 0) m.fViewportExt.cy = 1;
  }
  return m;
}

POINT Device(HDC dc, POINT p) { return MappingOf(dc).ToDevice(p); }

// Corners are sorted because a mapping can flip an axis, and the fill loops draw nothing when left
// is past right or top past bottom.
RECT DeviceRect(HDC dc, const RECT& r) {
  const Mapping m = MappingOf(dc);
  const POINT a = m.ToDevice({r.left, r.top}), b = m.ToDevice({r.right, r.bottom});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Bresenham from a to b, the end point excluded; a dotted pen draws every
// other pixel.
void DrawLine(Target& t, const PenObject& pen, POINT a, POINT b) {
  if (pen.fStyle == PS_NULL) return;
  int x = a.x, y = a.y;
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // From (0, 0) to (4, 2) the error starts at 4 - 2 = 2 and the points drawn are (0, 0), (1, 1),
  // (2, 1) and (3, 2). A line whose ends are equal draws nothing.
  int error = dx + dy;
  for (int step = 0; x != b.x || y != b.y; ++step) {
    if (pen.fStyle != PS_DOT || step % 2 == 0) {
      // A wider pen covers a square of its width about each point.
      const int from = -(pen.fWidth / 2), to = from + pen.fWidth;
      for (int oy = from; oy < to; ++oy)
        for (int ox = from; ox < to; ++ox) t.Put(x + ox, y + oy, pen.fColour);
    }
    const int e2 = 2 * error;
    if (e2 >= dy) error += dy, x += sx;
    if (e2 <= dx) error += dx, y += sy;
  }
}

// Pixels whose centres lie inside the polygon (even-odd).
void FillPolygon(Target& t, const POINT* points, int count, COLORREF colour) {
  // Needs at least one point, which the count check in Polygon ensures.
  LONG top = points[0].y, bottom = points[0].y;
  for (int i = 1; i < count; ++i)
    top = std::min(top, points[i].y), bottom = std::max(bottom, points[i].y);
  top = std::max(top, t.fClip.top), bottom = std::min(bottom, t.fClip.bottom);
  std::vector<double> xs;
  for (LONG y = top; y < bottom; ++y) {
    // Rows are tested at half heights while the vertices are whole numbers, so a scan line never
    // passes through a vertex. Each crossing then counts once, horizontal edges drop out, and the
    // division below cannot be by zero.
    const double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < count; ++i) {
      const POINT& p = points[i];
      const POINT& q = points[(i + 1) % count];
      if ((p.y <= cy) == (q.y <= cy)) continue;
      xs.push_back(p.x + (cy - p.y) * (q.x - p.x) / double(q.y - p.y));
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings pair up as entry and exit. A pair at 2.0 and 5.0 fills pixels 2, 3 and 4,
    // so polygons that share an edge do not overlap there.
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      for (LONG x = static_cast<LONG>(xs[k] + 0.5); x < static_cast<LONG>(xs[k + 1] + 0.5); ++x)
        t.Put(x, y, colour);
  }
}

HGDIOBJ MakeStock(int object) {
  switch (object) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: {
      // Indexed by the object number itself, so the shades must stay in the order of the stock
      // brushes, from white at 0 to null at 5.
      static constexpr COLORREF kShades[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0, 0};
      auto b = std::make_shared<BrushObject>();
      b->fColour = kShades[object];
      b->fNull = object == NULL_BRUSH;
      b->fStock = true;
      return KvAddHandle(std::move(b));
    }
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: {
      auto p = std::make_shared<PenObject>();
      p->fColour = object == WHITE_PEN ? 0xFFFFFF : 0;
      p->fStyle = object == NULL_PEN ? PS_NULL : PS_SOLID;
      p->fStock = true;
      return KvAddHandle(std::move(p));
    }
    case DEFAULT_GUI_FONT: {
      // The dialogs' 8-point sans face at 96 pixels an inch.
      LOGFONTW font{};
      // Negative, so it gives the em and not the cell: 8 * 96 / 72 is 10.67, rounded to 11.
      font.lfHeight = -11;
      font.lfWeight = FW_NORMAL;
      HGDIOBJ handle = CreateFontIndirectW(&font);
      if (auto f = kvwin::FindFont(handle)) f->fStock = true;
      return handle;
    }
    case ANSI_FIXED_FONT: {
      // The fixed-pitch face of the ANSI code page.
      LOGFONTW font{};
      font.lfHeight = -13;
      font.lfWeight = FW_NORMAL;
      // FF_MODERN without a face name is what RealFont::Realize answers with the fixed-pitch face.
      font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      HGDIOBJ handle = CreateFontIndirectW(&font);
      if (auto f = kvwin::FindFont(handle)) f->fStock = true;
      return handle;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// Each call makes a new context, but contexts of one window share the window's surface. Pair it
// with ReleaseDC, which also drops the state kept here for the handle.
HDC GetDC(HWND window) {
  // The screen: a context that measures in its fonts and draws nowhere.
  if (!window) return CreateCompatibleDC(nullptr);
  RECT client;
  if (!GetClientRect(window, &client)) return nullptr;
  // At least one pixel each way, because CreateCompatibleBitmap refuses a size of zero and a
  // window may have an empty client area.
  const int width = std::max<LONG>(client.right, 1), height = std::max<LONG>(client.bottom, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  Surface& surface = s.fSurfaces[window];
  auto bitmap = kvwin::FindBitmap(surface.fBitmap);
  // A changed client size starts a new surface in the button-face colour. The old pixels are not
  // carried over, but the records stay.
  if (!bitmap || bitmap->fImage.width != width || bitmap->fImage.height != height) {
    if (surface.fBitmap) DeleteObject(surface.fBitmap);
    surface.fBitmap = CreateCompatibleBitmap(dc, width, height);
    bitmap = kvwin::FindBitmap(surface.fBitmap);
    bitmap->fWindowSurface = true;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (size_t i = 0; i < bitmap->fImage.rgb.size(); i += 3) {
      bitmap->fImage.rgb[i] = GetRValue(face);
      bitmap->fImage.rgb[i + 1] = GetGValue(face);
      bitmap->fImage.rgb[i + 2] = GetBValue(face);
    }
  }
  SelectObject(dc, surface.fBitmap);
  // This link makes the context a window context: Record looks for it before logging a line.
  if (auto object = kvwin::FindDc(dc)) object->fWindow = window;
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  if (!kvwin::FindDc(dc)) return 0;
  {
    ScreenState& s = S();
    std::lock_guard lock(s.fMutex);
    // Handle values may be used again, and a new context with this one must not inherit the old
    // background colour, position or extents.
    s.fBackground.erase(dc);
    s.fPosition.erase(dc);
    s.fExtents.erase(dc);
  }
  return DeleteDC(dc) ? 1 : 0;
}

// Made on first request and remembered, so repeated calls give the same handle. An unknown number
// gives null and is not remembered.
HGDIOBJ GetStockObject(int object) {
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fStock.find(object);
  if (it != s.fStock.end()) return it->second;
  HGDIOBJ made = MakeStock(object);
  if (made) s.fStock[object] = made;
  return made;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style != PS_SOLID && style != PS_DOT && style != PS_NULL) style = PS_SOLID;
  auto p = std::make_shared<PenObject>();
  p->fStyle = style;
  // A width of zero means one pixel, as in the Windows call; negative widths are treated alike.
  p->fWidth = std::max(width, 1);
  p->fColour = colour & 0xFFFFFF;
  return static_cast<HPEN>(KvAddHandle(std::move(p)));
}

HBRUSH GetSysColorBrush(int index) {
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  HBRUSH& brush = s.fSysBrushes[index];
  auto object = KvFindHandleOf<BrushObject>(brush);
  if (!object) {
    auto b = std::make_shared<BrushObject>();
    b->fStock = true;
    brush = static_cast<HBRUSH>(KvAddHandle(b));
    object = b;
  }
  // Set again at each call, so a brush handed out earlier follows a system colour that has changed
  // since.
  object->fColour = GetSysColor(index) & 0xFFFFFF;
  return brush;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void*) {
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, width, height);
  // A monochrome bitmap uses the same three bytes a pixel as the others, with the flag making Put
  // reduce colours. It starts white, where other depths stay black.
  if (auto b = kvwin::FindBitmap(bitmap); b && bitsPerPixel == 1) {
    b->fMonochrome = true;
    std::fill(b->fImage.rgb.begin(), b->fImage.rgb.end(), 0xFF);
  }
  return bitmap;
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  // A numbered resource is an integer carried in the pointer, with no characters behind it, so the
  // wide name can go to the narrow call unchanged.
  return static_cast<HBITMAP>(
      LoadImageA(instance, reinterpret_cast<LPCSTR>(name), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  if (!kvwin::FindDc(dc)) return CLR_INVALID;
  const COLORREF old = BackgroundOf(dc);
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  s.fBackground[dc] = colour & 0xFFFFFF;
  return old;
}

COLORREF GetBkColor(HDC dc) { return kvwin::FindDc(dc) ? BackgroundOf(dc) : CLR_INVALID; }

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!kvwin::FindDc(dc)) return FALSE;
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  // A context that has not moved yet starts at (0, 0). The position is kept in logical units and
  // mapped when a line is drawn, so a mapping change in between moves the start too.
  POINT& at = s.fPosition[dc];
  if (previous) *previous = at;
  at = {x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  Target t;
  if (!TargetOf(dc, &t)) return FALSE;
  POINT from;
  {
    ScreenState& s = S();
    std::lock_guard lock(s.fMutex);
    // Read and advanced in one step under the lock, so a following LineTo goes on from here. A
    // call without a drawable target has returned before this and leaves the position alone.
    from = s.fPosition[dc];
    s.fPosition[dc] = {x, y};
  }
  auto pen = PenOf(*t.fDc);
  DrawLine(t, *pen, Device(dc, from), Device(dc, {x, y}));
  // Logs the logical coordinates, not the device pixels, so the line reads the same whatever the
  // mapping.
  Record(t, "Line" + Numbers({from.x, from.y, x, y}) + " " + Colour(pen->fColour) + " " +
                std::to_string(pen->fStyle));
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  Target t;
  if (!points || count < 2 || !TargetOf(dc, &t)) return FALSE;
  auto brush = BrushOf(*t.fDc);
  auto pen = PenOf(*t.fDc);
  std::vector<POINT> device(points, points + count);
  for (POINT& p : device) p = Device(dc, p);
  // Filled before the outline, so the pen's pixels lie on top of the brush's.
  if (!brush->fNull) FillPolygon(t, device.data(), count, brush->fColour);
  // Each side leaves out its end point, which the next side draws as its start; the modulus closes
  // the figure with a side back to the first point.
  for (int i = 0; i < count; ++i) DrawLine(t, *pen, device[i], device[(i + 1) % count]);
  Record(t, "Polygon " + std::to_string(count) + " " +
                (brush->fNull ? std::string("-") : Colour(brush->fColour)) + " " +
                (pen->fStyle == PS_NULL ? std::string("-") : Colour(pen->fColour)));
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* logical) {
  Target t;
  if (!logical || !TargetOf(dc, &t)) return FALSE;
  const RECT mapped = DeviceRect(dc, *logical);
  const RECT* r = &mapped;
  auto invert = [&](int x, int y) {
    const COLORREF c = t.Get(x, y);
    // Inverting twice restores a pixel, so drawing the same rectangle again takes it off.
    if (c != CLR_INVALID) t.Put(x, y, ~c & 0xFFFFFF);
  };
  // The dots of the edge, every other pixel in a checkerboard from the
  // top-left corner.
  auto dot = [&](LONG x, LONG y) {
    if (((x - r->left) + (y - r->top)) % 2 == 0) invert(x, y);
  };
  for (LONG x = r->left; x < r->right; ++x) {
    dot(x, r->top);
    // In a rectangle one pixel high both edges are the same row, and a second inversion would undo
    // the first. The check in the column loop does the same for one pixel of width.
    if (r->bottom - 1 > r->top) dot(x, r->bottom - 1);
  }
  // Leaves out the top and bottom rows, whose corner dots are already inverted.
  for (LONG y = r->top + 1; y < r->bottom - 1; ++y) {
    dot(r->left, y);
    if (r->right - 1 > r->left) dot(r->right - 1, y);
  }
  Record(t, "FocusRect" + Numbers({logical->left, logical->top, logical->right, logical->bottom}));
  return TRUE;
}

BOOL DrawEdge(HDC dc, RECT* r, UINT edge, UINT flags) {
  Target t;
  if (!r || !TargetOf(dc, &t)) return FALSE;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  RECT at = DeviceRect(dc, *r);
  // Outer, then inner border; a raised one is light at the top left.
  for (int ring = 0; ring < 2; ++ring) {
    const UINT raised = ring == 0 ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
    const UINT sunken = ring == 0 ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
    // A missing ring does not shrink the rectangle, so an inner border asked for alone is drawn at
    // the outside edge.
    if (!(edge & (raised | sunken))) continue;
    const COLORREF topLeft = (edge & raised) ? light : dark;
    const COLORREF bottomRight = (edge & raised) ? dark : light;
    PenObject a, b;
    a.fColour = topLeft, b.fColour = bottomRight;
    // Runs upwards to one row above the top, because DrawLine leaves out its end point and the
    // corner pixel would be missing.
    if (flags & 0x1) DrawLine(t, a, {at.left, at.bottom - 1}, {at.left, at.top - 1});
    if (flags & 0x2) DrawLine(t, a, {at.left, at.top}, {at.right, at.top});
    // The right and bottom sides come after the left and top, so where they meet, at the top right
    // and bottom left, their colour wins.
    if (flags & 0x4) DrawLine(t, b, {at.right - 1, at.top}, {at.right - 1, at.bottom});
    if (flags & 0x8) DrawLine(t, b, {at.left, at.bottom - 1}, {at.right, at.bottom - 1});
    at = {at.left + 1, at.top + 1, at.right - 1, at.bottom - 1};
  }
  Record(t, "Edge" + Numbers({r->left, r->top, r->right, r->bottom, static_cast<long>(edge),
                              static_cast<long>(flags)}));
  return TRUE;
}

BOOL ExtFloodFill(HDC dc, int logicalX, int logicalY, COLORREF colour, UINT type) {
  Target t;
  const POINT at = Device(dc, {logicalX, logicalY});
  const int x = at.x, y = at.y;
  if (!TargetOf(dc, &t) || !t.Inside(x, y)) return FALSE;
  colour &= 0xFFFFFF;
  const COLORREF paint = BrushOf(*t.fDc)->fColour;
  auto fills = [&](int px, int py) {
    const COLORREF c = t.Get(px, py);
    // In surface mode the fill spreads over pixels of the given colour. Otherwise that colour is
    // the border, and pixels already in the brush's colour stop the fill as well.
    return type == FLOODFILLSURFACE ? c == colour : c != colour && c != paint;
  };
  if (!fills(x, y) || (type == FLOODFILLSURFACE && colour == paint)) return FALSE;
  // Marks bound the work to one painting a pixel. Colours alone would not do: a grey brush on a
  // monochrome bitmap is stored as white, and such a pixel could still look unfilled.
  std::vector<uint8_t> seen(static_cast<size_t>(t.Image().width) * t.Image().height, 0);
  // An explicit stack, since recursion over a large area could exhaust the call stack.
  std::vector<POINT> stack{{x, y}};
  while (!stack.empty()) {
    const POINT p = stack.back();
    stack.pop_back();
    // Neighbours are pushed unchecked, so this test has to come before the index into the marks.
    if (!t.Inside(p.x, p.y)) continue;
    uint8_t& mark = seen[static_cast<size_t>(p.y) * t.Image().width + p.x];
    if (mark || !fills(p.x, p.y)) continue;
    mark = 1;
    t.Put(p.x, p.y, paint);
    stack.push_back({p.x + 1, p.y});
    stack.push_back({p.x - 1, p.y});
    stack.push_back({p.x, p.y + 1});
    stack.push_back({p.x, p.y - 1});
  }
  Record(t, "FloodFill" + Numbers({logicalX, logicalY}) + " " + Colour(colour) + " " +
                std::to_string(type));
  return TRUE;
}

namespace {

// Sets the window (first) or viewport extent of the context.
BOOL SetExtent(HDC dc, bool viewport, int x, int y, SIZE* previous) {
  // Zero is refused because the mapping divides by both extents.
  if (!kvwin::FindDc(dc) || x == 0 || y == 0) return FALSE;
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  // Both extents start at 1 x 1, so the first call reports that as the previous value.
  auto [it, fresh] = s.fExtents.try_emplace(dc, SIZE{1, 1}, SIZE{1, 1});
  SIZE& extent = viewport ? it->second.second : it->second.first;
  if (previous) *previous = extent;
  extent = {x, y};
  return TRUE;
}

}  // namespace

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
  return SetExtent(dc, false, x, y, previous);
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
  return SetExtent(dc, true, x, y, previous);
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
  if (!kvwin::FindDc(dc) || (!points && count)) return FALSE;
  // Taken once for the whole array, so the points share one mapping even if the context changes
  // meanwhile.
  const Mapping m = MappingOf(dc);
  for (int i = 0; i < count; ++i) points[i] = m.ToDevice(points[i]);
  return TRUE;
}

BOOL DPtoLP(HDC dc, POINT* points, int count) {
  if (!kvwin::FindDc(dc) || (!points && count)) return FALSE;
  const Mapping m = MappingOf(dc);
  for (int i = 0; i < count; ++i) points[i] = m.ToLogical(points[i]);
  return TRUE;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
  Target to, from;
  if (!TargetOf(target, &to) || width < 0 || height < 0) return FALSE;
  // Inverting the target reads no source, so the source context may be null or without a bitmap
  // then.
  const bool needsSource = rop != DSTINVERT;
  if (needsSource && !TargetOf(source, &from)) return FALSE;
  if (rop != SRCCOPY && rop != SRCAND && rop != SRCINVERT && rop != SRCPAINT && rop != NOTSRCCOPY &&
      rop != DSTINVERT)
    return FALSE;
  // Colour to monochrome: the source's background colour becomes white;
  // monochrome to colour: white becomes the target's background colour and
  // black its text colour.
  const kvgdi::Image copy = needsSource ? from.Image() : kvgdi::Image{};
  const bool toMono = to.fBitmap->fMonochrome;
  const bool fromMono = needsSource && from.fBitmap->fMonochrome;
  const COLORREF sourceBack = needsSource ? BackgroundOf(source) : 0;
  const COLORREF targetBack = BackgroundOf(target), targetText = GetTextColor(target);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const int tx = x + col, ty = y + row;
      if (!to.Inside(tx, ty)) continue;
      COLORREF s = 0;
      if (needsSource) {
        const int sx = sourceX + col, sy = sourceY + row;
        // Target pixels with no source pixel keep their colour.
        if (sx < 0 || sy < 0 || sx >= copy.width || sy >= copy.height) continue;
        const uint8_t* p = &copy.rgb[(static_cast<size_t>(sy) * copy.width + sx) * 3];
        s = RGB(p[0], p[1], p[2]);
        if (toMono && !fromMono) s = s == sourceBack ? 0xFFFFFF : 0;
        if (fromMono && !toMono) s = s ? targetBack : targetText;
      }
      const COLORREF d = to.Get(tx, ty);
      COLORREF r = s;
      // For masks: SRCAND with white keeps the target and with black clears it, while SRCPAINT
      // with black keeps it, so the two in turn lay a picture through a mask.
      switch (rop) {
        case SRCAND:
          r = s & d;
          break;
        case SRCINVERT:
          r = s ^ d;
          break;
        case SRCPAINT:
          r = s | d;
          break;
        case NOTSRCCOPY:
          r = ~s;
          break;
        case DSTINVERT:
          r = ~d;
          break;
        default:
          break;
      }
      // The complements above also set the byte over the colour, which is cut off here.
      to.Put(tx, ty, r & 0xFFFFFF);
    }
  char code[12];
  std::snprintf(code, sizeof code, " %08X", rop);
  Record(to, "Blit" + Numbers({x, y, width, height}) + code);
  return TRUE;
}

namespace {

// The bytes of a resource of the module, empty without one.
std::vector<uint8_t> ResourceBytes(HINSTANCE module, WORD type, WORD number) {
  HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(number), 0);
  const auto* bytes =
      found ? static_cast<const uint8_t*>(LockResource(LoadResource(module, found))) : nullptr;
  return bytes ? std::vector<uint8_t>(bytes, bytes + SizeofResource(module, found))
               : std::vector<uint8_t>();
}

// Little-endian, and 0 past the end, so a cut-off header fails the caller's checks instead of
// being read out of bounds. The top byte is shifted as unsigned to keep it out of the sign bit.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                                    static_cast<uint32_t>(b[at + 3]) << 24)
                            : 0;
}

}  // namespace

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  HINSTANCE module = nullptr;
  WORD number = 0;
  Target t;
  if (!kvwin::IconSource(icon, &module, &number) || !TargetOf(dc, &t)) return FALSE;
  // The group's one entry names the image.
  const std::vector<uint8_t> group = ResourceBytes(module, 14, number);
  // Six bytes of group header and one entry of 14 make 20; the image's number is the entry's last
  // two bytes, at 18.
  if (group.size() < 20) return FALSE;
  const std::vector<uint8_t> image =
      ResourceBytes(module, 3, static_cast<WORD>(group[18] | group[19] << 8));
  // The stated height counts the colour rows and the mask rows together, so a 32-pixel icon says
  // 64.
  const uint32_t header = U32At(image, 0), width = U32At(image, 4), height = U32At(image, 8) / 2;
  const uint32_t bits = image.size() >= 16 ? static_cast<uint32_t>(image[14] | image[15] << 8) : 0;
  uint32_t colours = U32At(image, 32);
  if (colours == 0) colours = 256;
  // Bounding the sizes here keeps the offsets computed from them small, before the length check
  // relies on them.
  if (header < 40 || bits != 8 || width == 0 || height == 0 || width > 256 || height > 256 ||
      colours > 256)
    return FALSE;
  const size_t palette = header, pixels = palette + 4 * size_t{colours};
  // Colour rows are padded to 4 bytes and mask rows to 32 bits. For 32 x 32 with 256 colours and a
  // 40-byte header, the pixels start at 1064, the mask at 2088, and the image needs 2216 bytes.
  const size_t stride = (width + 3) & ~size_t{3}, maskStride = (width + 31) / 32 * 4;
  const size_t mask = pixels + stride * height;
  if (image.size() < mask + maskStride * height) return FALSE;
  if (cx <= 0) cx = static_cast<int>(width);
  if (cy <= 0) cy = static_cast<int>(height);
  for (int j = 0; j < cy; ++j)
    for (int i = 0; i < cx; ++i) {
      // Rows are bottom-up; each target pixel takes its nearest source pixel.
      const size_t sx = static_cast<size_t>(i) * width / static_cast<size_t>(cx);
      const size_t row = height - 1 - static_cast<size_t>(j) * height / static_cast<size_t>(cy);
      // A set mask bit is transparent and leaves the target as it is; the leftmost pixel is the
      // high bit.
      const bool clear = (image[mask + row * maskStride + sx / 8] >> (7 - sx % 8)) & 1;
      if (clear || !(flags & DI_IMAGE)) continue;
      const size_t entry = image[pixels + row * stride + sx];
      // An index past the palette would take bytes of the pixel rows for a colour.
      if (entry >= colours) continue;
      const uint8_t* c = &image[palette + 4 * entry];
      const POINT at = Device(dc, {x + i, y + j});
      // Palette entries are stored blue, green, red.
      t.Put(at.x, at.y, RGB(c[2], c[1], c[0]));
    }
  Record(t, "Icon" + Numbers({x, y, cx, cy}) + " " + std::to_string(number));
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto b = KvFindHandleOf<BrushObject>(brush);
  Target t;
  // Unlike Rectangle, which falls back to a white brush, this fails on a brush handle that is not
  // live. A null brush succeeds and is logged but paints nothing.
  if (!rect || !b || !TargetOf(dc, &t)) return 0;
  const RECT d = DeviceRect(dc, *rect);
  if (!b->fNull)
    for (LONG y = d.top; y < d.bottom; ++y)
      for (LONG x = d.left; x < d.right; ++x) t.Put(x, y, b->fColour);
  Record(t, "FillRect" + Numbers({rect->left, rect->top, rect->right, rect->bottom}) + " " +
                Colour(b->fColour));
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  Target t;
  if (!TargetOf(dc, &t)) return FALSE;
  auto brush = BrushOf(*t.fDc);
  auto pen = PenOf(*t.fDc);
  const RECT d = DeviceRect(dc, RECT{left, top, right, bottom});
  if (!brush->fNull)
    for (LONG y = d.top; y < d.bottom; ++y)
      for (LONG x = d.left; x < d.right; ++x) t.Put(x, y, brush->fColour);
  // An empty rectangle has no outline: its corners, taken one pixel inside the right and bottom,
  // would lie outside it.
  if (pen->fStyle != PS_NULL && d.right > d.left && d.bottom > d.top) {
    const POINT corners[] = {
        {d.left, d.top}, {d.right - 1, d.top}, {d.right - 1, d.bottom - 1}, {d.left, d.bottom - 1}};
    for (int i = 0; i < 4; ++i) DrawLine(t, *pen, corners[i], corners[(i + 1) % 4]);
  }
  Record(t,
         "Rectangle" + Numbers({left, top, right, bottom}) + " " +
             (brush->fNull ? std::string("-") : Colour(brush->fColour)) + " " +
             (pen->fStyle == PS_NULL ? std::string("-")
                                     : Colour(pen->fColour) + " " + std::to_string(pen->fStyle)));
  return TRUE;
}

namespace kvwin {

BOOL TextIntoMemory(HDC handle, DcObject& dc, int logicalX, int logicalY,
                    const std::u16string& text) {
  Target t;
  if (!TargetOf(handle, &t)) return FALSE;
  std::shared_ptr<FontObject> font = SelectedFont(dc);
  // Without a realised font there is nothing to render from.
  if (!font->fReal) return FALSE;
  const POINT origin = Device(handle, {logicalX, logicalY});
  const kvgdi::Image glyphs = font->fReal->Render(text);
  const TEXTMETRICA& m = font->fReal->Metrics();
  // The text's box relative to the reference point, before rotation.
  LONG left = 0, top = 0;
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) that of TA_BOTTOM (8), so
  // the full match must be tested first or centred text would be set right-aligned.
  if ((dc.fAlign & TA_CENTER) == TA_CENTER)
    left = -glyphs.width / 2;
  else if (dc.fAlign & TA_RIGHT)
    left = -glyphs.width;
  if ((dc.fAlign & TA_BASELINE) == TA_BASELINE)
    top = -m.tmAscent;
  else if (dc.fAlign & TA_BOTTOM)
    top = -m.tmHeight;
  const COLORREF ink = GetTextColor(handle), back = BackgroundOf(handle);
  const bool opaque = GetBkMode(handle) == OPAQUE;
  // The rendering is black on white: a pixel darker than half is ink.
  auto sample = [&](LONG col, LONG row, COLORREF* out) {
    // The turned loop asks for many points off the text's box, and this is what leaves them
    // unpainted, even with an opaque background.
    if (col < 0 || row < 0 || col >= glyphs.width || row >= glyphs.height) return false;
    const uint8_t level = glyphs.rgb[(static_cast<size_t>(row) * glyphs.width + col) * 3];
    if (level < 128)
      *out = ink;
    else if (opaque)
      *out = back;
    else
      return false;
    return true;
  };
  // Tenths of a degree to radians: 900 is 90 degrees, a quarter turn.
  const double angle = font->fLogFont.lfEscapement / 10.0 * 3.14159265358979323846 / 180.0;
  COLORREF c = 0;
  // Whole turns take the direct copy, which needs no trigonometry or rounding.
  if (font->fLogFont.lfEscapement % 3600 == 0) {
    for (LONG row = 0; row < glyphs.height; ++row)
      for (LONG col = 0; col < glyphs.width; ++col)
        if (sample(col, row, &c)) t.Put(origin.x + left + col, origin.y + top + row, c);
  } else {
    // Each device pixel of the turned box takes the glyph pixel it came
    // from (counter-clockwise on a screen whose y runs down).
    const double cs = std::cos(angle), sn = std::sin(angle);
    // No corner of the box is farther from the reference point than this sum, whatever the angle.
    const LONG reach = glyphs.width + glyphs.height + std::abs(left) + std::abs(top);
    // Only the pixels the clip lets through are worth turning back.
    const LONG fromX = std::max(-reach, t.fClip.left - origin.x);
    const LONG toX = std::min(reach, t.fClip.right - 1 - origin.x);
    const LONG fromY = std::max(-reach, t.fClip.top - origin.y);
    const LONG toY = std::min(reach, t.fClip.bottom - 1 - origin.y);
    for (LONG dy = fromY; dy <= toY; ++dy)
      for (LONG dx = fromX; dx <= toX; ++dx) {
        // Turns the device offset back into the text's box. At 90 degrees u is -dy and v is dx, so
        // the pixel 5 above the origin reads column 5 and the text runs upwards.
        const double u = dx * cs - dy * sn, v = dx * sn + dy * cs;
        // Floor and not a plain cast, which would draw -0.3 to column 0 and widen the first column
        // and row.
        const LONG col = static_cast<LONG>(std::floor(u)) - left;
        const LONG row = static_cast<LONG>(std::floor(v)) - top;
        if (sample(col, row, &c)) t.Put(origin.x + dx, origin.y + dy, c);
      }
  }
  Record(t, "Text" + Numbers({logicalX, logicalY}) + " \"" + KvToUtf8(text) + "\"");
  return TRUE;
}

BOOL InvertWithBrush(HDC dc, const RECT& rect, COLORREF brush) {
  Target t;
  if (!TargetOf(dc, &t)) return FALSE;
  const RECT d = DeviceRect(dc, rect);
  // An exclusive or, so on a colour bitmap the same call again restores the pixels: 0x123456 with
  // white gives 0xEDCBA9, and with white again 0x123456.
  for (LONG y = d.top; y < d.bottom; ++y)
    for (LONG x = d.left; x < d.right; ++x)
      if (t.Inside(x, y)) t.Put(x, y, (t.Get(x, y) ^ brush) & 0xFFFFFF);
  Record(t, "PatInvert" + Numbers({rect.left, rect.top, rect.right, rect.bottom}) + " " +
                Colour(brush));
  return TRUE;
}

// The log of Record, reached by handle and without needing a drawable bitmap. A context without a
// window is ignored.
void RecordWindowDraw(HDC handle, const std::string& line) {
  std::shared_ptr<DcObject> dc = FindDc(handle);
  if (!dc || !dc->fWindow) return;
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fSurfaces.find(dc->fWindow);
  if (it != s.fSurfaces.end()) it->second.fRecords.push_back(line);
}

// Returns a copy, so the caller can read it while drawing goes on.
std::vector<std::string> WindowDrawRecords(HWND window) {
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fSurfaces.find(window);
  return it == s.fSurfaces.end() ? std::vector<std::string>() : it->second.fRecords;
}

COLORREF WindowPixel(HWND window, int x, int y) {
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fSurfaces.find(window);
  if (it == s.fSurfaces.end()) return CLR_INVALID;
  // Read straight from the surface in client pixels, with no context, mapping or clip involved.
  auto b = FindBitmap(it->second.fBitmap);
  if (!b || x < 0 || y < 0 || x >= b->fImage.width || y >= b->fImage.height) return CLR_INVALID;
  const uint8_t* p = &b->fImage.rgb[(static_cast<size_t>(y) * b->fImage.width + x) * 3];
  return RGB(p[0], p[1], p[2]);
}

bool WriteWindowPng(HWND window, const std::string& path) {
  kvgdi::Image image;
  {
    ScreenState& s = S();
    std::lock_guard lock(s.fMutex);
    auto it = s.fSurfaces.find(window);
    if (it == s.fSurfaces.end()) return false;
    auto b = FindBitmap(it->second.fBitmap);
    if (!b) return false;
    // Copied under the lock, so the conversion and the file write below run without holding up
    // other drawing.
    image = b->fImage;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  // Cairo asks for a flush before its pixels are written directly and for mark_dirty afterwards,
  // or it may use stale contents.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Rows may be padded, so the step between them comes from cairo and not from the width.
  const int stride = cairo_image_surface_get_stride(surface);
  for (LONG y = 0; y < image.height; ++y)
    for (LONG x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      uint8_t* q = data + static_cast<size_t>(y) * stride + 4 * x;
      // Native-endian 0x00RRGGBB words.
      const uint32_t word = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      std::memcpy(q, &word, 4);
    }
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

void ResetWindowSurfaces() {
  ScreenState& s = S();
  std::lock_guard lock(s.fMutex);
  // The bitmaps go before the map that holds their handles. Stock objects and system brushes are
  // kept, so handles already given out for them stay usable.
  for (auto& [window, surface] : s.fSurfaces)
    if (surface.fBitmap) DeleteObject(surface.fBitmap);
  s.fSurfaces.clear();
  s.fBackground.clear();
  s.fPosition.clear();
  s.fExtents.clear();
}

}  // namespace kvwin
