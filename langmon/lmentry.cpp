// The DLL entry of the language monitor.
#include "langmon/lmentry.h"

#include "langmon/lmport.h"
#include "platform/win32/base/module.h"

BOOL LmDllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // Threads need no work here, as the default case shows, so their notifications are turned
      // off.
      DisableThreadLibraryCalls(instance);
      // FALSE makes the library's load fail.
      return LmAttach() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      LmDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
