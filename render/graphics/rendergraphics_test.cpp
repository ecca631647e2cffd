// The renderer-only graphics: construction, dispatch and stored form.
#include "render/graphics/rendergraphics.h"

#include <gtest/gtest.h>

#include "framework/pipeline/chain/peripheral.h"
#include "testing/settingstest.h"

namespace {

// Checks the driver's job objects for how they treat their points, which kinds they claim, what an
// indifferent peripheral answers and whether they survive storage. One table drives the kind,
// dispatch and round-trip checks for all six classes. The peripheral defined here overrides only
// its processing flags, so each Accept ends in a handler inherited from GPeripheral. The last test
// edits stored bytes directly and therefore depends on the layout of the stored form.
GShortPoint P(int16_t x, int16_t y) { return GShortPoint{x, y}; }

// A peripheral with none of the renderer's handlers of its own.
class PlainPeripheral : public GPeripheral {
 public:
  uint32_t GetProcessingFlags() override { return 0; }
};

TEST(RenderGraphicsTest, APolyLineTakesItsFirstPointAsTheStart) {
  const GShortPoint three[] = {P(10, 10), P(20, 10), P(20, 20)};
  GPolyLineGraphic line(GPointList{three, 3, 1}, nullptr, nullptr);
  EXPECT_EQ(*line.GetStartPoint(), P(10, 10));
  ASSERT_EQ(line.GetPointCount(), 2u);
  EXPECT_EQ(*line.GetPoint(0), P(20, 10));
  EXPECT_EQ(*line.GetPoint(1), P(20, 20));
  const GShortPoint one[] = {P(7, 9)};
  GPolyLineGraphic dot(GPointList{one, 1, 1}, nullptr, nullptr);
  // The only point becomes the start, which leaves none to draw to.
  EXPECT_EQ(*dot.GetStartPoint(), P(7, 9));
  EXPECT_EQ(dot.GetPointCount(), 0u);
  // The continuing runs keep every point and the point form's value 2.
  GPolyLineToGraphic to(GPointList{three, 3, 1}, nullptr, nullptr);
  EXPECT_EQ(to.GetPointCount(), 3u);
  EXPECT_EQ(to.GetArcDirection(), 2);
}

TEST(RenderGraphicsTest, KindsAndHandlers) {
  struct Case {
    // Held by the base type, so the calls in the loop go through virtual dispatch.
    std::unique_ptr<GCommand> object;
    // The object's own class id comes first, then those of its bases; the loop relies on that
    // order when it compares IsA with kinds[0].
    std::vector<RWClassID> kinds;
  };
  // The Bezier case uses only the first three: two control points and an end point make one curve.
  const GShortPoint pts[] = {P(1, 2), P(3, 4), P(5, 6), P(7, 8)};
  Case cases[] = {
      {std::make_unique<GEllipseGraphic>(ShortRect{1, 2, 30, 40}, 2, nullptr, nullptr),
       {655, 651, 602, 601, 751}},
      {std::make_unique<GPolyBezierToGraphic>(GPointList{pts, 3, 1}, nullptr, nullptr),
       {662, 651, 602, 601, 751}},
      {std::make_unique<GPolyLineToGraphic>(GPointList{pts, 4, 1}, nullptr, nullptr),
       {663, 651, 602, 601, 751}},
      {std::make_unique<GPolyLineGraphic>(GPointList{pts, 4, 1}, nullptr, nullptr),
       {658, 651, 602, 601, 751}},
      {std::make_unique<GTextGraphic>(nullptr, nullptr), {801, 607, 602, 601, 751}},
      {std::make_unique<GManualDuplexFirstHalf>(nullptr), {718, 704, 601, 751}},
  };
  // A peripheral without these handlers answers 0 for each.
  PlainPeripheral plain;
  for (Case& c : cases) {
    for (RWClassID id : c.kinds) EXPECT_TRUE(c.object->IsKindOf(id)) << c.kinds[0] << " " << id;
    // 653 is in none of the lists, so an IsKindOf that accepted everything would fail here.
    EXPECT_FALSE(c.object->IsKindOf(653)) << c.kinds[0];
    EXPECT_EQ(c.object->IsA(), c.kinds[0]);
    EXPECT_EQ(c.object->Accept(&plain), 0) << c.kinds[0];
    EXPECT_TRUE(settingstest::RoundTripsEqual(c.object.get())) << c.kinds[0];
  }
}

TEST(RenderGraphicsTest, RestoringReadsAndIgnoresTheClassVersion) {
  const GShortPoint pts[] = {P(1, 2), P(3, 4)};
  GPolyLineToGraphic line(GPointList{pts, 2, 1}, nullptr, nullptr);
  std::string bytes = settingstest::SaveBinary(&line);
  // The version word is the last four bytes before the closing brace.
  ASSERT_GE(bytes.size(), 5u);
  ASSERT_EQ(bytes.back(), '}');
  // The brace is at size - 1 and the version fills size - 5 to size - 2, so this changes the first
  // byte of the version word and nothing else.
  bytes[bytes.size() - 5] = 7;
  auto back = settingstest::ReadBinary(bytes);
  ASSERT_TRUE(back);
  auto* restored = dynamic_cast<GPolyLineToGraphic*>(back.get());
  ASSERT_TRUE(restored);
  // Both points are back although the version is no longer 1.
  EXPECT_EQ(restored->GetPointCount(), 2u);
  // 4 bytes for the version and 8 for the points: two points of two int16 coordinates, 2 x 4 = 8.
  // The default object supplies the size without points.
  EXPECT_EQ(line.BinaryStoreSize(), GPolyLineToGraphic().GShapeGraphic::BinaryStoreSize() + 4 + 8);
}

}  // namespace
