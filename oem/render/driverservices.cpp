#include "oem/render/driverservices.h"

// No service interface can be held yet: every call answers failure.
DWORD ServicesWriteSpool(IPrintOemDriverUni*, PDEVOBJ, const void*, DWORD) { return 0; }
bool ServicesMoveTo(IPrintOemDriverUni*, PDEVOBJ, INT, DWORD, bool, INT*) { return false; }
bool ServicesGetStandardVariable(IPrintOemDriverUni*, PDEVOBJ, DWORD, void*, DWORD, DWORD*) {
  return false;
}
bool ServicesGetDriverSetting(IPrintOemDriverUni*, PDEVOBJ, const char*, void*, DWORD, DWORD*) {
  return false;
}
bool ServicesGetGpdData(IPrintOemDriverUni*, PDEVOBJ, DWORD, void*, void*, DWORD, DWORD*) {
  return false;
}
