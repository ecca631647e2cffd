// The user-interface library on a machine with the Corvid 4400 installed:
// the library is an in-process module whose exports the spooler stand-in
// reaches by name, as it reaches the shared library.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "driverui/os/prtkey.h"
#include "driverui/pages/resources/pageresources.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/docevents.h"
#include "driverui/ui/extuimgr.h"
#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/nt40qddi.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "platform/outside/kvcfx.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/resource/resource.h"
#include "support/lebytes.h"
#include "testing/uiprinter.h"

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

// The per-printer object of a printer handle, held for the test.
class Held {
 public:
  explicit Held(HANDLE printer) {
    fObject = dynamic_cast<GDXVOSUI*>(GDriverServer::Instance()->AcquirePrinterObject(
        new GPrinterKey(printer, RWWString(u""), 0), &fId));
  }
  ~Held() {
    if (fObject) GDriverServer::Instance()->ReleasePrinterObject(fId);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  GDXVOSUI* operator->() const { return fObject; }
  GDXVOSUI* get() const { return fObject; }
  MPersistentObject* Tree() const { return fObject ? fObject->GetCurrentSettings() : nullptr; }

 private:
  GDXVOSUI* fObject = nullptr;
  uint32_t fId = 0;
};

// Answers at once, or stays up until ended.
struct NoticeDouble : UiNoticeDialog {
  int32_t Show(uint32_t dialog, uint32_t timeout, const std::vector<std::u16string>& t,
               const std::u16string&, bool* dontShow) override {
    std::unique_lock lock(mutex);
    shown.push_back(dialog == 11540 && timeout == 10 ? t : std::vector<std::u16string>{});
    up = true;
    changed.notify_all();
    changed.wait(lock, [&] { return !stayUp || ended; });
    up = false;
    *dontShow = answerDontShow;
    return 1;
  }
  void End(const std::vector<std::u16string>&) override {
    std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
  }
  void WaitUp() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return up; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<std::u16string>> shown;
  bool stayUp = false, ended = false, up = false, answerDontShow = false;
};

// A page library beside the driver, its pages made by `initialize` (its
// other entries answer 0), bound as the sheets' page-extension list for as
// long as it lives. The sheets' settings must name it (attribute 63).
class PageLibrary {
 public:
  PageLibrary(const std::u16string& file, UIInitializeFn initialize)
      : fPath(std::u16string(u"C:\\drivers\\") + file) {
    auto p = [](auto f) { return reinterpret_cast<FARPROC>(f); };
    KvRegisterModule(fPath, {{"UI_INTERFACEVERSION", p(&Version)},
                             {"UI_INITIALIZE", p(initialize)},
                             {"UI_DESTROY", p(&Nothing)},
                             {"UI_CONFIGTOSETTINGS", p(&Nothing)},
                             {"UI_SETTINGSTOCONFIG", p(&Nothing)}});
    GDynamicLibrary::SetLibraryFolder(RWWString(u"C:\\drivers"));
    GDXVOSUI::SetExtensionManagers(&fManagers);
  }
  ~PageLibrary() {
    GDXVOSUI::SetExtensionManagers(nullptr);
    GDynamicLibrary::ClearLibraryFolder();
    KvUnregisterModule(fPath);
  }
  PageLibrary(const PageLibrary&) = delete;
  PageLibrary& operator=(const PageLibrary&) = delete;

 private:
  static uint16_t Version() { return kPageExtensionVersion; }
  static uint16_t Nothing(PageExtensionRecord*) { return 0; }

  std::u16string fPath;
  GExtensionUIManagerList fManagers;
};

class UiLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvMachine::Get().Reset();
    KvRegisterModule(fModulePath, UiEntries());
    kvtest::AddUiPrinter(kUiPrinter, fModulePath, KV_SHIPPED_DATA_FILE);
    // The pages' resource module beside the library, as the installation puts it.
    KvInstallPageResources(fModulePath);
    fModule = LoadLibraryW(fModulePath.c_str());
    ASSERT_NE(nullptr, fModule);
    std::u16string name = kUiPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, nullptr));
  }
  void TearDown() override {
    if (fPrinter) ClosePrinter(fPrinter);
    UiLibraryKeeper().Stop();
    if (fModule) FreeLibrary(fModule);
    KvUnregisterModule(fModulePath);
    KvRemovePageResources(fModulePath);
    KvSetSheetUser(nullptr);
    KvMachine::Get().Reset();
  }

  // Sets the resource module that the configuration names (beside the
  // library) with the strings.
  std::u16string SetResourceStrings(const std::map<UINT, std::u16string>& strings);

  // Changes the printer's level-2 record with an administrator's handle.
  template <class Edit>
  void EditPrinter(Edit edit) {
    std::u16string name = kUiPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE admin = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
    DWORD bytes = 0;
    GetPrinterW(admin, 2, nullptr, 0, &bytes);
    std::vector<uint8_t> buffer(bytes);
    ASSERT_TRUE(GetPrinterW(admin, 2, buffer.data(), bytes, &bytes));
    edit(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data()));
    EXPECT_TRUE(SetPrinterW(admin, 2, buffer.data(), 0));
    ClosePrinter(admin);
  }
  std::vector<uint8_t> DefaultDevMode() {
    std::vector<uint8_t> dm(devmode::kTotalSize);
    std::u16string name = kUiPrinter;
    EXPECT_EQ(1,
              DocumentPropertiesW(nullptr, fPrinter, name.data(),
                                  reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER));
    return dm;
  }

  // Where the library's file lies (a derived fixture may move it).
  std::u16string fModulePath = kUiModule;
  HMODULE fModule = nullptr;
  HANDLE fPrinter = nullptr;
};

// The same with the configuration library kvcfx beside the driver, its
// prepared configurations in a folder of the test's own.
class UiConfigurationTest : public UiLibraryTest {
 protected:
  void SetUp() override {
    fDir = std::filesystem::temp_directory_path() /
           ("kvcfx_ui_test-" + std::to_string(::getpid()));  // tests run side by side
    std::filesystem::create_directories(fDir);
    KvCfxSetFolder(fDir.string());
    KvRegisterModule(u"C:\\drivers\\kvcfx.dll", KvCfxEntryPoints());
    UiLibraryTest::SetUp();
  }
  void TearDown() override {
    UiLibraryTest::TearDown();
    KvUnregisterModule(u"C:\\drivers\\kvcfx.dll");
    KvCfxSetFolder("");
    std::filesystem::remove_all(fDir);
  }
  std::filesystem::path fDir;
};
