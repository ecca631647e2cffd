#include "framework/pdl/pdlrop.h"

#include <gtest/gtest.h>

namespace {

// The ternary code of a binary mix from its truth table: bit 2 * P + D of
// code - 1 is the mix's result for pen P and destination D (so 9, mask pen,
// sets only bit 3), and the ternary code (bit P << 2 | S << 1 | D) holds the
// same result whatever the source S.
uint16_t TernaryFromMix(int32_t code) {
  unsigned mix = static_cast<unsigned>(code - 1);
  uint16_t rop = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    unsigned p = (bit >> 2) & 1, d = bit & 1;
    if ((mix >> (2 * p + d)) & 1) rop |= static_cast<uint16_t>(1u << bit);
  }
  return rop;
}

TEST(PdlRopTest, BaseTableIsTheStandardMixMapping) {
  const uint16_t expected[16] = {0,   5,   10,  15,  80,  85,  90,  95,
                                 160, 165, 170, 175, 240, 245, 250, 255};
  for (int32_t code = 1; code <= 16; ++code) {
    EXPECT_EQ(PdlMapBinaryRasterOperation(code), expected[code - 1]) << code;
    EXPECT_EQ(PdlMapBinaryRasterOperation(code), TernaryFromMix(code)) << code;
  }
  // Regression: the merge-pen mix (15) is pen OR destination (0xFA), not 0xFC.
  EXPECT_EQ(PdlMapBinaryRasterOperation(15), 0xFA);
  EXPECT_EQ(PdlMapBinaryRasterOperation(13), 240);
  // Codes outside 1-16 wrap on the low four bits of code - 1.
  EXPECT_EQ(PdlMapBinaryRasterOperation(17), 0);
  EXPECT_EQ(PdlMapBinaryRasterOperation(0), 255);
  EXPECT_EQ(PdlMapBinaryRasterOperation(INT32_MIN), 255);
}

TEST(PdlRopTest, PclXlDeviceTable) {
  const uint16_t expected[16] = {204, 1,   2,   3,   84,  221, 86,  87,
                                 168, 169, 170, 171, 252, 253, 252, 51};
  for (int32_t code = 1; code <= 16; ++code) {
    EXPECT_EQ(SaltorMapBinaryRasterOperation(code), expected[code - 1]) << code;
  }
}

}  // namespace
