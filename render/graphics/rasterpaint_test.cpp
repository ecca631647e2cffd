// Raster paints: flags, shared implementations and their use counts,
// stored forms, and hatch patterns.
#include "render/graphics/rasterpaint.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/object/persist/composite.h"
#include "render/ddi/renderregistry.h"
#include "testing/pipetest.h"

namespace {

using pipetest::RestoreBinary;
using pipetest::SaveBinary;

// Checks that raster paints report their flags, share and release one implementation by count, and
// come back from storage with that sharing intact. The paints are built from hatch patterns or
// from the small bitmap made here, which starts on static rows and then takes its own copy of
// them. Use counts are read through GetImp, so the tests depend on exactly how many paints are
// alive at each check. The storage test registers the render library's classes before it saves or
// restores anything.
GBitmap Pattern() {
  static const uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  GBitmapDescription d;
  d.data = rows;
  d.dataSize = 8;
  d.right = 8, d.bottom = 8;
  d.bitsPerComponent = 1;
  GBitmap bitmap(d);
  bitmap.MakeOwnCopy();
  return bitmap;
}

TEST(RasterPaintTest, FlagsOfHatchWatermarkAndPatternPaints) {
  const GHatchPattern hatch(2, GRGBColor(0, 0, 0, 255), GRGBColor(255, 255, 255, 255));
  struct Case {
    GRasterPaint paint;
    int32_t hatch, twoColour;
  };
  // The first case passes 0 for two-colour and still expects 1, because the constructor ORs the
  // hatch flag into it: 1 | 0 = 1. The second shows that two-colour does not set the hatch flag in
  // return.
  const Case cases[] = {
      {GRasterPaint(hatch, 1, 0), 1, 1},
      {GRasterPaint(Pattern(), 0, 1), 0, 1},  // the watermark's dither pattern
      {GRasterPaint(Pattern(), 0, 0), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.paint.GetHatchFlag(), c.hatch);
    EXPECT_EQ(c.paint.GetTwoColourFlag(), c.twoColour);
    EXPECT_EQ(c.paint.GetFirstValue(), uint32_t(c.hatch));
    EXPECT_EQ(c.paint.GetSecondValue(), uint32_t(c.twoColour));
    ASSERT_TRUE(c.paint.GetPatternBitmap());
  }
  // The hatch's image: 8 x 8, one bit, the foreground first in the palette.
  const GBitmap* bitmap = cases[0].paint.GetPatternBitmap();
  EXPECT_EQ(bitmap->GetBounds().Width(), 8);
  EXPECT_EQ(bitmap->GetBitsPerPixel(), 1);
  // Style 2's first row, which shows that the paint kept the pattern's own bits.
  EXPECT_EQ(bitmap->GetBits()[0], 0x3F);
  EXPECT_TRUE(bitmap->GetPalette());
}

TEST(RasterPaintTest, CopiesShareOneImplementationThatTheLastHolderDestroys) {
  // Two destruction orders, so that the implementation must outlive the original in one and most
  // copies in both.
  for (int order = 0; order < 2; ++order) {
    auto original = std::make_unique<GRasterPaint>(Pattern(), 0, 0);
    GRasterPaintImp* imp = original->GetImp();
    std::vector<std::unique_ptr<GRasterPaint>> copies;
    for (int i = 0; i < 3; ++i) copies.push_back(std::make_unique<GRasterPaint>(*original));
    // The original and its three copies.
    EXPECT_EQ(imp->GetUseCount(), 4);
    for (auto& c : copies) EXPECT_EQ(c->GetImp(), imp);
    if (order == 0) {
      original.reset();
      copies[1].reset();
      copies[0].reset();
    } else {
      copies[2].reset();
      copies[0].reset();
      original.reset();
      // Moves the survivor from slot 1 to slot 2, leaving slot 1 empty, so the choice below has to
      // take its second branch.
      std::swap(copies[1], copies[2]);
    }
    GRasterPaint* last = copies[1] ? copies[1].get() : copies[2].get();
    // Three of the four holders are gone: 4 - 3 = 1.
    EXPECT_EQ(last->GetImp()->GetUseCount(), 1);
    // Assignment gives up its own implementation and takes the other's.
    GRasterPaint other(Pattern(), 1, 0);
    // The implementation `other` was built with had a single use, so it is destroyed here. The
    // flags are copied too, which is why the hatch flag falls from 1 to 0.
    other = *last;
    EXPECT_EQ(other.GetImp(), last->GetImp());
    EXPECT_EQ(other.GetHatchFlag(), 0);
    EXPECT_EQ(last->GetImp()->GetUseCount(), 2);
    GRasterPaint& alias = other;
    // The alias keeps this from being written as a plain self-assignment, while operator= still
    // sees its own address and returns early.
    other = alias;  // assignment to itself changes nothing
    EXPECT_EQ(last->GetImp()->GetUseCount(), 2);
  }
}

TEST(RasterPaintTest, ADefaultPaintGetsAnEmptyBitmapOnRequest) {
  GRasterPaint paint;
  EXPECT_EQ(paint.GetImp(), nullptr);
  EXPECT_EQ(paint.GetTag(), 0);
  paint.SetTag(9);  // nothing to set
  EXPECT_FALSE(paint.GetPatternBitmap());
  // This call creates the implementation, so the checks before it must stay before it. From here
  // on SetTag has somewhere to store its value.
  EXPECT_TRUE(paint.GetBitmap().IsNull());
  ASSERT_NE(paint.GetImp(), nullptr);
  paint.SetTag(9);
  EXPECT_EQ(paint.GetTag(), 9);
  EXPECT_TRUE(paint.IsEqualTo(&paint));
  // The new paint has no implementation while this one now has, and that alone makes them unequal.
  EXPECT_FALSE(paint.IsEqualTo(&*std::make_unique<GRasterPaint>()));
}

TEST(RasterPaintTest, StoredFormsKeepSharedImplementationsOnceAndHatchesAsBitmaps) {
  RegisterRenderLibraryClasses();
  const GHatchPattern hatch(4, GRGBColor(1, 2, 3, 255), GRGBColor(4, 5, 6, 255));
  GRasterPaint paint(hatch, 1, 0);
  // Both bytes differ, so a lost or swapped byte in the stored tag would show.
  paint.SetTag(0x1234);
  const std::string bytes = SaveBinary(&paint);
  // The implementation writes the bitmap as a GBitmap: the hatch pattern's
  // own class name never reaches the stream.
  EXPECT_EQ(bytes.find("GHatchPattern"), std::string::npos);
  std::unique_ptr<GRasterPaint> back = RestoreBinary<GRasterPaint>(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->IsEqualTo(&paint));
  EXPECT_EQ(back->GetTag(), 0x1234);
  EXPECT_EQ(back->GetHatchFlag(), 1);
  EXPECT_EQ(back->GetTwoColourFlag(), 1);
  EXPECT_EQ(back->GetImp()->GetUseCount(), 1);
  // 0x27 is the first row of style 4, the last style with rows of its own before the clamp.
  EXPECT_EQ(back->GetBitmap().GetBits()[0], 0x27);
  EXPECT_EQ(back->GetBitmap().IsA(), 551u);

  // Two paints of one implementation in one stream share it again.
  GRasterPaint copy(paint);
  MPersistentComposite pair;
  // Four paints now share the implementation in memory: `paint`, `copy` and the two children.
  pair.AddChild(new GRasterPaint(paint));
  pair.AddChild(new GRasterPaint(copy));
  std::unique_ptr<MPersistentComposite> both =
      RestoreBinary<MPersistentComposite>(SaveBinary(&pair));
  ASSERT_TRUE(both);
  auto* first = dynamic_cast<GRasterPaint*>(both->Children()[0].Get());
  auto* second = dynamic_cast<GRasterPaint*>(both->Children()[1].Get());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetImp(), second->GetImp());
  // Two, not the four in memory: the count is rebuilt from the paints read, one use for each
  // child.
  EXPECT_EQ(first->GetImp()->GetUseCount(), 2);
  // A stored version other than 1 reads nothing more.
  GRasterPaintImp imp(Pattern());
  std::string stored = SaveBinary(&imp);
  std::unique_ptr<GRasterPaintImp> read = RestoreBinary<GRasterPaintImp>(stored);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->IsEqualTo(&imp));
}

}  // namespace
