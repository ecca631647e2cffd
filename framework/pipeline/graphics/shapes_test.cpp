// Rectangles, polygons, Bezier curves and raster graphics.
#include "framework/pipeline/graphics/shapes.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "testing/fonttest.h"
#include "testing/pipetest.h"
#include "testing/recordingperipheral.h"

using namespace pipetest;
using namespace fonttest;

namespace {

// Checks how shapes take, own, bound, compare and store their points, and how rasters clip, share
// pixels and store themselves. Fixtures are built from small literal lists, mostly with null
// bundle and key, and their results are compared with values worked out by hand. Tests that read
// objects back call RegisterTestClasses first, since reading creates objects from their class
// numbers. Tests with borrowed points keep the source array alive as long as the shape uses it.
std::vector<GShortPoint> PointsOf(const GShapeGraphic& s) {
  std::vector<GShortPoint> out;
  for (uint32_t i = 0; i < s.GetPointCount(); ++i) out.push_back(*s.GetPoint(i));
  return out;
}

// The graphic prefix of a stored shape: root, command, graphic parts.
std::string GraphicPrefix(uint32_t instance) {
  // The instance number is the one field that varies; the rest is what a graphic with null bundle
  // and key stores.
  return U32(1) + U32(0) + U32(instance) + U32(1) + U16(0xFFFF) + U32(0) + U32(1);
}

// Covers both ways through the constructor: an open outline grows to four points in a new owned
// array, while a closed one keeps the caller's pointer.
TEST(Polygon, ClosesItsOutline) {
  const GShortPoint open[] = {{0, 0}, {10, 0}, {10, 10}};
  GPolygonGraphic p({open, 3, 0}, nullptr, nullptr);
  EXPECT_EQ((std::vector<GShortPoint>{{10, 10}, {0, 0}, {10, 0}, {10, 10}}), PointsOf(p));
  EXPECT_EQ(1, p.OwnsPoints());
  const GShortPoint closed[] = {{0, 0}, {10, 0}, {0, 0}};
  GPolygonGraphic q({closed, 3, 0}, nullptr, nullptr);
  EXPECT_EQ(3u, q.GetPointCount());
  EXPECT_EQ(closed, q.GetPoint(0));  // kept, still borrowed
  EXPECT_EQ(0, q.OwnsPoints());
}

TEST(PolyBezier, FirstPointBecomesTheStart) {
  const GShortPoint pts[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
  // The copy flag is set, so the shape owns all seven points and its list begins one point into
  // that storage.
  GPolyBezierGraphic b({pts, 7, 1}, nullptr, nullptr);
  EXPECT_EQ((GShortPoint{1, 1}), *b.GetStartPoint());
  EXPECT_EQ(6u, b.GetPointCount());
  EXPECT_EQ(2u, b.GetSegmentCount());
  EXPECT_EQ((GShortPoint{2, 2}), *b.GetPoint(0));
  GPolyBezierGraphic copy(b);
  EXPECT_EQ(PointsOf(b), PointsOf(copy));
  // The copy holds the six visible points in an array of its own.
  EXPECT_NE(b.GetPoint(0), copy.GetPoint(0));  // owned points are copied
}

TEST(Shape, BoundsTakeTheStartPointAndAreKept) {
  const GShortPoint pts[] = {{5, 5}, {10, 2}, {3, 8}};
  GPolyBezierGraphic b({pts, 3, 0}, nullptr, nullptr);
  // The start (5, 5) has left the list but still seeds the box; the other two points supply all
  // four edges.
  EXPECT_EQ((ShortRect{3, 2, 10, 8}), *b.GetBounds());
  EXPECT_EQ(1, b.HasValidBounds());
  GRectangleGraphic r({1, 2, 3, 4}, nullptr, nullptr);
  EXPECT_EQ((ShortRect{1, 2, 3, 4}), *r.GetBounds());
  const GShortPoint one[] = {{-4, 9}};
  GPolygonGraphic single({one, 1, 0}, nullptr, nullptr);
  // The point (-4, 9) does not enter the result, because points are scanned only from two upwards.
  EXPECT_EQ(ShortRect(), *single.GetBounds());  // one point: the stored rectangle
  GPolygonGraphic copy(GPolygonGraphic({pts, 3, 1}, nullptr, nullptr));
  // Built from points alone, so nothing is valid until GetBounds is called.
  EXPECT_EQ(0, copy.HasValidBounds());
  // A polygon's start point is (0, 0), and it takes part.
  EXPECT_EQ((ShortRect{0, 0, 10, 8}), *copy.GetBounds());
}

// Follows one caller array through borrowing, sharing and copying, and shows when a change to it
// stops reaching the shape.
TEST(Shape, BorrowedPointsUntilMakeOwnCopy) {
  std::vector<GShortPoint> caller = {{1, 2}, {3, 4}, {1, 2}};
  GPolygonGraphic p({caller.data(), 3, 0}, nullptr, nullptr);
  GPolygonGraphic shared(p);  // a copy of a borrowing shape borrows too
  EXPECT_EQ(caller.data(), shared.GetPoint(0));
  EXPECT_EQ(1, p.MakeOwnCopy());
  EXPECT_NE(caller.data(), p.GetPoint(0));
  // Overwrites the caller's array in place; p still reads (1, 2) because MakeOwnCopy gave it its
  // own array.
  caller.assign(3, GShortPoint{9, 9});
  EXPECT_EQ((GShortPoint{1, 2}), *p.GetPoint(0));
  p.SetPoints({caller.data(), 2, 1});
  // New points make the old bounds stale, even though nothing has asked for them yet.
  EXPECT_EQ(0, p.HasValidBounds());
  EXPECT_EQ(2u, p.GetPointCount());
}

TEST(Shape, AcceptCallsItsHandler) {
  RecordingPeripheral device;
  const GShortPoint pts[] = {{0, 0}, {1, 1}, {0, 0}};
  GRectangleGraphic r({0, 0, 1, 1}, nullptr, nullptr);
  GPolygonGraphic p({pts, 3, 0}, nullptr, nullptr);
  GPolyBezierGraphic b({pts, 3, 0}, nullptr, nullptr);
  GRasterGraphic raster;
  GPreScaledRasterGraphic prescaled;
  for (GCommand* c : std::initializer_list<GCommand*>{&r, &p, &b, &raster, &prescaled})
    c->Accept(&device);
  // The last two entries agree because the pre-scaled raster inherits Accept; IsPreScaled, checked
  // below, is what tells the two apart.
  EXPECT_EQ((std::vector<std::string>{"DrawRectangle", "DrawPolygon", "DrawPolyBezier",
                                      "DrawRaster", "DrawRaster"}),
            device.Log());
  // A class answers to its own number and to those of its bases.
  EXPECT_TRUE(r.IsKindOf(659) && r.IsKindOf(651) && r.IsKindOf(602) && r.IsKindOf(601) &&
              r.IsKindOf(751));
  EXPECT_TRUE(prescaled.IsKindOf(609) && prescaled.IsKindOf(604) && !raster.IsKindOf(609));
  EXPECT_EQ(1, prescaled.IsPreScaled());
  EXPECT_EQ(0, raster.IsPreScaled());
}

// Pins the stored bytes, so a change of field order or width fails here even if saving and
// restoring still agree with each other.
TEST(Shape, StoredFormGoldenAndRoundTrips) {
  RegisterTestClasses();
  const GShortPoint pts[] = {{1, -1}, {2, 3}};
  GPointList list{pts, 2, 1};
  GPolyBezierGraphic b(list, nullptr, nullptr);
  b.SetInstanceNumber(5);
  b.SetArcDirection(0);
  b.SetEndPoint({7, 8});
  b.SetCornerSize({-2, 6});
  RWFile file;
  RWWriteObject(file, &b);
  // The point (1, -1) has become the start, so the count is 1 and only (2, 3) is listed. The
  // bounds are flagged invalid and zero because GetBounds was never called. Negative values appear
  // as 0xFFFF for -1 and 0xFFFE for -2, and the final word is the curve's own version.
  const std::string golden = U32(0x8888) + U16(653) + GraphicPrefix(5) + U32(1) + U32(0) + U32(1) +
                             U16(2) + U16(3) + U32(0) + U16(0) + U16(0) + U16(0) + U16(0) + U16(1) +
                             U16(0xFFFF) + U16(7) + U16(8) + U16(0xFFFE) + U16(6) + U32(1);
  EXPECT_EQ(golden, file.MemoryContents());
  // The six bytes left out are the leading 32-bit word and the 16-bit class number, which
  // BinaryStoreSize does not count.
  EXPECT_EQ(golden.size() - 6, b.BinaryStoreSize());
  auto read = RoundTripFile(b);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->IsEqualTo(&b));
  // The source list was copied here, but a restored shape owns its points in any case.
  EXPECT_EQ(1, read->OwnsPoints());
  auto portable = RoundTripPortable(b);
  ASSERT_NE(portable, nullptr);
  EXPECT_TRUE(portable->IsEqualTo(&b));
}

TEST(Shape, EqualityRules) {
  const GShortPoint pts[] = {{0, 0}, {4, 4}, {0, 0}};
  GPolygonGraphic a({pts, 3, 0}, nullptr, nullptr);
  GPolygonGraphic b({pts, 3, 1}, nullptr, nullptr);
  // One borrows and the other owns, yet they are equal: ownership takes no part in the comparison.
  EXPECT_TRUE(a.IsEqualTo(&b));
  b.SetArcDirection(1);
  EXPECT_FALSE(a.IsEqualTo(&b));  // points agree, directions do not
  GRectangleGraphic r1({0, 0, 5, 5}, nullptr, nullptr), r2({0, 0, 6, 6}, nullptr, nullptr);
  // Both rectangles were given to constructors and are valid, so they are compared.
  EXPECT_FALSE(r1.IsEqualTo(&r2));
  GRectangleGraphic r3(r2);  // the copy's bounds are not valid: rectangles not compared
  EXPECT_TRUE(r1.IsEqualTo(&r3));
  // Different classes are unequal before any points are looked at.
  EXPECT_FALSE(a.IsEqualTo(&r1));
}

// The four bytes make up one point; reading the second fails, Restore returns before changing the
// shape's fields, and the reader hands back no object.
TEST(Shape, HostilePointCountIsRefused) {
  RegisterTestClasses();
  // A count of four thousand million points with four bytes behind it.
  const std::string bytes =
      U32(0x8888) + U16(657) + GraphicPrefix(1) + U32(1) + U32(2) + U32(0xFFFFFFFF) + U32(0);
  RWFile file;
  file.Write(bytes.data(), bytes.size());
  file.SeekToBegin();
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromFile(file, read);
  EXPECT_EQ(nullptr, read);
}

// One byte per pixel: a 2 by 2 bitmap has a data size of 4.
GBitmap MakeBitmap(const uint8_t* pixels, int16_t w, int16_t h) {
  GBitmapDescription d;
  d.data = pixels;
  d.dataSize = static_cast<uint32_t>(w * h);
  d.right = w;
  d.bottom = h;
  return GBitmap(d);
}

// In the offset case the clip cuts source columns 25 to 75, and adding the source's left edge of
// 10 gives 35 to 85; rows move by 20 in the same way.
TEST(Raster, ClipRects) {
  struct Case {
    const char* name;
    ShortRect source, destination;
    bool clipped;
    ShortRect clip;
    uint32_t region;
    int32_t answer;
    ShortRect wantSource, wantDestination;
  } cases[] = {
      {"exact",
       {0, 0, 100, 100},
       {0, 0, 200, 200},
       true,
       {50, 50, 150, 150},
       0,
       1,
       {25, 25, 75, 75},
       {50, 50, 150, 150}},
      {"inexact",
       {0, 0, 100, 100},
       {0, 0, 200, 200},
       true,
       {0, 0, 3, 3},
       0,
       0,
       {0, 0, 2, 2},
       {0, 0, 4, 4}},
      {"source offset into the bitmap",
       {10, 20, 110, 120},
       {0, 0, 200, 200},
       true,
       {50, 50, 150, 150},
       0,
       1,
       {35, 45, 85, 95},
       {50, 50, 150, 150}},
      {"empty source", {5, 5, 5, 9}, {0, 0, 10, 10}, true, {0, 0, 5, 5}, 0, 1, {}, {}},
      {"no clip", {0, 0, 4, 4}, {10, 10, 20, 20}, false, {}, 0, 1, {0, 0, 4, 4}, {10, 10, 20, 20}},
      {"clip holds the destination",
       {0, 0, 4, 4},
       {10, 10, 20, 20},
       true,
       {0, 0, 50, 50},
       0,
       1,
       {0, 0, 4, 4},
       {10, 10, 20, 20}},
      {"outside region keeps all",
       {0, 0, 4, 4},
       {10, 10, 20, 20},
       true,
       {12, 12, 14, 14},
       1,
       1,
       {0, 0, 4, 4},
       {10, 10, 20, 20}},
      {"clip misses", {0, 0, 4, 4}, {10, 10, 20, 20}, true, {30, 30, 40, 40}, 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GRasterGraphic raster(GBitmap(), c.source, c.destination, GBitmap(), nullptr);
    GClipToSingleRectangle clip(c.clip, c.region, 0, nullptr);
    // Starts from nonzero rectangles, so the cases that expect empty ones prove that ClipRects
    // clears its outputs.
    ShortRect s{1, 1, 1, 1}, d{1, 1, 1, 1};
    EXPECT_EQ(c.answer, raster.ClipRects(c.clipped ? &clip : nullptr, &s, &d));
    EXPECT_EQ(c.wantSource, s);
    EXPECT_EQ(c.wantDestination, d);
  }
}

TEST(Raster, SharesBitmapsAndRoundTrips) {
  RegisterTestClasses();
  std::vector<uint8_t> pixels = {1, 2, 3, 4};
  GBitmap bitmap = MakeBitmap(pixels.data(), 2, 2);
  GRasterGraphic raster(bitmap, {0, 0, 2, 2}, {5, 6, 9, 10}, GBitmap(), nullptr);
  // The same GetImp on both sides shows that the raster shares the bitmap instead of duplicating
  // it.
  EXPECT_EQ(bitmap.GetImp(), raster.GetBitmap().GetImp());
  raster.MakeOwnCopy();
  // Clears the caller's pixels; the first one still reads 1 because MakeOwnCopy came before.
  pixels.assign(4, 0);
  EXPECT_EQ(1, raster.PeekBitmap().GetBits()[0]);
  RWspace size = 0;
  auto read = RoundTripFile(raster, &size);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(raster.BinaryStoreSize(), size);
  EXPECT_TRUE(read->IsEqualTo(&raster));
  EXPECT_EQ((ShortRect{5, 6, 9, 10}), read->GetDestinationRect());
  EXPECT_EQ(4, read->GetBitmap().GetBits()[3]);
  GPreScaledRasterGraphic prescaled(bitmap, {0, 0, 2, 2}, {0, 0, 2, 2}, GBitmap(), nullptr);
  auto again = RoundTripPortable(prescaled);
  ASSERT_NE(again, nullptr);
  // The class number survives storing, so the pre-scaled raster does not come back as a plain one.
  EXPECT_EQ(609u, again->IsA());
  EXPECT_TRUE(again->IsEqualTo(&prescaled));
  EXPECT_FALSE(again->IsEqualTo(&raster));
}

}  // namespace
