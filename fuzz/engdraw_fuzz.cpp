// Fuzz target: what an application hands the engine's drawing — run-length
// bitmaps, paths and clip regions — drawn into a small band: the copy of a
// run-length source, fills and strokes of the path through the region, and
// the region's outline and clipped line runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ddi/gdi/engdraw.h"
#include "render/ddi/ddidraw.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int16_t Short() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
  bool Done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  constexpr LONG kSide = 48;
  HSURF handle = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{kSide, kSide}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* band = EngLockSurface(handle);
  // A run-length source of the header's size over the rest of the bytes.
  const uint8_t kind = in.Byte();
  const LONG w = 1 + in.Byte() % 64, h = 1 + in.Byte() % 64;
  std::vector<uint8_t> codes(data + in.at, data + size);
  if (!codes.empty()) {
    HSURF rle = reinterpret_cast<HSURF>(EngCreateBitmap(
        SIZEL{w, h}, LONG(codes.size()), (kind & 1) ? BMF_4RLE : BMF_8RLE, kind & 2, codes.data()));
    if (SURFOBJ* source = rle ? EngLockSurface(rle) : nullptr) {
      RECTL rect{0, 0, kSide, kSide};
      POINTL origin{0, 0};
      EngCopyBits(band, source, nullptr, nullptr, &rect, &origin);
    }
    if (rle) EngDeleteSurface(rle);
  }
  // The same bytes as up to 64 rectangles of a region, then a path.
  std::vector<RECTL> rects;
  for (int i = 0, n = in.Byte() % 64; i < n && !in.Done(); ++i)
    rects.push_back(RECTL{in.Short(), in.Short(), in.Short(), in.Short()});
  CLIPOBJ* clip = kvgdi::MakeClip(rects);
  PATHOBJ* path = EngCreatePath();
  PATHOBJ_bMoveTo(path, POINTFIX{in.Short(), in.Short()});
  while (!in.Done()) {
    const uint8_t op = in.Byte();
    std::vector<POINTFIX> points;
    for (int i = 0, n = 1 + op % 6; i < n; ++i) points.push_back(POINTFIX{in.Short(), in.Short()});
    if (op & 0x40)
      PATHOBJ_bPolyBezierTo(path, points.data(), ULONG(points.size() / 3 * 3));
    else
      PATHOBJ_bPolyLineTo(path, points.data(), ULONG(points.size()));
    if (op & 0x80) PATHOBJ_bCloseFigure(path), PATHOBJ_bMoveTo(path, points.back());
  }
  kvgdi::Brush brush(0x404040);
  auto hatch = kvgdi::MakeHatchBrush(kind % 6, 0x102030, 0xFFFFFF);
  LINEATTRS line{};
  line.fl = (kind & 4) ? LA_GEOMETRIC : 0;
  if (kind & 4)
    line.elWidth.e = float(kind >> 3);
  else
    line.elWidth.l = 1;
  FLOAT_LONG style[2];
  style[0].l = 1 + (kind >> 5), style[1].l = 2;
  if (kind & 8) line.cstyle = 2, line.pstyle = style;
  EngFillPath(band, path, clip, hatch.get(), nullptr, 0x0D0D, (kind & 16) ? FP_WINDINGMODE : 1);
  EngStrokePath(band, path, clip, nullptr, &brush, nullptr, &line, 0x0D0D);
  EngPaint(band, clip, &brush, nullptr, 0x0606);
  if (PATHOBJ* outline = regionclip::BuildRegionOutline(clip)) EngDeletePath(outline);
  PATHOBJ_vEnumStartClipLines(path, clip, band, &line);
  alignas(CLIPLINE) uint8_t lines[832];
  while (PATHOBJ_bEnumClipLines(path, sizeof lines, reinterpret_cast<CLIPLINE*>(lines))) {
  }
  EngDeletePath(path);
  EngDeleteClip(clip);
  EngUnlockSurface(band);
  EngDeleteSurface(handle);
  return 0;
}
