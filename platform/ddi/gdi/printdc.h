// The engine side of a printer device context: a loaded driver's function
// table, and a printer context whose drawing calls (rectangles, polygons,
// lines, Beziers, ellipses, images) reach the driver as Drv* calls with
// engine objects: 28.4 paths, trivial clips, solid brushes, line
// attributes and 24-bit source surfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"

namespace kvgdi {

using EnableDriverFunction = BOOL (*)(ULONG engineVersion, ULONG size, DRVENABLEDATA* data);
using DisableDriverFunction = void (*)();

// The engine's view of one loaded printer driver.
class PrinterDriver {
 public:
  static constexpr ULONG kEngineVersion = 0x00030100;

  // Null when DrvEnableDriver refuses.
  static std::unique_ptr<PrinterDriver> Enable(EnableDriverFunction enable,
                                               DisableDriverFunction disable);
  ~PrinterDriver();
  PrinterDriver(const PrinterDriver&) = delete;
  PrinterDriver& operator=(const PrinterDriver&) = delete;

  // The driver's function for an engine index, or null.
  PFN Function(ULONG index) const;
  template <class F>
  F As(ULONG index) const {
    return reinterpret_cast<F>(Function(index));
  }
  const DRVENABLEDATA& Data() const { return fData; }

 private:
  PrinterDriver() = default;
  DRVENABLEDATA fData{};
  DisableDriverFunction fDisable = nullptr;
};

struct Point {
  LONG x;
  LONG y;
};

// A 24-bit image: rows top first, pixels red, green, blue.
struct Image {
  LONG width = 0;
  LONG height = 0;
  std::vector<uint8_t> rgb;
};

// An image of up to 256 colours: rows top first, one index a pixel, and
// the palette (0x00RRGGBB).
struct PaletteImage {
  LONG width = 0;
  LONG height = 0;
  std::vector<uint8_t> indices;
  std::vector<ULONG> palette;
};

// One printer context: PDEV, surface, document and pages. Coordinates are
// device pixels from the imageable area's top-left corner. When the
// driver marks its surface for banding, a page's calls are kept and played
// once for every band at the page's end, moved to the band's origin.
class PrinterDC {
 public:
  // Null when the driver refuses the PDEV or the surface; *error is the
  // engine's last error then.
  static std::unique_ptr<PrinterDC> Create(const PrinterDriver& driver, HANDLE printer,
                                           const std::u16string& printerName,
                                           const std::vector<uint8_t>& devmode, ULONG* error);
  ~PrinterDC();
  PrinterDC(const PrinterDC&) = delete;
  PrinterDC& operator=(const PrinterDC&) = delete;

  const PrinterDriver& Driver() const { return fDriver; }
  const GDIINFO& Info() const { return fInfo; }
  const DEVINFO& DevInfo() const { return fDevInfo; }
  // The mode of the device's palette: the form its solid brushes take.
  ULONG PaletteMode() const { return fPaletteMode; }
  DHPDEV Pdev() const { return fPdev; }
  SURFOBJ* Surface() const { return fSurfaceObject; }
  HDEV Device() const { return fHdev; }

  bool StartDoc(const std::u16string& name, DWORD jobId);
  bool StartPage();
  bool EndPage();
  bool EndDoc(bool abort = false);
  // An application's escape (DrvEscape), a drawing escape (DrvDrawEscape,
  // clipped to the page) and a font-management call (DrvFontManagement
  // without a font); 0 when the driver has no such function.
  ULONG Escape(ULONG escape, const void* in, ULONG inSize, void* out, ULONG outSize);
  ULONG DrawEscape(ULONG escape, const void* in, ULONG inSize);
  ULONG FontManagement(ULONG mode, const void* in, ULONG inSize, void* out, ULONG outSize);

  // The pen: colour 0x00RRGGBB and width in pixels (0 or 1 cosmetic);
  // none draws no outlines. The brush: a solid colour, or none.
  void SetPen(ULONG colour, LONG width);
  void SetNoPen();
  void SetBrush(ULONG colour);
  void SetNoBrush();
  // A dashed pen: style entries in style units (cosmetic for widths of 0
  // and 1, in pixels for wider pens).
  void SetDashedPen(ULONG colour, LONG width, const std::vector<LONG>& style);
  // A hatch brush (HS_*) of the colour over white; a pattern brush of a
  // small image (tiled from the page's origin).
  void SetHatchBrush(ULONG style, ULONG colour);
  void SetPatternBrush(const Image& pattern);
  // A region of rectangles clips every later call; an empty list clips to
  // the page again.
  void SetClipRegion(const std::vector<RECTL>& rectangles);

  bool Rectangle(LONG left, LONG top, LONG right, LONG bottom);
  bool Ellipse(LONG left, LONG top, LONG right, LONG bottom);
  bool Polygon(const std::vector<Point>& points);
  bool Polyline(const std::vector<Point>& points);
  // A start point, then three points a segment.
  bool PolyBezier(const std::vector<Point>& points);
  // The image stretched into the rectangle.
  bool DrawImage(const Image& image, LONG left, LONG top, LONG right, LONG bottom);
  // An 8-bit image with its palette stretched into the rectangle.
  bool DrawPaletteImage(const PaletteImage& image, LONG left, LONG top, LONG right, LONG bottom);
  // Whether the driver asked for banding of this surface.
  bool IsBanding() const { return fBanding; }
  // A call made by a layer above the engine's drawing (the engine's text,
  // platform/ddi/font/printtext.h): kept for the bands as the others are;
  // `draw` gets the call's clip (moved to the band) and the band's origin,
  // which the call subtracts from its points.
  bool DrawCall(const RECTL& bounds, std::function<bool(CLIPOBJ*, POINTL)> draw);

 private:
  // The drawing state a kept call is played with.
  struct Snapshot;
  // Keeps the call for the bands when the page bands; else draws it.
  // `bounds` holds every pixel the call may touch, in page coordinates.
  bool Play(const RECTL& bounds, std::function<bool()> call);
  RECTL BoundsOf(const std::vector<Point>& points) const;
  bool PlayBands();
  POINTFIX At(LONG x, LONG y) const { return Fix(x - fOffset.x, y - fOffset.y); }
  std::unique_ptr<Brush> MakeFillBrush() const;
  CLIPOBJ* MakeCallClip() const;
  bool StretchSurface(SURFOBJ* source, XLATEOBJ* translation, LONG left, LONG top, LONG right,
                      LONG bottom);

  explicit PrinterDC(const PrinterDriver& driver);
  // Fills and strokes the path with the current brush and pen.
  bool Draw(PATHOBJ* path, bool fill, bool stroke);

  const PrinterDriver& fDriver;
  HDEV fHdev = nullptr;
  DHPDEV fPdev = nullptr;
  HSURF fSurface = nullptr;
  SURFOBJ* fSurfaceObject = nullptr;
  GDIINFO fInfo{};
  DEVINFO fDevInfo{};
  ULONG fPaletteMode = PAL_BGR;
  bool fInDocument = false;
  bool fInPage = false;
  bool fPen = true;
  ULONG fPenColour = 0;
  LONG fPenWidth = 1;
  bool fBrush = false;
  ULONG fBrushColour = 0xFFFFFF;
  // Beyond solid brushes and plain pens.
  std::vector<LONG> fDashes;
  int fBrushKind = 0;  // 0 solid, 1 hatch, 2 pattern
  ULONG fHatch = 0;
  std::shared_ptr<const Image> fPattern;
  std::vector<RECTL> fClip;
  // Banding: the page's calls and the origin of the band being drawn.
  bool fBanding = false;
  struct Kept {
    RECTL bounds;
    std::function<bool()> call;
  };
  std::vector<Kept> fJournal;
  POINTL fOffset{0, 0};
};

}  // namespace kvgdi
