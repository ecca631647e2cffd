// The entries of kvoemui, the user-interface plug-in that the universal
// driver loads: everything else of the library is hidden.
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "platform/win32/base/module.h"

extern "C" {

__attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) OemProcessAttach(instance);
  if (reason == DLL_PROCESS_DETACH) OemProcessDetach();
  return TRUE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                 void** ppv) {
  return OemDllGetClassObject(rclsid, riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return OemDllCanUnloadNow(); }

}  // extern "C"
