// The printer object base in the renderer: the same code over the engine's
// services, with the renderer's deltas.
#include <gtest/gtest.h>

#include <vector>

#include "driverui/devmode/devmode.h"
#include "driverui/os/osfactry.h"
#include "driverui/os/prtkey.h"
#include "driverui/server/prtbase.h"
#include "framework/object/paper/custommediasize.h"
#include "platform/ddi/ddistate.h"
#include "platform/spool/winspool.h"
#include "render/kernel/kmruntime.h"
#include "render/kernel/kosfactry.h"
#include "support/lebytes.h"
#include "testing/devmodetest.h"
#include "testing/kerneldevice.h"
#include "testing/testsupport.h"

namespace {

class TestPrinter : public KernelTestDevice {
 public:
  explicit TestPrinter(void* handle) : KernelTestDevice(handle) { FillTestStore(*this, 0); }
};

class KernelPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    kvddi::ResetEngine();
    fHandle = fMachine.OpenAdmin();
    ASSERT_NE(nullptr, fHandle);
  }
  void TearDown() override {
    if (KernelRuntimeRunning()) StopKernelRuntime();
    DestroyOSFactory();
    ClosePrinter(fHandle);
    kvddi::ResetEngine();
  }
  void StartRenderer() {
    DestroyOSFactory();
    StartKernelRuntime();
    ASSERT_NE(nullptr, CreateKernelOSFactory());
  }
  // The device mode a printer object makes from defaults, then from `dm`.
  std::vector<uint8_t> Select(const std::vector<uint8_t>& dm) {
    TestPrinter printer(fHandle);
    EXPECT_EQ(1, printer.SelectDevMode(dm.empty() ? nullptr : dm.data(), dm.size()));
    const uint8_t* bytes = printer.GetDevMode()->GetBuffer();
    std::vector<uint8_t> out(bytes, bytes + devmode::kTotalSize);
    fFlags = printer.GetFlags();
    return out;
  }
  uint32_t PrinterDataValues() {
    uint32_t count = 0;
    for (const char16_t* name : {u"365", u"366", u"368"}) {
      DWORD type = 0, needed = 0;
      count += GetPrinterDataW(fHandle, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) !=
               ERROR_FILE_NOT_FOUND;
    }
    return count;
  }
  PrinterMachine fMachine;
  HANDLE fHandle = nullptr;
  uint32_t fFlags = 0;
};

TEST_F(KernelPrinter, TheRendererReadsWhatTheUserInterfaceStored) {
  GNTOSFactory::Create();
  std::vector<uint8_t> userDefault = Select({});
  EXPECT_EQ(3u, PrinterDataValues());  // the user-interface build stores the named parts
  StoreU16(&userDefault[devmode::kTimeZone], static_cast<uint16_t>(-120));
  std::vector<uint8_t> userAgain = Select(userDefault);
  EXPECT_EQ(userAgain, Select(userAgain));  // restored and saved again: the same bytes

  // The renderer reads the parts the user interface stored, restores the
  // device mode, and writes nothing back.
  StartRenderer();
  {
    TestPrinter probe(fHandle);
    for (uint32_t id : {365u, 366u, 368u}) {
      MPersistentObject* part = probe.LoadNamedTree(id);
      EXPECT_NE(nullptr, part) << id;
      StoreRelease(part);
    }
  }
  std::vector<uint8_t> kernelAgain = Select(userDefault);
  ASSERT_EQ(userAgain.size(), kernelAgain.size());
  // The whole device mode is the same bytes, also restored and saved again.
  EXPECT_EQ(userAgain, kernelAgain);
  EXPECT_EQ(kernelAgain, Select(kernelAgain));
  EXPECT_EQ(-120, static_cast<GKernelOSFactory*>(GOSFactory::Instance())->GetTimeZoneBias());
}

TEST_F(KernelPrinter, RendererStoresNothingByName) {
  StartRenderer();
  std::vector<uint8_t> dm = Select({});
  EXPECT_EQ(0u, PrinterDataValues());
  EXPECT_EQ(devmode::kTotalSize, dm.size());
  TestPrinter printer(fHandle);
  printer.SelectDevMode(nullptr, 0);
  MPersistentObject* tree = printer.CreateDefaultSettings();
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(1, printer.CommitSettingsTree(tree, 1));
  StoreRelease(tree);
  EXPECT_EQ(0u, PrinterDataValues());
}

TEST_F(KernelPrinter, ApplicationFlagsComeFromTheDeviceModeAlone) {
  GNTOSFactory::Create();
  std::vector<uint8_t> dm = Select({});
  StoreU32(&dm[devmode::kAppFlags], 0x40100);
  StartRenderer();
  Select(dm);
  EXPECT_EQ(0x40100u, fFlags);
  TestPrinter printer(fHandle);
  printer.UpdateApplicationFlags(0x7);
  EXPECT_EQ(0u, printer.GetFlags());
  EXPECT_EQ(devmode::kTotalSize, printer.GetDevModeSize(1));
}

TEST_F(KernelPrinter, FormsComeFromTheEngine) {
  std::u16string name(u"Card");
  FORM_INFO_1W info{0, name.data(), {100000, 150000}, {0, 0, 100000, 150000}};
  ASSERT_TRUE(AddFormW(fHandle, 1, reinterpret_cast<LPBYTE>(&info)));
  GNTOSFactory::Create();
  std::vector<GSpoolerForm> spooler = TestPrinter(fHandle).GetForms();
  StartRenderer();
  TestPrinter printer(fHandle);
  std::vector<GSpoolerForm> engine = printer.GetForms();
  ASSERT_EQ(spooler.size(), engine.size());
  for (size_t i = 0; i < engine.size(); ++i) {
    EXPECT_EQ(spooler[i].fName, engine[i].fName);
    EXPECT_EQ(spooler[i].fWidth, engine[i].fWidth);
  }
  EXPECT_EQ(u"Card", engine.back().fName);
  EXPECT_EQ(0, printer.IsRemotePrinter());
  // No custom size is registered or removed in the renderer.
  GCustomMediaSize size;
  EXPECT_EQ(0, printer.AddCustomForm(&size, nullptr));
  EXPECT_EQ(0, printer.RemoveCustomForm(&size, nullptr));
  EXPECT_EQ(engine.size(), printer.GetForms().size());
  // Micrometres are rounded by the engine: 1 dot at 600 dpi is 42.33.
  EXPECT_EQ(42, PrinterServices().DotsToMicrons(1, 600));
  EXPECT_EQ(85, PrinterServices().DotsToMicrons(2, 600));
}

}  // namespace
