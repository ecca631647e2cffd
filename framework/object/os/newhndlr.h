// The memory reserve and the framework's new handler: a failed allocation
// gives back the reserve, asks the driver server to release memory, and
// ends the process with a fatal report when nothing more can be freed.
#pragma once

#include <cstddef>

// Installs the handler (once) and (re)allocates the reserve. Does nothing
// without an OS factory. A size of 0 keeps the remembered size.
void InstallReserveNewHandler(size_t size);
// Puts the previous handler back, frees the reserve and destroys the lock.
void RemoveReserveNewHandler();
// The handler's work; answers 1 (the runtime then retries the allocation).
int ReserveNewHandler();
// Asks the driver server to release memory; when it frees nothing, begins
// its shutdown, reports fatal error 101 and aborts.
int ReleaseDriverMemory();
void FreeReserveBlock();

// The driver server's memory operations, which this library cannot name
// directly: the driver server installs them when it is made.
struct GDriverMemoryHooks {
  int (*fReleaseMemory)();  // non-zero when something was freed
  void (*fBeginShutdown)();
};
void SetDriverMemoryHooks(const GDriverMemoryHooks& hooks);

// For tests: the reserve block and its size.
const void* GetReserveBlock();
size_t GetReserveSize();
bool HasReserveLock();
