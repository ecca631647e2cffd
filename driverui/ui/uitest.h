// The user-interface library on a machine with the Corvid 4400 installed:
// the library is an in-process module whose exports the spooler stand-in
// reaches by name, as it reaches the shared library.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/nt40qddi.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/resource/resource.h"
#include "support/lebytes.h"

inline constexpr const char16_t* kUiModule = u"C:\\drivers\\kvdrvui.dll";
inline constexpr const char16_t* kUiPrinter = u"Kelvane Corvid 4400";

inline std::map<std::string, FARPROC> UiEntries() {
  auto p = [](auto f) { return reinterpret_cast<FARPROC>(f); };
  return {{"DllMain", p(DllMain)},
          {"DrvDeviceCapabilities", p(DrvDeviceCapabilities)},
          {"DrvDocumentProperties", p(DrvDocumentProperties)},
          {"DrvAdvancedDocumentProperties", p(DrvAdvancedDocumentProperties)},
          {"PrinterProperties", p(UiPrinterProperties)},
          {"DrvDocumentPropertySheets", p(DrvDocumentPropertySheets)},
          {"DrvDevicePropertySheets", p(DrvDevicePropertySheets)},
          {"DrvConvertDevMode", p(DrvConvertDevMode)},
          {"DevQueryPrintEx", p(DevQueryPrintEx)},
          {"DrvUpgradePrinter", p(DrvUpgradePrinter)},
          {"DrvPrinterEvent", p(DrvPrinterEvent)},
          {"DrvDocumentEvent", p(DrvDocumentEvent)},
          {"KVDrv_RegisterExtension", p(KVDrv_RegisterExtension)}};
}

class UiLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvMachine::Get().Reset();
    KvRegisterModule(kUiModule, UiEntries());
    KvDriverSetup driver;
    driver.fName = kUiPrinter;
    driver.fDriverPath = u"kvdrvgfx";
    driver.fConfigFile = kUiModule;
    const std::string data = KV_SHIPPED_DATA_FILE;
    driver.fDataFile.assign(data.begin(), data.end());
    KvAddPrinterDriver(driver);
    KvPrinterSetup printer;
    printer.fName = kUiPrinter;
    printer.fPort = u"FILE:";
    printer.fDriver = kUiPrinter;
    KvAddPrinter(printer);
    fModule = LoadLibraryW(kUiModule);
    ASSERT_NE(nullptr, fModule);
    std::u16string name = kUiPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, nullptr));
  }
  void TearDown() override {
    if (fPrinter) ClosePrinter(fPrinter);
    UiLibraryKeeper().Stop();
    if (fModule) FreeLibrary(fModule);
    KvUnregisterModule(kUiModule);
    KvSetSheetUser(nullptr);
    KvMachine::Get().Reset();
  }

  // Sets the resource module that the configuration names (beside the
  // library) with the strings.
  std::u16string SetResourceStrings(const std::map<UINT, std::u16string>& strings);

  std::vector<uint8_t> DefaultDevMode() {
    std::vector<uint8_t> dm(devmode::kTotalSize);
    std::u16string name = kUiPrinter;
    EXPECT_EQ(1,
              DocumentPropertiesW(nullptr, fPrinter, name.data(),
                                  reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER));
    return dm;
  }

  HMODULE fModule = nullptr;
  HANDLE fPrinter = nullptr;
};
