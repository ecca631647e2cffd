// For the renderer's tests: a fresh machine with the Corvid 4400 installed
// from the shipped data file, the driver enabled in this process, and a
// printer context on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/kvprint/printjob.h"
#include "platform/ddi/ddistate.h"
#include "platform/ddi/gdi/printdc.h"
#include "platform/spool/winspool.h"
#include "render/ddi/ddientry.h"
#include "testing/testmachine.h"

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallFrom(KV_SHIPPED_DATA_FILE); }
  // Installs the printer from the data file and enables the driver.
  void InstallFrom(const std::string& dataFile) {
    kvddi::ResetEngine();
    ASSERT_EQ(kvprint::InstallCorvid4400(dataFile), "");
    fDriver = kvgdi::PrinterDriver::Enable(&DrvEnableDriver, &DrvDisableDriver);
    ASSERT_TRUE(fDriver);
    std::u16string name = kvprint::kPrinterName;
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, nullptr));
  }
  void TearDown() override {
    fDriver.reset();
    if (fPrinter) ClosePrinter(fPrinter);
  }

  // A printer context with the options' device mode.
  std::unique_ptr<kvgdi::PrinterDC> Open(const kvprint::Options& options = {}) {
    ULONG error = 0;
    return kvgdi::PrinterDC::Create(*fDriver, fPrinter, kvprint::kPrinterName,
                                    kvprint::MakeDevMode(options), &error);
  }
  std::vector<uint8_t> Written() const { return kvddi::WrittenBytes(fPrinter); }
  // A new PDEV for the printer's default device mode on a new engine device
  // (in *hdev; the caller deletes it), enabled and completed as the engine
  // makes one to reset a context; null when the driver refused it.
  DHPDEV EnableFreshPdev(HDEV* hdev) {
    std::vector<uint8_t> dm = kvprint::MakeDevMode({});
    GDIINFO info{};
    DEVINFO devInfo{};
    std::u16string name = kvprint::kPrinterName;
    *hdev = kvddi::CreateDevice(fPrinter);
    DHPDEV fresh = DrvEnablePDEV(reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0, nullptr,
                                 sizeof info, reinterpret_cast<ULONG*>(&info), sizeof devInfo,
                                 &devInfo, *hdev, name.data(), fPrinter);
    if (fresh) DrvCompletePDEV(fresh, *hdev);
    return fresh;
  }

  KvFreshMachine fMachine;
  std::unique_ptr<kvgdi::PrinterDriver> fDriver;
  HANDLE fPrinter = nullptr;
};
