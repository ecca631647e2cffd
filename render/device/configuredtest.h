// For the escape tests: the Corvid 4400 installed from its configuration
// as built in code, changed first by the test (another page-description
// device, a pass-through rule, form support), with a printer context on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "render/ddi/drivertest.h"
#include "render/ddi/ntpdev.h"
#include "render/device/ntdevice.h"
#include "testing/corvidvariant.h"
#include "testing/testmachine.h"

class ConfiguredDriverTest : public DriverTest {
 protected:
  using Change = std::function<void(GPrinter* printer)>;

  // Nothing is installed before the test's change.
  void SetUp() override {}
  // Installs the configuration after the change and enables the driver.
  void Install(const Change& change) {
    const std::string bytes = Corvid4400DataFileWith(change);
    ASSERT_FALSE(bytes.empty());
    fFolder = std::filesystem::path(fMachine.Dir()) / "data";
    std::filesystem::create_directories(fFolder);
    const std::filesystem::path file = fFolder / kCorvid4400DataFile;
    std::ofstream(file, std::ios::binary) << bytes;
    InstallFrom(file.string());
  }
  static GNTDevice* Device(kvgdi::PrinterDC& dc) { return static_cast<NTPdev*>(dc.Pdev())->device; }

  std::filesystem::path fFolder;
};
