// Path, shape and graphics-state writers of the PCL XL device.
//
// Relative path chunk: LineRelPath or BezierRelPath with NumberOfPoints and
// PointType, then embedded data of the steps: PointType 1 gives 2 bytes a
// step (dx, dy as signed bytes), PointType 3 gives 4 (dx, dy as sint16).
#include "framework/pdl/pclxl/xlpath.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "framework/pdl/pclxl/xlenums.h"

namespace {

// Offsets are 32-bit because the difference of two 16-bit coordinates can reach 65535 either way.
struct Step {
  int32_t dx, dy;
};

enum class Fit { kByte, kWord, kWide };

// The byte range is kept symmetric, so a step of -128 goes as a word although a signed byte could
// hold it. Both axes have to fit: (127, -127) is kByte, (128, 0) is kWord and (60000, 0) is kWide.
Fit FitOf(const Step& s) {
  auto mag = [](int32_t v) { return v < 0 ? -v : v; };
  if (mag(s.dx) <= 127 && mag(s.dy) <= 127) return Fit::kByte;
  if (s.dx >= INT16_MIN && s.dx <= INT16_MAX && s.dy >= INT16_MIN && s.dy <= INT16_MAX) {
    return Fit::kWord;
  }
  return Fit::kWide;
}

// Splits points into chunks. A unit is one point for lines and one segment of
// three points for Béziers; a unit fits in bytes when all its steps do.
class ChunkWriter {
 public:
  // Keeps references to the stream and the steps and a bare pointer to the points, so all three
  // must outlive the writer. The steps must hold a whole number of units, in the same order as the
  // points.
  ChunkWriter(XLStream& s, const XLPoint* points, const std::vector<Step>& steps, uint32_t unit,
              bool bezier)
      : fS(s), fPoints(points), fSteps(steps), fUnit(unit), fBezier(bezier) {}

  // Scans the units once and holds back [chunkStart, i) until its form is known. In word mode
  // runStart marks where the trailing row of byte-sized units began, and a row that grows long
  // enough is cut off as a byte chunk of its own. For line steps 200, 1, 1, 1, 1, 1, 1 the row
  // starts at unit 1, reaches six points at unit 6, and gives one word step followed by six byte
  // steps.
  void Run() {
    const size_t units = fSteps.size() / fUnit;
    size_t chunkStart = 0;
    // Stays kNone while the latest unit is not byte-sized. If it is still 0 at the end, with
    // chunkStart also 0, every unit was small but there were too few to switch modes.
    size_t runStart = kNone;
    bool byteMode = false;
    size_t i = 0;
    while (i < units && fS.fStatus == kXLNoError) {
      Fit f = UnitFit(i);
      if (byteMode) {
        if (f == Fit::kByte) {
          ++i;
          continue;
        }
        Emit(true, chunkStart, i);
        byteMode = false;
        chunkStart = i;
        runStart = kNone;
        continue;  // the unit that ended the byte chunk starts the word chunk
      }
      if (f == Fit::kWide) {
        // A step beyond 16 bits has no relative form: the unit goes absolute.
        Emit(false, chunkStart, i);
        // The held units must be out before this one, since path operators build on the current
        // point in stream order. The relative steps that follow stay valid because they were
        // measured from this unit's last point, where the absolute segment also ends.
        Absolute(i);
        chunkStart = ++i;
        runStart = kNone;
        continue;
      }
      if (f == Fit::kByte) {
        if (runStart == kNone) runStart = i;
        // The threshold counts points, not units: six line steps or two Bézier segments. Shorter
        // rows stay in the word chunk, so a new operator header is not spent on a few small steps.
        if ((i - runStart + 1) * fUnit >= 6) {
          // Only the units before the row go as words; when the row opens the chunk this range is
          // empty and nothing is written.
          Emit(false, chunkStart, runStart);
          byteMode = true;
          chunkStart = runStart;
          runStart = kNone;
        }
      } else {
        runStart = kNone;
      }
      ++i;
    }
    // A figure of only a few small steps still goes as bytes.
    Emit(byteMode || (runStart == 0 && chunkStart == 0), chunkStart, units);
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;

  // The comparison relies on Fit being declared from narrowest to widest. One large control point
  // therefore widens its whole segment.
  Fit UnitFit(size_t u) const {
    Fit worst = Fit::kByte;
    for (uint32_t k = 0; k < fUnit; ++k) {
      Fit f = FitOf(fSteps[u * fUnit + k]);
      if (f > worst) worst = f;
    }
    return worst;
  }

  // Units [begin, end) as chunks of at most 65,535 points.
  void Emit(bool bytes, size_t begin, size_t end) {
    // Whole units only, so a Bézier segment is never split between operators: 65535 / 3 gives
    // 21845 segments, which is exactly 65535 points.
    const size_t maxUnits = kXLMaxCount / fUnit;
    while (begin < end && fS.fStatus == kXLNoError) {
      size_t n = end - begin < maxUnits ? end - begin : maxUnits;
      auto points = static_cast<uint16_t>(n * fUnit);
      uint8_t type = bytes ? kXLPointSByte : kXLPointSInt16;
      if (fBezier) {
        XLBezierRelPath(fS, points, type);
      } else {
        XLLineRelPath(fS, points, type);
      }
      // The length is computed in 32 bits because it can exceed the 16-bit point count: 65535 word
      // steps take 262140 bytes.
      XLWriteEmbeddedLength(fS, static_cast<uint32_t>(points) * (bytes ? 2 : 4));
      for (size_t k = begin * fUnit; k < (begin + n) * fUnit; ++k) {
        const Step& st = fSteps[k];
        if (bytes) {
          // The cast keeps the two's complement low byte, so -127 is written as 0x81.
          XLWriteRawByte(fS, static_cast<uint8_t>(st.dx));
          XLWriteRawByte(fS, static_cast<uint8_t>(st.dy));
        } else {
          XLWriteRawUInt16(fS, static_cast<uint16_t>(st.dx));
          XLWriteRawUInt16(fS, static_cast<uint16_t>(st.dy));
        }
      }
      begin += n;
    }
  }

  // Takes the unit from the original points rather than from the steps, so the size of the jump
  // does not matter.
  void Absolute(size_t u) {
    const XLPoint* p = fPoints + u * fUnit;
    if (fBezier) {
      XLBezierPath(fS, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
    } else {
      XLLinePath(fS, p[0].x, p[0].y);
    }
  }

  XLStream& fS;
  const XLPoint* fPoints;
  const std::vector<Step>& fSteps;
  uint32_t fUnit;
  bool fBezier;
};

// Widens before subtracting: 30000 - (-30000) gives 60000, which FitOf then sees as kWide.
Step Minus(XLPoint a, XLPoint b) {
  return {static_cast<int32_t>(a.x) - b.x, static_cast<int32_t>(a.y) - b.y};
}

void TxModes(XLStream& s, uint8_t mode) {
  XLSetPaintTxMode(s, mode);
  XLSetSourceTxMode(s, mode);
}

bool SolidOrPlain(XLPaintKind k) { return k == kXLPaintColour || k == kXLPaintPatternPlain; }

}  // namespace

void XLWriteRelativeLines(XLStream& s, XLPoint& current, const XLPoint* points, uint32_t count) {
  if (count == 0 || s.fStatus != kXLNoError) return;
  std::vector<Step> steps(count);
  XLPoint prev = current;
  for (uint32_t i = 0; i < count; ++i) {
    steps[i] = Minus(points[i], prev);
    prev = points[i];
  }
  ChunkWriter(s, points, steps, 1, false).Run();
  // The caller's point moves on even if the stream failed while the chunks were written.
  current = points[count - 1];
}

void XLWriteRelativeBeziers(XLStream& s, XLPoint& current, const XLPoint* points, uint32_t count) {
  uint32_t segments = count / 3;
  // One or two points left over after the last whole segment are dropped and do not move the
  // current point.
  if (segments == 0 || s.fStatus != kXLNoError) return;
  std::vector<Step> steps(segments * 3);
  XLPoint base = current;
  for (uint32_t j = 0; j < segments; ++j) {
    // All three steps of a segment are measured from the point where the segment starts, not from
    // one another. From (300, 0), the points (301, 1), (302, 2), (303, 3) give 1, 2, 3 on both
    // axes.
    for (uint32_t k = 0; k < 3; ++k) steps[j * 3 + k] = Minus(points[j * 3 + k], base);
    base = points[j * 3 + 2];
  }
  ChunkWriter(s, points, steps, 3, true).Run();
  current = base;
}

void XLWritePaintPath(XLStream& s, bool transparent, XLPaintKind pen, XLPaintKind brush) {
  // The brush decides whenever there is one; the pen counts only without a brush. A pattern brush
  // whose flag is set therefore keeps the transparent modes even under a solid pen.
  bool opaque =
      transparent && (SolidOrPlain(brush) || (brush == kXLPaintNone && SolidOrPlain(pen)));
  if (opaque) TxModes(s, kXLOpaque);
  XLPaintPath(s);
  if (opaque) TxModes(s, kXLTransparent);
}

// Takes the angle from the box centre to the end point and puts it into the ellipse equation with
// half the width and height as radii. For box (0, 0, 100, 50) and end (200, 25) the angle is 0,
// which gives (50 + 50, 25).
XLPoint XLArcEndPoint(const XLBox& box, XLPoint end) {
  float w = static_cast<float>(static_cast<int32_t>(box.x2) - box.x1);
  float h = static_cast<float>(static_cast<int32_t>(box.y2) - box.y1);
  float cx = static_cast<float>(box.x1) + w / 2.0f;
  float cy = static_cast<float>(box.y1) + h / 2.0f;
  float dx = static_cast<float>(end.x) - cx;
  float dy = static_cast<float>(end.y) - cy;
  double a;
  // Handles a vertical direction without atan2. With dy also 0 the centre itself lands on the
  // smaller-y side, at angle -pi/2.
  if (dx == 0.0f) {
    a = dy > 0.0f ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  } else {
    a = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  }
  auto to16 = [](float v) {
    float t = std::trunc(v);
    // The negated test also catches NaN. Both limits are checked before the cast, because
    // converting an out-of-range float to an integer is undefined.
    if (!(t >= INT16_MIN)) return static_cast<int16_t>(INT16_MIN);
    if (t > INT16_MAX) return static_cast<int16_t>(INT16_MAX);
    return static_cast<int16_t>(t);
  };
  return {to16(cx + (w / 2.0f) * static_cast<float>(std::cos(a))),
          to16(cy + (h / 2.0f) * static_cast<float>(std::sin(a)))};
}

// Each span is written as a gap from the previous end and a length. Spans 10-20 and 25-30 give 0,
// 10 and then 5, 5.
void XLWriteScanLine(XLStream& s, int16_t y, const XLSpan* spans, uint32_t count) {
  uint32_t begin = 0;
  while (begin < count && s.fStatus == kXLNoError) {
    uint32_t n = count - begin < kXLMaxCount ? count - begin : kXLMaxCount;
    XLScanLineRel(s, n, static_cast<uint16_t>(y), static_cast<uint16_t>(spans[begin].start));
    for (uint32_t i = begin; i < begin + n; ++i) {
      // Each chunk measures its first span from that span's own start.
      int32_t from = i == begin ? spans[i].start : spans[i - 1].end;
      XLWriteRawUInt16(s, static_cast<uint16_t>(spans[i].start - from));
      XLWriteRawUInt16(s, static_cast<uint16_t>(spans[i].end - spans[i].start));
    }
    begin += n;
  }
}

void XLWriteBeginScan(XLStream& s, bool transparent, XLPaintKind brush) {
  // XLWriteEndScan needs the same flag and brush as this call, or the opaque modes are not undone.
  if (transparent && SolidOrPlain(brush)) TxModes(s, kXLOpaque);
  XLBeginScan(s);
}

void XLWriteEndScan(XLStream& s, bool transparent, XLPaintKind brush) {
  XLEndScan(s);
  if (transparent && SolidOrPlain(brush)) TxModes(s, kXLTransparent);
}

std::optional<uint8_t> XLLineCapFor(int32_t capStyle) {
  static constexpr uint8_t kCaps[] = {kXLRoundCap, kXLSquareCap, kXLButtCap};
  if (capStyle < 0 || capStyle > 2) return std::nullopt;
  return kCaps[capStyle];
}

std::optional<uint8_t> XLLineJoinFor(int32_t jointStyle) {
  if (jointStyle < 0 || jointStyle > 3) return std::nullopt;
  return static_cast<uint8_t>(jointStyle);
}

std::optional<uint8_t> XLFillModeFor(int32_t fillMode) {
  static constexpr uint8_t kModes[] = {kXLEvenOdd, kXLNonZeroWinding};
  if (fillMode < 0 || fillMode > 1) return std::nullopt;
  return kModes[fillMode];
}

std::optional<uint8_t> XLClipModeFor(int32_t fillRule) { return XLFillModeFor(fillRule); }

uint8_t XLClipRegionFor(int32_t region) {
  // Unlike the other mappings this one has no empty result: any value but exterior becomes
  // interior.
  return region == kXLExterior ? kXLExterior : kXLInterior;
}

void XLWritePen(XLStream& s, uint16_t width) {
  XLSetLineDashSolid(s, 0);
  XLSetPenWidth(s, width);
}

void XLWriteDashedPen(XLStream& s, uint16_t width, const uint16_t* dashes, uint32_t count,
                      uint16_t offset) {
  XLSetLineDash(s, dashes, count, offset);
  XLSetPenWidth(s, width);
}

void XLWriteMiterJoint(XLStream& s, float miterLimit) {
  float t = std::trunc(miterLimit);
  // Zero, negative and NaN limits become 0 and large ones stop at 65535, so the cast only sees
  // values that fit.
  uint16_t length = !(t > 0.0f) ? 0 : t >= 65535.0f ? 65535 : static_cast<uint16_t>(t);
  XLSetMiterLimit(s, length);
  XLSetLineJoin(s, kXLMiterJoin);
}

void XLWriteRasterOperation(XLStream& s, int32_t mode, uint16_t code, bool& transparent) {
  if (mode == 1) {
    // Only mode 1 updates the flag; mode 0 leaves it as an earlier call set it. The operator
    // itself takes just the low byte, so 0xA0F0 sets the flag and writes 0xF0.
    transparent = code >= 0xA000 && code <= 0xAFFF;
    TxModes(s, transparent ? kXLTransparent : kXLOpaque);
  } else if (mode != 0) {
    return;
  }
  XLSetROP(s, static_cast<uint8_t>(code));
}

void XLWriteTransform(XLStream& s, int16_t originX, int16_t originY, int16_t rotation, float scaleX,
                      float scaleY) {
  // The reset comes first because origin, rotation and scale each modify the matrix in force and
  // would otherwise add to the previous transform.
  XLSetPageDefaultCTM(s);
  XLSetPageOrigin(s, originX, originY);
  XLSetPageRotation(s, rotation);
  XLSetPageScale(s, scaleX, scaleY);
}

void XLWriteClipRectangles(XLStream& s, const XLBox* boxes, uint32_t count, uint8_t region) {
  if (count == 0) return;
  if (count == 1) {
    XLSetClipRectangle(s, boxes[0], region);
    return;
  }
  // Starting a new path discards the current one, so this must not be called while a figure is
  // being built.
  XLNewPath(s);
  for (uint32_t i = 0; i < count; ++i) XLRectanglePath(s, boxes[i]);
  XLSetClipReplace(s, region);
}
