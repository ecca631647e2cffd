// The services' test machine: the library entered as an in-process module
// beside its string library, one printer of the delivered model (and one of
// a driver the table does not know), and the job store emptied.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/outside/kvlocale.h"
#include "platform/spool/rawprint.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "toolbox/services/module.h"

namespace kvservicestest {

// Gives each test a fresh simulated machine. SetUp clears the machine, window, shell, message box
// and job state, adds two printers and only then loads the library, while TearDown unloads it
// before the locale module goes. Load registers ServicesDllMain as the module's entry point, which
// passes attach and detach on to the library, and fModule carries the handle from Load to Unload.
inline constexpr char16_t kFolder[] = u"C:\\Toolbox";
inline constexpr char16_t kModulePath[] = u"C:\\Toolbox\\kvservices.dll";
inline constexpr char kPrinter[] = "Corvid";
inline constexpr char kUnknownDriverPrinter[] = "Other";

inline BOOL ServicesDllMain(HINSTANCE module, DWORD reason, LPVOID) {
  // Only the attach result can refuse the load; detach and the thread notices answer TRUE.
  if (reason == DLL_PROCESS_ATTACH) return OnProcessAttach(module);
  if (reason == DLL_PROCESS_DETACH) OnProcessDetach();
  return TRUE;
}

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvMachine::Get().Reset();
    KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 5, 0, 2195);
    KvMachineSetSystemLocale(1033);
    kvwin::ResetWindows();
    kvwin::ResetShell();
    kvwin::ResetMessageBoxes();
    kvwin::SetDialogIdleHook(nullptr);
    kvspool::ResetRawJobs();
    AddPrinter(kPrinter, u"kv corvid 4400 PCL6", u"USB001");
    AddPrinter(kUnknownDriverPrinter, u"Some Other Driver", u"LPT1:");
    KvInstallLocaleModule(kFolder);
    Load();
  }
  void TearDown() override {
    Unload();
    kvwin::SetDialogIdleHook(nullptr);
    KvRemoveLocaleModule(kFolder);
    kvwin::ResetWindows();
  }

  void Load() {
    KvRegisterModule(kModulePath, {{"DllMain", reinterpret_cast<FARPROC>(&ServicesDllMain)}});
    fModule = LoadLibraryW(kModulePath);
    ASSERT_NE(fModule, nullptr);
  }
  void Unload() {
    // The handle is cleared after the free, so a test may unload by itself and TearDown can still
    // run this without a second FreeLibrary.
    if (fModule) FreeLibrary(fModule);
    fModule = nullptr;
    KvClearModuleResources(kModulePath);
    KvUnregisterModule(kModulePath);
  }
  // Loads the library again (after a locale or version change).
  void Reload() {
    Unload();
    Load();
  }

  static void AddPrinter(const char* name, std::u16string driver, std::u16string port) {
    // Has to come before the std::move of driver below, which leaves that string's content
    // unspecified.
    KvAddPrinterDriver(
        {driver, u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg", u"C:\\drv\\kvdrvui.dll"});
    KvPrinterSetup p;
    // Widens byte by byte rather than through a code page, so the name must be plain ASCII.
    p.fName = std::u16string(name, name + std::char_traits<char>::length(name));
    p.fPort = std::move(port);
    p.fDriver = std::move(driver);
    KvAddPrinter(p);
  }

  static std::vector<kvspool::RawJob> Jobs() { return kvspool::RawJobs(); }

  HMODULE fModule = nullptr;
};

}  // namespace kvservicestest
