/*
 * Checks which bus events the status decoder adds and deletes. RecordingStatus replaces the
 * spooler query and both bus calls, so a decoded value leaves a log of signed event numbers and
 * two sets. Hand-built values go straight to DecodeStatusValue, while whole identifiers pass
 * through a test printer and DecodeDeviceStatus. Logs are compared where order matters, sets where
 * only the outcome does. The fixture at the end uses a plain CPrinterStatus and reads back what
 * the bus holds for its ticket.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/simprinter/kvsimprinter.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/usagetest.h"
#include "toolbox/app/usageworker.h"
#include "toolbox/bus/bustest.h"

namespace {

// A status object whose bus calls and spooler queue are the test's.
class RecordingStatus : public CPrinterStatus {
 public:
  explicit RecordingStatus(CPrinterLink* link = nullptr) : CPrinterStatus(ePort_LocalUSB, link) {}

  // An empty fJob answers 0, no job, while a job whose status is 0 still answers 1. The decoder
  // deletes 111 and 112 in the first case and only 111 in the second.
  int ReadFirstJob(uint32_t& status) override {
    status = fJob.value_or(0);
    return fJob ? 1 : 0;
  }
  int AddEvent(uint32_t type) override {
    Log("+", type);
    fAdded.insert(type);
    return 1;
  }
  int DeleteEvent(uint32_t type) override {
    Log("-", type);
    fDeleted.insert(type);
    return 1;
  }

  std::optional<uint32_t> fJob;
  // Keeps order and repeats, which the sets lose: an unknown state with no job deletes 111 twice,
  // and only the log shows it.
  std::string fLog;
  std::set<uint32_t> fAdded, fDeleted;

 private:
  void Log(const char* sign, uint32_t type) {
    if (!fLog.empty()) fLog += ' ';
    fLog += sign + std::to_string(type);
  }
};

std::string Decode(const std::string& value, std::optional<uint32_t> job) {
  RecordingStatus status;
  status.fJob = job;
  status.DecodeStatusValue(value);
  return status.fLog;
}

// A version 2 value: door digit, state, layout, then the groups from 17.
std::string V2(char door, const char* state, char layout, const std::string& groups) {
  // Two version characters, the door digit and eleven zeros make 14, so the state lands at 14, the
  // layout at 16 and the groups at 17, where version 2 is read.
  std::string v = "02";
  v += door;
  v.append(11, '0');
  v += state;
  v += layout;
  v += groups;
  return v;
}

constexpr std::optional<uint32_t> kNoJob;
constexpr uint32_t kPaperOutJob = 0x40;

// Each log runs in the decoder's order: spooler check, state, door, with no groups in between. In
// 01900000 the state is the single digit 9 at position 2, which skips the spooler, so the
// paper-out job is ignored; 111 is added, and the same character adds 9. With state 0x00 that job
// makes the decoder return right after 111, before groups and door.
TEST(DeviceStatus, StatesDoorAndSpoolerCheck) {
  struct Case {
    const char* what;
    std::string value;
    std::optional<uint32_t> job;
    std::string log;
  } cases[] = {
      // Version 1: the state is the digit 9, which also opens the door.
      {"eight characters 019", "01900000", kPaperOutJob, "+111 +9"},
      {"state 0x24 skips the spooler", V2('0', "24", '0', ""), kPaperOutJob, "+3 -9"},
      {"state 0x09 skips the spooler", V2('9', "09", '0', ""), kPaperOutJob, "+111 +9"},
      {"paper-out job stops everything", V2('9', "00", '8', std::string(32, '0')), kPaperOutJob,
       "+111"},
      {"job without paper-out", V2('0', "0F", '0', ""), 0x10u, "-111 +13 -9"},
      {"no job", V2('0', "0E", '0', ""), kNoJob, "-111 -112 +2 -9"},
      {"state 0x10", V2('0', "10", '0', ""), 0u, "-111 +2 -9"},
      {"state 0x16", V2('0', "16", '0', ""), 0u, "-111 +170 -9"},
      {"state 0x17", V2('0', "17", '0', ""), 0u, "-111 +36 -9"},
      {"state 0x20", V2('0', "20", '0', ""), 0u, "-111 +58 -9"},
      {"state 0x26", V2('0', "26", '0', ""), 0u, "-111 +112 -9"},
      {"state 0x27", V2('0', "27", '0', ""), 0u, "-111 +111 -9"},
      {"state 0x28", V2('0', "28", '0', ""), 0u, "-111 +147 -9"},
      {"unknown state", V2('0', "00", '0', ""), kNoJob,
       "-111 -112 -111 -1 -2 -13 -36 -112 -147 -3 -58 -170 -9"},
      {"version 3 reads state at 16", "039" + std::string(13, '0') + "270", 0u, "-111 +111 +9"},
      {"lower-case digits", V2('0', "0f", '0', ""), 0u, "-111 +13 -9"},
      // Bad input: fields past the end or not hexadecimal are not decoded.
      {"empty", "", kNoJob, ""},
      {"version only", "01", kNoJob, ""},
      {"non-hex version", "0G900000", kNoJob, ""},
      {"version 2 without its state", "02900000000000", kNoJob, "+9"},
      {"non-hex state", V2('9', "0Z", '8', ""), kNoJob, "+9"},
      {"layout past the end", V2('0', "20", '8', "").substr(0, 16), 0u, "-111 +58 -9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.value, c.job), c.log) << c.what;
}

// The events of supply n (1-4) and head n of layout 8, by family.
std::set<uint32_t> SupplyEvents(uint32_t n) {
  // In the order the decoder sets them: missing, failure, other make, near expiry, low, out,
  // expired. Supply 1 gives 107, 91, 95, 131, 83, 79 and 87.
  return {106 + n, 90 + n, 94 + n, 130 + n, 82 + n, 78 + n, 86 + n};
}
std::set<uint32_t> HeadEvents(uint32_t n) { return {66 + n, 62 + n}; }

// A group is split by the masks 0xF000 for presence, 0x180 for the make and 0xE00 for the level.
// 1780 gives 0x1000, 0x180 and 0x600: the supply is out, and the failure is deleted because it
// needs a level other than 0x600 and 0x800.
TEST(DeviceStatus, LayoutEightSupplyGroups) {
  struct Case {
    const char* group;
    std::set<uint32_t> added;
  } cases[] = {
      {"0000", {107}},      // missing, nothing else
      {"0180", {107}},      // missing: no failure without a supply
      {"1000", {}},         // {}
      {"1180", {91}},       // failure
      {"1780", {79}},       // out, so no failure
      {"1980", {87}},       // expired, so no failure
      {"1100", {95}},       // another make
      {"1080", {131}},      // near expiry
      {"1200", {83}},       // low
      {"1400", {83}},       // low
      {"1280", {83, 131}},  // low and near expiry
      {"1E00", {}},         // a level the table does not know
  };
  for (const Case& c : cases) {
    RecordingStatus status;
    status.fJob = 0;
    // Sixteen ones fill the head groups, so the tested group starts at 33 as supply 1. Read as
    // 0x1111 they have make 0x100 and add head failures, which is why the added events are
    // filtered below.
    status.DecodeStatusValue(V2('0', "20", '8', std::string(16, '1') + c.group + "100010001000"));
    const std::set<uint32_t> supply = SupplyEvents(1);
    std::set<uint32_t> added;
    for (uint32_t e : status.fAdded)
      if (supply.count(e)) added.insert(e);
    EXPECT_EQ(added, c.added) << c.group;
    // Each condition of a decoded group is set one way or the other, so an event is either added
    // or deleted, not both.
    for (uint32_t e : supply)
      EXPECT_EQ(status.fDeleted.count(e), c.added.count(e) ? 0u : 1u) << c.group << " " << e;
    for (uint32_t n = 2; n <= 4; ++n)
      for (uint32_t e : SupplyEvents(n)) EXPECT_EQ(status.fDeleted.count(e), 1u) << e;
  }
}

// Make 0x180 counts as a failure only with presence bits, while 0x100 and 0x080 do so without
// them. So 0180 adds just 67, but 0100 adds both 67 and 63.
TEST(DeviceStatus, LayoutEightHeadGroups) {
  struct Case {
    const char* group;
    std::set<uint32_t> added;
  } cases[] = {
      {"0000", {67}}, {"1000", {}},   {"1100", {63}},     {"1080", {63}},
      {"1180", {63}}, {"0180", {67}}, {"0100", {67, 63}},
  };
  for (const Case& c : cases) {
    RecordingStatus status;
    status.fJob = 0;
    status.DecodeStatusValue(
        V2('0', "20", '8', c.group + std::string("100010001000") + std::string(16, '1')));
    std::set<uint32_t> added;
    for (uint32_t e : status.fAdded)
      if (HeadEvents(1).count(e)) added.insert(e);
    EXPECT_EQ(added, c.added) << c.group;
    for (uint32_t n = 2; n <= 4; ++n)
      for (uint32_t e : HeadEvents(n)) EXPECT_EQ(status.fDeleted.count(e), 1u) << e;
  }
}

// Supplies are decoded before heads although they lie behind them in the value, each family from
// number 4 down to 1, and the door comes last.
TEST(DeviceStatus, LayoutEightOrderAndShortOrBrokenGroups) {
  std::string groups;
  for (int i = 0; i < 8; ++i) groups += "1000";
  const std::string ok = V2('0', "20", '8', groups);
  const char* log =
      "-111 +58 -110 -94 -98 -134 -86 -82 -90 -109 -93 -97 -133 -85 -81 -89 "
      "-108 -92 -96 -132 -84 -80 -88 -107 -91 -95 -131 -83 -79 -87 "
      "-70 -66 -69 -65 -68 -64 -67 -63 -9";
  EXPECT_EQ(Decode(ok, 0u), log);
  // A longer value decodes as its first 49 characters.
  EXPECT_EQ(Decode(ok + "FFFFZZ;", 0u), Decode(ok, 0u));
  // Only the first two heads are there: nothing for the rest.
  EXPECT_EQ(Decode(ok.substr(0, 25), 0u), "-111 +58 -68 -64 -67 -63 -9");
  // A group with a character that is not a digit is left alone.
  std::string broken = ok;
  // This is character 42, the second of supply 3's four; one bad character drops the whole group.
  broken[33 + 4 * 2 + 1] = 'X';  // supply 3
  RecordingStatus status;
  status.fJob = 0;
  status.DecodeStatusValue(broken);
  for (uint32_t e : SupplyEvents(3)) {
    EXPECT_EQ(status.fAdded.count(e), 0u) << e;
    EXPECT_EQ(status.fDeleted.count(e), 0u) << e;
  }
  // Supply 4 lies behind the broken group and is still decoded, because each field has its own
  // fixed position.
  EXPECT_EQ(status.fDeleted.count(EVENT_AGENT_SUPPLY4_MISSING), 1u);
}

// 000D0000 masked with 0x70000 gives 0x50000, which reaches the limit and adds 135, and its bit
// 0x80000 keeps the head from being missing. 00050000 has no bit within 0x3FF80000, so it adds 67
// as well. 40000000 is missing too, as its one bit lies outside that mask.
TEST(DeviceStatus, LayoutTwoHeads) {
  struct Case {
    const char* head1;
    std::set<uint32_t> added;
  } cases[] = {
      {"00080000", {}},    {"00000000", {67}}, {"40000000", {67}}, {"00050000", {135, 67}},
      {"000D0000", {135}}, {"000C0000", {}},   {"0008C000", {63}}, {"00088000", {63}},
      {"00084000", {33}},  {"00080800", {59}},
  };
  for (const Case& c : cases) {
    RecordingStatus status;
    status.fJob = 0;
    // The two zeros fill 17 and 18, as head 1 starts at 19. Head 2 gets 00080000, which adds
    // nothing, so only head 1's events and the latch event are in fAdded.
    status.DecodeStatusValue(V2('0', "20", '2', std::string("00") + c.head1 + "00080000"));
    std::set<uint32_t> added = status.fAdded;
    added.erase(EVENT_LATCH_OPEN);
    EXPECT_EQ(added, c.added) << c.head1;
  }
  // Head 2 first, then head 1; each condition added or deleted once.
  EXPECT_EQ(Decode(V2('0', "20", '2',
                      "00"
                      "00080800"
                      "000D4800"),
                   0u),
            "-111 +58 +136 -64 +34 -68 +60 -135 -63 -33 -67 +59 -9");
  // Head 2 cut short: only head 1 is decoded.
  EXPECT_EQ(Decode(V2('0', "20", '2',
                      "00"
                      "00080800"
                      "000D48"),
                   0u),
            "-111 +58 -135 -63 -33 -67 +59 -9");
}

// The device identifier as query 136 answers it: the text from byte 1.
struct IdPrinter {
  UsageTestPrinter printer;
  RecordingStatus status{&printer};
  void Id(const std::string& text) { printer.Text(kQueryDeviceId, kDeviceIdSize, 1, text); }
};

// The last case fills the record from byte 1 to its end: ten characters plus kDeviceIdSize - 11
// zeros. With no NUL to find, the decoder takes the whole rest as text. Where two S pairs occur,
// the state is the digit F, so 0x0F adds 13.
TEST(DeviceStatus, TheStatusPairOfTheDeviceIdentifier) {
  struct Case {
    const char* what;
    std::string id;
    std::string log;
  } cases[] = {
      {"no S pair", "MFG:Kelvane;MDL:Corvid 4400;", ""},
      {"S without a value", "MFG:Kelvane;S", ""},
      {"the last S pair wins", "S:01900000;MDL:x;S:01F;", "-111 -112 +13 -9"},
      {"a key ending in S is not S", "MFG:K;DES:019;", ""},
      {"no record terminator", std::string("S:01900000").append(kDeviceIdSize - 11, '0'),
       "+111 +9"},
  };
  for (const Case& c : cases) {
    IdPrinter t;
    t.Id(c.id);
    t.status.DecodeDeviceStatus();
    EXPECT_EQ(t.status.fLog, c.log) << c.what;
  }
}

TEST(DeviceStatus, NothingWithoutAnIdentifierOrWhileTheUsageWorkerRuns) {
  IdPrinter t;
  t.status.DecodeDeviceStatus();  // the query fails
  EXPECT_EQ(t.status.fLog, "");
  t.Id("S:01900000;");
  ASSERT_TRUE(TryMarkUsageWorkerBusy());
  t.status.DecodeDeviceStatus();
  ClearUsageWorkerBusy();
  EXPECT_EQ(t.status.fLog, "");
  // The same identifier now decodes, which shows that the busy mark alone held it back.
  t.status.DecodeDeviceStatus();
  EXPECT_EQ(t.status.fLog, "+111 +9");
}

TEST(DeviceStatus, TheSimulatedPrintersValues) {
  KvSimPrinter sim;
  KvSimPrinterState& s = sim.State();
  s.fDoorOpen = true;
  s.fTray1Empty = true;
  s.fSupplies[1].fState = KvSimSupplyState::kLow;
  s.fSupplies[3].fState = KvSimSupplyState::kMissing;
  s.fHeads[2] = KvSimHeadState::kFailure;
  {
    IdPrinter t;
    t.Id(sim.DeviceId());
    t.status.fJob = kPaperOutJob;  // state 0x09 does not ask the spooler
    t.status.DecodeDeviceStatus();
    EXPECT_EQ(t.status.fAdded, (std::set<uint32_t>{EVENT_TRAY1_MEDIA_OUT, EVENT_AGENT_SUPPLY2_LOW,
                                                   EVENT_AGENT_SUPPLY4_MISSING,
                                                   EVENT_MARKING_AGENT3_FAILURE, EVENT_DOOR_OPEN}));
  }
  s = KvSimPrinterState();
  s.fTray2Empty = true;
  {
    IdPrinter t;
    t.Id(sim.DeviceId());
    t.status.DecodeDeviceStatus();
    EXPECT_EQ(t.status.fAdded, std::set<uint32_t>{EVENT_TRAY2_MEDIA_OUT});
    EXPECT_EQ(t.status.fDeleted.count(EVENT_DOOR_OPEN), 1u);
    // With no job the spooler check deletes 111 and 112; supplies, heads and door bring the total
    // to 39. The state then adds 112, so that event is in both sets.
    EXPECT_EQ(t.status.fDeleted.size(), 2u + 4 * 7 + 4 * 2 + 1);
  }
}

}  // namespace

namespace {

class DeviceStatusOnTheBus : public kvbustest::BusTest {
 protected:
  // Every event pending for the ticket, taken off its list one by one.
  std::set<uint32_t> TakePending(uint32_t ticket) {
    std::set<uint32_t> types;
    // The bound ends the loop after eight events even if a deletion were to leave its event on the
    // list.
    for (int i = 0; i < 8; ++i) {
      std::array<uint8_t, kEventDataSize> bytes{};
      EventData e{};
      if (!fBus->QueryPrinter(ticket, kQueryPendingEvent, 0, bytes.data(), kEventDataSize) ||
          !DecodeEventData(bytes.data(), kEventDataSize, &e) || e.fType == 0)
        break;
      types.insert(e.fType);
      EXPECT_EQ(1, fBus->DeleteEvent(ticket, e.fType));
    }
    return types;
  }
};

TEST_F(DeviceStatusOnTheBus, EventsGoToTheObjectsTicket) {
  const uint32_t ticket = Connected();
  const uint32_t other = Connected("Corvid Photo", "USB002");
  UsageTestPrinter printer;
  CPrinterStatus status(ePort_LocalUSB, &printer);
  status.SetTicket(ticket);
  printer.Text(kQueryDeviceId, kDeviceIdSize, 1, "MFG:Kelvane;S:01900000;");
  status.DecodeDeviceStatus();
  EXPECT_EQ(TakePending(ticket), (std::set<uint32_t>{EVENT_TRAY1_MEDIA_OUT, EVENT_DOOR_OPEN}));
  EXPECT_TRUE(TakePending(other).empty());
  // Door closed and paper loaded: both are deleted again.
  status.DecodeDeviceStatus();
  printer.Text(kQueryDeviceId, kDeviceIdSize, 1, "MFG:Kelvane;S:01000000;");
  // State digit 0 is not in the table, so 111 goes with the whole cleared list; the same character
  // is not 9, so the door event is deleted too.
  status.DecodeDeviceStatus();
  EXPECT_TRUE(TakePending(ticket).empty());
}

}  // namespace
