// The device's drawing objects: brush realisation and the paints made from
// it, dashed pens, region clips, grey conversion with LZW, the one-entry
// bitmap cache, and sources the 16-bit bitmap cannot hold.
#include <gtest/gtest.h>

#include <sstream>

#include "framework/object/codec/glzwcodec.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pipeline/filters/watermarkfilter.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "platform/ddi/ddistate.h"
#include "platform/ddi/gdi/engdraw.h"
#include "platform/ddi/gdi/testbitmap.h"
#include "render/device/probedevice.h"
#include "render/graphics/rasterpaint.h"

namespace {

using Bitmap = kvgdi::TestBitmap;

// Copies the bitmap's whole data block, so row padding takes part in every comparison made with
// it. A bitmap without bits gives an empty vector rather than a read through null.
std::vector<uint8_t> BitsOf(const GBitmap& bitmap) {
  const uint8_t* bits = bitmap.GetBits();
  return bits ? std::vector<uint8_t>(bits, bits + bitmap.GetDataSize()) : std::vector<uint8_t>();
}

// Each engine hatch index goes through both steps a real fill takes: RealizeBrush writes a record
// into the brush object, and PaintFromRealizedBrush turns that record into a paint.
TEST(DeviceDrawTest, HatchRecordsBecomeTheirHatchPatterns) {
  // Engine hatch index, the pattern's rows as the hatch table lists them.
  struct Case {
    ULONG hatch;
    std::vector<uint8_t> rows;
  };
  // The clear bits form the lines. HS_HORIZONTAL has two rows of 0x00 and six of 0xFF, while 0x3F
  // is 00111111, a two-pixel line at the left edge. In HS_FDIAGONAL the two clear bits move one
  // pixel right per row, 0x3F to 0x9F to 0xCF, until 0x7E, where the line wraps round both edges.
  // The order matters as well, since the check after the loop picks the cross by its index.
  const Case cases[] = {
      {HS_HORIZONTAL, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {HS_VERTICAL, {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
      {HS_FDIAGONAL, {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E}},
      {HS_BDIAGONAL, {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E}},
      {HS_CROSS, {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},      // style 5
      {HS_DIAGCROSS, {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72}},  // style 4
  };
  ProbeDevice device;
  for (const Case& c : cases) {
    auto brush = kvgdi::MakeHatchBrush(c.hatch, 0xFF0000, 0x00FF00);
    // The pattern surface is null here, so the hatch index alone has to decide the pattern.
    ASSERT_TRUE(device.RealizeBrush(brush.get(), nullptr, nullptr, &brush->translation, c.hatch));
    std::unique_ptr<GPaint> paint(device.PaintFromRealizedBrush(brush->pvRbrush));
    auto* raster = dynamic_cast<GRasterPaint*>(paint.get());
    ASSERT_TRUE(raster) << c.hatch;
    // A hatch carries both flags, unlike the pattern brush of the next test, where both are 0.
    EXPECT_EQ(raster->GetHatchFlag(), 1);
    EXPECT_EQ(raster->GetTwoColourFlag(), 1);
    const GBitmap bitmap = raster->GetBitmap();
    EXPECT_EQ(BitsOf(bitmap), c.rows) << c.hatch;
    ASSERT_TRUE(bitmap.GetPalette());
  }
  EXPECT_EQ(std::vector<uint8_t>(GHatchPattern::RowsOf(7), GHatchPattern::RowsOf(7) + 8),
            cases[4].rows);  // any other style is the cross
}

TEST(DeviceDrawTest, PatternRecordsCopyTheirPixelsAndDamagedOnesGiveNoPaint) {
  ProbeDevice device;
  // Eight pixels at one bit need one byte, but rows are padded to four, so the eight rows take 32
  // bytes.
  Bitmap pattern(8, 8, BMF_1BPP, 0);  // bottom-up
  // The cast keeps the low byte: 0x11 * 15 is 0xFF and 0x11 * 16 = 0x110 becomes 0x10. The padding
  // bytes are filled too, which lets the comparison below show that the full 32 bytes were copied
  // in order.
  for (ULONG i = 0; i < pattern.so->cjBits; ++i)
    static_cast<uint8_t*>(pattern.so->pvBits)[i] = static_cast<uint8_t>(0x11 * i);
  ULONG entries[2] = {0x102030, 0xF0E0D0};
  XLATEOBJ translation{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, entries};
  kvgdi::Brush brush(0xFFFFFFFF);
  // Hatch indexes run from 0 to 5, so 6 is the first value that means no hatch and leaves the
  // pattern surface to be used.
  ASSERT_TRUE(device.RealizeBrush(&brush, pattern.so, nullptr, &translation, 6));
  auto* record = static_cast<uint8_t*>(brush.pvRbrush);
  std::unique_ptr<GPaint> paint(device.PaintFromRealizedBrush(record));
  auto* raster = dynamic_cast<GRasterPaint*>(paint.get());
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->GetHatchFlag(), 0);
  EXPECT_EQ(raster->GetTwoColourFlag(), 0);
  const GBitmap bitmap = raster->GetBitmap();
  EXPECT_EQ(BitsOf(bitmap), std::vector<uint8_t>(static_cast<uint8_t*>(pattern.so->pvBits),
                                                 static_cast<uint8_t*>(pattern.so->pvBits) + 32));
  EXPECT_NE(bitmap.GetBits(), record + 32);  // a copy of its own
  EXPECT_EQ(bitmap.IsBottomUp(), 1);
  // Size 32 + 8 + 31; signature at 0 and in the last four bytes.
  const uint32_t size = record[4] | (record[5] << 8);
  EXPECT_EQ(size, 71u);
  struct Damage {
    size_t at;
    uint8_t value;
  };
  // Each case spoils a single byte: the first signature byte, the last byte of the closing
  // signature (offset 70), the length raised from 71 to 72, and one value each at offsets 8 and
  // 18. One wrong byte has to be enough for the record to be refused.
  for (Damage d :
       {Damage{0, 0}, Damage{size - 1, 0}, Damage{4, 72}, Damage{8, 3}, Damage{18, 31}}) {
    // The byte is put back after each case, so that a refusal is due to the current damage and not
    // to an earlier one.
    const uint8_t saved = record[d.at];
    record[d.at] = d.value;
    EXPECT_EQ(device.PaintFromRealizedBrush(record), nullptr) << d.at;
    record[d.at] = saved;
  }
  // A pattern of more than 65,535 bytes is refused, not cut.
  Bitmap large(300, 300, BMF_24BPP);
  kvgdi::Brush other(0xFFFFFFFF);
  // The error is cleared first, so the value read afterwards must come from this call.
  EngSetLastError(0);
  EXPECT_FALSE(device.RealizeBrush(&other, large.so, nullptr, nullptr, 6));
  EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(DeviceDrawTest, BrushesFollowTheWatermarkAndTheMonochromeRules) {
  ProbeDevice device;
  // Brush values here have red in the highest of the three bytes, so 0xC00000 is a red of 192. The
  // colour given to SetWatermark has red in the lowest byte instead.
  kvgdi::Brush red(0xC00000), white(0xFFFFFF);
  device.SetMonochrome(1);
  // Packs a solid paint's colour as 0xRRGGBB. A null paint, or one that is not a plain RGB colour,
  // gives 0xDEAD, which matches none of the expected values and so fails the check.
  auto colourOf = [](GPaint* paint) {
    auto* c = dynamic_cast<GColorPaint*>(paint);
    auto* rgb = c ? dynamic_cast<GRGBColor*>(c->GetColor()) : nullptr;
    return rgb ? (uint32_t(rgb->GetRed()) << 16) | (rgb->GetGreen() << 8) | rgb->GetBlue()
               : 0xDEADu;
  };
  // In monochrome mode text turns black unless it is white: red text gives 0, and white text stays
  // 0xFFFFFF.
  std::unique_ptr<GPaint> text(device.TextPaintFromBrushObject(&red));
  EXPECT_EQ(colourOf(text.get()), 0u);
  text.reset(device.TextPaintFromBrushObject(&white));
  EXPECT_EQ(colourOf(text.get()), 0xFFFFFFu);
  // The monochrome rule covers text only. The same red brush, asked for as a fill, keeps its
  // colour.
  text.reset(device.PaintFromBrushObject(&red));
  EXPECT_EQ(colourOf(text.get()), 0xC00000u);
  // With the watermark bracket open every brush is the bracket's pattern.
  device.SetWatermark(1, 0x404040);
  std::unique_ptr<GAttribute> brush(device.MakeBrushAttribute(&red, nullptr, 0x0D0D));
  auto* b = dynamic_cast<GBrush*>(brush.get());
  ASSERT_TRUE(b);
  auto* paint = dynamic_cast<GRasterPaint*>(b->GetPaint());
  ASSERT_TRUE(paint);
  // The bracket's paint is a two-colour pattern 16 pixels wide, but not a hatch, so the two flags
  // differ here.
  EXPECT_EQ(paint->GetHatchFlag(), 0);
  EXPECT_EQ(paint->GetTwoColourFlag(), 1);
  EXPECT_EQ(paint->GetBitmap().GetBounds().Width(), 16);
}

// The bracket's pattern is the watermark filter's dither of the bracket's
// colour (red in the low byte), for brushes and text alike; a stand-in
// ordered dither was once drawn in its place. Every bundle made while the
// bracket is open carries the device's copy-pen operation with the
// transparent high byte 0xA0, whatever the call's mix.
TEST(DeviceDrawTest, TheWatermarkBracketPaintsTheFiltersPatternTransparently) {
  ProbeDevice device;
  kvgdi::Brush red(0xC00000);
  const ULONG value = 0x6464FF;  // (255, 100, 100)
  device.SetWatermark(1, value);
  GBitmap expected;
  GWatermarkFilter::MakePatternBrush(expected, GRGBColor(255, 100, 100, 255));
  // Reads the pattern row by row, 16 pixels of one bit in two bytes. Going through GetScanLine
  // compares the pictures and leaves out how each bitmap pads its rows in memory.
  auto bits = [](const GBitmap& b) {
    std::vector<uint8_t> out;
    for (int y = 0; y < 16; ++y) {
      uint8_t row[2] = {0, 0};
      b.GetScanLine(row, 0, 16, y, 3);
      out.insert(out.end(), row, row + 2);
    }
    return out;
  };
  // Text and fill brushes are made by different methods, so both are held to the same pattern.
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "text" : "brush");
    std::unique_ptr<GAttribute> brush(text ? device.MakeTextBrushAttribute(&red)
                                           : device.MakeBrushAttribute(&red, nullptr, 0x0D0D));
    auto* b = dynamic_cast<GBrush*>(brush.get());
    ASSERT_TRUE(b);
    auto* paint = dynamic_cast<GRasterPaint*>(b->GetPaint());
    ASSERT_TRUE(paint);
    const GBitmap& pattern = paint->GetBitmap();
    EXPECT_EQ(bits(pattern), bits(expected));
    ASSERT_NE(pattern.GetPalette(), nullptr);
    uint8_t ink[3];
    PaletteColour(*pattern.GetPalette(), 0, ink);
    // The ink is full red although the bracket's colour is (255, 100, 100). The paler shade has to
    // come from the share of dots that are set, not from the palette.
    EXPECT_EQ(std::vector<uint8_t>(ink, ink + 3), (std::vector<uint8_t>{255, 0, 0}));
  }
  // The mix passed in is 0x0606, yet the bundle must come out with the bracket's operation,
  // 0xA0F0.
  GCountedPtr bundle(
      device.BuildGraphicBundle(nullptr, &red, nullptr, 0x0606, nullptr, nullptr, false));
  ASSERT_TRUE(bundle);
  RWClassID rop = kGRasterOperationID;
  auto* op = dynamic_cast<GRasterOperation*>(bundle->FindByClass(&rop));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetRop(), 0xA0F0);
  EXPECT_EQ(device.WatermarkRasterOperation(), 0xA0F0);
}

TEST(DeviceDrawTest, CosmeticDashesAreTwelveTimesTheStyleAtSixHundredDpi) {
  ProbeDevice device;  // no settings: 600 by 600 dots per inch
  kvgdi::Brush black(0);
  FLOAT_LONG style[3];
  // The entries are set as integers through the union's l member, as cosmetic lines count their
  // style in whole units. At 600 dots per inch a unit is 12 dots: 3 becomes 36, 1 becomes 12, and
  // 100,000 would become 1,200,000, far past 16 bits.
  style[0].l = 3, style[1].l = 1, style[2].l = 100000;
  LINEATTRS line{};
  line.elWidth.l = 1;
  line.cstyle = 3;
  line.pstyle = style;
  // Makes the pen for the given line flags and returns its dashes. A pen that is not dashed gives
  // an empty list and leaves the offset alone.
  auto dashesOf = [&](FLONG flags, int16_t* offset) {
    line.fl = flags;
    std::unique_ptr<GAttribute> pen(device.MakePenAttribute(&black, nullptr, 0x0D0D, &line));
    auto* dashed = dynamic_cast<GDashedPen*>(pen.get());
    std::vector<int16_t> out;
    if (!dashed) return out;
    out.assign(dashed->GetDashes(), dashed->GetDashes() + dashed->GetDashCount());
    *offset = dashed->GetDashOffset();
    return out;
  };
  // Starting at -1 shows that the 0 expected below was really written.
  int16_t offset = -1;
  // A huge entry clamps at 32,767 as geometric dashes do.
  EXPECT_EQ(dashesOf(0, &offset), (std::vector<int16_t>{36, 12, 32767}));
  EXPECT_EQ(offset, 0);
  // A line that starts with a gap has its last entry moved to the front, and the offset skips
  // exactly that entry. Drawing then begins at 36, now second in the list and therefore a gap,
  // followed by 12 as a dash.
  EXPECT_EQ(dashesOf(LA_STARTGAP, &offset), (std::vector<int16_t>{32767, 36, 12}));
  EXPECT_EQ(offset, 32767);
}

TEST(DeviceDrawTest, AComplexClipOfMoreThanAHundredRectanglesIsAPath) {
  ProbeDevice device;
  // The two counts sit on either side of the limit: 100 rectangles are still kept as a list, 101
  // become a path.
  for (ULONG n : {100u, 101u}) {
    std::vector<RECTL> rects;
    // Rectangles two pixels wide at steps of three leave an empty column between neighbours, so
    // none of them can be joined into a larger one.
    for (LONG i = 0; i < LONG(n); ++i) rects.push_back(RECTL{i * 3, 0, i * 3 + 2, 5});
    CLIPOBJ* clip = kvgdi::MakeClip(rects);
    std::unique_ptr<GAttribute> attribute(device.MakeClipAttribute(clip));
    // The clip is deleted before the attribute is looked at, so the attribute must not depend on
    // the engine's object.
    EngDeleteClip(clip);
    if (n == 100) {
      auto* r = dynamic_cast<GClipToRectangle*>(attribute.get());
      ASSERT_TRUE(r);
      EXPECT_EQ(r->GetCount(), 100u);
    } else {
      EXPECT_TRUE(dynamic_cast<GClipToPath*>(attribute.get()));
    }
  }
  // A device that cannot clip to paths gets every rectangle.
  device.SetClipToPath(0);
  std::vector<RECTL> rects;
  for (LONG i = 0; i < 150; ++i) rects.push_back(RECTL{i * 3, 0, i * 3 + 2, 5});
  CLIPOBJ* clip = kvgdi::MakeClip(rects);
  std::unique_ptr<GAttribute> attribute(device.MakeClipAttribute(clip));
  EngDeleteClip(clip);
  auto* r = dynamic_cast<GClipToRectangle*>(attribute.get());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetCount(), 150u);
}

// A settings tree holding attribute 279.
MPersistentObject* GreyTree() {
  uint32_t key = 360, grey = 279;
  auto* tree = new GAttributeComposite(&key);
  tree->AddChild(new GValueAttribute(1, &grey));
  return tree;
}

TEST(DeviceDrawTest, TwentyFourBitSourcesBecomeGreyImagesInTheirLzwForm) {
  ProbeDevice device;
  device.UseSettings(GreyTree());
  // Rows of black, white and mid grey: their grey levels are unambiguous.
  Bitmap source(40, 3, BMF_24BPP);
  const uint8_t levels[3] = {0, 255, 128};
  // Multiplying by 0x010101 puts the level into all three colour bytes, so 128 is written as
  // 0x808080.
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 40; ++x) kvgdi::WritePixel(source.so, x, y, levels[y] * 0x010101u);
  GCountedPtr converted = device.ConvertSurfaceToBitmap(source.so, nullptr, nullptr, 0, 0);
  ASSERT_TRUE(converted);
  const auto& grey = *static_cast<GBitmap*>(converted.Get());
  EXPECT_EQ(grey.GetBitsPerPixel(), 8);
  // Compression 3 is the LZW form, which is why the codes below can be read with GLzwCodec.
  ASSERT_EQ(grey.GetCompression(), 3);
  ASSERT_TRUE(grey.GetPalette());
  // The first four bytes hold the plain length, then the codes.
  const std::vector<uint8_t> data = BitsOf(grey);
  ASSERT_GT(data.size(), 4u);
  // The length is stored low byte first, and 40 * 3 pixels of one byte give 120. The top byte is
  // widened before its shift so that it cannot run into the sign bit of an int.
  const uint32_t plain = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24);
  EXPECT_EQ(plain, 120u);
  // The stored data, with its four length bytes, must be shorter than the plain rows.
  EXPECT_LT(data.size(), plain);
  // The decoder is given the codes alone, as the length in front is not part of the LZW stream.
  std::istringstream in(std::string(data.begin() + 4, data.end()));
  std::ostringstream out;
  GLzwCodec codec;
  ASSERT_TRUE(codec.Expand(in, out));
  const std::string rows = out.str();
  ASSERT_EQ(rows.size(), 120u);
  for (size_t y = 0; y < 3; ++y)
    for (size_t x = 0; x < 40; ++x)
      EXPECT_EQ(uint8_t(rows[y * 40 + x]), levels[y]) << x << "," << y;

  // A bottom-up source recorded mirrored: the grey rows read top first and
  // right to left, once.
  Bitmap stored(40, 3, BMF_24BPP, 0);
  // The levels x * 6 + y are different for every pixel, as y stays below 6, and the largest is 39
  // * 6 + 2 = 236, which still fits a byte. Any row or column out of place therefore shows up.
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 40; ++x) kvgdi::WritePixel(stored.so, x, y, (x * 6 + y) * 0x010101u);
  converted = device.ConvertSurfaceToBitmap(stored.so, nullptr, nullptr, 0, 1);
  ASSERT_TRUE(converted);
  const GBitmap& mirrored = *static_cast<GBitmap*>(converted.Get());
  // Both flags are clear because the pixels themselves have been reordered. A flag left set would
  // make the drawing turn the image a second time.
  EXPECT_EQ(mirrored.IsMirrored(), 0);
  EXPECT_EQ(mirrored.IsBottomUp(), 0);
  const std::vector<uint8_t> packed = BitsOf(mirrored);
  std::string levelsRead(packed.begin(), packed.end());
  // Either form is accepted, since so many different levels may not get shorter under LZW. The
  // plain rows are compared in both cases.
  if (mirrored.GetCompression() == 3) {
    std::istringstream codes(std::string(packed.begin() + 4, packed.end()));
    std::ostringstream plainRows;
    ASSERT_TRUE(GLzwCodec().Expand(codes, plainRows));
    levelsRead = plainRows.str();
  }
  ASSERT_EQ(levelsRead.size(), 120u);
  // The top row starts with the source's last column, 39 * 6 = 234, and falls by 6 per pixel.
  for (size_t y = 0; y < 3; ++y)
    for (size_t x = 0; x < 40; ++x)
      EXPECT_EQ(uint8_t(levelsRead[y * 40 + x]), (39 - x) * 6 + y) << x << "," << y;

  // Twelve bytes of grey or fewer are never compressed.
  Bitmap small(4, 3, BMF_24BPP);
  // Four by three pixels make exactly 12 bytes of grey, the largest size that stays plain.
  converted = device.ConvertSurfaceToBitmap(small.so, nullptr, nullptr, 0, 0);
  ASSERT_TRUE(converted);
  EXPECT_EQ(static_cast<GBitmap*>(converted.Get())->GetCompression(), 0);
  EXPECT_EQ(static_cast<GBitmap*>(converted.Get())->GetDataSize(), 12u);
  // Colour mode 1 keeps colour.
  device.SetColorMode(1);
  // The settings with attribute 279 are still in use, so the colour mode has to win over them.
  converted = device.ConvertSurfaceToBitmap(source.so, nullptr, nullptr, 0, 0);
  EXPECT_EQ(static_cast<GBitmap*>(converted.Get())->GetBitsPerPixel(), 24);
}

TEST(DeviceDrawTest, TheSameUnchangedSurfaceReusesItsBitmap) {
  ProbeDevice device;
  Bitmap source(16, 16, BMF_8BPP);
  // The results stay held to the end of the test. If one were released, a new bitmap could land at
  // the same address and spoil the pointer comparisons.
  GCountedPtr first = device.ConvertSurfaceToBitmap(source.so, nullptr, nullptr, 0, 0);
  GCountedPtr again = device.ConvertSurfaceToBitmap(source.so, nullptr, nullptr, 0, 0);
  EXPECT_EQ(first.Get(), again.Get());
  kvddi::MarkSurfaceChanged(source.so);  // drawn into: a new uniqueness number
  GCountedPtr changed = device.ConvertSurfaceToBitmap(source.so, nullptr, nullptr, 0, 0);
  EXPECT_NE(changed.Get(), first.Get());
  source.so->iUniq = 0;  // never cached
  // Two conversions in a row without any change between them still give separate bitmaps, so a
  // uniqueness number of 0 must not match itself.
  GCountedPtr a = device.ConvertSurfaceToBitmap(source.so, nullptr, nullptr, 0, 0);
  GCountedPtr b = device.ConvertSurfaceToBitmap(source.so, nullptr, nullptr, 0, 0);
  EXPECT_NE(a.Get(), b.Get());
}

TEST(DeviceDrawTest, RunLengthSourcesAreRecordedAsTheirPixels) {
  ProbeDevice device;
  // The codes read as four 7s, end of line, two 3s, two 4s, end of bitmap.
  std::vector<uint8_t> codes = {0x04, 0x07, 0x00, 0x00, 0x02, 0x03, 0x02, 0x04, 0x00, 0x01};
  HSURF rle = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{4, 2}, LONG(codes.size()), BMF_8RLE, 0, codes.data()));
  SURFOBJ* source = EngLockSurface(rle);
  // Each palette entry equals its index.
  ULONG palette[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  XLATEOBJ translation{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 8, palette};
  GCountedPtr converted = device.ConvertSurfaceToBitmap(source, &translation, nullptr, 0, 0);
  // The surface is deleted before the bitmap is read, so the bitmap has to hold pixels of its own.
  EngDeleteSurface(rle);
  ASSERT_TRUE(converted);
  const auto& bitmap = *static_cast<GBitmap*>(converted.Get());
  EXPECT_EQ(bitmap.GetBitsPerPixel(), 8);
  // Top row first: the second stored line (3, 3, 4, 4), then 7s.
  EXPECT_EQ(BitsOf(bitmap), (std::vector<uint8_t>{3, 3, 4, 4, 7, 7, 7, 7}));
}

TEST(DeviceDrawTest, SourcesBeyondSixteenBitsFailWithInvalidParameter) {
  ProbeDevice device;
  device.EnterPage();
  SURFOBJ wide{};
  // A width of 32,768 is one more than a signed 16-bit value can hold.
  wide.sizlBitmap = SIZEL{32768, 4};
  wide.iBitmapFormat = BMF_8BPP;
  RECTL target{0, 0, 10, 10}, from{0, 0, 10, 10};
  POINTL origin{0, 0}, far{40000, 0};
  EngSetLastError(0);
  // The qualified name calls GNTDevice's own BitBlt, without virtual dispatch to an override. The
  // surface has no pixel memory, so the call must refuse it by its size before reading any bits.
  EXPECT_FALSE(device.GNTDevice::BitBlt(&wide, nullptr, nullptr, nullptr, &target, &origin, nullptr,
                                        nullptr, nullptr, 0xCCCC));
  EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(device.StretchBlt(&wide, nullptr, nullptr, nullptr, nullptr, nullptr, &target, &from,
                                 nullptr, COLORONCOLOR));
  Bitmap small(8, 8, BMF_8BPP);
  EngSetLastError(0);
  // This source fits easily. It is the source point, with x at 40,000, that goes beyond 16 bits.
  EXPECT_FALSE(device.CopyBits(small.so, nullptr, nullptr, &target, &far));
  EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(DeviceDrawTest, AClipThatCannotBeMadeFailsTheCallInsteadOfDrawingUnclipped) {
  ProbeDevice device;
  device.SetClipToPath(0);
  // Past 65,536 rectangles the region is given as its path; a path of
  // more than 2^20 points is refused (87), and so is the call (8).
  std::vector<RECTL> rects;
  // Single-pixel squares fill 600 rows of 500. At four corners each they come to 1,200,000 points,
  // more than the 1,048,576 that are allowed.
  for (LONG i = 0; i < 300000; ++i)
    rects.push_back(RECTL{i % 500, i / 500, i % 500 + 1, i / 500 + 1});
  CLIPOBJ* huge = kvgdi::MakeClip(rects);
  EngSetLastError(0);
  EXPECT_EQ(device.MakeClipAttribute(huge), nullptr);
  EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
  // The bundle call reports its own error, 8, over the 87 that making the clip has left, so a
  // caller of this method sees only the later one.
  EXPECT_EQ(device.BuildGraphicBundle(huge, nullptr, nullptr, 0x0D0D, nullptr, nullptr, false),
            nullptr);
  EXPECT_EQ(EngGetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EngDeleteClip(huge);
  // A clip of no known complexity gives no attribute either.
  CLIPOBJ* odd = kvgdi::MakeClip({{0, 0, 5, 5}});
  // The engine's complexity codes are 0, 1 and 3, so 2 matches none of them.
  odd->iDComplexity = 2;
  EXPECT_EQ(device.MakeClipAttribute(odd), nullptr);
  EngDeleteClip(odd);
}

}  // namespace
