// Integer trigonometry of the KV-GL/2 arcs (see pcl5trig.h).
#include "framework/pdl/pcl5/pcl5trig.h"

#include <cstdlib>
#include <utility>

// floor(sin(i) x 65536), nine entries one higher so that the steps stay
// monotone with the rounding of their neighbours.
const uint16_t kPclSineTable[91] = {
    0,     1143,  2287,  3429,  4571,  5711,  6850,  7986,  9120,  10252, 11380, 12504, 13625,
    14742, 15854, 16961, 18064, 19160, 20251, 21336, 22414, 23486, 24550, 25606, 26655, 27696,
    28729, 29752, 30767, 31772, 32768, 33753, 34728, 35693, 36647, 37589, 38521, 39440, 40348,
    41243, 42125, 42995, 43852, 44695, 45525, 46341, 47142, 47930, 48702, 49460, 50203, 50931,
    51643, 52339, 53019, 53684, 54331, 54963, 55577, 56175, 56755, 57319, 57864, 58393, 58903,
    59395, 59870, 60326, 60764, 61183, 61583, 61965, 62328, 62672, 62997, 63303, 63589, 63856,
    64103, 64332, 64540, 64729, 64898, 65047, 65177, 65286, 65376, 65446, 65496, 65526, 0};

const int16_t kPclArctangentTable[101] = {
    0,    57,   114,  171,  229,  286,  343,  400,  457,  514,  571,  627,  684,  740,  796,
    853,  909,  964,  1020, 1075, 1130, 1185, 1240, 1295, 1349, 1403, 1457, 1510, 1564, 1617,
    1669, 1722, 1774, 1826, 1877, 1929, 1979, 2030, 2080, 2130, 2180, 2229, 2278, 2326, 2374,
    2422, 2470, 2517, 2564, 2610, 2656, 2702, 2747, 2792, 2836, 2881, 2924, 2968, 3011, 3054,
    3096, 3138, 3179, 3221, 3261, 3302, 3342, 3382, 3421, 3460, 3499, 3537, 3575, 3612, 3650,
    3686, 3723, 3759, 3795, 3830, 3865, 3900, 3935, 3969, 4003, 4036, 4069, 4102, 4134, 4166,
    4198, 4230, 4261, 4292, 4322, 4353, 4383, 4412, 4442, 4471, 4500};

// Folds the angle into the first quadrant, interpolates between two whole-degree entries at scale
// 65536, then halves the result and negates it for the lower half turn. For 895 it takes 65526 and
// 65536, reaches 65531 after five tenths of the step, and returns 32765.
int32_t SinTenths(int32_t angle) {
  int32_t r = angle % 3600;
  if (r < 0) r += 3600;
  const int32_t q = r / 900;
  if (q == 1)
    r = 1800 - r;
  else if (q == 2)
    r = r - 1800;
  else if (q == 3)
    r = 3600 - r;
  const int32_t i = r / 10;
  int32_t lo = kPclSineTable[i];
  int32_t hi = 0;
  // The last step ends at 65536, which the table cannot hold; at 90 degrees
  // there is no entry after i.
  if (r >= 890) {
    hi = 65536;
    // Here i is 89 or 90. Only entry 90 is 0, so at 90 degrees both ends become 65536 and the step
    // adds nothing.
    if (lo == 0) lo = 65536;
  } else {
    hi = kPclSineTable[i + 1];
  }
  const int32_t v = lo + (hi - lo) * (r % 10) / 10;
  return q >= 2 ? -(v / 2) : v / 2;
}

int32_t CosTenths(int32_t angle) { return SinTenths(angle + 900); }

// Looks up the ratio of the shorter to the longer component, which keeps the table within 45
// degrees, then mirrors the result into place. For (32767, -32768) the ratio is 999 thousandths,
// entry 100 less 2 gives 449, and 900 - 449 is 451.
int32_t AtanTenths(int32_t dx, int32_t dy) {
  int64_t x = 0, y = -int64_t{dy};
  int quadrant = 1;
  if (dx < 0) {
    x = -int64_t{dx};
    if (y < 0) {
      y = -y;
      quadrant = 3;
    } else if (y > 0) {
      quadrant = 2;
    } else {
      return 1800;
    }
  } else if (dx == 0) {
    return y < 0 ? 2700 : y > 0 ? 900 : 0;
  } else {
    x = dx;
    if (y < 0) {
      y = -y;
      quadrant = 4;
    } else if (y == 0) {
      return 0;
    }
  }
  const bool yLarger = y > x;
  const int64_t small = yLarger ? x : y, large = yLarger ? y : x;
  const int32_t t = static_cast<int32_t>(small * 1000 / large);
  // Rounds to the nearest hundredth, leaving f from -5 to 4. Index 100 comes with f at most 0 and
  // index 0 with f at least 0, so neither neighbour lookup leaves the table.
  const int32_t i = (t + 5) / 10;
  const int32_t f = t - 10 * i;
  int32_t d = 0;
  if (f > 0)
    d = (kPclArctangentTable[i + 1] - kPclArctangentTable[i]) * f / 10;
  else if (f < 0)
    d = (kPclArctangentTable[i] - kPclArctangentTable[i - 1]) * f / 10;
  int32_t a = (kPclArctangentTable[i] + d) / 10;
  if (yLarger) a = 900 - a;
  if (quadrant == 2)
    a = 1800 - a;
  else if (quadrant == 3)
    a = a + 1800;
  else if (quadrant == 4)
    a = 3600 - a;
  // A vector just below the positive x axis can reach 3600, as (1000, 1) does, and must wrap to 0.
  return a % 3600;
}

PclArcSegments ArcSegments(int32_t start, int32_t end) {
  PclArcSegments s;
  int32_t sweep = static_cast<int16_t>(end - start);
  // A negative sweep crosses angle 0: 3500 to 100 is -3400, which becomes 200.
  if (sweep < 0) sweep += 3600;
  // Angles outside a turn keep their sweep within one: at most four
  // segments, thirteen points.
  if (sweep < 0 || sweep > 3600) sweep = (sweep % 3600 + 3600) % 3600;
  // Rounds up so that no segment spans more than 90 degrees: 901 takes two segments of 450, and
  // the odd tenth is dropped.
  s.count = (sweep + 899) / 900;
  s.step = s.count ? sweep / s.count : 1;
  // A step of 900 gives 12539 * 20000 / 30272 / 3 = 2761. The quarter step is at most 225, so the
  // cosine stays far from zero; without sweep the step of 1 gives k = 0.
  s.k = static_cast<int16_t>(SinTenths(s.step / 4) * 20000 / CosTenths(s.step / 4) / 3);
  return s;
}

namespace {
// Products in 64 bits: the same quotients as 32-bit arithmetic for any
// radius of a 16-bit rectangle, and no overflow for larger ones.
int16_t S16(int64_t v) { return static_cast<int16_t>(v); }
}  // namespace

// The angle falls from second, so the trace runs clockwise on the page. Neighbouring segments
// share a point: the end written at n + 3 is the start of the next one. Without sweep the count is
// 1 and no point is written, so there is nothing to draw.
void BuildArcBeziers(PclArcPoints& out, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                     int32_t first, int32_t second) {
  const PclArcSegments seg = ArcSegments(first, second);
  out.count = static_cast<uint32_t>(3 * seg.count + 1);
  const int64_t kx = int64_t{rx} * seg.k / 5000, ky = int64_t{ry} * seg.k / 5000;
  const int64_t x0 = cx, y0 = cy, xr = rx, yr = ry;
  int32_t a = second;
  uint32_t n = 0;
  for (int32_t i = 0; i < seg.count; ++i) {
    int32_t s = SinTenths(a), c = CosTenths(a);
    if (i == 0) out.points[n] = GShortPoint{S16(x0 + xr * c / 32767), S16(y0 - yr * s / 32767)};
    const GShortPoint p = out.points[n];
    out.points[n + 1] = GShortPoint{S16(p.x + kx * s / 32767), S16(p.y + ky * c / 32767)};
    a -= seg.step;
    if (a < 0) a += 3600;
    s = SinTenths(a);
    c = CosTenths(a);
    const GShortPoint e{S16(x0 + xr * c / 32767), S16(y0 - yr * s / 32767)};
    out.points[n + 2] = GShortPoint{S16(e.x - kx * s / 32767), S16(e.y - ky * c / 32767)};
    out.points[n + 3] = e;
    n += 3;
  }
}

PclArcPoints ComputeArcPoints(const ShortRect& bounds, const GShortPoint& end,
                              const GShortPoint& start, int32_t direction) {
  const int32_t cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
  const int32_t rx = (bounds.right - bounds.left) / 2, ry = (bounds.bottom - bounds.top) / 2;
  // The offset along the shorter axis is stretched to the longer radius, so
  // that the angle is that of the point on the ellipse.
  auto angle = [&](const GShortPoint& p) {
    int32_t dx = p.x - cx, dy = p.y - cy;
    if (ry < rx && ry != 0)
      dy = static_cast<int32_t>(int64_t{rx} * dy / ry);
    else if (rx != 0)
      dx = static_cast<int32_t>(int64_t{ry} * dx / rx);
    return AtanTenths(dx, dy);
  };
  int32_t t = 0, u = 0;
  // The trace runs clockwise from u to t, so direction 0 puts the start in u. Direction 1 traces
  // from the end to the start and reverses the points below, which keeps the same curve.
  if (direction == 0) {
    t = angle(end);
    u = angle(start);
  } else {
    t = angle(start);
    u = angle(end);
  }
  // Equal points would give no sweep and so no curve; the added turn gives four segments.
  // Different points at the same angle still give no curve.
  if (&start == &end || start == end) u = t + 3600;
  PclArcPoints out;
  BuildArcBeziers(out, cx, cy, rx, ry, t, u);
  if (direction == 1)
    for (uint32_t i = 0; i < out.count / 2; ++i)
      std::swap(out.points[i], out.points[out.count - 1 - i]);
  return out;
}
