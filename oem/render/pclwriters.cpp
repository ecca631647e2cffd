/*
 * Carries the plug-in's output to the spooler and gives the raster commands one function each. A
 * command runs from its wrapper through WritePclFormatted and WritePcl to WriteSpool, and WritePcl
 * first leaves KV-GL/2 when that is active. WriteSpool itself makes no such check, so its callers
 * must already be in the right language. Success means that the count written equals the count
 * asked for.
 */
#include "oem/render/pclwriters.h"

#include "oem/render/driverservices.h"
#include "oem/render/glcontext.h"
#include "oem/render/oempdev.h"

OemPdev* DeviceState(const DEVOBJ* device) {
  // Answers null both for a null device and for one without plug-in state; callers test the result
  // once for both.
  return device ? static_cast<OemPdev*>(device->pdevOEM) : nullptr;
}

DWORD WriteSpool(PDEVOBJ device, const void* bytes, DWORD size) {
  if (!device || !device->pDrvProcs || !device->pDrvProcs->DrvWriteSpoolBuf) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // An empty write returns 0 without setting an error, so a 0 alone does not prove failure.
  if (size == 0) return 0;
  return device->pDrvProcs->DrvWriteSpoolBuf(device, bytes, size);
}

DWORD WriteSpoolThroughServices(PDEVOBJ device, const void* bytes, DWORD size) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return 0;
  return ServicesWriteSpool(pdev->driverServices, device, bytes, size);
}

DWORD WritePcl(PDEVOBJ device, const void* bytes, DWORD size) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // The bytes that leave KV-GL/2 are not part of the count returned, so callers can compare it
  // with `size`.
  if (pdev->inGlContext) ReturnToPcl(device);
  return WriteSpool(device, bytes, size);
}

bool WritePclFormatted(PDEVOBJ device, const char* format, std::initializer_list<PclArg> args) {
  char buffer[256];
  int length = FormatPcl(buffer, sizeof buffer, format, args);
  // A command that formats to nothing counts as failed, like one that does not fit.
  if (length <= 0) return false;
  return WritePcl(device, buffer, DWORD(length)) == DWORD(length);
}

namespace {

// Hand-backs to the driver: through its services when the device state
// holds them, else through the device object's table.
INT MoveCursor(PDEVOBJ device, INT position, DWORD flags, bool vertical) {
  if (!device) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // The driver's own move commands are PCL, so KV-GL/2 has to be left before the driver writes
  // them.
  ReturnToPcl(device);
  OemPdev* pdev = DeviceState(device);
  INT residue = 0;
  if (pdev && pdev->driverServices) {
    // A failed move and a move without residue both answer 0.
    if (!ServicesMoveTo(pdev->driverServices, device, position, flags, vertical, &residue))
      return 0;
    return residue;
  }
  const DRVPROCS* procs = device->pDrvProcs;
  // The device object's table is used only when the state holds no driver services; a missing
  // entry gives 0.
  auto move = procs ? (vertical ? procs->DrvYMoveTo : procs->DrvXMoveTo) : nullptr;
  return move ? move(device, position, flags) : 0;
}

}  // namespace

INT MoveCursorX(PDEVOBJ device, INT x, DWORD flags) { return MoveCursor(device, x, flags, false); }
INT MoveCursorY(PDEVOBJ device, INT y, DWORD flags) { return MoveCursor(device, y, flags, true); }

bool GetStandardVariable(PDEVOBJ device, DWORD index, void* buffer, DWORD size, DWORD* needed) {
  OemPdev* pdev = DeviceState(device);
  // When services are present their answer is final; the table is not tried after a failure.
  if (pdev && pdev->driverServices)
    return ServicesGetStandardVariable(pdev->driverServices, device, index, buffer, size, needed);
  if (!device || !device->pDrvProcs || !device->pDrvProcs->DrvGetStandardVariable) return false;
  return device->pDrvProcs->DrvGetStandardVariable(device, index, buffer, size, needed) != 0;
}

bool SetCompressionMethod(PDEVOBJ device, int method) {
  return WritePclFormatted(device, "\x1b*b%dM", {method});
}

bool SendRowData(PDEVOBJ device, const void* row, DWORD size) {
  if (!WritePclFormatted(device, "\x1b*b%dW", {size})) return false;
  // An empty row is complete with its header, so `row` may be null when `size` is 0. Otherwise the
  // header announces the exact number of raw bytes that follow.
  return size == 0 || WritePcl(device, row, size) == size;
}

bool StartRaster(PDEVOBJ device, int presentation) {
  return WritePclFormatted(device, "\x1b*r%dA", {presentation});
}

bool EndRaster(PDEVOBJ device) { return WritePclFormatted(device, "\x1b*rC", {}); }

bool SendSourceSize(PDEVOBJ device, int width, int height) {
  // Both parameters share one escape sequence: the lower-case s keeps it open and the upper-case T
  // ends it.
  return WritePclFormatted(device, "\x1b*r%ds%dT", {width, height});
}

bool SendDestinationDecipoints(PDEVOBJ device, int width, int height) {
  return WritePclFormatted(device, "\x1b*t%dh%dV", {width, height});
}

bool AssignColorIndex(PDEVOBJ device, int red, int green, int blue, int index) {
  return WritePclFormatted(device, "\x1b*v%da%db%dc%dI", {red, green, blue, index});
}

bool SelectForegroundColor(PDEVOBJ device, int index) {
  return WritePclFormatted(device, "\x1b*v0t%dS", {index});
}
