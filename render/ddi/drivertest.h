// For the renderer's tests: a fresh machine with the Corvid 4400 installed
// from the shipped data file, the driver enabled in this process, and a
// printer context on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/kvprint/printjob.h"
#include "platform/ddi/ddistate.h"
#include "platform/ddi/gdi/printdc.h"
#include "platform/spool/winspool.h"
#include "render/ddi/ddientry.h"
#include "testing/testmachine.h"

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvddi::ResetEngine();
    ASSERT_EQ(kvprint::InstallCorvid4400(KV_SHIPPED_DATA_FILE), "");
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

  KvFreshMachine fMachine;
  std::unique_ptr<kvgdi::PrinterDriver> fDriver;
  HANDLE fPrinter = nullptr;
};
