// Colours, palettes and paints, their stored forms, and the gray converters.
#include "framework/pipeline/gstate/color.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "testing/pipetest.h"

using namespace pipetest;

namespace {

// Checks colours, palettes and paints in memory, then their stored bytes, then the gray converters
// at their limits. The stored-form test round-trips whole objects and also edits the bytes by hand
// to change a version. The converter test depends on process-wide tables, so its steps are
// order-sensitive.
TEST(Colours, PaletteDefaultsEqualityAndArithmetic) {
  GPaletteTable palette;
  ASSERT_EQ(palette.GetCount(), 2u);
  auto* white = static_cast<GRGBColor*>(palette.At(0));
  EXPECT_EQ(white->GetRed(), 255);
  EXPECT_EQ(static_cast<GRGBColor*>(palette.At(1))->GetBlue(), 0);
  EXPECT_EQ(palette.IsGrayscale(), 1);
  EXPECT_THROW(palette.At(2), RWBoundsErr);

  GRGBColor c(1, 0, 255, 255);
  EXPECT_EQ(c.Negate(), GRGBTriple(255, 0, 1));
  uint32_t k1 = 1, k2 = 2;
  GRGBColor a(1, 2, 3, 255), b(1, 2, 3, 255);
  a.SetKey(k1);
  b.SetKey(k2);
  // Equal although the keys differ.
  EXPECT_TRUE(a.IsEqualTo(&b));
  GRGBColor sum = a + GRGBColor(255, 255, 0, 0);
  EXPECT_EQ(sum.GetRed(), 0);
  EXPECT_EQ(sum.GetGreen(), 1);
  EXPECT_EQ(sum.GetExtra(), 255);
  EXPECT_EQ((a / uint8_t{0}).GetRed(), 0);  // a zero divisor gives 0

  GColorPaint empty, other(new GRGBColor(5, 5, 5, 255));
  EXPECT_TRUE(empty.IsEqualTo(&other));
}

TEST(Colours, StoredFormsRoundTripAndKeepFieldsOnAnotherVersion) {
  // The empty vector avoids the default constructor's white and black entries.
  GPaletteTable palette(std::vector<const GColor*>{});
  palette.Append(new GRGBColor(10, 20, 30, 255));
  GColorPaint paint(new GRGBColor(1, 2, 3, 255));
  for (const MPersistentObject* o :
       std::initializer_list<const MPersistentObject*>{&palette, &paint}) {
    RWspace partSize = 0;
    auto back = RoundTripFile(*o, &partSize);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(partSize, o->BinaryStoreSize());
    EXPECT_TRUE(back->IsEqualTo(o));
  }
  GRGBColor colour(9, 9, 9, 255);
  std::string bytes = SaveBinary(&colour);
  // The last nine bytes are a four-byte version, four components and the closing brace.
  EXPECT_EQ(bytes.substr(bytes.size() - 9), U32(1) + B({9, 9, 9, 255, '}'}));
  // Version 2 with no components after it: the restore must stop there and leave red at its
  // initial 0.
  std::string changed = bytes.substr(0, bytes.size() - 9) + U32(2) + "}";
  auto back = RestoreBinary<GRGBColor>(changed);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetRed(), 0);
}

TEST(GrayConverters, EdgeValues) {
  for (int v : {0, 1, 77, 128, 254, 255}) EXPECT_EQ(LumaToGray(v, v, v), v);
  EXPECT_EQ(WeightedToGray(255, 255, 255), 254);
  EXPECT_EQ(TableToGray(200, 10, 30), 0);  // no tables loaded yet
  uint8_t tables[1280] = {};
  // Offset 768 is 3 * 256, the start of the mapping table.
  for (int i = 0; i < 256; ++i) tables[768 + i] = static_cast<uint8_t>(i);  // identity mapping
  SetGrayTables(tables);
  EXPECT_EQ(TableToGray(0, 0, 0), 0);
  // Clears the shared tables again so that later tests in this process find zeros.
  uint8_t zero[1280] = {};
  SetGrayTables(zero);
}

}  // namespace
