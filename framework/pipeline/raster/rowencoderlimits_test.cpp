// The row encoders at their edges: the 128-byte repeat packet after a
// literal, the seed row after a run-length row, pad bytes in a dirty
// buffer, and the 16-bit frame of a delta row.
#include <gtest/gtest.h>

#include <random>

#include "framework/pipeline/raster/rowencoders.h"
#include "testing/rasterdecode.h"
#include "testing/rowsourcedouble.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::RowSourceDouble;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

GRasterRect Bounds(int width, int height = 1) { return {0, 0, int16_t(width), int16_t(height)}; }

// Every row of the source through the encoder, each into the same buffer
// filled with 0xCC before the first row (so that stale bytes show).
std::vector<Bytes> DirtyRun(GRowEncoder& encoder, RowSourceDouble& source,
                            std::vector<int32_t>* statuses = nullptr) {
  encoder.SetNext(&source);
  EXPECT_EQ(encoder.Start(), 1);
  Bytes buffer(encoder.GetMaxRowBytes() + 16, 0xCC);
  std::vector<Bytes> rows;
  for (;;) {
    uint16_t number = 0;
    uint32_t length = 0;
    uint8_t repeat = 1, count = 1;
    int32_t status = encoder.ReadRow(buffer.data(), number, length, repeat, count);
    if (statuses) statuses->push_back(status);
    if (length == 0) break;
    rows.emplace_back(buffer.begin(), buffer.begin() + length);
  }
  return rows;
}

TEST(PackBitsLimits, RepeatAfterALiteralClosesAt128) {
  const Bytes literal = {1, 2};
  struct Case {
    size_t equal;  // bytes of 7 after the literal
    Bytes packets;
  } cases[] = {
      {3, {0x01, 1, 2, 0xFE, 7}},
      {127, {0x01, 1, 2, 0x82, 7}},
      {128, {0x01, 1, 2, 0x81, 7}},
      {129, {0x01, 1, 2, 0x81, 7, 0x00, 7}},
      {130, {0x01, 1, 2, 0x81, 7, 0xFF, 7}},
      {256, {0x01, 1, 2, 0x81, 7, 0x81, 7}},
      {257, {0x01, 1, 2, 0x81, 7, 0x81, 7, 0x00, 7}},
  };
  for (const auto& c : cases) {
    Bytes in = Cat({literal, Bytes(c.equal, 7)});
    Bytes out(in.size() + in.size() / 127 + 2);
    out.resize(PackBitsEncode(in.data(), in.size(), out.data()));
    EXPECT_EQ(out, c.packets) << c.equal;
  }
  // A plain repeat at the start closes at 128 as well.
  Bytes in(129, 9);
  Bytes out(in.size() + in.size() / 127 + 2);
  out.resize(PackBitsEncode(in.data(), in.size(), out.data()));
  EXPECT_EQ(out, (Bytes{0x81, 9, 0x00, 9}));
}

TEST(AdaptiveRowEncoderLimits, RunLengthRowRefreshesTheSeed) {
  // Width 12: threshold 4. Row 1 has no repeats (unencoded), row 2 is one
  // repeat (run length), row 3 differs from row 2 in one byte (delta row
  // against row 2, one command).
  Bytes counting(12);
  for (size_t i = 0; i < 12; ++i) counting[i] = uint8_t(i);
  Bytes nines(12, 9);
  Bytes third = nines;
  third[5] = 1;
  RowSourceDouble source(Bounds(12, 3), 8, {counting, nines, third});
  GAdaptiveRowEncoder encoder(1, 0);
  std::vector<Bytes> rows = DirtyRun(encoder, source);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], Cat({{0x00, 0x00, 0x0C}, counting}));
  EXPECT_EQ(rows[1], (Bytes{0x02, 0x00, 0x02, 0xF5, 9}));
  EXPECT_EQ(rows[2], (Bytes{0x03, 0x00, 0x02, 0x05, 1}));
}

TEST(RowEncoderLimits, PadBytesAreZeroInADirtyBuffer) {
  // Rows of 8 source bytes under bounds of 5: the bytes past the row are
  // stale data that must not show through as padding.
  const Bytes wide = {11, 12, 13, 14, 15, 0xEE, 0xEE, 0xEE};
  const Bytes second = {21, 22, 23, 24, 25, 0xDD, 0xDD, 0xDD};
  struct Case {
    const char* name;
    std::unique_ptr<GRowEncoder> encoder;
    std::vector<Bytes> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", std::make_unique<GPlainRowEncoder>(4, 0), {}});
  cases.push_back({"run length",
                   std::make_unique<GRunLengthRowEncoder>(4, 0),
                   {{0x04, 11, 12, 13, 14, 15, 0xFE, 0}, {0x04, 21, 22, 23, 24, 25, 0xFE, 0}}});
  cases.push_back({"adaptive",
                   std::make_unique<GAdaptiveRowEncoder>(4, 0),
                   {{0x00, 0x00, 0x08, 11, 12, 13, 14, 15, 0, 0, 0},
                    {0x00, 0x00, 0x08, 21, 22, 23, 24, 25, 0, 0, 0}}});
  for (Case& c : cases) {
    RowSourceDouble source(Bounds(5, 2), 8, {wide, second});
    std::vector<Bytes> rows = DirtyRun(*c.encoder, source);
    if (c.expected.empty()) {
      // The plain encoder passes the source's length on: 8 bytes, no pad.
      ASSERT_EQ(rows.size(), 2u) << c.name;
      EXPECT_EQ(rows[0], wide) << c.name;
      continue;
    }
    EXPECT_EQ(rows, c.expected) << c.name;
  }
  // The plain encoder's own padding, over a dirty buffer.
  RowSourceDouble source(Bounds(3, 2), 8, {{1, 2, 3}, {4, 5, 6}});
  GPlainRowEncoder plain(4, 1);
  std::vector<Bytes> rows = DirtyRun(plain, source);
  EXPECT_EQ(rows, (std::vector<Bytes>{{0xFE, 0xFD, 0xFC, 0x00}, {0xFB, 0xFA, 0xF9, 0x00}}));
}

// Delta rows of n bytes that all differ from the zero seed: one command per
// 8 bytes, so 9 bytes per 8 and 1 + r for the last r.
Bytes AllDifferent(size_t n) {
  Bytes row(n);
  std::mt19937 rng(3);
  for (auto& b : row) b = uint8_t(1 + rng() % 255);
  return row;
}

// Bounds wider than 32,767: they start left of the origin.
GRasterRect Wide(size_t width) { return {-30000, 0, int16_t(int32_t(width) - 30000), 1}; }

TEST(DeltaRowEncoderLimits, PrefixedRowsStopAtTheSixteenBitCount) {
  // 7,281 full commands and one of 5 bytes: 65,535 bytes; one byte more
  // makes the last command 6 bytes long: 65,536.
  struct Case {
    size_t rowBytes;
    int32_t status;
    uint32_t length;
  } cases[] = {
      {58253, 0, 65535 + 2},
      {58254, kRowTooLong, 0},
  };
  for (const auto& c : cases) {
    RowSourceDouble source(Wide(c.rowBytes), 8, {AllDifferent(c.rowBytes)});
    GDeltaRowEncoder encoder(1, 0, 1);
    std::vector<int32_t> statuses;
    std::vector<Bytes> rows = DirtyRun(encoder, source, &statuses);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), c.status) << c.rowBytes;
    if (c.status != 0) {
      EXPECT_TRUE(rows.empty()) << c.rowBytes;
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), c.length);
    EXPECT_EQ(rows[0][0], 0xFF);  // the count, least significant byte first
    EXPECT_EQ(rows[0][1], 0xFF);
  }
  // Without the prefix there is no count to overflow.
  RowSourceDouble source(Wide(58254), 8, {AllDifferent(58254)});
  GDeltaRowEncoder encoder(1, 0, 0);
  std::vector<int32_t> statuses;
  std::vector<Bytes> rows = DirtyRun(encoder, source, &statuses);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size(), 65536u);
}

}  // namespace
