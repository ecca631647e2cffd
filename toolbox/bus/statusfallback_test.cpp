// The fallback on the device status string over a channel that has no PML
// transport: the cached levels, the queued job, the flags.
#include "toolbox/bus/statusfallback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/registry/machine.h"
#include "toolbox/bus/inklevelcache.h"
#include "toolbox/bus/iochannel.h"

namespace {

// A channel whose status text, readability, reported length and job are set by the test. Transact
// gives 0, so no answer can come from PML.
class StatusOnlyChannel : public CIOChannel {
 public:
  StatusOnlyChannel() : CIOChannel("USB001") {}
  int Transact(CIORequest*) override { return 0; }
  int ReadStatus(char* buffer, uint32_t capacity, uint32_t* length, const char*) override {
    ++fReads;
    if (!fReadable) return 0;
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(fText.size()), capacity);
    std::memcpy(buffer, fText.data(), n);
    *length = fReportedLength ? fReportedLength : n;
    return 1;
  }
  int HasQueuedJob() override { return fJob; }

  std::string fText;
  bool fReadable = true;
  // Zero reports the number of bytes copied; any other value is reported in its place, whatever
  // was copied.
  uint32_t fReportedLength = 0;
  int fJob = 0;
  int fReads = 0;
};

// 49 digits whose groups at 35, 39, 43 and 47 read 32, 41, 5A and 64.
std::string SupplyS() {
  std::string s(49, '0');
  s.replace(35, 2, "32");
  s.replace(39, 2, "41");
  s.replace(43, 2, "5A");
  s.replace(47, 2, "64");
  return s;
}

class StatusFallbackTest : public ::testing::Test {
 protected:
  // Runs after the members are built and before the test body, so no test sees the levels another
  // one cached.
  void SetUp() override { KvMachine::Get().Reset(); }
  StatusOnlyChannel fChannel;
  CInkLevelCache fCache{kInkLevelKeySupply, "Corvid"};
};

TEST_F(StatusFallbackTest, LevelsFromTheSValueAreCachedForAQueuedJob) {
  fChannel.fText = "MODEL:Corvid;S:" + SupplyS() + ";";
  uint8_t record[20] = {};
  ASSERT_EQ(1, AnswerFromInkLevelCache(&fChannel, fCache, InkLevelLayout::kSupply, record));
  // The cached text has the groups in reverse order, 64 first, while the record starts with the
  // lowest: 32, 41, 5A and 64 in hex are 50, 65, 90 and 100.
  EXPECT_EQ("645A4132", fCache.Read(9));
  EXPECT_EQ((std::vector<uint8_t>{0, 50, 65, 90, 100, 0}),
            std::vector<uint8_t>(record, record + 6));

  // The printer prints: no string. Without a job nothing; with one the
  // cached levels.
  fChannel.fText.clear();
  uint8_t busy[20] = {};
  EXPECT_EQ(0, AnswerFromInkLevelCache(&fChannel, fCache, InkLevelLayout::kSupply, busy));
  // The refused call must not have written to the record.
  EXPECT_EQ(0, busy[1]);
  fChannel.fJob = 1;
  EXPECT_EQ(1, AnswerFromInkLevelCache(&fChannel, fCache, InkLevelLayout::kSupply, busy));
  EXPECT_EQ(100, busy[4]);
  // A failed read is treated like an empty string: the queued job still lets the cache answer.
  fChannel.fReadable = false;
  EXPECT_EQ(1, AnswerFromInkLevelCache(&fChannel, fCache, InkLevelLayout::kSupply, busy));
  // Without a channel no job can be asked for, so even filled levels give 0.
  EXPECT_EQ(0, AnswerFromInkLevelCache(nullptr, fCache, InkLevelLayout::kSupply, busy));
}

TEST_F(StatusFallbackTest, AStringWithoutAnSValueKeepsTheCache) {
  fCache.Write("01020304");
  fChannel.fText = "MODEL:Corvid;Z:0101";
  uint8_t record[20] = {};
  // The string is not empty, so no job is needed. The last pair of the cached text, 04, lands in
  // byte 1.
  EXPECT_EQ(1, AnswerFromInkLevelCache(&fChannel, fCache, InkLevelLayout::kSupply, record));
  EXPECT_EQ("01020304", fCache.Read(9));
  EXPECT_EQ(4, record[1]);
}

TEST_F(StatusFallbackTest, TheTwoLevelLayoutWritesNothingWhenInvalid) {
  const CInkLevelCache cache(kInkLevelKeyTwo, "Corvid");
  cache.Write("1122");
  // All zeros fail the layout's validity test, so the call must return before it writes to the
  // cache.
  fChannel.fText = "S:" + std::string(35, '0');
  uint8_t record[8] = {};
  EXPECT_EQ(0, AnswerFromInkLevelCache(&fChannel, cache, InkLevelLayout::kTwo, record));
  EXPECT_EQ("1122", cache.Read(5));
  std::string s = std::string(35, '0');
  // The level is in the last two digits of each group of eight: 3C and 5A.
  s.replace(19, 8, "2000003C");
  s.replace(27, 8, "2000005A");
  fChannel.fText = "S:" + s;
  EXPECT_EQ(1, AnswerFromInkLevelCache(&fChannel, cache, InkLevelLayout::kTwo, record));
  EXPECT_EQ(0x3C, record[2]);
  EXPECT_EQ(0x5A, record[4]);
}

TEST_F(StatusFallbackTest, TheThreeLevelLayout) {
  const CInkLevelCache cache(kInkLevelKeyThree, "Corvid");
  std::string s = std::string(35, '0');
  // The same group position as in the two-level layout, but here its level 3C is expected in byte
  // 12.
  s.replace(19, 8, "0100003C");
  fChannel.fText = "S:" + s;
  uint8_t record[32] = {};
  EXPECT_EQ(1, AnswerFromInkLevelCache(&fChannel, cache, InkLevelLayout::kThree, record));
  EXPECT_EQ(0x3C, record[12]);
  EXPECT_EQ(0xFE, record[14]);
}

TEST_F(StatusFallbackTest, FlagsFromTheStringAlone) {
  uint8_t record[16] = {};
  fChannel.fText = "";
  EXPECT_EQ(0, AnswerFromDeviceStatus(&fChannel, 146, record));
  fChannel.fText = "S:00008003;Z:001";
  EXPECT_EQ(1, AnswerFromDeviceStatus(&fChannel, 146, record));
  EXPECT_EQ(1, record[8]);
  uint8_t trays[12] = {};
  fChannel.fText = "S:000000CA;Z:001";
  // The call succeeds only while the string is readable; the tray values come from the S and Z
  // values together.
  EXPECT_EQ(1, AnswerFromDeviceStatus(&fChannel, 158, trays));
  EXPECT_EQ(1, trays[1]);
  EXPECT_EQ(2, trays[2]);
  EXPECT_EQ(1, trays[4]);
  // An id without an answer of its own gives 0 although the string can be read.
  EXPECT_EQ(0, AnswerFromDeviceStatus(&fChannel, 125, trays));
}

TEST_F(StatusFallbackTest, ALengthPastTheBufferIsCutToIt) {
  fChannel.fText = "S:" + std::string(400, '7');
  // The fake copies at most 256 bytes but claims 5000. Without the cut the terminator would be
  // written far behind the work buffer.
  fChannel.fReportedLength = 5000;
  DeviceStatusValues values;
  ASSERT_TRUE(ReadDeviceStatus(&fChannel, &values));
  // The S value is cut a second time, to its own field less the terminator.
  EXPECT_EQ(std::string(kStatusValueField - 1, '7'), values.fS);
}

}  // namespace
