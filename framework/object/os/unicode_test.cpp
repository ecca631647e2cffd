#include "framework/object/os/unicode.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConversion, AsciiAndAnsi) {
  RWCString narrow;
  ToNarrowString(RWWString(u"plain"), narrow);
  EXPECT_EQ(RWCString("plain"), narrow);
  ToNarrowString(RWWString(u"caf\u00e9 \u20ac \u4e00"), narrow);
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
  EXPECT_EQ(3, c.BytesToUnicode("a\x80z", out, 3));
  EXPECT_EQ(0x20AC, out[1]);
}

}  // namespace
