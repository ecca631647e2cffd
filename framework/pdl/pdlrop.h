// Binary raster-operation codes (1-16) mapped to ternary raster operations,
// for the page-description device base and the PCL XL device.
#pragma once

#include <cstdint>

// The device base's answer: the standard mapping of the sixteen binary mixes
// of pen and destination onto ternary codes (13, copy pen, gives 240).
uint16_t PdlMapBinaryRasterOperation(int32_t code);

// The PCL XL device's own answer.
uint16_t SaltorMapBinaryRasterOperation(int32_t code);
