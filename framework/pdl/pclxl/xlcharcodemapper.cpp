// The PCL XL character-code mapper.
#include "framework/pdl/pclxl/xlcharcodemapper.h"

GXLCharCodeMapper::~GXLCharCodeMapper() = default;

void GXLCharCodeMapper::AdvanceCode() {
  ++fNextCode;
  if (fNextCode == 0x2000) fNextCode = 0x2100;
}
