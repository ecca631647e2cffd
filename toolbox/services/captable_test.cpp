// The model table read back from the library's resources.
#include "toolbox/services/captable.h"

#include <cstring>

#include "toolbox/services/servicestest.h"

namespace {

using kvservicestest::ServicesTest;

class CapTableTest : public ServicesTest {};

uint32_t Word(const std::vector<uint8_t>& bytes, size_t index) {
  const uint8_t* p = &bytes[index * 4];
  // The top byte is widened before the shift, because as an int a value such as the 0x90 of
  // 0x900000A3 would be shifted into the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST_F(CapTableTest, ListsTheSixRealNamesOfTheDeliveredBlock) {
  CISStringList names;
  // All six names come from strings 11600 to 11605 of one block, which is why each gives the same
  // base and capability record below.
  EXPECT_EQ(GetAllSupportedRealnames(&names), 6);
  const char* expected[] = {"kv corvid 4400",    "kv corvid 4400 PCL6",  "kv corvid 4400 PCL5c",
                            "kv corvid 4400 PS", "kv corvid 4400 PCL 6", "kv corvid 4400 PCL 5c"};
  ASSERT_EQ(names.Count(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_STREQ(names.Find(static_cast<unsigned char>(i + 1)), expected[i]);
  // Positions count from 1, so 7 is the first one past the end.
  EXPECT_EQ(names.Find(7), nullptr);
  for (const char* name : expected) {
    EXPECT_EQ(CToolboxCap::Instance()->GetPrinterBaseID(name), 11600) << name;
    EXPECT_EQ(GetMibTypeFromSPC(name), 0x40000u) << name;
  }
}

TEST_F(CapTableTest, LookupsAndTheirQuietFailures) {
  struct Case {
    const char* name;
    int item;
    DWORD offered;
    bool withBuffer;
    int result;
    DWORD size;
  };
  const Case cases[] = {
      {"kv corvid 4400 PCL6", kItemCapabilities, 80, true, 1, 80},
      {"kv corvid 4400 PCL6", kItemCapabilities, 80, false, 0, 80},  // asks the size
      {"KV CORVID 4400 PS", kItemCapabilities, 80, true, 1, 80},     // any letter case
      {"kv corvid 4400 PCL6", kItemCapabilities, 79, true, 0, 80},   // short buffer: not copied
      {"kv corvid 4400", kItemEvents, 0, false, 0, 1640},
      {"kv corvid 4400", kItemPictures, 8, true, 1, 8},
      {"kv corvid 4400", kItemResourceIds, 28, true, 1, 28},
      {"kv corvid 4400", kItemContents, 20, true, 1, 20},
      {"no such printer", kItemCapabilities, 80, true, 0, 0},
      {"kv corvid 4400", 26, 80, true, 0, 0},  // no such item
  };
  for (const Case& c : cases) {
    // The 0xEE filling reveals any write after a refused call. 2048 bytes exceed the largest item
    // read here, 1640.
    std::vector<uint8_t> buffer(2048, 0xEE);
    DWORD size = c.offered;
    EXPECT_EQ(GetDataFromSPC(c.name, c.item, c.withBuffer ? buffer.data() : nullptr, &size),
              c.result)
        << c.name << " item " << c.item << " offered " << c.offered;
    // The size is checked for failures too: a short or absent buffer still learns the item's true
    // size, and only an unknown printer or item leaves 0.
    EXPECT_EQ(size, c.size) << c.name << " item " << c.item;
    if (!c.result) {
      EXPECT_EQ(buffer[0], 0xEE) << "nothing copied for " << c.name << " item " << c.item;
    }
  }
  DWORD size = 0;
  // A size query: the result is 0 because nothing was copied, yet size receives 1640, which is 82
  // rows of 20 bytes.
  EXPECT_EQ(LoadEventTableFromSPC("kv corvid 4400", nullptr, &size), 0);
  EXPECT_EQ(size, 1640u);
  EXPECT_EQ(GetDataSize("kv corvid 4400 PCL 5c", kItemEvents), 1640);
  EXPECT_EQ(GetDataSize("unknown", kItemEvents), 0);
  EXPECT_EQ(GetMibTypeFromSPC("unknown"), 0u);
  // The resources under test hold no item for the service dialog, so its size is 0.
  EXPECT_EQ(GetServiceDlgRes(nullptr), 0u);
}

TEST_F(CapTableTest, ModelNamesAndStrings) {
  char name[64] = "unchanged";
  // The model is found whatever its letter case, and the answer is the first RealName of the block
  // that has it.
  EXPECT_EQ(GetRealnameFromModel(name, "KV Corvid 4400"), 1);
  EXPECT_STREQ(name, "kv corvid 4400");
  // Reset, so that the failing lookup can be seen to leave the buffer alone.
  std::strcpy(name, "unchanged");
  EXPECT_EQ(GetRealnameFromModel(name, "kv corvid 4400 PCL6"), 0);  // a RealName, not a model
  EXPECT_STREQ(name, "unchanged");

  char text[100];
  // Offset 30 reads string 11630. The call answers 0 even though it fills the buffer, so the text
  // is the real check.
  EXPECT_EQ(GetStrDataFromSPC("kv corvid 4400", 30, text, sizeof text), 0);
  EXPECT_STREQ(text, "https://update.kelvane.example/driver");  // the update form's action
  // A different RealName with the same base, so it reads the strings of the same block.
  EXPECT_EQ(GetStrDataFromSPC("kv corvid 4400 PS", 29, text, sizeof text), 0);
  EXPECT_STREQ(text, "kv corvid 4400 series");
  EXPECT_EQ(GetStrDataFromSPC("kv corvid 4400", 27, text, sizeof text), 0);
  EXPECT_NE(std::strstr(text, "/usage/rameth/sample.html"), nullptr) << text;
  EXPECT_EQ(GetStrDataFromSPC("kv corvid 4400", 28, text, sizeof text), 0);
  EXPECT_NE(std::strstr(text, "/cgi-bin/rameth/printusage.pl"), nullptr) << text;
  std::strcpy(text, "as it was");
  EXPECT_EQ(GetStrDataFromSPC("unknown", 29, text, sizeof text), 0);
  // An unknown name returns before any string is loaded, so the old text stays.
  EXPECT_STREQ(text, "as it was");
}

TEST_F(CapTableTest, CapabilityRecordAndEventRowsAsTheTablesGiveThem) {
  ModelCapabilityRecord record{};
  DWORD size = sizeof record;
  ASSERT_EQ(GetDataFromSPC("kv corvid 4400", kItemCapabilities, &record, &size), 1);
  const uint32_t delivered[20] = {0x2020, 3, 163,  187, 0,  0,  0,  1536, 2817,  2818,
                                  0,      0, 2175, 1,   11, 12, 13, 2737, 45000, 0x40000};
  // Word 19, the last, is the 0x40000 that GetMibTypeFromSPC answers for these names.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(record.fWords[i], delivered[i]) << "word " << i;

  std::vector<uint8_t> events(1640);
  size = 1640;
  ASSERT_EQ(LoadEventTableFromSPC("kv corvid 4400", events.data(), &size), 1);
  struct Row {
    size_t row;
    uint32_t type, priority, kind, message, flags;
  };
  // Samples from the 82 rows, with the row index first. Row 79 is the one of kind 2, removed once
  // read; its message 0x900000A3 splits into class 9 and string id 0xA3, or 163. Row 58 has
  // neither priority nor message.
  const Row rows[] = {
      {0, 9, 140, 1, 0x30000034, 1},   {3, 59, 120, 1, 0x10000131, 1},
      {4, 60, 120, 1, 0x10000132, 1},  {5, 61, 120, 1, 0x10000133, 1},
      {6, 62, 120, 1, 0x10000134, 1},  {58, 42, 0, 1, 0, 1},
      {77, 138, 60, 1, 0x242387DB, 1}, {79, 148, 40, 2, 0x900000A3, 1},
      {81, 170, 30, 1, 0xA00000E7, 1},
  };
  for (const Row& r : rows) {
    // A row is five words, so row 79 starts at word 395, which is byte 1580.
    EXPECT_EQ(Word(events, r.row * 5 + 0), r.type) << "row " << r.row;
    EXPECT_EQ(Word(events, r.row * 5 + 1), r.priority) << "row " << r.row;
    EXPECT_EQ(Word(events, r.row * 5 + 2), r.kind) << "row " << r.row;
    EXPECT_EQ(Word(events, r.row * 5 + 3), r.message) << "row " << r.row;
    EXPECT_EQ(Word(events, r.row * 5 + 4), r.flags) << "row " << r.row;
  }
  // Row 0's twenty bytes as they lie in the item.
  const std::vector<uint8_t> row0 = {0x09, 0, 0,    0, 0x8C, 0,    0,    0, 0x01, 0,
                                     0,    0, 0x34, 0, 0,    0x30, 0x01, 0, 0,    0};
  // Compares raw bytes without the help of Word, so a wrong byte order there could not hide one in
  // the table: priority 140 lies as 8C 00 00 00.
  EXPECT_EQ(std::vector<uint8_t>(events.begin(), events.begin() + 20), row0);
}

TEST_F(CapTableTest, TheSingletonLivesUntilDetach) {
  CToolboxCap* first = CToolboxCap::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CToolboxCap::Instance(), first);
  EXPECT_EQ(CToolboxCap::_instance, first);
  Unload();
  // After the unload only the static pointer may be looked at, since first now points to a deleted
  // object.
  EXPECT_EQ(CToolboxCap::_instance, nullptr);
  _EventDataInfo a{1, 2}, b{3, 4};
  // The assignment has to return its left operand itself, not a copy, so the addresses are
  // compared.
  EXPECT_EQ(&(b = a), &b);
  EXPECT_EQ(b.fFirst, 1u);
  EXPECT_EQ(b.fSecond, 2u);
}

}  // namespace
