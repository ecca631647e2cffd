// The stored status record: the walk to the last VSTATUS or S value over
// exactly the stored bytes, and the digits the tray and duplex rules read.
#include "oem/oemui/vstatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VStatus, TheLastStatusValueOfTheStoredBytes) {
  const struct {
    std::string stored;
    bool found;
    std::string value;
  } cases[] = {
      {"PJL:1;VSTATUS:0123456789ABCD;", true, "0123456789ABCD"},
      // The last of VSTATUS and S wins; a value at the very end has no ";".
      {"VSTATUS:0123456789ABCD;S:0100800A000000", true, "0100800A000000"},
      {"S:1;VSTATUS:2", true, "2"},
      // Keys are taken exactly.
      {"XS:0100800A000000;vstatus:1;", false, ""},
      {"VSTATUS", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    // Exactly the stored bytes, with no terminator behind them.
    const std::vector<uint8_t> bytes(c.stored.begin(), c.stored.end());
    std::string value;
    EXPECT_EQ(FindVStatusValue(bytes.data(), bytes.size(), &value), c.found) << c.stored;
    EXPECT_EQ(value, c.value) << c.stored;
  }
}

TEST(VStatus, TheRecordsDigits) {
  const struct {
    std::string value;
    int version, d3, d6;
  } cases[] = {
      {"0123456789ABCD", 0x01, 4, 7}, {"0100800A000000", 0x01, 8, 10},
      {"0100800a", 0x01, 8, 10},      {"04", 0x04, 0, 0},
      {"zz00x00G", 0, 0, 0},
  };
  for (const auto& c : cases) {
    VStatusRecord r;
    ParseVStatusValue(c.value, &r);
    EXPECT_EQ(r.version, c.version) << c.value;
    EXPECT_EQ(r.digit[2], c.d3) << c.value;
    EXPECT_EQ(r.digit[5], c.d6) << c.value;
  }
}

}  // namespace
