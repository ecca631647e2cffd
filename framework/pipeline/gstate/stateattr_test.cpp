// Graphics-state attributes: line styles, brushes and pens, clips, the
// transform, the raster operation and fill mode, and the graphics bundle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/transform.h"
#include "testing/pipetest.h"

using namespace pipetest;

namespace {

// Pins down how the graphics-state attributes behave: which constructor values are adjusted, what
// equality takes in, who owns a paint, path or dash array, and which bytes the stored form ends
// with. The storage tests save an object through the pipetest helpers, restore it, then compare
// the two with IsEqualTo and the part size with BinaryStoreSize. Several cut a fixed number of
// bytes off a saved string and rebuild the tail by hand, so those lengths must follow any change
// of layout. The keys here are passed by address to the constructors.
constexpr uint32_t kClipKey = 177, kPenKey = 160, kCapKey = 166;

TEST(LineStyles, JointCapAndMiterRules) {
  // The constructor turns style 0 into 3, while SetStyle(0) below stores the 0 as given. A miter
  // joint reports 0 whichever constructor made it.
  EXPECT_EQ(GJoint(0, nullptr).GetStyle(), 3u);
  GJoint joint(2, nullptr);
  joint.SetStyle(0);
  EXPECT_EQ(joint.GetStyle(), 0u);
  EXPECT_EQ(GMiterJoint().GetStyle(), 0u);
  EXPECT_EQ(GMiterJoint(4.0f, nullptr).GetStyle(), 0u);
  // The miter limits differ by only 0.5, so a comparison that cut them to integers would wrongly
  // find 10 and 10 equal.
  GMiterJoint a(10.0f, nullptr), b(10.5f, nullptr);
  EXPECT_FALSE(a.IsEqualTo(&b));
  EXPECT_EQ(a.TypeId(), kGJointID);
  GCap cap(1, &kCapKey), same(1, &kCapKey);
  // Same number and same key as the cap, so only the class can make the two unequal.
  GJoint jointSameValues(1, &kCapKey);
  EXPECT_TRUE(cap.IsEqualTo(&same));
  EXPECT_FALSE(cap.IsEqualTo(&jointSameValues));
}

TEST(BrushesAndPens, WidthsPaintsAndAssignment) {
  // The width is kept in 16 bits: 65537 is 65536 + 1, which leaves 1.
  EXPECT_EQ(GPen(65537, nullptr, nullptr).GetWidth(), 1);
  // Both pens share this one paint and the test never deletes it, because its lifetime belongs to
  // the pens that hold it.
  auto* paint = new GColorPaint(new GRGBColor(1, 2, 3, 255));
  auto* one = new GPen(2, paint, nullptr);
  GPen two(2, paint, nullptr);
  EXPECT_TRUE(one->IsEqualTo(&two));
  delete one;
  EXPECT_EQ(two.GetPaint(), paint);  // still alive for the other pen
  // The count is 0 while one pen still holds the paint, so it counts the holders beyond the first.
  EXPECT_EQ(paint->ReferenceCount(), 0);

  GPen target(5, paint, nullptr), noPaint(9, nullptr, &kPenKey);
  // Assigning from a pen without a paint takes over its width and key but leaves the target's own
  // paint in place.
  target = noPaint;
  EXPECT_EQ(target.GetPaint(), paint);
  EXPECT_EQ(target.GetWidth(), 9);
  EXPECT_EQ(target.GetKey(), kPenKey);

  // The two constructors differ in width, 0 by default and 1 when a key pointer is passed, even a
  // null one. That difference alone keeps the two objects from being equal.
  GNoPen byDefault, byKey(nullptr);
  EXPECT_EQ(byDefault.GetWidth(), 0);
  EXPECT_EQ(byKey.GetWidth(), 1);
  EXPECT_FALSE(byDefault.IsEqualTo(&byKey));
}

TEST(BrushesAndPens, BrushWithoutPaintStoresNil) {
  GBrush brush;
  const std::string bytes = SaveBinary(&brush);
  // The last 10 bytes are the version (4), the mark (1), a zero number (4) and the closing brace
  // (1). A missing paint is therefore written out, not skipped.
  EXPECT_EQ(bytes.substr(bytes.size() - 10), U32(1) + B({'@'}) + U32(0) + "}");
  auto back = RestoreBinary<GBrush>(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetPaint(), nullptr);
}

TEST(BrushesAndPens, PenWithAPaintRoundTripsAndRefusesAnotherObjectAsPaint) {
  // The pen takes over the paint and the paint its colour, so nothing here is deleted by hand.
  GPen pen(3, new GColorPaint(new GRGBColor(9, 8, 7, 255)), &kPenKey);
  RWspace partSize = 0;
  auto back = RoundTripFile(pen, &partSize);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(partSize, pen.BinaryStoreSize());
  EXPECT_TRUE(back->IsEqualTo(&pen));
  // A cap where the paint should be fails the restore.
  GPen bare(3, nullptr, nullptr);
  std::string bytes = SaveBinary(&bare);
  GCap cap;
  // Without a paint the record ends in a 1-byte mark, a 4-byte zero and the brace. Cutting those 6
  // bytes and adding a complete saved cap puts a well-formed object of the wrong class in the
  // paint's place.
  std::string hostile = bytes.substr(0, bytes.size() - 6) + SaveBinary(&cap) + "}";
  EXPECT_EQ(RestoreBinary<GPen>(hostile), nullptr);
}

TEST(DashedPen, CopiesAssignmentAndStoredForm) {
  // A null dash array wins over the count: 5 dashes are announced and 0 are held.
  EXPECT_EQ(GDashedPen(nullptr, 5, 1, nullptr, 0, nullptr).GetDashCount(), 0u);
  // The pen takes over the array made with new[]; the caller must not free it or pass one with
  // another owner.
  GDashedPen pen(new int16_t[3]{4, 2, 4}, 3, 7, nullptr, 1, &kPenKey);
  GDashedPen copy(pen);
  // Different pointers with equal contents show that the copy has an array of its own, so
  // destroying one pen cannot free the other's dashes.
  EXPECT_NE(copy.GetDashes(), pen.GetDashes());
  EXPECT_TRUE(copy.IsEqualTo(&pen));
  GDashedPen assigned;
  assigned = pen;  // the pen part comes along
  EXPECT_EQ(assigned.GetWidth(), 7);
  EXPECT_EQ(assigned.GetKey(), kPenKey);
  EXPECT_TRUE(assigned.IsEqualTo(&pen));
  RWspace partSize = 0;
  auto back = RoundTripFile(pen, &partSize);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(partSize, pen.BinaryStoreSize());
  EXPECT_TRUE(back->IsEqualTo(&pen));
  const std::string bytes = SaveBinary(&pen);
  // 17 bytes are the version (4), a 16-bit field (2), the dash count (4), three dashes of 2 bytes
  // (6) and the brace (1). A pen with another number of dashes has a longer or shorter tail.
  EXPECT_EQ(bytes.substr(bytes.size() - 17),
            U32(1) + U16(1) + U32(3) + U16(4) + U16(2) + U16(4) + "}");
  // A dash count past the data.
  std::string hostile =
      bytes.substr(0, bytes.size() - 17) + U32(1) + U16(1) + U32(100000) + U16(4) + "}";
  // The count promises 100000 dashes but a single one follows, so the restore has to give up and
  // return null instead of a partly filled pen.
  EXPECT_EQ(RestoreBinary<GDashedPen>(hostile), nullptr);
}

TEST(Clips, KindsBoundsAndEquality) {
  GClipToPath pathClip(nullptr, 0, 1, &kClipKey);
  GClipToPage pageClip(&kClipKey);
  ShortRect r{1, 1, 1, 1};
  EXPECT_EQ(pathClip.GetBounds(&r), 0);
  EXPECT_EQ(pageClip.GetBounds(&r), 0);
  // Both clips carry the same key and the same type id, yet they are not equal, so equality must
  // also look at the class.
  EXPECT_FALSE(pathClip.IsEqualTo(&pageClip));
  EXPECT_EQ(pathClip.TypeId(), pageClip.TypeId());
  EXPECT_EQ(GClipToPage().GetKey(), kClipKey);
  EXPECT_EQ(pageClip.GetFillRule(), 1u);
  EXPECT_EQ(pageClip.GetClipRegion(), 0u);

  auto* path = new GPathGraphic();
  GClipToPath withPath(path, 1, 0, &kClipKey);
  // A path object with nothing in it still answers 1, with an all-zero rectangle; only the null
  // path above answers 0.
  ASSERT_EQ(withPath.GetBounds(&r), 1);
  EXPECT_EQ(r, ShortRect{});
  GClipToPath copy(withPath);
  // Copying a clip copies its path too, so each clip owns a separate path with equal contents.
  EXPECT_NE(copy.GetPath(), path);
  EXPECT_TRUE(copy.IsEqualTo(&withPath));
}

TEST(Clips, CopiesKeepTheirFillRuleAndRegion) {
  // The first number after the rectangle is the clip region and the second the fill rule, as the
  // two getters below show.
  GClipToSingleRectangle single({0, 0, 10, 10}, 1, 0, &kClipKey);
  GClipToSingleRectangle singleCopy(single);
  EXPECT_EQ(singleCopy.GetFillRule(), 0u);
  EXPECT_EQ(singleCopy.GetClipRegion(), 1u);
  EXPECT_TRUE(singleCopy.IsEqualTo(&single));
  GClipToRectangle list({{0, 0, 5, 5}, {2, 3, 9, 4}}, 1, 0, &kClipKey);
  GClipToRectangle listCopy(list);
  EXPECT_TRUE(listCopy.IsEqualTo(&list));
  ShortRect bounds;
  ASSERT_EQ(list.GetBounds(&bounds), 1);
  // The bounds enclose both rectangles: the smaller starts are 0 and 0, the larger ends are 9 (of
  // 5 and 9) and 5 (of 5 and 4).
  EXPECT_EQ(bounds, (ShortRect{0, 0, 9, 5}));
  // Index 2 is one past the two rectangles held and yields an empty rectangle.
  EXPECT_EQ(list.GetRectangle(2), ShortRect{});
  EXPECT_EQ(GClipToRectangle().GetBounds(&bounds), 0);
}

TEST(Clips, RestoredRectanglesReplaceThoseHeld) {
  GClipToRectangle stored({{1, 2, 3, 4}}, 0, 1, &kClipKey);
  const std::string bytes = SaveBinary(&stored);
  auto back = RestoreBinary<GClipToRectangle>(bytes);
  ASSERT_NE(back, nullptr);
  // Restore into an object that already holds rectangles.
  back->Append({7, 7, 8, 8});
  RWbistream in(bytes.data(), bytes.size());
  // Skip the framing ':' id '{' and restore the parts in place.
  in.get();
  // The id must be a 16-bit variable so that the extraction takes the right number of bytes and
  // leaves the stream at the brace.
  uint16_t id = 0;
  in >> id;
  in.get();
  back->RestoreFromStream(in);
  ASSERT_FALSE(in.fail());
  // The object held two rectangles before the restore. A count of 1 shows that the list was
  // cleared first; appending would have given 3.
  EXPECT_EQ(back->GetCount(), 1u);
  EXPECT_TRUE(back->IsEqualTo(&stored));
}

TEST(Clips, IntersectionTable) {
  struct Case {
    ShortRect a, b, expected;
  };
  // An intersection takes the larger start and the smaller end on each axis. In the third case
  // that gives -5 and -1 for the starts, 0 and 1 for the ends. The first pair only touches at 10,
  // which counts as empty.
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {}},
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
      {{-5, -5, 5, 5}, {-10, -1, 0, 1}, {-5, -1, 0, 1}},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(IntersectShortRects(c.a, c.b), c.expected);
}

TEST(Transform, ComposeWithThePartsNumbers) {
  GTransformAttribute identity;
  std::unique_ptr<GTransformAttribute> same(GTransformAttribute::Compose(identity, identity));
  EXPECT_EQ(same->GetRotation(), 0);
  EXPECT_EQ(same->GetOffset().x, 0);
  EXPECT_EQ(same->GetScale().x, 1.0f);
  EXPECT_EQ(same->GetScale().y, 1.0f);

  GTransformAttribute outer(90, {100, 200}, {0.5f, 0.5f}), inner(0, {15, -15}, {2.0f, 2.0f});
  std::unique_ptr<GTransformAttribute> r(GTransformAttribute::Compose(outer, inner));
  EXPECT_EQ(r->GetRotation(), 90);
  // The inner offset is scaled by 0.5 and cut towards zero before it is added: 15 gives 7.5, then
  // 7, so 107; -15 gives -7.5, then -7, so 193. Cutting the sum 192.5 would give 192. The 90
  // degree rotation does not turn the offset.
  EXPECT_EQ(r->GetOffset().x, 107);
  EXPECT_EQ(r->GetOffset().y, 193);
  EXPECT_EQ(r->GetScale().x, 1.0f);
  EXPECT_EQ(r->GetScale().y, 1.0f);
  EXPECT_EQ(r->GetKey(), 0u);

  // Out-of-range products (from stored scales) stay defined.
  GTransformAttribute huge(0, {0, 0}, {std::numeric_limits<float>::infinity(), NAN});
  std::unique_ptr<GTransformAttribute> h(GTransformAttribute::Compose(huge, inner));
  // Infinity times 15 and NaN times -15 must be caught before the conversion, since casting such a
  // float to an integer is undefined in C++. Both count as 0 here.
  EXPECT_EQ(h->GetOffset().x, 0);
  EXPECT_EQ(h->GetOffset().y, 0);
}

TEST(Transform, EqualityAndStoredForm) {
  GTransformAttribute a(0, {1, 2}, {1, 1}), b(0, {1, 3}, {1, 1});
  EXPECT_FALSE(a.IsEqualTo(&b));
  EXPECT_TRUE(a.IsEqualTo(&a));
  const std::string bytes = SaveBinary(&a);
  // 19 bytes are the version (4), the rotation (2), the two offsets (4), the two scales (8) and
  // the brace (1).
  EXPECT_EQ(bytes.substr(bytes.size() - 19),
            U32(1) + U16(0) + U16(1) + U16(2) + B({0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}) + "}");
  RWspace partSize = 0;
  auto back = RoundTripFile(a, &partSize);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(partSize, a.BinaryStoreSize());
  EXPECT_TRUE(back->IsEqualTo(&a));
}

TEST(StateAttributes, EveryClassRoundTripsWithItsStoredSize) {
  // The objects are added one at a time because a braced list would have to copy the unique_ptrs,
  // which cannot be copied.
  std::vector<std::unique_ptr<MPersistentObject>> objects;
  objects.emplace_back(new GCap(2, &kCapKey));
  objects.emplace_back(new GJoint(1, nullptr));
  objects.emplace_back(new GMiterJoint(2.5f, nullptr));
  objects.emplace_back(new GNoBrush(&kClipKey));
  objects.emplace_back(new GNoPen(&kPenKey));
  objects.emplace_back(new GBrush(new GColorPaint(), nullptr));
  objects.emplace_back(new GClipToPage());
  objects.emplace_back(new GClipToPath(new GPathGraphic(), 0, 0, &kClipKey));
  objects.emplace_back(new GClipToSingleRectangle({1, 2, 3, 4}, 0, 1, nullptr));
  objects.emplace_back(new GRasterOperation(0xCC, 1, nullptr));
  objects.emplace_back(new GFillMode(1, nullptr));
  for (auto& o : objects) {
    RWspace partSize = 0;
    auto back = RoundTripFile(*o, &partSize);
    ASSERT_NE(back, nullptr) << o->IsA();
    EXPECT_EQ(partSize, o->BinaryStoreSize()) << o->IsA();
    EXPECT_TRUE(back->IsEqualTo(o.get())) << o->IsA();
    // The portable form is checked separately, since it is written and read through another pair
    // of streams than the file form.
    auto portable = RoundTripPortable(*o);
    ASSERT_NE(portable, nullptr) << o->IsA();
    EXPECT_TRUE(portable->IsEqualTo(o.get())) << o->IsA();
  }
}

TEST(StateAttributes, StoredSizesGivenByTheParts) {
  // The attribute part is 20 bytes (root 12, attribute 8).
  struct Case {
    std::unique_ptr<MPersistentObject> object;
    RWspace size;
  };
  Case cases[] = {
      {std::make_unique<GTransformAttribute>(), 20 + 18},
      {std::make_unique<GClipToPage>(), 20 + 4 + 12 + 4},
      {std::make_unique<GClipToPath>(), 20 + 4 + 12 + 10},
      {std::make_unique<GMiterJoint>(), 20 + 4 + 8 + 8},
      {std::make_unique<GBrush>(), 20 + 4 + 10},
      {std::make_unique<GPen>(), 20 + 4 + 12},
      {std::make_unique<GRasterOperation>(), 20 + 4 + 10},
      {std::make_unique<GFillMode>(), 20 + 4 + 8},
  };
  // Bound by reference because a Case holds a unique_ptr and cannot be copied.
  for (Case& c : cases) EXPECT_EQ(c.object->BinaryStoreSize(), c.size) << c.object->IsA();
}

TEST(StateAttributes, VersionOtherThanOneKeepsTheFields) {
  GCap cap(2, nullptr);
  std::string bytes = SaveBinary(&cap);
  // The cut 9 bytes are the version (4), the style (4) and the brace (1). The new tail has version
  // 2 and style 0, so a result of 0 would mean the style was read despite the version.
  std::string changed = bytes.substr(0, bytes.size() - 9) + U32(2) + U32(0) + "}";
  auto back = RestoreBinary<GCap>(changed);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetStyle(), 1u);  // the default, not the stored 0
}

TEST(GraphicBundle, SlotsKeysAndTakes) {
  GGraphicBundle bundle(&kPenKey);
  // The bundle reports 244 although it was given the pen key, so its own key does not come from
  // the argument.
  EXPECT_EQ(bundle.GetKey(), 244u);
  EXPECT_EQ(bundle.GetBrush(), nullptr);
  bundle.StorePen(new GPen(1, nullptr, nullptr));
  // A second pen replaces the first, which keeps the count at 1.
  bundle.StorePen(new GNoPen());
  ASSERT_EQ(bundle.Count(), 1u);
  EXPECT_EQ(bundle.GetPen()->IsA(), kGNoPenID);
  bundle.StorePen(new GCap());  // the bundle does not check classes
  // The cap does not displace the pen already held but becomes a second child, and that child is
  // found with the pen key.
  EXPECT_EQ(bundle.Count(), 2u);
  EXPECT_EQ(bundle.Children()[1]->GetKey(), kPenKey);

  auto* clip = new GClipToPage();
  bundle.StoreClip(clip);
  GState other;
  other.AddChild(clip);  // shared with another holder
  GAttribute* taken = bundle.TakeClip();
  ASSERT_NE(taken, nullptr);
  // The clip has a second holder, so the bundle hands out a copy and leaves the original to that
  // holder. The caller owns what it takes and deletes it.
  EXPECT_NE(taken, clip);
  EXPECT_EQ(bundle.GetClip(), nullptr);
  EXPECT_EQ(other.Children()[0].Get(), clip);
  delete taken;
}

// Offered without a peripheral (a restored settings composite offers its
// children so), every graphics-state attribute answers 0 and does nothing.
TEST(StateAttributes, AcceptWithoutPeripheralAnswersZero) {
  std::vector<std::unique_ptr<GAttribute>> attributes;
  attributes.push_back(std::make_unique<GFillMode>());
  attributes.push_back(std::make_unique<GRasterOperation>());
  attributes.push_back(std::make_unique<GTransformAttribute>());
  attributes.push_back(std::make_unique<GBrush>());
  attributes.push_back(std::make_unique<GPen>());
  attributes.push_back(std::make_unique<GNoBrush>());
  attributes.push_back(std::make_unique<GNoPen>());
  attributes.push_back(std::make_unique<GDashedPen>());
  attributes.push_back(std::make_unique<GClipToPage>());
  attributes.push_back(std::make_unique<GClipToPath>());
  attributes.push_back(std::make_unique<GClipToRectangle>());
  attributes.push_back(
      std::make_unique<GClipToSingleRectangle>(ShortRect{0, 0, 1, 1}, 0, 0, &kClipKey));
  attributes.push_back(std::make_unique<GCap>());
  attributes.push_back(std::make_unique<GJoint>(0, nullptr));
  attributes.push_back(std::make_unique<GMiterJoint>());
  for (const auto& a : attributes) EXPECT_EQ(a->Accept(nullptr), 0u) << a->IsA();
}

}  // namespace
