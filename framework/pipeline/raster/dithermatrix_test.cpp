/*
 * Checks GDitherMatrix on 4 by 4 matrices small enough to follow by hand: threshold access and row
 * walks, copying and equality, lookup in a list, and the stored bytes. Sixteen supplies the
 * thresholds and List wraps matrices for the lookup. Save turns a matrix into bytes, which the
 * last test restores whole, cuts down to the version 1 layout, or alters so that the restore must
 * fail.
 */
#include "framework/pipeline/raster/dithermatrix.h"

#include <gtest/gtest.h>

#include "platform/rw/bstream.h"

namespace {

std::vector<uint8_t> Sixteen() {
  std::vector<uint8_t> t(16);
  // The values run 8, 24, 40 up to 248, all different and none of them 0, so a wrong index shows
  // and a 0 can only mean out of range.
  for (int i = 0; i < 16; ++i) t[i] = uint8_t(i * 16 + 8);
  return t;
}

TEST(DitherMatrix, ThresholdsAndRowWalks) {
  auto t = Sixteen();
  GDitherMatrix m(4, 4, t.data(), 600, nullptr);
  EXPECT_EQ(m.GetThreshold(3, 3), t[15]);
  EXPECT_EQ(m.GetThreshold(4, 0), 0);
  EXPECT_EQ(m.GetThreshold(0, 4), 0);
  m.SetThreshold(4, 0, 1);  // ignored
  EXPECT_EQ(m.GetYResolution(), 600);
  // Column 2 of row 1 is index 1 * 4 + 2 = 6. The walk stays in its row, so after t[7] it wraps to
  // t[4], and the fifth read is t[6] again.
  m.SetRowPosition(2, 1);
  std::vector<uint8_t> walked;
  for (int i = 0; i < 5; ++i) walked.push_back(m.NextThreshold());
  EXPECT_EQ(walked, (std::vector<uint8_t>{t[6], t[7], t[4], t[5], t[6]}));
  uint8_t rotated[4];
  m.CopyRotatedRow(rotated, 2, 1);
  EXPECT_EQ(std::vector<uint8_t>(rotated, rotated + 4),
            (std::vector<uint8_t>{t[6], t[7], t[4], t[5]}));
  uint8_t copy[6];
  EXPECT_EQ(m.CopyThresholds(copy, 2, 3), 6u);
  // The six values are consecutive table entries; a corner cut out of the matrix would end in t[6]
  // or t[9] instead.
  EXPECT_EQ(copy[5], t[5]);
}

TEST(DitherMatrix, CopyAndEquality) {
  auto t = Sixteen();
  uint32_t key = 9;
  GDitherMatrix a(4, 4, t.data(), 600, 300, 1, 2, -1, &key);
  GDitherMatrix b(a);
  EXPECT_EQ(b.GetKey(), 0u);      // a fresh root part
  EXPECT_FALSE(b.IsEqualTo(&a));  // keys differ
  b.SetKey(9);
  EXPECT_TRUE(b.IsEqualTo(&a));
  b.SetThreshold(0, 0, 1);
  EXPECT_FALSE(b.IsEqualTo(&a));
}

GCountedPtrVector List(std::initializer_list<GDitherMatrix*> ms) {
  GCountedPtrVector v;
  for (auto* m : ms) v.Append(GCountedPtr(m));
  return v;
}

TEST(DitherMatrix, FindDitherMatrix) {
  auto t = Sixteen();
  auto* any = new GDitherMatrix(4, 4, t.data(), 600, 600, 0, 0, 0, nullptr);
  auto* media = new GDitherMatrix(4, 4, t.data(), 600, 600, 3, 7, 5, nullptr);
  auto* exact = new GDitherMatrix(4, 4, t.data(), 600, 600, 3, 0, -1, nullptr);
  GCountedPtrVector list = List({any, media, exact});
  struct Case {
    const char* name;
    uint8_t k1, k2;
    int16_t word;
    // The search begins at start + 1: uint32_t(-1) wraps to index 0, and 2, the last index of
    // three, leaves nothing to look at.
    uint32_t start;
    int32_t exact;
    GDitherMatrix* want;
  } cases[] = {
      {"first entry matches every key", 9, 9, 9, uint32_t(-1), 0, any},
      {"after the first", 3, 7, 5, 0, 0, media},
      {"key byte 1 of 0 matches all", 0, 7, 5, 0, 0, media},
      {"key byte 2 differs", 3, 6, 5, 0, 0, nullptr},
      {"exact wants key word -1", 3, 9, 5, uint32_t(-1), 1, exact},
      {"start at the last index", 3, 7, 5, 2, 0, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindDitherMatrix(600, 600, c.k1, c.k2, c.word, list, c.start, c.exact), c.want)
        << c.name;
  // The three matrices were made with 600 by 600, so a resolution of 300 finds none whatever the
  // keys.
  EXPECT_EQ(FindDitherMatrix(300, 600, 0, 0, 0, list, uint32_t(-1), 0), nullptr);
}

std::string Save(const GDitherMatrix& m) {
  RWbostream s;
  m.SaveToStream(s);
  return s.Bytes();
}

TEST(DitherMatrix, StoredFormAndOlderVersions) {
  auto t = Sixteen();
  uint32_t key = 5;
  GDitherMatrix m(4, 4, t.data(), 600, 300, 1, 2, -1, &key);
  m.SetFlag(7);
  std::string bytes = Save(m);
  ASSERT_EQ(bytes.size(), m.BinaryStoreSize());
  // After the 12-byte root part come the version at offset 12, columns at 16, rows at 18 and
  // thresholds at 20; the edits below depend on these offsets.
  ASSERT_EQ(bytes.size(), 12u + 22 + 16);
  {
    RWbistream s(bytes.data(), bytes.size());
    GDitherMatrix back;
    back.RestoreFromStream(s);
    EXPECT_FALSE(s.fail());
    EXPECT_TRUE(back.IsEqualTo(&m));
  }
  // Version 1: the root part, version, columns, rows, thresholds, x resolution.
  std::string v1 =
      bytes.substr(0, 12) + std::string("\x01\0\0\0", 4) + bytes.substr(16, 4 + 16 + 2);
  RWbistream s(v1.data(), v1.size());
  GDitherMatrix back;
  back.RestoreFromStream(s);
  EXPECT_FALSE(s.fail());
  // The bytes stop after the x resolution, so y takes its 600 rather than the 300 that m held, and
  // the flag and key word come back as 0 instead of 7 and -1.
  EXPECT_EQ(back.GetYResolution(), 600);
  EXPECT_EQ(back.GetFlag(), 0);
  EXPECT_EQ(back.GetKeyWord(), 0);
  EXPECT_EQ(back.GetThreshold(3, 3), t[15]);
  // A matrix wider than 255 columns is not a stored matrix.
  std::string wide = bytes;
  // The column count is stored least significant byte first, so 00 01 reads as 256, one past the
  // limit.
  wide[16] = 0x00;
  wide[17] = 0x01;
  RWbistream sw(wide.data(), wide.size());
  GDitherMatrix bad;
  bad.RestoreFromStream(sw);
  EXPECT_TRUE(sw.fail());
}

}  // namespace
