/*
 * Checks the row encoders at two levels: the bare packing functions against fixed bytes and a slow
 * reference, and the encoder classes as they pull rows from a source double. RunEncoder drives a
 * class through SetNext, Start and repeated ReadRow calls, gathering the output with the length
 * and counts of each row. Fixed byte strings pin the formats at their limits, while generated rows
 * go through the decoders in kvtest and must come back unchanged, or complemented where inversion
 * is on. The generators use constant seeds, so a failing row turns up again on the next run.
 */
#include "framework/pipeline/raster/rowencoders.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/rasterdecode.h"
#include "testing/rowsourcedouble.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::RowSourceDouble;

// The packet rules transcribed one byte at a time, as the reference the fast
// encoder must match byte for byte.
Bytes ReferencePackBits(const Bytes& in) {
  // A state machine fed one byte at a time, with out[head] as the live count byte of the open
  // packet. kOne has one byte, kLiteral ends in a byte unlike the one before, kPair ends in two
  // equal bytes, and kRepeat is a run.
  enum { kStart, kOne, kLiteral, kPair, kRepeat } state = kStart;
  Bytes out;
  size_t head = 0;
  for (uint8_t b : in) {
    for (bool again = true; again;) {
      // A byte that cannot join the open packet sets again, which feeds the same byte to kStart;
      // otherwise it would be lost.
      again = false;
      switch (state) {
        case kStart:
          head = out.size();
          out.push_back(0);
          out.push_back(b);
          state = kOne;
          break;
        case kOne:
          if (b == out.back()) {
            // 0xFF stands for two equal bytes, and each further one lowers it by one.
            out[head] = 0xFF;
            state = kRepeat;
          } else {
            out[head] = 1;
            out.push_back(b);
            state = kLiteral;
          }
          break;
        case kLiteral:
          if (b == out.back()) {
            out.push_back(b);
            ++out[head];
            state = kPair;
          } else {
            out.push_back(b);
            // A literal of 128 bytes closes at once here, whereas one that fills up with a pair
            // waits in kPair for the next byte.
            if (++out[head] == 127) state = kStart;
          }
          break;
        case kPair:
          if (b == out.back()) {
            // The pair leaves the literal: one byte is dropped, the other becomes the repeat's
            // count byte 0xFE, and b follows as its value. From 02 A B B, a third B gives 00 A FE
            // B.
            out[head] = uint8_t(out[head] - 2);
            out.pop_back();
            out.back() = 0xFE;
            head = out.size() - 1;
            out.push_back(b);
            state = kRepeat;
          } else if (out[head] == 127) {
            // The pair filled the literal and b does not extend it, so the literal keeps the pair
            // and b opens a new packet.
            state = kStart;
            again = true;
          } else {
            out.push_back(b);
            state = ++out[head] == 127 ? kStart : kLiteral;
          }
          break;
        case kRepeat:
          if (b == out.back()) {
            // 0x81 means 128 repeats, the longest packet, so a 129th equal byte starts afresh.
            if (--out[head] == 0x81) state = kStart;
          } else {
            state = kStart;
            again = true;
          }
          break;
      }
    }
  }
  return out;
}

Bytes Pack(const Bytes& in) {
  // Allocates the bound the encoder asks of its callers, then trims to the length it answers.
  Bytes out(in.size() + in.size() / 127 + 2);
  out.resize(PackBitsEncode(in.data(), in.size(), out.data()));
  return out;
}

Bytes Repeat(size_t n, uint8_t b) { return Bytes(n, b); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Values wrap after 255. Neighbouring bytes always differ, so the result holds no runs.
Bytes Counting(size_t n, uint8_t first = 0) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(first + i);
  return out;
}

TEST(PackBits, GoldenPackets) {
  const uint8_t A = 0x41, B = 0x42, C = 0x43;
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"one byte", {A}, {0x00, A}},
      {"two equal", {A, A}, {0xFF, A}},
      {"128 equal", Repeat(128, A), {0x81, A}},
      {"129 equal", Repeat(129, A), {0x81, A, 0x00, A}},
      {"pair inside literal", {A, B, B, C}, {0x03, A, B, B, C}},
      {"third equal splits", {A, B, B, B}, {0x00, A, 0xFE, B}},
      {"run after a pair", {A, A, B}, {0xFF, A, 0x00, B}},
      {"128 different", Counting(128), Cat({{0x7F}, Counting(128)})},
      {"129 different", Counting(129), Cat({{0x7F}, Counting(128), {0x00, 128}})},
  };
  // The same expected bytes are held against the reference, so it is itself tested before the next
  // test relies on it.
  for (const auto& c : cases) {
    EXPECT_EQ(Pack(c.in), c.out) << c.name;
    EXPECT_EQ(ReferencePackBits(c.in), c.out) << c.name;
  }
}

// Runs and literals that meet at the 127/128 boundaries, and random rows
// over small alphabets, against the reference, the decoder and the bound.
TEST(PackBits, MatchesReferenceAndDecodes) {
  std::vector<Bytes> rows;
  for (size_t lit = 124; lit <= 130; ++lit) {
    for (size_t run = 1; run <= 4; ++run) {
      // Counting from 1 keeps 0 out of the literal (its values end at 130), so the run of zeros
      // starts exactly after lit bytes.
      rows.push_back(Cat({Counting(lit, 1), Repeat(run, 0)}));
      // Here the pair of zeros ends at byte lit, so with lit = 128 it fills the literal exactly;
      // the byte after it then decides whether the pair stays.
      rows.push_back(Cat({Counting(lit - 2, 1), Repeat(2, 0), Counting(3, 9), Repeat(run, 7)}));
    }
  }
  std::mt19937 rng(7);
  for (int k = 0; k < 3000; ++k) {
    Bytes row(rng() % 700);
    // One to four distinct values make pairs and runs frequent; with one value the whole row is a
    // run, often longer than 128.
    int alphabet = 1 + int(rng() % 4);
    for (auto& b : row) b = uint8_t(rng() % alphabet);
    rows.push_back(row);
  }
  for (const auto& row : rows) {
    Bytes packed = Pack(row);
    ASSERT_EQ(packed, ReferencePackBits(row));
    auto back = kvtest::UnpackBits(packed.data(), packed.size());
    ASSERT_TRUE(back);
    ASSERT_EQ(*back, row);
    // The bound is n plus n / 127 rounded up, tighter than the buffer in Pack and the same as
    // GRunLengthRowEncoder reserves for a row without padding.
    ASSERT_LE(packed.size(), row.size() + (row.size() + 126) / 127);
  }
}

// lengths, repeats and counts have an entry per row written; statuses has one more, from the call
// that ended the run.
struct EncoderRun {
  Bytes bytes;  // every row's output, one after the other
  std::vector<uint32_t> lengths;
  std::vector<uint8_t> repeats;
  std::vector<uint8_t> counts;
  std::vector<int32_t> statuses;
};

// Start must come before the buffer is made, since it sets the maximum row size.
EncoderRun RunEncoder(GRowEncoder& encoder, RowSourceDouble& source) {
  encoder.SetNext(&source);
  EXPECT_EQ(encoder.Start(), 1);
  EncoderRun run;
  Bytes buffer(std::max<uint32_t>(encoder.GetMaxRowBytes(), 1));
  for (;;) {
    // The arguments are reset for each call because the encoders may change them; a rowCount left
    // at 3 would suppress the next duplicate record.
    uint16_t number = 0;
    uint32_t length = 0;
    uint8_t repeat = 1, count = 1;
    int32_t status = encoder.ReadRow(buffer.data(), number, length, repeat, count);
    run.statuses.push_back(status);
    // A length of 0 ends the run both after the last row and after a refused one; the status tells
    // them apart.
    if (length == 0) break;
    EXPECT_LE(length, encoder.GetMaxRowBytes());
    run.bytes.insert(run.bytes.end(), buffer.begin(), buffer.begin() + length);
    run.lengths.push_back(length);
    run.repeats.push_back(repeat);
    run.counts.push_back(count);
  }
  return run;
}

// At 8 bits per pixel the width is also the row's byte count. The 16-bit coordinates are why the
// 90000-byte row further down uses 30000 pixels of 24 bits.
GRasterRect Bounds(int width, int height = 1) { return {0, 0, int16_t(width), int16_t(height)}; }

TEST(PlainRowEncoder, InvertsDataButNotPadding) {
  RowSourceDouble source(Bounds(3), 8, {{0x0F, 0x00, 0xFF}});
  GPlainRowEncoder encoder(4, 1);
  EncoderRun run = RunEncoder(encoder, source);
  EXPECT_EQ(run.bytes, (Bytes{0xF0, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(encoder.GetMaxRowBytes(), 3u + 4u);
}

// Only the plain encoder needs a source to start; the other three take a missing one as a maximum
// row size of 0 and answer 1.
TEST(PlainRowEncoder, RefusesToStartWithoutNext) {
  GPlainRowEncoder encoder(1, 0);
  EXPECT_EQ(encoder.Start(), 0);
}

TEST(RunLengthRowEncoder, PadsTheRowToTheUnit) {
  RowSourceDouble source(Bounds(5), 8, {{9, 9, 9, 9, 9}, {1, 2, 3, 4, 5}});
  GRunLengthRowEncoder encoder(4, 0);
  EncoderRun run = RunEncoder(encoder, source);
  // 5 bytes and 3 zero pad bytes per row.
  EXPECT_EQ(run.bytes, (Bytes{0xFC, 9, 0xFE, 0, 0x04, 1, 2, 3, 4, 5, 0xFE, 0}));
  // The second row reaches this bound: six bytes for the literal and two for the zero run make 8.
  EXPECT_EQ(encoder.GetMaxRowBytes(), 5u + 1u + 2u);
}

TEST(RunLengthRowEncoder, InvertsDataBytesOnly) {
  RowSourceDouble source(Bounds(2), 8, {{0x00, 0x00}});
  GRunLengthRowEncoder encoder(4, 1);
  // The bytes become FF FF 00 00, hence two runs of two. Inverted padding would have merged them
  // into one run of four.
  EXPECT_EQ(RunEncoder(encoder, source).bytes, (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
}

// Also checks that encoding leaves the seed equal to the row, which the next row's encoding
// depends on.
Bytes DeltaOf(const Bytes& seed, const Bytes& row) {
  Bytes s = seed;
  Bytes out(row.size() * 2 + 8);
  out.resize(DeltaRowEncode(row.data(), s.data(), row.size(), false, out.data()));
  EXPECT_EQ(s, row);
  return out;
}

TEST(DeltaRow, GoldenCommands) {
  // 400 bytes leave room for offsets beyond 286, the first that needs two extension bytes.
  Bytes zero(400, 0);
  auto changedAt = [&](std::initializer_list<size_t> at) {
    Bytes row = zero;
    for (size_t i : at) row[i] = 0xAA;
    return row;
  };
  struct Case {
    const char* name;
    Bytes row;
    Bytes out;
  } cases[] = {
      {"equal to the seed", zero, {}},
      {"offset 0", changedAt({0}), {0x00, 0xAA}},
      {"offset 30", changedAt({30}), {0x1E, 0xAA}},
      {"offset 31", changedAt({31}), {0x1F, 0x00, 0xAA}},
      {"offset 40", changedAt({40}), {0x1F, 0x09, 0xAA}},
      {"offset 285", changedAt({285}), {0x1F, 0xFE, 0xAA}},
      {"offset 286", changedAt({286}), {0x1F, 0xFF, 0x00, 0xAA}},
      {"offset 300", changedAt({300}), {0x1F, 0xFF, 0x0E, 0xAA}},
      {"nine changed", changedAt({0, 1, 2, 3, 4, 5, 6, 7, 8}),
       Cat({{0xE0}, Repeat(8, 0xAA), {0x00, 0xAA}})},
      {"offset restarts per command", changedAt({5, 7}), {0x05, 0xAA, 0x01, 0xAA}},
      {"last byte", changedAt({399}), {0x1F, 0xFF, 0x71, 0xAA}},
  };
  for (const auto& c : cases) EXPECT_EQ(DeltaOf(zero, c.row), c.out) << c.name;
}

TEST(DeltaRowEncoder, PrefixAndInvert) {
  RowSourceDouble source(Bounds(4), 8, {{0, 0, 0, 0}, {0, 0x0F, 0, 0}});
  GDeltaRowEncoder encoder(4, 1, 1);
  EncoderRun run = RunEncoder(encoder, source);
  // The first row equals the zero seed, so only its zero count appears. The second has two bytes
  // of commands: offset 1, run 1, then 0x0F complemented to 0xF0.
  EXPECT_EQ(run.bytes, (Bytes{0x00, 0x00, 0x02, 0x00, 0x01, 0xF0}));
  EXPECT_EQ(encoder.GetMaxRowBytes(), 4u + 1u + 2u);
}

TEST(DeltaRowEncoder, RandomRowsRoundTrip) {
  std::mt19937 rng(3);
  std::vector<Bytes> rows;
  for (int k = 0; k < 200; ++k) {
    Bytes row(333);
    // About one byte in five gets a random value, giving short runs with gaps of varying length.
    for (auto& b : row) b = rng() % 5 == 0 ? uint8_t(rng()) : 0;
    rows.push_back(row);
  }
  RowSourceDouble source(Bounds(333, 200), 8, rows);
  GDeltaRowEncoder encoder(1, 0, 1);
  EncoderRun run = RunEncoder(encoder, source);
  Bytes seed(333, 0);
  size_t at = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t n = run.bytes[at] | (run.bytes[at + 1] << 8);
    ASSERT_EQ(n + 2, run.lengths[r]);
    // The seed carries over from row to row as in the encoder, so an error in one row would also
    // show in the following ones.
    ASSERT_TRUE(kvtest::ApplyDeltaRow(run.bytes.data() + at + 2, n, seed));
    ASSERT_EQ(seed, rows[r]) << r;
    at += run.lengths[r];
  }
}

TEST(AdaptiveRowEncoder, ChoosesTheMethodPerRow) {
  struct Case {
    const char* name;
    int width;
    std::vector<Bytes> rows;
    std::vector<uint8_t> methods;
  } cases[] = {
      // R = 0 < 4 and, on a first row, S = 0: unencoded.
      {"first row, all different", 12, {Counting(12)}, {0}},
      // A first row equal to the zero seed still cannot use delta row.
      {"first row equal to the seed", 12, {Bytes(12, 0)}, {2}},
      {"row equal to the previous", 12, {Counting(12), Counting(12)}, {0, 3}},
      // R = 4 reaches the threshold 12 / 3 and beats S = 0.
      {"threshold 4", 12, {Counting(12), Cat({Repeat(5, 200), Counting(7, 50)})}, {0, 2}},
      // R = 3 and S = 3 stay below the threshold.
      {"below threshold",
       12,
       {Counting(12), Cat({Repeat(4, 200), Counting(5, 3), {9, 10, 11}})},
       {0, 0}},
      // Threshold 0: never unencoded, and a first row may use delta row.
      {"one byte rows", 1, {{7}, {7}, {8}}, {3, 3, 3}},
      {"two byte rows", 2, {{1, 2}, {3, 3}}, {3, 2}},
  };
  for (const auto& c : cases) {
    RowSourceDouble source(Bounds(c.width, int(c.rows.size())), 8, c.rows);
    GAdaptiveRowEncoder encoder(1, 0);
    EncoderRun run = RunEncoder(encoder, source);
    ASSERT_EQ(run.lengths.size(), c.methods.size()) << c.name;
    // Records vary in length, so at advances by the recorded lengths to reach the method byte of
    // the next row.
    size_t at = 0;
    for (size_t r = 0; r < c.methods.size(); ++r) {
      EXPECT_EQ(run.bytes[at], c.methods[r]) << c.name << " row " << r;
      at += run.lengths[r];
    }
    auto decoded = kvtest::DecodeAdaptive(run.bytes.data(), run.bytes.size(), size_t(c.width));
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(*decoded, c.rows) << c.name;
  }
}

TEST(AdaptiveRowEncoder, PaddedUnencodedRow) {
  RowSourceDouble source(Bounds(10), 8, {Counting(10, 1)});
  GAdaptiveRowEncoder encoder(4, 0);
  EncoderRun run = RunEncoder(encoder, source);
  // Ten bytes padded to a multiple of 4 make 12, which the header gives as 00 0C, most significant
  // byte first.
  EXPECT_EQ(run.bytes, Cat({{0x00, 0x00, 0x0C}, Counting(10, 1), {0, 0}}));
}

TEST(AdaptiveRowEncoder, RepeatedRowGetsADuplicateRecord) {
  RowSourceDouble source(Bounds(3), 8, {{4, 4, 4}}, {3});
  GAdaptiveRowEncoder encoder(1, 0);
  EncoderRun run = RunEncoder(encoder, source);
  // Two matching neighbours reach the threshold of 1 and beat a seed score of 0, so run-length is
  // chosen with FE 04 as payload. The record 05 00 02 adds two copies, three rows in all.
  EXPECT_EQ(run.bytes, (Bytes{0x02, 0x00, 0x02, 0xFE, 4, 0x05, 0x00, 0x02}));
  EXPECT_EQ(run.counts[0], 3);
  EXPECT_EQ(run.repeats[0], 1);
  auto decoded = kvtest::DecodeAdaptive(run.bytes.data(), run.bytes.size(), 3);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), 3u);
}

TEST(AdaptiveRowEncoder, ResetSeedRowForgetsTheFirstRow) {
  RowSourceDouble source(Bounds(6, 2), 8, {Bytes(6, 0), Bytes(6, 0)});
  GAdaptiveRowEncoder encoder(1, 0);
  encoder.SetNext(&source);
  encoder.Start();
  Bytes buffer(encoder.GetMaxRowBytes());
  uint16_t number;
  uint32_t length;
  uint8_t repeat = 1, count = 1;
  encoder.ReadRow(buffer.data(), number, length, repeat, count);
  // Without the reset the second zero row would match the seed in 6 bytes against 5 matching
  // neighbours, and delta row would win.
  encoder.ResetSeedRow();
  encoder.ReadRow(buffer.data(), number, length, repeat, count);
  EXPECT_EQ(buffer[0], 2);  // not delta row: the reset forgot the seed
}

TEST(AdaptiveRowEncoder, RandomImageRoundTripsWithInvertAndPadding) {
  std::mt19937 rng(11);
  std::vector<Bytes> rows;
  // row lives outside the loop, so kinds 1 and 2 alter the previous row and keep much of it. That
  // favours delta rows, while kind 0 replaces the row with noise.
  Bytes row(101, 0);
  for (int k = 0; k < 300; ++k) {
    int kind = int(rng() % 3);
    for (auto& b : row) {
      if (kind == 0) b = uint8_t(rng());
      if (kind == 1 && rng() % 9 == 0) b = uint8_t(rng() % 3);
      if (kind == 2 && rng() % 40 == 0) b ^= 0x55;
    }
    rows.push_back(row);
  }
  RowSourceDouble source(Bounds(101, 300), 8, rows);
  // 101 is not a multiple of 4, so unencoded and run-length rows carry padding that must not be
  // inverted.
  GAdaptiveRowEncoder encoder(4, 1);
  EncoderRun run = RunEncoder(encoder, source);
  // Seeds compare raw bytes, so the stream decodes to the complemented rows.
  auto decoded = kvtest::DecodeAdaptive(run.bytes.data(), run.bytes.size(), 101);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    Bytes inverted = rows[r];
    for (auto& b : inverted) b = uint8_t(~b);
    ASSERT_EQ((*decoded)[r], inverted) << r;
  }
}

// A row whose payload does not fit the 16-bit length field is refused, not
// framed with a wrapped length.
TEST(AdaptiveRowEncoder, RefusesRowsPastTheLengthField) {
  // Random bytes have few matches, so the row is taken unencoded and its payload of 90000 exceeds
  // 65535.
  Bytes big(90000);
  std::mt19937 rng(5);
  for (auto& b : big) b = uint8_t(rng());
  RowSourceDouble source(Bounds(30000), 24, {big});
  GAdaptiveRowEncoder encoder(1, 0);
  EncoderRun run = RunEncoder(encoder, source);
  EXPECT_EQ(run.statuses.front(), kRowTooLong);
  EXPECT_TRUE(run.bytes.empty());
}

TEST(Encoders, EmptyImageWritesNothing) {
  GPlainRowEncoder plain(4, 0);
  GRunLengthRowEncoder runLength(4, 0);
  // Even with a prefix nothing is written, because the check for an empty read comes before the
  // prefix.
  GDeltaRowEncoder delta(4, 0, 1);
  GAdaptiveRowEncoder adaptive(4, 0);
  for (GRowEncoder* e :
       std::initializer_list<GRowEncoder*>{&plain, &runLength, &delta, &adaptive}) {
    RowSourceDouble source(Bounds(8, 0), 8, {});
    EncoderRun run = RunEncoder(*e, source);
    EXPECT_TRUE(run.bytes.empty());
  }
}

}  // namespace
