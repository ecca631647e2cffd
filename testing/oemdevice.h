// A device object of the universal driver for the rendering plug-in's
// tests: its spool writes are kept (and can fail from a chosen write on),
// its cursor moves recorded, and it carries a device state of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oem/render/oempdev.h"
#include "platform/unidrv/renderoem.h"

struct KvOemTestDevice {
  KvOemTestDevice() {
    fProcs.DrvWriteSpoolBuf = &Write;
    fProcs.DrvXMoveTo = &MoveX;
    fProcs.DrvYMoveTo = &MoveY;
    fDevice.dwSize = sizeof(DEVOBJ);
    fDevice.pdevOEM = &fPdev;
    fDevice.pDrvProcs = &fProcs;
    fDevice.hEngine = this;  // the driver's own handle leads back to the double
  }
  KvOemTestDevice(const KvOemTestDevice&) = delete;
  KvOemTestDevice& operator=(const KvOemTestDevice&) = delete;

  PDEVOBJ Device() { return &fDevice; }
  static KvOemTestDevice& Of(PDEVOBJ device) {
    return *static_cast<KvOemTestDevice*>(device->hEngine);
  }

  static DWORD Write(PDEVOBJ device, const void* bytes, DWORD size) {
    KvOemTestDevice& self = Of(device);
    ++self.fWrites;
    if (self.fFailFrom != 0 && self.fWrites >= self.fFailFrom)
      return self.fShortBy < size ? size - self.fShortBy : 0;
    self.fBytes.append(static_cast<const char*>(bytes), size);
    return size;
  }
  static INT MoveX(PDEVOBJ device, INT x, DWORD flags) {
    Of(device).fMoves.push_back({'X', x, flags});
    return Of(device).fResidue;
  }
  static INT MoveY(PDEVOBJ device, INT y, DWORD flags) {
    Of(device).fMoves.push_back({'Y', y, flags});
    return Of(device).fResidue;
  }

  struct Move {
    char axis;
    INT position;
    DWORD flags;
  };
  DEVOBJ fDevice{};
  DRVPROCS fProcs{};
  OemPdev fPdev;
  std::string fBytes;
  std::vector<Move> fMoves;
  uint32_t fWrites = 0;
  uint32_t fFailFrom = 0;      // the 1-based write that fails and every one after it
  DWORD fShortBy = ~DWORD(0);  // a failing write's shortfall (all of it by default)
  INT fResidue = 0;
};
