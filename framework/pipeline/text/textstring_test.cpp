// Text strings, their conversion, escapements, the code mapper and the
// scaled font.
#include "framework/pipeline/text/textstring.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/object/os/unicode.h"
#include "framework/pipeline/text/charcodemapper.h"
#include "framework/pipeline/text/scaledfont.h"
#include "testing/fonttest.h"
#include "testing/pipetest.h"

using namespace pipetest;
using namespace fonttest;

namespace {

// A converter with visible rules: to Unicode adds 0x1000; from Unicode maps
// the euro sign to 0x80 and keeps other codes, with 0x0100 added for
// 2-byte targets.
class FakeConverter : public GCodePageConverterList {
 public:
  uint16_t ToUnicode(uint16_t code, int) override { return static_cast<uint16_t>(code + 0x1000); }
  int32_t BytesToUnicode(const char*, uint16_t*, int32_t) override { return 0; }
  int32_t UnicodeToBytes(const uint16_t*, int32_t, char*, int32_t) override { return 0; }
  uint16_t FromUnicode(uint16_t c, int type) override {
    if (c == 0x20AC) return 0x80;
    // Types 17 to 23 stand for the 2-byte code pages, so 0x41 becomes 0x0141 for type 17 and stays
    // 0x41 for type 4. The euro rule comes first and applies whatever the type.
    return type >= 17 && type <= 23 ? static_cast<uint16_t>(c + 0x0100) : c;
  }
  int32_t IsLeadByte(uint8_t, int) override { return 0; }
};

// A mapper that hands out codes 256, 257, ...
class CountingMapper : public GCharCodeMapper {
 public:
  // Stepping by one with no codes skipped lets the tests predict the numbers handed out.
  void AdvanceCode() override { ++fNextCode; }
};

// The string takes over the array, so it owns its codes and does not depend on the caller's
// vector. An empty list gives a string of length 0.
GTextString Text(std::vector<uint16_t> codes, int32_t size, int32_t encoding) {
  auto array = GValueArray::Zeros(static_cast<uint32_t>(codes.size()), static_cast<uint32_t>(size));
  for (uint32_t i = 0; i < codes.size(); ++i) array->SetAt(i, codes[i]);
  return GTextString(std::move(array), static_cast<uint16_t>(codes.size()), size, encoding);
}

// Reads through CharAt, so 1-byte and 2-byte strings compare as the same kind of list. The
// character size therefore has to be checked separately.
std::vector<uint16_t> Codes(const GTextString& t) {
  std::vector<uint16_t> out;
  for (uint32_t i = 0; i < t.GetLength(); ++i) out.push_back(t.CharAt(i));
  return out;
}

// SetAt takes unsigned values, so a negative advance goes in as its bit pattern: -3 is stored as
// 0xFFFD and GetX reads it back as -3.
std::unique_ptr<GValueArray> Advances(std::vector<int16_t> v) {
  auto a = GValueArray::Zeros(static_cast<uint32_t>(v.size()), 2);
  for (uint32_t i = 0; i < v.size(); ++i) a->SetAt(i, static_cast<uint16_t>(v[i]));
  return a;
}

// GetX gives 0 for an absent array, so an absent axis and one full of zeros look alike here. Tests
// that care about the difference also look at GetXArray.
std::vector<int16_t> Xs(const GTextEscapements& e) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < e.GetCount(); ++i) out.push_back(e.GetX(i));
  return out;
}
std::vector<int16_t> Ys(const GTextEscapements& e) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < e.GetCount(); ++i) out.push_back(e.GetY(i));
  return out;
}

TEST(TextString, ConversionRules) {
  FakeConverter converter;
  struct Case {
    const char* name;
    std::vector<uint16_t> codes;
    int32_t size, from, to;
    int32_t wantSize;
    std::vector<uint16_t> want;
  } cases[] = {
      {"same encoding copies", {0x41, 0x42}, 1, 4, 4, 1, {0x41, 0x42}},
      {"Unicode to Latin 1 keeps one byte", {0x41, 0x20AC}, 2, 16, 4, 1, {0x41, 0x80}},
      {"untranslated source gives zeros", {0x41, 0x42}, 2, 1, 4, 1, {0, 0}},
      {"device-code source gives zeros", {0x41}, 2, 2, 16, 1, {0}},
      {"untranslated target gives zeros", {0x41}, 1, 4, 1, 1, {0}},
      {"to Unicode", {0x41, 0x82A0}, 2, 17, 16, 2, {0x1041, 0x92A0}},
      {"code page to code page through Unicode rules", {0x41}, 1, 4, 17, 2, {0x0141}},
      {"8-bit text to device codes is copied", {0x41, 0xE9}, 1, 16, 2, 1, {0x41, 0xE9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GTextString source = Text(c.codes, c.size, c.from);
    // The converter is passed in, so the process-wide one plays no part. In the case from encoding
    // 4 to 17 the result 0x0141 shows that only FromUnicode was applied: a step through ToUnicode
    // first would have given 0x1141.
    GTextString out(source, c.to, nullptr, &converter);
    EXPECT_EQ(c.to, out.GetEncoding());
    EXPECT_EQ(c.wantSize, out.GetCharSize());
    EXPECT_EQ(c.want, Codes(out));
  }
}

TEST(TextString, DeviceCodesGoThroughTheMap) {
  CountingMapper map;
  GTextString source = Text({0x41, 0x0411, 0x0412, 0x0411, 0x2010}, 2, 16);
  // 0x0411 and 0x0412 take the new codes 256 and 257, and the second 0x0411 finds its 256 again.
  // 0x41 and 0x2010 pass through without using up a number.
  GTextString out(source, 2, &map, nullptr);
  EXPECT_EQ(2, out.GetCharSize());
  EXPECT_EQ((std::vector<uint16_t>{0x41, 256, 257, 256, 0x2010}), Codes(out));
  // After the reset numbering starts over, so 0x0412, which had 257 before, now gets 256.
  map.Reset();
  EXPECT_EQ(256, map.Map(0x0412));
  EXPECT_EQ(0xFF00, map.Map(0xFF00));
}

TEST(TextString, ViewsUntilOwnedAndEquality) {
  uint16_t codes[] = {0x100, 0x200};
  GTextString view(std::make_unique<GValueArray>(codes, 2, 2), 2, 2, 16);
  EXPECT_EQ(codes, view.GetChars());
  GTextString copy(view);
  // Copying a string copies its codes even when the source is only a view, so the copy may outlive
  // the caller's array.
  EXPECT_NE(codes, copy.GetChars());
  EXPECT_TRUE(copy.IsEqualTo(&view));
  EXPECT_EQ(1, view.MakeOwned());
  EXPECT_NE(codes, view.GetChars());
  // Changing the caller's array after MakeOwned must not reach the string, which still reads
  // 0x100.
  codes[0] = 0x300;
  EXPECT_EQ(0x100, view.CharAt(0));
  EXPECT_FALSE(Text({1, 2}, 2, 16).IsEqualTo(&view));
  // The codes and size match here and only the encoding differs, which is enough to make the
  // strings unequal.
  EXPECT_FALSE(Text({0x100, 0x200}, 2, 4).IsEqualTo(&view));
  EXPECT_EQ(nullptr, GTextString().GetChars());
  for (int32_t e : {3, 4, 12, 14, 15, 24, 52})
    EXPECT_EQ(1, GTextString::IsSingleByteEncoding(e)) << e;
  // 13, 16, 23 and 53 lie right beside accepted values of the list above, so they pin the edges of
  // the single-byte ranges.
  for (int32_t e : {1, 2, 13, 16, 17, 23, 53})
    EXPECT_EQ(0, GTextString::IsSingleByteEncoding(e)) << e;
}

TEST(TextString, StoredFormGoldensAndRoundTrips) {
  RegisterTestClasses();
  struct Case {
    GTextString text;
    std::string codes;
  } cases[] = {
      {Text({0x41, 0x42}, 1, 4), B({0x41, 0x42})},
      {Text({0x0411, 0x41}, 2, 16), U16(0x0411) + U16(0x41)},
      {Text({}, 2, 16), ""},
  };
  for (Case& c : cases) {
    c.text.SetInstanceNumber(9);
    // The instance number 9 set above appears after the class ID and two other values. The class's
    // own part follows: version, length, character size, encoding and codes. The empty string
    // writes its length as 0 and adds no codes.
    const std::string golden = U16(802) + U32(1) + U32(0) + U32(9) + U32(1) +
                               U16(c.text.GetLength()) + U32(c.text.GetCharSize()) +
                               U32(c.text.GetEncoding()) + c.codes;
    RWFile file;
    RWWriteObject(file, &c.text);
    EXPECT_EQ(U32(0x8888) + golden, file.MemoryContents());
    // The store size leaves out the 2-byte class ID. For the first case the golden has 30 bytes
    // and the size is 28.
    EXPECT_EQ(golden.size() - 2, c.text.BinaryStoreSize());
    auto read = RoundTripPortable(c.text);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsEqualTo(&c.text));
  }
}

TEST(Escapements, FromAnAngle) {
  struct Case {
    float angle;
    std::vector<int16_t> advances;
    bool hasX, hasY;
    std::vector<int16_t> x, y;
  } cases[] = {
      {0, {10, 20}, true, false, {10, 20}, {0, 0}},
      {90, {10, 20}, false, true, {0, 0}, {-10, -20}},
      {180, {10, 20}, true, false, {-10, -20}, {0, 0}},
      {270, {10, 20}, false, true, {0, 0}, {10, 20}},
      // Cumulative rounding: X = 7, 14 and Y = -7, -14.
      {45, {10, 10}, true, true, {7, 7}, {-7, -7}},
      // The running sum is signed: negative advances go backwards.
      {45, {-10, -10}, true, true, {-7, -7}, {7, 7}},
      {45, {10, -10}, true, true, {7, -7}, {-7, 7}},
      {30, {}, true, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    GTextEscapements e(c.angle, Advances(c.advances));
    EXPECT_EQ(c.advances.size(), e.GetCount());
    // Empty advances give no pointer even where the angle calls for both axes, hence the extra
    // condition. At 45 degrees, advances 10 and -10 have running sums 10 and 0, which round to X
    // positions 7 and 0 and so give steps 7 and -7.
    EXPECT_EQ(c.hasX && !c.advances.empty(), e.GetXArray() != nullptr);
    EXPECT_EQ(c.hasY && !c.advances.empty(), e.GetYArray() != nullptr);
    EXPECT_EQ(c.x, Xs(e));
    EXPECT_EQ(c.y, Ys(e));
  }
}

TEST(Escapements, SetCreatesArraysOnlyForNonZeroValues) {
  GTextEscapements e(nullptr, nullptr, 3);
  e.SetX(1, 0);
  EXPECT_EQ(nullptr, e.GetXArray());
  e.SetX(1, 5);
  ASSERT_NE(nullptr, e.GetXArray());
  EXPECT_EQ((std::vector<int16_t>{0, 5, 0}), Xs(e));
  e.SetY(7, 9);  // beyond the count: made, not stored
  EXPECT_EQ((std::vector<int16_t>{0, 0, 0}), Ys(e));
  int16_t borrowed[] = {1, 2, 3};
  GTextEscapements view(std::make_unique<GValueArray>(borrowed, 3, 2), nullptr, 3);
  // Storing into a view first gives the array its own copy, so only the escapements see the -4.
  view.SetX(0, -4);
  EXPECT_EQ(1, borrowed[0]);  // the caller's values are never changed
  EXPECT_EQ(-4, view.GetX(0));
}

TEST(Escapements, StoredFormGoldenAndRoundTrip) {
  RegisterTestClasses();
  GTextEscapements e(Advances({-3, 4}), nullptr, 2);
  e.SetInstanceNumber(2);
  RWFile file;
  RWWriteObject(file, &e);
  EXPECT_EQ(U32(0x8888) + U16(803) + U32(1) + U32(0) + U32(2) + U32(1) + U16(2) + U32(1) +
                U16(0xFFFD) + U16(4) + U32(0),
            file.MemoryContents());
  // The 6 bytes left out are the 4-byte marker and the 2-byte class ID: 36 bytes in the file, 30
  // in the store size.
  EXPECT_EQ(file.MemoryContents().size() - 6, e.BinaryStoreSize());
  auto read = RoundTripFile(e);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->IsEqualTo(&e));
  EXPECT_EQ(nullptr, read->GetYArray());
  // Zeros in Y read the same as an absent Y array, yet the objects differ because presence is part
  // of the stored form.
  GTextEscapements other(Advances({-3, 4}), Advances({0, 0}), 2);
  EXPECT_FALSE(other.IsEqualTo(&e));  // one array absent
}

TEST(ScaledFont, GlyphBitmapAndMetrics) {
  TestMetrics* metrics = nullptr;
  TestFont font(MakeImp(&metrics), nullptr);
  font.glyphBox[0] = 3;
  font.glyphBox[1] = -5;
  font.glyphBox[2] = 1;
  font.glyphBox[3] = 1;
  font.glyphBits = {0x80, 0, 0, 0};

  // A factor of zero, of either sign, counts as 1, so the glyph comes back at its own size.
  GScaledFont unscaled(&font, 0.0f, -0.0f);
  EXPECT_EQ(1.0f, unscaled.GetXFactor());
  EXPECT_EQ(1.0f, unscaled.GetYFactor());
  std::unique_ptr<GTableData> block;
  int16_t box[4];
  EXPECT_EQ(4u, unscaled.GetGlyphBitmap(7, 0, box, &block));
  EXPECT_EQ(1, box[2]);

  GScaledFont doubled(&font, 2.0f, 2.0f);
  ASSERT_EQ(8u, doubled.GetGlyphBitmap(7, 0, box, &block));
  ASSERT_NE(block, nullptr);
  // The single pixel 0x80 becomes two pixels, 0xC0, on two rows. Rows take 4 bytes, which makes 8
  // bytes in total.
  EXPECT_EQ((std::vector<uint8_t>{0xC0, 0, 0, 0, 0xC0, 0, 0, 0}),
            std::vector<uint8_t>(block->GetData(), block->GetData() + 8));
  // The origin doubles from 3, -5 to 6, -10 and the height from 1 to 2. The width is given as 32,
  // the full 4-byte row in bits, not the 2 pixels in use.
  EXPECT_EQ((std::vector<int16_t>{6, -10, 32, 2}), std::vector<int16_t>(box, box + 4));

  // Unequal factors would expose a horizontal value scaled by the vertical factor or the other way
  // round.
  GScaledFont wide(&font, 1.5f, 0.5f);
  EXPECT_EQ(50, wide.GetEmHeight());  // 100 x 0.5
  GFontDescription d;
  wide.GetDescription(&d);
  EXPECT_EQ(40, d.ascent);
  EXPECT_EQ(10, d.internalLeading);
  EXPECT_EQ(60, d.averageWidth);
  EXPECT_EQ(135, d.maximumWidth);
  EXPECT_EQ(32, wide.GetFirstChar());
}

}  // namespace
