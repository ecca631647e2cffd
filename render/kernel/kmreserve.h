// The kernel runtime's memory reserve: a block kept aside, given back by
// the new handler when an allocation fails.
#pragma once

#include <cstddef>

namespace km {

// Installs ReserveNewHandler (once) and sets a reserve of `size` bytes
// aside (0 keeps the current size, 1024 at load). Does nothing before the
// OS factory exists.
void InstallReserveNewHandler(size_t size);
// Puts the handler found at install back, frees the reserve, drops the lock.
void RemoveReserveNewHandler();
// The new handler: gives the reserve back, lets the driver server drop its
// cached objects and sets a new reserve aside. With the reserve spent it
// reports fatal code 101 once and waits a bounded time for memory.
void ReserveNewHandler();
// The driver server releases memory; when it freed nothing it begins its
// shutdown.
void ReleaseDriverMemory();

// How many 5,120-byte probes the handler makes while the reserve is spent.
inline constexpr int kReserveProbes = 8;

// For tests.
const void* ReserveBlock();
size_t ReserveSize();

}  // namespace km
