// The debug window's record dumps: fields at their offsets, texts within
// their fields, nothing read past the record.
#include "toolbox/bus/debugdumps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/win32/window/winuser.h"
#include "toolbox/bus/debuglog.h"

namespace {

// Feeds hand-made record bytes to DumpQueryRecord and compares the text that lands in a real log
// control. Each test goes through Dump, which fills a buffer, sets chosen bytes, empties the
// shared log, dumps into it and reads the control's text back. SetUp must have made the log first,
// as the log drops text while it has no control.
class DebugDumpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    fParent = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(1, fLog.Create(fParent, nullptr));
  }
  void TearDown() override {
    fLog.Destroy();
    kvwin::ResetWindows();
  }
  // The dump of a record of exactly `size` bytes, each `fill` unless set.
  std::string Dump(uint16_t id, size_t size, uint8_t fill,
                   std::initializer_list<std::pair<size_t, uint8_t>> bytes = {}) {
    // The buffer has no spare bytes, so a read past `size` leaves the allocation, where a memory
    // checker can see it.
    auto record = std::make_unique<uint8_t[]>(size);
    std::fill(record.get(), record.get() + size, fill);
    for (const auto& [at, value] : bytes) record[at] = value;
    // One test calls Dump several times on the same log; without this each result would carry the
    // earlier ones.
    fLog.Clear();
    DumpQueryRecord(fLog, id, record.get(), size);
    const std::u16string text = kvwin::WindowText(fLog.Handle());
    return std::string(text.begin(), text.end());
  }
  HWND fParent = nullptr;
  CDebugLog fLog;
};

TEST_F(DebugDumpsTest, TextsEndAtTheirFieldsWithoutANul) {
  const std::string engine = Dump(116, 200, 'A');
  EXPECT_NE(std::string::npos, engine.find("LastJob:       \t" + std::string(44, 'A') + "\r\n"));
  EXPECT_NE(std::string::npos, engine.find("BlockMessage:  \t" + std::string(64, 'A') + "\r\n"));
  EXPECT_NE(std::string::npos, engine.find("PageCount:     \t1094795585\r\n"));  // 0x41414141
  // Offset 14 + 64 + 5 is index 5 of the third 32-byte part number, so that one alone shows five
  // letters.
  const std::string supplies = Dump(101, 168, 'B', {{14 + 32 * 2 + 5, 0}});
  EXPECT_NE(std::string::npos, supplies.find("PartNum: \t" + std::string(32, 'B') + "\r\n"));
  EXPECT_NE(std::string::npos, supplies.find("PartNum: \tBBBBB\r\n")) << "a NUL ends the text";
  const std::string panel = Dump(129, 42, 'C');
  EXPECT_EQ("Line1:\t" + std::string(20, 'C') + "\r\nLine2:\t" + std::string(21, 'C') + "\r\n",
            panel);
}

TEST_F(DebugDumpsTest, FieldsAtTheirOffsets) {
  // Supply info 2: levels are bytes 1-4, near expiry 16-bit at 10-16.
  EXPECT_EQ("Level:   \t50 65 90 100\r\nNear Expiry:   \t1 0 258 0\r\n",
            Dump(102, 20, 0, {{1, 50}, {2, 65}, {3, 90}, {4, 100}, {10, 1}, {14, 2}, {15, 1}}));
  // The tray is empty by bit 0x4 of byte 8 only.
  EXPECT_EQ("MediaSize:  \t3\r\nMediaType:  \t0\r\nIsTrayEmpty:\t1\r\n",
            Dump(127, 16, 0, {{2, 3}, {8, 0x04}}));
  // 0xFB is every bit except 0x04, so the other bits must not count as empty.
  EXPECT_EQ("MediaSize:  \t0\r\nMediaType:  \t0\r\nIsTrayEmpty:\t0\r\n",
            Dump(128, 16, 0, {{8, 0xFB}}));
  // Four 0xFF bytes from offset 4 read as a signed 32-bit -1.
  EXPECT_EQ("Battery Level: \t-1\r\nPower mode:    \t2\r\nPen Type:      \tK\r\n",
            Dump(143, 24, 0, {{4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}, {8, 2}, {12, 'K'}}));
  // 1024 bytes make 16 rows of 64, numbered 0 to 15: byte 64 opens row 1 and byte 1023 ends row
  // 15.
  const std::string nvram = Dump(125, 1024, 0, {{64, 0xAB}, {1023, 0x0F}});
  EXPECT_EQ(0u, nvram.find("Row 0\t:00 00 "));
  EXPECT_NE(std::string::npos, nvram.find("Row 1\t:ab 00 "));
  EXPECT_NE(std::string::npos, nvram.find("00 0f \r\n"));
  EXPECT_EQ(std::string::npos, nvram.find("Row 16"));
}

// A record shorter than its fields shows their labels without values.
TEST_F(DebugDumpsTest, AShortRecordIsReadOnlyWithinItsBytes) {
  EXPECT_EQ(
      "PageCount:     \t16843009\r\nIsReady:       \t257\r\nIsBusy:        \t\r\n"
      "BlockMessage:  \t\r\nCurrentJob:    \t\r\nPreviousJob:   \t\r\nLastJob:       \t\r\n",
      Dump(116, 10, 1));
  // One byte short of a full 64-byte row gives no row at all.
  EXPECT_EQ("", Dump(125, 63, 1));
  EXPECT_EQ(nullptr, QueryDumpHeading(300));
  EXPECT_STREQ("Supply info: ", QueryDumpHeading(101));
}

}  // namespace
