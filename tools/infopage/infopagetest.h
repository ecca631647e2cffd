// The simulated machine of the information-page tests: the Corvid 4400 with
// its driver as a local printer, a printer without a driver, a connection,
// version blocks for the driver's files, and the tool's resources.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "host/kvprint/printjob.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/verinfo.h"
#include "platform/win32/window/htmlhelp.h"
#include "testing/testmachine.h"
#include "tools/infopage/infopageids.h"

namespace infopagetest {

inline constexpr char16_t kCorvid[] = u"Kelvane Corvid 4400";
inline constexpr char16_t kPlain[] = u"Office Plain";
inline constexpr char16_t kConnection[] = u"\\\\prtsrv\\Corvid Hall";

inline std::vector<std::u16string> DependentFiles(size_t n) {
  std::vector<std::u16string> files;
  for (size_t i = 0; i < n; ++i) {
    std::u16string name = u"kvdep";
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    files.push_back(name + u".dll");
  }
  return files;
}

// A machine with Windows 2000, a default printer and the three printers.
class InfoPageMachine {
 public:
  explicit InfoPageMachine(size_t dependentFiles = 3) {
    ::setenv("KV_DRIVER_DIR", KV_DRIVER_FOLDER, 1);
    static const bool registered = (RegisterInfoPageResources(), true);
    (void)registered;
    kvwin::ResetGdi();
    kvwin::ResetWindows();
    kvwin::ResetHtmlHelp();
    kvwin::ResetMessageBoxes();
    kvwin::SetDialogIdleHook(nullptr);
    KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 5, 0, 2195);
    KvMachineSetComputerName(u"DESK-7");
    SYSTEMTIME time{2026, 3, 2, 17, 14, 5, 9, 0};
    KvMachineSetLocalTime(&time);
    error = kvprint::InstallCorvid4400(KV_SHIPPED_DATA);
    // The driver as the spooler lists it, with the rest of its record.
    HANDLE printer = nullptr;
    std::u16string name = kCorvid;
    OpenPrinterW(name.data(), &printer, nullptr);
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<uint8_t> buffer(needed);
    GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed);
    ClosePrinter(printer);
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    dataFile = info ? KvWideOf(info->pDataFile) : u"";
    KvDriverExtra extra;
    extra.fDependentFiles = DependentFiles(dependentFiles);
    AddCorvidDriver(extra);
    KvMachineSetFileVersion(u"kvdrvgfx", {4, 2, 17, 301}, {4, 2, 0, 0});
    KvMachineSetFileVersion(u"kvdep0.dll", {1, 0, 5, 9}, {4, 2, 0, 0});

    KvPrinterSetup plain;
    plain.fName = kPlain;
    plain.fPort = u"LPT1:";
    plain.fDriver = u"Missing Driver";
    plain.fComment = u"No driver on this machine";
    KvAddPrinter(plain);
    KvAddPrinterConnection(kConnection, kCorvid);
    KvMachineSetDefaultPrinter(kCorvid, u"FILE:");
  }
  ~InfoPageMachine() {
    kvwin::SetDialogIdleHook(nullptr);
    ::unsetenv("KV_DRIVER_DIR");
  }

  static std::u16string KvWideOf(const char16_t* p) { return p ? std::u16string(p) : u""; }

  // (Re)installs the Corvid's driver with the rest of its record: help file,
  // monitor and data type, and the dependent files and environment given.
  void AddCorvidDriver(KvDriverExtra extra) const {
    KvDriverSetup driver;
    driver.fName = kCorvid;
    driver.fDriverPath = u"kvdrvgfx";
    driver.fDataFile = dataFile;
    driver.fConfigFile = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\kvdrvui.dll";
    extra.fHelpFile = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\kvdrv.hlp";
    extra.fMonitor = u"Kelvane Language Monitor";
    extra.fDefaultDataType = u"RAW";
    KvAddPrinterDriver(driver, extra);
  }

  KvFreshMachine machine;
  std::string error;
  std::u16string dataFile;
};

}  // namespace infopagetest
