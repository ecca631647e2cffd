// The device status string's S and Z values, their hexadecimal readings,
// the cached level texts and the answers drawn from the string alone.
#include "toolbox/bus/statusstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An S value of n zeros with the texts set at their positions.
std::string SValue(size_t n, std::initializer_list<std::pair<size_t, const char*>> at) {
  std::string s(n, '0');
  for (const auto& [position, text] : at) s.replace(position, std::strlen(text), text);
  return s;
}

uint16_t Word(const uint8_t* record, size_t at) {
  return static_cast<uint16_t>(record[at] | record[at + 1] << 8);
}

TEST(DeviceStatus, TokensAtColonsAndSemicolons) {
  const struct {
    const char* fText;
    const char* fS;
    const char* fZ;
  } cases[] = {
      {"MODEL:Corvid 4400;S:03A08C;Z:0101;", "03A08C", "0101"},
      {"::S:::;;77;Z;;5", "77", "5"},    // empty tokens are skipped
      {"Z:9;S:12;S:34;Z:8", "12", "9"},  // the first of each counts
      {"XS:12;s:34;S", "", ""},          // only a token that is "S" itself
      {"S:Z;Z:S", "Z", "S"},             // a value may look like a name
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fText);
    const DeviceStatusValues v = ParseDeviceStatus(c.fText, std::strlen(c.fText));
    EXPECT_STREQ(c.fS, v.fS);
    EXPECT_STREQ(c.fZ, v.fZ);
  }
  EXPECT_STREQ("", ParseDeviceStatus(nullptr, 10).fS);
}

TEST(DeviceStatus, ValuesAreCutToTheirFieldAndTheTextToItsLength) {
  const std::string longValue(300, '7');
  const std::string text = "S:" + longValue + ";Z:1";
  const DeviceStatusValues v = ParseDeviceStatus(text.c_str(), text.size());
  EXPECT_EQ(std::string(kStatusValueField - 1, '7'), v.fS);
  EXPECT_STREQ("1", v.fZ);
  // Not terminated within its length: nothing past it is read.
  const char unterminated[6] = {'S', ':', '1', '2', ';', 'Z'};
  EXPECT_STREQ("12", ParseDeviceStatus(unterminated, sizeof unterminated).fS);
  EXPECT_STREQ("1", ParseDeviceStatus("S:1234", 3).fS);
}

TEST(DeviceStatus, HexadecimalReadings) {
  const struct {
    const char* fValue;
    size_t fFrom, fEnd;
    uint32_t fWant;
  } cases[] = {
      {"1A2b", 0, SIZE_MAX, 0x1A2B},
      {"1A2G5", 0, SIZE_MAX, 0x1A2},  // up to the first non-digit
      {"x123", 0, SIZE_MAX, 0},       // none follows
      {"12", 2, SIZE_MAX, 0},         // at the end
      {"12", 40, SIZE_MAX, 0},        // past the end
      {"", 0, SIZE_MAX, 0},
      {"0123456789", 2, 4, 0x23},                 // up to the stated end
      {"123456789ABC", 0, SIZE_MAX, 0x56789ABC},  // the last eight digits
      {"0003A08C", 6, 7, 0x8},                    // a single digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fValue);
    EXPECT_EQ(c.fWant, StatusHexNumber(c.fValue, c.fFrom, c.fEnd));
  }
  EXPECT_EQ(0xCu, StatusHexDigit("0003A08C", 7));
  EXPECT_EQ(0u, StatusHexDigit("0003A08C", 8));
  EXPECT_EQ(0u, StatusHexNumber(nullptr, 0));
}

// 49 digits whose groups at 35, 39, 43 and 47 read 32, 41, 5A and 64.
TEST(InkLevelCache, SupplyLevelsFromTheSValue) {
  const std::string s = SValue(49, {{35, "32"}, {39, "41"}, {43, "5A"}, {47, "64"}});
  const std::string text = SupplyLevelText(s.c_str());
  EXPECT_EQ("645A4132", text);
  uint8_t record[20] = {};
  StoreSupplyLevels(CachedLevelNumber(text.c_str(), kSupplyLevelReadSize), record);
  EXPECT_EQ(50, record[1]);
  EXPECT_EQ(65, record[2]);
  EXPECT_EQ(90, record[3]);
  EXPECT_EQ(100, record[4]);
  EXPECT_EQ(0, record[0]);
  EXPECT_EQ(0, record[5]);
  // Seven bits a level: the top bit of each byte is dropped.
  StoreSupplyLevels(0xFFFFFFFF, record);
  EXPECT_EQ(0x7F, record[4]);
  // A short value gives what it has.
  EXPECT_EQ("", SupplyLevelText("0123"));
  EXPECT_EQ("6", SupplyLevelText(SValue(36, {{35, "6"}}).c_str()));
}

TEST(InkLevelCache, CachedTextsThatAreNotLevels) {
  const struct {
    const char* fText;
    uint32_t fWant;
  } cases[] = {
      {"", 0},
      {"zz41", 0},
      {"645A4132FFFF", 0x645A4132},  // the buffer keeps eight characters
      {"41;", 0x41},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fWant, CachedLevelNumber(c.fText, 9)) << c.fText;
  EXPECT_EQ(0u, CachedLevelNumber("41", 0));
  EXPECT_EQ(0x4132u, CachedLevelNumber("41325A", kTwoLevelReadSize));
}

TEST(InkLevelCache, TwoLevelsNeedBothReadingsValid) {
  // y (19 to 26) and x (27 on, last eight digits 41-48) with bits of the mask.
  const std::string valid =
      SValue(49, {{19, "00080000"}, {25, "3C"}, {33, "5A"}, {41, "00080000"}});
  std::string text = "unchanged";
  ASSERT_TRUE(TwoLevelText(valid.c_str(), &text));
  EXPECT_EQ(valid.substr(33) + "3C", text);
  const std::string shortValid =
      SValue(35, {{19, "20000000"}, {25, "3C"}, {27, "20000000"}, {33, "5A"}});
  ASSERT_TRUE(TwoLevelText(shortValid.c_str(), &text));
  EXPECT_EQ("5A3C", text);
  uint8_t record[8] = {};
  StoreTwoLevels(CachedLevelNumber(text.c_str(), kTwoLevelReadSize), record);
  EXPECT_EQ(0x3C, Word(record, 2));
  EXPECT_EQ(0x5A, Word(record, 4));

  text = "unchanged";
  EXPECT_FALSE(TwoLevelText(SValue(35, {{19, "00040000"}, {27, "40000000"}}).c_str(), &text));
  EXPECT_FALSE(TwoLevelText(SValue(35, {{19, "20000000"}, {27, "C0070000"}}).c_str(), &text));
  EXPECT_FALSE(TwoLevelText("", &text));
  EXPECT_EQ("unchanged", text);
}

TEST(InkLevelCache, ThreeLevelsByTheLayoutBits) {
  const struct {
    const char* fY;  // positions 19 to 26, its low byte the group at 25
    const char* fX;  // positions 27 to 32
    const char* fWant;
  } cases[] = {
      {"0100003C", "000000", "FE3CFE"},
      {"4100003C", "010000", "213CFE"},  // the top bits are not the layout's
      {"0300003C", "000000", "FEFE3C"},
      {"0000003C", "3F0000", "21FEFE"},
      {"3F00003C", "000000", "FEFEFE"},
      {"0200003C", "000000", ""},  // unknown layout: the value is written empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fY);
    // x is read from 27 to the end (34): its low byte is the group at 33.
    const std::string s = SValue(35, {{19, c.fY}, {27, c.fX}, {33, "21"}});
    EXPECT_EQ(c.fWant, ThreeLevelText(s.c_str()));
  }
  uint8_t record[32] = {};
  StoreThreeLevels(CachedLevelNumber("FE3CFE", kThreeLevelReadSize), record);
  EXPECT_EQ(0x3C, record[12]);
  EXPECT_EQ(0xFE, record[13]);
  EXPECT_EQ(0xFE, record[14]);
}

TEST(DeviceStatus, AnswersFromTheStatusStringAlone) {
  const struct {
    const char* fS;
    const char* fZ;
    uint16_t fDuplex, fTray2;
    uint8_t fByte1, fByte2;
    uint16_t fWord4;
  } cases[] = {
      {"00008000", "000", 1, 0, 0, 0, 0}, {"00009003", "001", 0, 1, 0, 0, 1},
      {"000000AA", "", 0, 1, 0, 1, 0},  // position 6 wins over 7
      {"000000CC", "002", 0, 1, 1, 0, 0}, {"000000AC", "01", 0, 1, 2, 1, 0},
      {"000000CA", "", 0, 1, 1, 2, 0},    {"", "", 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fS);
    uint8_t duplex[16] = {}, tray2[16] = {}, trays[12] = {};
    StoreDuplexFlag(c.fS, duplex);
    StoreTray2Flag(c.fS, tray2);
    StoreTrayStatus(c.fS, c.fZ, trays);
    EXPECT_EQ(c.fDuplex, Word(duplex, 8));
    EXPECT_EQ(c.fTray2, Word(tray2, 8));
    EXPECT_EQ(c.fByte1, trays[1]);
    EXPECT_EQ(c.fByte2, trays[2]);
    EXPECT_EQ(c.fWord4, Word(trays, 4));
  }
}

}  // namespace
