// Test fixture of the language monitor: a fresh machine with one printer
// (and a second one on another port), the spooler's router, the scripted
// port monitor below, and the monitor attached as the loader would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "langmon/lmentry.h"
#include "langmon/lmport.h"
#include "platform/spool/router.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/clock.h"
#include "testing/port/scriptedport.h"
#include "testing/testmachine.h"

inline constexpr char16_t kLmPrinter[] = u"Corvid 4400";
inline constexpr char16_t kLmPort[] = u"USB001";
inline constexpr char16_t kLmPrinter2[] = u"Corvid 4400 (2)";
// A parallel port beside the USB one, so tests with two ports cover both kinds.
inline constexpr char16_t kLmPort2[] = u"LPT1:";
inline constexpr char16_t kLmDriverDir[] = u"C:\\drivers\\";
// Lies in the same folder as the driver path that SetUp registers, because the monitor looks for
// its texts in the driver's directory.
inline constexpr char16_t kLmStringLibrary[] = u"C:\\drivers\\kvsvctab.DLL";

// A device id with the given status value.
inline std::string LmDeviceId(std::string_view status) {
  // The semicolon that ends the status field is added here, so callers pass the value without one.
  return "MFG:Kelvane;MDL:Corvid 4400;CMD:PCLXL,PCL,POSTSCRIPT;VSTATUS:" + std::string(status) +
         ";";
}
inline constexpr char kLmIdle[] = "$AB0$AC0,ff,DN,IDLE,CUT,K0,C0,SM";
// Differs from the idle value in the fourth field alone, so a changed port status can come from
// nothing else.
inline constexpr char kLmJam[] = "$AB0$AC0,ff,DN,PAJM,CUT,K0,C0,SM";

class LmTest : public ::testing::Test {
 public:
  void SetUp() override {
    KvRegisterSpoolerRouter();
    // Version 5.1, build 2600 is Windows XP. The control id that the poll tests expect holds for
    // this system.
    KvMachineSetVersion(2, 5, 1, 2600);
    KvDriverSetup driver;
    driver.fName = u"Kelvane Corvid 4400";
    driver.fDriverPath = std::u16string(kLmDriverDir) + u"kvdrvgfx.DLL";
    driver.fDataFile = std::u16string(kLmDriverDir) + u"corvid.gpd";
    driver.fConfigFile = std::u16string(kLmDriverDir) + u"kvdrvui.DLL";
    KvAddPrinterDriver(driver);
    for (auto [name, port] : {std::pair{kLmPrinter, kLmPort}, std::pair{kLmPrinter2, kLmPort2}}) {
      KvPrinterSetup printer;
      printer.fName = name;
      printer.fPort = port;
      printer.fDriver = driver.fName;
      KvAddPrinter(printer);
    }
    ASSERT_TRUE(LmDllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    fTable = Initialize();
    ASSERT_NE(nullptr, fTable);
    // Both ports answer idle unless a test says otherwise. A test that needs another first answer
    // must set it before it starts a document.
    fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmIdle), true));
    fLower.SetReply(kLmPort2, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmIdle), true));
  }
  // Some tests call this and SetUp again between their cases, so the pair must work repeatedly
  // within one test. The clock mode and the registered strings are not members of the fixture and
  // would carry over if they were not put back here.
  void TearDown() override {
    LmDllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    KvClock::SetManual(false);
    KvUnregisterModule(kLmStringLibrary);
    KvClearModuleResources(kLmStringLibrary);
  }

  MONITOR2* Initialize() {
    MONITORINIT init{};
    init.cbSize = sizeof init;
    // A made-up handle value; no key was opened for it.
    init.hckRegistryRoot = reinterpret_cast<HKEY>(uintptr_t{0x1234});
    HANDLE monitor = nullptr;
    return LmInitializePrintMonitor2(&init, &monitor);
  }
  // The lower monitor's handle and table go in with the call, so what the monitor asks of its port
  // lands in fLower. Returns null when the open fails.
  HANDLE Open(const char16_t* port = kLmPort, const char16_t* printer = kLmPrinter) {
    HANDLE handle = nullptr;
    std::u16string p(port), q(printer);
    if (!fTable->pfnOpenPortEx(nullptr, fLower.Handle(), p.data(), q.data(), &handle,
                               fLower.Table()))
      return nullptr;
    return handle;
  }
  BOOL Start(HANDLE port, DWORD job, const char16_t* printer = kLmPrinter, DWORD level = 1) {
    std::u16string name(printer), doc(u"Report");
    DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    return fTable->pfnStartDocPort(port, name.data(), job, level, reinterpret_cast<LPBYTE>(&info));
  }
  // The printer-data value "KVSTSSTR" as the spooler reads it back; empty
  // when it is not there.
  std::string StatusValue(const char16_t* printer = kLmPrinter) {
    HANDLE h = nullptr;
    std::u16string name(printer), value(u"KVSTSSTR");
    // A text that no test expects, so a missing printer cannot pass for a missing value.
    if (!OpenPrinterW(name.data(), &h, nullptr)) return "<no printer>";
    DWORD type = 0, needed = 0;
    std::vector<BYTE> data(4096);
    DWORD status = GetPrinterDataW(h, value.data(), &type, data.data(), 4096, &needed);
    ClosePrinter(h);
    // A missing value and an empty one both come back as "", and so does a value larger than the
    // 4,096 bytes.
    if (status != ERROR_SUCCESS) return "";
    EXPECT_EQ(REG_BINARY, type);
    return std::string(reinterpret_cast<const char*>(data.data()), needed);
  }

  // Declared first, so the machine is built before the scripted monitor and outlives it.
  KvFreshMachine fMachine;
  KvScriptedPortMonitor fLower;
  MONITOR2* fTable = nullptr;
};
