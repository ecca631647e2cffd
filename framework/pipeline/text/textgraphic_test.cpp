// Text-string graphics: building from positions and from byte strings,
// lead bytes, user-defined characters, spacing and the stored form.
#include "framework/pipeline/text/textgraphic.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/pipeline/text/textjustification.h"
#include "testing/fonttest.h"
#include "testing/pipetest.h"
#include "testing/recordingperipheral.h"
#include "testing/testjobstate.h"

using namespace pipetest;
using namespace fonttest;

namespace {

// Reads through CharAt, so strings with 1-byte and 2-byte characters compare alike as 16-bit
// values.
std::vector<uint16_t> Codes(const GTextString& t) {
  std::vector<uint16_t> out;
  for (uint32_t i = 0; i < t.GetLength(); ++i) out.push_back(t.CharAt(i));
  return out;
}

// Holds one entry for each counted character, so comparing the vector checks the count and the
// advances together.
std::vector<int16_t> Xs(const GTextEscapements& e) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < e.GetCount(); ++i) out.push_back(e.GetX(i));
  return out;
}

// A font that measures every code as code / 10 and is not rotated.
std::unique_ptr<TestFont> MeasuringFont(TestFontImp** impOut = nullptr) {
  TestMetrics* metrics = nullptr;
  auto* imp = MakeImp(&metrics, Description(0, 0xFFFF, 32));
  for (uint32_t c = 0; c < 0x10000; c += 1) {
    // Only the codes the tests measure get a width: 0x41 gives 6, 0x82 gives 13 and 0x82A0 (33440)
    // gives 3344.
    if (c < 0x100 || c == 0x82A0) metrics->widths[c] = static_cast<int32_t>(c / 10);
  }
  // The raw pointer lets a test inspect the implementation after the font itself has moved into a
  // graphic.
  if (impOut) *impOut = imp;
  return std::make_unique<TestFont>(imp, nullptr);
}

// The ranges are inclusive at both ends. Encodings 4 and 16 list none, so all their 256 bytes must
// answer 0.
TEST(LeadBytes, EveryCodePageTable) {
  struct Case {
    int32_t encoding;
    std::vector<std::pair<int, int>> ranges;
  } cases[] = {
      {17, {{0x81, 0x9F}, {0xE0, 0xFC}}},
      {18, {{0xA1, 0xFE}}},
      {20, {{0xA1, 0xFE}}},
      {19, {{0x81, 0xFE}}},
      {21, {{0x81, 0xFE}}},
      {23, {{0x81, 0xFE}}},
      {22, {{0x84, 0xF9}}},
      {4, {}},
      {16, {}},
  };
  for (const Case& c : cases) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
      bool lead = false;
      for (auto [lo, hi] : c.ranges) lead = lead || (b >= lo && b <= hi);
      EXPECT_EQ(lead ? 1 : 0, GTextStringGraphic::IsLeadByte(c.encoding, static_cast<uint8_t>(b)))
          << "encoding " << c.encoding << " byte " << b;
    }
  }
}

// 0x82 is a lead byte of encoding 17, so it joins 0xA0 into one character, while 0x41 stands
// alone. One pair is enough to give the whole string 2-byte characters. The advances are 3 + 4 = 7
// and 5, in total 12.
TEST(TextGraphic, BytesOfAnEastAsianEncoding) {
  const uint8_t bytes[] = {0x82, 0xA0, 0x41};
  const int16_t widths[] = {3, 4, 5};
  GTextStringGraphic g(MeasuringFont(), 17, bytes, widths, 1, 3, {7, 8}, nullptr, nullptr);
  EXPECT_EQ(2, g.GetText()->GetCharSize());
  EXPECT_EQ((std::vector<uint16_t>{0x82A0, 0x41}), Codes(*g.GetText()));
  EXPECT_EQ((std::vector<int16_t>{7, 5}), Xs(*g.GetEscapements()));  // a pair has both widths
  EXPECT_EQ(12, g.GetWidth());
  EXPECT_EQ(1, g.GetTextFlag());
  EXPECT_EQ((GShortPoint{7, 8}), g.GetOrigin());

  // With no byte after it, 0x82 stays a character of its own. As no pair is formed, the characters
  // remain 1 byte wide and the input can be viewed without conversion.
  const uint8_t trailing[] = {0x41, 0x82};  // a lone lead byte at the end
  GTextStringGraphic t(MeasuringFont(), 17, trailing, nullptr, 0, 2, {}, nullptr, nullptr);
  EXPECT_EQ(1, t.GetText()->GetCharSize());
  EXPECT_EQ(trailing, t.GetText()->GetChars());                       // in place
  EXPECT_EQ((std::vector<int16_t>{6, 13}), Xs(*t.GetEscapements()));  // measured by the font
}

TEST(TextGraphic, SixteenBitInput) {
  // Both codes fit in a byte, so the 16-bit input is narrowed to 1-byte characters.
  const uint16_t narrow[] = {0x41, 0xFF};
  GTextStringGraphic n(MeasuringFont(), 16, narrow, nullptr, 0, 2, {}, nullptr, nullptr);
  EXPECT_EQ(1, n.GetText()->GetCharSize());
  EXPECT_EQ((std::vector<uint16_t>{0x41, 0xFF}), Codes(*n.GetText()));
  // A single code above 0xFF keeps the string at 2 bytes a character, and the graphic then views
  // the caller's array. The width is 6 + 3344 = 3350.
  const uint16_t wide[] = {0x41, 0x82A0};
  GTextStringGraphic w(MeasuringFont(), 16, wide, nullptr, 0, 2, {}, nullptr, nullptr);
  EXPECT_EQ(2, w.GetText()->GetCharSize());
  EXPECT_EQ(wide, w.GetText()->GetChars());
  EXPECT_EQ(static_cast<int16_t>(6 + 0x82A0 / 10), w.GetWidth());
}

TEST(TextGraphic, JustificationAddsExtraSpacing) {
  // The character extra is constant, so each letter grows by 1 to 11. Breaks do not add the
  // character extra here (the last argument is 0), so the space grows by 10 only, to 20. The total
  // is 11 + 20 + 11 = 42.
  GJustificationRecord character;
  character.base = 1;
  GJustificationRecord breaks;
  breaks.base = 10;
  breaks.count = 5;
  breaks.divisor = 1;
  GTextJustification justification(character, breaks, 1, 0);
  const uint8_t bytes[] = {'a', ' ', 'b'};
  const int16_t widths[] = {10, 10, 10};
  GTextStringGraphic g(MeasuringFont(), 4, bytes, widths, 0, 3, {}, &justification, nullptr);
  EXPECT_EQ((std::vector<int16_t>{11, 20, 11}), Xs(*g.GetEscapements()));
  EXPECT_EQ(42, g.GetWidth());
  EXPECT_EQ(10, widths[1]);  // the caller's widths stay as they were
  // The sum is 16-bit arithmetic.
  const int16_t big[] = {30000, 30000};
  // 30000 + 30000 = 60000 does not fit in a signed 16-bit width and wraps to 60000 - 65536 =
  // -5536.
  GTextStringGraphic wrap(MeasuringFont(), 4, bytes, big, 0, 2, {}, nullptr, nullptr);
  EXPECT_EQ(static_cast<int16_t>(60000), wrap.GetWidth());
}

TEST(TextGraphic, FromPositions) {
  const uint16_t chars[] = {1, 2, 3};
  // The x differences are 17 - 10 = 7 and 30 - 17 = 13. The last character has no following
  // position, so its advance is 0.
  const GShortPoint along[] = {{10, 5}, {17, 5}, {30, 5}};
  GTextStringGraphic g(MeasuringFont(), chars, 1, 16, along, 0, 3, nullptr);
  EXPECT_EQ((GShortPoint{10, 5}), g.GetOrigin());
  EXPECT_EQ(0, g.GetWidth());
  EXPECT_EQ((std::vector<int16_t>{7, 13, 0}), Xs(*g.GetEscapements()));
  EXPECT_EQ(nullptr, g.GetEscapements()->GetYArray());  // no y movement
  EXPECT_NE(chars, g.GetText()->GetChars());            // copied
  // Movement along y alone: the x array is left out, and the first y advance is -4 - 0 = -4.
  const GShortPoint down[] = {{0, 0}, {0, -4}};
  GTextStringGraphic d(MeasuringFont(), chars, 0, 16, GPointList{down, 2, 0}, 0, 2, nullptr);
  EXPECT_EQ(nullptr, d.GetEscapements()->GetXArray());
  EXPECT_EQ(-4, d.GetEscapements()->GetY(0));
  EXPECT_EQ(chars, d.GetText()->GetChars());  // viewed
}

// The cases probe the edges of the ranges. For encoding 16, 0xEDE7 is the last code inside and
// 0xEDE8 the first outside. For encoding 19 the second byte decides as well: 0xAAA1 is inside but
// 0xAA40 is not, and 0xA17F falls in a gap between 0xA140 and 0xA1A0.
TEST(TextGraphic, UserDefinedCharacters) {
  struct Case {
    int32_t encoding;
    uint16_t code;
    int32_t want;
  } cases[] = {
      {16, 0xE000, 1}, {16, 0xEDE7, 1}, {16, 0xEDE8, 0}, {17, 0xF040, 1}, {17, 0xF9FD, 0},
      {18, 0xAA41, 1}, {18, 0xF8A0, 0}, {19, 0xA140, 1}, {19, 0xA17F, 0}, {19, 0xA1A0, 1},
      {19, 0xAAA1, 1}, {19, 0xAA40, 0}, {19, 0xFEFE, 1}, {21, 0xC9A1, 1}, {21, 0xFEA0, 0},
      {23, 0x8E40, 1}, {23, 0xA140, 0}, {23, 0xFA40, 1}, {20, 0xE000, 0}, {4, 0xE000, 0},
  };
  for (const Case& c : cases) {
    // The code under test comes second, so the search has to go on past an ordinary first
    // character. No font is needed for it.
    const uint16_t chars[] = {0x41, c.code};
    const GShortPoint at[] = {{0, 0}, {0, 0}};
    GTextStringGraphic g(nullptr, chars, 0, c.encoding, at, 0, 2, nullptr);
    EXPECT_EQ(c.want, g.HasUserDefinedChars()) << c.encoding << " " << std::hex << c.code;
  }
  const uint16_t narrow[] = {0xE0};  // stored with 1-byte characters
  GTextStringGraphic single(nullptr, 16, narrow, nullptr, 0, 1, {}, nullptr, nullptr);
  EXPECT_EQ(0, single.HasUserDefinedChars());  // 1-byte characters never are
}

TEST(TextGraphic, ContainsAnyChar) {
  const uint16_t chars[] = {5, 40, 7};
  const GShortPoint at[] = {{0, 0}, {0, 0}, {0, 0}};
  GTextStringGraphic g(nullptr, chars, 0, 16, at, 0, 3, nullptr);
  // The first value is the count, not a character. This list matches through 7, while the next one
  // holds 6 and 41, close neighbours of 5 and 40 that must not match. An empty list and a null
  // list both give 0.
  const uint16_t hit[] = {3, 1, 7, 100};
  const uint16_t miss[] = {2, 6, 41};
  const uint16_t none[] = {0};
  EXPECT_EQ(1, g.ContainsAnyChar(hit));
  EXPECT_EQ(0, g.ContainsAnyChar(miss));
  EXPECT_EQ(0, g.ContainsAnyChar(none));
  EXPECT_EQ(0, g.ContainsAnyChar(nullptr));
}

TEST(TextGraphic, MakeOwnCopySecuresGlyphsAndOwnsEverything) {
  TestFontImp* imp = nullptr;
  auto font = MeasuringFont(&imp);
  imp->kind = 1;
  std::vector<uint8_t> bytes = {'h', 'i'};
  std::vector<int16_t> widths = {4, 6};
  GTextStringGraphic g(std::move(font), 4, bytes.data(), widths.data(), 0, 2, {}, nullptr, nullptr);
  EXPECT_EQ(1, g.MakeOwnCopy());
  EXPECT_EQ((std::vector<int32_t>{1}), imp->secured);  // kind 1 secures with size 1
  // Assigning the same number of elements reuses the vectors' storage, so a graphic that still
  // viewed the buffers would now show 'x' and zero advances.
  bytes.assign(2, 'x');
  widths.assign(2, 0);
  EXPECT_EQ((std::vector<uint16_t>{'h', 'i'}), Codes(*g.GetText()));
  EXPECT_EQ((std::vector<int16_t>{4, 6}), Xs(*g.GetEscapements()));

  RecordingPeripheral device;
  g.Accept(&device);
  EXPECT_EQ((std::vector<std::string>{"DrawTextString"}), device.Log());
  EXPECT_TRUE(g.IsKindOf(804) && g.IsKindOf(602) && g.IsKindOf(601) && !g.IsKindOf(651));
}

TEST(TextGraphic, CopyEqualityAndSetFont) {
  const uint8_t bytes[] = {'a', 'b'};
  const int16_t widths[] = {1, 2};
  GTextStringGraphic g(MeasuringFont(), 4, bytes, widths, 1, 2, {3, 4}, nullptr, nullptr);
  GTextStringGraphic copy(g);
  // The copy gets a font object of its own, but both fonts share one implementation.
  EXPECT_NE(g.GetFont(), copy.GetFont());
  EXPECT_EQ(g.GetFont()->GetImp(), copy.GetFont()->GetImp());
  EXPECT_TRUE(copy.IsEqualTo(&g));
  // Differs from g in the y of the origin alone, which is enough to make the graphics unequal.
  GTextStringGraphic moved(MeasuringFont(), 4, bytes, widths, 1, 2, {3, 5}, nullptr, nullptr);
  EXPECT_FALSE(moved.IsEqualTo(&g));
  GTextStringGraphic noFont(nullptr, 4, bytes, widths, 1, 2, {3, 4}, nullptr, nullptr);
  EXPECT_FALSE(noFont.IsEqualTo(&g));
  // The temporary pointer holds the font the graphic already owns. SetFont has to notice this, as
  // plain move assignment would delete the font and keep a dangling pointer.
  copy.SetFont(std::unique_ptr<GFont>(copy.GetFont()));  // the same object: kept
  EXPECT_NE(nullptr, copy.GetFont());
  copy.SetFont(nullptr);
  EXPECT_EQ(nullptr, copy.GetFont());
}

TEST(TextGraphic, StoredFormKeepsFieldsAndFindsTheFontInTheTable) {
  RegisterTestClasses();
  // The device and the table are locals reached through global state, so the end of the test has
  // to undo each registration before they go out of scope.
  TestJobState device(31);
  device.Register();
  TestFontTable table;
  CurrentTable() = &table;
  GFontTableLookup old = SetFontTableLookup(LookUpTable);

  TestFontImp* imp = nullptr;
  auto font = MeasuringFont(&imp);
  font->SetDevice(&device);
  const uint8_t bytes[] = {'o', 'k'};
  const int16_t widths[] = {-2, 9};
  GTextStringGraphic g(std::move(font), 4, bytes, widths, 1, 2, {-7, 12}, nullptr, nullptr);
  RWspace size = 0;
  auto read = RoundTripFile(g, &size);
  // The size announced by BinaryStoreSize must equal the bytes really written.
  EXPECT_EQ(g.BinaryStoreSize(), size);
  EXPECT_EQ((std::vector<int32_t>{2}), imp->secured);  // secured before writing
  ASSERT_NE(read, nullptr);
  // The advances -2 and 9 sum to 7, so a negative advance survives the round trip with its sign.
  EXPECT_EQ(7, read->GetWidth());
  EXPECT_EQ(1, read->GetTextFlag());
  EXPECT_EQ((GShortPoint{-7, 12}), read->GetOrigin());
  ASSERT_NE(read->GetFont(), nullptr);
  // The same implementation pointer shows that the font was found in the table and not rebuilt
  // from the stored bytes.
  EXPECT_EQ(imp, read->GetFont()->GetImp());
  EXPECT_TRUE(read->IsEqualTo(&g));

  // Saved while the table still holds the font, so only the restore below meets the empty table.
  const std::string saved = SaveBinary(&g);
  table.Clear();  // a table without the font: restored without implementation
  auto orphan = RestoreBinary<GTextStringGraphic>(saved);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(nullptr, orphan->GetFont()->GetImp());
  EXPECT_EQ((std::vector<uint16_t>{'o', 'k'}), Codes(*orphan->GetText()));

  // Without font, text and escapements the three references are stored as nil and read back as
  // null.
  GTextStringGraphic empty;
  auto none = RoundTripFile(empty, &size);
  EXPECT_EQ(empty.BinaryStoreSize(), size);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(nullptr, none->GetFont());
  EXPECT_EQ(nullptr, none->GetText());

  SetFontTableLookup(old);
  CurrentTable() = nullptr;
  TestJobState::UnregisterAll();
}

}  // namespace
