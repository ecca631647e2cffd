#include "framework/pipeline/raster/bitmap.h"

#include <gtest/gtest.h>

#include "platform/rw/bstream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Borrows the caller's pixels.
GBitmapDescription Borrow(int width, int height, int bits, const Bytes& data, int unit = 1) {
  GBitmapDescription d;
  d.data = data.data();
  d.dataSize = uint32_t(data.size());
  d.right = int16_t(width);
  d.bottom = int16_t(height);
  d.bitsPerComponent = uint32_t(bits);
  d.rowUnit = uint32_t(unit);
  return d;
}

// Gives the bitmap its own copy of the pixels.
GBitmapDescription Describe(int width, int height, int bits, const Bytes& data, int unit = 1) {
  GBitmapDescription d = Borrow(width, height, bits, data, unit);
  auto* copy = new uint8_t[data.size() + 1];
  std::copy(data.begin(), data.end(), copy);
  d.data = copy;
  d.ownsData = 1;
  return d;
}

Bytes Line(const GBitmap& b, int from, int to, int row, int form) {
  Bytes out(64, 0xEE);
  out.resize(b.GetScanLine(out.data(), from, to, row, form));
  return out;
}

TEST(Bitmap, DepthsAndRowLayout) {
  Bytes data(64);
  GBitmapDescription d = Describe(13, 2, 1, data, 4);
  GBitmap one(d);
  EXPECT_EQ(one.GetBitsPerPixel(), 1);
  EXPECT_EQ(one.GetImp()->GetPaddedRowBytes(), 4u);
  EXPECT_EQ(one.GetRowBytes(0, 13), 2u);
  struct Case {
    int bits, planes, bpp;
  } cases[] = {{16, 1, 24}, {32, 1, 24}, {1, 3, 4}, {8, 3, 24}, {4, 1, 4}, {24, 1, 24}};
  for (auto c : cases) {
    GBitmapDescription e = Describe(2, 2, c.bits, data);
    e.planes = uint32_t(c.planes);
    EXPECT_EQ(GBitmap(e).GetBitsPerPixel(), c.bpp) << c.bits << "x" << c.planes;
  }
}

TEST(Bitmap, ScanLinesInEveryForm) {
  const Bytes bgr = {10, 20, 30, 40, 50, 60};  // two pixels stored blue, green, red
  GBitmap b24(Describe(2, 1, 24, bgr));
  EXPECT_EQ(Line(b24, 0, 2, 0, 3), (Bytes{30, 20, 10, 60, 50, 40}));
  EXPECT_EQ(Line(b24, 0, 2, 0, 2), bgr);
  EXPECT_EQ(Line(b24, 0, 2, 0, 0), (Bytes{uint8_t((30 * 30 + 59 * 20 + 11 * 10) / 100),
                                          uint8_t((30 * 60 + 59 * 50 + 11 * 40) / 100)}));
  EXPECT_EQ(Line(b24, 1, 1, 0, 0), Bytes{});

  // 1 bit, from pixel 3: the span starts at the top bit; pixels past it are 0.
  GBitmap b1(Describe(16, 1, 1, {0b00011011, 0b10000001}));
  EXPECT_EQ(Line(b1, 3, 12, 0, 2), (Bytes{0b11011100, 0b00000000}));
  GBitmap b4(Describe(5, 1, 4, {0x12, 0x34, 0x50}));
  EXPECT_EQ(Line(b4, 1, 4, 0, 2), (Bytes{0x23, 0x40}));
  GBitmap b8(Describe(4, 1, 8, {1, 2, 3, 4}));
  EXPECT_EQ(Line(b8, 1, 3, 0, 2), (Bytes{2, 3}));

  // 16 bits with the default 5-5-5 masks: full scale is 255.
  GBitmap b16(Describe(2, 1, 16, {0xFF, 0x7F, 0x1F, 0x00}));
  EXPECT_EQ(Line(b16, 0, 2, 0, 2), (Bytes{255, 255, 255, 255, 0, 0}));
  EXPECT_EQ(Line(b16, 0, 2, 0, 3), (Bytes{255, 255, 255, 0, 0, 255}));
  // Explicit masks: 5-6-5.
  GBitmapDescription d565 = Describe(1, 1, 16, {0x00, 0x84});
  d565.masksGiven = 1;
  d565.masks[0] = 0xF800, d565.masks[1] = 0x07E0, d565.masks[2] = 0x001F;
  GBitmap b565(d565);
  EXPECT_EQ(b565.GetImp()->GetChannelMask(1).bits, 6);
  EXPECT_EQ(Line(b565, 0, 1, 0, 3),
            (Bytes{uint8_t((16 * 255 + 15) / 31), uint8_t((32 * 255 + 31) / 63), 0}));
  GBitmap b32(Describe(1, 1, 32, {1, 2, 3, 0}));
  EXPECT_EQ(Line(b32, 0, 1, 0, 3), (Bytes{3, 2, 1}));

  // Planar 1 bit: planes 0, 1, 2 give bits 2, 1, 0 of each 4-bit pixel.
  GBitmapDescription planar = Describe(3, 1, 1, {0b10100000, 0b01100000, 0b00100000});
  planar.planes = 3;
  EXPECT_EQ(Line(GBitmap(planar), 0, 3, 0, 2), (Bytes{0x42, 0x77}));
}

TEST(Bitmap, BottomUpMirroredAndLuminance) {
  Bytes rows(10);
  for (int i = 0; i < 10; ++i) rows[i] = uint8_t(i);
  GBitmapDescription d = Describe(1, 10, 8, rows);
  d.bottomUp = 1;
  EXPECT_EQ(Line(GBitmap(d), 0, 1, 0, 2), Bytes{9});
  GBitmapDescription m = Describe(3, 1, 8, {1, 2, 3});
  m.mirrored = 1;
  EXPECT_EQ(Line(GBitmap(m), 0, 3, 0, 2), (Bytes{3, 2, 1}));
  GBitmap b24(Describe(1, 1, 24, {10, 20, 30}));
  b24.SetLuminanceFunction([](uint8_t a, uint8_t, uint8_t) -> uint8_t { return a; });
  EXPECT_EQ(Line(b24, 0, 1, 0, 0), Bytes{30});  // called with red first
}

TEST(Bitmap, RowsOutsideTheDataReadAsZero) {
  GBitmap shortData(Describe(4, 3, 8, {1, 2, 3, 4, 5}));  // only one whole row
  EXPECT_EQ(Line(shortData, 0, 4, 0, 2), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Line(shortData, 0, 4, 1, 2), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Line(shortData, 0, 4, 7, 2), (Bytes{0, 0, 0, 0}));
}

TEST(Bitmap, RunLengthSourcesStayInsideTheImage) {
  struct Case {
    const char* name;
    int compression;
    int width;
    Bytes data;
    std::vector<Bytes> rows;
  } cases[] = {
      {"8-bit runs and end of row", 2, 4, {2, 7, 0, 0, 4, 9, 0, 1}, {{7, 7, 0, 0}, {9, 9, 9, 9}}},
      {"8-bit literal with pad", 2, 4, {0, 3, 1, 2, 3, 0, 0, 1}, {{1, 2, 3, 0}, {0, 0, 0, 0}}},
      {"run wraps to the next row", 2, 4, {6, 5, 0, 1}, {{5, 5, 5, 5}, {5, 5, 0, 0}}},
      {"skip", 2, 4, {0, 2, 1, 1, 1, 8, 0, 1}, {{0, 0, 0, 0}, {0, 8, 0, 0}}},
      {"4-bit alternating nibbles", 1, 4, {3, 0x12, 0, 1}, {{0x12, 0x10}, {0, 0}}},
      {"skip past the image", 2, 4, {0, 2, 200, 200, 2, 1}, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"literal longer than the data", 2, 4, {0, 200, 1, 2}, {{1, 2, 0, 0}, {0, 0, 0, 0}}},
      {"run longer than the image", 2, 4, {255, 3}, {{3, 3, 3, 3}, {3, 3, 3, 3}}},
  };
  for (const auto& c : cases) {
    GBitmapDescription d = Describe(c.width, 2, c.compression == 1 ? 4 : 8, c.data);
    d.compression = c.compression;
    GBitmap b(d);
    EXPECT_EQ(b.GetCompression(), 0) << c.name;
    for (int y = 0; y < 2; ++y) EXPECT_EQ(Line(b, 0, c.width, y, 2), c.rows[y]) << c.name << y;
  }
}

TEST(Bitmap, HandlesShareTheImplementation) {
  Bytes data = {1, 2};
  GBitmap a(Borrow(2, 1, 8, data));
  GBitmap b(a);
  EXPECT_EQ(a.GetImp(), b.GetImp());
  EXPECT_EQ(a.GetImp()->fHandleCount, 2);
  a.MakeOwnCopy();
  data[0] = 9;
  EXPECT_EQ(Line(b, 0, 2, 0, 2), (Bytes{1, 2}));
  GBitmap c;
  c.Assign(a);
  EXPECT_EQ(a.GetImp()->fHandleCount, 3);
  EXPECT_TRUE(c.IsEqualTo(&b));
}

TEST(Bitmap, ReduceLowersDepthOnlyWithoutLoss) {
  // 100 x 100 of two colours: 1 bit with a two-entry palette.
  Bytes two(100 * 100 * 3, 0);
  for (size_t i = 0; i < two.size(); i += 6) two[i] = two[i + 1] = two[i + 2] = 255;
  GBitmap b2(Describe(100, 100, 24, two));
  GBitmap r = b2.Reduce();
  EXPECT_EQ(r.GetBitsPerPixel(), 1);
  ASSERT_NE(r.GetPalette(), nullptr);
  EXPECT_EQ(PaletteCount(*r.GetPalette()), 2u);
  EXPECT_EQ(Line(r, 0, 8, 0, 2), Bytes{0b01010101});
  // 257 colours, or 32,768 pixels or more: the same image.
  Bytes many(100 * 100 * 3, 0);
  for (int i = 0; i < 257; ++i) many[3 * i] = uint8_t(i), many[3 * i + 1] = uint8_t(i >> 8);
  GBitmap b257(Describe(100, 100, 24, many));
  EXPECT_EQ(b257.Reduce().GetImp(), b257.GetImp());
  Bytes big(200 * 200 * 3, 0);
  GBitmap b200(Describe(200, 200, 24, big));
  EXPECT_EQ(b200.Reduce().GetImp(), b200.GetImp());
  GBitmap b8(Describe(2, 2, 8, {1, 2, 3, 4}));
  EXPECT_EQ(b8.Reduce().GetImp(), b8.GetImp());
}

// Three colours of a 5 x 2 image stored in either order reduce to a palette
// of their red, green and blue; a compressed image is not read as pixels.
TEST(Bitmap, ReduceKeepsEachColourWhateverTheComponentOrder) {
  const uint8_t rgb[3][3] = {{30, 20, 10}, {50, 100, 200}, {255, 0, 0}};
  for (const int32_t order : {0, 1}) {
    SCOPED_TRACE(order);
    Bytes stored;
    for (int i = 0; i < 10; ++i) {
      const uint8_t* c = rgb[i % 3];
      if (order == 1) {
        stored.insert(stored.end(), {c[0], c[1], c[2]});
      } else {
        stored.insert(stored.end(), {c[2], c[1], c[0]});
      }
    }
    GBitmapDescription d = Describe(5, 2, 24, stored);
    d.order = order;
    GBitmap reduced = GBitmap(d).Reduce();
    ASSERT_EQ(reduced.GetBitsPerPixel(), 8);
    ASSERT_NE(reduced.GetPalette(), nullptr);
    const Bytes indices = Line(reduced, 0, 5, 1, 3);
    for (int x = 0; x < 5; ++x) {
      uint8_t colour[3];
      PaletteColour(*reduced.GetPalette(), indices[x], colour);
      const uint8_t* c = rgb[(5 + x) % 3];
      EXPECT_EQ(Bytes(colour, colour + 3), Bytes(c, c + 3)) << x;
    }
    GBitmapDescription c = Borrow(5, 2, 24, stored);
    c.compression = 3;
    GBitmap compressed(c);
    EXPECT_EQ(compressed.Reduce().GetImp(), compressed.GetImp());
  }
}

template <class Save, class Load>
void RoundTrip(const GBitmap& b, Save save, Load load) {
  std::string bytes = save(b);
  GBitmap back;
  ASSERT_TRUE(load(bytes, back));
  ASSERT_FALSE(back.IsNull());
  EXPECT_TRUE(back.GetImp()->IsEqualTo(b.GetImp()));
  EXPECT_EQ(back.GetImp()->fHandleCount, 1);
}

TEST(Bitmap, StoredFormRoundTripsAndRejectsBadLayouts) {
  RegisterRasterClasses();
  Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
  GBitmap b(Describe(3, 2, 8, data, 4));
  RWbostream out;
  RWWriteObject(out, &b);
  std::string bytes = out.Bytes();
  EXPECT_EQ(b.GetImp()->BinaryStoreSize(), 12u + 85 + 6 + 8);
  {
    RWbistream in(bytes.data(), bytes.size());
    GBitmap* back = nullptr;
    GBitmap::ReadFromStream(in, back);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsEqualTo(&b));
    EXPECT_EQ(Line(*back, 0, 3, 1, 2), (Bytes{5, 6, 7}));
    delete back;
  }
  // The data size is the 4-byte field after the GBitmapImp's owns flag:
  // claim more rows than the bounds have, and fewer.
  // The GBitmapImp's part starts after its reference (':', class 552, '{')
  // and its root part (version, key and an instance number that varies by
  // process).
  size_t impStart = bytes.find(std::string("\x3a\x28\x02\x7b", 4));
  ASSERT_NE(impStart, std::string::npos);
  impStart += 4 + 12;
  ASSERT_EQ(bytes.substr(impStart, 4), std::string("\x02\0\0\0", 4));
  for (uint8_t size : {uint8_t(4), uint8_t(200)}) {
    std::string bad = bytes;
    bad[impStart + 8] = char(size);
    RWbistream in(bad.data(), bad.size());
    GBitmap* back = nullptr;
    GBitmap::ReadFromStream(in, back);
    EXPECT_TRUE(back == nullptr || back->IsNull()) << int(size);
    delete back;
  }
  // Every truncation fails cleanly.
  for (size_t n = 0; n < bytes.size(); ++n) {
    RWbistream in(bytes.data(), n);
    GBitmap* back = nullptr;
    GBitmap::ReadFromStream(in, back);
    delete back;
  }
}

// Three planes are a scan-line form only for 1 and 8 bits a plane; a stored
// bitmap of 24 bits in 3 planes (72 bits a pixel) is refused, as are the
// other depths in planes, while the two real forms still load.
TEST(Bitmap, StoredPlanesOfOtherDepthsAreRefused) {
  RegisterRasterClasses();
  struct Case {
    int bits;
    bool loads;
  } cases[] = {{1, true}, {8, true}, {4, false}, {16, false}, {24, false}, {32, false}};
  for (const Case& c : cases) {
    // 2 x 2 pixels, rows padded to 4 bytes, three planes a row.
    const int rowBytes = (c.bits * 2 + 7) / 8;
    const int padded = (rowBytes + 3) / 4 * 4;
    Bytes data(size_t(3 * padded * 2), 0x5A);
    GBitmapDescription d = Describe(2, 2, c.bits, data, 4);
    d.planes = 3;
    GBitmap b(d);
    RWbostream out;
    RWWriteObject(out, &b);
    RWbistream in(out.Bytes().data(), out.Bytes().size());
    GBitmap* back = nullptr;
    try {
      GBitmap::ReadFromStream(in, back);
    } catch (const RWxmsg&) {
    }
    EXPECT_EQ(back != nullptr && !back->IsNull(), c.loads) << c.bits << " bits";
    delete back;
  }
}

}  // namespace
