/*
 * Drives the counter collectors and state decoders with a scripted printer and checks what reaches
 * the document. A test sets answers with Counter or Answer, hands the printer to a CPrinterStatus,
 * runs a collector and reads back the document's items and the pens. The printer also logs the
 * counters and queries it was asked, which lets tests check the order of requests and that the
 * other port kind's requests are not sent. A null printer pointer gives a status whose queries
 * fail. The decoders, the product number lookup and ReadPmlNumber are called directly.
 */
#include "toolbox/app/usagecounters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolbox/app/pmlnumber.h"
#include "toolbox/app/printerinfodocument.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/usagetest.h"

namespace {

// The printer is declared before the status, which receives its address, so it is constructed
// first and destroyed last.
struct Local {
  UsageTestPrinter printer;
  CPrinterStatus status{ePort_LocalUSB, &printer};
  CPrinterInfoDocument doc;
  UsagePens pens;
};

// Values differ within each group, so a swapped counter shows up. Counters 223 to 225 and 232 to
// 238 are left unanswered on purpose.
TEST(UsageCounters, ALocalPrinterIsAskedEveryCounterInOrder) {
  Local t;
  // One digit per pen: '3' is 28000, '1' is 14000 and '7' is 69000.
  t.printer.Counter(250, "3177");
  const char* ink[] = {"1000", "2001", "302", "43"};
  for (int i = 0; i < 4; ++i) t.printer.Counter(120 + i, ink[i]);
  t.printer.Counter(210, "1500");
  t.printer.Counter(211, "26");
  t.printer.Counter(212, "7");
  t.printer.Counter(90, "1400");
  t.printer.Counter(91, "55");
  t.printer.Counter(92, "66");
  t.printer.Counter(93, "3");
  // Ids are sent in decimal and stored in hexadecimal: 4660 is 0x1234.
  t.printer.Counter(221, "4660");
  t.printer.Counter(222, "10");
  t.printer.Counter(226, "65535");
  t.printer.Counter(231, "255");
  // 4096 is 0x1000, so the last application shows a full four digits where 255 needs two leading
  // zeros.
  t.printer.Counter(239, "4096");
  t.printer.Counter(214, "1201");
  t.printer.Counter(215, "302");
  t.printer.Counter(216, "9");
  t.printer.Counter(217, "8");
  t.printer.Counter(218, "7");
  EXPECT_TRUE(CollectLocalCounters(t.doc, t.status, t.pens));

  // Trays and job types are asked last although their numbers lie below the users'. Comparing the
  // whole list also catches a counter asked twice or one too many.
  std::vector<int> order = {250, 120, 121, 122, 123, 210, 211, 212, 90, 91, 92, 93};
  for (int c = 221; c <= 226; ++c) order.push_back(c);
  for (int c = 231; c <= 239; ++c) order.push_back(c);
  for (int c = 214; c <= 218; ++c) order.push_back(c);
  EXPECT_EQ(order, t.printer.fCounters);
  // A local port must be served by PJL counters alone, without bus queries.
  EXPECT_TRUE(t.printer.fQueries.empty());

  const int32_t capacities[] = {28000, 14000, 69000, 69000};
  // The pens keep raw counts; the factors to microlitres are applied later, in CollectCartridges.
  const double inks[] = {1000, 2001, 302, 43};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(capacities[i], t.pens.fCapacity[i]) << i;
    EXPECT_EQ(inks[i], t.pens.fInkCount[i]) << i;
  }
  const auto& sizes = t.doc.MediaSizes();
  // A wrong count stops the test here, before the items are indexed.
  ASSERT_EQ(3u, sizes.Count());
  EXPECT_EQ("letter_a4", sizes[0].GetSize());
  EXPECT_EQ(1500, sizes[0].GetPageCount());
  EXPECT_EQ("legal", sizes[1].GetSize());
  EXPECT_EQ(26, sizes[1].GetPageCount());
  EXPECT_EQ(3, sizes[2].GetId());
  EXPECT_EQ(7, sizes[2].GetPageCount());
  const auto& types = t.doc.MediaTypes();
  ASSERT_EQ(4u, types.Count());
  EXPECT_EQ("plain", types[0].GetType());
  EXPECT_EQ(1400, types[0].GetPageCount());
  EXPECT_EQ("transparency", types[3].GetType());
  EXPECT_EQ(4, types[3].GetId());
  EXPECT_EQ(3, types[3].GetPageCount());
  const auto& users = t.doc.Users();
  ASSERT_EQ(6u, users.Count());
  EXPECT_EQ("1234", users[0].GetUserId());
  EXPECT_EQ("000a", users[1].GetUserId());
  EXPECT_EQ("0000", users[2].GetUserId());  // not answered
  EXPECT_EQ("ffff", users[5].GetUserId());
  EXPECT_EQ(6, users[5].GetId());
  const auto& apps = t.doc.Applications();
  ASSERT_EQ(9u, apps.Count());
  EXPECT_EQ("00ff", apps[0].GetApplicationId());
  EXPECT_EQ("1000", apps[8].GetApplicationId());
  EXPECT_EQ(9, apps[8].GetId());
  EXPECT_EQ(1201, t.doc.TrayPageCount[0]);
  EXPECT_EQ(302, t.doc.TrayPageCount[1]);
  EXPECT_EQ(9, t.doc.JobTypeCount[0]);
  EXPECT_EQ(8, t.doc.JobTypeCount[1]);
  EXPECT_EQ(7, t.doc.JobTypeCount[2]);
}

// With no answers the document still gets its full set of items, and the pens get zeros.
TEST(UsageCounters, ASilentLocalPrinterGivesZerosAndEveryItem) {
  Local t;
  EXPECT_FALSE(CollectLocalCounters(t.doc, t.status, t.pens));
  EXPECT_EQ(3u, t.doc.MediaSizes().Count());
  EXPECT_EQ(4u, t.doc.MediaTypes().Count());
  EXPECT_EQ(6u, t.doc.Users().Count());
  EXPECT_EQ(9u, t.doc.Applications().Count());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0, t.pens.fCapacity[i]);
    EXPECT_EQ(0.0, t.pens.fInkCount[i]);
  }
  // Only the first ink counter tells whether the printer answered.
  Local u;
  // Cyan's counter answers but black's does not, so the result stays false.
  u.printer.Counter(121, "5");
  EXPECT_FALSE(CollectLocalCounters(u.doc, u.status, u.pens));
  Local v;
  // An empty text is still an answer: the count is 0, but the result is true.
  v.printer.Counter(120, "");
  EXPECT_TRUE(CollectLocalCounters(v.doc, v.status, v.pens));
}

// Checks the parsing through the collector, with counter 210 showing up as the first media size.
TEST(UsageCounters, CounterTextsAndTypeDigits) {
  struct Case {
    const char* text;
    int32_t number;
  };
  // Covers no digits, digits followed by letters, a leading blank, a sign, and both ends of the
  // range. 4294967295 wraps to -1, and the longer number is clamped to that same value first, so
  // it gives -1 as well.
  for (const Case& c :
       {Case{"", 0}, Case{"abc", 0}, Case{"12abc", 12}, Case{" 42", 42}, Case{"-5", -5},
        Case{"4294967295", -1}, Case{"99999999999", -1}, Case{"2147483647", 2147483647}}) {
    Local t;
    t.printer.Counter(210, c.text);
    CollectLocalCounters(t.doc, t.status, t.pens);
    EXPECT_EQ(c.number, t.doc.MediaSizes()[0].GetPageCount()) << c.text;
  }
  struct Digits {
    const char* text;
    int32_t capacity[4];
  };
  // Unlisted digits give 0, and so do pens past the end of a short text. In "7a3 4" the letter and
  // the blank take pens 2 and 4, and the fifth character belongs to no pen.
  for (const Digits& d :
       {Digits{"3177", {28000, 14000, 69000, 69000}}, Digits{"1247", {14000, 19000, 42000, 69000}},
        Digits{"0568", {0, 0, 0, 0}}, Digits{"31", {28000, 14000, 0, 0}}, Digits{"", {0, 0, 0, 0}},
        Digits{"7a3 4", {69000, 0, 28000, 0}}}) {
    Local t;
    t.printer.Counter(250, d.text);
    CollectLocalCounters(t.doc, t.status, t.pens);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.capacity[i], t.pens.fCapacity[i]) << d.text << i;
  }
}

// Black has no number for 14000, the colour pens have none for 19000 or 69000, and pen 5 is out of
// range; these give an empty text, not a null pointer.
TEST(UsageCounters, ProductNumbersFollowPenAndCapacity) {
  struct Case {
    int pen;
    int32_t capacity;
    const char* number;
  };
  const Case cases[] = {
      {1, 28000, "K5128A"}, {1, 69000, "K5129A"}, {1, 14000, ""}, {1, 0, ""},
      {2, 14000, "K5125A"}, {2, 28000, "K5125A"}, {2, 69000, ""}, {3, 14000, "K5126A"},
      {3, 28000, "K5126A"}, {4, 28000, "K5127A"}, {4, 19000, ""}, {5, 28000, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.number, CartridgeProductNumber(c.pen, c.capacity)) << c.pen << c.capacity;
}

// Fills the block at the offsets the collector reads and checks each value in the document or the
// pens.
TEST(UsageCounters, ANetworkPrinterIsReadFromItsCounterBlock) {
  UsageTestPrinter printer;
  CPrinterStatus status(ePort_SNMP, &printer);
  CPrinterInfoDocument doc;
  UsagePens pens;
  auto& block = printer.Answer(kQueryUsageCounters, kUsageCountersSize);
  PutBlock32(block, 4, 26);          // legal
  // The set top byte reveals a wrong byte order or a 16-bit read. Added to the 5 at offset 12 it
  // must give 0x01000005.
  PutBlock32(block, 8, 0x01000000);  // letter and a4
  PutBlock32(block, 12, 5);
  PutBlock32(block, 20, 7);
  // Gives 1000, 1111, 1222 and 1333, so an offset wrong by one pen is noticed.
  for (int pen = 0; pen < 4; ++pen) PutBlock32(block, 28 + 4 * pen, 1000 + 111 * pen);
  // The three parts of plain use separate decimal places, so the sum of 123 shows that each was
  // added once.
  PutBlock32(block, 60, 100);
  PutBlock32(block, 64, 20);
  PutBlock32(block, 68, 3);
  PutBlock32(block, 84, 1201);
  PutBlock32(block, 88, 302);
  for (int k = 0; k < 9; ++k) PutBlock16(block, 257 + 4 * k, static_cast<uint16_t>(0x0a01 + k));
  PutBlock16(block, 295, 55);
  PutBlock16(block, 339, 66);
  // Must come out as 65535: a 16-bit count is widened without a sign, so it is not -1.
  PutBlock16(block, 345, 0xFFFF);
  const size_t userOffsets[] = {353, 357, 361, 365, 369, 473};
  for (int k = 0; k < 6; ++k) PutBlock16(block, userOffsets[k], static_cast<uint16_t>(0x1230 + k));
  PutBlock16(block, 377, 9);
  PutBlock16(block, 379, 8);
  // The two bytes differ, so swapped ones would give 0x0201.
  PutBlock16(block, 381, 0x0102);
  auto& capacity = printer.Answer(kQuerySupplyCapacity, kSupplyCapacitySize);
  // Ordinary codes are hundreds of microlitres: 690 becomes 69000. None of these is a standard
  // code.
  const uint16_t codes[] = {690, 280, 140, 140};
  for (int pen = 0; pen < 4; ++pen) StoreU16(capacity.data() + 2 + 2 * pen, codes[pen]);

  CollectNetworkCounters(doc, status, pens);
  EXPECT_TRUE(printer.fCounters.empty());
  // The counter block is asked before the capacities, each once.
  EXPECT_EQ((std::vector<uint16_t>{kQueryUsageCounters, kQuerySupplyCapacity}), printer.fQueries);
  const int32_t capacities[] = {69000, 28000, 14000, 14000};
  for (int pen = 0; pen < 4; ++pen) {
    EXPECT_EQ(1000 + 111 * pen, pens.fInkCount[pen]) << pen;
    EXPECT_EQ(capacities[pen], pens.fCapacity[pen]) << pen;
  }
  EXPECT_EQ(0x01000005, doc.MediaSizes()[0].GetPageCount());
  EXPECT_EQ(26, doc.MediaSizes()[1].GetPageCount());
  EXPECT_EQ(7, doc.MediaSizes()[2].GetPageCount());
  EXPECT_EQ(123, doc.MediaTypes()[0].GetPageCount());
  EXPECT_EQ(55, doc.MediaTypes()[1].GetPageCount());
  EXPECT_EQ(66, doc.MediaTypes()[2].GetPageCount());
  EXPECT_EQ(65535, doc.MediaTypes()[3].GetPageCount());
  EXPECT_EQ(1201, doc.TrayPageCount[0]);
  EXPECT_EQ(302, doc.TrayPageCount[1]);
  EXPECT_EQ(9, doc.JobTypeCount[0]);
  EXPECT_EQ(8, doc.JobTypeCount[1]);
  EXPECT_EQ(0x0102, doc.JobTypeCount[2]);
  ASSERT_EQ(6u, doc.Users().Count());
  EXPECT_EQ("1230", doc.Users()[0].GetUserId());
  EXPECT_EQ("1235", doc.Users()[5].GetUserId());
  ASSERT_EQ(9u, doc.Applications().Count());
  EXPECT_EQ("0a01", doc.Applications()[0].GetApplicationId());
  EXPECT_EQ("0a09", doc.Applications()[8].GetApplicationId());
}

// Codes 265 and 26 stand for 28000 on the first two and the last two pens.
TEST(UsageCounters, NetworkCapacityCodes) {
  struct Case {
    uint16_t codes[4];
    int32_t capacity[4];
  };
  // In the third case the standard codes sit on the wrong pens and are multiplied by 100 like
  // others: 26 gives 2600 and 265 gives 26500. The last case takes the ends of the 16-bit range.
  const Case cases[] = {
      {{265, 265, 26, 26}, {28000, 28000, 28000, 28000}},
      {{690, 280, 140, 140}, {69000, 28000, 14000, 14000}},
      // The standard code of the colour pens is not that of the others.
      {{26, 26, 265, 265}, {2600, 2600, 26500, 26500}},
      {{0, 65535, 1, 0}, {0, 6553500, 100, 0}},
  };
  for (const Case& c : cases) {
    UsageTestPrinter printer;
    CPrinterStatus status(ePort_LShared, &printer);
    auto& r = printer.Answer(kQuerySupplyCapacity, kSupplyCapacitySize);
    for (int pen = 0; pen < 4; ++pen) StoreU16(r.data() + 2 + 2 * pen, c.codes[pen]);
    CPrinterInfoDocument doc;
    UsagePens pens;
    CollectNetworkCounters(doc, status, pens);
    for (int pen = 0; pen < 4; ++pen) EXPECT_EQ(c.capacity[pen], pens.fCapacity[pen]) << pen;
  }
  // Failed queries: zeros, and still every item.
  CPrinterStatus unconnected(ePort_SNMP, nullptr);
  CPrinterInfoDocument doc;
  UsagePens pens;
  // A leftover value must be overwritten with 0 even though the query fails.
  pens.fCapacity[2] = 5;
  CollectNetworkCounters(doc, unconnected, pens);
  EXPECT_EQ(0, pens.fCapacity[2]);
  EXPECT_EQ(3u, doc.MediaSizes().Count());
  EXPECT_EQ(4u, doc.MediaTypes().Count());
  EXPECT_EQ("0000", doc.Users()[5].GetUserId());
  EXPECT_EQ(9u, doc.Applications().Count());
}

// Calls both text decoders directly with short, malformed and boundary groups.
TEST(UsageCounters, CartridgeCharacters) {
  struct Case {
    const char* chars;
    const char* state;
    int32_t level;
  };
  // "1832" has no ink bits and level 0x32, which is 50. In "1B30" the digits B and 3 are both odd,
  // so it is faulty with level 0x30, or 48. "1100" has the first fault bit but not the second and
  // stays inserted. "19FF" shows the level cut to seven bits, 127.
  const Case cases[] = {
      {"0000", "missing", 0},    {"1832", "inserted", 50},  {"1250", "low_on_ink", 80},
      {"1700", "out_of_ink", 0}, {"1333", "faulty", 51},    {"1C00", "inserted", 0},
      {"1A00", "inserted", 0},   {"1B30", "faulty", 48},    {"1E00", "inserted", 0},
      {"0300", "missing", 0},    {"19FF", "faulty", 127},   {"1800", "inserted", 0},
      {"1400", "out_of_ink", 0}, {"1600", "out_of_ink", 0}, {"1100", "inserted", 0},
      {"", "inserted", 0},       {"18", "inserted", 24},    {"1G3x", "inserted", 1},
  };
  for (const Case& c : cases) {
    CartridgeState s;
    // Old contents must not survive: inserted has to replace "stale", and the level has to be set
    // even when it is 0.
    s.fState = "stale";
    s.fLevel = 99;
    DecodeCartridgeState(c.chars, s);
    EXPECT_EQ(c.state, s.fState) << c.chars;
    EXPECT_EQ(c.level, s.fLevel) << c.chars;
  }
  struct Head {
    const char* chars;
    const char* state;
  };
  // 0x80 and 0x100 each suffice for a fault, and "F07F" has neither. "0FFF" has both, but its zero
  // top digit makes it missing. "x800" stops at its first character and counts as 0.
  for (const Head& h : {Head{"0FFF", "missing"}, Head{"8180", "faulty"}, Head{"8000", "inserted"},
                        Head{"8080", "faulty"}, Head{"8100", "faulty"}, Head{"F07F", "inserted"},
                        Head{"", "missing"}, Head{"8", "missing"}, Head{"x800", "missing"}}) {
    std::string state = "stale";
    DecodePrintheadState(h.chars, state);
    EXPECT_EQ(h.state, state) << h.chars;
  }
}

// The device status text with printheads and cartridges at their places.
std::string StatusText(const char* heads, const char* cartridges) {
  // The 17 filler characters put the heads at index 17. The cartridges land at 33 only when heads
  // is exactly 16 characters long.
  return std::string(17, '5') + heads + cartridges;
}

// Runs the collector with both queries answered, with one, with none, and with a text that is cut
// short.
TEST(UsageCounters, CartridgesFromTheirFlagsOrFromTheStatusText) {
  UsagePens pens;
  // The first two capacities have product numbers for their pens. Magenta has none for 69000, nor
  // yellow for 0, so these two expect an empty number.
  const int32_t capacities[] = {28000, 14000, 69000, 0};
  for (int i = 0; i < 4; ++i) {
    pens.fCapacity[i] = capacities[i];
    pens.fInkCount[i] = 1000;
  }
  // Pens 2 and 4 have other states here than in the flags below, and the levels differ too, so a
  // result shows which source was used.
  const std::string text = StatusText("8000800080008000", "0000183212501700");
  {
    UsageTestPrinter printer;
    CPrinterStatus status(ePort_SNMP, &printer);
    auto& flags = printer.Answer(kQuerySupplyFlags, kSupplyFlagsSize);
    flags[1] = 1;   // pen 1 missing
    flags[9] = 1;   // ... and out: missing wins
    flags[10] = 1;  // pen 2 out
    flags[6] = 1;   // ... and low: out wins
    flags[7] = 1;   // pen 3 low
    flags[15] = 1;  // ... and faulty: low wins
    flags[16] = 1;  // pen 4 faulty
    auto& levels = printer.Answer(kQuerySupplyLevels, kSupplyLevelsSize);
    levels[1] = 11;
    levels[2] = 22;
    // A level from query 102 is passed on whole, not cut to seven bits like one from the text.
    levels[3] = 255;
    levels[4] = 44;
    // Byte 0 belongs to no pen; if the index were off by one, 99 would appear as pen 1's level.
    levels[0] = 99;
    CPrinterInfoDocument doc;
    CollectCartridges(doc, status, text, pens);
    const char* states[] = {"missing", "out_of_ink", "low_on_ink", "faulty"};
    const int32_t expectLevels[] = {11, 22, 255, 44};
    const char* numbers[] = {"K5128A", "K5125A", "", ""};
    ASSERT_EQ(4u, doc.Cartridges().Count());
    for (int i = 0; i < 4; ++i) {
      const CCartridgeItem& c = doc.Cartridges()[i];
      EXPECT_EQ(i + 1, c.GetId());
      EXPECT_EQ(states[i], c.GetStatus()) << i;
      EXPECT_EQ(expectLevels[i], c.GetPercentLevel()) << i;
      EXPECT_EQ(numbers[i], c.GetProductNumber()) << i;
      EXPECT_EQ(capacities[i], c.GetMaxCapacity()) << i;
      EXPECT_EQ("microliters", c.GetSupplyUnits());
    }
    EXPECT_EQ("yellow", doc.Cartridges()[3].GetColorId());
    ASSERT_EQ(4u, doc.CartridgeUsages().Count());
    // The same raw count of 1000 is 4608 microlitres for black and 1024 for the colour pens.
    EXPECT_DOUBLE_EQ(4608.0, doc.CartridgeUsages()[0].GetTotalUsage());
    for (int i = 1; i < 4; ++i) EXPECT_DOUBLE_EQ(1024.0, doc.CartridgeUsages()[i].GetTotalUsage());
    EXPECT_EQ("magenta", doc.CartridgeUsages()[2].GetColorId());
  }
  // Query 161 answers but 102 does not: every pen from the text.
  for (bool flagsAnswer : {true, false}) {
    UsageTestPrinter printer;
    CPrinterStatus status(ePort_LocalUSB, &printer);
    if (flagsAnswer) printer.Answer(kQuerySupplyFlags, kSupplyFlagsSize)[1] = 1;
    CPrinterInfoDocument doc;
    CollectCartridges(doc, status, text, pens);
    // When query 161 fails, 102 is not sent at all.
    EXPECT_EQ(flagsAnswer ? 2u : 1u, printer.fQueries.size());
    const char* states[] = {"missing", "inserted", "low_on_ink", "out_of_ink"};
    // These are the low seven bits of each group: 0x1832 gives 50, 0x1250 gives 80, and 0x1700
    // gives 0.
    const int32_t levels[] = {0, 50, 80, 0};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(states[i], doc.Cartridges()[i].GetStatus()) << i;
      EXPECT_EQ(levels[i], doc.Cartridges()[i].GetPercentLevel()) << i;
    }
  }
  // A text that ends inside the cartridges: the rest read as nothing.
  UsageTestPrinter printer;
  CPrinterStatus status(ePort_LocalUSB, &printer);
  CPrinterInfoDocument doc;
  // Cartridge 1 gets "1250", cartridge 2 only "1", and the last two get nothing.
  CollectCartridges(doc, status, StatusText("8000800080008000", "12501"), pens);
  EXPECT_EQ("low_on_ink", doc.Cartridges()[0].GetStatus());
  // The lone digit is read as 0x1, so the level is 1.
  EXPECT_EQ(1, doc.Cartridges()[1].GetPercentLevel());
  // No characters means inserted, because only a real '0' marks a missing cartridge.
  EXPECT_EQ("inserted", doc.Cartridges()[3].GetStatus());
}

// Checks the record's precedence first, then the fallback to the text.
TEST(UsageCounters, PrintheadsFromTheirRecordOrFromTheStatusText) {
  UsageTestPrinter printer;
  CPrinterStatus status(ePort_SNMP, &printer);
  auto& r = printer.Answer(kQueryPrintheads, kPrintheadInfoSize);
  StoreU32(r.data() + 4, 6);   // head 1 faulty
  StoreU32(r.data() + 20, 1);  // ... and missing: missing wins
  StoreU32(r.data() + 8, 6);   // head 2 faulty
  // State 5 is neither of the special values, so the head counts as inserted.
  StoreU32(r.data() + 12, 5);  // head 3 inserted
  StoreU32(r.data() + 32, 2);  // head 4: only 1 means missing
  CPrinterInfoDocument doc;
  // The text calls head 4 missing while the record makes it inserted, which shows that the record
  // wins when it answers.
  CollectPrintheads(doc, status, StatusText("0FFF818080000000", ""));
  const char* fromRecord[] = {"missing", "faulty", "inserted", "inserted"};
  const char* numbers[] = {"K5121A", "K5122A", "K5123A", "K5124A"};
  const char* colors[] = {"black", "cyan", "magenta", "yellow"};
  ASSERT_EQ(4u, doc.Printheads().Count());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(fromRecord[i], doc.Printheads()[i].GetStatus()) << i;
    EXPECT_EQ(numbers[i], doc.Printheads()[i].GetProductNumber());
    EXPECT_EQ(colors[i], doc.Printheads()[i].GetColorId());
    EXPECT_EQ(i + 1, doc.Printheads()[i].GetId());
  }
  CPrinterStatus unconnected(ePort_LocalUSB, nullptr);
  CPrinterInfoDocument fromText;
  // With twelve head characters the text ends at index 29, just where head 4 would begin. Its
  // group is empty and reads as missing, unlike an empty cartridge group.
  CollectPrintheads(fromText, unconnected, StatusText("0FFF81808000", ""));
  const char* states[] = {"missing", "faulty", "inserted", "missing"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(states[i], fromText.Printheads()[i].GetStatus()) << i;
}

// ReadPmlNumber must give 0 for a number that does not lie wholly inside the record.
TEST(UsageCounters, PmlNumbersStayInsideTheRecord) {
  // The first byte is skipped: offset 0 with base 0 starts at 0x12.
  const uint8_t record[] = {0xEE, 0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(0x12345678u, ReadPmlNumber(record, sizeof record, kPmlNumber32, 0, 0));
  // The base is added to the offset, so this read starts one byte later, at 0x34.
  EXPECT_EQ(0x3456789Au, ReadPmlNumber(record, sizeof record, kPmlNumber32, 0, 1));
  // Bytes 4 and 5 are the last two, so this number just fits.
  EXPECT_EQ(0x789Au, ReadPmlNumber(record, sizeof record, kPmlNumber16, 3, 0));
  EXPECT_EQ(0u, ReadPmlNumber(record, sizeof record, kPmlNumber16, 4, 0));  // one past
  EXPECT_EQ(0u, ReadPmlNumber(record, sizeof record, kPmlNumber32, 2, 0));
  // A kind that is neither of the two number kinds gives 0.
  EXPECT_EQ(0u, ReadPmlNumber(record, sizeof record, 3, 0, 0));
  // Adding to this offset would wrap round to a small index, so the bounds check must not rely on
  // a plain sum.
  EXPECT_EQ(0u, ReadPmlNumber(record, sizeof record, kPmlNumber16, SIZE_MAX, 0));
  EXPECT_EQ(0u, ReadPmlNumber(nullptr, 0, kPmlNumber16, 0, 0));
  // The block's second half is read with base 256.
  auto heap = std::make_unique<uint8_t[]>(kUsageCountersSize);
  std::fill(heap.get(), heap.get() + kUsageCountersSize, 0);
  // User 6's offset: 473 is base 256 plus 217, and the leading byte moves it up by one.
  heap[1 + 473] = 0xAB;
  heap[1 + 474] = 0xCD;
  EXPECT_EQ(0xABCDu, ReadPmlNumber(heap.get(), kUsageCountersSize, kPmlNumber16, 217, 256));
  // The record's last byte is the low half of the number at offset 255, so that number still fits.
  // One offset further it would run past the end and gives 0.
  heap[kUsageCountersSize - 1] = 0x77;
  EXPECT_EQ(0x77u, ReadPmlNumber(heap.get(), kUsageCountersSize, kPmlNumber16, 255, 256));
  EXPECT_EQ(0u, ReadPmlNumber(heap.get(), kUsageCountersSize, kPmlNumber16, 256, 256));
}

}  // namespace
