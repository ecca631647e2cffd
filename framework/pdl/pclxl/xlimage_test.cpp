/*
 * Captures the bytes that the raster functions write to a stream and compares them with
 * disassembled text, operator sequences or raw hex. An image takes a fixed order of calls:
 * XLSetImageColorSpace writes the colour space and returns the mapping for the XLRasterHead,
 * XLBeginRaster writes the head, and an XLRasterBlockWriter gathers rows until Finish ends the
 * image. The rows are handed over already encoded, so the goldens depend on framing and not on a
 * row encoder. Encoding, halftone and JPEG choices are tested by direct calls without a stream.
 */
#include "framework/pdl/pclxl/xlimage.h"

#include <gtest/gtest.h>

#include "framework/pdl/pclxl/xlcolor.h"
#include "framework/pdl/pclxl/xltesthelp.h"
#include "testing/xldisasm.h"

namespace {

// The weights add up to 100, so a gray entry maps to itself: 200 gives 20000 / 100 = 200. The
// palette tests rely on a plain function like this to turn colours into gray.
uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
}

// Neighbouring cases differ in one condition to show which one decides. Method 512 falls back to
// delta row when either colour or the JPEG test is missing, and method 8 drops from adaptive to
// run-length without class 2.1.
TEST(XLImageTest, EncodingForEachRasterMethod) {
  struct Case {
    uint16_t method;
    bool class21, colour, jpegOk, pattern;
    XLRowEncoderKind encoder;
    uint8_t mode;
  } cases[] = {
      {4, true, false, false, false, XLRowEncoderKind::kDeltaRow, 3},
      {1, false, false, false, false, XLRowEncoderKind::kRunLength, 1},
      {2, true, false, false, false, XLRowEncoderKind::kRunLength, 1},
      {8, true, false, false, false, XLRowEncoderKind::kAdaptive, 5},
      {16, true, false, false, false, XLRowEncoderKind::kAdaptive, 5},
      {8, false, false, false, false, XLRowEncoderKind::kRunLength, 1},  // announced 2.0
      {512, true, true, true, false, XLRowEncoderKind::kJpeg, 2},
      {512, true, false, true, false, XLRowEncoderKind::kDeltaRow, 3},
      {512, true, true, false, false, XLRowEncoderKind::kDeltaRow, 3},
      {0, true, false, false, false, XLRowEncoderKind::kPlain, 0},
      {3, true, false, false, false, XLRowEncoderKind::kPlain, 0},
      {4, true, false, false, true, XLRowEncoderKind::kPlain, 0},
  };
  for (const Case& c : cases) {
    XLRasterEncoding e = XLChooseRasterEncoding(c.method, c.class21, c.colour, c.jpegOk, c.pattern);
    EXPECT_EQ(e.encoder, c.encoder) << c.method;
    EXPECT_EQ(e.compressMode, c.mode) << c.method;
  }
  EXPECT_EQ(XLChooseRasterColour(true, true, 1200, 1200).components, 3u);
  // Starting from gray at 600 x 600 with device halftoning, which gets mode 2, the next two lines
  // change one input each: halftoning switched off, then y raised to 1200. Either change gives
  // mode 0.
  EXPECT_EQ(XLChooseRasterColour(false, false, 600, 600).halftoneMode, 2u);
  EXPECT_EQ(XLChooseRasterColour(false, true, 600, 600).halftoneMode, 0u);
  EXPECT_EQ(XLChooseRasterColour(false, false, 600, 1200).halftoneMode, 0u);
}

// A clipped raster image in one compression mode, from rows already encoded.
std::vector<uint8_t> Image(uint8_t mode, const std::vector<std::vector<uint8_t>>& rows) {
  return XLCapture([&](XLStream& s) {
    // This call has to come first: it writes SetColorSpace ahead of the image and returns the
    // mapping that the head carries.
    uint8_t mapping = XLSetImageColorSpace(s, true, nullptr, 0, 24, Luma);
    XLRasterHead head;
    head.colorMapping = mapping;
    head.colorDepth = XLColorDepthFor(24);
    head.sourceWidth = 2;
    head.sourceHeight = static_cast<uint32_t>(rows.size());
    head.destWidth = 4;
    head.destHeight = 4;
    head.destLeft = 10;
    head.destTop = 20;
    // A failed ASSERT_TRUE returns from the lambda, not from Image, so the caller still gets a
    // byte vector to compare.
    ASSERT_TRUE(XLBeginRaster(s, head));
    // The largest row is announced as 6 bytes although some cases pass rows of 8 or 11; the
    // goldens still expect both rows in one block.
    XLRasterBlockWriter w(s, false, mode, 6);
    for (const auto& r : rows) w.AddRow(r.data(), static_cast<uint32_t>(r.size()));
    w.Finish();
  });
}

TEST(XLImageTest, ClippedImageGoldenPerCompressionMode) {
  const std::string head =
      "SetColorSpace ColorSpace=ubyte(2)\n"
      "SetCursor Point=sint16_xy(10,20)\n"
      "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(2) "
      "SourceHeight=uint16(2) DestinationSize=uint16_xy(4,4)\n";
  // The data counts follow from the rows. Mode 1: F9 is -7, a run of 8 bytes, so two rows take 4
  // bytes. Mode 3: the count 7 covers the command A0 and six bytes, giving 2 + 7 + 2 = 11. Mode 5:
  // a method byte and a count with the high byte first precede 8 bytes, and the second row is the
  // 3-byte repeat command, giving 11 + 3 = 14.
  struct Case {
    uint8_t mode;
    std::vector<std::vector<uint8_t>> rows;
    const char* data;
  } cases[] = {
      // Rows of 6 bytes, padded to 8 where the mode pads them.
      {0,
       {{1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0, 0}},
       "16] 01 02 03 04 05 06 00 00 07 08 09 0A 0B 0C 00 00"},
      {1, {{0xF9, 9}, {0xF9, 8}}, "4] F9 09 F9 08"},
      // Byte count (low byte first), then the commands; 0 repeats the seed.
      {3, {{7, 0, 0xA0, 1, 2, 3, 4, 5, 6}, {0, 0}}, "11] 07 00 A0 01 02 03 04 05 06 00 00"},
      {5,
       {{0, 0, 8, 1, 2, 3, 4, 5, 6, 0, 0}, {5, 0, 1}},
       "14] 00 00 08 01 02 03 04 05 06 00 00 05 00 01"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Image(c.mode, c.rows);
    EXPECT_EQ(XLDisassembleText(bytes),
              head + "ReadImage StartLine=uint16(0) BlockHeight=uint16(2) CompressMode=ubyte(" +
                  std::to_string(c.mode) + ")\n  data[" + c.data + "\nEndImage\n")
        << int(c.mode);
  }
  // One mode byte for byte.
  EXPECT_EQ(Hex(Image(1, {{0xFB, 9}, {0xFB, 8}})),
            "C0 02 F8 03 6A "
            "D3 0A 00 14 00 F8 4C 6B "
            "C0 00 F8 64 C0 02 F8 62 C1 02 00 F8 6C C1 02 00 F8 6B D1 04 00 04 00 F8 67 B0 "
            "C1 00 00 F8 6D C1 02 00 F8 63 C0 01 F8 65 B1 FB 04 FB 09 FB 08 "
            "B2");
}

// The four bytes are just the JPEG start and end markers, which shows that the data is passed on
// as it stands and the row count comes from the argument. No head is expected, since the caller
// writes it beforehand.
TEST(XLImageTest, JpegImageIsOneBlock) {
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
  auto bytes = XLCapture([&](XLStream& s) { XLWriteJpegImage(s, 300, jpeg, 4); });
  EXPECT_EQ(XLDisassembleText(bytes),
            "ReadImage StartLine=uint16(0) BlockHeight=uint16(300) CompressMode=ubyte(2)\n"
            "  data[4] FF D8 FF D9\nEndImage\n");
}

TEST(XLImageTest, DownloadedPatternGolden) {
  // A 600-dpi job, first paint value set, an 8 x 16 one-bit bitmap.
  uint8_t scale = XLPatternScale(600, 1, false, 0);
  EXPECT_EQ(scale, 4);
  // The side is 4 x 8 = 32, not 4 x 16 = 64: the destination stays square although the bitmap is
  // taller than wide.
  EXPECT_EQ(XLPatternSide(scale, 8, 16), 32);
  EXPECT_EQ(XLPatternScale(600, 0, true, 0), 4);
  EXPECT_EQ(XLPatternScale(600, 0, true, 1), 1);
  EXPECT_EQ(XLPatternScale(600, 0, false, 0), 1);
  auto bytes = XLCapture([&](XLStream& s) {
    uint8_t mapping = XLSetImageColorSpace(s, false, nullptr, 0, 1, Luma);
    // The values are positional, so this line depends on the order of the fields in XLRasterHead.
    XLRasterHead head{true, 1, mapping, XLColorDepthFor(1), 8, 16, 32, 32, 0, 0};
    ASSERT_TRUE(XLBeginRaster(s, head));
    XLRasterBlockWriter w(s, true, 0, 4);
    // Eight one-bit pixels fill one byte and three zero bytes pad the row to 4, so 16 rows make
    // the 64 data bytes expected below.
    const uint8_t row[4] = {0xAA, 0, 0, 0};
    for (int i = 0; i < 16; ++i) w.AddRow(row, 4);
    w.Finish();
  });
  XLDisassembly d = XLDisassemble(bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(XLOperatorSequence(bytes),
            "SetColorSpace SetCursor BeginRastPattern ReadRastPattern EndRastPattern");
  EXPECT_EQ(d.lines[2],
            "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(0) SourceWidth=uint16(8) "
            "SourceHeight=uint16(16) DestinationSize=uint16_xy(32,32) PatternDefineID=sint16(1) "
            "PatternPersistence=ubyte(0)");
  EXPECT_EQ(d.lines[3],
            "ReadRastPattern StartLine=uint16(0) BlockHeight=uint16(16) CompressMode=ubyte(0)");
  EXPECT_EQ(d.lines[4].substr(0, 20), "  data[64] AA 00 00 ");
}

TEST(XLImageTest, RowsAreGatheredIntoBlocks) {
  // 1000-byte rows: a block ends when its bytes plus the largest row reach 16,384.
  std::vector<uint8_t> row(1000, 0x55);
  // After 15 rows 15000 + 1000 is still below 16,384; after 16 rows 16000 + 1000 is not, so the 40
  // rows split into 16, 16 and 8. The long row closes the block of 8 and counts as two image rows,
  // hence StartLine 40 and BlockHeight 2.
  auto bytes = XLCapture([&](XLStream& s) {
    XLRasterBlockWriter w(s, false, 0, 1000);
    for (int i = 0; i < 40; ++i) w.AddRow(row.data(), 1000);
    // A longer row than announced still fits: the block is closed and grown.
    std::vector<uint8_t> longRow(40000, 1);
    w.AddRow(longRow.data(), 40000, 2);
    w.Finish();
  });
  XLDisassembly d = XLDisassemble(bytes);
  ASSERT_TRUE(d.ok) << d.error;
  std::vector<std::string> reads;
  for (const std::string& l : d.lines) {
    if (l.rfind("ReadImage", 0) == 0) reads.push_back(l);
  }
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0], "ReadImage StartLine=uint16(0) BlockHeight=uint16(16) CompressMode=ubyte(0)");
  EXPECT_EQ(reads[1],
            "ReadImage StartLine=uint16(16) BlockHeight=uint16(16) CompressMode=ubyte(0)");
  EXPECT_EQ(reads[2], "ReadImage StartLine=uint16(32) BlockHeight=uint16(8) CompressMode=ubyte(0)");
  EXPECT_EQ(reads[3], "ReadImage StartLine=uint16(40) BlockHeight=uint16(2) CompressMode=ubyte(0)");
  XLCaptureSink sink;
  XLStreamPtr s = XLCreateStream(16, &sink, 0);
  XLRasterBlockWriter big(*s, false, 0, 20000);
  // A row of 20000 bytes does not fit 16,384, so the block is twice that size.
  EXPECT_EQ(big.BlockSize(), 32768u);
}

TEST(XLImageTest, OversizedImagesFailTheStream) {
  XLCaptureSink sink;
  XLStreamPtr s = XLCreateStream(64, &sink, 0);
  XLRasterHead head;
  // 70000 exceeds 65535, the largest uint16. The count of 0 below shows that sizes are checked
  // before SetCursor is written.
  head.sourceWidth = 70000;
  EXPECT_FALSE(XLBeginRaster(*s, head));
  EXPECT_EQ(s->fStatus, kXLCountTooLarge);
  EXPECT_EQ(s->fCount, 0u);
}

TEST(XLImageTest, ImageColourSpaces) {
  std::vector<XLRgb> gray256(256);
  for (int i = 0; i < 256; ++i) gray256[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  std::vector<XLRgb> ten(10, XLRgb{1, 2, 3});
  struct Case {
    bool colour;
    const std::vector<XLRgb>* palette;
    uint32_t bits;
    uint8_t mapping;
    const char* line;
  } cases[] = {
      {false, &gray256, 8, 1,
       "SetColorSpace ColorSpace=ubyte(1) PaletteDepth=ubyte(2) PaletteData=ubyte[256]"},
      {true, &ten, 4, 1,
       "SetColorSpace ColorSpace=ubyte(2) PaletteDepth=ubyte(2) PaletteData=ubyte[48]"},
      {true, &ten, 24, 0, "SetColorSpace ColorSpace=ubyte(2)"},
      {false, nullptr, 8, 0, "SetColorSpace ColorSpace=ubyte(1)"},
      {true, &gray256, 1, 1,
       "SetColorSpace ColorSpace=ubyte(2) PaletteDepth=ubyte(2) PaletteData=ubyte[6]"},
  };
  for (const Case& c : cases) {
    // 9 is a value no case expects, so a mapping that was not assigned fails the comparison.
    uint8_t mapping = 9;
    auto bytes = XLCapture([&](XLStream& s) {
      mapping = XLSetImageColorSpace(s, c.colour, c.palette ? c.palette->data() : nullptr,
                                     c.palette ? static_cast<uint32_t>(c.palette->size()) : 0,
                                     c.bits, Luma);
    });
    EXPECT_EQ(mapping, c.mapping);
    XLDisassembly d = XLDisassemble(bytes);
    ASSERT_TRUE(d.ok);
    // Only the start of the line is compared, because the palette contents may follow the expected
    // text. Palette sizes are entries times components: 16 x 3 = 48 for 4 bits, 2 x 3 = 6 for 1
    // bit, 256 x 1 in gray.
    EXPECT_EQ(d.lines[0].substr(0, std::string(c.line).size()), c.line);
  }
  // Ten entries padded to sixteen: the last 18 bytes are zero.
  auto bytes =
      XLCapture([&](XLStream& s) { XLSetImageColorSpace(s, true, ten.data(), 10, 4, Luma); });
  const size_t dataEnd = bytes.size() - 3;  // F8 06 6A
  for (size_t i = dataEnd - 18; i < dataEnd; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // The six missing entries take 6 x 3 = 18 bytes, so the byte before them is the last component
  // of the tenth entry {1, 2, 3}.
  EXPECT_EQ(bytes[dataEnd - 19], 3);
  EXPECT_EQ(XLColorDepthFor(4), 1);
  EXPECT_EQ(XLColorDepthFor(16), 16);
}

TEST(XLImageTest, JpegTest) {
  // readRow stays empty here, and calling an empty std::function throws, so the size and depth
  // cases with setting 1 must be decided without sampling.
  auto probe = [](int32_t w, int32_t h, uint32_t bits, uint16_t setting) {
    XLJpegProbe p;
    p.sourceWidth = p.bitmapWidth = w;
    p.sourceHeight = p.bitmapHeight = h;
    p.bitsPerPixel = bits;
    p.rasterMethodSetting = setting;
    return p;
  };
  EXPECT_FALSE(XLUseJpeg(probe(41, 41, 24, 1)));  // 41 + 41 is not above 100
  EXPECT_TRUE(XLUseJpeg(probe(60, 60, 24, 1)));
  EXPECT_FALSE(XLUseJpeg(probe(60, 60, 8, 1)));
  // 40 + 200 is well above 100, so it is the short side of 40 that fails this image.
  EXPECT_FALSE(XLUseJpeg(probe(40, 200, 24, 1)));

  // With setting 0 the sampled rows decide: smooth passes, hard black-white steps fail.
  XLJpegProbe smooth = probe(64, 64, 24, 0);
  // Neighbouring pixels differ by 1 in each component, and x + y is at most 126, so no value wraps
  // into a sharp step. The row is appended, so it has the right 192 bytes only if the vector
  // arrives empty.
  smooth.readRow = [](int32_t y, std::vector<uint8_t>& row) {
    for (int x = 0; x < 64; ++x) row.insert(row.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y)});
    return true;
  };
  EXPECT_TRUE(XLUseJpeg(smooth));
  XLJpegProbe sharp = probe(64, 64, 24, 0);
  int rowsRead = 0;
  // The std::function holds a copy of the lambda, so the counter is captured by reference to be
  // visible here.
  sharp.readRow = [&rowsRead](int32_t, std::vector<uint8_t>& row) {
    ++rowsRead;
    for (int x = 0; x < 64; ++x) {
      uint8_t v = x % 2 ? 255 : 0;
      row.insert(row.end(), {v, v, v});
    }
    return true;
  };
  EXPECT_FALSE(XLUseJpeg(sharp));
  EXPECT_EQ(rowsRead, 2);  // 189 sharp steps a row: the second row reaches 230
  XLJpegProbe unreadable = probe(64, 64, 24, 0);
  unreadable.readRow = [](int32_t, std::vector<uint8_t>&) { return false; };
  // Rows that cannot be read give no evidence against JPEG, so the image passes on size and depth.
  EXPECT_TRUE(XLUseJpeg(unreadable));
}

}  // namespace
