/*
 * Turns the service interface's HRESULT answers into plain results, a byte count for spooling and
 * true or false for the other calls, so that callers need no COM error handling.
 */
#include "oem/render/driverservices.h"

// Each call answers failure without a service interface.

DWORD ServicesWriteSpool(IPrintOemDriverUni* services, PDEVOBJ device, const void* bytes,
                         DWORD size) {
  DWORD written = 0;
  // A failed call answers 0 even if the service had already set written, so a result below size
  // means an incomplete write.
  if (!services || FAILED(services->DrvWriteSpoolBuf(device, bytes, size, &written))) return 0;
  return written;
}

bool ServicesMoveTo(IPrintOemDriverUni* services, PDEVOBJ device, INT position, DWORD flags,
                    bool vertical, INT* residue) {
  if (!services) return false;
  HRESULT hr = vertical ? services->DrvYMoveTo(device, position, flags, residue)
                        : services->DrvXMoveTo(device, position, flags, residue);
  return SUCCEEDED(hr);
}

bool ServicesGetStandardVariable(IPrintOemDriverUni* services, PDEVOBJ device, DWORD index,
                                 void* buffer, DWORD size, DWORD* needed) {
  return services &&
         SUCCEEDED(services->DrvGetStandardVariable(device, index, buffer, size, needed));
}

bool ServicesGetDriverSetting(IPrintOemDriverUni* services, PDEVOBJ device, const char* feature,
                              void* output, DWORD size, DWORD* needed) {
  // The service also reports how many options it returned; that number stays here and does not
  // reach the caller.
  DWORD options = 0;
  return services &&
         SUCCEEDED(services->DrvGetDriverSetting(device, feature, output, size, needed, &options));
}

bool ServicesGetGpdData(IPrintOemDriverUni* services, PDEVOBJ device, DWORD type, void* input,
                        void* output, DWORD size, DWORD* needed) {
  return services && SUCCEEDED(services->DrvGetGPDData(device, type, input, output, size, needed));
}
