// The engine side of a printer context.
#include "platform/ddi/gdi/printdc.h"

#include <algorithm>
#include <new>

#include "platform/ddi/ddistate.h"

namespace kvgdi {

namespace {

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

struct PathDeleter {
  void operator()(PATHOBJ* p) const { EngDeletePath(p); }
};
using Path = std::unique_ptr<PATHOBJ, PathDeleter>;
struct ClipDeleter {
  void operator()(CLIPOBJ* c) const { EngDeleteClip(c); }
};
using Clip = std::unique_ptr<CLIPOBJ, ClipDeleter>;

Path MakePath(const std::vector<Point>& points, bool beziers, bool close) {
  Path path(EngCreatePath());
  if (!path || points.empty()) return path;
  PATHOBJ_bMoveTo(path.get(), Fix(points[0].x, points[0].y));
  std::vector<POINTFIX> rest;
  for (size_t i = 1; i < points.size(); ++i) rest.push_back(Fix(points[i].x, points[i].y));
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
  driver->fDisable = disable;
  return driver;
}

PrinterDriver::~PrinterDriver() {
  if (fDisable) fDisable();
}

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
  std::unique_ptr<PrinterDC> dc(new PrinterDC(driver));
  auto enable = driver.As<EnablePDEVFn>(INDEX_DrvEnablePDEV);
  auto complete = driver.As<CompletePDEVFn>(INDEX_DrvCompletePDEV);
  auto surface = driver.As<EnableSurfaceFn>(INDEX_DrvEnableSurface);
  if (!enable || !complete || !surface) return nullptr;
  dc->fHdev = kvddi::CreateDevice(printer);
  std::u16string name = printerName;
  std::vector<uint8_t> dm = devmode;
  EngSetLastError(0);
  dc->fPdev = enable(dm.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0,
                     nullptr, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&dc->fInfo),
                     sizeof(DEVINFO), &dc->fDevInfo, dc->fHdev, name.data(), printer);
  if (!dc->fPdev) {
    if (error) *error = EngGetLastError();
    return nullptr;
  }
  complete(dc->fPdev, dc->fHdev);
  dc->fSurface = surface(dc->fPdev);
  dc->fSurfaceObject = dc->fSurface ? EngLockSurface(dc->fSurface) : nullptr;
  if (!dc->fSurfaceObject) {
    if (error) *error = EngGetLastError();
    return nullptr;
  }
  // The engine ties the device surface to the PDEV that made it.
  dc->fSurfaceObject->dhpdev = dc->fPdev;
  return dc;
}

PrinterDC::~PrinterDC() {
  if (fInDocument) EndDoc(true);
  if (fSurfaceObject) EngUnlockSurface(fSurfaceObject);
  if (fSurface)
    if (auto disable = fDriver.As<DisableSurfaceFn>(INDEX_DrvDisableSurface)) disable(fPdev);
  if (fPdev)
    if (auto disable = fDriver.As<DisablePDEVFn>(INDEX_DrvDisablePDEV)) disable(fPdev);
  if (fHdev) kvddi::DeleteDevice(fHdev);
}

bool PrinterDC::StartDoc(const std::u16string& name, DWORD jobId) {
  auto start = fDriver.As<StartDocFn>(INDEX_DrvStartDoc);
  std::u16string copy = name;
  if (!start || !start(fSurfaceObject, copy.data(), jobId)) return false;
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
  return send && send(fSurfaceObject);
}

bool PrinterDC::EndDoc(bool abort) {
  auto end = fDriver.As<EndDocFn>(INDEX_DrvEndDoc);
  fInDocument = false;
  fInPage = false;
  return end && end(fSurfaceObject, abort ? ED_ABORTDOC : 0);
}

void PrinterDC::SetPen(ULONG colour, LONG width) {
  fPen = true;
  fPenColour = colour & 0xFFFFFF;
  fPenWidth = std::max<LONG>(width, 1);
}
void PrinterDC::SetNoPen() { fPen = false; }
void PrinterDC::SetBrush(ULONG colour) {
  fBrush = true;
  fBrushColour = colour & 0xFFFFFF;
}
void PrinterDC::SetNoBrush() { fBrush = false; }

bool PrinterDC::Draw(PATHOBJ* path, bool fill, bool stroke) {
  if (!path) return false;
  fill = fill && fBrush;
  stroke = stroke && fPen;
  if (!fill && !stroke) return true;
  Clip clip(MakeClip({}));
  if (!clip) return false;
  clip->rclBounds =
      RECTL{0, 0, static_cast<LONG>(fInfo.ulHorzRes), static_cast<LONG>(fInfo.ulVertRes)};
  Brush fillBrush(fBrushColour), penBrush(fPenColour);
  LINEATTRS line{};
  line.iJoin = JOIN_ROUND;
  line.iEndCap = ENDCAP_ROUND;
  if (fPenWidth > 1) {
    line.fl = LA_GEOMETRIC;
    line.elWidth.e = static_cast<FLOATL>(fPenWidth);
  } else {
    line.elWidth.l = 1;
  }
  line.eMiterLimit = 10.0f;
  POINTL origin{0, 0};
  if (fill && stroke) {
    auto both = fDriver.As<StrokeAndFillPathFn>(INDEX_DrvStrokeAndFillPath);
    return both && both(fSurfaceObject, path, clip.get(), nullptr, &penBrush, &line, &fillBrush,
                        &origin, kCopyPen, FP_ALTERNATEMODE);
  }
  if (fill) {
    auto fillPath = fDriver.As<FillPathFn>(INDEX_DrvFillPath);
    return fillPath && fillPath(fSurfaceObject, path, clip.get(), &fillBrush, &origin, kCopyPen,
                                FP_ALTERNATEMODE);
  }
  auto strokePath = fDriver.As<StrokePathFn>(INDEX_DrvStrokePath);
  return strokePath &&
         strokePath(fSurfaceObject, path, clip.get(), nullptr, &penBrush, &origin, &line, kCopyPen);
}

bool PrinterDC::Rectangle(LONG left, LONG top, LONG right, LONG bottom) {
  Path path = MakePath({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, false, true);
  return Draw(path.get(), true, true);
}

bool PrinterDC::Ellipse(LONG left, LONG top, LONG right, LONG bottom) {
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  const double kx = rx * kKappa, ky = ry * kKappa;
  auto p = [](double x, double y) { return Point{static_cast<LONG>(x), static_cast<LONG>(y)}; };
  std::vector<Point> points = {
      p(right, cy),     p(right, cy + ky), p(cx + kx, bottom), p(cx, bottom),   p(cx - kx, bottom),
      p(left, cy + ky), p(left, cy),       p(left, cy - ky),   p(cx - kx, top), p(cx, top),
      p(cx + kx, top),  p(right, cy - ky), p(right, cy),
  };
  Path path = MakePath(points, true, true);
  return Draw(path.get(), true, true);
}

bool PrinterDC::Polygon(const std::vector<Point>& points) {
  if (points.size() < 2) return false;
  Path path = MakePath(points, false, true);
  return Draw(path.get(), true, true);
}

bool PrinterDC::Polyline(const std::vector<Point>& points) {
  if (points.size() < 2) return false;
  Path path = MakePath(points, false, false);
  return Draw(path.get(), false, true);
}

bool PrinterDC::PolyBezier(const std::vector<Point>& points) {
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) return false;
  Path path = MakePath(points, true, false);
  return Draw(path.get(), false, true);
}

bool PrinterDC::DrawImage(const Image& image, LONG left, LONG top, LONG right, LONG bottom) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != size_t(image.width) * size_t(image.height) * 3)
    return false;
  HBITMAP bitmap =
      EngCreateBitmap(SIZEL{image.width, image.height}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  if (!bitmap) return false;
  HSURF handle = reinterpret_cast<HSURF>(bitmap);
  SURFOBJ* source = EngLockSurface(handle);
  bool ok = false;
  if (source) {
    // Engine bitmaps hold blue, green, red.
    auto* base = static_cast<uint8_t*>(source->pvScan0);
    for (LONG y = 0; y < image.height; ++y) {
      uint8_t* row = base + static_cast<ptrdiff_t>(y) * source->lDelta;
      const uint8_t* from = image.rgb.data() + size_t(y) * size_t(image.width) * 3;
      for (LONG x = 0; x < image.width; ++x) {
        row[3 * x] = from[3 * x + 2];
        row[3 * x + 1] = from[3 * x + 1];
        row[3 * x + 2] = from[3 * x];
      }
    }
    Clip clip(MakeClip({}));
    if (clip) {
      clip->rclBounds =
          RECTL{0, 0, static_cast<LONG>(fInfo.ulHorzRes), static_cast<LONG>(fInfo.ulVertRes)};
      RECTL target{left, top, right, bottom};
      RECTL from{0, 0, image.width, image.height};
      auto stretch = fDriver.As<StretchBltFn>(INDEX_DrvStretchBlt);
      ok = stretch && stretch(fSurfaceObject, source, nullptr, clip.get(), nullptr, nullptr,
                              nullptr, &target, &from, nullptr, COLORONCOLOR);
    }
    EngUnlockSurface(source);
  }
  EngDeleteSurface(handle);
  return ok;
}

}  // namespace kvgdi
