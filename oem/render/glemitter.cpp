/*
 * Writes KV-GL/2 commands to the spool and remembers the state they leave, so that repeated
 * settings cost no bytes. The KV-GL/2 writers end in WriteGl, which calls PrepareGl when the
 * output is in PCL; that runs the pending set-up or selects palette 1 and enters the context. The
 * cached setters compare with fields of OemPdev unless forced. Polygons are collected between
 * BeginPolygon and EndPolygon and painted afterwards. Point runs, raster fills and dash lists go
 * out in pieces, which must follow one another without other output.
 */
#include "oem/render/glemitter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oem/render/glcontext.h"
#include "oem/render/oempdev.h"
#include "oem/render/pclpalette.h"
#include "oem/render/pclwriters.h"
#include "platform/ddi/font/engfont.h"

namespace {

OemPdev* StateOrFail(PDEVOBJ device) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) SetLastError(ERROR_INVALID_DATA);
  return pdev;
}

bool WriteText(PDEVOBJ device, const char* text) {
  return WriteGl(device, text, DWORD(std::strlen(text)));
}

// The C runtime's integer and fixed six-decimal formatting, for the
// commands that do not go through FormatPcl.
template <typename... Args>
bool WriteGlPrintf(PDEVOBJ device, const char* format, Args... args) {
  char buffer[256];
  int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n <= 0 || size_t(n) >= sizeof buffer) return false;
  return WriteGl(device, buffer, DWORD(n));
}

// A cached state command: stores the value and writes it when forced or
// when it differs from the cache.
template <typename T, typename Write>
bool SendCached(PDEVOBJ device, T OemPdev::*field, T value, bool force, Write write) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (!force && pdev->*field == value) return true;
  pdev->*field = value;
  return write();
}

bool SameWindow(const int32_t (&cached)[4], const RECTL& r) {
  return cached[0] == r.left && cached[1] == r.top && cached[2] == r.right && cached[3] == r.bottom;
}

}  // namespace

bool EnterGl(PDEVOBJ device, bool force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (!force && pdev->inGlContext == 1) return true;
  // Set first, so that the write below does not prepare the context again.
  pdev->inGlContext = 1;
  static constexpr char kEnterGl[] = "\x1b%1B";
  return WriteGl(device, kEnterGl, sizeof kEnterGl - 1);
}

bool WriteGl(PDEVOBJ device, const void* bytes, DWORD size) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  // Once LeaveGl has cleared the flag, the next KV-GL/2 bytes bring the context back by
  // themselves.
  if (pdev->inGlContext != 1) PrepareGl(device);
  WriteSpool(device, bytes, size);
  return true;
}

bool WriteGlCommand(PDEVOBJ device, const char* mnemonic, std::initializer_list<int32_t> values) {
  // A mnemonic and up to 16 numbers of 11 characters and a separator.
  char buffer[2 + 16 * 12 + 2];
  size_t n = 0;
  buffer[n++] = mnemonic[0];
  buffer[n++] = mnemonic[0] ? mnemonic[1] : 0;
  size_t left = values.size();
  if (left > 16) return false;
  for (int32_t v : values) {
    n += size_t(std::snprintf(buffer + n, sizeof buffer - n, --left ? "%d," : "%d", int(v)));
  }
  buffer[n++] = ';';
  return WriteGl(device, buffer, DWORD(n));
}

bool WriteGlFormatted(PDEVOBJ device, const char* format, std::initializer_list<PclArg> args) {
  char buffer[256];
  int n = FormatPcl(buffer, sizeof buffer, format, args);
  if (n <= 0) return false;
  return WriteGl(device, buffer, DWORD(n));
}

bool PrepareGl(PDEVOBJ device) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (pdev->pendingGlSetup != 0) {
    bool ok = InitGl(device);
    pdev->pendingGlSetup = 0;
    return ok;
  }
  if (pdev->paletteKind == 1) return EnterGl(device, false);
  // The palette is chosen by a PCL command, so it has to go out before ESC%1B. The colour
  // remembered under the other palette is dropped below.
  SelectPclPalette(device, 1);
  bool ok = EnterGl(device, false);
  pdev->currentColor = -1;
  pdev->paletteKind = 1;
  return ok;
}

bool InitGl(PDEVOBJ device) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  uint32_t pending = pdev->pendingGlSetup;
  // Cleared before anything is written: a PrepareGl reached from inside the sequence would
  // otherwise start it again.
  pdev->pendingGlSetup = 0;
  static constexpr char kCopyToPalette1[] = "\x1b&p1i6C";
  WritePcl(device, kCopyToPalette1, sizeof kCopyToPalette1 - 1);
  SelectPclPalette(device, 1);
  if (pending & 2) {
    LeaveGl(device, false);
    // ESC*c0T anchors the picture frame at the PCL cursor, so both moves to 0 must come first.
    MoveCursorX(device, 0, kMoveXFlags);
    MoveCursorY(device, 0, kMoveYFlags);
    WritePclFormatted(device, "\x1b*c0T", {});
  }
  double resolution = GetDeviceResolution(device);
  if (resolution <= 0) resolution = 600;
  // IN returns the vector state to its defaults, after which the cached values prove nothing;
  // hence force for the cached setters that follow. SC of type 2 gives plotter units per user
  // unit, and an inch has 1016 of them: 1016 / 600 = 1.693333 at 600 dpi, so coordinates can be
  // written in device pixels. The negative y factor makes y grow downwards. The chain stops at the
  // first command that fails.
  return EnterGl(device, true) && WriteText(device, "IN;") && WriteText(device, "TR0;") &&
         WriteText(device, "IR0,100,100,0;") &&
         WriteGlPrintf(device, "SC0,%f,0,%f,2;", 1016.0 / resolution, -1016.0 / resolution) &&
         SetPenWidth(device, 0, true) && SetSolidLineType(device, true) &&
         SetLineJoin(device, 1, true) && SetLineEnd(device, 1, true) &&
         SetMiterLimit(device, 0, true) && InitPens(device) && SetPixelPlacement(device, 1, true) &&
         SetSolidFill(device, true);
}

bool RunPendingSetup(PDEVOBJ device) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (pdev->pendingGlSetup == 0) return true;
  bool ok = InitGl(device);
  pdev->pendingGlSetup = 0;
  return ok;
}

int32_t GetDeviceResolution(PDEVOBJ device) {
  if (!device || !device->pPublicDM) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // A device mode without a vertical resolution falls back as the job
  // header does, rather than dividing by zero.
  const DEVMODEW& dm = *device->pPublicDM;
  if (dm.dmYResolution > 0) return dm.dmYResolution;
  if (dm.dmPrintQuality > 0) return dm.dmPrintQuality;
  return 600;
}

// Multiplies before dividing: 12 units at 600 dpi are 304.8 / 600 = 0.508 mm.
float PixelsToMillimetres(PDEVOBJ device, int32_t units) {
  int32_t resolution = GetDeviceResolution(device);
  if (resolution <= 0) resolution = 600;
  float scaled = float(units) * 25.4f;
  return scaled / float(resolution);
}

int32_t Millionths(float value) {
  float product = value * 1000000.0f;
  float sum = product < 0 ? product - 0.5f : product + 0.5f;
  // 2147483520 is the largest float below 2^31; past it the cast would be undefined. The negated
  // test also catches NaN, which ends as INT32_MAX. In range, 0.0423333 becomes 42333.8 with the
  // half added and is cut to 42333, printed as 0.042333.
  if (!(std::fabs(sum) < 2147483520.0f)) return sum < 0 ? INT32_MIN : INT32_MAX;
  return int32_t(sum);
}

bool SendRop(PDEVOBJ device, int32_t rop) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (pdev->paletteKind == 1) return WriteGlPrintf(device, "MC1,%d;", int(rop));
  return WritePclFormatted(device, "\x1b*l%dO", {rop});
}

bool SetRop(PDEVOBJ device, int32_t rop) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (rop == pdev->lastRop) return true;
  // SetInputWindow reads lastRop to choose between snapping and widening, so a primitive's
  // operation has to be set before its window.
  pdev->lastRop = rop;
  return SendRop(device, rop);
}

bool SetRop3(PDEVOBJ device, uint32_t rop3) { return SetRop(device, int32_t(rop3 & 0xFF)); }

bool SetRopFromMix(PDEVOBJ device, uint32_t mix) {
  // R2_WHITE, R2_BLACK, R2_NOTMERGEPEN ... R2_MERGEPEN over pattern and
  // destination.
  static constexpr uint8_t kMixRop[16] = {255, 0,   5,   10,  15,  80,  85,  90,
                                          95,  160, 165, 170, 175, 240, 245, 250};
  // R2_WHITE (16) wraps to entry 0, and a background mix in the second byte falls away: 0x10D is
  // entry 13 and gives 240.
  return SetRop(device, kMixRop[mix & 15]);
}

bool SetTransparencyModes(PDEVOBJ device, uint32_t source, uint32_t pattern, uint32_t force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if ((force & 1) || source != pdev->sourceTransparency) {
    if (!WritePclFormatted(device, "\x1b*v%dN", {source})) return false;
  }
  bool ok = true;
  if ((force & 2) || pattern != pdev->patternTransparency)
    ok = WritePclFormatted(device, "\x1b*v%dO", {pattern});
  pdev->sourceTransparency = source;
  pdev->patternTransparency = pattern;
  return ok;
}

bool ResetInputWindow(PDEVOBJ device, bool force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  int32_t(&w)[4] = pdev->inputWindow;
  // Four times -1 stands for no window. Its area is 0, so SetInputWindow does not snap to it.
  if (!force && w[0] == -1 && w[1] == -1 && w[2] == -1 && w[3] == -1) return true;
  w[0] = w[1] = w[2] = w[3] = -1;
  return WriteText(device, "IW;");
}

bool SetInputWindow(PDEVOBJ device, const RECTL* rect, bool force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev || !rect) return false;
  // The adjusted copy is what gets compared and cached. With operation 252, 10,10,100,50 becomes
  // 9,9,101,51; the same rectangle after a change to operation 0 is therefore a new window.
  RECTL r = *rect;
  const int32_t(&cached)[4] = pdev->inputWindow;
  if (pdev->lastRop != 0) {
    // The printer clips to the inside of the window: one unit wider on
    // each side keeps the edges of the primitive.
    --r.left;
    --r.top;
    ++r.right;
    ++r.bottom;
  } else {
    // Raster operation 0 (black): windows of adjacent clip rectangles meet
    // without the thin gaps that rounding leaves between them.
    int64_t cachedArea = int64_t(cached[2] - cached[0]) * int64_t(cached[3] - cached[1]);
    if (cachedArea != 0) {
      int32_t tolerance = GetDeviceResolution(device) < 600 ? 2 : 4;
      auto near = [tolerance](int32_t a, int32_t b) {
        return std::llabs(int64_t(a) - b) <= tolerance;
      };
      // Snapping needs both edges across to be equal, and moves one edge. At 600 dpi, with
      // 10,10,100,50 cached, a window from y 54 to 80 lies 4 units below and has its top pulled to
      // 50; one from y 55 keeps its top.
      if (r.left == cached[0] && r.right == cached[2]) {
        if (near(cached[1], r.bottom))
          r.bottom = cached[1];
        else if (near(cached[3], r.top))
          r.top = cached[3];
      } else if (r.top == cached[1] && r.bottom == cached[3]) {
        if (near(cached[2], r.left))
          r.left = cached[2];
        else if (near(cached[0], r.right))
          r.right = cached[0];
      }
    }
  }
  if (!force && SameWindow(pdev->inputWindow, r)) return true;
  pdev->inputWindow[0] = r.left;
  pdev->inputWindow[1] = r.top;
  pdev->inputWindow[2] = r.right;
  pdev->inputWindow[3] = r.bottom;
  // IW takes its lower left corner first, which is left and bottom while y grows downwards.
  return WriteGlCommand(device, "IW", {r.left, r.bottom, r.right, r.top});
}

// A rectangle becomes the window; a trivial or missing clip removes it. Of a complex clip only the
// pointer is kept, so it must outlive its use, and each call drops the previous one first.
bool SetClip(PDEVOBJ device, const CLIPOBJ* clip) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  pdev->complexClip = nullptr;
  if (!clip || clip->iFComplexity == FC_COMPLEX) ResetInputWindow(device, false);
  if (clip && clip->iDComplexity == DC_RECT) return SetInputWindow(device, &clip->rclBounds, false);
  if (clip && clip->iDComplexity == DC_COMPLEX) {
    pdev->complexClip = clip;
    return true;
  }
  return ResetInputWindow(device, false);
}

bool SetPixelPlacement(PDEVOBJ device, uint32_t mode, bool force) {
  return SendCached(device, &OemPdev::pixelPlacement, mode, force,
                    [&] { return WriteGlCommand(device, "PP", {int32_t(mode)}); });
}

bool SetPenCount(PDEVOBJ device, int32_t count, bool force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (!force && count <= pdev->penCount) return true;
  pdev->penCount = count;
  return WriteGlFormatted(device, "NP%d;", {count});
}

bool SetPenColor(PDEVOBJ device, int32_t pen, uint32_t rgb) {
  return WriteGlFormatted(device, "PC%d,%d,%d,%d;",
                          {pen, rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF});
}

bool SelectPen(PDEVOBJ device, int32_t pen) { return WriteGlCommand(device, "SP", {pen}); }

bool InitPens(PDEVOBJ device) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  // NP12 comes first and makes room for pens 0 to 11: white, black, five line pens from 2 and five
  // fill pens from 7. The caches are emptied even when a write fails.
  bool ok = SetPenCount(device, 12, true) && SetPenColor(device, 0, 0xFFFFFF) &&
            SetPenColor(device, 1, 0x000000);
  ResetPenCache(pdev->linePens, 2);
  ResetPenCache(pdev->fillPens, 7);
  return ok;
}

// Counts the uses of each slot and reloads the one with the lowest count, the first on a tie.
// Empty slots count -1 and so go before used ones: six different fill colours answer 7, 8, 9, 10,
// 11 and 7 again. A pen number stays good only until a later miss reloads its slot.
int32_t GetCachedPen(PDEVOBJ device, PenCache* cache, uint32_t rgb) {
  if (!cache || !DeviceState(device)) return -1;
  const int32_t color = int32_t(rgb);
  int least = 0;
  for (int i = 0; i < 5; ++i) {
    PenCache::Slot& slot = cache->slots[i];
    // The count is tested too, because an empty slot's colour of -1 would match rgb 0xFFFFFFFF.
    if (slot.uses >= 0 && slot.color == color) {
      ++slot.uses;
      return cache->firstPen + i;
    }
    if (slot.uses < cache->slots[least].uses) least = i;
  }
  cache->slots[least] = {1, color};
  int32_t pen = cache->firstPen + least;
  SetPenColor(device, pen, rgb);
  return pen;
}

// Leaves the command open: a pen number for each of width times height pixels follows, and
// EndRasterFill closes it.
bool BeginRasterFill(PDEVOBJ device, int32_t number, int32_t width, int32_t height) {
  return WriteGlFormatted(device, "RF%d,%d,%d", {number, width, height});
}
bool AddRasterFillPixel(PDEVOBJ device, int32_t pen) {
  return WriteGlFormatted(device, ",%d", {pen});
}
bool EndRasterFill(PDEVOBJ device) { return WriteText(device, ";"); }

bool SetFillType(PDEVOBJ device, uint32_t option, uint32_t type, bool force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (!force && type == pdev->fillType && option == pdev->fillOption) return true;
  pdev->fillType = type;
  pdev->fillOption = option;
  return WriteGlFormatted(device, "FT%d,%d;", {type, option});
}

bool SetSolidFill(PDEVOBJ device, bool force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  bool ok = true;
  if (force || pdev->fillType != 1) ok = WriteGlFormatted(device, "FT%d;", {1});
  pdev->fillType = 1;
  pdev->fillOption = 0;
  return ok;
}

// LA takes pairs of kind and value: 1 is line ends, 2 joins, 3 the miter limit.
bool SetLineJoin(PDEVOBJ device, uint32_t join, bool force) {
  return SendCached(device, &OemPdev::lineJoins, join, force, [&] {
    return WriteGlCommand(device, "LA", {2, int32_t(join)});
  });
}

bool SetLineEnd(PDEVOBJ device, uint32_t end, bool force) {
  return SendCached(device, &OemPdev::lineEnds, end, force, [&] {
    return WriteGlCommand(device, "LA", {1, int32_t(end)});
  });
}

bool SetMiterLimit(PDEVOBJ device, float limit, bool force) {
  return SendCached(device, &OemPdev::miterLimit, limit, force, [&] {
    return WriteGlFormatted(device, "LA%d,%f;", {3, Millionths(limit)});
  });
}

bool SetPenWidth(PDEVOBJ device, int32_t units, bool force) {
  const float width = PixelsToMillimetres(device, units);
  return SendCached(device, &OemPdev::penWidth, width, force, [&] {
    // WU0 makes the printer read pen widths in millimetres, so it goes in front of PW each time.
    return WriteGlFormatted(device, "WU%d;PW%f;", {0, Millionths(width)});
  });
}

bool SetSolidLineType(PDEVOBJ device, bool force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  if (!force && !pdev->userLineType) return true;
  pdev->userLineType = 0;
  pdev->linePatternLength = 5.0f;
  return WriteText(device, "LT;");
}

// Selects line type 8 with the length of one whole pattern in millimetres: 48 units at 600 dpi
// give LT8,2.032,1;.
bool SetUserLineType(PDEVOBJ device, int32_t units, bool force) {
  OemPdev* pdev = StateOrFail(device);
  if (!pdev) return false;
  float length = PixelsToMillimetres(device, units);
  if (!force && pdev->userLineType == 1 && length == pdev->linePatternLength) return true;
  pdev->userLineType = 1;
  pdev->linePatternLength = length;
  return WriteGlFormatted(device, "LT%d,%f,1;", {8, Millionths(length)});
}

bool BeginUserLineType(PDEVOBJ device) { return WriteGlFormatted(device, "UL%d", {8}); }

bool AddLineTypeGap(PDEVOBJ device, int32_t value, uint32_t flags) {
  return WriteGlFormatted(
      device, (flags & 1) ? ((flags & 2) ? ",%d;" : ",%d,") : ((flags & 2) ? "%d;" : "%d,"),
      {value});
}

namespace {

// A geometric length through the line's transform, as a whole number of
// device units.
int32_t TransformedLength(float scale, float length) {
  // The cast drops the fraction, so 24.9 becomes 24, and the sign goes after it. Lengths out of
  // range and NaN end as INT32_MAX.
  float v = scale * length;
  if (!(std::fabs(v) < 2147483520.0f)) return INT32_MAX;
  return std::abs(int32_t(v));
}

}  // namespace

// Sends the attributes through the caching setters, then the dashes: UL8 must define the pattern
// before LT8 selects it. Geometric lines take float lengths through the transform and set join,
// end and miter limit; cosmetic ones use the integer members and leave those three alone.
bool SetLineAttributes(PDEVOBJ device, const LINEATTRS* line, XFORMOBJ* xform) {
  if (!StateOrFail(device) || !line) return false;
  const bool geometric = (line->fl & LA_GEOMETRIC) != 0;
  if (geometric) {
    uint32_t join = line->iJoin == JOIN_ROUND ? 4 : line->iJoin == JOIN_BEVEL ? 5 : 1;
    uint32_t end = line->iEndCap == ENDCAP_ROUND ? 4 : line->iEndCap == ENDCAP_SQUARE ? 2 : 1;
    if (!SetLineJoin(device, join, false) || !SetLineEnd(device, end, false)) return false;
  }
  float scale = 1.0f;
  if (geometric) {
    XFORML m{};
    // One factor serves all lengths. After a quarter turn eM11 is 0 and eM12 carries the scale;
    // without a transform, or when the call fails, it stays 1.
    if (xform && XFORMOBJ_iGetXform(xform, &m) != 0xFFFFFFFF) scale = m.eM11 != 0 ? m.eM11 : m.eM12;
  }
  int32_t width = geometric ? TransformedLength(scale, line->elWidth.e) : line->elWidth.l;
  if (!SetPenWidth(device, width, false)) return false;
  if (geometric && !SetMiterLimit(device, line->eMiterLimit, false)) return false;
  if (line->cstyle == 0 || !line->pstyle) return SetSolidLineType(device, false);

  // A cosmetic style unit is 1/25 inch, 24 device units at 600 dpi: a style of 2 and 1 gives
  // UL8,48,24; and a length of 72.
  const int32_t unit = GetDeviceResolution(device) / 25;
  if (!BeginUserLineType(device)) return false;
  const bool startGap = (line->fl & LA_STARTGAP) != 0;
  // UL alternates drawn and blank parts and begins with a drawn one, so a part of 0 makes the line
  // start with its gap. This text brings both commas; the next entry then omits its own.
  if (startGap && !WriteText(device, ",0,")) return false;
  const uint32_t lead = startGap ? 0 : 1;
  int64_t length = 0;
  if (line->fl & LA_ALTERNATE) {
    if (!AddLineTypeGap(device, 1, lead) || !AddLineTypeGap(device, 1, 2)) return false;
    // UL values are proportions, so 1 and 1 mean equal halves; the real size is the two style
    // units handed to LT.
    length = 2 * int64_t(unit);
  } else {
    for (ULONG i = 0; i < line->cstyle; ++i) {
      int32_t gap = geometric ? TransformedLength(scale, line->pstyle[i].e)
                              : int32_t(int64_t(unit) * line->pstyle[i].l);
      uint32_t flags = (i == 0 ? lead : 0) | (i + 1 == line->cstyle ? 2 : 0);
      if (!AddLineTypeGap(device, gap, flags)) return false;
      length += gap;
    }
  }
  if (length > INT32_MAX) length = INT32_MAX;
  return SetUserLineType(device, int32_t(length), false);
}

namespace {

// A polyline coordinate of 0 is written as 1.
int32_t NotZero(int32_t v) { return v == 0 ? 1 : v; }

// Flag bit 0 puts the mnemonic in front and bit 1 closes with a semicolon; otherwise a comma keeps
// the command open.
bool WritePoint(PDEVOBJ device, const char* lead, int32_t x, int32_t y, uint32_t flags) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%s%d,%d%c", (flags & 1) ? lead : "", int(x), int(y),
                        (flags & 2) ? ';' : ',');
  return WriteGl(device, buffer, DWORD(n));
}

}  // namespace

bool PenUp(PDEVOBJ device, int32_t x, int32_t y) {
  return WriteGlCommand(device, "PU", {NotZero(x), NotZero(y)});
}

bool PenDownPoint(PDEVOBJ device, int32_t x, int32_t y, uint32_t flags) {
  return WritePoint(device, "PD", NotZero(x), NotZero(y), flags);
}

// BZ reads its points in threes, two controls and an end. Zeros pass unchanged, unlike in PD runs.
bool BezierPoint(PDEVOBJ device, int32_t x, int32_t y, uint32_t flags) {
  return WritePoint(device, "PD;BZ", x, y, flags);
}

// The pen position at PM0 is the first vertex, so the move comes before it. Points sent from there
// to EndPolygon are collected, not drawn.
bool BeginPolygon(PDEVOBJ device, int32_t x, int32_t y) {
  return WriteGlFormatted(device, "PA;PU%d,%d;PM0;", {x, y});
}

// PM1 closes the outline so far and stays in polygon mode; the move starts the next one.
bool BeginSubpolygon(PDEVOBJ device, int32_t x, int32_t y) {
  return WriteGlFormatted(device, "PM1;PU%d,%d;", {x, y});
}

bool EndPolygon(PDEVOBJ device) { return WriteGlCommand(device, "PM", {2}); }

// Sets join and miter limit back to the set-up values, so that the last line does not shape the
// corners. The fill must have been selected before. RR is relative to the pen: 10,20,40,60 gives
// PU10,20;RR30,40.
bool FillRectangle(PDEVOBJ device, const RECTL* rect) {
  if (!StateOrFail(device) || !rect) return false;
  return SetMiterLimit(device, 0, false) && SetLineJoin(device, 1, false) &&
         WriteGlFormatted(device, "PU%d,%d;", {rect->left, rect->top}) &&
         WriteGlFormatted(device, "RR%d,%d",
                          {rect->right - rect->left, rect->bottom - rect->top}) &&
         WriteText(device, "ER");
}

bool MakeNoPaint(VectorPaint* paint) {
  if (!paint) return false;
  *paint = VectorPaint{};
  paint->kind = kPaintNothing;
  return true;
}

namespace {

// The pointer to member picks line or fill pens. A miss writes PC at once, so a paint has to be
// made before a point run is opened.
bool MakeSolidPaint(PDEVOBJ device, VectorPaint* paint, PenCache OemPdev::*cache, uint32_t rgb) {
  OemPdev* pdev = DeviceState(device);
  if (!paint || !pdev) return false;
  int32_t pen = GetCachedPen(device, &(pdev->*cache), rgb);
  if (pen < 0) return false;
  paint->kind = kPaintSolid;
  paint->index = pen;
  return true;
}

}  // namespace

bool MakeSolidLinePaint(PDEVOBJ device, VectorPaint* paint, uint32_t rgb) {
  return MakeSolidPaint(device, paint, &OemPdev::linePens, rgb);
}

bool MakeSolidFillPaint(PDEVOBJ device, VectorPaint* paint, uint32_t rgb) {
  return MakeSolidPaint(device, paint, &OemPdev::fillPens, rgb);
}

// Reuses the fields of the paint: index is the level, type the pen and anchorX the fill type 10.
// Level 25 goes out as FT10,25;.
bool MakeShadedFillPaint(PDEVOBJ device, VectorPaint* paint, uint32_t rgb, int32_t level) {
  OemPdev* pdev = DeviceState(device);
  if (!paint || !pdev) return false;
  int32_t pen = GetCachedPen(device, &pdev->fillPens, rgb);
  if (pen < 0) return false;
  paint->kind = kPaintShaded;
  paint->index = level;
  paint->anchorX = 10;
  paint->type = pen;
  return true;
}

namespace {

// Fills and lines select solid and shaded pens alike; a pattern is a fill
// type for fills and a screen for lines, a shading always a fill type.
bool ApplyPaint(PDEVOBJ device, const VectorPaint& paint, bool fill) {
  switch (paint.kind) {
    case kPaintSolid:
      return SetSolidFill(device, false) && SelectPen(device, paint.index);
    case kPaintNothing:
      return SetSolidFill(device, false);
    case kPaintPattern:
      if (!WriteGlFormatted(device, "AC%d,%d;", {paint.anchorX, paint.anchorY})) return false;
      return fill ? SetFillType(device, uint32_t(paint.index), uint32_t(paint.type), false)
                  : WriteGlFormatted(device, "SV%d,%d;", {paint.type, paint.index});
    case kPaintShaded: {
      const int32_t level = paint.index & 0xFFFF;
      bool ok = fill ? SetFillType(device, uint32_t(level), uint32_t(paint.anchorX), false)
                     : WriteGlFormatted(device, "FT%d,%d;", {paint.anchorX, level});
      return ok && SelectPen(device, paint.type & 0xFFFF);
    }
    default:
      return false;
  }
}

}  // namespace

bool ApplyFillPaint(PDEVOBJ device, const VectorPaint& paint) {
  return ApplyPaint(device, paint, true);
}

bool ApplyLinePaint(PDEVOBJ device, const VectorPaint& paint) {
  return ApplyPaint(device, paint, false);
}

bool FillPolygon(PDEVOBJ device, const VectorPaint& paint) {
  if (!ApplyFillPaint(device, paint)) return false;
  if (paint.kind == kPaintNothing) return true;
  return WriteGlFormatted(device, "FP%d;", {paint.fillMode});
}

bool EdgePolygon(PDEVOBJ device, const VectorPaint& paint) {
  if (!ApplyLinePaint(device, paint)) return false;
  // EP is for pen paints; a pattern sets its anchor and screen and ends here.
  if (paint.kind != kPaintSolid && paint.kind != kPaintShaded) return true;
  return WriteText(device, "EP;");
}

void ResetCursorX(PDEVOBJ device) { MoveCursorX(device, 0, MV_GRAPHICS); }
void ResetCursorY(PDEVOBJ device) { MoveCursorY(device, 0, MV_GRAPHICS); }
