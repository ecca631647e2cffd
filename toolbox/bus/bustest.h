// The bus's test machine: a fresh machine with its computer and user,
// the services entered as an in-process module (their model table gives
// the event tables), the test mechanism behind every connect, and a fresh
// Bus for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/outside/kvlocale.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/winuser.h"
#include "testing/busmechanism.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/context.h"
#include "toolbox/services/module.h"

namespace kvbustest {

// The key under which the module is registered, loaded, cleared and unregistered; all four must
// use the same path.
inline constexpr char16_t kServicesPath[] = u"C:\\Toolbox\\kvservices.dll";

// Hands the result of the attach back to the loader and answers TRUE for every other reason.
inline BOOL ServicesMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return OnProcessAttach(module);
  if (reason == DLL_PROCESS_DETACH) OnProcessDetach();
  return TRUE;
}

// The driver name is fixed to kRealName and fShared stays 0. The texts are copied with strcpy, so
// each must fit its field with its NUL.
inline PrinterPortInfo PortInfo(const char* printer, const char* port, const char* share = "",
                                const char* remoteShare = "", const char* remoteHost = "") {
  PrinterPortInfo r{};
  r.fOpenGuard = kPortInfoOpenGuard;
  r.fCloseGuard = kPortInfoCloseGuard;
  std::strcpy(r.fPrinterName, printer);
  std::strcpy(r.fRealName, kRealName);
  std::strcpy(r.fShareName, share);
  std::strcpy(r.fPortName, port);
  std::strcpy(r.fRemoteShareName, remoteShare);
  std::strcpy(r.fRemoteHostName, remoteHost);
  return r;
}

class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, so that the names and the module entered below belong to the fresh
    // machine.
    KvMachine::Get().Reset();
    KvMachineSetComputerName(u"OFFICE7");
    KvMachineSetUserName(u"mara");
    kvwin::ResetWindows();
    // The module must be registered before LoadLibraryW looks for its path.
    KvRegisterModule(kServicesPath, {{"DllMain", reinterpret_cast<FARPROC>(&ServicesMain)}});
    fServices = LoadLibraryW(reinterpret_cast<LPCWSTR>(kServicesPath));
    ASSERT_NE(fServices, nullptr);
    ResetLog();
    CContext::SetConnector(&TestConnect);
    fBus = Bus::Instance();
    ASSERT_NE(fBus, nullptr);
  }
  void TearDown() override {
    // The bus goes first, while the services module is still loaded; only then is the module freed
    // and its path unregistered.
    Bus::DeleteInstance();
    CContext::SetConnector(nullptr);
    // TearDown also runs when an assertion in SetUp failed, and the handle can then still be null.
    if (fServices) FreeLibrary(fServices);
    KvClearModuleResources(kServicesPath);
    KvUnregisterModule(kServicesPath);
    kvwin::ResetWindows();
  }

  // A ticket for the port, connected through the test mechanism.
  uint32_t Connected(const char* printer = "Corvid", const char* port = "USB001") {
    const PrinterPortInfo info = PortInfo(printer, port);
    const uint32_t ticket = fBus->GetTicket(&info);
    DiscoverInfo found{};
    // The function returns a value, so it uses EXPECT: a failed connect is reported and the ticket
    // is still returned.
    EXPECT_EQ(uint32_t{CONNECT_OK}, fBus->Connect(ticket, &found, printer, port, kRealName));
    return ticket;
  }

  static HWND Window(const char16_t* text) {
    return CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(text),
                           0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  }

  // The messages posted to the window, oldest first, as (message, wParam).
  static std::vector<std::pair<UINT, WPARAM>> Posted(HWND window) {
    std::vector<std::pair<UINT, WPARAM>> out;
    MSG m{};
    std::vector<MSG> others;
    // Empties the thread's whole queue. Messages for other windows are held back until the loop
    // has ended, since posting them again inside it would keep it running forever.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.hwnd == window)
        out.emplace_back(m.message, m.wParam);
      else
        others.push_back(m);
    }
    for (const MSG& o : others) PostMessageW(o.hwnd, o.message, o.wParam, o.lParam);
    return out;
  }

  Bus* fBus = nullptr;
  HMODULE fServices = nullptr;
};

}  // namespace kvbustest
