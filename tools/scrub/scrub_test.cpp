// The uninstaller, run as a child process over a machine with the package
// installed; each test then reads the machine.
#include <gtest/gtest.h>

#include "platform/win32/window/messagebox.h"
#include "testing/scrub/scrubmachine.h"

namespace {

using kvtest::Family;
using kvtest::ScrubMachine;

struct Build {
  Family fFamily;
  ScrubMachine::Version fVersion;
  const char* fName;
};
void PrintTo(const Build& b, std::ostream* os) { *os << b.fName; }
const Build kBuilds[] = {{Family::kNT, ScrubMachine::kWindows2000, "kvscrub"},
                         {Family::k9x, ScrubMachine::kWindows98, "kvscrub9x"}};

// What the normal run leaves of the package.
void ExpectPackageRemoved(const ScrubMachine& m) {
  const bool win9x = m.fFamily == Family::k9x;
  for (const char16_t* p : {u"Corvid 4400 USB", u"Corvid 4400 DOT4", u"Corvid 4400 LPT"})
    EXPECT_FALSE(m.PrinterExists(p));
  EXPECT_FALSE(m.ConnectionExists(u"\\\\office\\Corvid 4400"));
  EXPECT_FALSE(m.DriverExists(u"Windows 4.0", kvtest::kDriverName));
  EXPECT_FALSE(m.DriverExists(u"Windows NT x86", kvtest::kDriverName));
  EXPECT_FALSE(m.DeviceExists(kvtest::kUsbDevice));
  EXPECT_FALSE(m.DeviceExists(kvtest::kDot4Device));
  EXPECT_FALSE(m.KeyExists(u"HKEY_LOCAL_MACHINE\\Software\\Kelvane"));
  EXPECT_FALSE(m.KeyExists(u"HKEY_CURRENT_USER\\Software\\Kelvane"));
  EXPECT_FALSE(m.KeyExists(u"HKEY_USERS\\S-1-5-21-1000\\Software\\Kelvane"));
  EXPECT_FALSE(m.KeyExists(u"HKEY_CLASSES_ROOT\\CLSID\\{6D6ABF26-9F38-11D1-882A-00C04FB961EC}"));
  EXPECT_FALSE(
      m.KeyExists(u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\"
                  u"Monitors\\Kelvane Network Port"));
  EXPECT_FALSE(m.FileExists(m.Inf() + "/kvcorvid.inf"));
  if (win9x) {
    EXPECT_FALSE(m.FileExists(m.Inf() + "/OTHER/KELVANECORVID.INF"));
    EXPECT_FALSE(m.FileExists(m.Inf() + "/OTHER/KELVANECORVID.PNF"));
    // The driver's dependent files, through their counts: none, 3 and 2.
    EXPECT_FALSE(m.FileExists(m.System() + "/kvres9x.dll"));
    EXPECT_TRUE(m.FileExists(m.System() + "/kvshare9x.dll"));
    EXPECT_EQ(2, m.SharedCount(m.System() + "/kvshare9x.dll"));
    EXPECT_EQ(1, m.SharedCount(m.System() + "/unidrv.dll"));
    EXPECT_FALSE(m.FileExists(m.Windows() + "/SYSTEM32/Drivers/kvport.sys"));
  } else {
    EXPECT_FALSE(m.FileExists(m.Inf() + "/oem3.inf"));
    EXPECT_FALSE(m.FileExists(m.Inf() + "/oem3.PNF"));
    const std::string w32 = m.System() + "/spool/drivers/w32x86";
    EXPECT_FALSE(m.FileExists(w32 + "/kvdrvgfx.dll"));
    EXPECT_FALSE(m.FileExists(w32 + "/kvres.dll"));
    EXPECT_FALSE(m.FileExists(m.System() + "/spool/drivers/win40/kvdrv9x.drv"));
    EXPECT_FALSE(m.FileExists(m.System() + "/Drivers/kvport.sys"));
  }
  // The file step's counts: none and 1 go, 3 becomes 2, 0 stays.
  EXPECT_FALSE(m.FileExists(m.System() + "/kvcore.dll"));
  EXPECT_FALSE(m.FileExists(m.System() + "/kvui.dll"));
  EXPECT_EQ(-1, m.SharedCount(m.System() + "/kvui.dll"));
  EXPECT_TRUE(m.FileExists(m.System() + "/kvshared.dll"));
  EXPECT_EQ(2, m.SharedCount(m.System() + "/kvshared.dll"));
  EXPECT_TRUE(m.FileExists(m.System() + "/kvkeep.dll"));
  EXPECT_EQ(0, m.SharedCount(m.System() + "/kvkeep.dll"));
}

class ScrubRunTest : public ::testing::TestWithParam<Build> {};

TEST_P(ScrubRunTest, ConfirmedRunRemovesThePackageAndNothingElse) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  kvwin::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(0, m.Run({}).fExit);
  ExpectPackageRemoved(m);
  m.ExpectOtherMakerIntact();
  const auto& boxes = kvwin::MessageBoxRecords();
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(u"Kelvane Corvid 4400", boxes[0].caption);
  EXPECT_NE(std::u16string::npos, boxes[0].text.find(u"remove all Kelvane Corvid 4400 devices"));
  EXPECT_EQ(MB_YESNOCANCEL | MB_ICONQUESTION, boxes[0].type);
  EXPECT_EQ(0u, boxes[1].text.find(u"Successfully removed"));
  EXPECT_EQ(MB_ICONINFORMATION, boxes[1].type);
  // The script and the program stay after a run that was not silent.
  EXPECT_TRUE(m.FileExists(m.Script()));
  EXPECT_TRUE(m.FileExists(m.Program()));
}

INSTANTIATE_TEST_SUITE_P(Builds, ScrubRunTest, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return std::string(info.param.fName); });

}  // namespace
