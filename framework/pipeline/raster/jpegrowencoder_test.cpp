/*
 * Runs the JPEG row encoder on rows held in memory and judges the result by decoding it with
 * libjpeg. Gradient makes the rows, a RowSourceDouble feeds them, Compress connects the two and
 * makes the one ReadRow call, and Decode turns the stream back into pixels. The later tests cover
 * repeated rows, an output that is too small and images that are refused; there a length of 0
 * reports the failure, while IsDone still becomes true.
 */
#include "framework/pipeline/raster/jpegrowencoder.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "testing/rowsourcedouble.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::RowSourceDouble;

// Rows are packed without padding: component c of pixel x in row y is at (y * width + x) *
// components + c.
struct Decoded {
  int width = 0, height = 0, components = 0;
  Bytes pixels;
};

// The manager has to stay the first member, because OnDecodeError casts the library's pointer to
// it back to the whole struct.
struct DecodeError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// The library does not expect error_exit to return, and its standard handler ends the process, so
// this jumps back into Decode.
void OnDecodeError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1);
}

bool Decode(const Bytes& jpeg, Decoded& out) {
  jpeg_decompress_struct cinfo;
  DecodeError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnDecodeError;
  // The recovery point must be set before the first library call that can fail, since a jump
  // through an unfilled buffer is undefined.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  out.components = cinfo.output_components;
  out.pixels.resize(size_t(out.width) * out.height * out.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    // The library advances output_scanline by the rows it has read, so the target is worked out
    // afresh each time; at 150 pixels of 3 bytes, row 2 starts at byte 900.
    JSAMPROW row = out.pixels.data() + size_t(cinfo.output_scanline) * out.width * out.components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::vector<Bytes> Gradient(int width, int height, int components) {
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y) {
    Bytes row;
    // Neighbouring values differ little, which keeps the JPEG loss small, while the components lie
    // about 19 apart, more than the tolerance of 12, so swapped colours would show. The largest
    // value at 150 by 70 is 258 * 255 / 260 = 253, which fits a byte.
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        row.push_back(uint8_t((x + y + c * 20) * 255 / (width + height + 40)));
    rows.push_back(row);
  }
  return rows;
}

// The count starts at 0 because the encoder adds one per row written instead of setting it.
struct Result {
  uint16_t number = 0;
  uint32_t length = 0;
  uint8_t repeat = 0;
  uint8_t count = 0;
};

// SetNext comes before Start, which sizes the raw row buffer from the source. ReadRow can take a
// null buffer because the compressed bytes go to the output given to SetJpegOutput.
Result Compress(GJpegRowEncoder& encoder, RowSourceDouble& source) {
  encoder.SetNext(&source);
  EXPECT_EQ(encoder.Start(), 1);
  EXPECT_EQ(encoder.GetMaxRowBytes(), 0u);
  Result r;
  encoder.ReadRow(nullptr, r.number, r.length, r.repeat, r.count);
  return r;
}

TEST(JpegRowEncoder, ColourAndGrayImagesDecodeCloseToTheRows) {
  for (int components : {3, 1}) {
    const int width = 150, height = 70;  // several 4,096-byte blocks, partial MCUs
    auto rows = Gradient(width, height, components);
    RowSourceDouble source({0, 0, width, height}, uint8_t(components * 8), rows);
    GJpegRowEncoder encoder(1, 0);
    Bytes out;
    encoder.SetJpegOutput(&out);
    Result r = Compress(encoder, source);
    EXPECT_TRUE(encoder.IsDone());
    EXPECT_EQ(r.length, out.size());
    EXPECT_EQ(encoder.GetJpegOutputSize(), out.size());
    EXPECT_EQ(r.number, height);
    EXPECT_EQ(r.count, height);
    EXPECT_EQ(r.repeat, 1);
    Decoded d;
    ASSERT_TRUE(Decode(out, d));
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    ASSERT_EQ(d.components, components);
    int worst = 0;
    for (int y = 0; y < height; ++y)
      for (size_t i = 0; i < rows[y].size(); ++i)
        worst = std::max(worst, std::abs(int(rows[y][i]) - d.pixels[y * rows[y].size() + i]));
    EXPECT_LE(worst, 12) << components;
  }
}

TEST(JpegRowEncoder, RepeatedRowsFillTheImage) {
  // Two source rows, each standing for three, fill the six rows of the bounds.
  RowSourceDouble source({0, 0, 16, 6}, 24, Gradient(16, 2, 3), {3, 3});
  GJpegRowEncoder encoder(1, 0);
  Bytes out;
  encoder.SetJpegOutput(&out);
  Result r = Compress(encoder, source);
  EXPECT_EQ(r.number, 6);
  Decoded d;
  ASSERT_TRUE(Decode(out, d));
  EXPECT_EQ(d.height, 6);
}

// A fixed output that is too small fails the image instead of being overrun.
TEST(JpegRowEncoder, FullOutputEndsTheImageCleanly) {
  auto rows = Gradient(200, 50, 3);
  // The products wrap modulo 256 into noise that compresses badly, so that the stream outgrows the
  // fixed output.
  for (auto& row : rows)
    for (auto& b : row) b = uint8_t(b * 37 + (&b - row.data()) * 11);
  RowSourceDouble source({0, 0, 200, 50}, 24, rows);
  GJpegRowEncoder encoder(1, 0);
  Bytes small(5000, 0xEE);
  // One 4,096-byte block fits and leaves 903 bytes, too few for a second. The byte at index 4999
  // lies outside the capacity and must keep its 0xEE.
  encoder.SetJpegOutput(small.data(), 4999);
  Result r = Compress(encoder, source);
  EXPECT_EQ(r.length, 0u);
  // The error path sets the count to 1, whatever the rows written before had raised it to.
  EXPECT_EQ(r.count, 1);
  EXPECT_TRUE(encoder.IsDone());
  EXPECT_EQ(small[4999], 0xEE);
}

TEST(JpegRowEncoder, RefusesWhatItCannotCompress) {
  // The first case stops at row 5 of 8. The others are refused before a row is read: 1 bit per
  // pixel gives 1 / 8 = 0 components, and the empty bounds give a width of 0.
  struct Case {
    const char* name;
    GRasterRect bounds;
    uint8_t bits;
    size_t rows;
  } cases[] = {
      {"image ends early", {0, 0, 8, 8}, 24, 5},
      {"1-bit rows", {0, 0, 8, 2}, 1, 2},
      {"empty image", {0, 0, 0, 0}, 24, 0},
  };
  for (const auto& c : cases) {
    RowSourceDouble source(c.bounds, c.bits, std::vector<Bytes>(c.rows, Bytes(24, 1)));
    GJpegRowEncoder encoder(1, 0);
    Bytes out;
    encoder.SetJpegOutput(&out);
    Result r = Compress(encoder, source);
    EXPECT_EQ(r.length, 0u) << c.name;
    EXPECT_TRUE(encoder.IsDone()) << c.name;
  }
}

}  // namespace
