#include "toolbox/app/cartridgedialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "testing/dialogtemplate.h"
#include "testing/testmachine.h"
#include "toolbox/app/rawjobtest.h"
#include "toolbox/app/statustest.h"

namespace {

using namespace std::string_literals;
using kvstatustest::Record;

using kvstatustest::CounterPrinter;

using kvstatustest::SettingStatus;

class CartridgeDialogTest : public kvstatustest::StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                       {{1563, u"Supply: %s"}, {1564, u"Use before %s"}, {2951, u"Help"}});
    // The supply and date controls start with the text "template", so a control the dialog never
    // set can be told from one it set to an empty text.
    std::vector<KvDialogItem> items;
    for (int i = 0; i < 4; ++i) {
      items.push_back({0, u"Static", kCartridgePicture + 4 * i, u"", 0});
      items.push_back({0, u"Static", kCartridgeSupply + 4 * i, u"template", 0});
      items.push_back({0, u"Static", kCartridgeDate + 4 * i, u"template", 0});
    }
    for (int id : {kCartridgeHelpLink, kConfigurationPage, kOrderSupplies, 9, IDOK})
      items.push_back({0, u"Button", id, u"", 0});
    KvSetModuleResource(kvstatustest::kLocalePath, {kRtDialog, u""}, {kCartridgeTemplate, u""}, 0,
                        KvDialogTemplate(u"Cartridges", items));
    KvRegisterModule(kvstatustest::kServicesPath, {});
    // Four rows of four ids, one for each range that CartridgePicture can return: from 156, 176,
    // 180 and 185.
    for (uint16_t id :
         {156, 157, 158, 159, 176, 177, 178, 179, 180, 181, 182, 183, 185, 186, 187, 188})
      KvSetModuleResource(kvstatustest::kServicesPath, {kRtBitmap, u""}, {id, u""}, 0,
                          kvstatustest::Picture());
    fServices = LoadLibraryW(reinterpret_cast<LPCWSTR>(kvstatustest::kServicesPath));
    CPrinterStatus::SetServicesModule(fServices);
  }
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    // The shared pointer is cleared before the library is freed, so that it does not refer to an
    // unloaded module.
    CPrinterStatus::SetServicesModule(nullptr);
    FreeLibrary(fServices);
    KvClearModuleResources(kvstatustest::kServicesPath);
    KvUnregisterModule(kvstatustest::kServicesPath);
    StatusTest::TearDown();
  }
  // Runs the dialog over `status`, keeping the texts it showed; `act` runs
  // while it is up.
  void Run(CCartridgeInfoDialog& dialog, CPrinterStatus* status,
           const std::function<void(HWND)>& act = nullptr) {
    dialog.SetStatus(status);
    kvwin::SetDialogIdleHook([&](HWND window) {
      // The last cartridge's date control is 1002 + 12 = 1014, so this range covers the controls
      // of all four.
      for (int id = 1000; id <= 1014; ++id) {
        char text[300] = {};
        GetDlgItemTextA(window, id, text, sizeof text);
        fTexts[id] = text;
      }
      char link[300] = {};
      GetDlgItemTextA(window, kCartridgeHelpLink, link, sizeof link);
      fLink = link;
      // The action comes after the texts have been copied, so they show the dialog as it was first
      // filled.
      if (act) act(window);
      kvwin::ClickButton(window, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), 1);
  }
  std::vector<uint16_t> Pictures(const CCartridgeInfoDialog& dialog) const {
    return {dialog.Picture(0), dialog.Picture(1), dialog.Picture(2), dialog.Picture(3)};
  }
  // Controls of the same sort are 4 apart, so `first` chooses between pictures, supplies and
  // dates.
  std::vector<std::string> Texts(int first) {
    return {fTexts[first], fTexts[first + 4], fTexts[first + 8], fTexts[first + 12]};
  }

  KvFreshMachine fMachine;
  HMODULE fServices = nullptr;
  CounterPrinter fCounterPrinter;
  std::map<int, std::string> fTexts;
  std::string fLink;
};

// Writes in the machine's own byte order, as the dialog reads it. Both bytes from `at` must lie
// within the record.
void Put16(std::vector<uint8_t>& r, size_t at, uint16_t v) { std::memcpy(&r[at], &v, 2); }

TEST_F(CartridgeDialogTest, TheCartridgeRecordGivesPicturesNumbersAndDates) {
  std::vector<uint8_t> record(kSupplyInfoSize, 0);
  // One kind from each row of pictures: 2 at index 0 gives 156, 3 at 1 gives 177, 4 at 2 gives
  // 182, and the unlisted 9 at 3 gives 188.
  const uint8_t kinds[4] = {2, 3, 4, 9};
  // Month, day and year. The second has no day and the third no year, so both must show an empty
  // date.
  const int dates[4][3] = {{4, 15, 2003}, {12, 0, 2004}, {1, 2, 0}, {11, 30, 1999}};
  for (int i = 0; i < 4; ++i) {
    record[kSupplyKindsAt + i] = kinds[i];
    const std::string number = "C" + std::to_string(1 + i) + "A";
    // The record starts zeroed, so a short number is ended by the bytes after it.
    std::memcpy(&record[kPartNumbersAt + kPartNumberChars * i], number.data(), number.size());
    Put16(record, kExpiryMonthsAt + 2 * i, static_cast<uint16_t>(dates[i][0]));
    Put16(record, kExpiryDaysAt + 2 * i, static_cast<uint16_t>(dates[i][1]));
    Put16(record, kExpiryYearsAt + 2 * i, static_cast<uint16_t>(dates[i][2]));
  }
  // A supply number that fills its 32 characters stays within them.
  std::memset(&record[kPartNumbersAt + kPartNumberChars * 3], 'N', kPartNumberChars);
  fCounterPrinter.fRecords[kQuerySupplyInfo] = record;
  CPrinterStatus status(ePort_LocalUSB, &fCounterPrinter);
  CCartridgeInfoDialog dialog(fPage);
  Run(dialog, &status);
  EXPECT_EQ(Pictures(dialog), (std::vector<uint16_t>{156, 177, 182, 188}));
  EXPECT_EQ(
      Texts(kCartridgeSupply),
      (std::vector<std::string>{"Supply: KV No. C1A", "Supply: KV No. C2A", "Supply: KV No. C3A",
                                "Supply: KV No. " + std::string(32, 'N')}));
  EXPECT_EQ(Texts(kCartridgeDate),
            (std::vector<std::string>{"Use before 04/15/2003", "", "", "Use before 11/30/1999"}));
  EXPECT_EQ(fLink, std::string(76, ' ') + "Help");
  EXPECT_EQ(fCounterPrinter.fAsked[kQueryDeviceId], 0) << "no fallback with a record";
}

TEST_F(CartridgeDialogTest, WithoutTheRecordTheStatusValueAndCountersStandIn) {
  // A status value with the model mark at characters 15-16 and the four
  // cartridge fields from character 34.
  auto value = [](const char* mark, std::vector<const char*> fields) {
    // 33 characters put the first cartridge field at character 34, and offset 14 is character 15,
    // where the mark goes.
    std::string s(33, '0');
    s.replace(14, 2, mark);
    for (const char* f : fields) s += f;
    return "MFG:KV;S:" + s + ";";
  };
  // In "fields", 0000 and 8100 give kind 1, while F000 and 1180 keep the base 2. In "fields cut
  // short" the second field has two digits and the others are absent, so the base 4 stays. In "not
  // hexadecimal" the mark 2G falls back to base 2, 00G0 is ignored, and just the second field,
  // 0000, gives kind 1.
  struct Row {
    const char* name;
    std::string deviceId;  // empty: the printer does not answer
    std::vector<uint16_t> pictures;
  } rows[] = {
      {"no identifier", "", {156, 157, 158, 159}},
      {"mark 28", value("28", {"F000", "F000", "F000", "F000"}), {180, 181, 182, 183}},
      {"fields", value("00", {"0000", "8100", "F000", "1180"}), {180, 181, 158, 159}},
      {"fields cut short", value("28", {"F000", "00"}), {180, 181, 182, 183}},
      {"not hexadecimal", value("2G", {"00G0", "0000"}), {156, 181, 158, 159}},
      {"no S pair", "MFG:KV;CMD:PCL;", {156, 157, 158, 159}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CounterPrinter printer;
    if (!row.deviceId.empty()) printer.Text(kQueryDeviceId, kDeviceIdSize, 1, row.deviceId);
    // Counters 242 and 244 are left out, so the second and fourth dates must come out empty; 241
    // is longer than the 8 characters shown.
    printer.fCounters = {{241, "20030415xyz"}, {243, "2004"}};
    CPrinterStatus status(ePort_LocalUSB, &printer);
    CCartridgeInfoDialog dialog(fPage);
    Run(dialog, &status);
    EXPECT_EQ(Pictures(dialog), row.pictures);
    EXPECT_EQ(Texts(kCartridgeSupply),
              (std::vector<std::string>{"Supply: KV No. KV-4400BK", "Supply: KV No. KV-4400CL",
                                        "Supply: KV No. KV-4400CL", "Supply: KV No. KV-4400CL"}));
    EXPECT_EQ(Texts(kCartridgeDate),
              (std::vector<std::string>{"Use before 20030415", "", "Use before 2004", ""}));
  }
}

TEST_F(CartridgeDialogTest, TheConfigurationPageByRawJobOrByNetworkValue) {
  kvrawjobtest::AddRawJobPrinter();
  const PrinterPortInfo usbRecord = Record("Corvid", "USB001", "kv corvid 4400 PCL6");
  SettingStatus usb(&usbRecord, &fCounterPrinter);
  // The rest depends on this record counting as a local USB printer, since another port type could
  // take the network path.
  ASSERT_EQ(usb.GetPortType(), ePort_LocalUSB);
  CCartridgeInfoDialog local(fPage);
  Run(local, &usb, [](HWND w) { kvwin::ClickButton(w, kConfigurationPage); });
  const auto jobs = kvspool::RawJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].fPrinter, u"Corvid");
  const std::string expected = "\x1b%-12345X@PJL SET INTERNALPAGE=CONFIG\n\x1b%-12345X";
  EXPECT_EQ(std::string(jobs[0].fBytes.begin(), jobs[0].fBytes.end()), expected);
  // The raw job must be the only thing sent: no value is set as well.
  EXPECT_TRUE(usb.fSet.empty());

  // A network printer is asked through value 600, never by a raw job.
  for (EnumPortType port : {ePort_SNMP, ePort_LShared}) {
    // Emptied for each port, so the check at the end of the loop sees only this pass.
    kvspool::ResetRawJobs();
    SettingStatus network(port, &fCounterPrinter);
    CCartridgeInfoDialog dialog(fPage);
    Run(dialog, &network, [](HWND w) { kvwin::ClickButton(w, kConfigurationPage); });
    ASSERT_EQ(network.fSet.size(), 1u);
    EXPECT_EQ(network.fSet[0].first, 600);
    // 1000 is 0x03E8, stored low byte first in four bytes.
    EXPECT_EQ(network.fSet[0].second, (std::vector<uint8_t>{0xE8, 0x03, 0, 0}));
    EXPECT_TRUE(kvspool::RawJobs().empty());
  }
  kvspool::ResetRawJobs();
}

TEST_F(CartridgeDialogTest, WithoutAStatusObjectTheTemplateStaysAndNothingIsSent) {
  kvspool::ResetRawJobs();
  CCartridgeInfoDialog dialog(fPage);
  // With a null object the dialog turns to the application's current status, and there is none in
  // this test either.
  Run(dialog, nullptr, [](HWND w) { kvwin::ClickButton(w, kConfigurationPage); });
  // The untouched texts show that the dialog stopped before either way of filling them.
  EXPECT_EQ(Texts(kCartridgeSupply), std::vector<std::string>(4, "template"));
  EXPECT_TRUE(kvspool::RawJobs().empty());
}

TEST_F(CartridgeDialogTest, OrderingClearsTheShownChoiceBit) {
  {
    // The inner block closes this store before the dialog opens its own.
    int error = 0;
    PerToolbox store(&error);
    store.StoreWord("Supplyway", 0x16);
  }
  CPrinterStatus status(ePort_LocalUSB, &fCounterPrinter);
  CCartridgeInfoDialog dialog(fPage);
  Run(dialog, &status, [](HWND w) { kvwin::ClickButton(w, kOrderSupplies); });
  int error = 0;
  PerToolbox store(&error);
  // 0x16 without the bit of value 4 is 0x12, so the other two bits, 0x10 and 0x02, must have been
  // kept.
  EXPECT_EQ(store.RetrieveOrStoreWord("Supplyway", 99), 0x12);
}

}  // namespace
