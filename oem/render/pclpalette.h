// Selection of the PCL palettes the plug-in keeps for its kinds of output.
#pragma once

#include <cstdint>

#include "platform/unidrv/renderoem.h"

// ESC&p#S unless the palette is the current one; a change of the palette's
// kind forgets the foreground colour.
bool SelectPclPalette(PDEVOBJ device, int32_t id);
