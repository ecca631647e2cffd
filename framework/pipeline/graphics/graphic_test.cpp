// Graphic lists and paths: bounds, copies, pieces and bundles.
#include "framework/pipeline/graphics/graphic.h"

#include <gtest/gtest.h>

#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/shapegraphic.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "testing/pipetest.h"
#include "testing/recordingperipheral.h"

using namespace pipetest;

namespace {

// A shape with a fixed rectangle.
class BoxShape : public GShapeGraphic {
 public:
  explicit BoxShape(ShortRect r) : fRect(r) {}
  BoxShape* Copy() const override { return new BoxShape(*this); }
  // Points into the shape itself, so the rectangle is valid only as long as the shape lives.
  const ShortRect* GetBounds() override { return &fRect; }
  uint16_t Accept(GPeripheral*) override { return 1; }

 private:
  ShortRect fRect;
};

// A graphic that is no shape (as a raster or a text graphic in a path).
class OtherGraphic : public GGraphic {
 public:
  OtherGraphic* Copy() const override { return new OtherGraphic(*this); }
  uint16_t Accept(GPeripheral*) override { return 1; }
};

TEST(PathBounds, UnionOfShapesAndNestedPathsInPieceOrder) {
  struct Case {
    const char* name;
    // A function instead of a ready path, so each path is built when its case runs and the loop's
    // unique_ptr can own it.
    std::function<GPathGraphic*()> make;
    ShortRect expected;
  };
  const Case cases[] = {
      {"two polygons",
       [] {
         auto* p = new GPathGraphic();
         p->AddChild(new BoxShape({10, 20, 30, 40}));
         // The union takes the smaller left and top and the larger right and bottom: 5 from this
         // box, 20 and 30 from the first, 50 from this one.
         p->AddChild(new BoxShape({5, 25, 20, 50}));
         return p;
       },
       {5, 20, 30, 50}},
      {"no pieces", [] { return new GPathGraphic(); }, {0, 0, 0, 0}},
      {"only a raster",
       [] {
         auto* p = new GPathGraphic();
         // Neither a shape nor a path, so it adds no rectangle and the result keeps its initial
         // zeros.
         p->AddChild(new OtherGraphic());
         return p;
       },
       {0, 0, 0, 0}},
      {"closed sub-path and a polygon",
       [] {
         auto* inner = new GPathGraphic();
         inner->AddChild(new BoxShape({-5, -6, 1, 2}));
         inner->Close();
         auto* p = new GPathGraphic();
         p->AddChild(inner);
         p->AddChild(new BoxShape({3, 4, 8, 9}));
         return p;
       },
       {-5, -6, 8, 9}},
      {"an empty nested path takes part as (0, 0, 0, 0)",
       [] {
         auto* p = new GPathGraphic();
         p->AddChild(new BoxShape({3, 4, 8, 9}));
         // The empty path's zeros join the union, so left and top drop from 3 and 4 to 0 while 8
         // and 9 stay.
         p->AddChild(new GPathGraphic());
         return p;
       },
       {0, 0, 8, 9}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<GPathGraphic> path(c.make());
    EXPECT_EQ(path->GetBounds(), c.expected) << c.name;
  }
}

TEST(PathDispatch, APathIsOneCommandAndAListIsSentPieceByPiece) {
  RecordingPeripheral p;
  auto* path = new GPathGraphic();
  path->AddChild(new GPathGraphic());
  path->AddChild(new GPathGraphic());
  p.Process(GCountedPtr(path));
  // One entry despite two nested paths: the device receives the outer path and is not sent its
  // pieces separately.
  EXPECT_EQ(p.Log(), std::vector<std::string>{"DrawPath"});
  p.ClearLog();
  auto* list = new GGraphicComposite();
  list->AddChild(new GPathGraphic());
  list->AddChild(new GPathGraphic());
  p.Process(GCountedPtr(list));
  EXPECT_EQ(p.Log(), (std::vector<std::string>{"DrawPath", "DrawPath"}));
}

TEST(GraphicCopies, DeepCopyOfAPathSharesPiecesAndOfAListCopiesThem) {
  auto* piece = new GPathGraphic();
  GPathGraphic path(new GGraphicBundle(), nullptr);
  path.AddChild(piece);
  path.Close();
  std::unique_ptr<GPathGraphic> deepPath(static_cast<GPathGraphic*>(path.DeepCopy()));
  // The same address shows that the piece is shared, so a change to it would show in both paths.
  EXPECT_EQ(deepPath->Pieces().Children()[0].Get(), piece);
  EXPECT_EQ(deepPath->IsClosed(), 1);

  GGraphicComposite list(new GGraphicBundle(), nullptr);
  list.AddChild(new GPathGraphic());
  std::unique_ptr<GGraphicComposite> deepList(static_cast<GGraphicComposite*>(list.DeepCopy()));
  // Stops the test before the next line indexes an empty list.
  ASSERT_EQ(deepList->Count(), 1u);
  EXPECT_NE(deepList->Pieces().Children()[0].Get(), list.Pieces().Children()[0].Get());
  // The source list was given a bundle, but its deep copy comes back without one.
  EXPECT_EQ(deepList->PeekAttributes(), nullptr);
}

TEST(GraphicPieces, OnlyGraphicsAreAcceptedAsPieces) {
  GGraphicComposite list;
  // A page start is a command but no graphic, so the list refuses it and the count stays 0.
  list.AddChild(new GPageStart());
  EXPECT_EQ(list.Count(), 0u);
  list.AddChild(new GPathGraphic());
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.IsChangedByProcessing(), 0);  // a graphic list keeps no change flag
}

TEST(GraphicStore, PathAndListRoundTripWithTheirSizes) {
  auto* inner = new GPathGraphic();
  inner->Close();
  GPathGraphic path(new GGraphicBundle(), nullptr);
  path.AddChild(inner);
  path.Close();
  GGraphicComposite list;
  list.AddChild(new GPathGraphic());
  // The element type is spelled out because the two addresses have different pointer types, from
  // which no common one would be deduced.
  for (const MPersistentObject* g : std::initializer_list<const MPersistentObject*>{&path, &list}) {
    RWspace partSize = 0;
    auto back = RoundTripFile(*g, &partSize);
    ASSERT_NE(back, nullptr);
    // Ties the size function to the bytes really written; a field added to only one of them fails
    // here.
    EXPECT_EQ(partSize, g->BinaryStoreSize());
    EXPECT_TRUE(back->IsEqualTo(g));
  }
  // The path's own part: version and the closed flag.
  const std::string bytes = SaveBinary(&path);
  // Nine bytes from the end: four of version, four of flag, and the closing brace that follows the
  // object's data.
  EXPECT_EQ(bytes.substr(bytes.size() - 9), U32(1) + U32(1) + "}");
}

}  // namespace
