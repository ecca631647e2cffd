// The PDEV record handed to the engine as the driver's device handle.
#pragma once

#include <cstdint>

#include "platform/ddi/winddi.h"

class GNTDevice;

struct NTPdev {
  uint32_t ticket = 0;          // the driver-server ticket of the device
  GNTDevice* device = nullptr;  // served by the driver server, not owned
  HPALETTE palette = nullptr;   // made by EnablePDEV, deleted with the record
};
