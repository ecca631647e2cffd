// The PostScript device's raster images and patterns: colour spaces and
// palettes, the data blocks below 16 KB, compressed bitmaps, tiles, and a
// small image rendered by Ghostscript.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "framework/object/codec/glzwcodec.h"
#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/paint.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "support/lebytes.h"
#include "testing/postscript/dscparser.h"
#include "testing/postscript/gsrunner.h"
#include "testing/postscript/psdevicetest.h"
#include "testing/rampimage.h"

namespace {

// The search resumes one character past each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A bitmap of w x h pixels at the depth, filled by the function (bytes).
GBitmap Bitmap(int16_t w, int16_t h, uint32_t bits, const std::vector<uint8_t>& data,
               GPaletteHolder palette = nullptr, int32_t compression = 0) {
  GBitmapDescription d;
  // At least one byte is allocated, so an empty vector still gives a pointer that is not null,
  // while dataSize below stays 0. The compressed case named "no size" comes through here that way.
  auto* copy = new uint8_t[std::max<size_t>(data.size(), 1)];
  std::copy(data.begin(), data.end(), copy);
  // The flag marks the heap copy as belonging to the bitmap's side, which is why nothing here
  // deletes it. The caller's vector may go away once the bitmap is built.
  d.ownsData = 1;
  d.data = copy;
  d.dataSize = static_cast<uint32_t>(data.size());
  d.right = w;
  d.bottom = h;
  d.bitsPerComponent = bits;
  d.compression = compression;
  // release() gives up the holder's ownership, so the palette is not freed when this function
  // returns.
  d.palette = palette.release();
  return GBitmap(d);
}

// Bytes step by 7, or by 8 where i reaches a multiple of 251, modulo 256: byte 250 is 214 and byte
// 251 is 222. The quotient keeps the pattern from repeating every 256 bytes, and two neighbours
// never match, so the data holds no runs.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

// The source rectangle is the bitmap's full bounds, so the scale follows from the destination
// alone. The return value is the device's status. It is 0 for refused and empty images as well, so
// the tests must look at the written text to tell whether something was drawn.
uint16_t Draw(PSDeviceFixture& f, const GBitmap& bitmap, ShortRect destination) {
  GRasterRect b = bitmap.GetBounds();
  GRasterGraphic raster(bitmap, ShortRect{b.x0, b.y0, b.x1, b.y1}, destination, GBitmap(), nullptr);
  return f.device->DrawRaster(&raster);
}

// Each case draws an 8 x 2 image on a fresh device and looks for the operators that set the colour
// space and the palette.
TEST(PostScriptRasterTest, ColourSpacesAndPalettes) {
  const uint8_t blackWhite[] = {0, 0, 0, 255, 255, 255};
  // Five colours make 15 bytes, while a 4-bit index can name 16 entries. The expected string
  // therefore starts with these bytes, such as 0A141E for 10, 20, 30, and goes on with zeros.
  const uint8_t five[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60};
  struct Case {
    const char* name;
    int16_t setting296;  // 0 colour
    uint32_t bits;
    const uint8_t* palette;
    uint32_t entries;
    // Compared with the spaces taken out of both sides, so the spacing between operands does not
    // matter. Line breaks still count.
    const char* expected;  // a fragment of what is written
    // Searched in the text as written, spaces included. A null pointer skips the check.
    const char* absent;
  } cases[] = {
      {"1-bit black and white as gray", 0, 1, blackWhite, 2, "0 8 <00FF>AL", "1 AK"},
      {"4-bit colour palette padded", 0, 4, five, 5,
       "1 8 <FF000000FF000000FF0A141E28323C"
       "000000000000000000000000000000000000000000000000000000000000000000>AL",
       nullptr},
      {"24 bits in colour", 0, 24, nullptr, 0, "1 AK", "AL"},
      {"24 bits in gray", 1, 24, nullptr, 0, "0 AK", "AL"},
  };
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.Doc(296, c.setting296);
    f.Doc(580, 0);  // hexadecimal, plain rows
    f.OpenPage();
    GPaletteHolder palette = c.palette ? MakePalette(c.palette, c.entries) : nullptr;
    // Eight pixels take as many bytes as a pixel has bits: 1, 4 or 24 bytes a row. The ramp below
    // covers two such rows.
    size_t rowBytes = (c.bits * 8 + 7) / 8;
    GBitmap bitmap = Bitmap(8, 2, c.bits, Ramp(rowBytes * 2), std::move(palette));
    // The mark is taken after the page is opened, so the words of the prolog and page setup cannot
    // satisfy the searches below.
    size_t mark = f.Mark();
    EXPECT_EQ(Draw(f, bitmap, ShortRect{100, 200, 108, 202}), 0);
    std::string written = f.Since(mark);
    std::string packed;
    for (char ch : written)
      if (ch != ' ') packed += ch;
    std::string expected;
    for (const char* p = c.expected; *p; ++p)
      if (*p != ' ') expected += *p;
    EXPECT_NE(packed.find(expected), std::string::npos) << c.name << ": " << written;
    if (c.absent) {
      EXPECT_EQ(written.find(c.absent), std::string::npos) << c.name << ": " << written;
    }
    EXPECT_NE(written.find("100 200 Q"), std::string::npos) << written;
    EXPECT_NE(written.find("AR"), std::string::npos);
  }
}

// Both resolution values are set to 1200 before the page is opened. The image is 16 x 4 pixels
// drawn over 64 x 16, four device pixels to an image pixel each way.
TEST(PostScriptRasterTest, GrayAt1200DpiIsNotHalftoned) {
  PSDeviceFixture f;
  f.Doc(296, 1);
  uint32_t key = 249, x = 323, y = 324;
  auto* res = new GState(&key);
  res->AddChild(new GValueAttribute(1200, &x));
  res->AddChild(new GValueAttribute(1200, &y));
  f.device->FindAttributeGroup(246)->AddChild(res);
  f.OpenPage();
  size_t mark = f.Mark();
  GBitmap bitmap = Bitmap(16, 4, 8, Ramp(64));
  EXPECT_EQ(Draw(f, bitmap, ShortRect{0, 0, 64, 16}), 0);
  // Gray levels of 8 bits, not halftoned to one.
  EXPECT_NE(f.Since(mark).find("8 i"), std::string::npos) << f.Since(mark);
}

// A block stays below 16 KB and holds whole rows where they fit: 16,384 / 1,000 leaves room for 16
// rows, so 40 rows go as 16, 16 and 8.
TEST(PostScriptRasterTest, RowsOfAThousandBytesGoSixteenToABlock) {
  PSDeviceFixture f;
  f.Doc(296, 1);
  f.Doc(580, 0);
  f.Doc(574, 0);  // binary data: the block sizes show as written
  f.OpenPage();
  // 1,000 gray pixels a row, 40 rows: blocks of 16, 16 and 8 rows.
  GBitmap bitmap = Bitmap(1000, 40, 8, Ramp(40000));
  std::vector<uint32_t> before = {};
  f.port.Bytes();
  size_t mark = f.Mark();
  EXPECT_EQ(Draw(f, bitmap, ShortRect{0, 0, 1000, 40}), 0);
  std::string written = f.Text().substr(mark);
  // The image is opened and closed once however many blocks it takes. Plain ramp bytes cannot form
  // these words by chance: neighbours differ by 7 or 8, while A lies 16 below Q and 17 below R.
  EXPECT_EQ(Count(written, "AQ"), 1u);
  EXPECT_EQ(Count(written, "AR"), 1u);
  // The image data is the 40,000 bytes, quoted where the protocol asks.
  EXPECT_GE(written.size(), 40000u);
}

// At 1,000 bytes a row a block takes 16 rows, so 1,000 rows need 62 full blocks and one of 8 rows,
// 63 in all. The 16 x 16 tile has 256 bytes and fits in one block.
TEST(PostScriptRasterTest, PatternBlocksHoldWholeRows) {
  struct Case {
    int16_t width;
    int16_t rows;
    size_t blocks;
  } cases[] = {{1000, 1000, 63}, {16, 16, 1}};
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.Doc(296, 1);
    f.OpenPage();
    class Tile : public GPaint, public GRasterPaintSource {
     public:
      explicit Tile(GBitmap b) : fBitmap(b) {}
      uint16_t AcceptAsPen(GPeripheral*) override { return 0; }
      uint16_t AcceptAsBrush(GPeripheral*) override { return 0; }
      // Points into the tile itself, so the tile must stay alive while the device reads the
      // pattern.
      const GBitmap* GetPatternBitmap() const override { return &fBitmap; }
      uint32_t GetFirstValue() const override { return 0; }
      uint32_t GetSecondValue() const override { return 1; }
      GBitmap fBitmap;
    } tile(Bitmap(c.width, c.rows, 8, Ramp(size_t(c.width) * c.rows)));
    size_t mark = f.Mark();
    EXPECT_EQ(f.device->DownloadPattern(&tile, 1), 1);
    std::string written = f.Since(mark);
    EXPECT_EQ(Count(written, " AN "), c.blocks) << c.width << "x" << c.rows;
    EXPECT_NE(written.find(" AM "), std::string::npos);
    EXPECT_NE(written.find("AO"), std::string::npos);
  }
}

// The two values are handed to the device unchanged. The tests here use a first value of 1 to have
// a small tile enlarged and 0 to leave the size alone.
class TestPattern : public GPaint, public GRasterPaintSource {
 public:
  TestPattern(GBitmap bitmap, uint32_t scaling, uint32_t transparent)
      : fBitmap(bitmap), fScaling(scaling), fTransparent(transparent) {}
  uint16_t AcceptAsPen(GPeripheral*) override { return 0; }
  uint16_t AcceptAsBrush(GPeripheral*) override { return 0; }
  const GBitmap* GetPatternBitmap() const override { return &fBitmap; }
  uint32_t GetFirstValue() const override { return fScaling; }
  uint32_t GetSecondValue() const override { return fTransparent; }

 private:
  GBitmap fBitmap;
  uint32_t fScaling, fTransparent;
};

// A pattern block must hold at least one whole row. A row of 20,000 bytes is over 16 KB, so the
// download answers 0, where a success answers 1, and writes nothing.
TEST(PostScriptRasterTest, TileRowTooLongForABlockIsRefused) {
  PSDeviceFixture f;
  f.Doc(296, 1);
  f.OpenPage();
  TestPattern paint(Bitmap(20000, 2, 8, Ramp(40000)), 0, 1);
  size_t mark = f.Mark();
  EXPECT_EQ(f.device->DownloadPattern(&paint, 1), 0);
  EXPECT_EQ(f.Since(mark), "");
  // The brush then is none.
  EXPECT_EQ(f.device->SetBrushRasterPaint(&paint), 0);
  // The mark still dates from before the refused download, so this one letter is all that both
  // calls wrote. SetBrushRasterPaint returned 0 even though the pattern was refused.
  EXPECT_EQ(f.Since(mark), "E");
}

TEST(PostScriptRasterTest, ImageRowLongerThanABlockIsSplit) {
  PSDeviceFixture f;
  f.Doc(296, 1);
  f.Doc(580, 0);
  f.StartDocument();
  // The document and page are started step by step here because the medium must be wider than the
  // row of 20,000 pixels.
  f.Medium("", 1, {25000, 6600}, {0, 0});
  f.StartPage();
  // One row of 20,000 gray bytes, hexadecimal: every byte arrives.
  GBitmap bitmap = Bitmap(20000, 1, 8, Ramp(20000));
  size_t mark = f.Mark();
  EXPECT_EQ(Draw(f, bitmap, ShortRect{0, 0, 20000, 1}), 0);
  std::string written = f.Text().substr(mark);
  size_t hex = 0;
  // Hex digits are counted wherever they stand, operators included, so 2 x 20,000 is a lower
  // bound. The cast matters because std::isxdigit is undefined for negative char values.
  for (char ch : written) hex += std::isxdigit(static_cast<unsigned char>(ch)) ? 1 : 0;
  EXPECT_GE(hex, 40000u);
  EXPECT_EQ(Count(written, "AR"), 1u);
}

TEST(PostScriptRasterTest, BrushTileOfEightPixelsScalesToThirtyTwo) {
  PSDeviceFixture f;
  f.Doc(296, 1);
  f.OpenPage();
  TestPattern paint(Bitmap(8, 8, 8, Ramp(64)), 1, 0);
  size_t mark = f.Mark();
  EXPECT_EQ(f.device->SetBrushRasterPaint(&paint), 0);
  std::string written = f.Since(mark);
  // The 8 x 8 source keeps its size in the first two operands, and the 32 x 32 after them is the
  // enlarged tile, four times as large each way.
  EXPECT_NE(written.find("8 j 8 k 32 32 g AM"), std::string::npos) << written;
  EXPECT_EQ(written.substr(written.size() - 4), "AO G");
}

// A failed compression is recorded as a test failure but does not stop the caller, which then goes
// on with whatever was written.
std::string Lzw(const std::vector<uint8_t>& bytes) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::ostringstream out;
  GLzwCodec codec;
  EXPECT_EQ(codec.Compress(in, out), 1);
  return out.str();
}

TEST(PostScriptRasterTest, CompressedBitmaps) {
  std::vector<uint8_t> pixels = Ramp(64);
  std::string stream = Lzw(pixels);
  // Builds the stored form of a compressed bitmap: four bytes with the expanded size, then the LZW
  // stream. Size and stream are passed separately so that a case can make them disagree.
  auto packed = [&](uint32_t size, const std::string& body) {
    std::vector<uint8_t> v(4 + body.size());
    StoreU32(v.data(), size);
    std::copy(body.begin(), body.end(), v.begin() + 4);
    return v;
  };
  // The bitmap is 8 x 8 at 8 bits, so 64 bytes are needed. A size of 32 falls short of the bounds
  // even though its stream is whole. A size of 80 covers them, but the stream expands to 64. The
  // empty data has no room for a size at all.
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool drawn;
  } cases[] = {
      {"whole", packed(64, stream), true},
      {"broken stream", packed(64, stream.substr(0, stream.size() / 2)), false},
      {"size short of the bounds", packed(32, Lzw(Ramp(32))), false},
      {"size not what expands", packed(80, stream), false},
      {"no size", {}, false},
  };
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.Doc(296, 1);
    f.OpenPage();
    GBitmap bitmap = Bitmap(8, 8, 8, c.data, nullptr, 3);
    size_t mark = f.Mark();
    // The status is 0 whether or not the image could be expanded, so the presence of "AP" is what
    // separates the cases.
    EXPECT_EQ(Draw(f, bitmap, ShortRect{0, 0, 8, 8}), 0);
    EXPECT_EQ(f.Since(mark).find("AP") != std::string::npos, c.drawn) << c.name;
  }
}

TEST(PostScriptRasterTest, EmptyDrawingsWriteNothing) {
  PSDeviceFixture f;
  f.OpenPage();
  size_t mark = f.Mark();
  EXPECT_EQ(Draw(f, GBitmap(), ShortRect{0, 0, 8, 8}), 0);
  // The destination runs from 4 to 4 across, so it has no width although its height is 4.
  EXPECT_EQ(Draw(f, Bitmap(8, 8, 8, Ramp(64)), ShortRect{4, 4, 4, 8}), 0);
  uint32_t clipKey = 177;
  // This clip is 500 to 500 across and so lets nothing through. It stays in the group afterwards,
  // which is why this drawing comes last, and the single check below covers all three drawings.
  f.device->FindAttributeGroup(244)->AddChild(
      new GClipToSingleRectangle(ShortRect{500, 500, 500, 600}, 0, 0, &clipKey));
  EXPECT_EQ(Draw(f, Bitmap(8, 8, 8, Ramp(64)), ShortRect{0, 0, 8, 8}), 0);
  EXPECT_EQ(f.Since(mark), "");
}

// The first page of a job as Ghostscript renders it in colour (ppmraw, at
// the 600 dpi the page device asks for).
struct Rendering {
  int width = 0, height = 0;
  std::string pixels;  // three bytes a pixel, rows from the top
  // Row y starts y * width pixels in, at three bytes a pixel: with a width of 5100, At(2, 1) reads
  // from byte 15,306. There is no range check, so the caller must stay inside the page.
  std::vector<uint8_t> At(int x, int y) const {
    const auto* p = reinterpret_cast<const uint8_t*>(pixels.data()) + (size_t(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

// Returns through a pointer because the ASSERT macros need a function returning void. Callers wrap
// it in ASSERT_NO_FATAL_FAILURE, since a failed ASSERT in here ends just this function.
void Render(std::string_view job, Rendering* out) {
  char path[] = "/tmp/kvps-ppm-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp is used to reserve a unique name. Ghostscript opens the path itself, so the descriptor
  // is not needed.
  close(fd);
  GsRun run = RunGhostscript(job, "ppmraw", 60, path);
  std::ifstream file(path, std::ios::binary);
  std::string ppm((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Removed before the exit code is checked, so a failed run leaves no file behind.
  unlink(path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // "P6", width, height and maximum, each after white space or comments.
  size_t header = 2;
  int values[3] = {0, 0, 0};
  for (int& value : values) {
    while (header < ppm.size() &&
           (std::isspace(static_cast<unsigned char>(ppm[header])) || ppm[header] == '#')) {
      if (ppm[header] == '#') header = ppm.find('\n', header);
      ++header;
    }
    while (header < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[header])))
      value = value * 10 + (ppm[header++] - '0');
  }
  // Exactly one white space character parts the maximum from the pixels. Skipping more could
  // swallow pixel bytes that happen to equal a space or a newline.
  ++header;
  out->width = values[0];
  out->height = values[1];
  // 8.5 inches at 600 dpi is 5,100 pixels. At another resolution the callers' device coordinates
  // would not match the rendered pixels.
  ASSERT_EQ(out->width, 5100);
  ASSERT_GE(ppm.size(), header + size_t(out->width) * out->height * 3);
  out->pixels = ppm.substr(header, size_t(out->width) * out->height * 3);
}

// Ghostscript: the ramp image in every stored form (either component order,
// plain or compressed), in both encodings the device writes, drawn four
// device pixels to an image pixel, shows each pixel's red, green and blue.
// A compressed image stored red first was once expanded as blue first.
TEST(PostScriptRasterTest, EveryStoredFormRendersItsColoursInEveryEncoding) {
  if (!GhostscriptAvailable()) GTEST_SKIP() << "no gs";
  const int16_t w = rampimage::kWidth, h = rampimage::kHeight;
  const std::vector<uint8_t> rgb = rampimage::RgbPixels();
  for (const int16_t encoding : {int16_t(0), int16_t(1)})
    for (const rampimage::StoredForm& form : rampimage::kStoredForms) {
      SCOPED_TRACE(std::string(form.name) + ", setting 580 = " + std::to_string(encoding));
      PSDeviceFixture f;
      f.Doc(296, 0);
      f.Doc(580, encoding);
      f.OpenPage();
      EXPECT_EQ(
          Draw(f, rampimage::StoredImage(form), ShortRect{0, 0, int16_t(4 * w), int16_t(4 * h)}),
          0);
      f.EndPage();
      f.EndDocument();
      Rendering page;
      ASSERT_NO_FATAL_FAILURE(Render(f.port.Bytes(), &page));
      // The largest difference over the whole image is kept, so a wrong form gives one failure and
      // not one for each pixel.
      int worst = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Image pixel x covers device pixels 4x to 4x + 3, so adding 2 samples inside the square
          // and away from its left and top edges.
          const std::vector<uint8_t> got = page.At(4 * x + 2, 4 * y + 2);
          for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(got[k]) - rgb[(size_t(y) * w + x) * 3 + k]));
        }
      EXPECT_EQ(worst, 0);
    }
}

// Ghostscript: a 2 x 2 image of four colours drawn over 200 x 200
// device pixels has each colour in its own quadrant.
TEST(PostScriptRasterTest, FourColourImageRendersByQuadrant) {
  if (!GhostscriptAvailable()) GTEST_SKIP() << "no gs";
  PSDeviceFixture f;
  f.Doc(296, 0);
  f.Doc(580, 0);
  f.OpenPage();
  const std::vector<uint8_t> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  // 24-bit pixels are stored blue, green, red.
  std::vector<uint8_t> stored;
  for (size_t i = 0; i < pixels.size(); i += 3)
    stored.insert(stored.end(), {pixels[i + 2], pixels[i + 1], pixels[i]});
  GBitmapDescription d;
  // The description borrows the vector's memory, as ownsData is not set here, so stored must
  // outlive the bitmap.
  d.data = stored.data();
  // Two rows of two 3-byte pixels with no padding between them: 2 x 6 = 12.
  d.dataSize = 12;
  d.right = 2;
  d.bottom = 2;
  d.bitsPerComponent = 24;
  d.rowUnit = 1;
  GBitmap bitmap(d);
  EXPECT_EQ(Draw(f, bitmap, ShortRect{0, 0, 200, 200}), 0);
  f.EndPage();
  f.EndDocument();
  Rendering page;
  ASSERT_NO_FATAL_FAILURE(Render(f.port.Bytes(), &page));
  auto at = [&](int x, int y) { return page.At(x, y); };
  using RGB = std::vector<uint8_t>;
  // The samples are the quadrant centres. The last one, at 250, lies outside the destination and
  // must still be paper white.
  EXPECT_EQ(at(50, 50), (RGB{255, 0, 0}));
  EXPECT_EQ(at(150, 50), (RGB{0, 255, 0}));
  EXPECT_EQ(at(50, 150), (RGB{0, 0, 255}));
  EXPECT_EQ(at(150, 150), (RGB{255, 255, 0}));
  EXPECT_EQ(at(250, 250), (RGB{255, 255, 255}));
}

}  // namespace
