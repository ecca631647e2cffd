// The status queries of a PML session over a fake channel: records filled
// from object rows, the expiry dates, the per-printer level caches and the
// status string's fallbacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "toolbox/bus/pmlfake.h"
#include "toolbox/bus/pmlsession.h"
#include "toolbox/bus/querytable.h"

namespace {

using pmltest::FakeEvents;
using pmltest::FakePMLChannel;
using pmltest::Id;

// 49 digits whose groups at 35, 39, 43 and 47 are the four levels.
std::string SupplyS(const char* g35, const char* g39, const char* g43, const char* g47) {
  // Each replace swaps two characters for two, so the length stays 49 and the later positions do
  // not shift. The groups are hexadecimal: "32" is a level of 50.
  std::string s(49, '0');
  s.replace(35, 2, g35);
  s.replace(39, 2, g39);
  s.replace(43, 2, g43);
  s.replace(47, 2, g47);
  return s;
}

class PMLQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvMachine::Get().Reset();
    fSession = Make("Corvid", &fChannel);
  }
  // Takes back the date a test has set, so that it does not reach the next test.
  void TearDown() override { KvMachineSetLocalTime(nullptr); }

  // The session is given the channel through its reference, and the test keeps a bare pointer to
  // change values and status later. That pointer is only good while the session lives. Sessions
  // made here share one event list and one object table.
  std::unique_ptr<CPMLSession> Make(const char* printer, FakePMLChannel** channel) {
    *channel = new FakePMLChannel;
    int ok = 0;
    auto session =
        std::make_unique<CPMLSession>(eStatus_NetworkPML, &fEvents, CIOChannelRef(*channel),
                                      CreatePMLCodec(eStatus_NetworkPML), fTable, &ok);
    EXPECT_EQ(1, ok);
    session->SetPrinterName(printer);
    return session;
  }
  Id RowId(int row) const { return {fTable[row].fId, fTable[row].fId + fTable[row].fIdLength}; }
  void SetWord(int row, uint32_t value) { fChannel->SetWord(RowId(row), value); }
  // A string object's value: its two-byte character set, then the text.
  void SetText(int row, const std::string& text) {
    Id bytes{0x01, 0x15};
    bytes.insert(bytes.end(), text.begin(), text.end());
    fChannel->fValues[RowId(row)] = bytes;
  }
  struct Answer {
    int fResult;
    std::vector<uint8_t> fRecord;
  };
  // The record is copied out because the query and its buffer end with this call. The size serves
  // both as the query's size and as the length of the copy, so it also decides whether Query
  // accepts the id.
  static Answer Ask(CPMLSession& session, uint16_t id, uint32_t size) {
    CQuery query(QueryRow{id, size, 0, 0});
    const int result = session.Query(&query, 0);
    return {result, std::vector<uint8_t>(query.Buffer(), query.Buffer() + size)};
  }
  Answer Ask(uint16_t id, uint32_t size) { return Ask(*fSession, id, size); }
  static uint16_t U16(const Answer& a, size_t at) {
    return static_cast<uint16_t>(a.fRecord[at] | (a.fRecord[at + 1] << 8));
  }
  static std::string Text(const Answer& a, size_t at) {
    // Reads up to the first zero byte, so comparing with it also checks the terminator.
    return reinterpret_cast<const char*>(a.fRecord.data() + at);
  }

  const PMLObjectEntry* fTable = PMLObjectTable(kPMLMib40000);
  FakeEvents fEvents;
  FakePMLChannel* fChannel = nullptr;
  // Declared last and so destroyed first, while the event list it was given a pointer to still
  // exists.
  std::unique_ptr<CPMLSession> fSession;
};

TEST_F(PMLQueryTest, SupplyInfoGivesPartNumbersAndExpiryDatesNearOnlyInTheLastTenDays) {
  SetWord(31, 1);
  // The four texts cover a full date, no "~", nothing after the "~" and a count of 0. The count
  // 3652 is ten years of 365 days plus the leap days of 1996 and 2000, which leads from 1 January
  // 1994 to the expected 1 January 2004.
  SetText(43, "K5128A~3652");
  SetText(46, "K5129A");
  SetText(49, "K5130A~");
  SetText(52, "K5131A~0");
  // Rows 42, 45, 48 and 51 get the kinds 1 to 4, expected at bytes 10 to 13.
  for (int i = 0; i < 4; ++i) SetWord(42 + 3 * i, 1 + i);
  // Counted back from 1 January 2004, 21 December is 11 days away and not near, 22 December is 10
  // days away and near, and 31 December is 1 day away. The expiry day itself no longer counts as
  // near. The third field of the time is the day of the week, left at 0.
  const struct {
    SYSTEMTIME fToday;
    uint16_t fNear;
  } cases[] = {{{2003, 12, 0, 21, 12, 0, 0, 0}, 0},
               {{2003, 12, 0, 22, 12, 0, 0, 0}, 1},
               {{2003, 12, 0, 31, 12, 0, 0, 0}, 1},
               {{2004, 1, 0, 1, 12, 0, 0, 0}, 0}};
  for (const auto& c : cases) {
    KvMachineSetLocalTime(&c.fToday);
    const Answer a = Ask(101, 168);
    ASSERT_EQ(1, a.fResult);
    EXPECT_EQ(c.fNear, U16(a, 2)) << c.fToday.wDay;
    EXPECT_EQ("K5128A", Text(a, 14));
    EXPECT_EQ((std::vector<uint16_t>{1, 1, 2004}),
              (std::vector<uint16_t>{U16(a, 142), U16(a, 150), U16(a, 158)}));
    // Without "~", with nothing after it or with a count of 0: no date.
    EXPECT_EQ("K5129A", Text(a, 46));
    EXPECT_EQ("K5130A", Text(a, 78));
    EXPECT_EQ("K5131A", Text(a, 110));
    for (int i = 1; i < 4; ++i) {
      EXPECT_EQ(0, U16(a, 2 + 2 * i));
      EXPECT_EQ(0, U16(a, 142 + 2 * i));
    }
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}),
              std::vector<uint8_t>(a.fRecord.begin() + 10, a.fRecord.begin() + 14));
  }
  // A part number that cannot be read answers 0.
  fChannel->fValues.erase(RowId(49));
  EXPECT_EQ(0, Ask(101, 168).fResult);
}

TEST_F(PMLQueryTest, LevelsComeFromTheObjectsAndElseFromEachPrintersOwnCache) {
  // The values are 0x700 plus 10, 20, 30 and 40. The expected record shows that only the low byte
  // gets through.
  for (int i = 0; i < 4; ++i) SetWord(71 + i, 0x100u * 7 + 10 * (i + 1));
  for (int i = 0; i < 4; ++i) SetWord(42 + 3 * i, 1);
  Answer a = Ask(102, 20);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ((std::vector<uint8_t>{0, 10, 20, 30, 40, 1, 1, 1, 1}),
            std::vector<uint8_t>(a.fRecord.begin(), a.fRecord.begin() + 9));

  // No level object answers: the status string, cached per printer.
  FakePMLChannel* other = nullptr;
  auto second = Make("Corvid Upstairs", &other);
  // With the values gone neither levels nor kinds can be read, which sends the query to the
  // fallback. The second channel never held values.
  fChannel->fValues.clear();
  fChannel->fStatus = "MODEL:Corvid;S:" + SupplyS("32", "41", "5A", "64") + ";";
  other->fStatus = "S:" + SupplyS("01", "02", "03", "04");
  // These two calls are needed for the steps below: they answer from the strings and leave the
  // levels in each printer's cache.
  EXPECT_EQ(1, Ask(102, 20).fResult);
  EXPECT_EQ(1, Ask(*second, 102, 20).fResult);
  // Printing: no string, but a queued job lets each cache answer.
  fChannel->fStatus.clear();
  other->fStatus.clear();
  // The cache holds levels by now, but without a queued job an empty status string means no
  // answer.
  EXPECT_EQ(0, Ask(102, 20).fResult);
  fChannel->fQueuedJob = other->fQueuedJob = 1;
  a = Ask(102, 20);
  ASSERT_EQ(1, a.fResult);
  // The hexadecimal groups 32, 41, 5A and 64 come back as decimal levels. The second printer still
  // gets its own 1 to 4, so the two caches did not mix.
  EXPECT_EQ((std::vector<uint8_t>{50, 65, 90, 100}),
            std::vector<uint8_t>(a.fRecord.begin() + 1, a.fRecord.begin() + 5));
  a = Ask(*second, 102, 20);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}),
            std::vector<uint8_t>(a.fRecord.begin() + 1, a.fRecord.begin() + 5));
}

TEST_F(PMLQueryTest, ThreeLevelsFallBackOnTheStatusStringOnlyWithoutModelText) {
  std::string s(40, '0');
  s.replace(19, 8, "01000000");
  // Overwrites the last two of the eight characters just placed at 19 to 26, giving "0100003C".
  // The 3C is the level expected at byte 12.
  s.replace(25, 2, "3C");
  fChannel->fStatus = "S:" + s;
  // Row 4 is readable while the level rows are not, so the answer is 1 with unknown marks although
  // a usable status string is set.
  SetText(4, "KV Corvid 4400");
  Answer a = Ask(154, 32);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ((std::vector<uint8_t>{0xFE, 0xFE, 0xFE}),
            std::vector<uint8_t>(a.fRecord.begin() + 12, a.fRecord.begin() + 15));
  // Without the model text the same query now reaches the status string.
  fChannel->fValues.clear();
  a = Ask(154, 32);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ(0x3C, a.fRecord[12]);
  EXPECT_EQ(0xFE, a.fRecord[14]);
  // One readable level is enough to stay with the objects: the other two are marked unknown, and
  // the 3C still in the status string is not used.
  SetWord(72, 55);
  a = Ask(154, 32);
  EXPECT_EQ((std::vector<uint8_t>{0xFE, 55, 0xFE}),
            std::vector<uint8_t>(a.fRecord.begin() + 12, a.fRecord.begin() + 15));
}

TEST_F(PMLQueryTest, RecordsOfSingleSteps) {
  // 122 alone writes only its text.
  Answer a = Ask(122, 200);
  ASSERT_EQ(1, a.fResult);
  // The whole record is compared, which shows that the step leaves the flags and the other fields
  // at 0.
  std::vector<uint8_t> expected(200, 0);
  std::copy_n("unsupported", 11, expected.begin() + 156);
  EXPECT_EQ(expected, a.fRecord);
  // 110 answers 1 with no flags when the model cannot be read; 111 does not.
  a = Ask(110, 240);
  EXPECT_EQ(1, a.fResult);
  EXPECT_EQ(0, U16(a, 4));
  EXPECT_EQ(0, Ask(111, 240).fResult);
  // None of the five steps can be read yet, the one case in which 109 fails. One readable row
  // below turns the answer into 1.
  EXPECT_EQ(0, Ask(109, 240).fResult);
  SetText(54, "KV3C41A0012");
  a = Ask(109, 240);
  EXPECT_EQ(1, a.fResult);
  EXPECT_EQ(1, U16(a, 4));
  EXPECT_EQ("KV3C41A0012", Text(a, 8));
  // Ids the session does not answer, and records of the wrong size.
  for (uint16_t id : {104, 115, 121, 125, 131, 150, 163, 99}) EXPECT_EQ(0, Ask(id, 240).fResult);
  // One byte less than 200 or one more than 20 is refused, since the size has to be exact.
  EXPECT_EQ(0, Ask(122, 199).fResult);
  EXPECT_EQ(0, Ask(102, 21).fResult);
}

TEST_F(PMLQueryTest, EngineAndTrayRecords) {
  SetWord(7, 1234);
  SetText(57, "Ready");
  SetText(58, "job 1");
  // Any nonzero value in row 6 clears the flag at 8. Row 0 fills the flag at 10 from its lowest
  // bit.
  SetWord(6, 0x4000);
  SetWord(0, 1);
  Answer a = Ask(116, 200);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ(1234, U16(a, 4));
  EXPECT_EQ(0, U16(a, 8));  // status bits set: not ready
  EXPECT_EQ(1, U16(a, 10));
  EXPECT_EQ("Ready", Text(a, 12));
  EXPECT_EQ("job 1", Text(a, 76));
  EXPECT_EQ("unsupported", Text(a, 156));
  // 118 alone with no status row: ready stays 1 and the step fails.
  fChannel->fValues.clear();
  // Rows 6 and 23 are both missing, so the flag keeps its starting value of 1 while the answer is
  // 0.
  a = Ask(118, 200);
  EXPECT_EQ(0, a.fResult);
  EXPECT_EQ(1, U16(a, 8));

  // Trays: the objects first, the S and Z values without them.
  SetWord(76, 2);
  SetWord(77, 1);
  // Row 78 is not set, so the answer comes from rows 76 and 77 alone: bit 1 of the value 2 gives 2
  // at byte 1, and the 1 is stored as it is at byte 2.
  a = Ask(158, 12);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ((std::vector<uint8_t>{0, 2, 1}),
            std::vector<uint8_t>(a.fRecord.begin(), a.fRecord.begin() + 3));
  fChannel->fValues.clear();
  // Neither objects nor a status string: the fallback has nothing to read and the query fails.
  EXPECT_EQ(0, Ask(158, 12).fResult);
  fChannel->fStatus = "S:000000CA;Z:001";
  a = Ask(158, 12);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 0, 1}),
            std::vector<uint8_t>(a.fRecord.begin(), a.fRecord.begin() + 5));
}

TEST_F(PMLQueryTest, FlagGroupsAndCounters) {
  // Each value sets one byte at its group's offset plus the bit number: row 28 gives 1 + 0, row 67
  // gives 5 + 1, row 27 gives 9 + 2, row 30 gives 13 + 0 and row 29 gives 13 + 3. The last two
  // land in the same group.
  SetWord(28, 0x1);
  SetWord(67, 0x2);
  SetWord(27, 0x4);
  SetWord(30, 0x1);
  SetWord(29, 0x8);
  Answer a = Ask(161, 18);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0}),
            a.fRecord);
  fChannel->fValues.erase(RowId(67));
  EXPECT_EQ(0, Ask(161, 18).fResult);

  // The 0x10000 lies above the 16 bits that are stored, so just 0, 100, 200 and 300 are expected.
  for (int i = 0; i < 4; ++i) SetWord(79 + i, 0x10000u + 100 * i);
  a = Ask(162, 12);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ((std::vector<uint16_t>{0, 100, 200, 300}),
            (std::vector<uint16_t>{U16(a, 2), U16(a, 4), U16(a, 6), U16(a, 8)}));
}

TEST_F(PMLQueryTest, TheStatusStringWholeStaysInItsRecord) {
  // Longer than the 256 bytes the query asks for. The channel cuts the text, the length reads 256,
  // and the terminator at byte 257 keeps the length field out of the text.
  fChannel->fStatus = std::string(300, 'x');
  Answer a = Ask(136, 262);
  ASSERT_EQ(1, a.fResult);
  EXPECT_EQ(256, U16(a, 258));
  EXPECT_EQ(std::string(256, 'x'), Text(a, 1));
  fChannel->fStatus.clear();
  EXPECT_EQ(0, Ask(136, 262).fResult);
}

}  // namespace
