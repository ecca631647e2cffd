// The kernel platform's initialiser table and the units without a file of
// their own: the unit-lock seam, the fatal report and the OS factory.
#include "render/kernel/kminit.h"

#include <iterator>

#include "driverui/server/drvrsrvr.h"
#include "driverui/server/uiregistry.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/unitlock.h"

namespace {

void* CreateUnitSemaphore() { return EngCreateSemaphore(); }
void DeleteUnitSemaphore(void* lock) { EngDeleteSemaphore(static_cast<HSEMAPHORE>(lock)); }
void AcquireUnitSemaphore(void* lock) { EngAcquireSemaphore(static_cast<HSEMAPHORE>(lock)); }
void ReleaseUnitSemaphore(void* lock) { EngReleaseSemaphore(static_cast<HSEMAPHORE>(lock)); }

constexpr GUnitLockSeam kEngineUnitLocks = {&CreateUnitSemaphore, &DeleteUnitSemaphore,
                                            &AcquireUnitSemaphore, &ReleaseUnitSemaphore};

// Fatal reports return to the caller while the runtime runs.
void InitializeReportUnit() {
  SetReportErrorReturns(true);
  RegisterExitRoutine([] { SetReportErrorReturns(false); });
}

void RegisterClassesUnit() { RegisterDriverUILibraryClasses(); }

// In link order: the allocator and the unit locks first, so that their exit
// routines run last.
constexpr KernelInitializer kTable[] = {
    &InitializeAllocatorUnit, &InitializeUnitLockUnit, &InitializeReportUnit,
    &InitializeFileLayerUnit, &RegisterClassesUnit,    &InitializePrinterServicesUnit,
    &InitializeOSFactoryUnit,
};

}  // namespace

void InitializeUnitLockUnit() {
  SetUnitLockSeam(&kEngineUnitLocks);
  RegisterExitRoutine([] {
    DropUnitLocks();
    SetUnitLockSeam(nullptr);
  });
}

void InitializeOSFactoryUnit() { RegisterExitRoutine(&DestroyOSFactory); }

void KernelPlatformInitializers(const KernelInitializer** first, const KernelInitializer** end) {
  *first = std::begin(kTable);
  *end = std::end(kTable);
}
