// The job's colour converters.
#include "framework/pipeline/gstate/colorconverter.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::mutex gLock;
uint8_t gShift = 0, gA = 0, gB = 0, gC = 0;
uint32_t gMask = 0;
uint8_t gTables[5][256] = {};
}  // namespace

uint16_t DefaultColorConverter(uint8_t red, uint8_t green, uint8_t blue) {
  uint32_t gray = (76u * red + 151u * green + 28u * blue + 255u) >> 8;
  return static_cast<uint16_t>(gray * 257u);
}

uint16_t LinearColorConverter(uint8_t red, uint8_t green, uint8_t blue) {
  std::lock_guard<std::mutex> hold(gLock);
  uint32_t sum = static_cast<uint32_t>(red) * gA + static_cast<uint32_t>(green) * gB +
                 static_cast<uint32_t>(blue) * gC;
  return static_cast<uint16_t>(sum >> (gShift & 31));
}

uint16_t TableColorConverter(uint8_t red, uint8_t green, uint8_t blue) {
  std::lock_guard<std::mutex> hold(gLock);
  uint32_t v = (gTables[0][red] + gTables[1][green] + gTables[2][blue]) % 256;
  int spread = (std::abs(green - blue) + std::abs(blue - red) + std::abs(red - green)) >> 1;
  uint32_t w = gTables[4][spread % 256];
  return static_cast<uint16_t>((gTables[3][v] * w + (255 - w) * v + 255) >> 8);
}

bool LoadLinearColorCoefficients(const uint8_t* data, uint32_t length) {
  if (!data || length < 4) return false;
  std::lock_guard<std::mutex> hold(gLock);
  gShift = data[0];
  gA = data[1];
  gB = data[2];
  gC = data[3];
  gMask = gShift < 32 ? (1u << gShift) - 1 : 0xFFFFFFFFu;
  return true;
}

bool LoadColorTables(const uint8_t* data, uint32_t length) {
  if (!data || length < sizeof gTables) return false;
  std::lock_guard<std::mutex> hold(gLock);
  std::memcpy(gTables, data, sizeof gTables);
  return true;
}
