// The printer-data values that say which mass-storage font devices the
// printer uses: "MassStorageFonts" (1 when some device's fonts are in use)
// and "DisabledMSDs" (two bits a device, device i at bits 2i and 2i + 1:
// 1 used, 2 disabled, 0 not yet decided), and each device's directory path.
#pragma once

#include <cstdint>

#include "platform/rw/wstring.h"

class GSettingsStore;

inline constexpr int32_t kMassStorageDeviceCount = 10;
// Devices 6 to 9 are memory modules: used only once they were marked so.
inline constexpr int32_t kFirstMemoryModuleDevice = 6;

// The printer-data name holding the device's directory path, or null.
const char16_t* MassStorageFontValueName(int32_t device);

int32_t MassStorageFontsEnabled(GSettingsStore* store);
// The device's two bits (0 to 3); 0 for an unknown device.
uint32_t GetMassStorageDeviceState(GSettingsStore* store, int32_t device);
// Replaces the device's two bits and writes "DisabledMSDs"; 1.
int32_t SetMassStorageDeviceState(GSettingsStore* store, int32_t device, uint32_t state);
void SetMassStorageFontsFlag(int32_t flag, GSettingsStore* store);
// Recomputes "MassStorageFonts" from the device paths and the disabled
// bits; 1 when the stored value changed.
int32_t RefreshMassStorageFontsFlag(GSettingsStore* store);
// The device's directory path: a plain file name lies in the driver's own
// folder; empty when the printer's data names none.
RWWString GetMassStorageFontPath(GSettingsStore* store, int32_t device);
// Writes the device's path value (empty clears it); 1 on success.
int32_t SetMassStorageFontPath(GSettingsStore* store, int32_t device, const RWWString& path);
