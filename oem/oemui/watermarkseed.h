// The printer's watermark pool seeded with the built-in watermarks when
// the printer is installed, and the older form of the pool removed.
#pragma once

#include <string>

#include "platform/unidrv/optitem.h"

class CUiHelper;
struct OemPrivateDevmode;

struct WatermarkValues {
  std::u16string name, text, font;
  DWORD angle = 52, size = 80, direction = 0, shade = 1, style = 0, colour = 0;
};

// The 1,568-byte pool record of a watermark, written as printer data
// "WatermarkPool:<slot>" under "KVPresetRoot\WatermarkPoolData".
void WriteWatermarkPoolValue(HANDLE printer, int slot, const WatermarkValues& values);

// Writes the none entry and "Confidential", "Draft" and "SAMPLE" to slots
// 0 to 3 (the one the device mode uses with the device mode's attributes);
// a user who may not write the printer's data seeds nothing.
void SeedWatermarkPool(const CUiHelper& helper, OEMCUIPPARAM* param);
// Deletes "KVWATERMARKDATA"0 to n-1 and "KVWMREGDATA" (n).
void RemoveOldWatermarkValues(HANDLE printer);
