// The kernel build of the OS factory: every platform service of the
// framework taken from the graphics engine (printer data, forms, local
// time, module loading, code pages), with no registry and no spooler.
#pragma once

#include <cstdint>

#include "framework/object/os/gosfactory.h"
#include "platform/ddi/winddi.h"

// Makers of the objects that only the renderer has. The rendering units
// fill them in before the first device is made; a maker left null makes
// its slot answer none.
struct KernelObjectMakers {
  GSettingsStore* (*device)(GPrinterKey* key) = nullptr;
  GSettingsStore* (*errorDevice)(GSettingsStore* device) = nullptr;
  GFontCache* (*fontCache)(GJobState* owner) = nullptr;
  GOutputPort* (*outputPort)(GSettingsStore* device) = nullptr;
  MPersistentObject* (*bitmapFontManager)() = nullptr;
  MPersistentObject* (*fontMetrics)() = nullptr;
  // The engine's device handle behind a device's settings store (for the
  // printer's data file).
  HDEV (*engineDevice)(GSettingsStore* device) = nullptr;
};

class GKernelOSFactory : public GOSFactory {
 public:
  GKernelOSFactory();
  ~GKernelOSFactory() override;

  KV_DECLARE_OS_FACTORY_SLOTS;

  // The renderer's own objects (see KernelObjectMakers).
  void SetObjectMakers(const KernelObjectMakers& makers) { fMakers = makers; }
  uint32_t GetEngineVersion() const { return fEngineVersion; }
  int16_t GetTimeZoneBias() const { return fBias; }
  // The printer handle behind a settings store (its device's printer
  // part), or null for a store without a device.
  static void* PrinterHandleOf(GSettingsStore* store);

 private:
  KernelObjectMakers fMakers;
  GLock* fGuard = nullptr;
  void* fModule = nullptr;
  RWWString fModuleDirectory;
  bool fModuleDirectoryKnown = false;
  uint32_t fEngineVersion = 0;
  int16_t fBias = 0;
  uint32_t fSeed = 1;
  uint16_t fCodecMode = 0xFFFF;
};

// The date record `days` days after (or before) the given one, across
// month and year ends (the Gregorian calendar).
void ShiftDays(OsDateTime* date, int days);

// Makes the process's factory when there is none; answers it, or null when
// the allocation failed.
GOSFactory* CreateKernelOSFactory();

// The kernel build of the printer key: the names come from EngGetPrinter
// level 2 for the engine's handle; a failure keeps the names as given.
GPrinterKey MakeKernelPrinterKey(void* handle, const RWWString& printer, uint32_t flags);
