// For the escape tests: the Corvid 4400 installed from its configuration
// as built in code, changed first by the test (another page-description
// device, a pass-through rule, form support), with a printer context on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "host/kvprint/printjob.h"
#include "platform/ddi/ddistate.h"
#include "platform/ddi/gdi/printdc.h"
#include "platform/spool/winspool.h"
#include "render/ddi/ddientry.h"
#include "render/ddi/ntpdev.h"
#include "render/device/ntdevice.h"
#include "testing/corvidvariant.h"
#include "testing/testmachine.h"

class ConfiguredDriverTest : public ::testing::Test {
 protected:
  using Change = std::function<void(GPrinter* printer)>;

  // Installs the configuration after the change and enables the driver.
  void Install(const Change& change) {
    kvddi::ResetEngine();
    const std::string bytes = Corvid4400DataFileWith(change);
    ASSERT_FALSE(bytes.empty());
    fFolder = std::filesystem::path(fMachine.Dir()) / "data";
    std::filesystem::create_directories(fFolder);
    const std::filesystem::path file = fFolder / kCorvid4400DataFile;
    std::ofstream(file, std::ios::binary) << bytes;
    ASSERT_EQ(kvprint::InstallCorvid4400(file.string()), "");
    fDriver = kvgdi::PrinterDriver::Enable(&DrvEnableDriver, &DrvDisableDriver);
    ASSERT_TRUE(fDriver);
    std::u16string name = kvprint::kPrinterName;
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, nullptr));
  }
  void TearDown() override {
    fDriver.reset();
    if (fPrinter) ClosePrinter(fPrinter);
  }
  std::unique_ptr<kvgdi::PrinterDC> Open(const kvprint::Options& options = {}) {
    ULONG error = 0;
    return kvgdi::PrinterDC::Create(*fDriver, fPrinter, kvprint::kPrinterName,
                                    kvprint::MakeDevMode(options), &error);
  }
  static GNTDevice* Device(kvgdi::PrinterDC& dc) { return static_cast<NTPdev*>(dc.Pdev())->device; }
  std::vector<uint8_t> Written() const { return kvddi::WrittenBytes(fPrinter); }

  KvFreshMachine fMachine;
  std::filesystem::path fFolder;
  std::unique_ptr<kvgdi::PrinterDriver> fDriver;
  HANDLE fPrinter = nullptr;
};
