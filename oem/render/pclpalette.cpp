#include "oem/render/pclpalette.h"

#include "oem/render/oempdev.h"
#include "oem/render/pclwriters.h"

namespace {

// The kind a palette's selection sets; -1 keeps the kind.
int32_t PaletteKind(int32_t id) {
  switch (id) {
    case 1:
      return 1;
    case 3:
      return 3;
    case 5:
      return 0;
    case 6:
    case 7:
    case 8:
    case 9:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

bool SelectPclPalette(PDEVOBJ device, int32_t id) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (id == pdev->currentPalette) return true;
  if (!WritePclFormatted(device, "\x1b&p%dS", {id})) return false;
  pdev->currentPalette = id;
  int32_t kind = PaletteKind(id);
  if (kind >= 0 && uint32_t(kind) != pdev->paletteKind) {
    pdev->currentColor = -1;
    pdev->paletteKind = uint32_t(kind);
  }
  return true;
}
