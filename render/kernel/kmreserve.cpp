// The kernel runtime's memory reserve and its new handler.
#include "render/kernel/kmreserve.h"

#include <atomic>

#include "driverui/server/drvrsrvr.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/glock.h"
#include "render/kernel/kmruntime.h"

namespace km {
namespace {

constexpr uint32_t kProbeSize = 5120;

GLock* sLock = nullptr;
void* sBlock = nullptr;
size_t sSize = 1024;
KernelNewHandler sSaved = nullptr;
bool sInstalled = false;
// Fatal code 101 is reported once for each time the reserve runs out.
std::atomic<bool> sReported{false};
thread_local int tDepth = 0;

void Acquire() {
  if (sLock) sLock->Acquire();
}
void Release() {
  if (sLock) sLock->Release();
}

// Keeps `block` as the reserve, freeing the one there now.
void Keep(void* block) {
  Acquire();
  KernelOperatorDelete(sBlock);
  sBlock = block;
  if (block) sReported.store(false);
  Release();
}

}  // namespace

void InstallReserveNewHandler(size_t size) {
  if (!sLock) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory) return;
    factory->EnsureLock(&sLock);
    if (!sLock) return;
  }
  Acquire();
  if (!sInstalled) {
    sSaved = SetNewHandler(&ReserveNewHandler);
    sInstalled = true;
  }
  if (size) sSize = size;
  size_t want = sSize;
  Release();
  Keep(KernelOperatorNew(want));
}

void RemoveReserveNewHandler() {
  Acquire();
  if (sInstalled) {
    SetNewHandler(sSaved);
    sSaved = nullptr;
    sInstalled = false;
  }
  KernelOperatorDelete(sBlock);
  sBlock = nullptr;
  Release();
  delete sLock;
  sLock = nullptr;
}

void ReserveNewHandler() {
  // The reserve's own allocation below fails into this handler again; the
  // nested call gives nothing back, so it returns at once.
  if (tDepth > 0) return;
  ++tDepth;
  Acquire();
  if (!sBlock) {
    if (!sReported.exchange(true)) ReportError(2, 101, "newhndlr", 449, nullptr);
    for (int probe = 0; probe < kReserveProbes; ++probe) {
      if (void* block = km::malloc(kProbeSize)) {
        km::free(block);
        break;
      }
      if (sLock) sLock->Reserved(0);
    }
  }
  KernelOperatorDelete(sBlock);
  sBlock = nullptr;
  Release();
  ReleaseDriverMemory();
  Keep(KernelOperatorNew(sSize));
  --tDepth;
}

void ReleaseDriverMemory() {
  GDriverServer* server = GDriverServer::Instance();
  if (server && !server->ReleaseMemory()) server->BeginShutdown();
}

const void* ReserveBlock() { return sBlock; }
size_t ReserveSize() { return sSize; }

}  // namespace km
