// The two modules the toolbox loads by full path from its folder: its
// string library and the services library, entered into the simulated
// machine as the installer would put them there.
#pragma once

#include <string>

#include "platform/outside/kvlocale.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/shellapi.h"
#include "toolbox/services/module.h"

inline BOOL ToolboxServicesDllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return OnProcessAttach(module);
  if (reason == DLL_PROCESS_DETACH) OnProcessDetach();
  return TRUE;
}

inline void InstallToolboxModules(std::u16string_view folder) {
  KvInstallLocaleModule(folder);
  KvRegisterModule(std::u16string(folder) + u"\\kvservices.DLL",
                   {{"DllMain", reinterpret_cast<FARPROC>(&ToolboxServicesDllMain)}});
  kvwin::InstallShell32Module();
}

inline void RemoveToolboxModules(std::u16string_view folder) {
  KvUnregisterModule(std::u16string(folder) + u"\\kvservices.DLL");
  KvRemoveLocaleModule(folder);
}
