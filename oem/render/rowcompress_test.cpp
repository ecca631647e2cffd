/*
 * Checks the row compressors at three levels: exact packets for chosen rows, random rows decoded
 * back, and the command bytes that whole senders write to a test device. The golden cases pin the
 * packet layout and its split points, while the round trips use decoders from the testing headers,
 * so encoder and decoder do not share code. The sender tests depend on row order, because each row
 * becomes the seed of the next and the last method decides whether a command is sent.
 */
#include "oem/render/rowcompress.h"

#include <gtest/gtest.h>

#include <random>

#include "oem/render/pclwriters.h"
#include "testing/oemdevice.h"
#include "testing/pcl5disasm.h"
#include "testing/rasterdecode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Capacity 0 means a roomy default, which is 2 even for an empty row. Failure comes back as DE AD.
// That is also a valid packet (AD repeated 257 - 222 = 35 times), so such a row must not be tested
// through this helper.
Bytes Method2(const Bytes& row, size_t capacity = 0) {
  Bytes out(capacity ? capacity : 2 * row.size() + 2, 0xA5);
  int n = CompressMethod2(row.data(), row.size(), out.data(), out.size());
  if (n < 0) return {0xDE, 0xAD};
  out.resize(size_t(n));
  return out;
}

// The seed must be as long as the row, since the compressor reads the same count from both.
Bytes Method3(const Bytes& row, const Bytes& seed) {
  Bytes out(2 * row.size() + 2, 0xA5);
  int n = CompressMethod3(row.data(), seed.data(), row.size(), out.data(), out.size());
  if (n < 0) return {0xDE, 0xAD};
  out.resize(size_t(n));
  return out;
}

Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
// Neighbours always differ, even where the value wraps past 255, so method 2 finds no run in these
// rows.
Bytes Counting(size_t count, uint8_t from = 1) {
  Bytes row(count);
  for (size_t i = 0; i < count; ++i) row[i] = uint8_t(from + i);
  return row;
}

// Packets by the published run-length rules: c < 128 literal c + 1 bytes,
// c > 128 the next byte 257 - c times.
TEST(RowCompress, Method2GoldenPackets) {
  // The lengths sit on the split points: 128 equal bytes fill one packet, 129 leave a single byte
  // that is packed as a literal (0, 9), and 200 leave 72, giving 257 - 72 = 185.
  struct Case {
    const char* name;
    Bytes row;
    Bytes packets;
  } cases[] = {
      {"200 equal bytes", Repeat(9, 200), {129, 9, 185, 9}},
      {"129 equal bytes", Repeat(9, 129), {129, 9, 0, 9}},
      {"128 equal bytes", Repeat(9, 128), {129, 9}},
      {"5 equal bytes", Repeat(7, 5), {252, 7}},
      {"three equal stay literal", {1, 5, 5, 5, 2}, {4, 1, 5, 5, 5, 2}},
      {"run between literals", {1, 2, 3, 3, 3, 3, 4}, {1, 1, 2, 253, 3, 0, 4}},
      {"run to the row's end", {1, 2, 8, 8, 8, 8, 8}, {1, 1, 2, 252, 8}},
      {"130 literals split from the front", Counting(130),
       Concat({{127}, Counting(128), {1, 129, 130}})},
      // A short row is one literal run, never bare bytes.
      {"row of 4 equal bytes", Repeat(7, 4), {3, 7, 7, 7, 7}},
      {"row of 3 bytes", {1, 2, 3}, {2, 1, 2, 3}},
      {"row of 1 byte", {0x80}, {0, 0x80}},
      {"empty row", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Method2(c.row), c.packets) << c.name;
}

TEST(RowCompress, Method2NeedsRowPlusOneThirtySecondPlusOne) {
  // The limit is checked up front: these 64 bytes pack into 65, yet 66 bytes of room are refused
  // because 64 + 2 + 1 = 67 are demanded.
  Bytes row = Counting(64);
  EXPECT_EQ(Method2(row, 67).size(), 65u);           // 64 + 2 + 1
  EXPECT_EQ(Method2(row, 66), (Bytes{0xDE, 0xAD}));  // one below
  EXPECT_EQ(Method2({1, 2, 3}, 4).size(), 4u);
  EXPECT_EQ(Method2({1, 2, 3}, 3), (Bytes{0xDE, 0xAD}));
}

// Commands by the published delta-row rules.
TEST(RowCompress, Method3GoldenCommands) {
  // 320 bytes leave room for offsets beyond 31 + 255 = 286, where a second extra offset byte is
  // needed.
  Bytes seed = Repeat(0, 320);
  auto changed = [&](std::initializer_list<std::pair<size_t, uint8_t>> at) {
    Bytes row = seed;
    for (auto [pos, byte] : at) row[pos] = byte;
    return row;
  };
  // Position 40 is 31 + 9, hence 1F 09; position 319 is 31 + 255 + 33, hence 1F FF 21. The run of
  // 10 at 2 splits into 8 bytes (7 << 5 | 2 = E2) and 2 bytes (1 << 5 = 20).
  struct Case {
    const char* name;
    Bytes row;
    Bytes commands;
  } cases[] = {
      {"row equal to its seed", seed, {}},
      {"one byte at 40", changed({{40, 0x66}}), {0x1F, 0x09, 0x66}},
      {"one byte at 0", changed({{0, 0x66}}), {0x00, 0x66}},
      {"one byte at 30", changed({{30, 0x66}}), {0x1E, 0x66}},
      {"one byte at 31", changed({{31, 0x66}}), {0x1F, 0x00, 0x66}},
      {"one byte at 286", changed({{286, 0x66}}), {0x1F, 0xFF, 0x00, 0x66}},
      {"offsets from the previous run's end",
       changed({{5, 0x11}, {10, 0x22}}),
       {0x05, 0x11, 0x04, 0x22}},
      {"run of 10 bytes at 2",
       changed({{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {10, 9}, {11, 10}}),
       {0xE2, 1, 2, 3, 4, 5, 6, 7, 8, 0x20, 9, 10}},
      {"run of 17 bytes ends with one", Concat({Counting(17), Repeat(0, 303)}),
       Concat({{0xE0}, Counting(8), {0xE0}, Counting(8, 9), {0x00, 17}})},
      {"last byte of the row", changed({{319, 0x77}}), {0x1F, 0xFF, 0x21, 0x77}},
  };
  for (const Case& c : cases) EXPECT_EQ(Method3(c.row, seed), c.commands) << c.name;
}

TEST(RowCompress, Method3NeedsRowPlusOneEighthPlusOne) {
  // All 16 bytes differ from the seed, so two commands of 8 bytes make 18. The compressor still
  // demands 16 + 2 + 1 = 19 and refuses 18.
  Bytes row = Counting(16);
  Bytes seed(16, 0);
  Bytes out(19);
  EXPECT_EQ(CompressMethod3(row.data(), seed.data(), 16, out.data(), 19), 18);
  EXPECT_EQ(CompressMethod3(row.data(), seed.data(), 16, out.data(), 18), -1);
}

// Random rows, mostly like their seeds, decode back through the independent
// decoders; the output never exceeds the capacity the compressor asks for.
TEST(RowCompress, RandomRowsRoundTrip) {
  // The fixed seed makes a failing trial repeatable by its number.
  std::mt19937 random(1234);
  for (int trial = 0; trial < 2000; ++trial) {
    size_t n = random() % 700;
    Bytes seed(n), row(n);
    // Style 0 draws seed bytes from three values, so equal runs are common; style 2 redraws about
    // half the bytes and the others about one in 40.
    int style = trial % 3;
    for (size_t i = 0; i < n; ++i) {
      seed[i] = uint8_t(random() % (style == 0 ? 3 : 256));
      bool change = random() % (style == 2 ? 2 : 40) == 0;
      row[i] = change ? uint8_t(random()) : seed[i];
    }
    // Exactly the demanded minimum, so a result of -1 here would mean that the output can outgrow
    // it.
    Bytes out2(n + n / 32 + 1), out3(n + n / 8 + 1);
    int m2 = CompressMethod2(row.data(), n, out2.data(), out2.size());
    ASSERT_GE(m2, 0) << trial;
    auto unpacked = kvtest::UnpackBits(out2.data(), size_t(m2));
    ASSERT_TRUE(unpacked) << trial;
    EXPECT_EQ(*unpacked, row) << trial;

    int m3 = CompressMethod3(row.data(), seed.data(), n, out3.data(), out3.size());
    ASSERT_GE(m3, 0) << trial;
    // Delta data only patches, so decoding starts from the seed.
    Bytes decoded = seed;
    ASSERT_TRUE(kvtest::ApplyDeltaRow(out3.data(), size_t(m3), decoded)) << trial;
    EXPECT_EQ(decoded, row) << trial;
  }
}

TEST(RowCompress, RasterWriterChoice) {
  // Covers the ties: equal sizes go to method 2, and a size equal to the row's does not count as a
  // saving.
  struct Case {
    int m2, m3;
    size_t n;
    int method;
  } cases[] = {
      {10, 9, 20, 3},  {9, 9, 20, 2},   {10, 0, 20, 3},  {10, -1, 20, 2}, {20, 19, 20, 3},
      {19, 20, 20, 2}, {20, 20, 20, 0}, {-1, -1, 20, 0}, {-1, 5, 20, 3},  {21, 30, 20, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseRowMethod(c.m2, c.m3, c.n), c.method) << c.m2 << " " << c.m3;
}

// A method command goes out only when the method changes; the first row's
// method 0 is not announced.
TEST(RowCompress, RasterRowEncoderSendsMethodOnChange) {
  KvOemTestDevice device;
  RasterRowEncoder encoder(20);
  // The flat row packs into ED 55 (257 - 237 = 20 copies). The busy row needs 21 bytes by method 2
  // and 23 by method 3, so it goes plain. Its repeats equal the seed and become empty method 3
  // rows, with one method command for both.
  Bytes flat = Repeat(0x55, 20), busy = Counting(20, 0x60);
  ASSERT_TRUE(encoder.SendRow(device.Device(), flat.data()));
  ASSERT_TRUE(encoder.SendRow(device.Device(), busy.data()));
  ASSERT_TRUE(encoder.SendRow(device.Device(), busy.data()));
  ASSERT_TRUE(encoder.SendRow(device.Device(), busy.data()));
  std::string busyBytes(busy.begin(), busy.end());
  EXPECT_EQ(device.fBytes,
            "\x1b*b2M\x1b*b2W\xed\x55"
            "\x1b*b0M\x1b*b20W" +
                busyBytes + "\x1b*b3M\x1b*b0W\x1b*b0W");

  KvOemTestDevice first;
  RasterRowEncoder plain(4);
  Bytes row = {1, 2, 3, 4};
  ASSERT_TRUE(plain.SendRow(first.Device(), row.data()));
  EXPECT_EQ(first.fBytes, std::string("\x1b*b4W\x01\x02\x03\x04", 9));
}

// The bitmap writer announces its first row's method even when it is 0, and
// keeps the method-3 seed only from rows with a result.
TEST(RowCompress, SmallestRowChooserAnnouncesFirstRow) {
  KvOemTestDevice device;
  SmallestRowChooser chooser(4);
  Bytes a = {1, 2, 3, 4}, zero = {0, 0, 0, 0};
  ASSERT_TRUE(chooser.SendRow(device.Device(), a.data()));     // none 4, m2 5, m3 5
  ASSERT_TRUE(chooser.SendRow(device.Device(), a.data()));     // m3 0
  ASSERT_TRUE(chooser.SendRow(device.Device(), zero.data()));  // none 4 against seed a
  ASSERT_TRUE(chooser.SendRow(device.Device(), zero.data()));  // m3 against seed zero: 0
  // Kept apart from the literals, because a string literal converted to std::string ends at its
  // first zero byte.
  std::string zeros(4, '\0');
  EXPECT_EQ(device.fBytes,
            "\x1b*b0M\x1b*b4W\x01\x02\x03\x04"
            "\x1b*b3M\x1b*b0W"
            "\x1b*b0M\x1b*b4W" +
                zeros + "\x1b*b3M\x1b*b0W");
}

TEST(RowCompress, EncodedImageDecodesThroughDisassembler) {
  KvOemTestDevice device;
  const size_t rowBytes = 57;
  std::vector<Bytes> rows;
  std::mt19937 random(77);
  Bytes row(rowBytes, 0);
  for (int r = 0; r < 40; ++r) {
    // Rows build on the one before, with a flat row every seventh time. Rows with r % 5 == 0 get
    // no random change, so row 5 repeats row 4 and tests an empty delta row.
    if (r % 7 == 3) row.assign(rowBytes, uint8_t(r));
    for (int k = 0; k < r % 5; ++k) row[random() % rowBytes] = uint8_t(random());
    rows.push_back(row);
  }
  RasterRowEncoder encoder(rowBytes);
  ASSERT_TRUE(SendSourceSize(device.Device(), int(rowBytes), int(rows.size())));
  ASSERT_TRUE(StartRaster(device.Device(), kRasterAtCursor));
  for (const Bytes& r : rows) ASSERT_TRUE(encoder.SendRow(device.Device(), r.data()));
  ASSERT_TRUE(EndRaster(device.Device()));
  auto images = PclRasterImages(device.fBytes);
  ASSERT_EQ(images.size(), 1u);
  auto decoded = PclDecodeRaster(images[0], rowBytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, rows);
}

TEST(RowCompress, ByteBufferAssignGrowsAndCopiesInUse) {
  // Only 5 bytes are in use, but the target must grow to the source's full capacity of 8.
  ByteBuffer source(8), target(2);
  for (int i = 0; i < 8; ++i) source.Data()[i] = uint8_t(i + 1);
  source.SetLength(5);
  target.Assign(source);
  EXPECT_EQ(target.Capacity(), 8u);
  EXPECT_EQ(target.Length(), 5u);
  EXPECT_EQ(Bytes(target.Data(), target.Data() + 5), (Bytes{1, 2, 3, 4, 5}));
}

}  // namespace
