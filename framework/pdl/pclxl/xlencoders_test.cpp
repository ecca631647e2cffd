/*
 * Checks the PCL XL tag tables and the one-call encoders against fixed expectations. Each encoder
 * case pairs a lambda, which calls one encoder on the stream it is given, with the output expected
 * from it. XLCapture runs the lambda and returns the bytes, which are compared either as a hex
 * dump or, after XLDisassembleText, as readable text. The refusal tests build their own stream
 * over a capture sink instead, because they must read the stream's status after the call. No state
 * passes from one test to another.
 */
#include "framework/pdl/pclxl/xlencoders.h"

#include <gtest/gtest.h>

#include "framework/pdl/pclxl/xlattributes.h"
#include "framework/pdl/pclxl/xloperators.h"
#include "framework/pdl/pclxl/xltesthelp.h"
#include "testing/xldisasm.h"

namespace {

// The tables are indexed by the tag byte itself: a defined tag's entry repeats its index and an
// undefined tag's entry is 0. One lookup therefore both validates and yields the tag.
TEST(XLTagTablesTest, DefinedTagsMatchTheFormat) {
  // Defined entries are counted in each table so that an added or dropped tag is caught even when
  // it is missing from the lists below.
  int ops = 0, attrs = 0;
  for (int i = 0; i < 256; ++i) {
    if (kXLOperatorTable[i] != 0) {
      EXPECT_EQ(kXLOperatorTable[i], i);
      ++ops;
    }
    if (kXLAttributeTable[i] != 0) {
      EXPECT_EQ(kXLAttributeTable[i], i);
      ++attrs;
    }
  }
  // These totals must change together with the tables: defining one more operator makes the first
  // count 94 and fails here.
  EXPECT_EQ(ops, 93);
  EXPECT_EQ(attrs, 134);
  // Gaps between defined operators, which a table filled by ranges would wrongly accept. 0x57 and
  // 0x83 are also tried on a real stream in OperatorTagChecks.
  for (int refused : {0x45, 0x4D, 0x4E, 0x57, 0x59, 0x5A, 0x83, 0x87, 0x90, 0x9A, 0x9C, 0xA4, 0xA7,
                      0xAB, 0xAF, 0xB7, 0xBA, 0xBE}) {
    EXPECT_EQ(kXLOperatorTable[refused], 0) << refused;
  }
  // Attribute id 0x00 belongs here by construction: its entry could only repeat the index 0, which
  // already means undefined.
  for (int refused : {0x00, 0x2E, 0x37, 0x40, 0x55, 0x60, 0x6A, 0x74, 0x77, 0x79, 0x80, 0x83, 0x85,
                      0x87, 0x8E, 0x90, 0xAE, 0xB2}) {
    EXPECT_EQ(kXLAttributeTable[refused], 0) << refused;
  }
  // Every named operator and attribute is one the tables accept.
  for (uint8_t op : {kXLOpBeginSession, kXLOpSystemText, kXLOpPassThrough, kXLOpChord,
                     kXLOpBeginUserDefinedLineCap}) {
    // The cast makes a failure print the tag as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_NE(kXLOperatorTable[op], 0) << int(op);
  }
  for (uint8_t a : {kXLAttrPaletteDepth, kXLAttrCommentData, kXLAttrCharBoldValue,
                    kXLAttrDuplexPageSide, kXLAttrVUDataLength}) {
    EXPECT_NE(kXLAttributeTable[a], 0) << int(a);
  }
}

// Pins exact bytes, including tags, low-byte-first values and length forms that the text form does
// not show. ScanLineRel sits on the length boundary: its head takes 8 bytes (start byte, x, y,
// pair count, end byte) and each pair 4. For 61 pairs that is 8 + 244 = 252 (0xFC), which fits the
// one-byte length after 0xFB; for 62 it is 256, so 0xFA and a four-byte length follow. The length
// counts pairs the caller has still to write, and x goes out before y although the encoder takes y
// first.
TEST(XLEncodersTest, GoldenBytesOfTheFormatExamples) {
  // Written as an array: 0xC8, then the element count as a tagged 16-bit value (0xC1, 7, 0), then
  // the seven characters with no terminator. In the same case the size 12.0f is 0x41400000, sent
  // as 00 00 40 41, and the symbol set 277 is 0x0115, sent as 15 01.
  const uint8_t courier[] = {'C', 'o', 'u', 'r', 'i', 'e', 'r'};
  struct Case {
    const char* name;
    std::function<void(XLStream&)> write;
    // For VendorUnique the first value is the 32-bit extension kXLVUDocumentStart, 0x6B762002, so
    // its bytes read 02 20 76 6B; the caller's attribute byte follows as a second attribute.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"ArcPath",
       [](XLStream& s) {
         // The values 1 to 8 all differ, so a swapped coordinate or point shows up in the bytes.
         // The box goes out as one four-value item and each point as one pair, not as separate
         // numbers.
         XLArcPath(s, {1, 2, 3, 4}, 5, 6, 7, 8, 1);
       },
       Bytes({0xE3, 1,    0,    2,    0, 3, 0, 4, 0,    0xF8, 0x42, 0xD3, 5,    0,    6,
              0,    0xF8, 0x4F, 0xD3, 7, 0, 8, 0, 0xF8, 0x45, 0xC0, 1,    0xF8, 0x41, 0x91})},
      {"SetFont", [&](XLStream& s) { XLSetFont(s, courier, 7, 12.0f, 277); },
       Bytes({0xC8, 0xC1, 0x07, 0x00, 'C',  'o',  'u',  'r',  'i',  'e',  'r',  0xF8, 0xA8,
              0xC5, 0x00, 0x00, 0x40, 0x41, 0xF8, 0xA6, 0xC1, 0x15, 0x01, 0xF8, 0xAA, 0x6F})},
      {"EndPage", [](XLStream& s) { XLEndPage(s, 1); },
       Bytes({0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44})},
      {"VendorUnique", [](XLStream& s) { XLVendorUnique(s, 5); },
       Bytes({0xC2, 0x02, 0x20, 0x76, 0x6B, 0xF8, 0x91, 0xC0, 5, 0xF8, 0x93, 0x46})},
      {"ScanLineRel 61", [](XLStream& s) { XLScanLineRel(s, 61, 0x0201, 0x0403); },
       Bytes({0xB9, 0xFB, 0xFC, 3, 0x03, 0x04, 0x01, 0x02, 61, 0, 2})},
      {"ScanLineRel 62", [](XLStream& s) { XLScanLineRel(s, 62, 1, 2); },
       Bytes({0xB9, 0xFA, 0x00, 0x01, 0, 0, 3, 2, 0, 1, 0, 62, 0, 2})},
      {"PassThrough",
       [](XLStream& s) {
         // Two bytes would fit a one-byte length, yet the expected block uses 0xFA with the
         // four-byte length 2, 0, 0, 0: PassThrough does not choose the short form that
         // ScanLineRel does.
         const uint8_t d[] = {0x1B, 'E'};
         XLPassThrough(s, d, 2);
       },
       Bytes({0xBF, 0xFA, 2, 0, 0, 0, 0x1B, 'E'})},
  };
  // Comparing hex strings makes a mismatch print both dumps, and the case name tells which encoder
  // failed.
  for (const Case& c : cases) EXPECT_EQ(Hex(XLCapture(c.write)), Hex(c.bytes)) << c.name;
}

// Checks attribute order, types and values through the disassembler, which prints the operator
// first although the stream carries it after its attributes. ArcPath, SetFont, EndPage,
// VendorUnique, ScanLineRel and PassThrough are covered by the byte test above, and the text
// encoders by the spacing test below.
TEST(XLEncodersTest, EveryEncoderWritesItsAttributeList) {
  const uint8_t name[] = {'F', '1'};
  // Serves both as a colour and as palette data. Arrays like this print as numbers, while the font
  // name prints as a quoted string.
  const uint8_t rgb[] = {1, 2, 3};
  const uint16_t dash[] = {4, 2};
  const uint8_t sub[] = {1};
  struct Case {
    std::function<void(XLStream&)> write;
    const char* text;
  } cases[] = {
      {[](XLStream& s) { XLBeginSession(s, 600, 300, 0, 3); },
       "BeginSession UnitsPerMeasure=uint16_xy(600,300) Measure=ubyte(0) ErrorReport=ubyte(3)"},
      {[](XLStream& s) { XLEndSession(s); }, "EndSession"},
      {[](XLStream& s) { XLOpenDataSource(s, 0, 1); },
       "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)"},
      {[](XLStream& s) { XLCloseDataSource(s); }, "CloseDataSource"},
      {[&](XLStream& s) { XLBeginFontHeader(s, name, 2, 0); },
       "BeginFontHeader FontName=ubyte[2]\"F1\" FontFormat=ubyte(0)"},
      {[](XLStream& s) { XLReadFontHeader(s, 80); }, "ReadFontHeader FontHeaderLength=uint16(80)"},
      {[](XLStream& s) { XLEndFontHeader(s); }, "EndFontHeader"},
      {[&](XLStream& s) { XLBeginChar(s, name, 2); }, "BeginChar FontName=ubyte[2]\"F1\""},
      {[](XLStream& s) { XLReadChar(s, 65, 100); },
       "ReadChar CharCode=uint16(65) CharDataSize=uint32(100)"},
      {[](XLStream& s) { XLEndChar(s); }, "EndChar"},
      {[&](XLStream& s) { XLRemoveFont(s, name, 2); }, "RemoveFont FontName=ubyte[2]\"F1\""},
      {[](XLStream& s) { XLSetCharAttributes(s, 1); }, "SetCharAttributes WritingMode=ubyte(1)"},
      {[](XLStream& s) { XLSetColorTreatment(s, 2); }, "SetColorTreatment ColorTreatment=ubyte(2)"},
      {[](XLStream& s) { XLSetColorTreatment(s, 1, 2, 3); },
       "SetColorTreatment TextObjects=ubyte(1) VectorObjects=ubyte(2) RasterObjects=ubyte(3)"},
      {[](XLStream& s) { XLSetClipReplace(s, 1); }, "SetClipReplace ClipRegion=ubyte(1)"},
      {[](XLStream& s) { XLSetBrushSourceGray(s, 9); }, "SetBrushSource GrayLevel=ubyte(9)"},
      {[](XLStream& s) { XLSetBrushSourceNull(s, 0); }, "SetBrushSource NullBrush=ubyte(0)"},
      {[](XLStream& s) { XLSetBrushSourcePattern(s, -1); },
       "SetBrushSource PatternSelectID=sint16(-1)"},
      {[&](XLStream& s) { XLSetBrushSourceRGB(s, rgb, 3); },
       "SetBrushSource RGBColor=ubyte[3](1,2,3)"},
      {[](XLStream& s) { XLSetCharAngle(s, 90.0f); }, "SetCharAngle CharAngle=real32(90)"},
      {[](XLStream& s) { XLSetCharScale(s, 1.5f, 2.0f); },
       "SetCharScale CharScale=real32_xy(1.5,2)"},
      {[](XLStream& s) { XLSetCharShear(s, 0.25f, 0.0f); },
       "SetCharShear CharShear=real32_xy(0.25,0)"},
      {[](XLStream& s) {
         XLSetClipRectangle(s, {0, 0, 10, 20}, 0);
       },
       "SetClipRectangle BoundingBox=sint16_box(0,0,10,20) ClipRegion=ubyte(0)"},
      {[](XLStream& s) { XLSetClipToPage(s); }, "SetClipToPage"},
      {[](XLStream& s) { XLSetColorSpace(s, 2); }, "SetColorSpace ColorSpace=ubyte(2)"},
      {[&](XLStream& s) { XLSetColorSpace(s, 1, 2, rgb, 3); },
       "SetColorSpace ColorSpace=ubyte(1) PaletteDepth=ubyte(2) PaletteData=ubyte[3](1,2,3)"},
      {[](XLStream& s) { XLSetCursor(s, -5, 7); }, "SetCursor Point=sint16_xy(-5,7)"},
      {[](XLStream& s) { XLSetHalftoneMethod(s, 0, 1, 2); },
       "SetHalftoneMethod TextObjects=ubyte(0) VectorObjects=ubyte(1) RasterObjects=ubyte(2)"},
      {[](XLStream& s) { XLSetHalftoneMethodDither(s, 16, 8, 2, 0); },
       "SetHalftoneMethod DitherMatrixSize=uint16_xy(16,8) DitherMatrixDepth=ubyte(2) "
       "DitherMatrixDataType=ubyte(0)"},
      {[](XLStream& s) { XLSetFillMode(s, 1); }, "SetFillMode FillMode=ubyte(1)"},
      {[&](XLStream& s) { XLSetFontPCL(s, name, 2); }, "SetFont PCLSelectFont=ubyte[2]\"F1\""},
      {[&](XLStream& s) { XLSetLineDash(s, dash, 2, 1); },
       "SetLineDash LineDashStyle=uint16[2](4,2) DashOffset=uint16(1)"},
      {[](XLStream& s) { XLSetLineDashSolid(s, 0); }, "SetLineDash SolidLine=ubyte(0)"},
      {[](XLStream& s) { XLSetLineCap(s, 1); }, "SetLineCap LineCapStyle=ubyte(1)"},
      {[](XLStream& s) { XLSetLineJoin(s, 2); }, "SetLineJoin LineJoinStyle=ubyte(2)"},
      {[](XLStream& s) { XLSetMiterLimit(s, 10); }, "SetMiterLimit MiterLength=uint16(10)"},
      {[](XLStream& s) { XLSetPageDefaultCTM(s); }, "SetPageDefaultCTM"},
      {[](XLStream& s) { XLSetPageOrigin(s, 1, 2); }, "SetPageOrigin PageOrigin=sint16_xy(1,2)"},
      {[](XLStream& s) { XLSetPageRotation(s, 90); }, "SetPageRotation PageAngle=sint16(90)"},
      {[](XLStream& s) { XLSetPageScale(s, 2.0f, 0.5f); },
       "SetPageScale PageScale=real32_xy(2,0.5)"},
      {[](XLStream& s) { XLSetPaintTxMode(s, 1); }, "SetPaintTxMode TxMode=ubyte(1)"},
      {[](XLStream& s) { XLSetPenSourceGray(s, 128); }, "SetPenSource GrayLevel=ubyte(128)"},
      {[](XLStream& s) { XLSetPenSourceNull(s, 0); }, "SetPenSource NullPen=ubyte(0)"},
      {[](XLStream& s) { XLSetPenSourcePattern(s, 1); }, "SetPenSource PatternSelectID=sint16(1)"},
      {[&](XLStream& s) { XLSetPenSourceRGB(s, rgb, 3); }, "SetPenSource RGBColor=ubyte[3](1,2,3)"},
      {[](XLStream& s) { XLSetPenWidth(s, 3); }, "SetPenWidth PenWidth=uint16(3)"},
      {[](XLStream& s) { XLSetROP(s, 252); }, "SetROP ROP3=ubyte(252)"},
      {[](XLStream& s) { XLSetSourceTxMode(s, 0); }, "SetSourceTxMode TxMode=ubyte(0)"},
      {[](XLStream& s) { XLSetCharBoldValue(s, 0.5f); },
       "SetCharBoldValue CharBoldValue=real32(0.5)"},
      {[](XLStream& s) { XLSetNeutralAxis(s, 1, 1, 0); },
       "SetNeutralAxis TextObjects=ubyte(1) VectorObjects=ubyte(1) RasterObjects=ubyte(0)"},
      {[](XLStream& s) { XLSetClipMode(s, 0); }, "SetClipMode ClipMode=ubyte(0)"},
      {[&](XLStream& s) { XLSetCharSubMode(s, sub, 1); },
       "SetCharSubMode CharSubModeArray=ubyte[1](1)"},
      {[](XLStream& s) { XLCloseSubPath(s); }, "CloseSubPath"},
      {[](XLStream& s) { XLNewPath(s); }, "NewPath"},
      {[](XLStream& s) { XLPaintPath(s); }, "PaintPath"},
      {[](XLStream& s) { XLSetColorTrapping(s, 1); }, "SetColorTrapping AllObjectTypes=ubyte(1)"},
      {[](XLStream& s) { XLBezierPath(s, 1, 2, 3, 4, 5, 6); },
       "BezierPath ControlPoint1=sint16_xy(1,2) ControlPoint2=sint16_xy(3,4) "
       "EndPoint=sint16_xy(5,6)"},
      {[](XLStream& s) { XLSetAdaptiveHalftoning(s, 1, 0, 1); },
       "SetAdaptiveHalftoning TextObjects=ubyte(1) VectorObjects=ubyte(0) RasterObjects=ubyte(1)"},
      {[](XLStream& s) { XLSetAdaptiveHalftoning(s, 1); },
       "SetAdaptiveHalftoning AllObjectTypes=ubyte(1)"},
      {[](XLStream& s) { XLBezierRelPath(s, 3, 1); },
       "BezierRelPath NumberOfPoints=uint16(3) PointType=ubyte(1)"},
      {[](XLStream& s) {
         // The two points share a type, so only their attribute names and order tell start from
         // end; the values 1,2 and 3,4 would expose a swap.
         XLChordPath(s, {0, 0, 4, 4}, 1, 2, 3, 4);
       },
       "ChordPath BoundingBox=sint16_box(0,0,4,4) StartPoint=sint16_xy(1,2) "
       "EndPoint=sint16_xy(3,4)"},
      {[](XLStream& s) {
         XLEllipsePath(s, {0, 0, 4, 4});
       },
       "EllipsePath BoundingBox=sint16_box(0,0,4,4)"},
      {[](XLStream& s) { XLLinePath(s, 9, -9); }, "LinePath EndPoint=sint16_xy(9,-9)"},
      {[](XLStream& s) { XLLineRelPath(s, 2, 3); },
       "LineRelPath NumberOfPoints=uint16(2) PointType=ubyte(3)"},
      {[](XLStream& s) {
         XLPiePath(s, {0, 0, 4, 4}, 1, 2, 3, 4);
       },
       "PiePath BoundingBox=sint16_box(0,0,4,4) StartPoint=sint16_xy(1,2) "
       "EndPoint=sint16_xy(3,4)"},
      {[](XLStream& s) {
         XLRectanglePath(s, {1, 2, 3, 4});
       },
       "RectanglePath BoundingBox=sint16_box(1,2,3,4)"},
      {[](XLStream& s) {
         // The box is signed and the ellipse size unsigned, hence sint16_box beside uint16_xy in
         // the expected text.
         XLRoundRectanglePath(s, {1, 2, 3, 4}, 5, 6);
       },
       "RoundRectanglePath BoundingBox=sint16_box(1,2,3,4) EllipseDimension=uint16_xy(5,6)"},
      {[](XLStream& s) { XLBeginImage(s, 1, 2, 10, 20, 30, 40); },
       "BeginImage ColorMapping=ubyte(1) ColorDepth=ubyte(2) SourceWidth=uint16(10) "
       "SourceHeight=uint16(20) DestinationSize=uint16_xy(30,40)"},
      {[](XLStream& s) { XLReadImage(s, 0, 5, 3); },
       "ReadImage StartLine=uint16(0) BlockHeight=uint16(5) CompressMode=ubyte(3)"},
      {[](XLStream& s) { XLEndImage(s); }, "EndImage"},
      {[](XLStream& s) { XLBeginRastPattern(s, 0, 0, 8, 8, 32, 32, 1, 0); },
       "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(0) SourceWidth=uint16(8) "
       "SourceHeight=uint16(8) DestinationSize=uint16_xy(32,32) PatternDefineID=sint16(1) "
       "PatternPersistence=ubyte(0)"},
      {[](XLStream& s) { XLReadRastPattern(s, 0, 8, 0); },
       "ReadRastPattern StartLine=uint16(0) BlockHeight=uint16(8) CompressMode=ubyte(0)"},
      {[](XLStream& s) { XLEndRastPattern(s); }, "EndRastPattern"},
      {[](XLStream& s) { XLBeginScan(s); }, "BeginScan"},
      {[](XLStream& s) { XLEndScan(s); }, "EndScan"},
  };
  for (const Case& c : cases) {
    // The whole text must match, trailing newline included, so an encoder that wrote a second
    // operator would fail too.
    EXPECT_EQ(XLDisassembleText(XLCapture(c.write)), std::string(c.text) + "\n");
  }
}

// Spacing goes out as bytes only when a single array is given and its values all fit 0 to 255;
// otherwise it is sint16. With both arrays present, even 10 and 20 are sent as sint16, so the two
// always share one type here.
TEST(XLEncodersTest, TextSpacingForms) {
  const uint8_t codes[] = {'A', 'B'};
  // 0x100 does not fit in a byte, so this text needs the 16-bit form; spacing type is chosen apart
  // from it and stays ubyte for small values.
  const uint16_t wide[] = {0x100, 0x41};
  const int16_t small[] = {10, 20};
  // One value above 255 is enough to move the whole array to sint16, including the 10.
  const int16_t large[] = {10, 300};
  // Negative spacing has no byte form: -1 must arrive as -1, not as 255.
  const int16_t negative[] = {-1, 5};
  struct Case {
    std::function<void(XLStream&)> write;
    const char* text;
  } cases[] = {
      {[&](XLStream& s) { XLText(s, codes, 2, nullptr, nullptr); }, "Text TextData=ubyte[2]\"AB\""},
      {[&](XLStream& s) { XLText(s, codes, 2, small, nullptr); },
       "Text TextData=ubyte[2]\"AB\" XSpacingData=ubyte[2](10,20)"},
      {[&](XLStream& s) { XLText(s, codes, 2, large, nullptr); },
       "Text TextData=ubyte[2]\"AB\" XSpacingData=sint16[2](10,300)"},
      {[&](XLStream& s) { XLText(s, codes, 2, nullptr, negative); },
       "Text TextData=ubyte[2]\"AB\" YSpacingData=sint16[2](-1,5)"},
      {[&](XLStream& s) { XLText(s, codes, 2, small, small); },
       "Text TextData=ubyte[2]\"AB\" XSpacingData=sint16[2](10,20) "
       "YSpacingData=sint16[2](10,20)"},
      {[&](XLStream& s) { XLText16(s, wide, 2, nullptr, small); },
       "Text TextData=uint16[2](256,65) YSpacingData=ubyte[2](10,20)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XLDisassembleText(XLCapture(c.write)), std::string(c.text) + "\n");
  }
}

TEST(XLEncodersTest, RefusedCallsWriteNothingOfTheOperator) {
  // 70,000 exceeds the 65,535 limit of a 16-bit array count.
  std::vector<uint8_t> name(70000, 'a');
  // Declared before the stream that is given its address, so it is destroyed after the stream.
  XLCaptureSink sink;
  XLStreamPtr s = XLCreateStream(256, &sink, 0);
  XLNewPath(*s);
  XLSetFont(*s, name.data(), static_cast<uint32_t>(name.size()), 10.0f, 1);
  EXPECT_EQ(s->fStatus, kXLCountTooLarge);
  // A call after the refusal must neither revive the stream nor add output; the status is sticky
  // and the flush below delivers nothing, not even the earlier NewPath.
  XLPaintPath(*s);
  XLFlushStream(*s);
  // The stream is failed and carries it; what was buffered before the refusal goes nowhere.
  EXPECT_TRUE(sink.fBytes.empty());

  XLCaptureSink sink2;
  XLStreamPtr t = XLCreateStream(256, &sink2, 0);
  // The pair count is passed as 32 bits so that it can be refused; cut to 16 bits, 70,000 would
  // pass as 4,464.
  XLScanLineRel(*t, 70000, 0, 0);
  EXPECT_EQ(t->fStatus, kXLCountTooLarge);
  // Still zero without any flush, which shows that the count is checked before the operator byte
  // is written.
  EXPECT_EQ(t->fCount, 0u);
}

TEST(XLEncodersTest, OperatorTagChecks) {
  // Both tags are zero entries in the operator table; the 0x82 and 0xAA written below lie next to
  // refused tags and must still pass.
  for (uint16_t op : {0x57, 0x83}) {
    XLCaptureSink sink;
    XLStreamPtr s = XLCreateStream(16, &sink, 0);
    XLWriteOperator(*s, op);
    EXPECT_EQ(s->fStatus, kXLUndefinedOperator) << op;
  }
  EXPECT_EQ(Hex(XLCapture([](XLStream& s) {
              XLWriteOperator(s, 0x82);
              XLWriteOperator(s, 0xAA);
            })),
            "82 AA");
}

}  // namespace
