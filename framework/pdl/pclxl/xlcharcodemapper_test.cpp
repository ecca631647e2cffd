// The PCL XL character-code mapper.
#include "framework/pdl/pclxl/xlcharcodemapper.h"

#include <gtest/gtest.h>

namespace {

// Checks through Map, GetNextCode and Reset that codes below 256, from 0x2000 to 0x20FF and from
// 0xFF00 up come back unchanged and use up no new code, while others get new codes.
TEST(XLCharCodeMapper, PassThroughRangesAssignNothing) {
  GXLCharCodeMapper map;
  for (uint16_t c : {0x0000, 0x0041, 0x00FF, 0x2000, 0x2010, 0x20FF, 0xFF00, 0xFFFF})
    EXPECT_EQ(c, map.Map(c)) << c;
  EXPECT_EQ(256, map.GetNextCode());
}

TEST(XLCharCodeMapper, NewCodesInOrderOfFirstUse) {
  GXLCharCodeMapper map;
  EXPECT_EQ(256, map.Map(0x0411));
  EXPECT_EQ(257, map.Map(0x0100));
  EXPECT_EQ(256, map.Map(0x0411));
  EXPECT_EQ(258, map.Map(0xFEFF));  // the highest mapped code, on the last page
  map.Reset();
  EXPECT_EQ(256, map.Map(0x0100));
}

TEST(XLCharCodeMapper, SkipsTheReservedRange) {
  GXLCharCodeMapper map;
  uint16_t code = 0x0100;
  // The 7936 codes use up 256 to 8191 (0x1FFF), so the next new code must jump to 0x2100.
  for (int i = 0; i < 7936; ++i, ++code) {
    if (code == 0x2000) code = 0x2100;  // those pass through unmapped
    ASSERT_EQ(256 + i, map.Map(code));
  }
  EXPECT_EQ(0x2100, map.Map(0x3000));  // 8448
  EXPECT_EQ(0x2101, map.Map(0x3001));
}

}  // namespace
