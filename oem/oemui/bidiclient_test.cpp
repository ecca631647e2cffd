// The bidi client over the spooler's bidirectional objects, the printer's
// port path, the language monitor and a scripted port.
#include "oem/oemui/bidiclient.h"

#include <gtest/gtest.h>

#include <string>

#include "langmon/lmentry.h"
#include "langmon/lmport.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/testitems.h"
#include "platform/com/bidispl.h"
#include "platform/spool/portpath.h"
#include "platform/spool/router.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "testing/port/scriptedport.h"
#include "testing/testmachine.h"

namespace {

// Runs the client, and the device sheet rules built on it, against a simulated spooler whose port
// replies with scripted text. The fixture links a printer to a port, a driver and a language
// monitor module, and Status puts a new status into the port's device ID reply. Most tests end by
// checking that the COM initialisation count is back at 0, which shows that Open and Close
// balance.
constexpr char16_t kMonitorModule[] = u"C:\\Windows\\System32\\kvlangmon.dll";

class BidiClientTest : public ::testing::Test {
 protected:
  // The links are made by name: the driver names the monitor, the registry names the monitor's
  // module, and the module offers the entry points. A changed spelling in one place breaks the
  // chain to the port.
  void SetUp() override {
    KvRegisterSpoolerRouter();
    KvRegisterBidiSpooler();
    KvRegisterModule(kMonitorModule, {{"DllMain", reinterpret_cast<FARPROC>(&LmDllMain)},
                                      {"InitializePrintMonitor2",
                                       reinterpret_cast<FARPROC>(&LmInitializePrintMonitor2)}});
    KvMachineSetString(
        u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV Language "
        u"Monitor",
        u"Driver", kMonitorModule);
    KvDriverExtra extra;
    extra.fMonitor = u"KV Language Monitor";
    KvAddPrinterDriver({u"kv corvid 4400", u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg",
                        u"C:\\drv\\kvdrvui.dll"},
                       extra);
    KvPrinterSetup p;
    p.fName = u"Corvid";
    p.fPort = u"USB001";
    p.fDriver = u"kv corvid 4400";
    KvAddPrinter(p);
    KvSetPortMonitor(u"USB001", fPort.Table(), fPort.Handle());
  }
  void TearDown() override {
    KvClosePortPaths();
    // fPort is destroyed only after TearDown, so the port lets go of its table and handle here,
    // while both still exist.
    KvSetPortMonitor(u"USB001", nullptr, nullptr);
    KvUnregisterModule(kMonitorModule);
    KvUnregisterSpoolerRouter();
  }
  // Can be called while a client is open, because each getter on a bound client sends a new
  // question.
  void Status(const std::string& status) {
    fPort.SetReply(u"USB001", KvScriptedPortMonitor::DeviceId(
                                  "MFG:Kelvane;MDL:Corvid 4400;VSTATUS:" + status + ";", true));
  }

  // Declared before fPort, so the fresh machine is built first and destroyed last.
  KvFreshMachine fMachine;
  KvScriptedPortMonitor fPort;
};

TEST_F(BidiClientTest, TheThreeAnswersFromThePrintersStatus) {
  struct Case {
    const char* fStatus;
    int fPen;
    BOOL fDuplex;
    float fInputBin;
  };
  // Adjacent literals join into one status string. The last two rows differ only in PENF and IDLE,
  // which give pen status 7 and 8.
  const Case cases[] = {
      {"0100800100000000"
       "1"
       "C1000064",
       1, TRUE, 1.0f},
      {"$AB0$AC0,ff,DN,PENF,CUT,K0,C0,SM", 7, FALSE, 0.0f},
      {"$AB0$AC0,ff,DN,IDLE,CUT,K0,C0,SM", 8, FALSE, 0.0f},
  };
  // One client serves all the rows, so the FALSE and 0.0f expected after the first row show that a
  // new answer replaces a kept one.
  BidiStatusClient client;
  ASSERT_TRUE(client.Open(u"Corvid"));
  for (const Case& c : cases) {
    Status(c.fStatus);
    EXPECT_EQ(client.GetPenStatus(), c.fPen) << c.fStatus;
    EXPECT_EQ(client.GetDuplexUnit(), c.fDuplex) << c.fStatus;
    EXPECT_EQ(client.GetInputBin(), c.fInputBin) << c.fStatus;
  }
  // Closed by hand so the count can be checked while the client is in scope. The destructor then
  // closes again, which does nothing.
  client.Close();
  EXPECT_EQ(KvComInitCount(), 0);
}

TEST_F(BidiClientTest, AClientThatCouldNotOpenAsksNothing) {
  BidiStatusClient client;
  const int before = KvBidiSendCount();
  // Cleared first, so a nonzero value afterwards comes from the failed Open.
  SetLastError(0);
  EXPECT_FALSE(client.Open(u"Nobody"));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(client.GetPenStatus(), 0);
  EXPECT_FALSE(client.GetDuplexUnit());
  EXPECT_EQ(client.GetInputBin(), 0.0f);
  // An unchanged send count shows that the getters returned their fields without a request.
  EXPECT_EQ(KvBidiSendCount(), before);
  EXPECT_EQ(KvComInitCount(), 0);
}

// A printer whose port has no monitor below it cannot be asked: the last
// answers stay.
TEST_F(BidiClientTest, APrinterThatCannotBeAskedKeepsTheLastAnswers) {
  Status(
      "0100800100000000"
      "1"
      "C1000064");
  BidiStatusClient client;
  ASSERT_TRUE(client.Open(u"Corvid"));
  EXPECT_TRUE(client.GetDuplexUnit());
  KvClosePortPaths();
  KvSetPortMonitor(u"USB001", nullptr, nullptr);
  EXPECT_TRUE(client.GetDuplexUnit());
  // This was not asked while the port still answered, so the value kept is the initial 0.0f.
  EXPECT_EQ(client.GetInputBin(), 0.0f);
  EXPECT_EQ(client.GetPenStatus(), 0);  // cleared before each question
}

// The device sheet's two questions: the cartridge items from the pen
// status, and on later releases the tray and duplex unit from the printer.
TEST_F(BidiClientTest, TheDeviceSheetsItemsFromThePrinter) {
  // The option starts at index 4, so a case that expects 4 shows an untouched selection, while pen
  // status 1 moves it to index 0.
  KvUniFeature option =
      Feature("KVConfigureCartridgeOption", DMPUB_NONE, {"P1", "P2", "P3", "P4", "P5"}, 4);
  const struct {
    const char* fPrinter;
    int fPen;
    LONG fOption;
    bool fDisabled;
  } cases[] = {
      {"Corvid", 1, 0, true},
      // Pen status 7 selects nothing but still locks the option.
      {"Corvid", 7, 4, true},
      // No printer to ask: manual mode.
      {"Nobody", 0, 4, false},
  };
  for (const auto& c : cases) {
    Status(c.fPen == 7 ? "$AB0$AC0,ff,DN,PENF,CUT,K0,C0,SM"
                       : "0100800100000000"
                         "1"
                         "C1000064");
    // Built anew for each case, so no selection or disabled flag carries over. The first item
    // starts at 1, and only the case without a printer turns it to 0.
    KvUniItems items({Feature("KVConfigureCartridge", DMPUB_NONE, {"FALSE", "TRUE"}, 1), option},
                     {}, {});
    CFeatureRules rules;
    rules.sheetParam = items.Param();
    const std::u16string name = KvFromUtf8(c.fPrinter);
    EXPECT_EQ(rules.ConfigureCartridgeFromPenStatus(name.c_str()), c.fPen) << c.fPrinter;
    EXPECT_EQ(items.Items()[1].Sel, c.fOption) << c.fPen;
    EXPECT_EQ((items.Items()[1].Flags & OPTIF_DISABLED) != 0, c.fDisabled) << c.fPen;
    EXPECT_EQ(items.Items()[0].Sel, c.fPen == 0 ? 0 : 1) << c.fPen;
  }
  // Without a sheetParam the rules have no items to work on, and the result is -1 rather than a
  // pen status.
  CFeatureRules unbound;
  EXPECT_EQ(unbound.ConfigureCartridgeFromPenStatus(u"Corvid"), -1);
  EXPECT_EQ(KvComInitCount(), 0);

  Status(
      "0100800100000000"
      "1"
      "C1000064");
  KvMachineSetVersion(2, 5, 1, 2600);
  KvUniItems items({Feature("Tray2", DMPUB_NONE, {"NotInstalled", "Installed"}),
                    Feature("DuplexUnit", DMPUB_NONE, {"NotInstalled", "Installed"})},
                   {}, {{"KVInstallableTray2Status", "TRUE"}});
  CFeatureRules rules;
  rules.sheetParam = items.Param();
  // Here the printer's name is taken from the sheet's parameters, not from an argument as in the
  // cartridge cases.
  items.Param()->pPrinterName = const_cast<LPWSTR>(u"Corvid");
  EXPECT_TRUE(rules.ReadTray2AndDuplexFromDevice());
  EXPECT_EQ(items.Items()[0].Sel, 1);
  EXPECT_EQ(items.Items()[1].Sel, 1);
  // Only the name changes, so the FALSE comes from the printer that cannot be opened.
  items.Param()->pPrinterName = const_cast<LPWSTR>(u"Nobody");
  EXPECT_FALSE(rules.ReadTray2AndDuplexFromDevice());
  EXPECT_EQ(KvComInitCount(), 0);
}

}  // namespace
