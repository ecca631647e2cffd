// The LZW codec: golden code streams, round trips through the code-width
// changes, malformed input and the dictionary restart.
#include "framework/object/codec/glzwcodec.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/object/codec/gbitstream.h"

namespace {

std::string Lzw(const std::string& plain) {
  std::istringstream in(plain);
  std::ostringstream out;
  GLzwCodec codec;
  EXPECT_EQ(1, codec.Compress(in, out));
  return out.str();
}

int Unlzw(const std::string& packed, std::string* plain) {
  std::istringstream in(packed);
  std::ostringstream out;
  GLzwCodec codec;
  int rc = codec.Expand(in, out);
  *plain = out.str();
  return rc;
}

// A code stream written code by code at the given widths.
std::string Codes(const std::vector<std::pair<uint32_t, int>>& list) {
  std::ostringstream out;
  GBitStream bits;
  bits.OpenOutput(out);
  for (auto [code, width] : list) bits.WriteBits(code, width);
  bits.CloseOutput();
  return out.str();
}

TEST(LzwCodec, GoldenVectors) {
  EXPECT_EQ(std::string("\x80\x40\x00", 3), Lzw(""));
  EXPECT_EQ(std::string("\x30\x98\x8C\x70\x00", 5), Lzw("abc"));
}

TEST(LzwCodec, RoundTripsThroughWideningAndFlush) {
  std::mt19937 rng(7);
  // Random bytes assign a new code for nearly every byte, so 200 KB passes
  // every width and several flushes; the repeats exercise a code that
  // equals the next free code.
  std::string random(200000, '\0');
  for (char& c : random) c = static_cast<char>(rng() & 0xFF);
  for (const std::string& plain :
       {std::string("aaaaaaaaaaaaaaaaaaaaaaaaaaaa"), std::string(5000, 'x'), random}) {
    std::string back;
    ASSERT_EQ(1, Unlzw(Lzw(plain), &back));
    EXPECT_EQ(plain, back);
  }
}

TEST(LzwCodec, WritesWidenAfterCode511) {
  // 253 distinct pairs assign codes 259..511; the code after 511 is preceded by 257.
  std::string plain;
  for (int i = 0; i < 300; ++i) plain += static_cast<char>(i & 0xFF);
  std::string packed = Lzw(plain);
  GBitStream bits;
  std::istringstream in(packed);
  bits.OpenInput(in);
  uint32_t code = 0;
  int width = 9;
  bool sawWiden = false;
  for (int i = 0; i < 300 && bits.ReadBits(&code, width); ++i) {
    if (code == 257) {
      sawWiden = true;
      EXPECT_EQ(9, width);
      ++width;
    }
    if (code == 256) break;
  }
  EXPECT_TRUE(sawWiden);
}

TEST(LzwCodec, RejectsMalformedInput) {
  std::string plain;
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"cut before the end code", Codes({{97, 9}, {98, 9}})},
      {"code beyond the next free code", Codes({{97, 9}, {300, 9}, {256, 9}})},
      {"dictionary code first", Codes({{259, 9}, {256, 9}})},
      {"width past 15 bits", Codes({{97, 9},
                                    {257, 9},
                                    {257, 10},
                                    {257, 11},
                                    {257, 12},
                                    {257, 13},
                                    {257, 14},
                                    {257, 15},
                                    {256, 16}})},
      {"empty input", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(0, Unlzw(c.input, &plain)) << c.what;
  EXPECT_EQ(
      1, Unlzw(Codes({{97, 9}, {259, 9}, {256, 9}}), &plain));  // code equal to the next free code
  EXPECT_EQ("aaa", plain);
}

// After a restart code the expander starts over: widths back to 9 bits,
// codes from 259 again, and nothing of the old strings left.
TEST(LzwCodec, RestartForgetsTheDictionary) {
  std::string plain;
  // "ab" is 259 and "ba" 260 before the restart; after it 259 is new again.
  EXPECT_EQ(1, Unlzw(Codes({{'a', 9}, {'b', 9}, {259, 9}, {258, 9}, {'c', 9}, {259, 9}, {256, 9}}),
                     &plain));
  EXPECT_EQ(
      "abab"
      "ccc",
      plain);
  EXPECT_EQ(0, Unlzw(Codes({{'a', 9}, {'b', 9}, {258, 9}, {'c', 9}, {260, 9}, {256, 9}}), &plain));
  // Widened before the restart, 9 bits after it.
  EXPECT_EQ(1, Unlzw(Codes({{'a', 9}, {257, 9}, {258, 10}, {'d', 9}, {256, 9}}), &plain));
  EXPECT_EQ("ad", plain);
  // Thousands of restarts decode to their bytes.
  std::vector<std::pair<uint32_t, int>> many;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    many.push_back({uint32_t('A' + i % 26), 9});
    many.push_back({258, 9});
    expected += char('A' + i % 26);
  }
  many.push_back({256, 9});
  EXPECT_EQ(1, Unlzw(Codes(many), &plain));
  EXPECT_EQ(expected, plain);
}

}  // namespace
