// Switching the output between the PCL and KV-GL/2 contexts.
#pragma once

#include <cstdint>

#include "platform/unidrv/renderoem.h"

// Leaves KV-GL/2 (ESC%0A) when forced or when it is active.
bool LeaveGl(PDEVOBJ device, bool force);
// LeaveGl without force: what every PCL write and hand-back does first.
bool ReturnToPcl(PDEVOBJ device);

struct PenCache;
// Empties a pen cache whose five pens start at firstPen.
void ResetPenCache(PenCache& cache, int32_t firstPen);
// KV-GL/2 set-up due at the next vector output: the whole document's (at
// StartDoc) or the page's (at StartPage); both forget the pens and leave
// KV-GL/2.
void ScheduleDocumentSetup(PDEVOBJ device);
void SchedulePageSetup(PDEVOBJ device);
