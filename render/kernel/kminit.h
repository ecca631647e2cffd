// The kernel platform's own units as the runtime starts them.
#pragma once

#include <cstddef>

#include "render/kernel/kmruntime.h"

// The kernel platform's initialiser table, in link order.
void KernelPlatformInitializers(const KernelInitializer** first, const KernelInitializer** end);

// The units' initialisers (each registers the exit routine that undoes it).
void InitializeAllocatorUnit();
void InitializeUnitLockUnit();
void InitializeFileLayerUnit();
void InitializeOSFactoryUnit();
void InitializePrinterServicesUnit();

// Entries of the exit table's current array (for tests).
size_t KernelExitCapacity();
