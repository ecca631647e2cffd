// Switching the output between the PCL and KV-GL/2 contexts.
#pragma once

#include "platform/unidrv/renderoem.h"

// Leaves KV-GL/2 (ESC%0A) when forced or when it is active.
bool LeaveGl(PDEVOBJ device, bool force);
// LeaveGl without force: what every PCL write and hand-back does first.
bool ReturnToPcl(PDEVOBJ device);
