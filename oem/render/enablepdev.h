// The device state's life: the hook table handed to the driver, the device
// state made from the printer description, the device modes and the host
// application at EnablePDEV, carried over at ResetPDEV and freed at
// DisablePDEV.
#pragma once

#include "oem/render/oempdev.h"
#include "platform/unidrv/renderoem.h"

// The 23 hooks as the plug-in hands them to the driver.
extern const DRVFN kOemHookTable[kHookCount];

// Version 0x10000 with a record of at least 12 bytes: the hook table.
bool OemEnableDriver(DWORD version, DWORD size, DRVENABLEDATA* data);

// Makes the device state of a device object with the services the plug-in
// holds; adjusts the driver's capabilities. On failure nothing stays behind
// in the device object (ERROR_INVALID_DATA).
HRESULT OemEnablePDEV(PDEVOBJ device, IPrintOemDriverUni* services, GDIINFO* gdiInfo,
                      DEVINFO* devInfo, const DRVENABLEDATA* driverData, PVOID* state);
// Carries the job's state from the old device state to the new one.
void OemResetPDEV(PDEVOBJ oldDevice, PDEVOBJ newDevice);
// Frees the device state (its palette, colour maps and services reference).
void OemDisablePDEV(PDEVOBJ device);
