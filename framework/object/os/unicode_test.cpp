/*
 * Checks the conversion functions and GIconvCodePageConverter against known characters, using the
 * host's iconv tables. No code page is set, so the ANSI cases rely on the CP1252 default. The
 * converter is built directly, which leaves the OS factory and the process-wide instance out of
 * these tests.
 */
#include "framework/object/os/unicode.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConversion, AsciiAndAnsi) {
  RWCString narrow;
  ToNarrowString(RWWString(u"plain"), narrow);
  EXPECT_EQ(RWCString("plain"), narrow);
  ToNarrowString(RWWString(u"caf\u00e9 \u20ac \u4e00"), narrow);
  // The Euro sign becomes 0x80 in CP1252, and the Chinese character, which it lacks, costs just
  // one question mark.
  EXPECT_EQ(RWCString("caf\xe9 \x80 ?"), narrow);
  RWWString wide;
  ToWideString(RWCString("caf\xe9 \x80"), wide);
  EXPECT_EQ(RWWString(u"caf\u00e9 \u20ac"), wide);
}

TEST(CodePageConverter, EastAsianCodeTypes) {
  GIconvCodePageConverter c;
  EXPECT_EQ(0x3042, c.ToUnicode(0x82A0, kCodeShiftJis));  // hiragana a
  EXPECT_EQ(0x82A0, c.FromUnicode(0x3042, kCodeShiftJis));
  EXPECT_EQ(0x4E00, c.ToUnicode(0xD2BB, kCodeGb1));
  EXPECT_EQ(0x0041, c.ToUnicode(0x41, kCodeUnicode));
  EXPECT_EQ(1, c.IsLeadByte(0x82, kCodeShiftJis));
  EXPECT_EQ(0, c.IsLeadByte(0x41, kCodeShiftJis));
  uint16_t out[8];
  // Three bytes give three characters, well within the eight provided; the middle one is the Euro
  // sign.
  EXPECT_EQ(3, c.BytesToUnicode("a\x80z", out, 3));
  EXPECT_EQ(0x20AC, out[1]);
}

// The symbol-set numbers of the single-byte Windows code pages convert
// both ways; none of their bytes leads a two-byte code, not even an
// unassigned one.
TEST(CodePageConverter, SingleByteSymbolSets) {
  GIconvCodePageConverter c;
  const struct {
    int type;
    uint16_t code, unicode;
  } cases[] = {{4, 0x80, 0x20AC},  {4, 0xE9, 0x00E9}, {5, 0xF8, 0x0159}, {6, 0xFD, 0x0131},
               {7, 0xC1, 0x0391},  {8, 0xE0, 0x05D0}, {9, 0xC7, 0x0627}, {12, 0xE0, 0x0105},
               {14, 0xC0, 0x0410}, {15, 0xA1, 0x0E01}};
  for (const auto& e : cases) {
    EXPECT_EQ(e.unicode, c.ToUnicode(e.code, e.type)) << e.type;
    EXPECT_EQ(e.code, c.FromUnicode(e.unicode, e.type)) << e.type;
  }
  EXPECT_EQ(0, c.ToUnicode(0x81, 4));  // unassigned in Windows Latin 1
  // A Cyrillic letter has no code in type 4, though type 14 converts it above.
  EXPECT_EQ(0, c.FromUnicode(0x0410, 4));
  // The byte fails to convert alone, so only the check on the code type keeps the answer at 0.
  EXPECT_EQ(0, c.IsLeadByte(0x81, 4));
  EXPECT_EQ(0, c.IsLeadByte(0xC0, 14));
}

}  // namespace
