// The bus library as the toolbox loads it: the system calls DllMain at
// attach and detach; the exports are Bus, List, the C entries and the
// toolbox's own record assignment, and the debug window's rundll entry.
#include "platform/win32/base/module.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/busresources.h"
#include "toolbox/services/captable.h"

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      Bus::SetInstanceHandle(module);
      WCHAR path[1024];
      const DWORD n = GetModuleFileNameW(module, path, 1024);
      if (n > 0 && n < 1024) RegisterBusResources(std::u16string_view(path, n));
      return TRUE;
    }
    case DLL_PROCESS_DETACH:
      Bus::DeleteInstance();
      Bus::ClearInstanceHandle();
      return TRUE;
    default:
      return TRUE;
  }
}

// The bus carries its own copy of the toolbox's operation; nothing calls it.
_EventDataInfo& _EventDataInfo::operator=(const _EventDataInfo& other) {
  fFirst = other.fFirst;
  fSecond = other.fSecond;
  return *this;
}
