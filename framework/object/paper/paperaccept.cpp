// Double dispatch of the paper attributes that a peripheral handles. Kept
// apart so that only this unit needs the peripheral's interface.
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/tray.h"
#include "framework/pipeline/chain/peripheral.h"

uint32_t GMedia::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetMedia(this) : 0;
}

uint32_t GTray::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetTray(this) : 0;
}
