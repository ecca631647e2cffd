#include "oem/render/glcontext.h"

#include "oem/render/oempdev.h"
#include "oem/render/pclwriters.h"

bool LeaveGl(PDEVOBJ device, bool force) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (!force && pdev->inGlContext != 1) return true;
  // Cleared first, so that the write below does not come back here.
  pdev->inGlContext = 0;
  static constexpr char kEnterPcl[] = "\x1b%0A";
  return WritePcl(device, kEnterPcl, sizeof kEnterPcl - 1) == sizeof kEnterPcl - 1;
}

bool ReturnToPcl(PDEVOBJ device) { return LeaveGl(device, false); }
