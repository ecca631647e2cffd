// The two modules the toolbox loads by full path from its folder: its
// string library and the services library, entered into the simulated
// machine as the installer would put them there. The services library is
// also the bus's own import, so it is loaded with the program: the bus
// knows the supported models (and so lists the printers) before the
// toolbox's window loads it again.
#pragma once

#include <string>

#include "platform/outside/kvlocale.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/shellapi.h"
#include "toolbox/services/module.h"
#include "toolbox/services/services.h"

inline BOOL ToolboxServicesDllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return OnProcessAttach(module);
  if (reason == DLL_PROCESS_DETACH) OnProcessDetach();
  return TRUE;
}

inline HMODULE& ToolboxServicesImport() {
  static HMODULE module = nullptr;
  return module;
}

inline void InstallToolboxModules(std::u16string_view folder) {
  KvInstallLocaleModule(folder);
  const std::u16string services = std::u16string(folder) + u"\\kvservices.DLL";
  KvRegisterModule(services,
                   {{"DllMain", reinterpret_cast<FARPROC>(&ToolboxServicesDllMain)},
                    {"AlignPenService", reinterpret_cast<FARPROC>(&AlignPenService)},
                    {"CleanPenService", reinterpret_cast<FARPROC>(&CleanPenService)},
                    {"PrintDiagPage", reinterpret_cast<FARPROC>(&PrintDiagPage)},
                    {"SetLCDLanguage", reinterpret_cast<FARPROC>(&SetLCDLanguage)},
                    {"PrintSelfTest", reinterpret_cast<FARPROC>(&PrintSelfTest)},
                    {"CalibrateColor", reinterpret_cast<FARPROC>(&CalibrateColor)},
                    {"DisplayCommTestResult", reinterpret_cast<FARPROC>(&DisplayCommTestResult)}});
  kvwin::InstallShell32Module();
  ToolboxServicesImport() = LoadLibraryW(reinterpret_cast<LPCWSTR>(services.c_str()));
}

inline void RemoveToolboxModules(std::u16string_view folder) {
  if (HMODULE& services = ToolboxServicesImport()) {
    FreeLibrary(services);
    services = nullptr;
  }
  KvUnregisterModule(std::u16string(folder) + u"\\kvservices.DLL");
  KvRemoveLocaleModule(folder);
}
