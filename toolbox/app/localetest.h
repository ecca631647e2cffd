// A test fixture with the shipped string library and services library
// installed in a folder of the simulated machine, an application object
// that uses them and its hidden main window.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/outside/kvlocale.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/winuser.h"
#include "testing/testmachine.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/services/servicestest.h"

// A derived fixture names the folder. SetUp has to register a library before it loads it, and
// TearDown goes the other way: users let go of the modules first, then the modules are freed and
// unregistered.
class LocaleServicesTest : public ::testing::Test {
 protected:
  // The folder comes without a closing backslash, since the library names are appended with one.
  explicit LocaleServicesTest(std::u16string folder) : fFolder(std::move(folder)) {}
  void SetUp() override {
    kvwin::ResetWindows();
    KvInstallLocaleModule(fFolder);
    // Gives the services library its entry point, which has to be in place before LoadLibraryW
    // below.
    KvRegisterModule(Services(),
                     {{"DllMain", reinterpret_cast<FARPROC>(&kvservicestest::ServicesDllMain)}});
    fServices = LoadLibraryW(reinterpret_cast<LPCWSTR>(Services().c_str()));
    fLocale = LoadLibraryW(reinterpret_cast<LPCWSTR>((fFolder + u"\\kvlocale.DLL").c_str()));
    fApp.SetResourceModule(fLocale);
    CPrinterStatus::SetServicesModule(fServices);
    fMain = CreateWindowExW(0, u"Main", u"kvtoolbox", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    fApp.SetMainWindow(fMain);
  }
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    // The services module is static state of CPrinterStatus and outlives this fixture, so it is
    // cleared before the library goes.
    CPrinterStatus::SetServicesModule(nullptr);
    fApp.SetResourceModule(nullptr);
    // Either handle is null when its load failed.
    if (fLocale) FreeLibrary(fLocale);
    if (fServices) FreeLibrary(fServices);
    KvUnregisterModule(Services());
    KvRemoveLocaleModule(fFolder);
    kvwin::ResetWindows();
  }
  std::u16string Services() const { return fFolder + u"\\kvservices.DLL"; }

  std::u16string fFolder;
  KvFreshMachine fMachine;
  CToolboxApp fApp;
  HMODULE fServices = nullptr;
  HMODULE fLocale = nullptr;
  HWND fMain = nullptr;
};
