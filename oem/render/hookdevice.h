// The device behind a drawing hook's surface: its state, the colour mode
// of its OEM device mode (0 without one) and the driver's own functions.
#pragma once

#include "oem/render/gpdoptions.h"
#include "oem/render/hooks.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/gdi/engobj.h"

struct HookDevice {
  explicit HookDevice(SURFOBJ* surface)
      : device(DeviceOfSurface(surface)), pdev(DeviceState(device)) {
    if (device && device->pOEMDM)
      colorMode = static_cast<const OemPrivateDevmode*>(device->pOEMDM)->colorMode;
  }
  bool HasDevmode() const { return device && device->pOEMDM; }
  // The path hooks draw in every mode but monochrome.
  bool DrawsVectors() const {
    return HasDevmode() && pdev && pdev->vectorOutput && colorMode != kColorModeMonochrome;
  }
  bool ColourVector() const {
    return HasDevmode() && pdev && pdev->vectorOutput && colorMode == kColorModeColor;
  }
  template <class Fn>
  Fn* Saved(HookPosition position) const {
    return pdev ? reinterpret_cast<Fn*>(pdev->savedHooks[position]) : nullptr;
  }
  PDEVOBJ device;
  OemPdev* pdev;
  uint32_t colorMode = 0;
};

// Calls fn with each rectangle of a complex clip, one an enumeration call
// in the driver's order (left to right, bottom to top), until fn answers
// false; the answer is false when fn stopped.
template <class Fn>
bool ForEachComplexClipRect(CLIPOBJ* clip, Fn&& fn) {
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_LEFTDOWN, 0);
  struct {
    ULONG c;
    RECTL r[1];
  } batch;
  bool more = true;
  while (more) {
    batch.c = 0;
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch)) != 0;
    if (batch.c != 0 && !fn(batch.r[0])) return false;
  }
  return true;
}
