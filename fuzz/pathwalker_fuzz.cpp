// Fuzz target: the KV-GL/2 path walkers over any figures, paints and clips.
// Every run ends, and each walk writes only whole commands: the stream
// never holds an open "PD" or "BZ" run when a new mnemonic follows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oem/render/glemitter.h"
#include "oem/render/oempdev.h"
#include "oem/render/pathwalker.h"
#include "platform/ddi/gdi/engobj.h"

namespace {

// Feeds one input through a path drawing and inspects the bytes that come out. Reader hands out
// the input byte by byte and yields zeros once it is spent, so an input of any length gives a full
// set-up. The entry point takes resolution, raster operation, two paints, a selector and clip
// rectangles in that order, then turns the rest into path calls. DrawPath's output reaches Write
// through the device's procedure table, and Write appends it to the string that sink points at,
// which must be set before drawing.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  LONG Coordinate() {
    int16_t v = int16_t(Byte() | (Byte() << 8));
    return v;
  }
};

std::string* sink;

DWORD Write(PDEVOBJ, const void* bytes, DWORD size) {
  sink->append(static_cast<const char*>(bytes), size);
  return size;
}

VectorPaint Paint(Reader& in) {
  VectorPaint paint;
  paint.kind = in.Byte() % 4;
  paint.fillMode = in.Byte() & 1;
  paint.index = in.Byte();
  paint.type = in.Byte();
  paint.anchorX = in.Coordinate();
  paint.anchorY = in.Coordinate();
  return paint;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  OemPdev pdev;
  DRVPROCS procs{};
  procs.DrvWriteSpoolBuf = &Write;
  DEVMODEW pub{};
  pub.dmYResolution = short(in.Byte() * 4);
  DEVOBJ device{};
  device.pdevOEM = &pdev;
  device.pDrvProcs = &procs;
  device.pPublicDM = &pub;
  std::string written;
  sink = &written;
  pdev.pendingGlSetup = 3;
  pdev.lastRop = in.Byte() & 1 ? 0 : 252;

  VectorPaint line = Paint(in), fill = Paint(in);
  const uint8_t which = in.Byte();

  std::vector<RECTL> rects(in.Byte() % 8);
  // Edges come unsorted, so inverted and empty rectangles occur; fewer than two leave the clip
  // null.
  for (RECTL& r : rects) r = {in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()};
  CLIPOBJ* clip = rects.size() > 1 ? kvgdi::MakeClip(rects) : nullptr;
  pdev.complexClip = clip;

  PATHOBJ* path = EngCreatePath();
  while (in.size > 0) {
    const uint8_t op = in.Byte();
    // One byte picks call, point count and fraction: 30 gives a Bezier call (30 % 4 = 2) with 8
    // points and a fraction of 14/16. Counts that are not multiples of three therefore reach the
    // Bezier call too.
    std::vector<POINTFIX> points(1 + op / 4 % 8);
    for (POINTFIX& p : points) p = {in.Coordinate() * 16 + (op & 15), in.Coordinate() * 16};
    switch (op % 4) {
      case 0:
        PATHOBJ_bMoveTo(path, points[0]);
        break;
      case 1:
        PATHOBJ_bPolyLineTo(path, points.data(), ULONG(points.size()));
        break;
      case 2:
        PATHOBJ_bPolyBezierTo(path, points.data(), ULONG(points.size()));
        break;
      default:
        PATHOBJ_bCloseFigure(path);
        break;
    }
  }
  DrawPath(&device, path, which & 1 ? &line : nullptr, which & 2 ? &fill : nullptr);
  EngDeletePath(path);
  if (clip) EngDeleteClip(clip);

  // A run of points ends in ";" before the next mnemonic.
  for (size_t at = 1; at < written.size(); ++at) {
    // "PD1,2,PU" aborts here, while "PD1,2;PU" passes.
    const char c = written[at];
    if (c >= 'A' && c <= 'Z' && written[at - 1] == ',') std::abort();
  }
  return 0;
}
