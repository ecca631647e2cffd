// The simulated printer's device id and "S" value against strings written
// by hand from the positions of the status field, its counter block against
// the block's offsets, and its state file across a save and a load.
#include "testing/simprinter/kvsimprinter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string Pml(const char* suffix) {
  std::string oid = kKvSimPmlPrefix;
  oid += suffix;
  return oid;
}

TEST(KvSimPrinterTest, DeviceIdAndStatusFieldForTwoStates) {
  KvSimPrinter idle;
  //         version door duplex tray2 state layout heads 1-4           supplies 1-4
  EXPECT_EQ(
      "02"
      "0"
      "0"
      "8"
      "00"
      "1"
      "000000"
      "00"
      "8"
      "1000100010001000"
      "1064106410641064",
      idle.SValue());
  EXPECT_EQ(
      "MFG:Kelvane;MDL:KV Corvid 4400;CMD:PJL,PCLXL,PCL,POSTSCRIPT;CLS:PRINTER;"
      "DES:Kelvane Corvid 4400;SN:KV3C41A0012;S:"
      "020080010000000081000100010001000106410641064106"
      "4;",
      idle.DeviceId());

  KvSimPrinter busy;
  KvSimPrinterState& s = busy.State();
  s.fDoorOpen = true;
  s.fDuplexInstalled = false;
  s.fTray2Installed = false;
  s.fTray1Empty = true;
  s.fHeads[1] = KvSimHeadState::kFailure;
  s.fHeads[3] = KvSimHeadState::kMissing;
  s.fSupplies[0] = {5, 1, "K5129A~3652", 690, KvSimSupplyState::kLow};
  s.fSupplies[1] = {0, 2, "K5125A~3652", 280, KvSimSupplyState::kOut};
  s.fSupplies[2] = {60, 3, "K5126A", 280, KvSimSupplyState::kNearExpiry};
  s.fSupplies[3] = {0, 4, "", 280, KvSimSupplyState::kMissing};
  // Door digit 9; state 0x09 (tray 1 empty); low 0x1205, out 0x1600,
  // near expiry 0x10BC, missing 0x0000; head 2 failure 0x1100, head 4 0.
  EXPECT_EQ(
      "02"
      "9"
      "0"
      "0"
      "00"
      "0"
      "000000"
      "09"
      "8"
      "1000110010000000"
      "1205160010BC0000",
      busy.SValue());
  // A paper jam outranks the empty tray.
  s.fStatusBits = 0x1000;
  EXPECT_EQ("0E", busy.SValue().substr(14, 2));
}

TEST(KvSimPrinterTest, ObjectsFollowTheState) {
  KvSimPrinter p;
  p.State().fSupplies[2].fState = KvSimSupplyState::kLow;
  p.State().fSupplies[3].fLevel = 7;
  p.State().fPjlCounters = {{120, 0x0A0B0C0D}, {231, 0x1234}, {226, 0xBEEF}, {216, 3}};
  const std::string pml = kKvSimPmlPrefix;
  const auto low = p.Find(pml + "1.4.1.5.2.24.0");
  ASSERT_TRUE(low);
  EXPECT_EQ((std::vector<uint8_t>{0x04}), low->fOctets);
  const auto level = p.Find("1.3.6.1.2.1.43.11.1.1.9.1.4");
  ASSERT_TRUE(level);
  EXPECT_EQ(7, level->fNumber);
  const auto model = p.Find(pml + "1.1.3.2.0");
  ASSERT_TRUE(model);
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0x15, 'K', 'V', ' '}),
            std::vector<uint8_t>(model->fOctets.begin(), model->fOctets.begin() + 5));
  const std::vector<uint8_t> block = p.CounterBlock();
  EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}),
            std::vector<uint8_t>(block.begin() + 28, block.begin() + 32));
  EXPECT_EQ(0x12, block[257]);
  EXPECT_EQ(0x34, block[258]);
  EXPECT_EQ(0xBE, block[473]);
  EXPECT_EQ(3, block[378]);
  // Ids served in ascending order, arc by arc.
  const auto objects = p.Objects();
  EXPECT_EQ("1.3.6.1.2.1.43.8.2.1.2.1.1", objects.front().first);
  EXPECT_EQ(Pml("1.4.1.5.4.4.4.0"), objects.back().first);  // 9.4 follows the device id's 9.1

  EXPECT_EQ("not-writable", p.ApplySet(pml + "1.1.3.2.0", KvSimValue{false, 0, {1}}));
  EXPECT_EQ("wrong-type", p.ApplySet(pml + "1.1.2.8.0", KvSimValue{true, 5, {}}));
  EXPECT_EQ("", p.ApplySet(pml + "1.4.1.5.1.8.0", KvSimValue{false, 0, {0x01, 0x02}}));
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0x02}), p.Find(pml + "1.4.1.5.1.8.0")->fOctets);
}

// What the toolbox reads: the memory size in bytes, the service date as
// the text of 1.1.2.8, and the counters as the collectors read them.
TEST(KvSimPrinterTest, ServesWhatTheToolboxReads) {
  KvSimPrinter p;
  const std::string pml = kKvSimPmlPrefix;
  EXPECT_EQ(16777216, p.Find(pml + "1.1.2.21.0")->fNumber);
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0x15, '2', '0', '0', '3', '1', '1', '2', '0'}),
            p.Find(pml + "1.1.2.8.0")->fOctets);
  p.State().fPjlCounters = {{120, 4660}, {207, 402130301}, {208, 0x0111}, {1, 5}};
  const std::pair<int, const char*> cases[] = {
      {120, "4660"}, {207, "402130301"}, {208, "111"}, {1, "11/20/03"}, {90, "0"},
  };
  for (const auto& [counter, text] : cases) EXPECT_EQ(text, p.CounterText(counter)) << counter;
  p.State().fAssetTag = "";
  EXPECT_EQ("5", p.CounterText(1));  // no service date: the counter itself
}

TEST(KvSimPrinterTest, StateFileRoundTrip) {
  std::string path = testing::TempDir();
  path += "/kvsim-roundtrip.state";
  KvSimPrinter a;
  a.State().fSupplies[1] = {33, 2, "K5125A~4000", 280, KvSimSupplyState::kExpired};
  a.State().fHeads[2] = KvSimHeadState::kIncorrect;
  a.State().fAssetTag = "Room 4";
  a.State().fPjlCounters[90] = 77;
  ASSERT_EQ("", a.ApplySet(Pml("1.1.2.6.0"), KvSimValue{true, 2, {}}));
  ASSERT_TRUE(a.Save(path));
  KvSimPrinter b;
  ASSERT_TRUE(b.Load(path));
  EXPECT_EQ(a.DeviceId(), b.DeviceId());
  EXPECT_EQ(a.Objects().size(), b.Objects().size());
  EXPECT_EQ("Room 4", b.State().fAssetTag);
  EXPECT_EQ(a.State().fSets, b.State().fSets);
  EXPECT_EQ(2, b.Find(Pml("1.1.2.6.0"))->fNumber);
  EXPECT_FALSE(b.Load(path + ".absent"));
  std::filesystem::remove(path);
}

}  // namespace
