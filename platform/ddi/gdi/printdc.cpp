// The engine side of a printer context.
#include "platform/ddi/gdi/printdc.h"

#include <algorithm>
#include <new>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/gdi/engdraw.h"

namespace kvgdi {

namespace {

// Drives a loaded printer driver through its function table: it enables a device and surface,
// sends the document and page calls, and turns shapes and images into paths and bitmaps for the
// driver. Drawing methods hand their work to Play as a callable, which runs at once or, on a
// banding surface, is kept with the pen, brush and clip of that moment. EndPage replays the kept
// calls band by band, with fOffset moving them to the band's origin. The order is StartDoc,
// StartPage, drawing, EndPage, EndDoc; the destructor aborts a document still open and undoes the
// setup in reverse.
constexpr MIX kCopyPen = 0x0D0D;  // R2_COPYPEN in both halves
// The four Bezier segments of an ellipse use this fraction of the radii
// for their control points (4/3 (sqrt 2 - 1)).
constexpr double kKappa = 0.5522847498;

using EnablePDEVFn = DHPDEV (*)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*,
                                HDEV, LPWSTR, HANDLE);
using CompletePDEVFn = void (*)(DHPDEV, HDEV);
using DisablePDEVFn = void (*)(DHPDEV);
using EnableSurfaceFn = HSURF (*)(DHPDEV);
using DisableSurfaceFn = void (*)(DHPDEV);
using StartDocFn = BOOL (*)(SURFOBJ*, LPWSTR, DWORD);
using EndDocFn = BOOL (*)(SURFOBJ*, FLONG);
using PageFn = BOOL (*)(SURFOBJ*);
using StrokePathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                              LINEATTRS*, MIX);
using FillPathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using StrokeAndFillPathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                     BRUSHOBJ*, POINTL*, MIX, FLONG);
using StretchBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                              POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
using BandFn = BOOL (*)(SURFOBJ*, POINTL*);
// The most bands one page may take before the context gives up on it.
constexpr int kMaxBands = 1 << 16;

struct PathDeleter {
  void operator()(PATHOBJ* p) const { EngDeletePath(p); }
};
using Path = std::unique_ptr<PATHOBJ, PathDeleter>;
struct ClipDeleter {
  void operator()(CLIPOBJ* c) const { EngDeleteClip(c); }
};
using Clip = std::unique_ptr<CLIPOBJ, ClipDeleter>;

// The offset is subtracted before the conversion to fixed point: with offset (0, 100), the point
// (10, 120) enters the path as (10, 20). The result is null when the path cannot be created, which
// Draw tests for, and a path without runs when there are no points. A Bezier list needs one start
// point plus three a segment, since the append refuses other counts.
Path MakePath(const std::vector<Point>& points, bool beziers, bool close, POINTL offset = {0, 0}) {
  Path path(EngCreatePath());
  if (!path || points.empty()) return path;
  auto at = [offset](const Point& p) { return Fix(p.x - offset.x, p.y - offset.y); };
  PATHOBJ_bMoveTo(path.get(), at(points[0]));
  std::vector<POINTFIX> rest;
  for (size_t i = 1; i < points.size(); ++i) rest.push_back(at(points[i]));
  if (!rest.empty()) {
    const ULONG n = static_cast<ULONG>(rest.size());
    if (beziers)
      PATHOBJ_bPolyBezierTo(path.get(), rest.data(), n);
    else
      PATHOBJ_bPolyLineTo(path.get(), rest.data(), n);
  }
  if (close) PATHOBJ_bCloseFigure(path.get());
  return path;
}

}  // namespace

// --- Driver -----------------------------------------------------------------

std::unique_ptr<PrinterDriver> PrinterDriver::Enable(EnableDriverFunction enable,
                                                     DisableDriverFunction disable) {
  if (!enable) return nullptr;
  std::unique_ptr<PrinterDriver> driver(new PrinterDriver());
  if (!enable(kEngineVersion, sizeof(DRVENABLEDATA), &driver->fData) || !driver->fData.pdrvfn)
    return nullptr;
  // Set only after the driver has accepted, so that destroying a refused driver object does not
  // call it.
  driver->fDisable = disable;
  return driver;
}

PrinterDriver::~PrinterDriver() {
  if (fDisable) fDisable();
}

// Searches the table in order and takes the first match. A driver may leave functions out, so
// callers test the result for null before they call it.
PFN PrinterDriver::Function(ULONG index) const {
  for (ULONG i = 0; i < fData.c; ++i)
    if (fData.pdrvfn[i].iFunc == index) return fData.pdrvfn[i].pfn;
  return nullptr;
}

// --- Printer context --------------------------------------------------------

PrinterDC::PrinterDC(const PrinterDriver& driver) : fDriver(driver) {}

std::unique_ptr<PrinterDC> PrinterDC::Create(const PrinterDriver& driver, HANDLE printer,
                                             const std::u16string& printerName,
                                             const std::vector<uint8_t>& devmode, ULONG* error) {
  if (error) *error = 0;
  // From here on an early return destroys dc, and the destructor releases whatever has been set up
  // so far.
  std::unique_ptr<PrinterDC> dc(new PrinterDC(driver));
  auto enable = driver.As<EnablePDEVFn>(INDEX_DrvEnablePDEV);
  auto complete = driver.As<CompletePDEVFn>(INDEX_DrvCompletePDEV);
  auto surface = driver.As<EnableSurfaceFn>(INDEX_DrvEnableSurface);
  if (!enable || !complete || !surface) return nullptr;
  dc->fHdev = kvddi::CreateDevice(printer);
  // The driver takes the name and the DEVMODE through non-const pointers, so it is given local
  // copies rather than the caller's data.
  std::u16string name = printerName;
  std::vector<uint8_t> dm = devmode;
  // Cleared first, so that an error read after a refusal does not stem from earlier work.
  EngSetLastError(0);
  dc->fPdev = enable(dm.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0,
                     nullptr, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&dc->fInfo),
                     sizeof(DEVINFO), &dc->fDevInfo, dc->fHdev, name.data(), printer);
  if (!dc->fPdev) {
    if (error) *error = EngGetLastError();
    return nullptr;
  }
  complete(dc->fPdev, dc->fHdev);
  // The mode can be read only once the driver has filled in the DEVINFO. Brushes and image
  // translations take their colour order from it.
  dc->fPaletteMode = PaletteModeOf(dc->fDevInfo.hpalDefault);
  dc->fSurface = surface(dc->fPdev);
  dc->fSurfaceObject = dc->fSurface ? EngLockSurface(dc->fSurface) : nullptr;
  if (!dc->fSurfaceObject) {
    // Read before the return destroys dc, because that clean-up calls into the driver and could
    // change the last error.
    if (error) *error = EngGetLastError();
    return nullptr;
  }
  // The engine ties the device surface to the PDEV that made it.
  dc->fSurfaceObject->dhpdev = dc->fPdev;
  dc->fBanding = kvddi::IsBandingSurface(dc->fSurface);
  // Cosmetic style units as the device describes them.
  if (dc->fInfo.xStyleStep > 0 && dc->fInfo.denStyleStep > 0)
    SetCosmeticStyleUnit(dc->fHdev, double(dc->fInfo.denStyleStep) / dc->fInfo.xStyleStep);
  return dc;
}

// Each step tests the field that Create set for it, so a half-made context is released correctly
// too. The order matters: the document ends while the surface is still locked, and the surface
// goes before the PDEV that made it.
PrinterDC::~PrinterDC() {
  if (fInDocument) EndDoc(true);
  if (fSurfaceObject) EngUnlockSurface(fSurfaceObject);
  if (fSurface)
    if (auto disable = fDriver.As<DisableSurfaceFn>(INDEX_DrvDisableSurface)) disable(fPdev);
  if (fPdev)
    if (auto disable = fDriver.As<DisablePDEVFn>(INDEX_DrvDisablePDEV)) disable(fPdev);
  if (fHdev) {
    SetCosmeticStyleUnit(fHdev, 0);
    kvddi::DeleteDevice(fHdev);
  }
}

bool PrinterDC::StartDoc(const std::u16string& name, DWORD jobId) {
  auto start = fDriver.As<StartDocFn>(INDEX_DrvStartDoc);
  std::u16string copy = name;
  if (!start || !start(fSurfaceObject, copy.data(), jobId)) return false;
  // Set only when the driver accepted the document, so the destructor does not abort one that
  // never started.
  fInDocument = true;
  return true;
}

bool PrinterDC::StartPage() {
  auto start = fDriver.As<PageFn>(INDEX_DrvStartPage);
  fInPage = start && start(fSurfaceObject);
  return fInPage;
}

bool PrinterDC::EndPage() {
  auto send = fDriver.As<PageFn>(INDEX_DrvSendPage);
  fInPage = false;
  // The bands are played before the page is sent, and the outcome is held in a variable so that a
  // failed band does not keep DrvSendPage from being called. The failure still shows in the
  // result.
  const bool played = PlayBands();
  return send && send(fSurfaceObject) && played;
}

bool PrinterDC::EndDoc(bool abort) {
  auto end = fDriver.As<EndDocFn>(INDEX_DrvEndDoc);
  // Cleared whatever the driver answers, so the destructor does not end the same document twice.
  fInDocument = false;
  fInPage = false;
  return end && end(fSurfaceObject, abort ? ED_ABORTDOC : 0);
}

ULONG PrinterDC::Escape(ULONG escape, const void* in, ULONG inSize, void* out, ULONG outSize) {
  using EscapeFn = ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
  auto call = fDriver.As<EscapeFn>(INDEX_DrvEscape);
  return call ? call(fSurfaceObject, escape, inSize, const_cast<void*>(in), outSize, out) : 0;
}

ULONG PrinterDC::DrawEscape(ULONG escape, const void* in, ULONG inSize) {
  using DrawEscapeFn = ULONG (*)(SURFOBJ*, ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID);
  auto call = fDriver.As<DrawEscapeFn>(INDEX_DrvDrawEscape);
  if (!call) return 0;
  // The drawing escape gets the whole surface as its rectangle, or an empty one when there is no
  // surface object.
  RECTL page{0, 0, fSurfaceObject ? fSurfaceObject->sizlBitmap.cx : 0,
             fSurfaceObject ? fSurfaceObject->sizlBitmap.cy : 0};
  return call(fSurfaceObject, escape, nullptr, &page, inSize, const_cast<void*>(in));
}

ULONG PrinterDC::FontManagement(ULONG mode, const void* in, ULONG inSize, void* out,
                                ULONG outSize) {
  using FontManagementFn = ULONG (*)(SURFOBJ*, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
  auto call = fDriver.As<FontManagementFn>(INDEX_DrvFontManagement);
  return call ? call(fSurfaceObject, nullptr, mode, inSize, const_cast<void*>(in), outSize, out)
              : 0;
}

// A width below 1 becomes 1, which Draw treats as cosmetic. Clearing the dashes makes the pen
// solid again, and SetDashedPen relies on it to start from an empty list.
void PrinterDC::SetPen(ULONG colour, LONG width) {
  fPen = true;
  fPenColour = colour & 0xFFFFFF;
  fPenWidth = std::max<LONG>(width, 1);
  fDashes.clear();
}
void PrinterDC::SetNoPen() { fPen = false; }
// Kind 0 selects the solid colour. A hatch or pattern chosen earlier stays stored but is not used.
void PrinterDC::SetBrush(ULONG colour) {
  fBrush = true;
  fBrushKind = 0;
  fBrushColour = colour & 0xFFFFFF;
}
void PrinterDC::SetNoBrush() { fBrush = false; }

void PrinterDC::SetDashedPen(ULONG colour, LONG width, const std::vector<LONG>& style) {
  SetPen(colour, width);
  // Entries outside the range are clamped rather than refused: -5 becomes 0 and 40000 becomes
  // 32767.
  for (LONG entry : style) fDashes.push_back(std::clamp<LONG>(entry, 0, 32767));
}

void PrinterDC::SetHatchBrush(ULONG style, ULONG colour) {
  fBrush = true;
  fBrushKind = 1;
  fHatch = style;
  fBrushColour = colour & 0xFFFFFF;
}

void PrinterDC::SetPatternBrush(const Image& pattern) {
  // An image that is empty, larger than 256 pixels a side or of the wrong byte count is ignored,
  // and the brush set before stays in force. A 2 by 2 pattern needs exactly 12 bytes.
  if (pattern.width <= 0 || pattern.height <= 0 || pattern.width > 256 || pattern.height > 256 ||
      pattern.rgb.size() != size_t(pattern.width) * size_t(pattern.height) * 3)
    return;
  fBrush = true;
  fBrushKind = 2;
  // The copy is shared and constant, so each kept call's snapshot copies a pointer and not the
  // pixels, and a later brush cannot alter it.
  fPattern = std::make_shared<const Image>(pattern);
}

void PrinterDC::SetClipRegion(const std::vector<RECTL>& rectangles) { fClip = rectangles; }

// --- Kept calls and bands ----------------------------------------------------------

struct PrinterDC::Snapshot {
  // Play fills these fields by position, so their order must match its two initialiser lists.
  bool pen;
  ULONG penColour;
  LONG penWidth;
  std::vector<LONG> dashes;
  bool brush;
  ULONG brushColour;
  int brushKind;
  ULONG hatch;
  std::shared_ptr<const Image> pattern;
  std::vector<RECTL> clip;
};

// Uses the pen as it is at the time of the call, so it must run before the pen changes. With a pen
// of width 3 the box grows by 5 on each side: points (10, 10) and (20, 30) give (5, 5, 25, 35). An
// empty list gives the zero rectangle, without growth.
RECTL PrinterDC::BoundsOf(const std::vector<Point>& points) const {
  RECTL b{0, 0, 0, 0};
  if (points.empty()) return b;
  b = RECTL{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    b.left = std::min(b.left, p.x), b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x), b.bottom = std::max(b.bottom, p.y);
  }
  // Room for the pen and for pixels a fill's edges reach.
  const LONG grow = (fPen ? fPenWidth : 0) + 2;
  return RECTL{b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};
}

// Without banding the result is the driver's own. With banding it is true as soon as the call is
// kept, and a failure comes out later through the result of EndPage.
bool PrinterDC::Play(const RECTL& bounds, std::function<bool()> call) {
  if (!fBanding) return call();
  Snapshot state{fPen,         fPenColour, fPenWidth, fDashes,  fBrush,
                 fBrushColour, fBrushKind, fHatch,    fPattern, fClip};
  // The callable outlives the drawing method that made it and may run several times, so it must
  // own what it uses. std::function also needs it to be copyable, which is why bitmaps and
  // palettes are held by shared pointers.
  fJournal.push_back(Kept{bounds, [this, state = std::move(state), call = std::move(call)] {
                            // The current state is put aside and restored after the call, so that
                            // replaying a page leaves the pen, brush and clip as the application
                            // last set them.
                            Snapshot saved{fPen,         fPenColour, fPenWidth, fDashes,  fBrush,
                                           fBrushColour, fBrushKind, fHatch,    fPattern, fClip};
                            auto load = [this](const Snapshot& s) {
                              fPen = s.pen, fPenColour = s.penColour, fPenWidth = s.penWidth,
                              fDashes = s.dashes;
                              fBrush = s.brush, fBrushColour = s.brushColour,
                              fBrushKind = s.brushKind;
                              fHatch = s.hatch, fPattern = s.pattern, fClip = s.clip;
                            };
                            load(state);
                            const bool ok = call();
                            load(saved);
                            return ok;
                          }});
  return true;
}

bool PrinterDC::PlayBands() {
  if (!fBanding) return true;
  std::vector<Kept> journal;
  // Emptying the journal first drops this page's calls on every way out, so none of them can show
  // up on the next page.
  journal.swap(fJournal);
  auto start = fDriver.As<BandFn>(INDEX_DrvStartBanding);
  auto next = fDriver.As<BandFn>(INDEX_DrvNextBand);
  POINTL origin{-1, -1};
  if (!start || !next || !start(fSurfaceObject, &origin)) return false;
  bool ok = true;
  // The driver writes the origin of the next band into origin; (-1, -1) says that none is left. If
  // that is the answer to the start call, nothing is played.
  for (int band = 0; origin.x != -1 || origin.y != -1; ++band) {
    // Stops a driver that never reports the last band from holding the page in an endless loop.
    if (band >= kMaxBands) return false;
    fOffset = origin;
    // As the engine plays a band, it leaves out the calls that miss it: the
    // band is as tall as the bitmap the driver draws it in.
    const LONG rows = kvddi::AssociatedBitmapSize(fHdev).cy;
    for (Kept& kept : journal) {
      // Only the vertical extent is tested. With 100 rows and an origin at y 200 the band covers
      // 200 to 299: a call with bottom 200 is left out, one with top 299 is played. When the
      // height is not known to be above 0, nothing is left out.
      if (rows > 0 && (kept.bounds.bottom <= origin.y || kept.bounds.top >= origin.y + rows))
        continue;
      // The call stands first in the expression, so the remaining calls are still played after one
      // has failed.
      ok = kept.call() && ok;
    }
    // Set back before the next band is asked for, so the offset is zero on every return and
    // outside the replay.
    fOffset = POINTL{0, 0};
    if (!next(fSurfaceObject, &origin)) return false;
  }
  return ok;
}

// --- Drawing ---------------------------------------------------------------------------

std::unique_ptr<Brush> PrinterDC::MakeFillBrush() const {
  std::unique_ptr<Brush> brush;
  if (fBrushKind == 1) {
    brush = MakeHatchBrush(fHatch, fBrushColour, 0xFFFFFF);
  } else if (fBrushKind == 2 && fPattern) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{fPattern->width, fPattern->height}, 0, BMF_24BPP,
                                     BMF_TOPDOWN, nullptr);
    if (!bitmap) return nullptr;
    HSURF handle = reinterpret_cast<HSURF>(bitmap);
    if (SURFOBJ* pattern = EngLockSurface(handle)) {
      for (LONG y = 0; y < fPattern->height; ++y)
        for (LONG x = 0; x < fPattern->width; ++x) {
          // Three bytes a pixel, without padding between rows: in a pattern 4 wide, the pixel at x
          // 2, y 1 starts at byte (4 + 2) * 3 = 18.
          const uint8_t* p = fPattern->rgb.data() + (size_t(y) * size_t(fPattern->width) + x) * 3;
          // Packs red into bits 16 to 23 and blue into the low byte, so the bytes 10, 20, 30 (hex)
          // become 0x102030.
          WritePixel(pattern, x, y, (ULONG{p[0]} << 16) | (ULONG{p[1]} << 8) | p[2]);
        }
      brush = MakePatternBrush(pattern, nullptr);
      EngUnlockSurface(pattern);
    }
    // Reached whether or not the lock succeeded, so the temporary bitmap does not leak. After a
    // failed lock the brush is still null, and Draw reports failure.
    EngDeleteSurface(handle);
  } else {
    brush = std::make_unique<Brush>(fBrushColour, fPaletteMode);
  }
  // This value marks a brush that has no single solid colour. Such a brush needs the driver's
  // realize function and the target surface; a solid one is complete already.
  if (brush && brush->iSolidColor == 0xFFFFFFFF) {
    brush->realize = fDriver.As<Brush::RealizeFunction>(INDEX_DrvRealizeBrush);
    brush->realizeTarget = fSurfaceObject;
    // A device whose palette holds red in the low byte reads the pattern's
    // colours in that form: a hatch's table as it is handed over, the
    // 24-bit pixels (blue in the low byte) through the translation.
    if (fPaletteMode == PAL_RGB) {
      for (ULONG& entry : brush->translationEntries) entry = DeviceColourOf(PAL_RGB, entry);
      if (brush->translationEntries.empty()) brush->translation.iSrcType = PAL_BGR;
      brush->translation.iDstType = PAL_RGB;
    }
  }
  return brush;
}

CLIPOBJ* PrinterDC::MakeCallClip() const {
  // The region is kept in page coordinates and moved to the band for each call: a rectangle with
  // top 250 starts at 50 in a band whose origin is at y 200. The caller owns the returned clip.
  std::vector<RECTL> moved;
  for (const RECTL& r : fClip)
    moved.push_back(
        RECTL{r.left - fOffset.x, r.top - fOffset.y, r.right - fOffset.x, r.bottom - fOffset.y});
  CLIPOBJ* clip = MakeClip(moved);
  // Without a region of its own the call is bounded by the device's full resolution in pixels.
  if (clip && fClip.empty())
    clip->rclBounds =
        RECTL{0, 0, static_cast<LONG>(fInfo.ulHorzRes), static_cast<LONG>(fInfo.ulVertRes)};
  return clip;
}

bool PrinterDC::Draw(PATHOBJ* path, bool fill, bool stroke) {
  if (!path) return false;
  // Drawing needs both the caller's request and a brush or pen that is switched on.
  fill = fill && fBrush;
  stroke = stroke && fPen;
  // With neither left there is nothing to do, which counts as success: a polyline without a pen
  // returns true.
  if (!fill && !stroke) return true;
  Clip clip(MakeCallClip());
  if (!clip) return false;
  std::unique_ptr<Brush> fillBrush = fill ? MakeFillBrush() : nullptr;
  if (fill && !fillBrush) return false;
  Brush penBrush(fPenColour, fPaletteMode);
  LINEATTRS line{};
  line.iJoin = JOIN_ROUND;
  line.iEndCap = ENDCAP_ROUND;
  // line.pstyle points into this vector, so it must live until the driver's call has returned.
  std::vector<FLOAT_LONG> style(fDashes.size());
  // The width decides which member of the FLOAT_LONG union is used. Dashes 10 and 5 are stored as
  // floats for a pen 4 wide and as integers for a pen 1 wide; setting the wrong member would hand
  // the driver meaningless lengths.
  if (fPenWidth > 1) {
    line.fl = LA_GEOMETRIC;
    line.elWidth.e = static_cast<FLOATL>(fPenWidth);
    for (size_t i = 0; i < fDashes.size(); ++i) style[i].e = static_cast<FLOATL>(fDashes[i]);
  } else {
    line.elWidth.l = 1;
    for (size_t i = 0; i < fDashes.size(); ++i) style[i].l = fDashes[i];
  }
  if (!style.empty()) {
    // Added with an or, because LA_GEOMETRIC may already be set for a wide pen.
    line.fl |= LA_STYLED;
    line.cstyle = static_cast<ULONG>(style.size());
    line.pstyle = style.data();
  }
  line.eMiterLimit = 10.0f;
  POINTL origin{0, 0};
  // A shape with both outline and interior goes to the driver as one call, with the pen and fill
  // brushes side by side.
  if (fill && stroke) {
    auto both = fDriver.As<StrokeAndFillPathFn>(INDEX_DrvStrokeAndFillPath);
    return both && both(fSurfaceObject, path, clip.get(), nullptr, &penBrush, &line,
                        fillBrush.get(), &origin, kCopyPen, FP_ALTERNATEMODE);
  }
  if (fill) {
    auto fillPath = fDriver.As<FillPathFn>(INDEX_DrvFillPath);
    return fillPath && fillPath(fSurfaceObject, path, clip.get(), fillBrush.get(), &origin,
                                kCopyPen, FP_ALTERNATEMODE);
  }
  auto strokePath = fDriver.As<StrokePathFn>(INDEX_DrvStrokePath);
  return strokePath &&
         strokePath(fSurfaceObject, path, clip.get(), nullptr, &penBrush, &origin, &line, kCopyPen);
}

bool PrinterDC::DrawCall(const RECTL& bounds, std::function<bool(CLIPOBJ*, POINTL)> draw) {
  // The clip is made inside the callable, so every replay builds it from the restored region and
  // the current band's offset. It is freed when draw returns, so draw must not keep the pointer.
  return Play(bounds, [this, draw = std::move(draw)] {
    Clip clip(MakeCallClip());
    if (!clip) return false;
    return draw(clip.get(), fOffset);
  });
}

bool PrinterDC::Rectangle(LONG left, LONG top, LONG right, LONG bottom) {
  // The corners are captured by value, but fOffset is read through this when the callable runs.
  // That is how one kept call lands correctly in each band.
  return Play(BoundsOf({{left, top}, {right, bottom}}), [=, this] {
    Path path = MakePath({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, false, true,
                         fOffset);
    return Draw(path.get(), true, true);
  });
}

// The outline starts at the middle of the right edge and passes bottom, left and top. One start
// point plus four segments of three points gives 13 points, the count that the path code accepts.
bool PrinterDC::Ellipse(LONG left, LONG top, LONG right, LONG bottom) {
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  const double kx = rx * kKappa, ky = ry * kKappa;
  // The cast cuts off fractions. For the box (0, 0, 100, 50), kx is about 27.6, so the control
  // point at cx + kx = 77.6 lands on 77.
  auto p = [](double x, double y) { return Point{static_cast<LONG>(x), static_cast<LONG>(y)}; };
  std::vector<Point> points = {
      p(right, cy),     p(right, cy + ky), p(cx + kx, bottom), p(cx, bottom),   p(cx - kx, bottom),
      p(left, cy + ky), p(left, cy),       p(left, cy - ky),   p(cx - kx, top), p(cx, top),
      p(cx + kx, top),  p(right, cy - ky), p(right, cy),
  };
  return Play(BoundsOf({{left, top}, {right, bottom}}), [=, this] {
    Path path = MakePath(points, true, true, fOffset);
    return Draw(path.get(), true, true);
  });
}

bool PrinterDC::Polygon(const std::vector<Point>& points) {
  // A single point has no edge, so it is refused before anything is drawn or kept.
  if (points.size() < 2) return false;
  return Play(BoundsOf(points), [=, this] {
    Path path = MakePath(points, false, true, fOffset);
    return Draw(path.get(), true, true);
  });
}

bool PrinterDC::Polyline(const std::vector<Point>& points) {
  if (points.size() < 2) return false;
  return Play(BoundsOf(points), [=, this] {
    // The path is left open and only stroked, so the brush plays no part.
    Path path = MakePath(points, false, false, fOffset);
    return Draw(path.get(), false, true);
  });
}

bool PrinterDC::PolyBezier(const std::vector<Point>& points) {
  // Accepts 4, 7, 10 and so on. Five points would leave an incomplete segment, which the path
  // would refuse.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) return false;
  return Play(BoundsOf(points), [=, this] {
    Path path = MakePath(points, true, false, fOffset);
    return Draw(path.get(), false, true);
  });
}

bool PrinterDC::StretchSurface(SURFOBJ* source, XLATEOBJ* translation, LONG left, LONG top,
                               LONG right, LONG bottom) {
  Clip clip(MakeCallClip());
  if (!clip) return false;
  // Only the target moves with the band. The source rectangle covers the whole bitmap, so every
  // band receives the same stretch, shifted, and the clip and surface cut it.
  RECTL target{left - fOffset.x, top - fOffset.y, right - fOffset.x, bottom - fOffset.y};
  RECTL from{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
  auto stretch = fDriver.As<StretchBltFn>(INDEX_DrvStretchBlt);
  return stretch && stretch(fSurfaceObject, source, nullptr, clip.get(), translation, nullptr,
                            nullptr, &target, &from, nullptr, COLORONCOLOR);
}

namespace {

// A locked top-down engine bitmap that lives as long as its last holder
// (a kept call); none when it cannot be made.
std::shared_ptr<SURFOBJ> HeldBitmap(LONG width, LONG height, ULONG format) {
  HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr);
  if (!bitmap) return nullptr;
  HSURF handle = reinterpret_cast<HSURF>(bitmap);
  SURFOBJ* surface = EngLockSurface(handle);
  if (!surface) {
    // No holder exists yet to release the bitmap, so a failed lock must delete it here.
    EngDeleteSurface(handle);
    return nullptr;
  }
  // The deleter keeps the handle by value and unlocks before it deletes. It runs when the last
  // copy of the pointer goes, which for a kept call is after the page's bands have been played.
  return std::shared_ptr<SURFOBJ>(surface, [handle](SURFOBJ* s) {
    EngUnlockSurface(s);
    EngDeleteSurface(handle);
  });
}

uint8_t* RowOf(SURFOBJ* surface, LONG y) {
  // Steps by the surface's own stride, which can exceed the pixel bytes because of padding. The
  // signed arithmetic also allows a negative stride.
  return static_cast<uint8_t*>(surface->pvScan0) + static_cast<ptrdiff_t>(y) * surface->lDelta;
}

}  // namespace

bool PrinterDC::DrawImage(const Image& image, LONG left, LONG top, LONG right, LONG bottom) {
  // The byte count must match exactly, since the copy below reads width times 3 bytes for each row
  // without further checks.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != size_t(image.width) * size_t(image.height) * 3)
    return false;
  // The pixels are converted now and not during the replay, so the caller may change or free the
  // image as soon as this returns.
  std::shared_ptr<SURFOBJ> held = HeldBitmap(image.width, image.height, BMF_24BPP);
  if (!held) return false;
  // Engine bitmaps hold blue, green, red.
  for (LONG y = 0; y < image.height; ++y) {
    uint8_t* row = RowOf(held.get(), y);
    const uint8_t* from = image.rgb.data() + size_t(y) * size_t(image.width) * 3;
    for (LONG x = 0; x < image.width; ++x) {
      row[3 * x] = from[3 * x + 2];
      row[3 * x + 1] = from[3 * x + 1];
      row[3 * x + 2] = from[3 * x];
    }
  }
  // A device whose palette holds red in the low byte is told that the
  // bitmap holds blue there.
  const bool redLow = fPaletteMode == PAL_RGB;
  return Play(BoundsOf({{left, top}, {right, bottom}}), [=, this] {
    // Built anew for each run of the callable, since StretchSurface uses it only during the
    // driver's call.
    XLATEOBJ toDevice{0, 0, PAL_BGR, PAL_RGB, 0, nullptr};
    return StretchSurface(held.get(), redLow ? &toDevice : nullptr, left, top, right, bottom);
  });
}

bool PrinterDC::DrawPaletteImage(const PaletteImage& image, LONG left, LONG top, LONG right,
                                 LONG bottom) {
  // More than 256 palette entries could not be reached by an 8-bit index, and an empty palette
  // leaves nothing to translate with.
  if (image.width <= 0 || image.height <= 0 || image.palette.empty() ||
      image.palette.size() > 256 ||
      image.indices.size() != size_t(image.width) * size_t(image.height))
    return false;
  std::shared_ptr<SURFOBJ> held = HeldBitmap(image.width, image.height, BMF_8BPP);
  if (!held) return false;
  // Copied row by row, because the surface's stride may differ from the image's width.
  for (LONG y = 0; y < image.height; ++y)
    std::copy_n(image.indices.data() + size_t(y) * size_t(image.width), image.width,
                RowOf(held.get(), y));
  // A device whose palette holds red in the low byte gets its table in that
  // form; the engine reads such a table (destination PAL_BGR) back swapped.
  const bool redLow = fPaletteMode == PAL_RGB;
  // The translation holds a bare pointer to this table. Sharing the copy keeps the table alive for
  // every replay and leaves the caller's palette untouched by the conversion below.
  auto palette = std::make_shared<std::vector<ULONG>>(image.palette);
  if (redLow)
    for (ULONG& entry : *palette) entry = DeviceColourOf(PAL_RGB, entry);
  return Play(BoundsOf({{left, top}, {right, bottom}}), [=, this] {
    // The size and pointer come from the shared table, which the callable holds, so they stay
    // valid throughout the driver's call.
    XLATEOBJ translation{0,
                         XO_TABLE,
                         PAL_INDEXED,
                         USHORT(redLow ? PAL_BGR : PAL_RGB),
                         static_cast<ULONG>(palette->size()),
                         palette->data()};
    return StretchSurface(held.get(), &translation, left, top, right, bottom);
  });
}

}  // namespace kvgdi
