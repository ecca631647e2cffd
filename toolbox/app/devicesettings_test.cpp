#include "toolbox/app/devicesettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/spool/rawprint.h"
#include "platform/win32/window/winuser.h"
#include "toolbox/app/localetest.h"
#include "toolbox/app/pmlset.h"
#include "toolbox/app/rawjobtest.h"
#include "toolbox/app/servicespage.h"
#include "toolbox/app/statustest.h"

namespace {

using kvstatustest::SettingStatus;
using Sets = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

class DeviceSettingsTest : public LocaleServicesTest {
 protected:
  DeviceSettingsTest() : LocaleServicesTest(u"C:\\KV\\Device") {}
  void SetUp() override {
    LocaleServicesTest::SetUp();
    kvrawjobtest::AddRawJobPrinter();
    std::vector<uint8_t> tray(16, 0);
    tray[8] = 1;
    fPrinter.fRecords[147] = tray;
    fPrinter.fRecords[158] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }
  // Runs the dialog over a status object of the printer on `port`: the
  // clicks, then OK; the dialog's result.
  INT_PTR Run(SettingStatus& status, std::vector<int> clicks) {
    fApp.SetCurrentStatus(&status);
    kvwin::SetDialogIdleHook([clicks](HWND dialog) {
      // An automatic radio button checks itself and clears its group.
      for (int id : clicks) {
        for (int other = 3001; other <= 3003; ++other)
          CheckDlgButton(dialog, other, other == id ? BST_CHECKED : BST_UNCHECKED);
        kvwin::ClickButton(dialog, id);
      }
      kvwin::ClickButton(dialog, IDOK);
    });
    CDeviceSettingsDialog dialog(fMain);
    const INT_PTR result = dialog.DoModal();
    kvwin::SetDialogIdleHook(nullptr);
    fApp.SetCurrentStatus(nullptr);
    return result;
  }
  kvstatustest::TablePrinter fPrinter;
};

TEST_F(DeviceSettingsTest, ANetworkPrinterGetsBusValues) {
  struct Case {
    std::vector<int> clicks;
    Sets sets;
  };
  const Case cases[] = {
      // 3001: A is 0 then 1, B follows as 2.
      {{3001}, {{609, {0}}, {610, {2, 0, 0, 0}}, {609, {1}}}},
      // 3003 writes 0 for A and nothing more; B stays as the printer has it.
      {{3003}, {{609, {0}}, {610, {1, 0, 0, 0}}}},
      {{3002}, {{609, {0}}, {610, {1, 0, 0, 0}}, {609, {2}}}},
  };
  for (const Case& c : cases) {
    SettingStatus status(ePort_SNMP, &fPrinter);
    EXPECT_EQ(1, Run(status, c.clicks));
    EXPECT_EQ(c.sets, status.fSet);
  }
  EXPECT_TRUE(kvspool::RawJobs().empty());
}

TEST_F(DeviceSettingsTest, ALocalPrinterGetsManagementSetJobs) {
  PrinterPortInfo record = kvstatustest::Record("Corvid", "USB001", "kv corvid 4400 PCL6");
  SettingStatus status(&record, &fPrinter);
  ASSERT_FALSE(status.IsNetworkOrShared());
  EXPECT_EQ(1, Run(status, {3002}));
  EXPECT_TRUE(status.fSet.empty());
  const PmlObjectId a{0, 6, {1, 4, 1, 3, 1, 6}};
  const PmlObjectId b{0, 6, {1, 4, 1, 3, 1, 1}};
  const std::vector<std::vector<uint8_t>> expected = {
      BuildPmlSetRequest(a, 0, 4, kPmlTypeSignedInteger),
      BuildPmlSetRequest(b, 1, 4, kPmlTypeEnumeration),
      BuildPmlSetRequest(a, 2, 4, kPmlTypeSignedInteger)};
  std::vector<std::vector<uint8_t>> sent;
  for (const auto& job : kvspool::RawJobs()) sent.push_back(job.fBytes);
  EXPECT_EQ(expected, sent);
}

TEST_F(DeviceSettingsTest, WithoutTheSettingsRecordTheDialogEndsItself) {
  fPrinter.fRecords.erase(158);
  SettingStatus status(ePort_SNMP, &fPrinter);
  EXPECT_EQ(2, Run(status, {}));
  EXPECT_TRUE(status.fSet.empty());
}

TEST_F(DeviceSettingsTest, WithoutTheSecondTrayTheChoicesAreFixed) {
  fPrinter.fRecords[147][8] = 0;
  fPrinter.fRecords[158][1] = 1;  // the printer's A is ignored
  SettingStatus status(ePort_SNMP, &fPrinter);
  EXPECT_EQ(1, Run(status, {}));
  EXPECT_EQ((Sets{{609, {0}}, {610, {1, 0, 0, 0}}}), status.fSet);
}

// The services page's Device Settings button opens the dialog over the
// current printer.
TEST_F(DeviceSettingsTest, TheServicesPagesButtonOpensTheDialog) {
  SettingStatus status(ePort_SNMP, &fPrinter);
  fApp.SetCurrentStatus(&status);
  bool opened = false;
  kvwin::SetDialogIdleHook([&opened](HWND dialog) {
    opened = true;
    kvwin::ClickButton(dialog, IDOK);
  });
  CServicesPage page(0, 0, nullptr);
  page.OnCommand(fMain, kDeviceSettingsCommand, 0);
  kvwin::SetDialogIdleHook(nullptr);
  fApp.SetCurrentStatus(nullptr);
  EXPECT_TRUE(opened);
  // OK sends what the dialog shows: A as 0, then B as the printer has it.
  EXPECT_EQ(status.fSet, (Sets{{609, {0}}, {610, {1, 0, 0, 0}}}));
}

}  // namespace
