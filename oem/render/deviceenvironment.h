// The environment of a device context that the universal driver enabled:
// its device modes from the device object, the spooler's records, the
// registry, the version blocks, the printer description through the
// driver's services and the shared OEM helpers.
#pragma once

#include <memory>

#include "oem/render/jobenvironment.h"
#include "platform/unidrv/renderoem.h"

std::unique_ptr<JobEnvironment> MakeDeviceEnvironment(PDEVOBJ device);

// A time of the spooler (UTC) in the machine's local time zone.
SYSTEMTIME UtcToLocal(const SYSTEMTIME& utc);
