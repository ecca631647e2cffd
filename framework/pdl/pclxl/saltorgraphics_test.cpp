// The PCL XL device's graphics handlers: pens, brushes, raster operations,
// clips, transform and shapes, read back through the test disassembler.
#include <gtest/gtest.h>

#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/transform.h"
#include "testing/saltortest.h"

namespace {

using Lines = std::vector<std::string>;

// No test deletes the returned paint; each one is handed straight to a pen or brush constructor.
GColorPaint* Paint(uint8_t r, uint8_t g, uint8_t b) {
  return new GColorPaint(new GRGBColor(r, g, b, 0));
}

// Each test starts the device through Begin, or by hand where it needs to act between document and
// page, and then compares only the output written after a mark.
class SaltorGraphicsTest : public ::testing::Test {
 protected:
  // The document setting must go in before StartDocument, because the device reads its document
  // group there and not again for the page. The mark is taken last, so the session header,
  // BeginPage and the page's own clip mode stay out of what Written returns.
  void Begin(bool colour) {
    if (colour) f.Doc(296, 0);
    ASSERT_EQ(f.StartDocument(), 0);
    ASSERT_EQ(f.StartPage(), 0);
    mark = f.Mark();
  }
  Lines Written() { return f.LinesFrom(mark); }

  SaltorFixture f;
  size_t mark = 0;
};

TEST_F(SaltorGraphicsTest, FilledRectangleWithPenAndBrush) {
  Begin(true);
  GPen pen(5, Paint(255, 0, 0), nullptr);
  GBrush brush(Paint(0, 0, 255), nullptr);
  GRectangleGraphic rect(ShortRect{10, 20, 110, 220}, nullptr, nullptr);
  EXPECT_EQ(f.device->SetPen(&pen), 0);
  EXPECT_EQ(f.device->SetBrush(&brush), 0);
  EXPECT_EQ(f.device->DrawRectangle(&rect), 0);
  // The pen comes first with dash, width and colour, then the brush with colour alone. The colour
  // space is written again for the brush although the pen has just selected the same one, so
  // neither relies on the other's state.
  const Lines expected = {
      "SetLineDash SolidLine=ubyte(0)",
      "SetPenWidth PenWidth=uint16(5)",
      "SetColorSpace ColorSpace=ubyte(2)",
      "SetPenSource RGBColor=ubyte[3](255,0,0)",
      "SetColorSpace ColorSpace=ubyte(2)",
      "SetBrushSource RGBColor=ubyte[3](0,0,255)",
      "NewPath",
      "RectanglePath BoundingBox=sint16_box(10,20,110,220)",
      "PaintPath",
  };
  EXPECT_EQ(Written(), expected);
  // Once written, the pen no longer counts as changed.
  EXPECT_EQ(pen.GetChanged(), 0);
  EXPECT_EQ(f.device->GetCurrentPoint().x, 10);
}

TEST_F(SaltorGraphicsTest, GrayPenUsesTheConverterAndEmptyRectangleOnlyOpens) {
  Begin(false);
  GPen pen(1, Paint(255, 0, 0), nullptr);
  EXPECT_EQ(f.device->SetPen(&pen), 0);
  // Left and right are both 10, so the rectangle has no width although its height is 200.
  GRectangleGraphic flat(ShortRect{10, 20, 10, 220}, nullptr, nullptr);
  EXPECT_EQ(f.device->DrawRectangle(&flat), 0);
  Lines w = Written();
  // Four lines come from the pen (dash, width, colour space, source) and one from the rectangle: a
  // NewPath with neither RectanglePath nor PaintPath after it.
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[2], "SetColorSpace ColorSpace=ubyte(1)");
  EXPECT_EQ(w[3], "SetPenSource GrayLevel=ubyte(" + std::to_string(LumaToGray(255, 0, 0)) + ")");
  EXPECT_EQ(w[4], "NewPath");
}

TEST_F(SaltorGraphicsTest, PolygonInByteAndWordChunks) {
  Begin(true);
  // From (100, 100): a long step, then ten small ones, then back.
  std::vector<GShortPoint> points = {{100, 100}, {300, 100}};
  // Adds (301, 101) to (310, 110), which makes twelve points in all.
  for (int i = 1; i <= 10; ++i) points.push_back({int16_t(300 + i), int16_t(100 + i)});
  GPolygonGraphic polygon(GPointList{points.data(), uint32_t(points.size()), 1}, nullptr, nullptr);
  EXPECT_EQ(f.device->DrawPolygon(&polygon), 0);
  // The polygon closes itself: its first point is its last, (310, 110).
  const std::string sequence = XLOperatorSequence(f.Bytes());
  // There are two LineRelPath operators because one operator carries a single point type: the
  // steps that need words form one run and those that fit bytes form the next.
  EXPECT_NE(sequence.find("NewPath SetCursor LineRelPath LineRelPath CloseSubPath PaintPath"),
            std::string::npos)
      << sequence;
  Lines w = Written();
  ASSERT_GE(w.size(), 8u);
  // The cursor is absolute; everything after it is relative to the point before.
  EXPECT_EQ(w[1], "SetCursor Point=sint16_xy(310,110)");
  // Zero step and the long (-210, -10) and (200, 0) steps in words, the ten
  // small ones in bytes.
  EXPECT_EQ(w[2], "LineRelPath NumberOfPoints=uint16(3) PointType=ubyte(3)");
  // Each step is two little-endian words, so three steps take 12 bytes: 2E FF is -210, F6 FF is
  // -10 and C8 00 is 200. The last two steps do not fit a signed byte, and the zero step before
  // them shares their run.
  EXPECT_EQ(w[3], "  data[12] 00 00 00 00 2E FF F6 FF C8 00 00 00");
  EXPECT_EQ(w[4], "LineRelPath NumberOfPoints=uint16(10) PointType=ubyte(1)");
  // Ten steps of (1, 1) at two bytes each lead from (300, 100) back to the starting point (310,
  // 110).
  EXPECT_EQ(w[5], "  data[20] 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01");
  EXPECT_EQ(f.device->GetCurrentPoint().x, 310);
}

TEST_F(SaltorGraphicsTest, RasterOperationAndTransparentPaint) {
  Begin(true);
  // Both operations carry the same code and differ only in the second argument, which selects
  // transparency. Only the low byte reaches ROP3: 0xA0F0 gives 0xF0, which is 240.
  GRasterOperation transparent(0xA0F0, 1, nullptr), plain(0xA0F0, 0, nullptr);
  EXPECT_EQ(f.device->SetRasterOperation(&transparent), 0);
  EXPECT_EQ(Written(), (Lines{"SetPaintTxMode TxMode=ubyte(1)", "SetSourceTxMode TxMode=ubyte(1)",
                              "SetROP ROP3=ubyte(240)"}));
  mark = f.Mark();
  GBrush brush(Paint(0, 0, 0), nullptr);
  f.device->SetBrush(&brush);
  mark = f.Mark();
  GRectangleGraphic rect(ShortRect{0, 0, 5, 5}, nullptr, nullptr);
  // The check below reads the whole stream, not just the part after the mark, so it cuts at the
  // last NewPath to isolate this rectangle.
  f.device->DrawRectangle(&rect);
  // A solid brush is painted opaque under a transparent operation.
  EXPECT_EQ(XLOperatorSequence(f.Bytes()).substr(XLOperatorSequence(f.Bytes()).rfind("NewPath")),
            "NewPath RectanglePath SetPaintTxMode SetSourceTxMode PaintPath SetPaintTxMode "
            "SetSourceTxMode");
  mark = f.Mark();
  EXPECT_EQ(f.device->SetRasterOperation(&plain), 0);
  EXPECT_EQ(Written(), Lines{"SetROP ROP3=ubyte(240)"});
}

TEST_F(SaltorGraphicsTest, ClipsToRectanglesAndToAPath) {
  Begin(true);
  // The rectangles do not overlap, so the clip is simply the three areas together.
  std::vector<ShortRect> rects = {{0, 0, 10, 10}, {20, 20, 30, 30}, {40, 40, 50, 50}};
  GClipToRectangle three(rects, 0, 0, nullptr);
  EXPECT_EQ(f.device->ClipToRectangle(&three), 0);
  // StartPage writes a SetClipMode of its own, hence the search for the last one. All three
  // rectangles share one path and one SetClipReplace; a replace for each would leave only the last
  // rectangle as the clip.
  EXPECT_EQ(
      XLOperatorSequence(f.Bytes()).substr(XLOperatorSequence(f.Bytes()).rfind("SetClipMode")),
      "SetClipMode NewPath RectanglePath RectanglePath RectanglePath SetClipReplace");
  auto* path = new GPathGraphic();
  path->Pieces().AddChild(new GRectangleGraphic(ShortRect{1, 2, 3, 4}, nullptr, nullptr));
  GClipToPath clip(path, 1, 1, nullptr);
  mark = f.Mark();
  EXPECT_EQ(f.device->ClipToPath(&clip), 0);
  // The clip path is built, never painted.
  EXPECT_EQ(Written(), (Lines{"SetClipMode ClipMode=ubyte(0)", "NewPath",
                              "RectanglePath BoundingBox=sint16_box(1,2,3,4)",
                              "SetClipReplace ClipRegion=ubyte(1)"}));
  EXPECT_FALSE(f.device->IsBuildingClipPath());
}

// Begin is not used here, since it would open the page before the first SetTransform.
TEST_F(SaltorGraphicsTest, TransformOnlyInsideAPage) {
  SaltorFixture& g = f;
  ASSERT_EQ(g.StartDocument(), 0);
  GTransformAttribute t(90, GShortPair{5, 6}, GFloatPair{2.0f, 0.5f});
  size_t before = g.Mark();
  EXPECT_EQ(g.device->SetTransform(&t), 0);
  EXPECT_EQ(g.LinesFrom(before), Lines{});
  // Outside a page the call succeeds but writes nothing, and the attribute stays marked as
  // changed, so the same object can still be sent once a page is open.
  EXPECT_EQ(t.GetChanged(), 1);
  ASSERT_EQ(g.StartPage(), 0);
  before = g.Mark();
  EXPECT_EQ(g.device->SetTransform(&t), 0);
  // The default matrix is restored first, so origin, rotation and scale apply from a known state
  // and do not add to an earlier transform.
  EXPECT_EQ(
      g.LinesFrom(before),
      (Lines{"SetPageDefaultCTM", "SetPageOrigin PageOrigin=sint16_xy(5,6)",
             "SetPageRotation PageAngle=sint16(90)", "SetPageScale PageScale=real32_xy(2,0.5)"}));
  EXPECT_EQ(t.GetChanged(), 0);
}

TEST_F(SaltorGraphicsTest, LineAttributes) {
  Begin(true);
  // The second cap has a style the device does not map: five calls are made below, yet only the
  // first cap leaves a SetLineCap line.
  GCap cap(2, nullptr), odd(7, nullptr);
  // The limit is cut to a whole number, not rounded: 10.75 is written as 10. The same call also
  // selects the line join.
  GMiterJoint miter(10.75f, nullptr);
  GFillMode fill(0, nullptr);
  f.device->SetCap(&cap);
  f.device->SetCap(&odd);
  f.device->SetMiterJoint(&miter);
  f.device->SetFillMode(&fill);
  EXPECT_EQ(Written(),
            (Lines{"SetLineCap LineCapStyle=ubyte(0)", "SetMiterLimit MiterLength=uint16(10)",
                   "SetLineJoin LineJoinStyle=ubyte(0)", "SetFillMode FillMode=ubyte(1)"}));
}

}  // namespace
