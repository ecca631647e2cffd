// The two exports of the shared library kvlangmon; everything else in it is
// hidden. The stand-in platform layer it calls is the host's own (one copy
// per process), resolved from the loading program at load time.
#include "langmon/lmentry.h"
#include "langmon/lmport.h"

#define LM_EXPORT extern "C" __attribute__((visibility("default")))

LM_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return LmDllMain(instance, reason, reserved);
}

LM_EXPORT MONITOR2* InitializePrintMonitor2(MONITORINIT* init, HANDLE* monitor) {
  return LmInitializePrintMonitor2(init, monitor);
}
