/*
 * Checks that bits packed by the writer come back unchanged from the reader, and that both refuse
 * work they cannot do.
 */
#include "framework/object/codec/gbitstream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(BitStream, WriterAndReaderAgree) {
  std::ostringstream out;
  GBitStream bits;
  EXPECT_FALSE(bits.WriteBit(true));  // no output bound
  bits.OpenOutput(out);
  EXPECT_TRUE(bits.WriteBits(0x5, 3));
  EXPECT_TRUE(bits.WriteBit(true));
  EXPECT_TRUE(bits.CloseOutput());
  // Bits 101 and then 1 give 1011; closing pads with 0000, hence 0xB0.
  EXPECT_EQ(std::string("\xB0", 1), out.str());
  std::istringstream in(out.str());
  bits.OpenInput(in);
  uint32_t v = 0;
  EXPECT_TRUE(bits.ReadBits(&v, 4));
  EXPECT_EQ(0xBu, v);
  // The padding reads as ordinary bits; the next bit needs a second byte.
  EXPECT_TRUE(bits.ReadBits(&v, 4));
  EXPECT_FALSE(bits.ReadBits(&v, 1));
  EXPECT_FALSE(bits.IsGood());
}

}  // namespace
