/*
 * Tests the font command expansion against a fake font, then the parsing of halftone patterns and
 * the lookup of printer description options. The font tests send a command through SendFontCmd to
 * a test device and compare the bytes that arrive. The other tests call the parsing and lookup
 * functions directly.
 */
#include "oem/render/fontcmd.h"

#include <gtest/gtest.h>

#include "oem/render/gpdoptions.h"
#include "oem/render/halftone.h"
#include "testing/oemdevice.h"

namespace {

// A device font of height 200 and width 7 that counts its queries.
struct TestFont {
  TestFont() {
    font.pfnGetInfo = &GetInfo;
    font.ulFontID = 5;
  }
  static BOOL GetInfo(PUNIFONTOBJ f, DWORD kind, PVOID data, DWORD size, DWORD* needed) {
    // The callback gets only the UNIFONTOBJ, so it casts back to the whole TestFont; this works
    // only while `font` is the first member.
    TestFont& self = *reinterpret_cast<TestFont*>(f);
    ++self.queries;
    auto* query = static_cast<GETINFO_STDVAR*>(data);
    // The query must be exactly 16 bytes: its size, a count of 1 and one id with its value.
    // Anything else is refused, so a malformed query makes the expansion fail.
    if (kind != UFO_GETINFO_STDVARIABLE || size != 16 || query->dwSize != 16 ||
        query->dwNumOfVariable != 1)
      return FALSE;
    *needed = 16;
    switch (query->StdVar[0].dwStdVarID) {
      case FNT_INFO_FONTHEIGHT:
        query->StdVar[0].lStdVariable = self.height;
        return TRUE;
      case FNT_INFO_FONTWIDTH:
        query->StdVar[0].lStdVariable = self.width;
        return TRUE;
    }
    return FALSE;
  }
  UNIFONTOBJ font{};  // first, so that the callback finds its font
  LONG height = 200;
  LONG width = 7;
  int queries = 0;
};

// Expands one command with a fresh font and device. On failure the bytes written are wrapped in
// "<fail:...>", so an expected "<fail:>" also proves that nothing was sent.
std::string Send(const std::string& command, bool* ok = nullptr) {
  KvOemTestDevice device;
  TestFont font;
  FINVOCATION invocation{DWORD(command.size()), reinterpret_cast<const BYTE*>(command.data())};
  bool result = SendFontCmd(device.Device(), &font.font, &invocation);
  if (ok) *ok = result;
  return result ? device.fBytes : "<fail:" + device.fBytes + ">";
}

// The failing rows matter as much as the others: in "ab#V#" the text and the height expand well
// before the lone "#", yet nothing of it is written.
TEST(SendFontCmd, Expansions) {
  struct Case {
    std::string command, out;
  } cases[] = {
      {"\x1b(s#HEIGHTV", "\x1b(s12.00V"},
      {"\x1b(s#HeightV", "\x1b(s12.00V"},
      {"\x1b(s#VHEIGHT", "\x1b(s12.00HEIGHT"},  // only #V is consumed
      {"\x1b(s#vv", "\x1b(s12.00v"},
      {"\x1b(s#hH", "\x1b(s8571.00H"},  // 600 x 100 / 7, rounded
      {"\x1b(s#HEIGH", "\x1b(s8571.00EIGH"},
      {"\x1b(10U", "\x1b(10U"},
      {"\x1b(s#Q", "<fail:>"},
      {"#", "<fail:>"},
      {"ab#V#", "<fail:>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.command), c.out) << c.command;
}

TEST(SendFontCmd, EmptyCommandWritesNothing) {
  KvOemTestDevice device;
  TestFont font;
  EXPECT_TRUE(SendFontCmd(device.Device(), &font.font, nullptr));
  // "#Q" would fail if it were read; the count of 0 must win over the pointer.
  FINVOCATION empty{0, reinterpret_cast<const BYTE*>("#Q")};
  EXPECT_TRUE(SendFontCmd(device.Device(), &font.font, &empty));
  EXPECT_EQ(device.fBytes, "");
  EXPECT_EQ(font.queries, 0);
}

// The expansion has 100 bytes of room: one more is refused whole.
TEST(SendFontCmd, OverlongExpansionFails) {
  // "#V" becomes the five bytes 12.00, so 95 + 5 = 100 just fits and 96 + 5 = 101 does not.
  std::string fits(95, 'x'), expanded(95, 'x'), over(96, 'x');
  fits.append("#V");
  expanded.append("12.00");  // 100 bytes
  over.append("#V");
  EXPECT_EQ(Send(fits), expanded);
  EXPECT_EQ(Send(over), "<fail:>");
  EXPECT_EQ(Send(std::string(100, 'y')), std::string(100, 'y'));
  EXPECT_EQ(Send(std::string(101, 'y')), "<fail:>");
  std::string many;
  // The limit applies to the expansion, not the command: 210 bytes come out of 60.
  for (int i = 0; i < 30; ++i) many += "#H";  // 30 x 7 bytes from 60 bytes of command
  EXPECT_EQ(Send(many), "<fail:>");
}

TEST(SendFontCmd, UnansweredVariableFails) {
  KvOemTestDevice device;
  TestFont font;
  // Refuses every query, unlike the null font below, which has no callback to ask.
  font.font.pfnGetInfo = [](PUNIFONTOBJ, DWORD, PVOID, DWORD, DWORD*) -> BOOL { return FALSE; };
  std::string command = "(s#VV";
  FINVOCATION invocation{DWORD(command.size()), reinterpret_cast<const BYTE*>(command.data())};
  EXPECT_FALSE(SendFontCmd(device.Device(), &font.font, &invocation));
  EXPECT_FALSE(SendFontCmd(device.Device(), nullptr, &invocation));
  EXPECT_EQ(device.fBytes, "");
}

TEST(HalftonePattern, FourByFourPattern) {
  std::u16string text = u"x[KVDither]1,0,2,3,255,256,-1,7,8,9,10,11,12,13,14,15,99[/KVDither]pad";
  std::vector<uint8_t> out;
  // Each value v is stored as the low byte of 256 - v: 1 gives 255, 255 gives 1, both 0 and 256
  // give 0, and -1 wraps to 1. The seventeenth value, 99, and the text outside the tags are
  // ignored.
  ASSERT_TRUE(ParseDitherPattern(text, 4, 4, 1, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 0, 254, 253, 1, 0, 1, 249, 248, 247, 246, 245, 244, 243,
                                       242, 241}));
}

TEST(HalftonePattern, RefusesAndLeavesThePatternAlone) {
  // A marker that each refused call must leave in place, so a caller keeps its earlier pattern.
  std::vector<uint8_t> out = {42};
  struct Case {
    const char* name;
    std::u16string text;
    DWORD width, height, count;
  } cases[] = {
      {"no open tag", u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16[/KVDither]", 4, 4, 1},
      {"no close tag", u"[KVDither]1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 4, 4, 1},
      {"too few values", u"[KVDither]1,2,3,4,5,6,7,8,9,10,11,12,13,14,15[/KVDither]", 4, 4, 1},
      {"text shorter than the pattern", u"[KVDither]1,2,3,4[/KVDither]", 6, 6, 1},
      {"close before open", u"[/KVDither][KVDither]1,2,3,4,5,6,7,8", 2, 2, 1},
      {"overflowing size", u"[KVDither]1[/KVDither]", 0x10000, 0x10000, 2},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseDitherPattern(c.text, c.width, c.height, c.count, out)) << c.name;
    EXPECT_EQ(out, std::vector<uint8_t>{42}) << c.name;
  }
}

TEST(HalftonePattern, SizesPadEachPatternToFourBytes) {
  EXPECT_EQ(DitherPatternSize(4, 4, 1), 16u);
  EXPECT_EQ(DitherPatternSize(3, 3, 2), 24u);  // 9 padded to 12, twice
  EXPECT_EQ(DitherPatternSize(5, 3, 3), 48u);
  // 0x10000 x 0x10000 is 2^32, one more than 32 bits can hold; the size comes back as 0 instead of
  // a wrapped number.
  EXPECT_EQ(DitherPatternSize(0x10000, 0x10000, 1), 0u);
  std::u16string text = u"[KVDither]1,2,3,4,5,6,7,8,9,10,11,12[/KVDither]";
  std::vector<uint8_t> out;
  ASSERT_TRUE(ParseDitherPattern(text, 3, 3, 1, out));  // 12 values for 9 cells
  EXPECT_EQ(out.size(), 12u);
  // The padding bytes take values from the text too: the twelfth is 12, stored as 256 - 12 = 244.
  EXPECT_EQ(out[11], 244);
}

TEST(GpdOptions, IndexIsTheLastEqualEntry) {
  EXPECT_EQ(OptionIndex("KVC9350", kPrinterCodeOptions), 5u);
  EXPECT_EQ(OptionIndex("COLOR_MODE", kColorModeOptions), 2u);
  EXPECT_EQ(OptionIndex("PDL_PCL3", kPdlOptions), 4u);
  EXPECT_EQ(OptionIndex("PDM_1200DPI", kMaxResolutionOptions), 4u);
  EXPECT_EQ(OptionIndex("KVJOBACCT_JOBACNT_TIMESTAMP", kJobAccountingOptions), 3u);
  EXPECT_EQ(OptionIndex("UTF8Subset", kPjlEncodingOptions), 4u);
  EXPECT_EQ(OptionIndex("POSTER_2", kPosterOptions), 0u);
  EXPECT_EQ(OptionIndex("utf8", kPjlEncodingOptions), std::nullopt);  // case counts
  EXPECT_EQ(OptionIndex("", kPosterOptions), std::nullopt);
  // "A" stands at 0 and at 2, and the later one is returned.
  const char* const doubled[] = {"A", "B", "A"};
  EXPECT_EQ(OptionIndex("A", doubled), 2u);
  EXPECT_STREQ(PjlEncodingName(3), "8bitEncoding");
  // An index past the names gives a fixed text, not a null pointer.
  EXPECT_STREQ(PjlEncodingName(9), "INVALID_KVENCODING");
}

// Features that cannot be read, even for a null device, give none or false, so callers need a
// default of their own.
TEST(GpdOptions, WithoutServicesEveryFeatureIsAbsent) {
  KvOemTestDevice device;
  EXPECT_EQ(ReadGpdOption(device.Device(), u"GraphicsMode"), std::nullopt);
  EXPECT_EQ(ReadGpdOptionIndex(device.Device(), u"KVPJLEncoding", kPjlEncodingOptions),
            std::nullopt);
  EXPECT_EQ(ReadGpdOption(nullptr, u"GraphicsMode"), std::nullopt);
  EXPECT_FALSE(HalftonePatternFromGpd(device.Device(), nullptr, 4, 4, 1));
}

}  // namespace
