// A bus for the bus's fuzz targets: the services entered as an in-process
// module (their model table gives the event tables) and the test mechanism
// behind every connect, made once per process.
#pragma once

#include "platform/win32/base/module.h"
#include "testing/busmechanism.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/context.h"
#include "toolbox/services/module.h"

namespace kvbustest {

inline BOOL ServicesOnlyMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return OnProcessAttach(module);
  return TRUE;
}

inline Bus* ServicesBus() {
  static Bus* bus = [] {
    const char16_t path[] = u"C:\\Toolbox\\kvservices.dll";
    KvRegisterModule(path, {{"DllMain", reinterpret_cast<FARPROC>(&ServicesOnlyMain)}});
    LoadLibraryW(reinterpret_cast<LPCWSTR>(path));
    CContext::SetConnector(&TestConnect);
    return Bus::Instance();
  }();
  return bus;
}

}  // namespace kvbustest
