// The job's colour converter.
#include "framework/pipeline/gstate/colorconverter.h"

#include <cstdlib>
#include <cstring>

// Turns an RGB pixel into a gray device value with the method the job last loaded. LoadLinear and
// LoadTables check the length, copy the data and then switch fKind, which Convert uses to pick its
// formula. Until one of them succeeds, Convert falls through to the fixed luminance.
uint16_t DefaultColorConverter(uint8_t red, uint8_t green, uint8_t blue) {
  uint32_t gray = (76u * red + 151u * green + 28u * blue + 255u) >> 8;
  // Multiplying by 257 repeats the gray in both bytes: 77 gives 19789, which is 0x4D4D.
  return static_cast<uint16_t>(gray * 257u);
}

uint16_t GColorConverter::Convert(uint8_t red, uint8_t green, uint8_t blue) const {
  switch (fKind) {
    case kLinear: {
      uint32_t sum = static_cast<uint32_t>(red) * fA + static_cast<uint32_t>(green) * fB +
                     static_cast<uint32_t>(blue) * fC;
      return static_cast<uint16_t>(sum >> (fShift & 31));
    }
    case kTable: {
      uint32_t v = (fTables[0][red] + fTables[1][green] + fTables[2][blue]) % 256;
      // Equals the largest component minus the smallest, so gray pixels use entry 0 of the blend
      // table.
      int spread = (std::abs(green - blue) + std::abs(blue - red) + std::abs(red - green)) >> 1;
      uint32_t w = fTables[4][spread % 256];
      return static_cast<uint16_t>((fTables[3][v] * w + (255 - w) * v + 255) >> 8);
    }
    case kDefault:
      break;
  }
  return DefaultColorConverter(red, green, blue);
}

bool GColorConverter::LoadLinear(const uint8_t* data, uint32_t length) {
  if (!data || length < 4) return false;
  fShift = data[0];
  fA = data[1];
  fB = data[2];
  fC = data[3];
  fKind = kLinear;
  return true;
}

bool GColorConverter::LoadTables(const uint8_t* data, uint32_t length) {
  if (!data || length < sizeof fTables) return false;
  std::memcpy(fTables.data(), data, sizeof fTables);
  fKind = kTable;
  return true;
}
