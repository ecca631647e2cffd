// The services library as the toolbox loads it: the system calls DllMain
// at attach and detach; the entries are the exports of the model table,
// the services and the two operations shared with the toolbox.
#include "platform/win32/base/module.h"
#include "toolbox/services/module.h"

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return OnProcessAttach(module);
    case DLL_PROCESS_DETACH:
      OnProcessDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
