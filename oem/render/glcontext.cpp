/*
 * Moves the output from KV-GL/2 back to PCL and notes which set-up the next vector output owes. A
 * schedule call fills pendingGlSetup, empties both pen caches and leaves KV-GL/2, so the next
 * KV-GL/2 write finds the context inactive and runs the set-up first.
 */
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

void ResetPenCache(PenCache& cache, int32_t firstPen) {
  cache.firstPen = firstPen;
  cache.lastPen = firstPen + 4;
  for (PenCache::Slot& slot : cache.slots) slot = {-1, -1};
}

namespace {

// Line colours use pens 2 to 6, fill colours pens 7 to 11.
void ForgetPens(OemPdev& pdev) {
  ResetPenCache(pdev.linePens, 2);
  ResetPenCache(pdev.fillPens, 7);
}

}  // namespace

void ScheduleDocumentSetup(PDEVOBJ device) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return;
  // Bit 1 adds the PCL cursor and anchor reset that a page set-up, bit 0 alone, leaves out.
  pdev->pendingGlSetup = 3;
  ForgetPens(*pdev);
  ReturnToPcl(device);
}

void SchedulePageSetup(PDEVOBJ device) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return;
  pdev->pendingGlSetup |= 1;
  ForgetPens(*pdev);
  ReturnToPcl(device);
}
